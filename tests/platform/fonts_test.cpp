#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

platform::LogFont Record(const char* face, int32_t height) {
  platform::LogFont r;
  r.height = height;
  platform::CopyCp932(r.face_name, sizeof r.face_name, face);
  return r;
}

int CountSet(const std::vector<uint8_t>& px) {
  int n = 0;
  for (uint8_t v : px) n += v != 0;
  return n;
}

TEST(FontAliases, ClassicFaceNamesFindTheIpaFamilies) {
  using platform::FamilyForFace;
  using platform::Sjis;
  EXPECT_EQ(FamilyForFace(Sjis("ＭＳ ゴシック")), "IPAGothic");
  EXPECT_EQ(FamilyForFace(Sjis("ＭＳ Ｐ明朝")), "IPAPMincho");
  EXPECT_EQ(FamilyForFace("ms mincho"), "IPAMincho");
  EXPECT_EQ(FamilyForFace(Sjis("IPAゴシック")), "IPAゴシック");
  EXPECT_EQ(platform::Cp932CodeToUnicode(0x82A0), 0x3042u);  // あ
  EXPECT_EQ(platform::Cp932CodeToUnicode(0x8160), 0xFF5Eu);  // ～
  EXPECT_EQ(platform::Cp932CodeToUnicode(0x8740), 0x2460u);  // ① (NEC extension)
  EXPECT_EQ(platform::Cp932CodeToUnicode(0x8220), 0u);       // bad trail byte
}

TEST(RealFonts, GothicHasGdiStyleMetricsAndDrawsJapanese) {
  auto font = platform::CreateFont(Record(platform::Sjis("ＭＳ ゴシック"), -16));
  ASSERT_TRUE(font);
  auto m = font->Metrics();
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EXPECT_GE(m.height, 16);
  int32_t cx = 0, cy = 0;
  ASSERT_TRUE(font->TextExtent(platform::Sjis("あいう"), &cx, &cy));
  EXPECT_EQ(cx, 48);  // full-width characters advance one em each
  EXPECT_EQ(cy, m.height);
  ASSERT_TRUE(font->TextExtent("AB", &cx, &cy));
  EXPECT_EQ(cx, 16);  // half-width

  std::vector<uint8_t> px(64 * 32, 0);
  platform::PixelTarget t{px.data(), 64, 64, 32, 1};
  platform::IntRect opaque{0, 0, 64, 32};
  ASSERT_TRUE(font->DrawMono(t, 0, 0, &opaque, platform::Sjis("あ"), 15, 0));
  int on = CountSet(px);
  EXPECT_GT(on, 10);
  for (uint8_t v : px) ASSERT_TRUE(v == 0 || v == 15);
  // Nothing beyond the first cell.
  for (int y = 0; y < 32; ++y)
    for (int x = 20; x < 64; ++x) ASSERT_EQ(px[y * 64 + x], 0) << x << "," << y;

  platform::GreyGlyph g;
  ASSERT_TRUE(font->Glyph(0x82A0, &g));
  EXPECT_GT(g.black_box_x, 0);
  EXPECT_EQ(g.cell_inc_x, 16);
  EXPECT_EQ(g.bits.size(), static_cast<size_t>((g.black_box_x + 3) & ~3) * g.black_box_y);
  uint8_t maxv = 0;
  for (uint8_t v : g.bits) maxv = std::max(maxv, v);
  EXPECT_EQ(maxv, 64);
}

TEST(RealFonts, BoldWidensAndEscapementTurnsThePen) {
  auto plain = platform::CreateFont(Record(platform::Sjis("ＭＳ ゴシック"), -16));
  auto rec = Record(platform::Sjis("ＭＳ ゴシック"), -16);
  rec.weight = 700;
  auto bold = platform::CreateFont(rec);
  ASSERT_TRUE(plain && bold);
  int32_t a = 0, b = 0;
  plain->TextExtent("abc", &a, nullptr);
  bold->TextExtent("abc", &b, nullptr);
  EXPECT_EQ(b, a + 3);

  rec.weight = 0;
  rec.escapement = 2700;  // straight down
  auto down = platform::CreateFont(rec);
  std::vector<uint8_t> px(40 * 80, 0);
  platform::PixelTarget t{px.data(), 40, 40, 80, 1};
  ASSERT_TRUE(down->DrawMono(t, 20, 0, nullptr, platform::Sjis("ああ"), 255, 0));
  // The pen runs down from (20, 0); the glyphs' tops face right, so they lie left of x = 20.
  int second = 0, right = 0, below = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 40; ++x) {
      bool on = px[y * 40 + x] != 0;
      second += on && y >= 18 && y < 32;
      right += on && x > 21;
      below += on && y >= 34;
    }
  EXPECT_GT(second, 10);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(below, 0);
}

TEST(RealFonts, FixedPitchFaceListHasTheIpaFaces) {
  auto faces = platform::Fonts().FixedPitchJapaneseFaces();
  auto has = [&](const char* utf8) {
    return std::find(faces.begin(), faces.end(), platform::Utf8ToCp932(utf8)) != faces.end();
  };
  EXPECT_TRUE(has("IPAゴシック"));
  EXPECT_TRUE(has("IPA明朝"));
  EXPECT_FALSE(has("IPA Pゴシック"));
}

// Another library of the process (cairo, pango: the window decorations of a Wayland desktop)
// keeps its own reference to fontconfig and its caches until after the program's exit code is
// set: the exit stays a clean 0, whatever the font code started.
[[noreturn]] void ExitWithAForeignFontconfigReference() {
  FcInit();
  FcConfig* held = FcConfigReference(nullptr);
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (FcFontSet* set = FcFontList(held, pattern, objects)) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  platform::Fonts().FixedPitchJapaneseFaces();
  std::exit(0);
}

TEST(RealFonts, AForeignFontconfigReferenceLeavesTheExitCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithAForeignFontconfigReference(), ::testing::ExitedWithCode(0), "");
}

TEST(FakeFonts, FixedAdvancesAndBoxes) {
  platform::ScopedFontFake fake;
  auto font = platform::CreateFont(Record("x", -16));
  int32_t cx, cy;
  font->TextExtent(platform::Sjis("aあ"), &cx, &cy);
  EXPECT_EQ(cx, 8 + 16);
  EXPECT_EQ(cy, 16);
  auto large = platform::CreateFont(Record("x", -64));
  large->TextExtent(platform::Sjis("aあ"), &cx, &cy);
  EXPECT_EQ(cx, 96);
  EXPECT_EQ(fake.fake().created(), 2);
}

// In a child process, before fontconfig starts: a configuration that has no fonts at all, and
// the places font files are read from directly. Exits 0 when the face for "ＭＳ 明朝" is as
// expected (draws "あ" or not, named in the debug output), else with the number of the check
// that failed.
[[noreturn]] void ExitAfterFontsWithoutFontconfig(const std::vector<std::string>& places,
                                                  bool draws_japanese) {
  platform::ScopedTempDir dir;
  dir.WriteFile("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  setenv("FONTCONFIG_FILE", dir.Join("fonts.conf").c_str(), 1);
  setenv("FONTCONFIG_PATH", dir.path().c_str(), 1);
  platform::SetFontFileSearchForTest(places);
  platform::ScopedDebugCapture log;
  const char* face = platform::Sjis("ＭＳ 明朝");
  auto font = platform::CreateFont(Record(face, -16));
  if (!font) _exit(draws_japanese ? 2 : 0);
  if (platform::Fonts().CoversJapanese(face) != draws_japanese) _exit(3);
  std::vector<uint8_t> px(40 * 20, 0);
  platform::PixelTarget t{px.data(), 40, 40, 20, 1};
  font->DrawMono(t, 0, 0, nullptr, platform::Sjis("あ"), 255, 0);
  if ((CountSet(px) > 20) != draws_japanese) _exit(4);
  // The debug output names the face asked for and the face used.
  std::string all = log.sink().All();
  if (all.find(std::string(face) + " (IPAMincho) asked for") == std::string::npos) _exit(5);
  if (draws_japanese && all.find("ipam.ttf) used") == std::string::npos) _exit(6);
  _exit(0);
}

TEST(RealFonts, WithoutFontconfigFontsAFaceThatDrawsJapaneseIsFoundAndNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string ipa = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
  ASSERT_TRUE(std::ifstream(ipa)) << "the IPA fonts are installed with the project";
  // The usual places: the IPA font files are read directly.
  EXPECT_EXIT(ExitAfterFontsWithoutFontconfig({}, true), ::testing::ExitedWithCode(0), "");
  // Only a font without Japanese: it is used for the rest, and Japanese is reported missing.
  EXPECT_EXIT(ExitAfterFontsWithoutFontconfig({"/usr/share/fonts/truetype/dejavu"}, false),
              ::testing::ExitedWithCode(0), "");
  // No font at all.
  EXPECT_EXIT(ExitAfterFontsWithoutFontconfig({"/nonexistent"}, false),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
