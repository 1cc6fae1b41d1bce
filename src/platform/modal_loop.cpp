// The modal loop the menu bar, the dialogs and the message boxes run over the window's frozen
// last frame: it shows the cursor, starts and ends with Dear ImGui's input cleared, keeps the
// window's own events for after it, and paces its frames: at most 60 a second, and only while
// something happens (an event, or the few frames Dear ImGui needs to settle after one);
// otherwise it sleeps waiting for events.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <bitset>

#include "platform/imgui_host_internal.h"
#include "platform/input_devices.h"
#include "platform/signals.h"
#include "platform/window.h"

namespace platform {
namespace imgui_host {

namespace {

// In full screen the bar shows while the pointer is at the top of the screen (or while a loop
// the bar or Alt opened runs): when the last loop ends with the pointer elsewhere it hides.
void HideFullScreenBarAwayFromPointer() {
  Window* w = g_host.window;
  if (!w || !IsWindow(w) || !w->IsFullScreen() || !w->MenuBarShown()) return;
  if (g_mouse.known && g_mouse.pos.y >= 0 && g_mouse.pos.y < kBarHeight) return;
  w->SetMenuBarShown(false);
}

}  // namespace

ModalLoop::ModalLoop() : outer_(g_host.in_loop) {
  ++g_loops_started;
  g_host.in_loop = true;
  ResetImGuiInput();
}

ModalLoop::~ModalLoop() {
  ResetImGuiInput();
  g_host.in_loop = outer_;
  for (SDL_Event e : kept_) SDL_PushEvent(&e);
  // Nothing the loop took (not even the release of the key that ended it) reaches the game.
  if (!outer_) DiscardHeldInput();
  if (!outer_) HideFullScreenBarAwayFromPointer();
}

LoopEvents ModalLoop::Next() {
  LoopEvents ev;
  if (g_frame_hook) g_frame_hook(frame_);
  if (frame_ > 0) {
    for (;;) {
      SDL_PumpEvents();
      bool waiting = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
      if (waiting || owed_ > 0 || g_frame_hook) break;
      SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
    }
    uint32_t since = SDL_GetTicks() - last_frame_;
    if (since < kFrameMs) SDL_Delay(kFrameMs - since);
  }
  Read(&ev);
  ev.quit = QuitSignalReceived();
  if (ev.any) owed_ = kSettleFrames;
  if (owed_ > 0) --owed_;
  last_frame_ = SDL_GetTicks();
  ++frame_;
  return ev;
}

void ModalLoop::Read(LoopEvents* ev) {
  // A key let go in the same batch as its press was held for one frame; now it is up.
  ImGuiIO& io = ImGui::GetIO();
  for (int sc : late_ups_) io.KeysDown[sc] = false;
  late_ups_.clear();
  std::bitset<SDL_NUM_SCANCODES> went_down;
  SDL_Event e;
  bool drop_text = false;
  while (SDL_PollEvent(&e)) {
    ev->any = true;
    if (e.type == SDL_QUIT) continue;  // a quit signal's wake-up: read from its flag below
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
          e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        kept_.push_back(e);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ev->focus_lost = true;
      // A close request while a loop runs is not taken (the owner is disabled meanwhile).
    }
    FeedState(e);
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      size_t sc = static_cast<size_t>(e.key.keysym.scancode);
      if (sc < g_keys_blocked.size() && g_keys_blocked[sc]) {
        // Held from before the loop: its repeats and its release are not the loop's.
        if (e.type == SDL_KEYUP || e.key.repeat) {
          if (e.type == SDL_KEYUP) g_keys_blocked[sc] = false;
          drop_text = e.type == SDL_KEYDOWN;
          continue;
        }
        g_keys_blocked[sc] = false;
      }
      if (e.type == SDL_KEYDOWN) {
        ev->keys.push_back({e.key.keysym.sym, e.key.keysym.mod, e.key.repeat != 0});
        if (sc < went_down.size()) went_down[sc] = true;
      } else if (sc < went_down.size() && went_down[sc] && e.key.keysym.sym != SDLK_TAB) {
        // A tap is never lost: ImGui sees the key down in this frame, up in the next.
        late_ups_.push_back(static_cast<int>(sc));
        continue;
      }
    }
    if (e.type == SDL_TEXTINPUT && drop_text) {
      drop_text = false;
      continue;
    }
    drop_text = false;
    if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
      continue;  // fed above
    // Tab moves the dialog's own focus, never ImGui's.
    if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.sym == SDLK_TAB) continue;
    ImGui_ImplSDL2_ProcessEvent(&e);
  }
}

}  // namespace imgui_host
}  // namespace platform
