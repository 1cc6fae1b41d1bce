// The pixel operations of the 32-bit table, in both forms: the lerp, the blend modes, fills,
// masks, layer composites, copies and stretches, and a random comparison of the two forms.
#include "graphics/dib/dib_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_rows.h"
#include "graphics/dib/graphics_env.h"

namespace {

uint32_t Px(int b, int g, int r, int a) {
  return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(a) << 24;
}
int B(uint32_t p) {
  return p & 0xFF;
}
int A(uint32_t p) {
  return p >> 24;
}

int FloorDiv256(int v) {
  return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

// Runs each test once with the portable rows and once with the MMX rows.
class DibOpsForm : public ::testing::TestWithParam<int> {
 protected:
  DibOpsForm() : flags_(GetParam(), 0) {}
  bool Mmx() const { return GetParam() != 0; }
  ScopedGraphicsFlags flags_;
};

INSTANTIATE_TEST_SUITE_P(Forms, DibOpsForm, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Mmx" : "Portable"; });

std::unique_ptr<DibImage> Image(int depth, int w, int h) {
  auto image = std::make_unique<DibImage>(depth);
  EXPECT_EQ(image->Create(w, h), 1);
  return image;
}

// d toward t by weight w, for every d and w of one channel and every t, through the mask
// colour operation (weight = ProductTable[255][mask byte] = mask byte).
TEST_P(DibOpsForm, LerpIsExactFloorOverOneChannel) {
  auto dst = Image(32, 256, 256);
  auto mask = Image(8, 256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) mask->Pixel8(x, y) = static_cast<uint8_t>(y);
  }
  DibBlendParams p;
  p.flags = 0xC0 | 0x800;
  int bad = 0;
  for (int t = 0; t < 256; t += (t < 8 || t > 247) ? 1 : 7) {
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) dst->Pixel32(x, y) = Px(x, 0, 0, 0x5A);
    }
    p.colour = Px(t, 0, 0, 255);
    ASSERT_EQ(dst->Blit(nullptr, mask.get(), nullptr, &p), 1);
    for (int w = 0; w < 256; ++w) {
      const int m = w == 0 ? 0 : w + 1;
      for (int d = 0; d < 256; ++d) {
        const uint32_t got = dst->Pixel32(d, w);
        const int want = d + FloorDiv256((t - d) * m);
        if (B(got) != want || A(got) != 0x5A) ++bad;
      }
    }
  }
  EXPECT_EQ(bad, 0);
  // The two examples of the rule.
  EXPECT_EQ(0 + FloorDiv256((255 - 0) * 129), 128);
  EXPECT_EQ(255 + FloorDiv256((0 - 255) * 129), 126);
}

struct ModeCase {
  int mode, d, s, w;
  int portable, mmx;
};

TEST_P(DibOpsForm, BlendModeExamples) {
  const ModeCase cases[] = {
      {0, 0, 255, 128, 128, 128},   {0, 0, 255, 1, 1, 1},         {0, 0, 255, 255, 255, 255},
      {0, 255, 0, 128, 126, 126},   {0, 255, 0, 1, 253, 253},     {1, 200, 100, 255, 255, 255},
      {1, 200, 100, 128, 250, 250}, {2, 50, 100, 255, 0, 0},      {2, 200, 100, 128, 150, 150},
      {3, 255, 128, 255, 128, 127}, {3, 255, 255, 255, 255, 255}, {3, 100, 255, 255, 100, 99},
      {3, 128, 255, 255, 128, 127}, {3, 129, 255, 255, 129, 129}, {3, 1, 255, 255, 1, 0},
      {4, 127, 0, 255, 127, 128},   {4, 200, 0, 255, 200, 201},   {4, 254, 0, 255, 254, 255},
      {4, 255, 0, 255, 255, 255},   {4, 126, 0, 255, 126, 126},   {5, 100, 200, 255, 200, 200},
      {5, 200, 100, 255, 200, 200}, {6, 100, 200, 255, 100, 100}, {6, 100, 200, 128, 100, 100},
      {5, 0, 255, 128, 128, 128},
  };
  // Through the colour fill (weight = colour A) and the mask (weight = mask byte), over
  // 5 pixels so that the MMX rows take both their block and their single-pixel paths.
  for (const ModeCase& c : cases) {
    for (int via_mask = 0; via_mask < 2; ++via_mask) {
      auto dst = Image(32, 5, 1);
      auto mask = Image(8, 5, 1);
      for (int x = 0; x < 5; ++x) {
        dst->Pixel32(x, 0) = Px(c.d, c.d, c.d, 0x33);
        mask->Pixel8(x, 0) = static_cast<uint8_t>(c.w);
      }
      DibBlendParams p;
      p.flags = 0xC0 | 0x10000 | static_cast<uint32_t>(c.mode) | (via_mask ? 0x800 : 0);
      p.colour = via_mask ? Px(c.s, c.s, c.s, 255) : Px(c.s, c.s, c.s, c.w);
      ASSERT_EQ(dst->Blit(nullptr, via_mask ? mask.get() : nullptr, nullptr, &p), 1);
      const int want = Mmx() ? c.mmx : c.portable;
      for (int x = 0; x < 5; ++x) {
        const uint32_t got = dst->Pixel32(x, 0);
        EXPECT_EQ(got, Px(want, want, want, 0x33))
            << "mode " << c.mode << " d " << c.d << " s " << c.s << " w " << c.w << " mask "
            << via_mask << " x " << x;
      }
    }
  }
}

TEST_P(DibOpsForm, MultiplyAndScreenAtFullSourceForEveryD) {
  for (int d = 0; d < 256; ++d) {
    auto dst = Image(32, 3, 2);
    dst->FillRect(nullptr, Px(d, d, d, 255));
    DibBlendParams p;
    p.flags = 0xC0 | 0x10000 | 3;
    p.colour = Px(255, 255, 255, 255);
    RECT top{0, 0, 3, 1}, bottom{0, 1, 3, 2};
    ASSERT_EQ(dst->Blit(&top, nullptr, nullptr, &p), 1);
    p.flags = 0xC0 | 0x10000 | 4;
    p.colour = Px(0, 0, 0, 255);
    ASSERT_EQ(dst->Blit(&bottom, nullptr, nullptr, &p), 1);
    const int mul = Mmx() && d >= 1 && d <= 128 ? d - 1 : d;
    const int scr = Mmx() && d >= 127 && d <= 254 ? d + 1 : d;
    EXPECT_EQ(B(dst->Pixel32(2, 0)), mul) << d;
    EXPECT_EQ(B(dst->Pixel32(2, 1)), scr) << d;
  }
}

TEST_P(DibOpsForm, ColourFillShortcutsAndRefusals) {
  auto dst = Image(32, 6, 2);
  dst->FillRect(nullptr, Px(255, 255, 255, 0x40));
  DibBlendParams p;
  p.flags = 0xC0;
  p.colour = 0;
  EXPECT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 1);  // transparent colour: nothing
  EXPECT_EQ(dst->Pixel32(0, 0), Px(255, 255, 255, 0x40));
  p.colour = Px(0, 0, 0, 128);
  EXPECT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 1);
  EXPECT_EQ(dst->Pixel32(5, 1), Px(126, 126, 126, 0x40));
  p.colour = Px(1, 2, 3, 255);
  p.flags = 0xC0 | 0x10000;
  EXPECT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 1);
  EXPECT_EQ(dst->Pixel32(3, 0), Px(1, 2, 3, 0x40));  // blended: A kept
  p.flags = 0xC0;
  EXPECT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 1);
  EXPECT_EQ(dst->Pixel32(3, 0), Px(1, 2, 3, 255));  // the fill hand-over writes A
  p.flags = 0xC0 | 7;
  EXPECT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 0);  // mode 7 is no mode
  p.flags = 0xC0 | 0x20 | 1;
  EXPECT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 0);  // layer forms have mode 0 only
}

TEST_P(DibOpsForm, FillWritesEveryPixelOfTheRectangleOnly) {
  // Every start offset and width around the block sizes of the MMX row.
  auto dst = Image(32, 80, 3);
  for (int left = 0; left < 4; ++left) {
    for (int width = 0; width <= 70; ++width) {
      dst->FillRect(nullptr, 0x11111111);
      RECT r{left, 1, left + width, 2};
      ASSERT_EQ(dst->FillRect(&r, 0), 1);
      for (int x = 0; x < 80; ++x) {
        const uint32_t want = x >= left && x < left + width ? 0u : 0x11111111u;
        ASSERT_EQ(dst->Pixel32(x, 1), want) << left << " " << width << " " << x;
        ASSERT_EQ(dst->Pixel32(x, 0), 0x11111111u);
        ASSERT_EQ(dst->Pixel32(x, 2), 0x11111111u);
      }
    }
  }
}

TEST_P(DibOpsForm, ChannelFill) {
  auto dst = Image(32, 5, 1);
  dst->FillRect(nullptr, 0x11223344);
  DibBlendParams p;
  p.flags = 0xC0 | 0x200;
  p.colour = 0xAABBCCDD;
  p.channel_mask = 0xFF000000;
  EXPECT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 1);
  EXPECT_EQ(dst->Pixel32(4, 0), 0xAA223344u);
  p.channel_mask = 0xFFFFFFFF;
  EXPECT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 1);
  EXPECT_EQ(dst->Pixel32(4, 0), 0xAABBCCDDu);
}

TEST_P(DibOpsForm, MaskColourEnds) {
  auto dst = Image(32, 5, 1);
  auto mask = Image(8, 5, 1);
  dst->FillRect(nullptr, Px(10, 20, 30, 40));
  mask->Pixel8(0, 0) = 0;
  for (int x = 1; x < 5; ++x) mask->Pixel8(x, 0) = 255;
  DibBlendParams p;
  p.flags = 0xC0 | 0x800;
  p.colour = Px(200, 100, 50, 255);
  EXPECT_EQ(dst->Blit(nullptr, mask.get(), nullptr, &p), 1);
  EXPECT_EQ(dst->Pixel32(0, 0), Px(10, 20, 30, 40));
  EXPECT_EQ(dst->Pixel32(4, 0), Px(200, 100, 50, 40));
  auto wrong = Image(32, 5, 1);
  EXPECT_EQ(dst->Blit(nullptr, wrong.get(), nullptr, &p), 0);  // a 32-bit mask
  p.flags = 0x8E0;
  EXPECT_EQ(dst->Blit(nullptr, wrong.get(), nullptr, &p), 0);
  RECT small{0, 0, 4, 1};
  EXPECT_EQ(dst->Blit(nullptr, mask.get(), &small, &p), 0);  // different sizes
}

struct LayerCase {
  int dst_a, mask, colour_a;
  uint32_t want;  // with destination colour (0, 0, 0) and colour (200, 100, 50)
};

TEST_P(DibOpsForm, LayerMaskColourComposites) {
  const LayerCase cases[] = {
      {0, 255, 255, Px(200, 100, 50, 255)},
      {0, 128, 255, Px(200, 100, 50, 128)},
      {0, 0, 255, Px(200, 100, 50, 0)},  // takes the colour, keeps A = 0
      // Opaque destination: A stays, colour by 128 (multiplier 129).
      {255, 128, 255, Px(100, 50, 25, 255)},
      // A = 128 under 128: A = 191, source weight 170 (multiplier 171).
      {128, 128, 255, Px(133, 66, 33, 191)},
      {128, 255, 128, Px(133, 66, 33, 191)},
      {77, 0, 255, Px(0, 0, 0, 77)},  // nothing arrives
  };
  for (const LayerCase& c : cases) {
    auto dst = Image(32, 7, 2);
    auto mask = Image(8, 7, 2);
    dst->FillRect(nullptr, Px(0, 0, 0, c.dst_a));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 7; ++x) mask->Pixel8(x, y) = static_cast<uint8_t>(c.mask);
    }
    DibBlendParams p;
    p.flags = 0x8E0;
    p.colour = Px(200, 100, 50, c.colour_a);
    ASSERT_EQ(dst->Blit(nullptr, mask.get(), nullptr, &p), 1);
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(dst->Pixel32(x, 1), c.want) << c.dst_a << " " << c.mask << " " << x;
    }
  }
}

TEST_P(DibOpsForm, LayerColourFillComposites) {
  const LayerCase cases[] = {
      {0, 0, 128, Px(200, 100, 50, 128)},
      {128, 0, 128, Px(133, 66, 33, 191)},
      {255, 0, 128, Px(100, 50, 25, 255)},
  };
  for (const LayerCase& c : cases) {
    auto dst = Image(32, 5, 1);
    dst->FillRect(nullptr, Px(0, 0, 0, c.dst_a));
    DibBlendParams p;
    p.flags = 0xE0;
    p.colour = Px(200, 100, 50, c.colour_a);
    ASSERT_EQ(dst->Blit(nullptr, nullptr, nullptr, &p), 1);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst->Pixel32(x, 0), c.want) << c.dst_a << " " << x;
  }
}

// --- copies ---------------------------------------------------------------------------------

// Each pixel carries its own coordinates: B, G = x (low, high), R, A = y (low, high).
std::unique_ptr<DibImage> Coordinates(int w, int h) {
  auto image = Image(32, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image->Pixel32(x, y) = Px(x & 0xFF, x >> 8, y & 0xFF, y >> 8);
  }
  return image;
}
int XOf(uint32_t p) {
  return static_cast<int>(p & 0xFFFF);
}
int YOf(uint32_t p) {
  return static_cast<int>(p >> 16);
}

TEST_P(DibOpsForm, ThumbnailWalksTheSourceColumns) {
  auto src = Coordinates(800, 600);
  auto dst = Image(32, 140, 105);
  RECT r{0, 0, 140, 105};
  ASSERT_EQ(dst->Blit(&r, src.get(), nullptr, nullptr), 1);
  const int cols[][2] = {{0, 0},  {1, 5},  {2, 11},    {3, 17},    {4, 22},
                         {5, 28}, {7, 39}, {137, 782}, {138, 788}, {139, 794}};
  for (const auto& c : cols) {
    EXPECT_EQ(XOf(dst->Pixel32(c[0], 0)), c[1]) << c[0];
    EXPECT_EQ(YOf(dst->Pixel32(0, c[0] < 105 ? c[0] : 0)), c[0] < 105 ? c[1] : 0);
  }
  const int rows[][2] = {{102, 582}, {103, 588}, {104, 594}};
  for (const auto& c : rows) EXPECT_EQ(YOf(dst->Pixel32(0, c[0])), c[1]);
}

TEST(DibStretch, BilinearDecisionAndWalk) {
  auto src = Image(32, 100, 100);
  struct Case {
    int src_w, dst_w;
    int bilinear;
  };
  for (const Case& c :
       {Case{100, 40, 0}, Case{100, 50, 0}, Case{100, 51, 1}, Case{1, 200, 0}, Case{100, 200, 1}}) {
    auto dst = Image(32, 200, 200);
    RECT d{0, 0, c.dst_w, 100}, s{0, 0, c.src_w, 100};
    StretchSteps st;
    int bilinear = 1;
    ASSERT_EQ(PrepareStretchClip(dst.get(), &st, &d, src.get(), &s, &bilinear), 1);
    EXPECT_EQ(bilinear, c.bilinear) << c.src_w << " -> " << c.dst_w;
  }
  // Doubling uses 99 pixels of source: (column, fx) of the first samples, and the last.
  auto dst = Image(32, 200, 200);
  RECT d{0, 0, 200, 200}, s{0, 0, 100, 100};
  StretchSteps st;
  int bilinear = 1;
  ASSERT_EQ(PrepareStretchClip(dst.get(), &st, &d, src.get(), &s, &bilinear), 1);
  ASSERT_EQ(bilinear, 1);
  const int pairs[][2] = {{0, 0}, {0, 126}, {0, 253}, {1, 124}, {1, 250}, {2, 121}};
  for (int i = 0; i < 6; ++i) {
    const uint64_t pos = st.x_fraction + i * st.x_step;
    EXPECT_EQ(static_cast<int>(pos >> 32), pairs[i][0]) << i;
    EXPECT_EQ(static_cast<int>((pos >> 24) & 0xFF), pairs[i][1]) << i;
  }
  EXPECT_EQ(static_cast<int>((st.x_fraction + 199 * st.x_step) >> 32), 98);
  EXPECT_EQ(d.right, 200);
}

TEST_P(DibOpsForm, BilinearCopyInterpolates) {
  // A horizontal ramp doubled: every sample lies between its two source pixels.
  auto src = Image(32, 4, 2);
  for (int x = 0; x < 4; ++x) {
    src->Pixel32(x, 0) = src->Pixel32(x, 1) = Px(x * 80, 0, 0, 255);
  }
  auto dst = Image(32, 8, 4);
  DibBlendParams p;
  p.flags = 0x2000 | 0x10;
  p.opacity = 255;
  RECT d{0, 0, 8, 4};
  RECT s{0, 0, 4, 2};
  ASSERT_EQ(DibOps32.Copy(dst.get(), &d, src.get(), &s, &p), 1);
  EXPECT_EQ(dst->Pixel32(0, 0), Px(0, 0, 0, 255));
  // 3 pixels of source over 8: step 3/8; sample 1 at 0.375 -> fx 96 -> 80 * 96 / 256 = 30.
  EXPECT_EQ(B(dst->Pixel32(1, 0)), 30);
  EXPECT_EQ(B(dst->Pixel32(7, 3)), 80 * 2 + (80 * 160 >> 8));
}

TEST_P(DibOpsForm, BilinearAtATransparentEdge) {
  auto src = Image(32, 2, 2);
  src->Pixel32(0, 0) = src->Pixel32(0, 1) = Px(0, 0, 255, 255);  // opaque red
  src->Pixel32(1, 0) = src->Pixel32(1, 1) = 0;                   // transparent black
  auto dst = Image(32, 4, 4);
  DibBlendParams p;
  p.flags = 0x2000 | 0x10;
  p.opacity = 255;
  // 2 x 2 doubled to 4 x 4 uses one pixel of source: sample 2 lies half way.
  RECT d{0, 0, 4, 4}, s{0, 0, 2, 2};
  ASSERT_EQ(DibOps32.Copy(dst.get(), &d, src.get(), &s, &p), 1);
  const uint32_t half = dst->Pixel32(2, 0);
  EXPECT_EQ(A(half), 127);
  if (Mmx()) {
    EXPECT_EQ(half & 0x00FFFFFF, Px(0, 0, 127, 0));  // darkened toward black
  } else {
    EXPECT_EQ(half & 0x00FFFFFF, Px(0, 0, 255, 0));  // pure red
  }
}

TEST_P(DibOpsForm, MirroredCopyAndItsClip) {
  auto src = Image(32, 3, 1);
  for (int x = 0; x < 3; ++x) src->Pixel32(x, 0) = static_cast<uint32_t>(x + 1);
  auto dst = Image(32, 3, 1);
  DibBlendParams p;
  p.flags = 0x4000 | 0x10;  // the opacity blit at 255 hands over to the copy; call it directly
  RECT d{0, 0, 3, 1}, s{3, 0, 0, 1};
  ASSERT_EQ(DibOps32.Copy(dst.get(), &d, src.get(), &s, &p), 1);
  EXPECT_EQ(dst->Pixel32(0, 0), 3u);
  EXPECT_EQ(dst->Pixel32(1, 0), 2u);
  EXPECT_EQ(dst->Pixel32(2, 0), 1u);
  dst->FillRect(nullptr, 0);
  RECT d2{-1, 0, 2, 1};
  ASSERT_EQ(DibOps32.Copy(dst.get(), &d2, src.get(), &s, &p), 1);
  EXPECT_EQ(dst->Pixel32(0, 0), 2u);
  EXPECT_EQ(dst->Pixel32(1, 0), 1u);
  EXPECT_EQ(dst->Pixel32(2, 0), 0u);
  // A scaled blit ignores the mirror.
  auto wide = Image(32, 6, 1);
  RECT d3{0, 0, 6, 1};
  ASSERT_EQ(DibOps32.Copy(wide.get(), &d3, src.get(), &s, &p), 1);
  EXPECT_EQ(wide->Pixel32(0, 0), 1u);
  EXPECT_EQ(wide->Pixel32(5, 0), 3u);
}

TEST_P(DibOpsForm, CopyWritesTheSourceAlpha) {
  auto src = Image(32, 5, 1);
  auto dst = Image(32, 5, 1);
  dst->FillRect(nullptr, 0xFFFFFFFF);
  src->Pixel32(2, 0) = 0x00123456;
  ASSERT_EQ(dst->BlitAt(0, 0, src.get(), nullptr, nullptr), 1);
  EXPECT_EQ(dst->Pixel32(2, 0), 0x00123456u);
  EXPECT_EQ(dst->Pixel32(0, 0), 0u);
}

TEST_P(DibOpsForm, EightBitSourcesGoThroughTheColourTable) {
  auto src = Image(8, 7, 2);
  for (int x = 0; x < 7; ++x) src->Pixel8(x, 1) = static_cast<uint8_t>(x * 30);
  src->ColourTable()[60].rgbReserved = 9;
  auto dst = Image(32, 7, 2);
  ASSERT_EQ(dst->BlitAt(0, 0, src.get(), nullptr, nullptr), 1);
  EXPECT_EQ(dst->Pixel32(1, 1), Px(30, 30, 30, 0));
  EXPECT_EQ(dst->Pixel32(2, 1), Px(60, 60, 60, 9));
  EXPECT_EQ(dst->Pixel32(6, 1), Px(180, 180, 180, 0));
  // Mirrored, and through the channel row.
  RECT d{0, 0, 7, 2}, s{7, 0, 0, 2};
  ASSERT_EQ(DibOps32.Copy(dst.get(), &d, src.get(), &s, nullptr), 1);
  EXPECT_EQ(dst->Pixel32(0, 1), Px(180, 180, 180, 0));
  dst->FillRect(nullptr, 0xFFFFFFFF);
  DibBlendParams p;
  p.flags = 0x200;
  p.channel_mask = 0x000000FF;
  ASSERT_EQ(dst->BlitAt(0, 0, src.get(), nullptr, &p), 1);
  EXPECT_EQ(dst->Pixel32(1, 1), 0xFFFFFF1Eu);
}

TEST_P(DibOpsForm, ChannelCopyMasks) {
  struct Case {
    uint32_t mask, want;
  };
  for (const Case& c :
       {Case{0xFF000000, 0xAA223344}, Case{0x00FFFFFF, 0x11BBCCDD}, Case{0xFFFFFFFF, 0xAABBCCDD}}) {
    auto src = Image(32, 5, 1);
    auto dst = Image(32, 5, 1);
    src->FillRect(nullptr, 0xAABBCCDD);
    dst->FillRect(nullptr, 0x11223344);
    DibBlendParams p;
    p.flags = 0x200;
    p.channel_mask = c.mask;
    ASSERT_EQ(dst->BlitAt(0, 0, src.get(), nullptr, &p), 1);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst->Pixel32(x, 0), c.want) << std::hex << c.mask;
  }
  auto src = Image(32, 5, 1);
  auto dst = Image(32, 5, 1);
  DibBlendParams p;
  p.flags = 0x200;
  RECT d{0, 0, 4, 1};
  EXPECT_EQ(dst->Blit(&d, src.get(), nullptr, &p), 0);  // sizes differ
}

// An image copied onto itself behaves as if the source had been read first.
TEST_P(DibOpsForm, OverlappingCopiesOntoItself) {
  struct Case {
    int dx, dy;
    uint32_t flags;
  };
  const Case cases[] = {{1, 1, 0},  {-1, -1, 0},    {0, 2, 0},      {3, 0, 0},     {-2, 0, 0},
                        {0, -1, 0}, {1, 0, 0x4010}, {0, 1, 0x8010}, {1, 1, 0xC010}};
  for (const Case& c : cases) {
    auto image = Coordinates(16, 12);
    auto before = Coordinates(16, 12);
    RECT s{2, 2, 12, 10};
    RECT d{2 + c.dx, 2 + c.dy, 12 + c.dx, 10 + c.dy};
    RECT s_call = s;
    if (c.flags & 0x4000) std::swap(s_call.left, s_call.right);
    if (c.flags & 0x8000) std::swap(s_call.top, s_call.bottom);
    DibBlendParams p;
    p.flags = c.flags;
    ASSERT_EQ(DibOps32.Copy(image.get(), &d, image.get(), &s_call, &p), 1);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) {
        const int sx = (c.flags & 0x4000) ? 11 - x : 2 + x;
        const int sy = (c.flags & 0x8000) ? 9 - y : 2 + y;
        ASSERT_EQ(image->Pixel32(d.left + x, d.top + y), before->Pixel32(sx, sy))
            << c.dx << "," << c.dy << " flags " << std::hex << c.flags << " at " << x << "," << y;
      }
    }
  }
}

// --- the two forms side by side -------------------------------------------------------------

void RandomFill(DibImage& image, std::mt19937& rng, bool alpha_extremes) {
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.Depth() == 8) {
        image.Pixel8(x, y) = static_cast<uint8_t>(rng());
      } else {
        uint32_t v = rng();
        if (alpha_extremes && (v & 3) == 0) v &= 0x00FFFFFF;
        if (alpha_extremes && (v & 3) == 1) v |= 0xFF000000;
        image.Pixel32(x, y) = v;
      }
    }
  }
}

TEST(DibOpsForms, RandomComparison) {
  std::mt19937 rng(12345);
  struct Op {
    const char* name;
    uint32_t flags;
    int source_depth;  // 0: none
    bool scaled;
    int tolerance;  // per colour channel; A must always agree
  };
  const Op ops[] = {
      {"fill", 0xC0 | 0x10000, 0, false, 0},  // colour A from the random colour
      {"colour add", 0xC0 | 0x10000 | 1, 0, false, 0},
      {"colour subtract", 0xC0 | 0x10000 | 2, 0, false, 0},
      {"colour multiply", 0xC0 | 0x10000 | 3, 0, false, 1},
      {"colour screen", 0xC0 | 0x10000 | 4, 0, false, 1},
      {"colour lighten", 0xC0 | 0x10000 | 5, 0, false, 0},
      {"colour darken", 0xC0 | 0x10000 | 6, 0, false, 0},
      {"mask normal", 0xC0 | 0x800, 8, false, 0},
      {"mask add", 0xC0 | 0x801, 8, false, 0},
      {"mask subtract", 0xC0 | 0x802, 8, false, 0},
      {"mask multiply", 0xC0 | 0x803, 8, false, 1},
      {"mask screen", 0xC0 | 0x804, 8, false, 1},
      {"mask lighten", 0xC0 | 0x805, 8, false, 0},
      {"mask darken", 0xC0 | 0x806, 8, false, 0},
      {"layer colour", 0xE0, 0, false, 0},
      {"layer mask", 0x8E0, 8, false, 0},
      {"channel fill", 0xC0 | 0x200, 0, false, 0},
      {"channel copy", 0x200, 32, false, 0},
      {"channel copy 8", 0x200, 8, false, 0},
      {"nearest", 0, 32, true, 0},
      {"bilinear 8", 0x2000 | 0x10000 | 0x10, 8, true, 0},
  };
  for (const Op& op : ops) {
    for (int round = 0; round < 8; ++round) {
      const int w = 1 + static_cast<int>(rng() % 37), h = 1 + static_cast<int>(rng() % 9);
      auto base = Image(32, w + 4, h + 4);
      RandomFill(*base, rng, true);
      std::unique_ptr<DibImage> src;
      int sw = w, sh = h;
      if (op.scaled) {
        sw = 2 + static_cast<int>(rng() % 20);
        sh = 2 + static_cast<int>(rng() % 6);
      }
      if (op.source_depth) {
        src = Image(op.source_depth, sw, sh);
        RandomFill(*src, rng, true);
      }
      DibBlendParams p;
      p.flags = op.flags;
      p.colour = rng();
      p.channel_mask = rng();
      RECT d{2, 2, 2 + w, 2 + h};
      RECT s{0, 0, sw, sh};
      std::vector<uint32_t> result[2];
      for (int form = 0; form < 2; ++form) {
        ScopedGraphicsFlags flags(form, 0);
        auto dst = Image(32, w + 4, h + 4);
        for (int y = 0; y < h + 4; ++y) {
          for (int x = 0; x < w + 4; ++x) dst->Pixel32(x, y) = base->Pixel32(x, y);
        }
        const int r = op.flags & 0x2000 ? DibOps32.Copy(dst.get(), &d, src.get(), &s, &p)
                                        : dst->Blit(&d, src.get(), src ? &s : nullptr, &p);
        ASSERT_EQ(r, 1) << op.name;
        for (int y = 0; y < h + 4; ++y) {
          for (int x = 0; x < w + 4; ++x) result[form].push_back(dst->Pixel32(x, y));
        }
      }
      for (size_t i = 0; i < result[0].size(); ++i) {
        const uint32_t a = result[0][i], b = result[1][i];
        ASSERT_EQ(a >> 24, b >> 24) << op.name << " pixel " << i;
        for (int shift = 0; shift < 24; shift += 8) {
          const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
          ASSERT_LE(std::abs(ca - cb), op.tolerance) << op.name << " pixel " << i;
        }
      }
    }
  }
}

// The 32-bit bilinear rows agree wherever no neighbour is transparent.
TEST(DibOpsForms, BilinearFormsAgreeOnOpaqueSources) {
  std::mt19937 rng(777);
  for (int round = 0; round < 20; ++round) {
    const int sw = 2 + static_cast<int>(rng() % 30), sh = 2 + static_cast<int>(rng() % 10);
    const int dw = sw / 2 + 1 + static_cast<int>(rng() % 40);
    const int dh = sh / 2 + 1 + static_cast<int>(rng() % 12);
    auto src = Image(32, sw, sh);
    RandomFill(*src, rng, false);
    for (int y = 0; y < sh; ++y) {
      for (int x = 0; x < sw; ++x) src->Pixel32(x, y) |= 0x01000000;
    }
    DibBlendParams p;
    p.flags = 0x2000;
    RECT d{0, 0, dw, dh}, s{0, 0, sw, sh};
    std::vector<uint32_t> out[2];
    for (int form = 0; form < 2; ++form) {
      ScopedGraphicsFlags flags(form, 0);
      auto dst = Image(32, dw, dh);
      ASSERT_EQ(DibOps32.Copy(dst.get(), &d, src.get(), &s, &p), 1);
      for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) out[form].push_back(dst->Pixel32(x, y));
      }
    }
    EXPECT_EQ(out[0], out[1]) << sw << "x" << sh << " -> " << dw << "x" << dh;
  }
}

}  // namespace

namespace {

// Where an operation may write along one axis: the destination span moved by the origin,
// inside the clip; for a same-size operation that reads its source, also only where the source
// span (in either direction) lies inside the source image.
struct Span {
  int64_t lo, hi;
};
Span AllowedSpan(int64_t d_near, int64_t d_far, int64_t origin, int64_t c_near, int64_t c_far,
                 int64_t s_near, int64_t s_far, int64_t s_size, bool source_side) {
  int64_t lo = d_near + origin, hi = d_far + origin;
  if (source_side) {
    if (s_near <= s_far) {
      lo += std::max<int64_t>(0, -s_near);
      hi -= std::max<int64_t>(0, s_far - s_size);
    } else {
      lo += std::max<int64_t>(0, s_near - s_size);
      hi -= std::max<int64_t>(0, -s_far);
    }
  }
  return Span{std::max(lo, c_near), std::min(hi, c_far)};
}

// Checks after an operation that every pixel it changed lies where it may write. `before` is
// the destination's pixels before it; `from` the source rectangle the operation saw (after the
// mirror flags); `reads_source` false for the colour fills, which clip to the destination only.
void ExpectWritesInside(const DibImage& dst, const std::vector<uint32_t>& before, const RECT& d,
                        const DibImage* src, const RECT& from, bool reads_source,
                        const char* what) {
  const int64_t dw = int64_t{d.right} - d.left, dh = int64_t{d.bottom} - d.top;
  const int64_t sw = std::abs(int64_t{from.right} - from.left);
  const int64_t sh = std::abs(int64_t{from.bottom} - from.top);
  const bool source_side = reads_source && src && dw == sw && dh == sh;
  const RECT& c = dst.Clip();
  const Span x = AllowedSpan(d.left, d.right, dst.origin_x, c.left, c.right, from.left, from.right,
                             src ? src->Width() : 0, source_side);
  const Span y = AllowedSpan(d.top, d.bottom, dst.origin_y, c.top, c.bottom, from.top, from.bottom,
                             src ? src->Height() : 0, source_side);
  int outside = 0;
  for (int py = 0; py < dst.Height(); ++py) {
    for (int px = 0; px < dst.Width(); ++px) {
      if (const_cast<DibImage&>(dst).Pixel32(px, py) == before[py * dst.Width() + px]) continue;
      if (px < x.lo || px >= x.hi || py < y.lo || py >= y.hi) ++outside;
    }
  }
  EXPECT_EQ(outside, 0) << what << ": dst (" << d.left << ", " << d.top << ")-(" << d.right << ", "
                        << d.bottom << ") origin " << dst.origin_x << ", " << dst.origin_y
                        << " clip (" << c.left << ", " << c.top << ")-(" << c.right << ", "
                        << c.bottom << ") src (" << from.left << ", " << from.top << ")-("
                        << from.right << ", " << from.bottom << ")";
}

std::vector<uint32_t> Pixels(DibImage& image) {
  std::vector<uint32_t> out;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) out.push_back(image.Pixel32(x, y));
  return out;
}

// The colour fills draw no source; every other flag set here reads it.
bool ReadsSource(uint32_t flags) {
  return (flags & 0xC0) != 0xC0 || (flags & 0x800);
}

// Runs one operation as the clip tests do: a plain or scaled copy straight through the table's
// Copy (which mirrors by the rectangle alone), everything else through Blit (which turns the
// mirror flags into a reversed source rectangle first), and checks where it wrote.
int RunAndCheckWrites(DibImage* dst, const RECT& d, DibImage* src, const RECT& s,
                      const DibBlendParams& p, const char* what) {
  const std::vector<uint32_t> before = Pixels(*dst);
  RECT from = s;
  int r;
  if ((p.flags & ~0xE000u) == 0) {
    r = DibOps32.Copy(dst, &d, src, &s, &p);
  } else {
    r = dst->Blit(&d, src, &s, &p);
    if (p.flags & dib_flags::kMirrorX) std::swap(from.left, from.right);
    if (p.flags & dib_flags::kMirrorY) std::swap(from.top, from.bottom);
  }
  EXPECT_TRUE(r == 0 || r == 1) << what;
  ExpectWritesInside(*dst, before, d, src, from, ReadsSource(p.flags), what);
  return r;
}

// Rectangles from callers may lie anywhere, be mirrored, reversed or far too large; the clip
// keeps every read and write inside the two images (the sanitizer build checks the reads):
// every pixel that changes lies inside the destination's clip and rectangle, and, for a
// same-size operation, where the source rectangle lies inside the source image.
TEST(DibOpsClip, RandomRectanglesStayInsideBothImages) {
  std::mt19937 rng(4242);
  auto coord = [&rng](int range) { return static_cast<int>(rng() % (3 * range)) - range; };
  const uint32_t flag_sets[] = {0,           0x2000,       0x4000, 0x8000, 0xC000 | 0x2000,
                                0x200,       0xC0 | 0x800, 0x8E0,  0xC0,   0xE0,
                                0xC0 | 0x200};
  int written = 0;
  for (int round = 0; round < 20000; ++round) {
    const int dw = 1 + static_cast<int>(rng() % 24), dh = 1 + static_cast<int>(rng() % 12);
    const int sw = 1 + static_cast<int>(rng() % 24), sh = 1 + static_cast<int>(rng() % 12);
    const uint32_t flags = flag_sets[rng() % std::size(flag_sets)];
    const bool mask = (flags & 0x800) && (flags & 0xC0);
    auto dst = Image(32, dw, dh);
    auto src = Image(mask || (rng() & 1) ? 8 : 32, sw, sh);
    RandomFill(*dst, rng, false);
    RandomFill(*src, rng, false);
    // Most rectangles are put in order and half the sources get the destination's size, so
    // that many rounds draw something; the rest stay as they came.
    auto ordered = [&rng](RECT r) {
      if (rng() % 4 != 0) {
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
      }
      return r;
    };
    RECT clip = ordered(RECT{coord(dw), coord(dh), coord(dw), coord(dh)});
    dst->SetClip(&clip);
    dst->origin_x = coord(4);
    dst->origin_y = coord(4);
    RECT d = ordered(RECT{coord(dw), coord(dh), coord(dw), coord(dh)});
    RECT s = ordered(RECT{coord(sw), coord(sh), coord(sw), coord(sh)});
    if (rng() & 1) {
      const int mx = (rng() & 1) ? -1 : 1, my = (rng() & 1) ? -1 : 1;  // mirrored or not
      s.right = s.left + mx * (d.right - d.left);
      s.bottom = s.top + my * (d.bottom - d.top);
    }
    DibBlendParams p;
    p.flags = flags;
    p.colour = rng();
    p.channel_mask = rng();
    ScopedGraphicsFlags form(static_cast<int>(rng() & 1), 0);
    const std::vector<uint32_t> before = Pixels(*dst);
    RunAndCheckWrites(dst.get(), d, src.get(), s, p, "random");
    if (Pixels(*dst) != before) ++written;
    if (HasFailure()) break;
  }
  // The rounds draw something often enough for the check to mean something.
  if (!HasFailure()) {
    EXPECT_GT(written, 300);
  }
}

}  // namespace

namespace {

// Coordinates at the ends of the 32-bit range neither overflow nor reach outside the images.
TEST(DibOpsClip, ExtremeRectangles) {
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  const RECT rects[] = {{lo, lo, hi, hi}, {hi, hi, lo, lo},   {lo, 0, 5, hi},
                        {-5, -5, hi, 3},  {hi - 1, 0, hi, 1}, {lo, lo, lo + 1, lo + 1}};
  const uint32_t flag_sets[] = {0, 0x2000, 0xC000, 0x200, 0xC0 | 0x800, 0x8E0, 0xC0, 0xE0};
  std::mt19937 rng(77);
  for (const RECT& d : rects) {
    for (const RECT& s : rects) {
      for (uint32_t flags : flag_sets) {
        const bool mask = (flags & 0x800) != 0;
        auto dst = Image(32, 6, 4);
        auto src = Image(mask ? 8 : 32, 5, 3);
        RandomFill(*dst, rng, false);
        RandomFill(*src, rng, false);
        dst->origin_x = 3;
        DibBlendParams p;
        p.flags = flags;
        p.colour = 0x80FFFFFF;
        RunAndCheckWrites(dst.get(), d, src.get(), s, p, "blit");
        // A fill writes only inside its rectangle (moved by the origin) and the clip.
        std::vector<uint32_t> before = Pixels(*dst);
        EXPECT_EQ(dst->FillRect(&d, 0xFF000000), 1);
        ExpectWritesInside(*dst, before, d, nullptr, s, false, "fill");
        // BlitAt: the source's size at (x, y), cut at the end of the coordinate range.
        before = Pixels(*dst);
        EXPECT_TRUE(dst->BlitAt(d.left, d.top, src.get(), &s, &p) >= 0);
        RECT from = s;
        if (flags & dib_flags::kMirrorX) std::swap(from.left, from.right);
        if (flags & dib_flags::kMirrorY) std::swap(from.top, from.bottom);
        const RECT at{d.left, d.top,
                      static_cast<int32_t>(std::min<int64_t>(
                          d.left + std::abs(int64_t{s.right} - s.left), INT32_MAX)),
                      static_cast<int32_t>(std::min<int64_t>(
                          d.top + std::abs(int64_t{s.bottom} - s.top), INT32_MAX))};
        ExpectWritesInside(*dst, before, at, src.get(), flags ? from : s, ReadsSource(flags),
                           "blit at");
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
