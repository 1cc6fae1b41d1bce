// The branch table ("iv.txt"): read into a script, then every key looked up (a missing label
// is the script error of the lookup).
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
    script.CompileBranchTable(std::string_view(reinterpret_cast<const char*>(data), size),
                              "iv.txt");
  } catch (const ExceptionHandle&) {
    return 0;
  }
  for (int32_t key = -22; key <= 22; ++key) {
    try {
      script.FindBranch(key);
    } catch (const TextScript::ScriptError2&) {
    } catch (const ExceptionHandle&) {
    }
  }
  return 0;
}
