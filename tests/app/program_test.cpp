/*
 * Runs the whole program through WinMain inside the test process and judges it by its exit code,
 * message boxes, log lines and settings file. The fixture makes a temporary game folder and resets
 * the globals. A test then arranges data, command line and fakes, sets the session runner and
 * calls Run(). The session runner executes in the middle of that call, so it is where tests look
 * at live objects such as the window, menu and archives. Its lambdas capture nothing and hand
 * their findings out through static locals. The last two tests call path and font helpers
 * directly, without the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/error.h"
#include "core/settings.h"
#include "frame/main_window.h"
#include "frame/menu_commands.h"
#include "frame/pump.h"
#include "frame/tasks.h"
#include "interface_pack.h"
#include "platform/audio.h"
#include "platform/debug_output.h"
#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/input_devices.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resource/archive.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "sound/sound_manager.h"

namespace {

// The scripted display of the running test.
platform::FakeDisplayBackend* g_display = nullptr;

// A file that cannot be opened gives an empty string, the same as an empty file, so a missing
// settings file shows up as a failed find() in the caller.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held before. The folder must already exist, because a failed open is
// not reported. The stream closes on return, so the text is on disk before the next Run() reads
// it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// The program run inside the test process: a game folder (and a data folder beside it) in a
// temporary place, every platform service faked.
class ProgramTest : public ::testing::Test {
 protected:
  // Settings, hooks and switches are globals that outlive a test, so each test starts by putting
  // them back to known values. The process id in the single-instance scope gives every test
  // process its own claim. The default command line is "-S", without sound; a test that wants
  // sound replaces it before Run().
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/velora_app_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    game_ = root_ + "/game";
    mkdir(game_.c_str(), 0755);
    platform::SetSingleInstanceScope("program_test." + std::to_string(getpid()));
    platform::ClearDirectXVersionForTest();
    ResetSettings();
    DebugLevel = UsePackFiles = RelativeMouse = NoCanvasMmx = SelectDriver = 0;
    SoundSwitch = 1;
    // A plain pointer to the fixture's fake, so that lambdas without captures can reach it.
    // TearDown sets it to null before display_ is destroyed.
    g_display = &display_.fake();
    BrandLogoForTest = [] {};  // the test games have no brand picture
    SessionRunnerForTest = nullptr;
    QuitRequested = false;
    MenuRequest = 0;
    AppActive = true;
    SetCommandLine("-S");
  }
  // The order matters at the end: a run leaves the process inside the game folder, so the old
  // working directory is restored before the tree is removed. The hooks are cleared so that
  // nothing left in them is called by a later test.
  void TearDown() override {
    BrandLogoForTest = nullptr;
    SessionRunnerForTest = nullptr;
    g_display = nullptr;
    platform::ClearDirectXVersionForTest();
    platform::SetSingleInstanceScope("");
    ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    platform::RemoveTreeHost(root_);
    QuitRequested = false;
    GetFrameHooks().render_window = nullptr;
    GetMainWindowHooks().paint = nullptr;
  }
  // Puts the quoted program path in front of the arguments, as in a real command line. No file of
  // that name is needed; its folder is the one the program works in and writes its settings to.
  // Takes effect at the next Run().
  void SetCommandLine(const std::string& args) {
    SetSystemCommandLine("\"" + game_ + "/velora03\" " + args);
  }
  // A plain-folder game in "../data" seen from the game folder, with a "system.saf" that
  // holds the interface sheet only (a 1 x 1 GDT picture).
  void MakeDataFolder() {
    platform::CreateFoldersHost(root_ + "/data/script/data");
    platform::CreateFoldersHost(root_ + "/data/script/sound");
    WriteFile(root_ + "/data/script/data/_start.txt", "\n");
    std::string error;
    // A failed ASSERT leaves only this helper: the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(WriteInterfaceOnlyPack(root_ + "/data/system.saf", &error)) << error;
  }
  int Run() { return WinMain(nullptr, nullptr, SystemCommandLine(), 1); }
  std::string Cwd() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
  }
  // Looks only for the file itself, so it stays true for later runs in the same test, and also
  // when the test wrote the file.
  bool SettingsWritten() { return access((game_ + "/velora03.ini").c_str(), F_OK) == 0; }
  const std::vector<platform::MessageBoxRequest>& boxes() { return boxes_.fake().requests(); }
  // Compares whole entries, so the expected text must include its closing line break.
  bool Logged(const std::string& line) {
    for (const auto& l : log_.sink().Lines())
      if (l == line) return true;
    return false;
  }

  std::string saved_cwd_, root_, game_;
  // The fakes are constructed before SetUp and destroyed after TearDown, so they cover everything
  // in between. They also keep their state over several Run() calls in one test, which is why
  // loops clear the boxes and undo earlier faults themselves.
  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedMessageBoxFake boxes_;
  platform::ScopedDebugCapture log_;
  platform::ScopedFakeInputDevices input_;
  platform::ScopedFontFake fonts_;
  platform::ScopedFakeDisplay display_;
};

TEST_F(ProgramTest, ASecondCopyReturnsZeroBeforeTouchingAnythingAndSaysWhyOnStderr) {
  // Takes the claim first, in the scope SetUp chose, and holds it until the test ends, so Run()
  // finds the name in use. The unchanged working directory and the missing settings file show how
  // early the program leaves.
  platform::InstanceClaim other("VELORA03");
  ASSERT_TRUE(other.held());
  std::string before = Cwd();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("another copy of the game is already running"), std::string::npos) << said;
  EXPECT_EQ(windows_.fake().created_count(), 0);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(log_.sink().Lines().empty());
  EXPECT_EQ(Cwd(), before);
  EXPECT_FALSE(SettingsWritten());
}

TEST_F(ProgramTest, WithoutAFontThatHasJapaneseThePlayerIsToldWhichIsMissing) {
  MakeDataFolder();
  SessionRunnerForTest = [](const char*, int) { return 0; };
  for (bool covers : {true, false}) {
    SCOPED_TRACE(covers);
    fonts_.fake().SetCoversJapanese(covers);
    boxes_.fake().Clear();
    // The code is 0 in both passes: a missing font is reported, but the game still runs its
    // session.
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(boxes().size(), covers ? 0u : 1u);
    if (covers) continue;
    EXPECT_EQ(boxes()[0].text,
              std::string(platform::Sjis("日本語を表示できるフォントが見つかりません。\r\n"
                                         "フォント「ＭＳ 明朝」(IPAMincho)をインストールしてく"
                                         "ださい。\r\n")) +
                  "No font that can show Japanese text is installed: install the "
                  "font IPAMincho (Debian/Ubuntu: fonts-ipafont).");
    EXPECT_EQ(boxes()[0].caption, platform::Sjis("フォント"));
    EXPECT_TRUE(boxes()[0].owned);
  }
}

TEST_F(ProgramTest, AnEmptyFolderHasNoData) {
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, platform::Sjis("Velora。～tessera3 Exception Error"));
  EXPECT_NE(boxes()[0].text.find(platform::Sjis("データがありません。")), std::string::npos);
  // rfind with position 0 tests for a prefix. The prefix stops after "Line: " so that the test
  // does not depend on the line number in the source.
  EXPECT_EQ(boxes()[0].text.rfind("Type: 0\r\nSource: main\r\nLine: ", 0), 0u);
  EXPECT_FALSE(boxes()[0].owned);
  // The error was logged around the game, and the shutdown wrote the settings.
  EXPECT_TRUE(Logged("Exception Error:\n"));
  EXPECT_TRUE(Logged("  Source: main\n"));
  EXPECT_TRUE(Logged(std::string(" Message: ") + platform::Sjis("データがありません。") + "\n"));
  EXPECT_TRUE(SettingsWritten());
  EXPECT_EQ(Cwd(), game_);
  EXPECT_EQ(MainWindowHandle, nullptr);
  EXPECT_EQ(SystemArchive, nullptr);
}

TEST_F(ProgramTest, StartUpFailuresEndWithTheirMessageAndCodeOne) {
  struct Case {
    const char* what;
    void (*arrange)(platform::FakeInputDevices&);
    const char* caption;                   // UTF-8
    const char* text;                      // UTF-8, or null when the component words it itself
    const char* component_text = nullptr;  // the component's own message before it, if any
  };
  // Each row breaks one thing. In the display row the component shows its own box first and the
  // program's box follows, so two are expected; the other rows give one.
  const Case cases[] = {
      {"DirectX 6", [](platform::FakeInputDevices&) { platform::SetDirectXVersionForTest(0x600); },
       "エラー",
       "このゲームをプレイするには DirectX7か、それ以上のバーションをインストールする必要があり"
       "ます。"},
      {"display", [](platform::FakeInputDevices&) { g_display->available = false; }, "エラー",
       "ディスプレイの初期化に失敗しました。", "DirectX 7 がインストールされていません。"},
      {"input",
       [](platform::FakeInputDevices& d) { d.create_error = platform::kInputErrorOutOfMemory; },
       "DirectInput Initialize", "メモリ不足です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fakes remember the previous row's fault, so all of them are set back to working before
    // this row arranges its own. Without this the DirectX 6 row would still be in force in the
    // display row.
    boxes_.fake().Clear();
    platform::ClearDirectXVersionForTest();
    g_display->available = true;
    input_.fake().create_error = 0;
    c.arrange(input_.fake());
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(boxes().size(), c.component_text ? 2u : 1u);
    if (c.component_text) {
      EXPECT_EQ(boxes()[0].text, platform::Sjis(c.component_text));
    }
    EXPECT_EQ(boxes().back().caption, platform::Sjis(c.caption));
    EXPECT_EQ(boxes().back().text, platform::Sjis(c.text));
    EXPECT_FALSE(SettingsWritten());  // only a shutdown reached through the game writes them
    EXPECT_EQ(TheDisplay, nullptr);
  }
  // The log is not cleared in the loop, so the line from the first row is still there. The version
  // 0x600 is logged in hexadecimal.
  EXPECT_TRUE(Logged("DirectX=600\n"));
}

// The sound row of the start-up failures: the sound component words its own message, the
// program only ends.
TEST_F(ProgramTest, ASoundStartUpFailureEndsWithTheSoundMessageAndCodeOne) {
  platform::ScopedManualAudio audio;
  audio.device().FailPrimaryFormat(platform::kAudioErrNoDriver);
  SetCommandLine("");  // sound on
  EXPECT_EQ(Run(), 1);
  // The device was opened once and the failure came afterwards, when the primary format was set.
  // The box shows that error code in hexadecimal.
  EXPECT_EQ(audio.open_count(), 1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, "DirectSound");
  EXPECT_EQ(boxes()[0].text, "SetPrimaryFormat(88780078)");
  EXPECT_FALSE(boxes()[0].owned);
  EXPECT_FALSE(IsSoundEnabled());
  EXPECT_FALSE(audio.device().primary_playing());
  EXPECT_FALSE(SettingsWritten());  // only a shutdown reached through the game writes them
  EXPECT_EQ(TheDisplay, nullptr);
  EXPECT_EQ(TheSceneRoot, nullptr);
}

TEST_F(ProgramTest, TheGameEndsTheWayTheSessionSays) {
  MakeDataFolder();
  struct Case {
    const char* what;
    int (*session)(const char*, int);
    int exit_code;
    bool box;
  };
  // The third argument of ThrowError decides the ending: with 0 the error is logged, shown and
  // gives code 1, with 1 the program ends quietly with code 0. The throwing lambdas spell out "->
  // int" because without a return statement they would be deduced as void and not fit the function
  // pointer.
  const Case cases[] = {
      {"quit from the title", [](const char*, int) { return 0; }, 0, false},
      {"error", [](const char*, int) -> int { ThrowError("scr_gui", 12, 0, "broken %d", 1); }, 1,
       true},
      {"F12", [](const char*, int) -> int { ThrowError("main", 3, 1, "Quit"); }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.fake().Clear();
    log_.sink().Clear();
    SessionRunnerForTest = c.session;
    EXPECT_EQ(Run(), c.exit_code);
    EXPECT_EQ(boxes().size(), c.box ? 1u : 0u);
    EXPECT_EQ(Logged("Exception Error:\n"), c.box);
    EXPECT_TRUE(SettingsWritten());
    EXPECT_EQ(ScriptArchive, nullptr);  // closed on every way out
    if (c.box) {
      EXPECT_NE(boxes()[0].text.find("Source: scr_gui\r\nLine: 12\r\n"), std::string::npos);
    }
  }
}

TEST_F(ProgramTest, DataIsTakenFromTheDataFolderBesideTheGame) {
  MakeDataFolder();
  static std::string script_folder, prefix;
  script_folder.clear();
  SessionRunnerForTest = [](const char* name, int) {
    EXPECT_STREQ(name, "_start.txt");
    // Gives null when the archive is not a plain folder. The text is copied here, during the
    // session, because the archive is closed by the time Run() returns.
    const char* f = GetArchiveFolder(ScriptArchive);
    script_folder = f ? f : "(pack)";
    prefix = DataFolderPrefix;
    return 0;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(prefix, "../data/");
  EXPECT_NE(script_folder.find("../data/script/data"), std::string::npos) << script_folder;
  // The save folder is made in the program folder.
  struct stat st;
  EXPECT_EQ(stat((game_ + "/save").c_str(), &st), 0);

  // With -A the pack files are wanted even though the folder is there.
  SetCommandLine("-S -A");
  // The data folder holds loose script files and no script pack, so the run that just succeeded
  // now ends with the missing-data error.
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].text.find(platform::Sjis("データがありません。")), std::string::npos);
}

TEST_F(ProgramTest, WithSoundOnTheSystemSoundsMustBeThere) {
  MakeDataFolder();  // folders for the script and sound data, but no "system.saf"
  platform::ScopedManualAudio audio;
  SetCommandLine("");
  // The pack from MakeDataFolder contains the interface sheet and no sounds, so looking up
  // SUBMIT.WAV in it raises an error from the archive code.
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].text.find("Source: archive\r\n"), std::string::npos);
  EXPECT_NE(boxes()[0].text.find("'SUBMIT.WAV'"), std::string::npos);
  EXPECT_EQ(audio.open_count(), 1);
  EXPECT_FALSE(IsSoundEnabled());  // sound was shut down before the report
  EXPECT_TRUE(SettingsWritten());
}

TEST_F(ProgramTest, TheSessionLoopRunsUntilCodeZero) {
  MakeDataFolder();
  static std::vector<int> codes;
  codes.clear();
  SessionRunnerForTest = [](const char*, int code) {
    codes.push_back(code);
    // The hot-key task hangs in root slot 0, the frame counter in root slot 15.
    EXPECT_TRUE(ACTLayers[0]->last_child && ACTLayers[0]->last_child->callback == HotKeyTask);
    EXPECT_TRUE(ACTLayers[15]->last_child &&
                ACTLayers[15]->last_child->callback == FrameCounterTask);
    EXPECT_FALSE(MenuCommandEnabled(40003));
    EXPECT_FALSE(MenuCommandEnabled(40012));
    EXPECT_TRUE(MenuCommandEnabled(40027));
    static const int next[] = {1, 5, 0};
    // Each returned code is passed to the next session: the first call gets 0 and returns 1, the
    // second gets 1 and returns 5, the third gets 5 and returns 0, which ends the loop. Code 5 is
    // logged as number=3, two less. The table has three entries, so a fourth call must not happen.
    return next[codes.size() - 1];
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 5}));
  EXPECT_TRUE(Logged("Initial Start\n"));
  EXPECT_TRUE(Logged("Reset Start\n"));
  EXPECT_TRUE(Logged("Load Start (number=3)\n"));
}

TEST_F(ProgramTest, AStepBackOutsideASessionDoesNotEndTheProgram) {
  MakeDataFolder();
  static std::vector<int> codes;
  codes.clear();
  BrandLogoForTest = [] {
    EXPECT_FALSE(MenuCommandEnabled(40027));
    throw ScriptException{2};  // Ctrl+Z answered Yes during the logo
  };
  // The exception from the logo is absorbed and the first session still starts with code 0. That
  // call records its code before it throws, and the program answers by calling again with code 1,
  // hence the expected 0, 1.
  SessionRunnerForTest = [](const char*, int code) -> int {
    codes.push_back(code);
    if (codes.size() == 1) throw ScriptException{0};  // a request no screen took
    return 0;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(codes, (std::vector<int>{0, 1}));  // started again at the title
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ProgramTest, AConfirmedCloseEndsTheGameWithoutAReport) {
  MakeDataFolder();
  boxes_.fake().QueueAnswer(platform::MessageAnswer::Yes);
  SessionRunnerForTest = [](const char*, int) -> int {
    platform::PostMessage(MainWindowHandle, platform::WM_CLOSE, 0, 0);
    // PostMessage only queues the close, so frames must be pumped for it to be handled. The loop
    // has no exit of its own: it is left by an exception out of PumpFrame once the queued Yes has
    // confirmed the close.
    for (;;) PumpFrame();
  };
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(boxes().size(), 1u);  // the confirmation only
  EXPECT_EQ(boxes()[0].caption, platform::Sjis("終了"));
  EXPECT_FALSE(Logged("Exception Error:\n"));
  EXPECT_TRUE(SettingsWritten());
}

TEST_F(ProgramTest, TheWindowAndTheSettingsOfStartUp) {
  MakeDataFolder();
  WriteFile(game_ + "/velora03.ini", "[VELORA03]\nFullScreen=1\nSkipFrame=16\n");
  static platform::FakeWindow* window;
  static int32_t counter, reload;
  static std::string cwd;
  SessionRunnerForTest = [](const char*, int) {
    // The window exists only while the program runs, so it is examined inside the session; plain
    // values are copied out for the checks after Run().
    window = static_cast<platform::FakeWindow*>(MainWindowHandle);
    counter = FrameSkipCounter;
    reload = FrameSkipReload;
    char buffer[4096];
    cwd = getcwd(buffer, sizeof buffer) ? buffer : "";
    EXPECT_EQ(window->title(), platform::Sjis("Velora。～tessera3"));
    EXPECT_EQ(window->ClientWidth(), 800);
    EXPECT_EQ(window->ClientHeight(), 600);
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_FALSE(window->MenuBarShown());  // no menu bar in full screen
    // The main window object has the display (in full screen) and the main screen.
    auto* main_window = static_cast<MainWindow*>(window->UserData());
    EXPECT_EQ(main_window->display, TheDisplay);
    EXPECT_EQ(main_window->screen, TheMainScreen);
    EXPECT_TRUE(TheDisplay->IsFullScreen());
    EXPECT_NE(TheMainScreen->render_canvas, nullptr);
    EXPECT_EQ(window->class_name(), "VELORA03");
    // The window root draws on opaque black through the window's present target.
    PumpFrame();
    EXPECT_EQ(window->target().PixelAt(400, 300), 0xFF000000u);
    // Back to a window, as with Alt+Enter: the settings keep it.
    TheDisplay->SetFullScreen(0);
    return 0;
  };
  EXPECT_EQ(Run(), 0);
  // SkipFrame=16 means one frame drawn in 16, so counter and reload are 16 - 1 = 15. The file
  // below still holds 16, the setting and not the derived count.
  EXPECT_EQ(counter, 15);
  EXPECT_EQ(reload, 15);
  EXPECT_EQ(cwd, game_);
  std::string ini = ReadFile(game_ + "/velora03.ini");
  EXPECT_NE(ini.find("FullScreen=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("SkipFrame=16"), std::string::npos) << ini;

  // -W wins over the file; the automatic setting starts with one skipped frame.
  WriteFile(game_ + "/velora03.ini", "[VELORA03]\nFullScreen=1\nSkipFrame=0\n");
  SetCommandLine("-S -W");
  SessionRunnerForTest = [](const char*, int) {
    window = static_cast<platform::FakeWindow*>(MainWindowHandle);
    EXPECT_FALSE(window->IsFullScreen());
    EXPECT_TRUE(window->MenuBarShown());
    counter = FrameSkipCounter;
    return 0;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(counter, 1);
}

TEST_F(ProgramTest, TheMenuOfStartUpFollowsTheSettingsAndTheDebugSwitch) {
  MakeDataFolder();
  WriteFile(game_ + "/velora03.ini", "[VELORA03]\nMessageWait=0\nMessageSkip=1\nSkipFrame=8\n");
  static size_t entries;
  static bool attached, checks, accelerators;
  SessionRunnerForTest = [](const char*, int) {
    entries = MainMenuHandle ? MainMenuHandle->TopLevelCount() : 0;
    attached = platform::GetWindowMenu(MainWindowHandle) == MainMenuHandle;
    checks = MenuCommandChecked(40020) && MenuCommandChecked(40025) && MenuCommandChecked(40007);
    accelerators = GetFrameHooks().translate_accelerator == TranslateMainAccelerator;
    // The player picks 遅い and スキップ しない: the settings file keeps both.
    platform::SendMessage(MainWindowHandle, platform::WM_COMMAND, 40017, 0);
    // SendMessage is handled before it returns, so both choices are in the settings when the
    // shutdown writes the file: 40017 ends up as MessageWait=3 and 40021 as MessageSkip=0.
    platform::SendMessage(MainWindowHandle, platform::WM_COMMAND, 40021, 0);
    return 0;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(entries, 2u);  // no debug menu without -D
  EXPECT_TRUE(attached);
  EXPECT_TRUE(checks);
  EXPECT_TRUE(accelerators);
  std::string ini = ReadFile(game_ + "/velora03.ini");
  EXPECT_NE(ini.find("MessageWait=3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("MessageSkip=0"), std::string::npos) << ini;

  SetCommandLine("-S -D");
  // The same session runner is used again and overwrites the statics; only the number of menus is
  // compared, now one more with -D.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(entries, 3u);
}

TEST(ProgramPathTest, Argv0BecomesAnAbsolutePathWithLinksKept) {
  char templ[] = "/tmp/velora_path_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  std::string dir = templ;
  std::string link = dir + "/velora03";
  ASSERT_EQ(symlink("/bin/true", link.c_str()), 0);
  struct Case {
    const char* argv0;
    std::string path_variable;
    std::string expected;
  };
  // A path with a slash is taken relative to the given folder, with a leading "./" dropped, and
  // the file need not exist. A bare name is searched for along PATH, so that row needs a real
  // entry on disk; the expected result is the link and not its target /bin/true.
  const Case cases[] = {
      {"/opt/game/velora03", "", "/opt/game/velora03"},
      {"./velora03", "", "/home/p/game/velora03"},
      {"bin/velora03", "", "/home/p/game/bin/velora03"},
      {"velora03", "/nonexistent:" + dir, link},  // found along PATH, the link itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgramPathFromArgv0(c.argv0, c.path_variable.c_str(), "/home/p/game"), c.expected)
        << c.argv0;
  unlink(link.c_str());
  rmdir(dir.c_str());
}

}  // namespace

namespace {

TEST(CollectFontNameTest, KeepsOnlyTrueTypeShiftJisFixedPitchFacesWithoutAt) {
  std::vector<std::string> list;
  struct Case {
    FontFamilyInfo face;
    bool kept;
  };
  // Each rejected row fails in exactly one respect: the leading @, or one of the three flags for
  // TrueType, Shift-JIS and fixed pitch.
  const Case cases[] = {
      {{"IPAGothic", true, true, true}, true},    {{"@IPAGothic", true, true, true}, false},
      {{"Bitmap", false, true, true}, false},     {{"Latin", true, false, true}, false},
      {{"IPAPGothic", true, true, false}, false},
  };
  for (const Case& c : cases) {
    list.clear();
    // The result is 1 for dropped faces too, so only the list tells whether a face was kept.
    EXPECT_EQ(CollectFontName(c.face, &list), 1);
    EXPECT_EQ(list.size(), c.kept ? 1u : 0u) << c.face.full_name;
  }
}

}  // namespace
