#include "platform/safe_replace.h"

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
  if (!target) return;
  target_ = *target;
  std::string templ = target_ + ".tmpXXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return;
  ::fchmod(fd, 0644);
  ::close(fd);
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
  ok_ = false;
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

bool SafeReplaceFile(std::string_view cp932_path, const void* data, size_t size) {
  SafeReplace r(cp932_path);
  return r.Write(data, size) && r.Commit();
}

}  // namespace platform
