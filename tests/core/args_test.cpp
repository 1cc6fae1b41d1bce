/*
 * Runs ArgReader over command texts and response files and checks the words it hands out. Words()
 * drains a reader by calling Next() until it returns null, so an empty quoted word, a non-null
 * pointer to an empty string, is not taken for the end. The response file tests write into a fresh
 * temporary folder and name their files with an at sign in the command text. A file that cannot be
 * read leads to one message box, caught by a scoped fake, and a thrown ExceptionHandle of type 1.
 */
#include "core/args.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/message_box.h"
#include "platform/named_pipe.h"

namespace {

std::vector<std::string> Words(const std::string& text) {
  ArgReader reader(text.c_str());
  std::vector<std::string> out;
  while (const char* w = reader.Next()) out.push_back(w);
  return out;
}

using V = std::vector<std::string>;

TEST(ArgReaderTest, SplitsTheCommandText) {
  // A backslash escapes only a quote that directly follows it. In a\\"b c" the first backslash is
  // kept, the second turns the quote into a literal one, and the blank therefore ends the word
  // a\"b. The last quote then opens a quoted part with nothing in it, which leaves c.
  struct Case {
    std::string text;
    V words;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b", {"a", "b"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"a\"\"b", {"ab"}},
      {"\"\" z", {"", "z"}},
      {"a\\\"b", {"a\"b"}},
      {"\\\"quoted\\\"", {"\"quoted\""}},
      {"C:\\dir\\x", {"C:\\dir\\x"}},
      {"a\\\\\"b c\"", {"a\\\"b", "c"}},
      {"\"open to end", {"open to end"}},
      {"\"tab\tinside\"", {"tab\tinside"}},
      // A trail byte 0x5C followed by a quote is part of its character, not an escape.
      {"\x83\x5C\"x y\"", {"\x83\x5Cx y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.text), c.words) << c.text;
}

TEST(ArgReaderTest, AWordLongerThanTheBufferIsCutAtACharacterBoundary) {
  // 254 single bytes and a two-byte character make 256, one more than a word may hold. Keeping
  // byte 255 would leave half a character, so the pair goes as a whole. The rest of the long word
  // is skipped and does not turn up as a word of its own.
  std::string text = std::string(254, 'w') + "\x82\xA0" + "rest next";
  V words = Words(text);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], std::string(254, 'w'));
  EXPECT_EQ(words[1], "next");
}

class ResponseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velora-args-XXXXXX").string();
    // mkdtemp writes the final name into its argument, so the template has to be a mutable string,
    // and dir_ is set only once the folder exists.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return dir_ + "/" + name;
  }
  std::string dir_;
};

TEST_F(ResponseFileTest, WordsOfAResponseFileStandInForTheAtWord) {
  struct Case {
    std::string file_text;
    V words;  // between "prog" and "-D"
  } cases[] = {
      {"-W\n-S\n", {"-W", "-S"}},
      {"-W -S\r\n\r\n  -A", {"-W", "-S", "-A"}},
      {"\"a b\"\n\"unclosed\nnext", {"a b", "unclosed", "next"}},
      {"say\\\"hi\\\" \\x", {"say\"hi\"", "\\x"}},
      {"@nested.txt", {"@nested.txt"}},  // response files do not nest
      {"", {}},
  };
  for (const Case& c : cases) {
    std::string path = Write("opts.txt", c.file_text);
    V expected = {"prog"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    expected.push_back("-D");
    EXPECT_EQ(Words("prog @" + path + " -D"), expected) << c.file_text;
  }
  std::string path = Write("last.txt", "-X");
  EXPECT_EQ(Words("prog @" + path), (V{"prog", "-X"}));
}

TEST_F(ResponseFileTest, AMissingResponseFileShowsItsNameAndQuits) {
  platform::ScopedMessageBoxFake boxes;
  ArgReader reader(("a @" + dir_ + "/missing.txt b").c_str());
  EXPECT_STREQ(reader.Next(), "a");
  try {
    reader.Next();
    FAIL() << "the reader went on";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.type, 1);
  }
  ASSERT_EQ(boxes.fake().requests().size(), 1u);
  EXPECT_EQ(boxes.fake().requests()[0].text, "File not found '" + dir_ + "/missing.txt'");
  EXPECT_EQ(boxes.fake().requests()[0].caption, "Error");
}

TEST_F(ResponseFileTest, AResponseFileIsBoundedAndOnlyARegularFileIsRead) {
  ASSERT_TRUE(MakeNamedPipe(dir_ + "/pipe.txt"));
  const std::string long_word(60000, 'w');
  // With limit - 3 blanks in front, -S and the blank after it fill the limit exactly, and -A
  // starts on the first byte beyond it.
  const std::string filler(ArgReader::kResponseFileLimit - 3, ' ');
  struct Case {
    std::string path;  // a file made here, or a device, a pipe or a folder
    std::string file_text;
    bool refused;
    V words;  // between "prog" and "-D"
  } cases[] = {
      {"/dev/zero", "", true, {}},
      {dir_ + "/pipe.txt", "", true, {}},
      {dir_, "", true, {}},  // a folder
      // A long word: its first 255 bytes, then the next word.
      {"", long_word + " -W", false, {std::string(255, 'w'), "-W"}},
      // The words within the first 64 KiB are read, the rest is left out.
      {"", filler + "-S -A", false, {"-S"}},
  };
  for (const Case& c : cases) {
    std::string path = c.path.empty() ? Write("opts.txt", c.file_text) : c.path;
    platform::ScopedMessageBoxFake boxes;
    V words;
    bool refused = false;
    // The callback catches the exception itself and leaves its results in words and refused, which
    // are declared outside so that they can be checked afterwards.
    WithoutWaitingOn(path, [&] {
      ArgReader reader(("prog @" + path + " -D").c_str());
      try {
        while (const char* w = reader.Next()) words.emplace_back(w);
      } catch (const ExceptionHandle& e) {
        refused = e.type == 1;
      }
      return 0;
    });
    EXPECT_EQ(refused, c.refused) << path;
    if (c.refused) {
      ASSERT_EQ(boxes.fake().requests().size(), 1u) << path;
      EXPECT_EQ(boxes.fake().requests()[0].text, "File not found '" + path + "'");
      continue;
    }
    V expected = {"prog"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    expected.push_back("-D");
    EXPECT_EQ(words, expected) << path.substr(0, 40);
  }
}

}  // namespace
