// DibImage layout, device context, clip and origin; the blit dispatch and the clipping
// arithmetic shared by every operation.
#include "graphics/dib/dib_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/dib/dib_ops.h"

namespace {

// All four edges must match as stored, so a mirrored rectangle such as {10, 0, 0, 10} is not the
// same as {0, 0, 10, 10}. The clip tests rely on this to pin down the edge order of a result.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

TEST(DibImageTest, EightBitLayoutIsADibSection) {
  DibImage image(8);
  EXPECT_FALSE(image.HasPixels());
  EXPECT_TRUE(Same(image.Clip(), RECT{0, 0, 0, 0}));
  EXPECT_EQ(image.Ops(), &DibOps8);
  ASSERT_EQ(image.Create(5, 3), 1);
  // A 40-byte header followed by 256 colour entries of 4 bytes: 40 + 1024 = 1064.
  EXPECT_EQ(image.HeaderBytes(), 1064u);
  const BITMAPINFOHEADER* h = image.Header();
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, 5);
  EXPECT_EQ(h->biHeight, 3);
  EXPECT_EQ(h->biPlanes, 1);
  EXPECT_EQ(h->biBitCount, 8);
  EXPECT_EQ(h->biCompression, BI_RGB);
  // The OR is zero only if all three fields are zero.
  EXPECT_EQ(h->biSizeImage | h->biClrUsed | h->biClrImportant, 0u);
  // The colour table follows the header directly, so entry 200 starts at byte 840. A new 8-bit
  // image holds a grey ramp: the blue, green and red of an entry equal its index.
  const uint8_t* entry = reinterpret_cast<const uint8_t*>(h) + 40 + 200 * 4;
  EXPECT_EQ(entry[0], 200);
  EXPECT_EQ(entry[1], 200);
  EXPECT_EQ(entry[2], 200);
  EXPECT_EQ(entry[3], 0);
  // Rows are padded to a multiple of 4 bytes, so 5 one-byte pixels take 8. With a positive height
  // the stride is negative, because moving down the image moves back in memory.
  EXPECT_EQ(image.RowBytes(), 8u);
  EXPECT_EQ(image.Stride(), -8);
  EXPECT_EQ(image.TopRow(), image.Pixels() + 16);  // bottom-up: the top row is last in memory
  EXPECT_EQ(image.ColourCount(), 256);
  EXPECT_TRUE(Same(image.Clip(), RECT{0, 0, 5, 3}));
  EXPECT_EQ(image.Create(5, 3), 0);  // once per image
}

TEST(DibImageTest, ThirtyTwoBitTopDownAndBottomUp) {
  DibImage down(32);
  // A negative height asks for top-down rows. Height() gives the magnitude, while the header keeps
  // the sign.
  ASSERT_EQ(down.Create(3, -2), 1);
  EXPECT_EQ(down.Height(), 2);
  EXPECT_EQ(down.HeaderHeight(), -2);
  EXPECT_EQ(down.Stride(), 12);
  EXPECT_EQ(down.TopRow(), down.Pixels());
  EXPECT_EQ(down.HeaderBytes(), 40u);
  EXPECT_EQ(down.ColourTable(), nullptr);
  EXPECT_EQ(down.Ops(), &DibOps32);
  DibImage up(32);
  ASSERT_EQ(up.Create(3, 2), 1);
  EXPECT_EQ(up.Stride(), -12);
  // In a bottom-up image of two rows, y = 1 is the first row in memory, so x = 1 lies just one
  // 4-byte pixel in.
  EXPECT_EQ(up.PixelAt(1, 1), up.Pixels() + 4);
  DibImage bad(32);
  EXPECT_EQ(bad.Create(0, 5), 0);
  EXPECT_FALSE(bad.HasPixels());
  EXPECT_EQ(bad.FillRect(nullptr, 0xFFFFFFFF), 1);  // nothing to draw on
}

TEST(DibImageTest, DeviceContextIsShared) {
  DibImage image(32);
  EXPECT_EQ(image.GetDC(), nullptr);  // no pixels yet
  ASSERT_EQ(image.Create(4, 4), 1);
  HDC a = image.GetDC();
  HDC b = image.GetDC();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->image, &image);
  // ReleaseDC returns the number of uses left. Two GetDC calls share one context, so the first
  // release leaves 1 and the second 0; an extra release stays at 0 instead of going negative.
  EXPECT_EQ(image.ReleaseDC(), 1);
  EXPECT_EQ(image.ReleaseDC(), 0);
  EXPECT_EQ(image.ReleaseDC(), 0);
  EXPECT_EQ(image.DCCount(), 0);
}

TEST(DibImageTest, SettersReturnThePreviousValue) {
  DibImage image(32);
  EXPECT_EQ(image.SetAntialias(1), 0);
  EXPECT_EQ(image.SetAntialias(0), 1);
  // No font exists at this address. The setter may store and return the pointer but must not read
  // through it.
  auto* font = reinterpret_cast<GdiFont*>(0x10);
  EXPECT_EQ(image.SetFont(font), nullptr);
  EXPECT_EQ(image.SetFont(nullptr), font);
}

TEST(DibImageTest, SetClipStaysInsideTheImage) {
  DibImage image(32);
  ASSERT_EQ(image.Create(800, 600), 1);
  RECT huge{-10, -10, 5000, 5000};
  image.SetClip(&huge);
  EXPECT_TRUE(Same(image.Clip(), RECT{0, 0, 800, 600}));
  RECT part{10, 20, 30, 40};
  image.SetClip(&part);
  EXPECT_TRUE(Same(image.Clip(), part));
  // Null restores the whole image as the clip; it does not mean an empty one.
  image.SetClip(nullptr);
  EXPECT_TRUE(Same(image.Clip(), RECT{0, 0, 800, 600}));
  EXPECT_TRUE(Same(image.GetBounds(), RECT{0, 0, 800, 600}));
  EXPECT_TRUE(Same(image.GetRect(&part), part));
}

TEST(DibImageTest, FillsAreOffsetByTheOriginAndClipped) {
  DibImage image(32);
  ASSERT_EQ(image.Create(8, 8), 1);
  image.origin_x = 2;
  image.origin_y = 3;
  // Moved by the origin, the box covers x from 2 to 102 on row 3. The clip ends it at 8, so only
  // pixels 2 to 7 of that row change.
  EXPECT_EQ(image.FillBox(0, 0, 100, 1, 0xFF112233), 1);
  image.origin_x = image.origin_y = 0;
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(image.Pixel32(x, 3), x >= 2 ? 0xFF112233u : 0u) << x;
    EXPECT_EQ(image.Pixel32(x, 2), 0u);
    EXPECT_EQ(image.Pixel32(x, 4), 0u);
  }
  // Rectangles far outside or reversed touch nothing.
  RECT outside{-1000000, -1000000, -5, 9};
  // A fill that is clipped away entirely still reports success.
  EXPECT_EQ(image.FillRect(&outside, 0xFFFFFFFF), 1);
  RECT reversed{6, 6, 2, 2};
  EXPECT_EQ(image.FillRect(&reversed, 0xFFFFFFFF), 1);
  // This pixel would be painted if the reversed edges were put in order to give {2, 2, 6, 6}.
  EXPECT_EQ(image.Pixel32(4, 4), 0u);
}

TEST(DibImageTest, BlitAtWithoutSourceOrRectangleDrawsNothing) {
  DibImage image(32);
  ASSERT_EQ(image.Create(4, 4), 1);
  // With neither a source nor a rectangle there is nothing to take a size from, so the call
  // returns 0. A null rectangle with a source means the whole source.
  EXPECT_EQ(image.BlitAt(0, 0, nullptr, nullptr, nullptr), 0);
}

TEST(DibImageTest, BlitWithoutParamsOrFlagsCopies) {
  DibImage src(32), dst(32);
  ASSERT_EQ(src.Create(4, 4), 1);
  ASSERT_EQ(dst.Create(4, 4), 1);
  // A is only 1, so blending by the source's A would leave almost nothing of the colour. Finding
  // the exact value in the destination shows that all four bytes were copied.
  src.Pixel32(1, 2) = 0x01020304;
  DibBlendParams zero;
  EXPECT_EQ(dst.BlitAt(0, 0, &src, nullptr, nullptr), 1);
  EXPECT_EQ(dst.Pixel32(1, 2), 0x01020304u);
  // Clearing first keeps the second copy from passing on pixels left by the first.
  dst.FillRect(nullptr, 0);
  EXPECT_EQ(dst.BlitAt(0, 0, &src, nullptr, &zero), 1);
  EXPECT_EQ(dst.Pixel32(1, 2), 0x01020304u);
  // No source: the image is its own source over the same rectangle.
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(dst.Blit(&r, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(dst.Pixel32(1, 2), 0x01020304u);
}

TEST(DibDispatch, FirstMatchingRowWins) {
  struct Case {
    uint32_t flags;
    int slot;
  };
  // Many of these values satisfy several rows, so the order of the table decides. For example,
  // 0x1800 contains the 0x800 of the alpha blit but must reach the rule transition. A colour fill
  // needs both bits of 0xC0: 0x40 alone falls through to the opacity blit.
  const Case cases[] = {
      {0x8E0, kSlotLayerMaskColour},
      {0xC0 | 0x820, kSlotLayerMaskColour},
      {0xC0 | 0x20000, kSlotBlurMaskColour},
      {0xC0 | 0x800, kSlotMaskColour},
      {0xC0 | 0x20, kSlotLayerColourFill},
      {0xC0 | 0x200, kSlotChannelFill},
      {0xC0, kSlotColourFill},
      {0xC0 | 0x10, kSlotColourFill},
      {0x1800, kSlotRuleTransition},
      {0x1000 | 0x20000, kSlotRuleTransition},
      {0x20000, kSlotBlur},
      {0x820, kSlotLayerAlphaBlit},
      {0x810, kSlotAlphaBlit},
      {0x800, kSlotAlphaBlit},
      {0x20, kSlotLayerOpacityBlit},
      {0x30, kSlotLayerOpacityBlit},
      {0x200, kSlotChannelCopy},
      {0x10, kSlotOpacityBlit},
      {0x40, kSlotOpacityBlit},
      {0x3, kSlotOpacityBlit},
      {0x2000, kSlotOpacityBlit},
  };
  for (const Case& c : cases) EXPECT_EQ(DibDispatchSlot(c.flags), c.slot) << std::hex << c.flags;
}

TEST(DibDispatch, MirrorFlagsReachTheCopy) {
  DibImage src(32), dst(32);
  ASSERT_EQ(src.Create(3, 2), 1);
  ASSERT_EQ(dst.Create(3, 2), 1);
  for (int x = 0; x < 3; ++x) {
    // The low byte names the source pixel: 1 to 3 in the top row, 11 to 13 in the bottom row.
    src.Pixel32(x, 0) = 0xFF000000u | (x + 1);
    src.Pixel32(x, 1) = 0xFF000000u | (x + 11);
  }
  DibBlendParams p;
  p.flags = 0x4000 | 0x8000 | 0x10;  // mirrored both ways, plain opacity blit at 255
  // The opacity blit hands over to the copy at full opacity; call the copy slot directly so
  // this does not depend on it.
  RECT d{0, 0, 3, 2}, s{3, 2, 0, 0};
  // Copy mirrors by the reversed edges of the source rectangle, so they are passed already turned.
  // Destination (0, 0) then receives source (2, 1), which is 13, and (2, 1) receives (0, 0), which
  // is 1.
  EXPECT_EQ(DibOps32.Copy(&dst, &d, &src, &s, &p), 1);
  EXPECT_EQ(dst.Pixel32(0, 0) & 0xFF, 13u);
  EXPECT_EQ(dst.Pixel32(2, 1) & 0xFF, 1u);
}

struct ClipCase {
  const char* name;
  // bounds limits the source rectangle; clip is set on the destination image.
  RECT dst, src, bounds, clip;
  int result;
  // Checked only when result is nonzero.
  RECT want_dst, want_src;
};

// Without scaling, each pixel cut from one rectangle is cut from the other, so the sizes stay
// equal. A mirrored source comes back with its edges in normal order. In "left cut, mirrored",
// destination columns -5 to -1 would show source columns 9 to 5, so cutting them leaves source 0
// to 5. The caller has to remember the mirroring itself.
TEST(DibClip, SameSize) {
  const ClipCase cases[] = {
      {"left cut",
       {-5, 0, 5, 10},
       {0, 0, 10, 10},
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       1,
       {0, 0, 5, 10},
       {5, 0, 10, 10}},
      {"left cut, mirrored",
       {-5, 0, 5, 10},
       {10, 0, 0, 10},
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       1,
       {0, 0, 5, 10},
       {0, 0, 5, 10}},
      {"source past its bounds",
       {0, 0, 10, 10},
       {95, 95, 105, 105},
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       1,
       {0, 0, 5, 5},
       {95, 95, 100, 100}},
      {"source before its bounds",
       {0, 0, 10, 10},
       {-3, -4, 7, 6},
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       1,
       {3, 4, 10, 10},
       {0, 0, 7, 6}},
      {"mirrored vertically, bottom clipped",
       {0, 95, 10, 105},
       {0, 10, 10, 0},
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       1,
       {0, 95, 10, 100},
       {0, 5, 10, 10}},
      {"clip rectangle",
       {0, 0, 10, 10},
       {0, 0, 10, 10},
       {0, 0, 100, 100},
       {2, 3, 8, 9},
       1,
       {2, 3, 8, 9},
       {2, 3, 8, 9}},
      {"nothing vertically",
       {0, 200, 10, 210},
       {0, 0, 10, 10},
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       0,
       {0, 200, 10, 100},
       {0, 0, 10, -100}},
  };
  for (const ClipCase& c : cases) {
    DibImage image(32);
    ASSERT_EQ(image.Create(100, 100), 1);
    image.SetClip(&c.clip);
    // ClipBlit changes both rectangles in place, so it is given copies of the constant case.
    RECT d = c.dst, s = c.src;
    const int r = image.ClipBlit(&d, &s, &c.bounds);
    EXPECT_EQ(r != 0, c.result != 0) << c.name;
    if (c.result) {
      EXPECT_TRUE(Same(d, c.want_dst)) << c.name << " dst " << Str(d);
      EXPECT_TRUE(Same(s, c.want_src)) << c.name << " src " << Str(s);
    }
  }
}

TEST(DibClip, SameSizeAddsTheOrigin) {
  DibImage image(32);
  ASSERT_EQ(image.Create(100, 100), 1);
  image.origin_x = 10;
  image.origin_y = -5;
  RECT d{0, 0, 10, 10}, s{0, 0, 10, 10}, b{0, 0, 50, 50};
  // The origin moves the destination to {10, -5, 20, 5}. The 5 rows above the image are cut, which
  // moves the source top from 0 to 5.
  ASSERT_TRUE(image.ClipBlit(&d, &s, &b));
  EXPECT_TRUE(Same(d, RECT{10, 0, 20, 5}));
  EXPECT_TRUE(Same(s, RECT{0, 5, 10, 10}));
}

TEST(DibClip, StretchStepsAndStartFractions) {
  DibImage image(32);
  ASSERT_EQ(image.Create(400, 400), 1);
  const RECT bounds{0, 0, 100, 10};
  {
    RECT d{-3, 0, 197, 10}, s{0, 0, 100, 10};
    StretchSteps st;
    ASSERT_TRUE(image.ClipStretchBlit(&d, &s, &bounds, &st));
    // Steps are source pixels per destination pixel with 32 fraction bits. 100 over 200 columns
    // gives one half, 1 << 31; 10 over 10 rows gives one, 1 << 32.
    EXPECT_EQ(st.x_step, uint64_t{1} << 31);
    EXPECT_EQ(st.y_step, uint64_t{1} << 32);
    // Cutting 3 destination columns skips 1.5 source pixels: the whole pixel moves s.left to 1 and
    // the half becomes the start fraction.
    EXPECT_EQ(st.x_fraction, 1u << 31);
    EXPECT_EQ(s.left, 1);
    EXPECT_EQ(d.left, 0);
  }
  {
    // Mirrored: the cut at the destination's left takes the source's right end.
    RECT d{-3, 0, 197, 10}, s{100, 0, 0, 10};
    StretchSteps st;
    ASSERT_TRUE(image.ClipStretchBlit(&d, &s, &bounds, &st));
    // The same 1.5 pixels now come off the source's right end: the edge drops from 100 to 99 and
    // the half remains as the fraction. The edges are again returned in normal order.
    EXPECT_EQ(st.x_fraction, 1u << 31);
    EXPECT_TRUE(Same(s, RECT{0, 0, 99, 10})) << Str(s);
  }
  {
    // The destination's right edge cut by the clip rectangle.
    RECT clip{0, 0, 100, 400};
    image.SetClip(&clip);
    RECT d{0, 0, 200, 10}, s{0, 0, 100, 10};
    StretchSteps st;
    ASSERT_TRUE(image.ClipStretchBlit(&d, &s, &bounds, &st));
    EXPECT_TRUE(Same(d, RECT{0, 0, 100, 10}));
    // Half of the destination's width is left, so half of the source's 100 columns is too.
    EXPECT_EQ(s.right, 50);
    image.SetClip(nullptr);
  }
  // A zero width or height on either side is refused. A step divides by the destination size, and
  // an empty source has no pixel to sample.
  for (const RECT& zero : {RECT{0, 0, 0, 10}, RECT{0, 0, 10, 0}}) {
    RECT d = zero, s{0, 0, 10, 10};
    StretchSteps st;
    EXPECT_EQ(image.ClipStretchBlit(&d, &s, &bounds, &st), 0);
    RECT d2{0, 0, 10, 10}, s2 = zero;
    EXPECT_EQ(image.ClipStretchBlit(&d2, &s2, &bounds, &st), 0);
  }
}

TEST(DibClip, FillRectangle) {
  DibImage image(32);
  ASSERT_EQ(image.Create(10, 10), 1);
  RECT r{-5, 2, 20, 8};
  ASSERT_TRUE(image.ClipFillRect(&r));
  EXPECT_TRUE(Same(r, RECT{0, 2, 10, 8}));
  // Right and bottom edges are exclusive, so a top of 10 already lies below a 10-row image.
  RECT below{0, 10, 5, 20};
  EXPECT_FALSE(image.ClipFillRect(&below));
  RECT narrow{3, 0, 3, 5};
  EXPECT_FALSE(image.ClipFillRect(&narrow));
}

TEST(DibClip, RectanglePairs) {
  const RECT dbounds{0, 0, 50, 50}, sbounds{0, 0, 20, 20};
  {
    // The pair is first cut to the common size, 30 x 30. The destination's left edge then takes 5
    // columns from both, and the source bounds end it at 20, leaving 15 columns and 20 rows.
    RECT d{-5, 10, 45, 40}, s{0, 0, 30, 30};
    ASSERT_TRUE(ClipRectPairToBounds(&d, &s, &dbounds, &sbounds));
    EXPECT_TRUE(Same(d, RECT{0, 10, 15, 30})) << Str(d);
    EXPECT_TRUE(Same(s, RECT{5, 0, 20, 20})) << Str(s);
  }
  {
    RECT d{0, 60, 10, 70}, s{0, 0, 10, 10};
    EXPECT_EQ(ClipRectPairToBounds(&d, &s, &dbounds, &sbounds), 0);
  }
  {
    RECT d{0, 0, 100, 100}, s{0, 0, 10, 10};  // no bounds: only the common size
    ASSERT_TRUE(ClipRectPairToBounds(&d, &s, nullptr, nullptr));
    EXPECT_TRUE(Same(d, RECT{0, 0, 10, 10}));
  }
}

TEST(DibClip, NeedsStretchAndOpacity) {
  RECT a{0, 0, 10, 5}, mirrored{10, 5, 0, 0}, other{0, 0, 10, 6};
  // Only the absolute sizes count, so mirroring alone does not call for a stretch.
  EXPECT_EQ(NeedsStretch(&a, &mirrored), 0);
  EXPECT_NE(NeedsStretch(&a, &other), 0);
  uint32_t o = 0;
  DibBlendParams p;
  p.flags = 0x10;
  p.opacity = 256;
  // With flag 0x10 the opacity field is used and must fit in 0 to 255; 256 is refused.
  EXPECT_EQ(OpacityOf(&p, &o), 0);
  p.opacity = 77;
  EXPECT_EQ(OpacityOf(&p, &o), 1);
  EXPECT_EQ(o, 77u);
  // Without the flag the field is ignored, even when out of range, and the result is full opacity.
  // Null parameters give the same.
  p.flags = 0;
  p.opacity = 1000;
  EXPECT_EQ(OpacityOf(&p, &o), 1);
  EXPECT_EQ(o, 255u);
  EXPECT_EQ(OpacityOf(nullptr, &o), 1);
  EXPECT_EQ(o, 255u);
}

}  // namespace
