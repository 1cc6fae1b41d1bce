#include "platform/input_devices.h"

#include <gtest/gtest.h>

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
