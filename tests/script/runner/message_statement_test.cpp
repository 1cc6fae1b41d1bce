// MESSAGE: opening the window, the typewriter delay for each message speed, skip mode and the
// skip keys, a click that finishes the text, the log entry with its paired voice, the font
// change that restarts the typing, and a menu request while typing.
#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "script/runner/executors.h"
#include "text_test_util.h"

namespace {

using text_test::TextStatementTest;

class MessageTest : public TextStatementTest {
 protected:
  platform::ScopedFontFake fonts;
};

TEST_F(MessageTest, TypewriterDelayForEachSpeed) {
  GuiStatement* st = Add(kStatementMessage, "ABCDE");
  struct Case {
    int32_t percent;
    int frames;  // the frame after the clear, then the frames of each character's delay
  } cases[] = {{0, 1}, {50, 1 + 5 * 1}, {100, 1 + 5 * 1}, {200, 1 + 5 * 2}, {400, 1 + 5 * 3}};
  for (const Case& c : cases) {
    MessageSpeedPercent = c.percent;
    frame = 0;
    EXPECT_EQ(ExecMessage(st), nullptr);
    EXPECT_EQ(frame, c.frames) << c.percent;
    EXPECT_EQ(window->text->delay, 10 * c.percent / 100);
    EXPECT_EQ(window->text->GetCursor().x, 5 * 16);  // five one-byte glyphs of a 32 cell
    EXPECT_EQ(MessageShown, 1);
  }
}

TEST_F(MessageTest, SkipKeysHeldAndSkipModeTypeWithoutWaiting) {
  GuiStatement* st = Add(kStatementMessage, "ABCDE");
  MessageSpeedPercent = 400;
  input = [](int) { InputHeld = kInputRightShift; };
  ExecMessage(st);
  EXPECT_EQ(frame, 1);
  input = nullptr;
  InputHeld = 0;
  frame = 0;
  SkipMode = 1;
  ExecMessage(st);
  EXPECT_EQ(frame, 1);
  EXPECT_EQ(window->text->GetCursor().x, 5 * 16);
}

TEST_F(MessageTest, ClickDuringTheFirstDelayDrawsTheRestInTheSameFrame) {
  GuiStatement* st = Add(kStatementMessage, "ABCDEFGH");
  MessageSpeedPercent = 400;
  input = [](int f) {
    if (f == 2) InputPressed = kInputLeftButton;
  };
  ExecMessage(st);
  EXPECT_EQ(frame, 2);
  EXPECT_EQ(window->text->GetCursor().x, 8 * 16);
}

TEST_F(MessageTest, OpensTheHiddenWindowAndSetsTheSkipDelay) {
  GuiStatement* st = Add(kStatementMessage, "A");
  SkipPageDelay = 600;
  window->text->SetCursor(100, 70);
  ExecMessage(st);
  EXPECT_TRUE(window->IsShown());
  EXPECT_TRUE(window->text->IsShown());
  EXPECT_EQ(window->text->skip_delay, 600);
  EXPECT_EQ(window->text->GetCursor().x, 16);  // the cursor went back to (0, 0) first
  EXPECT_EQ(window->text->GetCursor().y, 0);
}

TEST_F(MessageTest, LogEntryTakesThePreviousVoiceElseTheNext) {
  struct Case {
    const char* before;  // voice word before the message, or null
    const char* after;
    const char* logged;  // "" = none
  } cases[] = {
      {"V001", "V002", "V001"}, {nullptr, "V002", "V002"}, {"00", "V002", ""},
      {nullptr, "00", ""},      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    script.~GuiScript();
    new (&script) GuiScript;
    if (c.before) Add(kStatementVoi, c.before);
    GuiStatement* st = Add(kStatementMessage, "A");
    if (c.after) Add(kStatementVoi, c.after);
    Backlog.clear();
    ExecMessage(st);
    EXPECT_EQ(st->type, kStatementMessage);  // set back after the paired voices ran
    ASSERT_EQ(Backlog.size(), 1u);
    EXPECT_EQ(Backlog.back().voice, c.logged);
    EXPECT_EQ(Backlog.back().text, "A");
  }
}

TEST_F(MessageTest, LogKeepsSixtyEntriesWithTheNamesExpanded) {
  platform::CopyCp932(SystemData.family_name, sizeof SystemData.family_name, "Abe");
  GuiStatement* st = Add(kStatementMessage, "#1!");
  SkipMode = 1;
  for (int i = 0; i < 61; ++i) ExecMessage(st);
  EXPECT_EQ(Backlog.size(), 60u);
  EXPECT_EQ(Backlog.front().text, "Abe!");
}

TEST_F(MessageTest, FontChangeWhileTypingStartsTheTextAgain) {
  GuiStatement* st = Add(kStatementMessage, "ABCDE");
  MessageSpeedPercent = 400;
  platform::CopyCp932(Settings.FontName, sizeof Settings.FontName, "NewFace");
  int restarts = 0;
  input = [&](int f) {
    if (f == 4) {
      SettingsChangedBits |= 0x10;
      ++restarts;
    }
  };
  EXPECT_EQ(ExecMessage(st), nullptr);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(SettingsChangedBits & 0x10, 0u);
  EXPECT_STREQ(window->text->TextFont()->record.face_name, "NewFace");
  EXPECT_EQ(window->text->GetCharSize().x, 32);
  EXPECT_EQ(window->text->GetCharSize().y, 35);
  EXPECT_EQ(window->text->GetCursor().x, 5 * 16);  // the whole text once, from the start
}

TEST_F(MessageTest, MenuRequestWhileTypingIsThrownOnAfterTheText) {
  GuiStatement* st = Add(kStatementMessage, "ABCDE");
  MessageSpeedPercent = 400;
  input = [](int f) {
    if (f == 3) throw ScriptException{0};
  };
  int code = -1;
  try {
    ExecMessage(st);
  } catch (const ScriptException& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(MessageShown, 1);
  EXPECT_EQ(TextCell::OwnedBlockCount(), 0u);
}

TEST_F(MessageTest, StrayLeadByteAtTheEndOfTheText) {
  std::string text = "AB\x82";
  GuiStatement* st = Add(kStatementMessage, text.c_str());
  SkipMode = 1;
  ExecMessage(st);
  EXPECT_EQ(Backlog.back().text, "AB");
  EXPECT_EQ(window->text->GetCursor().x, 2 * 16);
}

}  // namespace
