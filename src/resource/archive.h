// Archive readers: one interface over the pack files of versions 3 to 6 and over a plain
// folder. Outside code uses only the free functions at the end of this header:
//
//   Archive* a = OpenArchive("script.saf");            // or OpenFolderArchive("script/data")
//   uint32_t size = 0;
//   uint8_t* data = LoadArchiveFile(a, "bgm/BGM01.OGG", &size);   // throws "File not found"
//   ...
//   FreeArchiveBuffer(data);
//   CloseArchive(a);
//
// Names are CP932, '/' or '\' separated, compared without regard to case. Every count, child
// range, name offset, sector and size read from a pack file is checked before use: a damaged
// table fails ArchiveOpen with an error, a damaged entry is "not found", a damaged packed
// stream is an inflate error.
//
// Reading one stored entry as a byte stream (the pack-file byte source of the sound streams):
//   uint32_t size = GetArchiveFileSize(a, name);      // selects the entry; 0 = absent or empty
//   platform::File* file = GetArchiveHandle(a);        // the shared pack file (or folder file)
//   uint32_t start = GetArchivePosition(a);            // the entry's first byte
//   ... for every read: file->Seek(start + offset); ReadArchiveFile(a, buffer, n);
//   CloseArchiveFile(a);
// with n never past start + size. GetArchiveUnpackedSize tells a packed entry (not streamable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resource/ref_counted.h"

namespace platform {
class File;
}

// One record of an entry table in a form that does not depend on the version (for tools and
// tests; the readers work on the records themselves).
struct ArchiveEntryInfo {
  std::string name;  // CP932; blanks removed, a directory's flag bit cleared
  bool is_directory = false;
  uint32_t first = 0;     // file: first sector; directory: index of the first child
  uint32_t size = 0;      // stored size (directories: as stored)
  uint32_t unpacked = 0;  // file: unpacked size, 0 = stored; directory: number of children
};

// The reader interface. The defaults are the flat reader with 24-byte records whose packed
// entries are LZSS data; no pack version selects it.
class Archive : public RefCounted {
 public:
  Archive();
  ~Archive() override;

  virtual int32_t Query(int32_t a, int32_t b);
  // Flat readers keep the caller's table (N records of 24 bytes); tree readers ignore it.
  virtual void SetEntryTable(std::vector<uint8_t> table);
  // Opens the pack file and reads its table. Throws ExceptionHandle (source "archive"):
  // "ArchiveOpen: File not found '%s'." or "ArchiveOpen: Broken archive '%s'.". Returns 1.
  virtual int32_t ArchiveOpen(const char* path);
  // Closes the file and frees the table.
  virtual void Close();
  // Byte position of the file (0 when none).
  virtual uint32_t Tell();
  virtual platform::File* GetHandle();
  virtual void Reserved();
  // Index of the entry named by `name` (a path for tree readers), or -1.
  virtual int32_t Find(const char* name);
  // Makes the entry current and moves the file to its first byte. 1 found, 0 not found (a
  // damaged entry, whose data lies past the end of the file, is not found either).
  virtual int32_t Select(const char* name);
  virtual void CloseFile();
  // Stored size of the current entry (0 when none).
  virtual uint32_t GetSize();
  // Unpacked size of the current entry (0 = stored, or none).
  virtual uint32_t GetUnpackedSize();
  // Unpacks the current entry into `buffer` of `capacity` bytes (nothing without a current
  // entry). Throws "<class>::ReadDecode: inflate error '%s'." when the stream is damaged,
  // does not end, or does not give exactly the unpacked size, and when `capacity` is less
  // than the unpacked size.
  virtual void ReadDecode(void* buffer, size_t capacity);
  // Reads up to n bytes at the file's current position; returns the count read.
  virtual uint32_t Read(void* buffer, uint32_t n);
  // Finds the name and ReadEntry's it; not found: *out_size = 0 and null.
  virtual uint8_t* ReadNamed(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t n,
                             uint32_t* out_size);
  // Reads n raw bytes (0: the stored size) from the entry's first byte into `buffer` (of
  // `capacity` bytes), or into a new buffer (FreeArchiveBuffer) when `buffer` is null. Null
  // when the entry is damaged, the bytes cannot all be read, or they do not fit.
  virtual uint8_t* ReadEntry(int32_t entry, uint8_t* buffer, uint32_t capacity, uint32_t n,
                             uint32_t* out_size);
  // Moves in 2048-byte sectors: whence 0 from the entry's first sector, 1 from the current
  // position. Returns the new position in sectors from the entry's first sector.
  virtual uint32_t Seek(uint32_t sectors, int32_t whence);
  virtual int32_t IsReady();
  // The (unscrambled) entry table and N; null and 0 for a folder.
  virtual const uint8_t* GetTable(uint32_t* out_count);
  // The current entry's record, or null.
  virtual const uint8_t* GetCurrentEntry();
  // Writes the named entry to `output_path` (replaced when it exists). 0 done, 1 not found,
  // 2 output not creatable, 3 damaged data (the output is removed). The current entry and
  // the file position are kept.
  virtual int32_t Extract(const char* name, const char* output_path);

  // Beyond the design's slots: the folder of a folder reader (null for a pack file), the
  // version word of a pack file (0 for a folder), and the records in a common form.
  virtual const char* GetFolder() const;
  virtual uint16_t GetVersion() const;
  virtual bool IsTree() const;
  virtual bool DescribeEntry(uint32_t index, ArchiveEntryInfo* info) const;

 protected:
  // Record layout: size of a record and of its name field (the three 32-bit fields follow).
  virtual size_t RecordSize() const { return 24; }
  virtual size_t NameFieldSize() const { return 12; }
  uint32_t Field(uint32_t index, int field) const;  // 0 first, 1 stored size, 2 unpacked size
  // Whether the entry's data lies inside the file and its unpacked size is one a zlib stream
  // of its stored size can produce.
  bool EntryDataValid(uint32_t index) const;
  // The unpacking of a packed entry: `src` of `src_size` bytes into `dst` of `dst_size`.
  // Returns null on success or zlib's message (or "???") on failure.
  virtual const char* Decode(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size);
  virtual const char* ClassName() const { return "Archive"; }
  // Reads the header and the table; shared by every pack reader.
  void OpenPack(const char* path, size_t record_size, bool has_pool);
  int32_t FindFlat(const char* name) const;

  uint32_t entry_count_ = 0;
  std::vector<uint8_t> table_;
  bool has_table_ = false;
  int32_t current_ = -1;
  std::unique_ptr<platform::File> file_;
  uint64_t file_size_ = 0;
  uint16_t version_ = 0;
  std::vector<uint8_t> pool_;  // version 6 only
};

// Version 0x03xx: flat, 24-byte records, zlib.
class Archive3 : public Archive {
 public:
  int32_t ArchiveOpen(const char* path) override;

 protected:
  const char* Decode(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size) override;
  const char* ClassName() const override { return "Archive3"; }
};

// Version 0x04xx: a tree of 24-byte records with 12-character names.
class Archive4 : public Archive3 {
 public:
  void SetEntryTable(std::vector<uint8_t> table) override;
  int32_t ArchiveOpen(const char* path) override;
  int32_t Find(const char* name) override;
  bool IsTree() const override { return true; }
  bool DescribeEntry(uint32_t index, ArchiveEntryInfo* info) const override;

 protected:
  // Whether the child `index` has the name `component` (CP932, case-insensitive).
  virtual bool ChildMatches(uint32_t index, const std::string& component, bool directory) const;
  // Directory flag as the records of this version carry it.
  virtual bool IsDirectoryRecord(uint32_t index) const;
};

// Version 0x05xx: as version 4 with 32-byte records and 20-character names.
class Archive5 : public Archive4 {
 public:
  int32_t ArchiveOpen(const char* path) override;

 protected:
  size_t RecordSize() const override { return 32; }
  size_t NameFieldSize() const override { return 20; }
  const char* ClassName() const override { return "Archive5"; }
};

// Version 0x06xx: 16-byte records and a pool of NUL-terminated names.
class Archive6 : public Archive4 {
 public:
  int32_t ArchiveOpen(const char* path) override;
  void Close() override;
  bool DescribeEntry(uint32_t index, ArchiveEntryInfo* info) const override;

 protected:
  size_t RecordSize() const override { return 16; }
  size_t NameFieldSize() const override { return 4; }
  const char* ClassName() const override { return "Archive6"; }
  bool ChildMatches(uint32_t index, const std::string& component, bool directory) const override;
  bool IsDirectoryRecord(uint32_t index) const override;
};

// A plain folder behind the same interface. Names are joined to the folder as "%s/%s" (at
// most 135 characters; longer is not found), looked up without regard to case; absolute
// names and ".." components are refused.
class FolderArchive : public Archive {
 public:
  FolderArchive();
  ~FolderArchive() override;
  void SetEntryTable(std::vector<uint8_t> table) override;
  int32_t ArchiveOpen(const char* path) override;
  void Close() override;
  uint32_t Tell() override;
  platform::File* GetHandle() override;
  int32_t Find(const char* name) override;
  int32_t Select(const char* name) override;
  void CloseFile() override;
  uint32_t GetSize() override;
  uint32_t GetUnpackedSize() override;
  void ReadDecode(void* buffer, size_t capacity) override;
  uint32_t Read(void* buffer, uint32_t n) override;
  uint8_t* ReadNamed(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t n,
                     uint32_t* out_size) override;
  uint8_t* ReadEntry(int32_t entry, uint8_t* buffer, uint32_t capacity, uint32_t n,
                     uint32_t* out_size) override;
  uint32_t Seek(uint32_t sectors, int32_t whence) override;
  const uint8_t* GetTable(uint32_t* out_count) override;
  const uint8_t* GetCurrentEntry() override;
  int32_t Extract(const char* name, const char* output_path) override;
  const char* GetFolder() const override;
  uint16_t GetVersion() const override { return 0; }
  bool IsTree() const override { return false; }
  bool DescribeEntry(uint32_t, ArchiveEntryInfo*) const override { return false; }

  // Longest "%s/%s" of folder and name that a select or extract accepts.
  static constexpr size_t kMaxPath = 135;

 private:
  // The on-disk path of folder "/" name, or empty when refused or too long.
  std::string JoinedPath(const char* name) const;

  std::string folder_;
  bool has_folder_ = false;
  std::unique_ptr<platform::File> current_file_;
};

// ---- Free functions: the entry points of every other subsystem ----

// The version factory: null when the file cannot be read or its version is not 3 to 6.
// A file of a known version whose table is damaged throws the ArchiveOpen error.
Archive* OpenArchive(const char* path);
// A folder reader, opened on `path` when it is not null. Never fails.
Archive* OpenFolderArchive(const char* path);
// Close then Release; null gives 0.
int32_t CloseArchive(Archive* reader);

// Loads a whole entry (unpacked when packed). `buffer` null: a new buffer of the entry's size
// (FreeArchiveBuffer); otherwise `buffer_size` bytes are available there. Throws
// ExceptionHandle (source "archive") "File not found '%s'." when the name is absent or
// empty, and an error when the entry cannot be read whole or does not fit.
uint8_t* LoadArchiveFile(Archive* reader, const char* name, uint8_t* buffer, uint32_t buffer_size,
                         uint32_t* out_size);
inline uint8_t* LoadArchiveFile(Archive* reader, const char* name, uint32_t* out_size) {
  return LoadArchiveFile(reader, name, nullptr, 0, out_size);
}
// The same with a NUL after the data: size + 1 bytes, *out_size = size + 1.
char* LoadArchiveText(Archive* reader, const char* name, char* buffer, uint32_t buffer_size,
                      uint32_t* out_size);
inline char* LoadArchiveText(Archive* reader, const char* name, uint32_t* out_size) {
  return LoadArchiveText(reader, name, nullptr, 0, out_size);
}
// LoadArchiveFile into a vector (same errors).
std::vector<uint8_t> LoadArchiveBytes(Archive* reader, const char* name);
// Frees a buffer that LoadArchiveFile, LoadArchiveText or ReadEntry allocated.
void FreeArchiveBuffer(void* buffer);

// 1 when the name exists (the file is closed again), else 0.
int32_t ArchiveFileExists(Archive* reader, const char* name);
// Whether the name exists; copies it to `out_name` (of `out_size` bytes, cut at a character
// boundary) when it exists, and always when it holds a separator. `out_name` may be `name`.
int32_t FindArchiveFile(Archive* reader, const char* name, char* out_name, size_t out_size);
// Selects the name: 0 when absent, else the unpacked size or, for a stored entry, the stored
// size. The entry stays selected.
uint32_t GetArchiveFileSize(Archive* reader, const char* name);
// Unpacked size of the current entry (0 for a stored entry or a folder file).
uint32_t GetArchiveUnpackedSize(Archive* reader);
// Packed current entry: unpacks it whole when it fits in n bytes (else nothing, 0); stored:
// reads up to n bytes at the file's position. Returns the count of bytes placed.
uint32_t ReadArchiveFile(Archive* reader, void* buffer, uint32_t n);
// Non-null (with the count) means a pack file.
const uint8_t* GetArchiveTable(Archive* reader, uint32_t* out_count);
// Null for a pack file, else the folder path.
const char* GetArchiveFolder(Archive* reader);
platform::File* GetArchiveHandle(Archive* reader);
uint32_t GetArchivePosition(Archive* reader);
void CloseArchiveFile(Archive* reader);
