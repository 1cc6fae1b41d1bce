// The text layer: parsing text into cells with the protagonist's names, the bounded expansion
// of the names, the text box's wrap, line feed and scroll, the styles and the dirty areas,
// the callback events and the cells' own blocks.
#include "script/runner/text_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/text_draw.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "script/runner/text_statements.h"
#include "script/screens/system_data.h"

namespace {

std::string S(const char* utf8) {
  return platform::Sjis(utf8);
}

struct NamesGuard {
  NamesGuard(const std::string& family, const std::string& given) {
    platform::CopyCp932(SystemData.family_name, sizeof SystemData.family_name, family.c_str());
    platform::CopyCp932(SystemData.given_name, sizeof SystemData.given_name, given.c_str());
  }
  ~NamesGuard() { SystemData.family_name[0] = SystemData.given_name[0] = 0; }
};

std::vector<int32_t> Glyphs(const std::string& text, int expand = 1, size_t count = 1024,
                            size_t* used = nullptr) {
  std::vector<TextCell> cells(count, TextCell{9, 9});
  TextCell* end = MessageText::ParseText(nullptr, cells.data(), text.c_str(), expand, count);
  if (used) *used = static_cast<size_t>(end - cells.data());
  std::vector<int32_t> out;
  for (const TextCell* c = cells.data(); c < end; ++c) {
    if (c->kind == TextCell::kEnd) break;
    EXPECT_EQ(c->kind, TextCell::kGlyph);
    out.push_back(c->value);
  }
  EXPECT_EQ((end - 1)->kind, TextCell::kEnd);
  return out;
}

int32_t Code(const char* utf8) {
  std::string s = platform::Sjis(utf8);
  return (static_cast<uint8_t>(s[0]) << 8) | static_cast<uint8_t>(s[1]);
}

TEST(ParseText, NamesNumberSignsAndStrayLeadBytes) {
  NamesGuard names(S("山田"), "#1X");
  struct Case {
    std::string text;
    int expand;
    std::vector<int32_t> glyphs;
  } cases[] = {
      {"", 1, {}},
      {"A#", 1, {'A', '#'}},                      // a trailing "#" is a "#"
      {"##1", 1, {'#', Code("山"), Code("田")}},  // "#" then the family name
      {"#3", 1, {'#', '3'}},                      // anything else after "#"
      {"#2", 1, {'#', '1', 'X'}},                 // a name is not expanded again
      {"#1", 0, {'#', '1'}},                      // expansion off
      {"A\x82", 1, {'A'}},                        // a stray lead byte ends it
      {S("あ") + "\n" + S("い"), 1, {Code("あ"), 10, Code("い")}},
      {"\xB1", 1, {0xB1}},  // half-width katakana: one byte
  };
  for (const Case& c : cases) EXPECT_EQ(Glyphs(c.text, c.expand), c.glyphs) << c.text;
}

TEST(ParseText, EmptyNamesGiveNoGlyph) {
  NamesGuard names("", "");
  EXPECT_EQ(Glyphs("#1#2A"), std::vector<int32_t>{'A'});
}

TEST(ParseText, CellLimitCutsAtTheLastCell) {
  size_t used = 0;
  EXPECT_EQ(Glyphs(std::string(1023, 'a'), 1, 1024, &used).size(), 1023u);
  EXPECT_EQ(used, 1024u);
  EXPECT_EQ(Glyphs(std::string(1100, 'a'), 1, 1024, &used).size(), 1023u);
  EXPECT_EQ(used, 1024u);
  // Names count against the same limit.
  NamesGuard names(std::string(60, 'n'), "");
  std::string text;
  for (int i = 0; i < 20; ++i) text += "#1";
  EXPECT_EQ(Glyphs(text, 1, 1024, &used).size(), 1023u);
  EXPECT_EQ(Glyphs("abc", 1, 3, &used), (std::vector<int32_t>{'a', 'b'}));
}

TEST(ExpandMessageNames, ExpandedOnceIntoABoundedBuffer) {
  NamesGuard names(S("山田"), S("#1郎"));
  struct Case {
    std::string text;
    size_t size;
    std::string expected;
  } cases[] = {
      {"#1" + S("さん"), 1024, S("山田さん")},
      {"#2", 1024, S("#1郎")},  // the given name holds "#1": printed as it stands
      {"##1", 1024, "#" + S("山田")},
      {"A\x82", 1024, "A"},       // a stray lead byte at the end copies nothing more
      {S("あいう"), 4, S("あ")},  // a double-byte character is never split
      {"#1", 4, S("山")},
      {"abc", 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.size, '\x7f');
    size_t n = ExpandMessageNames(c.text.c_str(), out.data(), out.size());
    EXPECT_EQ(std::string(out.data()), c.expected) << c.text;
    EXPECT_EQ(n, c.expected.size());
  }
}

TEST(ExpandMessageNames, LongNamesStopAtTheBufferEnd) {
  std::string family;
  for (int i = 0; i < 31; ++i) family += S("あ");
  family += "x";  // 63 bytes
  NamesGuard names(family, "");
  std::string text;
  for (int i = 0; i < 40; ++i) text += "#1";
  std::vector<char> out(kExpandedTextSize + 8, '\x7f');
  size_t n = ExpandMessageNames(text.c_str(), out.data(), kExpandedTextSize);
  EXPECT_LE(n, kExpandedTextSize - 1);
  EXPECT_EQ(out[n], 0);
  EXPECT_EQ(out[kExpandedTextSize], '\x7f');  // nothing written past the buffer
  for (size_t i = 0; i < n;) i += platform::IsLeadByte(static_cast<uint8_t>(out[i])) ? 2 : 1;
  EXPECT_FALSE(n > 0 && platform::IsLeadByte(static_cast<uint8_t>(out[n - 1])) &&
               !platform::IsLeadByte(static_cast<uint8_t>(out[n - 2])));
}

// A 32-bit surface with the fixed-advance font at 16 pixels, no antialiasing: a one-byte
// glyph covers columns 2..5 and rows 2..13 of its cell, a two-byte glyph columns 2..13.
class TextBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(surface.Create(64, 48), 1);
    surface.SetFont(&font);
    ResetTextBox(&box);
    box.box = RECT{0, 0, 64, 48};
  }
  RECT Put(uint16_t c) {
    RECT dirty{0, 0, 0, 0};
    EXPECT_EQ(PutTextBoxChar(&surface, &box, c, &dirty), 1);
    return dirty;
  }
  uint32_t At(int x, int y) { return surface.Pixel32(x, y); }

  platform::ScopedFontFake fonts;
  GdiFont font{"Test", -16};
  DibImage surface{32};
  TextBox box;
};

bool Eq(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(TextBoxTest, ResetGivesTheDefaults) {
  EXPECT_EQ(box.text_colour, 0xFFFFFFFFu);
  EXPECT_EQ(box.shadow_colour, 0xFF000000u);
  EXPECT_EQ(box.outline_colour, 0xFF000000u);
  EXPECT_EQ(box.cell_width, 16);
  EXPECT_EQ(box.line_height, 16);
  EXPECT_EQ(box.style, 0);
  EXPECT_EQ(box.callback, nullptr);
}

TEST_F(TextBoxTest, WrapAtTheBoxEdgeWithFixedReserves) {
  DibImage wide(32);
  ASSERT_EQ(wide.Create(800, 140), 1);
  wide.SetFont(&font);
  box.box = RECT{0, 0, 736, 140};
  box.cell_width = 32;
  box.line_height = 35;
  const uint16_t a = static_cast<uint16_t>(Code("あ"));
  RECT dirty{0, 0, 0, 0};
  for (int i = 0; i < 23; ++i) PutTextBoxChar(&wide, &box, a, &dirty);
  EXPECT_EQ(box.cursor_x, 736);
  EXPECT_EQ(box.cursor_y, 0);
  PutTextBoxChar(&wide, &box, a, &dirty);  // the 24th wraps
  EXPECT_EQ(box.cursor_x, 32);
  EXPECT_EQ(box.cursor_y, 35);
  // A one-byte character needs 8 pixels only.
  box.cursor_x = 728;
  PutTextBoxChar(&wide, &box, 'a', &dirty);
  EXPECT_EQ(box.cursor_y, 35);
  EXPECT_EQ(box.cursor_x, 744);
}

TEST_F(TextBoxTest, OneByteCharacterAdvancesHalfAndDirtiesAFullCell) {
  EXPECT_TRUE(Eq(Put('A'), RECT{0, 0, 16, 16}));
  EXPECT_EQ(box.cursor_x, 8);
  box.style = text_style::kBold | text_style::kShadow;
  EXPECT_TRUE(Eq(Put('A'), RECT{8, 0, 26, 17}));
  box.style = text_style::kOutline;
  EXPECT_TRUE(Eq(Put('A'), RECT{15, 0, 33, 17}));  // (x - 1, y - 1) clipped at the top
  // The dirty rectangle is clipped to the surface.
  box.cursor_x = 56;
  box.style = 0;
  RECT d = Put('A');
  EXPECT_EQ(d.right, 64);
}

TEST_F(TextBoxTest, LineFeedAtTheBottomScrollsOnlyWithTheNextCharacter) {
  box.box = RECT{0, 0, 64, 32};  // two lines
  const uint16_t wide = static_cast<uint16_t>(Code("あ"));
  Put('A');
  Put(10);
  Put(wide);
  EXPECT_EQ(At(10, 24), 0xFFFFFFFFu);  // the wide glyph on line 1
  RECT d = Put(10);                    // the last line feed: no scroll yet
  EXPECT_EQ(box.cursor_y, 32);
  EXPECT_TRUE(Eq(d, RECT{0, 0, 0, 0}));
  EXPECT_EQ(At(4, 8), 0xFFFFFFFFu);  // line 0 still holds "A"
  d = Put('B');                      // scrolls, clears the bottom line, then draws
  EXPECT_TRUE(Eq(d, RECT{0, 0, 64, 32}));
  EXPECT_EQ(box.cursor_y, 16);
  EXPECT_EQ(At(10, 8), 0xFFFFFFFFu);  // the wide glyph moved up a line
  EXPECT_EQ(At(10, 24), 0u);          // cleared to transparent before "B"
  EXPECT_EQ(At(4, 24), 0xFFFFFFFFu);  // "B"
  EXPECT_EQ(At(4, 40), 0u);           // outside the box: untouched
}

TEST_F(TextBoxTest, StylesDrawTheirCopies) {
  const uint32_t kText = 0xFFFFFFFFu, kShadow = 0xFF102030u, kOutline = 0xFF405060u;
  box.shadow_colour = kShadow;
  box.outline_colour = kOutline;
  struct Case {
    int32_t style;
    int x, y;
    uint32_t expected;
  } cases[] = {
      {2, 4, 8, kText},    {2, 6, 8, kShadow},  {2, 3, 14, kShadow}, {2, 7, 8, 0},
      {3, 6, 8, kText},    {3, 7, 8, kShadow},  {3, 8, 8, 0},  // four copies, two offsets
      {4, 4, 8, kText},    {4, 1, 8, kOutline}, {4, 6, 8, kOutline}, {8, 4, 8, kOutline},
      {8, 1, 8, kOutline}, {5, 7, 8, kOutline},                      // bold outline: x + 2
      {6, 7, 8, kShadow},  {6, 4, 8, kText},    {7, 8, 8, kShadow},  // bold: up to x + 3
  };
  for (const Case& c : cases) {
    surface.FillRect(nullptr, 0);
    box.cursor_x = box.cursor_y = 0;
    box.style = c.style;
    Put('A');
    // Where nothing covers a pixel it stays transparent (its colour bytes may change).
    const uint32_t got = c.expected ? At(c.x, c.y) : At(c.x, c.y) >> 24;
    EXPECT_EQ(got, c.expected) << "style " << c.style << " at " << c.x << "," << c.y;
  }
}

std::vector<int> g_events;
int Record(TextBox*, DibImage*, int event, uint32_t c) {
  g_events.push_back(event);
  return event == 0 && c == 'Z' ? 1 : 0;
}

TEST_F(TextBoxTest, CallbackEventsAroundEachCharacter) {
  g_events.clear();
  box.callback = Record;
  box.box = RECT{0, 0, 16, 16};
  Put('A');  // 0, 1
  Put('Z');  // consumed: 0 only
  Put(10);   // 0, 3
  Put('A');  // 0, scroll 4, 1
  Put('A');  // 0, 1
  Put('A');  // 0, wrap 2, scroll 4, 1
  EXPECT_EQ(g_events, (std::vector<int>{0, 1, 0, 0, 3, 0, 4, 1, 0, 1, 0, 2, 4, 1}));
  EXPECT_EQ(box.cursor_x, 8);
}

TEST(TextCell, OwnedBlocksAreFreedWithTheirCell) {
  size_t before = TextCell::OwnedBlockCount();
  TextCell cell;
  TextCell::Construct(&cell);
  EXPECT_EQ(cell.kind, 0);
  ASSERT_NE(TextCell::OwnBlock(&cell, 32), nullptr);
  EXPECT_EQ(cell.kind, TextCell::kOwnedBlock);
  EXPECT_EQ(TextCell::OwnedBlockCount(), before + 1);
  TextCell::Destroy(&cell);
  EXPECT_EQ(TextCell::OwnedBlockCount(), before);
}

TEST(TextLayer, ConstructionAndCellsThatSetState) {
  platform::ScopedFontFake fonts;
  auto* layer = new TextLayer(736, 140);
  EXPECT_EQ(layer->GetWidth(), 736);
  EXPECT_EQ(layer->GetHeight(), 140);
  EXPECT_EQ(layer->GetStyle(), 3);
  EXPECT_EQ(layer->GetTextColour(), 0xFFFFFFFFu);
  EXPECT_EQ(layer->blend().flags, 0x800u);
  EXPECT_EQ(layer->Surface()->Antialias(), 1);
  EXPECT_EQ(layer->TextFont()->record.height, -16);
  EXPECT_STREQ(layer->TextFont()->record.face_name, platform::Sjis("ＭＳ ゴシック"));
  layer->SetFont(32, 3, "Other");
  EXPECT_EQ(layer->GetCharSize().x, 32);
  EXPECT_EQ(layer->GetCharSize().y, 35);
  EXPECT_EQ(layer->TextFont()->record.height, -32);
  EXPECT_EQ(layer->TextFont()->dirty, 1);

  TextCell cells[] = {{TextCell::kColour, static_cast<int32_t>(0xFF00FF00u)},
                      {TextCell::kBold, 0},
                      {TextCell::kOutline, 1},
                      {TextCell::kWaiting, 0},
                      {TextCell::kDelay, 25},
                      {3, 0},
                      {TextCell::kOwnedBlock, 0},
                      {TextCell::kGlyph, 'A'},
                      {TextCell::kEnd, 0},
                      {TextCell::kGlyph, 'B'}};
  layer->Begin(layer, 0xFFFFFFFFu, 0, cells, nullptr, 0);
  EXPECT_EQ(layer->GetTextColour(), 0xFF00FF00u);
  EXPECT_EQ(layer->GetStyle(), text_style::kShadow | text_style::kOutline);
  EXPECT_EQ(layer->waiting, 0);
  EXPECT_EQ(layer->delay, 25);
  EXPECT_EQ(layer->GetCursor().x, 16);  // one glyph of a 32-pixel cell; "B" after the end
  layer->Clear(0);
  layer->NewLine();
  EXPECT_EQ(layer->GetCursor().y, 35);
  static_cast<SceneNode*>(static_cast<SurfaceSpriteNode*>(layer))->Destroy();
}

}  // namespace
