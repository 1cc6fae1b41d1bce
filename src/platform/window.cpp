/*
 * Holds the list of live windows and the queue of posted messages that the functions here share
 * without a lock, so they belong on one thread. CreateWindow gets a window from the current system
 * and sends it its first messages. PostMessage queues, PeekMessage takes from the queue and
 * DispatchMessage calls the window's procedure, while SendMessage calls it at once. The fake
 * system below goes through the same list and queue, with an idle callback in place of native
 * events.
 */
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// The list does not own its windows. Being in it is the test for a live window, and it compares
// addresses only, so a pointer to a deleted window can be checked without being read.
std::vector<Window*> g_windows;  // every live window, oldest first
std::deque<Message> g_queue;     // posted messages, oldest first
WindowSystem* g_system = nullptr;
NativeEventHook g_hook = nullptr;
void* g_hook_user = nullptr;

}  // namespace

// The real backend lives in window_sdl.cpp.
WindowSystem& RealWindowSystem();

WindowSystem* SetWindowSystem(WindowSystem* system) {
  // This may be null, which stands for the real system; passing it back later restores that.
  WindowSystem* previous = g_system;
  g_system = system;
  return previous;
}

static WindowSystem& System() {
  return g_system ? *g_system : RealWindowSystem();
}

void SetNativeEventHook(NativeEventHook hook, void* user) {
  g_hook = hook;
  g_hook_user = user;
}

// Shows a raw event to the hook (used by the real backend).
void CallNativeEventHook(const void* native_event) {
  if (g_hook) g_hook(native_event, g_hook_user);
}

Window::Window(const WindowDesc& desc) : class_name_(desc.class_name), procedure_(desc.procedure) {
  // Registered before WM_CREATE is sent, so FindWindow can already return the window inside that
  // handler.
  g_windows.push_back(this);
}

Window::~Window() {
  g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), this), g_windows.end());
  // Drops the messages still queued for this window; otherwise a new window at the same address
  // could receive them.
  g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                               [this](const Message& m) { return m.window == this; }),
                g_queue.end());
}

// The old procedure is returned so that the new one can pass messages on to it through
// CallWindowProc.
WindowProc Window::SetProcedure(WindowProc procedure) {
  WindowProc previous = procedure_;
  procedure_ = procedure;
  return previous;
}

bool Window::SetProp(const char* name, void* value) {
  if (!name || !*name) return false;
  // Replaces an earlier value without freeing it. A stored null looks the same to GetProp as a
  // missing name.
  props_[name] = value;
  return true;
}

void* Window::GetProp(const char* name) const {
  if (!name) return nullptr;
  auto it = props_.find(name);
  return it == props_.end() ? nullptr : it->second;
}

void* Window::RemoveProp(const char* name) {
  if (!name) return nullptr;
  auto it = props_.find(name);
  if (it == props_.end()) return nullptr;
  void* value = it->second;
  props_.erase(it);
  return value;
}

intptr_t DefWindowProc(Window*, uint32_t, uintptr_t, intptr_t) {
  return 0;
}

intptr_t CallWindowProc(WindowProc procedure, Window* window, uint32_t message, uintptr_t wparam,
                        intptr_t lparam) {
  if (!procedure) return DefWindowProc(window, message, wparam, lparam);
  return procedure(window, message, wparam, lparam);
}

intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!window) return 0;
  // The window is not looked up in the list here, so the caller must pass a live one.
  return CallWindowProc(window->procedure_, window, message, wparam, lparam);
}

// A null window is accepted: PeekMessage still returns the message, and DispatchMessage answers 0
// for it.
void PostMessage(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  g_queue.push_back(Message{window, message, wparam, lparam});
}

Window* CreateWindow(const WindowDesc& desc) {
  std::unique_ptr<Window> window = System().Create(desc);
  if (!window) return nullptr;
  // From here nothing holds the window through a smart pointer; DestroyWindow deletes it.
  Window* w = window.release();
  // This lives on the stack, so a handler may use the pointer in lparam only during WM_CREATE.
  CreateStruct cs{desc.create_param};
  SendMessage(w, WM_CREATE, 0, reinterpret_cast<intptr_t>(&cs));
  SendMessage(w, WM_SIZE, 0, MakeLParam(w->ClientWidth(), w->ClientHeight()));
  return w;
}

void DestroyWindow(Window* window) {
  if (!window) return;
  // Makes a second call for the same window do nothing.
  if (std::find(g_windows.begin(), g_windows.end(), window) == g_windows.end()) return;
  // Both messages go out before the delete, while handlers can still use the whole window and its
  // properties. Anything they post to it is removed by the destructor.
  SendMessage(window, WM_DESTROY, 0, 0);
  SendMessage(window, WM_NCDESTROY, 0, 0);
  delete window;
}

bool IsWindow(const Window* window) {
  return window && std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end();
}

Window* FindWindow(const std::string& class_name) {
  for (Window* w : g_windows)
    if (w->class_name() == class_name) return w;
  return nullptr;
}

bool PeekMessage(Message* message) {
  // Native events are pumped only when nothing is queued, so messages already posted come first.
  // Pumping may fill the queue, hence the second test.
  if (g_queue.empty()) System().PumpEvents();
  if (g_queue.empty()) return false;
  *message = g_queue.front();
  g_queue.pop_front();
  return true;
}

void WaitMessage(uint32_t timeout_ms) {
  // Returns at once when a message is ready, since waiting for native events would delay it.
  if (!g_queue.empty()) return;
  System().WaitEvents(timeout_ms);
}

intptr_t DispatchMessage(const Message& message) {
  if (!message.window) return 0;
  // PeekMessage has already taken this message off the queue, out of reach of the destructor's
  // cleanup, so its window may have been destroyed since.
  if (std::find(g_windows.begin(), g_windows.end(), message.window) == g_windows.end()) return 0;
  return SendMessage(message.window, message.message, message.wparam, message.lparam);
}

// ---- The fake window system ----

FakeWindow::FakeWindow(const WindowDesc& desc)
    : Window(desc),
      target_(desc.client_width, desc.client_height),
      title_(desc.title),
      menu_bar_(desc.menu_bar) {}

bool FakeWindow::CursorClientPosition(int* x, int* y) {
  ++cursor_reads_;
  if (!cursor_known_) return false;
  *x = cursor_x_;
  *y = cursor_y_;
  return true;
}

bool FakeWindow::SetFullScreen(bool full_screen) {
  // A refused switch reports the mode still in force. Leaving full screen is not affected by the
  // failure setting.
  if (full_screen && full_screen_fails_) return full_screen_;
  full_screen_ = full_screen;
  return full_screen_;
}

void FakeWindow::Invalidate() {
  // Repeated calls give a single WM_PAINT until BeginPaint clears the flag. A handler that skips
  // BeginPaint gets no further one from here.
  if (paint_pending_) return;
  paint_pending_ = true;
  PostMessage(this, WM_PAINT, 0, 0);
}

PresentTarget* FakeWindow::GetDC() {
  return get_dc_fails_ ? nullptr : &target_;
}

void FakeWindow::ReleaseDC(PresentTarget* target) {
  if (target) target->Present();
}

PresentTarget* FakeWindow::BeginPaint() {
  paint_pending_ = false;
  return &target_;
}

void FakeWindow::EndPaint(PresentTarget* target) {
  if (target) target->Present();
}

std::unique_ptr<Window> FakeWindowSystem::Create(const WindowDesc& desc) {
  if (create_fails_) return nullptr;
  ++created_;
  return std::make_unique<FakeWindow>(desc);
}

FakeWindow* FakeWindowSystem::last_window() const {
  // Searches from the newest window back and passes over those that are not fakes.
  for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it)
    if (auto* f = dynamic_cast<FakeWindow*>(*it)) return f;
  return nullptr;
}

void FakeWindowSystem::PumpEvents() {
  if (g_queue.empty() && idle_) idle_();
}

void FakeWindowSystem::WaitEvents(uint32_t) {
  ++waits_;
  if (idle_) {
    idle_();
    return;
  }
  // Without an idle callback this wait adds nothing to the queue, so a test stuck in a loop is
  // aborted after more than 100000 empty waits instead of hanging.
  if (g_queue.empty() && ++empty_waits_ > 100000) {
    std::fprintf(stderr, "FakeWindowSystem: waiting for a message that never comes\n");
    std::abort();
  }
}

ScopedFakeWindowSystem::~ScopedFakeWindowSystem() {
  // Windows left over by a test go with the fake system they belong to.
  for (;;) {
    FakeWindow* w = fake_.last_window();
    if (!w) break;
    // The destructor takes the window off the list, so the next search finds another or ends the
    // loop. No WM_DESTROY is sent.
    delete w;
  }
  SetWindowSystem(previous_);
}

}  // namespace platform
