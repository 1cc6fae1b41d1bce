// Scene graph costs: an idle frame (update pass only, nothing presented) with many layers, the
// tile bookkeeping for full, one-tile and scattered patterns, and a full-screen redraw of
// 1, 8 and 24 layers, opaque and alpha-blended, through the strip into the window's target.
//
// Targets: 24 alpha-blended full-screen layers under 4 ms on one core; an idle frame with
// 1,000 layers under 50 microseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/window.h"
#include "scene/layer_nodes.h"

namespace {

struct Screen {
  platform::ScopedFakeWindowSystem system;
  platform::Window* window = nullptr;
  WindowRootNode* root = nullptr;

  Screen() {
    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    window = platform::CreateWindow(desc);
    root = new WindowRootNode;
    root->Attach(window);
    root->SetBackground(0xFF000000u);
  }
  ~Screen() {
    static_cast<SceneNode*>(root)->Destroy();
    platform::DestroyWindow(window);
  }
};

void BM_IdleFrame(benchmark::State& state) {
  Screen screen;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    auto* s = new SurfaceSpriteNode(32, 32);
    s->Image()->FillRect(nullptr, 0xFF808080u);
    s->SetPosition(static_cast<float>((i * 37) % 780), static_cast<float>((i * 53) % 580));
    screen.root->AddChild(s);
  }
  screen.root->Render(nullptr, 0);
  auto* target = &static_cast<platform::FakeWindow*>(screen.window)->target();
  const int presents = target->present_count();
  for (auto _ : state) benchmark::DoNotOptimize(screen.root->Render(nullptr, 0));
  if (target->present_count() != presents) state.SkipWithError("an idle frame presented");
}
BENCHMARK(BM_IdleFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A root that presents nothing, so only the merging is measured.
class NullRoot : public LayerRoot {
 public:
  void PresentRect(const RECT&, PresentContext*) override { ++rects; }
  int BeginPresent(PresentContext*) override { return 1; }
  void EndPresent(PresentContext*) override {}
  long rects = 0;
};

void BM_TileBookkeeping(benchmark::State& state) {
  NullRoot root;
  DirtyTileMap map(&root, 800, 600, 32, 8);
  PresentContext ctx;
  std::vector<RECT> marks;
  switch (state.range(0)) {
    case 0:  // full screen
      marks.push_back(RECT{0, 0, 800, 600});
      break;
    case 1:  // one tile
      marks.push_back(RECT{400, 296, 420, 304});
      break;
    default:  // scattered: 200 small rectangles all over the screen
      for (int i = 0; i < 200; ++i) {
        const int x = (i * 97) % 780, y = (i * 61) % 590;
        marks.push_back(RECT{x, y, x + 12, y + 6});
      }
  }
  map.Present(640, 8, &ctx);
  for (auto _ : state) {
    for (const RECT& r : marks) map.MarkRect(r);
    map.Present(640, 8, &ctx);
  }
  state.counters["rects/frame"] =
      benchmark::Counter(static_cast<double>(root.rects), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TileBookkeeping)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"pattern"});

void BM_FullRedraw(benchmark::State& state) {
  Screen screen;
  const int layers = static_cast<int>(state.range(0));
  const bool alpha = state.range(1) != 0;
  for (int i = 0; i < layers; ++i) {
    auto* s = new SurfaceSpriteNode(800, 600);
    const uint32_t rgb = 0x00102030u * static_cast<uint32_t>(i + 1) & 0x00FFFFFFu;
    s->Image()->FillRect(nullptr, (alpha ? 0x80000000u : 0xFF000000u) | rgb);
    if (alpha) {
      DibBlendParams p;
      p.flags = 0x800;  // weighted by the source's alpha
      s->SetBlend(&p, 0);
    }
    screen.root->AddChild(s);
  }
  screen.root->Render(nullptr, 1);
  for (auto _ : state) benchmark::DoNotOptimize(screen.root->Render(nullptr, 1));
  state.counters["Mpixel/s"] = benchmark::Counter(800.0 * 600.0 * layers * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FullRedraw)
    ->ArgsProduct({{1, 8, 24}, {0, 1}})
    ->ArgNames({"layers", "alpha"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
