// The character reader shared by the lexer and the branch-table reader.
#include <cstring>

#include "platform/text.h"
#include "script/lang/script.h"

namespace {

constexpr size_t kNulHeaderSkip = 128;

bool IsWordChar(int c) {
  return (c >= '0' && c <= '9') || c == '@' || (c >= 'A' && c <= 'Z') || c == '_' ||
         (c >= 'a' && c <= 'z');
}

}  // namespace

void ScriptStateGroup::BeginText(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = begin + text.size();
  if (!text.empty() && begin[0] == 0) {
    // A text with a leading NUL carries a 128-byte header; one that is not longer than the
    // header has nothing to read.
    begin = text.size() > kNulHeaderSkip ? begin + kNulHeaderSkip : end;
  }
  text_ = begin;
  cursor_ = begin;
  end_ = end;
  for (auto& slot : push_back_) slot = 0xFF;
  push_back_count_ = 0;
  line = 1;
}

int ScriptStateGroup::GetChar() {
  if (push_back_count_ > 0) {
    --push_back_count_;
    const int c = push_back_[push_back_count_];
    push_back_[push_back_count_] = 0xFF;
    if (c == '\n') ++line;
    return c;
  }
  if (!cursor_ || cursor_ >= end_ || *cursor_ == 0) return 0;
  int c = *cursor_++;
  if (c == '\r') {
    if (cursor_ < end_ && *cursor_ == '\n') ++cursor_;
    c = '\n';
  }
  if (c == '\n') ++line;
  return c;
}

void ScriptStateGroup::UngetChar(int c) {
  // The readers never leave more than two characters waiting; a fifth is dropped rather than
  // written past the slots.
  if (push_back_count_ >= kPushBackSize) return;
  push_back_[push_back_count_++] = static_cast<unsigned char>(c);
  if (c == '\n') --line;
}

void ScriptStateGroup::SkipSpace() {
  int c;
  do {
    c = GetChar();
  } while (c == ' ' || c == '\t' || c == '\n');
  UngetChar(c);
}

void ScriptStateGroup::SkipBlanks() {
  int c;
  do {
    c = GetChar();
  } while (c == ' ' || c == '\t');
  UngetChar(c);
}

void ScriptStateGroup::SkipLine() {
  int c;
  do {
    c = GetChar();
  } while (c != '\n' && c != 0);
}

namespace {

template <class Pred>
size_t ReadRun(ScriptStateGroup& s, char* buffer, size_t cap, Pred pred) {
  size_t n = 0;
  for (;;) {
    const int c = s.GetChar();
    if (!pred(c)) {
      s.UngetChar(c);
      break;
    }
    if (n + 1 >= cap) {
      if (cap > 0) buffer[cap - 1] = '\0';
      ThrowScriptError2(s.line, "%s", platform::Sjis("語が長すぎます。"));
    }
    buffer[n++] = static_cast<char>(c);
  }
  if (cap > 0) buffer[n] = '\0';
  return n;
}

}  // namespace

size_t ScriptStateGroup::ReadDigits(char* buffer, size_t cap) {
  return ReadRun(*this, buffer, cap, [](int c) { return c >= '0' && c <= '9'; });
}

size_t ScriptStateGroup::ReadWord(char* buffer, size_t cap) {
  return ReadRun(*this, buffer, cap, IsWordChar);
}

int ScriptStateGroup::GetCharSkipComments() {
  int c = GetChar();
  if (c != '/') return c;
  const int d = GetChar();
  if (d != '/') {
    UngetChar(d);
    return '/';
  }
  do {
    c = GetChar();
  } while (c != '\n' && c != 0);
  return c;
}
