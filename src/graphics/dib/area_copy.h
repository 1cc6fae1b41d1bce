// A private copy of an area of an image, for blits, copies and effects of an image onto itself
// where the order of the rows and pixels cannot keep the source intact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/dib/dib_image.h"

namespace dibarea {

// True when the two rectangles share at least one pixel.
inline bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct AreaCopy {
  std::unique_ptr<uint8_t[]> bytes;
  ptrdiff_t stride = 0;

  // Copies rows top..bottom-1, columns left..right-1 of `image`. Returns the address that
  // stands for (left, top) of the image; null when the memory cannot be had.
  uint8_t* Take(const DibImage* image, const RECT& area) {
    const int bpp = image->BytesPerPixel();
    const int w = area.right - area.left, h = area.bottom - area.top;
    stride = static_cast<ptrdiff_t>(w) * bpp;
    bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(stride) * h]);
    if (!bytes) return nullptr;
    for (int y = 0; y < h; ++y) {
      std::memcpy(bytes.get() + y * stride, image->PixelAt(area.left, area.top + y),
                  static_cast<size_t>(stride));
    }
    return bytes.get();
  }
};

}  // namespace dibarea
