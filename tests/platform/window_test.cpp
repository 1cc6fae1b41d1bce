/*
 * Tests the window layer on a fake window system, where messages can be followed one by one, and
 * on a real SDL window under the dummy driver. Recorder writes what it receives into vectors
 * shared by the whole file, so a test clears them before the part it wants to judge. The drawing
 * target is tested without a window, and the single-instance claims under a name scope that holds
 * the process id. Windows are destroyed at the end of their test, before the fake system goes
 * away.
 */
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/present.h"
#include "platform/single_instance.h"

namespace {

using platform::Message;
using platform::Window;

struct Seen {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};
std::vector<Seen> g_seen;
std::vector<std::string> g_chain;
void* g_create_param = nullptr;

// Window procedure that logs each message. The result 7 has no meaning of its own: a test that
// gets 7 back knows that the call came through here.
intptr_t Recorder(Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
  g_seen.push_back({m, wp, lp});
  // Only for this message is lp read as a pointer to a CreateStruct; for WM_SIZE, for example, it
  // holds a packed width and height.
  if (m == platform::WM_CREATE) {
    g_create_param = reinterpret_cast<platform::CreateStruct*>(lp)->create_param;
    w->SetUserData(g_create_param);
  }
  g_chain.push_back("own");
  return 7;
}

// Must hold the procedure that SetProcedure returned before a message reaches Subclass, which
// passes everything on to it.
platform::WindowProc g_previous = nullptr;
intptr_t Subclass(Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
  g_chain.push_back("sub");
  return platform::CallWindowProc(g_previous, w, m, wp, lp);
}

class FakeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_chain.clear();
  }
  Window* Make() {
    platform::WindowDesc d;
    d.class_name = "TESTCLASS";
    d.title = "t";
    d.procedure = Recorder;
    d.create_param = &marker_;
    return platform::CreateWindow(d);
  }
  platform::ScopedFakeWindowSystem windows_;
  // Only its address matters: it is the creation parameter that must come back unchanged.
  int marker_ = 0;
};

TEST_F(FakeWindowTest, CreateSendsCreateWithTheParameterThenSize) {
  Window* w = Make();
  ASSERT_NE(w, nullptr);
  // No message has been pumped yet, so both were sent straight to the procedure from within
  // CreateWindow.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, platform::WM_CREATE);
  EXPECT_EQ(g_create_param, &marker_);
  EXPECT_EQ(w->UserData(), &marker_);
  EXPECT_EQ(g_seen[1].message, platform::WM_SIZE);
  EXPECT_EQ(g_seen[1].lparam, platform::MakeLParam(800, 600));
  EXPECT_EQ(platform::FindWindow("TESTCLASS"), w);
  platform::DestroyWindow(w);
  EXPECT_EQ(platform::FindWindow("TESTCLASS"), nullptr);
}

TEST_F(FakeWindowTest, SubclassingRunsTheNewProcedureFirstAndChains) {
  Window* w = Make();
  // Drops the "own" entries that creation left, so that the chain below comes from the one
  // WM_PAINT.
  g_chain.clear();
  g_previous = w->SetProcedure(Subclass);
  EXPECT_EQ(g_previous, &Recorder);
  EXPECT_EQ(platform::SendMessage(w, platform::WM_PAINT, 0, 0), 7);
  EXPECT_EQ(g_chain, (std::vector<std::string>{"sub", "own"}));
  EXPECT_EQ(w->SetProcedure(g_previous), &Subclass);
  platform::DestroyWindow(w);
}

TEST_F(FakeWindowTest, PropertiesAreKeptByName) {
  Window* w = Make();
  int a = 0;
  EXPECT_FALSE(w->SetProp("", &a));
  EXPECT_TRUE(w->SetProp("WINDOWROOT_THIS", &a));
  EXPECT_EQ(w->GetProp("WINDOWROOT_THIS"), &a);
  EXPECT_EQ(w->GetProp("OTHER"), nullptr);
  EXPECT_EQ(w->RemoveProp("WINDOWROOT_THIS"), &a);
  EXPECT_EQ(w->GetProp("WINDOWROOT_THIS"), nullptr);
  // Removing a property that is no longer there gives null instead of failing.
  EXPECT_EQ(w->RemoveProp("WINDOWROOT_THIS"), nullptr);
  platform::DestroyWindow(w);
}

TEST_F(FakeWindowTest, PostedMessagesComeOutInOrderAndDieWithTheirWindow) {
  Window* w = Make();
  g_seen.clear();
  platform::PostMessage(w, platform::WM_CHAR, 'a', 1);
  platform::PostMessage(w, platform::WM_CLOSE, 0, 0);
  Message m;
  ASSERT_TRUE(platform::PeekMessage(&m));
  EXPECT_EQ(m.message, platform::WM_CHAR);
  // DispatchMessage hands back the procedure's result, hence Recorder's 7.
  EXPECT_EQ(platform::DispatchMessage(m), 7);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].wparam, uintptr_t{'a'});
  g_seen.clear();
  platform::DestroyWindow(w);
  // The two closing messages are sent during DestroyWindow itself, without passing through the
  // queue.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, platform::WM_DESTROY);
  EXPECT_EQ(g_seen[1].message, platform::WM_NCDESTROY);
  EXPECT_FALSE(platform::PeekMessage(&m));  // the queued close went with the window
}

TEST_F(FakeWindowTest, IdleHookFeedsTheQueueWhenItRunsDry) {
  Window* w = Make();
  int calls = 0;
  // The hook runs when PeekMessage finds the queue empty. The first call posts a message, which
  // the same PeekMessage returns; the second posts nothing, so that PeekMessage reports false and
  // calls ends at 2.
  windows_.fake().SetIdleHook([&] {
    if (++calls == 1) platform::PostMessage(w, platform::WM_ACTIVATEAPP, 1, 0);
  });
  Message m;
  ASSERT_TRUE(platform::PeekMessage(&m));
  EXPECT_EQ(m.message, platform::WM_ACTIVATEAPP);
  EXPECT_FALSE(platform::PeekMessage(&m));
  EXPECT_EQ(calls, 2);
  platform::DestroyWindow(w);
}

TEST_F(FakeWindowTest, InvalidateQueuesOnePaint) {
  Window* w = Make();
  w->Invalidate();
  w->Invalidate();
  Message m;
  ASSERT_TRUE(platform::PeekMessage(&m));
  EXPECT_EQ(m.message, platform::WM_PAINT);
  EXPECT_FALSE(platform::PeekMessage(&m));
  // BeginPaint starts a new round: an Invalidate after it queues a paint again, where the second
  // one above was merged with the first.
  w->BeginPaint();
  w->Invalidate();
  EXPECT_TRUE(platform::PeekMessage(&m));
  platform::DestroyWindow(w);
}

TEST(PresentTargetTest, CopiesAreClippedAndKeptBetweenPresents) {
  platform::PresentTarget t(800, 600);
  // A 4 x 2 bottom-up block: the top row is stored last.
  uint32_t block[2][4] = {{0x10, 0x11, 0x12, 0x13}, {0x20, 0x21, 0x22, 0x23}};
  const uint8_t* top = reinterpret_cast<const uint8_t*>(block[1]);
  // The pitch is -16 because a row is 4 pixels of 4 bytes and the next row down lies before the
  // current one in memory. Row 0 (block[1]) falls on y = -1 and is cut off; row 1 (block[0]) lands
  // on y = 0, with columns 2 and 3 cut off at x = 800.
  t.CopyPixels(798, -1, 4, 2, top, -16);
  // Only (798, 0) and (799, 0) are inside: they take the block's second row, columns 0 and 1.
  EXPECT_EQ(t.PixelAt(798, 0), 0xFF000010u);
  EXPECT_EQ(t.PixelAt(799, 0), 0xFF000011u);
  EXPECT_EQ(t.PixelAt(797, 0), 0xFF000000u);
  // The dirty area is clipped as well, and its bottom edge is exclusive: row 0 alone gives bottom
  // 1.
  EXPECT_EQ(t.dirty().left, 798);
  EXPECT_EQ(t.dirty().bottom, 1);
  t.Present();
  EXPECT_EQ(t.present_count(), 1);
  EXPECT_TRUE(t.dirty().empty());
  t.Present();  // nothing new: nothing shown
  EXPECT_EQ(t.present_count(), 1);
  t.CopyPixels(900, 0, 4, 2, top, -16);  // wholly outside
  EXPECT_TRUE(t.dirty().empty());
  EXPECT_EQ(t.PixelAt(799, 0), 0xFF000011u);
}

TEST(SingleInstanceTest, ASecondClaimOfTheNameFails) {
  // The process id in the scope keeps test runs side by side, or a running game, from holding the
  // same name.
  platform::SetSingleInstanceScope("window_test." + std::to_string(getpid()));
  {
    // Two claims exclude each other even within one process; this one is given up at the end of
    // the block.
    platform::InstanceClaim other("VELORA03");
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(platform::ClaimSingleInstance("VELORA03"));
    platform::InstanceClaim third("VELORA03");
    EXPECT_FALSE(third.held());
  }
  EXPECT_TRUE(platform::ClaimSingleInstance("VELORA03"));
  EXPECT_TRUE(platform::ClaimSingleInstance("VELORA03"));  // held already by this process
  platform::InstanceClaim other("VELORA03");
  EXPECT_FALSE(other.held());
  platform::ReleaseSingleInstance();
  platform::SetSingleInstanceScope("");
}

TEST(SingleInstanceTest, ALaterCopyAsksTheRunningOneToShowItsWindow) {
  platform::SetSingleInstanceScope("show_test." + std::to_string(getpid()));
  // Nobody runs, or a claim that takes no requests: nobody is asked.
  EXPECT_FALSE(platform::AskRunningCopyToShow("VELORA03"));
  {
    // The name is held here, but InstanceClaim doesn't listen for requests, unlike
    // ClaimSingleInstance below.
    platform::InstanceClaim other("VELORA03");
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(platform::AskRunningCopyToShow("VELORA03"));
  }
  ASSERT_TRUE(platform::ClaimSingleInstance("VELORA03"));
  EXPECT_FALSE(platform::TakeShowRequest());
  // Twice, to show that the listener goes on after its first request.
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE(request);
    EXPECT_TRUE(platform::AskRunningCopyToShow("VELORA03"));
    bool taken = false;
    // The request arrives asynchronously, so it is polled for, with up to 2000 sleeps of 1 ms
    // before the test gives up.
    for (int waited = 0; waited < 2000 && !taken; ++waited) {
      taken = platform::TakeShowRequest();
      if (!taken) usleep(1000);
    }
    EXPECT_TRUE(taken);
    EXPECT_FALSE(platform::TakeShowRequest());  // once per request
  }
  platform::ReleaseSingleInstance();  // ends the listener: returns at once
  EXPECT_FALSE(platform::AskRunningCopyToShow("VELORA03"));
  EXPECT_TRUE(platform::ClaimSingleInstance("VELORA03"));  // the name is free again
  platform::ReleaseSingleInstance();
  platform::SetSingleInstanceScope("");
}

}  // namespace

namespace {

// The real SDL window under SDL's dummy video driver (the tests' environment): made, drawn
// into, switched to full screen and back, and destroyed without a display.
TEST(RealWindowTest, DrawsAndPresentsUnderTheDummyDriver) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
  g_seen.clear();
  platform::WindowDesc d;
  d.class_name = "REALTEST";
  d.title = "\x83\x65\x83\x58\x83\x67";  // テスト in CP932
  d.procedure = Recorder;
  Window* w = platform::CreateWindow(d);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->NativeHandle(), nullptr);
  EXPECT_EQ(w->ClientWidth(), 800);
  EXPECT_EQ(w->ClientHeight(), 600);
  // At least two, as the real window may send more messages than the fake one does.
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, platform::WM_CREATE);
  platform::PresentTarget* dc = w->GetDC();
  ASSERT_NE(dc, nullptr);
  std::vector<uint32_t> strip(640 * 8, 0xFF336699u);
  dc->CopyPixels(100, 100, 640, 8, reinterpret_cast<const uint8_t*>(strip.data()), 640 * 4);
  // Releasing the target is what presents the copied strip, hence the count of 1. The target still
  // exists afterwards and can be read.
  w->ReleaseDC(dc);
  EXPECT_EQ(dc->PixelAt(100, 100), 0xFF336699u);
  EXPECT_EQ(dc->present_count(), 1);
  w->SetMenuBarShown(false);
  EXPECT_FALSE(w->MenuBarShown());
  w->SetFullScreen(true);
  w->SetFullScreen(false);
  EXPECT_FALSE(w->IsFullScreen());
  int x = 0, y = 0;
  EXPECT_FALSE(w->CursorClientPosition(&x, &y)) << "no mouse event has reached the window";
  Message m;
  while (platform::PeekMessage(&m)) platform::DispatchMessage(m);
  platform::DestroyWindow(w);
  EXPECT_FALSE(platform::IsWindow(w));
}

}  // namespace

namespace {

// Full screen on the real window under the dummy driver (its desktop is 1024 x 768): the
// window covers the desktop, the cursor of its mouse events is mapped back into the 800 x 600
// client area, and leaving full screen puts the window back at its size and place.
TEST(RealWindowTest, FullScreenMapsTheCursorBackAndLeavingRestoresTheWindow) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
  platform::WindowDesc d;
  d.class_name = "REALFULLTEST";
  d.title = "full";
  Window* w = platform::CreateWindow(d);
  ASSERT_NE(w, nullptr);
  auto* sdl = static_cast<SDL_Window*>(w->NativeHandle());
  // Moves the window to a place of its own, so that coming back to it later can be told from being
  // placed anew. The position is then read back rather than assumed.
  SDL_SetWindowPosition(sdl, 30, 40);
  int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
  SDL_GetWindowPosition(sdl, &x0, &y0);
  SDL_GetWindowSize(sdl, &w0, &h0);
  EXPECT_EQ(w0, 800);
  // 600 rows of client area plus a menu bar strip of 20.
  EXPECT_EQ(h0, 620);
  // The pointer moved to window pixel (x, y): the cursor the game reads, and the place the
  // window's mouse-move message gives (both must agree, whoever saw the event first).
  auto move = [&](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sdl);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    Message m;
    // A position no case expects: if no mouse-move message comes out, the comparison with the
    // cursor fails.
    std::pair<int, int> message_at{-1000, -1000};
    while (platform::PeekMessage(&m)) {
      if (m.message == platform::WM_MOUSEMOVE)
        message_at = {platform::XFromLParam(m.lparam), platform::YFromLParam(m.lparam)};
      platform::DispatchMessage(m);
    }
    int cx = -1, cy = -1;
    EXPECT_TRUE(w->CursorClientPosition(&cx, &cy));
    EXPECT_EQ(message_at, (std::pair{cx, cy})) << "pointer at " << x << "," << y;
    return std::pair{cx, cy};
  };

  w->SetMenuBarShown(false);
  // SetFullScreen returns the state it ends in: true here, false when leaving below.
  ASSERT_TRUE(w->SetFullScreen(true));
  int fw = 0, fh = 0;
  SDL_GetWindowSize(sdl, &fw, &fh);
  SDL_DisplayMode desktop;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  EXPECT_EQ(fw, desktop.w);
  EXPECT_EQ(fh, desktop.h);
  // The picture is scaled by the smaller of the two ratios and centred.
  const double scale = std::min(fw / 800.0, fh / 600.0);
  const int left = static_cast<int>((fw - 800 * scale) / 2);
  const int top = static_cast<int>((fh - 600 * scale) / 2);
  EXPECT_EQ(move(left + static_cast<int>(400 * scale), top + static_cast<int>(300 * scale)),
            (std::pair{400, 300}));
  // Positions are rounded down: 2 / 1.28 is 1.56, which gives 1.
  EXPECT_EQ(move(left + 2, top + 2), (std::pair{1, 1}));
  // The far corner: 799.5 * 1.28 is cut to 1023 and 599.5 * 1.28 to 767, the last desktop pixel,
  // which must map to the last client pixel and not beyond it.
  EXPECT_EQ(move(left + static_cast<int>(799.5 * scale), top + static_cast<int>(599.5 * scale)),
            (std::pair{799, 599}));

  EXPECT_FALSE(w->SetFullScreen(false));
  // The bar was hidden before going full screen; it has to be back for the height to be 620 again.
  w->SetMenuBarShown(true);
  int x1 = 0, y1 = 0, w1 = 0, h1 = 0;
  SDL_GetWindowPosition(sdl, &x1, &y1);
  SDL_GetWindowSize(sdl, &w1, &h1);
  EXPECT_EQ(w1, 800);
  EXPECT_EQ(h1, 620);
  EXPECT_EQ(x1, x0);
  EXPECT_EQ(y1, y0);
  // In a window again: below the menu bar strip, one to one.
  EXPECT_EQ(move(10, 30), (std::pair{10, 10}));
  platform::DestroyWindow(w);
}

}  // namespace
