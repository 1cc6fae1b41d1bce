// The blend tables, the per-pixel helpers and the processor flags of the graphics
// environment.
#include "graphics/dib/graphics_env.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/dib/dib_image.h"
#include "platform/processor.h"

namespace {

// The tables are read through one shared reference, so every test sees the same contents and none
// may write to them.
const DibBlendTables& T() {
  return BlendTables();
}

// ProductTable is a*b/255 rounded to nearest: 1*127 gives 0 and 1*128 gives 1. CompositeAlphaTable
// is a+b-a*b/255: 128 with 128 is 191.75, stored as 191. SourceWeightTable takes the destination
// alpha first and gives the source's share of the composite, rounded down: [128][128] is
// 255*128/191.75, so 170. An empty destination gives 255, even at [0][0], where the division would
// be 0/0.
TEST(BlendTables, PinnedCells) {
  struct Cell {
    const char* table;
    int a, b;
    int expected;
  };
  const Cell cells[] = {
      {"product", 255, 0, 0},      {"product", 255, 77, 77},     {"product", 255, 255, 255},
      {"product", 128, 255, 128},  {"product", 1, 127, 0},       {"product", 1, 128, 1},
      {"composite", 0, 0, 0},      {"composite", 0, 200, 200},   {"composite", 90, 0, 90},
      {"composite", 255, 17, 255}, {"composite", 128, 128, 191}, {"source", 255, 255, 255},
      {"source", 255, 0, 0},       {"source", 0, 0, 255},        {"source", 0, 77, 255},
      {"source", 128, 128, 170},   {"source", 255, 128, 128},    {"source", 1, 1, 127},
      {"source", 200, 3, 3},       {"source", 64, 255, 255},
  };
  for (const Cell& c : cells) {
    // No expected value is negative, so a misspelt table name leaves -1 here and fails instead of
    // passing unnoticed.
    int got = -1;
    if (std::string(c.table) == "product") got = T().ProductTable[c.a][c.b];
    if (std::string(c.table) == "composite") got = T().CompositeAlphaTable[c.a][c.b];
    if (std::string(c.table) == "source") got = T().SourceWeightTable[c.a][c.b];
    EXPECT_EQ(got, c.expected) << c.table << "[" << c.a << "][" << c.b << "]";
  }
}

// The floating-point table must come out the same on every build (no contraction, no
// fast-math): its whole content is pinned by a checksum.
TEST(BlendTables, SourceWeightTableIsPinned) {
  // The sum ignores order, while the hash depends on it, so two swapped cells would still be
  // caught. The unsigned product wraps modulo 2^64, which is well defined.
  uint64_t sum = 0, hash = 1469598103934665603ull;
  for (int d = 0; d < 256; ++d) {
    for (int s = 0; s < 256; ++s) {
      sum += T().SourceWeightTable[d][s];
      hash = (hash ^ T().SourceWeightTable[d][s]) * 1099511628211ull;
    }
  }
  EXPECT_EQ(sum, 10743333u);
  EXPECT_EQ(hash, 16755422460785896664ull);
}

TEST(BlendTables, WeightsClampAndRepeat) {
  for (int w = 0; w < 256; ++w) {
    // Adding 1 to a nonzero weight makes 255 a multiplier of 256, so a later division by 256
    // returns the full value. 256 does not fit a byte, hence the 16-bit entries.
    const uint16_t m = static_cast<uint16_t>(w == 0 ? 0 : w + 1);
    // The cut table treats weights 1 and 2 as 0 and agrees with the ordinary table from 3 upward.
    const uint16_t c = static_cast<uint16_t>(w < 3 ? 0 : w + 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(T().WeightTable[w][i], m);
      EXPECT_EQ(T().CutWeightTable[w][i], c);
    }
    // The fourth entry belongs to the alpha channel; at 0 it keeps a weighted difference from
    // reaching alpha.
    EXPECT_EQ(T().WeightTable[w][3], 0);
    EXPECT_EQ(T().CutWeightTable[w][3], 0);
    EXPECT_EQ(T().ByteRepeatTable[w], static_cast<uint32_t>(w) * 0x01010101u);
  }
  EXPECT_EQ(T().Clamp(-768), 0);
  EXPECT_EQ(T().Clamp(-1), 0);
  EXPECT_EQ(T().Clamp(0), 0);
  EXPECT_EQ(T().Clamp(200), 200);
  EXPECT_EQ(T().Clamp(300), 255);
  EXPECT_EQ(T().Clamp(1023), 255);
}

TEST(PixelHelpers, HlsConversions) {
  // Hue in degrees starts at bit 16, lightness at bit 8 and saturation at bit 0. Lightness is the
  // mean of the largest and smallest channel rounded down, (255+0)/2 = 127.
  EXPECT_EQ(RgbToHls(0x00FF0000u), (0u << 16) | (127u << 8) | 255u);    // pure red
  EXPECT_EQ(RgbToHls(0x00646464u), 100u << 8);                          // grey
  EXPECT_EQ(RgbToHls(0x0000FF00u), (120u << 16) | (127u << 8) | 255u);  // pure green
  EXPECT_EQ(RgbToHls(0x000000FFu), (240u << 16) | (127u << 8) | 255u);  // pure blue
  // The way back is not exact: the lightness lost its half, so red returns as 2*127 = 254, or
  // 0xFE.
  EXPECT_EQ(HlsToRgb((0u << 16) | (127u << 8) | 255u), 0x00FE0000u);
  EXPECT_EQ(HlsToRgb(100u << 8), 0x00646464u);
}

TEST(PixelHelpers, Bilinear4FloorsEachStep) {
  // Top: 0 -> 255 at fx 128 gives 127 (255 * 128 / 256 = 127.5 floors); bottom: 255 -> 0
  // gives 255 - 128 = 127 (floor of -127.5 is -128). Then halfway between the two.
  const uint32_t fx = 128u << 24, fy = 128u << 24;
  EXPECT_EQ(Bilinear4(fx, fy, 0x00, 0xFF, 0xFF, 0x00) & 0xFF, 127u);
  EXPECT_EQ(Bilinear4(0, 0, 0x11223344, 0xFFFFFFFF, 0, 0), 0x11223344u);
  // The top byte must be interpolated without a sign or carry error: 255 + (1-255)*128/256 = 128.
  EXPECT_EQ(Bilinear4(fx, 0, 0xFF000000u, 0x01000000u, 0, 0) >> 24, 0x80u);
}

TEST(PixelHelpers, BilinearKeepColourNeverPullsBlack) {
  // Opaque red beside transparent black: the colour stays red, the alpha halves.
  const uint32_t px[4] = {0xFFFF0000u, 0x00000000u, 0xFFFF0000u, 0x00000000u};
  const auto* p = reinterpret_cast<const uint8_t*>(px);
  // The last argument is the stride in bytes, two pixels of four bytes, which leads to the lower
  // pair.
  const uint32_t v = BilinearKeepColour(128u << 24, 0, p, 8);
  EXPECT_EQ(v & 0x00FFFFFFu, 0x00FF0000u);
  EXPECT_EQ(v >> 24, 127u);
  // Both top pixels transparent: they take the bottom colours.
  const uint32_t q[4] = {0x00000000u, 0x00000000u, 0xFF00FF00u, 0xFF00FF00u};
  const uint32_t w = BilinearKeepColour(0, 128u << 24, reinterpret_cast<const uint8_t*>(q), 8);
  EXPECT_EQ(w & 0x00FFFFFFu, 0x0000FF00u);
}

// Both inputs have alpha 0xFF, yet the results have 0, so code that needs an alpha must put it
// back itself. Weight 255 shows the full effect of each mode.
TEST(PixelHelpers, BlendHelpersLeaveAlphaZero) {
  EXPECT_EQ(BlendMultiply(0xFFFFFFFFu, 0xFF808080u, 255, T().WeightTable), 0x00808080u);
  EXPECT_EQ(BlendScreen(0xFF000000u, 0xFF808080u, 255, T().WeightTable), 0x00808080u);
  EXPECT_EQ(BlendLighten(0xFF102030u, 0xFF201010u, 255, T().WeightTable), 0x00202030u);
  EXPECT_EQ(BlendDarken(0xFF102030u, 0xFF201010u, 255, T().WeightTable), 0x00101010u);
}

TEST(GraphicsEnvTest, ProcessorFlagsComeFromThePlatform) {
  struct Case {
    platform::ProcessorFeatures features;
    int mmx, amd3dnow;
  };
  const Case cases[] = {
      {{false, true, true}, 0, 0},  // no CPUID: nothing
      {{true, false, true}, 0, 0},  // 3DNow! only counts with MMX
      {{true, true, false}, 1, 0},
      {{true, true, true}, 1, 1},
  };
  for (const Case& c : cases) {
    platform::ScopedProcessorFake fake(c.features);
    // An environment that already exists would be handed back with the flags of an earlier
    // processor, so it has to go after the fake is in place and before Instance is called.
    GraphicsEnv::Destroy();
    GraphicsEnv* env = GraphicsEnv::Instance();
    EXPECT_EQ(env->mmx_available, c.mmx);
    EXPECT_EQ(env->mmx_in_use, c.mmx);
    EXPECT_EQ(env->amd3dnow_available, c.amd3dnow);
    EXPECT_EQ(env->amd3dnow_in_use, c.amd3dnow);
    // Drop the environment built from the fake, or its flags would reach whatever asks for the
    // instance next.
    GraphicsEnv::Destroy();
  }
  EXPECT_EQ(GraphicsEnv::Instance(), GraphicsEnv::Instance());
#if defined(__x86_64__)
  // Every x86-64 processor has MMX, and the real detection finds it.
  const platform::ProcessorFeatures real = platform::GetProcessorFeatures();
  EXPECT_TRUE(real.has_cpuid);
  EXPECT_TRUE(real.mmx);
  EXPECT_EQ(HasMmx(), 1);
#endif
}

TEST(GraphicsEnvTest, ScratchImageGrowsOnlyWhenTooSmall) {
  GraphicsEnv* env = GraphicsEnv::Instance();
  DibImage* a = env->ScratchImage(64, 32);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Depth(), 8);
  EXPECT_EQ(a->Stride(), -64);  // bottom-up
  // A smaller request gets the same, larger image back, so a caller must not take the image's size
  // for the size it asked for.
  EXPECT_EQ(env->ScratchImage(10, 10), a);
  // One column too many is enough for a new image. It has exactly the requested size and does not
  // keep the earlier height of 32.
  DibImage* b = env->ScratchImage(65, 10);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 65);
  EXPECT_EQ(b->Height(), 10);
  EXPECT_EQ(env->ScratchImage(70, 0), nullptr);  // cannot be made: none remains
  env->ReleaseScratch();
}

}  // namespace
