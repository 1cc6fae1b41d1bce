// The display: the list of display modes with their refresh rates, the cooperative level, the
// display mode, and the surfaces and clipper of the DirectDraw-shaped display of the engine.
//
// Calls answer with the result codes of their DirectDraw namesakes (0 success). Setting a
// display mode needs the exclusive full-screen level and an exact entry of the mode list
// (width, height, depth and, when not 0, refresh rate): a mode that is not listed is refused,
// never replaced by the nearest one. The real backend lists the modes of the window's screen
// and, since it never changes the screen's mode, also 640 x 480, 800 x 600 and 1024 x 768 at
// 16, 24 and 32 bits; it shows the exclusive full screen as the window's desktop full screen
// with its 800 x 600 client area scaled to fit, aspect kept, black bars around it; leaving the
// exclusive level (or restoring the mode) brings the window back. Surfaces are memory; they become
// lost when the exclusive full screen loses the screen (the window is minimised or loses the focus)
// and stay lost until restored, which clears their pixels.
//
// Tests install the scripted backend (ScopedFakeDisplay): its mode list, desktop, refusals and
// lost surfaces are set by the test, and every call is recorded. A window without a native
// handle (the fake window system's) gets a scripted display with the default modes when no
// test installed one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

class Window;

// Result codes.
constexpr int32_t DD_OK = 0;
constexpr int32_t kDisplayErrorGeneric = static_cast<int32_t>(0x80004005u);  // E_FAIL
constexpr int32_t kDisplayErrorOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kDisplayErrorInvalidParams = static_cast<int32_t>(0x80070057u);
constexpr int32_t DDERR_INVALIDMODE = static_cast<int32_t>(0x88760078u);
constexpr int32_t DDERR_NOEXCLUSIVEMODE = static_cast<int32_t>(0x887601E1u);
constexpr int32_t DDERR_NOTFOUND = static_cast<int32_t>(0x887600FFu);
constexpr int32_t DDERR_SURFACELOST = static_cast<int32_t>(0x887601C2u);
constexpr int32_t DDERR_WASSTILLDRAWING = static_cast<int32_t>(0x8876021Cu);
constexpr int32_t DDERR_WRONGMODE = static_cast<int32_t>(0x8876024Bu);
constexpr int32_t DDERR_NODIRECTDRAWSUPPORT = static_cast<int32_t>(0x887600FAu);
constexpr int32_t DDERR_SURFACEBUSY = static_cast<int32_t>(0x887601CCu);
constexpr int32_t DDERR_NOTLOCKED = static_cast<int32_t>(0x887602E6u);

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// Surface description flags and surface caps.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;

// Lock flags.
constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDLOCK_WRITEONLY = 0x20;

struct DisplayMode {
  int32_t width = 0, height = 0, bits = 0, refresh = 0;
  bool operator==(const DisplayMode&) const = default;
};

// A surface description (the fields of DDSURFACEDESC2 this engine reads and writes).
struct SurfaceDesc {
  uint32_t flags = 0;
  uint32_t caps = 0;
  int32_t width = 0, height = 0;
  int32_t back_buffer_count = 0;
  int32_t refresh = 0;  // display modes only
  // Filled in by the display:
  int32_t pitch = 0;
  int32_t bits = 0;
  uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
  uint8_t* surface = nullptr;  // the pixels while locked
};

// Driver or emulation capabilities: the size is set before the query.
struct DisplayCaps {
  uint32_t size = 380;
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t video_memory_total = 0;
  uint32_t video_memory_free = 0;
};

// Reference-counted display objects: the last Release deletes.
class DisplayObject {
 public:
  DisplayObject() = default;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;
  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();

 protected:
  virtual ~DisplayObject() = default;

 private:
  uint32_t refs_ = 1;
};

class DisplayDevice;

class DisplayClipper : public DisplayObject {
 public:
  int32_t SetWindow(Window* window) {
    window_ = window;
    return DD_OK;
  }
  Window* window() const { return window_; }

 private:
  Window* window_ = nullptr;
};

class DisplaySurface : public DisplayObject {
 public:
  DisplaySurface(DisplayDevice* device, const SurfaceDesc& desc);

  // DD_OK, or DDERR_SURFACELOST while the surface is lost.
  int32_t IsLost();
  // Makes a lost surface usable again (its pixels cleared; an attached back buffer is restored
  // with it). DDERR_WRONGMODE while the display cannot be had back yet.
  int32_t Restore();
  // The whole surface for drawing; `desc` receives the description with the pixels and pitch.
  // A lost surface answers DDERR_SURFACELOST; a scripted display may answer
  // DDERR_WASSTILLDRAWING first.
  int32_t Lock(SurfaceDesc* desc, uint32_t flags);
  int32_t Unlock();
  int32_t GetSurfaceDesc(SurfaceDesc* desc) const;
  // Fills the whole surface with a colour in the surface's pixel format.
  int32_t ColourFill(uint32_t colour);
  // The attached surface with these caps (the flip chain's back buffer), with a reference for
  // the caller; DDERR_NOTFOUND when there is none.
  int32_t GetAttachedSurface(uint32_t caps, DisplaySurface** out);
  // Keeps a reference to the clipper (null removes it).
  int32_t SetClipper(DisplayClipper* clipper);
  DisplayClipper* clipper() const { return clipper_; }

  // Platform and tests: marks the surface lost.
  void MarkLost() { lost_ = true; }
  bool lost() const { return lost_; }
  // The pixels (allocated on first use), pitch x height bytes.
  uint8_t* Pixels();

 protected:
  ~DisplaySurface() override;

 private:
  friend class DisplayDevice;
  void CheckLost();
  DisplayDevice* device_;
  SurfaceDesc desc_;
  std::vector<uint8_t> pixels_;
  DisplaySurface* attached_ = nullptr;  // owned reference
  DisplayClipper* clipper_ = nullptr;   // owned reference
  bool lost_ = false;
  bool locked_ = false;
};

// The calls a scripted display can refuse.
enum class DisplayCall {
  SetCooperativeLevel,
  SetDisplayMode,
  CreatePrimarySurface,
  CreateSurface,  // any surface that is not primary
  GetAttachedSurface,
  CreateClipper,
  GetCaps,
};

class DisplayBackend;

// The display object (the DirectDraw object).
class DisplayDevice : public DisplayObject {
 public:
  explicit DisplayDevice(DisplayBackend* backend);

  int32_t GetCaps(DisplayCaps* driver, DisplayCaps* emulation);
  // Calls `callback` with each mode (flags: width, height, refresh; bits filled in) until it
  // returns 0. `with_refresh` false lists each width, height and depth once with refresh 0.
  int32_t EnumDisplayModes(bool with_refresh, void* context,
                           int (*callback)(const SurfaceDesc* mode, void* context));
  int32_t SetCooperativeLevel(Window* window, uint32_t level);
  int32_t SetDisplayMode(int32_t width, int32_t height, int32_t bits, int32_t refresh,
                         uint32_t flags);
  // Gives the desktop's mode back (the window leaves full screen).
  int32_t RestoreDisplayMode();
  int32_t CreateSurface(const SurfaceDesc& desc, DisplaySurface** out);
  int32_t CreateClipper(uint32_t flags, DisplayClipper** out);

  uint32_t level() const { return level_; }
  Window* window() const { return window_; }
  // The mode in effect: the one set in exclusive full screen, else the desktop's.
  DisplayMode CurrentMode() const;
  bool mode_set() const { return mode_set_; }

 protected:
  ~DisplayDevice() override;

 private:
  friend class DisplaySurface;
  void Register(DisplaySurface* s) { surfaces_.push_back(s); }
  void Unregister(DisplaySurface* s);
  // Marks every surface lost when the backend says the screen was lost.
  void PollLost();
  DisplayBackend* backend_;
  Window* window_ = nullptr;
  uint32_t level_ = 0;
  DisplayMode mode_;
  bool mode_set_ = false;
  std::vector<DisplaySurface*> surfaces_;
};

// DirectDrawCreateEx: the display of the installed backend for this window (see the top of
// this file). Null (with the code in *result) when no display can be had.
DisplayDevice* CreateDisplayDevice(Window* window, int32_t* result);

// What a display backend answers.
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Whether a display exists at all.
  virtual bool Available() = 0;
  virtual std::vector<DisplayMode> Modes() = 0;
  virtual DisplayMode Desktop() = 0;
  // A refusal for this call (0: none). `mode` is the requested mode of SetDisplayMode.
  virtual int32_t Fault(DisplayCall call, const DisplayMode* mode) {
    (void)call, (void)mode;
    return 0;
  }
  // The display's failures of Lock before it succeeds (DDERR_WASSTILLDRAWING each).
  virtual int StillDrawing() { return 0; }
  // In exclusive full screen: whether the screen is lost now (minimised, no focus).
  virtual bool ScreenLost(Window* window) {
    (void)window;
    return false;
  }
  // Whether a lost surface can be restored now.
  virtual bool CanRestore(Window* window) { return !ScreenLost(window); }
  // Records one call (the scripted backend keeps them).
  virtual void Record(const std::string& call) { (void)call; }
};

// The scripted backend of the tests.
class FakeDisplayBackend : public DisplayBackend {
 public:
  FakeDisplayBackend();
  bool Available() override { return available; }
  std::vector<DisplayMode> Modes() override { return modes; }
  DisplayMode Desktop() override { return desktop; }
  int32_t Fault(DisplayCall call, const DisplayMode* mode) override;
  int StillDrawing() override;
  bool ScreenLost(Window*) override { return screen_lost; }
  bool CanRestore(Window*) override { return !screen_lost; }
  void Record(const std::string& call) override { calls.push_back(call); }

  // Test controls. By default: available, 640 x 480, 800 x 600 and 1024 x 768 at 16, 24 and 32
  // bits and 60 Hz, a 1024 x 768 x 32 desktop, nothing refused.
  bool available = true;
  std::vector<DisplayMode> modes;
  DisplayMode desktop{1024, 768, 32, 60};
  std::map<DisplayCall, int32_t> refuse;  // a call answered with this code every time
  std::vector<int32_t> refused_depths;    // SetDisplayMode refuses these depths
  // Asked after `refuse` and `refused_depths`: a non-zero answer refuses the call.
  std::function<int32_t(DisplayCall call, const DisplayMode* mode)> fault_hook;
  int still_drawing = 0;     // Lock answers DDERR_WASSTILLDRAWING this often first
  bool screen_lost = false;  // the exclusive screen is lost now
  // Every call, as "SetCooperativeLevel 17", "SetDisplayMode 800x600x24@0", ...
  std::vector<std::string> calls;
  int still_drawing_answers = 0;  // DDERR_WASSTILLDRAWING answers given
};

// Installs a backend (null restores the choice of the top of this file); returns the previous.
DisplayBackend* SetDisplayBackend(DisplayBackend* backend);

class ScopedFakeDisplay {
 public:
  ScopedFakeDisplay() : previous_(SetDisplayBackend(&fake_)) {}
  ~ScopedFakeDisplay() { SetDisplayBackend(previous_); }
  ScopedFakeDisplay(const ScopedFakeDisplay&) = delete;
  ScopedFakeDisplay& operator=(const ScopedFakeDisplay&) = delete;
  FakeDisplayBackend& fake() { return fake_; }

 private:
  FakeDisplayBackend fake_;
  DisplayBackend* previous_;
};

// The real backend (SDL2).
DisplayBackend& RealDisplayBackend();

}  // namespace platform
