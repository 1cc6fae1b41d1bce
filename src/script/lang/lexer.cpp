#include "script/lang/lexer.h"

#include <cstring>

#include "platform/text.h"
#include "script/lang/script.h"

char TokenBuffer[kTokenBufferSize];

namespace ScriptToken {
namespace {

struct Keyword {
  const char* name;
  int token;
};

constexpr Keyword kKeywords[] = {
    {"GRP", GRP}, {"CHR", CHR},   {"CHL", CHL},   {"LAB", LAB}, {"WAV", WAV}, {"PST", PST},
    {"SEL", SEL}, {"RMS", RMS},   {"CLM", CLM},   {"LGR", LGR}, {"VOI", VOI}, {"FLS", FLS},
    {"JMP", JMP}, {"RJP", RJP},   {"PJP", PJP},   {"RSP", RSP}, {"RST", RST}, {"RSX", RSX},
    {"SFS", SFS}, {"DON", DON},   {"DOF", DOF},   {"TOF", TOF}, {"IVG", IVG}, {"SSL", SSL},
    {"END", END}, {"END1", END1}, {"END2", END2}, {"SED", SED}, {"DGR", DGR}, {"S1A", S1A},
    {"S1B", S1B}, {"S1M", S1M},   {"S2A", S2A},   {"S2B", S2B}, {"S2M", S2M},
};
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 35);

}  // namespace

int FindKeyword(const char* word) {
  for (const auto& k : kKeywords) {
    if (platform::CompareNoCaseCp932(k.name, word) == 0) return k.token;
  }
  return 0;
}

const char* KeywordName(int token) {
  for (const auto& k : kKeywords) {
    if (k.token == token) return k.name;
  }
  return nullptr;
}

}  // namespace ScriptToken

namespace {

using namespace ScriptToken;

bool IsLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char* HeapCopy(const char* text) {
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The rest of a comment line into TokenBuffer, without its line feed, which is pushed back (at
// the end of the text nothing is pushed back). Text beyond the buffer is dropped at a
// character boundary.
void ReadCommentLine(ScriptStateGroup& s) {
  size_t n = 0;
  bool full = false;
  for (;;) {
    const int c = s.GetChar();
    if (c == '\n') {
      s.UngetChar(c);
      break;
    }
    if (c == 0) break;
    if (full) continue;
    if (n + 1 >= kTokenBufferSize) {
      full = true;
      continue;
    }
    TokenBuffer[n++] = static_cast<char>(c);
  }
  if (full) {
    // Never keep a lead byte whose trail byte was dropped.
    size_t k = 0;
    while (k < n) {
      const size_t width = platform::IsLeadByte(static_cast<unsigned char>(TokenBuffer[k])) ? 2 : 1;
      if (k + width > n) break;
      k += width;
    }
    n = k;
  }
  TokenBuffer[n] = '\0';
}

// Skips the rest of a "//" comment line, leaving its line feed to be read next.
void SkipCommentLine(ScriptStateGroup& s) {
  for (;;) {
    const int c = s.GetChar();
    if (c == '\n') {
      s.UngetChar(c);
      return;
    }
    if (c == 0) return;
  }
}

void StoreMessageByte(ScriptStateGroup& s, size_t& n, int c) {
  if (n + 1 >= kTokenBufferSize) {
    TokenBuffer[0] = '\0';
    ThrowScriptError2(s.line, "%s", platform::Sjis("文章が長すぎます。"));
  }
  TokenBuffer[n++] = static_cast<char>(c);
}

// Story text: lines that begin with a lead byte join into one message.
void ReadMessage(ScriptStateGroup& s) {
  size_t n = 0;
  for (;;) {
    const int c = s.GetChar();
    if (c == 0) {
      s.UngetChar('\n');  // the end of the text ends the message like a line end
      break;
    }
    if (c != '\n') {
      StoreMessageByte(s, n, c);
      continue;
    }
    const int d = s.GetChar();
    if (d != 0 && platform::IsLeadByte(static_cast<unsigned char>(d))) {
      StoreMessageByte(s, n, '\n');
      s.UngetChar(d);
      continue;
    }
    s.UngetChar(d);
    s.UngetChar('\n');
    break;
  }
  TokenBuffer[n] = '\0';
}

}  // namespace

int LexToken(char** value, ScriptStateGroup* script) {
  ScriptStateGroup& s = *script;
  for (;;) {
    s.SkipBlanks();
    int c = s.GetChar();
    if (c == 0) return 0;
    if (c == 0x81) {
      const int d = s.GetChar();
      if (d == 0x94) {  // the full-width number sign starts a comment line
        ReadCommentLine(s);
        *value = TokenBuffer;
        return CMT1;
      }
      s.UngetChar(d);
    }
    if (platform::IsLeadByte(static_cast<unsigned char>(c))) {
      s.UngetChar(c);
      ReadMessage(s);
      *value = HeapCopy(TokenBuffer);
      return MESSAGE;
    }
    if (c == '\n') return NL;
    if (c == '.') {
      const int d = s.GetChar();
      if (IsLetter(d) || d == '_') {
        s.UngetChar(d);
        s.ReadWord(TokenBuffer, kTokenBufferSize);
        platform::UpperAsciiCp932InPlace(TokenBuffer);
        const int keyword = FindKeyword(TokenBuffer);
        if (keyword == 0) {
          ThrowScriptError2(s.line, "%s", platform::Sjis("コマンド名が違います。"));
        }
        return keyword;
      }
      c = d;  // the dot is dropped
    } else if (c == '/') {
      const int d = s.GetChar();
      if (d != '/') {
        s.UngetChar(d);
        return '/';
      }
      const int e = s.GetChar();
      if (e != '/') {
        s.UngetChar(e);
        SkipCommentLine(s);
        continue;
      }
      const int f = s.GetChar();
      if (f != '/') {
        s.UngetChar(f);
        SkipCommentLine(s);
        continue;
      }
      ReadCommentLine(s);
      *value = TokenBuffer;
      return CMT2;
    } else if (c == '@') {
      return VOI2;
    }
    if (c >= '0' && c <= '9') {
      s.UngetChar(c);
      s.ReadDigits(TokenBuffer, kTokenBufferSize);
      *value = HeapCopy(TokenBuffer);
      return IDENTIFIER;
    }
    if (IsLetter(c)) {
      s.UngetChar(c);
      s.ReadWord(TokenBuffer, kTokenBufferSize);
      platform::UpperAsciiCp932InPlace(TokenBuffer);
      *value = HeapCopy(TokenBuffer);
      return IDENTIFIER;
    }
    return c;
  }
}
