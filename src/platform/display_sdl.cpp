// The real display backend: the modes of the window's screen as SDL2 lists them, and the
// picture sizes that the desktop full screen shows scaled.
#include <SDL.h>

#include <algorithm>
#include <utility>

#include "platform/display.h"
#include "platform/window.h"

namespace platform {

namespace {

int ScreenIndex(Window* window) {
  if (window && window->NativeHandle()) {
    int index = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window->NativeHandle()));
    if (index >= 0) return index;
  }
  return 0;
}

DisplayMode FromSdl(const SDL_DisplayMode& m) {
  return DisplayMode{m.w, m.h, static_cast<int32_t>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

class SdlDisplayBackend : public DisplayBackend {
 public:
  bool Available() override { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

  std::vector<DisplayMode> Modes() override {
    std::vector<DisplayMode> modes;
    if (!Available()) return modes;
    const int screen = ScreenIndex(nullptr);
    const int count = SDL_GetNumDisplayModes(screen);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(screen, i, &m) != 0) continue;
      DisplayMode mode = FromSdl(m);
      if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
    }
    // Full screen never changes the screen's mode: the window covers the desktop and the
    // picture is scaled into it with its aspect kept. So the usual picture sizes are offered
    // at every depth on any screen (at the desktop's refresh rate), whether or not the screen
    // itself has such a mode.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(screen, &desktop) == 0) {
      for (auto [w, h] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) {
        for (int bits : {16, 24, 32}) {
          DisplayMode mode{w, h, bits, desktop.refresh_rate};
          if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
        }
      }
    }
    return modes;
  }

  DisplayMode Desktop() override {
    SDL_DisplayMode m;
    if (Available() && SDL_GetDesktopDisplayMode(ScreenIndex(nullptr), &m) == 0) return FromSdl(m);
    return DisplayMode{800, 600, 32, 0};
  }

  // The exclusive screen is lost while its window is minimised or without the input focus.
  bool ScreenLost(Window* window) override {
    if (!window || !IsWindow(window) || !window->NativeHandle()) return false;
    const uint32_t flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window->NativeHandle()));
    return (flags & SDL_WINDOW_MINIMIZED) != 0 || (flags & SDL_WINDOW_INPUT_FOCUS) == 0;
  }
};

}  // namespace

DisplayBackend& RealDisplayBackend() {
  static SdlDisplayBackend backend;
  return backend;
}

}  // namespace platform
