/*
 * Holds the caller until input arrives, time runs out or a task finishes, while RunWaitFrame keeps
 * the game going; PumpFrame can throw out of these loops, so a wait may end without returning.
 */
#include "frame/waits.h"

#include "core/utility.h"
#include "frame/pump.h"

namespace {
WaitFrameStep g_step = nullptr;
}

WaitFrameStep SetWaitFrameStepForTest(WaitFrameStep step) {
  WaitFrameStep previous = g_step;
  g_step = step;
  return previous;
}

void RunWaitFrame() {
  if (g_step) {
    g_step();
  } else {
    PumpFrame();
  }
}

InputBits WaitInput(uint32_t ms, uint32_t mask) {
  if (ms > 0) {
    Stopwatch watch;
    watch.Start();
    for (;;) {
      if ((mask & 1) && (InputPressed & kDecideCancelBits)) return InputPressed;
      if ((mask & 2) && (InputHeld & kSkipKeyBits)) return InputHeld;
      RunWaitFrame();
      if (watch.HasElapsed(ms)) return 0;
    }
  }
  InputBits kept;
  for (;;) {
    // Mask 0 accepts a decide or cancel press as bit 1 does, but returns without waiting for the
    // release.
    if (((mask & 1) || mask == 0) && (InputPressed & kDecideCancelBits)) {
      kept = InputPressed;
      break;
    }
    if ((mask & 2) && (InputHeld & kSkipKeyBits)) {
      kept = InputHeld;
      break;
    }
    RunWaitFrame();
  }
  if (mask & 1) {
    while (InputHeld & kDecideCancelBits) RunWaitFrame();
  }
  return kept;
}

InputBits WaitClick() {
  while (!(InputPressed & kDecideCancelBits)) RunWaitFrame();
  InputBits kept = InputPressed;
  while (InputHeld & kDecideCancelBits) RunWaitFrame();
  while (InputHeld) RunWaitFrame();
  return kept;
}

void StepACTUntilFinished(ACT* task) {
  // The state is read again after each frame, so the task must outlive the frame that finishes it.
  while (task->state != kACTFinished) {
    RunACT(task);
    RunWaitFrame();
  }
}
