/*
 * Checks the display layer twice: on a fake window system and fake display whose mode list,
 * lost-screen flag and busy count the tests set directly, and on a real window and display when
 * SDL's dummy video driver is selected. Each fixture creates a window, then a device on it, and
 * tears them down in the reverse order. A mode is set only after the exclusive full-screen level
 * is taken, because the device refuses it otherwise. Results are judged by the returned code
 * together with the window's own full-screen state.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window.h"

namespace {

using platform::DisplayMode;

// The scoped fakes are members, so they are in place before SetUp creates the window and stay
// until TearDown has destroyed it.
class DisplayLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowDesc desc;
    desc.class_name = "DISPLAYTEST";
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    // Starts at a value other than DD_OK, so the check below shows that the call wrote it.
    int32_t code = -1;
    device_ = platform::CreateDisplayDevice(window_, &code);
    ASSERT_NE(device_, nullptr);
    EXPECT_EQ(code, platform::DD_OK);
  }
  void TearDown() override {
    // googletest runs TearDown even after a fatal failure in SetUp, so the device may still be
    // null. It goes before the window it was created on.
    if (device_) device_->Release();
    platform::DestroyWindow(window_);
  }
  // Takes the level that SetDisplayMode requires. A failed ASSERT here returns from this helper
  // only; the calling test carries on.
  void Exclusive() {
    ASSERT_EQ(device_->SetCooperativeLevel(window_,
                                           platform::DDSCL_EXCLUSIVE | platform::DDSCL_FULLSCREEN),
              platform::DD_OK);
  }

  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedFakeDisplay display_;
  platform::Window* window_ = nullptr;
  platform::DisplayDevice* device_ = nullptr;
};

TEST_F(DisplayLayerTest, OnlyAListedModeIsSetNeverTheNearestOne) {
  // 24-bit 800 x 600 exists at 60 Hz only and 75 Hz at 32 bits only, so a match on some of the
  // fields can be told from a match on a whole entry.
  display_.fake().modes = {{800, 600, 24, 60}, {800, 600, 32, 75}, {1024, 768, 24, 60}};
  Exclusive();
  struct Case {
    DisplayMode wanted;
    int32_t result;
  };
  const Case cases[] = {
      {{800, 600, 24, 0}, platform::DD_OK},  // any refresh of a listed mode
      {{800, 600, 24, 60}, platform::DD_OK},
      {{800, 600, 24, 75}, platform::DDERR_INVALIDMODE},  // 75 Hz is listed at 32 bits only
      {{800, 600, 32, 75}, platform::DD_OK},
      {{800, 600, 16, 0}, platform::DDERR_INVALIDMODE},  // no 16-bit mode
      {{810, 600, 24, 0}, platform::DDERR_INVALIDMODE},  // no nearest size
      {{1024, 768, 32, 0}, platform::DDERR_INVALIDMODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wanted.width << "x" << c.wanted.height << "x"
                                    << c.wanted.bits << "@" << c.wanted.refresh);
    // Drops the mode the previous case set. Without this, the refused 75 Hz case would still see
    // the full-screen window of the 60 Hz case before it.
    device_->RestoreDisplayMode();
    EXPECT_EQ(device_->SetDisplayMode(c.wanted.width, c.wanted.height, c.wanted.bits,
                                      c.wanted.refresh, 0),
              c.result);
    EXPECT_EQ(window_->IsFullScreen(), c.result == platform::DD_OK);
    EXPECT_EQ(device_->mode_set(), c.result == platform::DD_OK);
    if (c.result == platform::DD_OK) {
      // The current mode must compare equal to the request as it was made, including a request
      // whose refresh is 0.
      EXPECT_EQ(device_->CurrentMode(), c.wanted);
    }
  }
}

TEST_F(DisplayLayerTest, TheModeNeedsTheExclusiveLevelAndLeavingItBringsTheWindowBack) {
  ASSERT_EQ(device_->SetCooperativeLevel(window_, platform::DDSCL_NORMAL), platform::DD_OK);
  EXPECT_EQ(device_->SetDisplayMode(800, 600, 24, 0, 0), platform::DDERR_NOEXCLUSIVEMODE);
  EXPECT_FALSE(window_->IsFullScreen());
  // Exclusive without full screen is not a level.
  EXPECT_NE(device_->SetCooperativeLevel(window_, platform::DDSCL_EXCLUSIVE), platform::DD_OK);
  // The request refused above now succeeds with the same arguments, so the level alone makes the
  // difference.
  Exclusive();
  ASSERT_EQ(device_->SetDisplayMode(800, 600, 24, 0, 0), platform::DD_OK);
  EXPECT_TRUE(window_->IsFullScreen());
  // Falling back to the normal level ends the mode by itself; no RestoreDisplayMode call is
  // needed.
  ASSERT_EQ(device_->SetCooperativeLevel(window_, platform::DDSCL_NORMAL), platform::DD_OK);
  EXPECT_FALSE(window_->IsFullScreen());
  EXPECT_EQ(device_->CurrentMode(), display_.fake().desktop);
  // A window that cannot go full screen refuses the mode.
  static_cast<platform::FakeWindow*>(window_)->SetFullScreenFails(true);
  // The level was given up above, so it is taken again; otherwise the refusal would be
  // DDERR_NOEXCLUSIVEMODE and say nothing about the window.
  Exclusive();
  EXPECT_EQ(device_->SetDisplayMode(800, 600, 24, 0, 0), platform::kDisplayErrorGeneric);
  // A failed switch must not leave the device believing that a mode is set.
  EXPECT_FALSE(device_->mode_set());
}

TEST_F(DisplayLayerTest, ModesAreListedWithOrWithoutTheirRefreshRates) {
  // The first two entries differ only in refresh rate, which is what the listing without rates has
  // to merge.
  display_.fake().modes = {{800, 600, 24, 60}, {800, 600, 24, 75}, {640, 480, 16, 60}};
  struct Seen {
    std::vector<DisplayMode> modes;
    int stop_after = 100;
  };
  // The lambda captures nothing, so it can serve as a plain callback; its state travels through
  // the context pointer. Returning 1 asks for the next mode and 0 ends the listing: with
  // stop_after 1, the first call has stored one mode, 1 < 1 is false, and it returns 0.
  auto collect = [](const platform::SurfaceDesc* d, void* context) {
    auto* seen = static_cast<Seen*>(context);
    seen->modes.push_back(DisplayMode{d->width, d->height, d->bits, d->refresh});
    return static_cast<int>(seen->modes.size()) < seen->stop_after ? 1 : 0;
  };
  Seen with;
  device_->EnumDisplayModes(true, &with, collect);
  EXPECT_EQ(with.modes, display_.fake().modes);
  Seen without;
  device_->EnumDisplayModes(false, &without, collect);
  // The 60 Hz and 75 Hz entries become one with refresh 0, and the order of the list is kept.
  EXPECT_EQ(without.modes, (std::vector<DisplayMode>{{800, 600, 24, 0}, {640, 480, 16, 0}}));
  Seen first;
  first.stop_after = 1;
  device_->EnumDisplayModes(true, &first, collect);
  EXPECT_EQ(first.modes.size(), 1u);
}

TEST_F(DisplayLayerTest, SurfacesTakeTheModesFormatAndTheFlipChainItsBackBuffer) {
  Exclusive();
  ASSERT_EQ(device_->SetDisplayMode(800, 600, 16, 0, 0), platform::DD_OK);
  platform::SurfaceDesc d;
  // No width, height or depth is flagged, so the surface has to take all three from the 800 x 600
  // x 16 mode set above.
  d.flags = platform::DDSD_CAPS | platform::DDSD_BACKBUFFERCOUNT;
  d.caps = platform::DDSCAPS_PRIMARYSURFACE | platform::DDSCAPS_FLIP | platform::DDSCAPS_COMPLEX;
  d.back_buffer_count = 1;
  platform::DisplaySurface* primary = nullptr;
  ASSERT_EQ(device_->CreateSurface(d, &primary), platform::DD_OK);
  platform::SurfaceDesc got;
  primary->GetSurfaceDesc(&got);
  EXPECT_EQ(got.width, 800);
  EXPECT_EQ(got.height, 600);
  EXPECT_EQ(got.bits, 16);
  // 0xF800 is the top five bits of a 16-bit pixel, where red sits in the 5-6-5 layout.
  EXPECT_EQ(got.red_mask, 0xF800u);
  platform::DisplaySurface* back = nullptr;
  ASSERT_EQ(primary->GetAttachedSurface(platform::DDSCAPS_BACKBUFFER, &back), platform::DD_OK);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ColourFill(0x1234), platform::DD_OK);
  // A 16-bit pixel is stored low byte first, so 0x1234 reads back as 0x34, then 0x12.
  EXPECT_EQ(back->Pixels()[0], 0x34);
  EXPECT_EQ(back->Pixels()[1], 0x12);
  back->Release();
  primary->Release();

  // An off-screen surface without its size is refused.
  platform::SurfaceDesc plain;
  // Only the caps are flagged; unlike a primary surface, an off-screen one has no mode size to
  // fall back on.
  plain.flags = platform::DDSD_CAPS;
  plain.caps = platform::DDSCAPS_OFFSCREENPLAIN;
  platform::DisplaySurface* none = nullptr;
  EXPECT_NE(device_->CreateSurface(plain, &none), platform::DD_OK);
  EXPECT_EQ(none, nullptr);
}

TEST_F(DisplayLayerTest, ALostSurfaceStaysLostUntilRestoredAndComesBackCleared) {
  Exclusive();
  ASSERT_EQ(device_->SetDisplayMode(800, 600, 32, 0, 0), platform::DD_OK);
  platform::SurfaceDesc d;
  // No depth is given, so the surface takes the mode's 32 bits, which the pitch check further down
  // relies on.
  d.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
  d.caps = platform::DDSCAPS_OFFSCREENPLAIN;
  d.width = 4;
  d.height = 2;
  platform::DisplaySurface* s = nullptr;
  ASSERT_EQ(device_->CreateSurface(d, &s), platform::DD_OK);
  // Filled with ones so that a zero byte after Restore proves the surface was cleared and did not
  // keep its old pixels.
  ASSERT_EQ(s->ColourFill(0xFFFFFFFFu), platform::DD_OK);
  EXPECT_EQ(s->IsLost(), platform::DD_OK);

  display_.fake().screen_lost = true;  // the window lost the screen
  EXPECT_EQ(s->IsLost(), platform::DDERR_SURFACELOST);
  platform::SurfaceDesc locked;
  EXPECT_EQ(s->Lock(&locked, 0), platform::DDERR_SURFACELOST);
  EXPECT_EQ(s->ColourFill(0), platform::DDERR_SURFACELOST);
  EXPECT_EQ(s->Restore(), platform::DDERR_WRONGMODE);  // not while the screen is away

  display_.fake().screen_lost = false;
  // The screen's return does not revive the surface; only a successful Restore does.
  EXPECT_EQ(s->IsLost(), platform::DDERR_SURFACELOST);  // lost until restored
  EXPECT_EQ(s->Restore(), platform::DD_OK);
  EXPECT_EQ(s->IsLost(), platform::DD_OK);
  EXPECT_EQ(s->Pixels()[0], 0);

  // The display may still be drawing: Lock answers so until it is done.
  display_.fake().still_drawing = 2;
  // The count of 2 set above is used up by these two refused calls, so the third Lock succeeds.
  EXPECT_EQ(s->Lock(&locked, 0), platform::DDERR_WASSTILLDRAWING);
  EXPECT_EQ(s->Lock(&locked, 0), platform::DDERR_WASSTILLDRAWING);
  ASSERT_EQ(s->Lock(&locked, 0), platform::DD_OK);
  EXPECT_NE(locked.surface, nullptr);
  // 4 pixels of 4 bytes each make a row of 16 bytes.
  EXPECT_EQ(locked.pitch, 16);
  // A surface holds one lock at a time, and the single Unlock below ends it, so a second Unlock is
  // refused.
  EXPECT_EQ(s->Lock(&locked, 0), platform::DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Unlock(), platform::DD_OK);
  EXPECT_EQ(s->Unlock(), platform::DDERR_NOTLOCKED);
  s->Release();
}

// No fake display is installed for the first part: a window from the fake window system is enough
// to get a working device.
TEST(DisplayLayerDefaultTest, AWindowWithoutAScreenGetsTheScriptedDisplay) {
  platform::ScopedFakeWindowSystem windows;
  platform::WindowDesc desc;
  desc.class_name = "DISPLAYTEST";
  platform::Window* window = platform::CreateWindow(desc);
  ASSERT_NE(window, nullptr);
  int32_t code = -1;
  platform::DisplayDevice* device = platform::CreateDisplayDevice(window, &code);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(
      device->SetCooperativeLevel(window, platform::DDSCL_EXCLUSIVE | platform::DDSCL_FULLSCREEN),
      platform::DD_OK);
  EXPECT_EQ(device->SetDisplayMode(800, 600, 24, 60, 0), platform::DD_OK);
  EXPECT_TRUE(window->IsFullScreen());
  device->Release();  // the last reference gives the desktop's mode back
  EXPECT_FALSE(window->IsFullScreen());
  platform::DestroyWindow(window);

  // A display that does not exist.
  platform::ScopedFakeDisplay none;
  none.fake().available = false;
  EXPECT_EQ(platform::CreateDisplayDevice(nullptr, &code), nullptr);
  EXPECT_EQ(code, platform::DDERR_NODIRECTDRAWSUPPORT);
}

}  // namespace

namespace {

// The real display under SDL's dummy video driver, on a real window.
class RealDisplayTest : public ::testing::Test {
 protected:
  // Skipping returns from SetUp and the test body does not run, but TearDown still does, with both
  // pointers null; hence its checks.
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    platform::WindowDesc desc;
    desc.class_name = "REALDISPLAYTEST";
    desc.title = "display";
    w_ = platform::CreateWindow(desc);
    ASSERT_NE(w_, nullptr);
    ASSERT_NE(w_->NativeHandle(), nullptr);
    int32_t code = -1;
    device_ = platform::CreateDisplayDevice(w_, &code);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    if (device_) device_->Release();
    // Empties the message queue while the window still exists, so nothing queued for it is left to
    // a later test.
    platform::Message m;
    while (platform::PeekMessage(&m)) platform::DispatchMessage(m);
    if (w_) platform::DestroyWindow(w_);
  }
  // Lists every mode, since the callback always returns 1. Without refresh rates, the entries
  // carry refresh 0.
  std::vector<DisplayMode> Modes(bool with_refresh) {
    std::vector<DisplayMode> modes;
    device_->EnumDisplayModes(with_refresh, &modes,
                              [](const platform::SurfaceDesc* d, void* context) {
                                static_cast<std::vector<DisplayMode>*>(context)->push_back(
                                    DisplayMode{d->width, d->height, d->bits, d->refresh});
                                return 1;
                              });
    return modes;
  }

  platform::Window* w_ = nullptr;
  platform::DisplayDevice* device_ = nullptr;
};

// Its mode list is SDL's, and a mode that is not listed is refused rather than replaced by the
// nearest one.
TEST_F(RealDisplayTest, ListsTheScreensModesAndSetsOnlyAListedOne) {
  const std::vector<DisplayMode> modes = Modes(true);
  ASSERT_FALSE(modes.empty());
  ASSERT_EQ(
      device_->SetCooperativeLevel(w_, platform::DDSCL_EXCLUSIVE | platform::DDSCL_FULLSCREEN),
      platform::DD_OK);
  const DisplayMode listed = modes[0];
  // One pixel wider than a listed mode: it must be refused, and the window must not have gone full
  // screen on the way.
  EXPECT_EQ(device_->SetDisplayMode(listed.width + 1, listed.height, listed.bits, 0, 0),
            platform::DDERR_INVALIDMODE);
  EXPECT_FALSE(w_->IsFullScreen());
  EXPECT_EQ(device_->SetDisplayMode(listed.width, listed.height, listed.bits, listed.refresh, 0),
            platform::DD_OK);
  EXPECT_TRUE(w_->IsFullScreen());
  EXPECT_EQ(device_->SetCooperativeLevel(w_, platform::DDSCL_NORMAL), platform::DD_OK);
  EXPECT_FALSE(w_->IsFullScreen());
}

// Full screen never changes the screen's mode, so 800 x 600 is offered at every depth on any
// screen (the dummy driver's has only its desktop mode) and setting it makes the window full
// screen.
TEST_F(RealDisplayTest, TheGamesPictureSizeIsOfferedAtEveryDepthOnAnyScreen) {
  const std::vector<DisplayMode> modes = Modes(false);
  for (int bits : {16, 24, 32}) {
    // The list was taken without rates, so the entry to find has refresh 0.
    EXPECT_NE(std::find(modes.begin(), modes.end(), DisplayMode{800, 600, bits, 0}), modes.end())
        << bits;
  }
  ASSERT_EQ(
      device_->SetCooperativeLevel(w_, platform::DDSCL_EXCLUSIVE | platform::DDSCL_FULLSCREEN),
      platform::DD_OK);
  EXPECT_EQ(device_->SetDisplayMode(800, 600, 24, 0, 0), platform::DD_OK);
  EXPECT_TRUE(w_->IsFullScreen());
  EXPECT_EQ(device_->SetCooperativeLevel(w_, platform::DDSCL_NORMAL), platform::DD_OK);
  EXPECT_FALSE(w_->IsFullScreen());
}

}  // namespace
