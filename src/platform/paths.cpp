/*
 * Turns CP932 engine paths into UTF-8 paths on disk and does byte-level file work on them. A path
 * is split on its CP932 bytes first, each component is then converted and looked up in the folder
 * found so far, and the resulting host path goes to the POSIX calls. The functions ending in Host
 * take disk paths as they are, while the CP932 ones go through ResolvePath first. File keeps its
 * own position and passes it to each read and write. The temporary folder class builds on the Host
 * functions alone.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace platform {

namespace {

char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case-insensitive equality of two UTF-8 names: only ASCII letters are folded (every byte of a
// multi-byte UTF-8 sequence is 0x80 or above and is compared exactly).
bool EqualNoCaseUtf8(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// An empty path stands for the current folder, matching the empty `dir` with which ResolvePath
// starts a relative path.
bool IsDirectoryHost(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat also succeeds on a symbolic link whose target is gone, so such a link counts as an
// existing name.
bool ExistsHost(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || ::stat(path.c_str(), &st) == 0;
}

// Looks `name` (UTF-8) up in the folder `dir` ("" = current folder).
std::optional<std::string> FindInFolder(const std::string& dir, const std::string& name) {
  std::string exact = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  // The direct probe lets an exact match win and spares the folder scan.
  if (ExistsHost(exact)) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> matches;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (EqualNoCaseUtf8(entry, name)) matches.emplace_back(entry);
  }
  ::closedir(d);
  if (matches.empty()) return std::nullopt;
  // readdir promises no order, so sorting keeps the choice stable: for "save.dat" with "Save.dat"
  // and "SAVE.DAT" on disk, "SAVE.DAT" wins, since 'A' (0x41) sorts before 'a' (0x61).
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

}  // namespace

size_t FindSeparatorCp932(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsLeadByte(c)) {
      ++i;  // the trail byte is never a separator
      continue;
    }
    if (IsPathSeparator(s[i])) return i;
  }
  return std::string_view::npos;
}

std::vector<std::string> SplitPathCp932(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLeadByte(c)) {
      current.push_back(path[i]);
      // The trail byte is taken together with its lead byte, so the pair 0x83 0x5C stays in one
      // component although 0x5C alone is '\'. A lead byte that ends the path is kept by itself.
      if (i + 1 < path.size()) current.push_back(path[++i]);
      continue;
    }
    if (IsPathSeparator(path[i])) {
      parts.push_back(std::move(current));
      // A moved-from string has an unspecified value; clear makes it empty for the next component.
      current.clear();
    } else {
      current.push_back(path[i]);
    }
  }
  // Pushed even when empty, so the result has at least one element and ResolvePath may read
  // parts[0] unchecked.
  parts.push_back(std::move(current));
  return parts;
}

bool IsSafeDataName(std::string_view name) {
  if (name.empty()) return false;
  if (IsPathSeparator(name[0])) return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  for (char c : name) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  // Splitting keeps empty components, so "a//b" and "a/" are both refused here.
  for (const std::string& part : SplitPathCp932(name)) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

std::optional<std::string> ResolvePath(std::string_view cp932_path, bool must_exist) {
  if (cp932_path.empty()) return std::nullopt;
  // The system calls stop at the first NUL, so a longer name would be cut silently to a different
  // one.
  if (cp932_path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts = SplitPathCp932(cp932_path);
  std::string dir;
  size_t first = 0;
  if (parts[0].empty()) {  // absolute
    dir = "/";
    first = 1;
  }
  // Drop empty components (doubled or trailing separators) as the file system would.
  std::vector<std::string> names;
  for (size_t i = first; i < parts.size(); ++i) {
    // Conversion has to follow the split, because lead and trail bytes can be told apart only in
    // the CP932 form.
    if (!parts[i].empty()) names.push_back(Cp932ToUtf8(parts[i]));
  }
  // A path of separators alone leaves no names and resolves to "/".
  if (names.empty()) return dir.empty() ? std::nullopt : std::optional<std::string>(dir);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    bool last = i + 1 == names.size();
    if (name == "." || name == "..") {
      dir = JoinHost(dir, name);
      continue;
    }
    if (!last && !IsDirectoryHost(dir)) return std::nullopt;
    // `dir` grows by the spelling found on disk: with data/BG/a.bmp there, "Data\bg\A.bmp" takes
    // it through "data" and "data/BG" to "data/BG/a.bmp".
    std::optional<std::string> found = FindInFolder(dir, name);
    if (!found) {
      // Reached for a file or folder about to be created; the parent still has to be a real
      // folder.
      if (last && !must_exist && IsDirectoryHost(dir)) return JoinHost(dir, name);
      return std::nullopt;
    }
    dir = JoinHost(dir, *found);
  }
  return dir;
}

bool FileExistsCp932(std::string_view cp932_path) {
  std::optional<std::string> p = ResolvePath(cp932_path);
  if (!p) return false;
  struct stat st;
  return ::stat(p->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExistsCp932(std::string_view cp932_path) {
  std::optional<std::string> p = ResolvePath(cp932_path);
  return p && IsDirectoryHost(*p);
}

bool CreateFolderCp932(std::string_view cp932_path) {
  std::optional<std::string> p = ResolvePath(cp932_path, false);
  if (!p) return false;
  if (IsDirectoryHost(*p)) return true;
  // mkdir fails if someone else made the folder since the check above, so the second test still
  // reports success.
  return ::mkdir(p->c_str(), 0777) == 0 || IsDirectoryHost(*p);
}

bool RemoveFileCp932(std::string_view cp932_path) {
  std::optional<std::string> p = ResolvePath(cp932_path);
  return p && ::unlink(p->c_str()) == 0;
}

// ---- File ----

std::unique_ptr<File> File::Open(std::string_view cp932_path, Mode mode, OpenError* error) {
  // Only kCreate accepts a missing last component. If the name exists in another case, that file
  // is opened and truncated instead of a second one appearing beside it.
  std::optional<std::string> p = ResolvePath(cp932_path, mode != Mode::kCreate);
  if (!p) {
    if (error) *error = OpenError::kMissing;
    return nullptr;
  }
  return OpenHost(*p, mode, error);
}

std::unique_ptr<File> File::OpenHost(const std::string& utf8_path, Mode mode, OpenError* error) {
  OpenError ignored;
  // Points at a local when the caller wants no reason, so the assignments below need no null test.
  if (!error) error = &ignored;
  *error = OpenError::kNone;
  // O_NONBLOCK: the open of a named pipe would otherwise wait for a writer for ever. A regular
  // file ignores the flag; it is cleared again below all the same.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::kCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  int fd = ::open(utf8_path.c_str(), flags, 0666);
  if (fd < 0) {
    // A folder opened for writing, a FIFO without a reader opened for writing, a device
    // without its driver: none of them is a file.
    struct stat st;
    bool exists = ::stat(utf8_path.c_str(), &st) == 0;
    *error = errno == ENOENT || errno == ENOTDIR ? OpenError::kMissing
             : exists && !S_ISREG(st.st_mode)    ? OpenError::kNotRegular
                                                 : OpenError::kUnreadable;
    return nullptr;
  }
  struct stat st;
  // The descriptor is examined, not the path, so the answer holds for the very object that was
  // opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = OpenError::kNotRegular;
    ::close(fd);
    return nullptr;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    *error = OpenError::kUnreadable;
    ::close(fd);
    return nullptr;
  }
  // The constructor is private, which rules out make_unique. The File owns the descriptor from
  // here and closes it in its destructor.
  return std::unique_ptr<File>(new File(fd, mode != Mode::kRead, utf8_path));
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

size_t File::Read(void* buffer, size_t n) {
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n) {
    // pread takes the offset explicitly and leaves the descriptor's own offset alone; position_ is
    // the one that counts.
    ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(position_ + done));
    // A signal interrupted the call before any data moved, so it is simply repeated.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  position_ += done;
  return done;
}

bool File::ReadExact(void* buffer, size_t n) {
  return Read(buffer, n) == n;
}

size_t File::Write(const void* data, size_t n) {
  if (!writable_) return 0;
  size_t done = 0;
  auto* in = static_cast<const char*>(data);
  while (done < n) {
    ssize_t w = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(position_ + done));
    if (w < 0 && errno == EINTR) continue;
    // Bytes already written stay counted, and position_ ends just after them.
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  position_ += done;
  return done;
}

bool File::Seek(uint64_t position) {
  // off_t is signed, so a larger value would turn negative. Positions past the end are accepted; a
  // read there returns 0.
  if (position > static_cast<uint64_t>(INT64_MAX)) return false;
  position_ = position;
  return true;
}

uint64_t File::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

// position_ is left where it was, even when the file is cut below it.
bool File::Truncate(uint64_t size) {
  if (!writable_ || size > static_cast<uint64_t>(INT64_MAX)) return false;
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool File::Sync() {
  return ::fsync(fd_) == 0;
}

// ---- Temporary folders ----

void RemoveTreeHost(const std::string& path) {
  struct stat st;
  // lstat does not follow links: a link to a folder is unlinked itself and the folder it points to
  // keeps its contents.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(path.c_str())) {
      // Names are gathered and the folder closed before recursing, so deep trees do not pile up
      // open descriptors and nothing is deleted during the scan.
      std::vector<std::string> names;
      while (struct dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (n != "." && n != "..") names.emplace_back(n);
      }
      ::closedir(d);
      for (const std::string& n : names) RemoveTreeHost(path + "/" + n);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

bool CreateFoldersHost(const std::string& path) {
  if (path.empty() || IsDirectoryHost(path)) return true;
  size_t slash = path.find_last_of('/');
  // For "/a" the slash is at 0 and the recursion ends, since the root needs no creating.
  if (slash != std::string::npos && slash > 0) {
    if (!CreateFoldersHost(path.substr(0, slash))) return false;
  }
  return ::mkdir(path.c_str(), 0777) == 0 || IsDirectoryHost(path);
}

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/velora-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in NUL.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) path_ = buf.data();
}

ScopedTempDir::~ScopedTempDir() {
  // path_ stays empty when mkdtemp failed, and then there is nothing to remove.
  if (!path_.empty()) RemoveTreeHost(path_);
}

std::string ScopedTempDir::Join(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

bool ScopedTempDir::WriteFile(std::string_view relative, std::string_view bytes) const {
  std::string full = Join(relative);
  size_t slash = full.find_last_of('/');
  if (!CreateFoldersHost(full.substr(0, slash))) return false;
  std::unique_ptr<File> f = File::OpenHost(full, File::Mode::kCreate);
  return f && f->Write(bytes.data(), bytes.size()) == bytes.size();
}

std::optional<std::string> ScopedTempDir::ReadFile(std::string_view relative) const {
  std::unique_ptr<File> f = File::OpenHost(Join(relative), File::Mode::kRead);
  if (!f) return std::nullopt;
  std::string out(f->Size(), '\0');
  // An empty file passes with zero bytes wanted and gives an empty string, distinct from nothing.
  if (!f->ReadExact(out.data(), out.size())) return std::nullopt;
  return out;
}

}  // namespace platform
