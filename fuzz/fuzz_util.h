// Helpers shared by the fuzz targets: a quiet engine (no debugger lines, no message boxes),
// a private scratch folder per process, and files written there from the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Installs a debugger sink and a message-box service that drop everything, once per process
// (a fuzz run goes through millions of inputs; recording them would only fill the memory).
void Quiet();

// A folder of this process's own (made on first use, removed at exit).
const std::string& ScratchFolder();

// Writes the bytes to ScratchFolder() + "/" + name (replacing it) and returns that path.
std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size);

// The fuzzer's bytes cut in two at the first NUL: the text before it and the bytes after it
// (empty when there is no NUL).
struct Split {
  std::string_view first;
  std::string_view second;
};
Split SplitAtNul(const uint8_t* data, size_t size);

}  // namespace fuzz
