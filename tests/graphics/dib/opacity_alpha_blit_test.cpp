/*
 * Blits small images onto 32-bit destinations and checks the resulting pixels for opacity,
 * source-alpha and layer blending. Helpers build the images and pack flags and opacity into the
 * parameters, Blit draws, and the pixels are read back. The fixture holds the processor flags for
 * the whole test body, which selects the portable or the MMX rows. Plain blends follow one rule:
 * weight w becomes multiplier m = w+1 (0 stays 0), and a channel becomes d + floor((s-d)*m/256). A
 * result of 1 also covers having nothing to draw; 0 means refused.
 */
#include <gtest/gtest.h>

#include <memory>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/graphics_env.h"

namespace {

// Nothing is masked, so each argument must stay within 0 to 255 or it spills into the next
// channel.
constexpr uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return b | g << 8 | r << 16 | a << 24;
}
// Channel 0 is blue, 1 green, 2 red and 3 alpha, following the byte order of Bgra.
uint32_t Channel(uint32_t px, int i) {
  return (px >> (8 * i)) & 0xFF;
}

std::unique_ptr<DibImage> Filled(int w, int h, uint32_t px) {
  auto image = std::make_unique<DibImage>(32);
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_EQ(image->Create(w, h), 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image->Pixel32(x, y) = px;
  }
  return image;
}

std::unique_ptr<DibImage> Grey8(int w, int h, uint8_t v) {
  auto image = std::make_unique<DibImage>(8);
  EXPECT_EQ(image->Create(w, h), 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image->Pixel8(x, y) = v;
  }
  return image;
}

// Tests whose flags lack 0x10 leave the opacity at 0 and still expect drawing, since the field
// counts only with that flag.
DibBlendParams Params(uint32_t flags, uint32_t opacity = 0) {
  DibBlendParams p;
  p.flags = flags;
  p.opacity = opacity;
  return p;
}

// Every pixel of the image equals `px`.
::testing::AssertionResult AllAre(const DibImage& image, uint32_t px) {
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      // Stops at the first pixel that differs and reports its position with both values in
      // hexadecimal, so a wrong channel can be read off directly.
      if (image.Pixel32(x, y) != px) {
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") = " << std::hex
                                             << image.Pixel32(x, y) << " not " << px;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Each test runs with the portable rows (param 0) and with the MMX rows (param 1). Images are
// 7 pixels wide so that the MMX rows run both their four-pixel steps and their last pixels.
class BlitFormTest : public ::testing::TestWithParam<int> {
 protected:
  // The first argument turns the MMX rows on or off; the second is 0 in both forms. As a fixture
  // member the object exists before the test body starts and goes away after it.
  BlitFormTest() : flags_(GetParam(), 0) {}
  bool mmx() const { return GetParam() != 0; }
  ScopedGraphicsFlags flags_;
};

INSTANTIATE_TEST_SUITE_P(Forms, BlitFormTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Mmx" : "Portable"; });

TEST_P(BlitFormTest, OpaqueOpacityBlitIsACopyUnlessAlwaysBlend) {
  auto src = Filled(7, 3, Bgra(10, 20, 30, 40));
  auto dst = Filled(7, 3, Bgra(1, 2, 3, 200));
  // Opacity 255 without the always-blend bit takes the copy path, which overwrites alpha as well.
  DibBlendParams p = Params(0x10, 255);
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst, Bgra(10, 20, 30, 40)));  // A copied too

  auto dst2 = Filled(7, 3, Bgra(1, 2, 3, 200));
  // Bit 0x10000 forces the blend path. Multiplier 256 still yields the exact source colour, but
  // alpha keeps its 200.
  p = Params(0x10010, 255);
  EXPECT_EQ(dst2->Blit(nullptr, src.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst2, Bgra(10, 20, 30, 200)));  // colour of the source, A kept
}

TEST_P(BlitFormTest, InvalidOpacityAndModeSevenRefuseAndWriteNothing) {
  auto src = Filled(7, 2, Bgra(255, 255, 255, 255));
  auto dst = Filled(7, 2, Bgra(5, 5, 5, 5));
  // Opacity without and with source alpha, then the same two with the layer bit: 256 is out of
  // range for all four.
  for (uint32_t flags : {0x10u, 0x810u, 0x30u, 0x830u}) {
    DibBlendParams p = Params(flags, 256);
    EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 0) << std::hex << flags;
  }
  // The low bits hold the blend mode. 7 is refused although the opacity of 100 is valid.
  for (uint32_t flags : {0x17u, 0x817u}) {
    DibBlendParams p = Params(flags, 100);
    EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 0) << std::hex << flags;
  }
  // Opacity 0 is done without drawing.
  DibBlendParams zero = Params(0x811, 0);
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &zero), 1);
  // All the calls above share this destination, so this one check shows that neither the refusals
  // nor the zero opacity wrote anything.
  EXPECT_TRUE(AllAre(*dst, Bgra(5, 5, 5, 5)));
}

// One row of each blend mode: destination, source, weight and the expected colour byte; the
// MMX multiply and screen use the approximate product.
struct ModeCase {
  // Low bits of the flag word: 0 plain, 1 add, 2 subtract, 3 multiply, 4 screen, 5 lighten, 6
  // darken.
  int mode;
  uint8_t d, s, opacity;
  uint8_t portable, mmx;
};

// The mode first forms a target from both colours, then the weight moves the destination toward
// it. Plain, 255 toward 0 at weight 128: -255*129/256 is -128.5, floored to -129, giving 126.
// Darken, 200 with 100 at 128: the target is 100, -100*129/256 floors to -51, giving 149. Add, 200
// with 100 at 128: 100*129/256 = 50, giving 250; at 255 the sum of 300 is clamped to 255.
TEST_P(BlitFormTest, OpacityBlitModes) {
  const ModeCase cases[] = {
      {0, 0, 255, 128, 128, 128},   {0, 0, 255, 1, 1, 1},         {0, 255, 0, 128, 126, 126},
      {0, 255, 0, 1, 253, 253},     {1, 200, 100, 255, 255, 255}, {1, 200, 100, 128, 250, 250},
      {2, 50, 100, 255, 0, 0},      {3, 255, 128, 255, 128, 127}, {3, 255, 255, 255, 255, 255},
      {3, 100, 255, 255, 100, 99},  {4, 200, 0, 255, 200, 201},   {4, 100, 0, 255, 100, 100},
      {5, 100, 200, 255, 200, 200}, {5, 200, 100, 255, 200, 200}, {6, 100, 200, 255, 100, 100},
      {6, 200, 100, 128, 149, 149},
  };
  for (const ModeCase& c : cases) {
    // The source alpha of 7 must have no influence, because these flags lack 0x800.
    auto src = Filled(7, 2, Bgra(c.s, c.s, c.s, 7));
    auto dst = Filled(7, 2, Bgra(c.d, c.d, c.d, 99));
    DibBlendParams p = Params(0x10010 | static_cast<uint32_t>(c.mode), c.opacity);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    const uint8_t want = mmx() ? c.mmx : c.portable;
    EXPECT_TRUE(AllAre(*dst, Bgra(want, want, want, 99)))
        << "mode " << c.mode << " d " << int{c.d} << " s " << int{c.s} << " w " << int{c.opacity};
  }
}

TEST_P(BlitFormTest, AlphaBlitWeightsBySourceAlpha) {
  auto dst = Filled(7, 2, Bgra(0, 0, 0, 77));
  auto clear = Filled(7, 2, Bgra(255, 255, 255, 0));
  // Without 0x10 the opacity counts as 255, so the source alpha alone is the weight; alpha 0
  // leaves the pixel untouched.
  DibBlendParams p = Params(0x800);
  EXPECT_EQ(dst->Blit(nullptr, clear.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst, Bgra(0, 0, 0, 77)));

  auto opaque = Filled(7, 2, Bgra(255, 128, 3, 255));
  EXPECT_EQ(dst->Blit(nullptr, opaque.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst, Bgra(255, 128, 3, 77)));  // colour of the source, A kept

  auto dst2 = Filled(7, 2, Bgra(0, 0, 0, 77));
  // With both flags the weight is opacity times source alpha: 128 by 255 is 128, so white over
  // black gives 255*129/256 = 128.
  p = Params(0x810, 128);
  auto white = Filled(7, 2, Bgra(255, 255, 255, 255));
  EXPECT_EQ(dst2->Blit(nullptr, white.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst2, Bgra(128, 128, 128, 77)));

  // Opacity 255 by half alpha: ProductTable[255][128] = 128.
  auto dst3 = Filled(7, 2, Bgra(0, 0, 0, 1));
  auto half = Filled(7, 2, Bgra(255, 255, 255, 128));
  p = Params(0x800);
  EXPECT_EQ(dst3->Blit(nullptr, half.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst3, Bgra(128, 128, 128, 1)));

  // Modes apply to AlphaBlit as well: add at full alpha.
  auto dst4 = Filled(7, 2, Bgra(200, 200, 200, 9));
  auto hundred = Filled(7, 2, Bgra(100, 100, 100, 255));
  // 200 + 100 passes the top of the range and must stop at 255 rather than wrap to 44.
  p = Params(0x801);
  EXPECT_EQ(dst4->Blit(nullptr, hundred.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst4, Bgra(255, 255, 255, 9)));
}

// Grey level 200 at opacity 128 gives 200*129/256 = 100. The alpha blit reaches the same value, so
// a colour taken from the table must count as opaque there.
TEST_P(BlitFormTest, EightBitSourcesGoThroughTheColourTable) {
  auto grey = Grey8(7, 2, 200);
  auto a = Filled(7, 2, Bgra(0, 0, 0, 50));
  auto b = Filled(7, 2, Bgra(0, 0, 0, 50));
  DibBlendParams op = Params(0x10, 128);
  DibBlendParams al = Params(0x810, 128);
  EXPECT_EQ(a->Blit(nullptr, grey.get(), nullptr, &op), 1);
  EXPECT_EQ(b->Blit(nullptr, grey.get(), nullptr, &al), 1);
  EXPECT_TRUE(AllAre(*a, Bgra(100, 100, 100, 50)));
  EXPECT_TRUE(AllAre(*b, Bgra(100, 100, 100, 50)));
  // Blend modes are refused for 8-bit sources even when nothing is scaled.
  DibBlendParams moded = Params(0x11, 128);
  EXPECT_EQ(a->Blit(nullptr, grey.get(), nullptr, &moded), 0);
}

TEST_P(BlitFormTest, SameSizeBlitsAreClipped) {
  auto src = Filled(7, 3, Bgra(255, 255, 255, 255));
  auto dst = Filled(7, 3, Bgra(0, 0, 0, 255));
  // The rectangle is as large as the source, so this is no scaling; clipping leaves the 3 by 2
  // pixels from (4, 1) on.
  RECT d{4, 1, 11, 4};  // half off the right and bottom
  DibBlendParams p = Params(0x810, 255);
  EXPECT_EQ(dst->Blit(&d, src.get(), nullptr, &p), 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool inside = x >= 4 && y >= 1;
      EXPECT_EQ(dst->Pixel32(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  }
  // An area wholly outside the destination counts as done, not as an error.
  RECT away{20, 20, 27, 23};
  EXPECT_EQ(dst->Blit(&away, src.get(), nullptr, &p), 1);
}

TEST_P(BlitFormTest, ScaledOpacityBlitSamplesNearestOrBilinear) {
  // A 2 x 2 8-bit source doubled with 0x2000: still sampled nearest (only 0 and 255 appear).
  auto grey = Grey8(2, 2, 0);
  grey->Pixel8(1, 0) = 255;
  grey->Pixel8(1, 1) = 255;
  auto dst = Filled(8, 4, Bgra(9, 9, 9, 9));
  DibBlendParams p = Params(0x12010, 255);
  ASSERT_EQ(dst->Blit(nullptr, grey.get(), nullptr, &p), 1);
  for (int x = 0; x < 8; ++x) {
    // Each source column covers four destination columns. A blended sample would show values
    // between 0 and 255 around the seam at x = 4.
    EXPECT_EQ(Channel(dst->Pixel32(x, 2), 0), x < 4 ? 0u : 255u) << x;
    EXPECT_EQ(Channel(dst->Pixel32(x, 2), 3), 9u);
  }
  DibBlendParams moded = Params(0x12011, 200);
  EXPECT_EQ(dst->Blit(nullptr, grey.get(), nullptr, &moded), 0);

  // Between an opaque red pixel and a transparent black one: the portable sample keeps the red,
  // the MMX sample is darkened toward black.
  auto edge = std::make_unique<DibImage>(32);
  ASSERT_EQ(edge->Create(2, 2), 1);
  for (int y = 0; y < 2; ++y) {
    edge->Pixel32(0, y) = Bgra(0, 0, 255, 255);
    edge->Pixel32(1, y) = Bgra(0, 0, 0, 0);
  }
  auto out = Filled(3, 2, Bgra(0, 0, 0, 255));
  // The opacity blit does not weight by the sampled alpha, so at opacity 255 the sampled colour
  // itself reaches the destination and any darkening is visible.
  DibBlendParams bil = Params(0x12010, 255);
  ASSERT_EQ(out->Blit(nullptr, edge.get(), nullptr, &bil), 1);
  // Column 1 samples between the two source columns.
  const uint32_t mid = out->Pixel32(1, 0);
  if (mmx()) {
    EXPECT_LT(Channel(mid, 2), 255u);
  } else {
    EXPECT_EQ(Channel(mid, 2), 255u);
  }
  EXPECT_EQ(Channel(mid, 3), 255u);  // the destination's A is kept
}

TEST_P(BlitFormTest, ScaledAlphaBlitWeights) {
  // Plain bilinear (0x40000) weights through the cut table: sampled A of 2 leaves the
  // destination, A of 3 blends with multiplier 4.
  for (uint32_t a : {2u, 3u}) {
    // The source has one colour throughout, so interpolation cannot change the sampled alpha and
    // the result depends on the weight table alone.
    auto src = Filled(3, 3, Bgra(255, 255, 255, a));
    auto dst = Filled(7, 5, Bgra(0, 0, 0, 60));
    DibBlendParams p = Params(0x42800);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    // The integer division mirrors the blend: 255*4/256 = 3 for alpha 3, while the cut table turns
    // alpha 2 into multiplier 0.
    const uint32_t v = a == 2 ? 0 : 255 * 4 / 256;
    EXPECT_TRUE(AllAre(*dst, Bgra(v, v, v, 60))) << a;
  }
  // Colour-keeping bilinear and nearest weight through the ordinary table: A of 2 blends by 3.
  for (uint32_t flags : {0x2800u, 0x800u}) {
    auto src = Filled(3, 3, Bgra(255, 255, 255, 2));
    auto dst = Filled(7, 5, Bgra(0, 0, 0, 60));
    DibBlendParams p = Params(flags);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    // 255*3/256 rounds down to 2. The cut table would have left 0 here, which tells the two tables
    // apart.
    EXPECT_TRUE(AllAre(*dst, Bgra(2, 2, 2, 60))) << std::hex << flags;
  }
  // Nearest halving by opacity 128 of an opaque source.
  auto src = Filled(14, 4, Bgra(255, 255, 255, 255));
  auto dst = Filled(7, 2, Bgra(0, 0, 0, 1));
  DibBlendParams p = Params(0x810, 128);
  ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst, Bgra(128, 128, 128, 1)));
  // A mode that works at equal size is refused once the alpha blit has to scale, even from a
  // 32-bit source.
  DibBlendParams moded = Params(0x812, 128);
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &moded), 0);
}

// The new alpha comes from CompositeAlphaTable and the colour weight from SourceWeightTable, both
// indexed by destination alpha, then opacity. For 128 and 128 these are 191 and 170. An opaque
// destination has weight 128, so colour 128; an empty one has weight 255 and takes the source
// colour whole.
TEST_P(BlitFormTest, LayerOpacityComposites) {
  struct Case {
    uint32_t dst_alpha;
    uint32_t want_alpha;
    uint32_t want_colour;  // 0 toward 255
  } cases[] = {
      {128, 191, 255 * 171 / 256},  // colour weight 170: multiplier 171
      {255, 255, 128},
      {0, 128, 255},
  };
  for (const Case& c : cases) {
    // The source alpha of 9 is ignored, as only the opacity counts for this blit.
    auto src = Filled(7, 2, Bgra(255, 255, 255, 9));
    auto dst = Filled(7, 2, Bgra(0, 0, 0, c.dst_alpha));
    DibBlendParams p = Params(0x30, 128);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    EXPECT_TRUE(AllAre(*dst, Bgra(c.want_colour, c.want_colour, c.want_colour, c.want_alpha)))
        << c.dst_alpha;
  }
}

TEST_P(BlitFormTest, LayerAlphaComposites) {
  auto clear = Filled(7, 2, Bgra(255, 255, 255, 0));
  auto dst = Filled(7, 2, Bgra(10, 20, 30, 90));
  DibBlendParams p = Params(0x820);
  ASSERT_EQ(dst->Blit(nullptr, clear.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*dst, Bgra(10, 20, 30, 90)));

  auto half = Filled(7, 2, Bgra(200, 100, 50, 128));
  auto empty = Filled(7, 2, Bgra(0, 0, 0, 0));
  // Over an empty destination the weight is 255 and the alpha is the source's own, so the pixel
  // arrives unchanged instead of darkened toward the black beneath.
  ASSERT_EQ(empty->Blit(nullptr, half.get(), nullptr, &p), 1);
  EXPECT_TRUE(AllAre(*empty, Bgra(200, 100, 50, 128)));

  // Refusals: a mode, a scaled rectangle, an 8-bit source.
  DibBlendParams moded = Params(0x821);
  EXPECT_EQ(empty->Blit(nullptr, half.get(), nullptr, &moded), 0);
  // The layer blits cannot scale: a 3 by 1 area from a 7 by 2 source is refused.
  RECT small{0, 0, 3, 1};
  EXPECT_EQ(empty->Blit(&small, half.get(), nullptr, &p), 0);
  auto grey = Grey8(7, 2, 1);
  EXPECT_EQ(empty->Blit(nullptr, grey.get(), nullptr, &p), 0);
  DibBlendParams layer_op = Params(0x20);
  EXPECT_EQ(empty->Blit(nullptr, grey.get(), nullptr, &layer_op), 0);
}

}  // namespace
