// Stand-in for the save data of the game screens: the system data file and the slot read.
// The save-data code replaces it.
#include "script/screens/save_standin.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "script/runner/game_run.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"

// Moves the system data between memory and one file: a fixed block of 2180 bytes, then two lists
// of zero-terminated names, the scene labels and the CG prefixes. WriteSystemData builds the whole
// image in a vector before it touches the file, and ReadSystemData takes the parts back in the
// same order, so the two must change together. A missing file is created from the current values.
SystemDataRecord SystemData;
int LastReadSlot = 0;
int ReadSlotRequests = 0;

namespace {

constexpr size_t kNameBufferSize = 32;

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  // Lowest byte first: 0x01020304 goes out as 04 03 02 01, the order in which ReadSystemData puts
  // the number together again.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutNames(std::vector<uint8_t>* out, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const size_t n = std::strlen(name.c_str());  // a name ends at its first NUL
    out->insert(out->end(), name.c_str(), name.c_str() + n);
    out->push_back(0);
  }
  // This zero stands where the next name would start and closes the list; a list without names is
  // this one byte.
  out->push_back(0);
}

// Names until an empty one or the end of the data; at most 31 bytes of a name are kept.
void ReadNames(const uint8_t*& p, const uint8_t* end, std::vector<std::string>* names) {
  while (p < end) {
    char buffer[kNameBufferSize] = {};
    size_t n = 0;
    while (p < end && *p) {
      // Bytes past the limit are dropped but still consumed: a name of 40 bytes keeps its first
      // 31, and the next name is still found at its start.
      if (n < kNameBufferSize - 1) buffer[n++] = static_cast<char>(*p);
      ++p;
    }
    if (p < end) ++p;  // the NUL
    if (n == 0) return;
    names->emplace_back(buffer, n);
  }
}

}  // namespace

void GuiScript::WriteSystemData() {
  std::vector<uint8_t> data;
  data.reserve(kSystemDataSize + 64);
  PutU32(&data, static_cast<uint32_t>(SystemData.last_saved));
  data.insert(data.end(), SystemData.family_name, SystemData.family_name + 64);
  data.insert(data.end(), SystemData.given_name, SystemData.given_name + 64);
  data.insert(data.end(), SystemData.flags, SystemData.flags + sizeof SystemData.flags);
  PutNames(&data, scene_labels);
  PutNames(&data, SeenCgPrefixes);
  platform::SafeReplace file(kSystemDataFileName);
  if (!file.ok() || !file.Write(data.data(), data.size())) return;
  file.Commit();
}

void GuiScript::ReadSystemData() {
  if (!platform::FileExistsCp932(kSystemDataFileName)) {
    WriteSystemData();
    return;
  }
  auto file = platform::File::Open(kSystemDataFileName, platform::File::Mode::kRead);
  if (!file) return;
  const uint64_t size = file->Size();
  if (size < kSystemDataSize || size > (64u << 20)) return;  // too short (or absurd): ignored
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (!file->ReadExact(data.data(), data.size())) return;
  const uint8_t* p = data.data();
  SystemData.last_saved = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 |
                                               uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
  std::memcpy(SystemData.family_name, p + 4, 64);
  std::memcpy(SystemData.given_name, p + 68, 64);
  // The file may fill all 64 bytes, so the last one is forced to zero to keep the name a C string.
  SystemData.family_name[63] = '\0';
  SystemData.given_name[63] = '\0';
  std::memcpy(SystemData.flags, p + 132, sizeof SystemData.flags);
  p += kSystemDataSize;
  const uint8_t* end = data.data() + data.size();
  ReadNames(p, end, &scene_labels);
  // The first call moved p past the closing zero of the labels, so the prefixes start here.
  ReadNames(p, end, &SeenCgPrefixes);
}

void ReadSlot(int slot) {
  LastReadSlot = slot;
  ++ReadSlotRequests;
  StartPage = -1;
}
