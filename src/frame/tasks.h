// The two per-frame tasks of the application core, the DirectX probe of start-up and the
// cursor shape.
#pragma once

#include <cstdint>

#include "scene/act.h"

// ACT root slot 0: on Run, a held F12 (the quit bit) throws the quit record (type 1, source
// "main", message "Quit"). Returns 1 for every message.
int HotKeyTask(ACT* task, ACTMessage message, intptr_t a, intptr_t b);

// ACT root slot 15: on Create notes the performance counter's frequency and count, on every
// Run raises two frame counters.
int FrameCounterTask(ACT* task, ACTMessage message, intptr_t a, intptr_t b);

struct FrameCounters {
  uint64_t frequency;
  uint64_t start_count;
  uint32_t frames;
  uint32_t frames_total;
};
extern FrameCounters TheFrameCounters;

// 0 (none usable), 0x100 ... 0x800: the DirectX level the platform offers. Start-up needs
// 0x700 or more.
uint32_t ProbeDirectXVersion();

// Remembers the cursor shape (0..2); the main screen of this game has no cursor sprite, so
// only the number is kept.
void SetCursorShape(int32_t n);
int32_t CursorShape();
