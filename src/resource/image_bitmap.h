// The packed bitmap: one block holding a 40-byte bitmap information header, its colour table
// (blue, green, red, 0 entries) and the pixel rows, bottom-up for a positive height, each row
// padded to a multiple of 4 bytes. Every decoded picture takes this form before it becomes a
// DibImage or a surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "graphics/dib/dib_types.h"
#include "platform/global_memory.h"

// A BMP file image holds its information header at byte 14, so a header pointer into one may
// be unaligned: read such a header with ReadBitmapInfo, never member by member.
inline BITMAPINFOHEADER ReadBitmapInfo(const void* header) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  return h;
}

// Largest width or height a decoder accepts; a damaged header claiming more is refused.
constexpr int32_t kMaxPictureSide = 32767;

// Bytes of one padded row: ((width x bits + 31) / 32) x 4. 0 for a negative width.
constexpr uint32_t DibStride(int32_t width, uint32_t bits) {
  if (width <= 0) return 0;
  return static_cast<uint32_t>(((static_cast<uint64_t>(width) * bits + 31) / 32) * 4);
}

// Entries of a full colour table: 2, 16 or 256 for 1, 4 or 8 bits; 0 for any other depth.
constexpr uint32_t FullPaletteEntries(uint32_t bits) {
  return (bits == 1 || bits == 4 || bits == 8) ? 1u << bits : 0;
}

// Colour-table bytes of a header: for a 12-byte core header 6, 48 or 768 (1, 4, 8 bits); for an
// information header biClrUsed x 4 (its low 16 bits) when not 0, else 8, 64 or 1024; 0 otherwise.
size_t GetDibPaletteSize(const BITMAPINFOHEADER* header);

// A movable, zero-filled global block holding a packed bitmap of the given depth (rounded up to
// 1, 4, 8, 24 or 32) and size: header (2834 pixels per metre, image size width x bits x height
// / 8), a colour table sized by GetDibPaletteSize, then the rows. Null for a bad size or when
// memory runs out. The block is returned unlocked.
platform::GlobalHandle CreateDibHeader(uint32_t bits, int32_t width, int32_t height);

// Heap-held packed bitmaps (the PNG decoder's result) are freed with FreePackedBitmap.
inline void FreePackedBitmap(BITMAPINFOHEADER* bitmap) {
  std::free(bitmap);
}
struct PackedBitmapDeleter {
  void operator()(BITMAPINFOHEADER* b) const { FreePackedBitmap(b); }
};
using PackedBitmapPtr = std::unique_ptr<BITMAPINFOHEADER, PackedBitmapDeleter>;
