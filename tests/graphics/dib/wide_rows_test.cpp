// The AVX2 rows against the rows they stand in for: the computed source weight against the
// table over its whole domain, the lerp and the composites over every weight and alpha pair,
// and whole blits in the three forms (portable, MMX with SSE2, MMX with AVX2) on random images
// with transparent and opaque runs, clipped and bottom-up.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/dib_rows.h"
#include "graphics/dib/dib_rows_avx2.h"
#include "graphics/dib/graphics_env.h"

namespace {

#define VELORA_NEED_WIDE()                                                  \
  do {                                                                      \
    if (!dibwide::Available()) GTEST_SKIP() << "the processor has no AVX2"; \
  } while (0)

TEST(WideRows, ComputedSourceWeightIsTheTableForEveryCell) {
  VELORA_NEED_WIDE();
  for (uint32_t da = 0; da < 256; ++da) {
    for (uint32_t a = 0; a < 256; ++a) {
      ASSERT_EQ(dibwide::ComputedSourceWeight(da, a), g_dib_tables.SourceWeightTable[da][a])
          << "dA " << da << " a " << a;
    }
  }
}

// One row of 256 x 256 pixels: destination pixel (i, j) has channel value i, source value j
// (B, G, R differ by a fixed offset so that all three lanes see every pair).
uint32_t PairPixel(uint32_t v, uint32_t alpha) {
  return (v & 0xFF) | ((v + 85) & 0xFF) << 8 | ((v + 170) & 0xFF) << 16 | alpha << 24;
}

TEST(WideRows, OpacityLerpIsTheFloorForEveryChannelPairAndWeight) {
  VELORA_NEED_WIDE();
  std::vector<uint32_t> dst(65536), src(65536), want(65536);
  for (uint32_t w = 1; w < 256; ++w) {
    for (uint32_t i = 0; i < 65536; ++i) {
      dst[i] = PairPixel(i >> 8, (i * 7) & 0xFF);
      src[i] = PairPixel(i & 0xFF, (i * 13) & 0xFF);
      want[i] = dibrow::LerpPixel(dst[i], src[i], dibrow::MultiplierOf(w));
    }
    dibwide::OpacityRows(reinterpret_cast<uint8_t*>(dst.data()),
                         reinterpret_cast<const uint8_t*>(src.data()), 0, 0, 65536, 1, w);
    for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(dst[i], want[i]) << "weight " << w << " " << i;
  }
}

TEST(WideRows, AlphaWeightsForEverySourceAlphaAndOpacity) {
  VELORA_NEED_WIDE();
  std::mt19937 rng(99);
  std::vector<uint32_t> dst(65536), src(65536), want(65536);
  for (uint32_t opacity = 1; opacity < 256; ++opacity) {
    for (uint32_t i = 0; i < 65536; ++i) {
      // Runs of eight with one alpha (so that all-clear and all-opaque steps occur), then
      // alphas that change pixel by pixel.
      const uint32_t alpha = i < 2048 ? (i >> 3) & 0xFF : i & 0xFF;
      dst[i] = rng();
      src[i] = (rng() & 0x00FFFFFFu) | alpha << 24;
      const uint32_t w = g_dib_tables.ProductTable[opacity][alpha];
      want[i] = w ? dibrow::LerpPixel(dst[i], src[i], dibrow::MultiplierOf(w)) : dst[i];
    }
    dibwide::AlphaRows(reinterpret_cast<uint8_t*>(dst.data()),
                       reinterpret_cast<const uint8_t*>(src.data()), 0, 0, 65536, 1, opacity);
    for (uint32_t i = 0; i < 65536; ++i) {
      ASSERT_EQ(dst[i], want[i]) << "opacity " << opacity << " pixel " << i;
    }
  }
}

// Every cell of both composite tables, with random colours: destination pixel i has A = i >> 8
// and the incoming alpha i & 0xFF, then the other way round (so that runs of one destination
// alpha and runs of one incoming alpha both occur, with their shortcuts).
TEST(WideRows, LayerCompositeForEveryAlphaPair) {
  VELORA_NEED_WIDE();
  std::mt19937 rng(5);
  std::vector<uint32_t> dst(65536), src(65536), want(65536);
  for (int trial = 0; trial < 4; ++trial) {
    for (uint32_t i = 0; i < 65536; ++i) {
      const uint32_t da = trial % 2 ? i & 0xFF : i >> 8;
      const uint32_t a = trial % 2 ? i >> 8 : i & 0xFF;
      dst[i] = (rng() & 0x00FFFFFFu) | da << 24;
      src[i] = (rng() & 0x00FFFFFFu) | a << 24;
      want[i] = dibrow::LayerPixel(dst[i], src[i], a);
    }
    dibwide::LayerRows(reinterpret_cast<uint8_t*>(dst.data()),
                       reinterpret_cast<const uint8_t*>(src.data()), 0, 0, 65536, 1, 255, true);
    for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(dst[i], want[i]) << "pixel " << i;
  }
}

TEST(WideRows, LayerMaskForEveryAlphaAndMaskByte) {
  VELORA_NEED_WIDE();
  std::mt19937 rng(6);
  std::vector<uint32_t> dst(65536), want(65536);
  std::vector<uint8_t> mask(65536);
  for (uint32_t colour_a : {1u, 77u, 128u, 254u, 255u}) {
    const uint32_t colour = (rng() & 0x00FFFFFFu) | colour_a << 24;
    for (uint32_t i = 0; i < 65536; ++i) {
      dst[i] = (rng() & 0x00FFFFFFu) | (i >> 8) << 24;
      mask[i] = static_cast<uint8_t>(i);
      want[i] = dibrow::LayerPixel(dst[i], colour, g_dib_tables.ProductTable[colour_a][mask[i]]);
    }
    dibwide::LayerMaskRows(reinterpret_cast<uint8_t*>(dst.data()), mask.data(), 0, 0, 65536, 1,
                           colour);
    for (uint32_t i = 0; i < 65536; ++i) {
      ASSERT_EQ(dst[i], want[i]) << "colour A " << colour_a << " pixel " << i;
    }
  }
}

// --- whole blits in the three forms ---------------------------------------------------------

enum class Run { kUniform, kClear, kOpaque, kMixed };

// Pixels in runs: a whole run clear, opaque, of one alpha, or random, so that the rows' skips
// and shortcuts are taken and left within one image.
void FillRuns(DibImage& image, std::mt19937& rng) {
  for (int y = 0; y < image.Height(); ++y) {
    int x = 0;
    while (x < image.Width()) {
      const int len = 1 + static_cast<int>(rng() % 20);
      const Run kind = static_cast<Run>(rng() % 4);
      const uint32_t alpha = rng() & 0xFF;
      for (int i = 0; i < len && x < image.Width(); ++i, ++x) {
        uint32_t v = rng();
        if (image.Depth() == 8) {
          const uint8_t byte = kind == Run::kClear     ? 0
                               : kind == Run::kOpaque  ? 255
                               : kind == Run::kUniform ? static_cast<uint8_t>(alpha)
                                                       : static_cast<uint8_t>(v);
          image.Pixel8(x, y) = byte;
          continue;
        }
        if (kind == Run::kClear) v &= 0x00FFFFFFu;
        if (kind == Run::kOpaque) v |= 0xFF000000u;
        if (kind == Run::kUniform) v = (v & 0x00FFFFFFu) | alpha << 24;
        image.Pixel32(x, y) = v;
      }
    }
  }
}

std::unique_ptr<DibImage> Image(int depth, int w, int h) {
  auto image = std::make_unique<DibImage>(depth);
  EXPECT_EQ(image->Create(w, h), 1);
  return image;
}

TEST(WideRows, BlitsAgreeInAllThreeForms) {
  std::mt19937 rng(2027);
  struct Op {
    const char* name;
    uint32_t flags;
    int source_depth;
  };
  const Op ops[] = {
      {"opacity", 0x10, 32},         {"opacity always", 0x10010, 32}, {"alpha", 0x800, 32},
      {"alpha opacity", 0x810, 32},  {"layer opacity", 0x30, 32},     {"layer alpha", 0x820, 32},
      {"layer alpha op", 0x830, 32}, {"layer mask", 0x8E0, 8},        {"layer colour", 0xE0, 0},
  };
  for (const Op& op : ops) {
    for (int round = 0; round < 24; ++round) {
      const int w = 1 + static_cast<int>(rng() % 90), h = 1 + static_cast<int>(rng() % 7);
      const int top_down = rng() % 2 ? -1 : 1;
      auto base = Image(32, w + 6, top_down * (h + 4));
      FillRuns(*base, rng);
      std::unique_ptr<DibImage> src;
      if (op.source_depth) {
        src = Image(op.source_depth, w + 3, h + 1);
        FillRuns(*src, rng);
      }
      DibBlendParams p;
      p.flags = op.flags;
      p.opacity = 1 + rng() % 255;
      if (round % 4 == 0) p.opacity = 255;
      p.colour = rng();
      if (round % 3 == 0) p.colour |= 0xFF000000u;
      RECT d{3, 2, 3 + w, 2 + h};
      RECT s{1, 1, 1 + w, 1 + h};
      std::vector<uint32_t> result[3];
      for (int form = 0; form < 3; ++form) {
        ScopedGraphicsFlags flags(form == 0 ? 0 : 1, 0);
        std::unique_ptr<dibwide::ScopedForbid> forbid;
        if (form == 1) forbid = std::make_unique<dibwide::ScopedForbid>();
        auto dst = Image(32, w + 6, top_down * (h + 4));
        for (int y = 0; y < h + 4; ++y) {
          for (int x = 0; x < w + 6; ++x) dst->Pixel32(x, y) = base->Pixel32(x, y);
        }
        ASSERT_EQ(dst->Blit(&d, src.get(), src ? &s : nullptr, &p), 1) << op.name;
        for (int y = 0; y < h + 4; ++y) {
          for (int x = 0; x < w + 6; ++x) result[form].push_back(dst->Pixel32(x, y));
        }
      }
      for (size_t i = 0; i < result[0].size(); ++i) {
        ASSERT_EQ(result[1][i], result[0][i]) << op.name << " SSE2 rows, pixel " << i;
        ASSERT_EQ(result[2][i], result[0][i]) << op.name << " AVX2 rows, pixel " << i;
      }
    }
  }
}

}  // namespace
