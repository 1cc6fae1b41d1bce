// Shift-JIS (code page 932) text helpers. Text inside the engine stays CP932 bytes; it is
// turned into UTF-8 only where it leaves the engine (window title, dialogs, message boxes,
// file-system names, the debug output).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A byte 0x81-0x9F or 0xE0-0xFC starts a two-byte character.
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length in bytes of the longest prefix of `text` (at most `max_bytes`) that does not end in
// the middle of a two-byte character. A lead byte at the very end of the text counts as one
// character.
size_t Cp932PrefixLength(std::string_view text, size_t max_bytes);

// Copies `src` into `dst` (capacity `cap` including the NUL), cut at a character boundary.
// Returns the number of bytes copied (without the NUL). `cap` 0 writes nothing.
size_t CopyCp932(char* dst, size_t cap, std::string_view src);

// printf-style formatting into a fixed buffer, cut at a character boundary, always
// NUL-terminated. Returns the length written.
size_t FormatCp932(char* dst, size_t cap, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
size_t FormatCp932V(char* dst, size_t cap, const char* fmt, va_list args);

// Conversions. Bytes that cannot be converted become '?' (to UTF-8) or '?' (to CP932);
// the conversion never fails as a whole.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// The CP932 form of a UTF-8 literal, converted once and kept for the life of the process.
// Source files are UTF-8; every Japanese text of the engine is written as Sjis("...") so that
// the bytes the engine works with are CP932. Thread-safe.
const char* Sjis(const char* utf8_literal);

// ASCII-only case folding that never touches the trail byte of a two-byte character.
void UpperAsciiCp932InPlace(char* text);
std::string UpperAsciiCp932(std::string_view text);
// Case-insensitive comparison (ASCII letters only; trail bytes compared exactly).
int CompareNoCaseCp932(std::string_view a, std::string_view b);

}  // namespace platform
