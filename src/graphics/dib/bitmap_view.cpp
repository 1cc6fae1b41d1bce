// Bitmap views, and the DibImage copies from views and packed bitmaps that rest on them.
#include "graphics/dib/bitmap_view.h"

#include <cstdlib>
#include <cstring>

#include "graphics/dib/dib_image.h"

namespace {

// Copies the header out bytewise, so that no field is read through a pointer that may be
// unaligned.
BITMAPINFOHEADER ReadHeader(const BITMAPINFOHEADER* header) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  return h;
}

// Counts the 4-byte entries between header and pixels; Attach relies on it to find the pixels. The
// three bit-field masks count as entries: a 16-bit header with masks and biClrUsed 0 gives 3, or
// 12 bytes.
uint32_t CountOf(const BITMAPINFOHEADER& h) {
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
      return h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount;
    case 16:
    case 32:
      return h.biClrUsed + (h.biCompression == BI_BITFIELDS ? 3 : 0);
    default:
      return 0;
  }
}

bool ValidHeader(const BITMAPINFOHEADER& h) {
  if (h.biSize < 40) return false;
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (h.biCompression != BI_RGB) return false;
      break;
    case 16:
    case 32:
      if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
      break;
    default:
      return false;
  }
  if (h.biWidth <= 0 || h.biWidth > BitmapView::kMaxSide) return false;
  // The lower bound also shuts out the most negative 32-bit height, which Height() could not
  // negate.
  if (h.biHeight == 0 || h.biHeight > BitmapView::kMaxSide || h.biHeight < -BitmapView::kMaxSide) {
    return false;
  }
  // A colour count beyond what the depth indexes (or beyond 256 table entries) would put the
  // pixels anywhere.
  const uint32_t limit = h.biBitCount <= 8 ? 1u << h.biBitCount : 256;
  return h.biClrUsed <= limit;
}

}  // namespace

BitmapView::~BitmapView() {
  if (owns_) std::free(const_cast<BITMAPINFOHEADER*>(header_));
}

int BitmapView::IsValidHeader(const BITMAPINFOHEADER* header) {
  return header && ValidHeader(ReadHeader(header)) ? 1 : 0;
}

// The header must not be null and is not validated here; call IsValidHeader first when its source
// is unknown.
uint32_t BitmapView::ColourCount(const BITMAPINFOHEADER* header) {
  return CountOf(ReadHeader(header));
}

uint32_t BitmapView::RowSize(int bits, int width) {
  // Rows are rounded up to whole bytes, then to a multiple of 4. At 1 bit and width 33: 40 / 8 = 5
  // bytes, padded to 8. The 64-bit product keeps large widths from overflowing.
  return static_cast<uint32_t>(((static_cast<int64_t>(bits) * width + 7) / 8 + 3) / 4 * 4);
}

ChannelMask MaskToShiftWidth(uint32_t mask) {
  ChannelMask m;
  // Without this return the first loop would never meet a set bit and never end.
  if (mask == 0) return m;
  while (!(mask & 1)) {
    mask >>= 1;
    ++m.shift;
  }
  // Counts only the lowest run of set bits: 0x7E0 gives shift 5 and width 6, while bits above a
  // gap are ignored.
  while (mask & 1) {
    mask >>= 1;
    ++m.width;
  }
  return m;
}

// Works in locals until all checks have passed, so a refused header leaves the members untouched.
// The view borrows the header and pixels; both must outlive it.
int BitmapView::Attach(const BITMAPINFOHEADER* header, const void* pixels) {
  if (!header) return 0;
  const BITMAPINFOHEADER h = ReadHeader(header);
  if (!ValidHeader(h)) return 0;
  const uint32_t colours = CountOf(h);
  const auto* base = reinterpret_cast<const uint8_t*>(header);

  ChannelMask masks[3];
  if (h.biBitCount == 16) {
    // Without bit fields a 16-bit pixel is 5-5-5: red, green, blue from the top. Only 16-bit views
    // get masks; for other depths they stay 0.
    uint32_t bits[3] = {0x7C00, 0x3E0, 0x1F};
    if (h.biCompression == BI_BITFIELDS) std::memcpy(bits, base + 40, sizeof bits);
    for (int i = 0; i < 3; ++i) {
      // A mask of 0 has no (shift, width): such a header is refused.
      if (bits[i] == 0) return 0;
      masks[i] = MaskToShiftWidth(bits[i]);
    }
  }

  // From here on nothing can fail, so the members change together.
  info_ = h;
  colours_ = colours;
  header_ = header;
  // With no separate pixels, they start after the header and its entries: for a 40-byte header and
  // 256 colours at 40 + 1024 = 1064.
  pixels_ = const_cast<uint8_t*>(pixels ? static_cast<const uint8_t*>(pixels)
                                        : base + h.biSize + 4 * static_cast<size_t>(colours));
  for (int i = 0; i < 3; ++i) masks_[i] = masks[i];
  const uint32_t row = RowSize(h.biBitCount, h.biWidth);
  // A negative height means the rows are stored top first. Otherwise the top row is the last in
  // memory and the stride is negative: with 3 rows of 8 bytes, top_row_ is pixels_ + 16 and
  // stride_ is -8. Either way, top_row_ + y * stride_ is row y from the top.
  if (h.biHeight < 0) {
    top_row_ = pixels_;
    stride_ = static_cast<ptrdiff_t>(row);
  } else {
    top_row_ = pixels_ + static_cast<size_t>(h.biHeight - 1) * row;
    stride_ = -static_cast<ptrdiff_t>(row);
  }
  return 1;
}

const RGBQUAD* BitmapView::ColourTable() const {
  if (!header_ || colours_ == 0) return nullptr;
  // The pointer leads into the caller's header block and may be unaligned, so copy entries out
  // with memcpy, as Colour does.
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header_) + 40);
}

RGBQUAD BitmapView::Colour(uint32_t index) const {
  if (index >= colours_ || !header_) return RGBQUAD{0, 0, 0, 0};
  RGBQUAD q;
  std::memcpy(&q, reinterpret_cast<const uint8_t*>(header_) + 40 + 4 * static_cast<size_t>(index),
              sizeof q);
  return q;
}

int BitmapView::ConvertBlit(int x, int y, const BitmapView& source, const RECT* src_rect) {
  if (!IsAttached() || !source.IsAttached()) return 0;
  RECT area = src_rect ? *src_rect : source.Bounds();
  // The destination takes its size from the source area; there is no scaling.
  RECT dst{x, y, x + (area.right - area.left), y + (area.bottom - area.top)};
  const RECT dst_bounds = Bounds();
  const RECT src_bounds = source.Bounds();
  // Both rectangles are clipped together so that they still match pixel for pixel; having nothing
  // left counts as success.
  if (!ClipRectPairToBounds(&dst, &area, &dst_bounds, &src_bounds)) return 1;
  const int from = DepthClass(source.Bits());
  const int to = DepthClass(Bits());
  if (from < 0 || to < 0) return 0;
  const PixelConverter convert = PixelConverterTable[from][to];
  if (!convert) return 0;
  // The division rounds down to the byte holding the first pixel: at 4 bits, left = 5 gives 20 / 8
  // = byte 2. The position within that byte is lost here, which is why the converter also receives
  // dst.left and area.left.
  uint8_t* dst_first = top_row_ + stride_ * dst.top + static_cast<ptrdiff_t>(Bits()) * dst.left / 8;
  const uint8_t* src_first = source.top_row_ + source.stride_ * area.top +
                             static_cast<ptrdiff_t>(source.Bits()) * area.left / 8;
  return convert(*this, dst.left, dst_first, source, area.left, src_first, dst.right - dst.left,
                 dst.bottom - dst.top);
}

// --- DibImage copies from views ---------------------------------------------------------------

namespace {

// A view over an image's own pixels.
bool ViewOfImage(const DibImage& image, BitmapView* view) {
  return image.HasPixels() && view->Attach(image.Header(), image.Pixels()) != 0;
}

}  // namespace

// Needs an indexed depth on both sides. Only as many entries as the view has are replaced; later
// ones keep their colours.
int DibImage::CopyPalette(const BitmapView& view) {
  if (!HasPixels() || Depth() > 8 || !view.IsAttached() || view.Bits() > 8) return 0;
  RGBQUAD* table = ColourTable();
  const RGBQUAD* from = view.ColourTable();
  if (!table || !from) return 0;
  const uint32_t n = view.Colours() < 256 ? view.Colours() : 256;
  std::memcpy(table, from, 4 * static_cast<size_t>(n));
  return 1;
}

int DibImage::CopyFromView(int x, int y, const BitmapView& view, const RECT* src_rect) {
  if (!HasPixels() || !view.IsAttached()) return 0;
  RECT area = src_rect ? *src_rect : view.Bounds();
  RECT dst{x, y, x + (area.right - area.left), y + (area.bottom - area.top)};
  const RECT bounds = view.Bounds();
  // Clipping comes first, so a copy that falls wholly outside returns 1 without a view of the
  // image being made. ConvertBlit then clips the remaining rectangle again to both views.
  if (!ClipBlit(&dst, &area, &bounds)) return 1;
  BitmapView self;
  if (!ViewOfImage(*this, &self)) return 0;
  return self.ConvertBlit(dst.left, dst.top, view, &area);
}

int DibImage::CopyFromDib(int x, int y, const BITMAPINFOHEADER* header, const void* bits,
                          const RECT* src_rect) {
  BitmapView view;
  if (!view.Attach(header, bits)) return 0;
  return CopyFromView(x, y, view, src_rect);
}

int DibImage::CreateFromDib(const BITMAPINFOHEADER* header, const void* bits) {
  if (!header) return 0;
  const BITMAPINFOHEADER h = ReadHeader(header);
  // The height is passed with its sign. Create runs before CopyFromDib checks the header, so a 0
  // from the copy does not undo it.
  if (!Create(h.biWidth, h.biHeight)) return 0;
  return CopyFromDib(0, 0, header, bits, nullptr);
}

int DibImage::CreateFromView(const BitmapView& view) {
  if (!view.IsAttached()) return 0;
  if (!Create(view.Width(), view.Info().biHeight)) return 0;
  if (!CopyFromView(0, 0, view, nullptr)) return 0;
  // The result is ignored on purpose: CopyPalette returns 0 when either side has more than 8 bits,
  // and the pixels have been copied by then.
  CopyPalette(view);
  return 1;
}
