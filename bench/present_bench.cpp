// What one present of the real window costs, through each way of showing the picture: the
// accelerated renderer (a streaming texture, the whole window drawn again) and the window
// surface (only the changed rectangles copied, scaled in full screen, and sent). Each is
// measured for one glyph-sized change (24 x 24) and for the whole 800 x 600 frame, in a window
// and in full screen. Wall time per present (the renderer's own threads and the X server's
// work count), with no wait for the display's refresh.
//
// Run it on a display (DISPLAY set, e.g. under Xvfb 1920x1080x24) to see both ways; under
// SDL's dummy video driver only the window surface exists and the renderer's cases say so.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/present.h"
#include "platform/window.h"

namespace {

constexpr int kW = 800, kH = 600;

enum Way { kRenderer, kSurface };
enum Change { kGlyph, kWholeFrame };

// A real window shown one way: the render driver SDL is asked for chooses it.
struct BenchWindow {
  BenchWindow(Way way, bool full_screen) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, way == kRenderer ? "opengl" : "software");
    platform::WindowDesc d;
    d.class_name = "PRESENTBENCH";
    d.title = "present";
    window = platform::CreateWindow(d);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
    if (!window) return;
    auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
    SDL_Renderer* renderer = SDL_GetRenderer(sdl);
    SDL_RendererInfo info{};
    if (renderer) SDL_GetRendererInfo(renderer, &info);
    // The renderer way is the accelerated renderer's; without one the window fell back to its
    // surface.
    ok = way == kSurface || (info.flags & SDL_RENDERER_ACCELERATED);
    if (full_screen) {
      window->SetMenuBarShown(false);
      window->SetFullScreen(true);
    }
    Settle();
    dc = window->GetDC();
    dc->SetMinimumInterval(0);
  }
  ~BenchWindow() {
    if (window) platform::DestroyWindow(window);
  }
  // Lets the window take its size and show itself.
  void Settle() {
    platform::Message m;
    for (int i = 0; i < 20; ++i) {
      SDL_Delay(10);
      while (platform::PeekMessage(&m)) platform::DispatchMessage(m);
    }
  }
  platform::Window* window = nullptr;
  platform::PresentTarget* dc = nullptr;
  bool ok = false;
};

void BM_Present(benchmark::State& state) {
  const Way way = static_cast<Way>(state.range(0));
  const bool full_screen = state.range(1) != 0;
  const Change change = static_cast<Change>(state.range(2));
  BenchWindow w(way, full_screen);
  if (!w.window || !w.ok) {
    state.SkipWithError("this way of showing the picture is not available here");
    return;
  }
  std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
  int n = 0;
  for (auto _ : state) {
    if (change == kGlyph) {
      // One new glyph of a typed line, a different place each time.
      const int x = 40 + (n % 28) * 26, y = 460 + (n / 28 % 4) * 30;
      w.dc->CopyPixels(x, y, 24, 24, reinterpret_cast<const uint8_t*>(&frame[(n * 97) % 1000]),
                       kW * 4);
    } else {
      w.dc->CopyPixels(0, 0, kW, kH, reinterpret_cast<const uint8_t*>(frame.data()), kW * 4);
    }
    w.window->ReleaseDC(w.dc);
    ++n;
  }
  int ow = 0, oh = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(w.window->NativeHandle()), &ow, &oh);
  state.SetLabel(std::string(way == kRenderer ? "renderer" : "surface") + " " + std::to_string(ow) +
                 "x" + std::to_string(oh) + (change == kGlyph ? " glyph" : " whole frame"));
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int way : {kRenderer, kSurface})
    for (int full : {0, 1})
      for (int change : {kGlyph, kWholeFrame}) b->Args({way, full, change});
}
BENCHMARK(BM_Present)->Apply(Cases)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
