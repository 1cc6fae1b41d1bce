// The colour effects of the 32-bit table (slots 15 to 18): a converted copy of the source (grey
// by luma, per-channel gain and offset, a hue/lightness/saturation shift, the negative) written
// into the destination, weighted by an effect level: each pixel becomes the source pixel toward
// the converted colour by the level, with the source's alpha.
//
// The effects take the effect block of dib_effects.h through the params pointer. The
// destination rectangle is in image coordinates (the origin and clip rectangle do not apply);
// only the source rectangle's top-left corner is read. Both areas are kept inside their images.
#include "graphics/dib/dib_effects.h"

#include <algorithm>

#include "graphics/dib/area_copy.h"
#include "graphics/dib/bitmap_view.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/dib_rows.h"
#include "graphics/dib/graphics_env.h"

using dibrow::Load32;
using dibrow::Store32;

namespace {

struct EffectArgs {
  uint32_t level;       // 0..255
  uint32_t multiplier;  // WeightTable multiplier of the level
  const DibBlendParams* block;
};

// The level of an effect block: word 1 with bit 31 of word 0 (at most 255), else 255.
uint32_t LevelOf(const DibBlendParams* block) {
  if (block == nullptr || !(block->flags & kEffectLevelValid)) return 255;
  return std::min<uint32_t>(block->channel_mask, 255);
}

// One effect: Target(pixel) gives the converted colour (its A is not used). The MMX form
// handles four pixels per step with TargetQuad.
template <typename Target>
void EffectRowsPortable(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                        int width, int height, uint32_t m, Target target) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t s = Load32(src);
      Store32(dst, dibrow::LerpPixel(s, target(s), m));
      dst += 4;
      src += 4;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

template <typename Target, typename TargetQuad>
void EffectRowsMmx(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                   int width, int height, uint32_t level, uint32_t m, Target target,
                   TargetQuad target_quad) {
  const __m128i mv = dibrow::MultiplierPair(level, level);
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      const __m128i sv = dibrow::LoadQuad(src);
      dibrow::StoreQuad(dst, dibrow::ModeQuadConst<0>(sv, target_quad(sv), mv));
      dst += 16;
      src += 16;
    }
    for (; x < width; ++x) {
      const uint32_t s = Load32(src);
      Store32(dst, dibrow::LerpPixel(s, target(s), m));
      dst += 4;
      src += 4;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

// --- the conversions ------------------------------------------------------------------------

inline uint32_t GreyPortable(uint32_t s) {
  const uint32_t y = LumaBgr(s & 0xFF, (s >> 8) & 0xFF, (s >> 16) & 0xFF);
  return y * 0x010101u;
}

inline uint32_t GreyMmx(uint32_t s) {
  const uint32_t y = (29 * (s & 0xFF) + 150 * ((s >> 8) & 0xFF) + 77 * ((s >> 16) & 0xFF)) >> 8;
  return y * 0x010101u;
}

inline __m128i GreyQuad(__m128i sv) {
  const __m128i z = _mm_setzero_si128();
  const __m128i k = _mm_set_epi16(0, 77, 150, 29, 0, 77, 150, 29);
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(sv, z), k);
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(sv, z), k);
  // Dwords 0 and 2 of each half: 29 B + 150 G + 77 R of one pixel.
  const __m128i ylo = _mm_srli_epi32(_mm_add_epi32(lo, _mm_srli_epi64(lo, 32)), 8);
  const __m128i yhi = _mm_srli_epi32(_mm_add_epi32(hi, _mm_srli_epi64(hi, 32)), 8);
  const __m128i y = _mm_unpacklo_epi64(_mm_shuffle_epi32(ylo, _MM_SHUFFLE(3, 1, 2, 0)),
                                       _mm_shuffle_epi32(yhi, _MM_SHUFFLE(3, 1, 2, 0)));
  return _mm_or_si128(_mm_or_si128(y, _mm_slli_epi32(y, 8)), _mm_slli_epi32(y, 16));
}

struct Gains {
  int gain[3];    // B, G, R in 1/128
  int offset[3];  // B, G, R
};

Gains GainsOf(const DibBlendParams* block) {
  Gains g{};
  if (block == nullptr) return g;
  const uint32_t w2 = block->colour, w3 = static_cast<uint32_t>(block->softness);
  const uint32_t w4 = static_cast<uint32_t>(block->rule_x);
  const uint32_t w5 = static_cast<uint32_t>(block->rule_y);
  g.gain[0] = static_cast<int>(w2 & 0xFFFF);
  g.gain[1] = static_cast<int>(w2 >> 16);
  g.gain[2] = static_cast<int>(w3 & 0xFFFF);
  g.offset[0] = static_cast<int16_t>(w4 & 0xFFFF);
  g.offset[1] = static_cast<int16_t>(w4 >> 16);
  g.offset[2] = static_cast<int16_t>(w5 & 0xFFFF);
  return g;
}

// The range in which the MMX row's 16-bit arithmetic is exact.
bool GainsFitMmx(const Gains& g) {
  for (int c = 0; c < 3; ++c) {
    if (g.gain[c] > 257 || g.offset[c] < -768 || g.offset[c] > 511) return false;
  }
  return true;
}

inline uint32_t GainOffsetPixel(uint32_t s, const Gains& g) {
  uint32_t t = 0;
  for (int c = 0; c < 3; ++c) {
    const int x = static_cast<int>((s >> (8 * c)) & 0xFF);
    const int v = x * g.gain[c] / 128 + g.offset[c];
    t |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (8 * c);
  }
  return t;
}

struct Hls {
  int hue;  // 0..359
  int saturation;
  int lightness;
  bool absolute;
};

Hls HlsOf(const DibBlendParams* block) {
  Hls h{};
  if (block == nullptr) return h;
  const int64_t hue = static_cast<int32_t>(block->colour);
  // A negative hue is taken once around the circle; any hue ends in 0 to 359.
  h.hue = static_cast<int>(((hue % 360) + 360) % 360);
  h.saturation = block->softness;
  h.lightness = block->rule_x;
  h.absolute = block->rule_y != 0;
  return h;
}

inline uint32_t HlsPixel(uint32_t s, const Hls& h) {
  const uint32_t hls = RgbToHls(s);
  const int hue = static_cast<int>(hls >> 16);
  const int l = static_cast<int>((hls >> 8) & 0xFF);
  const int sat = static_cast<int>(hls & 0xFF);
  int new_hue = h.absolute ? h.hue : h.hue + hue;
  if (new_hue > 359) new_hue -= 360;
  const int new_l = static_cast<int>(std::clamp<int64_t>(int64_t{l} + h.lightness, 0, 255));
  const int new_s = static_cast<int>(std::clamp<int64_t>(int64_t{sat} + h.saturation, 0, 255));
  return HlsToRgb(static_cast<uint32_t>(new_hue) << 16 | static_cast<uint32_t>(new_l) << 8 |
                  static_cast<uint32_t>(new_s));
}

// --- the shared frame ----------------------------------------------------------------------

enum class Effect { kGrey, kGainOffset, kHls, kNegative };

int RunEffect(Effect effect, DibImage* dst, const RECT* dst_rect, DibImage* src,
              const RECT* src_rect, const DibBlendParams* block) {
  if (dst == nullptr || src == nullptr || dst_rect == nullptr || src_rect == nullptr) return 0;
  if (dst->Depth() != 32 || src->Depth() != 32 || !dst->HasPixels() || !src->HasPixels()) {
    return 0;
  }
  // The destination rectangle as given, the source area of its size at the source rectangle's
  // top-left corner; both kept inside their images.
  RECT d = *dst_rect;
  RECT s{src_rect->left, src_rect->top,
         static_cast<int32_t>(std::clamp<int64_t>(
             int64_t{src_rect->left} + (int64_t{d.right} - d.left), INT32_MIN, INT32_MAX)),
         static_cast<int32_t>(std::clamp<int64_t>(
             int64_t{src_rect->top} + (int64_t{d.bottom} - d.top), INT32_MIN, INT32_MAX))};
  if (d.right <= d.left || d.bottom <= d.top) return 1;
  const RECT dst_bounds = dst->GetBounds();
  const RECT src_bounds = src->GetBounds();
  if (!ClipRectPairToBounds(&d, &s, &dst_bounds, &src_bounds)) return 1;

  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  uint8_t* dp = dst->PixelAt(d.left, d.top);
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  ptrdiff_t src_stride = src->Stride();
  // An effect of an image onto itself at another place reads from a private copy of the area.
  dibarea::AreaCopy copy;
  const bool overlaps = src == dst && dibarea::Intersects(d, s);
  if (overlaps && (s.left != d.left || s.top != d.top)) {
    sp = copy.Take(src, s);
    if (sp == nullptr) return 0;
    src_stride = copy.stride;
  }
  const ptrdiff_t dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * 4;
  const ptrdiff_t src_skip = src_stride - static_cast<ptrdiff_t>(width) * 4;

  const uint32_t level = LevelOf(block);
  const uint32_t m = dibrow::MultiplierOf(level);
  const bool mmx = UseMmx();
  switch (effect) {
    case Effect::kGrey:
      if (mmx) {
        EffectRowsMmx(dp, sp, dst_skip, src_skip, width, height, level, m, GreyMmx, GreyQuad);
      } else {
        EffectRowsPortable(dp, sp, dst_skip, src_skip, width, height, m, GreyPortable);
      }
      break;
    case Effect::kGainOffset: {
      const Gains g = GainsOf(block);
      auto target = [&g](uint32_t px) { return GainOffsetPixel(px, g); };
      if (mmx && GainsFitMmx(g)) {
        const __m128i gains =
            _mm_set_epi16(0, static_cast<short>(g.gain[2]), static_cast<short>(g.gain[1]),
                          static_cast<short>(g.gain[0]), 0, static_cast<short>(g.gain[2]),
                          static_cast<short>(g.gain[1]), static_cast<short>(g.gain[0]));
        const __m128i offsets =
            _mm_set_epi16(0, static_cast<short>(g.offset[2]), static_cast<short>(g.offset[1]),
                          static_cast<short>(g.offset[0]), 0, static_cast<short>(g.offset[2]),
                          static_cast<short>(g.offset[1]), static_cast<short>(g.offset[0]));
        auto quad = [gains, offsets](__m128i sv) {
          const __m128i z = _mm_setzero_si128();
          auto half = [&](__m128i w) {
            return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(w, gains), 7), offsets);
          };
          return _mm_packus_epi16(half(_mm_unpacklo_epi8(sv, z)), half(_mm_unpackhi_epi8(sv, z)));
        };
        EffectRowsMmx(dp, sp, dst_skip, src_skip, width, height, level, m, target, quad);
      } else {
        // Gains or offsets beyond the MMX row's 16-bit range take the portable row in both
        // forms, so the two never differ.
        EffectRowsPortable(dp, sp, dst_skip, src_skip, width, height, m, target);
      }
      break;
    }
    case Effect::kHls: {
      const Hls h = HlsOf(block);
      EffectRowsPortable(dp, sp, dst_skip, src_skip, width, height, m,
                         [&h](uint32_t px) { return HlsPixel(px, h); });
      break;
    }
    case Effect::kNegative: {
      auto target = [](uint32_t px) { return ~px & 0x00FFFFFFu; };
      if (mmx) {
        auto quad = [](__m128i sv) { return _mm_xor_si128(sv, _mm_set1_epi32(0x00FFFFFF)); };
        EffectRowsMmx(dp, sp, dst_skip, src_skip, width, height, level, m, target, quad);
      } else {
        EffectRowsPortable(dp, sp, dst_skip, src_skip, width, height, m, target);
      }
      break;
    }
  }
  return 1;
}

}  // namespace

namespace dib32 {

int Grey(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
         const DibBlendParams* block) {
  return RunEffect(Effect::kGrey, dst, dst_rect, src, src_rect, block);
}

int GainOffset(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
               const DibBlendParams* block) {
  return RunEffect(Effect::kGainOffset, dst, dst_rect, src, src_rect, block);
}

int AdjustHls(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
              const DibBlendParams* block) {
  return RunEffect(Effect::kHls, dst, dst_rect, src, src_rect, block);
}

int Negative(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
             const DibBlendParams* block) {
  return RunEffect(Effect::kNegative, dst, dst_rect, src, src_rect, block);
}

}  // namespace dib32
