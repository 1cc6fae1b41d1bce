// The manual: its four pages in a ring, its buttons and their hover images, and closing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "scene/layer_nodes.h"
#include "script/screens/picture_screens.h"
#include "script/screens/title_fixture.h"

namespace {

using namespace screen_test;
using picture_screens::ManualButtonHit;

class ManualTest : public ScreenTest {};

TEST_F(ManualTest, PagesGoRoundAndTheCloseButtonOrARightClickEndsIt) {
  struct Case {
    const char* what;
    std::vector<int> buttons;  // 0 previous, 1 next, 2 close; -1 a right click anywhere
    std::vector<int> pages;
  } cases[] = {
      {"previous on the first page shows the last", {0, 1, 1, 2}, {1, 4, 1, 2}},
      {"next on the last page shows the first", {0, 1, -1}, {1, 4, 1}},
      {"a right click closes at once", {-1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInput();
    // All cases run in one fixture, so the names loaded by the previous case are dropped first.
    archive()->selected.clear();
    std::vector<uint32_t> shown;
    int f = 0;
    for (int b : c.buttons) {
      // Clicks fall on frames 3, 6, 9 and so on.
      f += 3;
      if (b < 0)
        At(f, 300, 300, kInputRightButton);
      else
        AtRect(f, ManualButtonHit(b), kInputLeftButton);
    }
    on_frame = [&](int fr) {
      // Samples on frames 2, 5, 8 and so on, one frame before each click, so every page is seen
      // once before it is left. Four clicks give four samples.
      if (fr % 3 == 2) shown.push_back(Pixel(1, 1));
    };
    ManualScreen();
    EXPECT_EQ(frame, f);
    std::vector<uint32_t> expected;
    std::vector<std::string> loaded = {"title/rm_parts"};
    for (int p : c.pages) {
      expected.push_back(ManualPageColour(p));
      // A page is loaded again on each visit, so page 1 appears twice in the first case, while the
      // parts sheet is loaded once.
      loaded.push_back("title/rm_base" + std::to_string(p));
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Loaded(), loaded);
  }
}

TEST_F(ManualTest, ButtonsShowTheirHoverImages) {
  std::vector<SheetPoint> seen;
  on_frame = [&](int f) {
    // Frame 2 comes before the mouse moves onto the next button at frame 3, and frame 5 after it.
    if (f == 2 || f == 5)
      for (int i = 0; i < 3; ++i) {
        const RECT hit = ManualButtonHit(i);
        seen.push_back(ShownAt(hit.left + 3, hit.top + 3));
      }
  };
  AtRect(3, ManualButtonHit(1));
  At(6, 0, 0, kInputRightButton);
  ManualScreen();
  // Only the middle entry changes: the next button's source moves from x 3 to x 59, as its hover
  // image lies 56 pixels to the right.
  const std::vector<SheetPoint> expected = {
      {kManualParts, 3, 56 + 3}, {kManualParts, 3, 0 + 3},  {kManualParts, 3, 112 + 3},
      {kManualParts, 3, 56 + 3}, {kManualParts, 56 + 3, 3}, {kManualParts, 3, 112 + 3},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(ManualTest, AMenuRequestClosesIt) {
  on_frame = [](int f) {
    // Thrown from inside the screen's wait, so the exception passes through ManualScreen, which
    // must still take its nodes off the window root.
    if (f == 4) throw ScriptException{1};
  };
  EXPECT_THROW(ManualScreen(), ScriptException);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
}

}  // namespace
