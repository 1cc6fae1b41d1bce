/*
 * Keeps the registered window classes, creates platform windows from them and routes their
 * messages. WindowProc ties a window to its object on WM_CREATE; after that a message enters at
 * the object's own HandleMessage and falls from MainWindow through DisplayWindow and Window to the
 * default procedure unless one of them answers it. A class has to be registered before
 * Window::Create can use it. Input, painting and further menu commands are reached through the
 * shared hooks, while the player's wish to quit or to move in the story is only recorded in
 * QuitRequested and MenuRequest.
 */
#include "frame/main_window.h"

#include <map>

#include "core/input.h"
#include "dxdraw/dxdraw.h"
#include "frame/pump.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/text.h"

platform::Window* MainWindowHandle = nullptr;

void* AppInstance = nullptr;

void SetAppInstance(void* instance) {
  // The common controls need no start here: the dialogs are drawn by the engine itself.
  AppInstance = instance;
}

namespace {
// Only the two input hooks are set here; paint and command stay null until they are filled in
// through GetMainWindowHooks.
MainWindowHooks MakeDefaultHooks() {
  MainWindowHooks h;
  h.put_typed_char = [](uint32_t c, intptr_t lparam) {
    PutTypedChar(c, static_cast<uint32_t>(lparam));
  };
  h.reacquire_input = [] { ReacquireInput(); };
  return h;
}
MainWindowHooks g_hooks = MakeDefaultHooks();
std::map<std::string, WindowClass> g_classes;
}  // namespace

MainWindowHooks& GetMainWindowHooks() {
  return g_hooks;
}

void WindowClass::Init(const char* name) {
  class_name = name ? name : "";
  style = kClassStyleHRedraw | kClassStyleVRedraw;
  procedure = ::WindowProc;
  class_extra = 0;
  window_extra = 4;
  icon = 0;
  small_icon = 0;
  background = 0xFFFFFFFFu;
  arrow_cursor = true;
}

bool RegisterWindowClass(const WindowClass& record) {
  // A record already stored under the name is kept unchanged, and the result is then false.
  return g_classes.emplace(record.class_name, record).second;
}

void UnregisterWindowClass(const std::string& class_name) {
  g_classes.erase(class_name);
}

// The returned pointer refers to the record inside the map. It stays valid while other classes
// come and go, until this name is unregistered.
const WindowClass* FindWindowClass(const std::string& class_name) {
  auto it = g_classes.find(class_name);
  return it == g_classes.end() ? nullptr : &it->second;
}

intptr_t WindowProc(platform::Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == platform::WM_CREATE) {
    auto* cs = reinterpret_cast<const platform::CreateStruct*>(lparam);
    auto* object = cs ? static_cast<Window*>(cs->create_param) : nullptr;
    if (!object) return platform::DefWindowProc(window, message, wparam, lparam);
    // Both links must be in place before OnCreate runs: messages arriving meanwhile find the
    // object through the user data, and the object's default handling uses handle_.
    window->SetUserData(object);
    object->handle_ = window;
    object->OnCreate(cs);
    return object->HandleMessage(message, wparam, lparam);
  }
  auto* object = static_cast<Window*>(window->UserData());
  if (!object) return platform::DefWindowProc(window, message, wparam, lparam);
  return object->HandleMessage(message, wparam, lparam);
}

Window::~Window() {
  // If the platform has already destroyed the window, only the stale handle is dropped.
  if (handle_) {
    platform::Window* w = handle_;
    handle_ = nullptr;
    // The object is going: the window's last messages take the default handling.
    if (platform::IsWindow(w)) {
      w->SetUserData(nullptr);
      // The global handle and the message box owner are cleared first, so neither is left pointing
      // at a destroyed window.
      if (MainWindowHandle == w) {
        MainWindowHandle = nullptr;
        platform::SetMessageBoxOwnerWindow(nullptr);
      }
      platform::SetWindowMenu(w, nullptr);  // the bar's drawer goes before the window
      platform::DestroyWindow(w);
    }
  }
}

intptr_t Window::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return platform::DefWindowProc(handle_, message, wparam, lparam);
}

// Both style arguments and the parent are ignored. The rectangle gives only a size, since the
// window is centred: 0, 0, 640, 480 asks for a client area of 640 by 480. A class that is not
// registered returns null.
platform::Window* Window::Create(uint32_t, const char* class_name, const char* title, uint32_t,
                                 int left, int top, int right, int bottom, platform::Window*,
                                 bool menu) {
  const WindowClass* record = FindWindowClass(class_name ? class_name : "");
  if (!record) return nullptr;
  platform::WindowDesc desc;
  desc.class_name = record->class_name;
  desc.title = title ? title : "";
  desc.client_width = right - left;
  desc.client_height = bottom - top;
  desc.menu_bar = menu;
  desc.centred = true;
  desc.procedure = record->procedure;
  // Passed as a Window pointer, the type WindowProc casts it back to.
  desc.create_param = this;
  platform::Window* w = platform::CreateWindow(desc);
  if (w && !handle_) handle_ = w;  // a procedure without an object keeps the handle here
  return w;
}

intptr_t DisplayWindow::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case platform::WM_ACTIVATE:
      // The low word is 1 for plain activation and 2 for activation by a mouse click; 0 means the
      // window is being deactivated.
      if (platform::LoWord(wparam) == 1 || platform::LoWord(wparam) == 2) {
        if (g_hooks.reacquire_input) g_hooks.reacquire_input();
      }
      return 0;
    case platform::WM_ACTIVATEAPP:
      // Set before anything else, as MainWindow copies it to AppActive once this handler returns.
      active = wparam != 0;
      // The display restores its lost surfaces when the game becomes active again.
      if (display) display->OnActivateApp(active, g_hooks.reacquire_input);
      if (g_hooks.reacquire_input) g_hooks.reacquire_input();
      return 0;
    case platform::WM_PAINT:
      if (display) display->RestorePrimary();
      return Window::HandleMessage(message, wparam, lparam);
    case platform::WM_MOUSEMOVE: {
      // Full screen with a menu: the top two rows show the bar, leaving it hides it again (the
      // bar covers the top of the screen, so moves over it keep it).
      platform::Window* w = handle();
      if (!w || !w->IsFullScreen() || !platform::GetWindowMenu(w))
        return Window::HandleMessage(message, wparam, lparam);
      int y = platform::YFromLParam(lparam);
      bool shown = w->MenuBarShown();
      // While hidden, the bar appears at row 0 or 1; once shown, it stays through row 19 and goes
      // at row 20. The gap between the two limits keeps it from flickering as the pointer moves
      // down onto it.
      if (!shown && (y == 0 || y == 1)) {
        w->SetMenuBarShown(true);
      } else if (shown && y >= kFullScreenMenuBarRows) {
        w->SetMenuBarShown(false);
      } else {
        return Window::HandleMessage(message, wparam, lparam);
      }
      // Reached only when the bar has just been shown or hidden; other moves have already gone to
      // the default handling.
      platform::DrawMenuBar(w);
      return 0;
    }
    default:
      return Window::HandleMessage(message, wparam, lparam);
  }
}

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() {
  // The class record goes with the object; the window itself goes in ~Window.
  if (class_registered) UnregisterWindowClass(window_class.class_name);
}

intptr_t MainWindow::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case platform::WM_PAINT: {
      platform::PresentTarget* dc = handle()->BeginPaint();
      if (g_hooks.paint && dc) g_hooks.paint(dc);
      // Called even when nothing was painted, so that each BeginPaint has its EndPaint.
      handle()->EndPaint(dc);
      return 0;
    }
    case platform::WM_CLOSE: {
      platform::MessageBoxRequest r;
      r.text = platform::Sjis("終了してもよろしいですか？");
      r.caption = platform::Sjis("終了");
      r.buttons = platform::MessageButtons::YesNo;
      r.default_button = 1;
      r.owned = true;
      r.icon = platform::MessageIcon::Question;
      // Yes only sets the flag. The message is not passed on for default handling, so the window
      // remains open whatever the answer.
      if (platform::ShowMessageBox(r) == platform::MessageAnswer::Yes) QuitRequested = true;
      return 0;
    }
    case platform::WM_ACTIVATEAPP:
      // The base class has to run first, because it updates the value copied on the next line.
      DisplayWindow::HandleMessage(message, wparam, lparam);
      AppActive = active;
      return 0;
    case platform::WM_CHAR:
      if (g_hooks.put_typed_char) g_hooks.put_typed_char(static_cast<uint32_t>(wparam), lparam);
      return 0;
    case platform::WM_COMMAND: {
      uint32_t id = platform::LoWord(wparam);
      switch (id) {
        case kCmdExit:
          // Goes through WM_CLOSE so that the menu command asks the same question as the close
          // button.
          platform::SendMessage(handle(), platform::WM_CLOSE, 0, 0);
          return 0;
        case kCmdToTitle:
          // Recorded without a question, unlike the step back below, which sets its request only
          // after a Yes.
          MenuRequest = 1;
          return 0;
        case kCmdStepBack: {
          platform::MessageBoxRequest r;
          r.text = platform::Sjis("シナリオを少し戻ります。よろしいですか？");
          r.caption = platform::Sjis("確認");
          r.buttons = platform::MessageButtons::YesNo;
          r.owned = true;
          if (platform::ShowMessageBox(r) == platform::MessageAnswer::Yes) MenuRequest = 3;
          return 0;
        }
        default:
          // An id that the hook does not handle, or any unknown id while no hook is set, goes on
          // to the default handling.
          if (g_hooks.command && g_hooks.command(id)) return 0;
          return DisplayWindow::HandleMessage(message, wparam, lparam);
      }
    }
    default:
      return DisplayWindow::HandleMessage(message, wparam, lparam);
  }
}
