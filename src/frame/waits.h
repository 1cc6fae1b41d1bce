// The standard waits of the game, each a loop around the frame pump, and the stepping of a
// free-standing ACT task.
#pragma once

#include <cstdint>

#include "core/input.h"
#include "scene/act.h"

// Enter, cancel, left and right button: tested as new presses.
constexpr InputBits kDecideCancelBits = 0xC030;
// Right button, left and right Shift: tested as held.
constexpr InputBits kSkipKeyBits = 0x38000;

// ms > 0: waits at most ms milliseconds; mask bit 1 ends the wait on a new press of the
// decide/cancel bits (returns InputPressed), bit 2 on a held skip key (returns InputHeld);
// 0 when the time ran out. ms = 0: no time-out; the decide/cancel press ends the wait with
// mask bit 1 or mask 0, a held skip key with bit 2; with bit 1 the wait then also lasts until
// the decide/cancel bits are released. The tests come before each frame.
InputBits WaitInput(uint32_t ms, uint32_t mask);
// Waits for a new press of the decide/cancel bits, then for their release, then until
// nothing is held; returns the pressed bits.
InputBits WaitClick();

// Runs RunACT and one frame in turn until the task's state is kACTFinished (a task finished
// on Create never runs). The task stays allocated: hold it in a ScopedACT so that an
// exception thrown by the frame pump still returns it to the pool.
void StepACTUntilFinished(ACT* task);

// One frame of a wait: PumpFrame, unless a test installed its own step. Returns the previous
// step (null: PumpFrame).
using WaitFrameStep = void (*)();
WaitFrameStep SetWaitFrameStepForTest(WaitFrameStep step);
void RunWaitFrame();
