// Pictures for the screen tests: a 32-bit bottom-up packed bitmap drawn by colour(x, y), with
// y counted from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resource/little_endian.h"

namespace screen_test {

template <typename F>
std::vector<uint8_t> PackedBitmap32(int width, int height, F colour) {
  std::vector<uint8_t> v(40 + 4 * static_cast<size_t>(width) * height, 0);
  le::PutLe32(&v[0], 40);
  le::PutLe32(&v[4], static_cast<uint32_t>(width));
  le::PutLe32(&v[8], static_cast<uint32_t>(height));
  v[12] = 1;
  v[14] = 32;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      le::PutLe32(&v[40 + 4 * (static_cast<size_t>(height - 1 - y) * width + x)], colour(x, y));
  return v;
}

}  // namespace screen_test
