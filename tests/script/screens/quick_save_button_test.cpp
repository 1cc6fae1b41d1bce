// The page wait's quick-save and quick-load buttons on the real quick-save ring: a save that
// fails shows no "saved" message, and a load takes the newest quick save.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "platform/text.h"
#include "script/runner/executors.h"
#include "script/runner/scene_records.h"
#include "script/runner/text_statements.h"
#include "script/runner/text_test_util.h"
#include "script/screens/save_slot.h"

namespace {

class QuickSaveButtonTest : public text_test::TextStatementTest {
 protected:
  void SetUp() override {
    TextStatementTest::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ASSERT_TRUE(platform::CreateFolderCp932("save"));
    page_break = Add(kStatementPageBreak, nullptr, 2);
    Add(kStatementTof);
    PictureImage = nullptr;
    ClearSceneRecords();
  }
  void TearDown() override {
    platform::SafeReplace::SetFailureForTest(0);
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    TextStatementTest::TearDown();
  }
  // Clicks side button `button` once the page waits, then ends the wait with Enter.
  void ClickDuringTheWait(int button) {
    window->Show();
    MessageShown = 1;
    int pressed_at = 0;
    input = [this, button, pressed_at](int f) mutable {
      if (!IconPresent()) return;
      if (!pressed_at) {
        MouseX = 760;
        MouseY = static_cast<int16_t>(445 + 24 * button);
        MouseMoved = true;
        pressed_at = f;
        InputPressed = kInputLeftButton;
      } else if (f == pressed_at + 3) {
        MouseX = 0;
        MouseY = 0;
        InputPressed = kInputEnter;
      }
    };
    ExecPageBreak(page_break);
    MouseMoved = false;
  }

  platform::ScopedTempDir dir_;
  std::string old_cwd_;
  GuiStatement* page_break = nullptr;
};

TEST_F(QuickSaveButtonTest, ASuccessfulQuickSaveSaysSo) {
  CurrentPage = 5;
  ClickDuringTheWait(kSideButtonQuickSave);
  EXPECT_EQ(SlotExists(91), 1);
  EXPECT_EQ(standin::StandinCalls().timed_message, 1);
  EXPECT_EQ(standin::StandinCalls().last_timed, platform::Sjis("セーブしました"));
}

TEST_F(QuickSaveButtonTest, AFailedQuickSaveSaysNothing) {
  for (int step : {1, 2, 3}) {
    SCOPED_TRACE(step);
    standin::ResetStandins();
    platform::SafeReplace::SetFailureForTest(step);
    ClickDuringTheWait(kSideButtonQuickSave);
    EXPECT_EQ(SlotExists(91), 0);
    EXPECT_EQ(standin::StandinCalls().timed_message, 0);
  }
}

TEST_F(QuickSaveButtonTest, QuickLoadTakesTheNewestQuickSave) {
  standin::StandinCalls().yes_no_answer = 1;
  ClickDuringTheWait(kSideButtonQuickLoad);
  EXPECT_EQ(MenuRequest, 0);  // no quick save: nothing to load

  ASSERT_EQ(SaveToSlot(93, ""), 1);
  standin::StandinCalls().yes_no_answer = 1;
  ClickDuringTheWait(kSideButtonQuickLoad);
  EXPECT_EQ(PendingLoadIndex, 92);
  EXPECT_EQ(MenuRequest, 2);
  MenuRequest = 0;
}

}  // namespace
