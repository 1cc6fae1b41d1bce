/*
 * Drives the main window of a fake window system with commands, keys and mouse moves, and checks
 * the menu actions, check marks, message boxes and screen state that follow. A command sent
 * directly is handled at once, while keys, chosen items and a posted close wait until a frame
 * pumps the messages. Load, step back and the return to the title end in a ScriptException raised
 * by the frame, whose code tells them apart: 1, 2 and 0. The actions write into one record through
 * a global pointer, and the fixture saves the global hooks and actions and puts them back.
 */
#include "frame/menu_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/settings.h"
#include "frame/main_window.h"
#include "frame/pump.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "scene/act.h"

namespace {

using platform::MessageAnswer;

// What the menu actions were asked.
struct Calls {
  std::vector<std::string> log;
  // A negative answer stands for a cancelled dialog; the tests use 6 and 12 as chosen entries.
  int dialog_answer = -1;  // what the save/load dialog returns
  std::vector<int> dialog_modes;
  std::string timed_text;
  uint32_t timed_ms = 0;
  // A value no test hands over, so it shows that the action was not called at all.
  int32_t pending_index = -100;
  // Table indices start at 0, so -1 means not called.
  int32_t speed = -1, skip = -1;
  bool main_screen = true;
};
// The recording actions use this without a check, so they may run only between SetUp and TearDown.
Calls* g_calls = nullptr;

// The lambdas capture nothing and look up the record when they are called, so one set of actions
// serves whichever test is running.
MenuActions RecordingActions() {
  MenuActions a;
  a.save_load_dialog = [](int mode) {
    g_calls->dialog_modes.push_back(mode);
    return g_calls->dialog_answer;
  };
  a.show_timed_message = [](const char* text, uint32_t ms) {
    g_calls->timed_text = text;
    g_calls->timed_ms = ms;
  };
  a.set_pending_load_index = [](int32_t i) { g_calls->pending_index = i; };
  a.debug_window = [] { g_calls->log.push_back("debug"); };
  a.flag_number_dialog = [] {
    g_calls->log.push_back("flag");
    return 1;
  };
  a.set_message_speed = [](int32_t i) { g_calls->speed = i; };
  a.set_message_skip = [](int32_t i) { g_calls->skip = i; };
  a.sound_settings_dialog = [] { g_calls->log.push_back("sound"); };
  a.system_settings_dialog = [] { g_calls->log.push_back("system"); };
  a.name_change_dialog = [] {
    g_calls->log.push_back("name");
    return 1;
  };
  a.manual_screen = [] { g_calls->log.push_back("manual"); };
  a.main_screen_exists = [] { return g_calls->main_screen; };
  return a;
}

// The main window of the fake window system with menu 110, accelerator table 128, the real
// command handler and recording actions.
class MenuCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls_;
    QuitRequested = false;
    MenuRequest = 0;
    AppActive = true;
    // The globals are copied before anything below replaces them; saved later, they would be put
    // back with this test's values.
    frame_saved_ = GetFrameHooks();
    window_saved_ = GetMainWindowHooks();
    actions_saved_ = GetMenuActions();
    // Empty hooks keep anything installed earlier in the process out of the frames run here.
    GetFrameHooks() = FrameHooks{};
    saved_skip_ = SkipFrame;
    InitACTSystem();
    WindowClass wc;
    wc.Init("VELORA03");
    RegisterWindowClass(wc);
    // The window class has to be registered first, and the handle made here is needed for
    // attaching the menu.
    ASSERT_NE(window_.Create(0, "VELORA03", "test", 0, 0, 0, 800, 600, nullptr, true), nullptr);
    MainWindowHandle = window_.handle();
    SetMainAccelerators(LoadAcceleratorResource(kAcceleratorsMain));
    SetMainMenu(LoadMenuResource(kMenuMain));
    AttachMainMenu(MainWindowHandle);
    InstallMenuCommandHooks();
    GetMenuActions() = RecordingActions();
  }
  void TearDown() override {
    // A test that stops early at a failed ASSERT may leave Ctrl held, which would change the keys
    // of the next test.
    platform::ClearHeldModifiersForTest();
    SetMainMenu(nullptr);
    MainWindowHandle = nullptr;
    ExitACTSystem();
    UnregisterWindowClass("VELORA03");
    GetFrameHooks() = frame_saved_;
    GetMainWindowHooks() = window_saved_;
    GetMenuActions() = actions_saved_;
    SkipFrame = saved_skip_;
    QuitRequested = false;
    MenuRequest = 0;
    // Cleared last, after the recording actions that use it have been replaced.
    g_calls = nullptr;
  }
  platform::FakeWindow* window() { return static_cast<platform::FakeWindow*>(window_.handle()); }
  // Sent and not posted, so the handler has finished when this returns. The upper half of the
  // parameter is 0, as for a menu item.
  void Command(uint32_t id) {
    platform::SendMessage(window_.handle(), platform::WM_COMMAND, id, 0);
  }
  // Runs one frame; the code of the ScriptException it raised, or -1.
  int Frame() {
    // Only a ScriptException is turned into a code. The close test expects an ExceptionHandle and
    // therefore calls PumpFrame itself.
    try {
      PumpFrame();
    } catch (const ScriptException& e) {
      return e.code;
    }
    return -1;
  }
  void Key(uint32_t message, uint32_t vk, bool alt = false) {
    // The low word is a repeat count of 1, and bit 29 is the flag by which Windows reports that
    // Alt was down.
    intptr_t lp = 1 | (alt ? intptr_t{1} << 29 : 0);
    platform::PostMessage(window_.handle(), message, vk, lp);
  }
  const std::vector<platform::MessageBoxRequest>& boxes() { return boxes_.fake().requests(); }

  Calls calls_;
  platform::ScopedFakeClock clock_{1000};
  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedMessageBoxFake boxes_;
  // Declared after the fakes, so it is destroyed before them.
  MainWindow window_;
  FrameHooks frame_saved_;
  MainWindowHooks window_saved_;
  MenuActions actions_saved_;
  int32_t saved_skip_ = 1;
};

TEST_F(MenuCommandsTest, DrawingSpeedChecksItsItemAndSetsTheFrameSkip) {
  struct Case {
    uint32_t id;
    int32_t reload, skip_frame;
  };
  // The reload value is one less than the frame skip, as in 7 and 8 for 40007, except for 40009,
  // where both are 0.
  const Case cases[] = {{40004, 0, 1}, {40005, 1, 2},   {40006, 3, 4},
                        {40007, 7, 8}, {40008, 15, 16}, {40009, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // No item sets 99, so a value left over from the previous case can't pass for a new one.
    SkipFrame = 99;
    FrameSkipCounter = FrameSkipReload = 99;
    Command(c.id);
    EXPECT_EQ(FrameSkipCounter, c.reload);
    EXPECT_EQ(FrameSkipReload, c.reload);
    EXPECT_EQ(SkipFrame, c.skip_frame);
    // The items form a group: checking one must clear the other five.
    for (uint32_t id = 40004; id <= 40009; ++id) EXPECT_EQ(MenuCommandChecked(id), id == c.id);
  }
  // Without the main screen only the check mark moves.
  calls_.main_screen = false;
  // 40008 would set 16 here, so the 4 shows that the skip was left alone.
  SkipFrame = 4;
  Command(40008);
  EXPECT_TRUE(MenuCommandChecked(40008));
  EXPECT_EQ(SkipFrame, 4);
}

TEST_F(MenuCommandsTest, MessageSpeedAndSkipItemsGiveTheirTableIndices) {
  struct Case {
    uint32_t id;
    int32_t speed, skip;
  };
  // The speed indices run against the ids, from 3 at 40017 to 0 at 40020. The skip group starts
  // with 0 at 40021 and then runs down from 4 at 40022 to 1 at 40025.
  const Case cases[] = {{40017, 3, -1}, {40018, 2, -1}, {40019, 1, -1},
                        {40020, 0, -1}, {40021, -1, 0}, {40022, -1, 4},
                        {40023, -1, 3}, {40024, -1, 2}, {40025, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Both are reset, so a command that also called the other group's action would show.
    calls_.speed = calls_.skip = -1;
    Command(c.id);
    EXPECT_EQ(calls_.speed, c.speed);
    EXPECT_EQ(calls_.skip, c.skip);
    EXPECT_TRUE(MenuCommandChecked(c.id));
  }
  // Each group keeps its own check.
  EXPECT_TRUE(MenuCommandChecked(40020));
  EXPECT_FALSE(MenuCommandChecked(40017));
  EXPECT_TRUE(MenuCommandChecked(40025));
  EXPECT_FALSE(MenuCommandChecked(40021));
  // The start-up tables.
  EXPECT_EQ(MessageSpeedItem(0), 40020u);
  // These lookups go the other way, from a setting to its item. An index past the skip table gives
  // 0, and a frame skip of 3, which no item sets, falls back to 40004.
  EXPECT_EQ(MessageSpeedItem(3), 40017u);
  EXPECT_EQ(MessageSkipItem(1), 40025u);
  EXPECT_EQ(MessageSkipItem(4), 40022u);
  EXPECT_EQ(MessageSkipItem(5), 0u);
  EXPECT_EQ(DrawingSpeedItem(0), 40009u);
  EXPECT_EQ(DrawingSpeedItem(16), 40008u);
  EXPECT_EQ(DrawingSpeedItem(3), 40004u);
}

TEST_F(MenuCommandsTest, DialogsAndScreensOpenFromTheirItems) {
  const std::pair<uint32_t, const char*> cases[] = {{40013, "debug"}, {40014, "flag"},
                                                    {40027, "sound"}, {40028, "system"},
                                                    {40029, "name"},  {40030, "manual"}};
  for (const auto& [id, what] : cases) {
    calls_.log.clear();
    Command(id);
    // The whole log is compared, so a second action called by the same item fails too.
    EXPECT_EQ(calls_.log, std::vector<std::string>{what}) << id;
  }
  // F10's command and ids of no item do nothing.
  calls_.log.clear();
  Command(40002);
  Command(40026);
  EXPECT_TRUE(calls_.log.empty());
  EXPECT_EQ(MenuRequest, 0);
}

TEST_F(MenuCommandsTest, SaveShowsTheMessageOnlyAfterASave) {
  calls_.dialog_answer = -1;
  Command(40010);
  // Mode 0 opens the dialog for saving; the load test expects 1.
  EXPECT_EQ(calls_.dialog_modes, std::vector<int>{0});
  EXPECT_TRUE(calls_.timed_text.empty());
  calls_.dialog_answer = 6;
  Command(40010);
  EXPECT_EQ(calls_.timed_text, platform::Sjis("セーブしました"));
  EXPECT_EQ(calls_.timed_ms, 2000u);
  // Saving is finished inside the command and leaves no request for the next frame.
  EXPECT_EQ(MenuRequest, 0);
}

TEST_F(MenuCommandsTest, LoadMakesTheNextFrameRaiseOneAndCancelChangesNothing) {
  calls_.dialog_answer = -1;
  Command(40011);
  EXPECT_EQ(calls_.dialog_modes, std::vector<int>{1});
  EXPECT_EQ(calls_.pending_index, -100);
  // After a cancel the frame must run through without raising anything.
  EXPECT_EQ(Frame(), -1);
  calls_.dialog_answer = 12;
  Command(40011);
  // The index is handed over during the command itself; the exception follows only from the next
  // frame, which also clears the request.
  EXPECT_EQ(calls_.pending_index, 12);
  EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(MenuRequest, 0);
}

TEST_F(MenuCommandsTest, StepBackAskedThroughCtrlZ) {
  // Ctrl+Z reaches the window even with its command greyed: it has no menu item.
  EnableMenuCommand(40012, false);
  platform::SetHeldModifiersForTest(false, true);
  // Queued ahead, because the box opens and is answered inside the frame that handles the key.
  boxes_.fake().QueueAnswer(MessageAnswer::No);
  Key(platform::WM_KEYDOWN, 'Z');
  EXPECT_EQ(Frame(), -1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, platform::Sjis("シナリオを少し戻ります。よろしいですか？"));
  EXPECT_EQ(boxes()[0].caption, platform::Sjis("確認"));
  boxes_.fake().QueueAnswer(MessageAnswer::Yes);
  Key(platform::WM_KEYDOWN, 'Z');
  EXPECT_EQ(Frame(), 2);  // raised by the frame that took the key, after its messages
  // Z alone is no accelerator.
  platform::SetHeldModifiersForTest(false, false);
  Key(platform::WM_KEYDOWN, 'Z');
  Frame();
  // Still the two boxes from the No and the Yes: the plain Z opened no third one.
  EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(MenuCommandsTest, AltEnterSwitchesTheScreenAndTheMenuBarFollows) {
  EXPECT_TRUE(window()->MenuBarShown());
  // With Alt down, Windows delivers a key as a system key message, so the accelerator has to be
  // found from that message as well.
  Key(platform::WM_SYSKEYDOWN, platform::VK_RETURN, true);
  Frame();
  EXPECT_TRUE(window()->IsFullScreen());
  EXPECT_FALSE(window()->MenuBarShown());
  Key(platform::WM_SYSKEYDOWN, platform::VK_RETURN, true);
  Frame();
  EXPECT_FALSE(window()->IsFullScreen());
  EXPECT_TRUE(window()->MenuBarShown());
  // A switch that fails gives the bar back.
  window()->SetFullScreenFails(true);
  // The result is 1 even though the switch failed, so the window itself has to be asked which
  // state it is in.
  EXPECT_EQ(ToggleFullScreen(), 1);
  EXPECT_FALSE(window()->IsFullScreen());
  EXPECT_TRUE(window()->MenuBarShown());
  // Enter without Alt is none.
  window()->SetFullScreenFails(false);
  Key(platform::WM_KEYDOWN, platform::VK_RETURN);
  Frame();
  EXPECT_FALSE(window()->IsFullScreen());
}

TEST_F(MenuCommandsTest, F10DoesNothing) {
  Key(platform::WM_KEYDOWN, platform::VK_F10);
  // Without a handler of its own, F10 moves to the menu bar on Windows. Here the frame must pass
  // with no action, box or screen change.
  EXPECT_EQ(Frame(), -1);
  EXPECT_TRUE(calls_.log.empty());
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(window()->IsFullScreen());
}

TEST_F(MenuCommandsTest, TheCloseConfirmationDecidesTheQuit) {
  boxes_.fake().QueueAnswer(MessageAnswer::No);
  Command(40000);
  // Answering No leaves the flag clear, so later frames go on.
  EXPECT_FALSE(QuitRequested);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, platform::Sjis("終了してもよろしいですか？"));
  EXPECT_EQ(boxes()[0].default_button, 1);
  boxes_.fake().QueueAnswer(MessageAnswer::Yes);
  // Closing the window asks the same question as the menu item. After a Yes the quit leaves
  // PumpFrame as an ExceptionHandle of type 1, and a normal return counts as a failure.
  platform::PostMessage(window_.handle(), platform::WM_CLOSE, 0, 0);
  try {
    PumpFrame();
    ADD_FAILURE() << "no quit record";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.type, 1);
  }
}

TEST_F(MenuCommandsTest, ChosenItemsArriveAfterTheMenuAndGreyedOnesDoNot) {
  EXPECT_TRUE(platform::ChooseMenuCommand(window_.handle(), 40027));
  EXPECT_TRUE(calls_.log.empty());  // delivered with the next frame's messages
  Frame();
  EXPECT_EQ(calls_.log, std::vector<std::string>{"sound"});
  EnableMenuCommand(40027, false);
  EXPECT_FALSE(MenuCommandEnabled(40027));
  // A greyed item is refused at the moment of choosing, so nothing is posted for the next frame.
  EXPECT_FALSE(platform::ChooseMenuCommand(window_.handle(), 40027));
  EnableMenuCommand(40027, true);
  EXPECT_TRUE(MenuCommandEnabled(40027));
  // A command without an item reads as greyed.
  EXPECT_FALSE(MenuCommandEnabled(40012));
  // Renaming keeps the command.
  RenameMenuCommand(40003, platform::Sjis("再生メニューに戻る(&X)"));
  EXPECT_EQ(MenuCommandText(40003), platform::Sjis("再生メニューに戻る(&X)"));
  EXPECT_TRUE(platform::ChooseMenuCommand(window_.handle(), 40003));
  EXPECT_EQ(Frame(), 0);  // back to the title
}

TEST_F(MenuCommandsTest, TheDebugMenuGoesByPosition) {
  ASSERT_NE(MainMenuHandle, nullptr);
  EXPECT_EQ(MainMenuHandle->TopLevelCount(), 3u);
  // Positions count from 0, so 2 is the last of the three entries. Its commands go with it: 40013
  // then has no text and can't be chosen.
  DeleteTopLevelMenuEntry(2);
  EXPECT_EQ(MainMenuHandle->TopLevelCount(), 2u);
  EXPECT_EQ(MenuCommandText(40013), "");
  EXPECT_FALSE(platform::ChooseMenuCommand(window_.handle(), 40013));
}

TEST_F(MenuCommandsTest, InFullScreenTheTopRowsShowTheBarAndLeavingHidesIt) {
  ToggleFullScreen();
  ASSERT_TRUE(window()->IsFullScreen());
  ASSERT_FALSE(window()->MenuBarShown());
  // Only the row matters here, so x stays at 300. The move is sent directly and needs no frame.
  auto move = [&](int y) {
    platform::SendMessage(window_.handle(), platform::WM_MOUSEMOVE, 0,
                          platform::MakeLParam(300, y));
  };
  move(300);
  EXPECT_FALSE(window()->MenuBarShown());
  move(1);
  EXPECT_TRUE(window()->MenuBarShown());
  // The bar must stay while the pointer is on it, or its items could not be reached; only the move
  // to row 200 hides it.
  move(10);  // over the bar
  EXPECT_TRUE(window()->MenuBarShown());
  move(200);
  EXPECT_FALSE(window()->MenuBarShown());
  // In a window the bar stays.
  ToggleFullScreen();
  // The same position kept the bar hidden in full screen, so the difference comes from the window
  // state alone.
  move(300);
  EXPECT_TRUE(window()->MenuBarShown());
}

}  // namespace
