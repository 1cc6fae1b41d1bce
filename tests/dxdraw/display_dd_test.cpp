/*
 * Drives DisplayDD against a fake display backend, a fake window system and a recording message
 * box, so that mode choice, fallbacks and error reports can be checked without a screen. A test
 * sets what the backend offers or refuses, runs Init, SetFullScreen or OnActivateApp, then
 * compares the display's state, the window's state, the backend's call log and the boxes shown.
 * The fixture's fakes outlive each DisplayDD built in a test body, so tests that loop over cases
 * reset the log or the boxes themselves. The surface table is global and is emptied around each
 * test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxdraw/dxdraw.h"
#include "dxdraw/surface_table.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

using platform::DisplayMode;

// UTF-8 texts to compare with what Texts() returns: the first goes with a fall back to the default
// refresh rate, the second with a fall back to a window.
const char* kRefreshText = "リフレッシュレートをデフォルトに変更します。";
const char* kWindowText = "ウィンドウモードに変更します。";

class DisplayDDTest : public ::testing::Test {
 protected:
  // The fake window system is a fixture member and so already installed here, which is what makes
  // the cast of the created window to FakeWindow valid.
  void SetUp() override {
    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    window_ = static_cast<platform::FakeWindow*>(platform::CreateWindow(desc));
    ASSERT_NE(window_, nullptr);
    ClearSurfaceTable();
  }
  void TearDown() override {
    ClearSurfaceTable();
    platform::DestroyWindow(window_);
  }
  // The boxes receive their text in code page 932; converting it lets the tests compare with the
  // UTF-8 literals of this file.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& r : boxes_.fake().requests()) texts.push_back(platform::Cp932ToUtf8(r.text));
    return texts;
  }
  // Compares whole log entries, so a mode set at "@75" is not counted for one expected at "@0".
  int Calls(const std::string& call) {
    int n = 0;
    for (const auto& c : fake().calls) n += c == call;
    return n;
  }
  platform::FakeDisplayBackend& fake() { return display_.fake(); }

  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedFakeDisplay display_;
  platform::ScopedMessageBoxFake boxes_;
  platform::FakeWindow* window_ = nullptr;
};

TEST_F(DisplayDDTest, TheModeIsChosenWithItsFallbacks) {
  struct Case {
    const char* what;
    std::vector<DisplayMode> modes;
    int full_screen;
    int32_t bits, refresh;
    std::vector<std::string> messages;  // UTF-8, captioned "DirectDraw 初期化"
    bool windowed;
    // The depth and rate reported after Init, also when it ends in a window. With 800 x 600 at 16
    // bits only, a request for 24 has moved on to 32 before giving up, so 32 is reported; with no
    // mode of that size, 24 stays.
    int32_t chosen_bits, chosen_refresh;
    // Written as width x height x bits @ rate, where a rate of 0 leaves the choice to the display.
    std::string set_mode;  // the SetDisplayMode call, or empty
  };
  // Depth and rate fall back separately. Asked for 24 bits at 75 Hz, a list with 32 bits at 75 Hz
  // gives 32@75 without a message, while a list with only 24 bits at 60 Hz keeps the depth,
  // reports the rate and sets 24@0.
  const Case cases[] = {
      {"windowed start without an 800 x 600 mode",
       {{640, 480, 32, 60}, {1024, 768, 32, 60}},
       0,
       24,
       0,
       {},
       true,
       24,
       0,
       ""},
      {"full screen at the exact mode",
       {{800, 600, 16, 60}, {800, 600, 24, 60}},
       1,
       24,
       0,
       {},
       false,
       24,
       0,
       "SetDisplayMode 800x600x24@0"},
      {"75 Hz asked where 800 x 600 x 24 has only 60 Hz",
       {{800, 600, 24, 60}},
       1,
       24,
       75,
       {kRefreshText},
       false,
       24,
       0,
       "SetDisplayMode 800x600x24@0"},
      {"the refresh rate that is offered is kept",
       {{800, 600, 24, 60}, {800, 600, 24, 75}},
       1,
       24,
       75,
       {},
       false,
       24,
       75,
       "SetDisplayMode 800x600x24@75"},
      {"24 bits where 800 x 600 exists at 16 bits only: 16 is not tried",
       {{800, 600, 16, 60}},
       1,
       24,
       0,
       {kWindowText},
       true,
       32,
       0,
       ""},
      {"16 bits asked where only 24 exists goes up to 24",
       {{800, 600, 24, 60}},
       1,
       16,
       0,
       {},
       false,
       24,
       0,
       "SetDisplayMode 800x600x24@0"},
      {"no 24-bit mode: 32 bits, the refresh rate searched again",
       {{800, 600, 16, 75}, {800, 600, 32, 75}},
       1,
       24,
       75,
       {},
       false,
       32,
       75,
       "SetDisplayMode 800x600x32@75"},
      {"no 24-bit mode and 32 bits only at another rate",
       {{800, 600, 32, 60}},
       1,
       24,
       75,
       {kRefreshText},
       false,
       32,
       0,
       "SetDisplayMode 800x600x32@0"},
      {"no mode of the size at all",
       {{1024, 768, 24, 60}},
       1,
       24,
       0,
       {kWindowText},
       true,
       24,
       0,
       ""},
      {"an empty mode list", {}, 1, 24, 60, {kWindowText}, true, 24, 60, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.fake().Clear();
    fake().calls.clear();
    // The mode list is in place before the display is built, and the log was emptied first, so the
    // counts below belong to this case alone.
    fake().modes = c.modes;
    DisplayDD display(16);
    // Init returns 0 even when it had to settle for a window: a mode missing from the list is a
    // fallback, not an error.
    ASSERT_EQ(display.Init(window_, 800, 600, c.bits, c.full_screen, 0, c.refresh), 0);
    EXPECT_EQ(Texts(), c.messages);
    for (const auto& r : boxes_.fake().requests()) {
      EXPECT_EQ(r.caption, platform::Sjis("DirectDraw 初期化"));
      EXPECT_TRUE(r.owned);
    }
    EXPECT_EQ(display.IsWindowed(), c.windowed);
    EXPECT_EQ(window_->IsFullScreen(), !c.windowed);
    EXPECT_EQ(display.bits(), c.chosen_bits);
    EXPECT_EQ(display.refresh_rate(), c.chosen_refresh);
    EXPECT_EQ(Calls(c.set_mode), c.set_mode.empty() ? 0 : 1);
    // Counting by prefix catches a mode set with other values; together with the exact match above
    // it proves that the expected call was the only one.
    int set_modes = 0;
    for (const auto& call : fake().calls) set_modes += call.rfind("SetDisplayMode", 0) == 0;
    EXPECT_EQ(set_modes, c.set_mode.empty() ? 0 : 1);
    ASSERT_NE(display.PrimarySurface(), nullptr);
    ASSERT_NE(display.BackBuffer(), nullptr);
    // Only a windowed display has a clipper.
    EXPECT_EQ(display.Clipper() != nullptr, c.windowed);
  }
  EXPECT_FALSE(window_->IsFullScreen());  // the displays gave the desktop's mode back
}

TEST_F(DisplayDDTest, TheModeListKeepsAtMost1024Modes) {
  fake().modes.clear();
  // Widths run from 100 to 1199 at height 100, so even the entry 800 wide is no 800 x 600 mode.
  // The one match is entry 1101, and full screen would mean that it had been read.
  for (int i = 0; i < 1100; ++i) fake().modes.push_back(DisplayMode{100 + i, 100, 32, 60});
  fake().modes.push_back(DisplayMode{800, 600, 24, 60});  // past the end of the list
  DisplayDD display(16);
  ASSERT_EQ(display.Init(window_, 800, 600, 24, 1, 0, 0), 0);
  EXPECT_EQ(TheDisplayModeList.count, 1024);
  EXPECT_TRUE(display.IsWindowed());
  EXPECT_EQ(Texts(), std::vector<std::string>{kWindowText});
}

TEST_F(DisplayDDTest, ADepthThatCannotBeSetGivesWayToTheNextThatCan) {
  // All three depths are listed, so the search accepts the requested one and the refusals come
  // from setting the mode.
  fake().modes = {{800, 600, 16, 60}, {800, 600, 24, 60}, {800, 600, 32, 60}};
  struct Case {
    int32_t bits;
    std::vector<int32_t> refused;
    // The requested depth comes first, then the others in the order 24, 32, 16, up to the first
    // one accepted. A request for 32 with 32 and 24 refused therefore tries 32, 24, 16.
    std::vector<std::string> tries;
    bool full_screen;
  };
  const Case cases[] = {
      {24, {24}, {"800x600x24@0", "800x600x32@0"}, true},
      {24, {24, 32}, {"800x600x24@0", "800x600x32@0", "800x600x16@0"}, true},
      {16, {16}, {"800x600x16@0", "800x600x24@0"}, true},
      {32, {32, 24}, {"800x600x32@0", "800x600x24@0", "800x600x16@0"}, true},
      {24, {16, 24, 32}, {"800x600x24@0", "800x600x32@0", "800x600x16@0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    boxes_.fake().Clear();
    fake().calls.clear();
    fake().refused_depths = c.refused;
    DisplayDD display(16);
    const int32_t result = display.Init(window_, 800, 600, c.bits, 1, 0, 0);
    // The prefix "SetDisplayMode " is 15 characters long, so cutting it off leaves only the mode.
    std::vector<std::string> tries;
    for (const auto& call : fake().calls)
      if (call.rfind("SetDisplayMode ", 0) == 0) tries.push_back(call.substr(15));
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(display.bits(), c.bits);  // the depth set is not written back
    if (c.full_screen) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Texts().empty());
      EXPECT_TRUE(window_->IsFullScreen());
    } else {
      // Unlike a mode missing from the list, a mode that is listed but refused at every depth
      // makes Init fail; it does not go on in a window.
      EXPECT_EQ(result, platform::DDERR_INVALIDMODE);
      ASSERT_EQ(boxes_.fake().requests().size(), 1u);
      EXPECT_EQ(boxes_.fake().requests()[0].caption, "DirectDraw Initialize");
      EXPECT_EQ(Texts()[0], "フルスクリーンに設定できませんでした。");
      EXPECT_FALSE(window_->IsFullScreen());
      EXPECT_EQ(fake().calls.back(), "SetCooperativeLevel 8");
      EXPECT_EQ(display.Device(), nullptr);  // Init released everything
    }
  }
}

TEST_F(DisplayDDTest, EachFailingCallIsReportedWithItsCode) {
  // The top bit is set, so the value is negative as an int32_t, as failed HRESULTs are. Init must
  // hand it back unchanged.
  constexpr int32_t kCode = static_cast<int32_t>(0x88760005u);
  struct Case {
    const char* text;  // UTF-8
    int full_screen;
    platform::DisplayCall call;
  };
  // The full-screen flag picks the path that reaches the call. Full screen takes its back buffer
  // from the primary's flip chain through GetAttachedSurface; a window creates a second surface
  // and a clipper instead.
  const Case cases[] = {
      {"SetCooperativeLevel FAILED", 1, platform::DisplayCall::SetCooperativeLevel},
      {"SetCooperativeLevel FAILED", 0, platform::DisplayCall::SetCooperativeLevel},
      {"CreateSurface FAILED", 1, platform::DisplayCall::CreatePrimarySurface},
      {"CreateSurface FAILED", 0, platform::DisplayCall::CreatePrimarySurface},
      {"GetAttachedSurface FAILED", 1, platform::DisplayCall::GetAttachedSurface},
      {"CreateSurface2 FAILED", 0, platform::DisplayCall::CreateSurface},
      {"CreateClipper FAILED", 0, platform::DisplayCall::CreateClipper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.full_screen ? " (full screen)" : " (window)"));
    boxes_.fake().Clear();
    // Assigning replaces the refusal of the case before, so exactly one kind of call fails in each
    // pass.
    fake().refuse = {{c.call, kCode}};
    DisplayDD display(16);
    EXPECT_EQ(display.Init(window_, 800, 600, 24, c.full_screen, 0, 0), kCode);
    // One box only: the clean-up after the failure must not report anything further.
    ASSERT_EQ(boxes_.fake().requests().size(), 1u);
    EXPECT_EQ(boxes_.fake().requests()[0].caption, "DirectDraw Initialize");
    EXPECT_EQ(Texts()[0], c.text);
    EXPECT_EQ(display.Device(), nullptr);
    EXPECT_EQ(display.PrimarySurface(), nullptr);
    EXPECT_EQ(display.BackBuffer(), nullptr);
    EXPECT_EQ(display.Clipper(), nullptr);
    EXPECT_FALSE(window_->IsFullScreen());
  }

  // No display at all.
  boxes_.fake().Clear();
  // With the refusals gone, the missing display is the only cause left for the failure below.
  fake().refuse.clear();
  fake().available = false;
  DisplayDD display(16);
  EXPECT_EQ(display.Init(window_, 800, 600, 24, 0, 0, 0), platform::DDERR_NODIRECTDRAWSUPPORT);
  ASSERT_EQ(boxes_.fake().requests().size(), 1u);
  EXPECT_EQ(boxes_.fake().requests()[0].caption, "DirectDraw Initialize");
  EXPECT_EQ(Texts()[0], "DirectX 7 がインストールされていません。");
}

TEST_F(DisplayDDTest, SwitchingBetweenWindowAndFullScreen) {
  DisplayDD display(16);
  ASSERT_EQ(display.Init(window_, 800, 600, 24, 0, 0, 0), 0);
  ASSERT_TRUE(display.IsWindowed());
  ASSERT_NE(display.Clipper(), nullptr);
  // In a window the clipper is tied to the window and attached to the primary surface, which
  // covers the whole desktop.
  EXPECT_EQ(display.Clipper()->window(), window_);
  EXPECT_EQ(display.PrimarySurface()->clipper(), display.Clipper());

  // Off while windowed: nothing.
  fake().calls.clear();
  display.SetFullScreen(0);
  EXPECT_TRUE(fake().calls.empty());

  display.SetFullScreen(1);
  EXPECT_TRUE(display.IsFullScreen());
  EXPECT_TRUE(window_->IsFullScreen());
  EXPECT_EQ(display.Device()->level(), platform::DDSCL_EXCLUSIVE | platform::DDSCL_FULLSCREEN);
  EXPECT_EQ(display.Clipper(), nullptr);
  platform::SurfaceDesc primary;
  display.PrimarySurface()->GetSurfaceDesc(&primary);
  // The primary is now a flip chain, so it was made anew and not carried over from the window.
  EXPECT_EQ(primary.caps,
            platform::DDSCAPS_PRIMARYSURFACE | platform::DDSCAPS_FLIP | platform::DDSCAPS_COMPLEX);
  EXPECT_EQ(display.surface_desc().width, 800);

  // On twice switches once.
  fake().calls.clear();
  display.SetFullScreen(1);
  EXPECT_TRUE(fake().calls.empty());

  display.SetFullScreen(0);
  EXPECT_TRUE(display.IsWindowed());
  EXPECT_FALSE(window_->IsFullScreen());
  EXPECT_EQ(display.Device()->level(), platform::DDSCL_NORMAL);
  ASSERT_NE(display.Clipper(), nullptr);
  EXPECT_EQ(display.Clipper()->window(), window_);
  EXPECT_TRUE(boxes_.fake().requests().empty());
}

TEST_F(DisplayDDTest, AFailedSwitchToFullScreenEndsInAWindowAgain) {
  // One display serves both cases: the second starts from the window that the first failed switch
  // fell back to.
  DisplayDD display(16);
  ASSERT_EQ(display.Init(window_, 800, 600, 24, 0, 0, 0), 0);
  struct Case {
    const char* what;
    const char* text;
    std::vector<int32_t> refused_depths;
    bool refuse_full_screen_primary;
  };
  const Case cases[] = {
      {"no depth can be set", "フルスクリーンに設定できませんでした。", {16, 24, 32}, false},
      // The display object outlives a failed surface: the window's surfaces are made with it.
      {"the flip chain cannot be made", "CreateSurface FAILED", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.fake().Clear();
    fake().refused_depths = c.refused_depths;
    // Both modes create a primary surface, so the cooperative level tells them apart. Refusing the
    // call at every level would also stop the return to a window that this test expects.
    fake().fault_hook = [&](platform::DisplayCall call, const DisplayMode*) -> int32_t {
      if (c.refuse_full_screen_primary && call == platform::DisplayCall::CreatePrimarySurface &&
          display.Device()->level() != platform::DDSCL_NORMAL)
        return platform::kDisplayErrorOutOfMemory;
      return 0;
    };
    display.SetFullScreen(1);
    ASSERT_EQ(boxes_.fake().requests().size(), 1u);
    EXPECT_EQ(Texts()[0], c.text);
    EXPECT_TRUE(display.IsWindowed());
    EXPECT_FALSE(window_->IsFullScreen());
    ASSERT_NE(display.Device(), nullptr);
    EXPECT_NE(display.PrimarySurface(), nullptr);
    EXPECT_NE(display.BackBuffer(), nullptr);
    EXPECT_NE(display.Clipper(), nullptr);
    // A fill that succeeds shows that the new back buffer can be used, not just that it exists.
    EXPECT_EQ(display.FillBackBuffer(0), platform::DD_OK);
  }
  // The hook holds references to locals of this test while the fake lives on in the fixture, so it
  // is removed before they go.
  fake().fault_hook = nullptr;
}

TEST_F(DisplayDDTest, TheBackBufferIsFilledWithOneColour) {
  DisplayDD display(16);
  ASSERT_EQ(display.Init(window_, 800, 600, 24, 0, 0, 0), 0);
  platform::DisplaySurface* back = display.BackBuffer();
  platform::SurfaceDesc d;
  back->GetSurfaceDesc(&d);
  // A plain off-screen surface, since a windowed display has no flip chain.
  EXPECT_EQ(d.caps, platform::DDSCAPS_OFFSCREENPLAIN);
  EXPECT_EQ(d.width, 800);
  EXPECT_EQ(d.height, 600);
  // Bytes other than zero go in first, so the zeros found later must come from FillBackBuffer.
  ASSERT_EQ(back->ColourFill(0x00FF00FFu), platform::DD_OK);
  EXPECT_EQ(display.FillBackBuffer(0), platform::DD_OK);
  const uint8_t* p = back->Pixels();
  // A step of 997 leaves remainder 1 when divided by 3 or by 4, so successive samples move through
  // every byte of a pixel at 24 or 32 bits.
  for (size_t i = 0; i < static_cast<size_t>(d.pitch) * d.height; i += 997) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(fake().calls.back(), "ColourFill 0");
}

TEST_F(DisplayDDTest, TheNodeChainLinksEachNodeToTheOneBefore) {
  DisplayDD display(16);
  ASSERT_EQ(display.node_count(), 16);
  EXPECT_EQ(display.nodes()[0].next, nullptr);
  // The chain runs downwards: it starts at node 15 and ends at node 0, whose link is null. It is
  // complete without Init.
  for (int i = 1; i < 16; ++i) EXPECT_EQ(display.nodes()[i].next, &display.nodes()[i - 1]);
}

// A lost display: the primary surface and the surface table's surfaces come back when the
// application is active again.
TEST_F(DisplayDDTest, ALostDisplayIsRestoredWhenTheApplicationComesBack) {
  DisplayDD display(16);
  ASSERT_EQ(display.Init(window_, 800, 600, 32, 1, 0, 0), 0);
  // A registered surface with a DIB in memory: one 24-bit pixel.
  uint8_t dib[40 + 4] = {};
  // The image size is 4 because a row of one 24-bit pixel takes 3 bytes and DIB rows are padded to
  // a multiple of 4. There is no palette at this depth, so the pixel starts right after the
  // 40-byte header.
  BITMAPINFOHEADER h{40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0};
  std::memcpy(dib, &h, 40);
  // DIB pixels are stored blue, green, red, so byte 2, checked below, is the red value 0x30.
  dib[40] = 0x10, dib[41] = 0x20, dib[42] = 0x30;
  SurfaceSlot& slot = SurfaceTable[5];
  slot.kind = 3;
  slot.device = display.Device();
  // The slot points into the local array, which must stay alive and unchanged until the surface
  // has been refilled after the loss.
  slot.header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  ASSERT_NE(surface_restore(&slot), nullptr);
  EXPECT_EQ(slot.surface->Pixels()[2], 0x30);

  int reacquired = 0;
  // A lambda that captures nothing can become a plain function pointer; it reaches the count
  // through this static, which needs no capture.
  static int* counter;
  counter = &reacquired;
  auto reacquire = [] { ++*counter; };

  fake().screen_lost = true;  // another program took the screen
  display.OnActivateApp(false, reacquire);
  EXPECT_TRUE(display.inactive());
  EXPECT_TRUE(display.PrimaryLost());
  // The screen is free again before the application returns, yet the slot's surface still reports
  // its loss: it stays lost until it is restored.
  fake().screen_lost = false;
  EXPECT_EQ(slot.surface->IsLost(), platform::DDERR_SURFACELOST);

  display.OnActivateApp(true, reacquire);
  EXPECT_FALSE(display.inactive());
  EXPECT_EQ(reacquired, 1);
  EXPECT_FALSE(display.PrimaryLost());
  EXPECT_EQ(display.BackBuffer()->IsLost(), platform::DD_OK);
  EXPECT_EQ(slot.surface->IsLost(), platform::DD_OK);
  EXPECT_EQ(slot.surface->Pixels()[0], 0x10);  // refilled from its DIB
  EXPECT_EQ(slot.surface->Pixels()[2], 0x30);

  // Without a loss nothing is restored.
  fake().calls.clear();
  display.OnActivateApp(false, reacquire);
  display.OnActivateApp(true, reacquire);
  // The count stays at 1, so the callback runs on an activation that finds a loss and not on each
  // one.
  EXPECT_EQ(reacquired, 1);
  EXPECT_EQ(Calls("Restore"), 0);
}

}  // namespace
