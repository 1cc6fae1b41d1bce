/*
 * Tests script variables, the evaluation of words and the sets of names. The variable tests share
 * two global lists, the live one and the page-start snapshot, which the fixture empties around
 * each test. Names prints a list in link order, so one string comparison checks names, values and
 * order together. The name-set tests run without the fixture and cover matching without regard to
 * case, two-byte characters and the base names of paths.
 */
#include "script/lang/variables.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

class ScriptVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptVariables.Clear();
    PageStartVariables.Clear();
  }
  void TearDown() override { SetUp(); }

  static std::string Names(const VarList& list) {
    std::string out;
    for (ScriptVar* v = list.First(); v; v = v->Next()) {
      out += v->name + "=" + std::to_string(v->value) + " ";
    }
    return out;
  }
};

// The fallback -5 comes back for an unknown name and an empty word, so it cannot be mistaken for a
// real 0. Digits are read up to the first other character, and the value wraps at 32 bits:
// 4294967297 is 2^32 + 1 and gives 1.
TEST_F(ScriptVariablesTest, ValueOfWord) {
  ScriptVariables.SetNumber("FLAG", 12);
  struct Case {
    const char* word;
    int32_t expected;
  } cases[] = {
      {"FLAG", 12},
      {"flag", 12},
      {"Flag", 12},
      {"NONE", -5},
      {"0", 0},
      {"42", 42},
      {"5A", 5},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MIN},
      {"4294967297", 1},
      {"", -5},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueOfWord(c.word, -5), c.expected) << c.word;
}

TEST_F(ScriptVariablesTest, DeclareCreatesOnlyMissingNamedVariables) {
  DeclareVariable("A", 0);
  DeclareVariable("12", 0);
  ScriptVariables.SetNumber("B", 3);
  DeclareVariable("b", 0);  // exists in another case: unchanged
  EXPECT_EQ(Names(ScriptVariables), "A=0 B=3 ");
  // The entry at the head is updated in place, keeping its position and its first spelling.
  EXPECT_EQ(ScriptVariables.SetNumber("a", 9), ScriptVariables.First());
  EXPECT_EQ(Names(ScriptVariables), "A=9 B=3 ");
  // A lookup also has to match the kind: A exists as a number, not as a text.
  EXPECT_EQ(ScriptVariables.Find(kScriptVarText, "A"), nullptr);
}

TEST_F(ScriptVariablesTest, SnapshotIsACopyInListOrderAndRestoreBringsItBack) {
  // Z goes in before A so that a copy sorted by name would fail.
  ScriptVariables.SetNumber("Z", 1);
  ScriptVariables.SetNumber("A", 2);
  SnapshotVariables();
  ScriptVariables.SetNumber("Z", 100);
  ScriptVariables.SetNumber("NEW", 5);
  EXPECT_EQ(Names(PageStartVariables), "Z=1 A=2 ");
  RestoreVariableSnapshot();
  EXPECT_EQ(Names(ScriptVariables), "Z=1 A=2 ");
  EXPECT_NE(ScriptVariables.First(), PageStartVariables.First());  // copies, not shared
  ClearVariableSnapshot();
  EXPECT_EQ(PageStartVariables.count, 0);
  EXPECT_EQ(ScriptVariables.count, 2);
}

TEST(ScriptNameSet, NamesAreUniqueWithoutRegardToCase) {
  NameSet set;
  EXPECT_EQ(set.Add("Start"), 0);
  // Add returns 1 for a name already present, and the first spelling stays.
  EXPECT_EQ(set.Add("START"), 1);
  EXPECT_EQ(set.Add("other"), 0);
  EXPECT_EQ(set.count, 2);
  EXPECT_EQ(static_cast<NameEntry*>(set.head)->name, "Start");
  EXPECT_EQ(set.Contains("sTaRt"), 1);
  EXPECT_EQ(set.Contains("star"), 0);
  // Trail bytes are compared exactly: 0x83 0x5C and 0x83 0x7C differ.
  EXPECT_EQ(set.Add("\x83\x5C"), 0);
  // The two trail bytes differ by 0x20, the same distance as between ASCII cases, so folding them
  // would return 1 here.
  EXPECT_EQ(set.Add("\x83\x7C"), 0);
}

TEST(ScriptNameSet, BaseNamesOfPaths) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"start.txt", "start"},
      {"scr\\start.txt", "start"},
      {"c:\\data\\bg\\bg01.png", "bg01"},
      {"a/b.c/d", "d"},
      {"x.tar.gz", "x.tar"},
      {"noext", "noext"},
      {"\x83\x5C.txt", "\x83\x5C"},  // the trail byte 0x5C is no folder separator
      {"dir\\\x95\x5C\x8E\xA6", "\x95\x5C\x8E\xA6"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BaseNameOf(c.path), c.base) << c.path;
  // This set is global and no fixture clears it.
  SeenImageNames.Clear();
  RememberImageName("bg\\BG01.png");
  RememberImageName("BG01");
  EXPECT_EQ(SeenImageNames.count, 1);
  EXPECT_EQ(SeenImageNames.Contains("bg01"), 1);
}

}  // namespace
