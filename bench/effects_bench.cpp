// Speed of the rule transition, the blurs, the colour effects, the 8-bit operations and the
// generated blit loops, each in the forms this processor runs, with peers measured in the same
// run: pixman's separable convolution as the blur's peer and the table's own rows as the
// generated loops' peer. Prints Mpixel/s per case and, at the end, the ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "graphics/dib/blit_compiler.h"
#include "graphics/dib/dib_effects.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/graphics_env.h"

namespace {

// Times three kinds of work: blits through DibImage::Blit, effect functions called directly, and
// the same blit with the generated-code flag on and off. The graphics flags are set for the length
// of one case body, and image building stays out of the timed loops. Rates reach PrintRatios by
// case name through the reporter; a pair lacking either rate is left out of the table without a
// row.
constexpr int kW = 800, kH = 600;

using bench::MakeImage;

void SetPixels(benchmark::State& state, int64_t pixels) {
  // RatioReporter looks the counter up by this exact name; under another name the ratio table
  // would stay empty.
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// --- blits through the dispatcher -----------------------------------------------------------

struct BlitCase {
  const char* name;
  int dst_depth;
  int src_depth;  // 0: no source (the destination itself)
  // 0xFFFFFFFF is a marker that makes RunBlit call FillRect with the colour instead of Blit.
  uint32_t flags;
  // A value below 0 is a marker too: RunBlit then passes no rule image and a blur radius of 0.
  int radius;
  uint32_t colour;   // also the rule progress
  int dst_w, dst_h;  // 0: same as the source
};

// A name that begins with "Blur" also gets a 3DNow case in RegisterAll, and the Blur_r1, _r8 and
// _r64 names are rebuilt in PrintRatios.
const BlitCase kBlitCases[] = {
    {"Blur_r1", 32, 32, 0x20000, 1, 0, 0, 0},
    {"Blur_r8", 32, 32, 0x20000, 8, 0, 0, 0},
    {"Blur_r64", 32, 32, 0x20000, 64, 0, 0, 0},
    {"Blur_alpha_r8", 32, 32, 0x20800, 8, 0, 0, 0},
    {"Blur_in_place_r8", 32, 0, 0x20000, 8, 0, 0, 0},
    {"BlurMaskColour_r8", 32, 8, 0x208C0, 8, 0xFF336699u, 0, 0},
    {"Rule_soft", 32, 32, 0x1000, 0, 200, 0, 0},
    {"Rule_alpha", 32, 32, 0x1800, 0, 300, 0, 0},
    {"Rule_by_source_alpha", 32, 32, 0x1000, -1, 200, 0, 0},
    {"Ops8_Fill", 8, 0, 0xFFFFFFFF, 0, 0x40, 0, 0},
    {"Ops8_Copy", 8, 8, 0, 0, 0, 0, 0},
    {"Ops8_Blur_r4", 8, 8, 0x20000, 4, 0, 0, 0},
    {"Ops8_Bilinear_x2", 8, 8, 0x2000, 0, 0, 1600, 1200},
};

// Runs one table entry under the given processor flags. The rate counts destination pixels, so
// Ops8_Bilinear_x2 is credited with 1600 * 1200 = 1,920,000 a call, four times its source.
void RunBlit(benchmark::State& state, BlitCase c, int mmx, int amd3dnow) {
  ScopedGraphicsFlags flags(mmx, amd3dnow);
  const int dw = c.dst_w ? c.dst_w : kW, dh = c.dst_h ? c.dst_h : kH;
  auto dst = MakeImage(c.dst_depth, dw, dh, 1);
  std::unique_ptr<DibImage> src;
  if (c.src_depth) src = MakeImage(c.src_depth, kW, kH, 2);
  // Made for every case, used or not, because it costs nothing inside the timed loop.
  auto rule = MakeImage(8, kW, kH, 3);
  DibBlendParams p;
  p.flags = c.flags;
  p.blur_radius = c.radius > 0 ? c.radius : 0;
  p.colour = c.colour;
  p.softness = 32;
  p.rule_image = c.radius < 0 ? nullptr : rule.get();
  const RECT d{0, 0, dw, dh};
  // Any call that returns 0 clears this for good, and the run is then reported as an error without
  // a rate.
  int result = 1;
  for (auto _ : state) {
    if (c.flags == 0xFFFFFFFF) {
      result &= dst->FillRect(&d, c.colour);
    } else {
      result &= dst->Blit(&d, src.get(), nullptr, &p);
    }
    benchmark::ClobberMemory();
  }
  if (!result) state.SkipWithError("not supported");
  SetPixels(state, int64_t{dw} * dh);
}

// --- the effects ------------------------------------------------------------------------------

struct EffectCase {
  const char* name;
  DibOp effect;
  DibBlendParams block;
};

// The effect is called directly with one rectangle for both images, so the cost of Blit choosing
// an operation is not part of the figure.
void RunEffect(benchmark::State& state, const EffectCase& c, int mmx) {
  ScopedGraphicsFlags flags(mmx, 0);
  auto dst = MakeImage(32, kW, kH, 1);
  auto src = MakeImage(32, kW, kH, 2);
  const RECT r{0, 0, kW, kH};
  int result = 1;
  for (auto _ : state) {
    result &= c.effect(dst.get(), &r, src.get(), &r, &c.block);
    benchmark::ClobberMemory();
  }
  if (!result) state.SkipWithError("not supported");
  SetPixels(state, int64_t{kW} * kH);
}

// --- generated loops against the table's rows --------------------------------------------------

struct GeneratedCase {
  const char* name;
  uint32_t flags;
  uint32_t opacity;
  int dst_w, dst_h;
};

// The first four keep the source size. The last two enlarge 800 x 600 to 1000 x 700, a factor of
// 1.25 across and about 1.17 down.
const GeneratedCase kGeneratedCases[] = {
    {"opacity_0x10", 0x10, 128, kW, kH},      {"alpha_0x800", 0x800, 0, kW, kH},
    {"layer_alpha_0x820", 0x820, 0, kW, kH},  {"multiply_0x813", 0x813, 200, kW, kH},
    {"nearest_0x810", 0x810, 200, 1000, 700}, {"bilinear_0x2810", 0x2810, 200, 1000, 700},
};

void RunGenerated(benchmark::State& state, const GeneratedCase& c, bool generated) {
  // MMX is requested for both forms, so the generated loop is compared with the table's MMX rows.
  ScopedGraphicsFlags flags(1, 0);
  auto dst = MakeImage(32, c.dst_w, c.dst_h, 1);
  auto src = MakeImage(32, kW, kH, 2);
  DibBlendParams p;
  // The table path with 0x10000: no plain-copy shortcut, as the generated loop has none.
  p.flags = c.flags | 0x10000 | (generated ? dib_flags::kGeneratedCode : 0);
  p.opacity = c.opacity;
  // Opacity 0 in the table means that the case adds no opacity flag: alpha_0x800 goes without it,
  // multiply_0x813 gets it with 200.
  if (p.opacity) p.flags |= dib_flags::kOpacity;
  const RECT d{0, 0, c.dst_w, c.dst_h};
  int result = 1;
  for (auto _ : state) {
    result &= dst->Blit(&d, src.get(), nullptr, &p);
    benchmark::ClobberMemory();
  }
  if (!result) state.SkipWithError("not supported");
  SetPixels(state, int64_t{c.dst_w} * c.dst_h);
}

// --- peer: pixman's separable convolution with a box kernel -----------------------------------

void PixmanBoxBlur(benchmark::State& state, int radius) {
  std::vector<uint32_t> sbits(static_cast<size_t>(kW) * kH), dbits(sbits.size());
  uint32_t v = 2;
  for (auto& b : sbits) b = v = v * 1664525u + 1013904223u;
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, sbits.data(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dbits.data(), kW * 4);
  // The box covers the pixel itself and radius pixels on either side: 3, 17 or 129 samples for
  // radius 1, 8 or 64.
  const int n = 2 * radius + 1;
  std::vector<pixman_fixed_t> params(static_cast<size_t>(2 + n));
  // The filter's parameters start with the kernel's width and height, followed by its weights. The
  // height is 1, so the averaging runs along rows.
  params[0] = pixman_int_to_fixed(n);
  params[1] = pixman_int_to_fixed(1);
  // The weights are 16.16 fixed point and are cut, not rounded: for n = 17 each is 3855, and their
  // sum is 65535, just under 1.0.
  for (int i = 0; i < n; ++i) params[static_cast<size_t>(2 + i)] = pixman_double_to_fixed(1.0 / n);
  pixman_image_set_filter(src, PIXMAN_FILTER_CONVOLUTION, params.data(),
                          static_cast<int>(params.size()));
  // Samples beyond an edge repeat the edge pixel; without this they would count as transparent and
  // darken the border.
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetPixels(state, int64_t{kW} * kH);
}

void RegisterAll() {
  // The probe lives just for the lambda, so both flags are requested while the question is asked
  // and not during the registration that follows.
  const bool has_3dnow = [] {
    ScopedGraphicsFlags probe(1, 1);
    return DibBlurUses3DNowRows();
  }();
  for (const BlitCase& c : kBlitCases) {
    for (int mmx = 0; mmx < 2; ++mmx) {
      benchmark::RegisterBenchmark((std::string(c.name) + (mmx ? "/mmx" : "/portable")).c_str(),
                                   [c, mmx](benchmark::State& st) { RunBlit(st, c, mmx, 0); });
    }
    // rfind with position 0 tests for a prefix, so BlurMaskColour_r8 matches and Ops8_Blur_r4 does
    // not.
    if (has_3dnow && std::string(c.name).rfind("Blur", 0) == 0) {
      benchmark::RegisterBenchmark((std::string(c.name) + "/3dnow").c_str(),
                                   [c](benchmark::State& st) { RunBlit(st, c, 1, 1); });
    }
  }
  // Static because the lambdas below hold references to the entries and run after this function
  // has returned. The generated cases may be referenced likewise, as their table has namespace
  // scope.
  static const EffectCase effects[] = {
      {"Grey", dib32::Grey, MakeEffectBlock(200)},
      {"GainOffset", dib32::GainOffset, MakeGainOffsetBlock(255, 150, 128, 100, 10, -10, 0)},
      {"AdjustHls", dib32::AdjustHls, MakeHlsBlock(255, 40, 10, -10, false)},
      {"Negative", dib32::Negative, MakeEffectBlock(128)},
  };
  for (const EffectCase& c : effects) {
    for (int mmx = 0; mmx < 2; ++mmx) {
      benchmark::RegisterBenchmark((std::string(c.name) + (mmx ? "/mmx" : "/portable")).c_str(),
                                   [&c, mmx](benchmark::State& st) { RunEffect(st, c, mmx); });
    }
  }
  for (const GeneratedCase& c : kGeneratedCases) {
    benchmark::RegisterBenchmark((std::string("Generated_") + c.name).c_str(),
                                 [&c](benchmark::State& st) { RunGenerated(st, c, true); });
    benchmark::RegisterBenchmark((std::string("Table_") + c.name + "/mmx").c_str(),
                                 [&c](benchmark::State& st) { RunGenerated(st, c, false); });
  }
  for (int radius : {1, 8, 64}) {
    benchmark::RegisterBenchmark(("pixman_box_blur_r" + std::to_string(radius)).c_str(),
                                 [radius](benchmark::State& st) { PixmanBoxBlur(st, radius); });
  }
}

void PrintRatios(const std::map<std::string, double>& rates) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int radius : {1, 8, 64}) {
    const std::string r = std::to_string(radius);
    pairs.push_back({"Blur_r" + r + "/portable", "pixman_box_blur_r" + r});
    // Where no 3DNow case was registered this name is not found, and the loop below skips the
    // pair.
    pairs.push_back({"Blur_r" + r + "/3dnow", "pixman_box_blur_r" + r});
  }
  for (const GeneratedCase& c : kGeneratedCases) {
    // Must be put together exactly as in RegisterAll, including the "/mmx" that only the table's
    // name carries.
    pairs.push_back({std::string("Generated_") + c.name, std::string("Table_") + c.name + "/mmx"});
  }
  std::printf("\n%-36s %-36s %10s %10s %7s\n", "operation", "peer", "Mpixel/s", "peer", "ratio");
  for (const auto& [op, peer] : pairs) {
    auto a = rates.find(op), b = rates.find(peer);
    if (a == rates.end() || b == rates.end()) continue;
    std::printf("%-36s %-36s %10.1f %10.1f %7.2f\n", op.c_str(), peer.c_str(), a->second, b->second,
                a->second / b->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.rates);
  benchmark::Shutdown();
  return 0;
}
