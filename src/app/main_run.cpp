// Start-up and shutdown of the program: MainWindow::Run.
#include <unistd.h>

#include <cstring>

#include "app/app.h"
#include "app/menu_actions.h"
#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "core/utility.h"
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

// The command text and the program's folder. The folder is read from the whole system command
// line, and the files are found through the folder as the file system spells it: nothing
// depends on the command text's cut at 127 bytes or on the CP932 spelling.
void ReadCommandLine() {
  SetCommandText(SystemCommandLine());
  ReadProgramPath(SystemCommandLine());
  SetProgramFolderHost(ProgramFolderOnDisk());
}

// The settings, then the switches (which therefore win). The switches are read from the whole
// command line and Options, however long the program's path is.
void ReadSettingsAndSwitches(const std::string& settings_path) {
  ReadSettingsFile(settings_path);
  AppendOptionsToCommandText();
  ParseOptions(SwitchesText(SystemCommandLine(), OptionsText).c_str());
}

// Accelerator table 128, the arrow cursor and menu 110 come with the menu model; without a
// debug switch the debug menu (the third top-level entry) goes.
void LoadMenuModel() {
  SetMainAccelerators(LoadAcceleratorResource(kAcceleratorsMain));
  SetMainMenu(LoadMenuResource(kMenuMain));
  if (DebugLevel == 0) DeleteTopLevelMenuEntry(2);
}

void RegisterMainWindowClass(MainWindow& main_window) {
  WindowClass& window_class = main_window.window_class;
  window_class.Init("VELORA03");
  window_class.style |= kClassStyleOwnDC;
  window_class.background = 0xFF000000u;
  window_class.icon = 103;
  window_class.small_icon = 103;
  window_class.arrow_cursor = true;
  main_window.class_registered = RegisterWindowClass(window_class);
}

// The window: an 800 x 600 client area centred on the desktop, with the menu bar. Null (the
// player was told) when it cannot be made.
platform::Window* CreateMainWindow(MainWindow& main_window) {
  platform::Window* window =
      main_window.Create(0, "VELORA03", platform::Sjis("Velora。～tessera3"), 0, 0, 0, kClientWidth,
                         kClientHeight, nullptr, true);
  if (!window) {
    // Without a window nothing can be shown; the display message says what failed.
    ShowError(platform::Sjis("ディスプレイの初期化に失敗しました。"));
    return nullptr;
  }
  window->Activate();
  MainWindowHandle = window;
  platform::SetMessageBoxOwnerWindow(window->NativeHandle());
  AttachMainMenu(window);
  InstallMenuActions();
  return window;
}

// The program folder becomes the current directory.
void EnterProgramFolder() {
  if (chdir(ProgramFolderHost().c_str()) == 0)
    RemoveStaleTemporaries();
  else
    DebugLog("chdir failed: %s\n", platform::Utf8ToCp932(ProgramFolderHost()).c_str());
}

// The DirectX probe; false (the player was told) below version 7.
bool CheckDirectXVersion() {
  uint32_t dx = ProbeDirectXVersion();
  DebugLog("DirectX=%X\n", dx);
  if (dx >= 0x700) return true;
  ShowError(
      platform::Sjis("このゲームをプレイするには "
                     "DirectX7か、それ以上のバーションをインストールする必要があります。"));
  return false;
}

// The display (the refresh rate is honoured: this platform counts as the NT platform); false
// (the player was told, no display is left) when it cannot start.
bool OpenDisplay(platform::Window* window) {
  TheDisplay = new DisplayDD(16);
  if (TheDisplay->Init(window, kClientWidth, kClientHeight, 24, Settings.FullScreen != 0,
                       SelectDriver, RefreshRate) == 0)
    return true;
  delete TheDisplay;
  TheDisplay = nullptr;
  ShowError(platform::Sjis("ディスプレイの初期化に失敗しました。"));
  return false;
}

void PrepareDisplay(platform::Window* window) {
  if (TheDisplay->IsFullScreen()) window->SetMenuBarShown(false);
  TheDisplay->FillBackBuffer(0);
  InitPixelOps();
  if (NoCanvasMmx) SetMmxEnabled(false);
}

void CreateSceneRoot() {
  TheSceneRoot = new SpriteGroup();
  TheSceneRoot->SetPosition(0.0f, 0.0f);
}

bool StartSound(platform::Window* window) {
  SetStreamSize(StreamSize);
  SoundInitParams sound;
  sound.enabled = SoundSwitch ? 1 : 0;
  sound.sample_rate = SoundFreq == 1 ? 22050 : SoundFreq == 2 ? 11025 : 44100;
  sound.channels = 2;
  sound.bits = 16;
  sound.cooperative_level = 2;
  sound.high_priority = SoundPriority > 0 ? 1 : 0;
  sound.music = 0;
  return InitSound(window, sound) == 0;
}

bool StartInput(platform::Window* window) {
  InputSetup input;
  input.instance = AppInstance;
  input.window = window->NativeHandle();
  input.user_keys = kGameUserKeys;
  input.mouse_mode = RelativeMouse ? 1 : 0;
  input.width = kClientWidth;
  input.height = kClientHeight;
  input.repeat_delay = 15;
  return InitInput(input);
}

// The sound switches and the message speeds, with their menu items.
void ApplySoundAndMessageSettings() {
  SetBgmEnabled(Settings.EnableBgm);
  SetVoiceEnabled(Settings.EnableVoice);
  SetSeEnabled(Settings.EnableSe);
  if (MessageWait >= 0 && MessageWait < 4)
    CheckMenuRadio(kCmdSpeedSlow, kCmdSpeedFastest, MessageSpeedItem(MessageWait));
  SetMessageSpeed(MessageWait);
  if (MessageSkip >= 0 && MessageSkip < 5)
    CheckMenuRadio(kCmdSkipNone, kCmdSkipFastest, MessageSkipItem(MessageSkip));
  SetMessageSkip(MessageSkip);
}

// The main screen and the cursor shape.
void CreateMainScreen() {
  TheMainScreen = new MainScreen(nullptr, nullptr);
  TheMainScreen->SetSize(kClientWidth, kClientHeight);
  SetCursorShape(0);
}

// The drawing speed and the frame's hooks into the scene.
void SetUpFrame() {
  CheckMenuRadio(kCmdDrawNormal, kCmdDrawAuto, DrawingSpeedItem(SkipFrame));
  FrameHooks& frame = GetFrameHooks();
  frame.update_scene = UpdateSceneRoot;
  frame.render_window = RenderWindowRoot;
  frame.frame_skip_changed = SetMainScreenFrameSkip;
  SetFrameSkip(SkipFrame > 0 ? SkipFrame - 1 : 1);
}

// The main screen hangs under the scene root; the main window object gets the display and the
// main screen.
void HangMainScreen(MainWindow& main_window) {
  TheSceneRoot->AddChild(TheMainScreen);
  main_window.display = TheDisplay;
  main_window.screen = TheMainScreen;
}

// The window root, bound to the window, on opaque black. A root left from an earlier run in
// this process goes first.
void CreateWindowRoot(platform::Window* window) {
  if (TheWindowRoot) TheWindowRoot->Destroy();
  TheWindowRoot = new WindowRootNode();
  TheWindowRoot->LayerRootPart()->Attach(window);
  TheWindowRoot->LayerRootPart()->SetBackground(0xFF000000u);
  GetMainWindowHooks().paint = PaintWindowRoot;
}

// What start-up has brought up so far.
struct StartedParts {
  bool tasks = false;
  bool display = false;
  bool scene = false;
  bool sound = false;
};

// Takes down what a start-up step that failed leaves behind: the display, the sound, then the
// scene with the task pool (the task pool alone when no scene was made yet).
void ReleaseAfterFailedStart(const StartedParts& started) {
  if (started.display) {
    delete TheDisplay;
    TheDisplay = nullptr;
  }
  if (started.sound) ShutdownSound();
  if (started.scene)
    ReleaseSceneAfterFailedStart();
  else if (started.tasks)
    ExitACTSystem();
}

void ReleaseSceneAtShutdown(MainWindow& main_window) {
  main_window.screen = nullptr;
  if (TheMainScreen) TheMainScreen->Destroy();
  TheMainScreen = nullptr;
  ExitACTSystem();
  if (TheSceneRoot) TheSceneRoot->Destroy();
  TheSceneRoot = nullptr;
  FrameHooks& frame = GetFrameHooks();
  frame.update_scene = nullptr;
  frame.frame_skip_changed = nullptr;
}

// Every setting but Options; FullScreen from the display's mode now, so that a switch made with
// Alt+Enter is kept. False (the player was told) when the file could not be written.
bool SaveSettingsAtShutdown(const std::string& settings_path) {
  const bool written = WriteSettingsFile(settings_path, TheDisplay->IsFullScreen(),
                                         GetMessageSpeedIndex(), GetMessageSkipIndex());
  if (!written)
    ShowError(
        (std::string(kSettingsFileName) + platform::Sjis("を保存できませんでした。")).c_str());
  return written;
}

void CloseDisplayAndSound(MainWindow& main_window) {
  TheDisplay->RestoreDisplayMode();
  main_window.display = nullptr;
  delete TheDisplay;
  TheDisplay = nullptr;
  ShutdownSound();
}

// The game, then shutdown. When the last writes failed (the player was told), what was played
// is not on the disk: the program ends with 1, after the player's own quit too.
int RunGameAndShutDown(MainWindow& main_window, const std::string& settings_path) {
  ExceptionHandle kept;
  bool have_kept = false;
  try {
    RunGame();
  } catch (const ExceptionHandle& e) {
    LogException(e);  // nothing for the quit record
    kept = e;
    have_kept = true;
  }
  ReleaseSceneAtShutdown(main_window);
  const bool settings_written = SaveSettingsAtShutdown(settings_path);
  CloseDisplayAndSound(main_window);
  const bool saved = settings_written && !SystemDataUnsaved();
  if (have_kept && (saved || kept.type != 1 || std::strcmp(kept.message, "Quit") != 0)) throw kept;
  return saved ? 0 : 1;
}

}  // namespace

int MainWindow::Run(const char*, int) {
  ReadCommandLine();
  const std::string settings_path = SettingsFileHostPath();
  ReadSettingsAndSwitches(settings_path);
  LoadMenuModel();
  RegisterMainWindowClass(*this);
  platform::Window* window = CreateMainWindow(*this);
  if (!window) return 1;

  // From here on a step that fails returns, and the guard takes down what was brought up.
  StartedParts started;
  ScopeGuard release([&started] { ReleaseAfterFailedStart(started); });
  EnterProgramFolder();
  InitACTSystem();
  started.tasks = true;
  if (!CheckDirectXVersion() || !OpenDisplay(window)) return 1;
  started.display = true;
  PrepareDisplay(window);
  CreateSceneRoot();
  started.scene = true;
  if (!StartSound(window)) return 1;
  started.sound = true;
  if (!StartInput(window)) return 1;
  ApplySoundAndMessageSettings();
  CreateMainScreen();
  SetUpFrame();
  HangMainScreen(*this);
  CreateWindowRoot(window);
  release.Dismiss();  // the shutdown takes everything down from here
  return RunGameAndShutDown(*this, settings_path);
}
