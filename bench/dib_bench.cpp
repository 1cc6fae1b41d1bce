// Speed of the DIB pixel operations, each in its portable and its MMX form, beside peers
// measured in the same run: memset and memcpy, SDL's blended surface blit and pixman's SRC
// and OVER. Prints Mpixel/s per case and, at the end, the ratio of each operation to its
// peer.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/graphics_env.h"

namespace {

// Times the DIB operations and their peers at two sizes, then divides the rates. RegisterAll gives
// every case a name, the reporter stores each rate under that name, and PrintRatios rebuilds the
// names to find the pairs; the spelling in both places is therefore what ties an operation to its
// peer. Pixel buffers are filled before the timed loops start. An operation that reports failure
// is marked as an error, which keeps its rate out of the map.
struct Size {
  int w, h;
};
// The large size is 480,000 pixels a call and shows the cost per pixel; the small one is 256
// pixels, where the fixed cost of a call weighs far more.
const Size kSizes[] = {{800, 600}, {32, 8}};

std::string SizeName(int w, int h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

void SetPixels(benchmark::State& state, int64_t pixels_per_iteration) {
  state.SetItemsProcessed(state.iterations() * pixels_per_iteration);
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels_per_iteration) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

using bench::MakeImage;

// --- the engine's operations ----------------------------------------------------------------

// One blit case: the flags, whether it has a 32- or 8-bit source or none, and the destination
// size when it differs from the source's.
struct DibCase {
  const char* name;
  // 0xFFFFFFFF is a marker for RunDib, which then passes a null parameter block instead of these
  // flags.
  uint32_t flags;
  // With 0 no source image is made and Blit receives a null source.
  int source_depth;
  uint32_t colour;
  uint32_t opacity;
  int dst_w, dst_h;  // 0: same as the source
};

// Runs one case in one form. The rate counts destination pixels, so a shrinking blit is measured
// by what it writes, not by what it reads.
void RunDib(benchmark::State& state, DibCase c, int w, int h, int mmx) {
  // This has to be a named object: a temporary would be destroyed at the end of the statement,
  // before the loop runs.
  ScopedGraphicsFlags flags(mmx, 0);
  const int dw = c.dst_w ? c.dst_w : w, dh = c.dst_h ? c.dst_h : h;
  auto dst = MakeImage(32, dw, dh, 1);
  std::unique_ptr<DibImage> src;
  if (c.source_depth) src = MakeImage(c.source_depth, w, h, 2);
  DibBlendParams p;
  p.flags = c.flags;
  p.colour = c.colour;
  p.opacity = c.opacity;
  p.channel_mask = 0x00FFFFFF;
  RECT d{0, 0, dw, dh};
  // Stays 1 as long as each return value has its lowest bit set; a single 0 clears it for the rest
  // of the run.
  int result = 1;
  // The name chooses the call. Renaming the "Fill" entry would send it to Blit with flags 0 and a
  // null source. The comparison is made once here, so that building the string is not timed.
  const bool fill = std::string(c.name) == "Fill";
  const DibBlendParams* params = c.flags == 0xFFFFFFFF ? nullptr : &p;
  DibImage* source = src.get();
  for (auto _ : state) {
    if (fill) {
      result &= dst->FillRect(&d, c.colour);
    } else {
      result &= dst->Blit(&d, source, nullptr, params);
    }
    benchmark::ClobberMemory();
  }
  // The error flag makes RatioReporter pass over this run, so its row in the ratio table reads
  // "(none)".
  if (!result) state.SkipWithError("not supported");
  SetPixels(state, static_cast<int64_t>(dw) * dh);
}

// PrintRatios repeats these names as literals, so an entry renamed here must be renamed there too.
const DibCase kDibCases[] = {
    {"Fill", 0, 0, 0xFF102030, 0, 0, 0},
    {"Copy", 0xFFFFFFFF, 32, 0, 0, 0, 0},
    {"OpacityBlit_0x10", 0x10, 32, 0, 128, 0, 0},
    {"AlphaBlit_0x800", 0x800, 32, 0, 0, 0, 0},
    {"AlphaBlit_0x810", 0x810, 32, 0, 200, 0, 0},
    {"LayerMaskColour_0x8E0", 0x8E0, 8, 0xFF405060, 0, 0, 0},
    {"LayerColourFill_0xE0", 0xE0, 0, 0x80405060, 0, 0, 0},
    {"ColourFill_0xC0", 0xC0, 0, 0x80405060, 0, 0, 0},
    {"ChannelCopy_0x200", 0x200, 32, 0, 0, 0, 0},
};

// --- peers ------------------------------------------------------------------------------------

void Memset(benchmark::State& state, int w, int h) {
  std::vector<uint32_t> buf(static_cast<size_t>(w) * h);
  for (auto _ : state) {
    std::memset(buf.data(), 0x20, buf.size() * 4);
    benchmark::ClobberMemory();
  }
  SetPixels(state, static_cast<int64_t>(w) * h);
}

void Memcpy(benchmark::State& state, int w, int h) {
  // The second vector takes its length from the first, which must therefore be declared before it.
  // Filling both also touches their memory before the timing starts.
  std::vector<uint32_t> a(static_cast<size_t>(w) * h, 1), b(a.size(), 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  SetPixels(state, static_cast<int64_t>(w) * h);
}

// Keeps the pixel memory and the pixman image together. pixman works on the caller's memory
// without copying it, so the vector must not be resized once the image exists; the destructor body
// drops the image before the vector is freed.
struct PixmanImage {
  std::vector<uint32_t> bits;
  pixman_image_t* image = nullptr;
  PixmanImage(pixman_format_code_t format, int w, int h, uint32_t seed) {
    // pixman wants a stride that is a multiple of 4 bytes. An 8-bit row is rounded up, so a width
    // of 30 gives 33 / 4 * 4 = 32, while a 32-bit row fits as it is.
    const int stride = format == PIXMAN_a8 ? (w + 3) / 4 * 4 : w * 4;
    // The vector holds 32-bit words, hence the division: an 800 x 600 mask needs 200 * 600 =
    // 120,000 of them.
    bits.resize(static_cast<size_t>(stride) / 4 * h);
    uint32_t v = seed;
    for (auto& b : bits) b = v = v * 1664525u + 1013904223u;
    image = pixman_image_create_bits(format, w, h, bits.data(), stride);
  }
  ~PixmanImage() { pixman_image_unref(image); }
};

enum class PixmanCase { kSrc, kOver, kOverSolidMask, kOverSolid, kScaleNearest };

void Pixman(benchmark::State& state, PixmanCase which, int w, int h) {
  PixmanImage src(PIXMAN_a8r8g8b8, w, h, 2);
  int dw = w, dh = h;
  // Replaces the destination size but leaves the source at w x h. The scale factors below are
  // fixed for 800 x 600, so this case must be called with that size.
  if (which == PixmanCase::kScaleNearest) dw = 140, dh = 105;
  PixmanImage dst(PIXMAN_a8r8g8b8, dw, dh, 1);
  PixmanImage mask(PIXMAN_a8, w, h, 3);
  pixman_color_t colour{0x6060, 0x5050, 0x4040, 0xFFFF};
  // pixman colours are premultiplied: with alpha 0x8080 the channels are half of those in the
  // opaque colour above, 0x3030 for 0x6060.
  pixman_color_t half{0x3030, 0x2828, 0x2020, 0x8080};
  pixman_image_t* solid =
      pixman_image_create_solid_fill(which == PixmanCase::kOverSolid ? &half : &colour);
  if (which == PixmanCase::kScaleNearest) {
    pixman_transform_t t;
    // The transform maps destination to source coordinates, so shrinking needs a factor above 1:
    // 800 / 140 is about 5.714, and column 70 reads from column 400. pixman copies the matrix, so
    // the local may go out of scope.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(800.0 / 140.0),
                                pixman_double_to_fixed(600.0 / 105.0));
    pixman_image_set_transform(src.image, &t);
    pixman_image_set_filter(src.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  for (auto _ : state) {
    switch (which) {
      case PixmanCase::kSrc:
      case PixmanCase::kScaleNearest:
        pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, dw,
                                 dh);
        break;
      case PixmanCase::kOver:
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0,
                                 dw, dh);
        break;
      case PixmanCase::kOverSolidMask:
        // The solid colour is the source and the 8-bit image its coverage, the counterpart of the
        // layer mask case.
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask.image, dst.image, 0, 0, 0, 0, 0, 0, dw,
                                 dh);
        break;
      case PixmanCase::kOverSolid:
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst.image, 0, 0, 0, 0, 0, 0, dw,
                                 dh);
        break;
    }
    benchmark::ClobberMemory();
  }
  pixman_image_unref(solid);
  SetPixels(state, static_cast<int64_t>(dw) * dh);
}

void SdlBlit(benchmark::State& state, int alpha_mod, int w, int h) {
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  uint32_t v = 2;
  // Fills the surface as one run of w * h pixels, which relies on a pitch of exactly w * 4 bytes.
  for (int i = 0; i < w * h; ++i)
    static_cast<uint32_t*>(src->pixels)[i] = v = v * 1664525u + 1013904223u;
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  // 255 leaves the source alpha as it is; 128 scales it to about half.
  SDL_SetSurfaceAlphaMod(src, static_cast<Uint8>(alpha_mod));
  for (auto _ : state) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  SetPixels(state, static_cast<int64_t>(w) * h);
}

void RegisterAll() {
  for (const Size& s : kSizes) {
    const std::string size = SizeName(s.w, s.h);
    for (const DibCase& c : kDibCases) {
      for (int mmx = 0; mmx < 2; ++mmx) {
        benchmark::RegisterBenchmark(
            (std::string(c.name) + (mmx ? "/mmx/" : "/portable/") + size).c_str(),
            [c, s, mmx](benchmark::State& st) { RunDib(st, c, s.w, s.h, mmx); });
      }
    }
    benchmark::RegisterBenchmark(("memset/" + size).c_str(),
                                 [s](benchmark::State& st) { Memset(st, s.w, s.h); });
    benchmark::RegisterBenchmark(("memcpy/" + size).c_str(),
                                 [s](benchmark::State& st) { Memcpy(st, s.w, s.h); });
    const std::pair<const char*, PixmanCase> pixman_cases[] = {
        {"pixman_SRC", PixmanCase::kSrc},
        {"pixman_OVER", PixmanCase::kOver},
        {"pixman_OVER_solid_a8mask", PixmanCase::kOverSolidMask},
        {"pixman_OVER_solid", PixmanCase::kOverSolid},
    };
    for (const auto& [name, which] : pixman_cases) {
      // C++17 does not let a lambda capture a structured binding, so the value is first copied
      // into an ordinary variable.
      const PixmanCase w = which;
      benchmark::RegisterBenchmark((std::string(name) + "/" + size).c_str(),
                                   [w, s](benchmark::State& st) { Pixman(st, w, s.w, s.h); });
    }
    benchmark::RegisterBenchmark(("SDL_BlitSurface_blend/" + size).c_str(),
                                 [s](benchmark::State& st) { SdlBlit(st, 255, s.w, s.h); });
    benchmark::RegisterBenchmark(("SDL_BlitSurface_blend_alpha128/" + size).c_str(),
                                 [s](benchmark::State& st) { SdlBlit(st, 128, s.w, s.h); });
  }
  // The save thumbnail: 800 x 600 -> 140 x 105, nearest.
  const DibCase thumb{"Stretch_800x600_to_140x105", 0xFFFFFFFF, 32, 0, 0, 140, 105};
  // Both forms and the pixman peer count 140 * 105 = 14,700 destination pixels a call, which keeps
  // their rates comparable.
  for (int mmx = 0; mmx < 2; ++mmx) {
    benchmark::RegisterBenchmark(
        (std::string(thumb.name) + (mmx ? "/mmx" : "/portable")).c_str(),
        [thumb, mmx](benchmark::State& st) { RunDib(st, thumb, 800, 600, mmx); });
  }
  benchmark::RegisterBenchmark("pixman_SRC_nearest_800x600_to_140x105", [](benchmark::State& st) {
    Pixman(st, PixmanCase::kScaleNearest, 800, 600);
  });
}

void PrintRatios(const std::map<std::string, double>& rates) {
  struct Pair {
    std::string op, peer;
  };
  std::vector<Pair> pairs;
  for (const Size& s : kSizes) {
    const std::string size = SizeName(s.w, s.h);
    for (const char* form : {"portable", "mmx"}) {
      // Gives endings such as "/portable/800x600". Peers have no form in their names, so the
      // portable and the MMX row share one peer rate.
      const std::string f = std::string("/") + form + "/" + size;
      pairs.push_back({"Fill" + f, "memset/" + size});
      pairs.push_back({"Copy" + f, "memcpy/" + size});
      pairs.push_back({"Copy" + f, "pixman_SRC/" + size});
      pairs.push_back({"ChannelCopy_0x200" + f, "pixman_SRC/" + size});
      pairs.push_back({"OpacityBlit_0x10" + f, "pixman_OVER/" + size});
      pairs.push_back({"OpacityBlit_0x10" + f, "SDL_BlitSurface_blend_alpha128/" + size});
      pairs.push_back({"AlphaBlit_0x800" + f, "pixman_OVER/" + size});
      pairs.push_back({"AlphaBlit_0x810" + f, "pixman_OVER/" + size});
      pairs.push_back({"AlphaBlit_0x800" + f, "SDL_BlitSurface_blend/" + size});
      pairs.push_back({"LayerMaskColour_0x8E0" + f, "pixman_OVER/" + size});
      pairs.push_back({"LayerMaskColour_0x8E0" + f, "pixman_OVER_solid_a8mask/" + size});
      pairs.push_back({"LayerColourFill_0xE0" + f, "pixman_OVER_solid/" + size});
      pairs.push_back({"ColourFill_0xC0" + f, "pixman_OVER_solid/" + size});
    }
  }
  for (const char* form : {"portable", "mmx"}) {
    pairs.push_back({std::string("Stretch_800x600_to_140x105/") + form,
                     "pixman_SRC_nearest_800x600_to_140x105"});
  }
  std::printf("\n%-44s %-40s %10s %10s %7s\n", "operation", "peer", "Mpixel/s", "peer", "ratio");
  for (const Pair& p : pairs) {
    auto a = rates.find(p.op), b = rates.find(p.peer);
    // Reached when a case was filtered out on the command line or failed. The operation is tested
    // first, so a pair with both rates missing prints "(none)".
    if (a == rates.end() || b == rates.end()) {
      std::printf("%-44s %-40s %10s\n", p.op.c_str(), p.peer.c_str(),
                  a == rates.end() ? "(none)" : "(no peer)");
      continue;
    }
    // A ratio above 1 means the operation beats its peer; 600 against 800 Mpixel/s prints 0.75.
    std::printf("%-44s %-40s %10.1f %10.1f %7.2f\n", p.op.c_str(), p.peer.c_str(), a->second,
                b->second, a->second / b->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registration has to come before the run, and the ratios after it, since the run is what fills
  // the reporter's map.
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.rates);
  benchmark::Shutdown();
  return 0;
}
