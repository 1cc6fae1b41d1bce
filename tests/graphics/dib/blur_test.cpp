// The horizontal box blur of 32-bit sources and the blurred mask: the window at the row ends,
// the fixed-point mean, the three variants, the hand-overs at radius 0, the refusals, blurring
// an image onto itself, and the choice of the 3DNow! rows.
#include <gtest/gtest.h>

#include <vector>

#include "effects_test_util.h"
#include "graphics/dib/dib_effects.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "platform/processor.h"

namespace {

using namespace effects_test;

DibBlendParams BlurParams(int radius, uint32_t flags = 0x20000, uint32_t opacity = 0) {
  DibBlendParams p;
  p.flags = flags;
  p.blur_radius = radius;
  p.opacity = opacity;
  return p;
}

std::vector<uint32_t> Greys(const std::vector<uint32_t>& levels) {
  std::vector<uint32_t> out;
  for (uint32_t v : levels) out.push_back(Px(v, v, v, v));
  return out;
}

struct RowCase {
  const char* name;
  int radius;
  std::vector<uint32_t> in;
  std::vector<uint32_t> out;
};

const RowCase kRowCases[] = {
    {"a spike", 1, {0, 0, 255, 0, 0}, {0, 85, 85, 85, 0}},
    {"the ends repeat", 1, {30, 60, 90}, {40, 60, 80}},
    {"one pixel wide", 2, {77}, {77}},
    {"window wider than the row", 2, {0, 100, 200}, {60, 100, 140}},
    {"rounded mean", 1, {0, 1, 1}, {0, 1, 1}},
};

// The blur has no MMX form: both settings of the MMX flag take the same rows.
class BlurTest : public FormTest {};
INSTANTIATE_TEST_SUITE_P(Forms, BlurTest, ::testing::Values(0, 1), FormName);

TEST_P(BlurTest, OpaqueRowsAverageTheWindow) {
  for (const RowCase& c : kRowCases) {
    auto src = Row32(Greys(c.in));
    auto dst = Image32(static_cast<int>(c.in.size()), 1, 0x12345678);
    DibBlendParams p = BlurParams(c.radius);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1) << c.name;
    EXPECT_EQ(RowOf(*dst), Greys(c.out)) << c.name;
  }
}

TEST_P(BlurTest, AUniformAreaStaysUpToRadius71) {
  for (int radius = 1; radius <= 128; ++radius) {
    auto src = Image32(3, 2, Grey(255, 255));
    auto dst = Image32(3, 2);
    DibBlendParams p = BlurParams(radius);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    if (radius <= 71) {
      ASSERT_EQ(dst->Pixel32(1, 1), Grey(255, 255)) << radius;
    } else if (radius == 72) {
      EXPECT_EQ(dst->Pixel32(1, 1), Grey(254, 254));
    }
  }
}

TEST_P(BlurTest, RowsNeverMix) {
  auto src = Image32(5, 5, 0);
  for (int x = 0; x < 5; ++x) src->Pixel32(x, 2) = Grey(200, 200);
  auto dst = Image32(5, 5, 0);
  DibBlendParams p = BlurParams(3);
  ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst->Pixel32(x, y), y == 2 ? Grey(200, 200) : 0u);
  }
}

// The window reaches beyond the clipped area into the rest of the source row.
TEST_P(BlurTest, TheWindowReadsPastTheClip) {
  auto src = Row32(Greys({0, 0, 255, 0, 0}));
  auto dst = Image32(5, 1, 0);
  const RECT clip{0, 0, 2, 1};
  dst->SetClip(&clip);
  DibBlendParams p = BlurParams(1);
  ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  EXPECT_EQ(RowOf(*dst), Greys({0, 85, 0, 0, 0}));
  // Placed further right, the area's first pixel still sees the pixels left of it.
  auto dst2 = Image32(3, 1, 0);
  const RECT from{2, 0, 5, 1};
  ASSERT_EQ(dst2->BlitAt(0, 0, src.get(), &from, &p), 1);
  EXPECT_EQ(RowOf(*dst2), Greys({85, 85, 0}));
}

struct VariantCase {
  const char* name;
  uint32_t flags;
  uint32_t opacity;
  uint32_t want;
};

TEST_P(BlurTest, WeightedVariantsKeepTheDestinationAlpha) {
  // A uniform source (200, 200, 200, A 128) over (0, 0, 0, A 33): the blurred pixel is the
  // source itself.
  const VariantCase cases[] = {
      {"opaque writes all four bytes", 0x20000, 0, Px(200, 200, 200, 128)},
      {"by opacity", 0x20010, 128, Px(100, 100, 100, 33)},
      {"always blend at full opacity", 0x30000, 0, Px(200, 200, 200, 33)},
      {"by the blurred alpha", 0x20800, 0, Px(100, 100, 100, 33)},
      {"by the blurred alpha and opacity", 0x20810, 128, Px(50, 50, 50, 33)},
  };
  for (const VariantCase& c : cases) {
    auto src = Image32(4, 2, Px(200, 200, 200, 128));
    auto dst = Image32(4, 2, Px(0, 0, 0, 33));
    DibBlendParams p = BlurParams(2, c.flags, c.opacity);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1) << c.name;
    EXPECT_EQ(dst->Pixel32(2, 1), c.want) << c.name;
  }
}

TEST_P(BlurTest, RadiusZeroIsTheUnblurredBlit) {
  auto src = Random32(9, 4, 1);
  for (uint32_t extra : {0x0u, 0x10u, 0x800u, 0x810u}) {
    auto a = Random32(9, 4, 2);
    auto b = Clone(*a);
    DibBlendParams blur = BlurParams(0, 0x20000 | extra, 77);
    DibBlendParams plain = BlurParams(0, extra, 77);
    ASSERT_EQ(a->Blit(nullptr, src.get(), nullptr, &blur), 1);
    ASSERT_EQ(b->Blit(nullptr, src.get(), nullptr, &plain), 1);
    EXPECT_TRUE(SameImage(*a, *b)) << std::hex << extra;
  }
}

TEST_P(BlurTest, Refusals) {
  auto src = Random32(8, 4, 3);
  auto grey = Image8(8, 4, 0);
  const RECT scaled{0, 0, 4, 4};
  struct Case {
    const char* name;
    DibImage* source;
    const RECT* to;
    DibBlendParams p;
    int result;
  };
  const Case cases[] = {
      {"a blend mode", src.get(), nullptr, BlurParams(1, 0x20001), 0},
      {"scaled", src.get(), &scaled, BlurParams(1), 0},
      {"8-bit source", grey.get(), nullptr, BlurParams(1), 0},
      {"radius beyond the 16-bit sums", src.get(), nullptr, BlurParams(129), 0},
      {"negative radius", src.get(), nullptr, BlurParams(-1), 0},
      {"opacity 256", src.get(), nullptr, BlurParams(1, 0x20010, 256), 0},
      {"opacity 0", src.get(), nullptr, BlurParams(1, 0x20010, 0), 1},
  };
  for (const Case& c : cases) {
    auto dst = Image32(8, 4, Px(1, 2, 3, 4));
    EXPECT_EQ(dst->Blit(c.to, c.source, nullptr, &c.p), c.result) << c.name;
    EXPECT_TRUE(SameImage(*dst, *Image32(8, 4, Px(1, 2, 3, 4)))) << c.name;
  }
}

// A blit without a source blurs the image onto itself: the result is the blur of the image as
// it was, not of pixels the blur has already written.
TEST_P(BlurTest, BlurringAnImageOntoItself) {
  for (int radius : {1, 4, 40}) {
    auto image = Random32(37, 6, 10 + radius);
    auto original = Clone(*image);
    auto want = Random32(37, 6, 99);
    DibBlendParams p = BlurParams(radius);
    ASSERT_EQ(want->Blit(nullptr, original.get(), nullptr, &p), 1);
    ASSERT_EQ(image->Blit(nullptr, nullptr, nullptr, &p), 1);
    EXPECT_TRUE(SameImage(*image, *want)) << radius;
    // Onto itself one pixel to the right and one row down.
    auto shifted = Clone(*original);
    auto want_shifted = Clone(*original);
    ASSERT_EQ(want_shifted->BlitAt(1, 1, original.get(), nullptr, &p), 1);
    ASSERT_EQ(shifted->BlitAt(1, 1, shifted.get(), nullptr, &p), 1);
    EXPECT_TRUE(SameImage(*shifted, *want_shifted)) << radius;
  }
}

// --- the blurred mask ---------------------------------------------------------------------

uint32_t Toward(uint32_t d, uint32_t t, uint32_t w) {
  const uint32_t m = w == 0 ? 0 : w + 1;
  return d + static_cast<uint32_t>(
                 (static_cast<int>(t) - static_cast<int>(d)) * static_cast<int>(m) >> 8);
}

TEST_P(BlurTest, BlurredMaskLaysTheColour) {
  auto mask = Image8(5, 1);
  const uint8_t bytes[] = {0, 0, 255, 0, 0};
  for (int x = 0; x < 5; ++x) mask->Pixel8(x, 0) = bytes[x];
  auto dst = Image32(5, 1, Px(10, 20, 30, 99));
  DibBlendParams p = BlurParams(1, 0xC0 | 0x800 | 0x20000 | 0x10, 200);
  p.colour = Px(200, 100, 50, 7);  // the colour's own alpha is not used
  ASSERT_EQ(dst->Blit(nullptr, mask.get(), nullptr, &p), 1);
  const uint32_t blurred[] = {0, 85, 85, 85, 0};
  for (int x = 0; x < 5; ++x) {
    const uint32_t a = g_dib_tables.ProductTable[200][blurred[x]];
    EXPECT_EQ(dst->Pixel32(x, 0), Px(Toward(10, 200, a), Toward(20, 100, a), Toward(30, 50, a), 99))
        << x;
  }
}

TEST_P(BlurTest, BlurredMaskHandOversAndRefusals) {
  auto mask = Random8(9, 4, 20);
  for (uint32_t extra : {0x0u, 0x800u}) {
    auto a = Random32(9, 4, 21);
    auto b = Clone(*a);
    DibBlendParams blur = BlurParams(0, 0xC0 | 0x20000 | extra);
    blur.colour = Px(9, 200, 100, 150);
    DibBlendParams plain = blur;
    plain.flags = 0xC0 | extra;
    ASSERT_EQ(a->Blit(nullptr, mask.get(), nullptr, &blur), 1);
    ASSERT_EQ(b->Blit(nullptr, mask.get(), nullptr, &plain), 1);
    EXPECT_TRUE(SameImage(*a, *b)) << std::hex << extra;
  }
  auto src32 = Random32(9, 4, 22);
  auto dst = Random32(9, 4, 23);
  auto before = Clone(*dst);
  DibBlendParams p = BlurParams(2, 0xC0 | 0x20000);
  p.colour = 0xFF00FF00u;
  EXPECT_EQ(dst->Blit(nullptr, mask.get(), nullptr, &p), 0) << "without the mask flag";
  p.flags |= 0x800;
  EXPECT_EQ(dst->Blit(nullptr, src32.get(), nullptr, &p), 0) << "a 32-bit mask";
  p.flags |= 0x3;
  EXPECT_EQ(dst->Blit(nullptr, mask.get(), nullptr, &p), 0) << "a blend mode";
  EXPECT_TRUE(SameImage(*dst, *before));
}

// --- the 3DNow! rows ----------------------------------------------------------------------

TEST(Blur3DNow, TheRowsAreChosenOnlyOnAProcessorThatHasThem) {
  const bool has = platform::GetProcessorFeatures().amd_3dnow;
  ScopedGraphicsFlags with_3dnow(1, 1);
  EXPECT_EQ(DibBlurUses3DNowRows(), has);
  if (has) return;
  // The flag alone (as a fake processor could set it) keeps the portable rows here.
  auto src = Random32(31, 5, 30);
  auto a = Random32(31, 5, 31);
  auto b = Clone(*a);
  DibBlendParams p = BlurParams(5);
  ASSERT_EQ(a->Blit(nullptr, src.get(), nullptr, &p), 1);
  {
    ScopedGraphicsFlags portable(1, 0);
    ASSERT_EQ(b->Blit(nullptr, src.get(), nullptr, &p), 1);
  }
  EXPECT_TRUE(SameImage(*a, *b));
}

// Runs only on a processor with 3DNow!: the reciprocal estimate can make a channel 1 lower than
// the portable mean, never higher and never more.
TEST(Blur3DNow, RowsStayWithinOneBelowThePortableMean) {
  if (!platform::GetProcessorFeatures().amd_3dnow) {
    GTEST_SKIP() << "this processor has no 3DNow!";
  }
  for (int radius : {1, 7, 72, 128}) {
    auto src = Random32(40, 4, 40 + radius);
    auto a = Image32(40, 4);
    auto b = Image32(40, 4);
    DibBlendParams p = BlurParams(radius);
    {
      ScopedGraphicsFlags portable(1, 0);
      ASSERT_EQ(a->Blit(nullptr, src.get(), nullptr, &p), 1);
    }
    {
      ScopedGraphicsFlags amd(1, 1);
      ASSERT_EQ(b->Blit(nullptr, src.get(), nullptr, &p), 1);
    }
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 40; ++x) {
        for (int c = 0; c < 4; ++c) {
          const int d =
              static_cast<int>(Ch(a->Pixel32(x, y), c)) - static_cast<int>(Ch(b->Pixel32(x, y), c));
          ASSERT_TRUE(d == 0 || d == 1) << radius << " at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
