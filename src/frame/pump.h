// The frame pump: one call is one frame (messages, menu requests, input, tasks, render).
//
// Every wait of the game is a loop around PumpFrame. One frame:
//   1. every waiting window message is dispatched (accelerators first); a confirmed close
//      or a quit signal (platform/signals.h) throws the quit record; while the application is
//      inactive the pump waits for window messages and runs nothing else;
//   2. a menu request 1, 2 or 3 is cleared and thrown as ScriptException 0, 1 or 2;
//   3. the cursor position (unless the mouse is relative) and 4. input are read;
//   5. ACT root slots 0 (hot keys) and 1, the scene root's update pass, root slot 2;
//   6. the window is rendered when the frame-skip counter is 0 (else the counter counts down;
//      with the automatic setting the counter and reload become the render time / 16 ms);
//   7. root slots 3 and 4; 8. root slots 5 to 14, then 15 (frame counter).
// The slots are named in scene/act.h (kACTSlot...).
#pragma once

#include <cstdint>

namespace platform {
struct Message;
}

// Set by the window procedure when the player confirmed closing the window.
extern bool QuitRequested;
// 0 none, 1 back to the title, 2 load the pending slot, 3 step back a little.
extern int32_t MenuRequest;
// Cleared while the application is inactive (no frame runs meanwhile); initially set.
extern bool AppActive;
// Frames left to skip before the next render, and the value the counter is reloaded with.
extern int32_t FrameSkipCounter;
extern int32_t FrameSkipReload;

// The pieces of a frame that live in other parts of the engine. Input starts out as the real
// PollInput and SetMousePosition; start-up fills in the scene and window ones; tests put
// recording stand-ins everywhere. A null entry is skipped. The drawing-speed setting is
// SkipFrame and the relative-mouse switch RelativeMouse (the settings).
struct FrameHooks {
  // Hands a client position inside 800 x 600 to input (SetMousePosition).
  void (*set_mouse_position)(int x, int y) = nullptr;
  // Reads the keyboard and mouse into InputBits (PollInput).
  void (*poll_input)() = nullptr;
  // The scene root's update pass (SceneNode::Update of TheSceneRoot).
  void (*update_scene)() = nullptr;
  // Renders the window root's layer root (no device context, not forced).
  void (*render_window)() = nullptr;
  // Translates a keyboard message into a command when it is an accelerator (true: it was one;
  // the message is dispatched in either case).
  bool (*translate_accelerator)(const platform::Message& message) = nullptr;
  // Told whenever the counter and reload are set through SetFrameSkip (the main screen keeps
  // its own copies).
  void (*frame_skip_changed)(int32_t value) = nullptr;
};

FrameHooks& GetFrameHooks();

// Sets the frame-skip counter and reload to the same value (start-up, drawing-speed menu).
void SetFrameSkip(int32_t value);

// Waiting 1/60 s after the previous rendered frame before the next render, and waiting for
// messages instead of spinning while inactive. Off by default (tests run the pump on the fake
// clock); the program turns it on.
void SetFramePacing(bool on);
bool FramePacing();

void PumpFrame();
