// Text drawing: the logical font of an image (GdiFont) with its two cached platform fonts, and
// the 4 x 4 box filter that turns text drawn four times larger into 17 coverage levels.
//
// All text is drawn into the 8-bit scratch image of the graphics environment and then laid
// onto the target image as a coverage mask (DibImage::DrawText, DrawTextColour). Without
// antialiasing the coverage is 0 or 255; with it the reduced value, whose full coverage is 246.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fonts.h"

// The game's default message face, CP932.
const char* DefaultFontFace();

class GdiFont {
 public:
  // `height` is passed on as the record's height (callers give the negative character height);
  // the face is copied with at most 31 bytes (never splitting a double-byte character).
  // No platform font is made yet.
  GdiFont(const char* face, int32_t height);
  ~GdiFont();
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  // The cached font: large 1 gives the font with height and width times 4, any other value the
  // normal one; made on first use. Honours the dirty flag first. Null when it cannot be made
  // (nothing is cached then).
  platform::FontHandle GetHFont(int large);
  // Forgets both cached fonts.
  void ReleaseFonts();

  // The logical font record: callers change its members directly and then set `dirty`.
  platform::LogFont record;
  int32_t dirty = 0;

  // For tests: whether a font is cached.
  bool HasNormal() const { return normal_ != nullptr; }
  bool HasLarge() const { return large_ != nullptr; }

 private:
  platform::FontHandle normal_;
  platform::FontHandle large_;
};

// Reduces a (4 width) x (4 height) area of an 8-bit image in place to width x height: each
// output byte is the sum of a 4 x 4 block (8-bit arithmetic) with v | ((v >> 3) & 7). Output
// row r is written at the start of input row r.
void Downsample4x4(uint8_t* top_row, ptrdiff_t stride, int width, int height);
