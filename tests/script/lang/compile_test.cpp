/*
 * Compiles short scenario texts and checks the statement list, the declared variables or the error
 * that results. Expected lists are plain text from CompileDump: one statement per line, the line
 * number first and the arguments joined by a bar. Failing texts go through CompileError or a
 * direct Compile call, with a debug capture opened beforehand to hold what was logged. Later tests
 * cover what a game builds on: the kept file name, statements made through CreateStatement, and
 * the chain that ScriptExp nodes form as arguments. ScriptVariables is shared between compiles, so
 * a test that reads it clears it first.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/debug_output.h"
#include "platform/text.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script_test_util.h"

namespace {

using script_test::CompileDump;
using script_test::CompileError;

TEST(ScriptCompile, StatementsOfTexts) {
  struct Case {
    const char* name;
    const char* text;
    const char* dump;
  } cases[] = {
      {"empty text", "", "1 RETURN\n"},
      {"two pages", "あ\nい\n\nう\n", "3 MESSAGE あ\\nい\n4 PAGE p1\n5 MESSAGE う\n5 RETURN\n"},
      {"leading and trailing blank lines", "\n\nあ\n\n\n",
       "3 PAGE p1\n4 MESSAGE あ\n6 PAGE p2\n6 RETURN\n"},
      {"a number sign line right after story text joins it, comment lines separate pages",
       "あ\n＃c\nい\n//x\nう\n////y\nえ\n",
       "4 MESSAGE あ\\n＃c\\nい\n5 PAGE p1\n6 MESSAGE う\n7 PAGE p2\n8 MESSAGE え\n8 RETURN\n"},
      {"number sign comment after a blank line", "あ\n\n＃c\n\nい\n",
       "2 MESSAGE あ\n5 PAGE p1\n6 MESSAGE い\n6 RETURN\n"},
      {"line comment after a command", ".GRP bg01 // the hall\n", "2 GRP BG01\n2 RETURN\n"},
      {"story text without a final line end", "あ", "1 MESSAGE あ\n1 RETURN\n"},
      {"page breaks before and after a label", "あ\n\n.LAB x\n\nい\n",
       "2 MESSAGE あ\n3 PAGE p1\n4 LAB X\n5 PAGE p2\n6 MESSAGE い\n6 RETURN\n"},
      {"voice shorthand and command", "@v01\n.VOI v02\n", "2 VOI V01\n3 VOI V02\n3 RETURN\n"},
      {"word like 12AB", ".GRP 12AB\n", "2 GRP 12|AB\n2 RETURN\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompileDump(c.text), c.dump) << c.name;
}

TEST(ScriptCompile, EveryCommandForm) {
  const char* text =
      "あいう\n"
      ".SEL lab1 はい\n"
      ".RMS メモ\n"
      ".CLM 消去\n"
      ".GRP bg01\n"
      ".GRP bg01 bg02\n"
      ".CHR ch01\n"
      ".CHL ch02\n"
      ".LGR lg\n"
      ".WAV se01\n"
      ".VOI v001\n"
      "@v002\n"
      ".S1A a1\n"
      ".S1B b1\n"
      ".S1M\n"
      ".S2A a2\n"
      ".S2B b2\n"
      ".S2M\n"
      ".FLS 3\n"
      ".JMP lab1\n"
      ".RJP lab2\n"
      ".PJP fa = 1 lab3\n"
      ".PJP fa < 2 lab3\n"
      ".PJP fa > fb lab3\n"
      ".PST pa = 10\n"
      ".PST pa + 2\n"
      ".PST pa - 3\n"
      ".RSP rv\n"
      ".RST f\n"
      ".RSX g\n"
      ".SFS scene1\n"
      ".DGR dg\n"
      ".DON dv\n"
      ".DOF\n"
      ".TOF\n"
      ".IVG 5\n"
      ".SSL route\n"
      ".END e1\n"
      ".END\n"
      ".END1 e2\n"
      ".END1\n"
      ".END2 e3\n"
      ".END2\n"
      ".SED\n"
      ".LAB lab1\n";
  const char* dump =
      "2 MESSAGE あいう\n"
      "3 SEL LAB1|はい\n"
      "4 RMS メモ\n"
      "5 CLM 消去\n"
      "6 GRP BG01\n"
      "7 GRP BG01|BG02\n"
      "8 CHR CH01\n"
      "9 CHL CH02\n"
      "10 LGR LG\n"
      "11 WAV SE01\n"
      "12 VOI V001\n"
      "13 VOI V002\n"
      "14 S1A A1\n"
      "15 S1B B1\n"
      "16 S1M\n"
      "17 S2A A2\n"
      "18 S2B B2\n"
      "19 S2M\n"
      "20 FLS 3\n"
      "21 JMP LAB1\n"
      "22 RJP LAB2\n"
      "23 PJP = FA|1|LAB3\n"
      "24 PJP < FA|2|LAB3\n"
      "25 PJP > FA|FB|LAB3\n"
      "26 PST = PA|10\n"
      "27 PST + PA|2\n"
      "28 PST - PA|3\n"
      "29 RSP RV\n"
      "30 RST F\n"
      "31 RSX G\n"
      "32 SFS SCENE1\n"
      "33 DGR DG\n"
      "34 DON DV\n"
      "35 DOF\n"
      "36 TOF\n"
      "37 IVG 5\n"
      "38 SSL ROUTE\n"
      "39 END E1\n"
      "40 END\n"
      "41 END1 E2\n"
      "42 END1\n"
      "43 END2 E3\n"
      "44 END2\n"
      "45 SED\n"
      "46 LAB LAB1\n"
      "46 RETURN\n";
  // Variables left by an earlier compile would otherwise turn up among the names collected below.
  ScriptVariables.Clear();
  EXPECT_EQ(CompileDump(text), dump);
  // PST, PJP (both compared words), RSP and DON declare their variables; numbers do not.
  std::string names;
  // The list keeps the order of first declaration: FA and FB from the PJP lines, PA from PST, RV
  // from RSP, DV from DON. FA and PA each occur in three commands and still appear once. The
  // letters given to RST and RSX declare nothing.
  for (ScriptVar* v = ScriptVariables.First(); v; v = v->Next()) names += v->name + " ";
  EXPECT_EQ(names, "FA FB PA RV DV ");
  ScriptVariables.Clear();
}

TEST(ScriptCompile, ErrorsOfTexts) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
    int line;
  } cases[] = {
      {"jump without a word", ".JMP\n", "parse error, unexpected NL, expecting IDENTIFIER", 2},
      {"unknown command", "あ\n.XYZ a\n", "コマンド名が違います。", 2},
      {"command without its line end", ".GRP a",
       "parse error, unexpected $, expecting IDENTIFIER or NL", 1},
      {"line starting with a digit", "12\n", "parse error, unexpected IDENTIFIER, expecting $", 1},
      {"line starting with another character", "?\n",
       "parse error, unexpected $undefined., expecting $", 1},
      {"comment after a command", ".GRP a ＃x\n",
       "parse error, unexpected CMT1, expecting IDENTIFIER or NL", 1},
      {"PST with a wrong operator", ".PST a < 1\n",
       "parse error, unexpected '<', expecting '=' or '+' or '-'", 1},
      {"PJP with a wrong operator", ".PJP a + 1 l\n",
       "parse error, unexpected '+', expecting '=' or '<' or '>'", 1},
      {"RST with two letters", ".RST ab\n", "変数名は１文字にして下さい", 2},
      {"RSX with two letters", "\n.RSX ab\n", "変数名は１文字にして下さい", 3},
      {"SEL without its text", ".SEL a\n", "parse error, unexpected NL, expecting MESSAGE", 2},
      {"overlong word", ".GRP aaaa", "語が長すぎます。", 1},
  };
  // Declared outside the loop because the case stores only a pointer into this string.
  std::string overlong = std::string(".GRP ") + std::string(2000, 'a') + "\n";
  // Replaces the text of the last of the 12 cases, index 11, so a new case has to go in front of
  // it.
  cases[sizeof cases / sizeof cases[0] - 1].text = overlong.c_str();
  for (const auto& c : cases) {
    // A fresh capture per case, so that a log line of an earlier text cannot satisfy the searches
    // below.
    platform::ScopedDebugCapture capture;
    const auto e = CompileError(c.text, "scr/start.txt");
    ASSERT_TRUE(e.thrown) << c.name;
    EXPECT_EQ(e.message, c.message) << c.name;
    EXPECT_EQ(e.line, c.line) << c.name;
    EXPECT_EQ(e.source, "scr/start.txt") << c.name;
    EXPECT_EQ(e.type, 0) << c.name;
    // The compile error line goes to the debug output first.
    const std::string logged = platform::Cp932ToUtf8(capture.sink().All());
    // Position and message are searched for separately because what stands between them varies:
    // some errors log a "Compile Error: " prefix there and parser errors do not.
    EXPECT_NE(logged.find("scr/start.txt(" + std::to_string(c.line) + "): "), std::string::npos)
        << c.name << ": " << logged;
    EXPECT_NE(logged.find(c.message), std::string::npos) << c.name << ": " << logged;
  }
}

// The unknown command is refused before its line end is read, so the count is still 2. The caller
// gets an ExceptionHandle, while the script keeps the details in last_error2.
TEST(ScriptCompile, CompileErrorsAreReportedWithTheirRecord) {
  platform::ScopedDebugCapture capture;
  ScriptStateGroup script;
  const std::string text = script_test::Cp932("あ\n.XYZ\n");
  EXPECT_THROW(script.Compile(text, "a.txt"), ExceptionHandle);
  EXPECT_EQ(platform::Cp932ToUtf8(capture.sink().All()),
            "a.txt(2): Compile Error: コマンド名が違います。\n");
  EXPECT_EQ(script.last_error2.line, 2);
  // The statements built so far stay in the list and go with the script.
  ASSERT_NE(script.First(), nullptr);
  EXPECT_EQ(script.First()->type, kStatementMessage);
}

// The unexpected token is the line end after .JMP, and reading it has already moved the count to
// 2.
TEST(ScriptCompile, ParserErrorsAreLoggedWithoutTheCompileErrorPrefix) {
  platform::ScopedDebugCapture capture;
  ScriptStateGroup script;
  EXPECT_THROW(script.Compile(".JMP\n", "b.txt"), ExceptionHandle);
  EXPECT_EQ(capture.sink().All(), "b.txt(2): parse error, unexpected NL, expecting IDENTIFIER\n");
}

// The name is 100 bytes long: 60 letters and 20 double-byte characters. After the letters 19 of
// the 79 bytes remain, enough for nine whole characters, 60 + 18 = 78; the odd byte stays unused
// instead of holding half a character. The second byte, 0x5C, is also the ASCII backslash, so
// these bytes only make sense in pairs.
TEST(ScriptCompile, TheFileNameIsCutToItsBuffer) {
  ScriptStateGroup script;
  std::string name(60, 'n');
  for (int i = 0; i < 20; ++i) name += "\x83\x5C";  // ends far beyond 79 bytes
  script.Compile("", name.c_str());
  const std::string kept = script.FileName();
  EXPECT_EQ(kept.size(), 78u);  // 60 + 9 double-byte characters; the 10th would not fit
  EXPECT_EQ(kept.substr(0, 60), std::string(60, 'n'));
}

// The factory seam: a derived script makes statements of its own class.
struct TaggedStatement : ScriptState {
  using ScriptState::ScriptState;
  int tag = 7;
};
struct TaggedScript : ScriptStateGroup {
  // The size passed to Alloc has to be that of the derived class, since that is what gets
  // constructed there. Passing this gives the statement its back pointer to the script. The
  // reader's line is narrowed to 16 bits, so 65535 is the highest number a statement can show.
  ScriptState* CreateStatement() override {
    auto* s = new (Alloc(sizeof(TaggedStatement))) TaggedStatement(this);
    s->line = static_cast<uint16_t>(line);
    ++made;
    return s;
  }
  int made = 0;
};

TEST(ScriptCompile, EveryStatementComesFromCreateStatement) {
  TaggedScript script;
  script.Compile(script_test::Cp932("あ\n\n.GRP x\n"), "t.txt");
  EXPECT_EQ(script.made, 4);  // message, page break, GRP, RETURN
  // The counter alone would not show that the listed statements are the ones made here, so the
  // class and the back pointer of each are checked too.
  for (ScriptState* s = script.First(); s; s = s->Next()) {
    ASSERT_NE(dynamic_cast<TaggedStatement*>(s), nullptr);
    EXPECT_EQ(s->script, &script);
  }
}

}  // namespace

namespace {

// A node writes its own address into the two places it is given and sets them back to null when
// destroyed, so both variables have to outlive the node. The script, the text and either place may
// be null.
TEST(ScriptExpressions, ANodeLeavesItsLinkPlacesAndArgumentsChain) {
  ScriptExp* slot = nullptr;
  ScriptExp* slot2 = nullptr;
  ScriptExp* e = MakeScriptExp(nullptr, 1, "WORD", &slot, &slot2);
  EXPECT_EQ(slot, e);
  EXPECT_EQ(slot2, e);
  EXPECT_STREQ(e->text, "WORD");
  e->next = MakeScriptExp(nullptr, 2, nullptr, nullptr, nullptr);
  delete e;  // the chain after it goes too
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(slot2, nullptr);

  // AddArg takes either a plain text or a finished node and appends it in both cases, so A is word
  // 0 and plain is word 1. An index past the last argument gives null, as does a negative one in
  // GetArg.
  ScriptState s(nullptr);
  s.AddArg(nullptr, MakeScriptExp(nullptr, 1, "A", nullptr, nullptr));
  s.AddArg("plain", nullptr);
  EXPECT_EQ(s.ArgCount(), 2);
  EXPECT_STREQ(s.Word(0), "A");
  EXPECT_STREQ(s.Word(1), "plain");
  EXPECT_EQ(s.Word(2), nullptr);
  EXPECT_EQ(GetArg(s.args, 1), s.args->next);
  EXPECT_EQ(GetArg(s.args, 2), nullptr);
  EXPECT_EQ(GetArg(s.args, -1), nullptr);
}

}  // namespace
