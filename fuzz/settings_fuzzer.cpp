// The settings file "velora03.ini": read from a file holding the fuzzer's bytes, written back
// over it (keeping its other lines) and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 256 * 1024) return 0;
  const std::string path = fuzz::WriteScratchFile(kSettingsFileName, data, size);
  ResetSettings();
  ReadSettings(path.c_str());
  WriteSettings(path.c_str());
  ReadSettings(path.c_str());
  return 0;
}
