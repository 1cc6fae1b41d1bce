// The game's main window: the small window class hierarchy (Window, DisplayWindow,
// MainWindow), the window class record, and the registered window procedure.
//
// The window procedure hands every message to the MainWindow object stored in the window's
// extra word. MainWindow turns the close button into a confirmation (Yes sets QuitRequested,
// which the frame pump raises as the quit record), keeps AppActive in step with activation,
// paints by asking the window root to render everything, and forwards typed characters to
// input. Menu commands reach it as WM_COMMAND.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window.h"

class DisplayDD;
class MainScreen;

// The main window's platform window (owner of message boxes and dialogs); null before the
// window exists and after it is gone.
extern platform::Window* MainWindowHandle;

// The pieces of the main window's message handling that live in other parts of the engine.
// Input starts out as the real PutTypedChar and ReacquireInput; start-up fills in the paint.
// A null entry is skipped.
struct MainWindowHooks {
  // WM_PAINT: mark the whole window root dirty and render it into `dc`, forced.
  void (*paint)(platform::PresentTarget* dc) = nullptr;
  // WM_CHAR: one typed CP932 byte (PutTypedChar).
  void (*put_typed_char)(uint32_t ch, intptr_t lparam) = nullptr;
  // WM_ACTIVATE and WM_ACTIVATEAPP: take the input devices again (ReacquireInput).
  void (*reacquire_input)() = nullptr;
  // WM_COMMAND ids this file does not know (the menu and its dialogs); true when handled.
  bool (*command)(uint32_t id) = nullptr;
};
MainWindowHooks& GetMainWindowHooks();
MainWindowHooks DefaultMainWindowHooks();

// The module instance (kept for resources and dialogs) and its setter.
extern void* AppInstance;
void SetAppInstance(void* instance);

// The window class record (the fields the platform window can honour, plus what start-up
// fills in for the record it registers).
struct WindowClass {
  std::string class_name;
  uint32_t style = 0;
  platform::WindowProc procedure = nullptr;
  int class_extra = 0;
  int window_extra = 0;
  int icon = 0;                       // icon resource (0: the system's application icon)
  int small_icon = 0;                 // the same for the small icon
  uint32_t background = 0xFFFFFFFFu;  // background brush colour (0xAARRGGBB)
  bool arrow_cursor = true;

  // Size 48, redraw on resize, the registered window procedure, 4 extra window bytes, the
  // application icon, the arrow cursor, a white background, no menu name.
  void Init(const char* name);
};

enum : uint32_t { kClassStyleOwnDC = 0x20, kClassStyleVRedraw = 0x1, kClassStyleHRedraw = 0x2 };

// Registers a class record; false when a class of that name is registered already.
bool RegisterWindowClass(const WindowClass& record);
void UnregisterWindowClass(const std::string& class_name);
const WindowClass* FindWindowClass(const std::string& class_name);

// The registered window procedure: on WM_CREATE it takes the object from the creation
// parameter, stores it in the window's extra word, keeps the handle in the object, calls
// OnCreate and then HandleMessage; every other message goes to the stored object, or to the
// default procedure while none is stored.
intptr_t WindowProc(platform::Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual void OnCreate(const platform::CreateStruct* create) { (void)create; }
  virtual intptr_t HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

  // Creates the window of a registered class with this object as creation parameter: a
  // client area of the rectangle's size (the platform centres it and adds the menu bar strip
  // when `menu` is set). Returns the handle, null on failure.
  platform::Window* Create(uint32_t ex_style, const char* class_name, const char* title,
                           uint32_t style, int left, int top, int right, int bottom,
                           platform::Window* parent, bool menu);

  platform::Window* handle() const { return handle_; }

 private:
  friend intptr_t WindowProc(platform::Window*, uint32_t, uintptr_t, intptr_t);
  platform::Window* handle_ = nullptr;
};

class DisplayWindow : public Window {
 public:
  intptr_t HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  DisplayDD* display = nullptr;  // not owned
  MainScreen* screen = nullptr;  // not owned
  bool active = true;
};

class MainWindow : public DisplayWindow {
 public:
  MainWindow();
  ~MainWindow() override;
  intptr_t HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // Start-up, the game start and shutdown; the exit code (see app/main_run.cpp).
  int Run(const char* command_line, int show);

  WindowClass window_class;
  bool class_registered = false;
};

// Rows of the screen the menu bar covers while it is shown in full screen.
constexpr int kFullScreenMenuBarRows = 20;

// Menu command ids handled here.
enum : uint32_t {
  kCmdExit = 40000,      // 終了(&X): the close confirmation
  kCmdToTitle = 40003,   // タイトルに戻る(&X): MenuRequest 1
  kCmdStepBack = 40012,  // Ctrl+Z: confirmation, then MenuRequest 3
};
