// The layer root: tile sizes, tile merging, rendering with and without a target, and the
// binding to a window of the fake window system.
#include "scene/layer_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window.h"
#include "scene/scene_test_util.h"

namespace {

using Rects = std::vector<RECT>;

TEST(TileShiftMaskTest, RoundsUpToPowersOfTwo) {
  struct Case {
    uint32_t n;
    int shift;
    uint32_t mask;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 0},   {2, 1, 1},   {8, 3, 7},
                        {5, 3, 7}, {32, 5, 31}, {33, 6, 63}, {20, 5, 31}};
  for (const Case& c : cases) {
    int shift;
    uint32_t mask;
    TileShiftMask(c.n, &shift, &mask);
    EXPECT_EQ(shift, c.shift) << c.n;
    EXPECT_EQ(mask, c.mask) << c.n;
  }
}

// A root that records the rectangles it is asked to present.
class RecordingRoot : public LayerRoot {
 public:
  void PresentRect(const RECT& rect, PresentContext*) override { presented.push_back(rect); }
  int BeginPresent(PresentContext*) override {
    ++begins;
    return begin_result;
  }
  void EndPresent(PresentContext*) override { ++ends; }
  Rects presented;
  int begins = 0, ends = 0, begin_result = 1;
};

class TileMergeTest : public ::testing::Test {
 protected:
  // Row patterns as strings: '#' dirty, '.' clean, one string per tile row.
  Rects Merge(const std::vector<std::string>& rows, int width, int max_w, int max_h) {
    DirtyTileMap map(&root, width, static_cast<int>(rows.size()) * 8, 32, 8);
    std::memset(map.tiles(), 0, static_cast<size_t>(map.columns() * map.rows()));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) map.Tile(r, c) = rows[r][c] == '#';
    root.presented.clear();
    PresentContext ctx;
    map.Present(max_w, max_h, &ctx);
    EXPECT_EQ(map.DirtyCount(), 0);
    return root.presented;
  }
  RecordingRoot root;
};

TEST_F(TileMergeTest, GapsRunsAndRowSplits) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int width;
    Rects expected;
  };
  const std::string full(25, '#');
  const Case cases[] = {
      // Tile 6 is an even column: never filled, so two rectangles.
      {"3-5 and 7", {"...###.#................."}, 800, {{96, 0, 192, 8}, {224, 0, 256, 8}}},
      // Tile 5 is odd and between two dirty tiles: one rectangle of three tiles.
      {"4 and 6", {"....#.#.................."}, 800, {{128, 0, 224, 8}}},
      {"0 and 2", {"#.#......................"}, 800, {{0, 0, 96, 8}}},
      {"full row", {full}, 800, {{0, 0, 640, 8}, {640, 0, 800, 8}}},
      {"last tile is cut at the width", {"........................#"}, 790, {{768, 0, 790, 8}}},
      // Column 0 is even: never filled, so the rows do not line up.
      {"rows are merged one by one",
       {"##.......................", ".##......................"},
       800,
       {{0, 0, 64, 8}, {32, 8, 96, 16}}},
      {"nothing dirty", {"........................."}, 800, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Merge(c.rows, c.width, 640, 8), c.expected) << c.name;
}

TEST_F(TileMergeTest, TallBlocksExtendDownwardOnlyOverEqualRuns) {
  // Max 64 x 24: up to three rows merge when their runs match and nothing dirty sits left.
  EXPECT_EQ(Merge({"..##....", "..##....", "..##....", "..##...."}, 256, 64, 24),
            (Rects{{64, 0, 128, 24}, {64, 24, 128, 32}}));
  // A dirty tile left of the run below stops the extension; runs are cut at two tiles.
  EXPECT_EQ(Merge({"..##....", ".###....", "..##...."}, 256, 64, 24),
            (Rects{{64, 0, 128, 8}, {32, 8, 96, 16}, {96, 8, 128, 16}, {64, 16, 128, 24}}));
  // The run below is counted with the same cap, so a longer run still merges its first part.
  EXPECT_EQ(Merge({"..##....", "..###..."}, 256, 64, 24),
            (Rects{{64, 0, 128, 16}, {128, 8, 160, 16}}));
  EXPECT_EQ(Merge({"..##....", "..#....."}, 256, 64, 24),
            (Rects{{64, 0, 128, 8}, {64, 8, 96, 16}}));
}

TEST(LayerRootTest, TileSizesAndTheTileMapFollowTheBounds) {
  RecordingRoot root;
  EXPECT_EQ(root.tile_map(), nullptr);
  root.SetTileSize(20, 5);
  EXPECT_EQ(root.tile_width(), 32);
  EXPECT_EQ(root.tile_height(), 8);
  root.EnableTileMap(1);
  EXPECT_EQ(root.tile_map(), nullptr);  // no bounds yet
  root.SetSize(800, 600);
  ASSERT_NE(root.tile_map(), nullptr);
  EXPECT_EQ(root.tile_map()->columns(), 25);
  EXPECT_EQ(root.tile_map()->rows(), 75);
  EXPECT_EQ(root.tile_map()->DirtyCount(), 25 * 75);
  DirtyTileMap* map = root.tile_map();
  std::memset(map->tiles(), 0, 25 * 75);
  root.SetSize(800, 600);  // same size: same map, all dirty
  EXPECT_EQ(root.tile_map(), map);
  EXPECT_EQ(map->DirtyCount(), 25 * 75);
  root.SetTileSize(64, 16);  // a new map of new tiles
  EXPECT_EQ(root.tile_map()->columns(), 13);
  root.EnableTileMap(0);
  EXPECT_EQ(root.tile_map(), nullptr);
}

TEST(LayerRootTest, MarkRectCoversTouchedTilesAndStaysInsideTheMap) {
  DirtyTileMap map(nullptr, 800, 600, 32, 8);
  std::memset(map.tiles(), 0, 25 * 75);
  map.MarkRect(RECT{31, 7, 33, 9});
  EXPECT_EQ(map.DirtyCount(), 4);
  EXPECT_EQ(map.Tile(1, 1), 1);
  std::memset(map.tiles(), 0, 25 * 75);
  map.MarkRect(RECT{-100, -100, 5000, 5000});
  EXPECT_EQ(map.DirtyCount(), 25 * 75);
  std::memset(map.tiles(), 0, 25 * 75);
  map.MarkRect(RECT{900, 0, 1000, 10});
  EXPECT_EQ(map.DirtyCount(), 0);
}

TEST(LayerRootTest, RenderPresentsOnlyWhatChangedAndForcedRendersEverything) {
  RecordingRoot root;
  root.EnableTileMap(1);
  root.SetSize(800, 600);
  PresentContext ctx;
  EXPECT_EQ(root.Render(640, 8, &ctx, 0), 1);  // the first frame: everything
  EXPECT_EQ(root.presented.size(), 150u);
  root.presented.clear();
  EXPECT_EQ(root.Render(640, 8, &ctx, 0), 1);  // nothing changed: no present at all
  EXPECT_EQ(root.begins, 1);
  EXPECT_TRUE(root.presented.empty());
  EXPECT_EQ(root.Render(640, 8, &ctx, 1), 1);
  EXPECT_EQ(root.presented.size(), 150u);
  EXPECT_EQ(root.ends, 2);

  // A failing begin returns 0 at once; the tiles stay for the next render.
  const RECT part{0, 0, 10, 10};
  root.Invalidate(&part);
  root.begin_result = 0;
  root.presented.clear();
  EXPECT_EQ(root.Render(640, 8, &ctx, 0), 0);
  EXPECT_EQ(root.ends, 2);
  EXPECT_EQ(root.tile_map()->DirtyCount(), 2);
  root.begin_result = 1;
  root.Render(640, 8, &ctx, 0);  // nothing new changed, so nothing is presented yet
  EXPECT_TRUE(root.presented.empty());
  root.Invalidate(&part);
  root.Render(640, 8, &ctx, 0);
  EXPECT_EQ(root.presented, (Rects{{0, 0, 32, 8}, {0, 8, 32, 16}}));

  // Without a tile map a forced render presents the whole area in strip-sized blocks.
  root.EnableTileMap(0);
  root.presented.clear();
  root.Render(640, 8, &ctx, 1);
  ASSERT_EQ(root.presented.size(), 150u);
  EXPECT_EQ(root.presented[0], (RECT{0, 0, 640, 8}));
  EXPECT_EQ(root.presented[1], (RECT{640, 0, 800, 8}));
  EXPECT_EQ(root.presented[149], (RECT{640, 592, 800, 600}));
}

// --- the window root on a fake window -------------------------------------------------------

std::vector<uint32_t>* g_seen = nullptr;
intptr_t OwnProcedure(platform::Window*, uint32_t message, uintptr_t, intptr_t) {
  if (g_seen) g_seen->push_back(message);
  return 0;
}

class WindowRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen;
    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    desc.procedure = &OwnProcedure;
    window = platform::CreateWindow(desc);
    ASSERT_NE(window, nullptr);
    fake = static_cast<platform::FakeWindow*>(window);
    seen.clear();
  }
  void TearDown() override {
    platform::DestroyWindow(window);
    g_seen = nullptr;
  }
  platform::PresentTarget& target() { return fake->target(); }

  platform::ScopedFakeWindowSystem system;
  platform::Window* window = nullptr;
  platform::FakeWindow* fake = nullptr;
  std::vector<uint32_t> seen;
};

TEST_F(WindowRootTest, RenderWithoutAWindowOrAStripDoesNothing) {
  WindowLayerRoot root;
  EXPECT_EQ(root.Render(nullptr, 0), 0);
  EXPECT_EQ(root.Render(&target(), 1), 0);  // never attached: there is no strip
  ASSERT_EQ(root.Attach(window), 1);
  EXPECT_NE(root.strip(), nullptr);
  // Tiles wider than the strip's 640 pixels leave no strip: the render is refused and the
  // frame waits until a strip exists.
  root.SetTileSize(1024, 8);
  EXPECT_EQ(root.strip(), nullptr);
  EXPECT_EQ(root.Render(nullptr, 0), 0);
  EXPECT_EQ(target().present_count(), 0);
  root.SetTileSize(32, 8);
  ASSERT_NE(root.strip(), nullptr);
  EXPECT_EQ(root.strip()->Width(), 640);
  EXPECT_EQ(root.strip()->Height(), 8);
  EXPECT_EQ(root.Render(nullptr, 0), 1);
  EXPECT_EQ(target().present_count(), 1);
}

TEST_F(WindowRootTest, AttachSubclassesTheWindowAndSizesTheRoot) {
  WindowLayerRoot root;
  ASSERT_EQ(root.Attach(window), 1);
  EXPECT_EQ(root.Attach(window), 0);  // a second window is refused
  EXPECT_EQ(window->GetProp(WindowLayerRoot::kPropName), static_cast<void*>(&root));
  EXPECT_EQ(root.bounds(), (RECT{0, 0, 800, 600}));
  ASSERT_NE(root.tile_map(), nullptr);
  EXPECT_EQ(root.tile_map()->DirtyCount(), 25 * 75);
  EXPECT_EQ(root.SetParent(&root), nullptr);

  // Messages reach the root first, then the window's own procedure.
  DirtyTileMap* map = root.tile_map();
  platform::SendMessage(window, platform::WM_SIZE, 0, platform::MakeLParam(800, 600));
  EXPECT_EQ(root.tile_map(), map);
  platform::SendMessage(window, platform::WM_SIZE, 0, platform::MakeLParam(640, 480));
  EXPECT_EQ(root.bounds(), (RECT{0, 0, 640, 480}));
  EXPECT_EQ(root.tile_map()->columns(), 20);
  EXPECT_EQ(seen, (std::vector<uint32_t>{platform::WM_SIZE, platform::WM_SIZE}));

  EXPECT_EQ(root.Detach(), window);
  EXPECT_EQ(root.Detach(), nullptr);
  EXPECT_EQ(window->GetProp(WindowLayerRoot::kPropName), nullptr);
  EXPECT_EQ(window->Procedure(), &OwnProcedure);
  EXPECT_EQ(root.strip(), nullptr);
}

TEST_F(WindowRootTest, DestroyingTheWindowDetachesTheRoot) {
  WindowLayerRoot root;
  ASSERT_EQ(root.Attach(window), 1);
  platform::DestroyWindow(window);
  window = nullptr;
  EXPECT_EQ(root.window(), nullptr);
  EXPECT_EQ(root.strip(), nullptr);
  EXPECT_EQ(seen, (std::vector<uint32_t>{platform::WM_DESTROY, platform::WM_NCDESTROY}));
  EXPECT_EQ(root.Render(nullptr, 0), 0);
}

TEST_F(WindowRootTest, OnePresentPerRenderedFrameAndNoneWhenIdle) {
  WindowLayerRoot root;
  ASSERT_EQ(root.Attach(window), 1);
  root.SetBackground(0xFF000000u);
  EXPECT_EQ(root.Render(nullptr, 0), 1);
  EXPECT_EQ(target().present_count(), 1);
  EXPECT_EQ(target().copy_count(), 150);
  EXPECT_EQ(target().PixelAt(400, 300), 0xFF000000u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(root.Render(nullptr, 0), 1);
  EXPECT_EQ(target().present_count(), 1);
  EXPECT_EQ(target().copy_count(), 150);

  root.SetBackground(0xFF102030u);
  root.Render(nullptr, 0);
  EXPECT_EQ(target().present_count(), 2);
  EXPECT_EQ(target().PixelAt(799, 599), 0xFF102030u);

  // When the window's target cannot be had, nothing is drawn and the tiles wait.
  root.SetBackground(0xFF405060u);
  fake->SetGetDCFails(true);
  EXPECT_EQ(root.Render(nullptr, 0), 0);
  EXPECT_EQ(root.strip()->DCCount(), 0);
  EXPECT_EQ(target().PixelAt(0, 0), 0xFF102030u);
  fake->SetGetDCFails(false);
  const RECT corner{0, 0, 1, 1};
  root.Invalidate(&corner);
  EXPECT_EQ(root.Render(nullptr, 0), 1);
  EXPECT_EQ(target().PixelAt(799, 599), 0xFF405060u);
  EXPECT_EQ(target().present_count(), 3);
}

TEST_F(WindowRootTest, PaintRepaintsEverythingIntoThePaintTarget) {
  WindowLayerRoot root;
  ASSERT_EQ(root.Attach(window), 1);
  root.SetBackground(0xFF00FF00u);
  root.Render(nullptr, 0);
  const int copies = target().copy_count();
  EXPECT_EQ(root.PaintWindow(), 1);
  EXPECT_EQ(target().copy_count(), copies + 150);
  EXPECT_EQ(target().present_count(), 2);
  EXPECT_EQ(root.strip()->DCCount(), 0);
}

TEST_F(WindowRootTest, BackgroundWithoutAlphaLeavesTheStripAndAHiddenRootShowsTheAlternate) {
  WindowLayerRoot root;
  ASSERT_EQ(root.Attach(window), 1);
  root.SetBackground(0xFF0000FFu);
  root.Render(nullptr, 0);
  root.strip()->FillRect(nullptr, 0xFF123456u);
  root.SetBackground(0x00FFFFFFu);  // alpha 0: the strip keeps what it held
  root.Render(nullptr, 0);
  EXPECT_EQ(target().PixelAt(10, 10), 0xFF123456u);
  root.SetVisible(0);
  root.Render(nullptr, 0);
  EXPECT_EQ(target().PixelAt(10, 10), 0xFF000000u);
}

TEST_F(WindowRootTest, OverlayLevelsBlendTheAlternateOrTheOverlayColour) {
  WindowLayerRoot root;
  ASSERT_EQ(root.Attach(window), 1);
  root.SetBackground(0xFF808080u);
  root.overlay_level = 0;  // below 255: the alternate colour (black) at alpha 255
  root.Render(nullptr, 0);
  EXPECT_EQ(target().PixelAt(5, 5), 0xFF000000u);
  root.overlay_level = 256 + 255;  // above 255: the overlay colour (white) at the low byte
  root.Render(nullptr, 1);
  EXPECT_EQ(target().PixelAt(5, 5), 0xFFFFFFFFu);
  root.overlay_level = 255;  // none
  root.Render(nullptr, 1);
  EXPECT_EQ(target().PixelAt(5, 5), 0xFF808080u);

  EXPECT_EQ(root.SetCursorPos(12, 34), 1);
  int x = 0, y = 0;
  ASSERT_TRUE(window->CursorClientPosition(&x, &y));
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  root.Detach();
  EXPECT_EQ(root.SetCursorPos(1, 1), 0);
}

}  // namespace
