/*
 * Moves device-independent bitmaps, either packed in memory or inside a BMP image, onto display
 * surfaces, and extracts their palettes. CopyDib compares the bitmap depth with the surface depth:
 * matching pairs are copied row by row through CopyRows, and others go through a DibSection that
 * CopyBitmapToSurface converts pixel by pixel. The create functions make a surface of the
 * picture's size and then use the same copying code as the reload functions. Headers are read
 * through ReadBitmapInfo into a local copy, and BMP images pass through BmpHeader, which checks
 * that the pixel rows lie inside the buffer, before their pixels are used.
 */
#include "dxdraw/ddutl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "resource/bmp_image.h"
#include "resource/image_bitmap.h"

namespace {

// The sign of biHeight gives the row order: positive is bottom-up, negative is top-down.
int32_t AbsHeight(const BITMAPINFOHEADER& h) {
  return h.biHeight < 0 ? -h.biHeight : h.biHeight;
}

// A usable header: positive width, non-zero height within the limits.
bool SaneHeader(const BITMAPINFOHEADER& h) {
  return h.biSize >= 40 && h.biWidth > 0 && h.biWidth <= kMaxPictureSide && h.biHeight != 0 &&
         AbsHeight(h) <= kMaxPictureSide;
}

// The surface locked for writing, restored first; the lock repeats while the display is still
// drawing.
class SurfaceLock {
 public:
  explicit SurfaceLock(platform::DisplaySurface* s) : surface_(s) {
    // A lost surface cannot be locked, so Restore has to come before Lock.
    surface_->Restore();
    do {
      result_ = surface_->Lock(&desc_, platform::DDLOCK_WAIT | platform::DDLOCK_WRITEONLY);
    } while (result_ == platform::DDERR_WASSTILLDRAWING);
  }
  ~SurfaceLock() {
    // Unlock must match a successful lock, so nothing is undone after a failure.
    if (result_ == platform::DD_OK) surface_->Unlock();
  }
  int32_t result() const { return result_; }
  const platform::SurfaceDesc& desc() const { return desc_; }

 private:
  platform::DisplaySurface* surface_;
  platform::SurfaceDesc desc_;
  int32_t result_;
};

// The DIB row shown at picture row y (0 = top).
const uint8_t* DibRow(const BITMAPINFOHEADER& h, const uint8_t* bits, int32_t y) {
  // In a bottom-up bitmap of 100 rows, picture row 0 is stored row 99. The caller keeps y below
  // the row count, as there is no check here.
  const uint32_t stride = DibStride(h.biWidth, h.biBitCount);
  const int32_t rows = AbsHeight(h);
  const int32_t index = h.biHeight > 0 ? rows - 1 - y : y;
  return bits + static_cast<size_t>(index) * stride;
}

// Validates, locks and walks the rows, while the copy functor limits the width and converts the
// pixels. It receives the surface row, the DIB row, the bitmap width and the surface description.
// A null argument gives the generic error and a bad header the invalid-parameter error, both
// before the surface is locked.
template <typename RowCopy>
int32_t CopyRows(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                 const uint8_t* bits, RowCopy copy) {
  if (!surface || !header || !bits) return platform::kDisplayErrorGeneric;
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  if (!SaneHeader(h)) return platform::kDisplayErrorInvalidParams;
  SurfaceLock lock(surface);
  if (lock.result() != platform::DD_OK) return lock.result();
  const platform::SurfaceDesc& d = lock.desc();
  // The shorter of the two heights wins. If the surface is taller, its remaining rows are not
  // touched.
  const int32_t rows = std::min(AbsHeight(h), d.height);
  for (int32_t y = 0; y < rows; ++y)
    copy(d.surface + static_cast<size_t>(y) * d.pitch, DibRow(h, bits, y), h.biWidth, d);
  return platform::DD_OK;
}

// The palette index travels with the colour so that WritePixel can store it unchanged on an 8-bit
// surface.
struct Rgb {
  uint8_t r, g, b, index;
};

// The colour of picture pixel (x, y) of a DIB section.
Rgb ReadPixel(const DibSection& s, int32_t x, int32_t y) {
  const BITMAPINFOHEADER h = ReadBitmapInfo(s.info.data());
  const uint8_t* row = DibRow(h, s.bits.data(), y);
  // The colour table starts right behind a 40-byte header and holds blue, green, red and a spare
  // byte per entry. An index beyond the table gives black but keeps its number.
  auto palette = [&](uint32_t i) {
    const size_t offset = 40 + static_cast<size_t>(i) * 4;
    if (offset + 4 > s.info.size()) return Rgb{0, 0, 0, static_cast<uint8_t>(i)};
    const uint8_t* q = s.info.data() + offset;
    return Rgb{q[2], q[1], q[0], static_cast<uint8_t>(i)};
  };
  switch (h.biBitCount) {
    case 1:
      // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by 5.
      return palette((row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      // The even pixel is in the high half of the byte: x = 3 reads the low half of byte 1.
      return palette((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8:
      return palette(row[x]);
    case 16: {
      const uint16_t v = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
      // Copying the top bits into the low ones spreads 0 to 31 over the full range: 31 becomes 255
      // and 16 becomes 132.
      auto five = [](uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
      return Rgb{five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31), 0};
    }
    case 24:
      return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x], 0};
    case 32:
      return Rgb{row[4 * x + 2], row[4 * x + 1], row[4 * x], 0};
    default:
      return Rgb{0, 0, 0, 0};
  }
}

void WritePixel(uint8_t* p, int32_t bits, Rgb c, bool indexed_source) {
  switch (bits) {
    case 8:
      // Indexed pictures store their index, so the colours are right only if the surface uses the
      // same palette. Other pictures store a grey level; the weights add up to 256, so white (255,
      // 255, 255) stays 255.
      p[0] =
          indexed_source ? c.index : static_cast<uint8_t>((c.r * 77 + c.g * 150 + c.b * 29) >> 8);
      break;
    case 16: {
      // Surfaces of 16 bits are written as 5:6:5, low byte first, unlike the 5:5:5 read from
      // bitmaps: pure red becomes 0xF800.
      const uint16_t v = static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case 24:
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
      break;
    case 32:
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0;
      break;
    // Other depths leave the surface unchanged.
    default:
      break;
  }
}

// A DIB section holding a copy of the packed bitmap's colour table and rows.
std::unique_ptr<DibSection> SectionFromDib(const BITMAPINFOHEADER* header, const uint8_t* bits) {
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  if (!SaneHeader(h)) return nullptr;
  auto s = std::make_unique<DibSection>();
  const size_t palette = GetDibPaletteSize(&h);
  // A longer source header is cut to 40 bytes and the colour table moved directly behind it,
  // because ReadPixel looks for it there.
  s->info.resize(40 + palette);
  std::memcpy(s->info.data(), &h, 40);
  std::memcpy(s->info.data() + 40, reinterpret_cast<const uint8_t*>(header) + h.biSize, palette);
  s->stride = static_cast<int32_t>(DibStride(h.biWidth, h.biBitCount));
  // The bits must hold stride times height bytes, which cannot be checked from a bare pointer.
  s->bits.assign(bits, bits + static_cast<size_t>(s->stride) * AbsHeight(h));
  return s;
}

void CopyThroughSection(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                        const uint8_t* bits) {
  std::unique_ptr<DibSection> section = SectionFromDib(header, bits);
  if (section) CopyBitmapToSurface(surface, section.get(), 0, 0, 0, 0);
}

// The direct copy for the depth pair, else the DIB-section copy.
void CopyDib(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
             const uint8_t* bits) {
  platform::SurfaceDesc d;
  surface->GetSurfaceDesc(&d);
  // The 8-, 24- and 32-bit row copies do not check depths themselves, so this choice is what keeps
  // them to suitable pairs.
  const uint16_t dib_bits = ReadBitmapInfo(header).biBitCount;
  if (dib_bits == 8 && d.bits == 8)
    CopyDibToSurface8(surface, header, bits);
  else if (dib_bits == 24 && d.bits == 32)
    CopyDibToSurface32(surface, header, bits);
  else if (dib_bits == 24 && d.bits == 24)
    CopyDibToSurface24(surface, header, bits);
  else
    CopyThroughSection(surface, header, bits);
}

platform::DisplaySurface* NewSurface(platform::DisplayDevice* device, int32_t width, int32_t height,
                                     int32_t caps) {
  platform::SurfaceDesc d;
  d.flags = platform::DDSD_CAPS | platform::DDSD_HEIGHT | platform::DDSD_WIDTH;
  // A request for exactly DDSCAPS_TEXTURE is passed on alone. Any other value, including a texture
  // flag combined with more bits, also gets the off-screen flag.
  d.caps = static_cast<uint32_t>(caps) == platform::DDSCAPS_TEXTURE
               ? platform::DDSCAPS_TEXTURE
               : static_cast<uint32_t>(caps) | platform::DDSCAPS_OFFSCREENPLAIN;
  d.width = width;
  d.height = height;
  platform::DisplaySurface* surface = nullptr;
  if (device->CreateSurface(d, &surface) != platform::DD_OK) return nullptr;
  return surface;
}

// The header and bits inside a BMP image (null for a damaged one).
const BITMAPINFOHEADER* BmpHeader(uint8_t* image, size_t size, const uint8_t** bits) {
  uint32_t offset = 0;
  BITMAPINFOHEADER* h = image ? GetBmpInfo(image, size, &offset, nullptr) : nullptr;
  if (!h) return nullptr;
  *bits = GetDibBits(image, size);
  if (!*bits) return nullptr;
  // The rows must lie inside the image.
  const BITMAPINFOHEADER info = ReadBitmapInfo(h);
  const size_t rows =
      static_cast<size_t>(DibStride(info.biWidth, info.biBitCount)) * AbsHeight(info);
  // The offset is compared with the size first, because the unsigned subtraction after it would
  // wrap round if the bits started beyond the end.
  if (static_cast<size_t>(*bits - image) > size || size - static_cast<size_t>(*bits - image) < rows)
    return nullptr;
  return h;
}

}  // namespace

// Adds up header, colour table and padded rows. A 24-bit picture of 5 x 4 with a 40-byte header
// and no colour table takes 40 + 16 * 4 = 104 bytes. A result of 0 means a null or unusable
// header.
size_t PackedBitmapSize(const BITMAPINFOHEADER* header) {
  if (!header) return 0;
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  if (!SaneHeader(h)) return 0;
  return h.biSize + GetDibPaletteSize(&h) +
         static_cast<size_t>(DibStride(h.biWidth, h.biBitCount)) * AbsHeight(h);
}

int32_t CopyDibToSurface8(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                          const uint8_t* bits) {
  return CopyRows(
      surface, header, bits,
      [](uint8_t* dst, const uint8_t* src, int32_t width, const platform::SurfaceDesc& d) {
        // Palette indices are copied as they are, so the surface needs the bitmap's palette to
        // show the right colours.
        std::memcpy(dst, src, static_cast<size_t>(std::min(d.pitch, width)));
      });
}

int32_t CopyDibToSurface24(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                           const uint8_t* bits) {
  return CopyRows(
      surface, header, bits,
      [](uint8_t* dst, const uint8_t* src, int32_t width, const platform::SurfaceDesc& d) {
        // The count is limited in pixels by the surface width and then in bytes by the pitch, so a
        // row cannot run into the next one.
        const int32_t n = std::min(width, d.width) * 3;
        std::memcpy(dst, src, static_cast<size_t>(std::min(n, d.pitch)));
      });
}

int32_t CopyDibToSurface32(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                           const uint8_t* bits) {
  return CopyRows(
      surface, header, bits,
      [](uint8_t* dst, const uint8_t* src, int32_t width, const platform::SurfaceDesc& d) {
        // Each pixel grows from three bytes to four, so the pitch is divided by four to get a
        // limit in pixels. The fourth byte is set to 0.
        const int32_t n = std::min({width, d.width, d.pitch / 4});
        for (int32_t x = 0; x < n; ++x) {
          dst[4 * x] = src[3 * x];
          dst[4 * x + 1] = src[3 * x + 1];
          dst[4 * x + 2] = src[3 * x + 2];
          dst[4 * x + 3] = 0;
        }
      });
}

int32_t CopyBmpToSurface24(platform::DisplaySurface* surface, uint8_t* image, size_t size) {
  const uint8_t* bits = nullptr;
  const BITMAPINFOHEADER* h = BmpHeader(image, size, &bits);
  // A damaged image is refused before the surface is locked. The picture is expected to be 24-bit,
  // since its rows are copied without conversion.
  if (!h) return platform::kDisplayErrorInvalidParams;
  return CopyDibToSurface24(surface, h, bits);
}

int32_t CopyBitmapToSurface(platform::DisplaySurface* surface, const DibSection* bitmap, int32_t sx,
                            int32_t sy, int32_t width, int32_t height) {
  if (!surface || !bitmap || bitmap->info.size() < 40) return platform::kDisplayErrorGeneric;
  surface->Restore();
  const BITMAPINFOHEADER h = ReadBitmapInfo(bitmap->info.data());
  if (!SaneHeader(h) ||
      bitmap->bits.size() < static_cast<size_t>(DibStride(h.biWidth, h.biBitCount)) * AbsHeight(h))
    return platform::kDisplayErrorInvalidParams;
  // A width or height of 0 stands for the size of the whole bitmap, which is how the callers here
  // ask for a full copy.
  if (width == 0) width = h.biWidth;
  if (height == 0) height = AbsHeight(h);
  platform::SurfaceDesc d;
  int32_t result;
  do {
    result = surface->Lock(&d, platform::DDLOCK_WAIT | platform::DDLOCK_WRITEONLY);
  } while (result == platform::DDERR_WASSTILLDRAWING);
  // From here to Unlock there is no early return. A new one would have to unlock the surface
  // first.
  if (result != platform::DD_OK) return result;
  // The rectangle, cut to the bitmap and to the surface.
  const int32_t x0 = std::max(sx, 0), y0 = std::max(sy, 0);
  // The rectangle is kept in bitmap coordinates, and bitmap pixel (sx, sy) lands at the surface's
  // top-left. With sx = 10, width = 50 and a bitmap 40 wide, columns 10 to 39 go to 0 to 29. With
  // sx = -5, column 0 goes to 5.
  const int32_t x1 = std::min({sx + width, h.biWidth, sx + d.width});
  const int32_t y1 = std::min({sy + height, AbsHeight(h), sy + d.height});
  const int bpp = d.bits <= 8 ? 1 : d.bits / 8;
  const bool indexed = h.biBitCount <= 8;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = d.surface + static_cast<size_t>(y - sy) * d.pitch;
    // ReadPixel decodes the header again for each pixel, so this path costs much more than the row
    // copies.
    for (int32_t x = x0; x < x1; ++x)
      WritePixel(row + static_cast<size_t>(x - sx) * bpp, d.bits, ReadPixel(*bitmap, x, y),
                 indexed);
  }
  surface->Unlock();
  return platform::DD_OK;
}

platform::DisplaySurface* CreateSurfaceFromDib(platform::DisplayDevice* device,
                                               const BITMAPINFOHEADER* header, const uint8_t* bits,
                                               int32_t caps) {
  if (!device || !header) return nullptr;
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  if (!SaneHeader(h)) return nullptr;
  // Without separate bits the header is taken as the start of a packed bitmap, and the pixels are
  // located from its computed size. The whole packed bitmap must then be in memory.
  if (!bits) bits = GetDibBits(reinterpret_cast<const uint8_t*>(header), PackedBitmapSize(header));
  if (!bits) return nullptr;
  platform::DisplaySurface* surface = NewSurface(device, h.biWidth, AbsHeight(h), caps);
  if (!surface) return nullptr;
  // The copy does not affect the return value: the surface is returned once it has been created.
  CopyDib(surface, header, bits);
  return surface;
}

platform::DisplaySurface* CreateSurfaceFromBmp(platform::DisplayDevice* device, uint8_t* image,
                                               size_t size, int32_t caps) {
  const uint8_t* bits = nullptr;
  const BITMAPINFOHEADER* header = BmpHeader(image, size, &bits);
  if (!device || !header) return nullptr;
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  platform::DisplaySurface* surface = NewSurface(device, h.biWidth, AbsHeight(h), caps);
  if (!surface) return nullptr;
  // The pixels come through the reload function, so a new surface and a restored one are filled in
  // the same way. The image is checked a second time there.
  ReloadSurfaceFromBmp(surface, image, size);
  return surface;
}

void ReloadSurfaceFromDib(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                          const uint8_t* bits) {
  if (!surface || !header) return;
  if (!bits) bits = GetDibBits(reinterpret_cast<const uint8_t*>(header), PackedBitmapSize(header));
  // A bad header is caught here, before CopyDib asks the surface for its depth. The surface keeps
  // its contents in that case.
  if (!bits || !SaneHeader(ReadBitmapInfo(header))) return;
  CopyDib(surface, header, bits);
}

void ReloadSurfaceFromBmp(platform::DisplaySurface* surface, uint8_t* image, size_t size) {
  const uint8_t* bits = nullptr;
  const BITMAPINFOHEADER* header = BmpHeader(image, size, &bits);
  if (!surface || !header) return;
  platform::SurfaceDesc d;
  surface->GetSurfaceDesc(&d);
  const uint16_t dib_bits = ReadBitmapInfo(header).biBitCount;
  // These are the pairs CopyDib copies directly. A pair added there has to be added here too, or
  // BMP images will keep taking the section route.
  if ((dib_bits == 8 && d.bits == 8) || (dib_bits == 24 && (d.bits == 24 || d.bits == 32))) {
    CopyDib(surface, header, bits);
    return;
  }
  std::unique_ptr<DibSection> section = CreateBitmapFromBmp(image, size, 1);
  if (section) CopyBitmapToSurface(surface, section.get(), 0, 0, 0, 0);
}

namespace {

void CopyPalette(const BITMAPINFOHEADER& h, const uint8_t* table, PALETTEENTRY* palette, int first,
                 int count) {
  if (!palette) return;
  // Each table entry takes four bytes, so a bitmap without a colour table has no entries and the
  // loop copies no colours.
  const int entries = static_cast<int>(GetDibPaletteSize(&h) / 4);
  for (int i = 0; i < count; ++i) {
    // The same number indexes the bitmap's table and the output: first = 10 and count = 236 fill
    // entries 10 to 245 and leave the other colours alone. Numbers outside either table are
    // skipped.
    const int n = first + i;
    if (n < 0 || n >= 256 || n >= entries) continue;
    const uint8_t* q = table + static_cast<size_t>(n) * 4;
    palette[n].peRed = q[2];
    palette[n].peGreen = q[1];
    palette[n].peBlue = q[0];
  }
  // The flags are written for all 256 entries whatever range was asked for, so the caller's array
  // must have that size. The first ten and the last ten entries get 0x40.
  for (int n = 0; n < 256; ++n) palette[n].peFlags = (n < 10 || n >= 246) ? 0x40 : 0;
}

}  // namespace

void CopyBmpPalette(uint8_t* image, size_t size, PALETTEENTRY* palette, int first, int count) {
  uint32_t offset = 0;
  BITMAPINFOHEADER* header = image ? GetBmpInfo(image, size, &offset, nullptr) : nullptr;
  if (!header) return;
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  // The colour table must lie inside the image.
  const size_t table_at = 14 + static_cast<size_t>(h.biSize);
  if (table_at + GetDibPaletteSize(&h) > size) return;
  CopyPalette(h, image + table_at, palette, first, count);
}

void CopyDibPalette(const BITMAPINFOHEADER* header, PALETTEENTRY* palette, int first, int count) {
  if (!header) return;
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  // There is no buffer size to check against here, so the caller must make sure that the colour
  // table really follows the header.
  CopyPalette(h, reinterpret_cast<const uint8_t*>(header) + h.biSize, palette, first, count);
}
