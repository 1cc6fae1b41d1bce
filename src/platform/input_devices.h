// Keyboard and mouse devices in the shape the engine's input code expects: the keyboard as
// 256 bytes indexed by DirectInput key codes (0x80 = down); the mouse as movement since the
// last read (dx, dy, wheel in units of 120 per notch) and four buttons (0x80 = down); a
// relative mode in which the cursor is captured; typed characters as CP932 bytes. A key or
// button that went down since the last read reads as down in that read even when it was
// released again (a tap between two polls is seen once, never lost and never twice), and
// carries kWentDown besides 0x80: a press is a press even when the key was already down at the
// last read (released and pressed again in between). Two presses between two reads are
// reported in two reads. Holding reads as down in every read. Both devices can be read while the
// window has the keyboard focus or the pointer is over it. The real devices sit on SDL2 and keep
// their state from the window's events; tests install FakeInputDevices and set its state before
// each poll.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace platform {

enum class DeviceRead { Ok, InputLost, Failed };

// Set with 0x80 in a key's or button's byte when it went down since the last read.
constexpr uint8_t kWentDown = 0x01;

struct MouseDeviceState {
  int32_t dx = 0, dy = 0, wheel = 0;
  uint8_t buttons[4] = {0, 0, 0, 0};
};

// Error codes of the device set-up, as the engine reports them.
constexpr uint32_t kInputErrorOutOfMemory = 0x8007000E;
constexpr uint32_t kInputErrorInvalidParam = 0x80070057;
constexpr uint32_t kInputErrorOldVersion = 0x8007047E;
constexpr uint32_t kInputErrorBetaVersion = 0x80070481;

class InputDevices {
 public:
  virtual ~InputDevices() = default;
  // Starts the input service (0 on success, else one of the error codes above or another).
  virtual uint32_t Create() = 0;
  // Creates the keyboard and the mouse for the window (an SDL_Window*, opaque here; null for
  // whichever window has the focus) and acquires them. False on failure.
  virtual bool CreateDevices(void* window) = 0;
  // Acquires both devices again (after a loss or on activation).
  virtual void Acquire() = 0;
  // The 256 key bytes, DirectInput codes.
  virtual DeviceRead ReadKeyboard(uint8_t keys[256]) = 0;
  // Movement since the last read and the buttons.
  virtual DeviceRead ReadMouse(MouseDeviceState* state) = 0;
  // Relative mode: the cursor is hidden and captured, movement is reported without limit.
  virtual void SetRelativeMode(bool on) = 0;
  // Takes the next typed character (one CP932 character: one byte, or lead byte << 8 | trail
  // byte). False when none is waiting.
  virtual bool TakeTypedChar(uint32_t* character) = 0;
  // Forgets every press latched so far and reads the keys and buttons that are down now as up
  // until they are released.
  virtual void DiscardHeld() {}
  // The same for one key (a DirectInput code): the window took it (an accelerator).
  virtual void DiscardKey(uint8_t) {}
};

// Installs devices (null restores the real ones). Returns the previous ones.
InputDevices* SetInputDevices(InputDevices* devices);
InputDevices& GetInputDevices();

// Called when a modal loop (a menu, a dialog, a message box) that took its own keys and clicks
// ends: nothing it consumed reaches the game afterwards, not even the release of the key that
// closed it.
void DiscardHeldInput();
// Called when the window or an accelerator takes a key (Alt+Enter, Ctrl+Z): the game sees no
// press of it, and reads it as up until it is released. `code` is the DirectInput code.
void DiscardKeyInput(uint8_t code);

// Devices whose state the test sets before each poll.
class FakeInputDevices : public InputDevices {
 public:
  uint32_t Create() override { return create_error; }
  bool CreateDevices(void*) override { return devices_ok; }
  void Acquire() override { ++acquire_count; }
  DeviceRead ReadKeyboard(uint8_t out[256]) override;
  DeviceRead ReadMouse(MouseDeviceState* state) override;
  void SetRelativeMode(bool on) override { relative = on; }
  bool TakeTypedChar(uint32_t* character) override;
  void DiscardHeld() override { ++discard_count; }
  void DiscardKey(uint8_t code) override { discarded_keys.push_back(code); }

  void Press(uint8_t code) { keys[code] = 0x80; }
  void Release(uint8_t code) { keys[code] = 0; }
  void ReleaseAll();
  void Type(uint32_t character) { typed.push_back(character); }

  uint32_t create_error = 0;
  bool devices_ok = true;
  uint8_t keys[256] = {};
  MouseDeviceState mouse;  // dx, dy and wheel are cleared by every good read
  DeviceRead keyboard_result = DeviceRead::Ok;
  DeviceRead mouse_result = DeviceRead::Ok;
  std::deque<uint32_t> typed;
  bool relative = false;
  int acquire_count = 0;
  int keyboard_reads = 0;
  int discard_count = 0;               // DiscardHeld calls
  std::deque<uint8_t> discarded_keys;  // DiscardKey calls
};

class ScopedFakeInputDevices {
 public:
  ScopedFakeInputDevices() : previous_(SetInputDevices(&fake_)) {}
  ~ScopedFakeInputDevices() { SetInputDevices(previous_); }
  FakeInputDevices& fake() { return fake_; }

 private:
  FakeInputDevices fake_;
  InputDevices* previous_;
};

// The DirectInput key code of an SDL scancode (0 when the key has none).
uint8_t DirectInputKeyCode(int sdl_scancode);

// The DirectX version the start-up probe finds: 0x800 on this platform, unless a test sets
// another value.
uint32_t DirectXVersion();
void SetDirectXVersionForTest(uint32_t version);
void ClearDirectXVersionForTest();

}  // namespace platform
