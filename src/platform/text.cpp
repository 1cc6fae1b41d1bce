/*
 * Walks CP932 text from its start, because a trail byte can have the value of an ASCII letter and
 * only the byte before it tells them apart. Copying and formatting both cut through
 * Cp932PrefixLength. The two conversions share Convert, and Sjis caches its results. Comparison
 * folds both sides with UpperAsciiCp932 first.
 */
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

// For the bytes 41 82 A0 a limit of 2 gives 1, since the pair would not fit, and a limit of 3
// gives 3.
size_t Cp932PrefixLength(std::string_view text, size_t max_bytes) {
  size_t n = text.size() < max_bytes ? text.size() : max_bytes;
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(c)) {
      // Tested against the whole text and not against n, to tell a lead byte without a partner
      // from a pair that the limit would split.
      if (i + 1 >= text.size()) {  // stray lead byte at the end of the text
        ++i;
        continue;
      }
      if (i + 2 > n) break;  // the pair would be split by the limit
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

size_t CopyCp932(char* dst, size_t cap, std::string_view src) {
  if (cap == 0) return 0;
  size_t n = Cp932PrefixLength(src, cap - 1);
  // memmove allows src to lie inside dst.
  std::memmove(dst, src.data(), n);
  dst[n] = '\0';
  return n;
}

size_t FormatCp932V(char* dst, size_t cap, const char* fmt, va_list args) {
  if (cap == 0) return 0;
  va_list copy;
  // Formatting takes two passes and vsnprintf uses up its argument list, so the measuring pass
  // gets a copy.
  va_copy(copy, args);
  int need = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (need < 0) {
    dst[0] = '\0';
    return 0;
  }
  // The text is formatted in full first because vsnprintf cuts at a byte count and could split a
  // pair. dst is also untouched until then, so an argument may point into it.
  std::vector<char> full(static_cast<size_t>(need) + 1);
  std::vsnprintf(full.data(), full.size(), fmt, args);
  return CopyCp932(dst, cap, std::string_view(full.data(), static_cast<size_t>(need)));
}

size_t FormatCp932(char* dst, size_t cap, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  size_t n = FormatCp932V(dst, cap, fmt, args);
  va_end(args);
  return n;
}

namespace {

// Converts one character (1 or 2 bytes) at a time so that a byte iconv rejects costs only
// that character.
std::string Convert(const char* to, const char* from, std::string_view in, bool from_cp932) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without a converter each non-ASCII byte becomes its own '?', so one two-byte character gives
    // two.
    for (char c : in) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    size_t len = 1;
    if (from_cp932) {
      if (IsLeadByte(c) && i + 1 < in.size()) len = 2;
    } else {
      if (c >= 0xF0)
        len = 4;
      else if (c >= 0xE0)
        len = 3;
      else if (c >= 0xC0)
        len = 2;
      // A sequence cut off by the end of the input is shortened to what is there: E3 81 at the end
      // has length 2 and gives one '?'.
      if (i + len > in.size()) len = in.size() - i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      i += 1;
      continue;
    }
    char src[4];
    std::memcpy(src, in.data() + i, len);
    char dst[16];
    char* ip = src;
    char* op = dst;
    size_t il = len, ol = sizeof dst;
    // Resets the converter so that a rejected character cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) {
      out.push_back('?');
    } else {
      out.append(dst, static_cast<size_t>(op - dst));
    }
    i += len;
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  return Convert("UTF-8", "CP932", cp932, true);
}
std::string Utf8ToCp932(std::string_view utf8) {
  return Convert("CP932", "UTF-8", utf8, false);
}

const char* Sjis(const char* utf8_literal) {
  static std::mutex mutex;
  static std::unordered_map<const char*, std::string>* cache =
      new std::unordered_map<const char*, std::string>();  // never freed: pointers escape
  std::lock_guard<std::mutex> lock(mutex);
  // The key is the pointer and not the text, so a buffer reused for other words would get the old
  // result.
  auto it = cache->find(utf8_literal);
  // Map nodes stay put when the table grows, which keeps pointers returned earlier valid.
  if (it == cache->end()) it = cache->emplace(utf8_literal, Utf8ToCp932(utf8_literal)).first;
  return it->second.c_str();
}

void UpperAsciiCp932InPlace(char* text) {
  for (size_t i = 0; text[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(c)) {
      // Skipping a trail byte that is not there would step over the NUL and run past the end.
      if (text[i + 1] == '\0') break;
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      text[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
}

std::string UpperAsciiCp932(std::string_view text) {
  std::string s(text);
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Skipping the trail byte keeps 83 61 from becoming 83 41, a different character.
    if (IsLeadByte(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      s[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

int CompareNoCaseCp932(std::string_view a, std::string_view b) {
  std::string ua = UpperAsciiCp932(a), ub = UpperAsciiCp932(b);
  int r = ua.compare(ub);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace platform
