// The page wait's quick-save and quick-load buttons on the real quick-save ring: a save that
// fails shows no "saved" message, and a load asks first and takes the newest quick save. The
// question and the message are the real panels, answered by a click.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "platform/text.h"
#include "script/runner/executors.h"
#include "script/runner/scene_records.h"
#include "script/runner/text_statements.h"
#include "script/runner/text_test_util.h"
#include "script/screens/save_slot.h"
#include "script/screens/yes_no.h"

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
  // What the player saw of the question and the timed message during a wait.
  struct Panels {
    int questions = 0;
    std::string question;  // "" none, else what its first line showed
    int message_frames = 0;
    bool saved_message = false;  // the message's first line read "セーブしました"
  };
  // Clicks side button `button` once the page waits, answers the question with "はい" (yes)
  // or "いいえ", lets a timed message run out, then ends the wait with Enter.
  Panels ClickDuringTheWait(int button, bool yes = false) {
    text_test::ScopedPanelRoot panel_root;
    window->Show();
    MessageShown = 1;
    Panels seen;
    int pressed_at = 0;
    bool ended = false;
    input = [&](int f) {
      InputHeld = 0;  // every click is released at the next frame
      if (TextLayer* panel = text_test::OpenPanel()) {
        if (text_test::IsQuestion(panel)) {
          if (!seen.questions++) {
            seen.question =
                text_test::PanelFirstLineIs(panel, platform::Sjis("ロードしてもよろしいですか？"))
                    ? "load?"
                    : "other text";
            if (yes)
              text_test::ClickAt(yes_no::kYesLeft, yes_no::kYesTop, yes_no::kYesRight,
                                 yes_no::kYesBottom);
            else
              text_test::ClickAt(yes_no::kNoLeft, yes_no::kNoTop, yes_no::kNoRight,
                                 yes_no::kNoBottom);
          }
        } else if (!seen.message_frames++) {
          seen.saved_message = text_test::PanelFirstLineIs(panel, platform::Sjis("セーブしました"));
        }
        return;
      }
      if (!IconPresent() || ended) return;
      if (!pressed_at) {
        MouseX = 760;
        MouseY = static_cast<int16_t>(445 + 24 * button);
        MouseMoved = true;
        pressed_at = f;
        InputPressed = InputHeld = kInputLeftButton;
      } else if (f >= pressed_at + 3) {
        MouseX = 0;
        MouseY = 0;
        InputPressed = kInputEnter;
        ended = true;
      }
    };
    ExecPageBreak(page_break);
    MouseMoved = false;
    EXPECT_EQ(TheWindowRoot->ChildCount(), 0);  // the panels are gone
    return seen;
  }

  platform::ScopedTempDir dir_;
  platform::ScopedMessageBoxFake boxes_;
  std::string old_cwd_;
  GuiStatement* page_break = nullptr;
};

TEST_F(QuickSaveButtonTest, ASuccessfulQuickSaveSaysSo) {
  CurrentPage = 5;
  const Panels seen = ClickDuringTheWait(kSideButtonQuickSave);
  EXPECT_EQ(SlotExists(91), 1);
  EXPECT_TRUE(seen.saved_message);
  // Shown for two seconds: 2000 ms at 16 ms a frame.
  EXPECT_GE(seen.message_frames, 2000 / 16);
  EXPECT_LE(seen.message_frames, 2000 / 16 + 2);
  EXPECT_EQ(seen.questions, 0);
}

TEST_F(QuickSaveButtonTest, AFailedQuickSaveSaysSo) {
  for (int step : {1, 2, 3}) {
    SCOPED_TRACE(step);
    boxes_.fake().Clear();
    platform::SafeReplace::SetFailureForTest(step);
    const Panels seen = ClickDuringTheWait(kSideButtonQuickSave);
    EXPECT_EQ(SlotExists(91), 0);
    EXPECT_EQ(seen.message_frames, 0);  // no "saved"
    ASSERT_EQ(boxes_.fake().requests().size(), 1u);
    const platform::MessageBoxRequest& box = boxes_.fake().requests()[0];
    EXPECT_EQ(box.text, std::string(platform::Sjis("セーブできませんでした。")));
    EXPECT_EQ(box.caption, std::string(platform::Sjis("エラー")));
    EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
    EXPECT_TRUE(box.owned);
  }
  // A quick save that works says nothing of the kind.
  boxes_.fake().Clear();
  platform::SafeReplace::SetFailureForTest(0);
  ClickDuringTheWait(kSideButtonQuickSave);
  EXPECT_EQ(SlotExists(91), 1);
  EXPECT_TRUE(boxes_.fake().requests().empty());
}

TEST_F(QuickSaveButtonTest, QuickLoadTakesTheNewestQuickSave) {
  Panels seen = ClickDuringTheWait(kSideButtonQuickLoad, true);
  EXPECT_EQ(seen.questions, 1);
  EXPECT_EQ(seen.question, "load?");
  EXPECT_EQ(MenuRequest, 0);  // no quick save: nothing to load

  ASSERT_EQ(SaveToSlot(93, ""), 1);
  seen = ClickDuringTheWait(kSideButtonQuickLoad, false);
  EXPECT_EQ(MenuRequest, 0);  // the player said no
  EXPECT_EQ(seen.questions, 1);

  seen = ClickDuringTheWait(kSideButtonQuickLoad, true);
  EXPECT_EQ(PendingLoadIndex, 92);
  EXPECT_EQ(MenuRequest, 2);
  MenuRequest = 0;
}

TEST_F(QuickSaveButtonTest, QuickLoadPassesOverADamagedNewestQuickSave) {
  CurrentPage = 3;
  ASSERT_EQ(SaveToSlot(92, ""), 1);
  ASSERT_EQ(SaveToSlot(91, ""), 1);
  const std::string newest = dir_.ReadFile("save/save91.dat").value_or("");
  ASSERT_TRUE(dir_.WriteFile("save/save91.dat", newest.substr(0, newest.size() - 1)));
  PendingLoadIndex = 0;
  ClickDuringTheWait(kSideButtonQuickLoad, true);
  EXPECT_EQ(PendingLoadIndex, 91);  // slot 92
  EXPECT_EQ(MenuRequest, 2);
  MenuRequest = 0;
  EXPECT_TRUE(boxes_.fake().requests().empty());

  // Every quick save damaged: the player is told, and the game goes on.
  ASSERT_TRUE(dir_.WriteFile("save/save92.dat", ""));
  PendingLoadIndex = 0;
  ClickDuringTheWait(kSideButtonQuickLoad, true);
  EXPECT_EQ(MenuRequest, 0);
  EXPECT_EQ(PendingLoadIndex, 0);
  ASSERT_EQ(boxes_.fake().requests().size(), 1u);
  EXPECT_EQ(boxes_.fake().requests()[0].text,
            std::string(platform::Sjis("セーブデータ 91 が壊れています。")));
}

}  // namespace
