// Software canvases: creation, references, clones, dirty rectangles, blits through the
// raster-op tables (clipping, origin, parameter copy, the 32-bit shortcuts and the MMX split),
// fills and opacity.
#include "dxdraw/canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "graphics/rop/blend_tables.h"
#include "platform/processor.h"
#include "surface_pixels.h"

namespace {

struct CanvasDeleter {
  void operator()(Canvas* c) const {
    while (c->Release() > 0) {
    }
  }
};
using CanvasPtr = std::unique_ptr<Canvas, CanvasDeleter>;

CanvasPtr Make(int depth, int w, int h) {
  CanvasPtr c(CreateCanvas(depth));
  EXPECT_EQ(c->Create(w, h), 1);
  return c;
}

void Pattern16(Canvas& c, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < c.AbsHeight(); ++y)
    for (int x = 0; x < c.GetWidth(); ++x) Set16(c, x, y, static_cast<uint16_t>(rng()));
}
void Pattern32(Canvas& c, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < c.AbsHeight(); ++y)
    for (int x = 0; x < c.GetWidth(); ++x) Set32(c, x, y, rng());
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Runs each test with the MMX setting it names and restores it.
class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPixelOps();
    saved_ = CanvasMmxInUse;
    CanvasMmxInUse = false;
  }
  void TearDown() override { CanvasMmxInUse = saved_; }
  bool saved_ = false;
};

TEST_F(CanvasTest, CreateCanvasByDepth) {
  EXPECT_EQ(CreateCanvas(8), nullptr);
  EXPECT_EQ(CreateCanvas(24), nullptr);
  CanvasPtr c(CreateCanvas(16));
  EXPECT_EQ(c->RefCount(), 1);
  EXPECT_EQ(c->origin_x, 0);
  EXPECT_TRUE(SameRect(c->dirty, RECT{0, 0, 0, 0}));
  ASSERT_EQ(c->Create(20, -10), 1);
  EXPECT_TRUE(SameRect(c->clip, RECT{0, 0, 20, 10}));
  CanvasPtr d(CreateCanvas(32));
  EXPECT_EQ(d->GetBpp(), 0);
  ASSERT_EQ(d->Create(4, 4), 1);
  EXPECT_EQ(d->GetBpp(), 32);
}

// A canvas whose count was already taken to 0 (held here on the stack: deleting it would be
// caught by the sanitizer).
class CountedCanvas : public Canvas16 {
 public:
  void ZeroCount() { ref_count_ = 0; }
};

TEST_F(CanvasTest, ReferenceCounting) {
  CountedCanvas c;
  EXPECT_EQ(c.AddRef(), 2);
  EXPECT_EQ(c.Release(), 1);
  c.ZeroCount();
  EXPECT_EQ(c.Release(), 0);
  EXPECT_EQ(c.Release(), 0);
  EXPECT_EQ(c.RefCount(), 0);
  Canvas* heap = CreateCanvas(32);
  heap->AddRef();
  EXPECT_EQ(heap->Release(), 1);
  EXPECT_EQ(heap->Release(), 0);  // deleted (the leak checker sees it go)
}

TEST_F(CanvasTest, CloneModes) {
  CanvasPtr c = Make(16, 40, 30);
  Pattern16(*c, 1);
  Canvas* same = c->Clone(0, nullptr);
  EXPECT_EQ(same, c.get());
  EXPECT_EQ(c->RefCount(), 2);
  c->Release();
  CanvasPtr empty(c->Clone(1, nullptr));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetWidth(), 40);
  EXPECT_EQ(empty->GetHeight(), 30);
  EXPECT_EQ(Get16(*empty, 5, 5), 0);
  RECT part{10, 10, 30, 20};
  CanvasPtr copy(c->Clone(2, &part));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetWidth(), 20);
  EXPECT_EQ(copy->GetHeight(), 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Get16(*copy, x, y), Get16(*c, x + 10, y + 10));
  EXPECT_EQ(c->Clone(3, nullptr), nullptr);
  CanvasPtr c32 = Make(32, 8, 8);
  Pattern32(*c32, 2);
  CanvasPtr whole(c32->Clone(2, nullptr));
  ASSERT_TRUE(whole);
  EXPECT_EQ(Get32(*whole, 7, 7), Get32(*c32, 7, 7));
}

TEST_F(CanvasTest, DirtyRectangleGrowsWithinTheClip) {
  CanvasPtr c = Make(16, 100, 50);
  RECT a{10, 10, 20, 20};
  c->AddDirtyRect(&a);
  EXPECT_TRUE(SameRect(c->dirty, a));
  RECT b{90, 40, 130, 70};
  c->AddDirtyRect(&b);
  EXPECT_TRUE(SameRect(c->dirty, RECT{10, 10, 100, 50}));
  c->dirty = RECT{0, 0, 0, 0};
  c->AddDirtyRect(nullptr);
  EXPECT_TRUE(SameRect(c->dirty, RECT{0, 0, 100, 50}));
}

TEST_F(CanvasTest, BlitClipsAndHonoursTheOrigin) {
  for (bool mmx : {false, true}) {
    CanvasMmxInUse = mmx;
    CanvasPtr dst = Make(16, 16, 16), src = Make(16, 8, 8);
    Pattern16(*src, 3);
    // Wholly outside the clip: 1, nothing drawn, dirty as it was.
    EXPECT_EQ(dst->Blit(20, 20, src.get(), nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(SameRect(dst->dirty, RECT{0, 0, 0, 0}));
    // Partly outside: the visible part only, dirty = clipped destination.
    EXPECT_EQ(dst->Blit(12, -2, src.get(), nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(SameRect(dst->dirty, RECT{12, 0, 16, 6}));
    EXPECT_EQ(Get16(*dst, 12, 0), Get16(*src, 0, 2));
    EXPECT_EQ(Get16(*dst, 15, 5), Get16(*src, 3, 7));
    // With an origin: drawn shifted, dirty without the origin.
    dst->dirty = RECT{0, 0, 0, 0};
    dst->origin_x = 2;
    dst->origin_y = 3;
    RECT sr{1, 1, 3, 3};
    EXPECT_EQ(dst->Blit(0, 0, src.get(), &sr, nullptr, nullptr), 1);
    EXPECT_EQ(Get16(*dst, 2, 3), Get16(*src, 1, 1));
    EXPECT_EQ(Get16(*dst, 3, 4), Get16(*src, 2, 2));
    EXPECT_TRUE(SameRect(dst->dirty, RECT{0, 0, 2, 2}));
    // An origin that pushes the destination past the canvas never writes outside it.
    dst->origin_x = 14;
    EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Get16(*dst, 15, 3), Get16(*src, 1, 0));
    // A source rectangle past the source canvas is cut to it.
    dst->origin_x = dst->origin_y = 0;
    RECT big{-4, -4, 100, 100};
    EXPECT_EQ(dst->Blit(0, 0, src.get(), &big, nullptr, nullptr), 1);
    EXPECT_EQ(Get16(*dst, 4, 4), Get16(*src, 0, 0));
    // A caller's clip beyond the canvas is held to the canvas.
    RECT wide{-100, -100, 100, 100};
    EXPECT_EQ(dst->Blit(-4, -4, src.get(), nullptr, &wide, nullptr), 1);
    EXPECT_EQ(Get16(*dst, 0, 0), Get16(*src, 4, 4));
  }
}

TEST_F(CanvasTest, BlitRefusals) {
  CanvasPtr d16 = Make(16, 8, 8), d32 = Make(32, 8, 8), s16 = Make(16, 4, 4), s32 = Make(32, 4, 4);
  EXPECT_EQ(d16->Blit(0, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(d16->Blit(0, 0, s32.get(), nullptr, nullptr, nullptr), 0);  // depth mismatch
  BlitParams p;
  p.flags = 14;  // no op 14 at 16 bits
  EXPECT_EQ(d16->Blit(0, 0, s16.get(), nullptr, nullptr, &p), 0);
  p.flags = 7;  // no op 7 at 32 bits
  EXPECT_EQ(d32->Blit(0, 0, s32.get(), nullptr, nullptr, &p), 0);
  CanvasMmxInUse = true;
  EXPECT_EQ(d32->Blit(0, 0, s32.get(), nullptr, nullptr, &p), 0);
  CanvasMmxInUse = false;
  p.flags = kRopHardWipe;  // a wipe needs its mask canvas, big enough
  EXPECT_EQ(d16->Blit(0, 0, s16.get(), nullptr, nullptr, &p), 0);
  CanvasPtr small = Make(16, 2, 2);
  p.mask = small.get();
  EXPECT_EQ(d16->Blit(0, 0, s16.get(), nullptr, nullptr, &p), 0);
  p.mask = s32.get();
  EXPECT_EQ(d16->Blit(0, 0, s16.get(), nullptr, nullptr, &p), 0);
}

// Flag 0x20000 becomes the inversion words and the colour mask gets bit 15: a hard wipe at
// progress 16 shows the source where the (inverted) mask is below 16.
TEST_F(CanvasTest, SixteenBitWorkingCopyOfTheParameters) {
  for (bool mmx : {false, true}) {
    CanvasMmxInUse = mmx;
    CanvasPtr dst = Make(16, 2, 1), src = Make(16, 2, 1), mask = Make(16, 2, 1);
    Set16(*src, 0, 0, 0x1111);
    Set16(*src, 1, 0, 0x2222);
    Set16(*mask, 0, 0, 0);   // inverted: 31, not below 16
    Set16(*mask, 1, 0, 31);  // inverted: 0
    BlitParams p;
    p.flags = 0x20000 | 0x30 | kRopHardWipe;
    p.level = 16;
    p.mask = mask.get();
    const BlitParams before = p;
    EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, &p), 1);
    EXPECT_EQ(Get16(*dst, 0, 0), 0x8000);  // destination colour, rule 3 flips bit 15
    EXPECT_EQ(Get16(*dst, 1, 0), 0xA222);
    EXPECT_EQ(p.flags, before.flags);  // the caller's record is not changed
    // And with the colour mask 0x7FFF the canvas's bit 15 keeps the source's flag.
    BlitParams q;
    q.flags = kRopAnd;
    q.colour_mask = 0x7FFF;
    Set16(*src, 0, 0, 0x9234);
    EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, &q), 1);
    EXPECT_EQ(Get16(*dst, 0, 0), 0x9234);
  }
}

TEST_F(CanvasTest, ThirtyTwoBitAlphaShortcuts) {
  CanvasPtr dst = Make(32, 2, 1), src = Make(32, 2, 1);
  Set32(*src, 0, 0, 0x40102030);
  Set32(*src, 1, 0, 0x40102030);
  BlitParams p;
  p.flags = kRopAlpha;
  p.level = 0;
  Set32(*dst, 0, 0, 0x00AABBCC);
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, &p), 1);
  EXPECT_EQ(Get32(*dst, 0, 0), 0x00AABBCCu);  // nothing drawn
  EXPECT_TRUE(SameRect(dst->dirty, RECT{0, 0, 0, 0}));
  p.flags = kRopAlpha | rop_flags::kNoAlphaShortcut;
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, &p), 1);
  EXPECT_EQ(Get32(*dst, 0, 0), 0x40AABBCCu);  // the alpha kernel ran: colour kept, A by rule 0
  p.flags = kRopAlpha;
  p.level = 256;
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, &p), 1);
  EXPECT_EQ(Get32(*dst, 1, 0), 0x40102030u);
}

// Width 7 with MMX: the MMX kernel on 6 columns, the plain kernel on the 7th.
TEST_F(CanvasTest, ThirtyTwoBitMmxSplitsOffTheOddColumn) {
  CanvasPtr dst = Make(32, 7, 3), src = Make(32, 7, 3);
  Pattern32(*dst, 5);
  Pattern32(*src, 6);
  CanvasPtr expect(dst->Clone(2, nullptr));
  BlitParams p;
  p.flags = 0x10000 | 0x10 | kRopAlpha;
  p.level = 77;
  BlitParams work = p;
  work.colour_mask = 0xFFFFFFFFu;
  RasterOps32Mmx[p.flags & 0xFF](expect->PixelAddress(0, 0), src->PixelAddress(0, 0), nullptr, 6,
                                 &work, expect->GetPitch(), src->GetPitch(), 0, 3);
  RasterOps32[p.flags & 0xFF](expect->PixelAddress(6, 0), src->PixelAddress(6, 0), nullptr, 1,
                              &work, expect->GetPitch(), src->GetPitch(), 0, 3);
  CanvasMmxInUse = true;
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, &p), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(Get32(*dst, x, y), Get32(*expect, x, y)) << x << "," << y;
}

TEST_F(CanvasTest, ThirtyTwoBitColourMaskOnlyWithKeyModeFour) {
  CanvasPtr dst = Make(32, 2, 1), src = Make(32, 2, 1);
  Set32(*src, 0, 0, 0x00123456);
  BlitParams p;
  p.colour_mask = 0x000000FF;  // ignored without 0x40000
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, &p), 1);
  EXPECT_EQ(Get32(*dst, 0, 0), 0x00123456u);
  p.flags = 0x40000;
  EXPECT_EQ(dst->Blit(0, 0, src.get(), nullptr, nullptr, &p), 1);
  EXPECT_EQ(Get32(*dst, 0, 0), 0x00000056u);
}

TEST_F(CanvasTest, FillsAndOpacityClipToTheCanvas) {
  for (bool mmx : {false, true}) {
    CanvasMmxInUse = mmx;
    CanvasPtr c = Make(16, 9, 4);
    RECT r{-3, 1, 50, 3};
    EXPECT_EQ(c->FillRect(&r, 0x1234, 0), 1);
    EXPECT_EQ(Get16(*c, 0, 1), 0x9234);  // opacity 0: bit 15 set
    EXPECT_EQ(Get16(*c, 8, 2), 0x9234);
    EXPECT_EQ(Get16(*c, 0, 0), 0);
    EXPECT_TRUE(SameRect(c->dirty, RECT{0, 1, 9, 3}));
    EXPECT_EQ(c->FillBox(2, 0, 3, 1, 0xFFFF, 0x100), 1);  // low byte 0: transparent
    EXPECT_EQ(Get16(*c, 2, 0), 0xFFFF);
    EXPECT_EQ(c->FillBox(2, 0, 3, 1, 0xFFFF, 1), 1);
    EXPECT_EQ(Get16(*c, 4, 0), 0x7FFF);
    EXPECT_EQ(Get16(*c, 5, 0), 0);
    RECT empty{5, 5, 2, 2};
    EXPECT_EQ(c->FillRect(&empty, 0, 255), 1);
    EXPECT_EQ(c->SetOpacity(nullptr, 0), 1);
    EXPECT_EQ(Get16(*c, 5, 0), 0x8000);
    EXPECT_EQ(c->SetOpacity(nullptr, 255), 1);
    EXPECT_EQ(Get16(*c, 0, 1), 0x1234);

    CanvasPtr d = Make(32, 5, 2);
    EXPECT_EQ(d->FillRect(nullptr, 0xFF123456, 0x40), 1);
    EXPECT_EQ(Get32(*d, 4, 1), 0xBF123456u);
    RECT one{4, 0, 9, 1};
    EXPECT_EQ(d->SetOpacity(&one, 255), 1);
    EXPECT_EQ(Get32(*d, 4, 0), 0x00123456u);
    EXPECT_EQ(Get32(*d, 3, 0), 0xBF123456u);
    EXPECT_EQ(Get32(*d, 4, 1), 0xBF123456u);
  }
}

TEST_F(CanvasTest, BlitFrameSubtractsTheHotSpot) {
  CanvasPtr dst = Make(16, 16, 16), src = Make(16, 16, 16);
  Pattern16(*src, 9);
  SpriteSource f;
  f.hot_x = 2;
  f.hot_y = 3;
  f.rect = RECT{4, 4, 8, 8};
  EXPECT_EQ(dst->BlitFrame(10, 10, src.get(), &f, nullptr, nullptr), 1);
  EXPECT_EQ(Get16(*dst, 8, 7), Get16(*src, 4, 4));
  EXPECT_EQ(dst->BlitFrame(10, 10, src.get(), nullptr, nullptr, nullptr), 0);
}

TEST(CanvasMmxFlagsTest, DetectionAndTheSwitch) {
  const bool saved_available = CanvasMmxAvailable, saved_use = CanvasMmxInUse;
  {
    platform::ScopedProcessorFake none;
    DetectCanvasMmx();
    EXPECT_FALSE(CanvasMmxAvailable);
    SetMmxEnabled(true);  // not available: stays off
    EXPECT_FALSE(CanvasMmxInUse);
  }
  {
    platform::ScopedProcessorFake mmx({true, true, false});
    InitPixelOps();
    EXPECT_TRUE(CanvasMmxAvailable);
    EXPECT_TRUE(CanvasMmxInUse);
    SetMmxEnabled(false);  // the -M switch
    EXPECT_FALSE(CanvasMmxInUse);
    EXPECT_TRUE(CanvasMmxAvailable);
  }
  CanvasMmxAvailable = saved_available;
  CanvasMmxInUse = saved_use;
}

}  // namespace
