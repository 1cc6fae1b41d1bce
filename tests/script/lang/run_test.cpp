/*
 * Runs compiled scripts and checks the path they take, the values they leave and the errors they
 * raise. A test compiles a text into a TestScript, whose statements record themselves as they
 * execute, and calls Run with a page number or with -1 for the start. Messages call a hook through
 * which a test starts a task or throws, as the game would on the player's input. A run works on
 * shared state such as the variable lists, the frame hooks and the task system, which the fixture
 * sets up afresh for each test. Compiling already declares variables, so starting values are set
 * or cleared after it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/input.h"
#include "core/utility.h"
#include "frame/pump.h"
#include "platform/debug_output.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/act.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script_test_util.h"

namespace {

using script_test::Cp932;

// A game-like script: its page breaks begin a new page (CurrentPage and the snapshot) and its
// messages call a hook, so a test can make them throw or start a task.
class TestScript;

// Gives page breaks and messages a behaviour of their own and leaves every other type to the base
// class, whose handling is what the tests look at.
class TestStatement : public ScriptState {
 public:
  using ScriptState::ScriptState;
  ScriptState* Execute() override;
};

// Keeps the record of its runs. Nothing here empties the vectors or counters between runs, so a
// test that runs one script twice clears executed itself.
class TestScript : public ScriptStateGroup {
 public:
  // Making every statement here as a TestStatement, with this script as its owner, is what makes
  // the cast in TestStatement::Execute valid.
  ScriptState* CreateStatement() override {
    auto* s = new (Alloc(sizeof(TestStatement))) TestStatement(this);
    s->line = static_cast<uint16_t>(line);
    return s;
  }
  void OnRunEnd() override { ++run_ends; }
  void OnStepBack() override { ++step_backs; }

  // May be empty. It is called after the message was recorded, so a message whose hook throws is
  // still listed in executed.
  std::function<void(ScriptState*)> on_message;
  std::vector<std::string> executed;  // the words of the messages executed, in order
  std::vector<int> types;             // the type of every statement executed
  int run_ends = 0;
  int step_backs = 0;
};

ScriptState* TestStatement::Execute() {
  auto* owner = static_cast<TestScript*>(script);
  owner->types.push_back(type);
  if (type == kStatementPageBreak) {
    // A step back returns to the page noted here with the values of the snapshot taken next, so
    // the two have to change together.
    CurrentPage = page;
    SnapshotVariables();
    return Next();
  }
  if (type == kStatementMessage) {
    owner->executed.push_back(platform::Cp932ToUtf8(Word(0)));
    if (owner->on_message) owner->on_message(this);
    return Next();
  }
  return ScriptState::Execute();
}

int g_frames = 0;
InputBits g_held_from_frame = 0;  // held bits that every poll reports
void CountingPoll() {
  ++g_frames;
  // Overwritten at every poll, so a test that wants a key held sets g_held_from_frame and not
  // InputHeld.
  InputHeld = g_held_from_frame;
}

// The fake windows and the debug capture exist before SetUp and last beyond TearDown. Members are
// destroyed in reverse order, so script_ goes first, while both are still there.
class ScriptRunTest : public ::testing::Test {
 protected:
  // The hooks are emptied before the poll is set, so none from an earlier test stays active. The
  // fixed seed makes random jumps repeatable. QuitRequested is not reset here; the test that sets
  // it also clears it.
  void SetUp() override {
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    SceneReplayActive = 0;
    InitACTSystem();
    GetFrameHooks() = FrameHooks{};
    GetFrameHooks().poll_input = CountingPoll;
    g_frames = 0;
    g_held_from_frame = 0;
    MenuRequest = 0;
    SetRandomSeed(1);
  }
  void TearDown() override {
    GetFrameHooks() = FrameHooks{};
    ExitACTSystem();
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    SceneReplayActive = 0;
    InputHeld = 0;
  }

  // The path appears as given in the log lines, while PlayedScriptNames holds only the upper-case
  // stem, START.
  void Compile(const std::string& utf8) { script_.Compile(Cp932(utf8), "scr\\start.txt"); }

  // Runs from `page`; "result N" or "error LINE MESSAGE".
  std::string Run(int page = -1) {
    try {
      return "result " + std::to_string(script_.Run(page));
    } catch (const ExceptionHandle& e) {
      // The type of the exception is lost in this text, so a test that depends on it calls
      // script_.Run directly.
      return "error " + std::to_string(e.line) + " " + platform::Cp932ToUtf8(e.message);
    }
  }

  static int32_t Var(const char* name) { return ValueOfWord(name, INT_MIN); }

  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedDebugCapture capture_;
  TestScript script_;
};

// An empty text compiles to a lone RETURN. The run still counts as ended and the script as played,
// but with no task to step no frame is pumped.
TEST_F(ScriptRunTest, AScriptOfOnlyReturnEndsAtOnce) {
  Compile("");
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(script_.run_ends, 1);
  EXPECT_EQ(PlayedScriptNames.Contains("START"), 1);
  EXPECT_EQ(g_frames, 0);
}

// The text before the first page break is page 0, so the three messages lie on pages 0, 1 and 2.
// Starting at a page executes its page break too, which is what sets CurrentPage.
TEST_F(ScriptRunTest, RunFromAPage) {
  Compile("あ\n\nい\n\nう\n");
  EXPECT_EQ(Run(2), "result 0");
  EXPECT_EQ(script_.executed, (std::vector<std::string>{"う"}));
  EXPECT_EQ(CurrentPage, 2);
  script_.executed.clear();
  EXPECT_EQ(Run(1), "result 0");
  EXPECT_EQ(script_.executed, (std::vector<std::string>{"い", "う"}));
  // A page that does not exist: the page number is the line of the error.
  EXPECT_EQ(Run(3), "error 3 再開できるページが見つかりません");
  EXPECT_EQ(platform::Cp932ToUtf8(capture_.sink().All()),
            "scr\\start.txt(3): Runtime Error: 再開できるページが見つかりません\n");
  EXPECT_EQ(script_.run_ends, 2);  // not called for the failed run
}

// A missing variable counts as 0, so subtracting 5 from it gives -5. Arithmetic wraps at 32 bits:
// 4294967295 acts as -1 and turns 7 into 6.
TEST_F(ScriptRunTest, PstWithEachOperator) {
  struct Case {
    const char* text;
    bool declared;
    int32_t start;
    int32_t expected;
  } cases[] = {
      {".PST a = 5\n", false, 0, 5},
      {".PST a + 5\n", false, 0, 5},
      {".PST a - 5\n", false, 0, -5},
      {".PST a + 5\n", true, 10, 15},
      {".PST a - 5\n", true, 10, 5},
      {".PST a = 0\n", true, 10, 0},
      {".PST a + 1\n", true, INT_MAX, INT_MIN},  // wraps
      {".PST a - 1\n", true, INT_MIN, INT_MAX},
      {".PST a + 4294967295\n", true, 7, 6},
  };
  for (const auto& c : cases) {
    ScriptVariables.Clear();
    TestScript s;
    s.Compile(c.text, "t.txt");
    ScriptVariables.Clear();  // undo the compile-time declaration
    if (c.declared) ScriptVariables.SetNumber("A", c.start);
    EXPECT_EQ(s.Run(-1), 0) << c.text;
    EXPECT_EQ(Var("A"), c.expected) << c.text << " from " << c.start;
  }
}

TEST_F(ScriptRunTest, PstNeedsANumber) {
  Compile("\n.PST a = b\n");
  EXPECT_EQ(Run(), "error 3 数値を指定してください。");
}

// A taken jump leaves out the first message, while a refused one falls through and meets both, as
// a label does not stop the run. The case with -1 shows that the comparison is signed.
TEST_F(ScriptRunTest, PjpWithEachOperator) {
  struct Case {
    const char* op;
    int32_t a;
    bool jumps;
  } cases[] = {{"=", 5, true}, {"=", 4, false}, {"<", 4, true}, {"<", 5, false},
               {">", 6, true}, {">", 5, false}, {"<", -1, true}};
  for (const auto& c : cases) {
    TestScript s;
    s.Compile(Cp932(std::string(".PJP a ") + c.op + " 5 there\nあ\n\n.LAB there\nい\n"), "t.txt");
    ScriptVariables.SetNumber("A", c.a);
    EXPECT_EQ(s.Run(-1), 0);
    EXPECT_EQ(s.executed,
              (c.jumps ? std::vector<std::string>{"い"} : std::vector<std::string>{"あ", "い"}))
        << "A=" << c.a << " " << c.op;
  }
  // Two variables compared, and a label that is missing.
  Compile(".PJP a = b gone\n");
  // Equal values make the jump happen, and only then is the missing label noticed; the compile let
  // it pass.
  ScriptVariables.SetNumber("A", 1);
  ScriptVariables.SetNumber("B", 1);
  EXPECT_EQ(Run(), "error 2 ラベルが見つかりません。[GONE]");
}

// The compile declares A as 0 and the PST must leave it so. With A at 0 the PJP condition would
// hold, so seeing both messages shows that the jump was passed over and not merely refused.
TEST_F(ScriptRunTest, TheSceneReplayPassesOverPstAndPjp) {
  Compile(".PST a = 5\n.PJP a = 0 there\nあ\n\n.LAB there\nい\n");
  SceneReplayActive = 1;
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(Var("A"), 0);
  EXPECT_EQ(script_.executed, (std::vector<std::string>{"あ", "い"}));
}

// RST clears the variables whose names begin with the letter, and RSX clears all the others. FLAG
// and F1 therefore change in the first run, AF and G in the second; AF contains the letter but
// does not begin with it.
TEST_F(ScriptRunTest, RspRstAndRsx) {
  Compile(".RST f\n");
  for (const char* n : {"FLAG", "F1", "AF", "G"}) ScriptVariables.SetNumber(n, 3);
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(Var("FLAG"), 0);
  EXPECT_EQ(Var("F1"), 0);
  EXPECT_EQ(Var("AF"), 3);
  EXPECT_EQ(Var("G"), 3);

  TestScript rsx;
  rsx.Compile(".RSX f\n.RSP new\n", "t.txt");
  for (const char* n : {"FLAG", "F1", "AF", "G"}) ScriptVariables.SetNumber(n, 3);
  ScriptVariables.SetNumber("NEW", 9);
  EXPECT_EQ(rsx.Run(-1), 0);
  EXPECT_EQ(Var("FLAG"), 3);
  EXPECT_EQ(Var("F1"), 3);
  EXPECT_EQ(Var("AF"), 0);
  EXPECT_EQ(Var("G"), 0);
  EXPECT_EQ(Var("NEW"), 0);
  // RSP creates its variable when it is missing.
  ScriptVariables.Clear();
  EXPECT_EQ(rsx.Run(-1), 0);
  EXPECT_EQ(Var("NEW"), 0);
}

// Labels are compared without regard to case, so both labels match Two and the first one wins. The
// run then goes on through the second label, whose page break is the last to execute and leaves
// CurrentPage at 2.
TEST_F(ScriptRunTest, JumpsLandOnThePageBreakInFrontOfTheFirstLabel) {
  Compile(".JMP Two\nあ\n\n.LAB two\nい\n\n.LAB TWO\nう\n");
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(script_.executed, (std::vector<std::string>{"い", "う"}));
  EXPECT_EQ(CurrentPage, 2);  // the page break in front of the label ran
}

TEST_F(ScriptRunTest, JumpErrors) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"\n.JMP nowhere\n", "error 3 ラベルが見つかりません。[NOWHERE]"},
      // A label as the very first statement has no page break (nor anything) before it. The
      // error passes through the jump, which gives it its own line.
      {".LAB top\n.JMP top\n", "error 3 ラベルの直前にページ区切りがありません"},
      {"あ\n.LAB mid\n.JMP mid\n", "error 4 ラベルの直前にページ区切りがありません"},
  };
  for (const auto& c : cases) {
    TestScript s;
    s.Compile(Cp932(c.text), "t.txt");
    std::string got;
    try {
      got = "result " + std::to_string(s.Run(-1));
    } catch (const ExceptionHandle& e) {
      got = "error " + std::to_string(e.line) + " " + platform::Cp932ToUtf8(e.message);
    }
    EXPECT_EQ(got, c.result) << c.text;
  }
}

TEST_F(ScriptRunTest, FindLabelReportsTheLabelsOwnLine) {
  Compile(".LAB top\n\n.LAB ok\n");
  try {
    script_.FindLabel("TOP");
    FAIL() << "no error";
  } catch (const TextScript::ScriptError2& e) {
    EXPECT_EQ(e.line, 2);
  }
  EXPECT_EQ(script_.FindLabel("ok"), script_.First()->Next());
  EXPECT_EQ(script_.FindLabel("none"), nullptr);
}

TEST_F(ScriptRunTest, RjpNeedsARunOfExactlyThree) {
  const std::string text =
      ".RJP a\n.RJP b\n.RJP c\n\n.LAB a\nあ\n.JMP end\n\n.LAB b\nい\n.JMP end\n\n.LAB c\n"
      "う\n\n.LAB end\n";
  Compile(text);
  const char* names[3] = {"あ", "い", "う"};
  int counts[3] = {};
  for (int i = 0; i < 30; ++i) {
    const uint32_t seed = RandomSeed();
    // Draws the number that the run is about to draw and then puts the seed back, so the run
    // starts from the same state. This works only while the jump is the run's first use of Random
    // and takes the remainder by 3. The run leaves the seed advanced, so the 30 rounds differ.
    const int expected = [&] {
      SetRandomSeed(seed);
      const int k = Random() % 3;
      SetRandomSeed(seed);
      return k;
    }();
    script_.executed.clear();
    ASSERT_EQ(Run(), "result 0");
    ASSERT_EQ(script_.executed, (std::vector<std::string>{names[expected]}));
    ++counts[expected];
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], 0);

  TestScript four;
  four.Compile(".RJP a\n.RJP b\n.RJP c\n.RJP d\n\n.LAB a\n", "t.txt");
  try {
    four.Run(-1);
    FAIL() << "no error";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.line, 2);  // the first of the four
    EXPECT_EQ(platform::Cp932ToUtf8(e.message), "RJP: ジャンプ先を３つ指定してください。");
  }
  TestScript two;
  two.Compile("\n.RJP a\n.RJP b\n", "t.txt");
  EXPECT_THROW(two.Run(-1), ExceptionHandle);
}

// Only the first CLM of a run is executed, whether two or three follow each other, and the TOF
// between them starts a new run. Hence five recorded types for eight statements.
TEST_F(ScriptRunTest, ConsecutiveClmArePassedOverAsOne) {
  Compile(".CLM あ\n.CLM い\n.TOF\n.CLM う\n.CLM え\n.CLM お\n.TOF\n");
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(script_.types, (std::vector<int>{kStatementClm, kStatementTof, kStatementClm,
                                             kStatementTof, kStatementReturn}));
}

TEST_F(ScriptRunTest, IvgFollowsTheBranchTableAndItsErrorsTakeTheStatementsLine) {
  Compile("\n.IVG 1\nあ\n\n.LAB a1\nい\n\n.IVG v\n");
  std::string table = "x\na1\n";
  for (int i = 2; i < 20; ++i) table += "\n";
  table += "#0\nmissing\nV == 0\n";
  script_.CompileBranchTable(table, "iv.txt");
  ScriptVariables.Clear();
  EXPECT_EQ(Run(), "error 9 ラベルが見つかりません。[MISSING]");
  EXPECT_EQ(script_.executed, (std::vector<std::string>{"い"}));
  EXPECT_EQ(Var("V"), 0);  // declared by the run's reset
}

// Codes 0 and 3 end the run with 1 and code 1 ends it with 2; code 2 is the step back tested
// below. The text has no page break, so the 4 found in PageStartVariables cannot come from a page
// start.
TEST_F(ScriptRunTest, ScriptExceptionsEndTheRunWithAResult) {
  struct Case {
    int code;
    const char* result;
  } cases[] = {{0, "result 1"}, {1, "result 2"}, {3, "result 1"}};
  for (const auto& c : cases) {
    TestScript s;
    s.Compile(Cp932(".PST a = 4\nあ\n"), "t.txt");
    PageStartVariables.Clear();
    s.on_message = [&](ScriptState*) { throw ScriptException{c.code}; };
    std::string got;
    try {
      got = "result " + std::to_string(s.Run(-1));
    } catch (const ExceptionHandle& e) {
      got = "error";
    }
    EXPECT_EQ(got, c.result) << c.code;
    EXPECT_EQ(s.run_ends, 1);
    // The snapshot holds the values at the moment the run ended.
    ASSERT_NE(PageStartVariables.Find(kScriptVarNumber, "A"), nullptr);
    EXPECT_EQ(PageStartVariables.Find(kScriptVarNumber, "A")->value, 4);
  }
}

TEST_F(ScriptRunTest, StepBackRestartsTheCurrentPageWithItsStartingValues) {
  // The TOF keeps the two story lines apart, as they would otherwise join into one message. Page 1
  // takes A from 0 to 1, the step back returns it to 0, the repeat makes it 1 again and page 2
  // adds 10. Without the restored values the result would be 12.
  Compile("あ\n\n.PST a + 1\nい\n.TOF\nう\n\n.PST a + 10\nえ\n");
  int throws = 0;
  script_.on_message = [&](ScriptState* s) {
    if (platform::Cp932ToUtf8(s->Word(0)) == "う" && throws++ == 0) throw ScriptException{2};
  };
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(script_.executed, (std::vector<std::string>{"あ", "い", "う", "い", "う", "え"}));
  EXPECT_EQ(Var("A"), 11);  // page 1 ran its PST twice, but from the same start
  EXPECT_EQ(script_.step_backs, 1);
  EXPECT_EQ(script_.run_ends, 1);
}

// No page break has run yet, so the values to return to are those from the start of the run: 5,
// then 6, back to 5, then 6 again.
TEST_F(ScriptRunTest, StepBackOnTheFirstPageGoesBackToTheStart) {
  Compile(".PST a + 1\nあ\n");
  ScriptVariables.SetNumber("A", 5);
  int throws = 0;
  script_.on_message = [&](ScriptState*) {
    if (throws++ == 0) throw ScriptException{2};
  };
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(Var("A"), 6);
  EXPECT_EQ(script_.executed.size(), 2u);
}

// A task that finishes after `runs` steps and counts the skip messages it got.
struct TaskLog {
  int runs_left = 0;
  int runs = 0;
  int skips = 0;
};
int CountingTask(ACT* task, ACTMessage message, intptr_t, intptr_t) {
  auto* log = static_cast<TaskLog*>(task->user_object);
  if (message == ACTMessage::Run) {
    ++log->runs;
    if (--log->runs_left <= 0) task->state = kACTFinished;
  } else if (message == ACTMessage::Skip) {
    ++log->skips;
  }
  return 1;
}

// Three steps take runs_left from 3 to 0, with one frame polled for each. The free count must
// return to its earlier value, which shows that the finished task went back to the pool.
TEST_F(ScriptRunTest, ATaskIsSteppedOneFrameAtATimeAndSkippedWhileShiftIsHeld) {
  Compile("あ\nい\n");
  TaskLog log;
  log.runs_left = 3;
  script_.on_message = [&](ScriptState* s) {
    if (platform::Cp932ToUtf8(s->Word(0)) == "あ\\nい" || script_.current_task) return;
    script_.current_task = MakeACT(CountingTask, &log);
  };
  g_held_from_frame = kInputLeftShift;
  const int free_before = ACTFreeCount();
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(log.runs, 3);
  EXPECT_EQ(g_frames, 3);
  EXPECT_EQ(log.skips, 2);  // after the first two steps; the third finished it
  EXPECT_EQ(script_.current_task, nullptr);
  EXPECT_EQ(ACTFreeCount(), free_before);
}

// The leading blank line makes a page break, so there is a page to go back to. The task would need
// 1000 steps but gets one before the frame throws. The message then runs a second time without
// starting a task, which lets the run finish, and the request must be cleared or the script would
// go back again.
TEST_F(ScriptRunTest, AStepBackFromTheFramePumpFreesTheTask) {
  Compile("\nあ\n");
  TaskLog log;
  log.runs_left = 1000;
  int started = 0;
  script_.on_message = [&](ScriptState*) {
    if (started++ == 0) {
      script_.current_task = MakeACT(CountingTask, &log);
      MenuRequest = 3;  // the player confirmed going back: the next frame throws
    }
  };
  const int free_before = ACTFreeCount();
  EXPECT_EQ(Run(), "result 0");
  EXPECT_EQ(started, 2);
  EXPECT_EQ(log.runs, 1);
  EXPECT_EQ(ACTFreeCount(), free_before);
  EXPECT_EQ(MenuRequest, 0);
}

// Quitting is an ExceptionHandle of type 1 that leaves Run altogether. OnRunEnd is therefore not
// called, yet the unfinished task must still be freed on the way out.
TEST_F(ScriptRunTest, AQuitFromTheFramePumpPassesThroughAndFreesTheTask) {
  Compile("あ\n");
  TaskLog log;
  log.runs_left = 1000;
  script_.on_message = [&](ScriptState*) {
    script_.current_task = MakeACT(CountingTask, &log);
    QuitRequested = true;
    platform::PostMessage(nullptr, 0x0400, 0, 0);
  };
  const int free_before = ACTFreeCount();
  try {
    script_.Run(-1);
    FAIL() << "no quit";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.type, 1);
  }
  QuitRequested = false;
  EXPECT_EQ(ACTFreeCount(), free_before);
  EXPECT_EQ(script_.run_ends, 0);
}

}  // namespace
