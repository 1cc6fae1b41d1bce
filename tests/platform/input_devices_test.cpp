#include "platform/input_devices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window.h"

namespace {

TEST(FakeInputDevicesTest, MovementIsReportedOnceAndKeysStay) {
  platform::ScopedFakeInputDevices scope;
  platform::InputDevices& dev = platform::GetInputDevices();
  EXPECT_EQ(&dev, &scope.fake());
  scope.fake().Press(0x1C);
  scope.fake().mouse.dx = 4;
  scope.fake().mouse.wheel = 120;
  uint8_t keys[256];
  platform::MouseDeviceState m;
  ASSERT_EQ(dev.ReadKeyboard(keys), platform::DeviceRead::Ok);
  EXPECT_EQ(keys[0x1C], 0x80);
  ASSERT_EQ(dev.ReadMouse(&m), platform::DeviceRead::Ok);
  EXPECT_EQ(m.dx, 4);
  EXPECT_EQ(m.wheel, 120);
  ASSERT_EQ(dev.ReadMouse(&m), platform::DeviceRead::Ok);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.wheel, 0);
  ASSERT_EQ(dev.ReadKeyboard(keys), platform::DeviceRead::Ok);
  EXPECT_EQ(keys[0x1C], 0x80);
  scope.fake().Type(0x82A0);
  uint32_t ch = 0;
  EXPECT_TRUE(dev.TakeTypedChar(&ch));
  EXPECT_EQ(ch, 0x82A0u);
  EXPECT_FALSE(dev.TakeTypedChar(&ch));
}

TEST(RealInputDevicesTest, ScancodesMapToDirectInputKeyCodes) {
  // SDL scancodes are the USB usage ids.
  struct Case {
    int scancode;
    uint8_t dik;
  } cases[] = {
      {40, 0x1C},   // Return
      {88, 0x9C},   // keypad Enter
      {41, 0x01},   // Escape
      {44, 0x39},   // Space
      {42, 0x0E},   // BackSpace
      {82, 0xC8},   // Up
      {81, 0xD0},   // Down
      {80, 0xCB},   // Left
      {79, 0xCD},   // Right
      {96, 0x48},   // keypad 8
      {90, 0x50},   // keypad 2
      {92, 0x4B},   // keypad 4
      {94, 0x4D},   // keypad 6
      {89, 0x4F},   // keypad 1
      {91, 0x51},   // keypad 3
      {95, 0x47},   // keypad 7
      {97, 0x49},   // keypad 9
      {98, 0x52},   // keypad 0
      {225, 0x2A},  // left Shift
      {229, 0x36},  // right Shift
      {69, 0x58},   // F12
      {58, 0x3B},   // F1
      {30, 0x02},   // 1
      {39, 0x0B},   // 0
      {4, 0x1E},    // A
      {0, 0},       // unknown
      {-1, 0},     {100000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::DirectInputKeyCode(c.scancode), c.dik) << c.scancode;
}

TEST(RealInputDevicesTest, WithoutAFocusedWindowThereIsNoInput) {
  platform::InputDevices& dev = platform::GetInputDevices();
  if (dev.Create() != 0) GTEST_SKIP() << "no video subsystem here";
  ASSERT_TRUE(dev.CreateDevices(nullptr));
  uint8_t keys[256];
  platform::MouseDeviceState m;
  EXPECT_EQ(dev.ReadKeyboard(keys), platform::DeviceRead::Failed);
  EXPECT_EQ(dev.ReadMouse(&m), platform::DeviceRead::Failed);
}

}  // namespace

// The real devices on the real window, fed through SDL's own event queue (SDL_PushEvent) under
// the dummy video driver: what a player's taps, holds and pointer moves become.
namespace {

class SdlQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    platform::WindowDesc d;
    d.class_name = "SDLQUEUETEST";
    d.title = "input";
    window_ = platform::CreateWindow(d);
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(window_->NativeHandle(), nullptr);
    id_ = SDL_GetWindowID(static_cast<SDL_Window*>(window_->NativeHandle()));
    ASSERT_EQ(dev().Create(), 0u);
    ASSERT_TRUE(dev().CreateDevices(window_->NativeHandle()));
    Drain();
  }
  void TearDown() override {
    if (!window_) return;
    Drain();
    platform::DestroyWindow(window_);
  }
  static platform::InputDevices& dev() { return platform::GetInputDevices(); }
  // Takes every queued event, as the frame pump does.
  static void Drain() {
    platform::Message m;
    while (platform::PeekMessage(&m)) platform::DispatchMessage(m);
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
  void Button(bool down, uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id_;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  void Key(bool down, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id_;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    Push(e);
  }
  void WindowEvent(SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id_;
    e.window.event = what;
    Push(e);
  }
  // One read of both devices: the key byte and the first two buttons.
  struct Read {
    platform::DeviceRead keyboard, mouse;
    uint8_t keys[256];
    platform::MouseDeviceState m;
  };
  Read ReadBoth() {
    Drain();
    Read r{};
    r.keyboard = dev().ReadKeyboard(r.keys);
    r.mouse = dev().ReadMouse(&r.m);
    return r;
  }

  platform::Window* window_ = nullptr;
  uint32_t id_ = 0;
};

// A read that takes a press: down, and went down since the last read.
constexpr uint8_t kPress = 0x80 | platform::kWentDown;

TEST_F(SdlQueueTest, ATapBetweenTwoReadsReadsDownInTheNextReadOnly) {
  struct Case {
    const char* what;
    bool key;
    SDL_Scancode scancode;
    uint8_t button;
    int index;  // DirectInput key code or button index
  } cases[] = {
      {"left button", false, SDL_SCANCODE_UNKNOWN, SDL_BUTTON_LEFT, 0},
      {"right button", false, SDL_SCANCODE_UNKNOWN, SDL_BUTTON_RIGHT, 1},
      {"Return", true, SDL_SCANCODE_RETURN, 0, 0x1C},
      {"Esc", true, SDL_SCANCODE_ESCAPE, 0, 0x01},
  };
  Motion(400, 320);  // the pointer is over the window (no keyboard focus is given here)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadBoth();
    if (c.key) {
      Key(true, c.scancode);
      Key(false, c.scancode);
    } else {
      Button(true, c.button, 400, 320);
      Button(false, c.button, 400, 320);
    }
    Read first = ReadBoth();
    ASSERT_EQ(first.keyboard, platform::DeviceRead::Ok);
    ASSERT_EQ(first.mouse, platform::DeviceRead::Ok);
    EXPECT_EQ(c.key ? first.keys[c.index] : first.m.buttons[c.index], kPress);
    Read second = ReadBoth();
    EXPECT_EQ(c.key ? second.keys[c.index] : second.m.buttons[c.index], 0);
  }
}

TEST_F(SdlQueueTest, AHeldKeyReadsDownUntilReleasedAndItsRepeatsAreNoNewPresses) {
  Motion(10, 30);
  Key(true, SDL_SCANCODE_SPACE);
  for (int i = 0; i < 3; ++i) {
    Key(true, SDL_SCANCODE_SPACE, /*repeat=*/true);
    EXPECT_EQ(ReadBoth().keys[0x39], i == 0 ? kPress : 0x80) << i;
  }
  Key(false, SDL_SCANCODE_SPACE);
  EXPECT_EQ(ReadBoth().keys[0x39], 0);
  // Released and pressed again between two reads: down, the press is seen.
  Key(true, SDL_SCANCODE_SPACE);
  EXPECT_EQ(ReadBoth().keys[0x39], kPress);
  Key(false, SDL_SCANCODE_SPACE);
  Key(true, SDL_SCANCODE_SPACE);
  EXPECT_EQ(ReadBoth().keys[0x39], kPress);
  EXPECT_EQ(ReadBoth().keys[0x39], 0x80);
  Key(false, SDL_SCANCODE_SPACE);
  EXPECT_EQ(ReadBoth().keys[0x39], 0);
}

TEST_F(SdlQueueTest, DiscardedInputReadsUpUntilReleased) {
  Motion(400, 320);
  // A key held when a dialog ended (it closed the dialog) and a click the menu took.
  Key(true, SDL_SCANCODE_RETURN);
  Button(true, SDL_BUTTON_LEFT, 400, 320);
  Button(false, SDL_BUTTON_LEFT, 400, 320);
  Drain();
  platform::DiscardHeldInput();
  Read r = ReadBoth();
  EXPECT_EQ(r.keys[0x1C], 0);
  EXPECT_EQ(r.m.buttons[0], 0);
  Key(true, SDL_SCANCODE_RETURN, /*repeat=*/true);
  EXPECT_EQ(ReadBoth().keys[0x1C], 0);
  Key(false, SDL_SCANCODE_RETURN);  // its release comes later: still nothing
  EXPECT_EQ(ReadBoth().keys[0x1C], 0);
  // Once released, the key is the player's again.
  Key(true, SDL_SCANCODE_RETURN);
  EXPECT_EQ(ReadBoth().keys[0x1C], kPress);
  Key(false, SDL_SCANCODE_RETURN);
}

TEST_F(SdlQueueTest, MotionAloneMovesTheClientCursorBelowTheMenuBar) {
  int x = -1, y = -1;
  EXPECT_FALSE(window_->CursorClientPosition(&x, &y)) << "no mouse event yet";
  Motion(100, 140);  // window pixels: the menu bar strip is 20 high
  Drain();
  ASSERT_TRUE(window_->CursorClientPosition(&x, &y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 120);
  Motion(799, 619);
  Drain();
  ASSERT_TRUE(window_->CursorClientPosition(&x, &y));
  EXPECT_EQ(x, 799);
  EXPECT_EQ(y, 599);
  // A press on the menu bar strip is not the game's; the cursor is above the client area.
  Button(true, SDL_BUTTON_LEFT, 50, 5);
  Button(false, SDL_BUTTON_LEFT, 50, 5);
  Read r = ReadBoth();
  EXPECT_EQ(r.m.buttons[0], 0);
  ASSERT_TRUE(window_->CursorClientPosition(&x, &y));
  EXPECT_EQ(y, -15);
  // Relative movement is summed from the events and taken once.
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id_;
  e.motion.x = 60;
  e.motion.y = 40;
  e.motion.xrel = 7;
  e.motion.yrel = -3;
  Push(e);
  Push(e);
  r = ReadBoth();
  EXPECT_EQ(r.m.dx, 14);
  EXPECT_EQ(r.m.dy, -6);
  r = ReadBoth();
  EXPECT_EQ(r.m.dx, 0);
}

TEST_F(SdlQueueTest, InputIsReadWhileThePointerIsOverTheWindowOrItHasTheFocus) {
  // The pointer left and the window has no keyboard focus: background, no input.
  WindowEvent(SDL_WINDOWEVENT_LEAVE);
  EXPECT_EQ(ReadBoth().keyboard, platform::DeviceRead::Failed);
  // The keyboard focus alone (the pointer elsewhere).
  WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(ReadBoth().keyboard, platform::DeviceRead::Ok);
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(ReadBoth().mouse, platform::DeviceRead::Failed);
  // No window manager gives the focus: the pointer over the window is enough, and a click
  // there acts.
  WindowEvent(SDL_WINDOWEVENT_ENTER);
  Button(true, SDL_BUTTON_LEFT, 300, 300);
  Button(false, SDL_BUTTON_LEFT, 300, 300);
  Read r = ReadBoth();
  EXPECT_EQ(r.keyboard, platform::DeviceRead::Ok);
  EXPECT_EQ(r.mouse, platform::DeviceRead::Ok);
  EXPECT_EQ(r.m.buttons[0], kPress);
}

}  // namespace
