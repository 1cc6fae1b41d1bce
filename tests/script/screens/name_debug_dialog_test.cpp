/*
 * Drives the name dialog, the flag number dialog and the debug window without a screen, and checks
 * what each leaves behind in the game's globals. A dialog that runs inside its own call is played
 * by a handler queued on the driver beforehand, which types, clicks and closes it. The debug
 * window is mostly sent its messages directly instead, so a test can look at it between clicks.
 * Names, flag number, script variables and scene records are globals, so the tests set them up
 * themselves and put them back or clear them afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "resources/resources.h"
#include "script/lang/variables.h"
#include "script/runner/gui_script.h"
#include "script/runner/scene_records.h"
#include "script/screens/debug_dialog.h"
#include "script/screens/name_dialog.h"
#include "script/screens/system_data.h"

namespace {

using platform::Dialog;
using platform::MessageAnswer;
using platform::Sjis;

class NameDialogTest : public ::testing::Test {
 protected:
  // The whole record is copied before the defaults overwrite it, so TearDown can restore every
  // field and not just the two names.
  void SetUp() override {
    saved_ = SystemData;
    SetDefaultSystemData();
  }
  void TearDown() override { SystemData = saved_; }
  SystemDataRecord saved_;
  platform::ScopedDialogDriver driver_;
};

TEST_F(NameDialogTest, OkNeedsBothNamesAndTakesThem) {
  driver_.Then([](Dialog& d) {
    EXPECT_TRUE(d.placed());
    EXPECT_EQ(d.ItemText(kIdFamilyName), Sjis("森野"));
    EXPECT_EQ(d.ItemText(kIdGivenName), Sjis("健司"));
    d.TypeText(kIdGivenName, "");
    d.PressEnter();
    EXPECT_FALSE(d.ended());  // the dialog stays, the names too
    // Typed text reaches SystemData only through an accepted OK, so the default is still there
    // although the box is empty.
    EXPECT_STREQ(SystemData.given_name, Sjis("健司"));
    // Four double-byte characters fill the 8 bytes; a fifth does not fit.
    d.TypeText(kIdFamilyName, Sjis("長谷川田中"));
    EXPECT_EQ(d.ItemText(kIdFamilyName), Sjis("長谷川田"));
    d.TypeText(kIdGivenName, "Ken");
    d.PressEnter();
  });
  EXPECT_EQ(NameChangeDialog(), 1);
  EXPECT_STREQ(SystemData.family_name, Sjis("長谷川田"));
  EXPECT_STREQ(SystemData.given_name, "Ken");
  // Escape returns -1 and drops the typed "X"; the names from the accepted round stay.
  driver_.Then([](Dialog& d) {
    d.TypeText(kIdFamilyName, "X");
    d.PressEscape();
  });
  EXPECT_EQ(NameChangeDialog(), -1);
  EXPECT_STREQ(SystemData.family_name, Sjis("長谷川田"));
}

// Unlike the names, the number is stored on Escape too: 77 is typed, the dialog is cancelled, and
// FlagNumber is 77.
TEST(FlagNumberDialogTest, TheNumberIsKeptBetweenOpeningsAlsoAfterCancel) {
  platform::ScopedDialogDriver driver;
  FlagNumber = 0;
  driver.Then([](Dialog& d) {
    EXPECT_EQ(d.ItemText(kIdFlagNumber), "0");
    EXPECT_EQ(d.Item(kIdFlagUpDown)->range_max, 2047);
    d.TypeText(kIdFlagNumber, "120");
    d.PressEnter();  // Enter in the box moves the focus to the button
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(d.Focus(), platform::IDOK);
    // The spin works on the typed text: 120 and one step up give the 121 that the second Enter
    // stores.
    d.Spin(kIdFlagUpDown, 1);
    d.PressEnter();
  });
  EXPECT_EQ(FlagNumberDialog(), 1);
  EXPECT_EQ(FlagNumber, 121);
  driver.Then([](Dialog& d) {
    EXPECT_EQ(d.ItemText(kIdFlagNumber), "121");
    d.TypeText(kIdFlagNumber, "77");
    d.ClickButton(kIdFlagOn);  // changes nothing
    d.PressEscape();
  });
  EXPECT_EQ(FlagNumberDialog(), -1);
  EXPECT_EQ(FlagNumber, 77);
  // A typed number beyond the range is held to it.
  driver.Then([](Dialog& d) {
    d.TypeText(kIdFlagNumber, "99999");
    d.ClickButton(platform::IDOK);
  });
  FlagNumberDialog();
  EXPECT_EQ(FlagNumber, 2047);
  driver.Then([](Dialog& d) { EXPECT_EQ(d.ItemText(kIdFlagNumber), "2047"); });
  FlagNumberDialog();
  // The number outlives the dialog, so it is reset here to keep 2047 out of later tests.
  FlagNumber = 0;
}

// The debug window on a compiled script with the labels FIRST (no page break in front of it)
// and ROOF, two variables and scene records.
class DebugWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        script_.Compile(platform::Utf8ToCp932(".LAB FIRST\nあ\n\n.LAB ROOF\nい\n\n"), "test.txt"),
        0);
    // The window shows the current statement's line less one, which the page state test compares
    // with this last statement.
    script_.current_statement = script_.Last();
    script_.scene_labels = {"ROOF", "END1"};
    CurrentGuiScript = &script_;
    ScriptVariables.Clear();
    ScriptVariables.SetNumber("HP", 12);
    ScriptVariables.SetNumber("LONGNAME10", -3);
    for (SceneRecord* r : SceneRecords) std::memset(r, 0, sizeof *r);
  }
  void TearDown() override {
    CurrentGuiScript = nullptr;
    ScriptVariables.Clear();
    for (SceneRecord* r : SceneRecords) std::memset(r, 0, sizeof *r);
  }
  // Sends the init message by hand with the script as its parameter. The dialog gets a bare
  // pointer to script_, so it must not outlive the fixture; a local in the test body meets that.
  std::unique_ptr<Dialog> Open() {
    auto d = std::make_unique<Dialog>(*FindDialogTemplate(kDialogDebug), DebugWindowProc);
    d->Send(platform::WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(&script_));
    return d;
  }
  // Gives the text of each message box since the last Clear, turned into UTF-8 so that plain
  // literals can be compared with it.
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (const auto& r : boxes_.fake().requests()) t.push_back(platform::Cp932ToUtf8(r.text));
    return t;
  }

  GuiScript script_;
  platform::ScopedMessageBoxFake boxes_;
  platform::ScopedDialogDriver driver_;
};

TEST_F(DebugWindowTest, ThePageStateByTheSceneRecords) {
  struct Case {
    uint8_t background;
    const char* grp;
    const char* chr;
  };
  // The name CG01 is set in every case, so the kind alone decides: 0 and 1 ignore the name, 2
  // shows it as the background and 3 moves it to the character field.
  const Case cases[] = {
      {0, "Black", "-----"}, {1, "White", "-----"}, {2, "CG01", "-----"}, {3, "-----", "CG01"}};
  for (const Case& c : cases) {
    SetSceneRecord(&BackgroundRecord, c.background, "CG01");
    auto d = Open();
    EXPECT_EQ(d->ItemText(kIdGrp), c.grp);
    EXPECT_EQ(d->ItemText(kIdChr), c.chr);
  }
  SetSceneRecord(&LeftCharacterRecord, 1, "CH02");
  SetSceneRecord(&BgmRecord, 1, "BGM05");
  // Kind 2 is shown as looping, while kind 1 below shows dashes even though its record holds a
  // name.
  SetSceneRecord(&Se1Record, 2, "RAIN");
  SetSceneRecord(&Se2Record, 1, "DOOR");
  auto d = Open();
  EXPECT_EQ(d->ItemText(kIdChl), "CH02");
  EXPECT_EQ(d->ItemText(kIdWav), "BGM05");
  EXPECT_EQ(d->ItemText(kIdS1), "RAIN (Loop)");
  EXPECT_EQ(d->ItemText(kIdS2), "-----");
  EXPECT_EQ(d->ItemText(kIdLine), std::to_string(script_.Last()->line - 1));
  SetSceneRecord(&LeftCharacterRecord, 0, "CH02");
  EXPECT_EQ(Open()->ItemText(kIdChl), "-----");
}

TEST_F(DebugWindowTest, ShowAndChangeVariables) {
  auto d = Open();
  d->ClickButton(kIdVarShow);
  // The lookup ignores case: "hp" finds HP.
  d->TypeText(kIdVarName, "hp");
  d->ClickButton(kIdVarShow);
  EXPECT_EQ(d->ItemText(kIdVarValue), "12");
  d->TypeText(kIdVarName, "MISSING");
  d->ClickButton(kIdVarShow);
  // With MISSING still in the name box, the empty value is reported before the variable is looked
  // up, so no question to add it appears. With both boxes empty, the name is reported first.
  d->TypeText(kIdVarValue, "");
  d->ClickButton(kIdVarChange);
  d->TypeText(kIdVarName, "");
  d->ClickButton(kIdVarChange);
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"変数名を入力してください", "変数がありません",
                                      "数値を入力してください", "変数名を入力してください"}));
  for (const auto& r : boxes_.fake().requests()) EXPECT_EQ(r.caption, Sjis("エラー"));

  // A new variable: asked, No stops; Yes creates it with the typed value, as the last line of
  // the list.
  boxes_.fake().Clear();
  d->TypeText(kIdVarName, "NEWVAR");
  d->TypeText(kIdVarValue, "345");
  // The answer must be queued before the click, because the box is answered while the click is
  // being handled.
  boxes_.fake().QueueAnswer(MessageAnswer::No);
  d->ClickButton(kIdVarChange);
  EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "NEWVAR"), nullptr);
  boxes_.fake().QueueAnswer(MessageAnswer::Yes);
  d->ClickButton(kIdVarChange);
  ScriptVar* v = ScriptVariables.Find(kScriptVarNumber, "NEWVAR");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value, 345);
  // The question answered No, the question answered Yes, then the confirmation.
  ASSERT_EQ(boxes_.fake().requests().size(), 3u);
  EXPECT_EQ(boxes_.fake().requests()[0].text,
            Sjis("変数がありません。新たに現在の数値で追加しますか？"));
  EXPECT_EQ(boxes_.fake().requests()[2].text, Sjis("変更しました"));
  EXPECT_EQ(boxes_.fake().requests()[2].caption, Sjis("変数"));

  std::vector<std::string> lines;
  driver_.Then([&](Dialog& list) {
    EXPECT_EQ(list.Item(kIdListBox118)->font_face, Sjis("ＭＳ ゴシック"));
    for (int i = 0; i < list.GetCount(kIdListBox118); ++i)
      lines.push_back(list.GetString(kIdListBox118, i));
    list.PressEnter();
  });
  d->ClickButton(kIdVarList);
  // Names are right-aligned to eight characters: HP gets six spaces and NEWVAR two, while the ten
  // of LONGNAME10 are printed in full.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"      HP : 12", "LONGNAME10 : -3", "  NEWVAR : 345"}));
  EXPECT_FALSE(d->ended());
}

TEST_F(DebugWindowTest, JumpNeedsALabelThatCanBeJumpedTo) {
  auto d = Open();
  d->ClickButton(kIdJump);
  d->TypeText(kIdLabelName, "NOWHERE");
  d->ClickButton(kIdJump);
  d->TypeText(kIdLabelName, "FIRST");  // no page break in front of it
  d->ClickButton(kIdJump);
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"ラベル名を入力してください", "指定したラベルがありません",
                                      "指定したラベルがありません"}));
  // Refused labels leave neither a request nor a closed window.
  EXPECT_EQ(script_.jump_request, 0);
  EXPECT_FALSE(d->ended());
  d->TypeText(kIdLabelName, "roof");
  d->ClickButton(kIdJump);
  EXPECT_TRUE(d->ended());
  EXPECT_EQ(d->result(), 0);
  // The label is matched without regard to case but handed on as typed.
  EXPECT_STREQ(script_.jump_label, "roof");
  EXPECT_EQ(script_.jump_request, 1);
}

TEST_F(DebugWindowTest, SceneFlagsListAndClosing) {
  std::vector<std::string> lines;
  std::string title;
  // This handler's first click opens the list, so the second handler runs inside it; the debug
  // window is closed only after the list has gone.
  driver_.Then([&](Dialog& d) {
    d.ClickButton(kIdSceneFlags);
    d.ClickButton(platform::IDCANCEL);
  });
  driver_.Then([&](Dialog& list) {
    title = list.title();
    for (int i = 0; i < list.GetCount(kIdListBox118); ++i)
      lines.push_back(list.GetString(kIdListBox118, i));
    list.PressEscape();
    EXPECT_EQ(list.result(), 0);
  });
  DebugWindow();
  EXPECT_EQ(title, Sjis("シーン再生フラグ一覧"));
  // The list follows scene_labels in order, and shows END1 though the script has no such label.
  EXPECT_EQ(lines, (std::vector<std::string>{"ROOF", "END1"}));
  EXPECT_EQ(driver_.opened(), (std::vector<int>{117, 118}));
}

TEST_F(DebugWindowTest, NothingOpensBetweenGameRuns) {
  // Without a current script the call returns before any dialog is opened, so no handler is
  // queued.
  CurrentGuiScript = nullptr;
  DebugWindow();
  EXPECT_TRUE(driver_.opened().empty());
}

}  // namespace
