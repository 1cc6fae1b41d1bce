// The in-game yes/no question and the timed message: the panels and their text, the words
// turning red under the mouse, only a click on a word answering, the message's time and its
// wait for the release of a held button, and both removed when a menu request passes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/error.h"
#include "platform/text.h"
#include "scene/layer_nodes.h"
#include "script/runner/text_layer.h"
#include "script/screens/title_fixture.h"
#include "script/screens/yes_no.h"

namespace {

using namespace screen_test;

const RECT kYes{yes_no::kYesLeft, yes_no::kYesTop, yes_no::kYesRight, yes_no::kYesBottom};
const RECT kNo{yes_no::kNoLeft, yes_no::kNoTop, yes_no::kNoRight, yes_no::kNoBottom};

class YesNoTest : public ScreenTest {
 protected:
  // The panel's text layer (the window root's second child).
  static TextLayer* Text() {
    SceneNode* first = TheWindowRoot->FirstChild();
    if (!first || TheWindowRoot->ChildCount() != 2) return nullptr;
    return dynamic_cast<TextLayer*>(TheWindowRoot->LastChild());
  }
  // Whether any pixel of a word's area in the text layer is of the colour (the glyph itself,
  // drawn over its shadow; antialiased, so compared by channel).
  static bool IsColour(uint32_t p, uint32_t colour) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int want = static_cast<int>(colour >> shift & 0xFF);
      const int got = static_cast<int>(p >> shift & 0xFF);
      if (want == 0xFF ? got < 200 : got > 60) return false;
    }
    return true;
  }
  static bool WordHas(int x, int width, uint32_t colour) {
    TextLayer* t = Text();
    if (!t) return false;
    for (int y = yes_no::kWordsY; y < yes_no::kWordsY + yes_no::kWordHeight; ++y)
      for (int px = x; px < x + width; ++px)
        if (IsColour(t->Surface()->Pixel32(px, y), colour)) return true;
    return false;
  }
  static int Red(int x, int width) { return WordHas(x, width, yes_no::kHoverColour) ? 1 : 0; }
  static int White(int x, int width) { return WordHas(x, width, yes_no::kWordColour) ? 1 : 0; }
};

TEST_F(YesNoTest, TheQuestionPanel) {
  int checked = 0;
  on_frame = [&](int f) {
    if (f != 1) return;
    ++checked;
    ASSERT_EQ(TheWindowRoot->ChildCount(), 2);
    auto* strip = dynamic_cast<SurfaceLayerNode*>(TheWindowRoot->FirstChild());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->surface(), &system_sheet);
    EXPECT_EQ(strip->bounds().left, 72);
    EXPECT_EQ(strip->bounds().top, 240);
    EXPECT_EQ(strip->bounds().right, 656);
    EXPECT_EQ(strip->bounds().bottom, 322);
    EXPECT_EQ(strip->x(), 108);
    EXPECT_EQ(strip->y(), 148);
    EXPECT_EQ(strip->blend().flags, 0x810u);
    EXPECT_EQ(strip->blend().opacity, 128u);
    TextLayer* t = Text();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 720);
    EXPECT_EQ(t->GetHeight(), 126);
    EXPECT_EQ(t->x(), 40);
    EXPECT_EQ(t->y(), 152);
    EXPECT_EQ(t->GetCharSize().x, 32);
    EXPECT_EQ(t->GetCharSize().y, 32);
    EXPECT_EQ(White(yes_no::kYesX, yes_no::kYesWidth), 1);
    EXPECT_EQ(White(yes_no::kNoX, yes_no::kNoWidth), 1);
    EXPECT_EQ(Red(0, 720), 0);
  };
  AtRect(3, kNo, kInputLeftButton);
  EXPECT_EQ(AskYesNo(platform::Sjis("ロードしてもよろしいですか？")), 0);
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
}

TEST_F(YesNoTest, TheHoveredWordIsRedAndOnlyAClickOnAWordAnswers) {
  std::vector<std::vector<int>> seen;  // yes red, yes white, no red, no white
  on_frame = [&](int f) {
    if (f == 4 || f == 7 || f == 10)
      seen.push_back({Red(yes_no::kYesX, yes_no::kYesWidth),
                      White(yes_no::kYesX, yes_no::kYesWidth), Red(yes_no::kNoX, yes_no::kNoWidth),
                      White(yes_no::kNoX, yes_no::kNoWidth)});
  };
  AtRect(2, kYes);                                // yes under the mouse
  AtRect(5, kNo);                                 // from yes to no in one frame
  At(8, 10, 10, kInputLeftButton | kInputEnter);  // outside both words
  At(11, kNo.left + 1, kNo.top + 1,
     kInputRightButton | kInputEnter);  // nothing but the left button
  At(13, kYes.left, kYes.top, kInputLeftButton);
  EXPECT_EQ(AskYesNo(platform::Sjis("プロローグをスキップしますか？")), 1);
  EXPECT_EQ(frame, 13);
  const std::vector<std::vector<int>> expected = {{1, 0, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 1}};
  EXPECT_EQ(seen, expected);
}

TEST_F(YesNoTest, LinesAreCentred) {
  EXPECT_EQ(yes_no::CentredX(std::strlen(platform::Sjis("セーブしました"))), 248);
  EXPECT_EQ(yes_no::CentredX(0), 360);
  EXPECT_EQ(yes_no::CentredX(44), 8);
  EXPECT_EQ(yes_no::CentredX(46), 0);  // too long for the line: from the left edge
}

TEST_F(YesNoTest, TheTimedMessageStaysItsTime) {
  struct Case {
    const char* what;
    int held_until;  // the button that led here is held until this frame
    int press_at;    // a click key newly pressed then (0 none)
    InputBits key;
    int frames;
  } cases[] = {
      // One frame first (the click that led here is spent), then 125 x 16 ms >= 2000.
      {"the whole time", 0, 0, 0, 1 + 125},
      {"held at first: the time starts at the release", 10, 0, 0, 10 + 125},
      {"a click ends it", 0, 40, kInputLeftButton, 40},
      {"so does Esc", 0, 40, kInputCancel, 40},
      {"a Shift key does not", 0, 40, kInputLeftShift, 1 + 125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInput();
    InputPressed = 0;
    InputHeld = c.held_until ? kInputLeftButton : 0;
    on_frame = [&](int f) {
      if (f < c.held_until) InputHeld = kInputLeftButton;
      if (f == c.press_at) InputPressed = InputHeld = c.key;
      if (f == 1) {
        ASSERT_EQ(TheWindowRoot->ChildCount(), 2);
        auto* strip = dynamic_cast<SurfaceLayerNode*>(TheWindowRoot->FirstChild());
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->bounds().bottom, 282);
        EXPECT_EQ(strip->y(), 340);
        TextLayer* t = dynamic_cast<TextLayer*>(TheWindowRoot->LastChild());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetHeight(), 42);
        EXPECT_EQ(t->y(), 344);
        // "セーブしました" is 14 bytes: printed from x 248, nothing left of it.
        bool left_of_text = false, in_text = false;
        for (int y = 0; y < 42; ++y) {
          for (int x = 0; x < 248; ++x) left_of_text |= t->Surface()->Pixel32(x, y) != 0;
          for (int x = 248; x < 248 + 224; ++x)
            in_text |= IsColour(t->Surface()->Pixel32(x, y), 0xFFFFFFFFu);
        }
        EXPECT_FALSE(left_of_text);
        EXPECT_TRUE(in_text);
      }
    };
    ShowTimedMessage(platform::Sjis("セーブしました"), 2000);
    EXPECT_EQ(frame, c.frames);
    EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
  }
}

TEST_F(YesNoTest, AMenuRequestRemovesThePanels) {
  on_frame = [](int f) {
    if (f == 3) throw ScriptException{1};
  };
  EXPECT_THROW(AskYesNo("?"), ScriptException);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
  ClearInput();
  EXPECT_THROW(ShowTimedMessage("!", 2000), ScriptException);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
}

TEST_F(YesNoTest, AMessageAfterAnAnswerWaitsForTheClickToBeReleased) {
  AtRect(2, kYes, kInputLeftButton);
  EXPECT_EQ(AskYesNo("?"), 1);
  EXPECT_EQ(frame, 2);
  ShowTimedMessage("!", 160);
  EXPECT_EQ(frame, 2 + 1 + 10);  // the click on "はい" is released first
}

TEST_F(YesNoTest, AClickReleasedWithinItsFrameDoesNotEndTheTimedMessage) {
  ClearInput();
  InputPressed = kInputLeftButton;  // pressed and released within the frame that led here
  InputHeld = 0;
  ShowTimedMessage("!", 160);
  EXPECT_EQ(frame, 1 + 10);
}

}  // namespace
