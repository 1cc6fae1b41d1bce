/*
 * Reads named entries out of pack files, or out of a plain folder, behind one virtual interface.
 * OpenArchive reads the version word and picks the reader; OpenPack then loads and checks the
 * record table that lookups run on. Select turns a name into a current entry and places the file
 * at its first byte, and the size, read and unpack calls that follow work from that state. Entries
 * of a pack share one file handle and its position, while the folder reader opens a file per
 * selection. The Load functions wrap select, read or unpack, and close.
 */
#include "resource/archive.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "core/error.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/lzss.h"
#include "resource/mapped_view.h"
#include "resource/pack_format.h"

namespace {

constexpr const char* kSource = "archive";

// Case-insensitive equality of `n` bytes: ASCII letters are folded, the trail byte of a
// double-byte character is compared exactly.
bool EqualNoCaseCp932(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t ca = a[i];
    uint8_t cb = b[i];
    // Testing only `a` for a lead byte is enough: if just `b` holds one, the plain comparison
    // below already differs. Trail bytes can have the values of ASCII letters, so folding them
    // would make two different characters equal.
    if (platform::IsLeadByte(ca)) {
      if (ca != cb) return false;
      // A name cut to the field width can end in a lead byte; there is no trail byte left to
      // compare, and the equal lead byte decides.
      if (i + 1 < n) {
        ++i;
        if (a[i] != b[i]) return false;
      }
      continue;
    }
    if (ca >= 'a' && ca <= 'z') ca = static_cast<uint8_t>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<uint8_t>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return true;
}

// The name blank-padded (or cut) to `width` bytes.
std::string PadName(std::string_view name, size_t width) {
  std::string out(name.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string TrimBlanks(const uint8_t* field, size_t width) {
  // Trailing blanks go first, then the text is cut at the first NUL, so both blank-padded and
  // NUL-padded fields come out clean: "AB", NUL, blanks gives "AB".
  size_t n = width;
  while (n > 0 && field[n - 1] == ' ') --n;
  std::string out(reinterpret_cast<const char*>(field), n);
  size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

// Removes an output file that an extraction created.
void RemoveHostFile(const platform::File* file) {
  if (file) std::remove(file->host_path().c_str());
}

}  // namespace

// ---- Archive: the flat reader with LZSS entries ----

Archive::Archive() = default;
Archive::~Archive() = default;

int32_t Archive::Query(int32_t, int32_t) {
  return 1;
}

// Does not set has_table_, so lookups still answer -1 until OpenPack has loaded a table over this
// one.
void Archive::SetEntryTable(std::vector<uint8_t> table) {
  table_ = std::move(table);
}

void Archive::OpenPack(const char* path, size_t record_size, bool has_pool) {
  const char* shown = path ? path : "";
  file_ = path ? platform::File::Open(path, platform::File::Mode::kRead) : nullptr;
  if (!file_) ThrowError(kSource, __LINE__, 0, "ArchiveOpen: File not found '%s'.", shown);
  // Puts the reader back into a state without file or table before throwing, so that a caught
  // error leaves nothing half loaded. The line is passed in so that the error carries the check
  // that failed, not this lambda.
  auto broken = [&](int line) {
    file_.reset();
    table_.clear();
    pool_.clear();
    has_table_ = false;
    entry_count_ = 0;
    ThrowError(kSource, line, 0, "ArchiveOpen: Broken archive '%s'.", shown);
  };
  file_size_ = file_->Size();
  uint8_t header[8];
  // The header is a 16-bit version and a 16-bit entry count; packs with a name pool add its 32-bit
  // size.
  size_t header_size = has_pool ? 8 : 4;
  if (!file_->ReadExact(header, header_size)) broken(__LINE__);
  version_ = pack::Le16(header);
  entry_count_ = pack::Le16(header + 2);
  uint32_t pool_size = has_pool ? pack::Le32(header + 4) : 0;
  // The table and the pool must lie inside the file before anything is allocated.
  uint64_t table_bytes = static_cast<uint64_t>(entry_count_) * record_size;
  // The sum is 64-bit, so a huge pool size cannot wrap round and pass. For 1000 records of 24
  // bytes without a pool, the file must have at least 4 + 24000 bytes.
  if (header_size + table_bytes + pool_size > file_size_) broken(__LINE__);
  table_.resize(static_cast<size_t>(table_bytes));
  if (!file_->ReadExact(table_.data(), table_.size())) broken(__LINE__);
  pool_.assign(pool_size, 0);
  if (has_pool && !file_->ReadExact(pool_.data(), pool_.size())) broken(__LINE__);
  // Must come before the offset checks below, which read the table and the pool in plain form.
  if (pack::IsScrambled(version_)) {
    pack::ScrambleTable(table_.data(), table_.size(), record_size);
    pack::ScramblePool(pool_.data(), pool_.size());
  }
  if (has_pool && entry_count_ > 0) {
    // Every name must start inside the pool, and the pool must end with a NUL so that every
    // name ends inside it.
    if (pool_.empty() || pool_.back() != 0) broken(__LINE__);
    for (uint32_t i = 0; i < entry_count_; ++i) {
      // The name offset shares its word with the directory flag, which has to be masked off before
      // the range check.
      uint32_t offset = pack::Le32(&table_[i * record_size]) & ~pack::kDirectoryBit;
      if (offset >= pool_size) broken(__LINE__);
    }
  }
  // Set only once every check has passed; the lookup and describe methods take this flag as proof
  // that table and pool can be indexed.
  has_table_ = true;
  current_ = -1;
}

int32_t Archive::ArchiveOpen(const char* path) {
  OpenPack(path, 24, false);
  // The version is known only after OpenPack has read the header, so a pack of another format is
  // loaded first and then closed again. `path` is not null here, since OpenPack throws for null.
  if (pack::FormatOf(version_) != 3) {
    Close();
    ThrowError(kSource, __LINE__, 0, "ArchiveOpen: Broken archive '%s'.", path);
  }
  return 1;
}

void Archive::Close() {
  file_.reset();
  table_.clear();
  table_.shrink_to_fit();
  pool_.clear();
  pool_.shrink_to_fit();
  has_table_ = false;
  entry_count_ = 0;
  current_ = -1;
  file_size_ = 0;
}

uint32_t Archive::Tell() {
  return file_ ? static_cast<uint32_t>(file_->Tell()) : 0;
}

platform::File* Archive::GetHandle() {
  return file_.get();
}

void Archive::Reserved() {}

// Does no range check: the caller must ensure index < entry_count_. With 24-byte records, field 1
// of record 2 is at byte 2 * 24 + 12 + 4 = 64; with the 16-byte records of version 6 it is at 2 *
// 16 + 4 + 4 = 40.
uint32_t Archive::Field(uint32_t index, int field) const {
  return pack::Le32(&table_[index * RecordSize() + NameFieldSize() + 4 * field]);
}

bool Archive::EntryDataValid(uint32_t index) const {
  if (!has_table_ || index >= entry_count_) return false;
  uint64_t first = Field(index, 0);
  uint64_t stored = Field(index, 1);
  uint64_t unpacked = Field(index, 2);
  if (first >= pack::kMaxSector) return false;
  // Computed in 64 bits. An entry at sector 10 with 3000 stored bytes ends at 10 * 2048 + 3000 =
  // 23480, which the file must reach.
  if (first * pack::kSectorSize + stored > file_size_) return false;
  // Bounds the output size by the stored size, so that a damaged record cannot make a few bytes
  // ask for a huge buffer. A stored entry has 0 here and passes.
  if (unpacked > stored * pack::kMaxInflateRatio + pack::kInflateSlack) return false;
  return true;
}

int32_t Archive::FindFlat(const char* name) const {
  if (!has_table_ || !name) return -1;
  std::string_view n(name);
  // A flat pack has no directories, so a name with a separator cannot be in it.
  if (platform::FindSeparatorCp932(n) != std::string_view::npos) return -1;
  std::string padded = PadName(n, 12);
  const auto* key = reinterpret_cast<const uint8_t*>(padded.data());
  // A linear scan in table order: of two records with the same name the first one wins.
  for (uint32_t i = 0; i < entry_count_; ++i) {
    if (EqualNoCaseCp932(&table_[i * 24], key, 12)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t Archive::Find(const char* name) {
  return FindFlat(name);
}

int32_t Archive::Select(const char* name) {
  int32_t index = Find(name);
  if (index >= 0 && !EntryDataValid(static_cast<uint32_t>(index))) index = -1;
  // Assigned on failure too, so a failed Select drops the earlier selection and the size calls
  // then return 0.
  current_ = index;
  if (index < 0) return 0;
  file_->Seek(static_cast<uint64_t>(Field(index, 0)) * pack::kSectorSize);
  return 1;
}

// Nothing to close: entries are read through the pack's own file, which stays open until Close.
// The current entry also stays selected.
void Archive::CloseFile() {}

uint32_t Archive::GetSize() {
  return current_ >= 0 ? Field(current_, 1) : 0;
}

uint32_t Archive::GetUnpackedSize() {
  return current_ >= 0 ? Field(current_, 2) : 0;
}

const char* Archive::Decode(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size) {
  // Success is judged by the size alone: the decoder has to produce exactly dst_size bytes.
  return DecodeLzss(dst, dst_size, src, src_size) == dst_size ? nullptr : "???";
}

void Archive::ReadDecode(void* buffer, size_t capacity) {
  if (current_ < 0 || !file_) return;
  uint32_t stored = Field(current_, 1);
  uint32_t unpacked = Field(current_, 2);
  // The capacity may exceed the unpacked size; only `unpacked` bytes are handed to Decode as
  // output.
  if (!buffer || capacity < unpacked) {
    ThrowError(kSource, __LINE__, 0, "%s::ReadDecode: inflate error '%s'.", ClassName(),
               "buffer too small");
  }
  MappedView view;
  view.Open(file_.get(), 0);
  // Maps from the file's present position, not from the entry's first sector. It therefore relies
  // on Select having just placed the file; a Read, Seek or ReadEntry in between would hand Decode
  // the wrong bytes.
  const uint8_t* src = view.Map(file_->Tell(), stored);
  const char* error = src ? Decode(static_cast<uint8_t*>(buffer), unpacked, src, stored)
                          : "data past the end of the file";
  // Unmapped before the throw. The error text does not lie in the view, so it is still readable
  // afterwards.
  view.Unmap();
  if (error)
    ThrowError(kSource, __LINE__, 0, "%s::ReadDecode: inflate error '%s'.", ClassName(), error);
}

// Reads from the shared file position and does not stop at the end of the entry; the caller has to
// limit n to what is left of it.
uint32_t Archive::Read(void* buffer, uint32_t n) {
  if (!file_ || !buffer) return 0;
  return static_cast<uint32_t>(file_->Read(buffer, n));
}

uint8_t* Archive::ReadNamed(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t n,
                            uint32_t* out_size) {
  int32_t index = Find(name);
  if (index < 0) {
    if (out_size) *out_size = 0;
    return nullptr;
  }
  return ReadEntry(index, buffer, capacity, n, out_size);
}

// Works by index and leaves current_ alone, but moves the shared file position, so the current
// entry needs a new Select before it is read on.
uint8_t* Archive::ReadEntry(int32_t entry, uint8_t* buffer, uint32_t capacity, uint32_t n,
                            uint32_t* out_size) {
  // Cleared first, so every failure below reports 0 bytes.
  if (out_size) *out_size = 0;
  if (entry < 0 || !file_ || !EntryDataValid(static_cast<uint32_t>(entry))) return nullptr;
  uint32_t stored = Field(entry, 1);
  if (n == 0) n = stored;
  if (n > stored) return nullptr;
  if (buffer && n > capacity) return nullptr;
  // An entry of no bytes still gets a one-byte allocation, because a null result means failure.
  uint8_t* out = buffer ? buffer : new (std::nothrow) uint8_t[n ? n : 1];
  if (!out) return nullptr;
  if (!file_->Seek(static_cast<uint64_t>(Field(entry, 0)) * pack::kSectorSize) ||
      !file_->ReadExact(out, n)) {
    // Only a buffer allocated here is freed; the caller's buffer stays the caller's.
    if (!buffer) delete[] out;
    return nullptr;
  }
  if (out_size) *out_size = n;
  return out;
}

uint32_t Archive::Seek(uint32_t sectors, int32_t whence) {
  if (current_ < 0 || !file_) return 0;
  uint32_t first = Field(current_, 0);
  uint64_t position;
  if (whence == 0) {
    // Counted from the entry's first sector: with the entry at sector 10, sectors = 3 gives byte
    // 13 * 2048 = 26624, and the method returns 3.
    position = static_cast<uint64_t>((sectors + first) % pack::kMaxSector) * pack::kSectorSize;
  } else if (whence == 1) {
    // Relative moves keep the offset inside a sector, but the returned sector number drops it.
    // From byte 21000 in an entry at sector 10, one sector on is byte 23048, which is in sector
    // 11, so 1 is returned.
    position =
        file_->Tell() + static_cast<uint64_t>(sectors % pack::kMaxSector) * pack::kSectorSize;
  } else {
    return 0;
  }
  file_->Seek(position);
  return static_cast<uint32_t>(position / pack::kSectorSize - first);
}

int32_t Archive::IsReady() {
  return 1;
}

// The pointer leads into the reader's own table and is good only until the reader is closed or
// opened again.
const uint8_t* Archive::GetTable(uint32_t* out_count) {
  if (out_count) *out_count = has_table_ ? entry_count_ : 0;
  if (!has_table_) return nullptr;
  // A pack without entries still answers with a table (non-null means a pack file).
  static const uint8_t empty_table = 0;
  return table_.empty() ? &empty_table : table_.data();
}

const uint8_t* Archive::GetCurrentEntry() {
  return current_ >= 0 ? &table_[current_ * RecordSize()] : nullptr;
}

int32_t Archive::Extract(const char* name, const char* output_path) {
  int32_t index = Find(name);
  if (index < 0 || !file_) return 1;
  if (!EntryDataValid(static_cast<uint32_t>(index))) return 3;
  if (!output_path) return 2;
  // Created only after the name and the entry have been checked, so an unknown or damaged entry
  // leaves an existing output file untouched.
  std::unique_ptr<platform::File> out =
      platform::File::Open(output_path, platform::File::Mode::kCreate);
  if (!out) return 2;
  // Saved and put back below, so that a caller streaming the current entry can go on from where it
  // was.
  uint64_t saved = file_->Tell();
  uint32_t stored = Field(index, 1);
  uint32_t unpacked = Field(index, 2);
  // An unpacked size of 0 marks an entry stored as it is, whose output is as long as its stored
  // bytes.
  uint32_t out_size = unpacked ? unpacked : stored;
  int32_t result = 0;
  {
    // The views live in a scope of their own so that they are gone before a failed output is
    // removed, and before the files they were opened on are closed.
    MappedView in_view;
    MappedView out_view;
    in_view.Open(file_.get(), 0);
    out_view.Open(out.get(), 1);
    const uint8_t* src =
        in_view.Map(static_cast<uint64_t>(Field(index, 0)) * pack::kSectorSize, stored);
    uint8_t* dst = out_view.Map(0, out_size);
    if (!src) {
      result = 3;
    } else if (!dst) {
      result = 2;
    } else if (unpacked) {
      if (Decode(dst, unpacked, src, stored)) result = 3;
    } else {
      std::memcpy(dst, src, stored);
    }
    if (result == 0 && !out_view.Flush()) result = 2;
  }
  file_->Seek(saved);
  if (result != 0) {
    RemoveHostFile(out.get());
  }
  return result;
}

const char* Archive::GetFolder() const {
  return nullptr;
}

uint16_t Archive::GetVersion() const {
  return version_;
}

bool Archive::IsTree() const {
  return false;
}

// Reports the fields as the record holds them, without the EntryDataValid check, so a damaged
// entry is described too.
bool Archive::DescribeEntry(uint32_t index, ArchiveEntryInfo* info) const {
  if (!has_table_ || index >= entry_count_ || !info) return false;
  info->name = TrimBlanks(&table_[index * RecordSize()], NameFieldSize());
  info->is_directory = false;
  info->first = Field(index, 0);
  info->size = Field(index, 1);
  info->unpacked = Field(index, 2);
  return true;
}

// ---- Archive3: zlib entries ----

int32_t Archive3::ArchiveOpen(const char* path) {
  return Archive::ArchiveOpen(path);
}

const char* Archive3::Decode(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return z.msg ? z.msg : "???";
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = static_cast<uInt>(src_size);
  z.next_out = dst;
  z.avail_out = static_cast<uInt>(dst_size);
  // One call is enough because the whole input and the whole output buffer are given at once; a
  // sound stream reaches Z_STREAM_END in it.
  int result = inflate(&z, Z_NO_FLUSH);
  // Success only when the stream ends and gives exactly the unpacked size.
  static thread_local char message[128];
  const char* error = nullptr;
  // For an expected size of 5000, a stream that ends after 4000 bytes "ends early", one that fills
  // all 5000 without ending is "longer than its size", and one that runs out of input with room
  // left is "truncated". A message from zlib itself takes precedence.
  if (result != Z_STREAM_END || z.total_out != dst_size) {
    // Copied into the thread's static buffer because `z` does not outlive this call. The returned
    // text holds until the next failed decode on the same thread.
    std::snprintf(message, sizeof message, "%s",
                  z.msg                    ? z.msg
                  : result == Z_STREAM_END ? "stream ends early"
                  : (result == Z_OK || result == Z_BUF_ERROR)
                      ? (z.avail_out == 0 ? "stream longer than its size" : "stream truncated")
                      : "???");
    error = message;
  }
  inflateEnd(&z);
  return error;
}

// ---- Archive4: the tree of 24-byte records ----

void Archive4::SetEntryTable(std::vector<uint8_t>) {}

// Does not go through the inherited ArchiveOpen, whose version check accepts only format 3.
int32_t Archive4::ArchiveOpen(const char* path) {
  OpenPack(path, 24, false);
  if (pack::FormatOf(version_) != 4) {
    Close();
    ThrowError(kSource, __LINE__, 0, "ArchiveOpen: Broken archive '%s'.", path);
  }
  return 1;
}

bool Archive4::IsDirectoryRecord(uint32_t index) const {
  // The flag is the top bit of the name's first byte, so that bit has to be cleared before the
  // name is compared or shown.
  return (table_[index * RecordSize()] & 0x80) != 0;
}

bool Archive4::ChildMatches(uint32_t index, const std::string& component, bool directory) const {
  size_t width = NameFieldSize();
  // Sized for the widest name field read through this method, the 20 bytes of Archive5. A subclass
  // with a wider field must enlarge it.
  uint8_t name[20];
  std::memcpy(name, &table_[index * RecordSize()], width);
  // A directory "BGM" is stored with 0xC2 as its first byte, which becomes 'B' (0x42). For a file
  // lookup the flag stays in, so the directory does not match a file name "BGM".
  if (directory) name[0] &= 0x7F;
  std::string padded = PadName(component, width);
  return EqualNoCaseCp932(name, reinterpret_cast<const uint8_t*>(padded.data()), width);
}

int32_t Archive4::Find(const char* name) {
  if (!has_table_ || !name || entry_count_ == 0) return -1;
  std::string_view path(name);
  // A drive prefix is ignored.
  if (path.size() >= 2 && path[1] == ':' && !platform::IsLeadByte(path[0])) path.remove_prefix(2);
  // Directory part: up to and including the last separator (never a trail byte).
  size_t split = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (platform::IsLeadByte(static_cast<unsigned char>(path[i]))) {
      // Skips the trail byte, which may be 0x5C, the value of a backslash, as in the character
      // 0x83 0x5C.
      ++i;
      continue;
    }
    if (platform::IsPathSeparator(path[i])) split = i + 1;
  }
  std::string_view dir_part = path.substr(0, split);
  std::string file_name(path.substr(split));
  if (dir_part.size() > 255 || file_name.size() > 255) return -1;

  // Record 0 is the root: its first field is the index of its first child and its third field the
  // number of children.
  uint64_t first = Field(0, 0);
  uint64_t count = Field(0, 2);
  // Both values come from the file as 32-bit numbers and are added in 64 bits, so the sum cannot
  // wrap. It has to be checked again whenever first and count change.
  auto range_ok = [&]() { return first + count <= entry_count_; };
  if (!dir_part.empty()) {
    std::vector<std::string> components = platform::SplitPathCp932(dir_part);
    components.pop_back();  // the part after the last separator is the file name
    // Each component narrows the range to the children of the directory it names. For
    // "bgm/BGM01.OGG" with a root range of first 1, count 3, records 1 to 3 are searched for
    // "bgm"; if that record says first 4, count 2, the file is looked for in records 4 and 5.
    // There is one scan per component, so the walk ends even if a damaged table points back at
    // itself.
    for (const std::string& component : components) {
      if (component.empty() || !range_ok()) return -1;
      int64_t found = -1;
      for (uint64_t i = first; i < first + count; ++i) {
        uint32_t index = static_cast<uint32_t>(i);
        // Only directory records are walked into: a file's fields are no child range.
        if (IsDirectoryRecord(index) && ChildMatches(index, component, true)) {
          found = static_cast<int64_t>(i);
          break;
        }
      }
      if (found < 0) return -1;
      first = Field(static_cast<uint32_t>(found), 0);
      count = Field(static_cast<uint32_t>(found), 2);
    }
  }
  if (!range_ok()) return -1;
  for (uint64_t i = first; i < first + count; ++i) {
    uint32_t index = static_cast<uint32_t>(i);
    if (ChildMatches(index, file_name, false)) return static_cast<int32_t>(index);
  }
  return -1;
}

bool Archive4::DescribeEntry(uint32_t index, ArchiveEntryInfo* info) const {
  if (!Archive::DescribeEntry(index, info)) return false;
  info->is_directory = IsDirectoryRecord(index);
  if (info->is_directory && !info->name.empty()) info->name[0] &= 0x7F;
  return true;
}

// ---- Archive5: 32-byte records ----

int32_t Archive5::ArchiveOpen(const char* path) {
  // The size must equal RecordSize(), which the inherited lookup uses to step through the table.
  // The tree walk itself is that of Archive4.
  OpenPack(path, 32, false);
  if (pack::FormatOf(version_) != 5) {
    Close();
    ThrowError(kSource, __LINE__, 0, "ArchiveOpen: Broken archive '%s'.", path);
  }
  return 1;
}

// ---- Archive6: 16-byte records and a name pool ----

int32_t Archive6::ArchiveOpen(const char* path) {
  // The pool is asked for here, which makes OpenPack check every name offset; ChildMatches and
  // DescribeEntry rely on that and do not check again.
  OpenPack(path, 16, true);
  if (pack::FormatOf(version_) != 6) {
    Close();
    ThrowError(kSource, __LINE__, 0, "ArchiveOpen: Broken archive '%s'.", path);
  }
  return 1;
}

void Archive6::Close() {
  Archive::Close();
}

bool Archive6::IsDirectoryRecord(uint32_t index) const {
  return (pack::Le32(&table_[index * 16]) & pack::kDirectoryBit) != 0;
}

bool Archive6::ChildMatches(uint32_t index, const std::string& component, bool directory) const {
  // A file name never matches a directory record, so that a directory and a file of one
  // name are told apart.
  if (!directory && IsDirectoryRecord(index)) return false;
  uint32_t offset = pack::Le32(&table_[index * 16]) & ~pack::kDirectoryBit;
  // Checked when the pool was read: the offset is inside the pool, which ends with a NUL.
  const char* name = reinterpret_cast<const char*>(&pool_[offset]);
  size_t length = std::strlen(name);
  // Pool names are neither padded nor cut, so the lengths must agree; without this test the
  // comparison could also run past the end of `component`.
  if (length != component.size()) return false;
  return EqualNoCaseCp932(reinterpret_cast<const uint8_t*>(name),
                          reinterpret_cast<const uint8_t*>(component.data()), length);
}

// Replaces the base version, which would take the 4-byte name offset for the text of the name.
bool Archive6::DescribeEntry(uint32_t index, ArchiveEntryInfo* info) const {
  if (!has_table_ || index >= entry_count_ || !info) return false;
  uint32_t offset = pack::Le32(&table_[index * 16]) & ~pack::kDirectoryBit;
  info->name = reinterpret_cast<const char*>(&pool_[offset]);
  info->is_directory = IsDirectoryRecord(index);
  info->first = Field(index, 0);
  info->size = Field(index, 1);
  info->unpacked = Field(index, 2);
  return true;
}

// ---- FolderArchive ----

FolderArchive::FolderArchive() = default;
FolderArchive::~FolderArchive() {
  Close();
}

void FolderArchive::SetEntryTable(std::vector<uint8_t>) {}

// Does not look whether the folder exists; a wrong path shows only when a name is selected or
// extracted.
int32_t FolderArchive::ArchiveOpen(const char* path) {
  Close();
  folder_ = path ? path : "";
  has_folder_ = true;
  return 1;
}

void FolderArchive::Close() {
  current_file_.reset();
  folder_.clear();
  has_folder_ = false;
}

// An empty result is the one sign of refusal, and a good path cannot be empty because it holds the
// "/". The limit counts folder, slash and name: a folder of 100 bytes leaves 34 for the name.
std::string FolderArchive::JoinedPath(const char* name) const {
  if (!has_folder_ || !name || !platform::IsSafeDataName(name)) return {};
  std::string joined = folder_ + "/" + name;
  if (joined.size() > kMaxPath) return {};
  return joined;
}

uint32_t FolderArchive::Tell() {
  return current_file_ ? static_cast<uint32_t>(current_file_->Tell()) : 0;
}

platform::File* FolderArchive::GetHandle() {
  return current_file_.get();
}

// A folder has no record indices, which is why Select and Extract are overridden to go by path
// instead of through Find.
int32_t FolderArchive::Find(const char*) {
  return -1;
}

int32_t FolderArchive::Select(const char* name) {
  std::string path = JoinedPath(name);
  // The earlier file is closed even when the new name is refused or missing, so a failed Select
  // leaves no file open.
  current_file_.reset();
  if (path.empty()) return 0;
  current_file_ = platform::File::Open(path, platform::File::Mode::kRead);
  return current_file_ ? 1 : 0;
}

void FolderArchive::CloseFile() {
  current_file_.reset();
}

uint32_t FolderArchive::GetSize() {
  if (!current_file_) return 0;
  uint64_t size = current_file_->Size();
  // A file too large for 32 bits reports 0, which LoadEntry treats as not found.
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// The constant 0 marks every file as stored, so the load functions use Read and do not call
// ReadDecode.
uint32_t FolderArchive::GetUnpackedSize() {
  return 0;
}

void FolderArchive::ReadDecode(void*, size_t) {}

uint32_t FolderArchive::Read(void* buffer, uint32_t n) {
  if (!current_file_ || !buffer) return 0;
  return static_cast<uint32_t>(current_file_->Read(buffer, n));
}

uint8_t* FolderArchive::ReadNamed(const char*, uint8_t*, uint32_t, uint32_t, uint32_t* out_size) {
  if (out_size) *out_size = 0;
  return nullptr;
}

// The index is ignored: the file that Select opened is read from its start.
uint8_t* FolderArchive::ReadEntry(int32_t, uint8_t* buffer, uint32_t capacity, uint32_t n,
                                  uint32_t* out_size) {
  if (out_size) *out_size = 0;
  if (!current_file_) return nullptr;
  uint32_t size = GetSize();
  if (n == 0) n = size;
  if (n > size || (buffer && n > capacity)) return nullptr;
  uint8_t* out = buffer ? buffer : new (std::nothrow) uint8_t[n ? n : 1];
  if (!out) return nullptr;
  if (!current_file_->Seek(0) || !current_file_->ReadExact(out, n)) {
    if (!buffer) delete[] out;
    return nullptr;
  }
  if (out_size) *out_size = n;
  return out;
}

uint32_t FolderArchive::Seek(uint32_t sectors, int32_t whence) {
  if (!current_file_) return 0;
  // Widened before multiplying, as the largest masked count times 2048 does not fit in 32 bits.
  uint64_t move = static_cast<uint64_t>(sectors & 0xFFFFFF) * pack::kSectorSize;
  uint64_t position;
  if (whence == 0) {
    position = move;
  } else if (whence == 1) {
    position = current_file_->Tell() + move;
  } else {
    return 0;
  }
  current_file_->Seek(position);
  // Counted from the start of the file, since a folder file begins at its own sector 0.
  return static_cast<uint32_t>(position / pack::kSectorSize);
}

const uint8_t* FolderArchive::GetTable(uint32_t* out_count) {
  if (out_count) *out_count = 0;
  return nullptr;
}

const uint8_t* FolderArchive::GetCurrentEntry() {
  return nullptr;
}

int32_t FolderArchive::Extract(const char* name, const char* output_path) {
  std::string path = JoinedPath(name);
  if (path.empty()) return 1;
  // Opens the file a second time on its own, so the selected file and its position are not
  // disturbed.
  std::unique_ptr<platform::File> in = platform::File::Open(path, platform::File::Mode::kRead);
  if (!in) return 1;
  if (!output_path) return 2;
  std::unique_ptr<platform::File> out =
      platform::File::Open(output_path, platform::File::Mode::kCreate);
  if (!out) return 2;
  uint64_t size = in->Size();
  int32_t result = 0;
  {
    MappedView in_view;
    MappedView out_view;
    in_view.Open(in.get(), 0);
    out_view.Open(out.get(), 1);
    const uint8_t* src = in_view.Map(0, static_cast<size_t>(size));
    uint8_t* dst = out_view.Map(0, static_cast<size_t>(size));
    if (!src || !dst) {
      result = 2;
    } else {
      std::memcpy(dst, src, static_cast<size_t>(size));
      if (!out_view.Flush()) result = 2;
    }
  }
  if (result != 0) RemoveHostFile(out.get());
  return result;
}

const char* FolderArchive::GetFolder() const {
  return has_folder_ ? folder_.c_str() : nullptr;
}

// ---- Free functions ----

Archive* OpenArchive(const char* path) {
  if (!path) return nullptr;
  uint16_t version = 0;
  uint16_t count = 0;
  {
    // This handle only serves to read the version and count; it is closed at the end of the block,
    // before the reader opens the path itself.
    std::unique_ptr<platform::File> f = platform::File::Open(path, platform::File::Mode::kRead);
    if (!f) return nullptr;
    uint8_t header[4];
    if (!f->ReadExact(header, sizeof header)) return nullptr;
    version = pack::Le16(header);
    count = pack::Le16(header + 2);
  }
  Archive* reader = nullptr;
  switch (pack::FormatOf(version)) {
    case 3:
      reader = new Archive3();
      // A zeroed table of the announced size; OpenPack resizes it and reads the real records over
      // it.
      reader->SetEntryTable(std::vector<uint8_t>(static_cast<size_t>(count) * 24));
      break;
    case 4:
      reader = new Archive4();
      break;
    case 5:
      reader = new Archive5();
      break;
    case 6:
      reader = new Archive6();
      break;
    default:
      return nullptr;
  }
  try {
    reader->ArchiveOpen(path);
  } catch (...) {
    // The caller never gets the pointer when opening throws, so the reference has to be given up
    // here.
    reader->Release();
    throw;
  }
  return reader;
}

Archive* OpenFolderArchive(const char* path) {
  Archive* reader = new FolderArchive();
  // Without a path the reader has no folder, and JoinedPath refuses names until ArchiveOpen is
  // called.
  if (path) reader->ArchiveOpen(path);
  return reader;
}

int32_t CloseArchive(Archive* reader) {
  if (!reader) return 0;
  // Closes the reader even if others still hold a reference; they are left with a closed one.
  reader->Close();
  return reader->Release();
}

namespace {

[[noreturn]] void NotFound(const char* name) {
  ThrowError(kSource, __LINE__, 0, "File not found '%s'.", name ? name : "");
}

uint8_t* LoadEntry(Archive* reader, const char* name, uint8_t* buffer, uint32_t buffer_size,
                   uint32_t* out_size, uint32_t extra) {
  if (!reader || !name || !reader->Select(name)) NotFound(name);
  uint32_t unpacked = reader->GetUnpackedSize();
  uint32_t size = unpacked ? unpacked : reader->GetSize();
  // Beyond empty entries this rejects sizes to which `extra` cannot be added: 0xFFFFFFFF + 1 would
  // wrap to 0 and allocate nothing for the data.
  if (size == 0 || size > UINT32_MAX - extra) {
    reader->CloseFile();
    NotFound(name);
  }
  uint8_t* out = buffer;
  if (!out) {
    out = new (std::nothrow) uint8_t[size + extra];
    if (!out) {
      reader->CloseFile();
      ThrowError(kSource, __LINE__, 0, "LoadArchiveFile: Out of memory '%s'.", name);
    }
  } else if (buffer_size < size + extra) {
    reader->CloseFile();
    ThrowError(kSource, __LINE__, 0, "LoadArchiveFile: Buffer too small '%s'.", name);
  }
  try {
    if (unpacked) {
      // Has to follow Select with no other file access in between, because unpacking starts at the
      // position Select left. The capacity passed is `size`, which keeps the extra byte out of the
      // decoder's reach.
      reader->ReadDecode(out, size);
    } else if (reader->Read(out, size) != size) {
      ThrowError(kSource, __LINE__, 0, "LoadArchiveFile: Read error '%s'.", name);
    }
  } catch (...) {
    reader->CloseFile();
    // A caller's buffer is not freed, though it may already hold part of the data.
    if (!buffer) delete[] out;
    throw;
  }
  reader->CloseFile();
  // `extra` is 0 or 1, so this is the byte right after the data, the terminator for text.
  if (extra) out[size] = 0;
  if (out_size) *out_size = size + extra;
  return out;
}

}  // namespace

uint8_t* LoadArchiveFile(Archive* reader, const char* name, uint8_t* buffer, uint32_t buffer_size,
                         uint32_t* out_size) {
  return LoadEntry(reader, name, buffer, buffer_size, out_size, 0);
}

char* LoadArchiveText(Archive* reader, const char* name, char* buffer, uint32_t buffer_size,
                      uint32_t* out_size) {
  return reinterpret_cast<char*>(
      LoadEntry(reader, name, reinterpret_cast<uint8_t*>(buffer), buffer_size, out_size, 1));
}

std::vector<uint8_t> LoadArchiveBytes(Archive* reader, const char* name) {
  uint32_t size = 0;
  // Owned as an array, so that delete[] matches the new[] in LoadEntry and the buffer is freed
  // even if building the vector throws.
  std::unique_ptr<uint8_t[]> data(LoadArchiveFile(reader, name, &size));
  return std::vector<uint8_t>(data.get(), data.get() + size);
}

void FreeArchiveBuffer(void* buffer) {
  // The cast restores the type the buffers were allocated with, which delete[] needs. Null is
  // accepted.
  delete[] static_cast<uint8_t*>(buffer);
}

int32_t ArchiveFileExists(Archive* reader, const char* name) {
  // The test is a real Select: it replaces the current entry and moves the pack's file position,
  // and CloseFile does not bring the earlier selection back.
  if (!reader || !name || !reader->Select(name)) return 0;
  reader->CloseFile();
  return 1;
}

int32_t FindArchiveFile(Archive* reader, const char* name, char* out_name, size_t out_size) {
  if (!name) return 0;
  // Copies are made only between distinct buffers (callers pass the name as the output).
  bool copy = out_name && out_name != name && out_size > 0;
  if (copy && platform::FindSeparatorCp932(name) != std::string_view::npos) {
    // Copied before out_name is written, because the two buffers may overlap. The output is filled
    // before the lookup, so an absent "bgm/x" is still copied and 0 returned, while an absent "x"
    // leaves out_name as it was.
    std::string saved(name);
    platform::CopyCp932(out_name, out_size, saved);
    return ArchiveFileExists(reader, saved.c_str());
  }
  int32_t found = ArchiveFileExists(reader, name);
  if (found && copy) {
    std::string saved(name);
    platform::CopyCp932(out_name, out_size, saved);
  }
  return found;
}

uint32_t GetArchiveFileSize(Archive* reader, const char* name) {
  if (!reader || !name || !reader->Select(name)) return 0;
  uint32_t unpacked = reader->GetUnpackedSize();
  return unpacked ? unpacked : reader->GetSize();
}

uint32_t GetArchiveUnpackedSize(Archive* reader) {
  return reader ? reader->GetUnpackedSize() : 0;
}

uint32_t ReadArchiveFile(Archive* reader, void* buffer, uint32_t n) {
  if (!reader || !buffer) return 0;
  uint32_t unpacked = reader->GetUnpackedSize();
  if (unpacked) {
    // Packed entries are delivered whole or not at all: with 5000 unpacked bytes and n = 4096
    // nothing is written.
    if (n < unpacked) return 0;
    reader->ReadDecode(buffer, n);
    return unpacked;
  }
  return reader->Read(buffer, n);
}

const uint8_t* GetArchiveTable(Archive* reader, uint32_t* out_count) {
  if (!reader) {
    if (out_count) *out_count = 0;
    return nullptr;
  }
  return reader->GetTable(out_count);
}

const char* GetArchiveFolder(Archive* reader) {
  return reader ? reader->GetFolder() : nullptr;
}

platform::File* GetArchiveHandle(Archive* reader) {
  return reader ? reader->GetHandle() : nullptr;
}

uint32_t GetArchivePosition(Archive* reader) {
  return reader ? reader->Tell() : 0;
}

void CloseArchiveFile(Archive* reader) {
  if (reader) reader->CloseFile();
}
