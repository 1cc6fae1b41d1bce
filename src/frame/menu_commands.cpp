/*
 * Carries out the main window's menu commands and accelerators and moves the menu's radio marks to
 * match. Once InstallMenuCommandHooks has set both hooks, the frame pump calls
 * TranslateMainAccelerator and the window's WM_COMMAND handling calls HandleMenuCommand. A command
 * then moves a radio mark, changes the frame-skip globals, raises MenuRequest or calls an entry of
 * g_actions. The menu helpers look at MainMenuHandle or MainWindowHandle on each call and do
 * nothing while it is null.
 */
#include "frame/menu_commands.h"

#include "core/settings.h"
#include "frame/main_window.h"
#include "frame/pump.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resource_ids.h"

platform::Menu* MainMenuHandle = nullptr;

namespace {

std::unique_ptr<platform::Menu> g_menu;
platform::AcceleratorTable g_accelerators;
MenuActions g_actions;

// Drawing speed: the counter and reload value and SkipFrame of 40004..40008.
constexpr int32_t kDrawReload[5] = {0, 1, 3, 7, 15};
// SkipFrame is the reload plus one, as the rendered frame counts too. Id 40007 gives reload 7 and
// SkipFrame 8: PumpFrame renders, then counts 7 down to 0 without rendering, so one frame in eight
// is drawn.
constexpr int32_t kDrawSkipFrame[5] = {1, 2, 4, 8, 16};
// Message speed 40017..40020 and skip 40021..40025 as indices of their tables.
constexpr int32_t kSpeedIndex[4] = {3, 2, 1, 0};
// Inverse of MessageSkipItem; after "none" the ids run from slow to fast and the indices from fast
// to slow. The last id, the fastest, gives index 1, and MessageSkipItem(1) returns that id again.
constexpr int32_t kSkipIndex[5] = {0, 4, 3, 2, 1};

bool DisplayExists() {
  if (g_actions.display_exists) return g_actions.display_exists();
  return MainWindowHandle != nullptr;
}

void DisplaySetFullScreen(bool on) {
  if (g_actions.display_set_full_screen)
    g_actions.display_set_full_screen(on);
  else if (MainWindowHandle)
    MainWindowHandle->SetFullScreen(on);
}

void SetMenuBar(bool shown) {
  if (MainWindowHandle) MainWindowHandle->SetMenuBarShown(shown);
  DrawMenuBar();
}

void SaveCommand() {
  if (!g_actions.save_load_dialog) return;
  int index = g_actions.save_load_dialog(0);
  if (index != -1 && g_actions.show_timed_message)
    g_actions.show_timed_message(platform::Sjis("セーブしました"), 2000);
}

void LoadCommand() {
  if (!g_actions.save_load_dialog) return;
  int index = g_actions.save_load_dialog(1);
  if (index == -1) return;
  // The index must be stored before the request is raised: PumpFrame turns request 2 into
  // ScriptException 1 once the message queue is empty, and the load works from the pending slot.
  if (g_actions.set_pending_load_index) g_actions.set_pending_load_index(index);
  MenuRequest = 2;
}

}  // namespace

void SetMainMenu(std::unique_ptr<platform::Menu> menu) {
  // The window lets go of the old menu first, because assigning g_menu destroys it. Passing null
  // leaves the window without a menu and MainMenuHandle null.
  if (MainWindowHandle && platform::IsWindow(MainWindowHandle))
    platform::SetWindowMenu(MainWindowHandle, nullptr);
  g_menu = std::move(menu);
  MainMenuHandle = g_menu.get();
  if (MainWindowHandle && platform::IsWindow(MainWindowHandle) && MainMenuHandle)
    platform::SetWindowMenu(MainWindowHandle, MainMenuHandle);
}

void SetMainAccelerators(platform::AcceleratorTable table) {
  g_accelerators = std::move(table);
}

void AttachMainMenu(platform::Window* window) {
  if (window) platform::SetWindowMenu(window, MainMenuHandle);
}

void CheckMenuRadio(uint32_t first, uint32_t last, uint32_t checked) {
  if (MainMenuHandle) MainMenuHandle->CheckRadioItem(first, last, checked);
}

void EnableMenuCommand(uint32_t id, bool enabled) {
  if (MainMenuHandle) MainMenuHandle->EnableItem(id, enabled);
}

bool MenuCommandEnabled(uint32_t id) {
  return MainMenuHandle && MainMenuHandle->IsEnabled(id);
}

bool MenuCommandChecked(uint32_t id) {
  return MainMenuHandle && MainMenuHandle->IsChecked(id);
}

void RenameMenuCommand(uint32_t id, const char* cp932_text) {
  if (MainMenuHandle && cp932_text) MainMenuHandle->SetItemText(id, cp932_text);
}

void DrawMenuBar() {
  if (MainWindowHandle) platform::DrawMenuBar(MainWindowHandle);
}

void DeleteTopLevelMenuEntry(int position) {
  // The sign is tested before the cast, since -1 would become the largest size_t.
  if (MainMenuHandle && position >= 0)
    MainMenuHandle->DeleteTopLevel(static_cast<size_t>(position));
}

bool TranslateMainAccelerator(const platform::Message& message) {
  // Messages for other windows are refused, so keys typed there do not start menu commands.
  if (!MainWindowHandle || message.window != MainWindowHandle) return false;
  return platform::TranslateAccelerator(MainWindowHandle, g_accelerators, message);
}

bool IsDisplayFullScreen() {
  if (g_actions.display_is_full_screen) return g_actions.display_is_full_screen();
  return MainWindowHandle && MainWindowHandle->IsFullScreen();
}

std::string MenuCommandText(uint32_t id) {
  const platform::MenuItem* m = MainMenuHandle ? MainMenuHandle->FindCommand(id) : nullptr;
  return m ? m->text : std::string();
}

MenuActions& GetMenuActions() {
  return g_actions;
}

int ToggleFullScreen() {
  if (!DisplayExists()) return 0;
  if (!IsDisplayFullScreen()) {
    SetMenuBar(false);
    DisplaySetFullScreen(true);
    // The setter returns nothing, so success is read back from the display. The function returns 1
    // even when the switch failed.
    if (!IsDisplayFullScreen()) SetMenuBar(true);  // the switch failed
  } else {
    SetMenuBar(true);
    DisplaySetFullScreen(false);
  }
  return 1;
}

uint32_t DrawingSpeedItem(int32_t skip_frame) {
  switch (skip_frame) {
    case 0:
      return kCmdDrawAuto;
    case 2:
      return kCmdDraw2;
    case 4:
      return kCmdDraw4;
    case 8:
      return kCmdDraw8;
    case 16:
      return kCmdDraw16;
    default:
      return kCmdDrawNormal;
  }
}

uint32_t MessageSpeedItem(int32_t index) {
  constexpr uint32_t items[4] = {kCmdSpeedFastest, kCmdSpeedFast, kCmdSpeedNormal, kCmdSpeedSlow};
  return index >= 0 && index < 4 ? items[index] : 0;
}

uint32_t MessageSkipItem(int32_t index) {
  constexpr uint32_t items[5] = {kCmdSkipNone, kCmdSkipFastest, kCmdSkipFast, kCmdSkipNormal,
                                 kCmdSkipSlow};
  return index >= 0 && index < 5 ? items[index] : 0;
}

// Each radio group is an id range, and the offset from its first id indexes a table, so the ids of
// a group must stay consecutive and in table order.
bool HandleMenuCommand(uint32_t id) {
  if (id >= kCmdDrawNormal && id <= kCmdDrawAuto) {
    CheckMenuRadio(kCmdDrawNormal, kCmdDrawAuto, id);
    // The radio mark has moved by now, even when no main screen exists and the speed stays as it
    // was.
    if (!g_actions.main_screen_exists || g_actions.main_screen_exists()) {
      // The automatic id lies one past the five table entries, so it must be caught before
      // indexing. Counter 0 makes the next render step draw, and SkipFrame 0 lets PumpFrame derive
      // the reload from the render time: 40 ms gives 40 / 16 = 2 skipped frames.
      if (id == kCmdDrawAuto) {
        SetFrameSkip(0);
        SkipFrame = 0;
      } else {
        SetFrameSkip(kDrawReload[id - kCmdDrawNormal]);
        SkipFrame = kDrawSkipFrame[id - kCmdDrawNormal];
      }
    }
    return true;
  }
  if (id >= kCmdSpeedSlow && id <= kCmdSpeedFastest) {
    CheckMenuRadio(kCmdSpeedSlow, kCmdSpeedFastest, id);
    if (g_actions.set_message_speed) g_actions.set_message_speed(kSpeedIndex[id - kCmdSpeedSlow]);
    return true;
  }
  if (id >= kCmdSkipNone && id <= kCmdSkipFastest) {
    CheckMenuRadio(kCmdSkipNone, kCmdSkipFastest, id);
    if (g_actions.set_message_skip) g_actions.set_message_skip(kSkipIndex[id - kCmdSkipNone]);
    return true;
  }
  switch (id) {
    case kCmdFullScreen:
      ToggleFullScreen();
      return true;
    case kCmdSave:
      SaveCommand();
      return true;
    case kCmdLoad:
      LoadCommand();
      return true;
    case kCmdVariables:
      if (g_actions.debug_window) g_actions.debug_window();
      return true;
    case kCmdFlagNumber:
      if (g_actions.flag_number_dialog) g_actions.flag_number_dialog();
      return true;
    case kCmdSoundSettings:
      if (g_actions.sound_settings_dialog) g_actions.sound_settings_dialog();
      return true;
    case kCmdSystemSettings:
      if (g_actions.system_settings_dialog) g_actions.system_settings_dialog();
      return true;
    case kCmdNameChange:
      if (g_actions.name_change_dialog) g_actions.name_change_dialog();
      return true;
    case kCmdManual:
      if (g_actions.manual_screen) g_actions.manual_screen();
      return true;
    default:
      return false;  // 40002 (F10) and the rest: the default handling, which does nothing
  }
}

void InstallMenuCommandHooks() {
  GetFrameHooks().translate_accelerator = TranslateMainAccelerator;
  GetMainWindowHooks().command = HandleMenuCommand;
}
