// The menu bar, the dialog view and the message boxes of the real window system, drawn with
// Dear ImGui over the window's SDL renderer.
//
// The bar is drawn into the menu bar strip with every present of the window (an inert frame:
// no input reaches it). A left click into the strip, or Alt pressed and let go alone, opens an
// entry and runs a nested loop of ImGui frames over the frozen last frame until the menu
// closes; no game frame runs meanwhile, and the chosen command is posted to the window
// afterwards. A dialog and a message box run the same kind of loop; the player's actions found
// while a frame is built are handed to the dialog model after the frame has been shown, so
// that a procedure that opens a message box or another dialog never does so inside a frame.
//
// Every loop is paced: it draws at most 60 frames a second, and only while something happens
// (an event, or the few frames Dear ImGui needs to settle after one); otherwise it sleeps
// waiting for events. Dear ImGui's mouse comes from the window's own events (never the global
// pointer), its keys and buttons are cleared when a loop starts and ends, and a key or button
// that is down when a loop starts is ignored until it is let go, so nothing is left held from
// one loop to the next.
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/dialog.h"
#include "platform/dialog_host.h"
#include "platform/input_devices.h"
#include "platform/menu.h"
#include "platform/menu_bar.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "platform/window.h"

namespace platform {

namespace {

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

Host g_host;
// The thread the host was made on: the only one that may run its loops.
std::thread::id g_host_thread;
int g_frames_drawn = 0;
int g_loops_started = 0;
std::function<void(int)> g_frame_hook;
std::map<std::string, ImRect> g_item_rects;
// Set when an edit box took this frame's Enter itself.
bool g_enter_taken = false;
bool g_box_seen = false;
BoxSeenForTest g_box;

// --- what Dear ImGui is fed ----------------------------------------------------------------

// The mouse as the window's own events report it, in window pixels (what ImGui draws in).
struct MouseFeed {
  bool known = false;
  ImVec2 pos{-FLT_MAX, -FLT_MAX};
  bool held[3] = {};
  bool pressed[3] = {};  // went down since the last frame (a tap is never lost)
  bool blocked[3] = {};  // down when the loop started: ignored until let go
};
MouseFeed g_mouse;
// Keys (SDL scancodes) as the events report them, and the ones ignored until let go.
std::bitset<SDL_NUM_SCANCODES> g_keys_held;
std::bitset<SDL_NUM_SCANCODES> g_keys_blocked;
// Alt pressed alone (nothing else pressed before it is let go) opens the menu bar.
bool g_alt_alone = false;

bool OurWindow(uint32_t window_id) {
  return window_id == 0 || (g_host.sdl && window_id == SDL_GetWindowID(g_host.sdl));
}

// The dialog layer's scale: 1 in a window; in full screen the picture's, so that the bar, the
// dialogs, the boxes and their text cover the same part of the picture as in the window.
// Dear ImGui lays everything out in layer units (window pixels / scale); its draw data is
// scaled to window pixels just before it is drawn, and every pointer position is mapped back.
float LayerScale() {
  Window* w = g_host.window;
  if (!w || !g_host.sdl || !w->IsFullScreen()) return 1.0f;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(g_host.sdl, &ww, &wh);
  const int cw = std::max(1, w->ClientWidth()), ch = std::max(1, w->ClientHeight());
  if (ww <= 0 || wh <= 0) return 1.0f;
  return std::min(static_cast<float>(ww) / cw, static_cast<float>(wh) / ch);
}

// The window's size in layer units.
ImVec2 LayerSize() {
  int w = 800, h = 600;
  if (g_host.sdl) SDL_GetWindowSize(g_host.sdl, &w, &h);
  const float s = LayerScale();
  return ImVec2(static_cast<float>(w) / s, static_cast<float>(h) / s);
}

// An event's position (window pixels: the window scales the game's picture itself in full
// screen) as Dear ImGui takes it, in layer units.
ImVec2 ToLayer(int x, int y) {
  const float s = LayerScale();
  return ImVec2(static_cast<float>(x) / s, static_cast<float>(y) / s);
}

int ButtonIndex(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

// Keeps the mouse and key state up to date from every event of the window (the game's and the
// loops').
void FeedState(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (!OurWindow(e.motion.windowID)) break;
      g_mouse.pos = ToLayer(e.motion.x, e.motion.y);
      g_mouse.known = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!OurWindow(e.button.windowID)) break;
      g_mouse.pos = ToLayer(e.button.x, e.button.y);
      g_mouse.known = true;
      int b = ButtonIndex(e.button.button);
      if (b < 0) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      g_mouse.held[b] = down;
      if (down) g_mouse.pressed[b] = true;
      g_mouse.blocked[b] = false;  // a new press, or the held one let go
      break;
    }
    case SDL_WINDOWEVENT:
      if (!OurWindow(e.window.windowID)) break;
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) g_mouse.known = false;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // What is held now is let go elsewhere; nothing of it may stay down.
        g_keys_held.reset();
        g_keys_blocked.reset();
        for (int b = 0; b < 3; ++b) g_mouse.held[b] = g_mouse.blocked[b] = false;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int sc = e.key.keysym.scancode;
      if (sc <= 0 || sc >= SDL_NUM_SCANCODES) break;
      g_keys_held[static_cast<size_t>(sc)] = e.type == SDL_KEYDOWN;
      break;
    }
    default:
      break;
  }
}

// Clears Dear ImGui's keys, buttons and typed characters; what is down now is ignored until it
// is let go. Called when a loop starts and when it ends.
void ResetImGuiInput() {
  g_keys_blocked = g_keys_held;
  for (int b = 0; b < 3; ++b) {
    g_mouse.blocked[b] = g_mouse.held[b];
    g_mouse.pressed[b] = false;
  }
  g_alt_alone = false;
  if (!g_host.context) return;
  ImGui::SetCurrentContext(g_host.context);
  ImGuiIO& io = ImGui::GetIO();
  for (bool& k : io.KeysDown) k = false;
  for (bool& m : io.MouseDown) m = false;
  io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
  io.MouseWheel = io.MouseWheelH = 0;
  io.InputQueueCharacters.resize(0);
}

std::string U(std::string_view cp932) {
  return Cp932ToUtf8(cp932);
}

std::string FindJapaneseFontFile() {
  const char* known[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                         "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"};
  for (const char* k : known)
    if (FILE* f = std::fopen(k, "rb")) {
      std::fclose(f);
      return k;
    }
  // Asked of a configuration of our own, released at once.
  std::string found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return found;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
  if (pat) {
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      found = reinterpret_cast<const char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
  }
  FcConfigDestroy(config);
  return found;
}

void DestroyTextures() {
  for (auto& [key, t] : g_host.frame_textures)
    if (t.texture) SDL_DestroyTexture(t.texture);
  g_host.frame_textures.clear();
}

void ShutdownImGui() {
  if (!g_host.context) return;
  DestroyTextures();
  g_host.edit_buffers.clear();
  g_host.utf8_cache.clear();
  ImGui::SetCurrentContext(g_host.context);
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(g_host.context);
  g_host.context = nullptr;
}

bool StartImGui() {
  if (g_host.context) return true;
  if (!g_host.sdl || !g_host.renderer) return false;
  IMGUI_CHECKVERSION();
  g_host.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(g_host.context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The game owns the cursor's shape and visibility; the loops show it themselves.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // A caret that does not blink lets an untouched loop sleep.
  io.ConfigInputTextCursorBlink = false;
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0;
  style.FrameRounding = 0;
  style.FramePadding = ImVec2(6, 3);
  style.WindowMinSize = ImVec2(1, 1);  // the bar is exactly the strip's height
  // Open lists and their highlighted rows are opaque: nothing under them shows through.
  for (ImGuiCol col :
       {ImGuiCol_PopupBg, ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) {
    ImVec4& c = style.Colors[col];
    c = ImVec4(c.x * c.w + (1 - c.w), c.y * c.w + (1 - c.w), c.z * c.w + (1 - c.w), 1.0f);
  }
  std::string font = FindJapaneseFontFile();
  ImFont* loaded = nullptr;
  if (!font.empty()) {
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    loaded = io.Fonts->AddFontFromFileTTF(font.c_str(), kFontSize, &cfg,
                                          io.Fonts->GetGlyphRangesJapanese());
  }
  if (!loaded) {
    DebugWrite("menu: no Japanese font found for the menu bar and the dialogs\n");
    io.Fonts->AddFontDefault();
  }
  ImGui_ImplSDL2_InitForSDLRenderer(g_host.sdl);
  ImGui_ImplSDLRenderer_Init(g_host.renderer);
  return true;
}

// A frame's start; `interactive` false keeps every input from it (the bar between loops).
void BeginFrame(bool interactive) {
  ImGui::SetCurrentContext(g_host.context);
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The backend has read the global pointer and SDL's own button state; the window's events
  // decide instead.
  ImGuiIO& io = ImGui::GetIO();
  if (!interactive) {
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    for (bool& d : io.MouseDown) d = false;
  } else {
    io.MousePos = g_mouse.known ? g_mouse.pos : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int b = 0; b < 3; ++b) {
      io.MouseDown[b] = !g_mouse.blocked[b] && (g_mouse.held[b] || g_mouse.pressed[b]);
      g_mouse.pressed[b] = false;
    }
  }
  io.DisplaySize = LayerSize();
  ImGui::NewFrame();
  g_item_rects.clear();
}

void NoteItem(const std::string& key) {
  g_item_rects[key] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

bool BarVisible() {
  Window* w = g_host.window;
  return w && g_host.menu && w->MenuBarShown();
}

float WindowWidth() {
  return LayerSize().x;
}

// --- the modal loop -------------------------------------------------------------------------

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

// In full screen the bar shows while the pointer is at the top of the screen (or while a loop
// the bar or Alt opened runs): when the last loop ends with the pointer elsewhere it hides.
void HideFullScreenBarAwayFromPointer() {
  Window* w = g_host.window;
  if (!w || !IsWindow(w) || !w->IsFullScreen() || !w->MenuBarShown()) return;
  if (g_mouse.known && g_mouse.pos.y >= 0 && g_mouse.pos.y < kBarHeight) return;
  w->SetMenuBarShown(false);
}

// One nested loop: starts and ends with Dear ImGui's input cleared, keeps the window's own
// events for after it, and paces its frames.
class ModalLoop {
 public:
  ModalLoop() : outer_(g_host.in_loop) {
    ++g_loops_started;
    g_host.in_loop = true;
    ResetImGuiInput();
  }
  ~ModalLoop() {
    ResetImGuiInput();
    g_host.in_loop = outer_;
    for (SDL_Event e : kept_) SDL_PushEvent(&e);
    // Nothing the loop took (not even the release of the key that ended it) reaches the game.
    if (!outer_) DiscardHeldInput();
    if (!outer_) HideFullScreenBarAwayFromPointer();
  }
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  // Waits until there is something to draw, at most 60 frames a second, and reads the events.
  LoopEvents Next() {
    LoopEvents ev;
    if (g_frame_hook) g_frame_hook(frame_);
    if (frame_ > 0) {
      for (;;) {
        SDL_PumpEvents();
        bool waiting = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
        if (waiting || owed_ > 0 || g_frame_hook) break;
        SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
      }
      uint32_t since = SDL_GetTicks() - last_frame_;
      if (since < kFrameMs) SDL_Delay(kFrameMs - since);
    }
    Read(&ev);
    ev.quit = QuitSignalReceived();
    if (ev.any) owed_ = kSettleFrames;
    if (owed_ > 0) --owed_;
    last_frame_ = SDL_GetTicks();
    ++frame_;
    return ev;
  }
  int frame() const { return frame_; }
  // Another frame is drawn even when nothing happens (a popup opened, a focus moved).
  void Owe() { owed_ = std::max(owed_, 2); }

 private:
  void Read(LoopEvents* ev) {
    // A key let go in the same batch as its press was held for one frame; now it is up.
    ImGuiIO& io = ImGui::GetIO();
    for (int sc : late_ups_) io.KeysDown[sc] = false;
    late_ups_.clear();
    std::bitset<SDL_NUM_SCANCODES> went_down;
    SDL_Event e;
    bool drop_text = false;
    while (SDL_PollEvent(&e)) {
      ev->any = true;
      if (e.type == SDL_QUIT) continue;  // a quit signal's wake-up: read from its flag below
      if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
            e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          kept_.push_back(e);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ev->focus_lost = true;
        // A close request while a loop runs is not taken (the owner is disabled meanwhile).
      }
      FeedState(e);
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        size_t sc = static_cast<size_t>(e.key.keysym.scancode);
        if (sc < g_keys_blocked.size() && g_keys_blocked[sc]) {
          // Held from before the loop: its repeats and its release are not the loop's.
          if (e.type == SDL_KEYUP || e.key.repeat) {
            if (e.type == SDL_KEYUP) g_keys_blocked[sc] = false;
            drop_text = e.type == SDL_KEYDOWN;
            continue;
          }
          g_keys_blocked[sc] = false;
        }
        if (e.type == SDL_KEYDOWN) {
          ev->keys.push_back({e.key.keysym.sym, e.key.keysym.mod, e.key.repeat != 0});
          if (sc < went_down.size()) went_down[sc] = true;
        } else if (sc < went_down.size() && went_down[sc] && e.key.keysym.sym != SDLK_TAB) {
          // A tap is never lost: ImGui sees the key down in this frame, up in the next.
          late_ups_.push_back(static_cast<int>(sc));
          continue;
        }
      }
      if (e.type == SDL_TEXTINPUT && drop_text) {
        drop_text = false;
        continue;
      }
      drop_text = false;
      if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
        continue;  // fed above
      // Tab moves the dialog's own focus, never ImGui's.
      if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.sym == SDLK_TAB) continue;
      ImGui_ImplSDL2_ProcessEvent(&e);
    }
  }

  bool outer_;
  std::vector<int> late_ups_;
  CursorShown cursor_;
  std::vector<SDL_Event> kept_;
  int frame_ = 0;
  int owed_ = kSettleFrames;
  uint32_t last_frame_ = 0;
};

// --- the menu bar ---------------------------------------------------------------------------

// The keyboard's place in an open menu: the item chosen by the arrows in each open level
// (-1: none yet).
struct MenuKeys {
  bool active = false;    // the menu is worked with the keyboard
  std::vector<int> path;  // selected item per open level (level 0: the entry's popup)
  int levels_open = 1;    // popups open (the entry's and the sub-popups of the path)
  uint32_t chosen = 0;    // a command chosen from the keyboard
  int move_entry = 0;     // -1 / +1: go to the previous / next top-level entry
  bool close = false;     // Esc on the entry's popup
};

bool Selectable(const MenuItem& m) {
  return m.kind != MenuItem::Kind::Separator && m.enabled;
}

// The items of the level shown by the path (level 0 the entry's popup).
const std::vector<MenuItem>* LevelItems(const std::vector<MenuItem>& top,
                                        const std::vector<int>& path, int level) {
  const std::vector<MenuItem>* list = &top;
  for (int l = 0; l < level; ++l) {
    int i = path[static_cast<size_t>(l)];
    if (i < 0 || i >= static_cast<int>(list->size())) return nullptr;
    list = &(*list)[static_cast<size_t>(i)].items;
  }
  return list;
}

int StepItem(const std::vector<MenuItem>& list, int from, int dir) {
  int n = static_cast<int>(list.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((from < 0 ? (dir > 0 ? -1 : 0) : from) + dir * k + n * 4) % n;
    if (Selectable(list[static_cast<size_t>(i)])) return i;
  }
  return from;
}

// The letter after '&' in a menu text (0 when there is none).
char Mnemonic(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    char c = text[i + 1];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return 0;
}

// The keys of an open menu worked with the keyboard.
void MenuKeyboard(const LoopEvents& ev, const std::vector<MenuItem>& top, MenuKeys* k) {
  for (const KeyPress& key : ev.keys) {
    if (k->path.empty()) k->path.push_back(-1);
    int level = static_cast<int>(k->path.size()) - 1;
    const std::vector<MenuItem>* list = LevelItems(top, k->path, level);
    if (!list) return;
    int& sel = k->path.back();
    const MenuItem* item = (sel >= 0 && sel < static_cast<int>(list->size()))
                               ? &(*list)[static_cast<size_t>(sel)]
                               : nullptr;
    k->active = true;
    switch (key.sym) {
      case SDLK_DOWN:
        sel = StepItem(*list, sel, 1);
        break;
      case SDLK_UP:
        sel = StepItem(*list, sel, -1);
        break;
      case SDLK_RIGHT:
        if (item && item->kind == MenuItem::Kind::Popup && item->enabled) {
          k->path.push_back(StepItem(item->items, -1, 1));
        } else {
          k->move_entry = 1;
          return;
        }
        break;
      case SDLK_LEFT:
        if (level > 0) {
          k->path.pop_back();
        } else {
          k->move_entry = -1;
          return;
        }
        break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_SPACE:
        if (key.repeat || !item) break;
        if (item->kind == MenuItem::Kind::Popup && item->enabled)
          k->path.push_back(StepItem(item->items, -1, 1));
        else if (item->kind == MenuItem::Kind::Command && item->enabled)
          k->chosen = item->id;
        break;
      case SDLK_ESCAPE:
        if (key.repeat) break;
        if (level > 0)
          k->path.pop_back();
        else
          k->close = true;
        break;
      default: {
        if (key.repeat || key.sym < SDLK_SPACE || key.sym > SDLK_z) break;
        char c = static_cast<char>(key.sym);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (size_t i = 0; i < list->size(); ++i) {
          const MenuItem& m = (*list)[i];
          if (!Selectable(m) || Mnemonic(m.text) != c) continue;
          if (m.kind == MenuItem::Kind::Command) {
            k->chosen = m.id;
          } else {
            sel = static_cast<int>(i);
            k->path.push_back(StepItem(m.items, -1, 1));
          }
          break;
        }
        break;
      }
    }
    if (k->chosen || k->close) return;
  }
}

// Marks the item the keyboard selected (drawn over it).
void MarkKeyboardItem() {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_HeaderHovered);
  c.w = 0.45f;
  dl->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::GetColorU32(c));
}

// The bar's entries. With `open` >= 0 the popup of that entry is drawn too; returns the
// command chosen (0 none) and sets `open` to the entry open after this frame (-1 closed).
uint32_t DrawBar(bool interactive, int* open, bool* just_opened, MenuKeys* keys) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(WindowWidth(), kBarHeight));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(240, 240, 240, 255));
  ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;
  if (!interactive) flags |= ImGuiWindowFlags_NoInputs;
  uint32_t chosen = 0;
  ImGui::Begin("##velora_menu_bar", nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  g_host.entry_spans.clear();
  const std::vector<MenuItem>& entries = g_host.menu->entries();
  float x = 4;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string label = U(MenuDisplayText(entries[i].text));
    ImVec2 size = ImGui::CalcTextSize(label.c_str());
    float w = size.x + 14;
    ImGui::SetCursorPos(ImVec2(x, 0));
    ImGui::PushID(static_cast<int>(i));
    bool is_open = open && *open == static_cast<int>(i);
    if (ImGui::Selectable(label.c_str(), is_open, ImGuiSelectableFlags_DontClosePopups,
                          ImVec2(size.x + 2, kBarHeight - 2)) &&
        interactive && open) {
      *open = is_open ? -1 : static_cast<int>(i);
      if (*open >= 0) *just_opened = true;
    } else if (interactive && open && *open >= 0 && !is_open &&
               ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup) &&
               ImGui::GetIO().MouseDelta.x != 0) {
      *open = static_cast<int>(i);  // moving along the bar opens the entry under the cursor
      *just_opened = true;
    }
    ImGui::PopID();
    g_host.entry_spans.emplace_back(x, x + w);
    x += w;
  }
  if (open && *open >= 0 && *open < static_cast<int>(entries.size())) {
    int n = *open;
    char id[32];
    std::snprintf(id, sizeof id, "##velora_menu_%d", n);
    if (*just_opened) ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImVec2(g_host.entry_spans[static_cast<size_t>(n)].first, kBarHeight));
    if (ImGui::BeginPopup(id)) {
      std::function<void(const std::vector<MenuItem>&, int)> items =
          [&](const std::vector<MenuItem>& list, int level) {
            int k = 0;
            int marked = -1;
            if (keys && keys->active && level < static_cast<int>(keys->path.size()))
              marked = keys->path[static_cast<size_t>(level)];
            for (const MenuItem& m : list) {
              bool is_marked = k == marked;
              ImGui::PushID(k++);
              std::string text = U(MenuDisplayText(m.text));
              switch (m.kind) {
                case MenuItem::Kind::Separator:
                  ImGui::Separator();
                  break;
                case MenuItem::Kind::Popup: {
                  // The keyboard's path keeps its sub-popups open.
                  bool keep = is_marked && level + 1 < static_cast<int>(keys->path.size());
                  if (keep) ImGui::OpenPopup(text.c_str());
                  // Where the item goes (BeginMenu may leave this window before it returns).
                  ImDrawList* dl = ImGui::GetWindowDrawList();
                  ImVec2 p = ImGui::GetCursorScreenPos();
                  ImVec2 q(p.x + ImGui::GetContentRegionAvail().x,
                           p.y + ImGui::GetTextLineHeight());
                  if (ImGui::BeginMenu(text.c_str(), m.enabled)) {
                    items(m.items, level + 1);
                    ImGui::EndMenu();
                  }
                  if (is_marked) {
                    ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_HeaderHovered);
                    c.w = 0.45f;
                    dl->AddRectFilled(p, q, ImGui::GetColorU32(c));
                  }
                  break;
                }
                case MenuItem::Kind::Command:
                  if (ImGui::MenuItem(text.c_str(), nullptr, m.checked, m.enabled)) chosen = m.id;
                  if (is_marked) MarkKeyboardItem();
                  break;
              }
              ImGui::PopID();
            }
          };
      items(entries[static_cast<size_t>(n)].items, 0);
      ImGui::EndPopup();
    } else if (!*just_opened) {
      *open = -1;  // closed by a click elsewhere
    }
  }
  ImGui::End();
  return chosen;
}

// Shows the frozen last frame again with the loop's draw data over it.
void PresentLoopFrame() {
  ImGui::Render();
  g_host.frame_ready = true;
  InvalidatePresentOverlay(g_host.sdl);
  if (PresentTarget* t = g_host.window->GetDC()) {
    uint32_t first = t->Shadow()[0];
    t->CopyPixels(0, 0, 1, 1, reinterpret_cast<const uint8_t*>(&first), 4);
    g_host.window->ReleaseDC(t);
  }
  g_host.frame_ready = false;
}

// The frame's draw data from layer units to window pixels (once per frame: a frame may be
// drawn again).
int g_scaled_frame = -1;
void ScaleDrawData(ImDrawData* data) {
  const int frame = ImGui::GetFrameCount();
  if (!data || frame == g_scaled_frame) return;
  g_scaled_frame = frame;
  const float s = LayerScale();
  if (s == 1.0f) return;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    ImDrawList* list = data->CmdLists[n];
    for (ImDrawVert& v : list->VtxBuffer) {
      v.pos.x *= s;
      v.pos.y *= s;
    }
    for (ImDrawCmd& c : list->CmdBuffer)
      c.ClipRect = ImVec4(c.ClipRect.x * s, c.ClipRect.y * s, c.ClipRect.z * s, c.ClipRect.w * s);
  }
  data->DisplayPos = ImVec2(data->DisplayPos.x * s, data->DisplayPos.y * s);
  data->DisplaySize = ImVec2(data->DisplaySize.x * s, data->DisplaySize.y * s);
}

void RenderDrawData(SDL_Renderer* renderer) {
  ++g_frames_drawn;
  ImDrawData* data = ImGui::GetDrawData();
  ScaleDrawData(data);
  // The renderer's scale as the backend draws with it (the vertices are scaled by it alone).
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer, &sx, &sy);
  ImGui_ImplSDLRenderer_RenderDrawData(data);
  // Where it drew (every vertex, in window pixels), for a window that shows only what changed.
  if (!data) return;
  float l = FLT_MAX, t = FLT_MAX, r = -FLT_MAX, b = -FLT_MAX;
  for (int n = 0; n < data->CmdListsCount; ++n)
    for (const ImDrawVert& v : data->CmdLists[n]->VtxBuffer) {
      l = std::min(l, v.pos.x), t = std::min(t, v.pos.y);
      r = std::max(r, v.pos.x), b = std::max(b, v.pos.y);
    }
  if (l > r || t > b) return;
  NotePresentOverlayArea(g_host.sdl, static_cast<int>(std::floor(l * sx)) - 1,
                         static_cast<int>(std::floor(t * sy)) - 1,
                         static_cast<int>(std::ceil(r * sx)) + 1,
                         static_cast<int>(std::ceil(b * sy)) + 1);
}

void Overlay(void* native_renderer, void*, int) {
  try {
    if (!g_host.context || native_renderer != g_host.renderer) return;
    ImGui::SetCurrentContext(g_host.context);
    if (g_host.in_loop) {
      if (g_host.frame_ready) RenderDrawData(g_host.renderer);
      return;
    }
    if (!BarVisible()) return;
    BeginFrame(false);
    DrawBar(false, nullptr, nullptr, nullptr);
    ImGui::Render();
    RenderDrawData(g_host.renderer);
  } catch (...) {
  }
}

// The nested loop of an open bar, starting with entry `entry` open; `by_keyboard` selects
// its first item.
void RunMenuLoop(int entry, bool by_keyboard) {
  if (!StartImGui() || !g_host.menu) return;
  uint32_t chosen = 0;
  {
    ModalLoop loop;
    int open = entry;
    bool just_opened = true;
    MenuKeys keys;
    auto first_item = [&](int n) {
      keys.path = {StepItem(g_host.menu->entries()[static_cast<size_t>(n)].items, -1, 1)};
    };
    if (by_keyboard) {
      keys.active = true;
      first_item(open);
    }
    for (;;) {
      LoopEvents ev = loop.Next();
      if (ev.focus_lost || ev.quit) break;
      const std::vector<MenuItem>& entries = g_host.menu->entries();
      int n = static_cast<int>(entries.size());
      if (n == 0) break;
      if (open >= 0 && open < n) MenuKeyboard(ev, entries[static_cast<size_t>(open)].items, &keys);
      if (keys.close || keys.chosen) {
        chosen = keys.chosen;
        break;
      }
      if (keys.move_entry != 0 && open >= 0) {
        open = (open + keys.move_entry + n) % n;
        keys.move_entry = 0;
        just_opened = true;
        first_item(open);
      }
      BeginFrame(true);
      bool opened_now = just_opened;
      uint32_t clicked = DrawBar(true, &open, &just_opened, &keys);
      just_opened = false;
      PresentLoopFrame();
      if (opened_now) loop.Owe();
      if (clicked) {
        chosen = clicked;
        break;
      }
      if (open < 0 && !opened_now) break;
    }
  }
  RedrawMenuBar(g_host.window);
  if (chosen) ChooseMenuCommand(g_host.window, chosen);
}

bool IsAlt(SDL_Keycode k) {
  return k == SDLK_LALT || k == SDLK_RALT;
}

void NativeHook(const void* native_event, void*) {
  try {
    const SDL_Event& e = *static_cast<const SDL_Event*>(native_event);
    FeedState(e);
    // In full screen the bar is hidden until the pointer reaches the top; Alt shows it still.
    if (g_host.in_loop || !g_host.sdl || !g_host.menu) return;
    if (!BarVisible() && !g_host.window->IsFullScreen()) return;
    // Alt pressed and let go with nothing else between opens the bar from the keyboard.
    if (e.type == SDL_KEYDOWN) {
      if (IsAlt(e.key.keysym.sym)) {
        if (!e.key.repeat) g_alt_alone = true;
      } else {
        g_alt_alone = false;
      }
    } else if (e.type == SDL_MOUSEBUTTONDOWN ||
               (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)) {
      g_alt_alone = false;
    } else if (e.type == SDL_KEYUP && IsAlt(e.key.keysym.sym)) {
      bool alone = g_alt_alone;
      g_alt_alone = false;
      if (alone && !g_host.menu->entries().empty()) {
        if (!BarVisible()) g_host.window->SetMenuBarShown(true);
        RunMenuLoop(0, true);
      }
      return;
    }
    if (!BarVisible()) return;
    if (e.type != SDL_MOUSEBUTTONDOWN || e.button.button != SDL_BUTTON_LEFT) return;
    if (e.button.windowID != SDL_GetWindowID(g_host.sdl)) return;
    ImVec2 p = ToLayer(e.button.x, e.button.y);
    if (p.y >= kBarHeight) return;
    for (size_t i = 0; i < g_host.entry_spans.size(); ++i) {
      if (p.x >= g_host.entry_spans[i].first && p.x < g_host.entry_spans[i].second) {
        RunMenuLoop(static_cast<int>(i), false);
        return;
      }
    }
  } catch (...) {
  }
}

// --- dialogs --------------------------------------------------------------------------------

constexpr float kUnitX = 1.5f;  // dialog units to pixels
constexpr float kUnitY = 1.625f;

using Action = std::function<void()>;

// The view's state of the dialog that takes the player's input.
struct DialogView {
  int seen_focus = 0;        // the model's focus as the view last saw it
  int focus_edit = 0;        // an edit box the keyboard focus goes to in this frame
  int scroll_list = 0;       // a list whose selection must be scrolled into view
  bool focus_window = true;  // the dialog's window takes ImGui's focus in this frame
  int active_control = 0;    // the control whose item was active in the last frame
};
DialogView* g_view = nullptr;

const std::string& CachedUtf8(const Dialog* d, int key, const std::string& cp932) {
  std::string& s = g_host.utf8_cache[{d, key}];
  s = U(cp932);
  return s;
}

size_t Cp932Length(std::string_view utf8) {
  return Utf8ToCp932(utf8).size();
}

struct FilterData {
  ImGuiID item;
  size_t limit;
  bool digits;
};

// The CP932 length of the wide characters [from, to) of an edit's text.
size_t WideCp932Length(const ImWchar* text, int from, int to) {
  std::string utf8;
  for (int i = from; i < to; ++i) {
    char c[8] = {};
    ImTextCharToUtf8(c, text[i]);
    utf8 += c;
  }
  return Cp932Length(utf8);
}

int CharFilter(ImGuiInputTextCallbackData* data) {
  auto* f = static_cast<FilterData*>(data->UserData);
  ImWchar c = data->EventChar;
  if (f->digits && (c < '0' || c > '9')) return 1;
  if (f->limit == 0) return 0;
  ImGuiInputTextState* st = ImGui::GetInputTextState(f->item);
  if (!st) return 0;
  // The text as it is being edited; a selection is replaced by what is typed.
  int a = std::min(st->Stb.select_start, st->Stb.select_end);
  int b = std::max(st->Stb.select_start, st->Stb.select_end);
  a = std::clamp(a, 0, st->CurLenW);
  b = std::clamp(b, 0, st->CurLenW);
  size_t now =
      WideCp932Length(st->TextW.Data, 0, st->CurLenW) - WideCp932Length(st->TextW.Data, a, b);
  char utf8[8] = {};
  ImTextCharToUtf8(utf8, c);
  if (now + Cp932Length(utf8) > f->limit) return 1;
  return 0;
}

SDL_Texture* FrameTextureFor(const Dialog* d, const ControlState& c) {
  FrameTexture& t = g_host.frame_textures[{d, c.id}];
  if (t.texture && t.revision == c.revision) return t.texture;
  if (t.texture) SDL_DestroyTexture(t.texture);
  t.texture = SDL_CreateTexture(g_host.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                c.image_width, c.image_height);
  if (t.texture) SDL_UpdateTexture(t.texture, nullptr, c.image.data(), c.image_width * 4);
  t.revision = c.revision;
  return t.texture;
}

void DrawControl(Dialog* d, ControlState& c, bool interactive, std::vector<Action>* actions) {
  if (!c.visible) return;
  ImVec2 origin = ImGui::GetWindowPos();
  ImVec2 content = ImGui::GetWindowContentRegionMin();
  // Whole pixels: a one-pixel line between two pixels would be drawn as two faint ones.
  ImVec2 pos(std::floor(c.x * kUnitX), std::floor(c.y * kUnitY));
  ImVec2 size(std::floor(c.width * kUnitX), std::floor(c.height * kUnitY));
  ImGui::SetCursorPos(ImVec2(content.x + pos.x, content.y + pos.y));
  ImVec2 screen(std::floor(origin.x + content.x + pos.x), std::floor(origin.y + content.y + pos.y));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  int id = c.id;
  ImGui::PushID(static_cast<int>(&c - d->controls().data()));
  ImGui::BeginDisabled(!c.enabled);
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton: {
      const std::string& label = CachedUtf8(d, id * 4, MenuDisplayText(c.text));
      if (ImGui::Button(label.c_str(), size) && interactive)
        actions->push_back([d, id] { d->ClickButton(id); });
      break;
    }
    case ControlKind::RadioButton:
    case ControlKind::CheckBox: {
      const std::string& label = CachedUtf8(d, id * 4, MenuDisplayText(c.text));
      bool v = c.checked;
      // At the template's size: the box fits the control's height, the label stays inside
      // its width (and so inside the group's frame).
      // A label longer than the room beside the box is drawn smaller to fit (down to 3/4),
      // then clipped.
      const float pad = std::max(0.0f, std::floor((size.y - ImGui::GetFontSize()) / 2));
      const float room = size.x - (ImGui::GetFontSize() + 2 * pad) - 4;
      const float wide = ImGui::CalcTextSize(label.c_str(), nullptr, true).x;
      const float fit = wide > room && wide > 0 ? std::max(0.75f, room / wide) : 1.0f;
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad, pad));
      ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(4, 0));
      ImGui::PushClipRect(screen, ImVec2(screen.x + size.x, screen.y + size.y), true);
      if (fit < 1.0f) ImGui::SetWindowFontScale(fit);
      bool clicked = c.kind == ControlKind::RadioButton ? ImGui::RadioButton(label.c_str(), v)
                                                        : ImGui::Checkbox(label.c_str(), &v);
      if (fit < 1.0f) ImGui::SetWindowFontScale(1.0f);
      ImGui::PopClipRect();
      ImGui::PopStyleVar(2);
      if (clicked && interactive) actions->push_back([d, id] { d->ClickButton(id); });
      break;
    }
    case ControlKind::GroupBox: {
      float th = ImGui::GetTextLineHeight();
      dl->AddRect(ImVec2(screen.x, screen.y + th / 2), ImVec2(screen.x + size.x, screen.y + size.y),
                  IM_COL32(160, 160, 160, 255));
      std::string label = U(c.text);
      ImVec2 ts = ImGui::CalcTextSize(label.c_str());
      dl->AddRectFilled(ImVec2(screen.x + 6, screen.y), ImVec2(screen.x + 10 + ts.x, screen.y + th),
                        ImGui::GetColorU32(ImGuiCol_WindowBg));
      dl->AddText(ImVec2(screen.x + 8, screen.y), ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
      break;
    }
    case ControlKind::Label: {
      std::string label = U(MenuDisplayText(c.text));
      if (c.style & kControlSunken)
        dl->AddRect(screen, ImVec2(screen.x + size.x, screen.y + size.y),
                    IM_COL32(128, 128, 128, 255));
      ImVec2 ts = ImGui::CalcTextSize(label.c_str());
      float tx = (c.style & kControlRightAlign) ? screen.x + size.x - ts.x - 2 : screen.x + 2;
      dl->AddText(ImVec2(tx, screen.y + 1), ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
      break;
    }
    case ControlKind::Edit: {
      EditBuffer& b = g_host.edit_buffers[{d, id}];
      ImGuiID item = ImGui::GetID("##edit");
      bool active = ImGui::GetActiveID() == item;
      if (!active && b.synced_cp932 != c.text) {
        std::string u = U(c.text);
        b.utf8.assign(std::max<size_t>(256, u.size() * 2 + 16), '\0');
        std::memcpy(b.utf8.data(), u.data(), u.size());
        b.synced_cp932 = c.text;
      }
      FilterData f{item, c.text_limit, (c.style & kControlNumber) != 0};
      ImGui::SetNextItemWidth(size.x);
      // The focus moved here from the keyboard: the box takes the keys, its text selected.
      if (interactive && g_view && g_view->focus_edit == id) {
        ImGui::SetKeyboardFocusHere();
        g_view->focus_edit = 0;
      }
      bool enter = ImGui::InputText("##edit", b.utf8.data(), b.utf8.size(),
                                    ImGuiInputTextFlags_EnterReturnsTrue |
                                        ImGuiInputTextFlags_CallbackCharFilter |
                                        ImGuiInputTextFlags_AutoSelectAll,
                                    CharFilter, &f);
      if (!interactive) break;
      if (ImGui::IsItemActivated()) {
        actions->push_back([d, id] {
          d->SetFocus(id);
          if (g_view) g_view->seen_focus = d->Focus();  // ImGui has the box already
        });
      }
      if (ImGui::IsItemEdited() || enter) {
        std::string typed = Utf8ToCp932(b.utf8.data());
        b.synced_cp932 = typed;
        actions->push_back([d, id, typed] { d->TypeText(id, typed); });
      }
      if (enter) {
        g_enter_taken = true;
        actions->push_back([d] { d->PressEnter(); });
      }
      break;
    }
    case ControlKind::ListBox: {
      if (ImGui::BeginListBox("##list", size)) {
        for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
          ImGui::PushID(i);
          std::string line = U(c.items[static_cast<size_t>(i)]);
          if (ImGui::Selectable(line.c_str(), c.selection == i,
                                ImGuiSelectableFlags_AllowDoubleClick) &&
              interactive) {
            if (ImGui::IsMouseDoubleClicked(0))
              actions->push_back([d, id, i] { d->DoubleClickListItem(id, i); });
            else
              actions->push_back([d, id, i] { d->SelectListItem(id, i); });
          }
          NoteItem("item:" + std::to_string(id) + ":" + std::to_string(i));
          if (c.selection == i &&
              (ImGui::IsWindowAppearing() || (g_view && g_view->scroll_list == id)))
            ImGui::SetScrollHereY();
          ImGui::PopID();
        }
        ImGui::EndListBox();
      }
      if (g_view && g_view->scroll_list == id) g_view->scroll_list = 0;
      break;
    }
    case ControlKind::ComboBox: {
      std::string preview =
          c.selection >= 0 ? U(c.items[static_cast<size_t>(c.selection)]) : std::string();
      ImGui::SetNextItemWidth(size.x);
      if (ImGui::BeginCombo("##combo", preview.c_str())) {
        for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
          ImGui::PushID(i);
          std::string line = U(c.items[static_cast<size_t>(i)]);
          if (ImGui::Selectable(line.c_str(), c.selection == i) && interactive)
            actions->push_back([d, id, i] { d->SelectListItem(id, i); });
          NoteItem("item:" + std::to_string(id) + ":" + std::to_string(i));
          if (c.selection == i && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      break;
    }
    case ControlKind::Trackbar: {
      int lo = std::min(c.range_min, c.range_max), hi = std::max(c.range_min, c.range_max);
      bool vertical = (c.style & kControlVertical) != 0;
      // A vertical trackbar has its minimum at the top, an ImGui slider at the bottom.
      int v = vertical ? lo + hi - c.position : c.position;
      bool changed =
          vertical ? ImGui::VSliderInt("##track", size, &v, lo, hi, "")
                   : (ImGui::SetNextItemWidth(size.x), ImGui::SliderInt("##track", &v, lo, hi, ""));
      if (!interactive) break;
      int p = vertical ? lo + hi - v : v;
      if (changed) actions->push_back([d, id, p] { d->Scroll(id, TB_THUMBTRACK, p); });
      if (ImGui::IsItemDeactivatedAfterEdit()) {
        actions->push_back([d, id, p] {
          d->Scroll(id, TB_THUMBPOSITION, p);
          d->Scroll(id, TB_ENDTRACK);
        });
      }
      break;
    }
    case ControlKind::UpDown: {
      if (ImGui::ArrowButton("##up", ImGuiDir_Up) && interactive)
        actions->push_back([d, id] { d->Spin(id, 1); });
      ImGui::SameLine(0, 1);
      if (ImGui::ArrowButton("##down", ImGuiDir_Down) && interactive)
        actions->push_back([d, id] { d->Spin(id, -1); });
      break;
    }
    case ControlKind::Frame: {
      ImVec2 end(screen.x + size.x, screen.y + size.y);
      if (!c.image.empty()) {
        if (SDL_Texture* t = FrameTextureFor(d, c))
          dl->AddImage(static_cast<ImTextureID>(t), screen, end);
      } else if (c.painted) {
        uint32_t rgb = c.fill_rgb;
        dl->AddRectFilled(screen, end,
                          IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255));
      }
      dl->AddRect(screen, end,
                  c.black_frame ? IM_COL32(0, 0, 0, 255) : IM_COL32(128, 128, 128, 255));
      break;
    }
  }
  ImGui::EndDisabled();
  ImGui::PopID();
  if (interactive && g_view && id != -1 && ImGui::IsItemActive()) g_view->active_control = id;
  if (id != -1 && c.kind != ControlKind::Label && c.kind != ControlKind::GroupBox) {
    NoteItem("control:" + std::to_string(id));
    // The keyboard focus: a dark frame around the control (an edit box shows its caret).
    if (interactive && d->Focus() == id && c.kind != ControlKind::Edit &&
        c.kind != ControlKind::Frame) {
      ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      dl->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), IM_COL32(0, 0, 0, 255));
    }
  }
}

void DrawDialog(Dialog* d, bool interactive, std::vector<Action>* actions) {
  const DialogTemplate& t = d->tmpl();
  const ImVec2 layer = LayerSize();
  const float ww = layer.x, wh = layer.y;
  int top = (!g_host.window->IsFullScreen() && g_host.window->MenuBarShown()) ? kBarHeight : 0;
  ImVec2 centre(std::floor(ww / 2.0f), std::floor(top + (wh - top) / 2.0f));
  float title_h = ImGui::GetFrameHeight();
  ImVec2 size(std::floor(t.width * kUnitX) + 16, std::floor(t.height * kUnitY + 16 + title_h));
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  if (interactive && g_view && g_view->focus_window) {
    // Only when it opens or comes back from a nested loop: a focus given every frame would
    // close the drop-down lists at once.
    ImGui::SetNextWindowFocus();
    g_view->focus_window = false;
  }
  std::string title = U(d->title()) + "###velora_dialog_" + std::to_string(t.id) + "_" +
                      std::to_string(reinterpret_cast<uintptr_t>(d));
  bool open = true;
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoScrollbar;
  if (!interactive) flags |= ImGuiWindowFlags_NoInputs;
  if (ImGui::Begin(title.c_str(), interactive ? &open : nullptr, flags)) {
    ImGui::BeginDisabled(!interactive);
    for (ControlState& c : d->controls()) DrawControl(d, c, interactive, actions);
    ImGui::EndDisabled();
  }
  ImGui::End();
  if (interactive && !open) actions->push_back([d] { d->PressEscape(); });
}

// --- the dialog's keyboard ------------------------------------------------------------------

bool IsPushButton(ControlKind k) {
  return k == ControlKind::PushButton || k == ControlKind::DefaultButton;
}

// The radio buttons of the group that holds controls[index]: [begin, end).
std::pair<size_t, size_t> RadioGroup(const std::vector<ControlState>& cs, size_t index) {
  size_t begin = index;
  while (begin > 0 && !(cs[begin].style & kControlGroup) &&
         cs[begin - 1].kind == ControlKind::RadioButton)
    --begin;
  size_t end = begin + 1;
  while (end < cs.size() && cs[end].kind == ControlKind::RadioButton &&
         !(cs[end].style & kControlGroup))
    ++end;
  return {begin, end};
}

bool Usable(const ControlState& c) {
  return c.visible && c.enabled && c.id != -1;
}

// Whether Tab stops at controls[index]: every control the player works, a radio group once
// (at its checked button, else at its first usable one).
bool TabStop(const std::vector<ControlState>& cs, size_t index) {
  const ControlState& c = cs[index];
  if (!Usable(c)) return false;
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::CheckBox:
    case ControlKind::Edit:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::Trackbar:
      return true;
    case ControlKind::RadioButton: {
      auto [begin, end] = RadioGroup(cs, index);
      for (size_t i = begin; i < end; ++i)
        if (cs[i].checked && Usable(cs[i])) return i == index;
      for (size_t i = begin; i < end; ++i)
        if (Usable(cs[i])) return i == index;
      return false;
    }
    default:
      return false;
  }
}

int FirstTabStop(Dialog& d) {
  const std::vector<ControlState>& cs = d.controls();
  for (size_t i = 0; i < cs.size(); ++i)
    if (TabStop(cs, i)) return cs[i].id;
  return 0;
}

int NextTabStop(Dialog& d, int dir) {
  const std::vector<ControlState>& cs = d.controls();
  int n = static_cast<int>(cs.size());
  if (n == 0) return 0;
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (cs[static_cast<size_t>(i)].id == d.Focus() && cs[static_cast<size_t>(i)].visible) at = i;
  for (int k = 1; k <= n; ++k) {
    int i = at < 0 ? (dir > 0 ? k - 1 : n - k) : ((at + dir * k) % n + n) % n;
    if (TabStop(cs, static_cast<size_t>(i))) return cs[static_cast<size_t>(i)].id;
  }
  return 0;
}

// One key of the dialog that takes the input, handled on the model as it is when its turn
// comes (after the frame).
void DialogKey(Dialog* d, const KeyPress& k, bool edit_active) {
  ControlState* f = d->Item(d->Focus());
  switch (k.sym) {
    case SDLK_ESCAPE:
      if (!k.repeat) d->PressEscape();
      return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (k.repeat || edit_active) return;  // an edit box takes Enter itself
      if (f && IsPushButton(f->kind))
        d->ClickButton(f->id);
      else
        d->PressEnter();
      return;
    case SDLK_TAB: {
      int next = NextTabStop(*d, (k.mod & KMOD_SHIFT) ? -1 : 1);
      if (next) d->SetFocus(next);
      return;
    }
    case SDLK_SPACE:
      if (edit_active || k.repeat || !f) return;
      if (IsPushButton(f->kind) || f->kind == ControlKind::CheckBox ||
          f->kind == ControlKind::RadioButton)
        d->ClickButton(f->id);
      return;
    default:
      break;
  }
  if (edit_active || !f) return;
  int dir = 0;
  switch (k.sym) {
    case SDLK_UP:
    case SDLK_LEFT:
      dir = -1;
      break;
    case SDLK_DOWN:
    case SDLK_RIGHT:
      dir = 1;
      break;
    default:
      break;
  }
  switch (f->kind) {
    case ControlKind::ListBox:
    case ControlKind::ComboBox: {
      int count = static_cast<int>(f->items.size());
      if (count == 0) return;
      int sel = f->selection;
      if (dir != 0)
        sel = sel < 0 ? 0 : sel + dir;
      else if (k.sym == SDLK_PAGEUP)
        sel -= 10;
      else if (k.sym == SDLK_PAGEDOWN)
        sel += 10;
      else if (k.sym == SDLK_HOME)
        sel = 0;
      else if (k.sym == SDLK_END)
        sel = count - 1;
      else
        return;
      sel = std::clamp(sel, 0, count - 1);
      if (sel == f->selection) return;
      int id = f->id;
      d->SelectListItem(id, sel);
      if (g_view) g_view->scroll_list = id;
      return;
    }
    case ControlKind::Trackbar: {
      struct KeyCode {
        SDL_Keycode key;
        uint16_t code;
      };
      const KeyCode keys[] = {{SDLK_UP, TB_LINEUP},     {SDLK_LEFT, TB_LINEUP},
                              {SDLK_DOWN, TB_LINEDOWN}, {SDLK_RIGHT, TB_LINEDOWN},
                              {SDLK_PAGEUP, TB_PAGEUP}, {SDLK_PAGEDOWN, TB_PAGEDOWN},
                              {SDLK_HOME, TB_TOP},      {SDLK_END, TB_BOTTOM}};
      int id = f->id;
      for (const KeyCode& kc : keys) {
        if (kc.key != k.sym) continue;
        d->Scroll(id, kc.code);
        if (!d->ended()) d->Scroll(id, TB_ENDTRACK);
        return;
      }
      return;
    }
    case ControlKind::RadioButton: {
      if (dir == 0) return;
      std::vector<ControlState>& cs = d->controls();
      size_t index = static_cast<size_t>(f - cs.data());
      auto [begin, end] = RadioGroup(cs, index);
      size_t n = end - begin;
      for (size_t step = 1; step < n; ++step) {
        size_t off = index - begin;
        size_t i = begin + (dir > 0 ? (off + step) % n : (off + n - step) % n);
        if (Usable(cs[i])) {
          d->ClickButton(cs[i].id);
          return;
        }
      }
      return;
    }
    default:
      return;
  }
}

// Keeps Dear ImGui's keyboard focus with the model's: an edit box given the focus takes the
// keys (its text selected), any other control takes them away from an edit box.
// The control the pointer works (a trackbar's grab dragged, a button held) keeps it when the
// press itself gave it the focus.
void SyncFocus(Dialog& d, DialogView& view) {
  const int active = view.active_control;
  view.active_control = 0;  // the frame's drawing notes it again
  int f = d.Focus();
  if (f == view.seen_focus) return;
  view.seen_focus = f;
  const ControlState* c = d.Item(f);
  if (c && c->kind == ControlKind::Edit)
    view.focus_edit = f;
  else if (ImGui::GetActiveID() != 0 && f != active)
    ImGui::ClearActiveID();
}

void ForgetDialog(const Dialog* d) {
  for (auto it = g_host.frame_textures.begin(); it != g_host.frame_textures.end();) {
    if (it->first.first == d) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = g_host.frame_textures.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(g_host.edit_buffers, [d](const auto& kv) { return kv.first.first == d; });
  std::erase_if(g_host.utf8_cache, [d](const auto& kv) { return kv.first.first == d; });
}

// --- message boxes --------------------------------------------------------------------------

void DrawBoxIcon(ImDrawList* dl, ImVec2 p, MessageIcon icon) {
  ImVec2 c(p.x + 16, p.y + 16);
  const ImU32 white = IM_COL32(255, 255, 255, 255);
  const ImU32 black = IM_COL32(0, 0, 0, 255);
  switch (icon) {
    case MessageIcon::Error:
      dl->AddCircleFilled(c, 15.5f, IM_COL32(200, 30, 30, 255), 32);
      dl->AddLine(ImVec2(c.x - 6.5f, c.y - 6.5f), ImVec2(c.x + 6.5f, c.y + 6.5f), white, 3.5f);
      dl->AddLine(ImVec2(c.x + 6.5f, c.y - 6.5f), ImVec2(c.x - 6.5f, c.y + 6.5f), white, 3.5f);
      break;
    case MessageIcon::Warning:
      dl->AddTriangleFilled(ImVec2(c.x, c.y - 15), ImVec2(c.x + 16, c.y + 13),
                            ImVec2(c.x - 16, c.y + 13), IM_COL32(250, 200, 20, 255));
      dl->AddTriangle(ImVec2(c.x, c.y - 15), ImVec2(c.x + 16, c.y + 13), ImVec2(c.x - 16, c.y + 13),
                      IM_COL32(120, 90, 0, 255), 1.0f);
      dl->AddRectFilled(ImVec2(c.x - 1.5f, c.y - 7), ImVec2(c.x + 1.5f, c.y + 4), black);
      dl->AddCircleFilled(ImVec2(c.x, c.y + 8), 2.0f, black);
      break;
    case MessageIcon::Question:
    case MessageIcon::Information: {
      dl->AddCircleFilled(c, 15.5f, IM_COL32(30, 90, 200, 255), 32);
      if (icon == MessageIcon::Information) {
        dl->AddCircleFilled(ImVec2(c.x, c.y - 7.5f), 2.5f, white);
        dl->AddRectFilled(ImVec2(c.x - 2, c.y - 3), ImVec2(c.x + 2, c.y + 9), white);
      } else {
        ImFont* font = ImGui::GetFont();
        ImVec2 ts = font->CalcTextSizeA(24, FLT_MAX, 0, "?");
        dl->AddText(font, 24, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), white, "?");
      }
      break;
    }
    case MessageIcon::None:
      break;
  }
}

// Draws the box; returns the button clicked (0 the first) or -1.
int DrawBox(const std::string& caption, const std::string& text, MessageIcon icon, bool yes_no,
            int focus) {
  constexpr float kPad = 16, kIcon = 32, kButtonW = 88, kButtonH = 24, kGap = 10, kWrap = 520;
  ImVec2 ts = ImGui::CalcTextSize(text.c_str(), nullptr, false, kWrap);
  float icon_w = icon == MessageIcon::None ? 0 : kIcon + 14;
  int buttons = yes_no ? 2 : 1;
  float buttons_w = buttons * kButtonW + (buttons - 1) * kGap;
  float inner_w =
      std::max({icon_w + ts.x, buttons_w, ImGui::CalcTextSize(caption.c_str()).x + 24, 180.0f});
  float content_h = std::max(ts.y, icon == MessageIcon::None ? 0.0f : kIcon);
  float title_h = ImGui::GetFrameHeight();
  ImVec2 size(std::floor(inner_w + 2 * kPad),
              std::floor(title_h + kPad + content_h + kPad + kButtonH + 12));
  const ImVec2 layer = LayerSize();
  const float ww = layer.x, wh = layer.y;
  int top = (!g_host.window->IsFullScreen() && g_host.window->MenuBarShown()) ? kBarHeight : 0;
  ImGui::SetNextWindowPos(ImVec2(std::floor(ww / 2.0f), std::floor(top + (wh - top) / 2.0f)),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::SetNextWindowFocus();
  int clicked = -1;
  std::string title = caption + "###velora_message_box";
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoScrollbar;
  if (ImGui::Begin(title.c_str(), nullptr, flags)) {
    ImVec2 origin = ImGui::GetWindowPos();
    ImVec2 content = ImGui::GetWindowContentRegionMin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float y0 = content.y + kPad - ImGui::GetStyle().WindowPadding.y;
    DrawBoxIcon(dl, ImVec2(std::floor(origin.x + kPad), std::floor(origin.y + y0)), icon);
    float text_y = y0 + (ts.y < kIcon && icon != MessageIcon::None ? (kIcon - ts.y) / 2 : 0);
    ImGui::SetCursorPos(ImVec2(kPad + icon_w, text_y));
    ImGui::PushTextWrapPos(kPad + icon_w + kWrap);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    const char* labels[2] = {"OK", nullptr};
    const char* keys[2] = {"box:ok", nullptr};
    if (yes_no) {
      labels[0] = "はい";
      labels[1] = "いいえ";
      keys[0] = "box:yes";
      keys[1] = "box:no";
    }
    float x = std::floor((size.x - buttons_w) / 2);
    float y = std::floor(size.y - kButtonH - 12);
    for (int i = 0; i < buttons; ++i) {
      ImGui::SetCursorPos(ImVec2(x + i * (kButtonW + kGap), y));
      ImGui::PushID(i);
      if (ImGui::Button(labels[i], ImVec2(kButtonW, kButtonH))) clicked = i;
      ImGui::PopID();
      NoteItem(keys[i]);
      if (i == focus) {
        // The focused button: a dark border, and the focus frame inside it.
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        dl->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), IM_COL32(0, 0, 0, 255));
        dl->AddRect(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3), IM_COL32(60, 60, 60, 255));
      }
    }
  }
  ImGui::End();
  g_box_seen = true;
  g_box.caption = caption;
  g_box.text = text;
  g_box.icon = icon;
  g_box.focus = focus;
  return clicked;
}

std::string BoxText(std::string_view cp932) {
  std::string s = U(cp932);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out.push_back(s[i]);
  return out;
}

}  // namespace

void AttachMenuBar(Window* window, Menu* menu) {
  if (!window) return;
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  if (!menu) {
    if (g_host.window == window) {
      ShutdownImGui();
      SetNativeEventHook(nullptr, nullptr);
      SetPresentOverlay(nullptr, nullptr);
      g_host = Host{};
    }
    return;
  }
  if (!sdl) return;  // a fake window: the model alone
  if (g_host.window && g_host.window != window) AttachMenuBar(g_host.window, nullptr);
  g_host.window = window;
  g_host_thread = std::this_thread::get_id();
  g_host.sdl = sdl;
  g_host.renderer = SDL_GetRenderer(sdl);
  g_host.menu = menu;
  if (!StartImGui()) return;
  SetNativeEventHook(NativeHook, nullptr);
  SetPresentOverlay(Overlay, nullptr);
}

void RedrawMenuBar(Window* window) {
  if (!window || window != g_host.window || g_host.in_loop || !g_host.context) return;
  PresentTarget* t = window->GetDC();
  if (!t) return;
  InvalidatePresentOverlay(g_host.sdl);
  uint32_t first = t->Shadow()[0];
  t->CopyPixels(0, 0, 1, 1, reinterpret_cast<const uint8_t*>(&first), 4);
  window->ReleaseDC(t);
}

int MenuFramesDrawnForTest() {
  return g_frames_drawn;
}

bool OpenMenuBarForTest(Window* window, int entry) {
  if (!window || window != g_host.window || !g_host.context || g_host.in_loop) return false;
  RunMenuLoop(entry, false);
  return true;
}

void SetModalFrameHookForTest(std::function<void(int frame)> hook) {
  g_frame_hook = std::move(hook);
}

bool ItemRectForTest(const std::string& key, float* x, float* y, float* w, float* h) {
  auto it = g_item_rects.find(key);
  if (it == g_item_rects.end()) return false;
  const float s = LayerScale();  // in window pixels
  *x = it->second.Min.x * s;
  *y = it->second.Min.y * s;
  *w = it->second.GetWidth() * s;
  *h = it->second.GetHeight() * s;
  return true;
}

bool LastBoxForTest(BoxSeenForTest* seen) {
  if (!g_box_seen) return false;
  *seen = g_box;
  g_box_seen = false;
  return true;
}

bool ImGuiKeyHeldForTest(int scancode) {
  if (!g_host.context || scancode < 0 || scancode >= 512) return false;
  ImGui::SetCurrentContext(g_host.context);
  return ImGui::GetIO().KeysDown[scancode];
}

bool ImGuiMouseHeldForTest(int button) {
  if (!g_host.context || button < 0 || button >= 3) return false;
  ImGui::SetCurrentContext(g_host.context);
  return ImGui::GetIO().MouseDown[button];
}

bool RunDialogView(Dialog& dialog) {
  if (!g_host.window || !IsWindow(g_host.window) || !g_host.context) return false;
  if (std::this_thread::get_id() != g_host_thread) return false;
  DialogView view;
  DialogView* outer_view = g_view;
  {
    ModalLoop loop;
    g_view = &view;
    // A dialog opens with the focus on its first control, unless its procedure chose one.
    if (dialog.Focus() == 0) {
      if (int first = FirstTabStop(dialog)) dialog.SetFocus(first);
    }
    while (!dialog.ended()) {
      LoopEvents ev = loop.Next();
      if (ev.quit && !dialog.ended()) dialog.PressEscape();
      if (dialog.ended()) break;
      std::vector<Action> actions;
      g_enter_taken = false;
      BeginFrame(true);
      SyncFocus(dialog, view);
      if (BarVisible()) DrawBar(false, nullptr, nullptr, nullptr);
      for (Dialog* d : OpenDialogs()) {
        g_view = d == &dialog ? &view : nullptr;
        DrawDialog(d, d == &dialog, &actions);
      }
      g_view = &view;
      bool edit_active = ImGui::GetIO().WantTextInput || g_enter_taken;
      // An open drop-down list takes Esc and Enter itself: they close it (the arrows have
      // moved its selection already).
      bool popup_open =
          ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
      for (const KeyPress& k : ev.keys) {
        Dialog* d = &dialog;
        bool closes = k.sym == SDLK_ESCAPE || k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
        if (popup_open && closes) {
          if (!k.repeat) actions.push_back([] { ImGui::ClosePopupToLevel(0, true); });
          popup_open = false;
          continue;
        }
        actions.push_back([d, k, edit_active] { DialogKey(d, k, edit_active); });
      }
      PresentLoopFrame();
      int loops = g_loops_started;
      for (Action& a : actions) {
        if (dialog.ended()) break;
        a();
      }
      if (g_loops_started != loops) {
        // Back from a box or another dialog: the window and its focused control take the
        // keys again.
        view.focus_window = true;
        view.seen_focus = 0;
      }
      if (!actions.empty() || view.focus_edit || view.scroll_list) loop.Owe();
    }
  }
  g_view = outer_view;
  ForgetDialog(&dialog);
  if (!g_host.in_loop) RedrawMenuBar(g_host.window);
  return true;
}

bool RunMessageBoxView(const MessageBoxRequest& request, MessageAnswer* answer) {
  if (!g_host.window || !IsWindow(g_host.window) || !g_host.context) return false;
  if (std::this_thread::get_id() != g_host_thread) return false;
  std::string caption = U(request.caption);
  std::string text = BoxText(request.text);
  bool yes_no = request.buttons == MessageButtons::YesNo;
  int focus = yes_no && request.default_button == 1 ? 1 : 0;
  int result = -1;
  {
    ModalLoop loop;
    while (result < 0) {
      LoopEvents ev = loop.Next();
      if (ev.quit) {
        result = yes_no ? 1 : 0;
        break;
      }
      for (const KeyPress& k : ev.keys) {
        switch (k.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_SPACE:
            if (!k.repeat) result = focus;
            break;
          case SDLK_ESCAPE:
            if (!k.repeat) result = yes_no ? 1 : 0;
            break;
          case SDLK_TAB:
          case SDLK_LEFT:
          case SDLK_RIGHT:
          case SDLK_UP:
          case SDLK_DOWN:
            if (yes_no) focus = 1 - focus;
            break;
          case SDLK_y:
            if (yes_no && !k.repeat) result = 0;
            break;
          case SDLK_n:
            if (yes_no && !k.repeat) result = 1;
            break;
          default:
            break;
        }
        if (result >= 0) break;
      }
      if (result >= 0) break;
      BeginFrame(true);
      if (BarVisible()) DrawBar(false, nullptr, nullptr, nullptr);
      for (Dialog* d : OpenDialogs()) DrawDialog(d, false, nullptr);
      int clicked = DrawBox(caption, text, request.icon, yes_no, focus);
      PresentLoopFrame();
      if (clicked >= 0) result = clicked;
    }
  }
  if (!g_host.in_loop) RedrawMenuBar(g_host.window);
  if (!yes_no)
    *answer = MessageAnswer::Ok;
  else
    *answer = result == 0 ? MessageAnswer::Yes : MessageAnswer::No;
  return true;
}

}  // namespace platform
