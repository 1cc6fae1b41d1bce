// Copies and stretches of the 32-bit table: same-size copies (mirrored too), 8-bit sources
// through their colour table, nearest and bilinear scaling, and the channel copy.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/dib/area_copy.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/dib_rows.h"

using dibrow::Load32;
using dibrow::RowArgs;
using dibrow::Store32;

// Reads each colour table entry as one 32-bit word, so the 8-bit rows can store or blend a
// looked-up entry as a whole pixel. Copy calls this for 32-bit sources too, whose row functions
// never use the result.
const uint32_t* PaletteOf(const DibImage* image) {
  return reinterpret_cast<const uint32_t*>(image->ColourTable());
}

uint8_t* PixelPointer(const DibImage* image, int x, int y) {
  return image->PixelAt(x, y);
}

namespace {

// Largest count n of samples start, start + step, ... (32.32, starting at `fraction`) whose
// integer part stays at most `room` - 1 pixels from the first.
int64_t SamplesWithin(int64_t room, uint32_t fraction, uint64_t step, int64_t wanted) {
  if (room <= 0) return 0;
  // 128 bits, so that shifting `room` up by 32 cannot overflow.
  const unsigned __int128 limit = static_cast<unsigned __int128>(room) << 32;
  if (limit <= fraction) return 0;
  // Counts the positions strictly below `limit`. With room 3, fraction 0.5 and step 1.5 the
  // positions are 0.5, 2.0 and 3.5; the division gives 1, plus 1 makes 2, so 3.5 is left out.
  // `step` must not be zero.
  const unsigned __int128 n = (limit - fraction - 1) / step + 1;
  return n < static_cast<unsigned __int128>(wanted) ? static_cast<int64_t>(n) : wanted;
}

}  // namespace

// Clips a stretch and fills `steps` for WalkScaled. Both rectangles are changed in place, and
// `*bilinear` is cleared where bilinear scaling does not apply, so callers must read it again
// afterwards. Returns 0 when there is nothing to draw.
int PrepareStretchClip(DibImage* dst, StretchSteps* steps, RECT* dst_rect, DibImage* src,
                       RECT* src_rect, int* bilinear) {
  RECT bounds = src->GetBounds();
  if (*bilinear) {
    const int64_t sw = std::abs(int64_t{src_rect->right} - src_rect->left);
    const int64_t sh = std::abs(int64_t{src_rect->bottom} - src_rect->top);
    const int64_t dw = int64_t{dst_rect->right} - dst_rect->left;
    const int64_t dh = int64_t{dst_rect->bottom} - dst_rect->top;
    // Bilinear needs two source pixels each way and a destination larger than half the source. For
    // a source 10 wide, a destination 6 wide keeps it (6 > 5), while 5 falls back to nearest.
    if (!(sw >= 2 && sh >= 2 && dw > sw / 2 && dh > sh / 2)) *bilinear = 0;
  }
  if (*bilinear) {
    // A bilinear sample also reads the pixel to its right and the one below, so the source area
    // and its bounds both give up their last column and row. The work in 64 bits with a floor of
    // INT32_MIN keeps the subtraction from wrapping.
    src_rect->right =
        static_cast<int32_t>(std::max<int64_t>(int64_t{src_rect->right} - 1, INT32_MIN));
    src_rect->bottom =
        static_cast<int32_t>(std::max<int64_t>(int64_t{src_rect->bottom} - 1, INT32_MIN));
    bounds.right -= 1;
    bounds.bottom -= 1;
  }
  if (!dst->ClipStretchBlit(dst_rect, src_rect, &bounds, steps)) return 0;
  // The walk must stay inside the source: no sample before the bounds, and the last sample
  // (and, bilinear, its right and lower neighbours) inside them.
  if (src_rect->left < bounds.left || src_rect->top < bounds.top) return 0;
  // The destination is shortened to the samples that fit, so the row functions need no bounds
  // checks of their own. For bilinear, `bounds` is already one pixel smaller here, which leaves
  // room for the neighbours.
  const int64_t w = SamplesWithin(int64_t{bounds.right} - src_rect->left, steps->x_fraction,
                                  steps->x_step, int64_t{dst_rect->right} - dst_rect->left);
  const int64_t h = SamplesWithin(int64_t{bounds.bottom} - src_rect->top, steps->y_fraction,
                                  steps->y_step, int64_t{dst_rect->bottom} - dst_rect->top);
  if (w <= 0 || h <= 0) return 0;
  dst_rect->right = static_cast<int32_t>(dst_rect->left + w);
  dst_rect->bottom = static_cast<int32_t>(dst_rect->top + h);
  return 1;
}

namespace dibrow {
namespace {

// --- same-size copy rows ------------------------------------------------------------------

void CopyRow32(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip, int width,
               int height, const RowArgs& args) {
  const size_t bytes = static_cast<size_t>(width) * 4;
  if (args.x_step > 0) {
    const ptrdiff_t dst_stride = static_cast<ptrdiff_t>(bytes) + dst_skip;
    const ptrdiff_t src_stride = static_cast<ptrdiff_t>(bytes) + src_skip;
    if (dst_stride == src_stride && (dst_stride == static_cast<ptrdiff_t>(bytes) ||
                                     dst_stride == -static_cast<ptrdiff_t>(bytes))) {
      // Whole rows on both sides: the area is one block of memory.
      if (dst_stride < 0) {
        // With negative strides the pointers stand on the row at the highest address, while
        // memmove needs the lowest. For 100 pixels by 10 rows at stride -400 they go back 3600
        // bytes.
        dst += dst_stride * (height - 1);
        src += src_stride * (height - 1);
      }
      std::memmove(dst, src, bytes * height);
      return;
    }
    for (int y = 0; y < height; ++y) {
      std::memmove(dst, src, bytes);  // an image copied onto itself may overlap in a row
      dst += bytes + dst_skip;
      src += bytes + src_skip;
    }
    return;
  }
  // Mirrored: `src` starts on the last column and moves down. Its skip must therefore make up for
  // the width already walked back, which Copy does by using `x_step` in `src_skip`.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Store32(dst, Load32(src));
      dst += 4;
      src -= 4;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

void CopyRow8(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip, int width,
              int height, const RowArgs& args) {
  const uint32_t* pal = args.palette;
  const int step = args.x_step;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    if (step > 0) {
      // Four indices are loaded at once, the lowest byte being the leftmost pixel. The bound keeps
      // the load inside the row; the loop after it continues from the same `x` with the remaining
      // pixels, or does the whole row when mirrored.
      for (; x + 4 <= width; x += 4) {
        uint32_t four;
        std::memcpy(&four, src, 4);
        Store32(dst, pal[four & 0xFF]);
        Store32(dst + 4, pal[(four >> 8) & 0xFF]);
        Store32(dst + 8, pal[(four >> 16) & 0xFF]);
        Store32(dst + 12, pal[four >> 24]);
        dst += 16;
        src += 4;
      }
    }
    for (; x < width; ++x) {
      Store32(dst, pal[*src]);
      dst += 4;
      src += step;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

// --- scaled rows ----------------------------------------------------------------------------

template <typename Sample>
inline void WalkScaled(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, int width, int height,
                       const RowArgs& args, Sample sample) {
  // Positions are 32.32 fixed point relative to `src`: the high half is the whole row or column,
  // the low half the fraction passed to `sample`. With a fraction of 0 and a step of 0.5, the
  // columns read are 0, 0, 1, 1. `src` must point at the pixel that the starting fractions belong
  // to.
  const StretchSteps& st = *args.steps;
  uint64_t ypos = st.y_fraction;
  for (int y = 0; y < height; ++y) {
    // Each row address is computed afresh from `src`, so rows may repeat or be passed over and a
    // negative stride works. This is why the scaled rows ignore their source skip argument.
    const uint8_t* row = src + static_cast<ptrdiff_t>(ypos >> 32) * args.src_stride;
    const uint32_t fy = static_cast<uint32_t>(ypos);
    uint64_t xpos = st.x_fraction;
    for (int x = 0; x < width; ++x) {
      Store32(dst, sample(row, static_cast<size_t>(xpos >> 32), static_cast<uint32_t>(xpos), fy));
      dst += 4;
      xpos += st.x_step;
    }
    dst += dst_skip;
    ypos += st.y_step;
  }
}

void NearestRow32(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t, int width,
                  int height, const RowArgs& args) {
  // Ignores both fractions, so the column is rounded down: position 2.9 reads column 2.
  WalkScaled(
      dst, src, dst_skip, width, height, args,
      [](const uint8_t* row, size_t col, uint32_t, uint32_t) { return Load32(row + col * 4); });
}

void NearestRow8(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t, int width,
                 int height, const RowArgs& args) {
  const uint32_t* pal = args.palette;
  WalkScaled(dst, src, dst_skip, width, height, args,
             [pal](const uint8_t* row, size_t col, uint32_t, uint32_t) { return pal[row[col]]; });
}

void BilinearRow32(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t, int width,
                   int height, const RowArgs& args) {
  const ptrdiff_t stride = args.src_stride;
  WalkScaled(dst, src, dst_skip, width, height, args,
             [stride](const uint8_t* row, size_t col, uint32_t fx, uint32_t fy) {
               return BilinearKeepColour(fx, fy, row + col * 4, stride);
             });
}

// Bilinear4 of four pixels with SSE2, exact: each step is a + floor((b - a) * f / 256),
// computed as (a * (256 - f) + b * f) >> 8 on 16-bit lanes.
inline uint32_t Bilinear4Sse(uint32_t fx, uint32_t fy, __m128i top_pair, __m128i bottom_pair) {
  // Only the top 8 bits of each fraction are used, as weights 0 to 255. Going from 20 to 10 at
  // weight 64 gives (20 * 192 + 10 * 64) >> 8 = 17.
  const __m128i z = _mm_setzero_si128();
  const int wx = static_cast<int>(fx >> 24), wy = static_cast<int>(fy >> 24);
  // lanes 0-3: left pixel, 4-7: right pixel; top and bottom rows in one register.
  const __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(top_pair, bottom_pair), z);
  // The shift by 4 bytes brings the right pixel of each pair into the low dword, so `right` gets
  // the same top and bottom lane order as `left`.
  const __m128i right = _mm_unpacklo_epi8(
      _mm_unpacklo_epi32(_mm_srli_si128(top_pair, 4), _mm_srli_si128(bottom_pair, 4)), z);
  // left = (TL, BL) after the interleave: lanes 0-3 TL, 4-7 BL; right = (TR, BR).
  const __m128i mx = _mm_set1_epi16(static_cast<short>(wx));
  const __m128i nx = _mm_set1_epi16(static_cast<short>(256 - wx));
  // The two weights add up to 256, so a lane reaches at most 255 * 256 = 65280 and fits 16
  // unsigned bits. The shift must be the logical one: an arithmetic shift would take sums from
  // 32768 up as negative.
  const __m128i horiz =
      _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, nx), _mm_mullo_epi16(right, mx)), 8);
  const __m128i top = horiz;                        // lanes 0-3
  const __m128i bottom = _mm_srli_si128(horiz, 8);  // lanes 0-3
  const __m128i my = _mm_set1_epi16(static_cast<short>(wy));
  const __m128i ny = _mm_set1_epi16(static_cast<short>(256 - wy));
  const __m128i v =
      _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, ny), _mm_mullo_epi16(bottom, my)), 8);
  // Only the low dword is the result; lanes 4 to 7 of `v` hold leftovers. The lanes are at most
  // 255, so the saturating pack changes nothing.
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, z)));
}

void BilinearRow32Mmx(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t, int width,
                      int height, const RowArgs& args) {
  const ptrdiff_t stride = args.src_stride;
  WalkScaled(dst, src, dst_skip, width, height, args,
             [stride](const uint8_t* row, size_t col, uint32_t fx, uint32_t fy) {
               const uint8_t* p = row + col * 4;
               // Loads 8 bytes, the pixel and its right neighbour, from this row and the next.
               // Column `col + 1` and the row below must therefore exist, which the reduced bounds
               // of PrepareStretchClip provide.
               const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
               const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride));
               return Bilinear4Sse(fx, fy, top, bottom);
             });
}

void BilinearRow8(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t, int width,
                  int height, const RowArgs& args) {
  const ptrdiff_t stride = args.src_stride;
  const uint32_t* pal = args.palette;
  WalkScaled(dst, src, dst_skip, width, height, args,
             [stride, pal](const uint8_t* row, size_t col, uint32_t fx, uint32_t fy) {
               const uint8_t* p = row + col;
               // The four indices go through the palette before blending, because a value between
               // two indices does not stand for a colour between their entries.
               return Bilinear4(fx, fy, pal[p[0]], pal[p[1]], pal[p[stride]], pal[p[stride + 1]]);
             });
}

void BilinearRow8Mmx(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t, int width,
                     int height, const RowArgs& args) {
  const ptrdiff_t stride = args.src_stride;
  const uint32_t* pal = args.palette;
  WalkScaled(dst, src, dst_skip, width, height, args,
             [stride, pal](const uint8_t* row, size_t col, uint32_t fx, uint32_t fy) {
               const uint8_t* p = row + col;
               // _mm_set_epi32 takes its highest dword first, so the left pixel lands in dword 0,
               // the layout Bilinear4Sse expects.
               const __m128i top =
                   _mm_set_epi32(0, 0, static_cast<int>(pal[p[1]]), static_cast<int>(pal[p[0]]));
               const __m128i bottom = _mm_set_epi32(0, 0, static_cast<int>(pal[p[stride + 1]]),
                                                    static_cast<int>(pal[p[stride]]));
               return Bilinear4Sse(fx, fy, top, bottom);
             });
}

// --- channel rows ---------------------------------------------------------------------------

// The channels the mask selects from the source pixel s, the others kept.
inline void StoreThroughMask(uint8_t* dst, uint32_t s, uint32_t mask) {
  // With mask 0xFF000000, a source of 0x11223344 over 0xAABBCCDD stores 0x11BBCCDD.
  Store32(dst, (s & mask) | (Load32(dst) & ~mask));
}

// n 32-bit pixels of the channel copy one at a time (the portable row, and the last pixels of
// the MMX row); both pointers move past them.
inline void ChannelPixels32(uint8_t*& dst, const uint8_t*& src, int n, uint32_t mask) {
  for (int x = 0; x < n; ++x) {
    StoreThroughMask(dst, Load32(src), mask);
    dst += 4;
    src += 4;
  }
}

void ChannelRow32(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                  int width, int height, const RowArgs& args) {
  for (int y = 0; y < height; ++y) {
    ChannelPixels32(dst, src, width, args.mask);
    dst += dst_skip;
    src += src_skip;
  }
}

void ChannelRow32Mmx(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                     int width, int height, const RowArgs& args) {
  const __m128i m = _mm_set1_epi32(static_cast<int>(args.mask));
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      const __m128i s = LoadQuad(src);
      const __m128i d = LoadQuad(dst);
      // _mm_andnot_si128 inverts its first operand, so the mask has to come first to keep the
      // destination's unselected bits.
      StoreQuad(dst, _mm_or_si128(_mm_and_si128(s, m), _mm_andnot_si128(m, d)));
      dst += 16;
      src += 16;
    }
    ChannelPixels32(dst, src, width - x, args.mask);
    dst += dst_skip;
    src += src_skip;
  }
}

void ChannelRow8(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                 int width, int height, const RowArgs& args) {
  const uint32_t* repeat = g_dib_tables.ByteRepeatTable;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The index byte is widened to a 32-bit word through the table and not the palette, so this
      // row works without a colour table.
      StoreThroughMask(dst, repeat[*src], args.mask);
      dst += 4;
      src += 1;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

}  // namespace
}  // namespace dibrow

namespace {
using dibarea::AreaCopy;
using dibarea::Intersects;
}  // namespace

namespace dib32 {

// Same-size copies, mirrored or not, go through the CopyRow functions and all others through the
// scaled rows. Returns 0 only for a source that has pixels in an unsupported format; an area
// clipped away, or a private copy that cannot be made, returns 1 with nothing drawn.
int Copy(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
         const DibBlendParams* params) {
  if (src->Depth() != 32 && !(src->Depth() == 8 && src->ColourTable())) {
    return src->HasPixels() ? 0 : 1;
  }
  // The clipping calls change the rectangles, so they work on copies and the caller's stay as they
  // were.
  RECT d = *dst_rect;
  RECT s = *src_rect;
  RowArgs args;
  args.palette = PaletteOf(src);
  const int bpp = src->BytesPerPixel();

  if (!NeedsStretch(&d, &s)) {
    // The direction has to be read before ClipBlit, because the code after it takes `s.left` and
    // `s.top` as the lowest column and row even for a mirrored source.
    const bool mirror_x = s.right < s.left;
    const bool mirror_y = s.bottom < s.top;
    const RECT bounds = src->GetBounds();
    if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
    const int width = d.right - d.left;
    const int height = d.bottom - d.top;
    const uint8_t* base = nullptr;  // address of source (0, 0) column/row arithmetic below
    ptrdiff_t stride = src->Stride();
    int col0 = s.left, row0 = s.top;
    AreaCopy snapshot;
    const bool same = src == dst && Intersects(d, s);
    // A plain 32-bit copy onto itself needs no private copy: memmove deals with overlap inside a
    // row, and the row order chosen below with overlap between rows. Mirrored and 8-bit rows write
    // pixel by pixel and could overwrite source pixels not yet read.
    if (same && (mirror_x || mirror_y || bpp != 4)) {
      // Mirrored onto itself: read from a private copy of the source area.
      base = snapshot.Take(src, s);
      if (base == nullptr) return 1;
      stride = snapshot.stride;
      // The private copy begins at the area's own corner, so the offsets restart at 0.
      col0 = 0;
      row0 = 0;
    }
    args.x_step = mirror_x ? -1 : 1;
    // A mirrored row starts at its far end: from column 10 with width 4 it reads 13, 12, 11, 10.
    const int first_col = mirror_x ? col0 + width - 1 : col0;
    const int first_row = mirror_y ? row0 + height - 1 : row0;
    const ptrdiff_t src_stride = mirror_y ? -stride : stride;
    const uint8_t* sp =
        base ? base + first_row * stride + first_col * bpp : src->PixelAt(first_col, first_row);
    uint8_t* dp = dst->PixelAt(d.left, d.top);
    ptrdiff_t dst_stride = dst->Stride();
    ptrdiff_t eff_src_stride = src_stride;
    // Copying rows 0 to 9 onto 2 to 11 from the top would overwrite row 2 before it is read for
    // row 4. Negating both strides runs the same row function upwards. With equal tops, memmove
    // alone is enough.
    if (same && base == nullptr && s.top < d.top) {
      // Copying down onto an overlapping area: take the rows from the bottom up.
      dp += dst_stride * (height - 1);
      sp += src_stride * (height - 1);
      dst_stride = -dst_stride;
      eff_src_stride = -eff_src_stride;
    }
    const ptrdiff_t dst_skip = dst_stride - static_cast<ptrdiff_t>(width) * 4;
    // For 4 pixels of 4 bytes and a stride of 64 the skip is 48 forwards and 80 mirrored, since
    // the mirrored pointer ends the row 16 bytes below its start.
    const ptrdiff_t src_skip = eff_src_stride - args.x_step * static_cast<ptrdiff_t>(width) * bpp;
    (bpp == 4 ? dibrow::CopyRow32 : dibrow::CopyRow8)(dp, sp, dst_skip, src_skip, width, height,
                                                      args);
    return 1;
  }

  // This is only a request; the row function is chosen after PrepareStretchClip has had the chance
  // to clear it.
  int bilinear = params != nullptr && (params->flags & dib_flags::kBilinear) ? 1 : 0;
  StretchSteps steps;
  if (!PrepareStretchClip(dst, &steps, &d, src, &s, &bilinear)) return 1;
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  AreaCopy snapshot;
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  args.src_stride = src->Stride();
  if (src == dst) {
    // One more column and row are taken, as far as the image has them, because bilinear samples
    // read the right and lower neighbours. The area starts at `s.left`, `s.top`, so the copy's
    // first pixel can replace `sp` directly.
    RECT area{s.left, s.top, std::min(s.right + 1, src->Width()),
              std::min(s.bottom + 1, src->Height())};
    if (Intersects(d, area)) {
      sp = snapshot.Take(src, area);
      if (sp == nullptr) return 1;
      args.src_stride = snapshot.stride;
    }
  }
  args.steps = &steps;
  uint8_t* dp = dst->PixelAt(d.left, d.top);
  const ptrdiff_t dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * 4;
  dibrow::RowFn row;
  const bool mmx = UseMmx();
  if (bpp == 4) {
    row =
        bilinear ? (mmx ? dibrow::BilinearRow32Mmx : dibrow::BilinearRow32) : dibrow::NearestRow32;
  } else {
    row = bilinear ? (mmx ? dibrow::BilinearRow8Mmx : dibrow::BilinearRow8) : dibrow::NearestRow8;
  }
  // The source skip is 0 because the scaled rows find their rows through `args.src_stride` and
  // `args.steps`.
  row(dp, sp, dst_skip, 0, width, height, args);
  return 1;
}

// Copies only the channels selected by `channel_mask`, at the same size. Returns 0 when a stretch
// would be needed or the source is neither 32-bit nor 8-bit.
int ChannelCopy(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                const DibBlendParams* params) {
  RECT d = *dst_rect;
  RECT s = *src_rect;
  if (NeedsStretch(&d, &s)) return 0;
  if (src->Depth() != 32 && src->Depth() != 8) return 0;
  const RECT bounds = src->GetBounds();
  if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  RowArgs args;
  // Without params every channel is selected, which makes a 32-bit source a plain copy.
  args.mask = params ? params->channel_mask : 0xFFFFFFFFu;
  const int bpp = src->BytesPerPixel();
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  ptrdiff_t src_stride = src->Stride();
  AreaCopy snapshot;
  // Any overlap takes a private copy here, since the channel rows always run from the top left
  // down and have no reverse order as Copy does.
  if (src == dst && Intersects(d, s)) {
    sp = snapshot.Take(src, s);
    if (sp == nullptr) return 1;
    src_stride = snapshot.stride;
  }
  uint8_t* dp = dst->PixelAt(d.left, d.top);
  const ptrdiff_t dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * 4;
  const ptrdiff_t src_skip = src_stride - static_cast<ptrdiff_t>(width) * bpp;
  dibrow::RowFn row =
      bpp == 1 ? dibrow::ChannelRow8 : (UseMmx() ? dibrow::ChannelRow32Mmx : dibrow::ChannelRow32);
  row(dp, sp, dst_skip, src_skip, width, height, args);
  return 1;
}

}  // namespace dib32
