// Speed of reading save data with many names: a slot with as many variables as a slot may
// hold, one with far more (refused), and a system data file with 40,000 scene labels (cut to
// what a list takes). Each reading must stay far below a second. Prints names/s per case.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/screens/save_slot.h"
#include "script/screens/system_data.h"

class Archive;
// The game start's archive of the scripts: none here (the slot names no page to look up).
extern Archive* ScriptArchive;

namespace {

// The benchmarks work in a folder of their own, with the message boxes and the debug lines
// of a refused slot caught.
struct Scratch {
  Scratch() {
    ScriptArchive = nullptr;
    if (!getcwd(old_cwd, sizeof old_cwd) || chdir(dir.path().c_str()) != 0) std::abort();
    if (!platform::CreateFolderCp932("save")) std::abort();
  }
  ~Scratch() {
    if (chdir(old_cwd) != 0) std::abort();
  }
  platform::ScopedTempDir dir;
  platform::ScopedMessageBoxFake boxes;
  platform::ScopedDebugCapture debug;
  char old_cwd[4096] = {};
};

void Put32(std::string* s, uint32_t v) {
  for (int b = 0; b < 4; ++b) s->push_back(static_cast<char>(v >> (8 * b)));
}

// A slot without a thumbnail and with `count` variables V0, V1, ...
std::string SlotWithVariables(size_t count) {
  std::string f(kSlotLogOffset, '\0');
  for (int i : {0, 1, 3}) f[kSlotTimeOffset + 2 * i] = 1;  // saved on 0001/01/01
  f += '\0';                                               // the empty log
  for (size_t i = 0; i < count; ++i) {
    f += "V" + std::to_string(i);
    f += '\0';
    Put32(&f, static_cast<uint32_t>(i));
  }
  return f + '\0';
}

void ReadSlotCase(benchmark::State& state, size_t count, int expected) {
  Scratch scratch;
  if (!scratch.dir.WriteFile("save/save01.dat", SlotWithVariables(count))) std::abort();
  for (auto _ : state) {
    if (ReadSlot(1) != expected) std::abort();
    scratch.boxes.fake().Clear();
    scratch.debug.sink().Clear();
  }
  ScriptVariables.Clear();
  PageStartVariables.Clear();
  Backlog.clear();
  state.counters["names/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadSlot_MostVariables(benchmark::State& state) {
  ReadSlotCase(state, kMaxSlotVariables, 1);
}
BENCHMARK(BM_ReadSlot_MostVariables)->Unit(benchmark::kMillisecond);

void BM_ReadSlot_80000VariablesRefused(benchmark::State& state) {
  ReadSlotCase(state, 80000, 0);
}
BENCHMARK(BM_ReadSlot_80000VariablesRefused)->Unit(benchmark::kMillisecond);

void BM_ReadSystemData_40000Labels(benchmark::State& state) {
  Scratch scratch;
  std::string file(kSystemDataSize, '\0');
  for (int i = 0; i < 40000; ++i) file += "L" + std::to_string(i) + '\0';
  file += std::string("\0C01\0\0", 6);
  if (!scratch.dir.WriteFile("save00.dat", file)) std::abort();
  for (auto _ : state) {
    BoundedNameSet labels, prefixes;
    if (ReadSystemDataFile(&labels, &prefixes) != 1) std::abort();
    if (labels.size() != kSystemDataListLimit || prefixes.size() != 1) std::abort();
    scratch.debug.sink().Clear();
  }
  ForgetSystemDataReadingForTest();
  state.counters["names/s"] =
      benchmark::Counter(40000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadSystemData_40000Labels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
