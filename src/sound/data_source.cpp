#include "sound/data_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/paths.h"
#include "resource/archive.h"

namespace {

// The new position for an origin, kept inside 0..size; false for an unknown origin.
bool NewPosition(int64_t current, int64_t size, int64_t offset, int32_t origin, int64_t* out) {
  int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = current;
      break;
    case 2:
      base = size;
      break;
    default:
      return false;
  }
  int64_t p = base + offset;
  *out = std::clamp<int64_t>(p, 0, size);
  return true;
}

}  // namespace

// ---- FileSource ----

FileSource::~FileSource() {
  Close();
}

int32_t FileSource::Open(const char* path) {
  Close();
  if (!path || !*path) return 0;
  file_ = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file_) return 0;
  size_ = file_->Size();
  if (size_ > 0xFFFFFFFFull) {  // the engine's sound files stay below 4 GiB
    Close();
    return 0;
  }
  return 1;
}

int32_t FileSource::Close() {
  file_.reset();
  size_ = 0;
  return 1;
}

uint32_t FileSource::Read(void* buffer, uint32_t n) {
  if (!file_ || !buffer || n == 0) return 0;
  return static_cast<uint32_t>(file_->Read(buffer, n));
}

uint32_t FileSource::Seek(int64_t offset, int32_t origin) {
  if (!file_) return 0;
  int64_t p;
  if (NewPosition(static_cast<int64_t>(file_->Tell()), static_cast<int64_t>(size_), offset, origin,
                  &p))
    file_->Seek(static_cast<uint64_t>(p));
  return static_cast<uint32_t>(file_->Tell());
}

uint32_t FileSource::Tell() {
  return file_ ? static_cast<uint32_t>(file_->Tell()) : 0;
}

// ---- ArchiveSource ----

ArchiveSource::ArchiveSource(Archive* reader) {
  uint32_t count = 0;
  if (reader && GetArchiveTable(reader, &count)) {
    reader_ = reader;
  } else if (reader) {
    reader_ = OpenFolderArchive(GetArchiveFolder(reader));
    owns_reader_ = true;
  }
}

ArchiveSource::~ArchiveSource() {
  Close();
  if (owns_reader_) CloseArchive(reader_);
}

int32_t ArchiveSource::Open(const char* name) {
  Close();
  if (!reader_ || !name || !*name) return 0;
  uint32_t size = GetArchiveFileSize(reader_, name);
  if (size == 0) return 0;
  // Only stored entries can be read as a byte stream; a packed one would need unpacking
  // whole.
  if (GetArchiveUnpackedSize(reader_) != 0) {
    CloseArchiveFile(reader_);
    return 0;
  }
  handle_ = GetArchiveHandle(reader_);
  if (!handle_) {
    CloseArchiveFile(reader_);
    return 0;
  }
  size_ = size;
  start_ = position_ = GetArchivePosition(reader_);
  open_ = true;
  return 1;
}

int32_t ArchiveSource::Close() {
  if (open_) {
    CloseArchiveFile(reader_);
    open_ = false;
  }
  handle_ = nullptr;
  size_ = 0;
  return 1;
}

uint32_t ArchiveSource::Read(void* buffer, uint32_t n) {
  if (!open_ || !buffer || n == 0) return 0;
  // The file is shared with the reader and every other stream: set its position first.
  if (position_ - start_ >= size_) return 0;
  uint64_t left = start_ + size_ - position_;
  uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(n, left));
  // The bytes are read at the source's own position straight from the file, without moving
  // the file's shared position and without going through the reader's current entry, which
  // another stream's open or the main thread may have changed in between.
  uint32_t got = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (got < want) {
    ssize_t r = ::pread(handle_->fd(), out + got, want - got, static_cast<off_t>(position_ + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<uint32_t>(r);
  }
  position_ += got;
  return got;
}

uint32_t ArchiveSource::Seek(int64_t offset, int32_t origin) {
  if (!open_) return 0;
  int64_t p;
  if (NewPosition(static_cast<int64_t>(position_ - start_), static_cast<int64_t>(size_), offset,
                  origin, &p))
    position_ = start_ + static_cast<uint64_t>(p);
  return static_cast<uint32_t>(position_);
}

uint32_t ArchiveSource::Tell() {
  return open_ ? static_cast<uint32_t>(position_ - start_) : 0;
}

DataSource* NewFileSource() {
  return new FileSource();
}
DataSource* NewArchiveSource(Archive* reader) {
  return new ArchiveSource(reader);
}
