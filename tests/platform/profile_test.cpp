/*
 * Checks reading and writing of INI settings through the Windows-style profile calls and the file
 * class beside them. Each test works on one file in a fresh folder that is removed afterwards.
 * Files are written and compared byte for byte, because line endings and untouched lines are part
 * of what must be kept.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/named_pipe.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velora-profile-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own buffer,
    // and the name is copied only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/test.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode keeps the line endings as given. The temporary stream closes at the end of the
  // statement, so the file is complete before the next call.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The capacity passed on may be smaller than the real buffer, which is how the tests force a
  // cut. It must not exceed 512.
  std::string Get(const char* section, const char* key, const char* def = "DEF", size_t cap = 256) {
    char buf[512];
    platform::GetPrivateProfileString(section, key, def, buf, cap, path_.c_str());
    return buf;
  }
  std::string dir_, path_;
};

TEST_F(ProfileTest, ReadsValuesTheWayTheSettingsNeedThem) {
  Write(
      "top=ignored\r\n"
      "[Main]\r\n"
      "  Plain = value  \r\n"
      "quoted=\"  spaced  \"\r\n"
      "single='x'\r\n"
      "half=\"open\r\n"
      "empty=\r\n"
      "blank=   \r\n"
      "; comment=no\r\n"
      "equals=a=b\r\n"
      "dup=first\r\n"
      "dup=second\r\n"
      "  [ Other ]  \r\n"
      "plain=other\n");
  struct Case {
    // Names match without regard to case, and spaces around names and values are trimmed. One
    // matching pair of quotes is removed and shields the spaces inside, but a lone quote stays. An
    // empty value gives the default, the first of two equal keys wins, and only the first equals
    // sign splits the line. Keys above the first section cannot be reached, even with an empty
    // section name.
    const char *section, *key, *expected;
  } cases[] = {
      {"Main", "Plain", "value"},  {"MAIN", "plain", "value"},   {"main", "quoted", "  spaced  "},
      {"Main", "single", "x"},     {"Main", "half", "\"open"},   {"Main", "empty", "DEF"},
      {"Main", "blank", "DEF"},    {"Main", "; comment", "DEF"}, {"Main", "equals", "a=b"},
      {"Main", "dup", "first"},    {"Other", "plain", "other"},  {"Main", "missing", "DEF"},
      {"Nowhere", "plain", "DEF"}, {"", "top", "DEF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, ValuesAreCutAtTheBufferAndAtACharacterBoundary) {
  Write("[S]\nlong=" + std::string(300, 'v') + "\nkanji=ab\x82\xA0\n");
  // The capacity of 256 includes the terminator, so 255 of the 300 characters remain.
  EXPECT_EQ(Get("S", "long").size(), 255u);
  EXPECT_EQ(Get("S", "kanji", "", 4), "ab");  // the pair does not fit in 3 bytes
  EXPECT_EQ(Get("S", "kanji", "", 5), "ab\x82\xA0");
}

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(Get("S", "k", "fallback"), "fallback");
  // Names are looked up without regard to case.
  Write("[S]\nk=found\n");
  // The same path was missing a moment ago, so a failed lookup must not be remembered.
  EXPECT_EQ(Get("S", "k", "", 256), "found");
  char buf[16];
  // Both the backslash and the upper-case name have to be resolved to the real file.
  platform::GetPrivateProfileString("S", "k", "", buf, sizeof buf, (dir_ + "\\TEST.INI").c_str());
  EXPECT_STREQ(buf, "found");
  std::filesystem::remove(path_);
  platform::ProfileFile f;
  EXPECT_FALSE(f.Load(path_.c_str()));
  EXPECT_EQ(f.Find("S", "k"), nullptr);
}

TEST_F(ProfileTest, ANamedPipeInPlaceOfTheFileIsRefusedAtOnce) {
  ASSERT_TRUE(MakeNamedPipe(path_));
  platform::ProfileFile f;
  EXPECT_FALSE(WithoutWaitingOn(path_, [&] { return f.Load(path_.c_str()); }));
  EXPECT_EQ(WithoutWaitingOn(path_, [&] { return Get("S", "k", "fallback"); }), "fallback");
}

TEST_F(ProfileTest, WritesReplaceInPlaceOrAppendAndKeepEverythingElse) {
  struct Case {
    // A replaced line takes the caller's spelling of the key and loses all of the old value,
    // including the text after the semicolon. A new key goes after the section's last line that is
    // not blank, and a missing section is added at the end. Line endings follow the file, with
    // CRLF for a new one.
    std::string before;
    const char *section, *key, *value;
    std::string after;
  } cases[] = {
      {"", "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"; c\n[s]\nK = old ; not a comment\nother=1\n", "S", "k", "new",
       "; c\n[s]\nk=new\nother=1\n"},
      {"[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n", "S", "c", "3",
       "[S]\r\na=1\r\nc=3\r\n\r\n[T]\r\nb=2\r\n"},
      {"[T]\nb=2\n", "S", "c", "3", "[T]\nb=2\n[S]\nc=3\n"},
      {"[S]\n;only a comment\n", "S", "c", "3", "[S]\n;only a comment\nc=3\n"},
  };
  for (const Case& c : cases) {
    Write(c.before);
    // An empty starting text stands for no file at all, so this case tests creation.
    if (c.before.empty()) std::filesystem::remove(path_);
    EXPECT_TRUE(platform::WritePrivateProfileString(c.section, c.key, c.value, path_.c_str()));
    EXPECT_EQ(Read(), c.after) << c.before;
  }
  // Nothing but the renamed file is left in the folder.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(ProfileTest, AFailedWriteReportsIt) {
  // The parent folders are missing and are not created, so the write fails.
  EXPECT_FALSE(
      platform::WritePrivateProfileString("S", "k", "v", (dir_ + "/no/such/x.ini").c_str()));
}

}  // namespace
