/*
 * Checks how an ExceptionHandle is filled and how it is reported. SetSource() sets the place,
 * Format() adds type, pointer and message and copies the record out, and LogException() and
 * ReportException() then turn it into debug lines and a message box. Scoped fakes stand in for
 * both outputs, so they must be alive before the report calls run. A record of type 1 produces
 * neither output.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

TEST(ExceptionHandle, FormatFillsTheRecordAndCopiesIt) {
  ExceptionHandle e, out;
  e.SetSource("archive", 42).Format(out, 0, nullptr, "ArchiveOpen: File not found '%s'.", "x.saf");
  EXPECT_STREQ(out.source, "archive");
  EXPECT_EQ(out.line, 42);
  EXPECT_EQ(out.type, 0);
  EXPECT_STREQ(out.message, "ArchiveOpen: File not found 'x.saf'.");
}

TEST(ExceptionHandle, LongMessagesAreCutAtACharacterBoundary) {
  // 127 double-byte characters and one more byte: the cut may not leave half a character.
  std::string text = "a";
  for (int i = 0; i < 200; ++i) text += "\x82\xA0";
  ExceptionHandle e, out;
  e.SetSource(text.c_str(), 1).Format(out, 0, nullptr, "%s", text.c_str());
  EXPECT_EQ(std::strlen(out.message), 255u);
  EXPECT_EQ(std::strlen(out.source), 255u);
  // After the single a the pairs start at odd indexes, so 253 holds the lead byte of the last pair
  // and 254 its trail byte: 1 + 127 * 2 = 255.
  EXPECT_EQ(static_cast<unsigned char>(out.message[253]), 0x82);
}

TEST(ExceptionReport, QuitRecordIsNeitherLoggedNorShown) {
  platform::ScopedDebugCapture log;
  platform::ScopedMessageBoxFake box;
  ExceptionHandle e;
  // The record is its own destination here, so Format() has to cope with source and target being
  // the same object.
  e.SetSource("main", 10).Format(e, 1, nullptr, "Quit");
  LogException(e);
  ReportException(e);
  EXPECT_TRUE(log.sink().Lines().empty());
  EXPECT_TRUE(box.fake().requests().empty());
}

TEST(ExceptionReport, ErrorGivesSixDebugLinesAndTheEntryBox) {
  platform::ScopedDebugCapture log;
  platform::ScopedMessageBoxFake box;
  ExceptionHandle e;
  e.SetSource("main", 77).Format(e, 0, nullptr, "%s", platform::Sjis("データがありません。"));
  LogException(e);
  ReportException(e);
  auto lines = log.sink().Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Exception Error:\n");
  EXPECT_EQ(lines[1], "    Type: 0\n");
  EXPECT_EQ(lines[2], "  Source: main\n");
  EXPECT_EQ(lines[3], "    Line: 77\n");
  // Only the start of this line is compared, because the spelling of a null pointer is not fixed
  // here.
  EXPECT_EQ(lines[4].rfind("     Ptr: ", 0), 0u);
  EXPECT_EQ(lines[5], std::string(" Message: ") + platform::Sjis("データがありません。") + "\n");
  ASSERT_EQ(box.fake().requests().size(), 1u);
  const auto& r = box.fake().requests()[0];
  EXPECT_EQ(r.caption, platform::Sjis("Velora。～tessera3 Exception Error"));
  EXPECT_NE(r.text.find("Type: 0\r\nSource: main\r\nLine: 77\r\nPtr: "), std::string::npos);
  EXPECT_FALSE(r.owned);
}

TEST(DebugLogTest, LineIsBoundedTo127Characters) {
  platform::ScopedDebugCapture log;
  DebugLog("%s", std::string(500, 'x').c_str());
  ASSERT_EQ(log.sink().Lines().size(), 1u);
  EXPECT_EQ(log.sink().Lines()[0].size(), 127u);
}

}  // namespace
