// Paths and files. The engine names files with CP932 paths that use '\' or '/' as separators
// and compares names without regard to case; the disk holds UTF-8 names of any case. Every
// component of a path is looked up in its folder without regard to ASCII case (a trail byte
// of a double-byte character is never folded and never taken for a separator), and CP932
// components become UTF-8 names on disk.
//
// Names that come from data (scripts, saves, pack entries) must pass IsSafeDataName before
// they are joined to a folder: no absolute names, no drive prefix, no ".." component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True for '/' and '\'.
constexpr bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

// Splits a CP932 path at '/' and '\' (never at a trail byte). Empty components (a leading,
// trailing or doubled separator) are kept as empty strings.
std::vector<std::string> SplitPathCp932(std::string_view cp932_path);

// Offset of the first separator in a CP932 string, or npos. A 0x5C trail byte is not one.
size_t FindSeparatorCp932(std::string_view cp932);

// A name from data that may be joined to a folder: not empty, not absolute (no leading
// separator, no drive prefix such as "C:"), no "." or ".." component, no empty component, no
// NUL and no control characters.
bool IsSafeDataName(std::string_view cp932_name);

// The UTF-8 path on disk for a CP932 engine path, each component looked up without regard to
// ASCII case. An exact match wins; otherwise the first matching name in byte order. With
// `must_exist` false the last component need not exist (its parents must): the result then
// ends in the last component as written (converted to UTF-8). A path that starts with a
// separator is absolute; "." and ".." are kept as they are. Returns nothing when a component
// cannot be found.
std::optional<std::string> ResolvePath(std::string_view cp932_path, bool must_exist = true);

// True when the CP932 path names an existing regular file (case-insensitive lookup).
bool FileExistsCp932(std::string_view cp932_path);
// True when the CP932 path names an existing folder.
bool FolderExistsCp932(std::string_view cp932_path);
// Creates a folder (one level; its parent looked up case-insensitively). True when it exists
// afterwards.
bool CreateFolderCp932(std::string_view cp932_path);
// Removes a file. True when it was removed.
bool RemoveFileCp932(std::string_view cp932_path);

// An open file: a POSIX descriptor with a byte position. Offsets are 64-bit; the engine's
// files stay below 4 GiB.
class File {
 public:
  enum class Mode {
    kRead,       // existing file, read only
    kReadWrite,  // existing file, read and write
    kCreate,     // created anew (truncated when it exists), read and write
  };

  // Why an open failed.
  enum class OpenError {
    kNone,
    kMissing,     // no such file (or a folder of the path is missing)
    kNotRegular,  // a folder, a named pipe, a device or a socket: never opened for reading
    kUnreadable,  // it exists but cannot be opened (permissions, too many open files, ...)
  };

  // Opens a CP932 engine path (case-insensitive lookup). Null when it cannot be opened; then
  // `error` (when given) says why. Only regular files are opened, and the open itself never
  // waits: a named pipe put in place of a file is refused at once.
  static std::unique_ptr<File> Open(std::string_view cp932_path, Mode mode,
                                    OpenError* error = nullptr);
  // Opens a UTF-8 path on disk as it is (the same rules).
  static std::unique_ptr<File> OpenHost(const std::string& utf8_path, Mode mode,
                                        OpenError* error = nullptr);

  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to n bytes at the current position; returns the count read (0 at the end or on
  // an error). Repeats short reads until n bytes or the end.
  size_t Read(void* buffer, size_t n);
  // Reads exactly n bytes or fails (the position is then where the read stopped).
  bool ReadExact(void* buffer, size_t n);
  // Writes all n bytes; returns the count written (less than n on an error).
  size_t Write(const void* data, size_t n);
  // Moves to an absolute position; false on an error.
  bool Seek(uint64_t position);
  uint64_t Tell() const { return position_; }
  // The file's current size (0 when it cannot be read).
  uint64_t Size() const;
  // Sets the size (grows with zeros or cuts).
  bool Truncate(uint64_t size);
  // Flushes the file's data to the disk.
  bool Sync();
  bool writable() const { return writable_; }
  int fd() const { return fd_; }
  const std::string& host_path() const { return host_path_; }

 private:
  File(int fd, bool writable, std::string host_path)
      : fd_(fd), writable_(writable), host_path_(std::move(host_path)) {}
  int fd_;
  bool writable_;
  uint64_t position_ = 0;
  std::string host_path_;
};

// The fake of this service: a temporary folder made for a test and removed with everything
// in it when the object goes away.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  // UTF-8 (and, being ASCII, also CP932) path of the folder, without a trailing separator.
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Join(std::string_view relative) const;
  // Writes a file below the folder (UTF-8 relative path on disk, parents created).
  bool WriteFile(std::string_view relative_utf8, std::string_view bytes) const;
  // Reads a file below the folder; nothing when it cannot be read.
  std::optional<std::string> ReadFile(std::string_view relative_utf8) const;

 private:
  std::string path_;
};

// Removes a folder and everything below it (UTF-8 host path). Used by the fake and by tools.
void RemoveTreeHost(const std::string& utf8_path);
// Creates a folder and its parents (UTF-8 host path).
bool CreateFoldersHost(const std::string& utf8_path);

}  // namespace platform
