/*
 * Sizes colour tables and allocates empty packed bitmaps. The header is first filled in on the
 * stack, because its depth and colour count decide the table size and so the size of the block it
 * is then copied into.
 */
#include "resource/image_bitmap.h"

#include <cstring>

size_t GetDibPaletteSize(const BITMAPINFOHEADER* header) {
  uint32_t size;
  std::memcpy(&size, header, sizeof size);
  if (size == 12) {
    // Core header: width, height, planes and bit count are 16-bit words; 3-byte entries.
    uint16_t bits;
    // Only the 12 bytes of a core header are touched on this path; the 40-byte read comes after
    // it.
    std::memcpy(&bits, reinterpret_cast<const uint8_t*>(header) + 10, sizeof bits);
    return 3 * size_t{FullPaletteEntries(bits)};
  }
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  if ((h.biClrUsed & 0xFFFF) != 0) return (h.biClrUsed & 0xFFFF) * 4;
  return 4 * size_t{FullPaletteEntries(h.biBitCount)};
}

platform::GlobalHandle CreateDibHeader(uint32_t bits, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    return nullptr;
  }
  static constexpr uint32_t kDepths[] = {1, 4, 8, 24, 32};
  uint32_t rounded = 0;
  for (uint32_t d : kDepths) {
    // Takes the first depth that is large enough: 5 becomes 8, 16 becomes 24, and above 32 nothing
    // matches.
    if (d >= bits) {
      rounded = d;
      break;
    }
  }
  if (rounded == 0) return nullptr;

  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(rounded);
  h.biCompression = BI_RGB;
  // Counts pixels without row padding, while the allocation below uses padded rows: 3 x 2 pixels
  // at 24 bits give 18 here but 24 bytes of rows.
  h.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * rounded * height / 8);
  h.biXPelsPerMeter = 2834;
  h.biYPelsPerMeter = 2834;
  size_t table = GetDibPaletteSize(&h);
  size_t total = 40 + table + static_cast<size_t>(DibStride(width, rounded)) * height;

  platform::GlobalHandle block =
      platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, total);
  if (!block) return nullptr;
  void* p = platform::GlobalLock(block);
  if (!p) {
    platform::GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, &h, sizeof h);
  platform::GlobalUnlock(block);
  return block;
}
