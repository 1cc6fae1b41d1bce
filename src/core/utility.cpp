/*
 * Helpers for time, rectangles, memory, files, paths and random numbers, independent of each
 * other. Only the random numbers keep state here between calls, in g_seed; a Stopwatch carries its
 * own start tick. ReadWholeFile settles the size and the buffer before it reads a byte, and
 * ComposePath splits a path by whole CP932 characters, swaps parts and joins them again.
 */
#include "core/utility.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"

uint32_t Stopwatch::Start() {
  start = platform::TickCount();
  return start;
}

int Stopwatch::HasElapsed(uint32_t ms) const {
  // Unsigned subtraction carries across the wrap: a start of 0xFFFFFFF0 and a tick of 0x10 give 32
  // ms.
  return static_cast<uint32_t>(platform::TickCount() - start) >= ms ? 1 : 0;
}

// Half the size is added to the near edge; an odd size rounds down, so 10 to 15 gives 12.
void Rect::Center(int32_t* x, int32_t* y) const {
  *x = left + (right - left) / 2;
  *y = top + (bottom - top) / 2;
}

int Rect::IsEmpty() const {
  return (right - left <= 0 || bottom - top <= 0) ? 1 : 0;
}

void Rect::CenterOn(int32_t x, int32_t y) {
  int32_t cx, cy;
  Center(&cx, &cy);
  // Both edges move by the same amount, which keeps the size: 0 to 5 has its centre at 2, so
  // centring on 10 gives 8 to 13.
  left += x - cx;
  right += x - cx;
  top += y - cy;
  bottom += y - cy;
}

Rect& MoveRectTo(Rect& rect, int32_t x, int32_t y) {
  // The far edges come first because they need the old left and top: 10 to 30 moved to 5 becomes 5
  // to 25.
  rect.right += x - rect.left;
  rect.bottom += y - rect.top;
  rect.left = x;
  rect.top = y;
  return rect;
}

// Where rectangles overlap the lowest index wins, so the array order is the priority.
int FindRectAt(const Rect* rects, int count, int32_t x, int32_t y) {
  for (int i = 0; i < count; ++i) {
    const Rect& r = rects[i];
    if (r.left <= x && x <= r.right - 1 && r.top <= y && y <= r.bottom - 1) return i;
  }
  return -1;
}

void SwapMemory(void* a, void* b, size_t bytes) {
  auto* pa = static_cast<unsigned char*>(a);
  auto* pb = static_cast<unsigned char*>(b);
  for (size_t i = 0; i < bytes; ++i) {
    unsigned char t = pa[i];
    pa[i] = pb[i];
    pb[i] = t;
  }
}

int FileExists(const char* path) {
  if (!path) return 0;
  return platform::File::Open(path, platform::File::Mode::kRead) ? 1 : 0;
}

void* ReadWholeFile(const char* path, void* buffer, size_t capacity, size_t* size_out,
                    ReadFileError* error) {
  ReadFileError ignored;
  if (!error) error = &ignored;
  *error = ReadFileError::kNone;
  if (size_out) *size_out = 0;
  if (!path) {
    *error = ReadFileError::kMissing;
    return nullptr;
  }
  platform::File::OpenError why = platform::File::OpenError::kNone;
  std::unique_ptr<platform::File> f = platform::File::Open(path, platform::File::Mode::kRead, &why);
  if (!f) {
    *error = why == platform::File::OpenError::kMissing      ? ReadFileError::kMissing
             : why == platform::File::OpenError::kNotRegular ? ReadFileError::kNotRegular
                                                             : ReadFileError::kUnreadable;
    return nullptr;
  }
  uint64_t length = f->Size();
  // Leaves room for the extra NUL byte, so n + 1 cannot wrap to 0.
  if (length >= SIZE_MAX) {
    *error = ReadFileError::kTooLarge;
    return nullptr;
  }
  size_t n = static_cast<size_t>(length);
  // Stored before the capacity check, so a caller whose buffer is too small learns the size
  // needed.
  if (size_out) *size_out = n;
  void* out = buffer;
  if (!out) {
    out = std::malloc(n + 1);
    if (!out) {
      *error = ReadFileError::kTooLarge;
      return nullptr;
    }
    static_cast<char*>(out)[n] = '\0';
  } else if (n > capacity) {
    *error = ReadFileError::kTooLarge;
    return nullptr;  // never written past the caller's buffer
  }
  if (!f->ReadExact(out, n)) {
    // Only memory allocated here is freed; a caller's buffer stays the caller's.
    if (!buffer) std::free(out);
    *error = ReadFileError::kUnreadable;
    return nullptr;
  }
  return out;
}

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

void ComposePath(char* out, size_t cap, const char* path, const char* drive, const char* folder,
                 const char* name, const char* extension) {
  std::string p = path ? path : "";
  // Drive: "X:".
  std::string d, dir, base, ext;
  size_t pos = 0;
  if (p.size() >= 2 && p[1] == ':' && !platform::IsLeadByte(static_cast<unsigned char>(p[0]))) {
    d = p.substr(0, 2);
    pos = 2;
  }
  // Folder: up to the last separator (a trail byte 0x5C is no separator).
  size_t last_sep = std::string::npos, last_dot = std::string::npos;
  for (size_t i = pos; i < p.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (platform::IsLeadByte(c) && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (IsSeparator(p[i])) {
      last_sep = i;
      // A dot before the separator belongs to a folder name: a.b\c has the name c and no
      // extension.
      last_dot = std::string::npos;
    } else if (p[i] == '.') {
      last_dot = i;
    }
  }
  size_t name_start = pos;
  if (last_sep != std::string::npos) {
    dir = p.substr(pos, last_sep + 1 - pos);
    name_start = last_sep + 1;
  }
  if (last_dot != std::string::npos) {
    base = p.substr(name_start, last_dot - name_start);
    ext = p.substr(last_dot);
  } else {
    base = p.substr(name_start);
  }
  // Null keeps the part found in path, while an empty string removes it. All parts are copied
  // before out is written, so out may be the same memory as path.
  if (drive) d = drive;
  if (folder) dir = folder;
  if (name) base = name;
  if (extension) ext = extension;

  std::string r = d;
  if (!dir.empty()) {
    r += dir;
    // A trailing separator, unless the folder already ends in one (its last character, not a
    // trail byte).
    size_t k = platform::Cp932PrefixLength(dir, dir.size());
    bool ends = false;
    for (size_t i = 0; i < k; ++i) {
      unsigned char c = static_cast<unsigned char>(dir[i]);
      if (platform::IsLeadByte(c) && i + 1 < k) {
        ++i;
        ends = false;
      } else {
        ends = IsSeparator(dir[i]);
      }
    }
    if (!ends) r += '\\';
  }
  r += base;
  if (!ext.empty()) {
    if (ext[0] != '.') r += '.';
    r += ext;
  }
  platform::CopyCp932(out, cap, r);
}

namespace {
uint32_t g_seed = 1;
}

int Random() {
  // Unsigned arithmetic wraps at 32 bits by rule, and bits 16 to 30 form the result. From seed 1
  // the new seed is 2745024 and the first number 41.
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

// Setting a value taken earlier from RandomSeed replays the numbers that followed it.
void SetRandomSeed(uint32_t seed) {
  g_seed = seed;
}
uint32_t RandomSeed() {
  return g_seed;
}
