// Small helpers the whole program leans on: the millisecond stopwatch, rectangles, files,
// paths and the script's random numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

struct Stopwatch {
  uint32_t start = 0;
  // Notes the current millisecond tick and returns it.
  uint32_t Start();
  // 1 when at least `ms` milliseconds passed since Start (correct across the tick's wrap).
  int HasElapsed(uint32_t ms) const;
};

// Runs a release when the scope ends, however it ends (return or exception), unless Dismiss
// was called first: a step that brought something up hands its release to the guard, and the
// guard is dismissed once whatever follows has taken the release over.
template <typename Release>
class ScopeGuard {
 public:
  explicit ScopeGuard(Release release) : release_(std::move(release)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() {
    if (armed_) release_();
  }
  void Dismiss() { armed_ = false; }

 private:
  Release release_;
  bool armed_ = true;
};

// Left and top inclusive, right and bottom exclusive.
struct Rect {
  int32_t left, top, right, bottom;
  void Center(int32_t* x, int32_t* y) const;
  int IsEmpty() const;
  // Moves the rectangle so that its centre becomes (x, y).
  void CenterOn(int32_t x, int32_t y);
};

// Moves the rectangle so that its top-left corner is (x, y), keeping its size; returns it.
Rect& MoveRectTo(Rect& rect, int32_t x, int32_t y);
// Index of the first rectangle containing the point, or -1.
int FindRectAt(const Rect* rects, int count, int32_t x, int32_t y);
// Exchanges the contents of two non-overlapping blocks.
void SwapMemory(void* a, void* b, size_t bytes);

// 1 when the file can be opened for reading (a regular file: a folder or a named pipe is no
// file).
int FileExists(const char* path);

// Why ReadWholeFile gave nothing.
enum class ReadFileError {
  kNone,
  kMissing,     // there is no such file
  kNotRegular,  // a folder, a named pipe or a device stands there: never read
  kUnreadable,  // the file cannot be opened or read to its end
  kTooLarge,    // it does not fit the caller's buffer (or memory)
};

// Reads the whole file. With `buffer` null a buffer of the file's length (plus one NUL byte)
// is allocated with malloc (free it with std::free); otherwise the file must fit in
// `capacity` bytes. Returns the buffer and stores the length in *size_out; null when the file
// cannot be read or does not fit (*size_out then holds the file's length, or 0, and *error,
// when given, says why).
void* ReadWholeFile(const char* path, void* buffer, size_t capacity, size_t* size_out,
                    ReadFileError* error = nullptr);

// Splits `path` into drive, folder, name and extension and builds a new path into `out`
// (capacity `cap`, cut at a character boundary); each part given (not null) replaces the
// path's own. A folder gets a trailing '\' and an extension a leading '.' when missing.
void ComposePath(char* out, size_t cap, const char* path, const char* drive, const char* folder,
                 const char* name, const char* extension);

// The script's random numbers: 0..32767 from a seed that starts at 1 in every run.
int Random();
void SetRandomSeed(uint32_t seed);
uint32_t RandomSeed();
