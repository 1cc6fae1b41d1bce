/*
 * Builds menu trees, finds and changes their command items by id, and turns menu choices and key
 * messages into WM_COMMAND. The changing methods of Menu search the tree, edit the item in place
 * and raise the revision that tells a drawer to redraw. A window refers to its menu through a
 * property, which both ways of issuing a command read back. A choice from the menu is posted with
 * high word 0, while a matching accelerator is sent with high word 1.
 */
#include "platform/menu.h"

#include <SDL.h>

#include "platform/input_devices.h"
#include "platform/menu_bar.h"
#include "platform/window.h"

namespace platform {

MenuItem MenuItem::Command(uint32_t id, std::string text) {
  MenuItem m;
  m.kind = Kind::Command;
  m.id = id;
  m.text = std::move(text);
  return m;
}

MenuItem MenuItem::Separator() {
  MenuItem m;
  m.kind = Kind::Separator;
  return m;
}

MenuItem MenuItem::Popup(std::string text, std::vector<MenuItem> items) {
  MenuItem m;
  m.kind = Kind::Popup;
  m.text = std::move(text);
  m.items = std::move(items);
  return m;
}

namespace {

// Searches depth first, so with duplicate ids the first in menu order wins. Popups are descended
// into but never matched by id. `holder`, when given, receives the list that directly contains the
// match and stays untouched when nothing is found.
MenuItem* FindIn(std::vector<MenuItem>& items, uint32_t id, std::vector<MenuItem>** holder) {
  for (MenuItem& m : items) {
    if (m.kind == MenuItem::Kind::Command && m.id == id) {
      if (holder) *holder = &items;
      return &m;
    }
    if (m.kind == MenuItem::Kind::Popup) {
      if (MenuItem* found = FindIn(m.items, id, holder)) return found;
    }
  }
  return nullptr;
}

// The menu hangs on the window as a property, so it goes with the window.
constexpr const char* kMenuProperty = "velora.menu";

int g_test_modifiers = -1;  // -1: the keyboard's own

}  // namespace

MenuItem* Menu::FindCommand(uint32_t id) {
  return FindIn(entries_, id, nullptr);
}

const MenuItem* Menu::FindCommand(uint32_t id) const {
  return const_cast<Menu*>(this)->FindCommand(id);
}

bool Menu::CheckRadioItem(uint32_t first, uint32_t last, uint32_t checked) {
  if (checked < first || checked > last) return false;
  std::vector<MenuItem>* holder = nullptr;
  if (!FindIn(entries_, checked, &holder)) return false;
  // Only the list that holds `checked` is walked, not popups nested in it. With first 10, last 12
  // and checked 11, items 10 and 12 lose their mark, 11 gains it, and an item 13 beside them keeps
  // its state.
  for (MenuItem& m : *holder) {
    if (m.kind != MenuItem::Kind::Command || m.id < first || m.id > last) continue;
    m.checked = m.id == checked;
    m.radio = true;
  }
  ++revision_;
  return true;
}

bool Menu::CheckItem(uint32_t id, bool checked) {
  MenuItem* m = FindCommand(id);
  if (!m) return false;
  m->checked = checked;
  // An item that was last marked as part of a radio group goes back to a plain check mark.
  m->radio = false;
  ++revision_;
  return true;
}

int Menu::EnableItem(uint32_t id, bool enabled) {
  MenuItem* m = FindCommand(id);
  if (!m) return -1;
  int previous = m->enabled ? 1 : 0;
  // The revision moves only on a real change, so setting the same state repeatedly asks for no
  // redraw.
  if (m->enabled != enabled) {
    m->enabled = enabled;
    ++revision_;
  }
  return previous;
}

bool Menu::IsEnabled(uint32_t id) const {
  const MenuItem* m = FindCommand(id);
  return m && m->enabled;
}

bool Menu::IsChecked(uint32_t id) const {
  const MenuItem* m = FindCommand(id);
  return m && m->checked;
}

bool Menu::SetItemText(uint32_t id, std::string_view text) {
  MenuItem* m = FindCommand(id);
  if (!m) return false;
  m->text.assign(text);
  ++revision_;
  return true;
}

bool Menu::DeleteTopLevel(size_t position) {
  if (position >= entries_.size()) return false;
  // Later entries move down by one, so positions taken before the call no longer fit them.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  ++revision_;
  return true;
}

std::string MenuDisplayText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      // A pair is consumed together: "A&&B" gives "A&B", "&File" gives "File", and a lone '&' at
      // the end is dropped.
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out.push_back('&');
        ++i;
      }
      continue;
    }
    out.push_back(static_cast<char>(c));
    // A trail byte is never taken for '&'.
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < text.size())
      out.push_back(text[++i]);
  }
  return out;
}

void SetWindowMenu(Window* window, Menu* menu) {
  if (!window || !IsWindow(window)) return;
  if (menu)
    window->SetProp(kMenuProperty, menu);
  else
    window->RemoveProp(kMenuProperty);
  AttachMenuBar(window, menu);
}

Menu* GetWindowMenu(const Window* window) {
  if (!window || !IsWindow(window)) return nullptr;
  return static_cast<Menu*>(window->GetProp(kMenuProperty));
}

void DrawMenuBar(Window* window) {
  if (window && IsWindow(window)) RedrawMenuBar(window);
}

bool ChooseMenuCommand(Window* window, uint32_t id) {
  Menu* menu = GetWindowMenu(window);
  if (!menu || !menu->IsEnabled(id)) return false;
  // The lookup above used the full id, but only its low 16 bits travel in the message.
  PostMessage(window, WM_COMMAND, id & 0xFFFF, 0);
  return true;
}

void SetHeldModifiersForTest(bool shift, bool control) {
  // Neither key held gives 0, which still overrides the keyboard; only -1 hands control back to
  // it.
  g_test_modifiers = (shift ? FSHIFT : 0) | (control ? FCONTROL : 0);
}

void ClearHeldModifiersForTest() {
  g_test_modifiers = -1;
}

bool TranslateAccelerator(Window* window, const AcceleratorTable& table, const Message& message) {
  if (!window) return false;
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  uint8_t held = 0;
  if (g_test_modifiers >= 0) {
    held = static_cast<uint8_t>(g_test_modifiers);
  } else if (message.lparam & kKeyModifiersKnown) {
    if (message.lparam & kKeyShiftHeld) held |= FSHIFT;
    if (message.lparam & kKeyControlHeld) held |= FCONTROL;
  } else {
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) held |= FSHIFT;
    if (mod & KMOD_CTRL) held |= FCONTROL;
  }
  // Alt comes from the message even when a test has set the other modifiers.
  if (message.lparam & (intptr_t{1} << 29)) held |= FALT;
  for (const Accelerator& a : table) {
    if (!(a.flags & FVIRTKEY) || a.key != message.wparam) continue;
    // The modifiers must match exactly: an entry for Ctrl+Z (flags 0x09, masked to 0x08) is passed
    // over when Shift is held too (0x0C).
    if ((a.flags & (FSHIFT | FCONTROL | FALT)) != held) continue;
    Menu* menu = GetWindowMenu(window);
    const MenuItem* item = menu ? menu->FindCommand(a.command) : nullptr;
    // The game's devices saw the key go down as it came; it is the window's.
    DiscardKeyInput(DirectInputKeyCode(static_cast<int>((message.lparam >> 16) & 0xFF)));
    if (!item || item->enabled)
      SendMessage(window, WM_COMMAND, (a.command & 0xFFFF) | (1u << 16), 0);
    return true;
  }
  return false;
}

}  // namespace platform
