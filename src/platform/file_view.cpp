/*
 * Maps a byte range of an open file into memory and owns that mapping until Unmap. Both public map
 * calls go through Map, which drops the previous view first, so pointers from an earlier call die
 * even when the new one fails. Flush only has work for a writable mapping.
 */
#include "platform/file_view.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/paths.h"

namespace platform {

namespace {
uint8_t empty_view_byte = 0;
}

size_t FileView::Granularity() {
  long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

const uint8_t* FileView::MapRead(const File& file, uint64_t offset, size_t length) {
  return Map(file, offset, length, false);
}

uint8_t* FileView::MapWrite(File& file, uint64_t offset, size_t length) {
  if (!file.writable()) {
    Unmap();
    return nullptr;
  }
  return Map(file, offset, length, true);
}

uint8_t* FileView::Map(const File& file, uint64_t offset, size_t length, bool write) {
  Unmap();
  uint64_t size = file.Size();
  // Subtracting after the first test avoids the overflow that offset + length could have.
  if (offset > size || length > size - offset) return nullptr;
  if (length == 0) {
    data_ = &empty_view_byte;
    return data_;
  }
  uint64_t g = Granularity();
  // mmap needs a page-aligned offset: with 4096-byte pages, offset 5000 and length 100 map 1004
  // bytes from 4096, and data_ points 904 bytes in.
  uint64_t start = offset - offset % g;
  size_t span = static_cast<size_t>(offset - start) + length;
  void* p = ::mmap(nullptr, span, write ? (PROT_READ | PROT_WRITE) : PROT_READ, MAP_SHARED,
                   file.fd(), static_cast<off_t>(start));
  if (p == MAP_FAILED) return nullptr;
  base_ = p;
  base_length_ = span;
  data_ = static_cast<uint8_t*>(p) + (offset - start);
  length_ = length;
  writable_ = write;
  return data_;
}

bool FileView::Flush() {
  if (!base_ || !writable_) return true;
  return ::msync(base_, base_length_, MS_SYNC) == 0;
}

void FileView::Unmap() {
  if (base_) ::munmap(base_, base_length_);
  base_ = nullptr;
  base_length_ = 0;
  data_ = nullptr;
  length_ = 0;
  writable_ = false;
}

}  // namespace platform
