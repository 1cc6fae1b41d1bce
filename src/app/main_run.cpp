// Start-up and shutdown of the program: MainWindow::Run.
#include <unistd.h>

#include <cstring>

#include "app/app.h"
#include "app/menu_actions.h"
#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "dxdraw/canvas.h"
#include "frame/main_window.h"
#include "frame/menu_commands.h"
#include "frame/pump.h"
#include "frame/tasks.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "platform/single_instance.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/runner/sound_statements.h"
#include "script/screens/settings_dialog.h"
#include "script/screens/system_data.h"
#include "sound/sound_manager.h"

DisplayDD* TheDisplay = nullptr;
MainScreen* TheMainScreen = nullptr;

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;

void UpdateSceneRoot() {
  // A later copy asked for the window (it ends at once itself).
  if (platform::TakeShowRequest() && MainWindowHandle) MainWindowHandle->Activate();
  if (TheSceneRoot) TheSceneRoot->Update();
}

void RenderWindowRoot() {
  if (TheWindowRoot) TheWindowRoot->LayerRootPart()->Render(nullptr, 0);
}

void PaintWindowRoot(platform::PresentTarget* dc) {
  if (!TheWindowRoot) return;
  WindowLayerRoot* root = TheWindowRoot->LayerRootPart();
  root->Invalidate(nullptr);
  root->Render(dc, 1);
}

void SetMainScreenFrameSkip(int32_t value) {
  if (TheMainScreen) TheMainScreen->SetFrameSkip(value);
}

// Releases what an initialisation step that failed leaves behind of the scene.
void ReleaseSceneAfterFailedStart() {
  if (TheMainScreen) TheMainScreen->Destroy();
  TheMainScreen = nullptr;
  if (TheSceneRoot) TheSceneRoot->Destroy();
  TheSceneRoot = nullptr;
  ExitACTSystem();
}

// The temporaries that a save, the system data or the settings left when the program was
// killed half-way through writing them (one copy runs at a time, so none of them is in use).
void RemoveStaleTemporaries() {
  platform::RemoveStaleTemporaries(".");
  if (std::optional<std::string> save = platform::ResolvePath("save"))
    platform::RemoveStaleTemporaries(*save);
}

// The program's folder on disk: that of the program's own path when the entry knows it, else
// the folder of the command line's program word.
// The folder on disk, made absolute: the settings are written back after the folder became
// the current directory.
std::string ProgramFolderOnDisk() {
  std::string folder = ".";
  if (!ProgramPathHost().empty())
    folder = HostFolderOf(ProgramPathHost());
  else if (auto host = platform::ResolvePath(ProgramFolder))
    folder = *host;
  if (folder[0] == '/') return folder;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return folder;
  return folder == "." ? std::string(cwd) : std::string(cwd) + "/" + folder;
}

void ShowError(const char* text) {
  ShowMessage(true, platform::Sjis("エラー"), "%s", text);
}

}  // namespace

int MainWindow::Run(const char*, int) {
  // 1. The command text and the program's folder. The folder is read from the whole system
  //    command line, and the files are found through the folder as the file system spells it:
  //    nothing depends on the command text's cut at 127 bytes or on the CP932 spelling.
  SetCommandText(SystemCommandLine());
  ReadProgramPath(SystemCommandLine());
  SetProgramFolderHost(ProgramFolderOnDisk());

  // 2. The settings, then the switches (which therefore win). The switches are read from the
  //    whole command line and Options, however long the program's path is.
  const std::string settings_path = SettingsFileHostPath();
  ReadSettingsFile(settings_path);
  AppendOptionsToCommandText();
  ParseOptions(SwitchesText(SystemCommandLine(), OptionsText).c_str());

  // 3. Accelerator table 128, the arrow cursor and menu 110 come with the menu model; without
  //    a debug switch the debug menu (the third top-level entry) goes.
  SetMainAccelerators(LoadAcceleratorResource(kAcceleratorsMain));
  SetMainMenu(LoadMenuResource(kMenuMain));
  if (DebugLevel == 0) DeleteTopLevelMenuEntry(2);

  // 4. The window class.
  window_class.Init("VELORA03");
  window_class.style |= kClassStyleOwnDC;
  window_class.background = 0xFF000000u;
  window_class.icon = 103;
  window_class.small_icon = 103;
  window_class.arrow_cursor = true;
  class_registered = RegisterWindowClass(window_class);

  // 5. The window: an 800 x 600 client area centred on the desktop, with the menu bar.
  platform::Window* window = Create(0, "VELORA03", platform::Sjis("Velora。～tessera3"), 0, 0, 0,
                                    kClientWidth, kClientHeight, nullptr, true);
  if (!window) {
    // Without a window nothing can be shown; the display message says what failed.
    ShowError(platform::Sjis("ディスプレイの初期化に失敗しました。"));
    return 1;
  }
  window->Activate();
  MainWindowHandle = window;
  platform::SetMessageBoxOwnerWindow(window->NativeHandle());
  AttachMainMenu(window);
  InstallMenuActions();

  // 6. The program folder becomes the current directory; the task pool.
  if (chdir(ProgramFolderHost().c_str()) == 0)
    RemoveStaleTemporaries();
  else
    DebugLog("chdir failed: %s\n", platform::Utf8ToCp932(ProgramFolderHost()).c_str());
  InitACTSystem();

  // 7. The DirectX probe.
  uint32_t dx = ProbeDirectXVersion();
  DebugLog("DirectX=%X\n", dx);
  if (dx < 0x700) {
    ShowError(
        platform::Sjis("このゲームをプレイするには "
                       "DirectX7か、それ以上のバーションをインストールする必要があります。"));
    ExitACTSystem();
    return 1;
  }

  // 8. The display (the refresh rate is honoured: this platform counts as the NT platform).
  TheDisplay = new DisplayDD(16);
  if (TheDisplay->Init(window, kClientWidth, kClientHeight, 24, Settings.FullScreen != 0,
                       SelectDriver, RefreshRate) != 0) {
    delete TheDisplay;
    TheDisplay = nullptr;
    ShowError(platform::Sjis("ディスプレイの初期化に失敗しました。"));
    ExitACTSystem();
    return 1;
  }

  // 9.
  if (TheDisplay->IsFullScreen()) window->SetMenuBarShown(false);
  TheDisplay->FillBackBuffer(0);
  InitPixelOps();
  if (NoCanvasMmx) SetMmxEnabled(false);

  // 10. The scene root.
  TheSceneRoot = new SpriteGroup();
  TheSceneRoot->SetPosition(0.0f, 0.0f);

  // 11. Sound.
  SetStreamSize(StreamSize);
  SoundInitParams sound;
  sound.enabled = SoundSwitch ? 1 : 0;
  sound.sample_rate = SoundFreq == 1 ? 22050 : SoundFreq == 2 ? 11025 : 44100;
  sound.channels = 2;
  sound.bits = 16;
  sound.cooperative_level = 2;
  sound.high_priority = SoundPriority > 0 ? 1 : 0;
  sound.music = 0;
  if (InitSound(window, sound) != 0) {
    delete TheDisplay;
    TheDisplay = nullptr;
    ReleaseSceneAfterFailedStart();
    return 1;
  }

  // 12. Input.
  InputSetup input;
  input.instance = AppInstance;
  input.window = window->NativeHandle();
  input.user_keys = kGameUserKeys;
  input.mouse_mode = RelativeMouse ? 1 : 0;
  input.width = kClientWidth;
  input.height = kClientHeight;
  input.repeat_delay = 15;
  if (!InitInput(input)) {
    delete TheDisplay;
    TheDisplay = nullptr;
    ShutdownSound();
    ReleaseSceneAfterFailedStart();
    return 1;
  }

  // 13. The sound switches and the message speeds, with their menu items.
  SetBgmEnabled(Settings.EnableBgm);
  SetVoiceEnabled(Settings.EnableVoice);
  SetSeEnabled(Settings.EnableSe);
  if (MessageWait >= 0 && MessageWait < 4)
    CheckMenuRadio(kCmdSpeedSlow, kCmdSpeedFastest, MessageSpeedItem(MessageWait));
  SetMessageSpeed(MessageWait);
  if (MessageSkip >= 0 && MessageSkip < 5)
    CheckMenuRadio(kCmdSkipNone, kCmdSkipFastest, MessageSkipItem(MessageSkip));
  SetMessageSkip(MessageSkip);

  // 14. The main screen and the cursor shape.
  TheMainScreen = new MainScreen(nullptr, nullptr);
  TheMainScreen->SetSize(kClientWidth, kClientHeight);
  SetCursorShape(0);

  // 15. The drawing speed.
  CheckMenuRadio(kCmdDrawNormal, kCmdDrawAuto, DrawingSpeedItem(SkipFrame));
  FrameHooks& frame = GetFrameHooks();
  frame.update_scene = UpdateSceneRoot;
  frame.render_window = RenderWindowRoot;
  frame.frame_skip_changed = SetMainScreenFrameSkip;
  SetFrameSkip(SkipFrame > 0 ? SkipFrame - 1 : 1);

  // 16. The main screen hangs under the scene root; the main window object gets the display
  //     and the main screen.
  TheSceneRoot->AddChild(TheMainScreen);
  display = TheDisplay;
  screen = TheMainScreen;

  // 17. The window root, bound to the window, on opaque black. A root left from an earlier
  //     run in this process goes first.
  if (TheWindowRoot) TheWindowRoot->Destroy();
  TheWindowRoot = new WindowRootNode();
  TheWindowRoot->LayerRootPart()->Attach(window);
  TheWindowRoot->LayerRootPart()->SetBackground(0xFF000000u);
  GetMainWindowHooks().paint = PaintWindowRoot;

  // 18. The game.
  ExceptionHandle kept;
  bool have_kept = false;
  try {
    RunGame();
  } catch (const ExceptionHandle& e) {
    LogException(e);  // nothing for the quit record
    kept = e;
    have_kept = true;
  }

  // Shutdown.
  screen = nullptr;
  if (TheMainScreen) TheMainScreen->Destroy();
  TheMainScreen = nullptr;
  ExitACTSystem();
  if (TheSceneRoot) TheSceneRoot->Destroy();
  TheSceneRoot = nullptr;
  frame.update_scene = nullptr;
  frame.frame_skip_changed = nullptr;
  // Every setting but Options; FullScreen from the display's mode now, so that a switch made
  // with Alt+Enter is kept.
  const bool settings_written = WriteSettingsFile(settings_path, TheDisplay->IsFullScreen(),
                                                  GetMessageSpeedIndex(), GetMessageSkipIndex());
  if (!settings_written)
    ShowError(
        (std::string(kSettingsFileName) + platform::Sjis("を保存できませんでした。")).c_str());
  TheDisplay->RestoreDisplayMode();
  display = nullptr;
  delete TheDisplay;
  TheDisplay = nullptr;
  ShutdownSound();
  // When the last writes failed (the player was told), what was played is not on the disk:
  // the program ends with 1, after the player's own quit too.
  const bool saved = settings_written && !SystemDataUnsaved();
  if (have_kept && (saved || kept.type != 1 || std::strcmp(kept.message, "Quit") != 0)) throw kept;
  return saved ? 0 : 1;
}
