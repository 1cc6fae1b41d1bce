/*
 * Checks the rectangle fills, the transparency flag setters and the alpha setter on small
 * in-memory images. Widths are in pixels but pitches in bytes. The 16-bit plain and MMX forms must
 * meet the same expectations, and pixels past the width must keep their old words.
 */
#include "graphics/rop/canvas_fills.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A 2-row image with a guard word after each row's pixels: nothing beyond the width changes.
struct Image16 {
  static constexpr int kPitch = 16;  // pixels per row incl. guard
  std::vector<uint16_t> px = std::vector<uint16_t>(2 * kPitch, 0x5A5A);
  uint8_t* at() { return reinterpret_cast<uint8_t*>(px.data()); }
};

using Fill16 = void (*)(uint8_t*, int32_t, ptrdiff_t, uint32_t, int32_t);
using Flag16 = void (*)(uint8_t*, int32_t, ptrdiff_t, int32_t);

TEST(CanvasFillsTest, SixteenBitFillsTouchExactlyTheRectangle) {
  // The widths lie below, at and above multiples of four, the number of 16-bit pixels in an MMX
  // register; 0 must write nothing.
  for (Fill16 fill : {FillRect16, FillRect16Mmx})
    for (int width : {0, 1, 3, 4, 5, 6, 8, 9}) {
      Image16 img;
      fill(img.at(), width, 2 * Image16::kPitch, 0x8123, 2);
      for (int r = 0; r < 2; ++r)
        for (int i = 0; i < Image16::kPitch; ++i)
          ASSERT_EQ(img.px[r * Image16::kPitch + i], i < width ? 0x8123 : 0x5A5A)
              << "width " << width;
    }
}

TEST(CanvasFillsTest, TransparencyFlagsKeepTheColour) {
  std::mt19937 rng(5);
  for (auto [set, clear] : {std::pair<Flag16, Flag16>{SetTransparentRect16, SetOpaqueRect16},
                            {SetTransparentRect16Mmx, SetOpaqueRect16Mmx}})
    for (int width : {1, 3, 6, 7}) {
      Image16 img;
      for (auto& v : img.px) v = static_cast<uint16_t>(rng());
      // The expected words derive from this snapshot, since the setters work in place.
      const std::vector<uint16_t> before = img.px;
      set(img.at(), width, 2 * Image16::kPitch, 1);
      set(img.at(), width, 2 * Image16::kPitch, 1);  // already transparent: unchanged
      for (int i = 0; i < Image16::kPitch; ++i)
        ASSERT_EQ(img.px[i], i < width ? (before[i] | 0x8000) : before[i]);
      // Clearing does not bring back the original flags: a pixel that began as 0x8123 ends as
      // 0x0123.
      clear(img.at(), width, 2 * Image16::kPitch, 1);
      for (int i = 0; i < Image16::kPitch; ++i)
        ASSERT_EQ(img.px[i], i < width ? (before[i] & 0x7FFF) : before[i]);
      // The height passed is 1, so the second row must stay as it was.
      for (int i = Image16::kPitch; i < 2 * Image16::kPitch; ++i) ASSERT_EQ(img.px[i], before[i]);
    }
}

TEST(CanvasFillsTest, ThirtyTwoBitFills) {
  std::vector<uint32_t> px(2 * 8, 0x11223344);
  auto* p = reinterpret_cast<uint8_t*>(px.data());
  FillRect32Mmx(p, 4, 32, 0xAABBCCDD, 2);
  // Byte offset 16 is pixel 4, so this one-pixel column continues the four-pixel fill above and
  // the two together cover pixels 0 to 4.
  FillRect32(p + 16, 1, 32, 0xAABBCCDD, 2);
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(px[r * 8 + i], i < 5 ? 0xAABBCCDDu : 0x11223344u);
  std::vector<uint32_t> a = {0xFF102030, 0x80405060, 0x00708090};
  // Here the height comes before the value, unlike in the fills. Only the low byte of 0x100 is
  // used, so the alpha becomes 0 and the colour bytes stay.
  SetAlphaRect32(reinterpret_cast<uint8_t*>(a.data()), 2, 12, 1, 0x100);  // low byte 0
  EXPECT_EQ(a, (std::vector<uint32_t>{0x00102030, 0x00405060, 0x00708090}));
  FillRect32(reinterpret_cast<uint8_t*>(a.data()), 0, 12, 0, 1);  // width 0: nothing
  EXPECT_EQ(a[0], 0x00102030u);
}

}  // namespace
