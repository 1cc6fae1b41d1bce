// Mapped views of open files. Every range is checked against the file's real size before it
// is mapped: a touch past the end of a mapping would be SIGBUS here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class File;

class FileView {
 public:
  FileView() = default;
  ~FileView() { Unmap(); }
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Maps `length` bytes from `offset` of the file, read-only or read-write (the file must have
  // been opened writable). Fails (null) when offset + length exceeds the file's size or the
  // mapping cannot be made. A length of 0 gives a valid pointer to no bytes.
  const uint8_t* MapRead(const File& file, uint64_t offset, size_t length);
  uint8_t* MapWrite(File& file, uint64_t offset, size_t length);
  // Writes a read-write view back to the file (msync). True when there is nothing to do.
  bool Flush();
  void Unmap();

  uint8_t* data() const { return data_; }
  size_t size() const { return length_; }
  bool mapped() const { return data_ != nullptr; }

  // The system's allocation granularity (the page size).
  static size_t Granularity();

 private:
  uint8_t* Map(const File& file, uint64_t offset, size_t length, bool write);

  void* base_ = nullptr;  // what mmap returned
  size_t base_length_ = 0;
  uint8_t* data_ = nullptr;
  size_t length_ = 0;
  bool writable_ = false;
};

}  // namespace platform
