#include "frame/pump.h"

#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "frame/main_window.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/window.h"
#include "scene/act.h"

bool QuitRequested = false;
int32_t MenuRequest = 0;
bool AppActive = true;
int32_t FrameSkipCounter = 1;
int32_t FrameSkipReload = 1;

namespace {

FrameHooks MakeDefaultHooks() {
  FrameHooks h;
  h.set_mouse_position = [](int x, int y) { SetMousePosition(x, y); };
  h.poll_input = [] { PollInput(); };
  return h;
}

FrameHooks g_hooks = MakeDefaultHooks();
bool g_pacing = false;

// Pacing: 1/60 s is 50/3 ms, so rendered frames are held 17, 17 and 16 ms apart in turn.
bool g_paced_before = false;
uint32_t g_last_render = 0;
int g_pace_phase = 0;
constexpr uint32_t kInactiveWaitMs = 100;

void WaitForFrameTime() {
  if (!g_pacing) return;
  uint32_t now = platform::TickCount();
  if (g_paced_before) {
    uint32_t step = g_pace_phase == 2 ? 16 : 17;
    uint32_t due = g_last_render + step;
    // Late by less than a frame: wait for the due time. Later than that: start afresh, so a
    // slow stretch is not followed by a burst of frames.
    if (static_cast<int32_t>(due - now) > 0) {
      platform::GetClock().WaitUntil(due);
      now = due;
    } else if (now - due >= step) {
      g_pace_phase = 0;
    }
    g_pace_phase = (g_pace_phase + 1) % 3;
  }
  g_last_render = now;
  g_paced_before = true;
}

}  // namespace

FrameHooks& GetFrameHooks() {
  return g_hooks;
}

void SetFrameSkip(int32_t value) {
  FrameSkipCounter = value;
  FrameSkipReload = value;
  if (g_hooks.frame_skip_changed) g_hooks.frame_skip_changed(value);
}

void SetFramePacing(bool on) {
  g_pacing = on;
  g_paced_before = false;
}

bool FramePacing() {
  return g_pacing;
}

void PumpFrame() {
  // 1. Messages; while inactive nothing else of the frame runs.
  for (;;) {
    platform::Message msg;
    while (platform::PeekMessage(&msg)) {
      if (msg.message == platform::WM_QUIT) break;  // nothing posts one; dropped
      if (g_hooks.translate_accelerator) g_hooks.translate_accelerator(msg);
      platform::DispatchMessage(msg);
      if (QuitRequested) ThrowError("main", __LINE__, 1, "Quit");
    }
    // A quit signal (SIGTERM, SIGINT, SIGHUP) ends the game like a confirmed close, without
    // asking: the shutdown writes the settings and the system data.
    if (platform::QuitSignalReceived()) ThrowError("main", __LINE__, 1, "Quit");
    if (AppActive) break;
    // Waiting for the next window message instead of spinning on the empty queue.
    platform::WaitMessage(kInactiveWaitMs);
  }

  // 2. Menu requests.
  if (MenuRequest >= 1 && MenuRequest <= 3) {
    int32_t code = MenuRequest - 1;
    MenuRequest = 0;
    throw ScriptException{code};
  }

  // 3. Mouse position, kept only while it lies inside the client area.
  if (RelativeMouse == 0 && MainWindowHandle) {
    int x = 0, y = 0;
    if (MainWindowHandle->CursorClientPosition(&x, &y) && x >= 0 && x < 800 && y >= 0 && y < 600 &&
        g_hooks.set_mouse_position)
      g_hooks.set_mouse_position(x, y);
  }

  // 4. Input.
  if (g_hooks.poll_input) g_hooks.poll_input();

  // 5. Tasks and the update pass.
  RunACTLayers(kACTSlotHotKeys, kACTSlotBeforeUpdate);
  if (g_hooks.update_scene) g_hooks.update_scene();
  RunACTLayers(kACTSlotAfterUpdate, kACTSlotAfterUpdate);

  // 6. Render with frame skipping.
  if (FrameSkipCounter == 0) WaitForFrameTime();
  uint32_t t0 = platform::TickCount();
  if (FrameSkipCounter == 0) {
    if (g_hooks.render_window) g_hooks.render_window();
    FrameSkipCounter = FrameSkipReload;
  } else {
    --FrameSkipCounter;
  }
  if (SkipFrame == 0 && FrameSkipCounter == FrameSkipReload) {
    uint32_t took = platform::TickCount() - t0;  // modulo 2^32
    FrameSkipCounter = FrameSkipReload = static_cast<int32_t>(took / 16);
  }

  // 7. and 8.
  RunACTLayers(kACTSlotAfterRenderFirst, kACTSlotAfterRenderLast);
  RunACTLayers(kACTSlotLateFirst, kACTSlotLateLast);
  RunACTLayers(kACTSlotFrameCounter, kACTSlotFrameCounter);
}
