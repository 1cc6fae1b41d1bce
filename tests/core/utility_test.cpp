/*
 * Checks small helpers, mostly with tables of inputs and expected results: random numbers, elapsed
 * time, rectangles, memory swaps, scope guards, path building and whole-file reads. Time comes
 * from a fake clock and files from a temporary folder, so results do not depend on the machine's
 * clock or existing files. The random seed is shared by the whole process, which is why its test
 * puts it back.
 */
#include "core/utility.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/named_pipe.h"

namespace {

TEST(RandomTest, SeedOneGivesTheSameSequenceEveryRun) {
  // Holds only while nothing earlier in the process has drawn a number or changed the seed.
  EXPECT_EQ(RandomSeed(), 1u);  // the seed a run starts with
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int v : expected) EXPECT_EQ(Random(), v);
  SetRandomSeed(1);
  EXPECT_EQ(Random(), 41);
  // The largest seed must still give results from 0 to 32767.
  SetRandomSeed(0xFFFFFFFF);
  for (int i = 0; i < 1000; ++i) {
    int v = Random();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  // Leaves the seed as the first check expects it, so the test can be repeated in one process.
  SetRandomSeed(1);
}

TEST(StopwatchTest, ElapsedTimeIsRightAcrossTheWrap) {
  // An interval counts as elapsed at exactly its length, and a length of 0 at once. Across the
  // wrap, 0xFFFFFFF0 plus 0x1000 is tick 0xFF0, yet the difference is still 0x1000, which is past
  // 0x800.
  struct Case {
    uint32_t start;
    uint32_t advance;
    uint32_t ms;
    int elapsed;
  } cases[] = {
      {0, 999, 1000, 0},
      {0, 1000, 1000, 1},
      {0xFFFFFF00u, 0xFF, 0x100, 0},
      {0xFFFFFF00u, 0x100, 0x100, 1},  // the tick wrapped to 0
      {0xFFFFFFF0u, 0x1000, 0x800, 1},
      {0xFFFFFFF0u, 0x10, 0x800, 0},
      {5, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The fake clock has to be in place before Start reads the time.
    platform::ScopedFakeClock clock(c.start);
    Stopwatch w;
    EXPECT_EQ(w.Start(), c.start);
    clock.clock().Advance(c.advance);
    EXPECT_EQ(w.HasElapsed(c.ms), c.elapsed) << c.start << " + " << c.advance;
  }
}

TEST(RectTest, CentreEmptinessAndMoves) {
  int32_t x, y;
  Rect r{0, 0, 5, 5};
  r.Center(&x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
  Rect n{-5, -5, 0, 0};
  n.Center(&x, &y);
  EXPECT_EQ(x, -3);  // -5 + 5 / 2
  // A rectangle whose right edge lies left of its left edge counts as empty too, like one without
  // width or height.
  struct EmptyCase {
    Rect r;
    int empty;
  } empties[] = {{{0, 0, 1, 1}, 0}, {{0, 0, 0, 5}, 1}, {{0, 0, 5, 0}, 1}, {{5, 0, 1, 5}, 1}};
  for (const auto& c : empties) EXPECT_EQ(c.r.IsEmpty(), c.empty);
  Rect m{10, 20, 30, 60};
  // The size is kept: 20 wide and 40 high, so the far corner lands on 120, 240.
  MoveRectTo(m, 100, 200);
  EXPECT_EQ(m.left, 100);
  EXPECT_EQ(m.top, 200);
  EXPECT_EQ(m.right, 120);
  EXPECT_EQ(m.bottom, 240);
  m.CenterOn(0, 0);
  m.Center(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(m.right - m.left, 20);
}

TEST(RectTest, FindRectAtExcludesTheRightAndBottomEdges) {
  const Rect rects[] = {{0, 0, 10, 10}, {5, 5, 20, 20}};
  // Where the rectangles overlap the first one wins, so 9,9 gives 0. The point 10,10 is already
  // outside the first and gives 1.
  struct Case {
    int x, y, index;
  } cases[] = {{0, 0, 0},   {9, 9, 0},   {10, 5, 1},  {10, 10, 1},
               {19, 19, 1}, {20, 5, -1}, {5, 20, -1}, {-1, 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(FindRectAt(rects, 2, c.x, c.y), c.index) << c.x << "," << c.y;
  EXPECT_EQ(FindRectAt(rects, 0, 1, 1), -1);
}

TEST(MemoryTest, SwapExchangesBlocks) {
  char a[] = "abcd", b[] = "wxyz";
  // Four bytes leave both terminating NULs where they are.
  SwapMemory(a, b, 4);
  EXPECT_STREQ(a, "wxyz");
  EXPECT_STREQ(b, "abcd");
}

TEST(ScopeGuardTest, ReleasesOnReturnAndExceptionButNotWhenDismissed) {
  int released = 0;
  {
    ScopeGuard guard([&] { ++released; });
  }
  EXPECT_EQ(released, 1);
  try {
    ScopeGuard guard([&] { ++released; });
    throw 7;
  } catch (int) {
    EXPECT_EQ(released, 2);  // released before the handler runs
  }
  {
    ScopeGuard guard([&] { ++released; });
    guard.Dismiss();
  }
  EXPECT_EQ(released, 2);
}

TEST(ComposePathTest, PartsReplaceThePathsOwn) {
  // A null part keeps what the path has, an empty one removes it and other text replaces it. A
  // missing dot or folder separator is added: "txt" gives ".txt" and "dir" gives "dir\", while
  // "dir/" stays as it is. Only a dot in the last name starts an extension.
  struct Case {
    const char* path;
    const char *drive, *folder, *name, *ext;
    const char* expected;
  } cases[] = {
      {"C:\\game\\velora03.exe", nullptr, nullptr, "", "", "C:\\game\\"},
      {"/opt/game/velora03", nullptr, nullptr, "", "", "/opt/game/"},
      {"velora03", nullptr, nullptr, "", "", ""},
      {"pics\\bg01.gdt", "", "", nullptr, "", "bg01"},
      {"a\\b.c\\name", nullptr, nullptr, nullptr, "txt", "a\\b.c\\name.txt"},
      {"x.tar.gz", nullptr, nullptr, nullptr, ".bz2", "x.tar.bz2"},
      {"file", nullptr, "dir", nullptr, nullptr, "dir\\file"},
      {"file", "D:", "dir/", nullptr, nullptr, "D:dir/file"},
      // 0x83 0x5C is one character: its trail byte is no separator.
      {"\x83\x5C.txt", nullptr, nullptr, nullptr, "", "\x83\x5C"},
      {"\x83\x5C\\x", nullptr, nullptr, "", "", "\x83\x5C\\"},
  };
  for (const Case& c : cases) {
    char out[260];
    ComposePath(out, sizeof out, c.path, c.drive, c.folder, c.name, c.ext);
    EXPECT_STREQ(out, c.expected) << c.path;
  }
  // Room for five characters and the NUL, so a longer result is cut but still terminated.
  char small[6];
  ComposePath(small, sizeof small, "abcdefgh.txt", nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(small, "abcde");
}

class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velora-util-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ + "/ten.bin", std::ios::binary) << "0123456789";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(FileHelpersTest, ReadWholeFileNeverWritesPastTheBuffer) {
  std::string path = dir_ + "/ten.bin";
  EXPECT_EQ(FileExists(path.c_str()), 1);
  EXPECT_EQ(FileExists((dir_ + "/none").c_str()), 0);
  // A wrong starting value shows that the call sets the size.
  size_t size = 99;
  // Without a buffer the function allocates one, which the caller must release with free.
  char* owned = static_cast<char*>(ReadWholeFile(path.c_str(), nullptr, 0, &size));
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(size, 10u);
  EXPECT_STREQ(owned, "0123456789");  // an allocated buffer ends with a NUL
  std::free(owned);
  // Exactly ten bytes leave no room for a NUL, so the content is compared as memory.
  char exact[10];
  EXPECT_EQ(ReadWholeFile(path.c_str(), exact, sizeof exact, &size), exact);
  EXPECT_EQ(std::memcmp(exact, "0123456789", 10), 0);
  char small[12] = "untouched!!";
  // The array is larger than the capacity of 9 passed in, so a stray write would show in its text.
  EXPECT_EQ(ReadWholeFile(path.c_str(), small, 9, &size), nullptr);
  EXPECT_EQ(size, 10u);  // the caller learns the length it needs
  EXPECT_STREQ(small, "untouched!!");
  EXPECT_EQ(ReadWholeFile((dir_ + "/none").c_str(), nullptr, 0, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(FileHelpersTest, ReadWholeFileSaysWhyItGaveNothing) {
  // Opening a pipe that has no writer can block, so the calls on these paths run inside
  // WithoutWaitingOn.
  ASSERT_TRUE(MakeNamedPipe(dir_ + "/save04.dat"));
  std::filesystem::create_directory(dir_ + "/folder");
  struct Case {
    std::string name;
    size_t capacity;  // 0: an allocated buffer
    ReadFileError error;
  } cases[] = {
      {"ten.bin", 0, ReadFileError::kNone},          {"ten.bin", 10, ReadFileError::kNone},
      {"ten.bin", 9, ReadFileError::kTooLarge},      {"none.bin", 0, ReadFileError::kMissing},
      {"save04.dat", 0, ReadFileError::kNotRegular}, {"folder", 0, ReadFileError::kNotRegular},
  };
  for (const Case& c : cases) {
    std::string path = dir_ + "/" + c.name;
    char buffer[16];
    size_t size = 0;
    // No case expects this value, so the function must set the error even when it succeeds.
    ReadFileError error = ReadFileError::kUnreadable;
    void* got = WithoutWaitingOn(path, [&] {
      return ReadWholeFile(path.c_str(), c.capacity ? buffer : nullptr, c.capacity, &size, &error);
    });
    EXPECT_EQ(error, c.error) << c.name << " " << c.capacity;
    EXPECT_EQ(got != nullptr, c.error == ReadFileError::kNone) << c.name;
    // Only the allocated result is freed; otherwise the pointer is the local buffer.
    if (got && !c.capacity) std::free(got);
  }
  // A pipe does not count as an existing file, although its name is there.
  EXPECT_EQ(WithoutWaitingOn(dir_ + "/save04.dat",
                             [&] { return FileExists((dir_ + "/save04.dat").c_str()); }),
            0);
}

}  // namespace
