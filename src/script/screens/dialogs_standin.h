// Stand-ins for the resource dialogs that the title's load button and the config menu open
// (the save/load dialog, the system and sound settings dialogs, the name dialog) and for the
// menu model's item texts that the scene replay renames. Each carries the name of the real
// one; when that lands, the call sites drop the `standin::` and this file goes. The dialogs
// answer "cancelled" and change nothing.
#pragma once

#include <cstdint>
#include <string>

namespace standin {

// The save/load dialog (SaveLoadDialog): mode 0 save, 1 load; the list index chosen or -1.
int SaveLoadDialog(int mode);
// The system settings dialog (SystemSettingsDialog) and the sound settings dialog
// (SoundSettingsDialog).
void SystemSettingsDialog();
void SoundSettingsDialog();
// The name dialog (NameChangeDialog): 1 changed, -1 cancelled.
int NameChangeDialog();

// The text of a menu item by command id (GetMenuString), and changing it (ModifyMenu). The
// back-to-title item starts as "タイトルに戻る(&X)"; others start empty.
std::string GetMenuItemText(uint32_t id);
void SetMenuItemText(uint32_t id, const char* text);

// What the stand-ins were asked, and what they answer (for tests).
struct DialogCalls {
  int save_load = 0;
  int last_save_load_mode = -1;
  int system_settings = 0;
  int sound_settings = 0;
  int name_change = 0;
  int save_load_answer = -1;  // what SaveLoadDialog returns
};
DialogCalls& DialogStandinCalls();
// Forgets the calls and the answers, and gives the menu items their first texts again.
void ResetDialogStandins();

}  // namespace standin
