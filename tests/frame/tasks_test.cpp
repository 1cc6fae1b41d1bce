/*
 * Checks the small helpers around the frame: the task that turns the quit key into an exception,
 * the task that counts frames, the DirectX version probe and the stored cursor shape. The task
 * tests set the globals that the tasks use, then run them through the ACT layers between
 * InitACTSystem and ExitACTSystem.
 */
#include "frame/tasks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/error.h"
#include "core/input.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/input_devices.h"

namespace {

TEST(HotKeyTaskTest, F12HeldOnRunThrowsTheQuitRecord) {
  InitACTSystem();
  ACT* task = MakeACT(HotKeyTask, nullptr);
  AttachACT(0, task);
  InputHeld = kInputQuit;
  // The quit key is already held here, yet Create returns normally.
  EXPECT_EQ(SendACT(task, ACTMessage::Create, 0, 0), 1);  // only Run looks at the keys
  try {
    RunACTLayers(0, 1);
    FAIL() << "no quit";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.type, 1);
    EXPECT_STREQ(e.source, "main");
    EXPECT_STREQ(e.message, "Quit");
    EXPECT_EQ(e.pointer, nullptr);
  }
  InputHeld = kInputEnter | kInputLeftShift;
  EXPECT_EQ(RunACT(task), 1);
  InputHeld = 0;
  ExitACTSystem();
  // The exception passed through the running layers, and still every record is back in the pool.
  EXPECT_EQ(ACTFreeCount(), kACTPoolSize);
}

TEST(FrameCounterTaskTest, CountsRuns) {
  platform::ScopedFakeClock clock(5000);
  InitACTSystem();
  // Cleared before MakeACT, because creating the task already fills in the frequency and the start
  // count.
  TheFrameCounters = {};
  ACT* task = MakeACT(FrameCounterTask, nullptr);
  EXPECT_EQ(TheFrameCounters.frequency, platform::PerformanceFrequency());
  EXPECT_EQ(TheFrameCounters.start_count, platform::PerformanceCounter());
  AttachACT(15, task);
  // Both bounds are inclusive, so this runs slot 15 alone.
  for (int i = 0; i < 3; ++i) RunACTLayers(15, 15);
  EXPECT_EQ(TheFrameCounters.frames, 3u);
  EXPECT_EQ(TheFrameCounters.frames_total, 3u);
  ExitACTSystem();
}

TEST(DirectXProbeTest, ThePlatformAnswers0x800UnlessATestSaysOtherwise) {
  platform::ScopedDebugCapture debug;
  EXPECT_EQ(ProbeDirectXVersion(), 0x800u);
  EXPECT_EQ(debug.sink().All(), "");
  struct Case {
    uint32_t version;
    const char* line;
  } cases[] = {{0, "Couldn't LoadLibrary DDraw\r\n"},
               {0x100, "Couldn't QI DDraw2\r\n"},
               {0x200, "Couldn't LoadLibrary DInput\r\n"},
               {0x600, "Couldn't create CLSID_DirectMusic\r\n"},
               {0x700, ""}};
  for (const Case& c : cases) {
    // Without this, the captured text would still hold the lines of earlier cases.
    debug.sink().Clear();
    platform::SetDirectXVersionForTest(c.version);
    EXPECT_EQ(ProbeDirectXVersion(), c.version);
    EXPECT_EQ(debug.sink().All(), c.line);
  }
  platform::ClearDirectXVersionForTest();
  EXPECT_EQ(ProbeDirectXVersion(), 0x800u);
}

TEST(CursorShapeTest, RemembersTheShape) {
  SetCursorShape(2);
  EXPECT_EQ(CursorShape(), 2);
  SetCursorShape(0);
  EXPECT_EQ(CursorShape(), 0);
}

}  // namespace
