// Textured triangles and quads: row spans between edges, the source interpolated along them,
// one plain-kernel call per pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dxdraw/canvas.h"
#include "surface_pixels.h"

namespace {

// Source pixel (x, y) holds y * 32 + x (distinct and opaque up to 32 x 32).
void Coordinates(Canvas& c) {
  for (int y = 0; y < c.AbsHeight(); ++y)
    for (int x = 0; x < c.GetWidth(); ++x) Set16(c, x, y, static_cast<uint16_t>(y * 32 + x));
}

class TexturedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPixelOps();
    ASSERT_EQ(dst_.Create(32, 32), 1);
    ASSERT_EQ(src_.Create(32, 32), 1);
    dst_.FillRect(nullptr, 0x7FFF, 255);
    dst_.dirty = RECT{0, 0, 0, 0};
    Coordinates(src_);
  }
  bool Drawn(int x, int y) const { return Get16(dst_, x, y) != 0x7FFF; }
  Canvas16 dst_, src_;
};

TEST_F(TexturedTest, FlatTriangleDrawsNothingButMarksItsBox) {
  const CanvasVertex v[3] = {{2, 5}, {9, 5}, {4, 5}};
  EXPECT_EQ(dst_.MapTriangle(v, &src_, v, nullptr, nullptr), 1);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_FALSE(Drawn(x, y));
  EXPECT_EQ(dst_.dirty.left, 2);
  EXPECT_EQ(dst_.dirty.top, 5);
  EXPECT_EQ(dst_.dirty.right, 10);
  EXPECT_EQ(dst_.dirty.bottom, 6);
}

TEST_F(TexturedTest, IdentityTriangleCopiesEachPixelFromItsOwnPosition) {
  const CanvasVertex v[3] = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_EQ(dst_.MapTriangle(v, &src_, v, nullptr, nullptr), 1);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = y < 10 && x <= 10 - y;
      ASSERT_EQ(Drawn(x, y), inside) << x << "," << y;
      if (inside) {
        ASSERT_EQ(Get16(dst_, x, y), y * 32 + x) << x << "," << y;
      }
    }
}

TEST_F(TexturedTest, OnePixelSpanAndRightToLeftSpan) {
  // Row 0 of this triangle is one pixel wide: it takes the source top vertex.
  const CanvasVertex d[3] = {{5, 0}, {5, 4}, {9, 4}};
  const CanvasVertex s[3] = {{2, 2}, {2, 6}, {6, 6}};
  EXPECT_EQ(dst_.MapTriangle(d, &src_, s, nullptr, nullptr), 1);
  EXPECT_EQ(Get16(dst_, 5, 0), 2 * 32 + 2);
  EXPECT_FALSE(Drawn(4, 0));
  EXPECT_FALSE(Drawn(6, 0));
  // Row 5 of this one runs from x = 10 down to x = 5: six pixels.
  Canvas16 other;
  ASSERT_EQ(other.Create(32, 32), 1);
  other.FillRect(nullptr, 0x7FFF, 255);
  const CanvasVertex t[3] = {{10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(other.MapTriangle(t, &src_, t, nullptr, nullptr), 1);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Get16(other, x, 5) != 0x7FFF, x >= 5 && x <= 10) << x;
  EXPECT_EQ(Get16(other, 5, 5), 5 * 32 + 5);
  EXPECT_EQ(Get16(other, 10, 5), 5 * 32 + 10);
}

TEST_F(TexturedTest, QuadWithATiedTopEdgeFillsItsRows) {
  const CanvasVertex q[4] = {{0, 5}, {0, 0}, {10, 0}, {10, 5}};
  EXPECT_EQ(dst_.MapQuad(q, &src_, q, nullptr, nullptr), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = y <= 5 && x <= 10;
      ASSERT_EQ(Drawn(x, y), inside) << x << "," << y;
      if (inside) {
        ASSERT_EQ(Get16(dst_, x, y), y * 32 + x);
      }
    }
}

// Add (level 32) of blue 1 counts the passes that drew each pixel: the rows where a chain
// turns a corner are drawn twice.
TEST_F(TexturedTest, QuadCornerRowsAreDrawnByBothPasses) {
  dst_.FillRect(nullptr, 0, 255);
  src_.FillRect(nullptr, 1, 255);
  BlitParams p;
  p.flags = kRopAdd;
  p.level = 32;
  const CanvasVertex q[4] = {{5, 0}, {10, 4}, {5, 10}, {0, 6}};
  const CanvasVertex s[4] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  EXPECT_EQ(dst_.MapQuad(q, &src_, s, nullptr, &p), 1);
  EXPECT_EQ(Get16(dst_, 5, 3), 1);
  EXPECT_EQ(Get16(dst_, 5, 4), 2);
  EXPECT_EQ(Get16(dst_, 5, 5), 1);
  EXPECT_EQ(Get16(dst_, 5, 6), 2);
  EXPECT_EQ(Get16(dst_, 5, 7), 1);
  EXPECT_EQ(Get16(dst_, 5, 11), 0);
}

TEST_F(TexturedTest, ClipOriginAndRefusals) {
  RECT clip{0, 0, 4, 4};
  const CanvasVertex v[3] = {{0, 0}, {10, 0}, {0, 10}};
  dst_.origin_x = 1;
  EXPECT_EQ(dst_.MapTriangle(v, &src_, v, &clip, nullptr), 1);
  EXPECT_EQ(Get16(dst_, 1, 0), 0);  // (0, 0) drawn at the origin
  EXPECT_EQ(Get16(dst_, 4, 3), 3 * 32 + 3);
  EXPECT_FALSE(Drawn(5, 0));  // x = 4 is outside the clip
  EXPECT_FALSE(Drawn(1, 4));
  EXPECT_EQ(dst_.dirty.left, 1);
  EXPECT_EQ(dst_.dirty.right, 5);
  dst_.origin_x = 0;
  BlitParams p;
  p.flags = 14;  // no kernel
  EXPECT_EQ(dst_.MapTriangle(v, &src_, v, nullptr, &p), 0);
  p.flags = kRopSoftWipe;  // no mask canvas
  EXPECT_EQ(dst_.MapTriangle(v, &src_, v, nullptr, &p), 0);
  Canvas32 c32;
  ASSERT_EQ(c32.Create(8, 8), 1);
  EXPECT_EQ(dst_.MapTriangle(v, &c32, v, nullptr, nullptr), 0);  // depth mismatch
  p.flags = 7;                                                   // no op 7 at 32 bits
  const CanvasVertex square[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  EXPECT_EQ(c32.MapQuad(square, &c32, square, nullptr, &p), 0);
}

// Source positions off the source canvas are skipped, and destination corners far off the
// canvas never write outside it.
TEST_F(TexturedTest, PositionsOffEitherCanvasAreSkipped) {
  Canvas16 small;
  ASSERT_EQ(small.Create(4, 4), 1);
  Coordinates(small);
  const CanvasVertex d[3] = {{0, 0}, {20, 0}, {0, 20}};
  const CanvasVertex s[3] = {{0, 0}, {40, 0}, {0, 40}};
  EXPECT_EQ(dst_.MapTriangle(d, &small, s, nullptr, nullptr), 1);
  EXPECT_EQ(Get16(dst_, 0, 0), 0);
  EXPECT_EQ(Get16(dst_, 1, 0), 2);  // source x 2 at destination x 1
  EXPECT_FALSE(Drawn(3, 0));        // source x 6: off the source
  RECT huge{-1000, -1000, 1000, 1000};
  const CanvasVertex far[4] = {{-500, -500}, {500, -400}, {600, 600}, {-400, 500}};
  const CanvasVertex zero[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(dst_.MapQuad(far, &src_, zero, &huge, nullptr), 1);
  EXPECT_EQ(Get16(dst_, 31, 31), 0);
  Canvas32 d32, s32;
  ASSERT_EQ(d32.Create(8, 8), 1);
  ASSERT_EQ(s32.Create(8, 8), 1);
  EXPECT_EQ(d32.MapQuad(far, &s32, zero, &huge, nullptr), 1);
}

}  // namespace
