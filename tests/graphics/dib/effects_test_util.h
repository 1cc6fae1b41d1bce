// Small helpers of the effect, blur, rule-transition and 8-bit operation tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/graphics_env.h"

namespace effects_test {

// Blue sits in the low byte and alpha in the top one, so Px(0, 0, 255, 9) is 0x09FF0000. Nothing
// is masked: an argument above 255 would spill into the next channel.
constexpr uint32_t Px(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return b | g << 8 | r << 16 | a << 24;
}
constexpr uint32_t Grey(uint32_t v, uint32_t a = 255) {
  return Px(v, v, v, a);
}
// Channel c counts up from the low byte: 0 blue, 1 green, 2 red, 3 alpha. Ch(0x09FF0000, 2) gives
// 255.
inline uint32_t Ch(uint32_t px, int c) {
  return (px >> (8 * c)) & 0xFF;
}

inline std::unique_ptr<DibImage> Image32(int w, int h, uint32_t fill = 0) {
  auto image = std::make_unique<DibImage>(32);
  EXPECT_EQ(image->Create(w, h), 1);
  for (int y = 0; y < image->Height(); ++y) {
    // Rows run to the image's own Height(), so a negative h, which marks a top-down DIB, is still
    // filled.
    for (int x = 0; x < w; ++x) image->Pixel32(x, y) = fill;
  }
  return image;
}

inline std::unique_ptr<DibImage> Image8(int w, int h, uint8_t fill = 0) {
  auto image = std::make_unique<DibImage>(8);
  EXPECT_EQ(image->Create(w, h), 1);
  for (int y = 0; y < image->Height(); ++y) {
    for (int x = 0; x < w; ++x) image->Pixel8(x, y) = fill;
  }
  return image;
}

// A 32-bit row image of the given pixels (one row).
inline std::unique_ptr<DibImage> Row32(const std::vector<uint32_t>& pixels) {
  auto image = Image32(static_cast<int>(pixels.size()), 1);
  for (size_t i = 0; i < pixels.size(); ++i) image->Pixel32(static_cast<int>(i), 0) = pixels[i];
  return image;
}

// The generator's sequence is fixed by the standard, so equal sizes and seeds give equal images on
// each run. Alpha is random too.
inline std::unique_ptr<DibImage> Random32(int w, int h, uint32_t seed) {
  auto image = Image32(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image->Pixel32(x, y) = rng();
  }
  return image;
}

inline std::unique_ptr<DibImage> Random8(int w, int h, uint32_t seed) {
  auto image = Image8(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    // Keeps the low byte of each draw, one draw per pixel.
    for (int x = 0; x < w; ++x) image->Pixel8(x, y) = static_cast<uint8_t>(rng());
  }
  return image;
}

// Copies pixels into separate storage; an origin or clip set on the source is not carried over.
inline std::unique_ptr<DibImage> Clone(const DibImage& image) {
  auto copy = std::make_unique<DibImage>(image.Depth());
  // Passes the header height rather than Height(), so the copy keeps the sign that gives the row
  // order.
  EXPECT_EQ(copy->Create(image.Width(), image.HeaderHeight()), 1);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.Depth() == 8) {
        copy->Pixel8(x, y) = image.Pixel8(x, y);
      } else {
        copy->Pixel32(x, y) = image.Pixel32(x, y);
      }
    }
  }
  return copy;
}

inline std::vector<uint32_t> RowOf(const DibImage& image, int y = 0) {
  std::vector<uint32_t> row;
  for (int x = 0; x < image.Width(); ++x) {
    row.push_back(image.Depth() == 8 ? image.Pixel8(x, y) : image.Pixel32(x, y));
  }
  return row;
}

// Walks the area of a, so b must be at least as large. It stops at the first differing pixel and
// reports its position and both values in hex.
inline ::testing::AssertionResult SameImage(const DibImage& a, const DibImage& b) {
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const uint32_t pa = a.Depth() == 8 ? a.Pixel8(x, y) : a.Pixel32(x, y);
      const uint32_t pb = b.Depth() == 8 ? b.Pixel8(x, y) : b.Pixel32(x, y);
      if (pa != pb) {
        return ::testing::AssertionFailure()
               << "(" << x << ", " << y << "): " << std::hex << pa << " vs " << pb;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs each test once with the portable rows (param 0) and once with the MMX rows (param 1).
class FormTest : public ::testing::TestWithParam<int> {
 protected:
  // The flags are held by a member, so they stay in force for the whole test body.
  FormTest() : flags_(GetParam(), 0) {}
  bool Mmx() const { return GetParam() != 0; }
  ScopedGraphicsFlags flags_;
};

// GoogleTest appends this to the test name, so it must be unique per parameter and free of spaces.
inline std::string FormName(const ::testing::TestParamInfo<int>& info) {
  return info.param ? "Mmx" : "Portable";
}

}  // namespace effects_test
