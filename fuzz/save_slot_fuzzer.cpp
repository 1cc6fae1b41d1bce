// A save slot file: the fuzzer's bytes as "save/save07.dat" below a scratch current
// directory, read as the save/load dialog reads it (header, thumbnail) and restored as a
// load restores it; then its comment is rewritten.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_util.h"
#include "platform/paths.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/screens/save_slot.h"

namespace {

constexpr int kSlot = 7;

void EnterScratch() {
  static const bool entered = [] {
    if (chdir(fuzz::ScratchFolder().c_str()) != 0) std::abort();
    if (!platform::CreateFolderCp932("save")) std::abort();
    return true;
  }();
  (void)entered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  EnterScratch();
  if (size > 1 << 20) return 0;
  fuzz::WriteScratchFile("save/save07.dat", data, size);
  uint8_t header[kSlotHeaderSize];
  ReadSlotHeader(kSlot, header);
  std::vector<uint8_t> area(kSlotThumbnailAreaSize);
  ReadSlotThumbnail(kSlot, area.data());
  CheckSlotThumbnail(data, size);
  ReadSlot(kSlot);
  RewriteSlotComment(kSlot, "fuzz");
  ReadSlot(kSlot);
  Backlog.clear();
  ScriptVariables.Clear();
  PageStartVariables.Clear();
  return 0;
}
