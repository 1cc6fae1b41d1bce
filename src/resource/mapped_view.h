// A window onto an open file: read-only for the packed bytes of an entry, or read-write with
// the file grown with zero bytes on demand for the output of an extraction. A read-only range
// that reaches past the end of the file is refused (null), never mapped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_view.h"

namespace platform {
class File;
}

// Appends `count` zero bytes at the file's current position, at most 32768 bytes per write,
// from one shared zero block. A write that fails or writes nothing ends it; returns whether
// all were written.
bool GrowFileWithZeros(platform::File* file, uint64_t count);

class MappedView {
 public:
  using GrowCallback = bool (*)(platform::File* file, uint64_t count);

  MappedView() { Init(); }
  ~MappedView() { Unmap(); }
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Clears the view and the attached file and sets the grow callback.
  void Init();
  // Attaches a file (owned by the caller): mode 0 read-only, 1 read-write (the file must be
  // writable). Any other mode, or a read-write mode on a read-only file: 0, nothing attached.
  int32_t Open(platform::File* file, int32_t mode);
  // Pointer to the byte at `offset`, `length` bytes long, or null. Read-write views grow the
  // file with zeros to offset + length first; read-only views refuse a range past the end.
  uint8_t* Map(uint64_t offset, size_t length);
  // Writes a read-write view back. True when nothing is pending.
  bool Flush() { return view_.Flush(); }
  // Unmaps the view. Returns 1.
  int32_t Unmap();

  uint64_t file_size() const { return file_size_; }
  bool writable() const { return writable_; }
  void set_grow_callback(GrowCallback callback) { grow_ = callback; }

 private:
  platform::FileView view_;
  platform::File* file_ = nullptr;
  uint64_t file_size_ = 0;
  bool writable_ = false;
  GrowCallback grow_ = nullptr;
};
