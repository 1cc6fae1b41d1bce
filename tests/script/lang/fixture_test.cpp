// A scenario of a few hundred lines, written in UTF-8 and compiled as CP932: its statements
// are compared with a golden dump, and it runs from its first page to its end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

std::string DataPath(const char* name) {
  return std::string(VELORA_SOURCE_DIR) + "/tests/script/lang/data/" + name;
}

std::string ReadData(const char* name) {
  std::ifstream in(DataPath(name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares with a golden file; VELORA_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string& actual, const char* name) {
  if (std::getenv("VELORA_UPDATE_GOLDEN")) {
    std::ofstream(DataPath(name), std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, ReadData(name)) << "golden " << name;
}

// Statements as the game would run them, for what the base leaves to the game: a page break
// begins its page, and a message types for two frames (a stepped task).
class FixtureStatement : public ScriptState {
 public:
  using ScriptState::ScriptState;
  ScriptState* Execute() override;
};

class FixtureScript : public ScriptStateGroup {
 public:
  ScriptState* CreateStatement() override {
    auto* s = new (Alloc(sizeof(FixtureStatement))) FixtureStatement(this);
    s->line = static_cast<uint16_t>(line);
    return s;
  }
  std::string trace;
};

int TypingTask(ACT* task, ACTMessage message, intptr_t, intptr_t) {
  if (message == ACTMessage::Run && ++task->state == 2) task->state = kACTFinished;
  return 1;
}

ScriptState* FixtureStatement::Execute() {
  auto* owner = static_cast<FixtureScript*>(script);
  owner->trace += std::to_string(line) + " " + std::to_string(type);
  if (type == kStatementLab) owner->trace += std::string(" ") + Word(0);
  owner->trace += "\n";
  if (type == kStatementPageBreak) {
    CurrentPage = page;
    SnapshotVariables();
    return Next();
  }
  if (type == kStatementMessage) {
    owner->current_task = MakeACT(TypingTask, this);
    return Next();
  }
  return ScriptState::Execute();
}

int g_frames = 0;
void CountFrame() {
  ++g_frames;
}

TEST(ScriptFixture, CompilesToItsGoldenStatements) {
  const std::string utf8 = ReadData("fixture.txt");
  const std::string text = platform::Utf8ToCp932(utf8);
  ASSERT_EQ(platform::Cp932ToUtf8(text), utf8);  // every character has a CP932 form
  ScriptVariables.Clear();
  ScriptStateGroup script;
  script.Compile(text, "fixture.txt");
  const std::string dump = script_test::Dump(script);
  ExpectGolden(dump, "fixture.golden");

  // The same text with CR LF line ends compiles to the same statements and lines.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ScriptStateGroup again;
  again.Compile(crlf, "fixture.txt");
  EXPECT_EQ(script_test::Dump(again), dump);
  ScriptVariables.Clear();
}

TEST(ScriptFixture, RunsFromItsFirstPageToItsEnd) {
  platform::ScopedFakeWindowSystem windows;
  platform::ScopedDebugCapture capture;
  InitACTSystem();
  GetFrameHooks() = FrameHooks{};
  GetFrameHooks().poll_input = CountFrame;
  g_frames = 0;
  SetRandomSeed(1);
  ScriptVariables.Clear();
  PageStartVariables.Clear();

  FixtureScript script;
  script.CompileBranchTable(platform::Utf8ToCp932(ReadData("iv.txt")), "iv.txt");
  script.Compile(platform::Utf8ToCp932(ReadData("fixture.txt")), "fixture.txt");
  const int free_tasks = ACTFreeCount();
  EXPECT_EQ(script.Run(-1), 0);
  EXPECT_EQ(ACTFreeCount(), free_tasks);
  ExpectGolden(script.trace, "fixture.run");

  int messages = 0;
  for (std::istringstream lines(script.trace); !lines.eof();) {
    int line = 0, type = -1;
    lines >> line >> type;
    lines.ignore(1 << 20, '\n');
    if (type == kStatementMessage) ++messages;
  }
  EXPECT_EQ(g_frames, 2 * messages);  // every message stepped its task for two frames

  EXPECT_EQ(ValueOfWord("KIZUNA", -1), 27);
  EXPECT_EQ(ValueOfWord("YUUKI", -1), -2);  // -1 six times, +2 on the two low roads
  EXPECT_EQ(ValueOfWord("ROUTE", -1), 1);
  EXPECT_EQ(ValueOfWord("FLAG_A", -1), 0);  // set on route A, then cleared by RST F
  EXPECT_EQ(ValueOfWord("FLAG_B", -1), 0);  // declared by the compile, never set
  EXPECT_EQ(ValueOfWord("RAND", -1), 0);
  EXPECT_NE(script.trace.find("5 ROUTE_A\n"), std::string::npos);
  EXPECT_EQ(script.trace.find("5 ROUTE_C\n"), std::string::npos);
  EXPECT_EQ(capture.sink().All(), "");  // no error of any kind

  GetFrameHooks() = FrameHooks{};
  ExitACTSystem();
  ScriptVariables.Clear();
  PageStartVariables.Clear();
}

}  // namespace
