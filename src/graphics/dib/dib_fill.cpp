// Colour fills and masks of the 32-bit table: the plain fill, the channel fill, the moded
// colour fill and mask, and their layer forms for destinations with their own alpha.
#include <immintrin.h>

#include <cstring>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/dib_rows.h"
#include "graphics/dib/dib_rows_avx2.h"

using dibrow::Load32;
using dibrow::RowArgs;
using dibrow::RowFn;
using dibrow::Store32;

namespace dibrow {
namespace {

// n pixels of the colour c one at a time (the portable row, and the pixels around the wide
// stores); dst moves past them.
inline void FillPixels(uint8_t*& dst, int n, uint32_t c) {
  // Taking dst by reference leaves it just past the last pixel written, so a row function only has
  // to add its skip. An n of 0 writes nothing.
  for (; n > 0; --n) {
    Store32(dst, c);
    dst += 4;
  }
}

// dst_skip is the distance in bytes from the end of the filled span to the start of the next row's
// span, not the full stride. It is negative for a bottom-up image.
void FillRow(uint8_t* dst, const uint8_t*, ptrdiff_t dst_skip, ptrdiff_t, int width, int height,
             const RowArgs& args) {
  for (int y = 0; y < height; ++y) {
    FillPixels(dst, width, args.colour);
    dst += dst_skip;
  }
}

// Long rows on processors with AVX: 32-byte stores. Same pixels as the 16-byte loop.
__attribute__((target("avx"))) void FillLongRowAvx(uint8_t* dst, int n, uint32_t c) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(c));
  // The aligned stores below fault on an address that is not a multiple of 32, so single pixels
  // come first. An address 8 bytes past a boundary takes 6 of them (24 bytes). The test on n stops
  // a span that ends before the boundary.
  while (n > 0 && (reinterpret_cast<uintptr_t>(dst) & 31) != 0) {
    Store32(dst, c);
    dst += 4;
    --n;
  }
  // One round writes 4 x 32 = 128 bytes, which is 32 pixels. The up to 31 pixels left over go to
  // FillPixels.
  for (; n >= 32; n -= 32) {
    auto* p = reinterpret_cast<__m256i*>(dst);
    _mm256_store_si256(p + 0, v);
    _mm256_store_si256(p + 1, v);
    _mm256_store_si256(p + 2, v);
    _mm256_store_si256(p + 3, v);
    dst += 128;
  }
  FillPixels(dst, n, c);
}

// The processor is asked once, on the first call, and the static keeps the answer. FillLongRowAvx
// must not run unless this is true, as its instructions would be illegal on an older processor.
bool HasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

void FillRowMmx(uint8_t* dst, const uint8_t*, ptrdiff_t dst_skip, ptrdiff_t, int width, int height,
                const RowArgs& args) {
  const uint32_t c = args.colour;
  // Short rows stay with the 16-byte loop. Fill joins whole rows into one, so the width here can
  // be the pixel count of an entire image and pass 256 even when the image is narrow.
  if (width >= 256 && HasAvx() && (reinterpret_cast<uintptr_t>(dst) & 3) == 0) {
    for (int y = 0; y < height; ++y) {
      FillLongRowAvx(dst, width, c);
      // FillLongRowAvx moves its own copy of dst, so the row's bytes are added here together with
      // the skip.
      dst += static_cast<ptrdiff_t>(width) * 4 + dst_skip;
    }
    return;
  }
  const __m128i v = _mm_set1_epi32(static_cast<int>(c));
  for (int y = 0; y < height; ++y) {
    // For example, 50 pixels starting 4 bytes past a 16-byte boundary are written as 3 single
    // pixels, one block of 32, 3 blocks of 4 and 3 single pixels.
    int n = width;
    // Single pixels up to a 16-byte boundary, then blocks of 32 and of 4 pixels.
    while (n > 0 && (reinterpret_cast<uintptr_t>(dst) & 15) != 0) {
      Store32(dst, c);
      dst += 4;
      --n;
    }
    // From an address that is not a multiple of 4, steps of 4 bytes cannot reach a 16-byte
    // boundary. The loop above has then used up the row, n is 0, and the aligned stores are not
    // reached.
    if ((reinterpret_cast<uintptr_t>(dst) & 3) == 0) {
      for (; n >= 32; n -= 32) {
        auto* p = reinterpret_cast<__m128i*>(dst);
        _mm_store_si128(p + 0, v);
        _mm_store_si128(p + 1, v);
        _mm_store_si128(p + 2, v);
        _mm_store_si128(p + 3, v);
        _mm_store_si128(p + 4, v);
        _mm_store_si128(p + 5, v);
        _mm_store_si128(p + 6, v);
        _mm_store_si128(p + 7, v);
        dst += 128;
      }
      for (; n >= 4; n -= 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
        dst += 16;
      }
    }
    FillPixels(dst, n, c);
    dst += dst_skip;
  }
}

// n pixels of the channel fill one at a time: the channels the mask selects set, the others
// kept; dst moves past them.
inline void ChannelFillPixels(uint8_t*& dst, int n, uint32_t set, uint32_t keep) {
  for (; n > 0; --n) {
    // With mask 0xFF000000 and colour 0x80123456, set is 0x80000000 and keep is 0x00FFFFFF, so a
    // pixel 0x11223344 becomes 0x80223344.
    Store32(dst, set | (Load32(dst) & keep));
    dst += 4;
  }
}

void ChannelFillRow(uint8_t* dst, const uint8_t*, ptrdiff_t dst_skip, ptrdiff_t, int width,
                    int height, const RowArgs& args) {
  // The colour is cut to the mask once, before the loops. Without that, its bits outside the mask
  // would be ORed into the channels that must be kept.
  const uint32_t set = args.colour & args.mask, keep = ~args.mask;
  for (int y = 0; y < height; ++y) {
    ChannelFillPixels(dst, width, set, keep);
    dst += dst_skip;
  }
}

void ChannelFillRowMmx(uint8_t* dst, const uint8_t*, ptrdiff_t dst_skip, ptrdiff_t, int width,
                       int height, const RowArgs& args) {
  const uint32_t set = args.colour & args.mask, keep = ~args.mask;
  const __m128i sv = _mm_set1_epi32(static_cast<int>(set));
  const __m128i kv = _mm_set1_epi32(static_cast<int>(keep));
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      StoreQuad(dst, _mm_or_si128(sv, _mm_and_si128(LoadQuad(dst), kv)));
      dst += 16;
    }
    // The quads cover the width rounded down to a multiple of 4. The 0 to 3 pixels left are done
    // singly, so nothing past the row's end is read or written.
    ChannelFillPixels(dst, width - x, set, keep);
    dst += dst_skip;
  }
}

// --- colour fill rows: s = the colour, weight = colour A -----------------------------------

// n pixels of the colour fill one at a time, with the portable or the MMX rows' arithmetic
// (the portable row, and the last pixels of the MMX row); dst moves past them.
template <int Mode, bool Mmx>
inline void ColourFillPixels(uint8_t*& dst, int n, uint32_t c, uint32_t w) {
  for (; n > 0; --n) {
    // Mode and arithmetic are both template arguments, so the choice is made at compile time and
    // costs nothing per pixel.
    if constexpr (Mmx) {
      Store32(dst, ModePixelMmx<Mode>(Load32(dst), c, w));
    } else {
      Store32(dst, ModePixel<Mode>(Load32(dst), c, w));
    }
    dst += 4;
  }
}

template <int Mode>
void ColourFillRow(uint8_t* dst, const uint8_t*, ptrdiff_t dst_skip, ptrdiff_t, int width,
                   int height, const RowArgs& args) {
  for (int y = 0; y < height; ++y) {
    ColourFillPixels<Mode, false>(dst, width, args.colour, args.weight);
    dst += dst_skip;
  }
}

template <int Mode>
void ColourFillRowMmx(uint8_t* dst, const uint8_t*, ptrdiff_t dst_skip, ptrdiff_t, int width,
                      int height, const RowArgs& args) {
  const uint32_t c = args.colour, w = args.weight;
  // Colour and weight are the same for the whole area, so both vectors are built once, outside the
  // loops.
  const __m128i m = MultiplierPair(w, w);
  const __m128i cv = _mm_set1_epi32(static_cast<int>(c));
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      StoreQuad(dst, ModeQuadConst<Mode>(LoadQuad(dst), cv, m));
      dst += 16;
    }
    ColourFillPixels<Mode, true>(dst, width - x, c, w);
    dst += dst_skip;
  }
}

// --- mask rows: s = the colour, weight = ProductTable[colour A][mask byte] -------------------

template <int Mode>
void MaskColourRow(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                   int width, int height, const RowArgs& args) {
  // The weight changes with the mask byte, so it comes from a functor holding the colour's alpha
  // and not from args.weight, which MaskColour does not set. The final 1 goes with a mask of one
  // byte per pixel; the fills pass 0 with a null source.
  BlendRowsPortable<Mode>(dst, src, dst_skip, src_skip, width, height, ConstantColour{args.colour},
                          MaskTimesColourAlpha{args.colour >> 24}, 1);
}

template <int Mode>
void MaskColourRowMmx(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                      int width, int height, const RowArgs& args) {
  BlendRowsMmx<Mode>(dst, src, dst_skip, src_skip, width, height, ConstantColour{args.colour},
                     MaskTimesColourAlpha{args.colour >> 24}, 1);
}

// --- layer rows ----------------------------------------------------------------------------

void LayerColourFillRow(uint8_t* dst, const uint8_t*, ptrdiff_t dst_skip, ptrdiff_t, int width,
                        int height, const RowArgs& args) {
  const uint32_t c = args.colour, a = args.weight;
  LayerRowsPortable(
      dst, nullptr, dst_skip, 0, width, height, [c](const uint8_t*) { return c; },
      [a](const uint8_t*, uint32_t) { return a; }, 0);
}

void LayerColourFillRowMmx(uint8_t* dst, const uint8_t*, ptrdiff_t dst_skip, ptrdiff_t, int width,
                           int height, const RowArgs& args) {
  // The wide rows get the colour without args.weight. Nothing is lost, because LayerColourFill
  // sets the weight to the colour's top byte.
  if (dibwide::Available()) {
    return dibwide::LayerColourRows(dst, dst_skip, width, height, args.colour);
  }
  LayerRowsMmx(dst, nullptr, dst_skip, 0, width, height, ConstantColour{args.colour},
               ConstantWeight{args.weight}, 0);
}

void LayerMaskColourRow(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                        int width, int height, const RowArgs& args) {
  const uint32_t c = args.colour;
  // LayerMaskColour must have set product_row to the ProductTable row of the colour's alpha. It is
  // indexed by the mask byte with no null check.
  const uint8_t* product = args.product_row;
  LayerRowsPortable(
      dst, src, dst_skip, src_skip, width, height, [c](const uint8_t*) { return c; },
      [product](const uint8_t* p, uint32_t) -> uint32_t { return product[*p]; }, 1);
}

void LayerMaskColourRowMmx(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                           int width, int height, const RowArgs& args) {
  if (dibwide::Available()) {
    return dibwide::LayerMaskRows(dst, src, dst_skip, src_skip, width, height, args.colour);
  }
  LayerRowsMmx(dst, src, dst_skip, src_skip, width, height, ConstantColour{args.colour},
               MaskTimesColourAlpha{args.colour >> 24}, 1);
}

}  // namespace

// Row tables, indexed by mode x 2 + form (form 1 = MMX). Mode 7 has no rows.
#define VELORA_MODE_ROWS(name)                                                                \
  name<0>, name##Mmx<0>, name<1>, name##Mmx<1>, name<2>, name##Mmx<2>, name<3>, name##Mmx<3>, \
      name<4>, name##Mmx<4>, name<5>, name##Mmx<5>, name<6>, name##Mmx<6>

// Mode 3 in the MMX form is entry 3 x 2 + 1 = 7. Mode 7 would give 14 or 15, past the end, so
// callers must refuse it before they index either table.
const RowFn kColourFillRows[14] = {VELORA_MODE_ROWS(ColourFillRow)};
const RowFn kMaskColourRows[14] = {VELORA_MODE_ROWS(MaskColourRow)};
#undef VELORA_MODE_ROWS

}  // namespace dibrow

namespace {

// What the row functions need of a clipped rectangle: the address of its top left pixel, the byte
// skip between rows, and its size in pixels.
struct Area {
  uint8_t* dst;
  ptrdiff_t dst_skip;
  int width;
  int height;
};

// d must already be clipped, as the address is computed without a bounds check. For a bottom-up
// image with a stride of -400 and a rectangle 40 pixels wide, the skip is -400 - 160 = -560: after
// the 160 bytes written, that lands 400 bytes below the row's start.
Area AreaOf(DibImage* dst, const RECT& d) {
  const int width = d.right - d.left;
  return Area{dst->PixelAt(d.left, d.top), dst->Stride() - static_cast<ptrdiff_t>(width) * 4, width,
              d.bottom - d.top};
}

inline int Form() {
  return UseMmx() ? 1 : 0;
}

}  // namespace

namespace dib32 {

// Null params mean colour 0, unlike the other operations here, which refuse them. A rectangle
// clipped away to nothing still returns 1.
int Fill(DibImage* dst, const RECT* dst_rect, DibImage*, const RECT*,
         const DibBlendParams* params) {
  RECT d = *dst_rect;
  if (!dst->ClipFillRect(&d)) return 1;
  RowArgs args;
  args.colour = params ? params->colour : 0;
  Area a = AreaOf(dst, d);
  const ptrdiff_t row = static_cast<ptrdiff_t>(a.width) * 4;
  // The skip is 0 when the stride equals the row's bytes (top-down) and -2 x row when it is their
  // negative (bottom-up). In the second case a.dst is the highest row in memory and must move back
  // to the lowest. At 100 x 50 pixels, row is 400, the skip is -800 and dst moves back 400 x 49 =
  // 19600 bytes.
  if (a.dst_skip == 0 || a.dst_skip == -2 * row) {
    // Whole rows: the area is one block of memory, filled as one long row.
    if (a.dst_skip != 0) a.dst -= row * (a.height - 1);
    // The pixel count has to be taken before the height is set to 1.
    a.width *= a.height;
    a.height = 1;
    a.dst_skip = 0;
  }
  (Form() ? dibrow::FillRowMmx : dibrow::FillRow)(a.dst, nullptr, a.dst_skip, 0, a.width, a.height,
                                                  args);
  return 1;
}

int ChannelFill(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                const DibBlendParams* params) {
  if (params == nullptr) return 0;
  // With all bits selected there is nothing to keep, so the plain fill gives the same pixels
  // without reading the destination.
  if (params->channel_mask == 0xFFFFFFFFu) return Fill(dst, dst_rect, src, src_rect, params);
  RECT d = *dst_rect;
  if (!dst->ClipFillRect(&d)) return 1;
  RowArgs args;
  args.colour = params->colour;
  args.mask = params->channel_mask;
  const Area a = AreaOf(dst, d);
  (Form() ? dibrow::ChannelFillRowMmx : dibrow::ChannelFillRow)(a.dst, nullptr, a.dst_skip, 0,
                                                                a.width, a.height, args);
  return 1;
}

int ColourFill(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
               const DibBlendParams* params) {
  if (params == nullptr) return 0;
  const uint32_t mode = params->flags & dib_flags::kModeMask;
  // This comes before the alpha test, so mode 7 is refused even for a colour that would draw
  // nothing.
  if (mode == 7) return 0;
  const uint32_t colour_a = params->colour >> 24;
  if (colour_a == 0) return 1;
  // In mode 0 an opaque colour takes the plain fill, which stores the colour whole, alpha byte
  // included. kAlwaysBlend keeps such a colour on the blending rows.
  if (!(params->flags & dib_flags::kAlwaysBlend) && colour_a == 255 && mode == 0) {
    return Fill(dst, dst_rect, src, src_rect, params);
  }
  RECT d = *dst_rect;
  if (!dst->ClipFillRect(&d)) return 1;
  RowArgs args;
  args.colour = params->colour;
  args.weight = colour_a;
  const Area a = AreaOf(dst, d);
  dibrow::kColourFillRows[mode * 2 + Form()](a.dst, nullptr, a.dst_skip, 0, a.width, a.height,
                                             args);
  return 1;
}

namespace {

// The common start of the mask operations: same size, an 8-bit mask, clipped against it.
// Returns 0 to refuse, 1 for nothing to draw, 2 to draw.
int PrepareMask(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                const DibBlendParams* params, RECT& d, RECT& s) {
  // Both rectangles and params must be non-null here; the callers test params before they call.
  if (src == nullptr || src->Depth() != 8) return 0;
  d = *dst_rect;
  s = *src_rect;
  // A size mismatch is refused even when the colour is fully transparent, because the alpha test
  // comes after it.
  if (NeedsStretch(&d, &s)) return 0;
  if ((params->colour >> 24) == 0) return 1;
  const RECT bounds = src->GetBounds();
  // Both rectangles are clipped together, so s.left and s.top still name the mask byte that
  // belongs to the first pixel drawn.
  if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
  return 2;
}

}  // namespace

int MaskColour(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
               const DibBlendParams* params) {
  if (params == nullptr) return 0;
  const uint32_t mode = params->flags & dib_flags::kModeMask;
  if (mode == 7) return 0;
  RECT d, s;
  const int r = PrepareMask(dst, dst_rect, src, src_rect, params, d, s);
  // Anything but 2 is already the operation's own result, 0 for refused or 1 for nothing to draw,
  // and passes straight through.
  if (r != 2) return r;
  RowArgs args;
  args.colour = params->colour;
  args.product_row = g_dib_tables.ProductTable[params->colour >> 24];
  const Area a = AreaOf(dst, d);
  // The mask has one byte per pixel, so the width is subtracted without the factor 4 that AreaOf
  // uses.
  const ptrdiff_t src_skip = src->Stride() - a.width;
  dibrow::kMaskColourRows[mode * 2 + Form()](a.dst, src->PixelAt(s.left, s.top), a.dst_skip,
                                             src_skip, a.width, a.height, args);
  return 1;
}

int LayerColourFill(DibImage* dst, const RECT* dst_rect, DibImage*, const RECT*,
                    const DibBlendParams* params) {
  if (params == nullptr) return 0;
  // The layer rows exist in one form without modes, so any mode but 0 is refused. There is no
  // shortcut to Fill for an opaque colour, as ColourFill has.
  if ((params->flags & dib_flags::kModeMask) != 0) return 0;
  const uint32_t colour_a = params->colour >> 24;
  if (colour_a == 0) return 1;
  RECT d = *dst_rect;
  if (!dst->ClipFillRect(&d)) return 1;
  RowArgs args;
  args.colour = params->colour;
  args.weight = colour_a;
  const Area a = AreaOf(dst, d);
  (Form() ? dibrow::LayerColourFillRowMmx : dibrow::LayerColourFillRow)(a.dst, nullptr, a.dst_skip,
                                                                        0, a.width, a.height, args);
  return 1;
}

int LayerMaskColour(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                    const DibBlendParams* params) {
  if (params == nullptr) return 0;
  if ((params->flags & dib_flags::kModeMask) != 0) return 0;
  RECT d, s;
  const int r = PrepareMask(dst, dst_rect, src, src_rect, params, d, s);
  if (r != 2) return r;
  RowArgs args;
  args.colour = params->colour;
  // One table row serves the whole call, since the colour's alpha is fixed and just the mask byte
  // varies. The portable rows read it; the MMX rows take the alpha from the colour.
  args.product_row = g_dib_tables.ProductTable[params->colour >> 24];
  const Area a = AreaOf(dst, d);
  const ptrdiff_t src_skip = src->Stride() - a.width;
  (Form() ? dibrow::LayerMaskColourRowMmx : dibrow::LayerMaskColourRow)(
      a.dst, src->PixelAt(s.left, s.top), a.dst_skip, src_skip, a.width, a.height, args);
  return 1;
}

}  // namespace dib32
