// Private profile files ("key=value" lines under "[section]" headers), with the behaviour
// the engine's settings rely on: sections and keys compare without regard to ASCII case,
// names and values are trimmed, one pair of matching quotes around a value is removed,
// values are cut at the caller's buffer (at a character boundary), and an empty value gives
// the default. A write replaces the key's line in place, or adds it at the end of its section
// (the section at the end of the file when there is none); every other line, comments and
// unknown keys included, is kept as it was. Paths are CP932 with '\' or '/'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A whole profile file in memory.
class ProfileFile {
 public:
  // Reads the file; a missing or unreadable file gives an empty document (returns false).
  bool Load(const char* path);
  // Writes the document back (through a temporary file renamed over the old one, so a crash
  // never leaves half a file). Returns
  // false when the file could not be written.
  bool Save(const char* path) const;
  // The same for a UTF-8 path on disk taken as it is (a folder whose name has no CP932
  // spelling, a path longer than the engine's path buffers).
  bool LoadHost(const std::string& utf8_path);
  bool SaveHost(const std::string& utf8_path) const;
  // Load and LoadHost reading at most `limit` bytes: a longer file gives its whole lines
  // within the limit, and `*cut` (when given) is set.
  bool LoadBounded(const char* path, size_t limit, bool* cut);
  bool LoadHostBounded(const std::string& utf8_path, size_t limit, bool* cut);
  // The line end of the file read ("\r\n" for a new one); Save writes every line with it.
  const std::string& line_end() const { return line_end_; }
  void set_line_end(std::string_view end) { line_end_ = std::string(end); }

  // The value of the key (trimmed, one pair of quotes removed), or nullptr when the section or
  // the key is missing.
  const std::string* Find(std::string_view section, std::string_view key) const;
  // Replaces the key's line in place or adds the key.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  const std::vector<std::string>& lines() const { return lines_; }
  void SetText(std::string_view text);  // parses a whole file's text
  std::string Text() const;             // the file's text as Save writes it

 private:
  struct Entry {
    std::string section;  // as written in the header, trimmed
    std::string key;      // trimmed
    std::string value;    // trimmed, unquoted
    size_t line;          // index into lines_
  };
  void Reindex();
  std::vector<std::string> lines_;  // without line ends
  std::string line_end_ = "\r\n";
  std::vector<Entry> entries_;
};

// GetPrivateProfileStringA: copies the value (or the default when the file, section or key is
// missing or the value is empty) into `out` (capacity `cap`, cut at a character boundary).
// Returns the number of bytes copied.
size_t GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                               char* out, size_t cap, const char* path);
// WritePrivateProfileStringA for one key. Returns false when the file could not be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* path);

}  // namespace platform
