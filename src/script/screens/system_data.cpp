// The system data record and its file "save00.dat".
#include "script/screens/system_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/error.h"
#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "platform/text.h"
#include "resource/little_endian.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"

SystemDataRecord SystemData;

namespace {

// Larger than any real file: the record, and a few thousand names in each list. Only this
// much of a file is read.
constexpr uint64_t kMaxSystemDataFile = 16u << 20;
// Where the old file is kept before a file that was not read whole is replaced.
constexpr const char* kSystemDataBackupName = "save00.dat.bak";

// Set by a reading that could not take in the whole file (cut short, damaged names, more than
// the reader takes): the next write keeps the old file beside the new one first.
bool g_file_not_read_whole = false;

void PutNames(std::vector<uint8_t>* out, const BoundedNameSet& names) {
  for (const std::string& name : names) {
    const size_t n = std::strlen(name.c_str());  // a name ends at its first NUL
    if (n == 0) continue;                        // an empty name would close the list early
    out->insert(out->end(), name.c_str(), name.c_str() + n);
    out->push_back(0);
  }
  out->push_back(0);
}

bool HasControlByte(std::string_view name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A CG prefix goes into picture names ("thumb/G<prefix>_1", the gallery's pictures): it may
// hold no separator, no drive colon and no dot.
bool IsSafePrefix(std::string_view name) {
  if (HasControlByte(name) || platform::FindSeparatorCp932(name) != std::string_view::npos)
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (platform::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c == ':' || c == '.') return false;
  }
  return true;
}

// Names until an empty one or the end of the data. At most 31 bytes of a name are kept (cut
// at a character boundary); the rest of it is skipped. A name already in the list (in any
// case) is not added again; the list takes at most kSystemDataListLimit names. False when
// the list was not read whole: the data ended before its closing zero, or a name was dropped.
bool ReadNames(const uint8_t*& p, const uint8_t* end, BoundedNameSet* names, bool prefixes) {
  bool whole = true;
  bool cut = false;
  for (;;) {
    if (p >= end) return false;  // no closing zero
    const uint8_t* start = p;
    while (p < end && *p) ++p;
    const std::string_view all(reinterpret_cast<const char*>(start),
                               static_cast<size_t>(p - start));
    if (p < end) ++p;  // the NUL
    if (all.empty()) return whole;
    const std::string_view name =
        all.substr(0, platform::Cp932PrefixLength(all, kSystemDataNameBuffer - 1));
    if (name.empty() || HasControlByte(name) || (prefixes && !IsSafePrefix(name))) {
      DebugLog("%s: name dropped\n", kSystemDataFileName);
      whole = false;
      continue;
    }
    if (!names) continue;
    if (names->Add(name) == BoundedNameSet::Added::kFull) {
      if (!cut)
        DebugLog("%s: more names than a list takes, the rest dropped\n", kSystemDataFileName);
      cut = true;
      whole = false;
    }
  }
}

// The record as the file holds it.
void PutRecord(std::vector<uint8_t>* data, const SystemDataRecord& record) {
  le::AppendLe32(*data, static_cast<uint32_t>(record.last_saved));
  // The names are written as their C strings, the rest of each field zero.
  char name[64];
  platform::CopyCp932(name, sizeof name,
                      std::string_view(record.family_name, strnlen(record.family_name, 64)));
  std::memset(name + std::strlen(name), 0, sizeof name - std::strlen(name));
  data->insert(data->end(), name, name + sizeof name);
  platform::CopyCp932(name, sizeof name,
                      std::string_view(record.given_name, strnlen(record.given_name, 64)));
  std::memset(name + std::strlen(name), 0, sizeof name - std::strlen(name));
  data->insert(data->end(), name, name + sizeof name);
  data->insert(data->end(), record.flags, record.flags + sizeof record.flags);
}

// Keeps the old file's bytes as save00.dat.bak (replacing an older one): a second name for the
// file, or a copy where the file system has no such names. True when kept, or when there is no
// old file.
bool KeepOldFile() {
  const std::optional<std::string> old = platform::ResolvePath(kSystemDataFileName, true);
  if (!old) return true;
  const std::optional<std::string> backup = platform::ResolvePath(kSystemDataBackupName, false);
  if (!backup) return false;
  // One of our temporaries (removed at start should it be left), never a player's file.
  std::string temp = platform::TemporaryTemplateFor(*backup);
  temp.replace(temp.size() - 6, 6, "backup");
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  std::filesystem::create_hard_link(*old, temp, ec);
  if (ec) {
    ec.clear();
    std::filesystem::copy_file(*old, temp, ec);
  }
  if (ec || std::rename(temp.c_str(), backup->c_str()) != 0) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

void SetDefaultSystemData() {
  SystemData = SystemDataRecord{};
  SystemData.last_saved = -1;
  platform::CopyCp932(SystemData.family_name, sizeof SystemData.family_name,
                      platform::Sjis("森野"));
  platform::CopyCp932(SystemData.given_name, sizeof SystemData.given_name, platform::Sjis("健司"));
}

std::vector<uint8_t> EncodeSystemData(const SystemDataRecord& record, const BoundedNameSet& labels,
                                      const BoundedNameSet& prefixes) {
  std::vector<uint8_t> data;
  data.reserve(kSystemDataSize + 2 + 8 * (labels.size() + prefixes.size()));
  PutRecord(&data, record);
  PutNames(&data, labels);
  PutNames(&data, prefixes);
  return data;
}

namespace {

// What the last write could not put on the disk: the lists then in memory (the record is
// SystemData itself). Until a write succeeds, memory is the truth: the file, older, is not
// read over it.
struct Unsaved {
  BoundedNameSet labels, prefixes;
};
std::optional<Unsaved> g_unsaved;

// The player is told that the progress could not be kept (in the window and on stderr).
void ReportUnsaved() {
  ShowMessage(true, platform::Sjis("エラー"), "%s%s", kSystemDataFileName,
              platform::Sjis("を保存できませんでした。"));
}

int WriteOrKeepUnsaved(const BoundedNameSet& labels, const BoundedNameSet& prefixes) {
  if (g_file_not_read_whole) {
    // What could not be read may still be read by someone: it is never simply overwritten.
    if (!KeepOldFile()) {
      DebugLog("%s: not read whole, and the old file cannot be kept as %s: not replaced\n",
               kSystemDataFileName, kSystemDataBackupName);
      return 0;
    }
    DebugLog("%s: not read whole, the old file is kept as %s\n", kSystemDataFileName,
             kSystemDataBackupName);
    g_file_not_read_whole = false;
  }
  const std::vector<uint8_t> data = EncodeSystemData(SystemData, labels, prefixes);
  if (!platform::SafeReplaceFile(kSystemDataFileName, data.data(), data.size())) {
    DebugLog("%s: the system data could not be written\n", kSystemDataFileName);
    return 0;
  }
  return 1;
}

}  // namespace

int WriteSystemDataFile(const BoundedNameSet& labels, const BoundedNameSet& prefixes) {
  if (WriteOrKeepUnsaved(labels, prefixes)) {
    g_unsaved.reset();
    return 1;
  }
  g_unsaved = Unsaved{labels, prefixes};
  ReportUnsaved();
  return 0;
}

bool SystemDataUnsaved() {
  return g_unsaved.has_value();
}

bool DecodeSystemData(const uint8_t* data, size_t size, SystemDataRecord* out,
                      BoundedNameSet* labels, BoundedNameSet* prefixes) {
  bool whole = true;
  // The record: the fields the data has, over the values of `out` for the rest. A name cut
  // short ends at the cut; a last saved index cut short is not taken.
  std::vector<uint8_t> record;
  PutRecord(&record, *out);
  const size_t have = std::min(size, kSystemDataSize);
  for (const size_t name_at : {size_t{4}, size_t{68}})
    if (have > name_at && have < name_at + 64)
      std::memset(record.data() + have, 0, name_at + 64 - have);
  const size_t from = have < 4 ? have : 0;
  if (have > from) std::memcpy(record.data() + from, data + from, have - from);
  if (have < kSystemDataSize) {
    DebugLog("%s: damaged system data (%llu bytes), the record read as far as it goes\n",
             kSystemDataFileName, static_cast<unsigned long long>(size));
    whole = false;
  }
  const uint8_t* p = record.data();
  int32_t last = static_cast<int32_t>(le::Le32(p));
  // A list index names slots 1 to 99; anything else selects nothing.
  out->last_saved = (last >= -1 && last <= 98) ? last : -1;
  std::memcpy(out->family_name, p + 4, 64);
  std::memcpy(out->given_name, p + 68, 64);
  out->family_name[63] = '\0';
  out->given_name[63] = '\0';
  std::memcpy(out->flags, p + kSystemDataFlagsOffset, sizeof out->flags);

  if (have == kSystemDataSize) {
    const uint8_t* q = data + kSystemDataSize;
    const uint8_t* end = data + size;
    if (!ReadNames(q, end, labels, false)) whole = false;
    if (!ReadNames(q, end, prefixes, true)) whole = false;
  }
  return whole;
}

int ReadSystemDataFile(BoundedNameSet* labels, BoundedNameSet* prefixes) {
  if (g_unsaved) {
    // The last write failed: what is in memory is newer than the file.
    DebugLog("%s: not written since the last change, the file is not read\n", kSystemDataFileName);
    for (const std::string& name : g_unsaved->labels)
      if (labels) labels->Add(name);
    for (const std::string& name : g_unsaved->prefixes)
      if (prefixes) prefixes->Add(name);
    return 1;
  }
  g_file_not_read_whole = false;
  if (!platform::FileExistsCp932(kSystemDataFileName)) {
    WriteSystemDataFile(labels ? *labels : BoundedNameSet{},
                        prefixes ? *prefixes : BoundedNameSet{});
    return 0;
  }
  auto file = platform::File::Open(kSystemDataFileName, platform::File::Mode::kRead);
  if (!file) {
    DebugLog("%s: cannot be opened\n", kSystemDataFileName);
    g_file_not_read_whole = true;
    return 0;
  }
  const uint64_t size = file->Size();
  std::vector<uint8_t> data(static_cast<size_t>(std::min(size, kMaxSystemDataFile)));
  data.resize(file->Read(data.data(), data.size()));
  bool whole = data.size() == size;
  if (!whole) {
    DebugLog("%s: %llu of %llu bytes read\n", kSystemDataFileName,
             static_cast<unsigned long long>(data.size()), static_cast<unsigned long long>(size));
  }
  if (data.empty()) {
    // Empty or unreadable: nothing to take, and kept before it is replaced.
    DebugLog("%s: damaged system data (%llu bytes), not read\n", kSystemDataFileName,
             static_cast<unsigned long long>(size));
    g_file_not_read_whole = true;
    return 0;
  }
  if (!DecodeSystemData(data.data(), data.size(), &SystemData, labels, prefixes)) whole = false;
  g_file_not_read_whole = !whole;
  return 1;
}

void ForgetSystemDataReadingForTest() {
  g_file_not_read_whole = false;
  g_unsaved.reset();
}

void GuiScript::ReadSystemData() {
  ReadSystemDataFile(&scene_labels, &SeenCgPrefixes);
}

void GuiScript::WriteSystemData() {
  WriteSystemDataFile(scene_labels, SeenCgPrefixes);
}
