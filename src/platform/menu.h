// Menus and accelerators in the Win32 shape the engine is written against.
//
// A Menu is a model: top-level entries, each a popup of command items, separators and
// sub-popups. Items carry a command id, a CP932 text (with '&' before the mnemonic letter),
// a check mark (radio groups are checked with CheckRadioItem) and a greyed state. The model
// alone is enough for the game and its tests; a window given a menu with SetWindowMenu draws
// it as its menu bar (the real window system draws it with Dear ImGui; see menu_bar.h).
//
// Choosing an item of the bar runs a nested loop in which no game frame runs; the chosen
// command reaches the window afterwards as a posted WM_COMMAND (ChooseMenuCommand is that
// delivery, also used by tests to stand for the player's click).
//
// An accelerator table maps keys to command ids. TranslateAccelerator sends the window a
// WM_COMMAND for a key message that matches, unless the command belongs to a greyed menu item
// of the window's menu (a command with no menu item is always sent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Window;
struct Message;

struct MenuItem {
  enum class Kind : uint8_t { Command, Separator, Popup };
  Kind kind = Kind::Command;
  uint32_t id = 0;   // command id (Command)
  std::string text;  // CP932
  bool checked = false;
  bool radio = false;  // checked as part of a radio group (a round mark)
  bool enabled = true;
  std::vector<MenuItem> items;  // Popup

  static MenuItem Command(uint32_t id, std::string text);
  static MenuItem Separator();
  static MenuItem Popup(std::string text, std::vector<MenuItem> items);
};

class Menu {
 public:
  Menu() = default;
  explicit Menu(std::vector<MenuItem> entries) : entries_(std::move(entries)) {}

  const std::vector<MenuItem>& entries() const { return entries_; }
  size_t TopLevelCount() const { return entries_.size(); }

  // The command item of that id anywhere in the menu, or null.
  MenuItem* FindCommand(uint32_t id);
  const MenuItem* FindCommand(uint32_t id) const;

  // Checks `checked` and clears the other command items whose ids lie in first..last inside
  // the popup that holds `checked` (marked as a radio group). False when `checked` is not an
  // item of the menu or lies outside the range; nothing changes then.
  bool CheckRadioItem(uint32_t first, uint32_t last, uint32_t checked);
  // Sets or clears the check mark. False when there is no such item.
  bool CheckItem(uint32_t id, bool checked);
  // Greys or enables an item. Returns the previous state (1 enabled, 0 greyed), or -1 when
  // there is no such item.
  int EnableItem(uint32_t id, bool enabled);
  // Whether the item exists and is enabled. A command with no item reads as not enabled (the
  // state of a missing item has every bit set, greyed among them).
  bool IsEnabled(uint32_t id) const;
  bool IsChecked(uint32_t id) const;
  // Replaces the text of an item. False when there is no such item.
  bool SetItemText(uint32_t id, std::string_view text);
  // Removes the top-level entry at `position` (0 the first). False when there is none.
  bool DeleteTopLevel(size_t position);

  // Counts every change, so that a drawer can tell when the bar must be drawn again.
  uint64_t revision() const { return revision_; }

 private:
  std::vector<MenuItem> entries_;
  uint64_t revision_ = 0;
};

// The text of a menu item as shown: '&' dropped before the mnemonic letter ("&&" gives '&').
std::string MenuDisplayText(std::string_view text);

// The menu of a window (not owned; null removes it; it goes with the window). The window
// system draws it as the menu bar while the window shows a menu bar strip; a real window's
// menu is removed before the window is destroyed, so that the bar's drawer goes first.
void SetWindowMenu(Window* window, Menu* menu);
Menu* GetWindowMenu(const Window* window);
// Tells the drawer that the menu changed (the real bar is drawn again with the next present).
void DrawMenuBar(Window* window);

// The player chose the command item `id` of the window's menu: when it exists and is enabled,
// a WM_COMMAND (low word id, high word 0) is posted to the window and true is returned.
bool ChooseMenuCommand(Window* window, uint32_t id);

// Accelerator flags (the values of their Win32 namesakes).
enum : uint8_t { FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };

struct Accelerator {
  uint8_t flags = FVIRTKEY;  // FVIRTKEY with the modifiers that must be held
  uint32_t key = 0;          // virtual key code
  uint32_t command = 0;
};
using AcceleratorTable = std::vector<Accelerator>;

// The modifiers held at the time of a key message: Alt from the message itself (lParam bit
// 29), Shift and Control from the message when it carries them (kKeyModifiersKnown), else from
// the keyboard. Tests set the keyboard's modifiers here.
void SetHeldModifiersForTest(bool shift, bool control);
void ClearHeldModifiersForTest();

// When `message` is a key-down or system-key-down message for a key of the table with
// exactly its modifiers, sends `window` WM_COMMAND (low word the command, high word 1) and
// returns true; a command whose menu item is greyed is not sent (true all the same). The key
// taken is discarded from the game's input devices (it is no press of the game's). False for
// every other message.
bool TranslateAccelerator(Window* window, const AcceleratorTable& table, const Message& message);

}  // namespace platform
