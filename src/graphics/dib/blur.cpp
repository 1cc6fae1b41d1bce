// The blurs of the 32-bit table (slots 0 and 8): a 32-bit source drawn blurred horizontally by
// a box of 2 x radius + 1 pixels (plainly, by the opacity, or by the blurred alpha times the
// opacity), and a colour drawn through an 8-bit mask blurred the same way.
//
// The 32-bit blur rows exist in a portable form and a 3DNow! form; the 3DNow! form multiplies
// each sum by the processor's reciprocal estimate of the window and truncates, so it can come
// out 1 lower than the portable form. It runs only when the 3DNow! flag is in use and the
// processor really has the instructions.
#include <cpuid.h>

#include "graphics/dib/blur_rows.h"
#include "graphics/dib/dib_effects.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/dib_rows.h"
#include "graphics/dib/graphics_env.h"

// Compilers that still carry the 3DNow! intrinsics (GCC before 15, Clang while it has the
// builtins); elsewhere a stand-in takes the rows' place.
#if defined(__clang__)
#if __has_builtin(__builtin_ia32_pfrcp) && __has_builtin(__builtin_ia32_pfmul) && \
    __has_builtin(__builtin_ia32_pi2fd) && __has_builtin(__builtin_ia32_pf2id)
#define VELORA_HAVE_3DNOW_INTRINSICS 1
#endif
#elif defined(__GNUC__) && __GNUC__ < 15
#define VELORA_HAVE_3DNOW_INTRINSICS 1
#endif

#ifdef VELORA_HAVE_3DNOW_INTRINSICS
#include <mm3dnow.h>
#include <mmintrin.h>
#endif

using dibblur::RowReach;
using dibrow::Load32;
using dibrow::Store32;

namespace {

enum class BlurVariant { kOpaque, kByOpacity, kBySourceAlpha };

struct BlurRowArgs {
  int radius;
  RowReach reach;
  BlurVariant variant;
  uint32_t opacity;
  const uint8_t* product_row;  // ProductTable[opacity]
};

using BlurRowFn = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip,
                           ptrdiff_t src_stride, int width, int height, const BlurRowArgs& args);

// Writes one blurred pixel by the variant.
inline void PutBlurred(uint8_t* p, uint32_t blurred, const BlurRowArgs& a) {
  switch (a.variant) {
    case BlurVariant::kOpaque:
      Store32(p, blurred);
      break;
    case BlurVariant::kByOpacity:
      Store32(p, dibrow::LerpPixel(Load32(p), blurred, dibrow::MultiplierOf(a.opacity)));
      break;
    case BlurVariant::kBySourceAlpha:
      Store32(p, dibrow::LerpPixel(Load32(p), blurred,
                                   dibrow::MultiplierOf(a.product_row[blurred >> 24])));
      break;
  }
}

void BlurRows32(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_stride,
                int width, int height, const BlurRowArgs& a) {
  for (int y = 0; y < height; ++y) {
    dibblur::BlurRow32(src, width, a.radius, a.reach,
                       [&](int x, uint32_t px) { PutBlurred(dst + x * 4, px, a); });
    dst += static_cast<ptrdiff_t>(width) * 4 + dst_skip;
    src += src_stride;
  }
}

#ifdef VELORA_HAVE_3DNOW_INTRINSICS
constexpr bool kNative3DNow = true;

// The 3DNow! rows: the four sums in 16-bit words of an MMX register; each output is the sum
// converted to single precision, multiplied by the PFRCP estimate of 1 / (2r + 1), truncated
// and saturated to a byte. Ends with FEMMS.
__attribute__((target("mmx,3dnow"))) void BlurRows32With3DNow(uint8_t* dst, const uint8_t* src,
                                                              ptrdiff_t dst_skip,
                                                              ptrdiff_t src_stride, int width,
                                                              int height, const BlurRowArgs& a) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 rcp = _m_pfrcp(_m_pi2fd(_mm_cvtsi32_si64(2 * a.radius + 1)));
  auto words = [&](const uint8_t* row, int k) {
    const int at = dibblur::ClampOffset(k, a.reach);
    return _mm_unpacklo_pi8(_mm_cvtsi32_si64(static_cast<int>(Load32(row + at * 4))), zero);
  };
  for (int y = 0; y < height; ++y) {
    __m64 sum = zero;
    for (int k = -a.radius; k < a.radius; ++k) sum = _mm_add_pi16(sum, words(src, k));
    for (int x = 0; x < width; ++x) {
      sum = _mm_add_pi16(sum, words(src, x + a.radius));
      const __m64 lo = _m_pf2id(_m_pfmul(_m_pi2fd(_mm_unpacklo_pi16(sum, zero)), rcp));
      const __m64 hi = _m_pf2id(_m_pfmul(_m_pi2fd(_mm_unpackhi_pi16(sum, zero)), rcp));
      const __m64 bytes = _mm_packs_pu16(_mm_packs_pi32(lo, hi), zero);
      PutBlurred(dst + x * 4, static_cast<uint32_t>(_mm_cvtsi64_si32(bytes)), a);
      sum = _mm_sub_pi16(sum, words(src, x - a.radius));
    }
    dst += static_cast<ptrdiff_t>(width) * 4 + dst_skip;
    src += src_stride;
  }
  _m_femms();
}
#else
constexpr bool kNative3DNow = false;

// This compiler cannot emit 3DNow! instructions: a stand-in of the 3DNow! rows that computes
// the same products with an exact single-precision reciprocal in place of the processor's
// estimate. It is never chosen on a processor without 3DNow! either.
void BlurRows32With3DNow(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_stride,
                         int width, int height, const BlurRowArgs& a) {
  const float rcp = 1.0f / static_cast<float>(2 * a.radius + 1);
  for (int y = 0; y < height; ++y) {
    uint32_t sum[4] = {0, 0, 0, 0};
    auto add = [&](int k, int sign) {
      const uint8_t* p = src + dibblur::ClampOffset(k, a.reach) * 4;
      for (int c = 0; c < 4; ++c) sum[c] += static_cast<uint32_t>(sign * p[c]);
    };
    for (int k = -a.radius; k < a.radius; ++k) add(k, 1);
    for (int x = 0; x < width; ++x) {
      add(x + a.radius, 1);
      uint32_t px = 0;
      for (int c = 0; c < 4; ++c) {
        const int v = static_cast<int>(static_cast<float>(sum[c]) * rcp);
        px |= static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * c);
      }
      PutBlurred(dst + x * 4, px, a);
      add(x - a.radius, -1);
    }
    dst += static_cast<ptrdiff_t>(width) * 4 + dst_skip;
    src += src_stride;
  }
}
#endif

// The processor's own answer (CPUID leaf 0x80000001, EDX bit 31), whatever the flags say: the
// 3DNow! rows would fault on a processor without the instructions.
bool ProcessorRuns3DNow() {
  static const bool has = [] {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) == 0 || eax < 0x80000001u) return false;
    if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (edx & (1u << 31)) != 0;
  }();
  return has;
}

// The clipped area of a same-size blur, or nothing: 0 refuse, 1 nothing to draw, 2 draw.
int ClipBlurArea(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect, RECT& d,
                 RECT& s) {
  d = *dst_rect;
  s = *src_rect;
  const RECT bounds = src->GetBounds();
  return dst->ClipBlit(&d, &s, &bounds) ? 2 : 1;
}

// Runs `row` over the clipped area, reading from a private copy of the source when the blur
// reads its own output. 1 when done, 0 when the copy cannot be had.
template <typename Row, typename Args>
int RunBlur(Row row, DibImage* dst, const RECT& d, DibImage* src, const RECT& s, int radius,
            Args args, int dst_bpp) {
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  uint8_t* dp = dst->PixelAt(d.left, d.top);
  const ptrdiff_t dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * dst_bpp;
  dibblur::SourceRows copy;
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  ptrdiff_t src_stride = src->Stride();
  args.reach = RowReach{s.left, src->Width() - s.left - 1};
  if (dibblur::BlurReadsItsOutput(dst, d, src, s, radius)) {
    if (!copy.Take(src, s, radius)) return 0;
    sp = copy.First();
    src_stride = copy.Stride();
    args.reach = copy.Reach();
  }
  row(dp, sp, dst_skip, src_stride, width, height, args);
  return 1;
}

// --- the blurred mask ---------------------------------------------------------------------------

struct MaskRowArgs {
  int radius;
  RowReach reach;
  uint32_t colour;
  const uint8_t* product_row;  // ProductTable[opacity]
};

void BlurMaskRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_stride,
                  int width, int height, const MaskRowArgs& a) {
  for (int y = 0; y < height; ++y) {
    dibblur::BlurRow8(src, width, a.radius, a.reach, [&](int x, uint32_t v) {
      uint8_t* p = dst + x * 4;
      const uint32_t w = a.product_row[v];
      if (w != 0) Store32(p, dibrow::LerpPixel(Load32(p), a.colour, dibrow::MultiplierOf(w)));
    });
    dst += static_cast<ptrdiff_t>(width) * 4 + dst_skip;
    src += src_stride;
  }
}

}  // namespace

// Whether the 3DNow! blur rows of this build are the processor's own instructions (false: the
// compiler could not emit them and a stand-in takes their place).
bool DibBlurHasNative3DNowRows() {
  return kNative3DNow;
}

// The blur rows that the 3DNow! flag would choose on this processor.
bool DibBlurUses3DNowRows() {
  return GraphicsEnv::Instance()->amd3dnow_in_use != 0 && ProcessorRuns3DNow();
}

namespace dib32 {

int Blur(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
         const DibBlendParams* params) {
  const uint32_t flags = params ? params->flags : 0;
  const int radius = params ? params->blur_radius : 0;
  if (radius == 0) {
    return (flags & dib_flags::kSourceAlpha)
               ? DibOps32.AlphaBlit(dst, dst_rect, src, src_rect, params)
               : DibOps32.OpacityBlit(dst, dst_rect, src, src_rect, params);
  }
  uint32_t opacity = 0;
  if (!OpacityOf(params, &opacity)) return 0;
  if (opacity == 0) return 1;
  if (NeedsStretch(dst_rect, src_rect) || src->Depth() != 32 ||
      (flags & dib_flags::kModeMask) != 0) {
    return 0;
  }
  // The 16-bit running sums hold radii up to 128 only.
  if (radius < 0 || radius > dibblur::kMaxRadius) return 0;
  if (!src->HasPixels() || !dst->HasPixels()) return 0;
  RECT d, s;
  if (ClipBlurArea(dst, dst_rect, src, src_rect, d, s) != 2) return 1;

  BlurRowArgs args{};
  args.radius = radius;
  args.opacity = opacity;
  args.product_row = g_dib_tables.ProductTable[opacity];
  if (flags & dib_flags::kSourceAlpha) {
    args.variant = BlurVariant::kBySourceAlpha;
  } else if (opacity < 255 || (flags & dib_flags::kAlwaysBlend)) {
    args.variant = BlurVariant::kByOpacity;
  } else {
    args.variant = BlurVariant::kOpaque;
  }
  const BlurRowFn row = DibBlurUses3DNowRows() ? BlurRows32With3DNow : BlurRows32;
  return RunBlur(row, dst, d, src, s, radius, args, 4);
}

int BlurMaskColour(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                   const DibBlendParams* params) {
  if (params == nullptr) return 0;
  const uint32_t flags = params->flags;
  const int radius = params->blur_radius;
  if (radius == 0) {
    return (flags & dib_flags::kSourceAlpha)
               ? DibOps32.MaskColour(dst, dst_rect, src, src_rect, params)
               : DibOps32.ColourFill(dst, dst_rect, src, src_rect, params);
  }
  uint32_t opacity = 0;
  if (src == nullptr || src->Depth() != 8 || NeedsStretch(dst_rect, src_rect) ||
      !(flags & dib_flags::kSourceAlpha) || (flags & dib_flags::kModeMask) != 0 ||
      !OpacityOf(params, &opacity)) {
    return 0;
  }
  if (opacity == 0) return 1;
  if (radius < 0 || radius > dibblur::kMaxRadius) return 0;
  if (!src->HasPixels() || !dst->HasPixels()) return 0;
  RECT d, s;
  if (ClipBlurArea(dst, dst_rect, src, src_rect, d, s) != 2) return 1;
  MaskRowArgs args{};
  args.radius = radius;
  args.colour = params->colour;
  args.product_row = g_dib_tables.ProductTable[opacity];
  return RunBlur(BlurMaskRows, dst, d, src, s, radius, args, 4);
}

}  // namespace dib32
