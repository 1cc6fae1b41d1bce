#include "platform/input_devices.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/text.h"
#include "platform/window.h"

namespace platform {
namespace {

// DirectInput key code for each SDL scancode (0: none).
uint8_t DikOf(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
    return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
  static const struct {
    SDL_Scancode sc;
    uint8_t dik;
  } table[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_EQUALS, 0x0D},
      {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_TAB, 0x0F},
      {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_W, 0x11},
      {SDL_SCANCODE_E, 0x12},
      {SDL_SCANCODE_R, 0x13},
      {SDL_SCANCODE_T, 0x14},
      {SDL_SCANCODE_Y, 0x15},
      {SDL_SCANCODE_U, 0x16},
      {SDL_SCANCODE_I, 0x17},
      {SDL_SCANCODE_O, 0x18},
      {SDL_SCANCODE_P, 0x19},
      {SDL_SCANCODE_LEFTBRACKET, 0x1A},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_S, 0x1F},
      {SDL_SCANCODE_D, 0x20},
      {SDL_SCANCODE_F, 0x21},
      {SDL_SCANCODE_G, 0x22},
      {SDL_SCANCODE_H, 0x23},
      {SDL_SCANCODE_J, 0x24},
      {SDL_SCANCODE_K, 0x25},
      {SDL_SCANCODE_L, 0x26},
      {SDL_SCANCODE_SEMICOLON, 0x27},
      {SDL_SCANCODE_APOSTROPHE, 0x28},
      {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_X, 0x2D},
      {SDL_SCANCODE_C, 0x2E},
      {SDL_SCANCODE_V, 0x2F},
      {SDL_SCANCODE_B, 0x30},
      {SDL_SCANCODE_N, 0x31},
      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_COMMA, 0x33},
      {SDL_SCANCODE_PERIOD, 0x34},
      {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37},
      {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_CAPSLOCK, 0x3A},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      {SDL_SCANCODE_SCROLLLOCK, 0x46},
      {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_KP_9, 0x49},
      {SDL_SCANCODE_KP_MINUS, 0x4A},
      {SDL_SCANCODE_KP_4, 0x4B},
      {SDL_SCANCODE_KP_5, 0x4C},
      {SDL_SCANCODE_KP_6, 0x4D},
      {SDL_SCANCODE_KP_PLUS, 0x4E},
      {SDL_SCANCODE_KP_1, 0x4F},
      {SDL_SCANCODE_KP_2, 0x50},
      {SDL_SCANCODE_KP_3, 0x51},
      {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7},
      {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_PAUSE, 0xC5},
      {SDL_SCANCODE_HOME, 0xC7},
      {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_LEFT, 0xCB},
      {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_END, 0xCF},
      {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_PAGEDOWN, 0xD1},
      {SDL_SCANCODE_INSERT, 0xD2},
      {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_LGUI, 0xDB},
      {SDL_SCANCODE_RGUI, 0xDC},
      {SDL_SCANCODE_APPLICATION, 0xDD},
  };
  for (const auto& e : table)
    if (e.sc == sc) return e.dik;
  return 0;
}

// The real devices. Every SDL event is seen by the event watch as it is queued (before anyone
// takes it from the queue, the frame pump or a dialog's own loop), so the devices keep their
// state from the events themselves: the keys and buttons held now, and the ones that went down
// since the last read (a press released again before the read still reads as down once).
class SdlInputDevices : public InputDevices {
 public:
  uint32_t Create() override {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0x80004005;
    if (!watching_) {
      SDL_AddEventWatch(&SdlInputDevices::Watch, this);
      watching_ = true;
    }
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) dik_[sc] = DikOf(static_cast<SDL_Scancode>(sc));
    return 0;
  }
  bool CreateDevices(void* window) override {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = static_cast<SDL_Window*>(window);
    window_id_ = window_ ? SDL_GetWindowID(window_) : 0;
    State fresh;
    SDL_Window* keyboard = SDL_GetKeyboardFocus();
    SDL_Window* mouse = SDL_GetMouseFocus();
    fresh.keyboard_focus = keyboard && (!window_ || keyboard == window_);
    fresh.pointer_inside = mouse && (!window_ || mouse == window_);
    state_ = fresh;
    return true;
  }
  void Acquire() override {}
  DeviceRead ReadKeyboard(uint8_t keys[256]) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Readable()) return DeviceRead::Failed;
    for (int k = 0; k < 256; ++k)
      keys[k] = TakeRead(&state_.keys_held[k], &state_.keys_latched[k], state_.keys_discarded[k]);
    return DeviceRead::Ok;
  }
  DeviceRead ReadMouse(MouseDeviceState* s) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool readable = Readable();
    // Movement is taken by every read, so none piles up while the window is in the background.
    s->dx = state_.dx;
    s->dy = state_.dy;
    s->wheel = state_.wheel;
    state_.dx = state_.dy = state_.wheel = 0;
    for (int b = 0; b < 4; ++b)
      s->buttons[b] = TakeRead(&state_.buttons_held[b], &state_.buttons_latched[b],
                               state_.buttons_discarded[b]);
    return readable ? DeviceRead::Ok : DeviceRead::Failed;
  }
  void SetRelativeMode(bool on) override { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); }
  bool TakeTypedChar(uint32_t* character) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (typed_.empty()) return false;
    *character = typed_.front();
    typed_.pop_front();
    return true;
  }
  void DiscardHeld() override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int k = 0; k < 256; ++k)
      Discard(&state_.keys_held[k], &state_.keys_latched[k], &state_.keys_discarded[k]);
    for (int b = 0; b < 4; ++b)
      Discard(&state_.buttons_held[b], &state_.buttons_latched[b], &state_.buttons_discarded[b]);
    state_.dx = state_.dy = state_.wheel = 0;
  }
  void DiscardKey(uint8_t code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Discard(&state_.keys_held[code], &state_.keys_latched[code], &state_.keys_discarded[code]);
  }

 private:
  // Presses not read yet: a key that went down twice between two reads (a double click in a
  // slow frame) is reported as a new press in this read and in the next one. More than this
  // many are not kept.
  static constexpr uint8_t kMaxPending = 3;

  struct State {
    bool keys_held[256] = {};
    uint8_t keys_latched[256] = {};  // presses since the last read, not read yet
    bool keys_discarded[256] = {};   // read as up until released
    bool buttons_held[4] = {};
    uint8_t buttons_latched[4] = {};
    bool buttons_discarded[4] = {};
    int dx = 0, dy = 0, wheel = 0;
    bool keyboard_focus = false;  // the window has the keyboard focus
    bool pointer_inside = false;  // the pointer is over the window
  };

  // Input is there while the window has the keyboard focus or the pointer is over it: without a
  // window manager (or with one that hands out no focus) the window may never get the keyboard
  // focus, and a click on it must still act. A press taken from the window's own events is
  // read even when the pointer has left it since.
  bool Readable() const {
    if (state_.keyboard_focus || state_.pointer_inside) return true;
    for (uint8_t b : state_.buttons_latched)
      if (b) return true;
    for (uint8_t k : state_.keys_latched)
      if (k) return true;
    return false;
  }
  // One key's or button's byte in a read: 0x80 while held or when a press is waiting, with
  // kWentDown when a press is taken by this read.
  static uint8_t TakeRead(const bool* held, uint8_t* latched, bool discarded) {
    if (discarded) return 0;
    uint8_t byte = *held ? 0x80 : 0;
    if (*latched) {
      --*latched;
      byte = 0x80 | kWentDown;
    }
    return byte;
  }
  static void Discard(const bool* held, uint8_t* latched, bool* discarded) {
    *latched = 0;
    if (*held) *discarded = true;
  }
  static void Latch(uint8_t* latched) {
    if (*latched < kMaxPending) ++*latched;
  }
  // Whether an event of this window id is ours (id 0: an event without a window, which SDL
  // sends for keys while no window of the process has the keyboard focus).
  bool Ours(uint32_t id, bool allow_none) const {
    if (!window_) return true;
    return id == window_id_ || (allow_none && id == 0);
  }
  static int ButtonIndex(uint8_t button) {
    switch (button) {
      case SDL_BUTTON_LEFT:
        return 0;
      case SDL_BUTTON_RIGHT:
        return 1;
      case SDL_BUTTON_MIDDLE:
        return 2;
      case SDL_BUTTON_X1:
        return 3;
      default:
        return -1;
    }
  }
  void Release(bool* held, bool* discarded) {
    *held = false;
    *discarded = false;
  }
  void LoseKeyboard() {
    for (int k = 0; k < 256; ++k) Release(&state_.keys_held[k], &state_.keys_discarded[k]);
  }

  void OnEvent(const SDL_Event& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (!Ours(e.key.windowID, true)) return;
        const int sc = e.key.keysym.scancode;
        if (sc < 0 || sc >= SDL_NUM_SCANCODES || !dik_[sc]) return;
        const uint8_t k = dik_[sc];
        if (e.type == SDL_KEYDOWN) {
          if (!state_.keys_held[k] && !e.key.repeat) Latch(&state_.keys_latched[k]);
          state_.keys_held[k] = true;
        } else {
          Release(&state_.keys_held[k], &state_.keys_discarded[k]);
        }
        return;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (!Ours(e.button.windowID, false)) return;
        const int b = ButtonIndex(e.button.button);
        state_.pointer_inside = true;
        if (b < 0) return;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          // A press on the menu bar strip or on the bars around the picture in full screen is
          // not the game's.
          if (window_ && !SDL_GetRelativeMouseMode() &&
              !NativePointInClient(window_, e.button.x, e.button.y))
            return;
          if (!state_.buttons_held[b]) Latch(&state_.buttons_latched[b]);
          state_.buttons_held[b] = true;
        } else {
          Release(&state_.buttons_held[b], &state_.buttons_discarded[b]);
        }
        return;
      }
      case SDL_MOUSEMOTION: {
        if (!Ours(e.motion.windowID, false)) return;
        state_.pointer_inside = true;
        state_.dx += e.motion.xrel;
        state_.dy += e.motion.yrel;
        return;
      }
      case SDL_MOUSEWHEEL: {
        if (!Ours(e.wheel.windowID, false)) return;
        const int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        state_.wheel += y * 120;
        return;
      }
      case SDL_WINDOWEVENT: {
        if (!Ours(e.window.windowID, false)) return;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            state_.keyboard_focus = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // SDL releases the keys on the loss of the focus; nothing held stays behind.
            state_.keyboard_focus = false;
            LoseKeyboard();
            break;
          case SDL_WINDOWEVENT_ENTER:
            state_.pointer_inside = true;
            break;
          case SDL_WINDOWEVENT_LEAVE:
            state_.pointer_inside = false;
            break;
          default:
            break;
        }
        return;
      }
      case SDL_TEXTINPUT: {
        std::string cp = Utf8ToCp932(e.text.text);
        for (size_t i = 0; i < cp.size(); ++i) {
          unsigned char c = static_cast<unsigned char>(cp[i]);
          if (IsLeadByte(c) && i + 1 < cp.size()) {
            typed_.push_back((uint32_t{c} << 8) | static_cast<unsigned char>(cp[++i]));
          } else {
            typed_.push_back(c);
          }
          if (typed_.size() > 256) typed_.pop_front();
        }
        return;
      }
      default:
        return;
    }
  }

  // Runs inside SDL's event queueing; never throws.
  static int Watch(void* self_ptr, SDL_Event* e) {
    try {
      static_cast<SdlInputDevices*>(self_ptr)->OnEvent(*e);
    } catch (...) {
    }
    return 1;
  }

  SDL_Window* window_ = nullptr;
  uint32_t window_id_ = 0;
  bool watching_ = false;
  uint8_t dik_[SDL_NUM_SCANCODES] = {};
  std::mutex mutex_;
  State state_;
  std::deque<uint32_t> typed_;
};

std::atomic<InputDevices*> g_devices{nullptr};
std::atomic<uint32_t> g_directx_version{0};
std::atomic<bool> g_directx_override{false};

}  // namespace

uint8_t DirectInputKeyCode(int sdl_scancode) {
  if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
  return DikOf(static_cast<SDL_Scancode>(sdl_scancode));
}

InputDevices* SetInputDevices(InputDevices* devices) {
  return g_devices.exchange(devices);
}

InputDevices& GetInputDevices() {
  if (InputDevices* d = g_devices.load()) return *d;
  static SdlInputDevices real;
  return real;
}

void DiscardHeldInput() {
  GetInputDevices().DiscardHeld();
}

void DiscardKeyInput(uint8_t code) {
  if (code) GetInputDevices().DiscardKey(code);
}

DeviceRead FakeInputDevices::ReadKeyboard(uint8_t out[256]) {
  ++keyboard_reads;
  if (keyboard_result != DeviceRead::Ok) return keyboard_result;
  std::memcpy(out, keys, 256);
  return DeviceRead::Ok;
}

DeviceRead FakeInputDevices::ReadMouse(MouseDeviceState* state) {
  if (mouse_result != DeviceRead::Ok) return mouse_result;
  *state = mouse;
  mouse.dx = mouse.dy = mouse.wheel = 0;
  return DeviceRead::Ok;
}

bool FakeInputDevices::TakeTypedChar(uint32_t* character) {
  if (typed.empty()) return false;
  *character = typed.front();
  typed.pop_front();
  return true;
}

void FakeInputDevices::ReleaseAll() {
  std::memset(keys, 0, sizeof keys);
  std::memset(mouse.buttons, 0, sizeof mouse.buttons);
}

uint32_t DirectXVersion() {
  return g_directx_override.load() ? g_directx_version.load() : 0x800;
}

void SetDirectXVersionForTest(uint32_t version) {
  g_directx_version.store(version);
  g_directx_override.store(true);
}

void ClearDirectXVersionForTest() {
  g_directx_override.store(false);
}

}  // namespace platform
