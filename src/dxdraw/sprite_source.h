// The source description of a canvas sprite (28 bytes): its size, hot spot and the rectangle
// it shows from its canvas. Also the form of the cursor shape table.
#pragma once

#include <cstdint>

#include "graphics/dib/dib_types.h"

struct SpriteSource {
  int16_t width = 0;
  int16_t height = 0;
  int16_t hot_x = 0;
  int16_t hot_y = 0;
  RECT rect{0, 0, 0, 0};  // source rectangle in the canvas
  uint32_t reserved = 0;
};
static_assert(sizeof(SpriteSource) == 28);
