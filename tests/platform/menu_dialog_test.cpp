/*
 * Checks menus, accelerator keys, the dialog model and its modal loop, message boxes, and the
 * drawing of bar and dialogs. Menus and dialogs are mostly driven by direct calls, and what
 * reaches a window or dialog procedure is appended to a list that the test compares. Those lists
 * are static, so they have to be cleared before the step whose messages are counted. The last two
 * tests need SDL_VIDEODRIVER=dummy and are skipped otherwise. The final one queues an Escape
 * before it enters a modal loop, so that the loop finds something to end it.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/imgui_host_test.h"
#include "platform/menu.h"
#include "platform/menu_bar.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

using platform::ControlKind;
using platform::Dialog;
using platform::DialogTemplate;
using platform::Menu;
using platform::MenuItem;

// Ids 1 to 3 sit in a nested popup, so a test that uses them also shows that lookups go below the
// first level. Ids end at 6, which leaves 7 and up free to stand for missing items.
Menu SampleMenu() {
  return Menu({
      MenuItem::Popup(
          "A", {MenuItem::Popup("Speed", {MenuItem::Command(1, "one"), MenuItem::Command(2, "two"),
                                          MenuItem::Command(3, "three")}),
                MenuItem::Command(4, "&Quit"), MenuItem::Separator()}),
      MenuItem::Popup("B", {MenuItem::Command(5, "five")}),
      MenuItem::Popup("C", {MenuItem::Command(6, "six")}),
  });
}

TEST(MenuTest, RadioChecksStayInsideTheGroupAndTheRange) {
  Menu m = SampleMenu();
  EXPECT_TRUE(m.CheckRadioItem(1, 3, 2));
  EXPECT_FALSE(m.IsChecked(1));
  EXPECT_TRUE(m.IsChecked(2));
  EXPECT_TRUE(m.CheckRadioItem(1, 3, 3));
  EXPECT_FALSE(m.IsChecked(2));
  EXPECT_TRUE(m.IsChecked(3));
  // Outside the range, or no such item: nothing changes.
  EXPECT_FALSE(m.CheckRadioItem(1, 2, 3));
  // No item has an id from 7 to 9, so this call fails for want of a target, while the one above
  // fails because 3 lies outside 1 to 2.
  EXPECT_FALSE(m.CheckRadioItem(7, 9, 8));
  // A refused call must not clear the old mark before it finds that its target is unusable: 3
  // stays checked after both.
  EXPECT_TRUE(m.IsChecked(3));
  EXPECT_FALSE(m.IsChecked(4));
}

TEST(MenuTest, GreyingRenamingAndDeletingByPosition) {
  Menu m = SampleMenu();
  uint64_t r = m.revision();
  // The result is the state before the call: 1 for enabled, 0 for already greyed, -1 for no such
  // item.
  EXPECT_EQ(m.EnableItem(4, false), 1);
  EXPECT_EQ(m.EnableItem(4, false), 0);
  EXPECT_EQ(m.EnableItem(99, false), -1);
  EXPECT_FALSE(m.IsEnabled(4));
  EXPECT_FALSE(m.IsEnabled(99));  // a missing item reads as greyed
  EXPECT_TRUE(m.IsEnabled(5));
  EXPECT_TRUE(m.SetItemText(5, "FIVE"));
  EXPECT_EQ(m.FindCommand(5)->text, "FIVE");
  EXPECT_FALSE(m.SetItemText(99, "x"));
  // Only growth is asked for, so the number of steps an edit adds to the revision is left open.
  EXPECT_GT(m.revision(), r);
  // Index 2 is popup "C". Its command 6 goes with it, and with two popups left the same index is
  // past the end, so the second delete fails.
  EXPECT_TRUE(m.DeleteTopLevel(2));
  EXPECT_EQ(m.TopLevelCount(), 2u);
  EXPECT_EQ(m.FindCommand(6), nullptr);
  EXPECT_FALSE(m.DeleteTopLevel(2));
}

TEST(MenuTest, DisplayTextDropsTheMnemonicMark) {
  EXPECT_EQ(platform::MenuDisplayText("&Quit"), "Quit");
  // A doubled mark stands for one literal ampersand, so only one of the two is dropped.
  EXPECT_EQ(platform::MenuDisplayText("A && B"), "A & B");
  std::string save = platform::Sjis("セーブする(&S)");
  // Only the mark itself goes: the letter and its parentheses stay, and the double-byte text
  // before them comes through unchanged.
  EXPECT_EQ(platform::MenuDisplayText(save), platform::Sjis("セーブする(S)"));
}

class AcceleratorTest : public ::testing::Test {
 protected:
  // Notes each WM_COMMAND with its whole wparam, so that a test can look at both words, then
  // passes the message on.
  static intptr_t Record(platform::Window* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    if (msg == platform::WM_COMMAND) commands().push_back(static_cast<uint32_t>(wp));
    return platform::DefWindowProc(w, msg, wp, lp);
  }
  // A static procedure has no fixture object to write to, so the list is a function static. It
  // outlives a single test, which is why SetUp empties it.
  static std::vector<uint32_t>& commands() {
    static std::vector<uint32_t> c;
    return c;
  }
  void SetUp() override {
    commands().clear();
    platform::WindowDesc d;
    d.class_name = "ACCELTEST";
    d.procedure = Record;
    window_ = platform::CreateWindow(d);
    ASSERT_NE(window_, nullptr);
    platform::SetWindowMenu(window_, &menu_);
  }
  void TearDown() override {
    // The held modifiers are not part of the fixture; without this a Control set by one test would
    // still be down in the next.
    platform::ClearHeldModifiersForTest();
    // The window was given the address of menu_, so the menu is detached while both still exist.
    platform::SetWindowMenu(window_, nullptr);
    platform::DestroyWindow(window_);
  }
  // Builds the lparam of a key message: repeat count 1 in the low bits, and bit 29 for a held Alt,
  // so Alt gives 0x20000001. Control has no bit there and is set through SetHeldModifiersForTest.
  bool Translate(uint32_t message, uint32_t key, bool alt) {
    platform::Message m{window_, message, key, 1 | (alt ? intptr_t{1} << 29 : 0)};
    return platform::TranslateAccelerator(window_, table_, m);
  }

  // Stands before the other members so that it is destroyed after them; the window is created in
  // SetUp and destroyed in TearDown, both while the fake is in place.
  platform::ScopedFakeWindowSystem windows_;
  platform::Window* window_ = nullptr;
  Menu menu_{{MenuItem::Popup("A", {MenuItem::Command(500, "item")})}};
  // Only 500 has an item in menu_. The other three commands have none, a difference the greying
  // and choosing tests rely on.
  platform::AcceleratorTable table_ = {
      {platform::FVIRTKEY, platform::VK_F10, 40002},
      {platform::FVIRTKEY | platform::FALT, platform::VK_RETURN, 40001},
      {platform::FVIRTKEY | platform::FCONTROL, 'Z', 40012},
      {platform::FVIRTKEY, 'M', 500},
  };
};

TEST_F(AcceleratorTest, KeysWithExactlyTheirModifiersSendTheirCommand) {
  struct Case {
    uint32_t message, key;
    bool alt, control;
    bool translated;
    uint32_t command;  // 0: none sent
  };
  // Return fails without its Alt, and Z fails both without Control and with an Alt too many. The
  // last two rows hold the right modifier but are not key-down messages, so they are not
  // translated either.
  const Case cases[] = {
      {platform::WM_KEYDOWN, platform::VK_F10, false, false, true, 40002},
      {platform::WM_SYSKEYDOWN, platform::VK_RETURN, true, false, true, 40001},
      {platform::WM_KEYDOWN, platform::VK_RETURN, false, false, false, 0},
      {platform::WM_KEYDOWN, 'Z', false, true, true, 40012},
      {platform::WM_KEYDOWN, 'Z', false, false, false, 0},
      {platform::WM_SYSKEYDOWN, 'Z', true, true, false, 0},
      {platform::WM_KEYUP, 'Z', false, true, false, 0},
      {platform::WM_CHAR, 'Z', false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.message) + " " + std::to_string(c.key));
    commands().clear();
    // Set for every row, also to false, so that Control from the row before does not carry over.
    platform::SetHeldModifiersForTest(false, c.control);
    EXPECT_EQ(Translate(c.message, c.key, c.alt), c.translated);
    if (c.command) {
      ASSERT_EQ(commands().size(), 1u);
      EXPECT_EQ(platform::LoWord(commands()[0]), c.command);
      EXPECT_EQ(platform::HiWord(commands()[0]), 1);  // from an accelerator
    } else {
      EXPECT_TRUE(commands().empty());
    }
  }
}

TEST_F(AcceleratorTest, AGreyedItemKeepsItsKeyQuietButACommandWithoutAnItemIsSent) {
  menu_.EnableItem(500, false);
  // The key counts as translated although no command is sent, so a caller that stops at true does
  // not handle it as an ordinary key.
  EXPECT_TRUE(Translate(platform::WM_KEYDOWN, 'M', false));
  EXPECT_TRUE(commands().empty());
  menu_.EnableItem(500, true);
  EXPECT_TRUE(Translate(platform::WM_KEYDOWN, 'M', false));
  EXPECT_EQ(commands().size(), 1u);
  // 40002 has no item: greying it changes nothing.
  commands().clear();
  EXPECT_EQ(menu_.EnableItem(40002, false), -1);
  EXPECT_TRUE(Translate(platform::WM_KEYDOWN, platform::VK_F10, false));
  EXPECT_EQ(commands().size(), 1u);
}

TEST_F(AcceleratorTest, AChosenItemIsPostedAndAGreyedOneIsNot) {
  EXPECT_TRUE(platform::ChooseMenuCommand(window_, 500));
  // The command is posted, not sent: the procedure has seen nothing yet and the message waits in
  // the queue.
  EXPECT_TRUE(commands().empty());
  platform::Message m;
  ASSERT_TRUE(platform::PeekMessage(&m));
  EXPECT_EQ(m.message, platform::WM_COMMAND);
  // The whole wparam is 500, so its high word is 0, where a command from an accelerator carries 1.
  EXPECT_EQ(m.wparam, 500u);
  menu_.EnableItem(500, false);
  EXPECT_FALSE(platform::ChooseMenuCommand(window_, 500));
  // 40002 is in the accelerator table but has no menu item, and only an item can be chosen here.
  EXPECT_FALSE(platform::ChooseMenuCommand(window_, 40002));
  EXPECT_FALSE(platform::PeekMessage(&m));
}

// --- dialogs ------------------------------------------------------------------------------

struct Seen {
  uint32_t message;
  int id;
  // The notification code of a command, or the scroll code of a scroll message.
  uint16_t code;
  // The thumb position of a scroll message, or the lparam of WM_INITDIALOG; 0 for commands.
  int position;
};
// Shared by the tests that use RecordingProc, which is a plain function and has no fixture to
// write to.
std::vector<Seen> g_seen;

// Records commands, scrolls and the opening message. OK ends the dialog with 1 and Cancel with -1,
// the results that the DialogBox tests expect.
intptr_t RecordingProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == platform::WM_COMMAND) {
    // Recorded before End is called, so the command that closes the dialog is in the list too.
    g_seen.push_back({message, platform::LoWord(wparam), platform::HiWord(wparam), 0});
    if (platform::LoWord(wparam) == platform::IDCANCEL) d->End(-1);
    if (platform::LoWord(wparam) == platform::IDOK) d->End(1);
  } else if (message == platform::WM_HSCROLL || message == platform::WM_VSCROLL) {
    // In a scroll message the control's id comes in lparam, with the code in the low word of
    // wparam and the position in the high word.
    g_seen.push_back(
        {message, static_cast<int>(lparam), platform::LoWord(wparam), platform::HiWord(wparam)});
  } else if (message == platform::WM_INITDIALOG) {
    g_seen.push_back({message, 0, 0, static_cast<int>(lparam)});
  }
  return 0;
}

// kControlGroup opens a radio group, so 10 and 11 form one and 12 and 13 the next. The up-down 60
// has the number box 31 as its buddy.
DialogTemplate SampleTemplate() {
  auto c = [](ControlKind k, int id, const char* text, uint32_t style = 0, int buddy = 0) {
    platform::ControlTemplate t;
    t.kind = k;
    t.id = id;
    t.text = text;
    t.style = style;
    t.buddy = buddy;
    t.width = t.height = 10;
    return t;
  };
  DialogTemplate t;
  t.id = 900;
  t.title = "Sample";
  t.width = 200;
  t.height = 100;
  t.controls = {
      c(ControlKind::RadioButton, 10, "a", platform::kControlGroup),
      c(ControlKind::RadioButton, 11, "b"),
      c(ControlKind::RadioButton, 12, "c", platform::kControlGroup),
      c(ControlKind::RadioButton, 13, "d"),
      c(ControlKind::CheckBox, 20, "check"),
      c(ControlKind::Edit, 30, ""),
      c(ControlKind::Edit, 31, "", platform::kControlNumber),
      c(ControlKind::ListBox, 40, ""),
      c(ControlKind::Trackbar, 50, "", platform::kControlVertical),
      c(ControlKind::Trackbar, 51, ""),
      c(ControlKind::UpDown, 60, "", 0, 31),
      c(ControlKind::PushButton, 70, "push"),
      c(ControlKind::DefaultButton, platform::IDOK, "OK"),
      c(ControlKind::PushButton, platform::IDCANCEL, "Cancel"),
  };
  return t;
}

class DialogModelTest : public ::testing::Test {
 protected:
  void SetUp() override { g_seen.clear(); }
  // Must stay above d_, which is constructed from it; members are initialised in the order of
  // their declaration.
  DialogTemplate tmpl_ = SampleTemplate();
  Dialog d_{tmpl_, RecordingProc};
};

TEST_F(DialogModelTest, ButtonsCheckThemselvesInsideTheirGroup) {
  d_.ClickButton(11);
  EXPECT_TRUE(d_.IsButtonChecked(11));
  d_.ClickButton(13);
  EXPECT_TRUE(d_.IsButtonChecked(11));  // another group
  EXPECT_TRUE(d_.IsButtonChecked(13));
  // Checking 10 clears 11, the other button of its group. Check boxes, as 20 below, toggle on
  // their own.
  d_.ClickButton(10);
  EXPECT_TRUE(d_.IsButtonChecked(10));
  EXPECT_FALSE(d_.IsButtonChecked(11));
  d_.ClickButton(20);
  EXPECT_TRUE(d_.IsButtonChecked(20));
  d_.ClickButton(20);
  EXPECT_FALSE(d_.IsButtonChecked(20));
  // A disabled or removed button does nothing.
  g_seen.clear();
  d_.EnableItem(70, false);
  d_.ClickButton(70);
  // Enabled again first, so that the next click is ignored because the button is removed and not
  // because it is disabled.
  d_.EnableItem(70, true);
  d_.RemoveItem(70);
  d_.ClickButton(70);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(d_.Item(70), nullptr);
}

TEST_F(DialogModelTest, TypingKeepsTheLimitAndTheDigits) {
  // The limit counts bytes: five double-byte characters take 10, so four of them, 8 bytes, are
  // kept.
  d_.LimitText(30, 8);
  std::string four = platform::Sjis("あいうえ");
  std::string five = platform::Sjis("あいうえお");
  d_.TypeText(30, five);
  EXPECT_EQ(d_.ItemText(30), four);
  // The new text replaces the old. Seven letters and a double-byte character would make 9 bytes,
  // so the last character is dropped whole.
  d_.TypeText(30, std::string("abcdefg") + platform::Sjis("あ"));
  EXPECT_EQ(d_.ItemText(30), "abcdefg");  // never half a character
  d_.TypeText(31, "1a2-3");
  EXPECT_EQ(d_.ItemText(31), "123");
  bool ok = false;
  EXPECT_EQ(d_.GetItemInt(31, &ok), 123);
  EXPECT_TRUE(ok);
  // An empty box is not a number, which shows in the flag and not in the returned value.
  d_.SetItemText(31, "");
  d_.GetItemInt(31, &ok);
  EXPECT_FALSE(ok);
  // The procedure's own texts are not cut; reading is bounded.
  d_.SetItemText(30, "0123456789");
  char small[5];
  // Five bytes hold four characters and the terminator; the terminator is not in the returned
  // count.
  EXPECT_EQ(d_.GetItemText(30, small, sizeof small), 4u);
  EXPECT_STREQ(small, "0123");
}

TEST_F(DialogModelTest, FocusMovesNotifyTheEditBoxes) {
  d_.TypeText(30, "x");
  d_.SelectListItem(40, 0);  // empty list: focus moves, nothing selected
  d_.ClickButton(70);
  std::vector<std::pair<int, uint16_t>> notes;
  for (const Seen& s : g_seen)
    if (s.message == platform::WM_COMMAND) notes.emplace_back(s.id, s.code);
  // The focus note comes before the change it leads to, and the box loses the focus before the
  // button reports its click. The empty list adds no command of its own.
  std::vector<std::pair<int, uint16_t>> expected = {{30, platform::EN_SETFOCUS},
                                                    {30, platform::EN_CHANGE},
                                                    {30, platform::EN_KILLFOCUS},
                                                    {70, platform::BN_CLICKED}};
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(d_.Focus(), 70);
}

TEST_F(DialogModelTest, ListsSelectAndDoubleClick) {
  d_.AddString(40, "zero");
  d_.AddString(40, "one");
  d_.DoubleClickListItem(40, 1);
  EXPECT_EQ(d_.GetCurSel(40), 1);
  // Focus notes may come first, so only the last two entries are checked: the selection changes
  // before the double click is reported.
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[g_seen.size() - 2].code, platform::LBN_SELCHANGE);
  EXPECT_EQ(g_seen.back().code, platform::LBN_DBLCLK);
  // An index past the end fails and also clears the selection that was there.
  EXPECT_EQ(d_.SetCurSel(40, 5), -1);
  EXPECT_EQ(d_.GetCurSel(40), -1);
  EXPECT_EQ(d_.FindStringExact(40, "one"), 1);
  d_.ResetContent(40);
  EXPECT_EQ(d_.GetCount(40), 0);
}

TEST_F(DialogModelTest, TrackbarsMoveAsTheControlDoesAndReportTheirCodes) {
  d_.SetRange(50, 0, 255);
  d_.SetPosition(50, 100);
  struct Case {
    uint16_t code;
    int thumb;
    int position;
  };
  // The position is not reset between rows: 100 goes to 99, 100, 49, 100, 255, 0, 255 and stays. A
  // page is 51, a fifth of the range, and a thumb at 300 is held at 255.
  const Case cases[] = {{platform::TB_LINEUP, 0, 99},        {platform::TB_LINEDOWN, 0, 100},
                        {platform::TB_PAGEUP, 0, 49},        {platform::TB_PAGEDOWN, 0, 100},
                        {platform::TB_THUMBTRACK, 300, 255}, {platform::TB_TOP, 0, 0},
                        {platform::TB_BOTTOM, 0, 255},       {platform::TB_ENDTRACK, 0, 255}};
  for (const Case& c : cases) {
    g_seen.clear();
    d_.Scroll(50, c.code, c.thumb);
    EXPECT_EQ(d_.GetPosition(50), c.position) << c.code;
    // One message for each action, also for TB_ENDTRACK, which moves nothing.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, platform::WM_VSCROLL);
    EXPECT_EQ(g_seen[0].id, 50);
    EXPECT_EQ(g_seen[0].code, c.code);
  }
  g_seen.clear();
  d_.Scroll(51, platform::TB_THUMBPOSITION, 42);
  ASSERT_EQ(g_seen.size(), 1u);
  // Trackbar 51 lacks kControlVertical, so it reports with the horizontal message.
  EXPECT_EQ(g_seen[0].message, platform::WM_HSCROLL);
  EXPECT_EQ(g_seen[0].position, 42);
}

TEST_F(DialogModelTest, TheUpDownStepsItsBuddyInsideTheRange) {
  d_.SetRange(60, 0, 3);
  d_.SetItemInt(31, 2);
  d_.Spin(60, 1);
  EXPECT_EQ(d_.ItemText(31), "3");
  d_.Spin(60, 1);
  EXPECT_EQ(d_.ItemText(31), "3");
  // From 3 a step of -5 would give -2; it stops at the lower end, 0.
  d_.Spin(60, -5);
  EXPECT_EQ(d_.ItemText(31), "0");
}

TEST(DialogBoxTest, TheDriverStepsEachDialogAndAnOpenOneIsCancelled) {
  DialogTemplate t = SampleTemplate();
  platform::ScopedDialogDriver driver;
  // Steps are used up in order, one for each dialog opened. Enter presses the default button,
  // IDOK, and the procedure then ends the dialog with 1.
  driver.Then([](Dialog& d) {
    EXPECT_EQ(platform::OpenDialogs().size(), 1u);
    EXPECT_EQ(platform::OpenDialogs().back(), &d);
    d.PressEnter();
  });
  driver.Then([](Dialog&) {});  // leaves it open
  g_seen.clear();
  EXPECT_EQ(platform::DialogBox(t, RecordingProc, 77), 1);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].message, platform::WM_INITDIALOG);
  // The last argument of DialogBox arrives as the lparam of WM_INITDIALOG.
  EXPECT_EQ(g_seen[0].position, 77);
  // The second step closes nothing, so the dialog gets a cancel and returns the procedure's -1
  // instead of blocking the test.
  EXPECT_EQ(platform::DialogBox(t, RecordingProc, 0), -1);
  EXPECT_EQ(platform::DialogBox(t, RecordingProc, 0), -1);  // no step left
  // The third dialog is listed as well, although no step was left for it.
  EXPECT_EQ(driver.opened(), (std::vector<int>{900, 900, 900}));
  EXPECT_TRUE(platform::OpenDialogs().empty());
}

TEST(DialogBoxTest, WithoutADriverOrAWindowTheDialogIsCancelled) {
  DialogTemplate t = SampleTemplate();
  g_seen.clear();
  EXPECT_EQ(platform::DialogBox(t, RecordingProc, 0), -1);
  // Just the opening message and the cancel: the procedure is still told of both, so it can set up
  // and end as usual.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].id, platform::IDCANCEL);
}

// Without a window (and without a display that could show a system box) a box is written to
// stderr once; a question takes its default there, as nobody can be asked.
TEST(MessageBoxTest, WithoutAWindowABoxGoesToStderr) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
  // Takes out the installed service so that the built-in path runs; the returned one is put back
  // at the end for later tests.
  platform::MessageBoxService* fake = platform::SetMessageBoxService(nullptr);
  struct Case {
    platform::MessageButtons buttons;
    int default_button;
    platform::MessageAnswer expected;
  };
  // The default button counts from 0: for a question 0 is Yes and 1 is No.
  const Case cases[] = {{platform::MessageButtons::Ok, 0, platform::MessageAnswer::Ok},
                        {platform::MessageButtons::YesNo, 1, platform::MessageAnswer::No},
                        {platform::MessageButtons::YesNo, 0, platform::MessageAnswer::Yes}};
  for (const Case& c : cases) {
    platform::MessageBoxRequest r;
    r.text = platform::Sjis("ディスプレイの初期化に失敗しました。");
    r.caption = platform::Sjis("エラー");
    r.buttons = c.buttons;
    r.default_button = c.default_button;
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowMessageBox(r), c.expected);
    std::string err = testing::internal::GetCapturedStderr();
    // The request holds Shift-JIS text and the output equals the plain literals, so it is
    // converted on the way out. The exact match also shows that the box was written only once.
    EXPECT_EQ(err, "[エラー]\nディスプレイの初期化に失敗しました。\n");
  }
  platform::SetMessageBoxService(fake);
}

// The menu bar and a dialog drawn with Dear ImGui on the real SDL window under the dummy
// video driver: a present draws the bar, the bar's loop opens and closes on Escape, a dialog's
// loop is cancelled with Escape, and the drawer goes before the window.
TEST(ImGuiHostTest, TheBarAndADialogRenderUnderTheDummyDriver) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
  platform::WindowDesc d;
  d.class_name = "IMGUITEST";
  d.title = "menu";
  d.procedure = platform::DefWindowProc;
  platform::Window* w = platform::CreateWindow(d);
  ASSERT_NE(w, nullptr);
  Menu menu({MenuItem::Popup(platform::Sjis("システム"),
                             {MenuItem::Command(1, platform::Sjis("終了(&X)")),
                              MenuItem::Popup("sub", {MenuItem::Command(2, "two")})}),
             MenuItem::Popup(platform::Sjis("シナリオ"), {MenuItem::Command(3, "three")})});
  // Gives the drawing a checked item to show.
  menu.CheckRadioItem(1, 1, 1);
  platform::SetWindowMenu(w, &menu);
  // The counter runs on across the test, so each check compares it with a value taken just before.
  int drawn = platform::MenuFramesDrawnForTest();
  platform::PresentTarget* dc = w->GetDC();
  ASSERT_NE(dc, nullptr);
  dc->Fill(0, 0, 800, 600, 0xFF204060u);
  w->ReleaseDC(dc);
  platform::DrawMenuBar(w);
  EXPECT_EQ(platform::MenuFramesDrawnForTest(), drawn + 2);  // the frame's bar, then the redraw
  // In full screen the bar shows only when asked for.
  w->SetFullScreen(true);
  w->SetMenuBarShown(false);
  drawn = platform::MenuFramesDrawnForTest();
  platform::DrawMenuBar(w);
  EXPECT_EQ(platform::MenuFramesDrawnForTest(), drawn);
  w->SetMenuBarShown(true);
  w->SetFullScreen(false);
  drawn = platform::MenuFramesDrawnForTest();

  auto push_escape = [] {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&e);
  };
  // Queued first because the call below runs the bar's loop and comes back only when the menu is
  // closed.
  push_escape();
  EXPECT_TRUE(platform::OpenMenuBarForTest(w, 0));
  platform::Message m;
  bool command = false;
  while (platform::PeekMessage(&m)) command |= m.message == platform::WM_COMMAND;
  EXPECT_FALSE(command);  // closed without a choice
  EXPECT_GT(platform::MenuFramesDrawnForTest(), drawn);
  drawn = platform::MenuFramesDrawnForTest();

  DialogTemplate t = SampleTemplate();
  // These four add control kinds that SampleTemplate lacks, so that they are drawn as well.
  t.controls.push_back({ControlKind::Frame, 80, "", 100, 10, 40, 30, 0, 0});
  t.controls.push_back({ControlKind::ComboBox, 81, "", 100, 50, 60, 12, 0, 0});
  t.controls.push_back({ControlKind::GroupBox, -1, "group", 0, 0, 90, 90, 0, 0});
  t.controls.push_back({ControlKind::Label, -1, platform::Sjis("ラベル"), 0, 80, 60, 9, 0, 0});
  // Static so that the lambda can use it without a capture. The assignment below resets it if the
  // test is run again in the same process, as the initialiser runs only once.
  static int frames_seen = 0;
  frames_seen = 0;
  auto proc = [](Dialog* dlg, uint32_t message, uintptr_t wparam, intptr_t) -> intptr_t {
    if (message == platform::WM_INITDIALOG) {
      dlg->AddString(40, platform::Sjis("一行目"));
      dlg->SetCurSel(40, 0);
      // A picture of 4 by 3 pixels for a frame of 40 by 30, so the sizes differ.
      dlg->PaintFrameImage(80, std::vector<uint32_t>(4 * 3, 0xFFFF0000u), 4, 3, true);
      dlg->AddString(81, "face");
      dlg->SetItemText(30, platform::Sjis("コメント"));
      return 1;
    }
    if (message == platform::WM_COMMAND && platform::LoWord(wparam) == platform::IDCANCEL) {
      // Counts cancel commands, not drawn frames: one for each dialog that Escape closes, so 1
      // after the first and 2 after the second.
      ++frames_seen;
      dlg->End(-1);
    }
    return 0;
  };
  push_escape();
  EXPECT_EQ(platform::DialogBox(t, proc, 0), -1);
  EXPECT_EQ(frames_seen, 1);
  EXPECT_GE(platform::MenuFramesDrawnForTest(), drawn + 2);  // two loop frames and the bar
  while (platform::PeekMessage(&m)) platform::DispatchMessage(m);

  // In full screen (the frame scaled to the desktop), with the bar shown over its top.
  w->SetFullScreen(true);
  w->SetMenuBarShown(true);
  drawn = platform::MenuFramesDrawnForTest();
  platform::DrawMenuBar(w);
  // One frame this time, where the windowed call above, made after a Fill, added two.
  EXPECT_EQ(platform::MenuFramesDrawnForTest(), drawn + 1);
  push_escape();
  EXPECT_EQ(platform::DialogBox(t, proc, 0), -1);
  EXPECT_EQ(frames_seen, 2);
  w->SetFullScreen(false);
  while (platform::PeekMessage(&m)) platform::DispatchMessage(m);

  // The menu is a local object, so the window lets go of it before either is destroyed.
  platform::SetWindowMenu(w, nullptr);
  platform::DestroyWindow(w);
}

}  // namespace
