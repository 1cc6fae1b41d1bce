// Helpers shared by the DIB benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/dib/dib_image.h"

namespace bench {

// A `w` x `h` image of `depth` bits filled with pseudo-random pixels; the same `seed` gives the
// same pixels.
inline std::unique_ptr<DibImage> MakeImage(int depth, int w, int h, uint32_t seed) {
  auto image = std::make_unique<DibImage>(depth);
  image->Create(w, h);
  uint32_t v = seed;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      v = v * 1664525u + 1013904223u;
      if (depth == 8) {
        image->Pixel8(x, y) = static_cast<uint8_t>(v >> 24);
      } else {
        image->Pixel32(x, y) = v;
      }
    }
  }
  return image;
}

// A console reporter that also collects the Mpixel/s rate of every case for a ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      auto it = r.counters.find("Mpixel/s");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace bench
