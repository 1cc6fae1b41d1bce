// The rule transition of the 32-bit table (slot 3): a 32-bit source drawn over the destination
// in the order of a grey rule image. As the progress rises from 0 to 256 the source shows first
// where the rule is dark and last where it is light, with a soft edge of `softness` levels; from
// 256 to 512 it goes again in the same order. At 256 it is the plain blit.
//
// The whole dependence on progress, softness and opacity is folded into a 256-entry level table
// once per call; the rows do one lookup (two with the source's alpha) and one blend per pixel.
// The portable and the MMX rows give the same pixels.
#include "graphics/dib/dib_effects.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/dib_rows.h"
#include "graphics/dib/graphics_env.h"

using dibrow::Load32;
using dibrow::Store32;

// Fills `table` with the weight of every rule level for a progress that is neither 0, 256 nor
// 512 (below 513), a softness of 0 to 511 and an opacity of 0 to 255.
void BuildRuleLevelTable(uint8_t (&table)[256], int progress, int softness, uint32_t opacity) {
  const uint8_t* product = g_dib_tables.ProductTable[opacity];
  const int e = progress < 256 ? progress : progress - 256;
  const int inv = progress < 256 ? 0 : 255;
  const int f = e - 1;
  const int ramp_end = f + softness < 256 ? f + softness : 256;
  int level = 0;
  for (; level < f; ++level) table[level] = product[255 - inv];
  for (; level < ramp_end; ++level) {
    const int k = level - f;
    table[level] = product[inv ^ (255 - k * 255 / softness)];
  }
  for (; level < 256; ++level) table[level] = product[inv];
}

namespace {

enum class RuleWeight { kRule, kSourceAlpha, kRuleTimesAlpha };

struct RuleRowArgs {
  const uint8_t* rule;  // rule pixel of the area's first pixel (null for kSourceAlpha)
  ptrdiff_t rule_skip;
  const uint8_t* levels;
};

template <RuleWeight Kind>
inline uint32_t RuleWeightOf(const uint8_t* rule, uint32_t s, const uint8_t* levels) {
  if constexpr (Kind == RuleWeight::kRule) {
    return levels[*rule];
  } else if constexpr (Kind == RuleWeight::kSourceAlpha) {
    return levels[s >> 24];
  } else {
    return g_dib_tables.ProductTable[levels[*rule]][s >> 24];
  }
}

template <RuleWeight Kind, bool Mmx>
void RuleRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip, int width,
              int height, const RuleRowArgs& a) {
  const uint8_t* rule = a.rule;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    if constexpr (Mmx) {
      for (; x + 4 <= width; x += 4) {
        const __m128i sv = dibrow::LoadQuad(src);
        uint32_t w[4];
        for (int i = 0; i < 4; ++i) {
          const uint8_t* r = nullptr;
          if constexpr (Kind != RuleWeight::kSourceAlpha) r = rule + i;
          w[i] = RuleWeightOf<Kind>(r, Load32(src + 4 * i), a.levels);
        }
        if ((w[0] | w[1] | w[2] | w[3]) != 0) {
          dibrow::StoreQuad(dst, dibrow::ModeQuad<0>(dibrow::LoadQuad(dst), sv, w));
        }
        dst += 16;
        src += 16;
        if constexpr (Kind != RuleWeight::kSourceAlpha) rule += 4;
      }
    }
    for (; x < width; ++x) {
      const uint32_t s = Load32(src);
      const uint32_t w = RuleWeightOf<Kind>(rule, s, a.levels);
      if (w != 0) Store32(dst, dibrow::LerpPixel(Load32(dst), s, dibrow::MultiplierOf(w)));
      dst += 4;
      src += 4;
      if constexpr (Kind != RuleWeight::kSourceAlpha) ++rule;
    }
    dst += dst_skip;
    src += src_skip;
    if constexpr (Kind != RuleWeight::kSourceAlpha) rule += a.rule_skip;
  }
}

using RuleRowFn = void (*)(uint8_t*, const uint8_t*, ptrdiff_t, ptrdiff_t, int, int,
                           const RuleRowArgs&);

// [kind][form]
constexpr RuleRowFn kRuleRows[3][2] = {
    {RuleRows<RuleWeight::kRule, false>, RuleRows<RuleWeight::kRule, true>},
    {RuleRows<RuleWeight::kSourceAlpha, false>, RuleRows<RuleWeight::kSourceAlpha, true>},
    {RuleRows<RuleWeight::kRuleTimesAlpha, false>, RuleRows<RuleWeight::kRuleTimesAlpha, true>},
};

}  // namespace

namespace dib32 {

int RuleTransition(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                   const DibBlendParams* params) {
  if (params == nullptr) return 0;
  const uint32_t flags = params->flags;
  const uint32_t progress = params->colour;
  const bool by_alpha = (flags & dib_flags::kSourceAlpha) != 0;
  if (progress == 256) {
    return by_alpha ? DibOps32.AlphaBlit(dst, dst_rect, src, src_rect, params)
                    : DibOps32.OpacityBlit(dst, dst_rect, src, src_rect, params);
  }
  const int softness = params->softness;
  if (NeedsStretch(dst_rect, src_rect) || progress > 512 || softness < 0 || softness > 511 ||
      src->Depth() != 32) {
    return 0;
  }
  if ((progress & 511) == 0) return 1;
  uint32_t opacity = 0;
  if (!OpacityOf(params, &opacity)) return 0;
  if (opacity == 0) return 1;
  if (!src->HasPixels() || !dst->HasPixels()) return 0;
  RECT d = *dst_rect;
  RECT s = *src_rect;
  const RECT bounds = src->GetBounds();
  if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  const int64_t rule_x = int64_t{s.left} + params->rule_x;
  const int64_t rule_y = int64_t{s.top} + params->rule_y;
  if ((flags & dib_flags::kModeMask) != 0) return 0;

  uint8_t levels[256];
  BuildRuleLevelTable(levels, static_cast<int>(progress), softness, opacity);

  DibImage* rule = params->rule_image;
  // A rule image is always read as one byte per pixel: only an 8-bit one with pixels will do.
  if (rule != nullptr && (rule->Depth() != 8 || !rule->HasPixels())) return 0;
  if (by_alpha && rule == nullptr) return 0;
  RuleRowArgs args{};
  args.levels = levels;
  RuleWeight kind = RuleWeight::kSourceAlpha;
  if (rule != nullptr) {
    if (rule_x < 0 || rule_y < 0 || rule_x + width > rule->Width() ||
        rule_y + height > rule->Height()) {
      return 0;
    }
    args.rule = rule->PixelAt(static_cast<int>(rule_x), static_cast<int>(rule_y));
    args.rule_skip = rule->Stride() - width;
    kind = by_alpha ? RuleWeight::kRuleTimesAlpha : RuleWeight::kRule;
  }
  uint8_t* dp = dst->PixelAt(d.left, d.top);
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  const ptrdiff_t dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * 4;
  const ptrdiff_t src_skip = src->Stride() - static_cast<ptrdiff_t>(width) * 4;
  kRuleRows[static_cast<int>(kind)][UseMmx() ? 1 : 0](dp, sp, dst_skip, src_skip, width, height,
                                                      args);
  return 1;
}

}  // namespace dib32
