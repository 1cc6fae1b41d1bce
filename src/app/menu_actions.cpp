/*
 * Fills the MenuActions table with the game's dialogs, settings functions and display queries,
 * after the menu command hooks are installed. The menu's code then reaches them through the
 * table's entries.
 */
#include "app/menu_actions.h"

#include "app/app.h"
#include "frame/menu_commands.h"
#include "script/runner/game_run.h"
#include "script/screens/debug_dialog.h"
#include "script/screens/name_dialog.h"
#include "script/screens/picture_screens.h"
#include "script/screens/save_dialog.h"
#include "script/screens/settings_dialog.h"
#include "script/screens/yes_no.h"

void InstallMenuActions() {
  InstallMenuCommandHooks();
  MenuActions& a = GetMenuActions();
  a.save_load_dialog = SaveLoadDialog;
  a.show_timed_message = ShowTimedMessage;
  a.set_pending_load_index = SetPendingLoadIndex;
  a.debug_window = DebugWindow;
  a.flag_number_dialog = FlagNumberDialog;
  a.set_message_speed = SetMessageSpeed;
  a.set_message_skip = SetMessageSkip;
  a.sound_settings_dialog = SoundSettingsDialog;
  a.system_settings_dialog = SystemSettingsDialog;
  a.name_change_dialog = NameChangeDialog;
  a.manual_screen = ManualScreen;
  // These lambdas read the globals at each call, so a screen or display created or destroyed after
  // installation is still seen correctly.
  a.main_screen_exists = [] { return TheMainScreen != nullptr; };
  a.display_exists = [] { return TheDisplay != nullptr; };
  a.display_is_full_screen = [] { return TheDisplay && TheDisplay->IsFullScreen(); };
  a.display_set_full_screen = [](bool on) {
    if (TheDisplay) TheDisplay->SetFullScreen(on);
  };
  // Only the list's address goes in here; RunGame clears and refills that same vector.
  SetSettingsFontList(&FontNameList);
}
