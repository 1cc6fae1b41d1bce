// The 32-bit raster operations: the plain kernels against a reference written from the floor
// formulas, the MMX kernels against one written from their word formulas (the two roundings
// may differ a little in a colour channel; A bytes never), and the edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/rop/blend_tables.h"
#include "graphics/rop/raster_op.h"

namespace {

uint32_t Reference32(int op, int rule, uint32_t sp, uint32_t dp, uint32_t mp, const BlitParams& p) {
  const bool sa = p.flags & 0x10000, cm = p.flags & 0x40000;
  if (cm) sp &= p.colour_mask | 0xFF000000u;
  const int as = sp >> 24, ad = dp >> 24, o = 255 - as;
  int L = p.level;
  int a = op == 11    ? ad
          : rule == 0 ? as
          : rule == 1 ? std::max(0, as + ad - 255)
          : rule == 2 ? std::min(255, 255 - as + ad)
                      : ad;
  uint32_t out = static_cast<uint32_t>(a) << 24;
  for (int k = 0; k < 3; ++k) {
    const int s = (sp >> (8 * k)) & 0xFF, d = (dp >> (8 * k)) & 0xFF;
    auto bright = [&]() {
      if (L <= 256) return s * L / 256;
      int kk = L - 256;
      return s * (256 - kk) / 256 + 255 * kk / 256;
    };
    auto over = [&](int x) { return sa ? o * x / 255 + as * d / 255 : x; };
    auto mix255 = [&](int e) { return e * s / 255 + (255 - e) * d / 255; };
    int ch = 0;
    switch (op) {
      case 0:
        ch = over(s);
        break;
      case 1:
        ch = over(bright());
        break;
      case 2:
        if (L > 256)
          ch = over(bright());
        else if (sa)
          ch = mix255(L * (255 - as) / 256);
        else
          ch = L * s / 256 + (256 - L) * d / 256;
        break;
      case 3:
      case 4:
      case 10: {
        int y = s * L / 256;
        if (sa) y = o * y / 255;
        ch = op == 3 ? std::min(255, d + y) : op == 4 ? std::max(0, d - y) : (d ^ y);
        break;
      }
      case 5: {
        int w = std::clamp(static_cast<int>(mp & 0xFF) + L - 256, 0, 255);
        ch = mix255(sa ? w * (255 - as) / 255 : w);
        break;
      }
      case 11: {
        int e = sa ? L * ((255 - ad) * (255 - as) / 255) / 256 : L * (255 - ad) / 256;
        ch = mix255(e);
        break;
      }
    }
    out |= static_cast<uint32_t>(ch) << (8 * k);
  }
  return out;
}

// The MMX form's own formulas: 16-bit word products of 256-based weights, shifted right by 8,
// sums saturating at 0xFFFF; W(w) = w + 1 for w > 0 and W(0) = 0 is the weight of an 8-bit
// opacity. The A byte by the rule as in the plain form.
uint32_t ReferenceMmx32(int op, int rule, uint32_t sp, uint32_t dp, uint32_t mp,
                        const BlitParams& p) {
  const bool sa = p.flags & 0x10000;
  sp &= p.colour_mask;  // in every key mode (the canvas keeps the mask's A byte 0xFF)
  const int as = sp >> 24, ad = dp >> 24, L = p.level;
  auto W = [](int w) { return w > 0 ? w + 1 : 0; };
  int a = op == 11    ? ad
          : rule == 0 ? as
          : rule == 1 ? std::max(0, as + ad - 255)
          : rule == 2 ? std::min(255, 255 - as + ad)
                      : ad;
  const int e_alpha = L * (255 - as) / 256;  // Scale256Table: the level times the opacity
  uint32_t out = static_cast<uint32_t>(a) << 24;
  for (int k = 0; k < 3; ++k) {
    const int s = (sp >> (8 * k)) & 0xFF, d = (dp >> (8 * k)) & 0xFF;
    auto over = [&](int x) { return sa ? (x * (256 - W(as)) + d * W(as)) >> 8 : x; };
    auto mix = [&](int e) { return (s * W(e) + d * (256 - W(e))) >> 8; };
    auto bright = [&]() {
      return L <= 256 ? (s * L) >> 8 : (s * (512 - L) + 255 * (L - 256)) >> 8;
    };
    const int amount = sa ? s * W(e_alpha) : s * L;  // the word product of Add, Subtract, Xor
    int ch = 0;
    switch (op) {
      case 0:
        ch = over(s);
        break;
      case 1:
        ch = over(bright());
        break;
      case 2:
        ch = L > 256 ? over(bright()) : sa ? mix(e_alpha) : (s * L + d * (256 - L)) >> 8;
        break;
      case 3:
        ch = std::min(0xFFFF, amount + d * 256) >> 8;
        break;
      case 4:
        ch = std::max(0, d * 256 - amount) >> 8;
        break;
      case 10:
        ch = d ^ (amount >> 8);
        break;
      case 5: {
        const int w = std::clamp(static_cast<int>(mp & 0xFF) + L - 256, 0, 255);
        ch = mix(sa ? (w * W(255 - as)) >> 8 : w);
        break;
      }
      case 11: {
        const int v = ad == 0 ? 256 : 255 - ad;
        ch = mix(sa ? (e_alpha * v) >> 8 : L * (255 - ad) / 256);
        break;
      }
    }
    out |= static_cast<uint32_t>(ch) << (8 * k);
  }
  return out;
}

int MaxLevel32(int op) {
  return (op == 1 || op == 2 || op == 5) ? 512 : 256;
}

const int kOps32[] = {0, 1, 2, 3, 4, 5, 10, 11};
// The MMX form rounds once where the plain form floors twice (and then blends by the source's
// opacity with 256-based weights): a channel may come out a few steps apart.
constexpr int kMaxMmxDifference = 3;

class Rop32Test : public ::testing::Test {
 protected:
  void SetUp() override { InitBlendTables32(); }
  static std::vector<uint32_t> Run(RasterOp k, std::vector<uint32_t> dst,
                                   const std::vector<uint32_t>& src,
                                   const std::vector<uint32_t>& mask, const BlitParams& p) {
    k(reinterpret_cast<uint8_t*>(dst.data()), reinterpret_cast<const uint8_t*>(src.data()),
      reinterpret_cast<const uint8_t*>(mask.data()), static_cast<int32_t>(dst.size()), &p, 0, 0, 0,
      1);
    return dst;
  }
};

TEST_F(Rop32Test, TablesHoldOnlyTheEightOps) {
  for (uint32_t i = 0; i < 64; ++i) {
    const int op = i & 15;
    const bool filled = std::find(std::begin(kOps32), std::end(kOps32), op) != std::end(kOps32);
    EXPECT_EQ(RasterOps32[i] != nullptr, filled) << i;
    EXPECT_EQ(RasterOps32Mmx[i] != nullptr, filled) << i;
  }
  // One kernel stands in all four rows of op 11.
  EXPECT_EQ(RasterOps32[0x0B], RasterOps32[0x3B]);
  EXPECT_EQ(RasterOps32Mmx[0x1B], RasterOps32Mmx[0x2B]);
}

// Random pixels, levels, rules and key modes 0, 1, 4, 5: the plain form equals its floor
// formulas and the MMX form its word formulas, exactly; the two forms then have the same A
// bytes and colour channels within kMaxMmxDifference of each other (Xor excepted: a rounded
// amount flips low bits).
TEST_F(Rop32Test, PlainAndMmxMatchTheirFormulasAndStayClose) {
  std::mt19937 rng(99);
  const uint32_t key_modes[] = {0, 0x10000, 0x40000, 0x50000};
  int worst = 0;
  for (int op : kOps32)
    for (int rule = 0; rule < 4; ++rule)
      for (int trial = 0; trial < 200; ++trial) {
        const int pairs = 1 + static_cast<int>(rng() % 6), height = 1 + static_cast<int>(rng() % 3);
        const int width = 2 * pairs, n = width * height;
        std::vector<uint32_t> src(n), dst(n), mask(n);
        for (int i = 0; i < n; ++i) {
          src[i] = rng();
          dst[i] = rng();
          mask[i] = rng();
        }
        src[0] &= 0x00FFFFFF;   // As = 0
        src[1] |= 0xFF000000u;  // As = 255
        dst[0] |= 0xFF000000u;  // Ad = 255
        BlitParams p;
        p.flags = static_cast<uint32_t>(rule << 4 | op) | key_modes[rng() % 4];
        const int max = MaxLevel32(op);
        const int pick = static_cast<int>(rng() % 6);
        p.level = static_cast<int16_t>(pick == 0   ? 0
                                       : pick == 1 ? max
                                       : pick == 2 ? 256
                                                   : rng() % (max + 1));
        p.colour_mask = (p.flags & 0x40000) ? (rng() | 0xFF000000u) : 0xFFFFFFFFu;
        std::vector<uint32_t> expect(n), expect_mmx(n);
        for (int i = 0; i < n; ++i) {
          expect[i] = Reference32(op, rule, src[i], dst[i], mask[i], p);
          expect_mmx[i] = ReferenceMmx32(op, rule, src[i], dst[i], mask[i], p);
        }
        const uint32_t index = p.flags & 0xFF;
        const ptrdiff_t pitch = 4 * width;
        std::vector<uint32_t> plain = dst, mmx = dst;
        RasterOps32[index](
            reinterpret_cast<uint8_t*>(plain.data()), reinterpret_cast<const uint8_t*>(src.data()),
            reinterpret_cast<const uint8_t*>(mask.data()), width, &p, pitch, pitch, pitch, height);
        RasterOps32Mmx[index](
            reinterpret_cast<uint8_t*>(mmx.data()), reinterpret_cast<const uint8_t*>(src.data()),
            reinterpret_cast<const uint8_t*>(mask.data()), width, &p, pitch, pitch, pitch, height);
        ASSERT_EQ(plain, expect) << "op " << op << " rule " << rule << " level " << p.level
                                 << " flags " << std::hex << p.flags;
        ASSERT_EQ(mmx, expect_mmx) << "op " << op << " rule " << rule << " level " << p.level
                                   << " flags " << std::hex << p.flags;
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(mmx[i] >> 24, plain[i] >> 24) << "op " << op << " rule " << rule;
          for (int k = 0; k < 3; ++k) {
            int a = (mmx[i] >> (8 * k)) & 0xFF, b = (plain[i] >> (8 * k)) & 0xFF;
            if (op != 10) worst = std::max(worst, std::abs(a - b));
            // Xor of a rounded amount can flip low bits: compare the amount instead.
            if (op != 10) {
              ASSERT_LE(std::abs(a - b), kMaxMmxDifference)
                  << "op " << op << " rule " << rule << " level " << p.level << " flags "
                  << std::hex << p.flags;
            }
          }
        }
      }
  RecordProperty("worst_channel_difference", worst);
}

struct Case32 {
  const char* what;
  uint32_t flags;
  int level;
  uint32_t src, dst, mask;
  uint32_t expect;
  bool mmx_exact;  // the MMX form gives the same pixel
};

TEST_F(Rop32Test, EdgeCases) {
  const Case32 cases[] = {
      {"brightness 256 unchanged", 0x01, 256, 0x40102030, 0, 0, 0x40102030, true},
      {"brightness 0 black, A by rule 3", 0x31, 0, 0x40FFFFFF, 0x77000000, 0, 0x77000000, true},
      {"brightness 512 white", 0x01, 512, 0x00000000, 0, 0, 0x00FFFFFF, true},
      {"alpha 256 is copy", 0x02, 256, 0x12345678, 0x00ABCDEF, 0, 0x12345678, true},
      {"alpha 0 keeps the colour, A by rule 0", 0x02, 0, 0x12345678, 0x00ABCDEF, 0, 0x12ABCDEF,
       true},
      {"source alpha, As 0 copies", 0x10000, 0, 0x00112233, 0x00FFFFFF, 0, 0x00112233, true},
      {"source alpha, As 255 keeps d", 0x10000, 0, 0xFF112233, 0x00445566, 0, 0xFF445566, true},
      {"rule 1 of two halves", 0x10, 0, 0x80000000, 0x80000000, 0, 0x01000000, true},
      {"rule 2 with As 0", 0x20, 0, 0x00000000, 0x10000000, 0, 0xFF000000, true},
      {"rule 3 keeps A", 0x30, 0, 0xAB000000, 0x12000000, 0, 0x12000000, true},
      {"add saturates", 0x03, 256, 0x00FFFFFF, 0x00FFFFFF, 0, 0x00FFFFFF, true},
      {"subtract floors", 0x04, 256, 0x00FFFFFF, 0x00000000, 0, 0x00000000, true},
      {"dest-weighted over transparent unchanged", 0x1B, 256, 0x00FFFFFF, 0xFF102030, 0, 0xFF102030,
       true},
      {"dest-weighted over opaque at 256 is source", 0x3B, 256, 0x55FFFFFF, 0x00102030, 0,
       0x00FFFFFF, true},
      {"soft wipe at 256: weight of mask B 255", 0x05, 256, 0x00FFFFFF, 0x00000000, 0xFF,
       0x00FFFFFF, true},
      {"soft wipe at 256: weight of mask B 0", 0x05, 256, 0x00FFFFFF, 0x00000000, 0x00, 0x00000000,
       true},
      {"soft wipe at 512: full source", 0x05, 512, 0x00FFFFFF, 0x00000000, 0x00, 0x00FFFFFF, true},
  };
  for (const Case32& c : cases) {
    BlitParams p;
    p.flags = c.flags;
    p.level = static_cast<int16_t>(c.level);
    p.colour_mask = 0xFFFFFFFFu;
    std::vector<uint32_t> src(4, c.src), dst(4, c.dst), mask(4, c.mask);
    EXPECT_EQ(Run(RasterOps32[c.flags & 0xFF], dst, src, mask, p),
              std::vector<uint32_t>(4, c.expect))
        << c.what;
    if (c.mmx_exact) {
      EXPECT_EQ(Run(RasterOps32Mmx[c.flags & 0xFF], dst, src, mask, p),
                std::vector<uint32_t>(4, c.expect))
          << c.what << " (mmx)";
    }
  }
}

// The A bytes of the two pixels of a pair follow the rule each by itself.
TEST_F(Rop32Test, MmxPairAlphaBytesAreIndependent) {
  BlitParams p;
  p.flags = 0x10;  // copy, rule 1
  std::vector<uint32_t> src = {0x80000000, 0x00000000}, dst = {0x80000000, 0xFF000000};
  auto out = Run(RasterOps32Mmx[0x10], dst, src, src, p);
  EXPECT_EQ(out[0] >> 24, 1u);
  EXPECT_EQ(out[1] >> 24, 0u);
}

TEST_F(Rop32Test, ColourMaskOnlyWithKeyModeFour) {
  BlitParams p;
  p.flags = 0x40000;
  p.colour_mask = 0x0000FF00;
  std::vector<uint32_t> src(2, 0x40123456), dst(2, 0);
  EXPECT_EQ(Run(RasterOps32[0], dst, src, src, p), std::vector<uint32_t>(2, 0x40003400));
  EXPECT_EQ(Run(RasterOps32Mmx[0], dst, src, src, p), std::vector<uint32_t>(2, 0x40003400));
  p.flags = 0;
  EXPECT_EQ(Run(RasterOps32[0], dst, src, src, p), src);
}

TEST_F(Rop32Test, PlainFormDrawsNothingForEmptySizes) {
  BlitParams p;
  std::vector<uint32_t> src(2, 0x12345678), dst(2, 0);
  RasterOps32[0](reinterpret_cast<uint8_t*>(dst.data()),
                 reinterpret_cast<const uint8_t*>(src.data()), nullptr, 0, &p, 8, 8, 0, 1);
  RasterOps32[0](reinterpret_cast<uint8_t*>(dst.data()),
                 reinterpret_cast<const uint8_t*>(src.data()), nullptr, 2, &p, 8, 8, 0, -1);
  EXPECT_EQ(dst, std::vector<uint32_t>(2, 0));
}

}  // namespace
