// One pixel of a surface or canvas, read or written as its 16- or 32-bit value.
#pragma once

#include <cstdint>
#include <cstring>

#include "dxdraw/dib_surface.h"

inline uint16_t Get16(const DibSurface& s, int x, int y) {
  uint16_t v;
  std::memcpy(&v, s.PixelAddress(x, y), 2);
  return v;
}
inline uint32_t Get32(const DibSurface& s, int x, int y) {
  uint32_t v;
  std::memcpy(&v, s.PixelAddress(x, y), 4);
  return v;
}
inline void Set16(DibSurface& s, int x, int y, uint16_t v) {
  std::memcpy(s.PixelAddress(x, y), &v, 2);
}
inline void Set32(DibSurface& s, int x, int y, uint32_t v) {
  std::memcpy(s.PixelAddress(x, y), &v, 4);
}
