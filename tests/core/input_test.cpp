/*
 * Drives the input poll with fake devices and checks the globals it leaves behind. Each
 * PollInput() turns the device state into bits: InputHeld for what is down, InputPressed for what
 * was not down at the poll before, and InputRepeat for presses and timed repeats. The mouse
 * results depend on the mode given to InitInput(): a position handed in by SetMousePosition(), or
 * movement added up from the device. This state is global, so the fixture initialises and resets
 * it before every test.
 */
#include "core/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/input_devices.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// kUp and kNumpad8 share one bit, as do kEsc and kSpace, which is what the tests of one bit held
// by two keys build on.
constexpr uint8_t kEnter = 0x1C, kUp = 0xC8, kNumpad8 = 0x48, kSpace = 0x39, kBack = 0x0E,
                  kF12 = 0x58, kEsc = 0x01;

class InputTest : public ::testing::Test {
 protected:
  void Open(int mouse_mode = 0) {
    InputSetup setup;
    setup.user_keys = kGameUserKeys;
    setup.mouse_mode = mouse_mode;
    setup.width = 800;
    setup.height = 600;
    setup.repeat_delay = 15;
    ASSERT_EQ(InitInput(setup), 1);
    ResetInputState();
  }
  void SetUp() override { Open(); }
  // As a member this is constructed before SetUp() runs, so InitInput() in Open() already meets
  // the fake devices.
  platform::ScopedFakeInputDevices devices_;
  platform::FakeInputDevices& dev() { return devices_.fake(); }
};

TEST_F(InputTest, InitDefaultsAndFailures) {
  InputSetup defaults;
  EXPECT_EQ(defaults.width, 640);
  EXPECT_EQ(defaults.height, 480);
  EXPECT_EQ(defaults.repeat_delay, 30);
  EXPECT_EQ(defaults.mouse_mode, 0);
  // The first four codes have texts of their own; a code without one, such as the last, is shown
  // as eight hexadecimal digits.
  struct Case {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0x8007000E, "メモリ不足です。"},
      {0x80070057, "パラメータが不正です。"},
      {0x8007047E, "DirectInput のバージョンが古い可能性があります。"},
      {0x80070481, "DirectInput はベータバージョンです。"},
      {0x80004005, "エラーコード：80004005"},
  };
  for (const Case& c : cases) {
    platform::ScopedMessageBoxFake boxes;
    dev().create_error = c.code;
    EXPECT_EQ(InitInput(InputSetup()), 0);
    ASSERT_EQ(boxes.fake().requests().size(), 1u);
    EXPECT_EQ(boxes.fake().requests()[0].text, platform::Sjis(c.text));
    EXPECT_EQ(boxes.fake().requests()[0].caption, "DirectInput Initialize");
    EXPECT_FALSE(boxes.fake().requests()[0].owned);
  }
  dev().create_error = 0;
  // Devices that fail without an error code make InitInput() return 0 as well, but no box appears.
  dev().devices_ok = false;
  platform::ScopedMessageBoxFake boxes;
  EXPECT_EQ(InitInput(InputSetup()), 0);
  EXPECT_TRUE(boxes.fake().requests().empty());
}

TEST_F(InputTest, HoldingAKeyPressesOnceThenRepeatsEveryFourthPollFromTheSixteenth) {
  dev().Press(kEnter);
  for (int poll = 0; poll < 40; ++poll) {
    EXPECT_EQ(PollInput(), kInputEnter);
    EXPECT_EQ(InputPressed, poll == 0 ? kInputEnter : 0u) << "poll " << poll;
    // With a delay of 15 both conditions first hold at index 16, since 15 is no multiple of 4. The
    // repeats of this loop are thus 16, 20, 24, 28, 32 and 36.
    bool repeat = poll == 0 || (poll >= 15 && poll % 4 == 0);
    EXPECT_EQ(InputRepeat, repeat ? kInputEnter : 0u) << "poll " << poll;
  }
  dev().Release(kEnter);
  EXPECT_EQ(PollInput(), 0u);
  EXPECT_EQ(InputPressed | InputRepeat, 0u);
  dev().Press(kEnter);
  PollInput();
  EXPECT_EQ(InputPressed, kInputEnter);  // the counter started again
  for (int poll = 1; poll < 15; ++poll) {
    PollInput();
    EXPECT_EQ(InputRepeat, 0u) << "poll " << poll;
  }
}

TEST_F(InputTest, KeysOfOneBitAndTheUserList) {
  struct Case {
    std::vector<uint8_t> keys;
    InputBits held;
  } cases[] = {
      {{kUp, kNumpad8}, kInputUp},
      {{kSpace}, kInputCancel},
      {{kEsc, kSpace}, kInputCancel},
      {{kBack}, kInputBackSpace},
      {{kF12}, kInputQuit},
      {{0x2A, 0x49}, kInputLeftShift | kInputRightShift},
      {{0x9C, 0x4F, 0x51, 0xCB, 0xCD, 0xD0}, 0x10 | 0x40 | 0x80 | 0x4 | 0x8 | 0x2},
      {{0x1E}, 0},  // 'A' is bound to nothing
  };
  for (const Case& c : cases) {
    dev().ReleaseAll();
    for (uint8_t k : c.keys) dev().Press(k);
    EXPECT_EQ(PollInput(), c.held);
  }
  // A poll with nothing down clears the bits left by the last case, so that the next press counts
  // as new.
  dev().ReleaseAll();
  PollInput();
  dev().Press(kUp);
  dev().Press(kNumpad8);
  PollInput();
  EXPECT_EQ(InputPressed, kInputUp);
  dev().Release(kNumpad8);
  EXPECT_EQ(PollInput(), kInputUp);
  EXPECT_EQ(InputPressed, 0u);  // the other key still holds the bit
  // The two keys change places between polls. The bit is set at both polls, and new presses are
  // found by comparing bits, not keys, so nothing is pressed.
  dev().Press(kNumpad8);
  dev().Release(kUp);
  PollInput();
  EXPECT_EQ(InputPressed, 0u);
}

TEST_F(InputTest, AFailedPollGivesNothingAndHeldKeysCountAsNewAfterIt) {
  struct Case {
    platform::DeviceRead keyboard, mouse;
    int acquires;
  } cases[] = {
      {platform::DeviceRead::Failed, platform::DeviceRead::Ok, 0},
      {platform::DeviceRead::InputLost, platform::DeviceRead::Ok, 1},
      {platform::DeviceRead::Ok, platform::DeviceRead::Failed, 0},
      {platform::DeviceRead::Ok, platform::DeviceRead::InputLost, 1},
  };
  for (const Case& c : cases) {
    dev().ReleaseAll();
    dev().Press(kEnter);
    PollInput();
    ASSERT_EQ(InputHeld, kInputEnter);
    dev().keyboard_result = c.keyboard;
    dev().mouse_result = c.mouse;
    // The failed poll must not use up this character: it returns 0, and the next good poll still
    // reports kInputTyped. Enter, down all the time, is a new press then because the failed poll
    // cleared the held bits.
    dev().Type('x');  // typed before the failed poll
    int before = dev().acquire_count;
    EXPECT_EQ(PollInput(), 0u);
    EXPECT_EQ(InputHeld | InputPressed | InputRepeat, 0u);
    EXPECT_EQ(dev().acquire_count - before, c.acquires);
    dev().keyboard_result = dev().mouse_result = platform::DeviceRead::Ok;
    EXPECT_EQ(PollInput(), kInputEnter | kInputTyped);
    EXPECT_EQ(InputPressed, kInputEnter);
  }
}

TEST_F(InputTest, ATypedCharacterIsHeldForOnePollAndNeverPressed) {
  dev().Type(0x82A0);
  EXPECT_EQ(PollInput(), kInputTyped);
  EXPECT_EQ(InputPressed, 0u);
  EXPECT_EQ(InputRepeat, 0u);
  EXPECT_EQ(LastTypedChar(), 0x82A0u);
  EXPECT_EQ(PollInput(), 0u);
  PutTypedChar('a', 0x1E0001);  // from the window's character message
  EXPECT_EQ(PollInput(), kInputTyped);
  EXPECT_EQ(PollInput(), 0u);
}

TEST_F(InputTest, MouseButtonsCountOnlyInsideTheArea) {
  dev().mouse.buttons[0] = 0x80;
  dev().mouse.buttons[1] = 0x80;
  // The area is half open: 0 to 799 across and 0 to 599 down count as inside, while 800 and 600
  // are already outside and mask both buttons.
  struct Case {
    int x, y;
    InputBits held;
  } cases[] = {{0, 0, 0xC000}, {799, 599, 0xC000}, {800, 10, 0}, {10, 600, 0}, {-1, 5, 0}};
  for (const Case& c : cases) {
    SetMousePosition(c.x, c.y);
    EXPECT_EQ(PollInput(), c.held) << c.x << "," << c.y;
  }
  dev().mouse.buttons[1] = 0;
  SetMousePosition(5, 5);
  EXPECT_EQ(PollInput(), kInputLeftButton);
  dev().mouse.wheel = -240;
  PollInput();
  EXPECT_EQ(MouseWheel, -240);
  // The wheel value belongs to one poll: it falls back to 0 here although the test does not touch
  // the fake in between.
  PollInput();
  EXPECT_EQ(MouseWheel, 0);
}

TEST_F(InputTest, WindowModeKeepsThePositionItWasGiven) {
  SetMousePosition(100, 200);
  dev().mouse.dx = 50;
  PollInput();
  EXPECT_EQ(MouseX, 100);
  EXPECT_TRUE(MouseMoved);
  PollInput();
  EXPECT_FALSE(MouseMoved);
  EXPECT_FALSE(dev().relative);
}

TEST_F(InputTest, RelativeMovesDoubleFastMovementAndStayInside) {
  Open(1);
  EXPECT_TRUE(dev().relative);
  // The rows build on each other, since the position carries over. An axis moving 5 or more counts
  // double: 3 + 2 * 7 = 17, while 4 stays 4. The next row gives 17 - 4 = 13 and 4 - 2 * 5 = -6,
  // held at 0. Doubling two thousand million does not fit in 32 bits, yet the result must still
  // stop at the edge. It counts as no movement because the cursor was already there.
  struct Case {
    int dx, dy;
    int x, y;
    bool moved;
  } cases[] = {
      {3, 0, 3, 0, true},
      {7, 4, 17, 4, true},
      {0, 0, 17, 4, false},
      {-4, -5, 13, 0, true},
      {-1000, 0, 0, 0, true},
      {100000, 700, 799, 599, true},
      {2000000000, 2000000000, 799, 599, false},
  };
  for (const Case& c : cases) {
    dev().mouse.dx = c.dx;
    dev().mouse.dy = c.dy;
    PollInput();
    EXPECT_EQ(MouseX, c.x) << c.dx;
    EXPECT_EQ(MouseY, c.y) << c.dy;
    EXPECT_EQ(MouseMoved, c.moved) << c.dx;
  }
  Open(0);
}

}  // namespace
