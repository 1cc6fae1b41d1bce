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
