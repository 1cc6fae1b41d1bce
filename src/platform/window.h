// The game's window and its message queue.
//
// A window has a window procedure that receives numbered messages with two arguments, in the
// Win32 shape the engine is written against: close, activate-app, activate, paint, size,
// character, key and mouse messages, commands, create and destroy. The procedure can be
// replaced (subclassing: SetProcedure returns the previous one, CallWindowProc chains to it)
// and named properties can be attached to the window. Drawing reaches the window through its
// present target (present.h), taken with GetDC and given back with ReleaseDC.
//
// The real window is an SDL2 window; tests install the fake window system (FakeWindowSystem),
// whose windows draw into memory and whose queue is fed by the test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/present.h"

namespace platform {

// Message numbers (the values of their Win32 namesakes).
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,      // lParam: MakeLParam(client width, client height)
  WM_ACTIVATE = 0x0006,  // wParam low word: 0 inactive, 1 active, 2 click-active
  WM_PAINT = 0x000F,     // the client area must be drawn again (BeginPaint/EndPaint)
  WM_CLOSE = 0x0010,     // the close button or Alt+F4
  WM_QUIT = 0x0012,
  WM_ACTIVATEAPP = 0x001C,  // wParam: 1 the application became active, 0 it lost activation
  WM_SETCURSOR = 0x0020,    // lParam low word: hit test (HTCLIENT = 1 for the client area)
  WM_NCDESTROY = 0x0082,
  WM_KEYDOWN = 0x0100,  // wParam: virtual key; lParam bit 30: was down; bit 29: Alt held
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,  // wParam: one CP932 byte (a double-byte character comes as two)
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_COMMAND = 0x0111,    // wParam low word: command id
  WM_MOUSEMOVE = 0x0200,  // lParam: MakeLParam(client x, client y); wParam: MK_ bits
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MOUSEWHEEL = 0x020A,  // wParam high word: signed wheel delta, 120 per notch
};

// Key messages of the real window also carry the Shift and Ctrl the key event itself came with
// (the keyboard's state when the message is taken may already be a later one: a chord pressed
// and let go within one frame).
constexpr intptr_t kKeyShiftHeld = intptr_t{1} << 25;
constexpr intptr_t kKeyControlHeld = intptr_t{1} << 26;
constexpr intptr_t kKeyModifiersKnown = intptr_t{1} << 27;

enum : uint32_t { HTCLIENT = 1 };
enum : uint32_t { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8 };

// Virtual key codes of WM_KEYDOWN/WM_KEYUP (letters and digits are their ASCII capitals).
enum : uint32_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,  // Alt
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_F1 = 0x70,
  VK_F10 = 0x79,
  VK_F12 = 0x7B,
};

constexpr intptr_t MakeLParam(int low, int high) {
  return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr uint16_t LoWord(uintptr_t v) {
  return static_cast<uint16_t>(v & 0xFFFF);
}
constexpr uint16_t HiWord(uintptr_t v) {
  return static_cast<uint16_t>((v >> 16) & 0xFFFF);
}
// Signed coordinates of a mouse message.
constexpr int16_t XFromLParam(intptr_t v) {
  return static_cast<int16_t>(LoWord(static_cast<uintptr_t>(v)));
}
constexpr int16_t YFromLParam(intptr_t v) {
  return static_cast<int16_t>(HiWord(static_cast<uintptr_t>(v)));
}

class Window;

using WindowProc = intptr_t (*)(Window* window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

// What WM_CREATE's lParam points to.
struct CreateStruct {
  void* create_param;
};

struct WindowDesc {
  std::string class_name;  // "VELORA03"
  std::string title;       // CP932; shown as UTF-8
  int client_width = 800;
  int client_height = 600;
  bool menu_bar = true;  // a menu bar strip above the client area (windowed mode only)
  bool centred = true;   // centred on the desktop
  WindowProc procedure = nullptr;
  void* create_param = nullptr;  // handed to WM_CREATE in CreateStruct
};

struct Message {
  Window* window = nullptr;
  uint32_t message = WM_NULL;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& class_name() const { return class_name_; }

  // The window procedure. SetProcedure returns the previous one.
  WindowProc Procedure() const { return procedure_; }
  WindowProc SetProcedure(WindowProc procedure);

  // The window's one extra word (the owning object).
  void* UserData() const { return user_data_; }
  void SetUserData(void* data) { user_data_ = data; }

  // Named properties. SetProp fails (false) for an empty name; RemoveProp returns the value.
  bool SetProp(const char* name, void* value);
  void* GetProp(const char* name) const;
  void* RemoveProp(const char* name);

  // The client area (800 x 600 here, also in full screen, where it is letterboxed).
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  // The cursor position in client coordinates (may lie outside the client area), as the
  // window's own mouse events last placed it; false when it is not known (no mouse event has
  // reached the window yet).
  virtual bool CursorClientPosition(int* x, int* y) = 0;
  // Moves the cursor to a client position.
  virtual void SetCursorClientPosition(int x, int y) = 0;

  // The menu bar strip above the client area (windowed mode).
  virtual void SetMenuBarShown(bool shown) = 0;
  virtual bool MenuBarShown() const = 0;
  // Full screen: desktop full screen with the client area letterboxed. Returns the mode now
  // in effect (false: windowed).
  virtual bool SetFullScreen(bool full_screen) = 0;
  virtual bool IsFullScreen() const = 0;

  // Shows or hides the cursor over the client area.
  virtual void SetCursorVisible(bool visible) = 0;
  // Brings the window to the front and gives it the keyboard focus.
  virtual void Activate() = 0;
  // Asks for a WM_PAINT (one is queued at most).
  virtual void Invalidate() = 0;

  // The present target for drawing outside WM_PAINT (null when it cannot be had); ReleaseDC
  // shows what was drawn.
  virtual PresentTarget* GetDC() = 0;
  virtual void ReleaseDC(PresentTarget* target) = 0;
  // The same inside WM_PAINT; BeginPaint also clears the pending paint request.
  virtual PresentTarget* BeginPaint() = 0;
  virtual void EndPaint(PresentTarget* target) = 0;

  // The backend's own handle (SDL_Window*, or null for a fake window), for platform code only.
  virtual void* NativeHandle() const = 0;

 protected:
  explicit Window(const WindowDesc& desc);

 private:
  friend intptr_t SendMessage(Window*, uint32_t, uintptr_t, intptr_t);
  std::string class_name_;
  WindowProc procedure_;
  void* user_data_ = nullptr;
  std::map<std::string, void*> props_;
};

// The default handling of every message (nothing is done; 0).
intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Calls `procedure` (DefWindowProc when null).
intptr_t CallWindowProc(WindowProc procedure, Window* window, uint32_t message, uintptr_t wparam,
                        intptr_t lparam);
// Calls the window's current procedure now.
intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues a message for the window (taken by PeekMessage after the ones already waiting).
void PostMessage(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Creates a window of the installed window system: sends WM_CREATE (lParam: CreateStruct*)
// and, when the window is shown, WM_SIZE. Null when the window cannot be made.
Window* CreateWindow(const WindowDesc& desc);
// Sends WM_DESTROY and WM_NCDESTROY, drops the window's queued messages and deletes it.
void DestroyWindow(Window* window);
// True while the window lives (made by CreateWindow and not yet destroyed).
bool IsWindow(const Window* window);
// The live window of the given class, or null.
Window* FindWindow(const std::string& class_name);

// Takes the next waiting message (the system's events are read first). False when none waits.
bool PeekMessage(Message* message);
// Waits until a message is waiting or `timeout_ms` has passed.
void WaitMessage(uint32_t timeout_ms);
// Sends a taken message to its window's procedure; 0 for a message without a window.
intptr_t DispatchMessage(const Message& message);

// Every raw event of the real backend (an SDL_Event*) is shown to this hook before it is
// turned into messages (input devices, the menu bar drawer). Null removes it.
using NativeEventHook = void (*)(const void* native_event, void* user);
void SetNativeEventHook(NativeEventHook hook, void* user);

// Platform code only (the input devices): whether a point of a native window (an SDL_Window*,
// in window pixels) lies inside the client area of the window it belongs to. True for a
// window that is none of ours.
bool NativePointInClient(const void* native_window, int window_x, int window_y);

// Platform code only (the menu bar drawer): called after the shadow was copied into the
// window and before it is shown, with the SDL_Renderer* and the height of the menu bar strip
// (0 in full screen or without a bar). Null removes it.
void SetPresentOverlay(void (*overlay)(void* native_renderer, void* user, int menu_bar_height),
                       void* user);
// Platform code only (the menu bar drawer), for a window that shows only what changed: the
// overlay drew over the rectangle `left, top, right, bottom` (window pixels) in the present
// that called it; and its drawing changed, so the next present draws it again even where the
// picture did not change.
void NotePresentOverlayArea(void* native_window, int left, int top, int right, int bottom);
void InvalidatePresentOverlay(void* native_window);

// A window system: the real one (SDL2) or the fake one of the tests.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual std::unique_ptr<Window> Create(const WindowDesc& desc) = 0;
  // Turns waiting system events into posted messages.
  virtual void PumpEvents() = 0;
  // Waits for a system event (at most timeout_ms), then pumps it.
  virtual void WaitEvents(uint32_t timeout_ms) = 0;
};

// Installs a window system (null restores the real one). Returns the previous one.
WindowSystem* SetWindowSystem(WindowSystem* system);

// A window of the fake window system: everything is kept in memory; the present target is an
// 800 x 600 memory buffer that tests read.
class FakeWindow : public Window {
 public:
  explicit FakeWindow(const WindowDesc& desc);
  int ClientWidth() const override { return target_.Width(); }
  int ClientHeight() const override { return target_.Height(); }
  bool CursorClientPosition(int* x, int* y) override;
  void SetCursorClientPosition(int x, int y) override { cursor_x_ = x, cursor_y_ = y; }
  void SetMenuBarShown(bool shown) override { menu_bar_ = shown; }
  bool MenuBarShown() const override { return menu_bar_; }
  bool SetFullScreen(bool full_screen) override;
  bool IsFullScreen() const override { return full_screen_; }
  void SetCursorVisible(bool visible) override { cursor_visible_ = visible; }
  void Activate() override { ++activations_; }
  void Invalidate() override;
  PresentTarget* GetDC() override;
  void ReleaseDC(PresentTarget* target) override;
  PresentTarget* BeginPaint() override;
  void EndPaint(PresentTarget* target) override;
  void* NativeHandle() const override { return nullptr; }

  // Test controls and observations.
  PresentTarget& target() { return target_; }
  const std::string& title() const { return title_; }
  void SetCursorKnown(bool known) { cursor_known_ = known; }
  void SetGetDCFails(bool fails) { get_dc_fails_ = fails; }
  void SetFullScreenFails(bool fails) { full_screen_fails_ = fails; }
  bool cursor_visible() const { return cursor_visible_; }
  int activations() const { return activations_; }
  // Number of CursorClientPosition calls.
  int cursor_reads() const { return cursor_reads_; }

 private:
  PresentTarget target_;
  std::string title_;
  int cursor_x_ = 0, cursor_y_ = 0;
  bool cursor_known_ = true;
  bool menu_bar_;
  bool full_screen_ = false;
  bool full_screen_fails_ = false;
  bool cursor_visible_ = true;
  bool get_dc_fails_ = false;
  bool paint_pending_ = false;
  int activations_ = 0;
  int cursor_reads_ = 0;
};

// The fake window system. Tests post messages with PostMessage; when the queue runs dry, the idle
// hook is called (once per PeekMessage/WaitMessage that finds nothing), so a test can feed the next
// messages at the right moment. A WaitMessage that finds nothing and has no idle hook ends the test
// process with a message after 100000 empty waits (a pump that would wait for ever).
class FakeWindowSystem : public WindowSystem {
 public:
  std::unique_ptr<Window> Create(const WindowDesc& desc) override;
  void PumpEvents() override;
  void WaitEvents(uint32_t timeout_ms) override;

  // Called whenever the queue is found empty. May post messages.
  void SetIdleHook(std::function<void()> hook) { idle_ = std::move(hook); }
  // Makes the next Create fail.
  void SetCreateFails(bool fails) { create_fails_ = fails; }
  // The live fake window made last (null when none lives).
  FakeWindow* last_window() const;
  int created_count() const { return created_; }
  int wait_count() const { return waits_; }

 private:
  std::function<void()> idle_;
  bool create_fails_ = false;
  int created_ = 0;
  int waits_ = 0;
  int empty_waits_ = 0;
};

class ScopedFakeWindowSystem {
 public:
  ScopedFakeWindowSystem() : previous_(SetWindowSystem(&fake_)) {}
  ~ScopedFakeWindowSystem();
  FakeWindowSystem& fake() { return fake_; }

 private:
  FakeWindowSystem fake_;
  WindowSystem* previous_;
};

}  // namespace platform
