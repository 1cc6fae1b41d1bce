// The system data record and its file "save00.dat".
#include "script/screens/system_data.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "main/core/error.h"
#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "platform/text.h"
#include "resource/little_endian.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"

SystemDataRecord SystemData;

namespace {

// Larger than any real file: the record, and a few thousand names in each list.
constexpr uint64_t kMaxSystemDataFile = 16u << 20;

void PutNames(std::vector<uint8_t>* out, const std::vector<std::string>& names) {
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

bool Contains(const std::vector<std::string>& list, std::string_view name) {
  for (const std::string& s : list)
    if (platform::CompareNoCaseCp932(s, name) == 0) return true;
  return false;
}

// Names until an empty one or the end of the data. At most 31 bytes of a name are kept (cut
// at a character boundary); the rest of it is skipped.
void ReadNames(const uint8_t*& p, const uint8_t* end, std::vector<std::string>* names,
               bool prefixes) {
  while (p < end) {
    const uint8_t* start = p;
    while (p < end && *p) ++p;
    const std::string_view whole(reinterpret_cast<const char*>(start),
                                 static_cast<size_t>(p - start));
    if (p < end) ++p;  // the NUL
    if (whole.empty()) return;
    const std::string_view name =
        whole.substr(0, platform::Cp932PrefixLength(whole, kSystemDataNameBuffer - 1));
    if (name.empty() || HasControlByte(name) || (prefixes && !IsSafePrefix(name))) {
      DebugLog("%s: name dropped\n", kSystemDataFileName);
      continue;
    }
    if (names && !Contains(*names, name)) names->emplace_back(name);
  }
}

}  // namespace

void SetDefaultSystemData() {
  SystemData = SystemDataRecord{};
  SystemData.last_saved = -1;
  platform::CopyCp932(SystemData.family_name, sizeof SystemData.family_name,
                      platform::Sjis("森野"));
  platform::CopyCp932(SystemData.given_name, sizeof SystemData.given_name, platform::Sjis("健司"));
}

std::vector<uint8_t> EncodeSystemData(const SystemDataRecord& record,
                                      const std::vector<std::string>& labels,
                                      const std::vector<std::string>& prefixes) {
  std::vector<uint8_t> data;
  data.reserve(kSystemDataSize + 2 + 8 * (labels.size() + prefixes.size()));
  le::AppendLe32(data, static_cast<uint32_t>(record.last_saved));
  // The names are written as their C strings, the rest of each field zero.
  char name[64];
  platform::CopyCp932(name, sizeof name,
                      std::string_view(record.family_name, strnlen(record.family_name, 64)));
  std::memset(name + std::strlen(name), 0, sizeof name - std::strlen(name));
  data.insert(data.end(), name, name + sizeof name);
  platform::CopyCp932(name, sizeof name,
                      std::string_view(record.given_name, strnlen(record.given_name, 64)));
  std::memset(name + std::strlen(name), 0, sizeof name - std::strlen(name));
  data.insert(data.end(), name, name + sizeof name);
  data.insert(data.end(), record.flags, record.flags + sizeof record.flags);
  PutNames(&data, labels);
  PutNames(&data, prefixes);
  return data;
}

int WriteSystemDataFile(const std::vector<std::string>& labels,
                        const std::vector<std::string>& prefixes) {
  const std::vector<uint8_t> data = EncodeSystemData(SystemData, labels, prefixes);
  if (!platform::SafeReplaceFile(kSystemDataFileName, data.data(), data.size())) {
    DebugLog("%s: the system data could not be written\n", kSystemDataFileName);
    return 0;
  }
  return 1;
}

int ReadSystemDataFile(std::vector<std::string>* labels, std::vector<std::string>* prefixes) {
  if (!platform::FileExistsCp932(kSystemDataFileName)) {
    WriteSystemDataFile(labels ? *labels : std::vector<std::string>{},
                        prefixes ? *prefixes : std::vector<std::string>{});
    return 0;
  }
  auto file = platform::File::Open(kSystemDataFileName, platform::File::Mode::kRead);
  if (!file) {
    DebugLog("%s: cannot be opened\n", kSystemDataFileName);
    return 0;
  }
  const uint64_t size = file->Size();
  if (size < kSystemDataSize || size > kMaxSystemDataFile) {
    DebugLog("%s: damaged system data (%llu bytes), not read\n", kSystemDataFileName,
             static_cast<unsigned long long>(size));
    return 0;
  }
  std::vector<uint8_t> data(static_cast<size_t>(size));
  const size_t got = file->Read(data.data(), data.size());
  if (got < kSystemDataSize) {
    DebugLog("%s: cannot be read\n", kSystemDataFileName);
    return 0;
  }
  data.resize(got);

  const uint8_t* p = data.data();
  int32_t last = static_cast<int32_t>(le::Le32(p));
  // A list index names slots 1 to 99; anything else selects nothing.
  SystemData.last_saved = (last >= -1 && last <= 98) ? last : -1;
  std::memcpy(SystemData.family_name, p + 4, 64);
  std::memcpy(SystemData.given_name, p + 68, 64);
  SystemData.family_name[63] = '\0';
  SystemData.given_name[63] = '\0';
  std::memcpy(SystemData.flags, p + kSystemDataFlagsOffset, sizeof SystemData.flags);

  p += kSystemDataSize;
  const uint8_t* end = data.data() + data.size();
  ReadNames(p, end, labels, false);
  ReadNames(p, end, prefixes, true);
  return 1;
}

void GuiScript::ReadSystemData() {
  ReadSystemDataFile(&scene_labels, &SeenCgPrefixes);
}

void GuiScript::WriteSystemData() {
  WriteSystemDataFile(scene_labels, SeenCgPrefixes);
}
