// The colour effects (grey, gain and offset, HLS shift, negative): the converted colour, the
// effect level, the source's alpha, the two forms, and the areas kept inside both images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effects_test_util.h"
#include "graphics/dib/dib_effects.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"

namespace {

using namespace effects_test;

class EffectsTest : public FormTest {};
INSTANTIATE_TEST_SUITE_P(Forms, EffectsTest, ::testing::Values(0, 1), FormName);

using EffectFn = int (*)(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);

// One pixel through an effect at the whole-image rectangles.
uint32_t Apply(EffectFn effect, uint32_t px, const DibBlendParams& block) {
  auto src = Image32(1, 1, px);
  auto dst = Image32(1, 1, 0xDEADBEEF);
  const RECT r{0, 0, 1, 1};
  EXPECT_EQ(effect(dst.get(), &r, src.get(), &r, &block), 1);
  return dst->Pixel32(0, 0);
}

struct PixelCase {
  const char* name;
  EffectFn effect;
  DibBlendParams block;
  uint32_t in;
  uint32_t portable;
  uint32_t mmx;
};

TEST_P(EffectsTest, ConvertedColours) {
  const PixelCase cases[] = {
      {"grey of red", dib32::Grey, MakeEffectBlock(255), Px(0, 0, 255, 9), Px(76, 76, 76, 9),
       Px(76, 76, 76, 9)},
      {"grey of white", dib32::Grey, MakeEffectBlock(255), Px(255, 255, 255, 255), Grey(255),
       Grey(255)},
      {"grey of blue (the forms differ)", dib32::Grey, MakeEffectBlock(255), Px(255, 0, 0, 1),
       Px(29, 29, 29, 1), Px(28, 28, 28, 1)},
      {"grey at half level", dib32::Grey, MakeEffectBlock(128), Px(0, 0, 255, 200),
       Px(38, 38, 164, 200), Px(38, 38, 164, 200)},
      {"gains 128, offsets 0", dib32::GainOffset, MakeGainOffsetBlock(255, 128, 128, 128, 0, 0, 0),
       Px(12, 34, 56, 78), Px(12, 34, 56, 78), Px(12, 34, 56, 78)},
      {"gain 256 doubles", dib32::GainOffset, MakeGainOffsetBlock(255, 256, 256, 256, 0, 0, 0),
       Px(100, 127, 200, 5), Px(200, 254, 255, 5), Px(200, 254, 255, 5)},
      {"offset -10 on green", dib32::GainOffset, MakeGainOffsetBlock(255, 128, 128, 128, 0, -10, 0),
       Px(100, 100, 5, 0), Px(100, 90, 5, 0), Px(100, 90, 5, 0)},
      {"offset below 0 clamps", dib32::GainOffset,
       MakeGainOffsetBlock(255, 128, 128, 128, -768, 511, 0), Px(100, 100, 100, 0),
       Px(0, 255, 100, 0), Px(0, 255, 100, 0)},
      {"gains beyond the MMX range", dib32::GainOffset,
       MakeGainOffsetBlock(255, 1000, 0, 40000, 0, 0, -2000), Px(10, 10, 10, 3), Px(78, 0, 255, 3),
       Px(78, 0, 255, 3)},
      {"negative", dib32::Negative, MakeEffectBlock(255), Px(10, 20, 30, 40), Px(245, 235, 225, 40),
       Px(245, 235, 225, 40)},
      {"negative at level 0 copies", dib32::Negative, MakeEffectBlock(0), Px(10, 20, 30, 40),
       Px(10, 20, 30, 40), Px(10, 20, 30, 40)},
      {"level word without its flag: full level", dib32::Negative,
       [] {
         DibBlendParams p = MakeEffectBlock(0);
         p.flags = 0;
         return p;
       }(),
       Px(0, 0, 0, 1), Px(255, 255, 255, 1), Px(255, 255, 255, 1)},
      {"a level above 255 is full", dib32::Negative, MakeEffectBlock(300), Px(0, 0, 0, 1),
       Px(255, 255, 255, 1), Px(255, 255, 255, 1)},
      {"absolute hue 120 turns red green", dib32::AdjustHls, MakeHlsBlock(255, 120, 0, 0, true),
       Px(0, 0, 255, 60), Px(0, 254, 0, 60), Px(0, 254, 0, 60)},
      {"lightness +768 gives white", dib32::AdjustHls, MakeHlsBlock(255, 0, 0, 768, false),
       Px(10, 200, 30, 4), Px(255, 255, 255, 4), Px(255, 255, 255, 4)},
      {"saturation -768 gives grey", dib32::AdjustHls, MakeHlsBlock(255, 0, -768, 0, false),
       Px(0, 0, 255, 4), Px(127, 127, 127, 4), Px(127, 127, 127, 4)},
  };
  for (const PixelCase& c : cases) {
    EXPECT_EQ(Apply(c.effect, c.in, c.block), Mmx() ? c.mmx : c.portable) << c.name;
  }
}

// Hue 0 with no changes gives back each colour within the rounding of the two conversions (the
// hue is kept in whole degrees, which moves a channel by up to a few levels); hues out of the
// range are taken around the circle.
TEST_P(EffectsTest, HlsRoundTripAndHueRange) {
  std::mt19937 rng(5);
  for (int i = 0; i < 500; ++i) {
    const uint32_t px = rng();
    const uint32_t out = Apply(dib32::AdjustHls, px, MakeHlsBlock(255, 0, 0, 0, false));
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(std::abs(static_cast<int>(Ch(out, c)) - static_cast<int>(Ch(px, c))), 8)
          << std::hex << px;
    }
    EXPECT_EQ(out >> 24, px >> 24);
    EXPECT_EQ(Apply(dib32::AdjustHls, px, MakeHlsBlock(255, -240, 10, -5, false)),
              Apply(dib32::AdjustHls, px, MakeHlsBlock(255, 120, 10, -5, false)));
    EXPECT_EQ(Apply(dib32::AdjustHls, px, MakeHlsBlock(255, 840, 0, 0, true)),
              Apply(dib32::AdjustHls, px, MakeHlsBlock(255, 120, 0, 0, true)));
  }
}

// The destination rectangle is in image coordinates (no origin, no clip); areas that reach out
// of either image are cut to what both hold.
TEST_P(EffectsTest, AreasStayInsideBothImages) {
  auto src = Random32(6, 5, 1);
  auto dst = Image32(8, 6, 0);
  dst->origin_x = 3;
  const RECT clip{0, 0, 1, 1};
  dst->SetClip(&clip);
  const DibBlendParams block = MakeEffectBlock(255);
  const RECT to{-2, 4, 5, 9};
  const RECT from{1, 0, 0, 0};  // only its top-left corner counts
  EXPECT_EQ(dib32::Negative(dst.get(), &to, src.get(), &from, &block), 1);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Destination (x, y) shows source (x + 3, y - 4) for x 0..2, y 4..5.
      const bool inside = x <= 2 && y >= 4;
      const uint32_t want = inside ? (src->Pixel32(x + 3, y - 4) ^ 0x00FFFFFFu) : 0u;
      ASSERT_EQ(dst->Pixel32(x, y), want) << x << "," << y;
    }
  }
  // Wholly outside, empty or reversed rectangles draw nothing.
  const RECT outside{20, 20, 30, 30}, empty{2, 2, 2, 5}, reversed{5, 5, 1, 1};
  for (const RECT* r : {&outside, &empty, &reversed}) {
    auto d = Image32(8, 6, 7);
    EXPECT_EQ(dib32::Grey(d.get(), r, src.get(), &from, &block), 1);
    EXPECT_TRUE(SameImage(*d, *Image32(8, 6, 7)));
  }
  // 8-bit images are refused.
  auto grey = Image8(8, 6);
  const RECT all{0, 0, 4, 4};
  EXPECT_EQ(dib32::Grey(grey.get(), &all, src.get(), &all, &block), 0);
  EXPECT_EQ(dib32::Grey(dst.get(), &all, grey.get(), &all, &block), 0);
}

TEST_P(EffectsTest, OntoItselfInPlaceAndShifted) {
  const DibBlendParams block = MakeGainOffsetBlock(200, 150, 90, 300, 5, -7, 20);
  auto image = Random32(16, 9, 3);
  auto original = Clone(*image);
  auto want = Clone(*original);
  const RECT area{2, 1, 14, 8};
  ASSERT_EQ(dib32::GainOffset(want.get(), &area, original.get(), &area, &block), 1);
  ASSERT_EQ(dib32::GainOffset(image.get(), &area, image.get(), &area, &block), 1);
  EXPECT_TRUE(SameImage(*image, *want));
  // Shifted by one pixel and one row onto itself: the source is read as it was.
  auto shifted = Clone(*original);
  auto want_shifted = Clone(*original);
  const RECT to{3, 2, 15, 9};
  ASSERT_EQ(dib32::GainOffset(want_shifted.get(), &to, original.get(), &area, &block), 1);
  ASSERT_EQ(dib32::GainOffset(shifted.get(), &to, shifted.get(), &area, &block), 1);
  EXPECT_TRUE(SameImage(*shifted, *want_shifted));
}

// The MMX rows give the portable pixels on random images, except grey, whose two luma formulas
// may differ by 1.
TEST(EffectsForms, PortableAndMmxAgree) {
  struct Case {
    const char* name;
    EffectFn effect;
    DibBlendParams block;
    int tolerance;
  };
  const Case cases[] = {
      {"grey", dib32::Grey, MakeEffectBlock(190), 1},
      {"gain and offset", dib32::GainOffset, MakeGainOffsetBlock(231, 0, 257, 131, -768, 511, 3),
       0},
      {"negative", dib32::Negative, MakeEffectBlock(77), 0},
      {"hls", dib32::AdjustHls, MakeHlsBlock(140, -90, 40, -20, false), 0},
  };
  for (const Case& c : cases) {
    auto src = Random32(31, 7, 11);
    auto a = Random32(31, 7, 12);
    auto b = Clone(*a);
    const RECT area{0, 0, 31, 7};
    {
      ScopedGraphicsFlags portable(0, 0);
      ASSERT_EQ(c.effect(a.get(), &area, src.get(), &area, &c.block), 1);
    }
    {
      ScopedGraphicsFlags mmx(1, 0);
      ASSERT_EQ(c.effect(b.get(), &area, src.get(), &area, &c.block), 1);
    }
    int worst = 0;
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 31; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          worst = std::max(worst, std::abs(static_cast<int>(Ch(a->Pixel32(x, y), ch)) -
                                           static_cast<int>(Ch(b->Pixel32(x, y), ch))));
        }
      }
    }
    EXPECT_LE(worst, c.tolerance) << c.name;
  }
}

}  // namespace
