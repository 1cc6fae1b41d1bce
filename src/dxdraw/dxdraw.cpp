/*
 * Brings the display up in stages: Init makes the device, gathers its modes into the global list,
 * settles depth and refresh rate against that list, and hands over to CreateSurfaces.
 * CreateSurfaces reads the size, depth and rate kept in the members, so SetFullScreen can run it
 * again later without a new search. Both ways of building end with a primary surface and a back
 * buffer; the windowed one adds a clipper. Error paths release what was built so far, and a null
 * pointer marks what does not exist.
 */
#include "dxdraw/dxdraw.h"

#include <cstdarg>
#include <cstdio>

#include "core/error.h"
#include "dxdraw/surface_table.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"

DisplayModeList TheDisplayModeList;

namespace {

// Takes the pointer by reference so that it is null afterwards. Releasing twice is therefore
// harmless, which the error paths rely on: CreateSurfaces releases its surfaces and Init then
// calls ReleaseAll.
template <typename T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

void ShowInitMessage(const char* text) {
  platform::MessageBoxRequest r;
  r.text = text;
  r.caption = platform::Sjis("DirectDraw 初期化");
  r.owned = true;
  platform::ShowMessageBox(r);
}

}  // namespace

int CollectDisplayMode(const platform::SurfaceDesc* mode, void*) {
  if (mode && TheDisplayModeList.count < DisplayModeList::kCapacity) {
    TheDisplayModeList.modes[TheDisplayModeList.count++] =
        platform::DisplayMode{mode->width, mode->height, mode->bits, mode->refresh};
  }
  return 1;
}

// The arguments run refresh, height, bits, width, all of one type, so a swapped pair compiles
// silently. Each pass scans the whole list before a weaker match is tried, so an exact mode at the
// end beats a size-only match at the start.
int FindDisplayMode(int32_t refresh, int32_t height, int32_t bits, int32_t width) {
  const platform::DisplayMode* begin = TheDisplayModeList.modes;
  const platform::DisplayMode* end = begin + TheDisplayModeList.count;
  auto any = [&](auto match) {
    for (const platform::DisplayMode* m = begin; m != end; ++m)
      if (match(*m)) return true;
    return false;
  };
  auto size = [&](const platform::DisplayMode& m) {
    return m.width == width && m.height == height;
  };
  auto depth = [&](const platform::DisplayMode& m) { return size(m) && m.bits == bits; };
  if (refresh != 0) {
    if (any([&](const platform::DisplayMode& m) { return depth(m) && m.refresh == refresh; }))
      return 0;
    if (any(depth)) return 1;
  } else if (any(depth)) {
    return 0;
  }
  return any(size) ? 2 : 3;
}

// Handing the code back lets a caller show the message and return the error in one statement.
int32_t ShowDisplayError(platform::Window*, int32_t code, const char* fmt, ...) {
  char text[128];
  va_list args;
  va_start(args, fmt);
  platform::FormatCp932V(text, sizeof text, fmt, args);
  va_end(args);
  platform::MessageBoxRequest r;
  r.text = text;
  r.caption = "DirectDraw Initialize";
  r.owned = true;
  platform::ShowMessageBox(r);
  return code;
}

// The chain runs backwards through the array: with three nodes, 2 points to 1, 1 to 0, and 0 to
// null, so a walk over all of them starts at the last node.
void LinkNodeArray(DisplayNode* nodes, int count) {
  for (int i = 0; i < count; ++i) nodes[i].next = i == 0 ? nullptr : &nodes[i - 1];
}

// A negative count is stored as 0, and then no array is made and nodes() returns null.
DisplayDD::DisplayDD(int node_count) : node_count_(node_count > 0 ? node_count : 0) {
  if (node_count_ > 0) {
    nodes_ = std::make_unique<DisplayNode[]>(static_cast<size_t>(node_count_));
    LinkNodeArray(nodes_.get(), node_count_);
  }
}

DisplayDD::~DisplayDD() {
  ReleaseAll();
}

void DisplayDD::ReleaseSurfaces() {
  ReleaseAndClear(back_);
  ReleaseAndClear(primary_);
  ReleaseAndClear(clipper_);
}

// The device goes last because the surfaces and the clipper were created from it.
void DisplayDD::ReleaseAll() {
  ReleaseSurfaces();
  ReleaseAndClear(device_);
}

// Unlike ReleaseAll this keeps the device, so CreateSurfaces can follow directly.
void DisplayDD::DropSurfaces() {
  if (device_) device_->SetCooperativeLevel(window_, platform::DDSCL_NORMAL);
  ReleaseSurfaces();
}

// Without a window both rectangles are empty.
void DisplayDD::TakeClientRects() {
  const int w = window_ ? window_->ClientWidth() : 0;
  const int h = window_ ? window_->ClientHeight() : 0;
  client_rect_ = RECT{0, 0, w, h};
  client_screen_rect_ = client_rect_;  // the client area is what the screen shows
}

int32_t DisplayDD::Init(platform::Window* window, int32_t width, int32_t height, int32_t bits,
                        int full_screen, int32_t, int32_t refresh) {
  window_ = window;

  int32_t code = platform::DD_OK;
  ReleaseAll();
  device_ = platform::CreateDisplayDevice(window, &code);
  if (!device_) {
    ReleaseAll();
    // A code of 0 is replaced by the general error, since callers take 0 from Init as success.
    return ShowDisplayError(window_, code ? code : platform::kDisplayErrorGeneric, "%s",
                            platform::Sjis("DirectX 7 がインストールされていません。"));
  }
  driver_caps_ = platform::DisplayCaps{};
  emulation_caps_ = platform::DisplayCaps{};
  device_->GetCaps(&driver_caps_, &emulation_caps_);

  // The callback only appends, so without this reset a second Init would search the modes of the
  // earlier one as well.
  TheDisplayModeList.count = 0;
  device_->EnumDisplayModes(true, nullptr, CollectDisplayMode);

  bool windowed_fallback = false;
  // Loosens the request until a listed mode fits. Asking for 16 bits at 75 Hz when the size exists
  // only in 32 bits at 60 Hz gives 2 (now 24 bits), 2 (32 bits), 1 (refresh 0), then 0. It ends
  // because the depth only rises and result 1 cannot occur once refresh is 0.
  for (;;) {
    const int found = FindDisplayMode(refresh, height, bits, width);
    if (found == 0) break;
    if (found == 1) {
      if (full_screen)
        ShowInitMessage(platform::Sjis("リフレッシュレートをデフォルトに変更します。"));
      refresh = 0;
      continue;
    }
    if (found == 2 && (bits == 16 || bits == 24)) {
      bits = bits == 16 ? 24 : 32;
      continue;
    }
    // No depth of this size (after 32 bits), or no mode of this size at all.
    if (full_screen) ShowInitMessage(platform::Sjis("ウィンドウモードに変更します。"));
    windowed_fallback = true;
    break;
  }

  // Stored before CreateSurfaces, which takes its mode and back buffer size from these members.
  width_ = width;
  height_ = height;
  bits_ = bits;
  refresh_ = refresh;
  code = CreateSurfaces(full_screen && !windowed_fallback ? 1 : 0);
  if (code == platform::DD_OK) return 0;
  ReleaseAll();
  // The window goes back to its place (out of full screen, shown).
  if (window_ && platform::IsWindow(window_)) window_->SetFullScreen(false);
  return code;
}

int32_t DisplayDD::CreateSurfaces(int full_screen) {
  if (!device_) return platform::kDisplayErrorGeneric;
  // A clipper or surfaces of an earlier call go first (they would otherwise be leaked).
  ReleaseSurfaces();
  int32_t code;
  if (full_screen) {
    windowed_ = 0;
    TakeClientRects();
    saved_window_rect_ = client_screen_rect_;
    code = device_->SetCooperativeLevel(window_,
                                        platform::DDSCL_EXCLUSIVE | platform::DDSCL_FULLSCREEN);
    if (code != platform::DD_OK) {
      ReleaseSurfaces();
      return ShowDisplayError(window_, code, "SetCooperativeLevel FAILED");
    }
    code = device_->SetDisplayMode(width_, height_, bits_, refresh_, 0);
    if (code != platform::DD_OK) {
      // Depths to try when the wanted one is refused; a 0 ends the list. For a depth other than
      // 16, 24 or 32 nothing is tried and the first error stays in code.
      int32_t others[2] = {0, 0};
      if (bits_ == 16) others[0] = 24, others[1] = 32;
      if (bits_ == 24) others[0] = 32, others[1] = 16;
      if (bits_ == 32) others[0] = 24, others[1] = 16;
      for (int32_t other : others) {
        if (other == 0) break;
        code = device_->SetDisplayMode(width_, height_, other, refresh_, 0);
        if (code == platform::DD_OK) break;
      }
      if (code != platform::DD_OK) {
        device_->SetCooperativeLevel(window_, platform::DDSCL_NORMAL);
        return ShowDisplayError(window_, code, "%s",
                                platform::Sjis("フルスクリーンに設定できませんでした。"));
      }
    }
    // Read again because the mode switch may have changed the client area.
    TakeClientRects();
    platform::SurfaceDesc d;
    d.flags = platform::DDSD_CAPS | platform::DDSD_BACKBUFFERCOUNT;
    d.caps = platform::DDSCAPS_PRIMARYSURFACE | platform::DDSCAPS_FLIP | platform::DDSCAPS_COMPLEX;
    d.back_buffer_count = 1;
    code = device_->CreateSurface(d, &primary_);
    if (code != platform::DD_OK) {
      ReleaseSurfaces();
      return ShowDisplayError(window_, code, "CreateSurface FAILED");
    }
    // The back buffer belongs to the primary's flip chain, so it is fetched here, not created.
    code = primary_->GetAttachedSurface(platform::DDSCAPS_BACKBUFFER, &back_);
    if (code != platform::DD_OK) {
      ReleaseSurfaces();
      return ShowDisplayError(window_, code, "GetAttachedSurface FAILED");
    }
  } else {
    windowed_ = 1;
    TakeClientRects();
    saved_window_rect_ = client_screen_rect_;
    code = device_->SetCooperativeLevel(window_, platform::DDSCL_NORMAL);
    if (code != platform::DD_OK) {
      ReleaseSurfaces();
      return ShowDisplayError(window_, code, "SetCooperativeLevel FAILED");
    }
    TakeClientRects();
    platform::SurfaceDesc d;
    d.flags = platform::DDSD_CAPS;
    d.caps = platform::DDSCAPS_PRIMARYSURFACE;
    code = device_->CreateSurface(d, &primary_);
    if (code != platform::DD_OK) {
      ReleaseSurfaces();
      return ShowDisplayError(window_, code, "CreateSurface FAILED");
    }
    // A window has no flip chain, so the back buffer is a separate surface of the requested size,
    // whatever the client area measures.
    platform::SurfaceDesc b;
    b.flags = platform::DDSD_CAPS | platform::DDSD_HEIGHT | platform::DDSD_WIDTH;
    b.caps = platform::DDSCAPS_OFFSCREENPLAIN;
    b.width = width_;
    b.height = height_;
    code = device_->CreateSurface(b, &back_);
    if (code != platform::DD_OK) {
      ReleaseSurfaces();
      return ShowDisplayError(window_, code, "CreateSurface2 FAILED");
    }
    code = device_->CreateClipper(0, &clipper_);
    if (code != platform::DD_OK) {
      ReleaseSurfaces();
      return ShowDisplayError(window_, code, "CreateClipper FAILED");
    }
    clipper_->SetWindow(window_);
    primary_->SetClipper(clipper_);
  }
  // Reached only on success, with primary_ set on either path.
  primary_->GetSurfaceDesc(&desc_);
  return 0;
}

void DisplayDD::SetFullScreen(int on) {
  if (!device_) return;
  if (on) {
    if (!windowed_) return;
    TakeClientRects();
    saved_window_rect_ = client_screen_rect_;
    DropSurfaces();
    if (CreateSurfaces(1) == 0) return;
    // The switch failed (after its message): back to the window, as for "off".
  } else if (windowed_) {
    return;
  }
  // Shared by a request for a window and a failed switch to full screen. The exclusive level is
  // given up before the window itself leaves full screen.
  DropSurfaces();
  if (window_ && platform::IsWindow(window_)) window_->SetFullScreen(false);
  CreateSurfaces(0);
}

int32_t DisplayDD::FillBackBuffer(uint32_t colour) {
  if (!back_) return platform::kDisplayErrorGeneric;
  return back_->ColourFill(colour);
}

void DisplayDD::RestoreDisplayMode() {
  if (device_) device_->RestoreDisplayMode();
}

// A missing primary counts as not lost, which is why RestorePrimary needs no null check of its
// own.
bool DisplayDD::PrimaryLost() const {
  return primary_ && primary_->IsLost() == platform::DDERR_SURFACELOST;
}

void DisplayDD::RestorePrimary() {
  if (PrimaryLost()) primary_->Restore();
}

void DisplayDD::OnActivateApp(bool active, void (*reacquire_input)()) {
  if (active) {
    OnActivate();
    // Decided by what the last deactivation recorded, not by the present state; before any
    // deactivation the flag is false and only OnActivate runs.
    if (lost_at_deactivation_) {
      if (reacquire_input) reacquire_input();
      RestorePrimary();
      RestoreLostSurfaces();
    }
  } else {
    OnDeactivate();
    lost_at_deactivation_ = PrimaryLost();
  }
}
