// The text layer's click-wait icon: its four frames and their timing on the fake clock, its
// place at the text area's corner and on screen, the presses and held keys that end the wait
// (or do not), the skip delay, an awaited voice on the real sound channels, and the removal of
// the icon and its task on every way out, also when a frame throws.
#include "script/runner/click_wait_icon.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/input.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/present.h"
#include "platform/window.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/runner/message_window.h"
#include "script/runner/text_layer.h"
#include "sound/ogg_fixture.h"
#include "sound/sound_manager.h"
#include "sound/stream_channel.h"

extern void* SystemPicture;

namespace {

constexpr uint32_t kFrameMs = 16;

bool Eq(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Each frame of the sheet in a colour of its own (opaque).
uint32_t FrameColour(int icon, int frame) {
  static const uint32_t colours[2][4] = {{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u},
                                         {0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFFFFu, 0xFF804000u}};
  return colours[icon][frame];
}

// The game's message window (text area 736 x 140 at (24, 44)) at (0, 400), a sheet whose icon
// frames are coloured, the fake clock moved 16 ms per frame and input set per frame.
class ClickWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_ = this;
    InitACTSystem();
    previous_step_ = SetWaitFrameStepForTest(&ClickWaitTest::Step);
    ResetInputState();
    ASSERT_EQ(sheet.Create(800, 600), 1);
    sheet.FillRect(nullptr, 0xFF808080u);
    for (int icon = 0; icon < kClickWaitIconCount; ++icon)
      for (int f = 0; f < kClickWaitFrameCount; ++f)
        sheet.FillRect(&kClickWaitFrames[icon][f].source, FrameColour(icon, f));
    saved_picture_ = SystemPicture;
    SystemPicture = &sheet;
    window = new MessageWindow(800, 200, 24, 40, 44, 16);
    window->SetPosition(0.0f, 400.0f);
    text = window->text;
  }
  void TearDown() override {
    if (window) static_cast<SceneNode*>(static_cast<LayerGroupNode*>(window))->Destroy();
    SystemPicture = saved_picture_;
    SetWaitFrameStepForTest(previous_step_);
    ExitACTSystem();
    ResetInputState();
    current_ = nullptr;
  }

  // The icon is the window's child after the panel and the text layer.
  SurfaceLayerNode* Icon() {
    return window->ChildCount() > 2 ? dynamic_cast<SurfaceLayerNode*>(window->LastChild())
                                    : nullptr;
  }
  // The frame number the icon shows (-1: none of the table's).
  int ShownFrame(int icon) {
    SurfaceLayerNode* node = Icon();
    for (int f = 0; node && f < kClickWaitFrameCount; ++f)
      if (Eq(node->bounds(), kClickWaitFrames[icon][f].source)) return f;
    return -1;
  }
  // Everything the wait made is gone again.
  void ExpectNothingLeft() {
    EXPECT_EQ(window->ChildCount(), 2);
    EXPECT_EQ(ACTFreeCount(), kACTPoolSize - kACTLayerCount);
  }

  // Called at every frame after the clock moved and the new presses were cleared.
  std::function<void(int frame)> input;
  // Called after `input` (sound, rendering, checks).
  std::function<void(int frame)> after_frame;
  int frame = 0;

  platform::ScopedFontFake fonts;
  platform::ScopedFakeClock clock{1000};
  DibImage sheet{32};
  MessageWindow* window = nullptr;
  TextLayer* text = nullptr;

 private:
  static void Step() {
    ClickWaitTest* t = current_;
    ++t->frame;
    t->clock.clock().Advance(kFrameMs);
    InputPressed = 0;
    if (t->input) t->input(t->frame);
    if (t->after_frame) t->after_frame(t->frame);
  }

  static inline ClickWaitTest* current_ = nullptr;
  WaitFrameStep previous_step_ = nullptr;
  void* saved_picture_ = nullptr;
};

// --- Frames, timing and place ----------------------------------------------------------------

TEST_F(ClickWaitTest, FramesAdvanceEveryHundredMillisecondsFromTheCorner) {
  struct Case {
    int icon;
    int shown_icon;
    uint32_t start_tick;
  };
  const Case cases[] = {
      {0, 0, 1000},
      {1, 1, 0xFFFFFF80u},  // the tick wraps after eight runs
      {7, 0, 5000},         // no such icon: the first one
      {-1, 0, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "icon " << c.icon << " tick " << c.start_tick);
    clock.clock().Set(c.start_tick);
    ScopedACT task(text->MakeClickWaitIcon(c.icon, -1));
    SurfaceLayerNode* icon = Icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(static_cast<SceneNode*>(icon)->Parent(),
              static_cast<SceneGroup*>(static_cast<LayerGroupNode*>(window)));
    // Top-left on the text area's bottom-right corner: (24 + 736, 44 + 140) in the window.
    EXPECT_EQ(icon->x(), 760);
    EXPECT_EQ(icon->y(), 184);
    EXPECT_EQ(icon->blend().flags, 0x800u);
    EXPECT_TRUE(icon->IsShown());
    EXPECT_EQ(icon->surface(), &sheet);

    // Run k comes 16 k ms after the creation: the frame changes at the first run more than
    // 99 ms after the last change (runs 7, 14, 21, ...), and the first change shows frame 0
    // again, so the icon first looks different about 200 ms in.
    for (int k = 0; k <= 42; ++k) {
      RunACT(task.get());
      const int expected = k < 14 ? 0 : (k / 7 - 1) % 4;
      ASSERT_EQ(ShownFrame(c.shown_icon), expected) << "run " << k;
      clock.clock().Advance(kFrameMs);
    }
    EXPECT_EQ(task->state, kClickWaitWaiting);
    task.reset();
    ExpectNothingLeft();
  }
}

TEST_F(ClickWaitTest, IconOnScreenFrameByFrameAndGoneAfterTheClick) {
  platform::ScopedFakeWindowSystem windows;
  platform::WindowDesc desc;
  desc.class_name = "VELORA03";
  platform::Window* os_window = platform::CreateWindow(desc);
  ASSERT_NE(os_window, nullptr);
  auto* fake = static_cast<platform::FakeWindow*>(os_window);
  TheWindowRoot = new WindowRootNode;
  ASSERT_EQ(TheWindowRoot->Attach(os_window), 1);
  TheWindowRoot->SetBackground(0xFF000000u);
  TheWindowRoot->AddChild(window);

  // The icon covers (760, 584)-(776, 600) on screen.
  const platform::PresentTarget& target = fake->target();
  auto shown = [&]() -> int {
    const uint32_t p = target.PixelAt(767, 591) & 0xFFFFFF;
    for (int f = 0; f < kClickWaitFrameCount; ++f)
      if (p == (FrameColour(1, f) & 0xFFFFFF)) return f;
    return -1;
  };
  std::vector<int> seen;
  after_frame = [&](int f) {
    TheWindowRoot->Render(nullptr, 0);
    seen.resize(static_cast<size_t>(f) + 1, -2);
    seen[static_cast<size_t>(f)] = shown();
  };
  input = [](int f) {
    if (f == 40) InputPressed = kInputEnter;
  };
  EXPECT_EQ(text->RunClickWait(1, -1), kInputEnter);
  ASSERT_GE(seen.size(), 42u);
  // The render of frame k shows what run k - 1 set: frame 1 from run 14 on, and so on.
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(seen[14], 0);
  EXPECT_EQ(seen[15], 1);
  EXPECT_EQ(seen[22], 2);
  EXPECT_EQ(seen[29], 3);
  EXPECT_EQ(seen[36], 0);
  TheWindowRoot->Render(nullptr, 0);
  EXPECT_EQ(shown(), -1);
  ExpectNothingLeft();

  window = nullptr;  // leaves with the root
  static_cast<SceneNode*>(TheWindowRoot)->Destroy();
  TheWindowRoot = nullptr;
  platform::DestroyWindow(os_window);
}

// --- What ends the wait -----------------------------------------------------------------------

TEST_F(ClickWaitTest, NewPressesThatEndTheWaitAndThoseThatDoNot) {
  struct Case {
    const char* name;
    InputBits pressed;  // at frame 3; held at frames 3 and 4
    int32_t skip_delay;
    InputBits result;
    int frames;  // frames pumped until the wait returned
  };
  const Case cases[] = {
      {"Enter", kInputEnter, 0, kInputEnter, 5},
      {"left button", kInputLeftButton, 0, kInputLeftButton, 5},
      {"Esc or Space", kInputCancel, 0, kInputCancel, 5},
      {"Enter and the right button, skip delay 0", kInputEnter | kInputRightButton, 0, kInputEnter,
       5},
      {"Enter and the right button, skip delay 100", kInputEnter | kInputRightButton, 100,
       kInputEnter | kInputRightButton, 5},
      // Not click keys: the wait goes on until the Enter of frame 20.
      {"right button, skip delay 0", kInputRightButton, 0, kInputEnter, 22},
      {"left Shift, skip delay 0", kInputLeftShift, 0, kInputEnter, 22},
      {"numpad 1", kInputNumpad1, 0, kInputEnter, 22},
      {"arrow up", kInputUp, 0, kInputEnter, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame = 0;
    ResetInputState();
    text->skip_delay = c.skip_delay;
    input = [&](int f) {
      InputHeld = 0;
      if (f == 3) InputPressed = c.pressed;
      if (f == 3 || f == 4) InputHeld = c.pressed;
      if (f == 20) InputPressed = InputHeld = kInputEnter;
    };
    EXPECT_EQ(text->RunClickWait(0, -1), c.result);
    EXPECT_EQ(frame, c.frames);
    ExpectNothingLeft();
  }
}

TEST_F(ClickWaitTest, HeldSkipKeyEndsTheWaitAfterTheSkipDelay) {
  struct Case {
    int32_t skip_delay;
    InputBits key;
    InputBits result;
    int frames;
  };
  // The key is pressed at frame 20 and held from then on; run 20 starts the skip delay at
  // 320 ms, and the first run at least the delay later ends the wait.
  const Case cases[] = {
      {200, kInputLeftShift, kInputLeftShift, 35},    // run 33 at 528 ms, 208 ms later
      {200, kInputRightShift, kInputRightShift, 35},  //
      {200, kInputRightButton, kInputRightButton, 35},
      {16, kInputLeftShift, kInputLeftShift, 23},  // run 21
      {-5, kInputLeftShift, kInputLeftShift, 23},  // a negative delay ends at the next run
      {0, kInputLeftShift, kInputEnter, 62},       // no skip: only the Enter of frame 60
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.skip_delay << " key " << c.key);
    frame = 0;
    ResetInputState();
    text->skip_delay = c.skip_delay;
    std::vector<int> shown;
    input = [&](int f) {
      InputHeld = f >= 20 ? c.key : 0;
      if (f == 20) InputPressed = c.key;
      if (f == 60) InputPressed = InputHeld |= kInputEnter;
    };
    after_frame = [&](int) { shown.push_back(ShownFrame(0)); };
    EXPECT_EQ(text->RunClickWait(0, -1), c.result);
    EXPECT_EQ(frame, c.frames);
    if (c.skip_delay == 200) {
      // The animation stands still during the delay: frame 1 (from run 14) until the end,
      // where run 21 would have shown frame 2.
      for (size_t i = 15; i + 1 < shown.size(); ++i) EXPECT_EQ(shown[i], 1) << "frame " << i + 1;
    }
    after_frame = nullptr;
    ExpectNothingLeft();
  }
}

TEST_F(ClickWaitTest, ResultMessageAnswersOnlyWithANullArgument) {
  ScopedACT task(text->MakeClickWaitIcon(0, -1));
  InputPressed = kInputLeftButton;
  RunACT(task.get());
  EXPECT_EQ(task->state, kClickWaitEnding);
  EXPECT_TRUE(Icon()->IsShown());
  InputPressed = 0;
  RunACT(task.get());
  EXPECT_EQ(task->state, kACTFinished);
  EXPECT_FALSE(Icon()->IsShown());  // hidden at the end, removed with the task

  uint32_t out = 0xDEADu;
  SendACT(task.get(), ACTMessage::Result, 1, reinterpret_cast<intptr_t>(&out));
  EXPECT_EQ(out, 0xDEADu);
  SendACT(task.get(), ACTMessage::Result, 0, 0);  // no place to write to: nothing happens
  SendACT(task.get(), ACTMessage::Result, 0, reinterpret_cast<intptr_t>(&out));
  EXPECT_EQ(out, kInputLeftButton);
  task.reset();
  ExpectNothingLeft();
}

// --- Without a sheet or a window -------------------------------------------------------------

TEST_F(ClickWaitTest, WorksWithoutTheSheetAndOutsideAWindow) {
  SystemPicture = nullptr;
  input = [](int f) {
    if (f == 4) InputPressed = kInputEnter;
  };
  EXPECT_EQ(text->RunClickWait(0, -1), kInputEnter);
  EXPECT_EQ(window->ChildCount(), 2);
  SystemPicture = &sheet;

  // A text layer of its own: the icon belongs to nobody but the task.
  auto* alone = new TextLayer(100, 50);
  {
    ScopedACT task(alone->MakeClickWaitIcon(0, -1));
    auto* record = static_cast<ClickWaitIcon*>(task->user_word);
    ASSERT_NE(record->sprite, nullptr);
    EXPECT_EQ(static_cast<SceneNode*>(record->sprite)->Parent(), nullptr);
    EXPECT_EQ(record->sprite->x(), 100);
    EXPECT_EQ(record->sprite->y(), 50);
    RunACT(task.get());
  }
  EXPECT_EQ(ACTFreeCount(), kACTPoolSize - kACTLayerCount);
  static_cast<SceneNode*>(static_cast<SurfaceSpriteNode*>(alone))->Destroy();
}

// --- Every way out ----------------------------------------------------------------------------

TEST_F(ClickWaitTest, IconAndTaskGoWhenAFrameThrows) {
  struct Case {
    const char* name;
    int throw_frame;
    bool script_exception;  // else the quit record
    int32_t code;
  };
  const Case cases[] = {
      {"back to the title at once", 1, true, 0},
      {"load request while waiting", 5, true, 1},
      {"step back during the skip delay", 25, true, 2},
      {"font change after the click", 11, true, 3},  // the click of frame 10 ended it
      {"quit record while waiting", 7, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame = 0;
    ResetInputState();
    text->skip_delay = 200;
    input = [&](int f) {
      InputHeld = f >= 20 ? kInputLeftShift : 0;
      if (f == 10 && c.throw_frame == 11) InputPressed = kInputEnter;
      if (f == c.throw_frame) {
        EXPECT_NE(Icon(), nullptr);
        if (c.script_exception) throw ScriptException{c.code};
        ThrowError("pump", 1, c.code, "quit");
      }
    };
    if (c.script_exception) {
      try {
        text->RunClickWait(0, -1);
        ADD_FAILURE() << "no exception";
      } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, c.code);
      }
    } else {
      try {
        text->RunClickWait(0, -1);
        ADD_FAILURE() << "no exception";
      } catch (const ExceptionHandle& e) {
        EXPECT_EQ(e.type, c.code);
      }
    }
    EXPECT_EQ(frame, c.throw_frame);
    ExpectNothingLeft();
  }
}

TEST_F(ClickWaitTest, FullTaskPoolShowsNoIcon) {
  std::vector<ACT*> taken;
  while (ACTFreeCount() > 0) taken.push_back(MakeACT(nullptr, nullptr));
  EXPECT_THROW(text->RunClickWait(0, -1), ExceptionHandle);
  EXPECT_EQ(window->ChildCount(), 2);
  for (ACT* t : taken) FreeACT(t);
  ExpectNothingLeft();
}

// --- An awaited voice on the real sound channels ---------------------------------------------

// Sound on the hand-advanced device, the test running the sound thread's passes: every frame
// plays 16 ms of sound. Two voices: a short one (250 ms) and a long one (3 s).
class ClickWaitVoiceTest : public ClickWaitTest {
 protected:
  void SetUp() override {
    ClickWaitTest::SetUp();
    SetStreamSize(4);
    SoundInitParams p;
    p.sample_rate = 44100;
    ASSERT_EQ(InitSound(nullptr, p), 0);
    ASSERT_EQ(IsSoundEnabled(), 1);
    ASSERT_TRUE(dir.WriteFile("short.ogg", sound_test::SineOgg(44100, 2, 11025)));
    ASSERT_TRUE(dir.WriteFile("long.ogg", sound_test::SineOgg(44100, 2, 3 * 44100)));
    after_frame = [this](int) {
      audio.device().Advance(44100 * kFrameMs / 1000);
      RunSoundThreadPass();
    };
  }
  void TearDown() override {
    for (int i = 0; i < kStreamChannelCount; ++i) StopChannel(i);
    ShutdownSound();
    ClickWaitTest::TearDown();
  }
  void PlayVoice(const char* name) {
    ASSERT_EQ(PlayOgg(nullptr, dir.Join(name).c_str(), 3, 0, kRateRatioUnity, 0, 0), 3);
    ASSERT_EQ(IsChannelPlaying(3), 1);
  }

  platform::ScopedManualAudio audio;
  ScopedManualSoundThread manual_thread;
  platform::ScopedTempDir dir;
};

TEST_F(ClickWaitVoiceTest, WaitEndsByItselfWhenTheAwaitedVoiceEnds) {
  PlayVoice("short.ogg");
  input = [](int f) {
    if (f == 200) InputPressed = kInputEnter;  // never reached
  };
  EXPECT_EQ(text->RunClickWait(0, 3), 0u);
  EXPECT_EQ(IsChannelPlaying(3), 0);
  // 250 ms of sound at 16 ms a frame, and the buffered segments behind it.
  EXPECT_GE(frame, 15);
  EXPECT_LT(frame, 120);
  ExpectNothingLeft();
}

TEST_F(ClickWaitVoiceTest, ClickCutsTheAwaitedVoice) {
  PlayVoice("long.ogg");
  input = [](int f) {
    if (f == 5) InputPressed = kInputLeftButton;
  };
  EXPECT_EQ(text->RunClickWait(0, 3), kInputLeftButton);
  EXPECT_EQ(frame, 7);
  EXPECT_EQ(IsChannelPlaying(3), 0);
  ExpectNothingLeft();
}

TEST_F(ClickWaitVoiceTest, VoiceIsNotWatchedWithoutAChannelOrWhenSilentAtTheStart) {
  struct Case {
    const char* name;
    const char* voice;  // played before the wait (null: none)
    int32_t channel;
    bool playing_after;  // the voice still plays when the wait returns
  };
  const Case cases[] = {
      {"channel -1, a voice plays on 3", "long.ogg", -1, true},
      {"channel -1, the voice ends meanwhile", "short.ogg", -1, false},
      {"channel 3 silent at the start", nullptr, 3, false},
      {"channel 2 awaited, the voice plays on 3", "long.ogg", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame = 0;
    ResetInputState();
    if (c.voice) PlayVoice(c.voice);
    input = [](int f) {
      if (f == 100) InputPressed = kInputEnter;
    };
    EXPECT_EQ(text->RunClickWait(0, c.channel), kInputEnter);
    EXPECT_EQ(frame, 102);
    EXPECT_EQ(IsChannelPlaying(3), c.playing_after ? 1 : 0);
    StopChannel(3);
    ExpectNothingLeft();
  }
}

}  // namespace
