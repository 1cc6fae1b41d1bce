/*
 * Splits command text into words and replaces an @file word with the words of that file. Next
 * drives it by state_: in state 1 it takes words from the text through NextToken, in state 2 from
 * the open file through ReadArgToken, and at the file's end it returns to the text behind the
 * @word. Both paths write into word_, so a returned pointer holds its word only until the next
 * call. Words from a file are not tested for '@', so response files do not nest.
 */
#include "core/args.h"

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

bool IsLead(int c) {
  return c >= 0 && platform::IsLeadByte(static_cast<unsigned char>(c));
}

}  // namespace

// text_ points into owned_text_, which must therefore stay declared before it and never change.
ArgReader::ArgReader(const char* text)
    : owned_text_(text ? text : ""), text_(owned_text_.c_str()), state_(1), file_(nullptr) {
  word_[0] = '\0';
}

ArgReader::~ArgReader() {
  if (file_) std::fclose(file_);
}

const char* ArgReader::NextToken() {
  const char* p = text_;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) {
    text_ = p;
    state_ = 0;
    return nullptr;
  }
  std::string w;
  while (*p) {
    char c = *p;
    if (c == ' ' || c == '\t') {
      ++p;
      break;
    }
    // A two-byte character is taken whole, because its second byte may equal a backslash: in 95 5C
    // 22 the 5C belongs to the character and the 22 still opens quotes.
    if (IsLead(static_cast<unsigned char>(c)) && p[1]) {
      w += c;
      w += p[1];
      p += 2;
    } else if (c == '"') {
      // Quotes may start inside a word: a"b c"d gives ab cd, and "" alone gives an empty word, not
      // null.
      ++p;
      while (*p && *p != '"') {
        if (IsLead(static_cast<unsigned char>(*p)) && p[1]) w += *p++;
        w += *p++;
      }
      if (*p == '"') ++p;
    } else if (c == '\\' && p[1] == '"') {
      w += '"';
      p += 2;
    } else {
      w += c;
      ++p;
    }
  }
  text_ = p;
  // For a last word that is @file, Next overrides this 0 with 2 and chooses again once the file is
  // read.
  if (!*p) state_ = 0;
  platform::CopyCp932(word_, sizeof word_, w);
  return word_;
}

namespace {

// A word being read, bounded: bytes past `cap` are dropped (the caller cuts the word at a
// character boundary below `cap`).
struct BoundedWord {
  std::string text;
  size_t cap;
  BoundedWord& operator+=(char c) {
    if (text.size() < cap) text.push_back(c);
    return *this;
  }
};

// The response file's text (up to the limit), or nothing when it cannot be opened or is no
// regular file.
std::optional<std::string> ReadResponseFile(const std::string& host_path) {
  std::unique_ptr<platform::File> f =
      platform::File::OpenHost(host_path, platform::File::Mode::kRead);
  if (!f) return std::nullopt;
  uint64_t size = f->Size();
  if (size > ArgReader::kResponseFileLimit) {
    DebugLog("%s: only the first %zu bytes of the switches are read\n", host_path.c_str(),
             ArgReader::kResponseFileLimit);
    size = ArgReader::kResponseFileLimit;
  }
  std::string text(static_cast<size_t>(size), '\0');
  text.resize(f->Read(text.data(), text.size()));
  return text;
}

}  // namespace

const char* ReadArgToken(char* buffer, size_t cap, std::FILE* file) {
  int c = std::fgetc(file);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = std::fgetc(file);
  if (c == EOF) return nullptr;
  BoundedWord w{std::string(), cap};
  while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
    if (IsLead(c)) {
      w += static_cast<char>(c);
      int t = std::fgetc(file);
      if (t == EOF) break;
      w += static_cast<char>(t);
    } else if (c == '"') {
      c = std::fgetc(file);
      while (c != EOF && c != '"' && c != '\n' && c != '\r') {
        w += static_cast<char>(c);
        if (IsLead(c)) {
          int t = std::fgetc(file);
          if (t == EOF) break;
          w += static_cast<char>(t);
        }
        c = std::fgetc(file);
      }
      if (c == EOF || c == '\n' || c == '\r') break;  // the line end closes the quotes
    } else if (c == '\\') {
      int n = std::fgetc(file);
      if (n == '"') {
        w += '"';
      } else {
        // The backslash stays literal and the byte after it is pushed back, so that a space or
        // lead byte there is still handled by the loop.
        w += '\\';
        if (n != EOF) std::ungetc(n, file);
      }
    } else {
      w += static_cast<char>(c);
    }
    c = std::fgetc(file);
  }
  platform::CopyCp932(buffer, cap, w.text);
  return buffer;
}

const char* ArgReader::Next() {
  for (;;) {
    if (state_ == 2) {
      if (ReadArgToken(word_, sizeof word_, file_)) return word_;
      std::fclose(file_);
      file_ = nullptr;
      state_ = *text_ ? 1 : 0;
      continue;
    }
    if (state_ != 1) return nullptr;
    const char* w = NextToken();
    if (!w) return nullptr;
    if (w[0] != '@') return w;
    std::optional<std::string> host = platform::ResolvePath(w + 1);
    std::optional<std::string> text = host ? ReadResponseFile(*host) : std::nullopt;
    // Skipped before fmemopen, which may refuse a zero size and so make an empty file look like a
    // missing one.
    if (text && text->empty()) continue;  // an empty file has no words
    if (text) {
      response_text_ = std::move(*text);
      // The stream reads response_text_ in place, so the string must not change until file_ is
      // closed.
      file_ = fmemopen(response_text_.data(), response_text_.size(), "r");
    }
    if (!file_) {
      ShowMessage(false, "Error", "File not found '%s'", w + 1);
      ExceptionHandle quit;
      quit.SetSource("main", __LINE__);
      quit.Format(quit, 1, nullptr, "File not found '%s'", w + 1);
      throw quit;
    }
    state_ = 2;
  }
}
