/*
 * Writes new contents to a temporary file beside the target and renames it over the target once
 * they are flushed. A constructor settles the path and Prepare creates the temporary; Write then
 * appends, and Commit flushes, closes and renames. A failed step clears ok_, which makes later
 * calls refuse, so callers can chain them and check the last result. Destruction without a commit
 * deletes the temporary.
 */
#include "platform/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/paths.h"

namespace platform {

namespace {

std::atomic<int> failure_step{0};

// Matches once: the exchange resets the step to 0, so later replacements run normally.
bool FailHere(int step) {
  int expected = step;
  return failure_step.compare_exchange_strong(expected, 0);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void SafeReplace::SetFailureForTest(int step) {
  failure_step = step;
}

SafeReplace::SafeReplace(std::string_view cp932_path) {
  std::optional<std::string> target = ResolvePath(cp932_path, false);
  if (target) Prepare(std::move(*target));
}

SafeReplace::SafeReplace(HostPath path) {
  if (!path.utf8_path.empty()) Prepare(path.utf8_path);
}

// "/d/a.ini" gives "/d/~velora03-tmp.a.ini.XXXXXX". Staying in the same folder matters because
// rename cannot cross file systems.
std::string TemporaryTemplateFor(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, name_at) + kTemporaryPrefix + target.substr(name_at) + ".XXXXXX";
}

void SafeReplace::Prepare(std::string target) {
  target_ = std::move(target);
  std::string templ = TemporaryTemplateFor(target_);
  // mkstemp writes the chosen name into its argument, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return;
  ::fchmod(fd, 0644);
  ::close(fd);
  // Set only once the file exists, so the destructor never unlinks a name this object did not
  // create.
  temp_ = buf.data();
  file_ = File::OpenHost(temp_, File::Mode::kReadWrite);
  if (!file_) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return;
  }
  ok_ = true;
}

SafeReplace::~SafeReplace() {
  file_.reset();
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool SafeReplace::Write(const void* data, size_t n) {
  if (!ok_) return false;
  if (FailHere(1) || file_->Write(data, n) != n) ok_ = false;
  return ok_;
}

bool SafeReplace::Commit() {
  if (!ok_ || committed_) return false;
  // Cleared up front so that every early return below leaves the object failed.
  ok_ = false;
  // The data must be flushed before the rename; otherwise a crash could leave the target's name on
  // incomplete contents.
  if (FailHere(2) || !file_->Sync()) return false;
  file_.reset();
  if (FailHere(3) || std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  // Make the rename itself durable.
  int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  ok_ = true;
  return true;
}

namespace {

// "<prefix><target>.XXXXXX" (as mkstemp fills it in, six letters or digits).
bool IsOurTemporary(std::string_view name) {
  constexpr std::string_view kPrefix = kTemporaryPrefix;
  constexpr size_t kSuffix = 6;
  // The 2 covers at least one character of target name and the dot before the suffix.
  if (name.size() < kPrefix.size() + 2 + kSuffix || name.substr(0, kPrefix.size()) != kPrefix)
    return false;
  if (name[name.size() - kSuffix - 1] != '.') return false;
  for (char c : name.substr(name.size() - kSuffix)) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& host_folder) {
  DIR* d = ::opendir(host_folder.empty() ? "." : host_folder.c_str());
  if (!d) return 0;
  // Names are collected first and deleted after the folder is closed, so the listing does not
  // change while it is read.
  std::vector<std::string> stale;
  while (struct dirent* e = ::readdir(d))
    if (IsOurTemporary(e->d_name)) stale.emplace_back(e->d_name);
  ::closedir(d);
  int removed = 0;
  for (const std::string& name : stale) {
    std::string path = (host_folder.empty() ? std::string(".") : host_folder) + "/" + name;
    struct stat st;
    // lstat does not follow links, so a link with a matching name is skipped.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

bool SafeReplaceFile(std::string_view cp932_path, const void* data, size_t size) {
  SafeReplace r(cp932_path);
  // When Write fails, Commit is not called, and the temporary is removed as `r` goes out of scope.
  return r.Write(data, size) && r.Commit();
}

}  // namespace platform

namespace platform {

bool SafeReplaceHostFile(const std::string& utf8_path, const void* data, size_t size) {
  SafeReplace r(SafeReplace::HostPath{utf8_path});
  return r.Write(data, size) && r.Commit();
}

}  // namespace platform
