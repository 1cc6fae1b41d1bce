// The brand logo at program start: its fades and its wait on the fake clock, a click that cuts
// a fade short, and the keys that end the wait.
#include <gtest/gtest.h>

#include <vector>

#include "core/error.h"
#include "scene/layer_nodes.h"
#include "script/screens/picture_screens.h"
#include "script/screens/title_fixture.h"

namespace {

using namespace screen_test;

class BrandLogoTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The logo's opacity as each frame sees it (-1: no logo on screen).
    on_frame = [this](int) {
      auto* logo = dynamic_cast<SurfaceLayerNode*>(TheWindowRoot->FirstChild());
      opacities.push_back(logo ? static_cast<int>(logo->blend().opacity) : -1);
      if (logo) {
        EXPECT_EQ(logo->blend().flags, 0x10u);
      }
    };
  }
  std::vector<int> opacities;
};

std::vector<int> Ramp(int first, int step, int last) {
  std::vector<int> v;
  for (int x = first; step > 0 ? x < last : x > last; x += step) v.push_back(x);
  v.push_back(last);
  return v;
}

TEST_F(BrandLogoTest, FadesInWaitsFiveSecondsAndFadesOut) {
  BrandLogo();
  std::vector<int> expected = Ramp(0, 4, 255);  // 65 frames
  ASSERT_EQ(expected.size(), 65u);
  expected.insert(expected.end(), 313, 255);  // 313 x 16 ms: the first frame past 5000 ms
  const std::vector<int> out = Ramp(255, -4, 0);
  expected.insert(expected.end(), out.begin(), out.end());
  EXPECT_EQ(opacities, expected);
  EXPECT_EQ(Loaded(), std::vector<std::string>{"brand"});
  EXPECT_EQ(Pixel(3, 3), 0xFF000000u);  // gone
}

TEST_F(BrandLogoTest, ALeftClickCutsAFadeShortAndTheWaitNeedsANewClick) {
  At(10, 0, 0, kInputLeftButton);  // during the fade-in
  At(30, 0, 0, kInputLeftButton);  // ends the wait
  At(40, 0, 0, kInputLeftButton);  // during the fade-out
  std::vector<uint32_t> shown;
  auto record = on_frame;
  on_frame = [&](int f) {
    record(f);
    if (f == 20) shown.push_back(Pixel(3, 3));
  };
  BrandLogo();
  std::vector<int> expected = Ramp(0, 4, 36);       // frames 1 to 10
  expected.insert(expected.end(), 20, 255);         // frames 11 to 30: the whole logo
  const std::vector<int> out = Ramp(255, -4, 219);  // frames 31 to 40
  expected.insert(expected.end(), out.begin(), out.end());
  EXPECT_EQ(opacities, expected);
  EXPECT_EQ(shown, std::vector<uint32_t>{kBrandColour});
}

TEST_F(BrandLogoTest, ARightClickEndsTheWaitButNotAFade) {
  struct Case {
    const char* what;
    InputBits key;
    int frames;
  } cases[] = {
      {"right button", kInputRightButton, 100 + 65},
      {"Enter", kInputEnter, 100 + 65},
      {"Esc", kInputCancel, 100 + 65},
      {"a Shift key: the wait runs out", kInputLeftShift, 65 + 313 + 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInput();
    opacities.clear();
    At(20, 0, 0, c.key);   // during the fade-in: nothing
    At(100, 0, 0, c.key);  // during the wait
    At(120, 0, 0, c.key);  // during the fade-out (or still the wait): nothing
    BrandLogo();
    EXPECT_EQ(frame, c.frames);
    EXPECT_EQ(opacities[19], 19 * 4);
  }
}

TEST_F(BrandLogoTest, AMenuRequestRemovesTheLogo) {
  auto record = on_frame;
  on_frame = [&](int f) {
    record(f);
    if (f == 70) throw ScriptException{2};
  };
  EXPECT_THROW(BrandLogo(), ScriptException);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
}

}  // namespace
