// Tiny PNG and TIFF files made on the spot with libpng and libtiff for the decoder tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picture_test {

struct PngPicture {
  uint32_t width = 1;
  uint32_t height = 1;
  int depth = 8;
  int colour_type = 0;  // PNG_COLOR_TYPE_*
  bool interlaced = false;
  std::vector<std::vector<uint8_t>> rows;  // packed as PNG stores them (16-bit big-endian)
  std::vector<uint8_t> palette;            // r, g, b triples
  std::vector<uint8_t> trns;               // palette alphas, or for grey/RGB the 16-bit values
};

inline PngPicture MakePng(uint32_t width, uint32_t height, int depth, int colour_type) {
  PngPicture s;
  s.width = width;
  s.height = height;
  s.depth = depth;
  s.colour_type = colour_type;
  return s;
}

std::vector<uint8_t> EncodePng(const PngPicture& picture);

struct TiffPicture {
  uint32_t width = 1;
  uint32_t height = 1;
  uint16_t bits_per_sample = 8;
  uint16_t samples = 3;
  uint16_t photometric = 2;  // PHOTOMETRIC_RGB
  uint32_t rows_per_strip = 1;
  std::vector<std::vector<uint8_t>> rows;  // scanlines as libtiff takes them
  std::vector<uint16_t> red, green, blue;  // colour map for palette pictures
  bool extra_alpha = false;
  uint16_t extra_kind = 2;  // its ExtraSamples value: 0 unspecified, 1 associated, 2 unassociated
  std::vector<uint32_t> private_tags;  // ASCII tags that no reader knows, written with "x"
};

std::vector<uint8_t> EncodeTiff(const TiffPicture& picture);

}  // namespace picture_test
