// BitmapView: a light view over a packed bitmap of 1, 4, 8, 16, 24 or 32 bits per pixel (or
// over an image's own pixels) that checks the header and knows where each row starts, and the
// converting copy between any two views through the 6 x 6 table of row converters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/dib/dib_types.h"

class BitmapView;

// (destination view, destination x, address of the destination's first byte, source view,
// source x, address of the source's first byte, width, height) -> 1, or 0 when refused.
using PixelConverter = int (*)(const BitmapView& dst, int dst_x, uint8_t* dst_first,
                               const BitmapView& src, int src_x, const uint8_t* src_first,
                               int width, int height);

// Rows: source depth class, columns: destination depth class (1, 4, 8, 16, 24, 32 bits).
extern const PixelConverter PixelConverterTable[6][6];
// The class 0 to 5 of a depth (bits / 4 indexes a byte table); -1 for other depths.
int DepthClass(int bits);

// BT.601 luma in 24-bit fixed point: white gives 255.
constexpr uint32_t LumaBgr(uint32_t b, uint32_t g, uint32_t r) {
  return (b * 1920606u + g * 9841699u + r * 5014911u) >> 24;
}

// A 16-bit channel mask as (shift, width): shift = zero bits below the lowest set bit, width =
// contiguous set bits from there.
struct ChannelMask {
  int shift = 0;
  int width = 0;
};
ChannelMask MaskToShiftWidth(uint32_t mask);

class BitmapView {
 public:
  // Largest width or height a view accepts.
  static constexpr int32_t kMaxSide = 32767;

  BitmapView() = default;
  virtual ~BitmapView();
  BitmapView(const BitmapView&) = delete;
  BitmapView& operator=(const BitmapView&) = delete;

  // biSize at least 40; BI_RGB, or BI_BITFIELDS for 16 and 32 bits; a bit count of 1, 4, 8,
  // 16, 24 or 32; a width of 1 to kMaxSide and a height of 1 to kMaxSide either way up; a
  // colour count no larger than the depth can index (256 at most). The header may be unaligned
  // (a BMP file image holds it at byte 14).
  static int IsValidHeader(const BITMAPINFOHEADER* header);
  // 1, 4, 8 bits: biClrUsed, or 2^bits when it is 0; 16 and 32 bits: biClrUsed, plus 3 with
  // BI_BITFIELDS; 24 bits: 0.
  static uint32_t ColourCount(const BITMAPINFOHEADER* header);
  // ((bits x width + 7) / 8 + 3) / 4 x 4.
  static uint32_t RowSize(int bits, int width);

  // Attaches to a header and its pixels (null: they follow the colour table). 0 for an invalid
  // header (or 16-bit masks of 0); the view is then left as it was.
  int Attach(const BITMAPINFOHEADER* header, const void* pixels);

  // Converting copy of `src_rect` (null: the whole source) of `source` to (x, y) of this view,
  // clipped to both views. 1 done (also when nothing is left after clipping), 0 when no
  // converter exists for the two depths or it refuses the alignment.
  int ConvertBlit(int x, int y, const BitmapView& source, const RECT* src_rect);

  // The colour entries (or the three 16/32-bit masks), null when the count is 0.
  const RGBQUAD* ColourTable() const;
  // Colour entry `index`; black (0, 0, 0, 0) past the colour count.
  RGBQUAD Colour(uint32_t index) const;

  const BITMAPINFOHEADER* Header() const { return header_; }
  const BITMAPINFOHEADER& Info() const { return info_; }  // aligned copy of the header
  bool IsAttached() const { return header_ != nullptr; }
  int Width() const { return info_.biWidth; }
  int Height() const { return info_.biHeight < 0 ? -info_.biHeight : info_.biHeight; }
  int Bits() const { return info_.biBitCount; }
  uint32_t Colours() const { return colours_; }
  uint8_t* TopRow() const { return top_row_; }
  uint8_t* Pixels() const { return pixels_; }
  ptrdiff_t Stride() const { return stride_; }
  RECT Bounds() const { return RECT{0, 0, Width(), Height()}; }
  // The 16-bit channel masks in the order red, green, blue.
  const ChannelMask* Masks() const { return masks_; }

 private:
  const BITMAPINFOHEADER* header_ = nullptr;
  uint8_t* top_row_ = nullptr;
  uint8_t* pixels_ = nullptr;
  uint32_t colours_ = 0;
  ptrdiff_t stride_ = 0;
  int owns_ = 0;  // when set the destructor frees the header block; no view here sets it
  BITMAPINFOHEADER info_{};
  ChannelMask masks_[3];
};
