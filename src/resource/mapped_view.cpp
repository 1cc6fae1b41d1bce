/*
 * Maps one window at a time onto a file the caller owns. A file is attached first, then ranges are
 * mapped; each new mapping drops the one before, so earlier pointers die with it. The file size is
 * read again on every mapping, since the file may have changed meanwhile.
 */
#include "resource/mapped_view.h"

#include <algorithm>

#include "platform/paths.h"

namespace {
constexpr size_t kZeroBlockSize = 32768;
const uint8_t zero_block[kZeroBlockSize] = {};
}  // namespace

bool GrowFileWithZeros(platform::File* file, uint64_t count) {
  if (!file) return count == 0;
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, kZeroBlockSize));
    size_t written = file->Write(zero_block, n);
    if (written == 0) return false;
    // A short write is not an error; the loop goes on with the rest.
    count -= written;
  }
  return true;
}

void MappedView::Init() {
  view_.Unmap();
  file_ = nullptr;
  file_size_ = 0;
  writable_ = false;
  grow_ = &GrowFileWithZeros;
}

int32_t MappedView::Open(platform::File* file, int32_t mode) {
  view_.Unmap();
  // Detached before the checks, so a refused call does not leave the former file attached.
  file_ = nullptr;
  file_size_ = 0;
  if (!file || (mode != 0 && mode != 1)) return 0;
  if (mode == 1 && !file->writable()) return 0;
  file_ = file;
  writable_ = mode == 1;
  file_size_ = file->Size();
  return 1;
}

uint8_t* MappedView::Map(uint64_t offset, size_t length) {
  view_.Unmap();
  if (!file_) return nullptr;
  // Refuses a range whose end would wrap around and pass the size checks as a small number.
  if (offset > UINT64_MAX - length) return nullptr;
  uint64_t end = offset + length;
  if (writable_) {
    file_size_ = file_->Size();
    if (end > file_size_) {
      // The callback writes at the current position, hence the seek to the end first. Truncate
      // then sets the exact size, whatever the callback wrote.
      if (!grow_ || !file_->Seek(file_size_) || !grow_(file_, end - file_size_)) return nullptr;
      if (!file_->Truncate(end)) return nullptr;
      file_size_ = file_->Size();
    }
    return view_.MapWrite(*file_, offset, length);
  }
  file_size_ = file_->Size();
  if (end > file_size_) return nullptr;
  return const_cast<uint8_t*>(view_.MapRead(*file_, offset, length));
}

int32_t MappedView::Unmap() {
  view_.Unmap();
  return 1;
}
