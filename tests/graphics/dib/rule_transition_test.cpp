// The rule transition: the weight of every rule level for progress, softness and opacity, the
// hand-over at half progress, the source's alpha as the rule, and every refusal; in both forms.
#include <gtest/gtest.h>

#include <vector>

#include "effects_test_util.h"
#include "graphics/dib/dib_effects.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"

namespace {

using namespace effects_test;

// Runs of equal weights: {count, weight}; the last run reaches level 255.
struct Run {
  // Counts are numbers of consecutive rule levels, starting from level 0.
  int count;
  int weight;
};

// Lists the weight of each level in order, then repeats the last weight up to 256 entries. The
// runs must not be empty, because the last one is read, and together they must not exceed 256
// levels or the surplus is cut off.
std::vector<int> Expand(const std::vector<Run>& runs) {
  std::vector<int> levels;
  for (const Run& r : runs) levels.insert(levels.end(), r.count, r.weight);
  levels.resize(256, runs.back().weight);
  return levels;
}

struct LevelCase {
  const char* name;
  // Runs from 0 to 512: the source appears up to 256 and goes again after it.
  int progress;
  // Number of levels over which the weight changes from one end to the other; 0 gives a hard edge.
  int softness;
  int opacity;
  std::vector<Run> runs;
};

// Up to 256 the ramp starts at level progress-1 and falls by floor(k*opacity/softness) at its k-th
// level: with softness 4, 255-63 = 192, then 255-127 = 128. After 256 it starts at progress-257
// and rises in the same way: progress 300 starts at level 43, and softness 8 gives 0, 31, 63.
// Levels before the ramp keep its first weight and those after it the last. A ramp that passes
// level 255 is cut off there, as in the last case, which ends at 240.
const LevelCase kLevelCases[] = {
    {"first step with a soft edge", 1, 4, 255, {{1, 255}, {1, 192}, {1, 128}, {1, 64}, {1, 0}}},
    {"half way, hard edge", 128, 0, 255, {{127, 255}, {1, 0}}},
    {"half way, soft edge, half opacity",
     128,
     8,
     128,
     {{128, 128}, {1, 112}, {1, 96}, {1, 80}, {1, 64}, {1, 48}, {1, 32}, {1, 16}, {1, 0}}},
    {"going again, hard edge", 384, 0, 255, {{127, 0}, {1, 255}}},
    {"going again, soft edge",
     300,
     8,
     255,
     {{43, 0},
      {1, 0},
      {1, 31},
      {1, 63},
      {1, 95},
      {1, 127},
      {1, 159},
      {1, 191},
      {1, 223},
      {1, 255}}},
    {"a ramp longer than the levels left",
     250,
     100,
     255,
     {{249, 255}, {1, 255}, {1, 253}, {1, 250}, {1, 248}, {1, 245}, {1, 243}, {1, 240}}},
};

class RuleTransitionTest : public FormTest {};
INSTANTIATE_TEST_SUITE_P(Forms, RuleTransitionTest, ::testing::Values(0, 1), FormName);

// Progress travels in the colour field, which has no other use in this blit. Opacity and the rule
// offset keep their defaults unless a test sets them.
DibBlendParams RuleParams(int progress, int softness, DibImage* rule, uint32_t flags = 0x1000) {
  DibBlendParams p;
  p.flags = flags;
  p.colour = static_cast<uint32_t>(progress);
  p.softness = softness;
  p.rule_image = rule;
  return p;
}

// A white source over a black destination through a rule whose pixel x has level x: the
// destination's blue byte then equals the weight of level x exactly (255 x (w + 1) / 256 = w).
TEST_P(RuleTransitionTest, EveryLevelGetsItsWeight) {
  auto rule = Image8(256, 1);
  for (int x = 0; x < 256; ++x) rule->Pixel8(x, 0) = static_cast<uint8_t>(x);
  for (const LevelCase& c : kLevelCases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> want = Expand(c.runs);
    uint8_t table[256];
    BuildRuleLevelTable(table, c.progress, c.softness, static_cast<uint32_t>(c.opacity));
    // The source alpha of 77 must not matter: a rule image is given and the alpha flag is absent.
    auto src = Image32(256, 1, Px(255, 255, 255, 77));
    auto dst = Image32(256, 1, Px(0, 0, 0, 200));
    DibBlendParams p = RuleParams(c.progress, c.softness, rule.get(), 0x1010);
    p.opacity = static_cast<uint32_t>(c.opacity);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
    for (int level = 0; level < 256; ++level) {
      // The table is compared before the pixel, so a failure tells whether the weights or the
      // drawing went wrong.
      ASSERT_EQ(table[level], want[level]) << "level " << level;
      const uint32_t px = dst->Pixel32(level, 0);
      ASSERT_EQ(Ch(px, 0), static_cast<uint32_t>(want[level])) << "level " << level;
      ASSERT_EQ(Ch(px, 3), 200u) << "the destination's alpha stays";
    }
  }
}

// At progress 256 the source is fully shown, so the rule and the softness of 3 must drop out and
// leave the blit that the remaining flags select. Opacity 99 takes effect only in the cases with
// bit 0x10.
TEST_P(RuleTransitionTest, HalfProgressIsThePlainBlit) {
  auto src = Random32(9, 5, 1);
  auto rule = Random8(9, 5, 2);
  for (uint32_t extra : {0x0u, 0x10u, 0x800u, 0x810u}) {
    auto a = Random32(9, 5, 3);
    // Both blits need the same starting pixels, because the blended results depend on the
    // destination.
    auto b = Clone(*a);
    DibBlendParams p = RuleParams(256, 3, rule.get(), 0x1000 | extra);
    p.opacity = 99;
    DibBlendParams plain;
    plain.flags = extra;
    plain.opacity = 99;
    ASSERT_EQ(a->Blit(nullptr, src.get(), nullptr, &p), 1);
    ASSERT_EQ(b->Blit(nullptr, src.get(), nullptr, &plain), 1);
    EXPECT_TRUE(SameImage(*a, *b)) << std::hex << extra;
  }
}

TEST_P(RuleTransitionTest, WithoutARuleImageTheSourceAlphaIsTheLevel) {
  // Source alpha x at pixel x, progress 128, hard edge: levels below 127 show the source.
  auto src = Image32(256, 1);
  for (int x = 0; x < 256; ++x) src->Pixel32(x, 0) = Px(255, 255, 255, static_cast<uint32_t>(x));
  auto dst = Image32(256, 1, Px(0, 0, 0, 9));
  // Alpha acts purely as a level here: a pixel with alpha 0 is shown in full and one with alpha
  // 255 not at all.
  DibBlendParams p = RuleParams(128, 0, nullptr);
  ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(dst->Pixel32(x, 0), x < 127 ? Px(255, 255, 255, 9) : Px(0, 0, 0, 9)) << x;
  }
}

TEST_P(RuleTransitionTest, WithTheAlphaFlagTheRuleWeightTimesTheSourceAlpha) {
  auto rule = Image8(4, 1, 0);  // level 0: weight 255 at progress 128
  auto src = Row32(
      {Px(255, 255, 255, 255), Px(255, 255, 255, 128), Px(255, 255, 255, 1), Px(255, 255, 255, 0)});
  auto dst = Image32(4, 1, Px(0, 0, 0, 50));
  // The two weights are multiplied as in ProductTable: 255 by 128 is 128, and white over black
  // gives 255*129/256 = 128. Alpha 1 gives 255*2/256 = 1, and alpha 0 leaves black.
  DibBlendParams p = RuleParams(128, 0, rule.get(), 0x1800);
  ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(RowOf(*dst), (std::vector<uint32_t>{Px(255, 255, 255, 50), Px(128, 128, 128, 50),
                                                Px(1, 1, 1, 50), Px(0, 0, 0, 50)}));
}

// The rule image is read at the area's source position plus the rule offset; a clipped area
// moves along with its rule pixels.
TEST_P(RuleTransitionTest, RuleOffsetAndClipping) {
  auto rule = Image8(8, 4, 255);
  // With a rule offset of (2, 1) this pixel belongs to destination (3, 1). If clipping did not
  // move the rule along with the area, it would appear at (4, 2) instead.
  rule->Pixel8(5, 2) = 0;  // the only level that shows at progress 2
  auto src = Image32(6, 3, Px(200, 100, 50, 255));
  auto dst = Image32(6, 3, 0);
  const RECT clip{1, 1, 6, 3};
  dst->SetClip(&clip);
  DibBlendParams p = RuleParams(2, 0, rule.get());
  p.rule_x = 2;
  p.rule_y = 1;
  ASSERT_EQ(dst->BlitAt(0, 0, src.get(), nullptr, &p), 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The shown pixel has the source colour but alpha 0, because the destination's alpha is kept
      // here too.
      EXPECT_EQ(dst->Pixel32(x, y), x == 3 && y == 1 ? Px(200, 100, 50, 0) : 0u) << x << "," << y;
    }
  }
}

// Each refused case departs from a valid call with progress 100 and a hard edge, so its name gives
// the reason. The two ends of the range, 0 and 512, are valid but show nothing of the source and
// return 1.
TEST_P(RuleTransitionTest, RefusalsAndNothingToDraw) {
  auto src = Random32(8, 4, 5);
  auto rule = Image8(8, 4, 0);
  auto rule32 = Image32(8, 4, 0);
  auto grey = Image8(8, 4, 0);
  auto small_rule = Image8(7, 4, 0);
  struct Case {
    const char* name;
    // Kept as signed values so that a negative softness or offset can be passed in.
    int progress;
    int softness;
    DibImage* rule;
    uint32_t flags;
    // The rule must cover the whole area after the offset: 8 columns moved by 1 need 9, and this
    // rule has 8.
    int rule_x;
    DibImage* source;
    const RECT* to;
    int result;
  };
  const RECT scaled{0, 0, 4, 4};
  const Case cases[] = {
      {"progress 0", 0, 0, rule.get(), 0x1000, 0, src.get(), nullptr, 1},
      {"progress 512", 512, 0, rule.get(), 0x1000, 0, src.get(), nullptr, 1},
      {"progress 513", 513, 0, rule.get(), 0x1000, 0, src.get(), nullptr, 0},
      {"softness 512", 100, 512, rule.get(), 0x1000, 0, src.get(), nullptr, 0},
      {"negative softness", 100, -1, rule.get(), 0x1000, 0, src.get(), nullptr, 0},
      {"a blend mode", 100, 0, rule.get(), 0x1001, 0, src.get(), nullptr, 0},
      {"scaled", 100, 0, rule.get(), 0x1000, 0, src.get(), &scaled, 0},
      {"8-bit source", 100, 0, rule.get(), 0x1000, 0, grey.get(), nullptr, 0},
      {"alpha flag without a rule", 100, 0, nullptr, 0x1800, 0, src.get(), nullptr, 0},
      {"a 32-bit rule", 100, 0, rule32.get(), 0x1800, 0, src.get(), nullptr, 0},
      {"a 32-bit rule without the alpha flag", 100, 0, rule32.get(), 0x1000, 0, src.get(), nullptr,
       0},
      {"rule too small", 100, 0, small_rule.get(), 0x1000, 0, src.get(), nullptr, 0},
      {"rule offset outside", 100, 0, rule.get(), 0x1000, 1, src.get(), nullptr, 0},
      {"negative rule offset", 100, 0, rule.get(), 0x1000, -1, src.get(), nullptr, 0},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh image and must leave it unchanged, whether it succeeds or is
    // refused.
    auto dst = Image32(8, 4, Px(1, 2, 3, 4));
    DibBlendParams p = RuleParams(c.progress, c.softness, c.rule, c.flags);
    p.rule_x = c.rule_x;
    EXPECT_EQ(dst->Blit(c.to, c.source, nullptr, &p), c.result) << c.name;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) ASSERT_EQ(dst->Pixel32(x, y), Px(1, 2, 3, 4)) << c.name;
    }
  }
  // Opacity 0 draws nothing; an opacity above 255 is refused.
  auto dst = Image32(8, 4, 0);
  // Bit 0x10 makes the opacity count, and RuleParams has left it at its default of 0.
  DibBlendParams p = RuleParams(100, 0, rule.get(), 0x1010);
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  p.opacity = 256;
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 0);
}

// The two forms give the same pixels on random images.
TEST(RuleTransitionForms, PortableAndMmxAgree) {
  for (uint32_t flags : {0x1000u, 0x1010u, 0x1800u, 0x1810u}) {
    for (bool with_rule : {true, false}) {
      // The alpha flag without a rule image is refused, so there would be no pixels to compare.
      if (!with_rule && (flags & 0x800)) continue;
      // 23 columns leave three after the steps of four, so both the grouped and the trailing
      // pixels are compared. The seed changes with the flags and the rule choice.
      auto src = Random32(23, 7, flags + with_rule);
      auto rule = Random8(30, 9, 7);
      auto a = Random32(23, 7, 8);
      auto b = Clone(*a);
      // The alpha flag adds 0x800/8 = 256: progress 77 tests the source appearing, and 333 tests
      // it going again with the same edge position.
      DibBlendParams p = RuleParams(77 + static_cast<int>(flags & 0x800) / 8, 40,
                                    with_rule ? rule.get() : nullptr, flags);
      p.opacity = 201;
      // 23+3 columns and 7+1 rows fit within the 30 by 9 rule, so the offset is not refused.
      p.rule_x = 3;
      p.rule_y = 1;
      {
        // Each form has its own block, so its flags end before the other form's begin.
        ScopedGraphicsFlags portable(0, 0);
        ASSERT_EQ(a->Blit(nullptr, src.get(), nullptr, &p), 1);
      }
      {
        ScopedGraphicsFlags mmx(1, 0);
        ASSERT_EQ(b->Blit(nullptr, src.get(), nullptr, &p), 1);
      }
      EXPECT_TRUE(SameImage(*a, *b)) << std::hex << flags << " rule " << with_rule;
    }
  }
}

}  // namespace
