// The script compiler over a scenario text ("_start.txt"): any text compiles or throws the
// compile error, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "fuzz_util.h"
#include "script/lang/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 64 * 1024) return 0;
  ScriptStateGroup script;
  try {
    script.Compile(std::string_view(reinterpret_cast<const char*>(data), size), "_start.txt");
  } catch (const ExceptionHandle&) {
  }
  return 0;
}
