/*
 * Checks a BMP image held in memory and copies it into a DIB section that owns its own bytes. The
 * section is built from what the header check returns: the bits offset, the stride and an image
 * size written back into the caller's buffer. Finding the bits of a packed bitmap is a separate
 * path that shares only the colour-table arithmetic.
 */
#include "resource/bmp_image.h"

#include <cstddef>
#include <cstring>

#include "resource/little_endian.h"

namespace {

bool IsBmpDepth(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Colour-table bytes as GetDibBits counts them.
size_t TableBytes(const BITMAPINFOHEADER& h) {
  // biClrUsed is ignored at these depths, so a 24-bit header that claims 16 colours still counts
  // no table.
  if (h.biBitCount == 16 || h.biBitCount == 24 || h.biBitCount == 32) return 0;
  if (h.biClrUsed != 0) return static_cast<size_t>(h.biClrUsed) * 4;
  return 4 * size_t{FullPaletteEntries(h.biBitCount)};
}

}  // namespace

BITMAPINFOHEADER* GetBmpInfo(uint8_t* image, size_t size, uint32_t* bits_offset, int32_t* stride) {
  if (!image || size < 14 + 40 || image[0] != 'B' || image[1] != 'M') return nullptr;
  const BITMAPINFOHEADER h = ReadBitmapInfo(image + 14);
  const uint32_t offset = le::Le32(image + 10);
  const int32_t width = h.biWidth;
  const int32_t height = h.biHeight;
  // Widened before the sign change, because the lowest 32-bit height has no positive counterpart
  // in int32_t.
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (h.biSize < 40 || width <= 0 || width > kMaxPictureSide || rows == 0 ||
      rows > kMaxPictureSide || !IsBmpDepth(h.biBitCount)) {
    return nullptr;
  }
  const uint32_t row_bytes = DibStride(width, h.biBitCount);
  const uint64_t image_size = static_cast<uint64_t>(row_bytes) * static_cast<uint64_t>(rows);
  // The offset is compared with size first, so that size - offset cannot wrap.
  if (offset < 14 + 40 || offset > size || image_size > size - offset) return nullptr;
  // Height x stride; a top-down image (negative height) counts its rows.
  const auto size_image = static_cast<uint32_t>(image_size);
  std::memcpy(image + 14 + offsetof(BITMAPINFOHEADER, biSizeImage), &size_image, 4);
  if (bits_offset) *bits_offset = offset;
  if (stride) *stride = static_cast<int32_t>(row_bytes);
  return reinterpret_cast<BITMAPINFOHEADER*>(image + 14);
}

const uint8_t* GetDibBits(const uint8_t* data, size_t size) {
  if (!data) return nullptr;
  size_t at = 0;
  while (size - at >= 14 && data[at] == 'B' && data[at + 1] == 'M') at += 14;
  if (size - at < 40) return nullptr;
  const size_t table = TableBytes(ReadBitmapInfo(data + at));
  if (table > size - at - 40) return nullptr;
  return data + at + 40 + table;
}

DibSectionResult CreateDibSectionFromBmp(uint8_t* image, size_t size) {
  DibSectionResult result;
  uint32_t offset = 0;
  int32_t stride = 0;
  BITMAPINFOHEADER* at = GetBmpInfo(image, size, &offset, &stride);
  if (!at) return result;
  // Read only after GetBmpInfo has stored the image size, since the copy of the bits below takes
  // its length from that field.
  const BITMAPINFOHEADER h = ReadBitmapInfo(at);
  // The header and its colour table must lie before the bits.
  const size_t info_bytes = 40 + TableBytes(h);
  // GetBmpInfo guarantees an offset of at least 54, so the subtraction cannot wrap. A full 8-bit
  // table needs 40 + 1024 bytes, hence an offset of 1078 or more.
  if (info_bytes > offset - 14) return result;
  auto section = std::make_unique<DibSection>();
  section->info.assign(image + 14, image + 14 + info_bytes);
  auto* copy = reinterpret_cast<BITMAPINFOHEADER*>(section->info.data());
  copy->biSize = 40;
  section->bits.assign(image + offset, image + offset + h.biSizeImage);
  section->stride = stride;
  result.stride = stride;
  // Points into the section's own vector, so it stays valid only while the bitmap lives and that
  // vector is not resized. Moving the unique_ptr does not move the bytes.
  result.bits = section->bits.data();
  result.bitmap = std::move(section);
  return result;
}

std::unique_ptr<DibSection> CreateBitmapFromBmp(uint8_t* image, size_t size, int /*section*/) {
  return CreateDibSectionFromBmp(image, size).bitmap;
}
