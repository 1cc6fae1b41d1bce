/*
 * Checks that a file is replaced as a whole or not at all, and that leftovers of interrupted
 * replacements are cleaned up without touching other entries. Each test looks at both the contents
 * and the folder, since a stray temporary file would be a failure too. Forced failures are set
 * through a global switch that has to be turned off again.
 */
#include "platform/safe_replace.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/paths.h"

namespace {

// Skips names with a leading dot, which covers "." and "..". Temporaries begin with the target's
// name, so they are counted.
size_t CountFiles(const std::string& path) {
  size_t n = 0;
  DIR* d = opendir(path.c_str());
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

TEST(SafeReplace, ReplacesTheFileWhole) {
  platform::ScopedTempDir dir;
  ASSERT_TRUE(dir.WriteFile("save00.dat", "old contents"));
  // The name differs from the file on disk only in case and must replace it, not add a second one.
  // The count of 2 below depends on this.
  ASSERT_TRUE(platform::SafeReplaceFile(dir.Join("SAVE00.DAT"), "new", 3));
  EXPECT_EQ(dir.ReadFile("save00.dat"), "new");
  ASSERT_TRUE(platform::SafeReplaceFile(dir.Join("fresh.dat"), "abc", 3));
  EXPECT_EQ(dir.ReadFile("fresh.dat"), "abc");
  EXPECT_EQ(CountFiles(dir.path()), 2u);  // no temporary file is left
}

TEST(SafeReplace, AFailingStepLeavesTheOldFile) {
  for (int step : {1, 2, 3}) {
    platform::ScopedTempDir dir;
    ASSERT_TRUE(dir.WriteFile("save00.dat", "old contents"));
    platform::SafeReplace::SetFailureForTest(step);
    {
      platform::SafeReplace r(dir.Join("save00.dat"));
      // The result is not looked at here, as a failed write has to show up in Commit.
      r.Write("new", 3);
      EXPECT_FALSE(r.Commit()) << step;
    }
    // Reset after the inner scope has ended, so the failure is still active while the object is
    // destroyed.
    platform::SafeReplace::SetFailureForTest(0);
    EXPECT_EQ(dir.ReadFile("save00.dat"), "old contents") << step;
    EXPECT_EQ(CountFiles(dir.path()), 1u) << step;
  }
  platform::ScopedTempDir dir;
  platform::SafeReplace r(dir.Join("no-folder/x.dat"));
  // A missing folder already fails in the constructor, and Commit may still be called and returns
  // false.
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.Commit());
}

TEST(SafeReplace, StaleTemporariesOfTheGivenTargetsAreRemovedAndNothingElse) {
  platform::ScopedTempDir dir;
  struct Entry {
    // The suffix must be ".tmp" and exactly six letters or digits after a name that the callback
    // accepts.
    const char* name;
    bool removed;
  } entries[] = {
      {"save04.dat.tmpAb12Cd", true},
      {"SAVE07.DAT.tmp000000", true},
      {"save04.dat", false},
      {"save04.dat.tmpAb12C", false},  // five letters
      {"save04.dat.tmpAb12Cd9", false},
      {"save04.dat.tmpAb-2Cd", false},
      {"notes.txt.tmpAb12Cd", false},
      {".tmpAb12Cd", false},
  };
  for (const Entry& e : entries) ASSERT_TRUE(dir.WriteFile(e.name, "x"));
  // A folder and a link of that form are no temporaries of ours.
  ASSERT_EQ(mkdir(dir.Join("save05.dat.tmpAAAAAA").c_str(), 0755), 0);
  ASSERT_TRUE(dir.WriteFile("outside/kept", "x"));
  // The link leads to a regular file, so a check that follows links would take it for a temporary.
  ASSERT_EQ(symlink(dir.Join("outside/kept").c_str(), dir.Join("save06.dat.tmpBBBBBB").c_str()), 0);
  const std::set<std::string> targets = {"save04.dat", "save05.dat", "save06.dat", "save07.dat"};
  // The callback gets the name without its suffix and lowers it itself, which is how SAVE07.DAT
  // finds its target.
  int removed = platform::RemoveStaleTemporaries(dir.path(), [&](std::string_view t) {
    std::string lower(t);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return targets.count(lower) > 0;
  });
  EXPECT_EQ(removed, 2);
  for (const Entry& e : entries) EXPECT_EQ(!dir.ReadFile(e.name), e.removed) << e.name;
  struct stat st;
  // lstat looks at the entry itself, so the link is checked and not the file behind it.
  EXPECT_EQ(lstat(dir.Join("save05.dat.tmpAAAAAA").c_str(), &st), 0);
  EXPECT_EQ(lstat(dir.Join("save06.dat.tmpBBBBBB").c_str(), &st), 0);
  EXPECT_TRUE(dir.ReadFile("outside/kept"));
}

}  // namespace
