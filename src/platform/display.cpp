/*
 * Models a DirectDraw-style display object whose surfaces are byte buffers in memory, with a
 * replaceable backend that supplies the modes, the lost state and any scripted failures.
 * CreateDisplayDevice picks the backend; the caller then sets a cooperative level, at the
 * exclusive level optionally a display mode, and after that creates surfaces, which take their
 * depth from the current mode. A surface holds a reference to its device and is registered with
 * it, so the device outlives its surfaces and can mark them all lost at once. A lost surface
 * refuses Lock and ColourFill until Restore succeeds.
 */
#include "platform/display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/window.h"

namespace platform {

namespace {

DisplayBackend* g_backend = nullptr;

// The display of a window that has no screen of its own (the fake window system's).
FakeDisplayBackend& WindowlessBackend() {
  // Built on first use and shared by all devices that fall back to it, so its state carries over
  // from one to the next.
  static FakeDisplayBackend backend;
  return backend;
}

std::string ModeText(int32_t w, int32_t h, int32_t bits, int32_t refresh) {
  char text[64];
  std::snprintf(text, sizeof text, "%dx%dx%d@%d", w, h, bits, refresh);
  return text;
}

int BytesPerPixel(int32_t bits) {
  // Rounds up to whole bytes: 15 bits give 2, 24 give 3.
  return bits <= 8 ? 1 : (bits + 7) / 8;
}

void FormatMasks(SurfaceDesc* d) {
  // Depths other than 16, 24 and 32 keep zero masks. At 16 bits the layout is 5-6-5, with the
  // extra bit for green.
  d->red_mask = d->green_mask = d->blue_mask = 0;
  if (d->bits == 16) {
    d->red_mask = 0xF800;
    d->green_mask = 0x07E0;
    d->blue_mask = 0x001F;
  } else if (d->bits == 24 || d->bits == 32) {
    d->red_mask = 0xFF0000;
    d->green_mask = 0x00FF00;
    d->blue_mask = 0x0000FF;
  }
}

}  // namespace

// The backend is borrowed. Devices keep the pointer they were created with, so a backend must
// outlive them, and a swap affects just the devices created later.
DisplayBackend* SetDisplayBackend(DisplayBackend* backend) {
  DisplayBackend* previous = g_backend;
  g_backend = backend;
  return previous;
}

uint32_t DisplayObject::Release() {
  // Guards the unsigned count against wrapping below zero. The remaining count is kept in a local
  // because the object is gone after the delete.
  if (refs_ == 0) return 0;
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

// --- the scripted backend ----------------------------------------------------------------------

FakeDisplayBackend::FakeDisplayBackend() {
  for (auto [w, h] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}})
    for (int bits : {16, 24, 32}) modes.push_back(DisplayMode{w, h, bits, 60});
}

// The first match decides: an entry in `refuse`, then a refused depth, then the hook. Zero lets
// the call go ahead, so an entry holding 0 also bypasses the later checks.
int32_t FakeDisplayBackend::Fault(DisplayCall call, const DisplayMode* mode) {
  auto it = refuse.find(call);
  if (it != refuse.end()) return it->second;
  if (call == DisplayCall::SetDisplayMode && mode &&
      std::find(refused_depths.begin(), refused_depths.end(), mode->bits) != refused_depths.end())
    return DDERR_INVALIDMODE;
  return fault_hook ? fault_hook(call, mode) : 0;
}

// Counts down the busy answers: with still_drawing at 2, two Lock calls get DDERR_WASSTILLDRAWING
// and the third goes through.
int FakeDisplayBackend::StillDrawing() {
  if (still_drawing <= 0) return 0;
  --still_drawing;
  ++still_drawing_answers;
  return 1;
}

// --- surfaces ------------------------------------------------------------------------------------

DisplaySurface::DisplaySurface(DisplayDevice* device, const SurfaceDesc& desc)
    : device_(device), desc_(desc) {
  device_->AddRef();
  device_->Register(this);
}

DisplaySurface::~DisplaySurface() {
  if (attached_) attached_->Release();
  if (clipper_) clipper_->Release();
  // Must come before the Release, which may delete the device.
  device_->Unregister(this);
  device_->Release();
}

void DisplaySurface::CheckLost() {
  device_->PollLost();
}

int32_t DisplaySurface::IsLost() {
  CheckLost();
  return lost_ ? DDERR_SURFACELOST : DD_OK;
}

int32_t DisplaySurface::Restore() {
  CheckLost();
  device_->backend_->Record("Restore");
  if (!lost_) return DD_OK;
  // At the exclusive level the screen has to be back first; until then the surface stays lost and
  // the caller has to try again.
  if (device_->level_ & DDSCL_EXCLUSIVE) {
    if (!device_->backend_->CanRestore(device_->window_)) return DDERR_WRONGMODE;
  }
  lost_ = false;
  // The old picture is not kept: the pixels return as zeros and must be drawn again.
  std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
  if (attached_) attached_->Restore();
  return DD_OK;
}

// Allocates zeroed memory on first use, so a surface that is neither locked nor filled takes none.
uint8_t* DisplaySurface::Pixels() {
  size_t size = static_cast<size_t>(desc_.pitch) * static_cast<size_t>(desc_.height);
  if (pixels_.size() != size) pixels_.assign(size, 0);
  return pixels_.data();
}

int32_t DisplaySurface::Lock(SurfaceDesc* desc, uint32_t) {
  CheckLost();
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  // Asked after the lost and locked tests, so those refusals do not use up a busy answer.
  if (device_->backend_->StillDrawing()) return DDERR_WASSTILLDRAWING;
  if (!desc) return kDisplayErrorInvalidParams;
  *desc = desc_;
  desc->surface = Pixels();
  // Set once nothing can fail any more, so a refused Lock needs no Unlock.
  locked_ = true;
  return DD_OK;
}

int32_t DisplaySurface::Unlock() {
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  return DD_OK;
}

int32_t DisplaySurface::GetSurfaceDesc(SurfaceDesc* desc) const {
  if (!desc) return kDisplayErrorInvalidParams;
  *desc = desc_;
  // Pixels are handed out through Lock, so a plain description carries no pointer.
  desc->surface = nullptr;
  return DD_OK;
}

int32_t DisplaySurface::ColourFill(uint32_t colour) {
  CheckLost();
  if (lost_) return DDERR_SURFACELOST;
  device_->backend_->Record("ColourFill " + std::to_string(colour));
  uint8_t* p = Pixels();
  const int bpp = BytesPerPixel(desc_.bits);
  for (int32_t y = 0; y < desc_.height; ++y) {
    // Rows start a pitch apart, and padding bytes at their ends are left alone. Colour bytes go
    // low first: 0xF800 at 16 bits is stored as 00 F8.
    uint8_t* row = p + static_cast<size_t>(y) * desc_.pitch;
    for (int32_t x = 0; x < desc_.width; ++x)
      for (int b = 0; b < bpp; ++b) row[x * bpp + b] = static_cast<uint8_t>(colour >> (8 * b));
  }
  return DD_OK;
}

int32_t DisplaySurface::GetAttachedSurface(uint32_t caps, DisplaySurface** out) {
  if (!out) return kDisplayErrorInvalidParams;
  *out = nullptr;
  if (int32_t f = device_->backend_->Fault(DisplayCall::GetAttachedSurface, nullptr)) return f;
  // All the requested caps must be present, not just one of them.
  if (!attached_ || (attached_->desc_.caps & caps) != caps) return DDERR_NOTFOUND;
  // The caller gets a reference of its own and must release it; the front surface keeps its own.
  attached_->AddRef();
  *out = attached_;
  return DD_OK;
}

int32_t DisplaySurface::SetClipper(DisplayClipper* clipper) {
  // AddRef comes first: setting the same clipper again could otherwise drop its last reference and
  // delete it.
  if (clipper) clipper->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = clipper;
  return DD_OK;
}

// --- the display object --------------------------------------------------------------------------

DisplayDevice::DisplayDevice(DisplayBackend* backend) : backend_(backend) {}

DisplayDevice::~DisplayDevice() {
  if (mode_set_) RestoreDisplayMode();
}

void DisplayDevice::Unregister(DisplaySurface* s) {
  surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), s), surfaces_.end());
}

void DisplayDevice::PollLost() {
  // Loss is tracked at the exclusive level alone. Surfaces are just marked here; Restore clears
  // the mark, even if the screen came back long before.
  if (!(level_ & DDSCL_EXCLUSIVE) || !backend_->ScreenLost(window_)) return;
  for (DisplaySurface* s : surfaces_) s->lost_ = true;
}

int32_t DisplayDevice::GetCaps(DisplayCaps* driver, DisplayCaps* emulation) {
  if (int32_t f = backend_->Fault(DisplayCall::GetCaps, nullptr)) return f;
  for (DisplayCaps* c : {driver, emulation}) {
    if (!c) continue;
    // The caller must fill in the size beforehand; a null pointer is skipped above.
    if (c->size != 380) return kDisplayErrorInvalidParams;
    *c = DisplayCaps{};
  }
  return DD_OK;
}

int32_t DisplayDevice::EnumDisplayModes(bool with_refresh, void* context,
                                        int (*callback)(const SurfaceDesc*, void*)) {
  if (!callback) return kDisplayErrorInvalidParams;
  std::vector<DisplayMode> listed;
  for (DisplayMode m : backend_->Modes()) {
    // Cleared before the search for duplicates, so a size and depth offered at both 60 and 75 Hz
    // is reported once, with refresh 0.
    if (!with_refresh) m.refresh = 0;
    if (std::find(listed.begin(), listed.end(), m) != listed.end()) continue;
    listed.push_back(m);
    SurfaceDesc d;
    d.flags = DDSD_WIDTH | DDSD_HEIGHT;
    d.width = m.width;
    d.height = m.height;
    d.bits = m.bits;
    d.refresh = m.refresh;
    d.pitch = m.width * BytesPerPixel(m.bits);
    FormatMasks(&d);
    // A callback returning 0 stops the listing early, which still counts as success.
    if (callback(&d, context) == 0) break;
  }
  return DD_OK;
}

int32_t DisplayDevice::SetCooperativeLevel(Window* window, uint32_t level) {
  backend_->Record("SetCooperativeLevel " + std::to_string(level));
  if (int32_t f = backend_->Fault(DisplayCall::SetCooperativeLevel, nullptr)) return f;
  const bool exclusive = (level & DDSCL_EXCLUSIVE) != 0;
  // The exclusive and full-screen flags must be given together or not at all.
  if (exclusive != ((level & DDSCL_FULLSCREEN) != 0)) return kDisplayErrorInvalidParams;
  if (exclusive && !window) return kDisplayErrorInvalidParams;
  // Giving up the exclusive level gives the desktop's mode back.
  if (!exclusive && mode_set_) RestoreDisplayMode();
  // Replaced after the restore above, which needs the old window to take it out of full screen.
  window_ = window;
  level_ = level;
  return DD_OK;
}

int32_t DisplayDevice::SetDisplayMode(int32_t width, int32_t height, int32_t bits, int32_t refresh,
                                      uint32_t) {
  backend_->Record("SetDisplayMode " + ModeText(width, height, bits, refresh));
  DisplayMode wanted{width, height, bits, refresh};
  if (int32_t f = backend_->Fault(DisplayCall::SetDisplayMode, &wanted)) return f;
  if (!(level_ & DDSCL_EXCLUSIVE) || !window_) return DDERR_NOEXCLUSIVEMODE;
  // Only a listed mode, exactly: never the nearest one.
  bool listed = false;
  for (const DisplayMode& m : backend_->Modes()) {
    if (m.width == width && m.height == height && m.bits == bits &&
        (refresh == 0 || m.refresh == refresh)) {
      listed = true;
      break;
    }
  }
  if (!listed) return DDERR_INVALIDMODE;
  // The mode is stored after the window has switched, so a failure leaves CurrentMode as it was.
  if (!IsWindow(window_) || !window_->SetFullScreen(true)) return kDisplayErrorGeneric;
  mode_ = wanted;
  mode_set_ = true;
  return DD_OK;
}

int32_t DisplayDevice::RestoreDisplayMode() {
  backend_->Record("RestoreDisplayMode");
  // The window may already be gone when the destructor calls this, hence IsWindow. With no mode
  // set, the call is recorded but leaves the window alone.
  if (mode_set_ && window_ && IsWindow(window_)) window_->SetFullScreen(false);
  mode_set_ = false;
  return DD_OK;
}

DisplayMode DisplayDevice::CurrentMode() const {
  return mode_set_ ? mode_ : backend_->Desktop();
}

int32_t DisplayDevice::CreateSurface(const SurfaceDesc& desc, DisplaySurface** out) {
  if (!out) return kDisplayErrorInvalidParams;
  *out = nullptr;
  // The caps count as a request for a primary surface when DDSD_CAPS says they are filled in.
  const bool primary = (desc.flags & DDSD_CAPS) && (desc.caps & DDSCAPS_PRIMARYSURFACE);
  backend_->Record(primary ? "CreateSurface primary" : "CreateSurface");
  if (int32_t f = backend_->Fault(
          primary ? DisplayCall::CreatePrimarySurface : DisplayCall::CreateSurface, nullptr))
    return f;
  if (level_ == 0) return DDERR_NOEXCLUSIVEMODE;  // no cooperative level yet
  const DisplayMode mode = CurrentMode();
  SurfaceDesc made;
  made.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  made.caps = desc.caps;
  made.bits = mode.bits;
  if (primary) {
    // A primary surface takes its size from the current mode, so a caller giving one is refused.
    if (desc.flags & (DDSD_WIDTH | DDSD_HEIGHT)) return kDisplayErrorInvalidParams;
    const bool chain = (desc.caps & DDSCAPS_FLIP) != 0;
    if (chain && (!(level_ & DDSCL_EXCLUSIVE) || !(desc.flags & DDSD_BACKBUFFERCOUNT) ||
                  desc.back_buffer_count < 1))
      return DDERR_NOEXCLUSIVEMODE;
    made.width = mode.width;
    made.height = mode.height;
  } else {
    if ((desc.flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
        desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384)
      return kDisplayErrorInvalidParams;
    made.width = desc.width;
    made.height = desc.height;
  }
  // Rows are rounded up to a multiple of 4 bytes: 101 pixels at 24 bits are 303 bytes and get a
  // pitch of 304.
  made.pitch = (made.width * BytesPerPixel(made.bits) + 3) & ~3;
  FormatMasks(&made);
  auto* surface = new DisplaySurface(this, made);
  if (primary && (desc.caps & DDSCAPS_FLIP)) {
    SurfaceDesc back = made;
    // These caps replace the front's, so GetAttachedSurface finds the back buffer by
    // DDSCAPS_BACKBUFFER. The front surface releases it in its destructor.
    back.caps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    surface->attached_ = new DisplaySurface(this, back);
  }
  *out = surface;
  return DD_OK;
}

int32_t DisplayDevice::CreateClipper(uint32_t, DisplayClipper** out) {
  if (!out) return kDisplayErrorInvalidParams;
  *out = nullptr;
  backend_->Record("CreateClipper");
  if (int32_t f = backend_->Fault(DisplayCall::CreateClipper, nullptr)) return f;
  *out = new DisplayClipper();
  return DD_OK;
}

DisplayDevice* CreateDisplayDevice(Window* window, int32_t* result) {
  DisplayBackend* backend = g_backend;
  // An installed backend wins. Otherwise a window without a native handle gets the scripted
  // display, and a native or null window the real one.
  if (!backend) {
    if (window && !window->NativeHandle())
      backend = &WindowlessBackend();
    else
      backend = &RealDisplayBackend();
  }
  if (!backend->Available()) {
    if (result) *result = DDERR_NODIRECTDRAWSUPPORT;
    return nullptr;
  }
  if (result) *result = DD_OK;
  return new DisplayDevice(backend);
}

}  // namespace platform
