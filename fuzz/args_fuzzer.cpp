// The argument reader: the fuzzer's bytes up to the first NUL are the command text (its '@'
// bytes turned into '#', so that no word names a file of the machine), the bytes after it a
// response file that the text names first. Every word is read, then the text is applied as
// the program's switches.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/args.h"
#include "core/settings.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 64 * 1024) return 0;
  fuzz::Split split = fuzz::SplitAtNul(data, size);
  const std::string path = fuzz::WriteScratchFile(
      "args.rsp", reinterpret_cast<const uint8_t*>(split.second.data()), split.second.size());
  std::string text(split.first);
  for (char& c : text) {
    if (c == '@') c = '#';
  }
  const std::string command = "\"@" + path + "\" " + text;
  {
    ArgReader reader(command.c_str());
    int words = 0;
    while (reader.Next() && ++words < 100000) {
    }
  }
  ParseOptions(command.c_str());
  SetCommandText(command.c_str());
  ReadProgramPath(text.c_str());
  return 0;
}
