/*
 * Checks how paths written in CP932, with either slash and in any letter case, are split, vetted
 * and matched to files on disk, and how those files are then opened and read. Tests that touch the
 * disk build their own temporary folder and share no state. Opens that could block on a named pipe
 * run under a guard that turns a hang into a failure.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/named_pipe.h"
#include "platform/text.h"

namespace {

using platform::ScopedTempDir;

TEST(Paths, SplitNeverBreaksAtATrailByte) {
  // "表" is 95 5C and "ソ" is 83 5C in CP932: their trail byte is a backslash.
  struct Case {
    std::string path;
    std::vector<std::string> parts;
  } cases[] = {
      {"a/b\\c", {"a", "b", "c"}},
      {"\x95\x5C/\x83\x5C.txt", {"\x95\x5C", "\x83\x5C.txt"}},
      {"\x95\x5C\\x", {"\x95\x5C", "x"}},
      {"/a//b/", {"", "a", "", "b", ""}},
      {"", {""}},
  };
  // Empty parts are kept, so "/a//b/" gives five parts and an empty path gives one empty part.
  for (const auto& c : cases) EXPECT_EQ(platform::SplitPathCp932(c.path), c.parts) << c.path;
  // The backslash value at index 1 is a trail byte and is skipped; in the next line the real
  // separator follows at index 2.
  EXPECT_EQ(platform::FindSeparatorCp932("\x95\x5C"), std::string_view::npos);
  EXPECT_EQ(platform::FindSeparatorCp932("\x95\x5C\\"), 2u);
}

// A name passes only if every part is a real one: absolute paths, drive letters, empty parts, "."
// and ".." are refused, as are control characters such as a newline. "..x" passes because only a
// whole part of two dots climbs.
TEST(Paths, NamesFromDataMayNotLeaveTheirFolder) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"bgm/BGM01.OGG", true}, {"a\\b.txt", true},  {"\x95\x5C.txt", true},
      {"..x", true},           {"", false},         {"/etc/passwd", false},
      {"\\x", false},          {"C:x", false},      {"../x", false},
      {"a/../../x", false},    {"a\\..\\x", false}, {"..", false},
      {"a//b", false},         {"a/./b", false},    {"a/", false},
      {"a\nb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsSafeDataName(c.name), c.safe) << c.name;
}

TEST(Paths, EveryComponentIsFoundWithoutRegardToCase) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.WriteFile("bgm/bgm01.ogg", "ogg"));
  ASSERT_TRUE(dir.WriteFile("Script/Data/_start.txt", "start"));
  // A CP932 name becomes UTF-8 on disk.
  ASSERT_TRUE(dir.WriteFile("データ/表.txt", "table"));
  struct Case {
    // Queries are CP932 as game data would hold them, while the expected result is the UTF-8
    // spelling on disk.
    std::string path;
    std::optional<std::string> found;  // relative to the folder
  } cases[] = {
      {"BGM/BGM01.OGG", "bgm/bgm01.ogg"},
      {"bgm\\Bgm01.ogg", "bgm/bgm01.ogg"},
      {"script//DATA/_START.TXT", "Script/Data/_start.txt"},
      {platform::Utf8ToCp932("データ/表.txt"), "データ/表.txt"},
      {platform::Utf8ToCp932("データ\\表.TXT"), "データ/表.txt"},
      {"bgm/bgm02.ogg", std::nullopt},
      {"nothing/bgm01.ogg", std::nullopt},
      {"bgm/bgm01.ogg/x", std::nullopt},
  };
  for (const auto& c : cases) {
    // Doubled separators are tolerated here, unlike in the data name check. The last case fails
    // because its path runs on through a regular file.
    auto got = platform::ResolvePath(dir.path() + "/" + c.path);
    if (c.found) {
      ASSERT_TRUE(got) << c.path;
      EXPECT_EQ(*got, dir.Join(*c.found)) << c.path;
    } else {
      EXPECT_FALSE(got) << c.path;
    }
  }
  // A trail byte is never folded: 82 61 ("Ｂ") is not 82 41.
  ASSERT_TRUE(dir.WriteFile(platform::Cp932ToUtf8("\x82\x61"), "b"));
  EXPECT_TRUE(platform::FileExistsCp932(dir.path() + "/\x82\x61"));
  // The bytes 61 and 41 are "a" and "A" in ASCII, so folding byte by byte would wrongly find the
  // file.
  EXPECT_FALSE(platform::FileExistsCp932(dir.path() + "/\x82\x41"));
  // A new name keeps its parents' spelling on disk.
  EXPECT_EQ(platform::ResolvePath(dir.path() + "/BGM/new.txt", false), dir.Join("bgm/new.txt"));
  EXPECT_FALSE(platform::ResolvePath(dir.path() + "/none/new.txt", false));
  EXPECT_TRUE(platform::FolderExistsCp932(dir.path() + "/SCRIPT"));
  // SCRIPT matches the folder without regard to case, yet a folder does not count as a file.
  EXPECT_FALSE(platform::FileExistsCp932(dir.path() + "/SCRIPT"));
}

TEST(Paths, FilesReadWriteAndSeek) {
  ScopedTempDir dir;
  // A file opened with kCreate can be read back through the same handle, which the seek below
  // relies on.
  auto f = platform::File::Open(dir.path() + "/new.bin", platform::File::Mode::kCreate);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Write("hello world", 11), 11u);
  EXPECT_EQ(f->Size(), 11u);
  ASSERT_TRUE(f->Seek(6));
  // Zeroed so that the 5 bytes read from offset 6 are followed by a terminator for the string
  // comparison.
  char buf[16] = {};
  EXPECT_EQ(f->Read(buf, sizeof buf), 5u);  // short at the end of the file
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(f->Tell(), 11u);
  // At the end of the file even one byte is too many, and ReadExact reports a short read as
  // failure.
  EXPECT_FALSE(f->ReadExact(buf, 1));
  // Closes the file before it is opened again under another spelling.
  f.reset();
  auto r = platform::File::Open(dir.path() + "/NEW.BIN", platform::File::Mode::kRead);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Write("x", 1), 0u);  // read only
  EXPECT_FALSE(platform::File::Open(dir.path() + "/missing", platform::File::Mode::kRead));
  EXPECT_FALSE(platform::File::Open(dir.path(), platform::File::Mode::kRead));  // a folder
}

// Anything that exists but is not a regular file, a folder included, gives kNotRegular, while a
// missing file or parent gives kMissing. Callers can thus tell a blocked name from an absent one.
TEST(Paths, OnlyRegularFilesAreOpenedAndANamedPipeNeverWaits) {
  using platform::File;
  ScopedTempDir dir;
  ASSERT_TRUE(dir.WriteFile("save/save04.dat", "slot"));
  ASSERT_TRUE(MakeNamedPipe(dir.Join("save/save05.dat")));
  ASSERT_TRUE(MakeNamedPipe(dir.Join("velora03.ini")));
  struct Case {
    std::string path;
    File::Mode mode;
    bool opens;
    File::OpenError error;
  } cases[] = {
      {dir.Join("save/save04.dat"), File::Mode::kRead, true, File::OpenError::kNone},
      {dir.Join("save/save05.dat"), File::Mode::kRead, false, File::OpenError::kNotRegular},
      {dir.Join("VELORA03.INI"), File::Mode::kRead, false, File::OpenError::kNotRegular},
      {dir.Join("velora03.ini"), File::Mode::kReadWrite, false, File::OpenError::kNotRegular},
      {dir.Join("velora03.ini"), File::Mode::kCreate, false, File::OpenError::kNotRegular},
      {dir.Join("save"), File::Mode::kRead, false, File::OpenError::kNotRegular},
      {dir.Join("save/save06.dat"), File::Mode::kRead, false, File::OpenError::kMissing},
      {dir.Join("none/save06.dat"), File::Mode::kRead, false, File::OpenError::kMissing},
  };
  for (const Case& c : cases) {
    File::OpenError error = File::OpenError::kNone;
    // The guard waits for its thread before it returns, so the lambda may hold references to these
    // locals.
    bool opened =
        WithoutWaitingOn(c.path, [&] { return File::Open(c.path, c.mode, &error) != nullptr; });
    EXPECT_EQ(opened, c.opens) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // The file that was opened reads normally: the descriptor waits again as files do.
  auto f = File::Open(dir.Join("save/save04.dat"), File::Mode::kRead);
  ASSERT_TRUE(f);
  // O_NONBLOCK must be clear on the returned descriptor, whatever was used to keep the open from
  // waiting.
  EXPECT_EQ(fcntl(f->fd(), F_GETFL) & O_NONBLOCK, 0);
  char buf[4];
  EXPECT_TRUE(f->ReadExact(buf, 4));
}

}  // namespace
