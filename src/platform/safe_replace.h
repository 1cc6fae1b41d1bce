// Replacing a file so that it survives a crash: the new contents go to a temporary file in
// the same folder, which is flushed to the disk and then renamed over the old file (and the
// folder is flushed). Every step is checked; on any failure the temporary file is removed
// and the old file is left as it was.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class File;

class SafeReplace {
 public:
  // Prepares the replacement of the CP932 path (its folder must exist; the name is looked up
  // without regard to case, and a new file gets the name as written).
  explicit SafeReplace(std::string_view cp932_path);
  // The same for a UTF-8 path on disk taken as it is.
  struct HostPath {
    const std::string& utf8_path;
  };
  explicit SafeReplace(HostPath path);
  ~SafeReplace();  // removes the temporary file unless Commit succeeded
  SafeReplace(const SafeReplace&) = delete;
  SafeReplace& operator=(const SafeReplace&) = delete;

  // Whether the temporary file is open and every write so far succeeded.
  bool ok() const { return ok_; }
  // Appends bytes; false (and the replacement fails) when they cannot all be written.
  bool Write(const void* data, size_t n);
  // Flushes, closes and renames over the target. True when the target now holds exactly what
  // was written.
  bool Commit();

  // Test hook: the step at which the next replacement fails (0 none, 1 write, 2 flush,
  // 3 rename), to show that a failing step leaves the old file alone.
  static void SetFailureForTest(int step);

 private:
  void Prepare(std::string target);
  std::string target_;
  std::string temp_;
  std::unique_ptr<File> file_;
  bool ok_ = false;
  bool committed_ = false;
};

// The temporary file of a replacement lies beside its target and is named
// "~velora03-tmp.<target>.XXXXXX" (six letters or digits): no file of anyone else's takes that
// form. A replacement ended half-way (the process killed) leaves it behind.
constexpr const char* kTemporaryPrefix = "~velora03-tmp.";
// The mkstemp template of a temporary beside the UTF-8 path `target`.
std::string TemporaryTemplateFor(const std::string& target);
// Removes, in one folder (UTF-8 host path), every regular file named as one of our
// temporaries; nothing else is touched (no folder, no link, no file of another form). Only
// when no copy of the program is writing there. Returns the count removed.
int RemoveStaleTemporaries(const std::string& host_folder);

// Writes a whole file through SafeReplace. True on success.
bool SafeReplaceFile(std::string_view cp932_path, const void* data, size_t size);
// The same for a UTF-8 path on disk.
bool SafeReplaceHostFile(const std::string& utf8_path, const void* data, size_t size);

}  // namespace platform
