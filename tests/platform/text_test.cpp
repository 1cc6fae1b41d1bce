#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Cp932Text, CopyNeverSplitsADoubleByteCharacter) {
  // "あい" is 82 A0 82 A2 in CP932.
  const std::string two = "\x82\xA0\x82\xA2";
  struct Case {
    size_t cap;
    std::string expected;
  } cases[] = {{0, ""}, {1, ""}, {2, ""}, {3, "\x82\xA0"}, {4, "\x82\xA0"}, {5, two}};
  for (const auto& c : cases) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    platform::CopyCp932(buf, c.cap, two);
    if (c.cap == 0) {
      EXPECT_EQ(buf[0], 'x');
    } else {
      EXPECT_EQ(std::string(buf), c.expected) << "cap " << c.cap;
    }
  }
}

TEST(Cp932Text, FormatIsBoundedAtACharacterBoundary) {
  char buf[6];
  platform::FormatCp932(buf, sizeof buf, "%s%s", "abcd", "\x82\xA0");
  EXPECT_EQ(std::string(buf), "abcd");
  platform::FormatCp932(buf, sizeof buf, "%d", 12);
  EXPECT_EQ(std::string(buf), "12");
}

TEST(Cp932Text, ConversionRoundTripsAndReplacesBadBytes) {
  EXPECT_EQ(platform::Cp932ToUtf8("\x82\xA0"
                                  "A"),
            "あA");
  EXPECT_EQ(platform::Utf8ToCp932("ソ表"), "\x83\x5C\x95\x5C");
  EXPECT_EQ(platform::Cp932ToUtf8("\x81\x60"), "～");
  // A lead byte followed by a byte that is no trail byte, and a stray lead byte at the end.
  EXPECT_EQ(platform::Cp932ToUtf8("\x82\x20"
                                  "b\x82"),
            "?b?");
  EXPECT_STREQ(platform::Sjis("データ"), "\x83\x66\x81\x5B\x83\x5E");
}

TEST(Cp932Text, CaseFoldingLeavesTrailBytesAlone) {
  // 0x83 0x61 is a two-byte character whose trail byte is 'a'.
  EXPECT_EQ(platform::UpperAsciiCp932("ab\x83\x61z"), "AB\x83\x61Z");
  EXPECT_EQ(platform::CompareNoCaseCp932("Bgm\\\x83\x5C", "BGM\\\x83\x5C"), 0);
  EXPECT_NE(platform::CompareNoCaseCp932("\x83\x61", "\x83\x41"), 0);
}

}  // namespace
