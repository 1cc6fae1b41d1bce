// The main window's menu (menu 110) and accelerators (table 128) at run time: the menu the game
// greys, enables, checks and renames, the accelerator translation of the frame pump, and the
// action of every menu command.
//
// The commands that open dialogs and screens reach the game screens through MenuActions, which
// start-up fills in (the game screens build on this library, not the other way round). A null
// action does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/menu.h"

namespace platform {
struct Message;
}

// The menu of the main window (owned here); null before start-up loaded it.
extern platform::Menu* MainMenuHandle;

// Takes over the loaded menu and the accelerator table, and hands the menu to the main window
// when it exists.
void SetMainMenu(std::unique_ptr<platform::Menu> menu);
void SetMainAccelerators(platform::AcceleratorTable table);
// Gives the main window its menu bar (start-up, after the window exists).
void AttachMainMenu(platform::Window* window);

// The menu operations of the game, on MainMenuHandle (nothing without a menu).
void CheckMenuRadio(uint32_t first, uint32_t last, uint32_t checked);
void EnableMenuCommand(uint32_t id, bool enabled);
// False also for a command without a menu item (its state reads as greyed).
bool MenuCommandEnabled(uint32_t id);
bool MenuCommandChecked(uint32_t id);
void RenameMenuCommand(uint32_t id, const char* cp932_text);
// The item's text (empty without such an item).
std::string MenuCommandText(uint32_t id);
void DrawMenuBar();
void DeleteTopLevelMenuEntry(int position);

// The frame pump's accelerator translation for MainWindowHandle with table 128.
bool TranslateMainAccelerator(const platform::Message& message);
// MainWindowHooks::command: the menu commands the window does not handle itself. True for a
// command of the table (also when it did nothing).
bool HandleMenuCommand(uint32_t id);
// Puts the two functions above into the frame pump's and the main window's hooks.
void InstallMenuCommandHooks();

struct MenuActions {
  // Save/load dialog: mode 0 save, 1 load; the list index saved or chosen, or -1.
  int (*save_load_dialog)(int mode) = nullptr;
  void (*show_timed_message)(const char* text, uint32_t ms) = nullptr;
  void (*set_pending_load_index)(int32_t index) = nullptr;
  void (*debug_window)() = nullptr;
  int (*flag_number_dialog)() = nullptr;
  void (*set_message_speed)(int32_t index) = nullptr;
  void (*set_message_skip)(int32_t index) = nullptr;
  void (*sound_settings_dialog)() = nullptr;
  void (*system_settings_dialog)() = nullptr;
  int (*name_change_dialog)() = nullptr;
  void (*manual_screen)() = nullptr;
  // Whether the main screen exists (the drawing-speed commands act only then). Null: it does.
  bool (*main_screen_exists)() = nullptr;
  // The display: whether there is one, whether it is in full screen, and the switch. Null:
  // the main window's own full screen.
  bool (*display_exists)() = nullptr;
  bool (*display_is_full_screen)() = nullptr;
  void (*display_set_full_screen)(bool full_screen) = nullptr;
};
MenuActions& GetMenuActions();

// Switches between window and full screen: from a window the menu bar goes, the display
// switches, and the bar comes back when the display is still windowed (the switch failed);
// from full screen the bar comes back first. 1, or 0 without a display.
int ToggleFullScreen();
// Whether the display is in full screen now.
bool IsDisplayFullScreen();

// The drawing-speed item for a SkipFrame value (40009 for 0, 40005 for 2 ... 40004 otherwise).
uint32_t DrawingSpeedItem(int32_t skip_frame);
// The message-speed item for MessageWait 0..3 and the skip item for MessageSkip 0..4 (0 for
// an index outside the table).
uint32_t MessageSpeedItem(int32_t index);
uint32_t MessageSkipItem(int32_t index);
