// The menu bar and the dialog view of the real window system, drawn with Dear ImGui over the
// window's SDL renderer.
//
// The bar is drawn into the menu bar strip with every present of the window (an inert frame:
// no input reaches it). A left click into the strip opens the entry under the cursor and runs
// a nested loop of ImGui frames over the frozen last frame until the menu closes; no game
// frame runs meanwhile, and the chosen command is posted to the window afterwards. A dialog
// runs the same kind of loop; the player's actions found while a frame is built are handed to
// the dialog model after the frame has been shown, so that a procedure that opens a message
// box or another dialog never does so inside a frame.
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/dialog.h"
#include "platform/dialog_host.h"
#include "platform/menu.h"
#include "platform/menu_bar.h"
#include "platform/text.h"
#include "platform/window.h"

namespace platform {

namespace {

constexpr int kBarHeight = 20;
constexpr float kFontSize = 14.0f;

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
  bool in_loop = false;      // a menu or dialog loop runs
  bool frame_ready = false;  // draw data of the loop waits for the overlay
  // Where the top-level entries were drawn (x from, x to), for the click that opens the bar.
  std::vector<std::pair<float, float>> entry_spans;
  std::map<std::pair<const Dialog*, int>, FrameTexture> frame_textures;
  std::map<std::pair<const Dialog*, int>, EditBuffer> edit_buffers;
  std::map<std::pair<const Dialog*, int>, std::string> utf8_cache;
};

Host g_host;
int g_frames_drawn = 0;
// Set while the press that opened the bar is still held: the bar ignores the button until it
// has been let go, so the opening press does not close the menu again.
bool g_opening_press = false;
// Set when an edit box took this frame's Enter itself.
bool g_enter_taken = false;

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
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0;
  style.FrameRounding = 0;
  style.FramePadding = ImVec2(6, 3);
  style.WindowMinSize = ImVec2(1, 1);  // the bar is exactly the strip's height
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
  ImGuiIO& io = ImGui::GetIO();
  if (!interactive) {
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    for (bool& d : io.MouseDown) d = false;
  } else if (g_opening_press) {
    if (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK)
      io.MouseDown[0] = false;
    else
      g_opening_press = false;
  }
  ImGui::NewFrame();
}

bool BarVisible() {
  Window* w = g_host.window;
  return w && g_host.menu && w->MenuBarShown();
}

float WindowWidth() {
  int w = 800, h = 600;
  if (g_host.sdl) SDL_GetWindowSize(g_host.sdl, &w, &h);
  return static_cast<float>(w);
}

// The bar's entries. With `open` >= 0 the popup of that entry is drawn too; returns the
// command chosen (0 none) and sets `open` to the entry open after this frame (-1 closed).
uint32_t DrawBar(bool interactive, int* open, bool* just_opened) {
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
               ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup)) {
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
      std::function<void(const std::vector<MenuItem>&)> items =
          [&](const std::vector<MenuItem>& list) {
            int k = 0;
            for (const MenuItem& m : list) {
              ImGui::PushID(k++);
              std::string text = U(MenuDisplayText(m.text));
              switch (m.kind) {
                case MenuItem::Kind::Separator:
                  ImGui::Separator();
                  break;
                case MenuItem::Kind::Popup:
                  if (ImGui::BeginMenu(text.c_str(), m.enabled)) {
                    items(m.items);
                    ImGui::EndMenu();
                  }
                  break;
                case MenuItem::Kind::Command:
                  if (ImGui::MenuItem(text.c_str(), nullptr, m.checked, m.enabled)) chosen = m.id;
                  break;
              }
              ImGui::PopID();
            }
          };
      items(entries[static_cast<size_t>(n)].items);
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
  if (PresentTarget* t = g_host.window->GetDC()) {
    uint32_t first = t->Shadow()[0];
    t->CopyPixels(0, 0, 1, 1, reinterpret_cast<const uint8_t*>(&first), 4);
    g_host.window->ReleaseDC(t);
  }
  g_host.frame_ready = false;
}

void RenderDrawData(SDL_Renderer* renderer) {
  ++g_frames_drawn;
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(renderer, &lw, &lh);
  if (lw || lh) SDL_RenderSetLogicalSize(renderer, 0, 0);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  if (lw || lh) SDL_RenderSetLogicalSize(renderer, lw, lh);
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
    DrawBar(false, nullptr, nullptr);
    ImGui::Render();
    RenderDrawData(g_host.renderer);
  } catch (...) {
  }
}

// Events of the loop: ImGui's, and the window's own for after it. Returns false when the loop
// must end (the window lost the focus or is being closed).
bool PumpLoopEvents(std::vector<SDL_Event>* kept, bool* escape, bool* enter) {
  SDL_Event e;
  bool go_on = true;
  SDL_WaitEventTimeout(nullptr, 15);
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
          e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        kept->push_back(e);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) go_on = false;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) go_on = false;  // the owner is disabled
    } else if (e.type == SDL_QUIT) {
      continue;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && escape) *escape = true;
    if (e.type == SDL_KEYDOWN &&
        (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && enter)
      *enter = true;
    ImGui_ImplSDL2_ProcessEvent(&e);
  }
  return go_on;
}

void PushBack(const std::vector<SDL_Event>& kept) {
  for (SDL_Event e : kept) SDL_PushEvent(&e);
}

// Shows the cursor while a loop runs and gives it back its state afterwards.
class CursorShown {
 public:
  CursorShown() : was_(SDL_ShowCursor(SDL_QUERY)) { SDL_ShowCursor(SDL_ENABLE); }
  ~CursorShown() { SDL_ShowCursor(was_); }

 private:
  int was_;
};

// The nested loop of an open bar, starting with entry `entry` open.
void RunMenuLoop(int entry, bool opened_by_press) {
  if (!StartImGui() || !g_host.menu) return;
  CursorShown cursor;
  g_opening_press = opened_by_press;
  g_host.in_loop = true;
  int open = entry;
  bool just_opened = true;
  uint32_t chosen = 0;
  std::vector<SDL_Event> kept;
  for (int frame = 0;; ++frame) {
    bool escape = false;
    bool go_on = frame == 0 ? true : PumpLoopEvents(&kept, &escape, nullptr);
    if (!go_on || escape) break;
    BeginFrame(true);
    bool opened_now = just_opened;
    chosen = DrawBar(true, &open, &just_opened);
    just_opened = false;
    PresentLoopFrame();
    if (chosen || (open < 0 && !opened_now)) break;
  }
  g_host.in_loop = false;
  g_opening_press = false;
  PushBack(kept);
  RedrawMenuBar(g_host.window);
  if (chosen) ChooseMenuCommand(g_host.window, chosen);
}

void NativeHook(const void* native_event, void*) {
  try {
    const SDL_Event& e = *static_cast<const SDL_Event*>(native_event);
    if (g_host.in_loop || !g_host.sdl || !BarVisible()) return;
    if (e.type != SDL_MOUSEBUTTONDOWN || e.button.button != SDL_BUTTON_LEFT) return;
    if (e.button.windowID != SDL_GetWindowID(g_host.sdl) || e.button.y >= kBarHeight) return;
    float x = static_cast<float>(e.button.x);
    for (size_t i = 0; i < g_host.entry_spans.size(); ++i) {
      if (x >= g_host.entry_spans[i].first && x < g_host.entry_spans[i].second) {
        RunMenuLoop(static_cast<int>(i), true);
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

const std::string& CachedUtf8(const Dialog* d, int key, const std::string& cp932) {
  std::string& s = g_host.utf8_cache[{d, key}];
  s = U(cp932);
  return s;
}

size_t Cp932Length(std::string_view utf8) {
  return Utf8ToCp932(utf8).size();
}

struct FilterData {
  const char* buffer;
  size_t limit;
  bool digits;
};

int CharFilter(ImGuiInputTextCallbackData* data) {
  auto* f = static_cast<FilterData*>(data->UserData);
  ImWchar c = data->EventChar;
  if (f->digits && (c < '0' || c > '9')) return 1;
  if (f->limit == 0) return 0;
  char utf8[8] = {};
  ImTextCharToUtf8(utf8, c);
  size_t add = Cp932Length(utf8);
  if (Cp932Length(f->buffer) + add > f->limit) return 1;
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
      bool clicked = c.kind == ControlKind::RadioButton ? ImGui::RadioButton(label.c_str(), v)
                                                        : ImGui::Checkbox(label.c_str(), &v);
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
      FilterData f{b.utf8.data(), c.text_limit, (c.style & kControlNumber) != 0};
      ImGui::SetNextItemWidth(size.x);
      bool enter = ImGui::InputText(
          "##edit", b.utf8.data(), b.utf8.size(),
          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter, CharFilter,
          &f);
      if (!interactive) break;
      if (ImGui::IsItemActivated()) actions->push_back([d, id] { d->SetFocus(id); });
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
          if (c.selection == i && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
          ImGui::PopID();
        }
        ImGui::EndListBox();
      }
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
}

void DrawDialog(Dialog* d, bool interactive, std::vector<Action>* actions) {
  const DialogTemplate& t = d->tmpl();
  int ww = 800, wh = 600;
  SDL_GetWindowSize(g_host.sdl, &ww, &wh);
  int top = (!g_host.window->IsFullScreen() && g_host.window->MenuBarShown()) ? kBarHeight : 0;
  ImVec2 centre(std::floor(ww / 2.0f), std::floor(top + (wh - top) / 2.0f));
  float title_h = ImGui::GetFrameHeight();
  ImVec2 size(std::floor(t.width * kUnitX) + 16, std::floor(t.height * kUnitY + 16 + title_h));
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  if (interactive) ImGui::SetNextWindowFocus();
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

// The keys the dialog handles itself: Esc, Enter outside an edit box, and the trackbar keys.
void DialogKeys(Dialog* d, bool escape, bool enter, std::vector<Action>* actions) {
  ImGuiIO& io = ImGui::GetIO();
  if (escape) {
    actions->push_back([d] { d->PressEscape(); });
    return;
  }
  if (io.WantTextInput || g_enter_taken) return;  // an edit box takes Enter itself
  if (enter) {
    actions->push_back([d] { d->PressEnter(); });
    return;
  }
  const ControlState* focus = d->Item(d->Focus());
  if (!focus || focus->kind != ControlKind::Trackbar) return;
  struct KeyCode {
    ImGuiKey key;
    uint16_t code;
  };
  const KeyCode keys[] = {{ImGuiKey_UpArrow, TB_LINEUP},     {ImGuiKey_LeftArrow, TB_LINEUP},
                          {ImGuiKey_DownArrow, TB_LINEDOWN}, {ImGuiKey_RightArrow, TB_LINEDOWN},
                          {ImGuiKey_PageUp, TB_PAGEUP},      {ImGuiKey_PageDown, TB_PAGEDOWN},
                          {ImGuiKey_Home, TB_TOP},           {ImGuiKey_End, TB_BOTTOM}};
  int id = focus->id;
  for (const KeyCode& k : keys) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(k.key))) {
      uint16_t code = k.code;
      actions->push_back([d, id, code] {
        d->Scroll(id, code);
        d->Scroll(id, TB_ENDTRACK);
      });
    }
  }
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

bool RunDialogView(Dialog& dialog) {
  if (!g_host.window || !IsWindow(g_host.window) || !g_host.context) return false;
  bool outer_loop = g_host.in_loop;
  CursorShown cursor;
  g_host.in_loop = true;
  std::vector<SDL_Event> kept;
  for (int frame = 0; !dialog.ended(); ++frame) {
    bool escape = false, enter = false;
    // Losing the focus leaves the dialog open; the window's events wait for after it.
    if (frame > 0) PumpLoopEvents(&kept, &escape, &enter);
    if (dialog.ended()) break;
    std::vector<Action> actions;
    g_enter_taken = false;
    BeginFrame(true);
    if (BarVisible()) DrawBar(false, nullptr, nullptr);
    const std::vector<Dialog*>& open = OpenDialogs();
    for (Dialog* d : open) DrawDialog(d, d == &dialog, &actions);
    if (frame > 0) DialogKeys(&dialog, escape, enter, &actions);
    PresentLoopFrame();
    for (Action& a : actions) {
      if (dialog.ended()) break;
      a();
    }
  }
  g_host.in_loop = outer_loop;
  ForgetDialog(&dialog);
  PushBack(kept);
  if (!outer_loop) RedrawMenuBar(g_host.window);
  return true;
}

}  // namespace platform
