/*
 * Checks the lookup tables behind the 16-bit and 32-bit blends at hand-picked entries, and
 * compares the 16-bit blend, add and subtract tables with integer formulas. The tables are
 * globals, so the fixture fills them before a test reads them. The MMX detection is tested apart
 * from them, under a faked processor.
 */
#include "graphics/rop/blend_tables.h"

#include <gtest/gtest.h>

#include "platform/processor.h"

namespace {

class BlendTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitBlendTables16();
    InitBlendTables32();
  }
};

TEST_F(BlendTablesTest, SixteenBitTablesAtTheirEnds) {
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      ASSERT_EQ(BlendTable16[32][i * 32 + j], i);
      ASSERT_EQ(BlendTable16[0][i * 32 + j], j);
      ASSERT_EQ(AddTable16[64][i * 32 + j], 31);
    }
  EXPECT_EQ(AddTable16[32][31 * 32 + 31], 31);
  // Level 33 is the first past the saturating add: the entry is (31 * i + 31) / 32 and ignores j,
  // so i = 0 gives 0 and i = 31 gives 31.
  for (int j = 0; j < 32; ++j) {
    EXPECT_EQ(AddTable16[33][0 * 32 + j], 0);
    EXPECT_EQ(AddTable16[33][31 * 32 + j], 31);
  }
  EXPECT_EQ(SubtractTable16[16][1 * 32 + 5], 4);  // the subtrahend 1/2 rounds up
  EXPECT_EQ(SubtractTable16[32][31 * 32 + 30], 0);
  // The three five-bit channels land ten bits apart, leaving five free bits above each of the
  // lower two.
  EXPECT_EQ(SpreadTable[0x7FFF], (31u << 0) | (31u << 10) | (31u << 20));
}

// The floating-point fill gives exactly the integer formulas at every entry.
TEST_F(BlendTablesTest, SixteenBitTablesEqualTheIntegerFormulas) {
  // Only the add table goes on past 32; there it fades towards 31, so at 64 every entry is 31.
  for (int a = 0; a <= 64; ++a)
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) {
        if (a <= 32) {
          ASSERT_EQ(BlendTable16[a][i * 32 + j], (i * a + j * (32 - a)) / 32);
          ASSERT_EQ(AddTable16[a][i * 32 + j], std::min(31, j + i * a / 32));
          // Adding 31 before the division rounds the subtrahend up: i = 1, a = 16 gives 47 / 32 =
          // 1.
          ASSERT_EQ(SubtractTable16[a][i * 32 + j], std::max(0, j - (i * a + 31) / 32));
        } else {
          ASSERT_EQ(AddTable16[a][i * 32 + j], (i * (64 - a) + 31 * (a - 32)) / 32);
        }
      }
}

TEST_F(BlendTablesTest, ThirtyTwoBitTables) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(Scale255Table[255][b], b);
    EXPECT_EQ(Scale256Table[256][b], b);
  }
  // 128 * 255 / 256 is 127.5, and the table truncates.
  EXPECT_EQ(Scale256Table[128][255], 127);
  EXPECT_EQ(AlphaUnionTable[128][128], 1);
  for (int d = 0; d < 256; ++d) {
    EXPECT_EQ(AlphaEraseTable[d][0], 255);
    EXPECT_EQ(AlphaEraseTable[d][255], d);
  }
  EXPECT_EQ(ByteClamp(-1), 0);
  EXPECT_EQ(ByteClamp(-256), 0);
  EXPECT_EQ(ByteClamp(255), 255);
  EXPECT_EQ(ByteClamp(300), 255);
  EXPECT_EQ(ByteClamp(511), 255);
  EXPECT_EQ(ByteClamp(17), 17);
  // Weight words: W(0) = 0, W(k) = k + 1, rest = 256 - W, A word 0.
  EXPECT_EQ(AlphaWeightWords[0][0], 0);
  EXPECT_EQ(AlphaRestWords[0][0], 256);
  // The loop starts at 1 because weight 0 stays 0; the extra 1 elsewhere makes k = 255 the full
  // 256, with rest 0.
  for (int k = 1; k < 256; ++k) {
    ASSERT_EQ(AlphaWeightWords[k][1], k + 1);
    ASSERT_EQ(AlphaRestWords[k][2], 255 - k);
    ASSERT_EQ(AlphaWeightWords[k][3], 0);
  }
  EXPECT_EQ(LevelWords[256][0], 256);
  EXPECT_EQ(LevelRestWords[0][2], 256);
  EXPECT_EQ(LevelRestWords[100][1], 156);
  EXPECT_EQ(LevelWords[100][3], 0);
}

TEST(DetectMmxTest, FollowsTheProcessorFlags) {
  {
    platform::ScopedProcessorFake none;  // no CPUID at all
    EXPECT_EQ(DetectMmx(), 0);
  }
  {
    platform::ScopedProcessorFake cpuid_only({true, false, false});
    EXPECT_EQ(DetectMmx(), 0);
  }
  {
    platform::ScopedProcessorFake mmx({true, true, false});
    EXPECT_EQ(DetectMmx(), 1);
  }
}

}  // namespace
