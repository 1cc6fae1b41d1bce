// The display of the main window: DisplayDD checks that a display exists, collects its modes,
// picks one for the requested size, depth and refresh rate with fallbacks, and takes the screen
// in exclusive full screen with a flip chain (a primary surface with one back buffer) or works
// in a window with a primary surface, an off-screen back buffer and a clipper bound to the
// window. It switches between the two on request and keeps the primary surface, which the
// window restores after the display was lost. Nothing visible is drawn into these surfaces:
// the window root paints the window (the back buffer only receives one colour fill at start).
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/dib/dib_types.h"
#include "platform/display.h"

namespace platform {
class Window;
}

// The display modes collected by DisplayDD::Init (at most 1024).
struct DisplayModeList {
  static constexpr int kCapacity = 1024;
  platform::DisplayMode modes[kCapacity];
  int count = 0;
};
extern DisplayModeList TheDisplayModeList;

// The mode-enumeration callback: appends the mode to TheDisplayModeList (further modes past
// the capacity are dropped) and goes on (1).
int CollectDisplayMode(const platform::SurfaceDesc* mode, void* context);
// Over TheDisplayModeList, in list order. With a refresh rate: 0 a mode of equal width,
// height, depth and refresh; 1 equal width, height and depth; 2 equal width and height; else
// 3. Without (0): 0 equal width, height and depth; 2 equal width and height; else 3.
int FindDisplayMode(int32_t refresh, int32_t height, int32_t bits, int32_t width);
// Formats the text (at most 127 bytes), shows it owned by the main window with the caption
// "DirectDraw Initialize" and an OK button, and returns `code`.
int32_t ShowDisplayError(platform::Window* window, int32_t code, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// One node of the display's node chain.
struct DisplayNode {
  DisplayNode* next;
};
// Links each node to the one before it; the first to nothing.
void LinkNodeArray(DisplayNode* nodes, int count);

class DisplayDD {
 public:
  explicit DisplayDD(int node_count);
  ~DisplayDD();
  DisplayDD(const DisplayDD&) = delete;
  DisplayDD& operator=(const DisplayDD&) = delete;

  // 0 on success, else the failing call's code (after its message). `driver` is not used.
  int32_t Init(platform::Window* window, int32_t width, int32_t height, int32_t bits,
               int full_screen, int32_t driver, int32_t refresh);
  int32_t CreateSurfaces(int full_screen);
  // Releases the back buffer, the primary surface, the clipper and the display object.
  void ReleaseAll();
  // Switches to full screen (on) or to a window (off); nothing when already there. A failed
  // switch to full screen ends windowed again, after its message.
  void SetFullScreen(int on);
  // Fills the whole back buffer with the colour; the result of the fill (an error without one).
  int32_t FillBackBuffer(uint32_t colour);
  void OnActivate() { inactive_ = 0; }
  void OnDeactivate() { inactive_ = 1; }
  // Gives the desktop's mode back (the exclusive level is given up).
  void RestoreDisplayMode();

  bool IsWindowed() const { return windowed_ != 0; }
  bool IsFullScreen() const { return windowed_ == 0; }
  bool inactive() const { return inactive_ != 0; }
  // The primary surface (null without one) and whether it reports itself lost.
  platform::DisplaySurface* PrimarySurface() const { return primary_; }
  platform::DisplaySurface* BackBuffer() const { return back_; }
  platform::DisplayClipper* Clipper() const { return clipper_; }
  platform::DisplayDevice* Device() const { return device_; }
  bool PrimaryLost() const;
  // Restores the primary surface when it reports itself lost.
  void RestorePrimary();

  // The main window's activation handling of the display: on deactivation the display's
  // inactive flag is set and whether the primary surface was lost is remembered; on
  // activation the flag is cleared and, when the primary surface had been lost, input is taken
  // again (`reacquire_input`, may be null), the primary surface restored when it is still lost
  // and every lost surface of the surface table restored.
  void OnActivateApp(bool active, void (*reacquire_input)());

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t bits() const { return bits_; }
  int32_t refresh_rate() const { return refresh_; }
  const platform::SurfaceDesc& surface_desc() const { return desc_; }
  int node_count() const { return node_count_; }
  const DisplayNode* nodes() const { return nodes_.get(); }

 private:
  // Cooperative level normal; releases the back buffer, the primary surface and the clipper.
  void DropSurfaces();
  void ReleaseSurfaces();
  void TakeClientRects();

  platform::DisplayDevice* device_ = nullptr;
  platform::DisplaySurface* primary_ = nullptr;
  platform::DisplaySurface* back_ = nullptr;
  platform::DisplayClipper* clipper_ = nullptr;
  platform::SurfaceDesc desc_;
  platform::DisplayCaps driver_caps_, emulation_caps_;
  int32_t inactive_ = 0;
  platform::Window* window_ = nullptr;
  int32_t windowed_ = 0;
  RECT client_rect_{}, client_screen_rect_{};
  RECT saved_window_rect_{};
  int32_t width_ = 0, height_ = 0, bits_ = 0, refresh_ = 0;
  bool lost_at_deactivation_ = false;
  int node_count_;
  std::unique_ptr<DisplayNode[]> nodes_;
};
