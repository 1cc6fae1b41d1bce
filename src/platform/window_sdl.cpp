// The real window system: one SDL2 window per Window, its shadow shown one of two ways, and SDL
// events turned into window messages.
//
// Where the accelerated renderer is a real GPU's, the shadow is a streaming texture of it and
// every present draws the whole window (the GPU composites and scales for free). Where it
// would be a software rasteriser (llvmpipe, softpipe, no GL at all), every present redrawing
// and rescaling the whole window costs a core's worth of CPU for a blinking icon: the window
// is shown through its window surface instead, and only the changed rectangles are copied
// into it (scaled in full screen, the bars drawn once) and sent to the X server. The dialog
// layer is then drawn by SDL's software renderer into the same surface, and drawn again only
// where it asked to be or where the picture under it changed.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/text.h"
#include "platform/window.h"

namespace platform {

void CallNativeEventHook(const void* native_event);
bool NativeWithoutWindowManager(SDL_Window* window);
void NativePlaceWindow(SDL_Window* window, int x, int y, int w, int h);
void NativeMoveWindowFrame(SDL_Window* window, int x, int y);

namespace {

constexpr int kMenuBarHeight = 20;
constexpr uint32_t kMenuBarColour = 0xFFF0F0F0u;

void (*g_overlay)(void*, void*, int) = nullptr;
void* g_overlay_user = nullptr;

class SdlWindow;

class SdlTarget : public PresentTarget {
 public:
  SdlTarget(SdlWindow* owner, int w, int h) : PresentTarget(w, h), owner_(owner) {}
  void Show(const std::vector<Rect>& rects, bool whole) override;
  void Repaint() { ShowAll(); }

 private:
  SdlWindow* owner_;
};

bool SoftwareRendererName(const char* name) {
  std::string n = name ? name : "";
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* soft : {"llvmpipe", "softpipe", "software", "swrast", "swr"})
    if (n.find(soft) != std::string::npos) return true;
  return false;
}

// Whether the windows are shown through their window surfaces: the render driver asked for is
// SDL's software renderer, or none is asked for and OpenGL is a software rasteriser or missing
// (asked once, on a hidden window of its own).
bool PresentThroughSurface() {
  const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (hint && *hint) return SDL_strcasecmp(hint, "software") == 0;
  static int answer = -1;
  if (answer >= 0) return answer == 1;
  answer = 1;
  if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) {
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
      using GetString = const unsigned char* (*)(unsigned);
      auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      const unsigned char* name = get_string ? get_string(0x1F01 /* GL_RENDERER */) : nullptr;
      answer = (!name || SoftwareRendererName(reinterpret_cast<const char*>(name))) ? 1 : 0;
      SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
  }
  return answer == 1;
}

// The display's refresh period in whole milliseconds (60 Hz when the display does not say).
uint32_t RefreshMs(SDL_Window* window) {
  SDL_DisplayMode mode;
  int hz = 60;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window)), &mode) == 0 &&
      mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  return static_cast<uint32_t>(1000 / hz);
}

SDL_Rect ToSdl(const PresentTarget::Rect& r) {
  return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}
PresentTarget::Rect FromSdl(const SDL_Rect& r) {
  return PresentTarget::Rect{r.x, r.y, r.x + r.w, r.y + r.h};
}
PresentTarget::Rect Clip(const PresentTarget::Rect& r, int w, int h) {
  PresentTarget::Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w),
                        std::min(r.bottom, h)};
  return c.empty() ? PresentTarget::Rect{} : c;
}
bool Meet(const PresentTarget::Rect& a, const PresentTarget::Rect& b) {
  return !a.empty() && !b.empty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
         b.top < a.bottom;
}

class SdlWindow : public Window {
 public:
  SdlWindow(const WindowDesc& desc, SDL_Window* window)
      : Window(desc),
        window_(window),
        target_(this, desc.client_width, desc.client_height),
        width_(desc.client_width),
        height_(desc.client_height),
        menu_bar_(desc.menu_bar) {
    SDL_SetWindowData(window_, "velora.window", this);
    through_surface_ = PresentThroughSurface();
    if (!through_surface_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) {
      // The window surface in the system's own memory (shared with the X server), never a
      // texture of an accelerated renderer: SDL's software renderer (the dialog layer's) draws
      // into it, and only the changed rectangles are sent.
      through_surface_ = true;
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    target_.SetMinimumInterval(RefreshMs(window_));
    if (renderer_ && !through_surface_) {
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   width_, height_);
      // Scaled in full screen: smoothly (at 1:1 in a window this changes no pixel).
      if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    }
  }
  ~SdlWindow() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
  }

  int ClientWidth() const override { return width_; }
  int ClientHeight() const override { return height_; }
  int TopOffset() const { return (!full_screen_ && menu_bar_) ? kMenuBarHeight : 0; }

  // Where the client area is drawn in an output of ow x oh pixels: below the menu bar strip in
  // a window; in full screen scaled to the largest size that fits, aspect kept, centred between
  // black bars. The scaling is ours, not the renderer's logical size, so that every mouse
  // event keeps its window coordinates, whoever looks at it first.
  SDL_Rect PictureRect(int ow, int oh) const {
    if (!full_screen_) return SDL_Rect{0, TopOffset(), width_, height_};
    double scale = std::min(static_cast<double>(ow) / width_, static_cast<double>(oh) / height_);
    int w = std::max(1, static_cast<int>(std::lround(width_ * scale)));
    int h = std::max(1, static_cast<int>(std::lround(height_ * scale)));
    return SDL_Rect{(ow - w) / 2, (oh - h) / 2, w, h};
  }
  SDL_Rect WindowPictureRect() const {
    int ow = width_, oh = height_;
    SDL_GetWindowSize(window_, &ow, &oh);
    return PictureRect(ow, oh);
  }

  // Window pixel coordinates to client coordinates (a point on the bars lies outside).
  void WindowToClient(int wx, int wy, int* x, int* y) const {
    SDL_Rect r = WindowPictureRect();
    *x = static_cast<int>(std::floor(static_cast<double>(wx - r.x) * width_ / r.w));
    *y = static_cast<int>(std::floor(static_cast<double>(wy - r.y) * height_ / r.h));
  }
  bool InClient(int wx, int wy) const {
    int x = 0, y = 0;
    WindowToClient(wx, wy, &x, &y);
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }

  // The pointer as the window's own mouse events place it (seen as they are queued).
  void NoteCursor(int wx, int wy) {
    int x = 0, y = 0;
    WindowToClient(wx, wy, &x, &y);
    cursor_x_.store(x);
    cursor_y_.store(y);
    cursor_known_.store(true);
  }

  bool CursorClientPosition(int* x, int* y) override {
    if (!cursor_known_.load()) return false;
    *x = cursor_x_.load();
    *y = cursor_y_.load();
    return true;
  }
  void SetCursorClientPosition(int x, int y) override {
    SDL_Rect r = WindowPictureRect();
    SDL_WarpMouseInWindow(window_, r.x + x * r.w / width_, r.y + y * r.h / height_);
  }

  void SetMenuBarShown(bool shown) override {
    if (shown == menu_bar_) return;
    menu_bar_ = shown;
    if (!full_screen_) SDL_SetWindowSize(window_, width_, height_ + TopOffset());
    target_.Repaint();
  }
  bool MenuBarShown() const override { return menu_bar_; }

  // Desktop full screen: the display mode is never changed; the client area is scaled to the
  // largest size that fits, aspect kept, black bars around it. Leaving it puts the window back
  // at its size and place.
  bool SetFullScreen(bool full_screen) override {
    if (full_screen == full_screen_) return full_screen_;
    if (full_screen) {
      SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
      frame_left_ = frame_top_ = 0;
      SDL_GetWindowBordersSize(window_, &frame_top_, &frame_left_, nullptr, nullptr);
    }
    if (SDL_SetWindowFullscreen(window_, full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
      return full_screen_;
    full_screen_ = full_screen;
    // Without a window manager nobody acts on the request: the window is moved by hand.
    const bool by_hand = NativeWithoutWindowManager(window_);
    if (full_screen_) {
      SDL_Rect screen;
      if (by_hand && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) == 0)
        NativePlaceWindow(window_, screen.x, screen.y, screen.w, screen.h);
    } else if (by_hand) {
      SDL_SetWindowSize(window_, width_, height_ + TopOffset());
      SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
      NativePlaceWindow(window_, windowed_x_, windowed_y_, width_, height_ + TopOffset());
    } else {
      // Back at its place: a managed window's position is its frame's. SDL's own position
      // would be taken with the frame's extents of full screen (none: the new ones are not
      // known yet) and move the window by the frame's border and title each round trip; the
      // extents seen before full screen are used instead.
      SDL_SetWindowSize(window_, width_, height_ + TopOffset());
      NativeMoveWindowFrame(window_, windowed_x_ - frame_left_, windowed_y_ - frame_top_);
    }
    target_.Repaint();
    return full_screen_;
  }
  bool IsFullScreen() const override { return full_screen_; }

  void SetCursorVisible(bool visible) override {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }
  void Activate() override {
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
  }
  void Invalidate() override {
    if (paint_pending_) return;
    paint_pending_ = true;
    PostMessage(this, WM_PAINT, 0, 0);
  }
  PresentTarget* GetDC() override { return &target_; }
  void ReleaseDC(PresentTarget* t) override {
    if (t) t->Present();
  }
  PresentTarget* BeginPaint() override {
    paint_pending_ = false;
    return &target_;
  }
  void EndPaint(PresentTarget* t) override {
    if (t) t->Present();
  }
  void* NativeHandle() const override { return window_; }

  void Show(const std::vector<PresentTarget::Rect>& rects, bool whole, const uint32_t* shadow) {
    if (through_surface_) {
      ShowThroughSurface(rects, whole, shadow);
      return;
    }
    if (!renderer_ || !texture_) return;
    for (const PresentTarget::Rect& r : rects) {
      SDL_Rect rect = ToSdl(r);
      SDL_UpdateTexture(texture_, &rect, shadow + static_cast<size_t>(r.top) * width_ + r.left,
                        width_ * 4);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int top = TopOffset();
    if (top > 0) {
      SDL_SetRenderDrawColor(renderer_, (kMenuBarColour >> 16) & 0xFF, (kMenuBarColour >> 8) & 0xFF,
                             kMenuBarColour & 0xFF, 255);
      SDL_Rect bar{0, 0, width_, top};
      SDL_RenderFillRect(renderer_, &bar);
    }
    int ow = width_, oh = height_ + top;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    SDL_Rect dst = PictureRect(ow, oh);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    if (g_overlay) g_overlay(renderer_, g_overlay_user, top);
    SDL_RenderPresent(renderer_);
  }

  // The window surface shows the picture composed in `base_` (the shadow, scaled in full
  // screen, with the menu bar strip or the bars around it) with the overlay drawn over it.
  // Only the changed rectangles are composed and sent; the overlay is drawn again when it asked
  // to be, or when the picture under what it drew last changed (what it drew last is first
  // covered again from `base_`, so that nothing of it stays where it draws no more).
  void ShowThroughSurface(const std::vector<PresentTarget::Rect>& rects, bool whole,
                          const uint32_t* shadow) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const int ow = surface->w, oh = surface->h;
    if (base_w_ != ow || base_h_ != oh) {
      base_.assign(static_cast<size_t>(ow) * oh, 0xFF000000u);
      base_w_ = ow, base_h_ = oh;
      whole = true;
    }
    const int top = TopOffset();
    const PresentTarget::Rect picture = FromSdl(PictureRect(ow, oh));
    const bool scaled =
        picture.right - picture.left != width_ || picture.bottom - picture.top != height_;
    std::vector<PresentTarget::Rect> sent;
    auto compose = [&](const PresentTarget::Rect& changed) {
      PresentTarget::Rect to =
          scaled ? ScaledChange(changed, width_, height_, picture)
                 : Clip(PresentTarget::Rect{changed.left + picture.left, changed.top + picture.top,
                                            changed.right + picture.left,
                                            changed.bottom + picture.top},
                        ow, oh);
      if (to.empty()) return;
      if (scaled) {
        ScalePictureSmooth(shadow, width_, height_, width_, base_.data(), ow, picture, to);
      } else {
        for (int y = to.top; y < to.bottom; ++y)
          std::memcpy(
              &base_[static_cast<size_t>(y) * ow + to.left],
              shadow + static_cast<size_t>(y - picture.top) * width_ + (to.left - picture.left),
              static_cast<size_t>(to.right - to.left) * 4);
      }
      sent.push_back(to);
    };
    if (whole) {
      std::fill(base_.begin(), base_.end(), 0xFF000000u);
      for (int y = 0; y < std::min(top, oh); ++y)
        std::fill(&base_[static_cast<size_t>(y) * ow], &base_[static_cast<size_t>(y) * ow + ow],
                  kMenuBarColour);
      compose(PresentTarget::Rect{0, 0, width_, height_});
      sent.assign(1, PresentTarget::Rect{0, 0, ow, oh});
    } else {
      for (const PresentTarget::Rect& r : rects) compose(r);
    }
    bool overlay = g_overlay && (whole || overlay_stale_);
    for (const PresentTarget::Rect& r : sent) overlay = overlay || Meet(r, overlay_area_);
    if (overlay && !overlay_area_.empty()) sent.push_back(overlay_area_);
    if (sent.empty()) return;
    for (const PresentTarget::Rect& r : sent) CopyBase(surface, r);
    if (overlay) {
      overlay_area_ = PresentTarget::Rect{};
      overlay_stale_ = false;
      g_overlay(renderer_, g_overlay_user, top);
      if (renderer_) SDL_RenderFlush(renderer_);
      overlay_area_ = Clip(overlay_area_, ow, oh);
      if (!overlay_area_.empty()) sent.push_back(overlay_area_);
    }
    std::vector<SDL_Rect> update;
    update.reserve(sent.size());
    for (const PresentTarget::Rect& r : sent) update.push_back(ToSdl(r));
    SDL_UpdateWindowSurfaceRects(window_, update.data(), static_cast<int>(update.size()));
  }

  // Copies a rectangle of `base_` into the window surface, in the surface's pixel format.
  void CopyBase(SDL_Surface* surface, const PresentTarget::Rect& r) {
    const PresentTarget::Rect c = Clip(r, base_w_, base_h_);
    if (c.empty()) return;
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    const uint32_t* from = &base_[static_cast<size_t>(c.top) * base_w_ + c.left];
    auto* to = static_cast<uint8_t*>(surface->pixels) +
               static_cast<ptrdiff_t>(c.top) * surface->pitch +
               static_cast<ptrdiff_t>(c.left) * surface->format->BytesPerPixel;
    const uint32_t format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
      for (int y = c.top; y < c.bottom; ++y, from += base_w_, to += surface->pitch)
        std::memcpy(to, from, static_cast<size_t>(c.right - c.left) * 4);
    } else {
      SDL_ConvertPixels(c.right - c.left, c.bottom - c.top, SDL_PIXELFORMAT_ARGB8888, from,
                        base_w_ * 4, format, to, surface->pitch);
    }
    if (locked) SDL_UnlockSurface(surface);
  }

  // What the overlay drew over in the present that is being made (window pixels).
  void NoteOverlayArea(const PresentTarget::Rect& r) {
    if (r.empty()) return;
    overlay_area_ = overlay_area_.empty()
                        ? r
                        : PresentTarget::Rect{std::min(overlay_area_.left, r.left),
                                              std::min(overlay_area_.top, r.top),
                                              std::max(overlay_area_.right, r.right),
                                              std::max(overlay_area_.bottom, r.bottom)};
  }
  void OverlayChanged() { overlay_stale_ = true; }

  void Exposed() {
    target_.Repaint();
    Invalidate();
  }
  // The window's size changed: a window surface is made anew, blank.
  void Resized() {
    if (through_surface_) target_.Repaint();
  }

  SDL_Window* sdl() const { return window_; }

  // The window had the keyboard focus and lost it (the game is in the background).
  bool lost_focus = false;

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool through_surface_ = false;
  std::vector<uint32_t> base_;
  int base_w_ = 0, base_h_ = 0;
  PresentTarget::Rect overlay_area_;
  bool overlay_stale_ = true;
  SdlTarget target_;
  int width_, height_;
  bool menu_bar_;
  bool full_screen_ = false;
  bool paint_pending_ = false;
  int windowed_x_ = SDL_WINDOWPOS_CENTERED, windowed_y_ = SDL_WINDOWPOS_CENTERED;
  int frame_left_ = 0, frame_top_ = 0;  // the frame's extents before full screen
  std::atomic<int> cursor_x_{0}, cursor_y_{0};
  std::atomic<bool> cursor_known_{false};
};

void SdlTarget::Show(const std::vector<Rect>& rects, bool whole) {
  owner_->Show(rects, whole, Shadow());
}

SdlWindow* FromId(uint32_t id) {
  SDL_Window* w = SDL_GetWindowFromID(id);
  return w ? static_cast<SdlWindow*>(SDL_GetWindowData(w, "velora.window")) : nullptr;
}

SdlWindow* Ours(SDL_Window* w) {
  return w ? static_cast<SdlWindow*>(SDL_GetWindowData(w, "velora.window")) : nullptr;
}

// The window of a keyboard event without one (SDL sends them while no window has the keyboard
// focus, as without a window manager): the focused window, else the one under the pointer.
SdlWindow* AnyWindow() {
  if (SdlWindow* w = Ours(SDL_GetKeyboardFocus())) return w;
  return Ours(SDL_GetMouseFocus());
}

// Sees every event as it is queued (also the ones a dialog's own loop takes from the queue), so
// the window always knows where the pointer is.
int CursorWatch(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_MOUSEMOTION:
      if (SdlWindow* w = FromId(e->motion.windowID)) w->NoteCursor(e->motion.x, e->motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (SdlWindow* w = FromId(e->button.windowID)) w->NoteCursor(e->button.x, e->button.y);
      break;
    default:
      break;
  }
  return 1;
}

uint32_t VirtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint32_t>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<uint32_t>(k);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(k - SDLK_F1);
  switch (k) {
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    default:
      return 0;
  }
}

uintptr_t MouseKeys(uint32_t buttons) {
  uintptr_t mk = 0;
  if (buttons & SDL_BUTTON_LMASK) mk |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) mk |= MK_RBUTTON;
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) mk |= MK_SHIFT;
  if (mod & KMOD_CTRL) mk |= MK_CONTROL;
  return mk;
}

void Translate(const SDL_Event& e) {
  CallNativeEventHook(&e);
  switch (e.type) {
    case SDL_QUIT:  // the windows are closed through their own close events
      break;
    case SDL_WINDOWEVENT: {
      SdlWindow* w = FromId(e.window.windowID);
      if (!w) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          PostMessage(w, WM_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          w->lost_focus = false;
          PostMessage(w, WM_ACTIVATEAPP, 1, 0);
          PostMessage(w, WM_ACTIVATE, 1, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          w->lost_focus = true;
          PostMessage(w, WM_ACTIVATE, 0, 0);
          PostMessage(w, WM_ACTIVATEAPP, 0, 0);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          w->Exposed();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          w->Resized();
          PostMessage(w, WM_SIZE, 0, MakeLParam(w->ClientWidth(), w->ClientHeight()));
          break;
        default:
          break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      SdlWindow* w = FromId(e.key.windowID);
      if (!w) w = AnyWindow();
      if (!w) break;
      uint32_t vk = VirtualKey(e.key.keysym.sym);
      if (!vk) break;
      bool down = e.type == SDL_KEYDOWN;
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      intptr_t lp = 1 | (static_cast<intptr_t>(e.key.keysym.scancode & 0xFF) << 16);
      if (alt) lp |= intptr_t{1} << 29;
      lp |= kKeyModifiersKnown;
      if (e.key.keysym.mod & KMOD_SHIFT) lp |= kKeyShiftHeld;
      if (e.key.keysym.mod & KMOD_CTRL) lp |= kKeyControlHeld;
      if (down && e.key.repeat) lp |= intptr_t{1} << 30;
      uint32_t msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
      PostMessage(w, msg, vk, lp);
      // The control characters a keyboard types (text input only carries printable ones).
      if (down && !alt && (vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE || vk == VK_TAB))
        PostMessage(w, WM_CHAR, vk, 1);
      break;
    }
    case SDL_TEXTINPUT: {
      SdlWindow* w = FromId(e.text.windowID);
      if (!w) w = AnyWindow();
      if (!w) break;
      std::string cp932 = Utf8ToCp932(e.text.text);
      for (unsigned char c : cp932) PostMessage(w, WM_CHAR, c, 1);
      break;
    }
    case SDL_MOUSEMOTION: {
      SdlWindow* w = FromId(e.motion.windowID);
      if (!w) break;
      int x, y;
      w->WindowToClient(e.motion.x, e.motion.y, &x, &y);
      PostMessage(w, WM_MOUSEMOVE, MouseKeys(e.motion.state), MakeLParam(x, y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      SdlWindow* w = FromId(e.button.windowID);
      if (!w) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // A click on the window that lost the focus makes it the active one again, as a player
      // expects, also where no window manager does that (the press itself is kept by the input
      // devices and acts once the game runs again).
      if (down && w->lost_focus) SDL_SetWindowInputFocus(w->sdl());
      uint32_t msg;
      if (e.button.button == SDL_BUTTON_LEFT)
        msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else if (e.button.button == SDL_BUTTON_RIGHT)
        msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      else
        break;
      int x, y;
      w->WindowToClient(e.button.x, e.button.y, &x, &y);
      PostMessage(w, msg, MouseKeys(SDL_GetMouseState(nullptr, nullptr)), MakeLParam(x, y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      SdlWindow* w = FromId(e.wheel.windowID);
      if (!w) break;
      int delta = e.wheel.y * 120;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      int x = 0, y = 0;
      w->CursorClientPosition(&x, &y);
      PostMessage(w, WM_MOUSEWHEEL,
                  (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) |
                      MouseKeys(SDL_GetMouseState(nullptr, nullptr)),
                  MakeLParam(x, y));
      break;
    }
    default:
      break;
  }
}

class SdlWindowSystem : public WindowSystem {
 public:
  std::unique_ptr<Window> Create(const WindowDesc& desc) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
      // SDL's own signal handlers stay off: SIGINT, SIGTERM and SIGHUP become the program's
      // quit request without a confirmation (platform/signals.h).
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
      if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        DebugWrite(std::string("window system: cannot start: ") + SDL_GetError() + "\n");
        return nullptr;
      }
    }
    if (!watching_) {
      SDL_AddEventWatch(CursorWatch, nullptr);
      watching_ = true;
    }
    std::string title = Cp932ToUtf8(desc.title);
    int height = desc.client_height + (desc.menu_bar ? kMenuBarHeight : 0);
    int pos = desc.centred ? SDL_WINDOWPOS_CENTERED : SDL_WINDOWPOS_UNDEFINED;
    SDL_Window* w =
        SDL_CreateWindow(title.c_str(), pos, pos, desc.client_width, height, SDL_WINDOW_SHOWN);
    if (!w) {
      DebugWrite(std::string("window: cannot be made: ") + SDL_GetError() + "\n");
      return nullptr;
    }
    return std::make_unique<SdlWindow>(desc, w);
  }
  void PumpEvents() override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
  }
  void WaitEvents(uint32_t timeout_ms) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      SDL_Delay(timeout_ms);
      return;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(timeout_ms))) Translate(e);
    PumpEvents();
  }

 private:
  bool watching_ = false;
};

}  // namespace

WindowSystem& RealWindowSystem() {
  static SdlWindowSystem system;
  return system;
}

bool NativePointInClient(const void* native_window, int window_x, int window_y) {
  SdlWindow* w = Ours(static_cast<SDL_Window*>(const_cast<void*>(native_window)));
  return !w || w->InClient(window_x, window_y);
}

void SetPresentOverlay(void (*overlay)(void* native_renderer, void* user, int menu_bar_height),
                       void* user) {
  g_overlay = overlay;
  g_overlay_user = user;
}

void NotePresentOverlayArea(void* native_window, int left, int top, int right, int bottom) {
  if (SdlWindow* w = Ours(static_cast<SDL_Window*>(native_window)))
    w->NoteOverlayArea(PresentTarget::Rect{left, top, right, bottom});
}

void InvalidatePresentOverlay(void* native_window) {
  if (SdlWindow* w = Ours(static_cast<SDL_Window*>(native_window))) w->OverlayChanged();
}

}  // namespace platform
