// What the files of the dialog layer (Dear ImGui over the main window's SDL renderer) share:
// the host's state, the input fed to Dear ImGui, the modal loop, and the pieces of the menu
// bar, the dialog view and the message box view that the others call. Platform code only.
#pragma once

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <bitset>
#include <cfloat>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/imgui_host_test.h"
#include "platform/message_box.h"

namespace platform {

class Dialog;
class Menu;
class Window;

namespace imgui_host {

constexpr int kBarHeight = 20;
constexpr float kFontSize = 14.0f;
constexpr uint32_t kFrameMs = 17;  // at most 60 frames a second
constexpr int kSettleFrames = 3;   // frames drawn after an event, for ImGui to settle
constexpr int kIdleWaitMs = 1000;

struct FrameTexture {
  SDL_Texture* texture = nullptr;
  uint64_t revision = 0;
  int width = 0, height = 0;
};

struct EditBuffer {
  std::string synced_cp932;  // the model text the buffer was last filled from
  std::vector<char> utf8 = std::vector<char>(256, '\0');
};

struct Host {
  Window* window = nullptr;
  SDL_Window* sdl = nullptr;
  SDL_Renderer* renderer = nullptr;
  Menu* menu = nullptr;
  ImGuiContext* context = nullptr;
  bool in_loop = false;      // a menu, dialog or box loop runs
  bool frame_ready = false;  // draw data of the loop waits for the overlay
  // Where the top-level entries were drawn (x from, x to), for the click that opens the bar.
  std::vector<std::pair<float, float>> entry_spans;
  std::map<std::pair<const Dialog*, int>, FrameTexture> frame_textures;
  std::map<std::pair<const Dialog*, int>, EditBuffer> edit_buffers;
  std::map<std::pair<const Dialog*, int>, std::string> utf8_cache;
};

extern Host g_host;
// The thread the host was made on: the only one that may run its loops.
extern std::thread::id g_host_thread;
extern int g_frames_drawn;
extern int g_loops_started;
extern std::function<void(int)> g_frame_hook;
extern std::map<std::string, ImRect> g_item_rects;
// Set when an edit box took this frame's Enter itself.
extern bool g_enter_taken;
extern bool g_box_seen;
extern BoxSeenForTest g_box;

// --- what Dear ImGui is fed (imgui_host.cpp) -----------------------------------------------

// The mouse as the window's own events report it, in window pixels (what ImGui draws in).
struct MouseFeed {
  bool known = false;
  ImVec2 pos{-FLT_MAX, -FLT_MAX};
  bool held[3] = {};
  bool pressed[3] = {};  // went down since the last frame (a tap is never lost)
  bool blocked[3] = {};  // down when the loop started: ignored until let go
};
extern MouseFeed g_mouse;
// Keys (SDL scancodes) as the events report them, and the ones ignored until let go.
extern std::bitset<SDL_NUM_SCANCODES> g_keys_held;
extern std::bitset<SDL_NUM_SCANCODES> g_keys_blocked;
// Alt pressed alone (nothing else pressed before it is let go) opens the menu bar.
extern bool g_alt_alone;

// The dialog layer's scale: 1 in a window; in full screen the picture's.
float LayerScale();
// The window's size in layer units.
ImVec2 LayerSize();
// An event's position (window pixels) in layer units.
ImVec2 ToLayer(int x, int y);
// Keeps the mouse and key state up to date from every event of the window.
void FeedState(const SDL_Event& e);
// Clears Dear ImGui's keys, buttons and typed characters; what is down now is ignored until
// it is let go.
void ResetImGuiInput();
std::string U(std::string_view cp932);
bool StartImGui();
void ShutdownImGui();
// A frame's start; `interactive` false keeps every input from it (the bar between loops).
void BeginFrame(bool interactive);
// Notes where the last item was drawn, for ItemRectForTest.
void NoteItem(const std::string& key);
bool BarVisible();
float WindowWidth();
// Shows the frozen last frame again with the loop's draw data over it.
void PresentLoopFrame();

// --- the modal loop (modal_loop.cpp) -------------------------------------------------------

struct KeyPress {
  SDL_Keycode sym = 0;
  uint16_t mod = 0;
  bool repeat = false;
};

// What a loop's frame found in the events since the last frame.
struct LoopEvents {
  std::vector<KeyPress> keys;  // key presses that were not held from before the loop
  bool focus_lost = false;
  bool any = false;
  bool quit = false;  // a quit signal arrived: the loop ends as if cancelled
  bool Pressed(SDL_Keycode sym, bool allow_repeat = false) const {
    for (const KeyPress& k : keys)
      if (k.sym == sym && (allow_repeat || !k.repeat)) return true;
    return false;
  }
};

// Shows the cursor while a loop runs and gives it back its state afterwards.
class CursorShown {
 public:
  CursorShown() : was_(SDL_ShowCursor(SDL_QUERY)) { SDL_ShowCursor(SDL_ENABLE); }
  ~CursorShown() { SDL_ShowCursor(was_); }

 private:
  int was_;
};

// One nested loop: starts and ends with Dear ImGui's input cleared, keeps the window's own
// events for after it, and paces its frames.
class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  // Waits until there is something to draw, at most 60 frames a second, and reads the events.
  LoopEvents Next();
  int frame() const { return frame_; }
  // Another frame is drawn even when nothing happens (a popup opened, a focus moved).
  void Owe() { owed_ = std::max(owed_, 2); }

 private:
  void Read(LoopEvents* ev);

  bool outer_;
  std::vector<int> late_ups_;
  CursorShown cursor_;
  std::vector<SDL_Event> kept_;
  int frame_ = 0;
  int owed_ = kSettleFrames;
  uint32_t last_frame_ = 0;
};

// --- the menu bar (menu_bar.cpp) -----------------------------------------------------------

struct MenuKeys;
// The bar's entries. With `open` >= 0 the popup of that entry is drawn too; returns the
// command chosen (0 none) and sets `open` to the entry open after this frame (-1 closed).
uint32_t DrawBar(bool interactive, int* open, bool* just_opened, MenuKeys* keys);
// The nested loop of an open bar, starting with entry `entry` open; `by_keyboard` selects
// its first item.
void RunMenuLoop(int entry, bool by_keyboard);
// The window's native event hook: feeds the input state and opens the bar.
void NativeHook(const void* native_event, void*);

// --- the dialog view (dialog_view.cpp, dialog_keys.cpp) ------------------------------------

using Action = std::function<void()>;

// The view's state of the dialog that takes the player's input.
struct DialogView {
  int seen_focus = 0;        // the model's focus as the view last saw it
  int focus_edit = 0;        // an edit box the keyboard focus goes to in this frame
  int scroll_list = 0;       // a list whose selection must be scrolled into view
  bool focus_window = true;  // the dialog's window takes ImGui's focus in this frame
  int active_control = 0;    // the control whose item was active in the last frame
};
extern DialogView* g_view;

void DrawDialog(Dialog* d, bool interactive, std::vector<Action>* actions);
int FirstTabStop(Dialog& d);
// One key of the dialog that takes the input, handled on the model as it is when its turn
// comes (after the frame).
void DialogKey(Dialog* d, const KeyPress& k, bool edit_active);
// Keeps Dear ImGui's keyboard focus with the model's.
void SyncFocus(Dialog& d, DialogView& view);

// --- the message box view (message_box_view.cpp) -------------------------------------------

// Draws the box; returns the button clicked (0 the first) or -1.
int DrawBox(const std::string& caption, const std::string& text, MessageIcon icon, bool yes_no,
            int focus);
// A box's UTF-8 text from its CP932 text, its line ends as single newlines.
std::string BoxText(std::string_view cp932);
// A box's buttons (OK, or はい and いいえ) in a row from `at` (window coordinates), `focus`
// (0 the first) framed; `keys` (or null) names them for ItemRectForTest. The one clicked or -1.
int DrawBoxButtons(bool yes_no, int focus, ImVec2 at, ImVec2 button, float gap,
                   const char* const* keys);

}  // namespace imgui_host
}  // namespace platform
