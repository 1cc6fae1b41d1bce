// The system data file "save00.dat": the fuzzer's bytes read into the record and the two
// lists by the file's own reader (from memory: no file is written per input), encoded as a
// write would and read again; the second reading must give what the first gave, whole. The
// lists take at most kFuzzListLimit names here, so that small inputs reach their bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "platform/text.h"
#include "script/screens/system_data.h"

namespace {

// A name as text: up to its NUL, without a double-byte character cut by the end of the field
// (the bytes after the NUL are not part of it, and the writer keeps whole characters only).
std::string_view Name(const char (&field)[64]) {
  std::string_view text(field, strnlen(field, sizeof field));
  return text.substr(0, platform::Cp932PrefixLength(text, text.size()));
}

bool SameRecord(const SystemDataRecord& a, const SystemDataRecord& b) {
  return a.last_saved == b.last_saved && Name(a.family_name) == Name(b.family_name) &&
         Name(a.given_name) == Name(b.given_name) &&
         std::memcmp(a.flags, b.flags, sizeof a.flags) == 0;
}

constexpr size_t kFuzzListLimit = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  if (size == 0) return 0;  // the file reader takes nothing of an empty file
  SystemDataRecord first{};
  BoundedNameSet labels(kFuzzListLimit), prefixes(kFuzzListLimit);
  DecodeSystemData(data, size, &first, &labels, &prefixes);
  const std::vector<uint8_t> again = EncodeSystemData(first, labels, prefixes);
  SystemDataRecord second{};
  BoundedNameSet labels2(kFuzzListLimit), prefixes2(kFuzzListLimit);
  if (!DecodeSystemData(again.data(), again.size(), &second, &labels2, &prefixes2)) std::abort();
  if (!SameRecord(first, second) || labels2 != labels || prefixes2 != prefixes) std::abort();
  return 0;
}
