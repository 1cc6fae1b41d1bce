/*
 * Checks how a script text is cut up, first into characters and then into tokens. The reader in
 * ScriptStateGroup is started with BeginText, after which characters and words are drawn from it
 * while its line field follows along. LexToken draws on the same object, returns the kind of token
 * and leaves the token's text behind the value pointer. The literals here are UTF-8 and are
 * converted first, because the reader works on CP932 bytes. Errors at this level arrive as
 * ScriptError2, with a line and a CP932 text.
 */
#include "script/lang/lexer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "script/lang/script.h"
#include "script_test_util.h"

namespace {

using script_test::Cp932;
using script_test::LexAll;

// CR LF, LF and a lone CR must each come out as a single line feed. The count is noted after each
// character, so a line end already shows the number of the next line: a 1, line end 2, b 2, two
// line ends 3 and 4, c 4, which gives 122344.
TEST(ScriptReader, LineEndsFoldAndPushedBackLineEndsCountOnce) {
  for (const char* text : {"a\r\nb\r\n\r\nc", "a\nb\n\nc", "a\rb\r\rc"}) {
    ScriptStateGroup s;
    s.BeginText(text);
    std::string chars;
    std::string lines;
    for (int c; (c = s.GetChar()) != 0;) {
      chars += static_cast<char>(c);
      lines += std::to_string(s.line);
    }
    EXPECT_EQ(chars, "a\nb\n\nc") << text;
    EXPECT_EQ(lines, "122344") << text;
    EXPECT_EQ(s.GetChar(), 0);  // the end reads as 0 again and again
    EXPECT_EQ(s.GetChar(), 0);
  }
  ScriptStateGroup s;
  s.BeginText("x\ny");
  EXPECT_EQ(s.GetChar(), 'x');
  EXPECT_EQ(s.GetChar(), '\n');
  EXPECT_EQ(s.line, 2);
  // Pushing back a line end has to take back its count as well, or reading it again would leave
  // the line at 3.
  s.UngetChar('\n');
  EXPECT_EQ(s.line, 1);
  EXPECT_EQ(s.GetChar(), '\n');
  EXPECT_EQ(s.line, 2);
  // With no blank ahead, this must leave the y for ReadWord.
  s.SkipSpace();
  char word[8];
  // The returned length leaves out the closing zero byte, which is written to the buffer all the
  // same.
  EXPECT_EQ(s.ReadWord(word, sizeof word), 1u);
  EXPECT_STREQ(word, "y");
}

// A zero first byte makes the reader pass over 128 bytes, so the a at index 128 is the first
// character delivered. The text has to travel with its length, since as a plain C string it would
// end at byte 0.
TEST(ScriptReader, ATextWithALeadingNulIsReadFromByte128) {
  std::string long_text(128, 'x');
  long_text[0] = '\0';
  long_text += "ab";
  ScriptStateGroup s;
  s.BeginText(long_text);
  EXPECT_EQ(s.GetChar(), 'a');
  EXPECT_EQ(s.GetChar(), 'b');
  EXPECT_EQ(s.GetChar(), 0);

  // Shorter than the skipped header: nothing past its end is read.
  for (size_t size : {1u, 5u, 127u, 128u}) {
    // With 128 bytes the text is just the skipped part and reading starts exactly at its end; with
    // fewer, the start would lie beyond the end. Both must read as 0.
    std::string short_text(size, 'x');
    short_text[0] = '\0';
    ScriptStateGroup t;
    t.BeginText(short_text);
    EXPECT_EQ(t.GetChar(), 0) << size;
  }
}

// The closing zero byte counts against the size: a buffer of 8 takes seven letters, so abcdefgh is
// refused and abcdefg is read.
TEST(ScriptReader, ReadWordRefusesARunLongerThanItsBuffer) {
  ScriptStateGroup s;
  s.BeginText("abcdefgh ");
  char word[8];
  try {
    s.ReadWord(word, sizeof word);
    FAIL() << "no error";
  } catch (const TextScript::ScriptError2& e) {
    EXPECT_EQ(e.line, 1);
    EXPECT_EQ(platform::Cp932ToUtf8(e.text), "語が長すぎます。");
  }
  ScriptStateGroup t;
  t.BeginText("abcdefg ");
  EXPECT_EQ(t.ReadWord(word, sizeof word), 7u);
  // The character that ended the word has not been consumed.
  EXPECT_EQ(t.GetChar(), ' ');
}

// A comment reaches up to its line end, which is still delivered, so the lines around it stay
// apart. A single slash is an ordinary character, and a comment that closes the text leads
// straight to 0.
TEST(ScriptReader, GetCharSkipCommentsKeepsTheLineEnd) {
  ScriptStateGroup s;
  s.BeginText("a//x\nb/c//");
  std::string out;
  for (int c; (c = s.GetCharSkipComments()) != 0;) out += static_cast<char>(c);
  EXPECT_EQ(out, "a\nb/c");
}

TEST(ScriptLexer, TokensOfTexts) {
  struct Case {
    const char* name;
    std::string text;  // UTF-8
    std::string tokens;
  } cases[] = {
      {"command", ".grp bg01\n", "GRP@1 IDENTIFIER(BG01)@1 NL@2 END@2"},
      {"keyword any case", ".Jmp lab_1\n", "JMP@1 IDENTIFIER(LAB_1)@1 NL@2 END@2"},
      {"line comment", "a//b\n", "IDENTIFIER(A)@1 NL@2 END@2"},
      {"triple slash comment", "a///b\nc", "IDENTIFIER(A)@1 NL@2 IDENTIFIER(C)@2 END@2"},
      {"single slash", "a/b\n", "IDENTIFIER(A)@1 '/'@1 IDENTIFIER(B)@1 NL@2 END@2"},
      {"quadruple slash comment", "//// note\n", "CMT2( note)@1 NL@2 END@2"},
      {"full-width number sign comment", "＃メモ\n", "CMT1(メモ)@1 NL@2 END@2"},
      {"story text on the last line", "あいう", "MESSAGE(あいう)@0 NL@1 END@1"},
      {"story lines joined", "あい\nうえ\n.TOF\n", "MESSAGE(あい\\nうえ)@2 NL@3 TOF@3 NL@4 END@4"},
      {"blank ends a message", "あい\n う\n", "MESSAGE(あい)@1 NL@2 MESSAGE(う)@2 NL@3 END@3"},
      {"ASCII ends a message", "あい\nx\n", "MESSAGE(あい)@1 NL@2 IDENTIFIER(X)@2 NL@3 END@3"},
      {"number sign after a story line is text", "あ\n＃い\n\n＃う\n",
       "MESSAGE(あ\\n＃い)@2 NL@3 NL@4 CMT1(う)@4 NL@5 END@5"},
      {"inside a message every character is text", "あ. //@い\n",
       "MESSAGE(あ. //@い)@1 NL@2 END@2"},
      {"voice shorthand", "@v001\n", "VOI2@1 IDENTIFIER(V001)@1 NL@2 END@2"},
      {"digits then letters", "12AB\n", "IDENTIFIER(12)@1 IDENTIFIER(AB)@1 NL@2 END@2"},
      {"word with digits and @", "a1@b_2\n", "IDENTIFIER(A1@B_2)@1 NL@2 END@2"},
      {"underscore alone", "_a\n", "'_'@1 IDENTIFIER(A)@1 NL@2 END@2"},
      {"operators", "=<>+-\n", "'='@1 '<'@1 '>'@1 '+'@1 '-'@1 NL@2 END@2"},
      {"dot before a digit is dropped", ".5\n", "IDENTIFIER(5)@1 NL@2 END@2"},
      {"dot before another character", ".=\n", "'='@1 NL@2 END@2"},
      {"blanks and tabs", " \t.s1m \t\n", "S1M@1 NL@2 END@2"},
      {"every keyword",
       ".GRP.CHR.CHL.LAB.WAV.PST.SEL.RMS.CLM.LGR.VOI.FLS.JMP.RJP.PJP.RSP.RST.RSX.SFS.DON.DOF."
       "TOF.IVG.SSL.END.END1.END2.SED.DGR.S1A.S1B.S1M.S2A.S2B.S2M",
       "GRP@1 CHR@1 CHL@1 LAB@1 WAV@1 PST@1 SEL@1 RMS@1 CLM@1 LGR@1 VOI@1 FLS@1 JMP@1 RJP@1 "
       "PJP@1 RSP@1 RST@1 RSX@1 SFS@1 DON@1 DOF@1 TOF@1 IVG@1 SSL@1 END@1 END1@1 END2@1 SED@1 "
       "DGR@1 S1A@1 S1B@1 S1M@1 S2A@1 S2B@1 S2M@1 END@1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LexAll(Cp932(c.text)), c.tokens) << c.name;
  }
}

TEST(ScriptLexer, LineEndStylesGiveTheSameTokensAndLines) {
  const std::string lf = ".GRP bg\n\nあい\nう\n// c\n.JMP x\n";
  std::string crlf, cr;
  // Replacing single bytes works because UTF-8 never uses the line feed value inside a multi-byte
  // character.
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  const std::string expected = LexAll(Cp932(lf));
  EXPECT_EQ(expected,
            "GRP@1 IDENTIFIER(BG)@1 NL@2 NL@3 MESSAGE(あい\\nう)@4 NL@5 NL@6 JMP@6 "
            "IDENTIFIER(X)@6 NL@7 END@7");
  EXPECT_EQ(LexAll(Cp932(crlf)), expected);
  EXPECT_EQ(LexAll(Cp932(cr)), expected);
}

// The two empty lines give one NL each and bring the count to 3, where the dot stands. The word is
// refused before its line end is reached, so the error keeps that line.
TEST(ScriptLexer, AnUnknownKeywordStopsWithTheLineOfTheDot) {
  ScriptStateGroup s;
  const std::string text = Cp932("\n\n.XYZ a\n");
  s.BeginText(text);
  char* value = nullptr;
  EXPECT_EQ(LexToken(&value, &s), ScriptToken::NL);
  EXPECT_EQ(LexToken(&value, &s), ScriptToken::NL);
  try {
    LexToken(&value, &s);
    FAIL() << "no error";
  } catch (const TextScript::ScriptError2& e) {
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(platform::Cp932ToUtf8(e.text), "コマンド名が違います。");
  }
}

// Words and messages that do not fit raise an error, while comments are shortened. The closing
// zero byte needs a place, so a word of kTokenBufferSize letters is already one too long.
TEST(ScriptLexer, OverlongTokensAreRefusedOrCutNeverOverrun) {
  // A word and a message that do not fit the token buffer are refused.
  const std::string long_word = std::string(kTokenBufferSize, 'a') + "\n";
  std::string long_message;
  while (long_message.size() < kTokenBufferSize + 10) long_message += "\x82\xA0";
  for (const std::string& text : {long_word, long_message + "\n"}) {
    ScriptStateGroup s;
    s.BeginText(text);
    char* value = nullptr;
    EXPECT_THROW(LexToken(&value, &s), TextScript::ScriptError2);
  }
  // The longest word that fits is read whole.
  EXPECT_EQ(LexAll(std::string(kTokenBufferSize - 1, 'B')),
            "IDENTIFIER(" + std::string(kTokenBufferSize - 1, 'B') + ")@1 END@1");

  // A comment is cut at a character boundary: 1023 bytes of double-byte characters end
  // with a lead byte, which is dropped.
  std::string comment = "////";
  while (comment.size() < 3000) comment += "\x82\xA0";
  comment += "\nb";
  ScriptStateGroup s;
  s.BeginText(comment);
  char* value = nullptr;
  ASSERT_EQ(LexToken(&value, &s), ScriptToken::CMT2);
  const std::string kept = value;
  // 1023 bytes hold 511 whole characters and one lone lead byte; without that byte 1022 remain,
  // two less than the buffer size.
  EXPECT_EQ(kept.size(), kTokenBufferSize - 2);
  // A prefix as long as the text itself means that no character is cut in half at the end.
  EXPECT_EQ(platform::Cp932PrefixLength(kept, kept.size()), kept.size());
  EXPECT_EQ(static_cast<unsigned char>(kept.back()), 0xA0);
  // The part of the comment that was not kept must have been consumed too; otherwise its bytes
  // would come out here in place of the line end.
  EXPECT_EQ(LexToken(&value, &s), ScriptToken::NL);
  EXPECT_EQ(s.line, 2);
}

}  // namespace
