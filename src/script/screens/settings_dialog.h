// The system settings dialog (113, "システム設定") and the sound settings dialog (115,
// "サウンド設定"), and the tables behind the message speed and skip speed menus.
//
// Message speed index: 0 fastest .. 3 slowest, as MessageSpeedPercent 0, 50, 200, 400 (percent
// of the message window's base character delay). Skip speed index: 0 none, 1 fastest .. 4
// slowest, as SkipPageDelay 0, 1, 100, 600, 1000 ms (0: holding the skip keys does not skip).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"

struct SettingsBlock;

// Set the global from the table (and MessageWait / MessageSkip with it); an index outside the
// table leaves everything unchanged.
void SetMessageSpeed(int32_t index);
void SetMessageSkip(int32_t index);
// The index whose value equals the global; 2 (normal) for a speed and 3 for a skip delay that
// is not in the table.
int32_t GetMessageSpeedIndex();
int32_t GetMessageSkipIndex();

// The faces the system settings dialog offers (start-up's FontNameList; borrowed). Null: none.
void SetSettingsFontList(const std::vector<std::string>* faces);

// Runs dialog 113 on a copy of Settings (FullScreen refreshed from the display first) and
// applies what changed: the screen mode through the main window's command 40001, the text
// background at once, and SettingsChangedBits 2 (graphics speed), 4 (TextSkip1), 8 (TextSkip2)
// and 0x10 (font) for the game runner. Nothing changes on cancel.
void SystemSettingsDialog();
// Runs dialog 115 on a copy of Settings: OK applies the switches and volumes that changed and
// keeps the copy; cancel sets the volumes of the unchanged settings again (undoing the live
// preview of the sliders).
void SoundSettingsDialog();

// The procedures (lParam of WM_INITDIALOG: the SettingsBlock copy to edit). Each ends its
// dialog with 1 for OK and -1 for cancel.
intptr_t SystemSettingsDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam);
intptr_t SoundSettingsDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wparam,
                                 intptr_t lparam);

// The default text background: red, green, blue, alpha.
constexpr uint8_t kDefaultBaseColor[4] = {32, 32, 240, 160};
