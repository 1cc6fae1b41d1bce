// BMP file images in memory: the 14-byte file header ("BM", bits offset at byte 10), the
// 40-byte information header, the colour table and the bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "resource/image_bitmap.h"

// The information header inside a BMP file image (at byte 14, so possibly unaligned: read it
// with ReadBitmapInfo) of `size` bytes. Computes the stride from the
// header's width and bit count and stores height x stride into the header's image-size field
// (the image is modified); returns the bits offset of the file header and the stride through
// the optional outputs. Null when the image is damaged: no "BM", a header shorter than 40
// bytes, a width or height of 0 or beyond the limit, a bit count other than 1, 4, 8, 16, 24 or
// 32, or bits that would reach past the end of the image.
BITMAPINFOHEADER* GetBmpInfo(uint8_t* image, size_t size, uint32_t* bits_offset, int32_t* stride);

// The pixel bits of a packed bitmap or a BMP image of `size` bytes: any number of leading
// 14-byte blocks that begin with "BM" are skipped; then header + 40 + colour table (none for
// 16, 24 and 32 bits; biClrUsed x 4 when biClrUsed is not 0; else 2, 16 or 256 entries for 1, 4
// or 8 bits). Null when the header or the colour table does not fit in `size`.
const uint8_t* GetDibBits(const uint8_t* data, size_t size);

// A DIB section made from a BMP image: its information header with the colour table, and the
// pixel rows (bottom-up as in the image). This engine draws into its own images, so a section
// is plain memory.
struct DibSection {
  std::vector<uint8_t> info;  // header and colour table
  std::vector<uint8_t> bits;
  int32_t stride = 0;
  const BITMAPINFOHEADER* header() const {
    return reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
  }
};

struct DibSectionResult {
  std::unique_ptr<DibSection> bitmap;  // null when the section could not be made
  int32_t stride = 0;
  uint8_t* bits = nullptr;
};

// Computes stride and image size as GetBmpInfo, makes the section from the image's header and
// copies image-size bytes of the image's bits into it. A damaged image gives no bitmap and
// copies nothing.
DibSectionResult CreateDibSectionFromBmp(uint8_t* image, size_t size);

// The bitmap of a BMP image. With `section` not 0 the DIB section of CreateDibSectionFromBmp;
// with 0 the screen's form of the picture, which on this engine's 32-bit screen is the same
// section. Null for a damaged image.
std::unique_ptr<DibSection> CreateBitmapFromBmp(uint8_t* image, size_t size, int section);
