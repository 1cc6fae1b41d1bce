/*
 * Answers the game's dialog calls without opening a window: each call is counted in one shared
 * record and logged, and menu texts are kept in a map instead of a real menu.
 */
#include "script/screens/dialogs_standin.h"

#include <map>

#include "main/core/error.h"
#include "platform/text.h"
#include "script/runner/game_screen.h"

namespace standin {

namespace {

DialogCalls g_calls;
std::map<uint32_t, std::string> g_menu_texts;

void FillMenuTexts() {
  g_menu_texts.clear();
  g_menu_texts[kMenuBackToTitle] = platform::Sjis("タイトルに戻る(&X)");
}

std::map<uint32_t, std::string>& MenuTexts() {
  // Filling on first use keeps the default title entry even when SetMenuItemText is the first
  // call.
  if (g_menu_texts.empty()) FillMenuTexts();
  return g_menu_texts;
}

}  // namespace

int SaveLoadDialog(int mode) {
  ++g_calls.save_load;
  g_calls.last_save_load_mode = mode;
  DebugLog("SaveLoadDialog(%d): the dialog is not there yet\n", mode);
  // The answer is whatever was last put into the record through DialogStandinCalls.
  return g_calls.save_load_answer;
}

void SystemSettingsDialog() {
  ++g_calls.system_settings;
  DebugLog("SystemSettingsDialog: the dialog is not there yet\n");
}

void SoundSettingsDialog() {
  ++g_calls.sound_settings;
  DebugLog("SoundSettingsDialog: the dialog is not there yet\n");
}

int NameChangeDialog() {
  ++g_calls.name_change;
  DebugLog("NameChangeDialog: the dialog is not there yet\n");
  return -1;
}

std::string GetMenuItemText(uint32_t id) {
  auto& texts = MenuTexts();
  auto it = texts.find(id);
  return it == texts.end() ? std::string() : it->second;
}

void SetMenuItemText(uint32_t id, const char* text) {
  MenuTexts()[id] = text ? text : "";
}

DialogCalls& DialogStandinCalls() {
  return g_calls;
}

void ResetDialogStandins() {
  // Assigning in place keeps references from DialogStandinCalls valid, but clears a prepared
  // save/load answer too.
  g_calls = DialogCalls{};
  FillMenuTexts();
}

}  // namespace standin
