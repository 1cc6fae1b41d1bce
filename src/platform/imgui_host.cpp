// The dialog layer's host: Dear ImGui started over the main window's SDL renderer, the input
// it is fed, and the window's present overlay that draws the bar and the loops' frames.
//
// The menu bar (menu_bar.cpp) is drawn into the menu bar strip with every present of the
// window (an inert frame: no input reaches it). The bar, a dialog (dialog_view.cpp) and a
// message box (message_box_view.cpp) run nested loops of ImGui frames over the frozen last
// frame (modal_loop.cpp); no game frame runs meanwhile.
//
// Dear ImGui's mouse comes from the window's own events (never the global pointer), its keys
// and buttons are cleared when a loop starts and ends, and a key or button that is down when a
// loop starts is ignored until it is let go, so nothing is left held from one loop to the next.
// In full screen everything is laid out in layer units and scaled to the window's pixels just
// before it is drawn.
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/imgui_host_internal.h"
#include "platform/menu_bar.h"
#include "platform/text.h"
#include "platform/window.h"

namespace platform {
namespace imgui_host {

Host g_host;
std::thread::id g_host_thread;
int g_frames_drawn = 0;
int g_loops_started = 0;
std::function<void(int)> g_frame_hook;
std::map<std::string, ImRect> g_item_rects;
bool g_enter_taken = false;
bool g_box_seen = false;
BoxSeenForTest g_box;

MouseFeed g_mouse;
std::bitset<SDL_NUM_SCANCODES> g_keys_held;
std::bitset<SDL_NUM_SCANCODES> g_keys_blocked;
bool g_alt_alone = false;

namespace {

bool OurWindow(uint32_t window_id) {
  return window_id == 0 || (g_host.sdl && window_id == SDL_GetWindowID(g_host.sdl));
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

}  // namespace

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

namespace {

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

}  // namespace

}  // namespace imgui_host

using namespace imgui_host;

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

}  // namespace platform
