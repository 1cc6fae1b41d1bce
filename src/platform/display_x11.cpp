// Full screen on an X server without a window manager (a bare X server, a kiosk session): the
// desktop full-screen request is a message to the window manager, so with none running nobody
// acts on it and the window keeps its size while everything is drawn for the whole screen.
// There the window is placed over the screen by hand. The X library is the one SDL has already
// loaded; nothing here links against it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace platform {

namespace {

struct XCalls {
  decltype(&XInternAtom) intern_atom = nullptr;
  decltype(&XGetWindowProperty) get_window_property = nullptr;
  decltype(&XFree) free = nullptr;
  decltype(&XMoveResizeWindow) move_resize_window = nullptr;
  decltype(&XMoveWindow) move_window = nullptr;
  decltype(&XRaiseWindow) raise_window = nullptr;
  decltype(&XFlush) flush = nullptr;
  bool ok = false;
};

const XCalls& X() {
  static const XCalls calls = [] {
    XCalls c;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return c;
    c.intern_atom = reinterpret_cast<decltype(c.intern_atom)>(dlsym(lib, "XInternAtom"));
    c.get_window_property =
        reinterpret_cast<decltype(c.get_window_property)>(dlsym(lib, "XGetWindowProperty"));
    c.free = reinterpret_cast<decltype(c.free)>(dlsym(lib, "XFree"));
    c.move_resize_window =
        reinterpret_cast<decltype(c.move_resize_window)>(dlsym(lib, "XMoveResizeWindow"));
    c.move_window = reinterpret_cast<decltype(c.move_window)>(dlsym(lib, "XMoveWindow"));
    c.raise_window = reinterpret_cast<decltype(c.raise_window)>(dlsym(lib, "XRaiseWindow"));
    c.flush = reinterpret_cast<decltype(c.flush)>(dlsym(lib, "XFlush"));
    c.ok = c.intern_atom && c.get_window_property && c.free && c.move_resize_window &&
           c.move_window && c.raise_window && c.flush;
    return c;
  }();
  return calls;
}

bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11 && X().ok;
}

}  // namespace

// True on an X server where no window manager runs (no window manager announces itself on
// the root window).
bool NativeWithoutWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, &info)) return false;
  Display* display = info.info.x11.display;
  const Atom check = X().intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int result =
      X().get_window_property(display, DefaultRootWindow(display), check, 0, 1, False,
                              AnyPropertyType, &type, &format, &count, &after, &data);
  const bool found = result == Success && data && count > 0;
  if (data) X().free(data);
  return !found;
}

// Places the window's X window at a rectangle of the screen, on top.
void NativePlaceWindow(SDL_Window* window, int x, int y, int w, int h) {
  SDL_SysWMinfo info;
  if (!X11Info(window, &info) || w <= 0 || h <= 0) return;
  Display* display = info.info.x11.display;
  X().move_resize_window(display, info.info.x11.window, x, y, static_cast<unsigned>(w),
                         static_cast<unsigned>(h));
  X().raise_window(display, info.info.x11.window);
  X().flush(display);
}

}  // namespace platform

namespace platform {

// Asks the window manager to put the window's frame (its outer top-left) at x, y: what a
// managed window's position means to the window manager.
void NativeMoveWindowFrame(SDL_Window* window, int x, int y) {
  SDL_SysWMinfo info;
  if (!X11Info(window, &info)) return;
  Display* display = info.info.x11.display;
  X().move_window(display, info.info.x11.window, x, y);
  X().flush(display);
}

}  // namespace platform
