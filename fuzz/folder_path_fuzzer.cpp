// A path looked up in a folder archive: the fuzzer's bytes up to the first NUL are the name.
// The folder holds a few files and a subfolder; beside it lies a file that no name may reach
// (its content gives it away when a lookup leaves the folder).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "fuzz_util.h"
#include "resource/archive.h"

namespace {

constexpr char kOutside[] = "OUTSIDE THE FOLDER";

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string& scratch = fuzz::ScratchFolder();
    std::filesystem::create_directories(scratch + "/data/sub/deeper");
    auto put = [](const std::string& path, const char* text) {
      fuzz::WriteScratchFile(path.c_str(), reinterpret_cast<const uint8_t*>(text),
                             std::strlen(text));
    };
    put("outside.txt", kOutside);
    put("data/_start.txt", "inside");
    put("data/sub/BGM01.OGG", "inside");
    put("data/sub/deeper/a.txt", "inside");
    return scratch + "/data";
  }();
  return folder;
}

void CheckInside(const uint8_t* bytes, uint32_t size) {
  if (bytes && size >= sizeof kOutside - 1 &&
      std::memcmp(bytes, kOutside, sizeof kOutside - 1) == 0)
    std::abort();  // a name reached a file outside the folder
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 4096) return 0;
  std::string name(fuzz::SplitAtNul(data, size).first);
  Archive* a = OpenFolderArchive(Folder().c_str());
  char found[64];
  FindArchiveFile(a, name.c_str(), found, sizeof found);
  ArchiveFileExists(a, name.c_str());
  uint32_t n = GetArchiveFileSize(a, name.c_str());
  if (n) {
    uint8_t buffer[64] = {};
    uint32_t got = ReadArchiveFile(a, buffer, sizeof buffer);
    CheckInside(buffer, got);
  }
  CloseArchiveFile(a);
  try {
    uint32_t got = 0;
    uint8_t* bytes = LoadArchiveFile(a, name.c_str(), &got);
    CheckInside(bytes, got);
    FreeArchiveBuffer(bytes);
  } catch (const ExceptionHandle&) {
  }
  std::string out = fuzz::ScratchFolder() + "/extracted";
  if (a->Extract(name.c_str(), out.c_str()) == 0) {
    std::error_code ec;
    std::filesystem::remove(out, ec);
  }
  CloseArchive(a);
  return 0;
}
