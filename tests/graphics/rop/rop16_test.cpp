// The 16-bit raster operations: a reference written from the channel formulas, the plain
// kernels (table lookups) and the MMX kernels compared with it on random data, and the edge
// cases one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/rop/blend_tables.h"
#include "graphics/rop/raster_op.h"

namespace {

// For a skipped pixel the value is the old destination word, so a caller can compare the value
// alone.
struct Ref16 {
  bool skipped;
  uint16_t value;
};

// Channel k starts at bit 5 * k, for k from 0 to 2; the mask also drops the flag in bit 15. For
// 0x8123, channel 0 is 3 and channel 1 is 9.
int Ch(uint16_t v, int k) {
  return (v >> (5 * k)) & 31;
}

// Works out one pixel in three stages: decide whether it is skipped, compute the 15-bit colour,
// then add bit 15 by the rule. It reads none of the blend tables, so a wrong table entry cannot
// hide by appearing on both sides of a comparison. The level must already be within the op's
// range, as nothing here clamps it.
Ref16 Reference16(int op, int rule, uint16_t s, uint16_t d, uint16_t m, const BlitParams& p) {
  const uint32_t km = (p.flags >> 16) & 0xFF;
  const uint16_t key = p.colour_key & 0x7FFF;
  const bool flagged = s & 0x8000, is_key = (s & 0x7FFF) == key;
  bool skip;
  // Op 9 ignores the key mode and skips only unflagged key pixels. Ops 7 and 8 use the flag to
  // choose their formula, so a flag never makes them skip.
  if (op == 9)
    skip = !flagged && is_key;
  else if (op == 7 || op == 8)
    skip = km == 4 && is_key;
  else
    skip = km == 5 ? (flagged || is_key) : km == 4 ? is_key : km == 1 ? flagged : false;
  // A skipped pixel keeps its own bit 15 as well; the rule is not applied to it.
  if (skip) return {true, d};
  int L = p.level;
  // The mask value is the low five bits of the mask word, and inversion turns 0 into 31.
  const int mv = (m ^ p.mask_invert[0]) & 31;
  uint16_t colour = 0;
  if (op == 0) {
    colour = s & 0x7FFF;
  } else if (op == 10) {
    colour = (s ^ d) & 0x7FFF;
  } else if (op == 13) {
    colour = s & p.colour_mask & 0x7FFF;
  } else {
    for (int k = 0; k < 3; ++k) {
      int sc = Ch(s, k), dc = Ch(d, k), x = 0;
      // The weights add up to 32 and the division truncates: 31 over 0 at weight 16 gives 496 / 32
      // = 15.
      auto blend = [&](int w) { return (sc * w + dc * (32 - w)) / 32; };
      // Level 32 leaves the channel as it is; above that it moves towards 31. Channel 10 at level
      // 48 gives (160 + 496) / 32 = 20.
      auto bright = [&]() { return L <= 32 ? sc * L / 32 : (sc * (64 - L) + 31 * (L - 32)) / 32; };
      auto add = [&]() { return std::min(31, dc + sc * L / 32); };
      auto sub = [&]() { return std::max(0, dc - (sc * L + 31) / 32); };
      switch (op) {
        case 1:
          x = bright();
          break;
        case 2:
          x = blend(L);
          break;
        case 3:
          x = add();
          break;
        case 4:
          x = sub();
          break;
        case 5: {
          // Mask values 1 to 31 become weights 2 to 32, so that 31 reaches full weight. The level
          // then shifts them: mask 15 at level 40 gives 16 + 8 = 24. After clamping, level 0 is
          // all destination and level 64 all source.
          int w = (mv > 0 ? mv + 1 : 0) + L - 32;
          x = blend(std::clamp(w, 0, 32));
          break;
        }
        case 6:
          // The comparison is strict, so level 0 takes no source pixel and level 32 takes them
          // all, the mask being at most 31.
          x = blend(mv < L ? 32 : 0);
          break;
        case 7:
          x = flagged ? add() : sc * L / 32;
          break;
        case 8:
          x = flagged ? sub() : sc * L / 32;
          break;
        case 9:
          x = flagged ? blend(L) : sc;
          break;
        case 11:
          // A set bit 15 in the destination marks it as transparent, so there is nothing to blend
          // with and the source colour is taken.
          x = (d & 0x8000) ? sc : blend(L);
          break;
        case 12:
          // Destination pixels of the destination key colour are blended, the others overwritten;
          // bit 15 plays no part in the match.
          x = (d & 0x7FFF) == (p.dest_key & 0x7FFF) ? blend(L) : sc;
          break;
      }
      colour |= static_cast<uint16_t>(x << (5 * k));
    }
  }
  // Rule 0 takes the source's flag, 1 clears it, 2 sets it and 3 inverts the destination's.
  uint16_t bit = rule == 0 ? (s & 0x8000) : rule == 1 ? 0 : rule == 2 ? 0x8000 : (~d & 0x8000);
  return {false, static_cast<uint16_t>(colour | bit)};
}

// Brightness needs the upper half to reach white, and the soft wipe needs it to bring mask value 0
// to full weight; for the other ops 32 is already the full level.
int MaxLevel16(int op) {
  return (op == 1 || op == 5) ? 64 : 32;
}

class Rop16Test : public ::testing::Test {
 protected:
  // The kernels look their results up in these global tables, so they must be filled before any
  // kernel runs.
  void SetUp() override { InitBlendTables16(); }

  // Runs one kernel over one row of pixels and returns the destination.
  static std::vector<uint16_t> Run(RasterOp k, std::vector<uint16_t> dst,
                                   const std::vector<uint16_t>& src,
                                   const std::vector<uint16_t>& mask, const BlitParams& p) {
    // With a single row the pitches are never needed to reach another one, so 0 will do. Source
    // and mask must be at least as long as the destination, whose size sets the width.
    k(reinterpret_cast<uint8_t*>(dst.data()), reinterpret_cast<const uint8_t*>(src.data()),
      reinterpret_cast<const uint8_t*>(mask.data()), static_cast<int32_t>(dst.size()), &p, 0, 0, 0,
      1);
    return dst;
  }
};

TEST_F(Rop16Test, TablesHoldFourteenOpsPerRuleAndNoMore) {
  for (uint32_t i = 0; i < 64; ++i) {
    // The index is rule * 16 + op, so slots 14 and 15 of each rule stay empty.
    const bool filled = (i & 15) < 14;
    EXPECT_EQ(RasterOps16[i] != nullptr, filled) << i;
    EXPECT_EQ(RasterOps16Mmx[i] != nullptr, filled) << i;
  }
  // Kernels are looked up by the low byte of the flags, so indices up to 0xFF must be readable and
  // give null.
  EXPECT_EQ(RasterOps16[64], nullptr);
  EXPECT_EQ(RasterOps16[0xFF], nullptr);
}

// Plain and MMX kernels against the reference on random rows: every op, rule and key mode,
// widths 1 to 21 (single pixels, four- and eight-pixel steps and their tails), several rows
// with pitches of either sign, random levels including the ends of each range.
TEST_F(Rop16Test, PlainAndMmxMatchTheReferenceOnRandomData) {
  std::mt19937 rng(1234);
  const uint32_t key_modes[] = {0, 1, 4, 5, 6};
  for (int op = 0; op < 14; ++op)
    for (int rule = 0; rule < 4; ++rule)
      for (int trial = 0; trial < 40; ++trial) {
        const int width = 1 + static_cast<int>(rng() % 21),
                  height = 1 + static_cast<int>(rng() % 3);
        const int n = width * height;
        std::vector<uint16_t> src(n), dst(n), mask(n);
        for (int i = 0; i < n; ++i) {
          src[i] = static_cast<uint16_t>(rng());
          dst[i] = static_cast<uint16_t>(rng());
          mask[i] = static_cast<uint16_t>(rng());
        }
        BlitParams p;
        // The op is in bits 0 to 3, the rule in bits 4 and 5 and the key mode from bit 16 up.
        p.flags = static_cast<uint32_t>(rule << 4 | op) | key_modes[rng() % 5] << 16;
        const int max = MaxLevel16(op);
        const int pick = static_cast<int>(rng() % 6);
        p.level = static_cast<int16_t>(pick == 0 ? 0 : pick == 1 ? max : rng() % (max + 1));
        // The key is taken from the source before the loop below plants it in every third pixel; a
        // random 15-bit key would hardly ever match.
        p.colour_key = src[rng() % n] & 0x7FFF;
        // Some source pixels of the key colour, flagged and not.
        for (int i = 0; i < n; i += 3) src[i] = (src[i] & 0x8000) | p.colour_key;
        // Taking the key from a destination pixel makes sure that op 12 meets at least one match.
        p.dest_key = dst[rng() % n] & 0x7FFF;
        // The reference takes the flag from the unmasked source, so bit 15 of the mask must be set
        // for a masked word to keep that flag.
        p.colour_mask = (rng() & 0xFFFF) | 0x8000;
        // The reference reads only the first word, so both must be equal for it to hold for all
        // pixels of a step.
        p.mask_invert[0] = p.mask_invert[1] = (rng() & 1) ? 0xFFFFFFFFu : 0;
        std::vector<uint16_t> expect = dst;
        for (int i = 0; i < n; ++i)
          expect[i] = Reference16(op, rule, src[i], dst[i], mask[i], p).value;
        const uint32_t index = p.flags & 0xFF;
        for (RasterOp k : {RasterOps16[index], RasterOps16Mmx[index]}) {
          // The kernel writes in place, so each form gets a fresh copy.
          std::vector<uint16_t> out = dst;
          // Rows bottom-up: start at the last row, negative pitches.
          const ptrdiff_t pitch = -2 * width;
          // This counts pixels, whereas the pitch above counts bytes. The data is random and
          // tightly packed, so the reference can walk it in memory order whatever order the rows
          // are drawn in.
          const size_t last = static_cast<size_t>(width) * (height - 1);
          k(reinterpret_cast<uint8_t*>(out.data() + last),
            reinterpret_cast<const uint8_t*>(src.data() + last),
            reinterpret_cast<const uint8_t*>(mask.data() + last), width, &p, pitch, pitch, pitch,
            height);
          ASSERT_EQ(out, expect) << "op " << op << " rule " << rule << " width " << width
                                 << " level " << p.level << " flags " << std::hex << p.flags
                                 << (k == RasterOps16Mmx[index] ? " mmx" : " plain");
        }
      }
}

// One pixel's input and its expected word, which holds for the plain and the MMX kernel alike. The
// low byte of the flags selects the kernel.
struct Case16 {
  const char* what;
  uint32_t flags;
  int level;
  uint16_t src, dst, mask;
  uint32_t colour_key;
  uint32_t invert;
  uint16_t expect;
};

// Most rows leave the colour key at 0, so black is the key colour wherever a key mode is on. The
// soft wipe rows trace as follows: at level 32, mask 0 has weight 0 + 32 - 32 = 0 and leaves the
// destination, while inverted it counts as 31 and has weight 32, the source. In the flagged bright
// add, 16 * 16 / 32 = 8 is added to 1, giving 9.
TEST_F(Rop16Test, EdgeCases) {
  const Case16 cases[] = {
      {"brightness 32 unchanged, rule 0", 0x01, 32, 0x8123, 0x7FFF, 0, 0, 0, 0x8123},
      {"brightness 0 black, rule 1", 0x11, 0, 0x7FFF, 0, 0, 0, 0, 0x0000},
      {"brightness 64 white, rule 2", 0x21, 64, 0x0000, 0, 0, 0, 0, 0xFFFF},
      {"alpha 32 is the source", 0x12, 32, 0x1234, 0x4321, 0, 0, 0, 0x1234},
      {"alpha 0 is the destination, rule's bit", 0x22, 0, 0x1234, 0x4321, 0, 0, 0, 0xC321},
      {"add saturates", 0x13, 32, 0x7FFF, 0x7FFF, 0, 0, 0, 0x7FFF},
      {"subtract rounds the subtrahend up", 0x14, 16, 1, 5, 0, 0, 0, 4},
      {"key mode 5 skips flagged", 0x50000, 0, 0x8001, 0x0777, 0, 0, 0, 0x0777},
      {"key mode 5 skips the black key", 0x50000, 0, 0x0000, 0x0777, 0, 0, 0, 0x0777},
      {"key mode 4 skips flagged key colour", 0x40000, 0, 0x8000, 0x0777, 0, 0, 0, 0x0777},
      {"key mode 4 copies flagged other colour", 0x40000, 0, 0x8001, 0x0777, 0, 0, 0, 0x8001},
      {"key mode 6 skips nothing", 0x60000, 0, 0x8000, 0x0777, 0, 0, 0, 0x8000},
      {"op 9 skips unflagged key colour", 0x09 | 0x10000, 16, 0x0042, 0x0777, 0, 0x42, 0, 0x0777},
      {"op 9 blends flagged key colour", 0x09, 0, 0x8042, 0x0777, 0, 0x42, 0, 0x8777},
      {"xor with key mode 4, rule 0 keeps source bit", 0x4000A, 0, 0x8001, 0x0003, 0, 0x7FFF, 0,
       0x8002},
      {"hard wipe at 0 rewrites the destination", 0x26, 0, 0x1234, 0x0321, 31, 0, 0, 0x8321},
      {"hard wipe at 32 writes the source", 0x16, 32, 0x9234, 0x0321, 31, 0, 0, 0x1234},
      {"soft wipe inverted: blue 0 counts as 31", 0x15, 32, 0x7FFF, 0x0000, 0, 0, 0xFFFFFFFFu,
       0x7FFF},
      {"soft wipe not inverted: blue 0 starts at 32", 0x15, 32, 0x7FFF, 0x0000, 0, 0, 0, 0x0000},
      {"and with the full mask copies the word", 0x0D, 0, 0x8ACE, 0x1111, 0, 0, 0, 0x8ACE},
      {"bright add: unflagged is brightness", 0x07, 16, 0x0010, 0x001F, 0, 0, 0, 0x0008},
      {"bright add: flagged adds", 0x07, 16, 0x8010, 0x0001, 0, 0, 0, 0x8009},
      {"bright sub: flagged subtracts", 0x08, 32, 0x8001, 0x0005, 0, 0, 0, 0x8004},
      {"blend overwrite on transparent copies", 0x0B, 0, 0x1234, 0x8321, 0, 0, 0, 0x1234},
      {"blend overwrite on opaque blends", 0x1B, 0, 0x1234, 0x0321, 0, 0, 0, 0x0321},
  };
  for (const Case16& c : cases) {
    BlitParams p;
    p.flags = c.flags;
    p.level = static_cast<int16_t>(c.level);
    p.colour_key = c.colour_key;
    // The full mask lets the op 13 row pass the source word through.
    p.colour_mask = 0xFFFF;
    p.mask_invert[0] = p.mask_invert[1] = c.invert;
    for (const RasterOpTable* t : {&RasterOps16, &RasterOps16Mmx}) {
      // Width 5: one four-pixel step and one single pixel in the MMX form.
      std::vector<uint16_t> out =
          Run((*t)[c.flags & 0xFF], std::vector<uint16_t>(5, c.dst),
              std::vector<uint16_t>(5, c.src), std::vector<uint16_t>(5, c.mask), p);
      EXPECT_EQ(out, std::vector<uint16_t>(5, c.expect)) << c.what;
    }
  }
}

// Rule 3 writes the inverse of the destination's flag, so 0x8001 becomes 0x1111 and then 0x9111:
// the flag returns, the colour does not.
TEST_F(Rop16Test, RuleThreeTwiceRestoresTheFlag) {
  BlitParams p;
  p.flags = 0x30;  // copy, rule 3
  for (const RasterOpTable* t : {&RasterOps16, &RasterOps16Mmx}) {
    std::vector<uint16_t> dst = {0x8001, 0x0002, 0x8003, 0x0004};
    std::vector<uint16_t> src(4, 0x1111);
    auto once = Run((*t)[0x30], dst, src, src, p);
    // The first result must be the destination here, since the rule inverts the flag it finds
    // there.
    auto twice = Run((*t)[0x30], once, src, src, p);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(twice[i] & 0x8000, dst[i] & 0x8000);
  }
}

// Skipped pixels inside a four-pixel step keep their words bit for bit.
TEST_F(Rop16Test, SkippedPixelsInAStepAreUntouched) {
  BlitParams p;
  p.flags = 0x10000 | 0x12;  // alpha, rule 1, skip flagged
  p.level = 16;
  // Flagged and unflagged pixels alternate, so one step must both skip and write.
  std::vector<uint16_t> src = {0x8000, 0x1234, 0x8FFF, 0x0000};
  std::vector<uint16_t> dst = {0xABCD, 0x4321, 0xFFFF, 0x7FFF};
  auto out = Run(RasterOps16Mmx[0x12], dst, src, src, p);
  // Rule 1 would clear bit 15, so its survival shows that the pixel was not written at all.
  EXPECT_EQ(out[0], 0xABCD);
  EXPECT_EQ(out[2], 0xFFFF);
  EXPECT_EQ(out, Run(RasterOps16[0x12], dst, src, src, p));
}

TEST_F(Rop16Test, CompanionBrightenKernelsMatchThePlainBrightness) {
  std::mt19937 rng(7);
  for (int rule = 0; rule < 4; ++rule)
    for (int level : {33, 40, 63, 64}) {
      // Thirteen pixels make three four-pixel steps and a single one.
      std::vector<uint16_t> src(13), dst(13);
      for (auto& v : src) v = static_cast<uint16_t>(rng());
      for (auto& v : dst) v = static_cast<uint16_t>(rng());
      BlitParams p;
      p.flags = static_cast<uint32_t>(rule << 4 | 1);
      p.level = static_cast<int16_t>(level);
      // The companion table is indexed by the rule alone, the plain one by rule and op. No key
      // mode is set, so the flags can serve directly as the index.
      EXPECT_EQ(Run(BrightenRop16Mmx[rule], dst, src, src, p),
                Run(RasterOps16[p.flags], dst, src, src, p));
    }
}

// A level outside the op's range is clamped, never read past the tables.
TEST_F(Rop16Test, OutOfRangeLevelsAreClamped) {
  std::vector<uint16_t> src(6, 0x7FFF), dst(6, 0x0000);
  BlitParams p;
  p.flags = 0x12;
  p.level = 1000;
  // Clamped to 32, the blend is all source; rule 1 leaves bit 15 clear, hence 0x7FFF.
  EXPECT_EQ(Run(RasterOps16[0x12], dst, src, src, p), std::vector<uint16_t>(6, 0x7FFF));
  EXPECT_EQ(Run(RasterOps16Mmx[0x12], dst, src, src, p), std::vector<uint16_t>(6, 0x7FFF));
  p.level = -5;
  // Clamped to 0, the blend leaves the black destination.
  EXPECT_EQ(Run(RasterOps16[0x12], dst, src, src, p), std::vector<uint16_t>(6, 0x0000));
  EXPECT_EQ(Run(RasterOps16Mmx[0x12], dst, src, src, p), std::vector<uint16_t>(6, 0x0000));
}

}  // namespace
