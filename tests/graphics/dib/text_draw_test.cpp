// Text drawing: the 4 x 4 reduction, text boxes with escapement over the fixed-advance font
// source, drawing with the opaque background and clipping, the font cache and CP932 decoding.
#include "graphics/dib/text_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "platform/fonts.h"
#include "platform/text.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Downsample4x4, BlocksReduceToTheirCoverage) {
  struct Case {
    int fifteens;  // how many of the 16 bytes of the block are 15 (the rest 0)
    uint8_t expected;
  } cases[] = {{16, 246}, {8, 127}, {0, 0}, {1, 15}, {4, 60 | 7}};
  for (const Case& c : cases) {
    // An 8 x 8 area (2 x 2 output) whose first block is the case and the others full.
    std::vector<uint8_t> area(8 * 8, 15);
    for (int i = 0; i < 16; ++i) area[(i / 4) * 8 + (i % 4)] = i < c.fifteens ? 15 : 0;
    Downsample4x4(area.data(), 8, 2, 2);
    EXPECT_EQ(area[0], c.expected) << c.fifteens;
    EXPECT_EQ(area[1], 246);
    EXPECT_EQ(area[8], 246);  // output row 1 lies at the start of input row 1
    EXPECT_EQ(area[9], 246);
  }
}

TEST(Downsample4x4, SumsWrapInEightBits) {
  std::vector<uint8_t> area(16, 255);
  Downsample4x4(area.data(), 4, 1, 1);
  // Each row sums to 1020 = 252 (mod 256); four rows 1008 = 240 (mod 256).
  EXPECT_EQ(area[0], static_cast<uint8_t>(240 | 6));
}

TEST(Downsample4x4, BottomUpStrideReadsUpward) {
  // A bottom-up image: the top row is the last in memory and the stride negative.
  std::vector<uint8_t> area(4 * 4, 0);
  for (int i = 0; i < 4; ++i) area[12 + i] = 15;  // the top row only
  Downsample4x4(area.data() + 12, -4, 1, 1);
  EXPECT_EQ(area[12], 60 | 7);
}

class TextDrawTest : public ::testing::Test {
 protected:
  platform::ScopedFontFake fonts;
};

TEST_F(TextDrawTest, MeasureTextBoxes) {
  struct Case {
    int32_t height;
    int32_t escapement;
    int antialias;
    uint8_t italic;
    const char* text;
    RECT expected;
  } cases[] = {
      {-16, 0, 0, 0, "AB", {0, 0, 16, 16}},
      {-16, 0, 0, 0, "", {0, 0, 0, 16}},
      {-10, 0, 1, 0, "AB", {0, 0, 10, 10}},      // 40 x 40 large
      {-11, 0, 1, 0, "A", {0, 0, 6, 11}},        // 22 x 44 large, rounded up
      {-16, -900, 0, 0, "AB", {-16, 0, 0, 16}},  // treated as 2700
      {-16, 2700, 0, 0, "AB", {-16, 0, 0, 16}},
      {-16, 900, 0, 0, "AB", {0, -15, 16, 0}},  // cos 90 is not quite 0: truncated
      {-16, 1800, 0, 0, "AB", {-15, -16, 0, 0}},
      {-16, 450, 0, 0, "AB", {0, -11, 22, 11}},
      {-16, 3600 + 450, 0, 0, "AB", {0, -11, 22, 11}},
      {-16, 0, 0, 1, "AB", {0, 0, 32, 16}},  // italic adds ascent + descent
  };
  for (const Case& c : cases) {
    GdiFont font("Test", c.height);
    font.record.escapement = c.escapement;
    font.record.italic = c.italic;
    DibImage image(32);
    ASSERT_EQ(image.Create(8, 8), 1);
    image.SetFont(&font);
    image.SetAntialias(c.antialias);
    RECT box{};
    ASSERT_EQ(image.MeasureText(c.text, &box), 1);
    EXPECT_TRUE(SameRect(box, c.expected))
        << c.height << " " << c.escapement << ": " << box.left << "," << box.top << "," << box.right
        << "," << box.bottom;
  }
}

TEST_F(TextDrawTest, MeasureTextNeedsAFontAndPixels) {
  RECT box{};
  DibImage no_font(32);
  ASSERT_EQ(no_font.Create(8, 8), 1);
  EXPECT_EQ(no_font.MeasureText("A", &box), 0);
  GdiFont font("Test", -16);
  DibImage no_pixels(32);
  no_pixels.SetFont(&font);
  EXPECT_EQ(no_pixels.MeasureText("A", &box), 0);
  EXPECT_EQ(no_pixels.DrawTextColour(0, 0, nullptr, "A", 0xFFFFFFFF), 0);
}

TEST_F(TextDrawTest, DrawTextColourLaysTheColourWhereTheGlyphIs) {
  GdiFont font("Test", -16);
  DibImage image(32);
  ASSERT_EQ(image.Create(40, 20), 1);
  image.SetFont(&font);
  // The fake's glyph of a one-byte character at height 16: columns 2..5, rows 2..13.
  ASSERT_EQ(image.DrawTextColour(10, 2, nullptr, "A", 0xFFFF8040u), 1);
  EXPECT_EQ(image.Pixel32(13, 8), 0xFFFF8040u);
  // Outside the glyph nothing becomes opaque.
  EXPECT_EQ(image.Pixel32(11, 8) >> 24, 0u);  // inset
  EXPECT_EQ(image.Pixel32(13, 3) >> 24, 0u);  // above the box
  EXPECT_EQ(image.Pixel32(9, 8), 0u);         // outside the text box: untouched
}

TEST_F(TextDrawTest, AntialiasedDrawingGivesFullCoverageInside) {
  GdiFont font("Test", -16);
  DibImage image(32);
  ASSERT_EQ(image.Create(40, 20), 1);
  image.SetFont(&font);
  image.SetAntialias(1);
  ASSERT_EQ(image.DrawTextColour(0, 0, nullptr, "A", 0xFFFFFFFFu), 1);
  uint32_t inside = image.Pixel32(3, 8);
  EXPECT_GE(inside >> 24, 240u);  // coverage 246 of opaque white
  EXPECT_EQ(image.Pixel32(0, 0) >> 24, 0u);
  // The opaque background cleared whatever the scratch image held before.
  ASSERT_EQ(image.DrawTextColour(20, 0, nullptr, " ", 0xFFFFFFFFu), 1);
  EXPECT_EQ(image.Pixel32(23, 8) >> 24, 0u);
}

TEST_F(TextDrawTest, EmptyTextAndTextOutsideTheClipDrawNothing) {
  GdiFont font("Test", -16);
  DibImage image(32);
  ASSERT_EQ(image.Create(40, 20), 1);
  image.SetFont(&font);
  EXPECT_EQ(image.DrawTextColour(0, 0, nullptr, "", 0xFFFFFFFFu), 1);
  RECT clip{30, 0, 40, 20};
  EXPECT_EQ(image.DrawTextColour(0, 0, &clip, "A", 0xFFFFFFFFu), 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(image.Pixel32(x, y), 0u) << x << "," << y;
  // A clip through the glyph keeps only the part inside.
  RECT half{0, 0, 4, 20};
  EXPECT_EQ(image.DrawTextColour(0, 0, &half, "A", 0xFFFFFFFFu), 1);
  EXPECT_EQ(image.Pixel32(3, 8), 0xFFFFFFFFu);
  EXPECT_EQ(image.Pixel32(4, 8), 0u);
}

TEST_F(TextDrawTest, FontCacheFollowsTheDirtyFlag) {
  GdiFont font(platform::Sjis("ＭＳ ゴシック"), -16);
  EXPECT_EQ(font.record.height, -16);
  EXPECT_EQ(font.record.char_set, 1);
  EXPECT_STREQ(font.record.face_name, platform::Sjis("ＭＳ ゴシック"));
  EXPECT_FALSE(font.HasNormal());
  platform::FontHandle normal = font.GetHFont(0);
  platform::FontHandle large = font.GetHFont(1);
  ASSERT_TRUE(normal && large);
  EXPECT_EQ(large->Record().height, -64);
  EXPECT_EQ(fonts.fake().created(), 2);
  font.record.escapement = 900;
  EXPECT_EQ(font.GetHFont(0), normal);  // without the dirty flag the cache stays
  font.dirty = 1;
  platform::FontHandle turned = font.GetHFont(0);
  EXPECT_NE(turned, normal);
  EXPECT_EQ(turned->Record().escapement, 900);
  EXPECT_EQ(font.dirty, 0);
  EXPECT_FALSE(font.HasLarge());
  EXPECT_EQ(font.GetHFont(2), turned);  // any value but 1 is the normal font
}

TEST(GdiFontFace, LongFaceNameIsCutAtACharacterBoundary) {
  std::string face;
  for (int i = 0; i < 20; ++i) face += platform::Sjis("あ");  // 40 bytes
  GdiFont font(face.c_str(), -16);
  EXPECT_EQ(std::strlen(font.record.face_name), 30u);
}

TEST(Cp932Decoding, TableOfCharacters) {
  struct Case {
    uint32_t code;
    uint32_t unicode;
  } cases[] = {
      {'A', 0x41},      {0x8160, 0xFF5E},  // FULLWIDTH TILDE, as Windows maps it
      {0x815F, 0xFF3C},                    // FULLWIDTH REVERSE SOLIDUS
      {0x8740, 0x2460},                    // NEC row 13: circled one
      {0x8790, 0x2252},                    // NEC row 13: approximately equal
      {0xED40, 0x7E8A},                    // NEC-selected IBM extension
      {0xFA40, 0x2170},                    // IBM extension: small roman one
      {0x82A0, 0x3042}, {0xB1, 0xFF71},    // half-width katakana
      {0x8140, 0x3000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::Cp932CodeToUnicode(c.code), c.unicode) << std::hex << c.code;
  // Bad trail bytes and unassigned codes have no character.
  for (uint32_t bad : {0x817Fu, 0x8120u, 0x81FDu, 0x85A0u})
    EXPECT_EQ(platform::Cp932CodeToUnicode(bad), 0u) << std::hex << bad;
  // A stray lead byte at the end is one character of its own.
  std::vector<uint32_t> codes = platform::Cp932Codes("A\x82\xA0\x82");
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[1], 0x82A0u);
}

}  // namespace
