// The pages a step back returns to, driven as the page breaks of a run drive them: the newest
// pages are kept up to the limit, each step back takes the page before with its variables,
// scene records and log, pages that showed no message are passed over, and with nothing left
// the current page is taken again.
#include "script/runner/page_history.h"

#include <gtest/gtest.h>

#include <string>

#include "script/lang/variables.h"
#include "script/runner/backlog.h"
#include "script/runner/scene_records.h"

namespace {

class PageHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Backlog.clear();
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    ClearSceneRecords();
    CurrentPage = 0;
    ScriptVariables.SetNumber("P", 0);
    SnapshotVariables();
    MarkBacklogPageStart();
    StartPageHistory();
  }
  void TearDown() override {
    ClearPageHistory();
    Backlog.clear();
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    ClearSceneRecords();
  }
  // Page `page` is read (a message unless `silent`, its picture record), then its page break.
  void ReadPage(int page, bool silent) {
    if (!silent) AddBacklogEntry(("line " + std::to_string(page)).c_str(), nullptr);
    SetSceneRecord(&BackgroundRecord, 2, ("C" + std::to_string(page)).c_str());
    ScriptVariables.SetNumber("P", page + 1);  // what the next page starts with
    RememberPageStart();
    SnapshotVariables();
    MarkBacklogPageStart();
    CurrentPage = page + 1;
  }
  // The page start that a step back takes, as the run takes it.
  bool StepBack() {
    const bool earlier = StepBackPageHistory();
    TrimBacklogToPageStart();
    return earlier;
  }
};

TEST_F(PageHistoryTest, StepBacksGoBackPageByPageAsFarAsTheKeptPagesReach) {
  constexpr int kPages = 100;
  auto silent = [](int page) { return page % 10 == 5; };  // pictures only: no wait there
  for (int page = 0; page < kPages; ++page) ReadPage(page, silent(page));
  EXPECT_EQ(PageHistorySize(), kPageHistoryLimit);
  const int oldest = kPages - static_cast<int>(kPageHistoryLimit);

  int expected = kPages;
  for (;;) {
    // The page before that showed a message; none left: the current page again.
    int want = expected - 1;
    while (want >= oldest && silent(want)) --want;
    if (want < oldest) break;
    SCOPED_TRACE(want);
    ASSERT_TRUE(StepBack());
    EXPECT_EQ(CurrentPage, want);
    EXPECT_EQ(ValueOfWord("P", -1), want);
    EXPECT_EQ(ValueOfWord("P", -1), PageStartVariables.Find(kScriptVarNumber, "P")->value);
    // The picture the page started with: the one the page before left.
    EXPECT_EQ(std::string(BackgroundRecord.name), "C" + std::to_string(want - 1));
    // The log ends with the last line before the page.
    int before = want - 1;
    while (silent(before)) --before;
    ASSERT_FALSE(Backlog.empty());
    EXPECT_EQ(Backlog.back().text, "line " + std::to_string(before));
    expected = want;
  }
  EXPECT_EQ(PageHistorySize(), 0u);
  const int first_kept = expected;
  EXPECT_FALSE(StepBack());
  EXPECT_EQ(CurrentPage, first_kept);
  EXPECT_EQ(ValueOfWord("P", -1), first_kept);
  EXPECT_EQ(std::string(BackgroundRecord.name), "C" + std::to_string(first_kept - 1));

  // Read on from there: the pages are kept again, and a step back returns to the one before.
  ReadPage(first_kept, false);
  ASSERT_TRUE(StepBack());
  EXPECT_EQ(CurrentPage, first_kept);
  EXPECT_EQ(Backlog.back().text, "line " + std::to_string(first_kept - 1));
}

TEST_F(PageHistoryTest, OnTheFirstPageAStepBackTakesItsOwnStart) {
  SetSceneRecord(&BackgroundRecord, 2, "C0");
  ScriptVariables.SetNumber("P", 7);
  AddBacklogEntry("line 0", nullptr);
  EXPECT_FALSE(StepBack());
  EXPECT_EQ(CurrentPage, 0);
  EXPECT_EQ(BackgroundRecord.state, 0);  // as the page started: nothing shown
  EXPECT_TRUE(Backlog.empty());
}

}  // namespace
