// The blit code generator: its loops against the pixel-operation table on random images for
// every combination the two share, the fragments the table has not (grey, tint, channel mask,
// mirroring) against a pixel-by-pixel model, the loop cache, the refusals, the executable pages
// and the per-object lock.
#include "graphics/dib/blit_compiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/graphics_env.h"
#include "platform/exec_memory.h"

namespace {

using dib_flags::kGeneratedCode;

// The image depends only on the size and the seed, so a failing case can be repeated. A
// height_sign of -1 hands Create a negative height, which selects the other row order; the loops
// still count rows from 0 to h - 1.
std::unique_ptr<DibImage> RandomImage(int w, int h, uint32_t seed, int height_sign = 1) {
  auto image = std::make_unique<DibImage>(32);
  // EXPECT rather than ASSERT: the fatal form returns from the function without a value, so it
  // does not compile in a helper that returns an image.
  EXPECT_EQ(image->Create(w, h * height_sign), 1);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t px = rng();
      // Plenty of fully transparent and fully opaque pixels, so that every branch of the
      // alpha handling is met.
      switch (rng() % 4) {
        case 0:
          // Only the alpha is cleared. The random colour stays, so a loop that draws a fully
          // transparent pixel by mistake changes the result visibly.
          px &= 0x00FFFFFFu;
          break;
        case 1:
          px |= 0xFF000000u;
          break;
        default:
          break;
      }
      image->Pixel32(x, y) = px;
    }
  }
  return image;
}

std::unique_ptr<DibImage> CopyOf(const DibImage& image) {
  auto copy = std::make_unique<DibImage>(32);
  // The header height is passed on, not the Height() that bounds the loop, so the copy is created
  // with the row order of the original. Clip and origin are not copied; tests that need them set
  // them on both images.
  EXPECT_EQ(copy->Create(image.Width(), image.HeaderHeight()), 1);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) copy->Pixel32(x, y) = image.Pixel32(x, y);
  }
  return copy;
}

std::unique_ptr<DibImage> Mirrored(const DibImage& image, bool mx, bool my) {
  auto m = CopyOf(image);
  const int w = image.Width(), h = image.Height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The read goes to the untouched source, not to m; mirroring m in place would pick up pixels
      // that were already swapped. With w = 37 and mx set, column 0 takes column 36.
      m->Pixel32(x, y) = image.Pixel32(mx ? w - 1 - x : x, my ? h - 1 - y : y);
    }
  }
  return m;
}

::testing::AssertionResult SamePixels(const DibImage& a, const DibImage& b) {
  // The bounds come from a, so b must be at least as large. The walk goes on after a mismatch to
  // count all the differing pixels, but only the first one is formatted. The comparison covers the
  // alpha byte too.
  int bad = 0;
  std::string first;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Pixel32(x, y) != b.Pixel32(x, y)) {
        if (bad++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, "(%d, %d): %08x vs %08x", x, y, a.Pixel32(x, y),
                        b.Pixel32(x, y));
          first = text;
        }
      }
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ, first " << first;
}

// An opacity of 0 suits flags without 0x10, which do not ask for an opacity. The default mask has
// every bit set, so it lets the whole result through even with 0x200.
DibBlendParams Params(uint32_t flags, uint32_t opacity = 0, uint32_t colour = 0,
                      uint32_t mask = 0xFFFFFFFFu) {
  DibBlendParams p;
  p.flags = flags;
  p.opacity = opacity;
  p.colour = colour;
  p.channel_mask = mask;
  return p;
}

BlitCompiler* CompilerOf(DibImage& image) {
  // The downcast is unchecked. It holds for 32-bit images; an 8-bit image carries a different code
  // object and must not be passed here.
  return static_cast<BlitCompiler*>(image.Code());
}

// TEST_F builds a new fixture for each test, so the flags are set before the body starts and stay
// in force until it ends. A test that needs other flags nests its own scope.
class BlitCompilerTest : public ::testing::Test {
 protected:
  ScopedGraphicsFlags flags_{1, 0};  // the generated code runs only with MMX
};

// --- against the table ------------------------------------------------------------------------

struct TableCase {
  const char* name;
  uint32_t flags;  // without bit 31; the table path also gets 0x10000 (no copy shortcut)
  uint32_t opacity;
};

// The low three bits choose the blend mode, 0x10 applies the opacity, 0x20 is the layer and 0x800
// the source's alpha. So 0x813 is multiply weighted by both alpha and opacity. Rows without 0x10
// give opacity 0 and still draw at full strength.
const TableCase kSameSizeCases[] = {
    {"opacity normal", 0x10, 200},   {"opacity add", 0x11, 170},
    {"opacity subtract", 0x12, 90},  {"opacity multiply", 0x13, 255},
    {"opacity screen", 0x14, 128},   {"opacity lighten", 0x15, 33},
    {"opacity darken", 0x16, 1},     {"full opacity", 0x0, 0},
    {"alpha normal", 0x800, 0},      {"alpha add", 0x811, 140},
    {"alpha subtract", 0x812, 255},  {"alpha multiply", 0x813, 77},
    {"alpha screen", 0x814, 200},    {"alpha lighten", 0x815, 255},
    {"alpha darken", 0x816, 128},    {"layer opacity", 0x30, 180},
    {"layer full opacity", 0x20, 0}, {"layer alpha", 0x830, 150},
    {"layer alpha full", 0x820, 0},
};

TEST_F(BlitCompilerTest, SameSizeLoopsMatchTheTableOnRandomImages) {
  uint32_t seed = 1;
  for (const TableCase& c : kSameSizeCases) {
    SCOPED_TRACE(c.name);
    // Destinations both bottom-up and top-down, areas cut by the image edges, the clip
    // rectangle and the origin.
    for (int trial = 0; trial < 6; ++trial) {
      // Source and destination row orders vary independently: odd trials flip the source, trials 0
      // and 3 the destination. Between them the six trials meet all four pairings.
      auto src = RandomImage(37, 23, seed++, trial % 2 ? -1 : 1);
      auto dst = RandomImage(41, 29, seed++, trial % 3 ? 1 : -1);
      auto want = CopyOf(*dst);
      std::mt19937 rng(seed++);
      // x runs from -12 to 37 and y from -10 to 29 on a 41 by 29 destination, so the source can
      // hang over any edge, and y = 29 puts it wholly outside.
      const int x = static_cast<int>(rng() % 50) - 12, y = static_cast<int>(rng() % 40) - 10;
      // Drawn in every trial but applied only from trial 3 on, where the right edge is 38, 37 or
      // 36 and so cuts into the image.
      const RECT clip{static_cast<int>(rng() % 6), static_cast<int>(rng() % 6), 41 - trial, 29};
      for (DibImage* image : {dst.get(), want.get()}) {
        image->SetClip(trial >= 3 ? &clip : nullptr);
        image->origin_x = trial == 5 ? 3 : 0;
        image->origin_y = trial == 5 ? -2 : 0;
      }
      const RECT from{static_cast<int>(rng() % 5), static_cast<int>(rng() % 5), 37, 23};
      // Both calls get equal pixels, clip, origin and source rectangle. Only the flags differ, so
      // a mismatch comes from the path taken and not from the set-up.
      DibBlendParams table = Params(c.flags | 0x10000, c.opacity);
      DibBlendParams generated = Params(c.flags | kGeneratedCode, c.opacity);
      ASSERT_EQ(want->BlitAt(x, y, src.get(), &from, &table), 1);
      ASSERT_EQ(dst->BlitAt(x, y, src.get(), &from, &generated), 1);
      EXPECT_TRUE(SamePixels(*dst, *want)) << "trial " << trial;
    }
  }
}

const TableCase kScaledCases[] = {
    {"nearest opacity", 0x10, 150},
    {"nearest full", 0x0, 0},
    {"nearest alpha", 0x810, 210},
    {"bilinear opacity", 0x2010, 99},
    {"bilinear full", 0x2000, 0},
    {"bilinear alpha", 0x2800, 0},
    {"bilinear alpha weighted", 0x2810, 128},
};

struct Scale {
  RECT from;
  RECT to;
};

// The reduced cases lie on either side of the half-size limit: 37 columns to 19 is a ratio of
// 0.51, while 37 to 13 is 0.35, where the bilinear flag must give the same pixels as the table's
// nearest rows.
const Scale kScales[] = {
    {{0, 0, 37, 23}, {0, 0, 80, 51}},    // enlarged
    {{3, 2, 30, 20}, {-7, -5, 60, 40}},  // cut by the image edge
    {{0, 0, 37, 23}, {5, 3, 24, 19}},    // reduced (bilinear stays on above half)
    {{0, 0, 37, 23}, {2, 2, 15, 9}},     // reduced below half: nearest
    {{10, 4, 12, 9}, {0, 0, 41, 29}},    // a 2-pixel-wide source
    {{-4, -3, 40, 26}, {1, 1, 39, 27}},  // source rectangle beyond the image
};

TEST_F(BlitCompilerTest, ScaledLoopsMatchTheTableOnRandomImages) {
  uint32_t seed = 100;
  for (const TableCase& c : kScaledCases) {
    SCOPED_TRACE(c.name);
    for (const Scale& sc : kScales) {
      auto src = RandomImage(37, 23, seed++);
      auto dst = RandomImage(41, 29, seed++);
      auto want = CopyOf(*dst);
      // The clip leaves a margin on all four sides of the 41 by 29 image. SamePixels compares
      // whole images, so a write into that margin by one path alone is caught as well.
      const RECT clip{2, 1, 38, 27};
      want->SetClip(&clip);
      dst->SetClip(&clip);
      DibBlendParams table = Params(c.flags | 0x10000, c.opacity);
      DibBlendParams generated = Params(c.flags | kGeneratedCode, c.opacity);
      ASSERT_EQ(want->Blit(&sc.to, src.get(), &sc.from, &table), 1);
      ASSERT_EQ(dst->Blit(&sc.to, src.get(), &sc.from, &generated), 1);
      EXPECT_TRUE(SamePixels(*dst, *want))
          << "to " << sc.to.left << "," << sc.to.top << "," << sc.to.right << "," << sc.to.bottom;
    }
  }
}

// A mirrored generated blit equals the blit of a mirrored copy of the source, at the same size
// and scaled (the table draws scaled sources unmirrored, so the copy is the model here).
TEST_F(BlitCompilerTest, MirroredLoopsEqualBlitsOfAMirroredSource) {
  struct Mirror {
    uint32_t flags;
    bool mx, my;
  };
  // 0x4000 swaps columns and 0x8000 swaps rows. The booleans must agree with the flags, because
  // Mirrored builds the expected source from them.
  const Mirror mirrors[] = {{0x4000, true, false}, {0x8000, false, true}, {0xC000, true, true}};
  const uint32_t blends[] = {0x10, 0x813, 0x830, 0x2010, 0x2810};
  // The same size, an enlargement to 74 by 48 and a reduction to 25 by 17. The last keeps about
  // 0.68 of the width, above half, so the bilinear blends are still bilinear there.
  const RECT sizes[] = {{0, 0, 37, 23}, {1, 2, 75, 50}, {0, 0, 25, 17}};
  uint32_t seed = 300;
  for (const Mirror& m : mirrors) {
    for (uint32_t blend : blends) {
      for (const RECT& to : sizes) {
        SCOPED_TRACE(testing::Message() << std::hex << (m.flags | blend) << " to " << std::dec
                                        << to.right << "x" << to.bottom);
        auto src = RandomImage(37, 23, seed++);
        auto flipped = Mirrored(*src, m.mx, m.my);
        auto dst = RandomImage(80, 60, seed++);
        auto want = CopyOf(*dst);
        // Both sides run generated code here, so this proves only that mirroring equals mirroring
        // the source first. That the unmirrored loops are right is shown by the comparisons with
        // the table.
        DibBlendParams plain = Params(blend | kGeneratedCode, 170);
        DibBlendParams mirrored = Params(blend | m.flags | kGeneratedCode, 170);
        ASSERT_EQ(want->Blit(&to, flipped.get(), nullptr, &plain), 1);
        ASSERT_EQ(dst->Blit(&to, src.get(), nullptr, &mirrored), 1);
        EXPECT_TRUE(SamePixels(*dst, *want));
      }
    }
  }
}

// A clipped same-size mirrored blit drops the source's far columns, as the table's copy does.
TEST_F(BlitCompilerTest, ClippedMirrorMatchesTheMirroredCopy) {
  auto src = RandomImage(20, 12, 7);
  for (uint32_t mirror : {0x4000u, 0x8000u, 0xC000u}) {
    auto dst = RandomImage(30, 20, 8);
    auto want = CopyOf(*dst);
    // The 20 by 12 source placed at (-2, -1) covers columns -2 to 17 and rows -1 to 10. The clip
    // keeps columns 3 to 16 and rows 2 to 8, so the source is cut on all four sides.
    const RECT clip{3, 2, 17, 9};
    dst->SetClip(&clip);
    want->SetClip(&clip);
    DibBlendParams copy = Params(mirror);
    DibBlendParams generated = Params(mirror | 0x10 | 0x10000 | kGeneratedCode, 255);
    // The table's opaque copy writes A; blend the colour only on both sides by making the
    // destination's alpha irrelevant: compare colours.
    ASSERT_EQ(want->BlitAt(-2, -1, src.get(), nullptr, &copy), 1);
    ASSERT_EQ(dst->BlitAt(-2, -1, src.get(), nullptr, &generated), 1);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 30; ++x) {
        ASSERT_EQ(dst->Pixel32(x, y) & 0xFFFFFF, want->Pixel32(x, y) & 0xFFFFFF)
            << std::hex << mirror << " at " << std::dec << x << "," << y;
      }
    }
  }
}

// --- fragments without a table operation -----------------------------------------------------

uint32_t Ch(uint32_t p, int c) {
  // Channel 0 is the low byte, blue, and channel 3 the alpha.
  return (p >> (8 * c)) & 0xFF;
}

uint32_t Lerp(uint32_t d, uint32_t t, uint32_t m) {
  // m runs from 0 to 256, not 255: 0 gives d and 256 gives exactly t. With d = 100, t = 200 and m
  // = 128 the result is 38400 >> 8 = 150. An m above 256 would wrap the unsigned subtraction.
  return (d * (256 - m) + t * m) >> 8;
}

// One pixel as the fragments compute it (same size, modes 0 to 6, no layer).
uint32_t ModelPixel(uint32_t flags, uint32_t d, uint32_t s, uint32_t opacity, uint32_t colour,
                    uint32_t mask) {
  const auto& t = g_dib_tables;
  // The weight is taken from the source's own alpha before grey or tint touch the channels. The
  // opacity is used whether or not 0x10 is set, so callers must set that flag on the blit being
  // compared.
  const uint32_t w = (flags & 0x800) ? t.ProductTable[opacity][s >> 24] : opacity;
  uint32_t sw[4] = {Ch(s, 0), Ch(s, 1), Ch(s, 2), Ch(s, 3)};
  if (flags & 0x80000) {
    // The weights add up to 256, so a pixel that is already grey keeps its level: 200 * 256 >> 8 =
    // 200. White stays at 255 and nothing overflows the byte.
    const uint32_t y = (29 * sw[0] + 150 * sw[1] + 77 * sw[2]) >> 8;
    for (uint32_t& v : sw) v = y;
  }
  if (flags & 0x40) {
    // The tint comes after the grey step, so a greyed pixel can be coloured. The top byte of the
    // colour is the strength of the tint, not an alpha to be written.
    const uint32_t mt = t.WeightTable[colour >> 24][0];
    for (int c = 0; c < 3; ++c) sw[c] = Lerp(sw[c], Ch(colour, c), mt);
  }
  const uint32_t m = t.WeightTable[w][0];
  // The destination's alpha is carried over; the loop below fills only the three colour bytes.
  uint32_t out = d & 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const uint32_t dc = Ch(d, c), sc = sw[c];
    uint32_t v = 0;
    auto approx = [](uint32_t x, uint32_t y) {
      // The product of two channels scaled back to a byte. The multiplication, cut to 16 bits,
      // amounts to q + (q >> 7), and the last mask drops the stray high bit of an odd q. For 255 *
      // 255, q is 254 and the result 255, so white times white stays white; 128 * 128 gives 64.
      const uint32_t q = (x * y) >> 8;
      return ((q * 0x8081u) & 0xFFFF) >> 7 & 0xFF;
    };
    switch (flags & 7) {
      case 0:
        v = Lerp(dc, sc, m);
        break;
      case 1:
        // Add and subtract weight the source first and then saturate, while the other modes
        // compute a full-strength result and mix it with the destination.
        v = std::min<uint32_t>(255, dc + ((sc * m) >> 8));
        break;
      case 2:
        // The comparison comes before the subtraction because the values are unsigned: a larger
        // source term would wrap instead of stopping at 0.
        v = dc > ((sc * m) >> 8) ? dc - ((sc * m) >> 8) : 0;
        break;
      case 3:
        v = Lerp(dc, approx(sc, dc), m);
        break;
      case 4:
        v = Lerp(dc, 255 - approx(255 - sc, 255 - dc), m);
        break;
      case 5:
        v = Lerp(dc, std::max(dc, sc), m);
        break;
      default:
        v = Lerp(dc, std::min(dc, sc), m);
        break;
    }
    out |= v << (8 * c);
  }
  // The mask works on bits and comes last, after blending. With 0xFF00FF00 red and blue stay as
  // they were in the destination and only green can change, since the alpha is already the
  // destination's.
  if (flags & 0x200) out = (out & mask) | (d & ~mask);
  return out;
}

TEST_F(BlitCompilerTest, GreyTintAndChannelMaskFollowTheFragmentArithmetic) {
  struct Case {
    uint32_t flags;
    uint32_t opacity;
    uint32_t colour;
    uint32_t mask;
  };
  const Case cases[] = {
      {0x80010, 255, 0, 0},
      {0x80813, 200, 0, 0},
      {0x50, 180, 0x80FF2040u, 0},
      {0x40, 0, 0xFF0000FFu, 0},
      {0x855, 99, 0x01336699u, 0},
      {0x210, 255, 0, 0xFF00FF00u},
      {0x80A44, 128, 0xC0102030u, 0x00FF00FFu},
      {0x80C52, 77, 0x7F7F7F7Fu, 0xFFFFFFFFu},
  };
  uint32_t seed = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    auto src = RandomImage(19, 11, seed++);
    auto dst = RandomImage(19, 11, seed++);
    // The blit overwrites dst, and the model needs the destination pixel as it was before.
    auto before = CopyOf(*dst);
    // 0x10 is added so that the blit applies the opacity as the model does. The row with flags
    // 0x40 and opacity 0 therefore expects an unchanged destination, full tint or not.
    DibBlendParams p = Params(c.flags | 0x10 | kGeneratedCode, c.opacity, c.colour, c.mask);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < 19; ++x) {
        const uint32_t want = ModelPixel(c.flags, before->Pixel32(x, y), src->Pixel32(x, y),
                                         c.opacity, c.colour, c.mask);
        ASSERT_EQ(dst->Pixel32(x, y), want) << x << "," << y;
      }
    }
  }
}

TEST_F(BlitCompilerTest, ABlendModeDropsTheLayerFlag) {
  // Mode 0 is left out, because there the layer flag does count. The two parameter sets differ
  // only in 0x20.
  for (uint32_t mode = 1; mode < 7; ++mode) {
    auto src = RandomImage(9, 7, 40 + mode);
    auto a = RandomImage(9, 7, 50 + mode);
    auto b = CopyOf(*a);
    DibBlendParams with_layer = Params(mode | 0x830 | kGeneratedCode, 140);
    DibBlendParams without = Params(mode | 0x810 | kGeneratedCode, 140);
    ASSERT_EQ(a->Blit(nullptr, src.get(), nullptr, &with_layer), 1);
    ASSERT_EQ(b->Blit(nullptr, src.get(), nullptr, &without), 1);
    EXPECT_TRUE(SamePixels(*a, *b)) << "mode " << mode;
  }
}

// --- the cache, the refusals, the pages, the lock --------------------------------------------

TEST_F(BlitCompilerTest, LoopsAreReusedUntilTheCombinationChanges) {
  auto src = RandomImage(8, 8, 1);
  auto dst = RandomImage(16, 16, 2);
  BlitCompiler* code = CompilerOf(*dst);
  DibBlendParams p = Params(0x10 | kGeneratedCode, 100);
  const RECT small{0, 0, 8, 8}, large{0, 0, 16, 16};
  struct Step {
    uint32_t extra;
    const RECT* to;
    int emits;
  };
  // The emits column is a running total, not a count per step. A single loop is kept: going back
  // to the plain blit after the horizontal mirror builds it again, which takes the total from 2 to
  // 3.
  const Step steps[] = {
      {0, &small, 1},                        // first loop
      {0, &small, 1},                        // the same again
      {0x8000, &small, 1},                   // a vertical mirror alone is the same loop
      {0x4000, &small, 2},                   // a horizontal mirror is not
      {0x4000, &small, 2},  {0, &small, 3},  // back
      {0, &large, 4},                        // scaling
      {0x10000, &large, 4},                  // a flag the loop does not read
      {0x800, &large, 5},                    // the source's alpha
  };
  for (const Step& s : steps) {
    // The flags are rebuilt from the base in each step, so an extra bit does not leak into the
    // next one.
    p.flags = 0x10 | kGeneratedCode | s.extra;
    ASSERT_EQ(dst->Blit(s.to, src.get(), nullptr, &p), 1);
    EXPECT_EQ(code->EmitCount(), s.emits) << std::hex << s.extra;
  }
}

TEST_F(BlitCompilerTest, RefusalsAndEmptyBlits) {
  auto src = RandomImage(8, 8, 3);
  auto dst = RandomImage(8, 8, 4);
  auto before = CopyOf(*dst);
  auto grey = std::make_unique<DibImage>(8);
  ASSERT_EQ(grey->Create(8, 8), 1);
  struct Case {
    const char* name;
    DibImage* source;
    uint32_t flags;
    uint32_t opacity;
    int result;
  };
  // Opacity 0 is valid and reports success without drawing; the other rows are refused with 0. The
  // destination must be untouched in either case.
  const Case cases[] = {
      {"opacity 0", src.get(), 0x10, 0, 1},
      {"opacity 300", src.get(), 0x10, 300, 0},
      {"8-bit source", grey.get(), 0x10, 100, 0},
      {"mode 7", src.get(), 0x17, 100, 0},
  };
  for (const Case& c : cases) {
    DibBlendParams p = Params(c.flags | kGeneratedCode, c.opacity);
    EXPECT_EQ(dst->Blit(nullptr, c.source, nullptr, &p), c.result) << c.name;
    EXPECT_TRUE(SamePixels(*dst, *before)) << c.name;
  }
  // Wholly outside: nothing to do, done.
  DibBlendParams p = Params(0x10 | kGeneratedCode, 100);
  EXPECT_EQ(dst->BlitAt(100, 100, src.get(), nullptr, &p), 1);
  const RECT far{50, 50, 90, 90};
  EXPECT_EQ(dst->Blit(&far, src.get(), nullptr, &p), 1);
  EXPECT_TRUE(SamePixels(*dst, *before));
  // Neither the refusals nor the empty blits got as far as building a loop.
  EXPECT_EQ(CompilerOf(*dst)->EmitCount(), 0);
  {
    ScopedGraphicsFlags no_mmx(0, 0);
    // The same parameters were accepted just above, so the missing MMX flag is the only reason for
    // this refusal. The inner scope ends before the 8-bit case, which must fail for its own
    // reason.
    EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 0);
  }
  // 8-bit images have the null code buffer.
  auto grey_dst = std::make_unique<DibImage>(8);
  ASSERT_EQ(grey_dst->Create(4, 4), 1);
  EXPECT_EQ(grey_dst->Blit(nullptr, grey.get(), nullptr, &p), 0);
}

TEST_F(BlitCompilerTest, CodeRunsFromPagesThatAreNeverWritableAndExecutable) {
  // The fake is declared before the images, so it outlives them and sees the release of their
  // pages.
  platform::ScopedExecMemoryFake memory;
  auto& fake = memory.fake();
  {
    auto src = RandomImage(8, 8, 5);
    auto dst = RandomImage(8, 8, 6);
    DibBlendParams p = Params(0x10 | kGeneratedCode, 100);
    EXPECT_EQ(fake.allocations, 0);  // nothing until the first generated blit
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    EXPECT_EQ(fake.allocations, 1);
    // Building a loop takes one change to writable and one back to executable. The second
    // combination below repeats the pair on the same block, so the allocation count stays at 1.
    EXPECT_EQ(fake.writable_calls, 1);
    EXPECT_EQ(fake.executable_calls, 1);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    EXPECT_EQ(fake.executable_calls, 1);  // reused: no change of rights
    p.flags |= 0x800;
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    EXPECT_EQ(fake.writable_calls, 2);
    EXPECT_EQ(fake.executable_calls, 2);
    EXPECT_EQ(fake.allocations, 1);
  }
  // Checked after the inner block, once the destination has been destroyed and has given back its
  // one block.
  EXPECT_EQ(fake.live_blocks, 0);
  EXPECT_EQ(fake.releases, 1);
  EXPECT_FALSE(fake.misuse);
}

TEST_F(BlitCompilerTest, NoExecutableMemoryRefusesTheBlit) {
  platform::ScopedExecMemoryFake memory;
  auto src = RandomImage(8, 8, 9);
  auto dst = RandomImage(8, 8, 10);
  auto before = CopyOf(*dst);
  DibBlendParams p = Params(0x10 | kGeneratedCode, 100);
  // The two steps fail in turn: first no block at all, then a block whose rights cannot be
  // changed. Both blits must return 0 and leave the pixels alone, with no fallback to the table.
  memory.fake().refuse_allocate = true;
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 0);
  memory.fake().refuse_allocate = false;
  memory.fake().refuse_protect = true;
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 0);
  EXPECT_TRUE(SamePixels(*dst, *before));
  // Once the rights can be changed again the loop is made and runs.
  memory.fake().refuse_protect = false;
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  // The failed attempts are not counted and leave no loop behind that a later blit would take for
  // a finished one.
  EXPECT_EQ(CompilerOf(*dst)->EmitCount(), 1);
  dst.reset();
  EXPECT_EQ(memory.fake().live_blocks, 0);
}

// Two threads blit through the same image with different combinations, so that the loop is
// rebuilt over and over; the lock keeps every loop whole while it runs.
TEST_F(BlitCompilerTest, TheLockKeepsALoopWholeWhileItRuns) {
  auto src = RandomImage(64, 32, 11);
  auto dst = RandomImage(128, 32, 12);
  auto want = CopyOf(*dst);
  // The halves do not overlap, so the final pixels do not depend on how the threads interleave,
  // and the sequential run gives the expected image.
  const RECT left{0, 0, 64, 32}, right{64, 0, 128, 32};
  DibBlendParams a = Params(0x10 | kGeneratedCode, 7);
  DibBlendParams b = Params(0x4811 | kGeneratedCode, 9);
  constexpr int kRounds = 60;
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(want->Blit(&left, src.get(), nullptr, &a), 1);
    ASSERT_EQ(want->Blit(&right, src.get(), nullptr, &b), 1);
  }
  std::atomic<int> failures{0};
  // Each round blends onto the result of the one before. Failures go into an atomic counter,
  // because a fatal assertion in here would only leave the lambda, not the test.
  auto run = [&](const RECT* to, const DibBlendParams* p) {
    for (int i = 0; i < kRounds; ++i) {
      if (dst->Blit(to, src.get(), nullptr, p) != 1) ++failures;
    }
  };
  std::thread t1(run, &left, &a);
  std::thread t2(run, &right, &b);
  // Both threads must have ended before the pixels are compared, or SamePixels would read rows
  // that are still being written.
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(SamePixels(*dst, *want));
}

// The assembled loops stay far below the buffer for every combination.
TEST(BlitCompilerEmit, EveryCombinationFitsTheBuffer) {
  size_t longest = 0;
  // The loops are only assembled into this array and not run, so the test needs neither the
  // fixture's MMX flag nor executable pages.
  uint8_t buffer[BlitCompiler::kBufferBytes];
  for (uint32_t mode = 0; mode < 7; ++mode) {
    // Each of the six bits of extra switches one flag and the two bits of shape the last two
    // arguments, which makes 7 * 64 * 4 = 1792 loops.
    for (uint32_t extra = 0; extra < 64; ++extra) {
      uint32_t flags = mode;
      if (extra & 1) flags |= 0x20;
      if (extra & 2) flags |= 0x40;
      if (extra & 4) flags |= 0x200;
      if (extra & 8) flags |= 0x800;
      if (extra & 16) flags |= 0x2000;
      if (extra & 32) flags |= 0x80000;
      for (int shape = 0; shape < 4; ++shape) {
        const size_t n = BlitCompiler::EmitLoop(buffer, sizeof buffer, flags, shape & 1, shape & 2);
        ASSERT_GT(n, 0u);
        longest = std::max(longest, n);
      }
    }
  }
  // Half the buffer is the limit, so a new fragment that makes the loops much longer fails here
  // before it reaches the real end.
  EXPECT_LT(longest, BlitCompiler::kBufferBytes / 2);
}

}  // namespace

namespace {

// Random scaled, mirrored and clipped blits, with source rectangles reaching out of the image:
// the clipping always leaves a walk inside the source (the loop's own last check never has to
// refuse), and mirrored blits of a uniform source leave every drawn pixel uniform.
TEST_F(BlitCompilerTest, RandomScaledMirroredClippedBlitsStayInside) {
  std::mt19937 rng(77);
  auto src = RandomImage(23, 17, 78);
  auto flat = RandomImage(23, 17, 79);
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 23; ++x) flat->Pixel32(x, y) = 0xFF336699u;
  }
  // Both ends are included: coord(-5, 10) has 16 possible values.
  auto coord = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  for (int i = 0; i < 3000; ++i) {
    auto dst = RandomImage(40, 30, static_cast<uint32_t>(i));
    // The left edge is at most 10 and the right at least 20, with 10 and 15 for the rows, so the
    // clip is never empty, though it may reach past the 40 by 30 image.
    const RECT clip{coord(-5, 10), coord(-5, 10), coord(20, 45), coord(15, 35)};
    dst->SetClip(&clip);
    dst->origin_x = coord(-3, 3);
    dst->origin_y = coord(-3, 3);
    // The ranges overlap, so left can be 12 with right 10. Such a source rectangle has no pixels,
    // and the blit is still expected to return 1.
    RECT from{coord(-6, 12), coord(-6, 9), coord(10, 30), coord(8, 22)};
    RECT to{coord(-10, 20), coord(-10, 15), 0, 0};
    // The size is added to the drawn corner, which keeps the target at least one pixel wide and
    // high.
    to.right = to.left + coord(1, 60);
    to.bottom = to.top + coord(1, 45);
    uint32_t flags = (rng() & 1 ? 0x2000 : 0) | (rng() & 1 ? 0x4000 : 0) |
                     (rng() & 1 ? 0x8000 : 0) | (rng() & 1 ? 0x800 : 0) | 0x10;
    DibBlendParams p = Params(flags | kGeneratedCode, 255);
    ASSERT_EQ(dst->Blit(&to, src.get(), &from, &p), 1)
        << i << std::hex << " flags " << flags << std::dec << " from " << from.left << ","
        << from.top << "," << from.right << "," << from.bottom << " to " << to.left << "," << to.top
        << "," << to.right << "," << to.bottom;
    if (i % 10 == 0) {
      auto canvas = RandomImage(40, 30, 5);
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) canvas->Pixel32(x, y) = 0xFF000000u;
      }
      canvas->SetClip(&clip);
      // Without the alpha flag and at opacity 255 a drawn pixel takes the flat colour in full, and
      // the canvas already has alpha 0xFF. So two values are possible: black where nothing was
      // drawn and 0xFF336699 elsewhere. A third would mean that a pixel from outside the source
      // was mixed in.
      DibBlendParams opaque = Params((flags & ~0x800u) | kGeneratedCode, 255);
      ASSERT_EQ(canvas->Blit(&to, flat.get(), &from, &opaque), 1);
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          const uint32_t px = canvas->Pixel32(x, y);
          ASSERT_TRUE(px == 0xFF000000u || px == 0xFF336699u) << std::hex << px;
        }
      }
    }
  }
}

}  // namespace
