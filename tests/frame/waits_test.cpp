#include "frame/waits.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/error.h"
#include "core/input.h"
#include "platform/clock.h"
#include "platform/input_devices.h"

namespace {

constexpr uint8_t kEnter = 0x1C, kLeftShift = 0x2A, kUp = 0xC8;
constexpr uint8_t kRightButton = 0;  // no key has code 0: the script's right mouse button

// Drives the waits frame by frame: each frame sets the keys of the script's next entry on the
// fake devices (the last entry stays), polls, and moves the fake clock by 16 ms.
struct FrameScript {
  std::vector<std::vector<uint8_t>> keys;
  int frames = 0;
  int throw_at = 0;  // a frame that throws ScriptException (0: none)
  platform::FakeInputDevices* dev = nullptr;
  platform::FakeClock* clock = nullptr;
};
FrameScript* g_script = nullptr;

void SetKeys(const std::vector<uint8_t>& keys) {
  g_script->dev->ReleaseAll();
  for (uint8_t k : keys) {
    if (k == kRightButton) {
      g_script->dev->mouse.buttons[1] = 0x80;
    } else {
      g_script->dev->Press(k);
    }
  }
}

void ScriptedFrame() {
  FrameScript& s = *g_script;
  ++s.frames;
  if (s.frames > 100000) {
    ADD_FAILURE() << "the wait never ended";
    throw ScriptException{99};
  }
  if (s.throw_at && s.frames == s.throw_at) throw ScriptException{1};
  if (!s.keys.empty()) SetKeys(s.keys[std::min<size_t>(s.frames - 1, s.keys.size() - 1)]);
  PollInput();
  RunACTLayers(0, -1);
  s.clock->Advance(16);
}

class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_.dev = &devices_.fake();
    script_.clock = &clock_.clock();
    g_script = &script_;
    InputSetup setup;
    setup.user_keys = kGameUserKeys;
    setup.width = 800;
    setup.height = 600;
    setup.repeat_delay = 15;
    ASSERT_EQ(InitInput(setup), 1);
    ResetInputState();
    InitACTSystem();
    previous_ = SetWaitFrameStepForTest(ScriptedFrame);
  }
  void TearDown() override {
    SetWaitFrameStepForTest(previous_);
    ExitACTSystem();
    g_script = nullptr;
  }
  // The poll before the wait starts.
  void Prime(const std::vector<uint8_t>& keys) {
    SetKeys(keys);
    PollInput();
  }
  platform::ScopedFakeInputDevices devices_;
  platform::ScopedFakeClock clock_{0xFFFFFF00u};  // the waits cross the tick's wrap
  FrameScript script_;
  WaitFrameStep previous_ = nullptr;
};

// Frames 1-2 nothing, 3-4 Enter, 5-6 nothing, 7 on left Shift.
const std::vector<std::vector<uint8_t>> kScript = {{}, {}, {kEnter},    {kEnter},
                                                   {}, {}, {kLeftShift}};

TEST_F(WaitTest, WaitInputWithoutTimeOutByMask) {
  struct Case {
    uint32_t mask;
    InputBits result;
    int frames;
  } cases[] = {
      {0, kInputEnter, 3},      // the press ends it; no wait for the release
      {1, kInputEnter, 5},      // the press, then the release
      {2, kInputLeftShift, 7},  // only a held skip key counts
      {3, kInputEnter, 5},
  };
  for (const Case& c : cases) {
    Prime({});
    script_.keys = kScript;
    script_.frames = 0;
    EXPECT_EQ(WaitInput(0, c.mask), c.result) << "mask " << c.mask;
    EXPECT_EQ(script_.frames, c.frames) << "mask " << c.mask;
  }
}

TEST_F(WaitTest, WaitInputWithTimeOut) {
  struct Case {
    uint32_t ms, mask;
    std::vector<std::vector<uint8_t>> keys;
    InputBits result;
    int frames;
  } cases[] = {
      {100, 1, kScript, kInputEnter, 3},
      {100, 0, kScript, 0, 7},  // mask 0 with a time-out only waits: ceil(100 / 16) frames
      {2000, 0, {{kEnter}}, 0, 125},
      {200, 2, kScript, kInputLeftShift, 7},
      {20, 2, {{}}, 0, 2},
  };
  for (const Case& c : cases) {
    Prime({});
    script_.keys = c.keys;
    script_.frames = 0;
    uint32_t start = platform::TickCount();
    EXPECT_EQ(WaitInput(c.ms, c.mask), c.result) << c.ms << "/" << c.mask;
    EXPECT_EQ(script_.frames, c.frames) << c.ms << "/" << c.mask;
    if (c.result == 0) {
      EXPECT_GE(platform::TickCount() - start, c.ms);
    }
  }
}

TEST_F(WaitTest, AWaitThatStartsOnANewPressEndsAtOnce) {
  for (uint32_t mask : {0u, 1u}) {
    Prime({});
    Prime({kEnter});
    script_.keys = {{}};
    script_.frames = 0;
    EXPECT_EQ(WaitInput(0, mask), kInputEnter);
    EXPECT_EQ(script_.frames, mask == 1 ? 1 : 0);  // with bit 1 one frame sees the release
  }
  Prime({});
  Prime({kEnter});
  script_.frames = 0;
  EXPECT_EQ(WaitInput(500, 1), kInputEnter);
  EXPECT_EQ(script_.frames, 0);
}

TEST_F(WaitTest, WaitClickWaitsForThePressThenForNothingHeld) {
  Prime({});
  script_.keys = {{}, {kEnter}, {kEnter, kUp}, {kUp}, {}};
  script_.frames = 0;
  EXPECT_EQ(WaitClick(), kInputEnter);
  EXPECT_EQ(script_.frames, 5);
  // The right button ends it as well, and is reported.
  script_.keys = {{kRightButton}, {kRightButton}, {}};
  script_.frames = 0;
  EXPECT_EQ(WaitClick(), kInputRightButton);
  EXPECT_EQ(script_.frames, 3);
}

// A stepped task: finishes on the Run given by its owner (0: already on Create).
struct StepRecord {
  int finish_on_run;
  int runs = 0;
  int destroys = 0;
};

int Stepped(ACT* task, ACTMessage message, intptr_t, intptr_t) {
  auto* r = static_cast<StepRecord*>(task->user_object);
  if (message == ACTMessage::Create && r->finish_on_run == 0) task->state = kACTFinished;
  if (message == ACTMessage::Run && ++r->runs == r->finish_on_run) task->state = kACTFinished;
  if (message == ACTMessage::Destroy) ++r->destroys;
  return 0;
}

TEST_F(WaitTest, SteppingRunsTheTaskOneFrameAtATime) {
  struct Case {
    int finish_on_run, runs, frames;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}};
  for (const Case& c : cases) {
    StepRecord r{c.finish_on_run};
    script_.frames = 0;
    {
      ScopedACT task(Stepped, &r);
      StepACTUntilFinished(task.get());
    }
    EXPECT_EQ(r.runs, c.runs);
    EXPECT_EQ(script_.frames, c.frames);
    EXPECT_EQ(r.destroys, 1);
    EXPECT_EQ(ACTFreeCount(), 112);
  }
}

TEST_F(WaitTest, AScriptExceptionFromTheFramePumpLeavesThePoolWhole) {
  StepRecord r{100};
  script_.frames = 0;
  script_.throw_at = 3;
  try {
    ScopedACT task(Stepped, &r);
    StepACTUntilFinished(task.get());
    FAIL() << "the frame did not throw";
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(r.runs, 3);
  EXPECT_EQ(r.destroys, 1);
  EXPECT_EQ(ACTFreeCount(), 112);
  // The same for the input waits, which hold no task: nothing leaks and the next wait works.
  script_.frames = 0;
  script_.throw_at = 2;
  script_.keys = {{}};
  EXPECT_THROW(WaitInput(0, 1), ScriptException);
  script_.throw_at = 0;
  for (int i = 0; i < 112; ++i) MakeACT(nullptr, nullptr);  // every record is still there
  EXPECT_EQ(ACTFreeCount(), 0);
}

}  // namespace
