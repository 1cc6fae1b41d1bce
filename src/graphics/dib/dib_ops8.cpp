// The operation table of 8-bit destination images: grey levels, glyph coverage, masks and rule
// images. It offers what makes sense for one byte per pixel: the box blur, the channel copy, the
// copy with mirroring and scaling, opaque fills, and the opacity blit and colour fill in their
// opaque forms only. Every other slot refuses with 0. The fill byte is the colour's low (blue)
// byte, which for grey colours is the grey level. None of these rows has an MMX form.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "graphics/dib/area_copy.h"
#include "graphics/dib/blur_rows.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/dib_rows.h"

namespace {

using dibarea::AreaCopy;
using dibarea::Intersects;

// --- rows -------------------------------------------------------------------------------------

void BlurRows8(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_stride, ptrdiff_t src_stride,
               int width, int height, int radius, const dibblur::RowReach& reach) {
  // BlurRow8 gets a row pointer but no stride, so each row is blurred on its own. The writing
  // lambda captures dst by value and must therefore be built inside the loop, after dst has moved
  // on.
  for (int y = 0; y < height; ++y) {
    dibblur::BlurRow8(src, width, radius, reach,
                      [dst](int x, uint32_t v) { dst[x] = static_cast<uint8_t>(v); });
    dst += dst_stride;
    src += src_stride;
  }
}

// (s AND m) OR (d AND NOT m): the bits the mask selects from s, the others kept from d; for one
// pixel (uint8_t) or four at once (uint32_t).
template <typename T>
inline T ThroughMask(T s, T d, T m) {
  return static_cast<T>((s & m) | (d & ~m));
}

// The channel copy with the mask byte m: four pixels per 32-bit step, then the rest.
void ChannelRows8From8(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_stride, ptrdiff_t src_stride,
                       int width, int height, uint8_t m) {
  const uint32_t m4 = uint32_t{m} * 0x01010101u;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      dibrow::Store32(dst + x, ThroughMask(dibrow::Load32(src + x), dibrow::Load32(dst + x), m4));
    }
    for (; x < width; ++x) dst[x] = ThroughMask(src[x], dst[x], m);
    dst += dst_stride;
    src += src_stride;
  }
}

// The highest channel the mask selects (A, else R, else G, else B), written through the mask.
void ChannelRows8From32(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_stride,
                        ptrdiff_t src_stride, int width, int height, uint32_t mask) {
  const int k = (mask & 0xFF000000u)   ? 24
                : (mask & 0x00FF0000u) ? 16
                : (mask & 0x0000FF00u) ? 8
                                       : 0;
  // Mask bits below the chosen channel are shifted out and have no effect. Mask 0x00F00000 gives k
  // = 16 and writes the high four bits of R, keeping the low four of the destination; mask 0 keeps
  // the destination whole.
  const uint32_t keep = ~(mask >> k);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t s = dibrow::Load32(src + 4 * x);
      dst[x] = static_cast<uint8_t>(((s & mask) >> k) | (dst[x] & keep));
    }
    dst += dst_stride;
    src += src_stride;
  }
}

// For a negative x_step, src must point at the rightmost pixel of the row, which is then read
// leftwards. A negative src_stride walks the rows upwards in the same way. The memcpy needs areas
// that don't overlap, which the caller ensures by copying the source first.
void CopyRows8(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_stride, ptrdiff_t src_stride,
               int width, int height, int x_step) {
  for (int y = 0; y < height; ++y) {
    if (x_step > 0) {
      std::memcpy(dst, src, static_cast<size_t>(width));
    } else {
      for (int x = 0; x < width; ++x) dst[x] = src[-x];
    }
    dst += dst_stride;
    src += src_stride;
  }
}

// The scaled walk of the copies: source row and column as integer plus 32-bit fraction.
template <typename Sample>
void ScaledRows8(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_stride, ptrdiff_t src_stride,
                 int width, int height, const StretchSteps& st, Sample sample) {
  // Positions are 32.32 fixed point: the high half picks the row or column, the low half is the
  // fraction. Enlarging two pixels to four from a zero start uses a step of 0x80000000 and reads
  // columns 0, 0, 1, 1.
  uint64_t ypos = st.y_fraction;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(ypos >> 32) * src_stride;
    uint64_t xpos = st.x_fraction;
    for (int x = 0; x < width; ++x) {
      dst[x] = sample(row, static_cast<size_t>(xpos >> 32), static_cast<uint32_t>(xpos),
                      static_cast<uint32_t>(ypos));
      xpos += st.x_step;
    }
    dst += dst_stride;
    ypos += st.y_step;
  }
}

// f runs from 0 to 255, so b is approached but not fully reached: 0 toward 255 with f = 255 gives
// 254. Rounding down also holds for falling values: 20 toward 10 with f = 1 gives 19.
inline int LerpByte(int a, int b, int f) {
  return a + (((b - a) * f) >> 8);  // floor toward minus infinity
}

}  // namespace

namespace dib8 {

// Unsupported slots need a real function because DibOps calls its slots without a null test.
int NotSupported(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}

int Blur(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
         const DibBlendParams* params) {
  const int radius = params ? params->blur_radius : 0;
  // Without a radius this is a plain blit. The source-alpha route ends in NotSupported for this
  // table and so returns 0.
  if (radius == 0) {
    return (params && (params->flags & dib_flags::kSourceAlpha))
               ? DibOps8.AlphaBlit(dst, dst_rect, src, src_rect, params)
               : DibOps8.OpacityBlit(dst, dst_rect, src, src_rect, params);
  }
  if (src->Depth() != 8 || NeedsStretch(dst_rect, src_rect)) return 0;
  // The running sums hold radii up to 128 only.
  if (radius < 0 || radius > dibblur::kMaxRadius) return 0;
  if (!src->HasPixels() || !dst->HasPixels()) return 0;
  RECT d = *dst_rect;
  RECT s = *src_rect;
  const RECT bounds = src->GetBounds();
  // An area clipped away completely counts as done, not as a failure.
  if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  ptrdiff_t src_stride = src->Stride();
  // The reach counts the readable source pixels left and right of the start, so the blur can use
  // pixels outside the clipped area but inside the image. With s.left = 10 in a row of 100 it is
  // 10 and 89.
  dibblur::RowReach reach{s.left, src->Width() - s.left - 1};
  dibblur::SourceRows copy;
  // When the output would overwrite pixels still to be read, the rows come from a copy. Pointer,
  // stride and reach must change together, since all three describe the same buffer.
  if (dibblur::BlurReadsItsOutput(dst, d, src, s, radius)) {
    if (!copy.Take(src, s, radius)) return 0;
    sp = copy.First();
    src_stride = copy.Stride();
    reach = copy.Reach();
  }
  BlurRows8(dst->PixelAt(d.left, d.top), sp, dst->Stride(), src_stride, width, height, radius,
            reach);
  return 1;
}

int ChannelCopy(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                const DibBlendParams* params) {
  if (NeedsStretch(dst_rect, src_rect)) return 0;
  if (src->Depth() != 8 && src->Depth() != 32) return 0;
  if (!src->HasPixels() || !dst->HasPixels()) return 0;
  // No origin and no clip rectangle apply, but both areas are kept inside their images.
  RECT d = *dst_rect;
  RECT s = *src_rect;
  // A mirrored source rectangle is drawn unmirrored.
  if (s.right < s.left) std::swap(s.left, s.right);
  // NeedsStretch has already compared absolute sizes, so swapping the edges here can't make the
  // sizes differ.
  if (s.bottom < s.top) std::swap(s.top, s.bottom);
  const RECT dst_bounds = dst->GetBounds();
  const RECT src_bounds = src->GetBounds();
  if (!ClipRectPairToBounds(&d, &s, &dst_bounds, &src_bounds)) return 1;
  // Null params select the full mask: an 8-bit source is then copied unchanged, and a 32-bit
  // source delivers its A byte.
  const uint32_t mask = params ? params->channel_mask : 0xFFFFFFFFu;
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  ptrdiff_t src_stride = src->Stride();
  AreaCopy copy;
  // Overlapping areas of one image are read from a copy, as earlier writes would otherwise change
  // later source pixels.
  if (src == dst && Intersects(d, s)) {
    sp = copy.Take(src, s);
    if (sp == nullptr) return 0;
    src_stride = copy.stride;
  }
  uint8_t* dp = dst->PixelAt(d.left, d.top);
  if (src->Depth() == 8) {
    // An 8-bit source goes by the mask's top byte alone, so mask 0x00FFFFFF leaves the destination
    // as it was.
    ChannelRows8From8(dp, sp, dst->Stride(), src_stride, width, height,
                      static_cast<uint8_t>(mask >> 24));
  } else {
    ChannelRows8From32(dp, sp, dst->Stride(), src_stride, width, height, mask);
  }
  return 1;
}

int Copy(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
         const DibBlendParams* params) {
  if (src->Depth() != 8) return 0;
  if (!src->HasPixels() || !dst->HasPixels()) return 0;
  RECT d = *dst_rect;
  RECT s = *src_rect;
  if (!NeedsStretch(&d, &s)) {
    // The mirror flags must be taken before ClipBlit, which leaves the source rectangle ordered
    // and so loses the direction.
    const bool mirror_x = s.right < s.left;
    const bool mirror_y = s.bottom < s.top;
    const RECT bounds = src->GetBounds();
    if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
    const int width = d.right - d.left;
    const int height = d.bottom - d.top;
    AreaCopy copy;
    const uint8_t* base = nullptr;
    ptrdiff_t stride = src->Stride();
    int col0 = s.left, row0 = s.top;
    if (src == dst && Intersects(d, s)) {
      base = copy.Take(src, s);
      if (base == nullptr) return 0;
      stride = copy.stride;
      col0 = 0;
      row0 = 0;
    }
    // A mirrored walk starts at the last column or row. For source columns 10 to 13, first_col is
    // 13 and the reads go 13, 12, 11, 10. In a copied area the same sum starts from 0.
    const int first_col = mirror_x ? col0 + width - 1 : col0;
    const int first_row = mirror_y ? row0 + height - 1 : row0;
    const uint8_t* sp =
        base ? base + first_row * stride + first_col : src->PixelAt(first_col, first_row);
    CopyRows8(dst->PixelAt(d.left, d.top), sp, dst->Stride(), mirror_y ? -stride : stride, width,
              height, mirror_x ? -1 : 1);
    return 1;
  }

  int bilinear = params != nullptr && (params->flags & dib_flags::kBilinear) ? 1 : 0;
  StretchSteps steps;
  // PrepareStretchClip may switch bilinear off, so the flag is tested only afterwards. It also
  // keeps every sample and its neighbours inside the source.
  if (!PrepareStretchClip(dst, &steps, &d, src, &s, &bilinear)) return 1;
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  ptrdiff_t src_stride = src->Stride();
  AreaCopy copy;
  // Bilinear sampling also reads one column and one row past the source rectangle. The area is
  // widened by that much, up to the image edge, for both the overlap test and the copy.
  if (src == dst) {
    const RECT area{s.left, s.top, std::min(s.right + 1, src->Width()),
                    std::min(s.bottom + 1, src->Height())};
    if (Intersects(d, area)) {
      sp = copy.Take(src, area);
      if (sp == nullptr) return 0;
      src_stride = copy.stride;
    }
  }
  uint8_t* dp = dst->PixelAt(d.left, d.top);
  if (bilinear) {
    ScaledRows8(dp, sp, dst->Stride(), src_stride, width, height, steps,
                [src_stride](const uint8_t* row, size_t col, uint32_t fx, uint32_t fy) {
                  const uint8_t* p = row + col;
                  // The top 8 bits of each fraction are the weights, so one half becomes 128. With
                  // pixels 0, 100 above 200, 100 and weights wx = 128, wy = 64, top is 50, bottom
                  // 150 and the result 75.
                  const int wx = static_cast<int>(fx >> 24), wy = static_cast<int>(fy >> 24);
                  const int top = LerpByte(p[0], p[1], wx);
                  const int bottom = LerpByte(p[src_stride], p[src_stride + 1], wx);
                  return static_cast<uint8_t>(LerpByte(top, bottom, wy));
                });
  } else {
    ScaledRows8(dp, sp, dst->Stride(), src_stride, width, height, steps,
                [](const uint8_t* row, size_t col, uint32_t, uint32_t) { return row[col]; });
  }
  return 1;
}

int OpacityBlit(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                const DibBlendParams* params) {
  uint32_t opacity = 0;
  if (!OpacityOf(params, &opacity)) return 0;
  // Zero opacity succeeds before the flags are looked at, so even an unsupported mode returns 1
  // here.
  if (opacity == 0) return 1;
  const uint32_t flags = params ? params->flags : 0;
  if ((flags & dib_flags::kAlwaysBlend) || opacity < 255 || (flags & dib_flags::kModeMask) != 0) {
    return 0;
  }
  // The params are passed on because Copy still reads the bilinear flag from them.
  return DibOps8.Copy(dst, dst_rect, src, src_rect, params);
}

int Fill(DibImage* dst, const RECT* dst_rect, DibImage*, const RECT*,
         const DibBlendParams* params) {
  // Unlike the copies, a fill of an image without pixels reports success.
  if (!dst->HasPixels()) return 1;
  RECT d = *dst_rect;
  if (!dst->ClipFillRect(&d)) return 1;
  const uint8_t v = static_cast<uint8_t>(params ? params->colour : 0);
  const int width = d.right - d.left;
  // Rows are filled one by one through PixelAt, which handles row padding and bottom-up images.
  for (int y = d.top; y < d.bottom; ++y) std::memset(dst->PixelAt(d.left, y), v, width);
  return 1;
}

int ColourFill(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
               const DibBlendParams* params) {
  if (params == nullptr) return 0;
  const uint32_t colour_a = params->colour >> 24;
  // Only an opaque colour without a mode can be filled. Alpha 0 draws nothing and returns 1,
  // whatever the mode; alpha 1 to 254, or 255 with a mode, returns 0.
  if (colour_a == 255 && (params->flags & dib_flags::kModeMask) == 0) {
    return DibOps8.Fill(dst, dst_rect, src, src_rect, params);
  }
  return colour_a == 0 ? 1 : 0;
}

}  // namespace dib8
