/*
 * Polls the keyboard and mouse through the platform devices and boils their state down to bit sets
 * in InputHeld, InputPressed and InputRepeat, plus the Mouse globals. InitInput has to succeed
 * first: it stores the setup that sizes the cursor area and names the extra key list. PollInput
 * then does the work, and its results stand until the next poll. Typed characters and cursor
 * positions may arrive between polls through PutTypedChar and SetMousePosition and are picked up
 * by the next one. The private state g carries what one poll must remember for the next.
 */
#include "core/input.h"

#include <cstring>

#include "core/error.h"
#include "platform/input_devices.h"
#include "platform/text.h"

const KeyBinding kBuiltInKeys[19] = {
    {0xC8, kInputUp},        {0xD0, kInputDown},       {0xCB, kInputLeft},
    {0xCD, kInputRight},     {0x48, kInputUp},         {0x50, kInputDown},
    {0x4B, kInputLeft},      {0x4D, kInputRight},      {0x9C, kInputEnter},
    {0x1C, kInputEnter},     {0x01, kInputCancel},     {0x52, kInputCancel},
    {0x4F, kInputNumpad1},   {0x51, kInputNumpad3},    {0x47, kInputLeftShift},
    {0x2A, kInputLeftShift}, {0x49, kInputRightShift}, {0x36, kInputRightShift},
    {0x58, kInputQuit},
};

const KeyBinding kGameUserKeys[3] = {{0x39, kInputCancel}, {0x0E, kInputBackSpace}, {0, 0}};

InputBits InputHeld;
InputBits InputPressed;
InputBits InputRepeat;
int16_t MouseX;
int16_t MouseY;
int32_t MouseWheel;
bool MouseMoved;

namespace {

struct InputState {
  InputSetup setup;
  bool created = false;
  InputBits previous_held = 0;
  uint8_t hold_count[32] = {};
  uint32_t poll_count = 0;
  bool typed = false;
  uint32_t typed_char = 0;
  uint32_t typed_key_data = 0;
  uint32_t last_typed_char = 0;
  int16_t last_x = 0, last_y = 0;
  uint8_t keys[256] = {};
  platform::MouseDeviceState mouse;
};

InputState g;

// A held bit is counted up to the delay and then repeats on every fourth poll. With a delay of 30
// it counts through polls 1 to 30 and can repeat from poll 31 on, whenever poll_count divides by
// 4. That counter is common to all bits, so bits past their delay repeat on the same polls.
void UpdateKeyRepeat(InputBits held) {
  InputBits repeat = 0;
  int delay = g.setup.repeat_delay;
  for (int i = 0; i < 32; ++i) {
    InputBits bit = InputBits{1} << i;
    if (held & bit) {
      // The count is one byte, so it stops at 255 instead of wrapping to 0; a longer delay
      // therefore acts like 255.
      if (g.hold_count[i] < delay && g.hold_count[i] < 255) {
        ++g.hold_count[i];
      } else if (g.poll_count % 4 == 0) {
        repeat |= bit;
      }
    } else {
      g.hold_count[i] = 0;
    }
  }
  InputRepeat = repeat;
  ++g.poll_count;
}

// The 64-bit argument lets a position plus a doubled movement be summed without overflow before it
// is cut to the area.
int16_t Clamp(int64_t v, int32_t size) {
  if (v > size - 1) v = size - 1;
  if (v < 0) v = 0;
  return static_cast<int16_t>(v);
}

// Ends a poll whose device could not be read. Because previous_held is cleared, a key still down
// at the next good poll counts as newly pressed. A waiting typed character and the mouse globals
// are left as they are.
InputBits NoInput() {
  InputRepeat = 0;
  g.previous_held = 0;
  InputPressed = 0;
  InputHeld = 0;
  return 0;
}

}  // namespace

int InitInput(const InputSetup& setup) {
  platform::InputDevices& dev = platform::GetInputDevices();
  uint32_t err = dev.Create();
  if (err != 0) {
    const char* text;
    switch (err) {
      case platform::kInputErrorOutOfMemory:
        text = platform::Sjis("メモリ不足です。");
        break;
      case platform::kInputErrorInvalidParam:
        text = platform::Sjis("パラメータが不正です。");
        break;
      case platform::kInputErrorOldVersion:
        text = platform::Sjis("DirectInput のバージョンが古い可能性があります。");
        break;
      case platform::kInputErrorBetaVersion:
        text = platform::Sjis("DirectInput はベータバージョンです。");
        break;
      default:
        text = nullptr;
        break;
    }
    if (text) {
      ShowMessage(false, "DirectInput Initialize", "%s", text);
    } else {
      ShowMessage(false, "DirectInput Initialize", platform::Sjis("エラーコード：%X"), err);
    }
    return 0;
  }
  if (!dev.CreateDevices(setup.window)) return 0;
  g.setup = setup;
  g.created = true;
  // At least one pixel each way keeps 0 a valid position for both Clamp and the inside test in
  // PollInput.
  if (g.setup.width < 1) g.setup.width = 1;
  if (g.setup.height < 1) g.setup.height = 1;
  dev.SetRelativeMode(setup.mouse_mode == 1);
  g.last_x = g.last_y = 0;
  return 1;
}

void ReacquireInput() {
  if (g.created) platform::GetInputDevices().Acquire();
}

void PutTypedChar(uint32_t character, uint32_t key_data) {
  g.typed = true;
  g.typed_char = character;
  g.typed_key_data = key_data;
}

void SetMousePosition(int32_t x, int32_t y) {
  MouseX = static_cast<int16_t>(x);
  MouseY = static_cast<int16_t>(y);
}

uint32_t LastTypedChar() {
  return g.last_typed_char;
}

InputBits PollInput() {
  platform::InputDevices& dev = platform::GetInputDevices();
  // The queue is emptied, but PutTypedChar has room for one character, so the last one taken wins.
  uint32_t ch;
  while (dev.TakeTypedChar(&ch)) PutTypedChar(ch, 0);

  InputBits held = 0;
  InputBits went_down = 0;  // keys and buttons that went down since the last poll
  platform::DeviceRead r = dev.ReadKeyboard(g.keys);
  if (r == platform::DeviceRead::InputLost) ReacquireInput();
  // Even when the devices were just acquired again, this poll reports nothing; fresh state is read
  // at the next one.
  if (r != platform::DeviceRead::Ok) return NoInput();
  auto bind = [&](const KeyBinding& b) {
    // The range test keeps a user binding inside the 256 key states. Several keys may share a bit:
    // with 0xC8 held, pressing 0x48 leaves kInputUp held throughout, and only the kWentDown mark
    // makes it count as a new press.
    if (b.key >= 256 || !(g.keys[b.key] & 0x80)) return;
    held |= b.bit;
    if (g.keys[b.key] & platform::kWentDown) went_down |= b.bit;
  };
  for (const KeyBinding& b : kBuiltInKeys) bind(b);
  if (const KeyBinding* u = g.setup.user_keys) {
    for (; u->bit != 0; ++u) bind(*u);
  }

  r = dev.ReadMouse(&g.mouse);
  if (r == platform::DeviceRead::InputLost) ReacquireInput();
  if (r != platform::DeviceRead::Ok) return NoInput();

  int32_t w = g.setup.width, h = g.setup.height;
  // Buttons count only while the cursor is inside the area, judged by the position before this
  // poll's relative movement is added.
  if (MouseX >= 0 && MouseX <= w - 1 && MouseY >= 0 && MouseY <= h - 1) {
    const InputBits bits[2] = {kInputLeftButton, kInputRightButton};
    for (int b = 0; b < 2; ++b) {
      if (!(g.mouse.buttons[b] & 0x80)) continue;
      held |= bits[b];
      if (g.mouse.buttons[b] & platform::kWentDown) went_down |= bits[b];
    }
  }
  if (g.setup.mouse_mode == 1) {
    int64_t dx = g.mouse.dx, dy = g.mouse.dy;
    // Quick movement is doubled: 4 stays 4, while 5 becomes 10 and -5 becomes -10.
    if (dx >= 5 || dx <= -5) dx *= 2;
    if (dy >= 5 || dy <= -5) dy *= 2;
    MouseX = Clamp(MouseX + dx, w);
    MouseY = Clamp(MouseY + dy, h);
  }
  MouseWheel = g.mouse.wheel;
  MouseMoved = MouseX != g.last_x || MouseY != g.last_y;
  g.last_x = MouseX;
  g.last_y = MouseY;

  InputPressed = (held & ~g.previous_held) | went_down;
  g.previous_held = held;
  // A key pressed again counts its repeat delay afresh.
  for (int i = 0; i < 32; ++i)
    if (went_down & (InputBits{1} << i)) g.hold_count[i] = 0;
  UpdateKeyRepeat(held);
  // A new press is also a repeat, so code that reads only InputRepeat sees the first press at once
  // and the later ones after the delay.
  InputRepeat |= InputPressed;

  // Added after previous_held and the repeats are settled, so kInputTyped shows up in the held
  // bits alone and for a single poll per typed character.
  if (g.typed) {
    held |= kInputTyped;
    g.last_typed_char = g.typed_char;
    g.typed = false;
  }
  InputHeld = held;
  return held;
}

void ResetInputState() {
  InputSetup setup = g.setup;
  bool created = g.created;
  g = InputState();
  g.setup = setup;
  g.created = created;
  InputHeld = InputPressed = InputRepeat = 0;
  MouseX = MouseY = 0;
  MouseWheel = 0;
  MouseMoved = false;
}
