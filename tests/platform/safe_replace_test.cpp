/*
 * Checks on real temporary folders that a replaced file holds either all of its new content or the
 * old one, and that the cleanup of leftovers goes by a strict name form. The tests judge by what
 * the folder holds afterwards, so a temporary left behind shows up as one entry too many. The
 * failing step is set through a static call, outside the object under test, and has to be put back
 * to 0 for later replacements to work.
 */
#include "platform/safe_replace.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

// Names that begin with a dot are skipped, which leaves out "." and ".."; folders and links would
// count like files.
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
  // The upper-case name must reach the existing lower-case file. A second file SAVE00.DAT would
  // make the count at the end 3.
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
      // The inner block ends the object's life before the folder is counted, so its temporary must
      // be gone by then.
      platform::SafeReplace r(dir.Join("save00.dat"));
      r.Write("new", 3);
      EXPECT_FALSE(r.Commit()) << step;
    }
    platform::SafeReplace::SetFailureForTest(0);
    EXPECT_EQ(dir.ReadFile("save00.dat"), "old contents") << step;
    EXPECT_EQ(CountFiles(dir.path()), 1u) << step;
  }
  platform::ScopedTempDir dir;
  platform::SafeReplace r(dir.Join("no-folder/x.dat"));
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.Commit());
}

TEST(SafeReplace, TheTemporaryBearsOurPrefixBesideItsTarget) {
  platform::ScopedTempDir dir;
  platform::SafeReplace r(platform::SafeReplace::HostPath{dir.Join("save00.dat")});
  ASSERT_TRUE(r.ok());
  DIR* d = opendir(dir.path().c_str());
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(d);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("~velora03-tmp.save00.dat.", 0), 0u) << names[0];
  // The match goes by name alone: the temporary is removed although r is alive and uncommitted.
  EXPECT_EQ(platform::RemoveStaleTemporaries(dir.path()), 1);
}

TEST(SafeReplace, StaleTemporariesOfOursAreRemovedAndNothingElse) {
  platform::ScopedTempDir dir;
  struct Entry {
    const char* name;
    bool removed;
  } entries[] = {
      {"~velora03-tmp.save04.dat.Ab12Cd", true},
      {"~velora03-tmp.quick.dat.000000", true},
      {"~velora03-tmp.velora03.ini.xY9zZ0", true},
      {"save04.dat", false},
      {"save00.dat.tmpbackup", false},  // a player's own file
      {"save04.dat.tmpAb12Cd", false},
      {"~velora03-tmp.save04.dat.Ab12C", false},  // five letters
      {"~velora03-tmp.save04.dat.Ab12Cd9", false},
      {"~velora03-tmp.save04.dat.Ab-2Cd", false},
      {"~velora03-tmp.save04.datAb12Cd", false},
      {"velora03-tmp.save04.dat.Ab12Cd", false},
  };
  for (const Entry& e : entries) ASSERT_TRUE(dir.WriteFile(e.name, "x"));
  // A folder and a link of that form are no temporaries of ours.
  ASSERT_EQ(mkdir(dir.Join("~velora03-tmp.save05.dat.AAAAAA").c_str(), 0755), 0);
  ASSERT_TRUE(dir.WriteFile("outside/kept", "x"));
  ASSERT_EQ(symlink(dir.Join("outside/kept").c_str(),
                    dir.Join("~velora03-tmp.save06.dat.BBBBBB").c_str()),
            0);
  EXPECT_EQ(platform::RemoveStaleTemporaries(dir.path()), 3);
  // An empty result from ReadFile means that the file is gone.
  for (const Entry& e : entries) EXPECT_EQ(!dir.ReadFile(e.name), e.removed) << e.name;
  // lstat looks at the link itself; stat would follow it to outside/kept.
  struct stat st;
  EXPECT_EQ(lstat(dir.Join("~velora03-tmp.save05.dat.AAAAAA").c_str(), &st), 0);
  EXPECT_EQ(lstat(dir.Join("~velora03-tmp.save06.dat.BBBBBB").c_str(), &st), 0);
  EXPECT_TRUE(dir.ReadFile("outside/kept"));
}

}  // namespace
