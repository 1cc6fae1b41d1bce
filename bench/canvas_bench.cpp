// Speed of the canvas raster operations and fills, each in its plain and its MMX form, on an
// 800 x 600 canvas (the main screen's size), beside memcpy of the same rows as a peer.
// Prints Mpixel/s per case.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>

#include "dxdraw/canvas.h"

namespace {

// Registers its cases from the initialiser of a namespace-scope constant, so the list is complete
// before the main that BENCHMARK_MAIN supplies runs it. Each case body builds its own canvases
// from fixed seeds, outside the timed loop. The plain and MMX forms share one global switch,
// CanvasMmxInUse, which a body sets before its loop and puts back after it, so one case does not
// leak its choice into the next.
constexpr int kW = 800, kH = 600;

void SetPixels(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  // The library multiplies this per-iteration value by the iteration count and divides by the
  // time: 800 x 600 pixels count as 0.48, so 1000 iterations in one second read as 480.
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Lets a unique_ptr own a canvas that is given back through Release instead of delete.
struct Deleter {
  void operator()(Canvas* c) const { c->Release(); }
};
using CanvasPtr = std::unique_ptr<Canvas, Deleter>;

CanvasPtr MakeCanvas(int depth, uint32_t seed) {
  CanvasPtr c(CreateCanvas(depth));
  c->Create(kW, kH);
  std::mt19937 rng(seed);
  for (int y = 0; y < kH; ++y) {
    uint8_t* row = c->PixelAddress(0, y);
    for (size_t i = 0; i < c->RowBytes(); ++i) row[i] = static_cast<uint8_t>(rng());
  }
  return c;
}

// op, level, key mode of each case
struct Case {
  const char* name;
  uint32_t flags;
  int level;
};
const Case kCases16[] = {{"copy", 0x00, 0}, {"copy_key5", 0x50000, 0},   {"alpha", 0x02, 16},
                         {"add", 0x03, 20}, {"brightness_up", 0x01, 48}, {"soft_wipe", 0x05, 40}};
const Case kCases32[] = {{"copy", 0x00, 0},
                         {"alpha_forced", 0x02 | rop_flags::kNoAlphaShortcut, 100},
                         {"alpha_source_alpha", 0x10002, 200},
                         {"add", 0x03, 128},
                         {"soft_wipe", 0x05, 300},
                         {"dest_weighted", 0x0B, 180}};

void BlitCase(benchmark::State& state, int depth, Case c, bool mmx) {
  InitPixelOps();
  const bool saved = CanvasMmxInUse;
  // Where CanvasMmxAvailable is false the switch stays off, so the "/mmx" case then times the same
  // form as "/plain".
  CanvasMmxInUse = mmx && CanvasMmxAvailable;
  CanvasPtr dst = MakeCanvas(depth, 1), src = MakeCanvas(depth, 2), mask = MakeCanvas(depth, 3);
  BlitParams p;
  p.flags = c.flags;
  p.level = static_cast<int16_t>(c.level);
  p.mask = mask.get();
  for (auto _ : state) {
    dst->Blit(0, 0, src.get(), nullptr, nullptr, &p);
    benchmark::ClobberMemory();
  }
  CanvasMmxInUse = saved;
  SetPixels(state, int64_t{kW} * kH);
}

void FillCase(benchmark::State& state, int depth, bool mmx) {
  InitPixelOps();
  const bool saved = CanvasMmxInUse;
  CanvasMmxInUse = mmx && CanvasMmxAvailable;
  CanvasPtr dst = MakeCanvas(depth, 1);
  for (auto _ : state) {
    dst->FillRect(nullptr, 0x123456, 200);
    benchmark::ClobberMemory();
  }
  CanvasMmxInUse = saved;
  SetPixels(state, int64_t{kW} * kH);
}

void MemcpyPeer(benchmark::State& state, int depth) {
  CanvasPtr dst = MakeCanvas(depth, 1), src = MakeCanvas(depth, 2);
  for (auto _ : state) {
    // Goes row by row through PixelAddress, so nothing here depends on the rows being adjacent in
    // memory.
    for (int y = 0; y < kH; ++y)
      std::memcpy(dst->PixelAddress(0, y), src->PixelAddress(0, y), dst->RowBytes());
    benchmark::ClobberMemory();
  }
  SetPixels(state, int64_t{kW} * kH);
}

int Register() {
  for (int depth : {16, 32}) {
    const std::string d = std::to_string(depth);
    // The spans give both tables one type whatever their lengths. The lambdas below capture by
    // value because they run after this function has returned and its loop variables are gone.
    for (const Case& c :
         depth == 16 ? std::span<const Case>(kCases16) : std::span<const Case>(kCases32))
      for (bool mmx : {false, true})
        benchmark::RegisterBenchmark(
            ("Canvas" + d + "/" + c.name + (mmx ? "/mmx" : "/plain")).c_str(),
            [depth, c, mmx](benchmark::State& s) { BlitCase(s, depth, c, mmx); });
    for (bool mmx : {false, true})
      benchmark::RegisterBenchmark(("Canvas" + d + "/fill" + (mmx ? "/mmx" : "/plain")).c_str(),
                                   [depth, mmx](benchmark::State& s) { FillCase(s, depth, mmx); });
    benchmark::RegisterBenchmark(("Canvas" + d + "/memcpy_peer").c_str(),
                                 [depth](benchmark::State& s) { MemcpyPeer(s, depth); });
  }
  return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
