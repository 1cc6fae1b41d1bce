#include "platform/safe_replace.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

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

}  // namespace
