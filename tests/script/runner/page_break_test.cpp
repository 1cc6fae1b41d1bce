// The page break: the decision by skip mode, auto mode, the stop-at-unread rule, the page's read
// flag and the input on the fake clock; the auto mode's voice wait; the player's wait with the
// blinking icon, the side buttons, hiding the window and an exception from a frame; TOF.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/text.h"
#include "script/runner/backlog.h"
#include "script/runner/executors.h"
#include "script/runner/game_run.h"
#include "script/runner/game_screen.h"
#include "text_test_util.h"

namespace {

using text_test::TextStatementTest;

enum class In { kNone, kClick, kEnter, kShiftHeld };

std::vector<std::pair<uint32_t, bool>> g_menu;
void RecordMenu(uint32_t id, bool enabled) {
  g_menu.emplace_back(id, enabled);
}

class PageBreakTest : public TextStatementTest {
 protected:
  void SetUp() override {
    TextStatementTest::SetUp();
    message = Add(kStatementMessage, "text");
    page_break = Add(kStatementPageBreak, nullptr, 2);
    after = Add(kStatementTof);
    previous_menu = SetMenuCommandSetter(RecordMenu);
    g_menu.clear();
  }
  void TearDown() override {
    SetMenuCommandSetter(previous_menu);
    TextStatementTest::TearDown();
  }
  MenuCommandSetter previous_menu = nullptr;
  // A typed page standing in the open window.
  void PageShown() {
    window->Show();
    MessageShown = 1;
  }
  // Ends the player's wait with Enter as soon as the icon is there.
  void EndWaitWithEnter() {
    if (IconPresent()) {
      waited = true;
      InputHeld = 0;
      InputPressed = kInputEnter;
    }
  }

  GuiStatement* message = nullptr;
  GuiStatement* page_break = nullptr;
  GuiStatement* after = nullptr;
  bool waited = false;
};

TEST_F(PageBreakTest, DecisionTable) {
  struct Case {
    int skip, autom, text_skip1, read;
    In in;
    bool waits;
    int skip_after, auto_after;
  } cases[] = {
      {0, 0, 0, 0, In::kNone, true, 0, 0},
      {0, 0, 1, 0, In::kNone, true, 0, 0},
      {1, 0, 0, 0, In::kNone, false, 1, 0},
      {1, 0, 0, 1, In::kNone, false, 1, 0},
      {1, 0, 1, 0, In::kNone, true, 0, 0},  // skipping stops in front of an unread page
      {1, 0, 1, 1, In::kNone, false, 1, 0},
      {1, 0, 0, 0, In::kClick, true, 0, 0},
      {1, 0, 0, 0, In::kEnter, true, 0, 0},
      {1, 0, 0, 0, In::kShiftHeld, true, 0, 0},
      {2, 0, 0, 0, In::kShiftHeld, false, 2, 0},
      {2, 0, 0, 0, In::kNone, true, 0, 0},  // the skip keys were let go
      {2, 0, 1, 0, In::kShiftHeld, true, 0, 0},
      {2, 0, 1, 1, In::kShiftHeld, false, 2, 0},
      {0, 1, 0, 0, In::kNone, false, 0, 1},  // the auto delay ran out
      {0, 1, 0, 0, In::kClick, true, 0, 0},
      {0, 1, 0, 0, In::kEnter, false, 0, 1},  // Enter turns the page at once, auto goes on
      {0, 1, 0, 0, In::kShiftHeld, false, 0, 1},
      {0, 1, 1, 0, In::kNone, false, 0, 1},  // the unread rule is for skipping only
      {1, 1, 0, 0, In::kNone, false, 1, 1},
      {1, 1, 1, 0, In::kNone, true, 0, 1},
      {2, 1, 0, 0, In::kClick, true, 0, 1},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    Backlog.clear();
    std::memset(SystemData.flags, 0, sizeof SystemData.flags);
    g_menu.clear();
    SkipMode = c.skip;
    AutoMode = c.autom;
    Settings.TextSkip1 = static_cast<uint8_t>(c.text_skip1);
    if (c.read) SetPageReadFlag(2);
    CurrentPage = 1;
    InputHeld = 0;
    PageShown();
    waited = false;
    frame = 0;
    input = [&](int f) {
      EndWaitWithEnter();
      if (waited) return;
      if (c.in == In::kShiftHeld) InputHeld = kInputLeftShift;
      if (f == 1 && c.in == In::kClick) InputPressed = kInputLeftButton;
      if (f == 1 && c.in == In::kEnter) InputPressed = kInputEnter;
    };
    EXPECT_EQ(ExecPageBreak(page_break), after);
    EXPECT_EQ(waited, c.waits);
    EXPECT_EQ(SkipMode, c.skip_after);
    EXPECT_EQ(AutoMode, c.auto_after);
    EXPECT_EQ(window->ButtonOpacity(kSideButtonSkip), c.skip_after ? 255u : 128u);
    EXPECT_EQ(window->ButtonOpacity(kSideButtonAuto), c.auto_after ? 255u : 128u);
    EXPECT_TRUE(TestPageReadFlag(1));  // the page just read
    EXPECT_EQ(CurrentPage, 2);
    EXPECT_EQ(MessageShown, 0);
    EXPECT_FALSE(IconPresent());
    // The variable view and the save command while the page waits, greyed afterwards.
    const std::vector<std::pair<uint32_t, bool>> menu = {
        {kMenuVariables, true}, {kMenuSave, true}, {kMenuVariables, false}, {kMenuSave, false}};
    EXPECT_EQ(g_menu, menu);
  }
}

TEST_F(PageBreakTest, WithoutAShownMessageNothingWaits) {
  EXPECT_EQ(ExecPageBreak(page_break), after);
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_TRUE(TestPageReadFlag(1));
}

TEST_F(PageBreakTest, AutoDelayIsTwiceTheSkipDelay) {
  struct Case {
    int32_t skip_delay;
    uint32_t at_least;
  } cases[] = {{0, 100}, {600, 1200}, {1, 2}};
  for (const Case& c : cases) {
    AutoMode = 1;
    PageShown();
    window->text->skip_delay = c.skip_delay;
    const uint32_t start = platform::TickCount();
    ExecPageBreak(page_break);
    const uint32_t spent = platform::TickCount() - start;
    EXPECT_GE(spent, c.at_least);
    EXPECT_LT(spent, c.at_least + 3 * 16 + 16);  // plus the frame that clears the text
    EXPECT_EQ(AutoMode, 1);
  }
}

TEST_F(PageBreakTest, ClickDuringTheVoiceIsNotTakenAgainByTheAutoDelay) {
  AutoMode = 1;
  PageShown();
  voice_frames = 10;
  input = [&](int f) {
    EndWaitWithEnter();
    if (f == 3) InputPressed = kInputLeftButton;  // while the voice plays
  };
  ExecPageBreak(page_break);
  EXPECT_EQ(AutoMode, 0);
  EXPECT_FALSE(waited);  // the page still turned by itself after the auto delay
  EXPECT_LT(frame, 10 + 10);
}

TEST_F(PageBreakTest, SecondClickAfterTheVoiceClickMakesThePageWait) {
  AutoMode = 1;
  PageShown();
  voice_frames = 10;
  input = [&](int f) {
    EndWaitWithEnter();
    if (f == 3 || f == 6) InputPressed = kInputLeftButton;
  };
  ExecPageBreak(page_break);
  EXPECT_EQ(AutoMode, 0);
  EXPECT_TRUE(waited);
}

TEST_F(PageBreakTest, AutoModeWaitsForTheVoiceFirst) {
  AutoMode = 1;
  PageShown();
  voice_frames = 30;
  ExecPageBreak(page_break);
  EXPECT_GE(frame, 30);
  EXPECT_EQ(AutoMode, 1);
}

TEST_F(PageBreakTest, IconBlinksEvery200ms) {
  PageShown();
  std::vector<bool> shown;
  input = [&](int f) {
    if (SurfaceLayerNode* icon = Icon()) shown.push_back(icon->IsShown());
    if (f == 40) InputPressed = kInputLeftButton;
  };
  ExecPageBreak(page_break);
  ASSERT_GE(shown.size(), 38u);
  // Frame k of the wait is at k * 16 ms: hidden from 208 ms, shown again from 416 ms.
  EXPECT_TRUE(shown[0]);
  EXPECT_TRUE(shown[11]);
  EXPECT_FALSE(shown[13]);
  EXPECT_FALSE(shown[24]);
  EXPECT_TRUE(shown[27]);
  ScriptState* st = page_break;
  (void)st;
  SurfaceLayerNode* none = Icon();
  EXPECT_EQ(none, nullptr);
}

TEST_F(PageBreakTest, SideButtons) {
  struct Case {
    int button;
    bool ends;
    int skip_after, auto_after;
  } cases[] = {
      {kSideButtonSkip, true, 1, 0},
      {kSideButtonAuto, true, 0, 1},
      {kSideButtonLog, false, 0, 0},
      {kSideButtonQuickLoad, false, 0, 0},  // the player answers no
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    text_test::ScopedPanelRoot panel_root;
    SkipMode = AutoMode = 0;
    PageShown();
    bool ended_by_enter = false;
    int pressed_at = 0;
    int log_screens = 0;  // frames that opened the message-log screen
    bool log_closed = false;
    bool window_hidden_in_log = false;
    int questions = 0;
    std::string question_ok;
    const int16_t button_y = static_cast<int16_t>(445 + 24 * c.button);
    input = [&](int f) {
      InputHeld = 0;  // the answer's click is released at the next frame
      // The message-log screen: the player leaves it with Esc.
      if (CurrentBacklogView() && !log_closed) {
        ++log_screens;
        window_hidden_in_log = !window->IsShown();
        InputPressed = kInputCancel;
        log_closed = true;
        return;
      }
      // The load question: the player answers "いいえ" and puts the mouse back.
      if (TextLayer* panel = text_test::OpenPanel()) {
        if (text_test::IsQuestion(panel) && !questions++) {
          question_ok =
              text_test::PanelFirstLineIs(panel, platform::Sjis("ロードしてもよろしいですか？"))
                  ? "shown"
                  : "other text";
          text_test::ClickAt(yes_no::kNoLeft, yes_no::kNoTop, yes_no::kNoRight, yes_no::kNoBottom);
        }
        return;
      }
      if (!IconPresent() || ended_by_enter) return;
      if (!pressed_at) {
        MouseX = 760;
        MouseY = button_y;
        MouseMoved = true;
        pressed_at = f;
        InputPressed = kInputLeftButton;
      } else if (MouseY != button_y) {
        MouseX = 760;  // back on the button after answering the question
        MouseY = button_y;
        MouseMoved = true;
      } else if (f >= pressed_at + 3) {
        EXPECT_EQ(window->ButtonOpacity(c.button), 255u);  // lit while under the mouse
        MouseX = 0;
        MouseY = 0;
        InputPressed = kInputEnter;
        ended_by_enter = true;
      }
    };
    ExecPageBreak(page_break);
    EXPECT_EQ(ended_by_enter, !c.ends);
    EXPECT_EQ(SkipMode, c.skip_after);
    EXPECT_EQ(AutoMode, c.auto_after);
    EXPECT_EQ(log_screens, c.button == kSideButtonLog ? 1 : 0);
    if (c.button == kSideButtonLog) {
      EXPECT_TRUE(window_hidden_in_log);
    }
    EXPECT_EQ(CurrentBacklogView(), nullptr);
    EXPECT_EQ(questions, c.button == kSideButtonQuickLoad ? 1 : 0);
    if (c.button == kSideButtonQuickLoad) {
      EXPECT_EQ(question_ok, "shown");
      EXPECT_EQ(MenuRequest, 0);
    }
    EXPECT_EQ(TheWindowRoot->ChildCount(), 0);  // every panel and log node removed
    EXPECT_TRUE(window->IsShown());
    MouseMoved = false;
  }
}

TEST_F(PageBreakTest, HiddenSkipButtonDoesNothing) {
  Settings.TextSkip1 = 1;  // the next page is unread: the skip button is hidden
  PageShown();
  int step = 0;
  input = [&](int f) {
    if (!IconPresent()) return;
    MouseMoved = true;
    MouseX = 760;
    if (step == 0) {
      MouseY = 445 + 24;
      InputPressed = kInputLeftButton;
      step = 1;
    } else if (step == 1) {
      MouseY = 445 + 48;  // auto: lit while under the mouse, ends nothing yet
      step = 2;
    } else if (step == 2) {
      InputPressed = kInputEnter;
      MouseX = 0;
    }
    (void)f;
  };
  ExecPageBreak(page_break);
  EXPECT_FALSE(window->ButtonShown(kSideButtonSkip));
  EXPECT_EQ(SkipMode, 0);
  EXPECT_EQ(AutoMode, 0);
  MouseMoved = false;
}

TEST_F(PageBreakTest, RightClickHidesTheWindowUntilTheNextClick) {
  PageShown();
  int hidden_frames = 0;
  int phase = 0;
  input = [&](int f) {
    if (!IconPresent()) return;
    if (!window->IsShown()) ++hidden_frames;
    if (phase == 0) {
      InputPressed = kInputRightButton;
      phase = 1;
    } else if (phase == 1 && hidden_frames == 5) {
      InputPressed = kInputLeftButton;  // the click that shows the window again
      phase = 2;
    } else if (phase == 2 && window->IsShown()) {
      InputPressed = kInputEnter;
      phase = 3;
    }
    (void)f;
  };
  ExecPageBreak(page_break);
  EXPECT_EQ(phase, 3);
  EXPECT_GE(hidden_frames, 5);
  EXPECT_TRUE(window->IsShown());
}

TEST_F(PageBreakTest, SettingsChangedDuringTheWait) {
  Settings.TextSkip1 = 1;  // the next page is unread: the skip button starts hidden
  AddBacklogEntry("AB", nullptr);
  PageShown();
  window->text->SetCursor(300, 70);
  bool skip_shown_after = false;
  input = [&](int f) {
    if (!IconPresent()) return;
    if (f == 3) {
      Settings.TextSkip1 = 0;
      SettingsChangedBits |= 0x4 | 0x10;
    } else if (f == 5) {
      skip_shown_after = window->ButtonShown(kSideButtonSkip);
      InputPressed = kInputEnter;
    }
  };
  ExecPageBreak(page_break);
  EXPECT_TRUE(skip_shown_after);
  EXPECT_EQ(SettingsChangedBits, 0u);
  // The newest log text was printed again from the top-left corner.
  EXPECT_EQ(window->text->GetCursor().x, 2 * 16);
  EXPECT_EQ(window->text->GetCursor().y, 0);
}

TEST_F(PageBreakTest, HeldSkipKeysStartSkipping) {
  PageShown();
  input = [&](int) {
    if (IconPresent()) InputHeld = kInputRightShift;
  };
  ExecPageBreak(page_break);
  EXPECT_EQ(SkipMode, 2);
}

TEST_F(PageBreakTest, ExceptionFromAFrameRemovesTheIconAndIsThrownOn) {
  PageShown();
  input = [&](int) {
    if (IconPresent()) throw ScriptException{1};
  };
  int code = -1;
  try {
    ExecPageBreak(page_break);
  } catch (const ScriptException& e) {
    code = e.code;
  }
  input = nullptr;
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(IconPresent());
}

TEST_F(PageBreakTest, SceneEndWaitsWithoutReadFlagAndEndsTheRun) {
  PageShown();
  input = [&](int) { EndWaitWithEnter(); };
  EXPECT_EQ(RunPageBreak(page_break, 1), nullptr);
  EXPECT_TRUE(waited);
  EXPECT_FALSE(TestPageReadFlag(1));
  EXPECT_EQ(CurrentPage, 1);
}

TEST_F(PageBreakTest, TofClosesTheShownWindow) {
  PageShown();
  EXPECT_EQ(ExecTof(after), nullptr);
  EXPECT_FALSE(window->IsShown());
  EXPECT_EQ(MessageShown, 0);
  window->effect = kWindowEffectFade;
  window->Show();
  ExecTof(after);
  EXPECT_FALSE(window->IsShown());
  EXPECT_EQ(frame, 65);
}

}  // namespace
