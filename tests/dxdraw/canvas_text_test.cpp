// Canvas text: callbacks, wrapping, scrolling, the strokes of shadow, outline and bold, the
// GDI-style pixels and the smooth grey-level glyphs of the 32-bit canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dxdraw/canvas.h"
#include "surface_pixels.h"

namespace {

using namespace canvas_text;

struct Stroke {
  int x, y;
  uint32_t colour;
  bool smooth;
};

// Records every stroke and then draws it as the canvas would.
template <typename Base>
class Recording : public Base {
 public:
  std::vector<Stroke> strokes;

 protected:
  void DrawStroke(CanvasDC* dc, CanvasTextBox* box, int x, int y, uint16_t ch, uint32_t colour,
                  bool smooth) override {
    strokes.push_back({x, y, colour, smooth});
    Base::DrawStroke(dc, box, x, y, ch, colour, smooth);
  }
};

struct Events {
  std::vector<std::pair<int, uint16_t>> seen;
  int answer_before = 0;
  int answer_scroll = 0;
};
Events* current_events = nullptr;
int RecordEvent(CanvasTextBox*, Canvas*, int event, uint16_t ch) {
  current_events->seen.push_back({event, ch});
  if (event == kEventBefore) return current_events->answer_before;
  if (event == kEventScroll) return current_events->answer_scroll;
  return 0;
}

class CanvasTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPixelOps();
    current_events = &events_;
    platform::LogFont lf;
    lf.height = 16;
    font_ = platform::CreateFont(lf);
    box_.font = font_;
    box_.box = RECT{10, 20, 110, 68};  // 100 x 48
    box_.cell_width = 16;
    box_.line_height = 16;
    box_.callback = RecordEvent;
  }
  void TearDown() override { current_events = nullptr; }

  platform::ScopedFontFake fonts_;
  platform::FontHandle font_;
  CanvasTextBox box_;
  Events events_;
};

TEST_F(CanvasTextTest, HandledBeforeTheCharacterChangesNothing) {
  Recording<Canvas16> c;
  ASSERT_EQ(c.Create(200, 100), 1);
  c.GetDC();  // the screen's own reference
  events_.answer_before = 1;
  box_.cursor_x = 5;
  EXPECT_EQ(c.PutChar(&box_, 'A'), 1);
  EXPECT_EQ(box_.cursor_x, 5);
  EXPECT_EQ(box_.cursor_y, 0);
  EXPECT_TRUE(c.strokes.empty());
  EXPECT_EQ(c.DCCount(), 1);
  EXPECT_EQ(c.dirty.right, 0);
  EXPECT_EQ(events_.seen.size(), 1u);
}

TEST_F(CanvasTextTest, NoPixelsNoDeviceContext) {
  Canvas16 c;
  EXPECT_EQ(c.PutChar(&box_, 'A'), 0);
  EXPECT_TRUE(events_.seen.empty());
}

TEST_F(CanvasTextTest, WrapsByCharacterWidth) {
  struct {
    uint16_t ch;
    bool wraps;
  } cases[] = {{0x82A0, true}, {'A', false}, {10, false}};
  for (auto c : cases) {
    Recording<Canvas16> canvas;
    ASSERT_EQ(canvas.Create(200, 100), 1);
    events_.seen.clear();
    box_.cursor_x = 90;
    box_.cursor_y = 0;
    EXPECT_EQ(canvas.PutChar(&box_, c.ch), 1);
    bool wrapped = false;
    for (auto e : events_.seen) wrapped |= e.first == kEventWrap;
    EXPECT_EQ(wrapped, c.wraps) << c.ch;
    if (c.ch == 10) continue;
    ASSERT_FALSE(canvas.strokes.empty());
    EXPECT_EQ(canvas.strokes[0].x, c.wraps ? 10 : 100);
    EXPECT_EQ(canvas.strokes[0].y, c.wraps ? 36 : 20);
    EXPECT_EQ(box_.cursor_x, c.wraps ? 16 : 98);
  }
}

TEST_F(CanvasTextTest, NewlineMovesTheCursorOnly) {
  Recording<Canvas16> c;
  ASSERT_EQ(c.Create(200, 100), 1);
  box_.cursor_x = 40;
  EXPECT_EQ(c.PutChar(&box_, 10), 1);
  EXPECT_EQ(box_.cursor_x, 0);
  EXPECT_EQ(box_.cursor_y, 16);
  EXPECT_TRUE(c.strokes.empty());
  ASSERT_EQ(events_.seen.size(), 2u);
  EXPECT_EQ(events_.seen[1], (std::pair<int, uint16_t>{kEventNewline, 10}));
}

TEST_F(CanvasTextTest, ScrollsTheBoxAndClearsTheLastLine) {
  for (int suppress : {0, 1}) {
    Recording<Canvas16> c;
    ASSERT_EQ(c.Create(200, 100), 1);
    // Mark rows 36 (second line) and 52 (third line) of the box.
    for (int x = 10; x < 110; ++x) {
      uint16_t v = 0x1111, w = 0x2222;
      std::memcpy(c.PixelAddress(x, 36), &v, 2);
      std::memcpy(c.PixelAddress(x, 52), &w, 2);
    }
    events_.answer_scroll = suppress;
    box_.cursor_x = 0;
    box_.cursor_y = 48;           // the box height
    box_.effects = kOutlineOnly;  // strokes draw nothing over the rows checked below
    box_.outline_colour = 0;
    ASSERT_EQ(c.PutChar(&box_, 'A'), 1);
    EXPECT_EQ(box_.cursor_y, 32);
    // The pixel scroll moved row 36 to 20 and 52 to 36 (unless suppressed); the strip of the
    // last line is transparent.
    EXPECT_EQ(Get16(c, 60, 20), suppress ? 0 : 0x1111);
    EXPECT_EQ(Get16(c, 60, 36), suppress ? 0x1111 : 0x2222);
    EXPECT_EQ(Get16(c, 60, 52), 0x8000);
    EXPECT_EQ(Get16(c, 60, 67), 0x8000);
    EXPECT_EQ(Get16(c, 60, 68), 0);  // below the box
    EXPECT_EQ(Get16(c, 5, 52), 0);   // left of the box
    EXPECT_EQ(c.strokes[0].y, 51);   // the first outline stroke, one row above the line
  }
}

TEST_F(CanvasTextTest, StrokesOfTheEffects) {
  struct Case {
    uint32_t effects;
    int shadow, outline, text;
  } cases[] = {
      {0, 0, 0, 1},
      {kBold, 0, 0, 2},
      {kShadow, 1, 0, 1},
      {kShadow | kBold, 2, 0, 2},
      {kOutline, 0, 8, 1},
      {kShadow | kOutline | kBold, 12, 11, 2},
      {kOutlineOnly, 0, 8, 0},
      {kOutlineOnly | kShadow, 9, 8, 0},
  };
  box_.text_colour = 1;
  box_.shadow_colour = 2;
  box_.outline_colour = 3;
  for (const Case& k : cases) {
    Recording<Canvas16> c;
    ASSERT_EQ(c.Create(200, 100), 1);
    box_.effects = k.effects;
    box_.cursor_x = box_.cursor_y = 0;
    ASSERT_EQ(c.PutChar(&box_, 0x82A0), 1);
    int n[4] = {};
    for (const Stroke& s : c.strokes) ++n[s.colour];
    EXPECT_EQ(n[2], k.shadow) << k.effects;
    EXPECT_EQ(n[3], k.outline) << k.effects;
    EXPECT_EQ(n[1], k.text) << k.effects;
    // Shadow first, then outline, then the text.
    for (size_t i = 1; i < c.strokes.size(); ++i)
      EXPECT_LE(c.strokes[i - 1].colour == 1 ? 3 : c.strokes[i - 1].colour - 1,
                c.strokes[i].colour == 1 ? 3 : c.strokes[i].colour - 1);
  }
}

TEST_F(CanvasTextTest, DirtyRectangleOfACharacter) {
  Canvas16 c;
  ASSERT_EQ(c.Create(200, 100), 1);
  box_.effects = kShadow | kOutline | kBold;
  ASSERT_EQ(c.PutChar(&box_, 0x82A0), 1);
  // w = 16 + 1 + 1, h = 16 + 1, grown by one on every side.
  EXPECT_EQ(c.dirty.left, 9);
  EXPECT_EQ(c.dirty.top, 19);
  EXPECT_EQ(c.dirty.right, 10 + 1 + 18);
  EXPECT_EQ(c.dirty.bottom, 20 + 1 + 17);
  EXPECT_EQ(box_.cursor_x, 16);
}

TEST_F(CanvasTextTest, GdiStrokesWriteOpaqueColour) {
  // The fake's glyphs are solid boxes inset by h / 8 = 2: pixel (box + 4, box + 4) is inside.
  box_.text_colour = 0x0000FF;  // red in the low byte
  Canvas16 c16;
  ASSERT_EQ(c16.Create(200, 100), 1);
  c16.FillRect(nullptr, 0, 0);
  ASSERT_EQ(c16.PutChar(&box_, 'A'), 1);
  EXPECT_EQ(Get16(c16, 14, 24), 0x7C00);
  EXPECT_EQ(box_.cursor_x, 8);
  box_.cursor_x = 0;
  Canvas32 c32;
  ASSERT_EQ(c32.Create(200, 100), 1);
  c32.FillRect(nullptr, 0, 0);
  ASSERT_EQ(c32.PutChar(&box_, 'A'), 1);
  EXPECT_EQ(Get32(c32, 14, 24), 0x00FF0000u);
  EXPECT_EQ(Get32(c32, 10, 20), 0xFF000000u);  // the inset corner stays transparent
}

// A glyph source with one 2 x 1 glyph of coverage 64 and 1, whose box starts at the ascent.
class CoverageFont : public platform::Font {
 public:
  CoverageFont() { record_.height = 16; }
  const platform::LogFont& Record() const override { return record_; }
  platform::TextMetrics Metrics() const override {
    platform::TextMetrics m;
    m.ascent = 14;
    m.height = 16;
    return m;
  }
  bool TextExtent(std::string_view, int32_t* cx, int32_t* cy) const override {
    *cx = 8;
    *cy = 16;
    return true;
  }
  bool DrawMono(const platform::PixelTarget&, int32_t, int32_t, const platform::IntRect*,
                std::string_view, uint32_t, uint32_t) const override {
    return true;
  }
  bool Glyph(uint32_t, platform::GreyGlyph* out) const override {
    out->black_box_x = 2;
    out->black_box_y = 1;
    out->origin_y = 14;
    out->bits = {64, 1, 0, 0};
    return true;
  }

 private:
  platform::LogFont record_;
};

TEST_F(CanvasTextTest, SmoothGlyphsBlendColourAndOpacity) {
  Recording<Canvas32> c;
  ASSERT_EQ(c.Create(200, 100), 1);
  c.FillRect(nullptr, 0, 0);  // black, fully transparent
  c.dirty = RECT{0, 0, 0, 0};
  box_.font = std::make_shared<CoverageFont>();
  box_.effects = kSmooth;
  box_.text_colour = 0x00FF8040;  // pixel order: B 0x40, G 0x80, R 0xFF
  ASSERT_EQ(c.PutChar(&box_, 'A'), 1);
  ASSERT_EQ(c.strokes.size(), 1u);
  EXPECT_TRUE(c.strokes[0].smooth);
  // Single-byte cell 8: left offset (8 - 2) / 2 = 3; top offset 14 - 14 = 0.
  EXPECT_EQ(Get32(c, 13, 20), 0x00FF8040u);  // coverage 64: t = 255, opaque
  // Coverage 1: t = 32: channel 32 x c / 255, opacity 32.
  const uint32_t t = 32;
  const uint32_t expect =
      ((255 - t) << 24) | ((t * 0xFF / 255) << 16) | ((t * 0x80 / 255) << 8) | (t * 0x40 / 255);
  EXPECT_EQ(Get32(c, 14, 20), expect);
  EXPECT_EQ(Get32(c, 12, 20), 0xFF000000u);
  EXPECT_EQ(c.dirty.left, 10);  // the character's cell
  EXPECT_EQ(c.dirty.right, 10 + 16);
  // The ideographic full stop draws at offset 0 (two-byte cell 16: otherwise 7).
  box_.cursor_x = 0;
  box_.cursor_y = 16;
  ASSERT_EQ(c.PutChar(&box_, 0x8142), 1);
  EXPECT_EQ(Get32(c, 10, 36), 0x00FF8040u);
  // Without the smooth flag the 32-bit canvas takes the GDI path.
  box_.effects = 0;
  ASSERT_EQ(c.PutChar(&box_, 'A'), 1);
  EXPECT_FALSE(c.strokes.back().smooth);
}

TEST_F(CanvasTextTest, LargeGlyphsGrowTheBuffer) {
  platform::LogFont lf;
  lf.height = 96;  // a 96 x 96 cell: more than 4096 bytes of glyph
  box_.font = platform::CreateFont(lf);
  box_.effects = kSmooth;
  box_.text_colour = 0x00FFFFFF;
  box_.box = RECT{0, 0, 200, 200};
  box_.cell_width = 96;
  box_.line_height = 96;
  Canvas32 c;
  ASSERT_EQ(c.Create(200, 200), 1);
  ASSERT_EQ(c.PutChar(&box_, 0x82A0), 1);
  EXPECT_GT(c.glyph_buffer_size(), Canvas32::kGlyphBufferSize);
  EXPECT_EQ(Get32(c, 48, 48) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
