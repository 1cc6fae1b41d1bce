// The operation table of 8-bit destinations: fills, the opaque-only opacity blit and colour
// fill, copies with mirroring and scaling, the channel copy from 8- and 32-bit sources, the
// blur, and the slots it does not support.
#include <gtest/gtest.h>

#include <vector>

#include "effects_test_util.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"

namespace {

using namespace effects_test;

// Values run row by row from the top, and the vector must hold at least w*h of them because the
// index is not checked.
std::unique_ptr<DibImage> Bytes(int w, int h, const std::vector<uint8_t>& v) {
  auto image = Image8(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image->Pixel8(x, y) = v[static_cast<size_t>(y * w + x)];
  }
  return image;
}

// Wraps a braced list so that it can stand inside an assertion macro: parentheses protect the
// commas, bare braces do not. The type also matches what RowOf is compared with.
std::vector<uint32_t> Row(std::initializer_list<uint32_t> v) {
  return std::vector<uint32_t>(v);
}

// Colour comes before opacity, so a call that needs only an opacity has to pass 0 for the colour.
DibBlendParams P(uint32_t flags, uint32_t colour = 0, uint32_t opacity = 0) {
  DibBlendParams p;
  p.flags = flags;
  p.colour = colour;
  p.opacity = opacity;
  return p;
}

TEST(Ops8, FillWritesTheLowByteOfTheColour) {
  auto image = Image8(6, 3, 9);
  // Only 0x40 counts; alpha, red and green of the colour are dropped.
  EXPECT_EQ(image->FillRect(nullptr, 0xFFAA5540u), 1);
  EXPECT_TRUE(SameImage(*image, *Image8(6, 3, 0x40)));
  // Clipped by the clip rectangle and moved by the origin.
  auto clipped = Image8(6, 3, 0);
  const RECT clip{1, 0, 5, 2};
  clipped->SetClip(&clip);
  // The origin moves the rectangle but not the clip. Columns 0 to 9 become 2 to 11, and the clip
  // of 1 to 4 leaves 2 to 4; of rows 1 to 9 only row 1 lies above the clip's bottom edge of 2.
  clipped->origin_x = 2;
  const RECT r{0, 1, 10, 10};
  EXPECT_EQ(clipped->FillRect(&r, 7), 1);
  EXPECT_EQ(RowOf(*clipped, 0), Row({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(RowOf(*clipped, 1), Row({0, 0, 7, 7, 7, 0}));
  EXPECT_EQ(RowOf(*clipped, 2), Row({0, 0, 0, 0, 0, 0}));
}

// An 8-bit destination takes a colour fill only when no blending is needed. Colour alpha 255
// writes the low byte, alpha 0 succeeds without drawing, and anything that would need a mix or a
// mode is refused.
TEST(Ops8, ColourFillOnlyWhenOpaque) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t colour;
    int result;
    uint8_t after;
  };
  const Case cases[] = {
      {"opaque colour fills", 0xC0, 0xFF000050u, 1, 0x50},
      {"transparent colour draws nothing", 0xC0, 0x00000050u, 1, 3},
      {"half transparent is refused", 0xC0, 0x80000050u, 0, 3},
      {"a blend mode is refused", 0xC1, 0xFF000050u, 0, 3},
  };
  for (const Case& c : cases) {
    auto image = Image8(4, 2, 3);
    DibBlendParams p = P(c.flags, c.colour);
    // A colour fill needs no source image, so the source is null.
    EXPECT_EQ(image->Blit(nullptr, nullptr, nullptr, &p), c.result) << c.name;
    EXPECT_TRUE(SameImage(*image, *Image8(4, 2, c.after))) << c.name;
  }
}

// The same principle for images: a result that equals the source is copied, one that equals the
// destination is left alone, and the rest is refused. The always-blend bit is refused even at
// opacity 255, where a plain copy is otherwise accepted.
TEST(Ops8, OpacityBlitOnlyCopies) {
  auto src = Bytes(3, 1, {1, 2, 3});
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t opacity;
    int result;
    std::vector<uint32_t> row;
  };
  const Case cases[] = {
      {"no opacity flag copies", 0, 0, 1, {1, 2, 3}},
      {"full opacity copies", 0x10, 255, 1, {1, 2, 3}},
      {"opacity 128 is refused", 0x10, 128, 0, {9, 9, 9}},
      {"opacity 0 draws nothing", 0x10, 0, 1, {9, 9, 9}},
      {"opacity 256 is refused", 0x10, 256, 0, {9, 9, 9}},
      {"always blend is refused", 0x10010, 255, 0, {9, 9, 9}},
      {"a blend mode is refused", 0x13, 255, 0, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    auto dst = Image8(3, 1, 9);
    DibBlendParams p = P(c.flags, 0, c.opacity);
    const RECT r{0, 0, 3, 1};
    // The slot is called directly with explicit rectangles, so the outcome is that of the table
    // entry and not of the dispatcher in Blit.
    EXPECT_EQ(DibOps8.OpacityBlit(dst.get(), &r, src.get(), &r, &p), c.result) << c.name;
    EXPECT_EQ(RowOf(*dst), c.row) << c.name;
  }
}

TEST(Ops8, CopyMirrorsAndClips) {
  auto src = Bytes(3, 2, {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* name;
    uint32_t flags;
    RECT clip;
    std::vector<uint32_t> top, bottom;
  };
  // Mirroring applies to the whole area before the clip cuts it. In the last case the unclipped
  // row would be 3, 2, 1, and losing column 0 drops the source's last pixel, not its first.
  const Case cases[] = {
      {"plain", 0, {0, 0, 3, 2}, {1, 2, 3}, {4, 5, 6}},
      {"horizontal mirror", 0x4000, {0, 0, 3, 2}, {3, 2, 1}, {6, 5, 4}},
      {"vertical mirror", 0x8000, {0, 0, 3, 2}, {4, 5, 6}, {1, 2, 3}},
      {"both", 0xC000, {0, 0, 3, 2}, {6, 5, 4}, {3, 2, 1}},
      {"mirror with the first pixel clipped", 0x4000, {1, 0, 3, 2}, {0, 2, 1}, {0, 5, 4}},
  };
  for (const Case& c : cases) {
    auto dst = Image8(3, 2, 0);
    dst->SetClip(&c.clip);
    DibBlendParams p = P(c.flags);
    ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1) << c.name;
    EXPECT_EQ(RowOf(*dst, 0), c.top) << c.name;
    EXPECT_EQ(RowOf(*dst, 1), c.bottom) << c.name;
  }
  // Not from a 32-bit source.
  auto src32 = Image32(3, 2, 0x01020304);
  auto dst = Image8(3, 2, 0);
  // Null parameters mean a plain copy, so the refusal comes from the source depth alone.
  EXPECT_EQ(dst->Blit(nullptr, src32.get(), nullptr, nullptr), 0);
  EXPECT_TRUE(SameImage(*dst, *Image8(3, 2, 0)));
}

// Source and destination overlap by three pixels. Mirroring pixel by pixel in place would write 4
// over the 2 before it is read and give 1, 4, 3, 4, 1. The unmirrored copy from left to right
// would spread the first 1 along the row.
TEST(Ops8, CopyOntoItselfReadsTheSourceAsItWas) {
  auto image = Bytes(5, 1, {1, 2, 3, 4, 5});
  DibBlendParams mirror = P(0x4000);
  const RECT from{0, 0, 4, 1};
  ASSERT_EQ(image->BlitAt(1, 0, image.get(), &from, &mirror), 1);
  EXPECT_EQ(RowOf(*image), Row({1, 4, 3, 2, 1}));
  auto forward = Bytes(5, 1, {1, 2, 3, 4, 5});
  ASSERT_EQ(forward->BlitAt(1, 0, forward.get(), &from, nullptr), 1);
  EXPECT_EQ(RowOf(*forward), Row({1, 1, 2, 3, 4}));
}

TEST(Ops8, ScaledCopies) {
  // Bilinear doubling of a 2 x 2 source: the source shrinks to one pixel of steps (x step 2^30).
  auto src = Bytes(2, 2, {0, 255, 0, 255});
  auto dst = Image8(4, 4, 9);
  // A step of 2^30 is a quarter of a source pixel, so the columns sample at 0, 1/4, 1/2 and 3/4.
  // 255*64/256 = 63.75 gives 63, and the last column stops at 191 without reaching 255.
  DibBlendParams bilinear = P(0x2000);
  ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &bilinear), 1);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(RowOf(*dst, y), Row({0, 63, 127, 191})) << y;
  // Without the flag: nearest.
  ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, nullptr), 1);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(RowOf(*dst, y), Row({0, 0, 255, 255})) << y;
  // A reduction to half or below is always nearest.
  auto wide = Bytes(4, 1, {10, 20, 30, 40});
  auto half = Image8(2, 1, 0);
  ASSERT_EQ(half->Blit(nullptr, wide.get(), nullptr, &bilinear), 1);
  // Source columns 0 and 2 are taken unmixed although the bilinear flag is set.
  EXPECT_EQ(RowOf(*half), Row({10, 30}));
  // Vertical bilinear with falling values floors toward minus infinity.
  auto column = Bytes(2, 2, {255, 255, 0, 0});
  auto tall = Image8(2, 4, 0);
  // Between 255 and 0 a quarter of the way the change is -63.75, floored to -64, so 191. Rounding
  // toward zero would give 192, 128 and 64 in the lower rows.
  ASSERT_EQ(tall->Blit(nullptr, column.get(), nullptr, &bilinear), 1);
  EXPECT_EQ(RowOf(*tall, 0), Row({255, 255}));
  EXPECT_EQ(RowOf(*tall, 1), Row({191, 191}));
  EXPECT_EQ(RowOf(*tall, 2), Row({127, 127}));
  EXPECT_EQ(RowOf(*tall, 3), Row({63, 63}));
}

TEST(Ops8, ChannelCopy) {
  auto src32 = Image32(3, 1, Px(0x11, 0x22, 0x33, 0x44));
  auto src8 = Bytes(3, 1, {0xAB, 0xCD, 0xEF});
  struct Case {
    const char* name;
    DibImage* source;
    uint32_t mask;
    std::vector<uint32_t> row;
  };
  // Bits under the mask come from the source and the others stay. Red 0x33 under a mask of 0xF0
  // over 0x55 gives 0x35. An 8-bit source has a single channel and uses the top byte of the mask:
  // 0xAB under 0xF0 gives 0xA5.
  const Case cases[] = {
      {"green of a 32-bit source", src32.get(), 0x0000FF00u, {0x22, 0x22, 0x22}},
      {"alpha of a 32-bit source", src32.get(), 0xFF000000u, {0x44, 0x44, 0x44}},
      {"blue of a 32-bit source", src32.get(), 0x000000FFu, {0x11, 0x11, 0x11}},
      {"high nibble of red", src32.get(), 0x00F00000u, {0x35, 0x35, 0x35}},
      {"8-bit source through the mask's top byte", src8.get(), 0xF0000000u, {0xA5, 0xC5, 0xE5}},
      {"8-bit source, full mask", src8.get(), 0xFFFFFFFFu, {0xAB, 0xCD, 0xEF}},
  };
  for (const Case& c : cases) {
    // 0x55 has bits set in both nibbles, so a write outside the mask would show.
    auto dst = Image8(3, 1, 0x55);
    DibBlendParams p = P(0x200);
    p.channel_mask = c.mask;
    ASSERT_EQ(dst->Blit(nullptr, c.source, nullptr, &p), 1) << c.name;
    EXPECT_EQ(RowOf(*dst), c.row) << c.name;
  }
  // Areas that reach out of either image are cut to what both hold (no origin, no clip).
  auto dst = Image8(3, 2, 0);
  // An origin that took effect would shift the copied row to 1, 2, 3.
  dst->origin_x = 1;
  DibBlendParams p = P(0x200);
  p.channel_mask = 0xFF000000u;
  // The target starts one column left of the image, so the source start moves along by one and the
  // row reads 2, 3, 4. The second target row lies below the image and is dropped.
  const RECT to{-1, 1, 4, 3}, from{0, 0, 5, 2};
  auto big = Bytes(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ASSERT_EQ(dst->Blit(&to, big.get(), &from, &p), 1);
  EXPECT_EQ(RowOf(*dst, 0), Row({0, 0, 0}));
  EXPECT_EQ(RowOf(*dst, 1), Row({2, 3, 4}));
  const RECT scaled{0, 0, 2, 2};
  EXPECT_EQ(dst->Blit(&scaled, src8.get(), nullptr, &p), 0) << "different sizes";
}

TEST(Ops8, BlurOfBytes) {
  auto src = Bytes(3, 1, {30, 60, 90});
  auto dst = Image8(3, 1, 0);
  DibBlendParams p = P(0x20000);
  p.blur_radius = 1;
  ASSERT_EQ(dst->Blit(nullptr, src.get(), nullptr, &p), 1);
  // Each value is the mean of three neighbours, with the edge pixel repeated beyond the border:
  // (30+30+60)/3 = 40 and (60+90+90)/3 = 80.
  EXPECT_EQ(RowOf(*dst), Row({40, 60, 80}));
  // Onto itself.
  ASSERT_EQ(src->Blit(nullptr, nullptr, nullptr, &p), 1);
  EXPECT_EQ(RowOf(*src), Row({40, 60, 80}));
  // Radius 0: the opacity blit (a copy), or with the alpha flag the unsupported alpha blit.
  auto other = Bytes(3, 1, {7, 8, 9});
  p.blur_radius = 0;
  ASSERT_EQ(dst->Blit(nullptr, other.get(), nullptr, &p), 1);
  EXPECT_EQ(RowOf(*dst), Row({7, 8, 9}));
  p.flags |= 0x800;
  EXPECT_EQ(dst->Blit(nullptr, other.get(), nullptr, &p), 0);
  // Refused: a 32-bit source, different sizes, a radius beyond the sums.
  auto src32 = Image32(3, 1, 0);
  // Assigning the flags anew drops the alpha bit added above, so the following refusals concern
  // the blur itself.
  p.flags = 0x20000;
  p.blur_radius = 2;
  EXPECT_EQ(dst->Blit(nullptr, src32.get(), nullptr, &p), 0);
  const RECT scaled{0, 0, 2, 1};
  EXPECT_EQ(dst->Blit(&scaled, other.get(), nullptr, &p), 0);
  p.blur_radius = 129;
  EXPECT_EQ(dst->Blit(nullptr, other.get(), nullptr, &p), 0);
  // The row is still the copy made with radius 0, which shows that none of the refused calls since
  // then wrote anything.
  EXPECT_EQ(RowOf(*dst), Row({7, 8, 9}));
}

// Every slot the 8-bit table does not offer refuses and touches nothing.
TEST(Ops8, UnsupportedSlotsRefuse) {
  const int slots[] = {kSlotRuleTransition, kSlotAlphaBlit,       kSlotLayerOpacityBlit,
                       kSlotLayerAlphaBlit, kSlotBlurMaskColour,  kSlotChannelFill,
                       kSlotMaskColour,     kSlotLayerColourFill, kSlotLayerMaskColour,
                       kSlotGrey,           kSlotGainOffset,      kSlotAdjustHls,
                       kSlotNegative};
  auto src = Random8(4, 4, 1);
  const RECT r{0, 0, 4, 4};
  DibBlendParams p = P(0xC0 | 0x800 | 0x1000, 0xFF808080u, 255);
  p.rule_image = src.get();
  // The colour field also carries the progress of a rule transition. 128 lies in its valid range
  // of 0 to 512, so that slot cannot be refusing a bad progress value.
  p.colour = 128;
  for (int slot : slots) {
    // A fresh image for each slot keeps a stray write from one slot out of the check of the next.
    auto dst = Image8(4, 4, 5);
    EXPECT_EQ(DibOps8.Call(slot, dst.get(), &r, src.get(), &r, &p), 0) << slot;
    EXPECT_TRUE(SameImage(*dst, *Image8(4, 4, 5))) << slot;
  }
  // Reached through the dispatcher too.
  auto dst = Image8(4, 4, 5);
  DibBlendParams rule = P(0x1000, 100);
  rule.rule_image = src.get();
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &rule), 0);
  DibBlendParams alpha = P(0x800);
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &alpha), 0);
  DibBlendParams mask = P(0xC0 | 0x800, 0xFF000000u);
  EXPECT_EQ(dst->Blit(nullptr, src.get(), nullptr, &mask), 0);
}

}  // namespace
