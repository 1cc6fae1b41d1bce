#include "platform/present.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"

namespace {

using platform::PresentTarget;
using Rect = PresentTarget::Rect;

bool Inside(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Random blocks copied into a small target: the changed rectangles cover every pixel a copy
// touched, never overlap, and stay within the limit; a present empties them.
TEST(PresentDirtyRectsTest, CoverEveryChangeWithoutOverlapWithinTheLimit) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    PresentTarget t(200, 150);
    std::vector<bool> touched(200 * 150, false);
    const int copies = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < copies; ++i) {
      int x = static_cast<int>(rng() % 220) - 10, y = static_cast<int>(rng() % 170) - 10;
      int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
      std::vector<uint32_t> block(static_cast<size_t>(w) * h, 0xFF112233u);
      t.CopyPixels(x, y, w, h, reinterpret_cast<const uint8_t*>(block.data()), w * 4);
      for (int yy = std::max(y, 0); yy < std::min(y + h, 150); ++yy)
        for (int xx = std::max(x, 0); xx < std::min(x + w, 200); ++xx)
          touched[yy * 200 + xx] = true;
    }
    const auto& rects = t.dirty_rects();
    ASSERT_LE(static_cast<int>(rects.size()), PresentTarget::kMaxDirtyRects);
    for (size_t a = 0; a < rects.size(); ++a)
      for (size_t b = a + 1; b < rects.size(); ++b) {
        const Rect &p = rects[a], &q = rects[b];
        EXPECT_FALSE(p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
            << "round " << round << ": rectangles " << a << " and " << b << " overlap";
      }
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        if (!touched[y * 200 + x]) continue;
        bool covered = false;
        for (const Rect& r : rects) covered = covered || Inside(r, x, y);
        ASSERT_TRUE(covered) << "round " << round << ": changed pixel " << x << "," << y
                             << " lies in no rectangle";
      }
    t.Present();
    EXPECT_TRUE(t.dirty_rects().empty());
  }
}

// A glyph typed at the top left and the wait icon blinking at the bottom right are shown as
// two small rectangles, not as the rectangle around both; a glyph next to the last one joins
// it.
TEST(PresentDirtyRectsTest, FarChangesStayApartAndNeighboursJoin) {
  PresentTarget t(800, 600);
  std::vector<uint32_t> glyph(24 * 24, 0xFFFFFFFFu);
  auto copy = [&](int x, int y) {
    t.CopyPixels(x, y, 24, 24, reinterpret_cast<const uint8_t*>(glyph.data()), 24 * 4);
  };
  copy(40, 480);
  copy(760, 560);
  ASSERT_EQ(t.dirty_rects().size(), 2u);
  int64_t area = 0;
  for (const Rect& r : t.dirty_rects()) area += r.area();
  EXPECT_EQ(area, 2 * 24 * 24);
  copy(64, 480);
  ASSERT_EQ(t.dirty_rects().size(), 2u);
  EXPECT_EQ(t.dirty().left, 40);
  EXPECT_EQ(t.dirty().right, 784);
}

// Presents closer together than the minimum interval wait for it on the platform clock; the
// memory target without one never waits.
TEST(PresentTargetTest, APresentSoonerThanTheIntervalWaitsForIt) {
  platform::ScopedFakeClock fake(1000);
  uint32_t px = 0xFF00FF00u;
  auto change = [&](PresentTarget& t) {
    t.CopyPixels(0, 0, 1, 1, reinterpret_cast<const uint8_t*>(&px), 4);
  };
  PresentTarget free_running(16, 16);
  for (int i = 0; i < 3; ++i) {
    change(free_running);
    free_running.Present();
  }
  EXPECT_EQ(platform::TickCount(), 1000u) << "no interval: no wait";
  PresentTarget t(16, 16);
  t.SetMinimumInterval(16);
  change(t);
  t.Present();
  EXPECT_EQ(platform::TickCount(), 1000u) << "the first present does not wait";
  fake.clock().Advance(5);
  change(t);
  t.Present();
  EXPECT_EQ(platform::TickCount(), 1016u) << "the second present waited for the interval";
  t.Present();
  EXPECT_EQ(platform::TickCount(), 1016u) << "nothing changed: nothing shown, no wait";
  fake.clock().Advance(40);
  change(t);
  t.Present();
  EXPECT_EQ(platform::TickCount(), 1056u) << "a present after the interval does not wait";
  EXPECT_EQ(t.present_count(), 3);
}

std::vector<uint32_t> RandomPicture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (uint32_t& v : p) v = rng() | 0xFF000000u;
  return p;
}

struct ScaleCase {
  int dst_w, dst_h;  // the screen
};
class SmoothScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// Scaling the picture part by part gives the very pixels of scaling it whole (no seams between
// parts), and a change scaled within ScaledChange leaves every pixel outside it as it was.
TEST_P(SmoothScaleTest, PartsMatchTheWholeAndChangesStayInTheirRectangle) {
  const int sw = 80, sh = 60;
  const ScaleCase c = GetParam();
  const double s = std::min(static_cast<double>(c.dst_w) / sw, static_cast<double>(c.dst_h) / sh);
  const int pw = static_cast<int>(std::lround(sw * s)), ph = static_cast<int>(std::lround(sh * s));
  const Rect to{(c.dst_w - pw) / 2, (c.dst_h - ph) / 2, (c.dst_w - pw) / 2 + pw,
                (c.dst_h - ph) / 2 + ph};
  const Rect all{0, 0, c.dst_w, c.dst_h};
  std::vector<uint32_t> src = RandomPicture(sw, sh, 3);
  std::vector<uint32_t> whole(static_cast<size_t>(c.dst_w) * c.dst_h, 0);
  platform::ScalePictureSmooth(src.data(), sw, sh, sw, whole.data(), c.dst_w, to, all);
  for (int y = 0; y < c.dst_h; ++y)
    for (int x = 0; x < c.dst_w; ++x)
      ASSERT_EQ(whole[static_cast<size_t>(y) * c.dst_w + x] == 0, !Inside(to, x, y))
          << "only the picture's rectangle is written (" << x << "," << y << ")";
  std::vector<uint32_t> parts(whole.size(), 0);
  for (int y = 0; y < c.dst_h; y += 37)
    for (int x = 0; x < c.dst_w; x += 53)
      platform::ScalePictureSmooth(src.data(), sw, sh, sw, parts.data(), c.dst_w, to,
                                   Rect{x, y, x + 53, y + 37});
  ASSERT_EQ(parts, whole);

  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    Rect changed{static_cast<int>(rng() % sw), static_cast<int>(rng() % sh), 0, 0};
    changed.right = std::min(sw, changed.left + 1 + static_cast<int>(rng() % 6));
    changed.bottom = std::min(sh, changed.top + 1 + static_cast<int>(rng() % 6));
    std::vector<uint32_t> next = src;
    for (int y = changed.top; y < changed.bottom; ++y)
      for (int x = changed.left; x < changed.right; ++x) next[y * sw + x] ^= 0x00FFFFFFu;
    std::vector<uint32_t> after(whole.size(), 0);
    platform::ScalePictureSmooth(next.data(), sw, sh, sw, after.data(), c.dst_w, to, all);
    const Rect r = platform::ScaledChange(changed, sw, sh, to);
    for (int y = 0; y < c.dst_h; ++y)
      for (int x = 0; x < c.dst_w; ++x) {
        const size_t i = static_cast<size_t>(y) * c.dst_w + x;
        if (after[i] != whole[i]) {
          ASSERT_TRUE(Inside(r, x, y)) << "pixel " << x << "," << y << " changed outside";
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, SmoothScaleTest,
                         ::testing::Values(ScaleCase{80, 60}, ScaleCase{192, 108},
                                           ScaleCase{128, 80}, ScaleCase{61, 47},
                                           ScaleCase{333, 250}));

// At one to one the smooth scaling is a plain copy; a picture of one colour stays that colour
// at any size.
TEST(SmoothScaleTest, OneToOneCopiesAndOneColourStays) {
  std::vector<uint32_t> src = RandomPicture(40, 30, 5);
  std::vector<uint32_t> dst(40 * 30, 0);
  platform::ScalePictureSmooth(src.data(), 40, 30, 40, dst.data(), 40, Rect{0, 0, 40, 30},
                               Rect{0, 0, 40, 30});
  EXPECT_EQ(dst, src);
  std::vector<uint32_t> flat(40 * 30, 0xFF8040C0u);
  std::vector<uint32_t> big(97 * 71, 0);
  platform::ScalePictureSmooth(flat.data(), 40, 30, 40, big.data(), 97, Rect{0, 0, 97, 71},
                               Rect{0, 0, 97, 71});
  for (uint32_t v : big) ASSERT_EQ(v, 0xFF8040C0u);
}

// The real window under SDL's dummy video driver is shown through its window surface: after a
// present the surface holds the copied pixels below the menu bar strip, and in full screen the
// picture scaled between black bars, the changed part brought up to date alone.
TEST(RealWindowPresentTest, TheWindowSurfaceShowsWhatWasCopied) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
  platform::WindowDesc d;
  d.class_name = "PRESENTTEST";
  d.title = "present";
  platform::Window* w = platform::CreateWindow(d);
  ASSERT_NE(w, nullptr);
  auto* sdl = static_cast<SDL_Window*>(w->NativeHandle());
  auto surface_pixel = [&](int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(sdl);
    EXPECT_NE(s, nullptr);
    if (!s) return 0u;
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return v & 0x00FFFFFFu;
  };
  platform::PresentTarget* dc = w->GetDC();
  ASSERT_NE(dc, nullptr);
  std::vector<uint32_t> block(30 * 10, 0xFF336699u);
  dc->CopyPixels(100, 200, 30, 10, reinterpret_cast<const uint8_t*>(block.data()), 30 * 4);
  w->ReleaseDC(dc);
  const int top = w->MenuBarShown() ? 20 : 0;
  EXPECT_EQ(surface_pixel(100, 200 + top), 0x336699u);
  EXPECT_EQ(surface_pixel(129, 209 + top), 0x336699u);
  EXPECT_EQ(surface_pixel(130, 209 + top), 0x000000u);

  w->SetMenuBarShown(false);
  ASSERT_TRUE(w->SetFullScreen(true));
  SDL_PumpEvents();
  platform::Message m;
  while (platform::PeekMessage(&m)) platform::DispatchMessage(m);
  int fw = 0, fh = 0;
  SDL_GetWindowSize(sdl, &fw, &fh);
  const double scale = std::min(fw / 800.0, fh / 600.0);
  const int left = static_cast<int>(std::lround((fw - std::lround(800 * scale)) / 2));
  const int up = static_cast<int>(std::lround((fh - std::lround(600 * scale)) / 2));
  auto at = [&](double cx, double cy) {
    return surface_pixel(left + static_cast<int>(cx * scale), up + static_cast<int>(cy * scale));
  };
  EXPECT_EQ(at(115, 205), 0x336699u) << "the whole picture scaled on entering full screen";
  std::vector<uint32_t> red(20 * 20, 0xFFFF0000u);
  dc = w->GetDC();
  dc->CopyPixels(400, 300, 20, 20, reinterpret_cast<const uint8_t*>(red.data()), 20 * 4);
  w->ReleaseDC(dc);
  EXPECT_EQ(at(410, 310), 0xFF0000u) << "the change scaled into the surface";
  EXPECT_EQ(at(115, 205), 0x336699u);
  if (left > 0) {
    EXPECT_EQ(surface_pixel(left / 2, fh / 2), 0x000000u) << "a bar";
  }
  w->SetFullScreen(false);
  platform::DestroyWindow(w);
}

}  // namespace
