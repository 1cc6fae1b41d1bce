/*
 * Runs PumpFrame one call at a time against a fake clock, window system and message box, and
 * checks the order of a frame's work, frame skipping, and how window messages and menu requests
 * leave the frame as exceptions. The hooks and the slot tasks append to the shared g_log, which a
 * test reads after pumping. The fixture resets the frame's globals before a test and puts hooks
 * and settings back afterwards. The pacing test at the end uses no fixture and does its own saving
 * and restoring.
 */
#include "frame/pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/settings.h"
#include "frame/main_window.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/act.h"

namespace {

// The recorders below are free functions with no context argument, so what they record has to live
// at file scope.
std::vector<std::string> g_log;
platform::FakeClock* g_clock = nullptr;
uint32_t g_render_ms = 0;
int g_mouse_x = -1, g_mouse_y = -1;

// The task's user_object carries the slot number itself, cast to a pointer, not an address. Only
// Run is logged, so creating, attaching and destroying tasks leaves no entries.
int SlotTask(ACT* task, ACTMessage message, intptr_t, intptr_t) {
  if (message == ACTMessage::Run)
    g_log.push_back("slot" + std::to_string(reinterpret_cast<intptr_t>(task->user_object)));
  return 0;
}

void Input() {
  g_log.push_back("input");
}
void Update() {
  g_log.push_back("update");
}
// Moving the fake clock inside the hook makes the pump see a render that took g_render_ms
// milliseconds.
void Render() {
  g_log.push_back("render");
  if (g_clock) g_clock->Advance(g_render_ms);
}
void Mouse(int x, int y) {
  g_mouse_x = x;
  g_mouse_y = y;
  g_log.push_back("mouse");
}

// A frame pump with a main window of the fake window system, a recording stand-in for every
// piece of the frame and a task in each of the 16 root slots.
class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_clock = &clock_.clock();
    g_render_ms = 0;
    g_mouse_x = g_mouse_y = -1;
    QuitRequested = false;
    MenuRequest = 0;
    AppActive = true;
    // The copy must be taken before the reset below: h is a reference to the live hooks, so
    // clearing it wipes the originals.
    hooks_saved_ = GetFrameHooks();
    FrameHooks& h = GetFrameHooks();
    h = FrameHooks{};
    h.poll_input = Input;
    h.update_scene = Update;
    h.render_window = Render;
    h.set_mouse_position = Mouse;
    saved_skip_ = SkipFrame;
    saved_relative_ = RelativeMouse;
    SkipFrame = 1;
    RelativeMouse = 0;
    InitACTSystem();
    // Slot i gets i as its user object, so a log entry such as "slot3" names the layer that ran.
    for (int i = 0; i < kACTLayerCount; ++i)
      AttachACT(i, MakeACT(SlotTask, reinterpret_cast<void*>(static_cast<intptr_t>(i))));
    WindowClass wc;
    wc.Init("VELORA03");
    RegisterWindowClass(wc);
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_NE(window_.Create(0, "VELORA03", "test", 0, 0, 0, 800, 600, nullptr, true), nullptr);
    MainWindowHandle = window_.handle();
    // A point inside the 800 x 600 client area, so a frame hands the cursor on unless the test
    // moves it.
    fake_window()->SetCursorClientPosition(10, 20);
  }
  void TearDown() override {
    // window_ is destroyed only after TearDown, so the global handle is cleared first and never
    // outlives its window.
    MainWindowHandle = nullptr;
    ExitACTSystem();
    UnregisterWindowClass("VELORA03");
    GetFrameHooks() = hooks_saved_;
    SkipFrame = saved_skip_;
    RelativeMouse = saved_relative_;
    g_clock = nullptr;
    QuitRequested = false;
    MenuRequest = 0;
    AppActive = true;
  }
  platform::FakeWindow* fake_window() {
    return static_cast<platform::FakeWindow*>(window_.handle());
  }
  int CountRenders(int frames) {
    int renders = 0;
    for (int i = 0; i < frames; ++i) {
      g_log.clear();
      PumpFrame();
      for (auto& s : g_log) renders += s == "render";
    }
    return renders;
  }
  // Gives one character per frame, 'R' for a render and '.' for a skipped one. The log is cleared
  // before each frame, so on return g_log holds the last frame only.
  std::string RenderPattern(int frames) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
      g_log.clear();
      PumpFrame();
      bool r = false;
      for (auto& s : g_log) r |= s == "render";
      out += r ? 'R' : '.';
    }
    return out;
  }

  // Members are destroyed in reverse order, so window_ goes while the fake window system it was
  // created in still exists.
  platform::ScopedFakeClock clock_{1000};
  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedMessageBoxFake boxes_;
  MainWindow window_;
  FrameHooks hooks_saved_;
  int32_t saved_skip_ = 1;
  int32_t saved_relative_ = 0;
};

TEST_F(PumpTest, AFrameRunsItsPiecesInTheFixedOrder) {
  SetFrameSkip(0);
  PumpFrame();
  // Slots 0 and 1 run before the scene update, slot 2 between update and render, and the rest
  // after the render.
  std::vector<std::string> expected = {"mouse", "input",  "slot0", "slot1", "update",
                                       "slot2", "render", "slot3", "slot4"};
  for (int i = 5; i <= 15; ++i) expected.push_back("slot" + std::to_string(i));
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(g_mouse_x, 10);
  EXPECT_EQ(g_mouse_y, 20);
}

TEST_F(PumpTest, FixedFrameSkipRendersOnceEveryNFrames) {
  struct Case {
    int32_t skip_frame;
    const char* pattern;
  };
  // The pattern's length sets how many frames are pumped. The second has 33 characters, so with a
  // skip of 16 the renders fall on frames 1, 17 and 33.
  for (Case c : {Case{1, "RRRRRRRRRRRRRRRRRRRR"}, Case{16, "R...............R...............R"}}) {
    SkipFrame = c.skip_frame;
    SetFrameSkip(0);  // the next frame renders, then the counter runs from SkipFrame - 1
    FrameSkipReload = c.skip_frame - 1;
    EXPECT_EQ(RenderPattern(static_cast<int>(std::string(c.pattern).size())), c.pattern)
        << "SkipFrame " << c.skip_frame;
  }
}

TEST_F(PumpTest, SixteenCountsDownFromFifteen) {
  SkipFrame = 16;
  // Starting at 15, the first frame leaves 14 and the fifteenth leaves 0. The sixteenth finds 0,
  // renders and reloads 15, and the seventeenth counts on to 14.
  SetFrameSkip(15);
  std::vector<int32_t> counters;
  for (int i = 0; i < 17; ++i) {
    PumpFrame();
    counters.push_back(FrameSkipCounter);
  }
  EXPECT_EQ(counters,
            (std::vector<int32_t>{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14}));
}

TEST_F(PumpTest, AutomaticSkipFollowsTheRenderTime) {
  SkipFrame = 0;
  g_render_ms = 40;
  SetFrameSkip(0);  // 自動 from the menu: the next frame renders and measures itself
  // A 40 ms render sets the reload to 2, so two frames are skipped before the next render, which
  // measures again.
  EXPECT_EQ(RenderPattern(7), "R..R..R");
  EXPECT_EQ(FrameSkipReload, 2);
  // A quick render (under 16 ms) brings every frame back.
  g_render_ms = 5;
  // The last slow render left the counter at 2, so two more frames are skipped before a quick one
  // can be measured. substr(2) drops those two.
  EXPECT_EQ(RenderPattern(5).substr(2), "RRR");
  EXPECT_EQ(FrameSkipReload, 0);
}

TEST_F(PumpTest, AutomaticSkipStartsWithOneSkippedFrame) {
  SkipFrame = 0;
  SetFrameSkip(1);  // start-up value for the automatic setting
  g_render_ms = 0;
  // The counter of 1 uses up the first frame. The second renders in no time, so nothing is skipped
  // after it.
  EXPECT_EQ(RenderPattern(3), ".RR");
}

TEST_F(PumpTest, MenuRequestsBecomeScriptExceptionsAndStopTheFrame) {
  for (int request : {1, 2, 3}) {
    g_log.clear();
    MenuRequest = request;
    try {
      PumpFrame();
      ADD_FAILURE() << "no exception for request " << request;
    } catch (const ScriptException& e) {
      // Requests count from 1 and exception codes from 0, so request 3 arrives as code 2.
      EXPECT_EQ(e.code, request - 1);
    }
    // The request is cleared before the throw; otherwise the next frame would throw it again.
    EXPECT_EQ(MenuRequest, 0);
    EXPECT_TRUE(g_log.empty()) << "the rest of the frame ran for request " << request;
  }
  MenuRequest = 0;
  EXPECT_NO_THROW(PumpFrame());
}

TEST_F(PumpTest, AMenuCommandReachesTheNextFrame) {
  // The message only waits in the queue here. PumpFrame dispatches it and throws the resulting
  // request within the same call.
  platform::PostMessage(window_.handle(), platform::WM_COMMAND, kCmdToTitle, 0);
  try {
    PumpFrame();
    FAIL();
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.code, 0);
  }
  // Ctrl+Z: No leaves things as they are, Yes steps back.
  boxes_.fake().QueueAnswer(platform::MessageAnswer::No);
  platform::PostMessage(window_.handle(), platform::WM_COMMAND, kCmdStepBack, 0);
  EXPECT_NO_THROW(PumpFrame());
  boxes_.fake().QueueAnswer(platform::MessageAnswer::Yes);
  platform::PostMessage(window_.handle(), platform::WM_COMMAND, kCmdStepBack, 0);
  try {
    PumpFrame();
    FAIL();
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.code, 2);
  }
  // Three commands were posted but only the two step-back ones asked, so returning to the title
  // needs no confirmation.
  ASSERT_EQ(boxes_.fake().requests().size(), 2u);
  EXPECT_EQ(boxes_.fake().requests()[0].caption, platform::Sjis("確認"));
}

TEST_F(PumpTest, AConfirmedCloseBecomesTheQuitRecord) {
  // Answered No: the game goes on.
  boxes_.fake().QueueAnswer(platform::MessageAnswer::No);
  platform::PostMessage(window_.handle(), platform::WM_CLOSE, 0, 0);
  EXPECT_NO_THROW(PumpFrame());
  ASSERT_EQ(boxes_.fake().requests().size(), 1u);
  const auto& box = boxes_.fake().requests()[0];
  EXPECT_EQ(box.text, platform::Sjis("終了してもよろしいですか？"));
  EXPECT_EQ(box.caption, platform::Sjis("終了"));
  EXPECT_EQ(box.buttons, platform::MessageButtons::YesNo);
  EXPECT_EQ(box.default_button, 1);
  EXPECT_TRUE(box.owned);
  EXPECT_FALSE(QuitRequested);

  // Answered Yes: thrown right after that message, before the frame's other parts.
  boxes_.fake().QueueAnswer(platform::MessageAnswer::Yes);
  platform::PostMessage(window_.handle(), platform::WM_CLOSE, 0, 0);
  // If the pump emptied the whole queue before looking at the quit flag, this command would
  // already have set MenuRequest.
  platform::PostMessage(window_.handle(), platform::WM_COMMAND, kCmdToTitle, 0);
  g_log.clear();
  try {
    PumpFrame();
    FAIL() << "no quit record";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.type, 1);
    EXPECT_STREQ(e.source, "main");
    EXPECT_GT(e.line, 0);
    EXPECT_EQ(e.pointer, nullptr);
    EXPECT_STREQ(e.message, "Quit");
  }
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(MenuRequest, 0);  // the command after the close was not taken yet
}

TEST_F(PumpTest, NothingRunsWhileInactiveAndACloseStillQuits) {
  // A wParam of 0 tells the application that it is being deactivated, and 1 that it is active
  // again.
  platform::PostMessage(window_.handle(), platform::WM_ACTIVATEAPP, 0, 0);
  int idle = 0;
  // PumpFrame does not return while the application is inactive, so the test can act only from
  // this hook. Its fifth call posts the activation that lets the frame go on.
  windows_.fake().SetIdleHook([&] {
    ++idle;
    EXPECT_TRUE(g_log.empty());
    if (idle == 5) platform::PostMessage(window_.handle(), platform::WM_ACTIVATEAPP, 1, 0);
  });
  PumpFrame();
  EXPECT_GE(windows_.fake().wait_count(), 1);
  EXPECT_TRUE(AppActive);
  EXPECT_EQ(g_log.front(), "mouse");

  // Inactive again; the player closes the window from the task bar and confirms.
  g_log.clear();
  idle = 0;
  windows_.fake().SetIdleHook([&] {
    if (++idle == 3) platform::PostMessage(window_.handle(), platform::WM_CLOSE, 0, 0);
  });
  platform::PostMessage(window_.handle(), platform::WM_ACTIVATEAPP, 0, 0);
  boxes_.fake().QueueAnswer(platform::MessageAnswer::Yes);
  EXPECT_THROW(PumpFrame(), ExceptionHandle);
  // The close was handled without the application becoming active first.
  EXPECT_FALSE(AppActive);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(PumpTest, TheCursorIsHandedOnOnlyInsideTheClientArea) {
  struct Case {
    int x, y;
    bool handed;
  };
  // The bounds are half-open: 799, 599 is the last point handed on, while x 800 or y 600 already
  // lies outside.
  for (Case c : {Case{0, 0, true}, Case{799, 599, true}, Case{800, 10, false}, Case{10, 600, false},
                 Case{-1, 10, false}, Case{10, -5, false}}) {
    g_mouse_x = g_mouse_y = -1;
    fake_window()->SetCursorClientPosition(c.x, c.y);
    PumpFrame();
    if (c.handed) {
      EXPECT_EQ(g_mouse_x, c.x);
      EXPECT_EQ(g_mouse_y, c.y);
    } else {
      EXPECT_EQ(g_mouse_x, -1) << c.x << "," << c.y;
    }
  }
  // With the relative mouse the window cursor is never read.
  RelativeMouse = 1;
  int reads = fake_window()->cursor_reads();
  PumpFrame();
  EXPECT_EQ(fake_window()->cursor_reads(), reads);
}

TEST_F(PumpTest, TypedCharactersAndActivationReachTheirHooks) {
  // Static storage lets the lambdas below use these without a capture. It also keeps old values,
  // so both are reset first.
  static std::vector<uint32_t> typed;
  static int reacquired;
  typed.clear();
  reacquired = 0;
  MainWindowHooks saved = GetMainWindowHooks();
  GetMainWindowHooks().put_typed_char = [](uint32_t c, intptr_t) { typed.push_back(c); };
  GetMainWindowHooks().reacquire_input = [] { ++reacquired; };
  // The two bytes come as separate messages and must reach the hook one by one, in order and not
  // joined.
  platform::PostMessage(window_.handle(), platform::WM_CHAR, 0x82, 1);
  platform::PostMessage(window_.handle(), platform::WM_CHAR, 0xA0, 1);
  platform::PostMessage(window_.handle(), platform::WM_ACTIVATE, 1, 0);
  PumpFrame();
  GetMainWindowHooks() = saved;
  EXPECT_EQ(typed, (std::vector<uint32_t>{0x82, 0xA0}));
  EXPECT_EQ(reacquired, 1);
}

TEST_F(PumpTest, PaintRendersThroughTheWindowsPresentTarget) {
  static platform::PresentTarget* painted;
  painted = nullptr;
  MainWindowHooks saved = GetMainWindowHooks();
  GetMainWindowHooks().paint = [](platform::PresentTarget* dc) {
    painted = dc;
    dc->Fill(0, 0, 800, 600, 0xFF123456);
  };
  window_.handle()->Invalidate();
  PumpFrame();
  GetMainWindowHooks() = saved;
  // Comparing addresses shows that the hook draws on the window's own target and not on a copy.
  EXPECT_EQ(painted, &fake_window()->target());
  EXPECT_EQ(fake_window()->target().PixelAt(400, 300), 0xFF123456u);
  EXPECT_EQ(fake_window()->target().present_count(), 1);
}

TEST(FramePacingTest, RenderedFramesAreHeldASixtiethApart) {
  platform::ScopedFakeClock clock(0);
  platform::ScopedFakeWindowSystem windows;
  FrameHooks saved = GetFrameHooks();
  GetFrameHooks() = FrameHooks{};
  static std::vector<uint32_t> ticks;
  ticks.clear();
  // The hook adds no time of its own, so the gaps between ticks come from the pacing.
  GetFrameHooks().render_window = [] { ticks.push_back(platform::TickCount()); };
  int32_t saved_skip = SkipFrame;
  SkipFrame = 1;
  SetFrameSkip(0);
  SetFramePacing(true);
  for (int i = 0; i < 7; ++i) PumpFrame();
  SetFramePacing(false);
  GetFrameHooks() = saved;
  SkipFrame = saved_skip;
  // 1/60 s apart on average: 17, 17, 16 ms in turn; three frames take 50 ms.
  ASSERT_EQ(ticks.size(), 7u);
  // 1000 / 60 is not a whole number, so single gaps differ by a millisecond. Three together make
  // exactly 50.
  EXPECT_EQ(ticks[3] - ticks[0], 50u);
  EXPECT_EQ(ticks[6] - ticks[3], 50u);
}

}  // namespace
