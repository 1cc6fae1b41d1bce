/*
 * Ends the game on the quit key, counts frames and reports the DirectX level. PumpFrame polls
 * input before root slot 0 runs, so HotKeyTask sees the key in the same frame, and its throw skips
 * the rest of that frame. FrameCounterTask runs in the last slot, so such a frame is not counted.
 */
#include "frame/tasks.h"

#include "core/error.h"
#include "core/input.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/input_devices.h"

FrameCounters TheFrameCounters;

namespace {
int32_t g_cursor_shape = 0;
}

int HotKeyTask(ACT*, ACTMessage message, intptr_t, intptr_t) {
  if (message == ACTMessage::Run && (InputHeld & kInputQuit)) {
    ExceptionHandle quit;
    quit.SetSource("main", __LINE__);
    quit.Format(quit, 1, nullptr, "Quit");
    throw quit;
  }
  return 1;
}

int FrameCounterTask(ACT*, ACTMessage message, intptr_t, intptr_t) {
  if (message == ACTMessage::Create) {
    // Create sets only the time base; the frame counts are not reset here.
    TheFrameCounters.frequency = platform::PerformanceFrequency();
    TheFrameCounters.start_count = platform::PerformanceCounter();
  } else if (message == ACTMessage::Run) {
    ++TheFrameCounters.frames;
    ++TheFrameCounters.frames_total;
  }
  return 1;
}

uint32_t ProbeDirectXVersion() {
  // Levels without a case below, such as 0x300, are returned without a debug line.
  uint32_t version = platform::DirectXVersion();
  // The probe's own lines for the step that stopped it.
  switch (version) {
    case 0:
      platform::DebugWrite("Couldn't LoadLibrary DDraw\r\n");
      break;
    case 0x100:
      platform::DebugWrite("Couldn't QI DDraw2\r\n");
      break;
    case 0x200:
      platform::DebugWrite("Couldn't LoadLibrary DInput\r\n");
      break;
    case 0x600:
      platform::DebugWrite("Couldn't create CLSID_DirectMusic\r\n");
      break;
    default:
      break;
  }
  return version;
}

void SetCursorShape(int32_t n) {
  g_cursor_shape = n;
}
int32_t CursorShape() {
  return g_cursor_shape;
}
