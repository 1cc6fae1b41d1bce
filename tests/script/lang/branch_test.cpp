/*
 * Checks how a branch table turns a key into a page of a compiled script. A table is twenty lines
 * of default labels followed by numbered blocks, where a block names a label and up to eight
 * conditions. FindBranch tries the blocks with the key's number in file order, takes the first
 * whose conditions hold, and falls back to the default line when none does. The conditions read
 * ScriptVariables, a global, so it is cleared between tests. Labels are looked up when a branch is
 * taken, so a table naming an unknown label still compiles.
 */
#include "script/lang/branch.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/debug_output.h"
#include "platform/text.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script_test_util.h"

namespace {

// A script with the labels L0 ... L19, A1, B1 and C1, each after a page break.
class BranchTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptVariables.Clear();
    std::string text;
    // The empty line ahead of each .LAB makes the page break that Target looks for.
    for (int i = 0; i < 20; ++i) text += "\n.LAB l" + std::to_string(i) + "\n";
    text += "\n.LAB a1\n\n.LAB b1\n\n.LAB c1\n";
    script_.Compile(text, "start.txt");
  }
  void TearDown() override { ScriptVariables.Clear(); }

  static std::string TwentyDefaults() {
    std::string t;
    for (int i = 0; i < 20; ++i) t += "l" + std::to_string(i) + "\n";
    return t;
  }

  // The label that branch `key` leads to.
  std::string Target(int key) {
    ScriptState* page = script_.FindBranch(key);
    EXPECT_EQ(page->type, kStatementPageBreak);
    // FindBranch gives the page break; the label is the statement after it, in upper case.
    return page->Next()->Word(0);
  }

  std::string ErrorOf(int key) {
    try {
      script_.FindBranch(key);
    } catch (const TextScript::ScriptError2& e) {
      // Error texts are in CP932, so they are converted before being compared with the UTF-8
      // literals.
      return std::to_string(e.line) + " " + platform::Cp932ToUtf8(e.text);
    }
    return "none";
  }

  ScriptStateGroup script_;
};

TEST_F(BranchTableTest, TwentyLinesAreTheDefaultsCountedFromEitherEnd) {
  script_.CompileBranchTable(TwentyDefaults(), "iv.txt");
  EXPECT_EQ(script_.branch_defaults.count, 20);
  EXPECT_EQ(script_.branch_blocks.count, 0);
  for (int key = 0; key < 20; ++key) EXPECT_EQ(Target(key), "L" + std::to_string(key));
  // A negative key counts back from the end: 20 - 1 = 19 and 20 - 20 = 0, so -21 is the first
  // without a line.
  EXPECT_EQ(Target(-1), "L19");
  EXPECT_EQ(Target(-20), "L0");
  // A key without a default line is a clear error, not a null entry.
  EXPECT_EQ(ErrorOf(20), "0 分岐番号 20 の行き先がありません。");
  EXPECT_EQ(ErrorOf(-21), "0 分岐番号 -21 の行き先がありません。");
}

TEST_F(BranchTableTest, DefaultLinesKeepTheRestWithoutComments) {
  std::string text = "  l0   rest of line // note\n\n";
  for (int i = 2; i < 20; ++i) text += "l" + std::to_string(i) + "\n";
  script_.CompileBranchTable(text, "iv.txt");
  auto* first = static_cast<BranchDefault*>(script_.branch_defaults.At(0));
  EXPECT_EQ(first->label, "L0");
  // The cut falls at the comment marks, so the space before them stays.
  EXPECT_EQ(first->rest, "rest of line ");
  // A blank default line has an empty label; its key fails when no block matches.
  EXPECT_EQ(static_cast<BranchDefault*>(script_.branch_defaults.At(1))->label, "");
  EXPECT_EQ(ErrorOf(1), "0 ラベルが見つかりません。[]");
  // A short file still gives 20 entries.
  ScriptStateGroup other;
  other.CompileBranchTable("a\nb", "iv.txt");
  EXPECT_EQ(other.branch_defaults.count, 20);
}

TEST_F(BranchTableTest, EachOperator) {
  // The doubled signs compare strictly: >> is greater, << is less. A single = works as ==, and
  // with A at 3 neither >< nor !! holds. Either side may be a variable or a number, a condition
  // may run over line ends, words after the third are ignored, and the unset B counts as 0.
  struct Case {
    const char* condition;
    int a;
    bool holds;
  } cases[] = {
      {"A == 2", 2, true}, {"A == 2", 3, false},  {"A = 2", 2, true},   {"A =x 2", 2, true},
      {"A >> 2", 3, true}, {"A >> 2", 2, false},  {"A >= 2", 2, true},  {"A >= 2", 1, false},
      {"A << 2", 1, true}, {"A << 2", 2, false},  {"A <= 2", 2, true},  {"A <= 2", 3, false},
      {"A <> 2", 3, true}, {"A <> 2", 2, false},  {"A >< 2", 3, false}, {"A !! 2", 3, false},
      {"2 << A", 3, true}, {"A\n==\n2", 2, true}, {"A == B", 0, true},  {"A == 2 junk", 2, true},
  };
  for (const auto& c : cases) {
    ScriptStateGroup s;
    std::string labels;
    for (int i = 0; i < 20; ++i) labels += "\n.LAB l" + std::to_string(i) + "\n";
    s.Compile(labels + "\n.LAB a1\n", "start.txt");
    s.CompileBranchTable(TwentyDefaults() + "#3\na1\n" + c.condition + "\n", "iv.txt");
    ScriptVariables.SetNumber("A", c.a);
    EXPECT_EQ(s.FindBranch(3)->Next()->Word(0), std::string(c.holds ? "A1" : "L3"))
        << c.condition << " with A=" << c.a;
    ScriptVariables.Clear();
  }
}

TEST_F(BranchTableTest, BlocksOfOneNumberAreTriedInFileOrder) {
  script_.CompileBranchTable(TwentyDefaults() +
                                 "\n// routes\n#5 first\na1 ignored\nA >> 2\n  b <= 1 // x\n\n"
                                 "#5\nb1\n#7\nc1\n",
                             "iv.txt");
  ASSERT_EQ(script_.branch_blocks.count, 3);
  auto* first = static_cast<BranchBlock*>(script_.branch_blocks.head);
  EXPECT_EQ(first->number, 5);
  EXPECT_EQ(first->label, "A1");
  ASSERT_EQ(first->condition_count, 2);
  // Variable names are put in upper case, so the b of the text is found as B.
  EXPECT_EQ(first->conditions[1].left, "B");
  EXPECT_EQ(first->conditions[1].op, kBranchLessEqual);
  EXPECT_EQ(first->conditions[1].right, "1");

  EXPECT_EQ(Target(5), "B1");  // A is 0: the second block, never the default line
  ScriptVariables.SetNumber("A", 3);
  // 3 > 2 holds, and so does the unset B as 0 <= 1. With B at 2 below, the first block fails and
  // the second, which has no conditions, is taken.
  EXPECT_EQ(Target(5), "A1");
  ScriptVariables.SetNumber("B", 2);
  EXPECT_EQ(Target(5), "B1");
  EXPECT_EQ(Target(7), "C1");
  EXPECT_EQ(Target(6), "L6");

  // The run's reset declares every word of the conditions that is not a number.
  ScriptVariables.Clear();
  script_.Reset();
  EXPECT_NE(ScriptVariables.Find(kScriptVarNumber, "A"), nullptr);
  EXPECT_NE(ScriptVariables.Find(kScriptVarNumber, "B"), nullptr);
  EXPECT_EQ(ScriptVariables.count, 2);
}

TEST_F(BranchTableTest, AMissingBlockLabelIsAnError) {
  script_.CompileBranchTable(TwentyDefaults() + "#2\nnowhere\n", "iv.txt");
  // The block is chosen although its label is missing; the lookup does not fall back to the
  // default L2.
  EXPECT_EQ(ErrorOf(2), "0 ラベルが見つかりません。[NOWHERE]");
}

TEST_F(BranchTableTest, FormatErrors) {
  struct Case {
    const char* name;
    std::string tail;
    int line;
    const char* message;
  } cases[] = {
      {"a letter where a block should begin", "\n\nxyz\n", 23, "書式が違います"},
      {"a line after a block that is no block", "#1\na1\nA == 1\n", 0, nullptr},
      {"nine conditions", "#1\na1\nA==1\nA==1\nA==1\nA==1\nA==1\nA==1\nA==1\nA==1\nA==1\n", 31,
       "条件が多すぎます（１ブロックに８個まで）"},
      {"eight conditions", "#1\na1\nA==1\nA==1\nA==1\nA==1\nA==1\nA==1\nA==1\nA==1\n", 0, nullptr},
  };
  for (const auto& c : cases) {
    platform::ScopedDebugCapture capture;
    ScriptStateGroup s;
    // The script's own name must survive a failed table: the error names iv.txt, yet FileName
    // gives start.txt afterwards.
    s.SetFileName("start.txt");
    try {
      s.CompileBranchTable(TwentyDefaults() + c.tail, "iv.txt");
      EXPECT_EQ(c.message, nullptr) << c.name;
    } catch (const ExceptionHandle& e) {
      ASSERT_NE(c.message, nullptr) << c.name;
      EXPECT_EQ(platform::Cp932ToUtf8(e.message), c.message) << c.name;
      EXPECT_EQ(e.line, c.line) << c.name;
      EXPECT_STREQ(e.source, "iv.txt") << c.name;
      EXPECT_EQ(platform::Cp932ToUtf8(capture.sink().All()),
                "iv.txt(" + std::to_string(c.line) + "): Compile Error: " + c.message + "\n")
          << c.name;
      EXPECT_EQ(s.last_error2.line, c.line);
      EXPECT_STREQ(s.FileName(), "start.txt");
    }
  }
}

TEST_F(BranchTableTest, ATextWithALeadingNulIsReadFromByte128) {
  // One NUL and 127 spaces stand ahead of the table, so its first line starts exactly at index
  // 128.
  std::string text(128, ' ');
  text[0] = '\0';
  text += TwentyDefaults();
  script_.CompileBranchTable(text, "iv.txt");
  EXPECT_EQ(Target(0), "L0");
}

}  // namespace
