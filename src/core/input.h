// Keyboard and mouse, reduced once per frame to one 32-bit set of abstract buttons kept three
// ways: held now, newly pressed in this poll, and auto-repeating. Key bindings live in the
// table here and nowhere else.
#pragma once

#include <cstdint>

using InputBits = uint32_t;

constexpr InputBits kInputUp = 0x1;
constexpr InputBits kInputDown = 0x2;
constexpr InputBits kInputLeft = 0x4;
constexpr InputBits kInputRight = 0x8;
constexpr InputBits kInputEnter = 0x10;
constexpr InputBits kInputCancel = 0x20;
constexpr InputBits kInputNumpad1 = 0x40;
constexpr InputBits kInputNumpad3 = 0x80;
constexpr InputBits kInputTyped = 0x200;
constexpr InputBits kInputBackSpace = 0x400;
constexpr InputBits kInputLeftButton = 0x4000;
constexpr InputBits kInputRightButton = 0x8000;
constexpr InputBits kInputLeftShift = 0x10000;
constexpr InputBits kInputRightShift = 0x20000;
constexpr InputBits kInputQuit = 0x10000000;

struct KeyBinding {
  uint32_t key;  // DirectInput key code
  InputBits bit;
};

// The 19 built-in bindings, in order.
extern const KeyBinding kBuiltInKeys[19];
// The game's user list: Space -> cancel, BackSpace -> 0x400, ended by a 0 bit.
extern const KeyBinding kGameUserKeys[3];

struct InputSetup {
  void* instance = nullptr;
  void* window = nullptr;                 // SDL_Window*, opaque here
  const KeyBinding* user_keys = nullptr;  // ended by an entry whose bit is 0
  int32_t mouse_mode = 0;                 // 0 window cursor, 1 relative movement
  int32_t width = 640;
  int32_t height = 480;
  int32_t repeat_delay = 30;  // polls
};

extern InputBits InputHeld;
extern InputBits InputPressed;
extern InputBits InputRepeat;
extern int16_t MouseX;
extern int16_t MouseY;
extern int32_t MouseWheel;
extern bool MouseMoved;

// Opens the devices; 1 on success, 0 on failure (after the "DirectInput Initialize" message
// box when the input service itself could not start).
int InitInput(const InputSetup& setup);
// Acquires the keyboard and the mouse again.
void ReacquireInput();
// Remembers a typed character; the next good poll sets 0x200 in the held bits.
void PutTypedChar(uint32_t character, uint32_t key_data);
// The window cursor's position in client coordinates.
void SetMousePosition(int32_t x, int32_t y);
// One poll; returns the held bits.
InputBits PollInput();

// The last typed character (CP932, one or two bytes) of the last poll that reported one.
uint32_t LastTypedChar();
// Forgets every bit, counter and position (start-up state; for tests).
void ResetInputState();
