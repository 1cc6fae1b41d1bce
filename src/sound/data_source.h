// Byte sources for the sound streams: a file on disk, or one stored entry of a pack file read
// through the archive's shared file with a position of the source's own (other readers of the
// same file move its position between two reads of a stream).
#pragma once

#include <cstdint>
#include <memory>

#include "resource/ref_counted.h"

class Archive;
namespace platform {
class File;
}

class DataSource : public RefCounted {
 public:
  virtual int32_t Query() { return 1; }
  // Opens the named file or entry (closing what was open). 1 or 0.
  virtual int32_t Open(const char* name) = 0;
  virtual int32_t Close() = 0;
  // Reads up to n bytes at the position; returns the count really read (0 at the end or on
  // an error).
  virtual uint32_t Read(void* buffer, uint32_t n) = 0;
  // Origin 0 from the start, 1 from the position, 2 from the end. The position stays inside
  // 0..size. Returns the new position (other origins: no change).
  virtual uint32_t Seek(int64_t offset, int32_t origin) = 0;
  virtual uint32_t Tell() = 0;
  virtual uint64_t GetSize() = 0;
};

class FileSource : public DataSource {
 public:
  ~FileSource() override;
  int32_t Open(const char* path) override;
  int32_t Close() override;
  uint32_t Read(void* buffer, uint32_t n) override;
  uint32_t Seek(int64_t offset, int32_t origin) override;
  uint32_t Tell() override;
  uint64_t GetSize() override { return size_; }

 private:
  std::unique_ptr<platform::File> file_;
  uint64_t size_ = 0;
};

class ArchiveSource : public DataSource {
 public:
  // `reader` is used as it is for a pack file (not counted: it must outlive the source); for
  // a folder reader a private folder reader on the same folder is made and owned.
  explicit ArchiveSource(Archive* reader);
  ~ArchiveSource() override;
  // Only stored entries can be streamed: a packed entry is refused.
  int32_t Open(const char* name) override;
  int32_t Close() override;
  uint32_t Read(void* buffer, uint32_t n) override;
  uint32_t Seek(int64_t offset, int32_t origin) override;  // returns the offset in the file
  uint32_t Tell() override;
  uint64_t GetSize() override { return size_; }

 private:
  Archive* reader_ = nullptr;
  platform::File* handle_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // absolute offset in the pack file
  uint64_t start_ = 0;     // absolute offset of the entry's first byte
  bool open_ = false;
  bool owns_reader_ = false;
};

// New sources, count 1.
DataSource* NewFileSource();
DataSource* NewArchiveSource(Archive* reader);
