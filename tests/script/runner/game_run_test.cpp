// The game run and the game's script host over a folder archive, with the fake window, clock,
// message boxes and debug output: runs from the start script to its end, the completed flag,
// the prologue skip, compile errors, the flag bitmap, menu requests, the game screen and the
// debug jump.
#include "script/runner/game_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "graphics/dib/dib_image.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/fonts.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resource/archive.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/lang/variables.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/message_window.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"
#include "script/screens/save_slot.h"
#include "script/screens/system_data.h"
#include "script/screens/title_screen.h"

extern Archive* ScriptArchive;
extern void* SystemPicture;

namespace {

std::map<uint32_t, bool> g_menu;  // the last state each menu command was set to
void RecordMenu(uint32_t id, bool enabled) {
  g_menu[id] = enabled;
}

// Every poll presses Enter anew (pressed on one poll, released on the next), so that any wait
// for a click ends; the clock moves 16 ms a frame.
platform::FakeClock* g_clock = nullptr;
int g_polls = 0;
void PressingPoll() {
  ++g_polls;
  if (g_clock) g_clock->Advance(16);
  const bool down = (g_polls & 1) != 0;
  InputPressed = down ? 0x10 : 0;
  InputHeld = down ? 0x10 : 0;
  InputRepeat = InputPressed;
}

std::string Sjis(const std::string& utf8) {
  return platform::Utf8ToCp932(utf8);
}

int32_t Var(const char* name) {
  return ValueOfWord(name, -1);
}

class GameRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    g_clock = &clock_.clock();
    g_polls = 0;
    g_menu.clear();
    previous_setter_ = SetMenuCommandSetter(RecordMenu);
    InitACTSystem();
    GetFrameHooks() = FrameHooks{};
    GetFrameHooks().poll_input = PressingPoll;

    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    TheWindowRoot = new WindowRootNode;
    ASSERT_EQ(TheWindowRoot->Attach(window_), 1);
    TheWindowRoot->SetBackground(0xFF000000u);

    ResetSettings();
    DebugLevel = 0;
    MenuRequest = 0;
    PendingLoadIndex = 0;
    SceneReplayActive = 0;
    SkipPrologue = 0;
    SystemData = SystemDataRecord{};
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    ClearSceneRecords();
    TitleScreenStandInHook = TitleScreenNewGameForTest;
    ScriptArchive = OpenFolderArchive(dir_.Join("script").c_str());
    PictureArchive = ScriptArchive;
    WriteScript("iv.txt", "prologue\nending\n");
  }

  void TearDown() override {
    TitleScreenStandInHook = nullptr;
    PictureArchive = nullptr;
    CloseArchive(ScriptArchive);
    ScriptArchive = nullptr;
    static_cast<SceneNode*>(TheWindowRoot)->Destroy();
    TheWindowRoot = nullptr;
    platform::DestroyWindow(window_);
    GetFrameHooks() = FrameHooks{};
    ExitACTSystem();
    SetMenuCommandSetter(previous_setter_);
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    MenuRequest = 0;
    g_clock = nullptr;
    ASSERT_EQ(chdir(saved_cwd_), 0);
  }

  // A script file of the folder archive, from UTF-8.
  void WriteScript(const std::string& name, const std::string& utf8) {
    ASSERT_TRUE(dir_.WriteFile("script/" + name, Sjis(utf8)));
  }
  std::string SystemFile() { return dir_.ReadFile("save00.dat").value_or(""); }

  platform::ScopedFakeClock clock_{1000};
  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedMessageBoxFake boxes_;
  platform::ScopedFontFake fonts_;
  platform::ScopedDebugCapture debug_;
  platform::ScopedTempDir dir_;
  platform::Window* window_ = nullptr;
  MenuCommandSetter previous_setter_ = nullptr;
  char saved_cwd_[4096] = {};
};

// A story of two pages and a prologue label; the variables show which parts ran.
const char* const kStory =
    ".PST START = 1\n"
    "はじまり\n"
    "\n"
    ".LAB PRSK\n"
    ".PST MAIN = 1\n"
    "本編\n"
    "\n"
    ".PST REPR = %REPR%\n"
    ".PST DONE = 1\n";

std::string Story(int repr) {
  std::string s = kStory;
  s.replace(s.find("%REPR%"), 6, std::to_string(repr));
  return s;
}

// --- whole runs -------------------------------------------------------------------------------

TEST_F(GameRunTest, NewGameRunsTheStoryToItsEndAndWritesTheSystemData) {
  WriteScript("_start.txt", Story(0));
  EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
  EXPECT_EQ(Var("START"), 1);
  EXPECT_EQ(Var("MAIN"), 1);
  EXPECT_EQ(Var("DONE"), 1);
  EXPECT_EQ(CurrentGuiScript, nullptr);
  // The screen is gone, the records cleared, the menu's title and load commands enabled.
  EXPECT_EQ(GameRootLayer, nullptr);
  EXPECT_EQ(ActiveMessageWindow, nullptr);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
  EXPECT_TRUE(g_menu[kMenuBackToTitle]);
  EXPECT_TRUE(g_menu[kMenuLoad]);
  // The record, an empty scene-label list and an empty CG list.
  const std::string file = SystemFile();
  ASSERT_EQ(file.size(), 2182u);
  EXPECT_EQ(static_cast<uint8_t>(file[0]), 0xFF);  // last saved -1
  EXPECT_EQ(file[2179], 0);                        // not completed
}

TEST_F(GameRunTest, ReprNonZeroMarksTheGameCompletedOnEveryResult) {
  struct Case {
    int repr;
    int menu_request;  // made during the story: 0 none, 1 title, 2 load
    int expected_result;
    int completed;
  } cases[] = {
      {0, 0, 0, 0},
      {1, 0, 0, 1},
      {7, 1, 1, 1},
      {1, 2, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "REPR " << c.repr << " request " << c.menu_request);
    SystemData = SystemDataRecord{};
    // The request is made on the title and reaches the story's teardown frame at the latest;
    // a page break that waits takes it earlier. Either way REPR was set first.
    std::string story = ".PST REPR = " + std::to_string(c.repr) + "\n.PST X = 1\n";
    WriteScript("_start.txt", story);
    PendingLoadIndex = 3;
    TitleScreenStandInHook = [&] { return 1; };
    if (c.menu_request) {
      // The story has no wait; the request arrives while the story is being set up.
      story = ".PST REPR = " + std::to_string(c.repr) + "\nあ\n\n.PST X = 1\n";
      WriteScript("_start.txt", story);
      TitleScreenStandInHook = [&] {
        MenuRequest = c.menu_request;
        return 1;
      };
    }
    const int result = RunGameSession("_start.txt", 0);
    if (c.menu_request && MenuRequest) {
      // The stand-in page break does not wait: the request was kept past the run instead.
      EXPECT_EQ(result, 0);
      MenuRequest = 0;
    } else {
      EXPECT_EQ(result, c.expected_result);
    }
    EXPECT_EQ(TestGlobalFlag(kCompletedFlag), c.completed);
    const std::string file = SystemFile();
    ASSERT_EQ(file.size(), 2182u);
    EXPECT_EQ(static_cast<uint8_t>(file[2179]) & 0x01, c.completed);
  }
}

TEST_F(GameRunTest, PrologueSkipStartsAtPrskOrAtTheFirstPageWithoutIt) {
  struct Case {
    const char* name;
    bool with_prsk;
    bool skip;
    int32_t start;  // START afterwards (-1: never set)
    int32_t main;
  } cases[] = {
      {"no skip", true, false, 1, 1},
      {"skip to PRSK", true, true, -1, 1},
      {"skip without PRSK", false, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string story = Story(0);
    if (!c.with_prsk) story.replace(story.find("PRSK"), 4, "MAINPART");
    WriteScript("_start.txt", story);
    TitleScreenStandInHook = [&] {
      SkipPrologue = c.skip ? 1 : 0;
      return 1;
    };
    EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
    EXPECT_EQ(Var("START"), c.start);
    EXPECT_EQ(Var("MAIN"), c.main);
    EXPECT_EQ(SkipPrologue, 0);
  }
}

TEST_F(GameRunTest, TitleAnswersDecideTheRun) {
  WriteScript("_start.txt", Story(0));
  struct Case {
    int mode;
    int answer;  // of the title's first call; every later call quits
    int expected;
    int title_calls;
    bool story_runs;
    const char* slot_missing;  // the box of a slot that is not there, or null
  } cases[] = {
      {0, -1, 1, 1, false, nullptr},  // the title again
      {1, 0, 0, 1, false, nullptr},   // quit
      {1, 1, 0, 1, true, nullptr},    // new game
      // Load list index 0, slot file 1, which is not there: the title again, not a new game.
      {0, 2, 0, 2, false, "セーブデータ 01 がありません。"},
      // A load from the game start: the same.
      {7, 0, 0, 1, false, "セーブデータ 06 がありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " answer " << c.answer);
    ScriptVariables.Clear();
    dir_.WriteFile("save00.dat", "");  // replaced at the end of every run
    ::unlink(dir_.Join("save00.dat").c_str());
    boxes_.fake().Clear();
    StartPage = 12;  // left over from an earlier run
    int title_calls = 0;
    TitleScreenStandInHook = [&] { return title_calls++ ? 0 : c.answer; };
    EXPECT_EQ(RunGameSession("_start.txt", c.mode), c.expected);
    EXPECT_EQ(title_calls, c.title_calls);
    EXPECT_EQ(Var("DONE"), c.story_runs ? 1 : -1);
    if (c.slot_missing) {
      ASSERT_EQ(boxes_.fake().requests().size(), 1u);
      EXPECT_EQ(boxes_.fake().requests()[0].text, Sjis(c.slot_missing));
    } else {
      EXPECT_TRUE(boxes_.fake().requests().empty());
    }
    EXPECT_EQ(SystemFile().size(), 2182u);
  }
}

TEST_F(GameRunTest, ASlotThatCannotBeRestoredIsRefusedAndTheTitleShowsAgain) {
  WriteScript("_start.txt", Story(0));
  struct Case {
    const char* what;
    uint8_t bg_state;
    const char* bg;
    const char* left;
    int32_t page;
  } cases[] = {
      {"a background picture that is not there", 2, "B010001", "", 1},
      {"a left character of two bytes", 0, "", "A0", 1},
      {"a page the story does not have", 0, "", "", 0x7fffffff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int from_title : {1, 0}) {
      SCOPED_TRACE(from_title ? "chosen on the title" : "a load from the game start");
      ClearSceneRecords();
      SetSceneRecord(&BackgroundRecord, c.bg_state, c.bg);
      SetSceneRecord(&LeftCharacterRecord, *c.left ? 1 : 0, c.left);
      CurrentPage = c.page;
      ASSERT_EQ(SaveToSlot(3, ""), 1);
      ClearSceneRecords();
      ScriptVariables.Clear();
      boxes_.fake().Clear();
      int title_calls = 0;
      // The title's first answer loads list index 2 (slot file 3); the next one quits.
      TitleScreenStandInHook = [&] { return title_calls++ || !from_title ? 0 : 4; };
      int result = -1;
      EXPECT_NO_THROW(result = RunGameSession("_start.txt", from_title ? 0 : 4));
      EXPECT_EQ(result, 0);
      EXPECT_EQ(title_calls, from_title ? 2 : 1);  // the player is back on the title
      EXPECT_EQ(Var("START"), -1);                 // and no story ran
      ASSERT_EQ(boxes_.fake().requests().size(), 1u);
      EXPECT_EQ(boxes_.fake().requests()[0].text, Sjis("セーブデータ 03 が壊れています。"));
    }
  }
}

TEST_F(GameRunTest, CompileErrorNamesTheStartScriptAndItsLine) {
  WriteScript("_start.txt", "あ\n\n.XYZ a\n");
  ExceptionHandle caught;
  bool thrown = false;
  try {
    RunGameSession("_start.txt", 0);
  } catch (const ExceptionHandle& e) {
    caught = e;
    thrown = true;
  }
  ASSERT_TRUE(thrown);
  EXPECT_STREQ(caught.source, "_start.txt");
  EXPECT_EQ(caught.line, 3);
  EXPECT_EQ(caught.type, 0);
  EXPECT_EQ(std::string(caught.message), Sjis("コマンド名が違います。"));
  EXPECT_NE(
      debug_.sink().All().find(Sjis("_start.txt(3): Compile Error: コマンド名が違います。\n")),
      std::string::npos);
  EXPECT_EQ(CurrentGuiScript, nullptr);
  // The entry reports it in the "Exception Error" box.
  ReportException(caught);
  ASSERT_EQ(boxes_.fake().requests().size(), 1u);
  EXPECT_NE(boxes_.fake().requests()[0].caption.find("Exception Error"), std::string::npos);
  EXPECT_NE(boxes_.fake().requests()[0].text.find(Sjis("コマンド名が違います。")),
            std::string::npos);
}

TEST_F(GameRunTest, MissingScriptsAreNotFound) {
  struct Case {
    const char* missing;
  } cases[] = {{"iv.txt"}, {"_start.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    WriteScript("_start.txt", Story(0));
    WriteScript("iv.txt", "prologue\n");
    ::unlink(dir_.Join(std::string("script/") + c.missing).c_str());
    try {
      RunGameSession("_start.txt", 0);
      ADD_FAILURE() << "no error";
    } catch (const ExceptionHandle& e) {
      EXPECT_STREQ(e.source, "script\\scr_gui");
      EXPECT_EQ(e.line, 2750);
      EXPECT_EQ(std::string(e.message), std::string("Script: file not found '") + c.missing + "'");
    }
    EXPECT_EQ(CurrentGuiScript, nullptr);
  }
}

TEST_F(GameRunTest, AnErrorDuringTheStoryStillWritesTheSystemDataAndIsThrownOn) {
  // A jump to a label the story does not have is a runtime error.
  WriteScript("_start.txt", ".PST REPR = 1\n.JMP NOWHERE\n");
  try {
    RunGameSession("_start.txt", 0);
    ADD_FAILURE() << "no error";
  } catch (const ExceptionHandle& e) {
    EXPECT_STREQ(e.source, "_start.txt");
    EXPECT_EQ(e.line, 3);  // a command's line is the one after it
  }
  EXPECT_EQ(SystemFile().size(), 2182u);
  EXPECT_EQ(TestGlobalFlag(kCompletedFlag), 0);  // the REPR check is skipped
  EXPECT_EQ(GameRootLayer, nullptr);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
}

TEST_F(GameRunTest, SystemDataListsSurviveFromRunToRun) {
  WriteScript("_start.txt", Story(0));
  // A file of an earlier run: flag 9, one scene label, one long label cut to 31 bytes, one CG
  // prefix.
  std::string file(kSystemDataSize, '\0');
  file[0] = file[1] = file[2] = file[3] = '\xFF';
  file[132 + 1] = 0x40;
  file += std::string("SCENE1") + '\0' + std::string(40, 'L') + '\0' + '\0' + "C01" + '\0' + '\0';
  ASSERT_TRUE(dir_.WriteFile("save00.dat", file));
  EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
  EXPECT_EQ(TestGlobalFlag(9), 1);
  EXPECT_TRUE(SeenCgPrefixes.empty());  // freed with the run
  const std::string written = SystemFile();
  EXPECT_EQ(written.substr(kSystemDataSize), std::string("SCENE1") + '\0' + std::string(31, 'L') +
                                                 '\0' + '\0' + "C01" + '\0' + '\0');
}

TEST_F(GameRunTest, ADamagedSystemDataFileIsReadAsFarAsItGoesAndKeptBesideTheNewOne) {
  WriteScript("_start.txt", Story(0));
  // A file of an earlier run: last saved index 5, both names, flag 9, a label and a prefix.
  std::string file(kSystemDataSize, '\0');
  file[0] = 5;
  file.replace(4, 4, Sjis("山田"));
  file.replace(68, 4, Sjis("太郎"));
  file[132 + 1] = 0x40;
  const std::string lists = std::string("SCENE1") + '\0' + '\0' + "C01" + '\0' + '\0';
  struct Case {
    const char* what;
    std::string bytes;
    std::string lists_after;  // what the new file's lists hold
  } cases[] = {
      {"one byte short of the record", file.substr(0, kSystemDataSize - 1), std::string(2, '\0')},
      {"garbage past 16 MiB", file + lists + std::string((16u << 20) + 10, '\x5A'), lists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(dir_.Join("save00.dat.bak").c_str());
    ASSERT_TRUE(dir_.WriteFile("save00.dat", c.bytes));
    SetDefaultSystemData();
    EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
    EXPECT_EQ(TestGlobalFlag(9), 1);
    EXPECT_EQ(SystemData.last_saved, 5);
    EXPECT_EQ(std::string(SystemData.family_name), Sjis("山田"));
    EXPECT_EQ(std::string(SystemData.given_name), Sjis("太郎"));
    const std::string written = SystemFile();
    ASSERT_GE(written.size(), kSystemDataSize);
    // The record as it was (the story marks its own pages read in byte 132 as well).
    EXPECT_TRUE(written.substr(0, 132) == file.substr(0, 132));
    EXPECT_TRUE(written.substr(133, kSystemDataSize - 134) ==
                file.substr(133, kSystemDataSize - 134));
    EXPECT_EQ(written.substr(kSystemDataSize), c.lists_after);
    EXPECT_TRUE(dir_.ReadFile("save00.dat.bak") == c.bytes);
    EXPECT_NE(debug_.sink().All().find("the old file is kept as save00.dat.bak"),
              std::string::npos);
  }
}

// --- menu requests ------------------------------------------------------------------------------

TEST_F(GameRunTest, AMenuRequestBetweenWaitsIsKeptForTheNextWait) {
  // The request is made after the title's last frame; the story has no wait of its own, so the
  // first frame that sees it is the one after the game screen was removed.
  WriteScript("_start.txt", ".PST X = 1\n");
  TitleScreenStandInHook = [] {
    PendingLoadIndex = 4;
    MenuRequest = 2;  // load
    return 1;
  };
  EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
  EXPECT_EQ(MenuRequest, 2);  // kept, not lost and not fatal
  // The next run's title screen is the next wait: it takes the load there.
  TitleScreenStandInHook = TitleScreenNewGameForTest;
  EXPECT_EQ(RunGameSession("_start.txt", 1), 0);
  EXPECT_EQ(MenuRequest, 0);
  // List index 4 is slot file 5 (not there: the title again, which starts a new game).
  ASSERT_EQ(boxes_.fake().requests().size(), 1u);
  EXPECT_EQ(boxes_.fake().requests()[0].text, Sjis("セーブデータ 05 がありません。"));
}

// --- step back and the message log -------------------------------------------------------------

// At the page break of the page under test, the first poll after the page's messages ran asks
// for a step back (Ctrl+Z answered yes), as often as the test says; after that every poll there
// keeps a copy of the message log (what the log screen would list at that wait) and the page
// turns as under PressingPoll.
int32_t g_step_back_page = 0;
int g_step_backs_left = 0;
bool g_messages_ran = false;
std::deque<BacklogEntry> g_log_at_wait;
void StepBackPoll() {
  const ScriptState* at = CurrentGuiScript ? CurrentGuiScript->current_statement : nullptr;
  if (at && at->type == kStatementMessage) g_messages_ran = true;
  if (at && at->type == kStatementPageBreak && at->page == g_step_back_page) {
    if (g_step_backs_left > 0 && g_messages_ran) {
      g_messages_ran = false;
      --g_step_backs_left;
      MenuRequest = 3;
      InputPressed = InputHeld = InputRepeat = 0;
      if (g_clock) g_clock->Advance(16);
      return;
    }
    g_log_at_wait = Backlog;
  }
  PressingPoll();
}

// Two pages: the first with a voice before its first message and one after its second; the
// second with one voiced message.
const char* const kVoicedStory =
    ".VOI V001\n"
    "一行目\n"
    ".PST A = 1\n"
    "二行目\n"
    ".VOI V002\n"
    "\n"
    ".VOI V003\n"
    "三行目\n"
    "\n"
    ".PST DONE = 1\n";

struct LogLine {
  std::string text;  // UTF-8
  std::string voice;
};
std::vector<LogLine> LogLines(const std::deque<BacklogEntry>& log) {
  std::vector<LogLine> out;
  for (const BacklogEntry& e : log) out.push_back({platform::Cp932ToUtf8(e.text), e.voice});
  return out;
}
bool operator==(const LogLine& a, const LogLine& b) {
  return a.text == b.text && a.voice == b.voice;
}
std::ostream& operator<<(std::ostream& os, const LogLine& l) {
  return os << l.text << " [" << l.voice << "]";
}

TEST_F(GameRunTest, StepBacksKeepEveryLineOfThePageInTheLogOnceWithItsVoice) {
  WriteScript("_start.txt", kVoicedStory);
  GetFrameHooks().poll_input = StepBackPoll;
  g_step_back_page = 1;  // the page break that ends the first page
  g_step_backs_left = 2;
  g_messages_ran = false;
  g_log_at_wait.clear();
  EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
  EXPECT_EQ(g_step_backs_left, 0);
  EXPECT_EQ(Var("DONE"), 1);
  EXPECT_EQ(LogLines(g_log_at_wait),
            (std::vector<LogLine>{{"一行目", "V001"}, {"二行目", "V002"}}));
}

TEST_F(GameRunTest, AfterASlotLoadStepBacksKeepTheSlotsLogAndThePageOnce) {
  WriteScript("_start.txt", kVoicedStory);
  // Slot 1 at the start of the second page, with one line of log from before it.
  std::string slot(kSlotLogOffset, '\0');
  slot[kSlotPageOffset] = 1;
  for (int i : {0, 1, 3}) slot[kSlotTimeOffset + 2 * i] = 1;  // saved on 0001/01/01
  slot += Sjis("前の行") + '\0' + '\0';                       // the log, closed by an empty text
  slot += '\0';                                               // no variables
  ASSERT_TRUE(dir_.WriteFile("save/save01.dat", slot));

  GetFrameHooks().poll_input = StepBackPoll;
  g_step_back_page = 2;  // the page break that ends the second page
  g_step_backs_left = 2;
  g_messages_ran = false;
  g_log_at_wait.clear();
  EXPECT_EQ(RunGameSession("_start.txt", 2), 0);  // load list index 0: slot file 1
  EXPECT_TRUE(boxes_.fake().requests().empty());
  EXPECT_EQ(g_step_backs_left, 0);
  EXPECT_EQ(Var("DONE"), 1);
  EXPECT_EQ(Var("A"), -1);  // the first page was not read
  EXPECT_EQ(LogLines(g_log_at_wait), (std::vector<LogLine>{{"前の行", ""}, {"三行目", "V003"}}));
}

// --- flags ------------------------------------------------------------------------------------

TEST(GlobalFlagTest, BitPositionsAreMostSignificantFirst) {
  struct Case {
    int32_t n;
    int byte;
    uint8_t mask;
  } cases[] = {{0, 0, 0x80}, {8, 1, 0x80}, {9, 1, 0x40}, {16383, 2047, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    SystemData = SystemDataRecord{};
    EXPECT_EQ(TestGlobalFlag(c.n), 0);
    SetGlobalFlag(c.n);
    EXPECT_EQ(SystemData.flags[c.byte], c.mask);
    EXPECT_EQ(TestGlobalFlag(c.n), 1);
    int set = 0;
    for (uint8_t b : SystemData.flags) set += __builtin_popcount(b);
    EXPECT_EQ(set, 1);
  }
}

TEST(GlobalFlagTest, NumbersOutsideTheBitmapChangeNothing) {
  SystemDataRecord before;
  before.last_saved = 12;
  before.given_name[0] = 'A';
  for (int32_t n : {-1, -8, 16384, 16391, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(n);
    SystemData = before;
    SetGlobalFlag(n);
    SetPageReadFlag(n);
    EXPECT_EQ(TestGlobalFlag(n), 0);
    EXPECT_EQ(std::memcmp(&SystemData, &before, sizeof before), 0);
  }
  // A page number never marks the game completed.
  SystemData = SystemDataRecord{};
  SetPageReadFlag(16383);
  EXPECT_EQ(TestGlobalFlag(kCompletedFlag), 0);
  SetPageReadFlag(16382);
  EXPECT_EQ(TestPageReadFlag(16382), 1);
  EXPECT_EQ(SystemData.flags[2047], 0x02);
}

TEST(PendingLoadTest, SetPendingLoadIndexAndTheSnapshot) {
  SetPendingLoadIndex(11);
  EXPECT_EQ(PendingLoadIndex, 11);
  ScriptVariables.SetNumber("A", 3);
  SnapshotVariables();
  ASSERT_NE(PageStartVariables.First(), nullptr);
  FreeVariableSnapshot();
  EXPECT_EQ(PageStartVariables.First(), nullptr);
  ScriptVariables.Clear();
}

}  // namespace
