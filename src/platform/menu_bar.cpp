// The menu bar of the main window: its entries and popups drawn with Dear ImGui, the nested
// loop that runs while it is open, and its keyboard. A left click into the strip, or Alt
// pressed and let go alone, opens an entry; the chosen command is posted to the window after
// the loop has ended.
#include "platform/menu_bar.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/imgui_host_internal.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace platform {
namespace imgui_host {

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

namespace {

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

}  // namespace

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

namespace {

bool IsAlt(SDL_Keycode k) {
  return k == SDLK_LALT || k == SDLK_RALT;
}

}  // namespace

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

}  // namespace imgui_host

using namespace imgui_host;

bool OpenMenuBarForTest(Window* window, int entry) {
  if (!window || window != g_host.window || !g_host.context || g_host.in_loop) return false;
  RunMenuLoop(entry, false);
  return true;
}

}  // namespace platform
