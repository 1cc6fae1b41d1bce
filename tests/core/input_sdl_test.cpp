// The game's input poll on the real SDL devices and the real window under the dummy video
// driver, fed through SDL's own event queue: each poll is one frame of the frame pump (the
// queue drained, the cursor handed to input, the poll).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/input.h"
#include "platform/input_devices.h"
#include "platform/window.h"

namespace {

class InputOnSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    platform::WindowDesc d;
    d.class_name = "INPUTSDLTEST";
    d.title = "input";
    window_ = platform::CreateWindow(d);
    ASSERT_NE(window_, nullptr);
    id_ = SDL_GetWindowID(static_cast<SDL_Window*>(window_->NativeHandle()));
    InputSetup setup;
    setup.window = window_->NativeHandle();
    setup.user_keys = kGameUserKeys;
    setup.width = 800;
    setup.height = 600;
    setup.repeat_delay = 15;
    ASSERT_EQ(InitInput(setup), 1);
    ResetInputState();
  }
  void TearDown() override {
    if (!window_) return;
    Frame();
    platform::DestroyWindow(window_);
    ResetInputState();
  }
  // One frame's share of the pump: messages, the cursor (kept only inside; not in relative
  // mode), the poll.
  void Frame() {
    platform::Message m;
    while (platform::PeekMessage(&m)) platform::DispatchMessage(m);
    int x = 0, y = 0;
    if (!relative_ && window_->CursorClientPosition(&x, &y) && x >= 0 && x < 800 && y >= 0 &&
        y < 600)
      SetMousePosition(x, y);
    PollInput();
  }
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id_;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  void Button(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id_;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  void Key(bool down, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id_;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    Push(e);
  }
  // The number of polls among the next `polls` whose new presses hold `bit`.
  int PressesOver(int polls, InputBits bit) {
    int n = 0;
    for (int i = 0; i < polls; ++i) {
      Frame();
      if (InputPressed & bit) ++n;
    }
    return n;
  }

  platform::Window* window_ = nullptr;
  uint32_t id_ = 0;
  bool relative_ = false;
};

TEST_F(InputOnSdlTest, ATapBetweenTwoPollsIsExactlyOneNewPress) {
  Motion(400, 320);
  Frame();
  Frame();
  // The left button pressed and released between two polls (a touchpad tap, xdotool click).
  Button(true, 400, 320);
  Button(false, 400, 320);
  EXPECT_EQ(PressesOver(5, kInputLeftButton), 1);
  // Return and Esc tapped between two polls.
  Key(true, SDL_SCANCODE_RETURN);
  Key(false, SDL_SCANCODE_RETURN);
  EXPECT_EQ(PressesOver(5, kInputEnter), 1);
  Key(true, SDL_SCANCODE_ESCAPE);
  Key(false, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(PressesOver(5, kInputCancel), 1);
  // A click on the menu bar strip above the client area is not the game's.
  Button(true, 400, 10);
  Button(false, 400, 10);
  EXPECT_EQ(PressesOver(3, kInputLeftButton), 0);
}

// A press is reported whenever the key or button went down since the last poll: also when it
// was held at the last poll (released and pressed again in between), and a second press
// between two polls (a double click in a slow frame) is reported by the next poll.
TEST_F(InputOnSdlTest, EveryPressBetweenTwoPollsIsANewPress) {
  Motion(400, 320);
  Frame();
  struct Device {
    const char* name;
    InputBits bit;
    std::function<void(bool)> push;
  };
  const Device devices[] = {
      {"Enter", kInputEnter, [this](bool down) { Key(down, SDL_SCANCODE_RETURN); }},
      {"left button", kInputLeftButton, [this](bool down) { Button(down, 400, 320); }},
  };
  for (const Device& d : devices) {
    SCOPED_TRACE(d.name);
    // Held at one poll, released and pressed again before the next.
    d.push(true);
    EXPECT_EQ(PressesOver(1, d.bit), 1);
    d.push(false);
    d.push(true);
    EXPECT_EQ(PressesOver(1, d.bit), 1);
    EXPECT_EQ(PressesOver(3, d.bit), 0);  // held on, no more presses
    d.push(false);
    Frame();
    // Press, release, press between two polls: two new presses over two polls.
    d.push(true);
    d.push(false);
    d.push(true);
    EXPECT_EQ(PressesOver(2, d.bit), 2);
    EXPECT_TRUE(InputHeld & d.bit);
    d.push(false);
    // A double click between two polls: two presses, then up.
    d.push(true);
    d.push(false);
    d.push(true);
    d.push(false);
    EXPECT_EQ(PressesOver(4, d.bit), 2);
    EXPECT_FALSE(InputHeld & d.bit);
  }
}

TEST_F(InputOnSdlTest, AHeldButtonIsOnePressHeldWhileDraggedUntilReleased) {
  Motion(200, 220);
  Frame();
  Button(true, 200, 220);
  Frame();
  EXPECT_TRUE(InputPressed & kInputLeftButton);
  // Dragged while held (a scroll thumb): the cursor follows every frame.
  for (int i = 0; i < 20; ++i) {
    Motion(200, 220 + 5 * i);
    Frame();
    EXPECT_TRUE(InputHeld & kInputLeftButton) << i;
    EXPECT_FALSE(InputPressed & kInputLeftButton) << i;
    EXPECT_EQ(MouseY, 200 + 5 * i) << i;
  }
  Button(false, 200, 220);
  Frame();
  EXPECT_FALSE(InputHeld & kInputLeftButton);
}

TEST_F(InputOnSdlTest, MotionAloneMovesTheGamesCursor) {
  Motion(123, 20 + 456);  // window pixels, below the 20-pixel menu bar strip
  Frame();
  EXPECT_EQ(MouseX, 123);
  EXPECT_EQ(MouseY, 456);
  EXPECT_TRUE(MouseMoved);
  Frame();
  EXPECT_FALSE(MouseMoved);
  // Over the menu bar strip the last point inside is kept.
  Motion(300, 5);
  Frame();
  EXPECT_EQ(MouseX, 123);
  EXPECT_EQ(MouseY, 456);
}

}  // namespace

namespace {

// The relative mode of -I on the same queue: the movement of the motion events, doubled from
// 5 on, moves the game's cursor, which stays inside 800 x 600.
TEST_F(InputOnSdlTest, RelativeMovementComesFromTheMotionEvents) {
  InputSetup setup;
  setup.window = window_->NativeHandle();
  setup.mouse_mode = 1;
  setup.width = 800;
  setup.height = 600;
  setup.repeat_delay = 15;
  ASSERT_EQ(InitInput(setup), 1);
  ResetInputState();
  relative_ = true;
  auto move = [&](int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id_;
    e.motion.x = 400;
    e.motion.y = 300;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Push(e);
    Frame();
  };
  move(3, 4);
  EXPECT_EQ(MouseX, 3);
  EXPECT_EQ(MouseY, 4);
  move(7, 0);
  EXPECT_EQ(MouseX, 17);
  move(-2000, 5000);
  EXPECT_EQ(MouseX, 0);
  EXPECT_EQ(MouseY, 599);
  SDL_SetRelativeMouseMode(SDL_FALSE);
}

}  // namespace
