// The screen changes: the fade-in of a pending picture (129 frames after a clear to a colour, 17
// otherwise), the fades to black and white, their single-copy forms while transitions are off,
// a script exception during a fade, and the white flashes of FLS.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/settings.h"
#include "graphics/dib/dib_image.h"
#include "scene/layer_nodes.h"
#include "script/lang/script.h"
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/picture_test_util.h"
#include "script/runner/scene_records.h"

namespace {

using picture_test::PictureScreen;

std::vector<int> Ramp(int from, int step, int to) {
  std::vector<int> v;
  for (int o = from; step > 0 ? o < to : o > to; o += step) v.push_back(o);
  v.push_back(to);
  return v;
}

std::unique_ptr<GuiStatement> Statement(uint8_t type, const std::string& word) {
  auto st = std::make_unique<GuiStatement>(nullptr);
  st->type = type;
  if (!word.empty()) st->AddArg(word.c_str(), nullptr);
  return st;
}

class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_speed_ = Settings.DisplaySpeed;
    Settings.DisplaySpeed = 0;
    ClearSceneRecords();
  }
  void TearDown() override {
    Settings.DisplaySpeed = saved_speed_;
    SkipMode = 0;
    ClearSceneRecords();
  }
  // Every node of layer 0 (the picture sprite and any fade node left behind).
  static int Layer0Nodes() { return GameLayers[0]->ChildCount(); }

  PictureScreen screen;
  uint8_t saved_speed_ = 0;
};

TEST_F(FadeTest, PendingPictureFadesInWithStep2AfterAClearAnd16Otherwise) {
  screen.render_frames = false;
  struct Case {
    uint32_t flags;
    int step;
    size_t frames;
  };
  for (const Case& c : {Case{0x3, 2, 129}, Case{0x2, 16, 17}}) {
    BackSurface->FillRect(nullptr, 0xFF3366CCu);
    screen.fade_opacities.clear();
    screen.frames = 0;
    ScreenFlags = c.flags;
    PresentPendingPicture();
    const std::vector<int> ramp = Ramp(0, c.step, 255);
    ASSERT_EQ(ramp.size(), c.frames);
    // One frame per opacity with the fade node shown, then one more after it is gone.
    std::vector<int> expected = ramp;
    expected.push_back(-1);
    EXPECT_EQ(screen.fade_opacities, expected) << c.step;
    EXPECT_EQ(ScreenFlags, 0u);
    EXPECT_EQ(Layer0Nodes(), 1);
    EXPECT_EQ(PictureImage->Pixel32(799, 599), 0xFF3366CCu);
    EXPECT_EQ(screen.Pixel(400, 300), 0xFF3366CCu);
  }
  // Nothing pending: nothing happens.
  screen.frames = 0;
  PresentPendingPicture();
  EXPECT_EQ(screen.frames, 0);
}

TEST_F(FadeTest, HalfWayThroughTheFadeTheScreenMixesOldAndNew) {
  screen.render_frames = false;
  BackSurface->FillRect(nullptr, 0xFFFFFFFFu);
  ScreenFlags = 0x3;
  uint32_t middle = 0;
  screen.on_frame = [&](int frame) {
    if (frame == 64) middle = screen.Pixel(10, 10);  // opacity 128 is set for this frame
  };
  PresentPendingPicture();
  const uint32_t grey = middle & 0xFF;
  EXPECT_GE(grey, 0x7Eu);
  EXPECT_LE(grey, 0x82u);
}

TEST_F(FadeTest, TransitionsOffOrSkippingShowThePictureInOneFrame) {
  for (int mode : {0, 1}) {
    Settings.DisplaySpeed = mode == 0 ? 1 : 0;
    SkipMode = mode == 0 ? 0 : 2;
    BackSurface->FillRect(nullptr, 0xFF00FF00u + static_cast<uint32_t>(mode));
    ScreenFlags = 0x3;
    screen.frames = 0;
    screen.fade_opacities.clear();
    PresentPendingPicture();
    EXPECT_EQ(screen.fade_opacities, std::vector<int>{-1});
    EXPECT_EQ(ScreenFlags, 0u);
    EXPECT_EQ(screen.Pixel(5, 5), 0xFF00FF00u + static_cast<uint32_t>(mode));
  }
}

// A script exception in a frame ends the fade: the picture is complete, the fade node is gone,
// and the exception goes on (no further frame, the pending bit stays).
TEST_F(FadeTest, ScriptExceptionEndsTheFadeAndIsThrownOn) {
  BackSurface->FillRect(nullptr, 0xFF102030u);
  ScreenFlags = 0x3;
  screen.on_frame = [](int frame) {
    if (frame == 10) throw ScriptException{1};
  };
  int code = -1;
  try {
    PresentPendingPicture();
  } catch (const ScriptException& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(screen.frames, 10);
  EXPECT_EQ(Layer0Nodes(), 1);
  EXPECT_EQ(PictureImage->Pixel32(0, 0), 0xFF102030u);
  EXPECT_EQ(ScreenFlags, 0x3u);

  // The same for the fade to white.
  screen.frames = 0;
  screen.on_frame = [](int frame) {
    if (frame == 3) throw ScriptException{0};
  };
  EXPECT_THROW(FadeToWhite(), ScriptException);
  EXPECT_EQ(screen.frames, 3);
  EXPECT_EQ(Layer0Nodes(), 1);
}

TEST_F(FadeTest, FadeToBlackLowersThePictureByTwoThenClears) {
  screen.render_frames = false;
  PictureImage->FillRect(nullptr, 0xFFFFFFFFu);
  ScreenFlags = 0;
  FadeToBlack();
  std::vector<int> expected = Ramp(255, -2, 0);  // 255, 253 ... 1, 0
  ASSERT_EQ(expected.size(), 129u);
  expected.push_back(-1);  // the last frame shows the black picture with a plain copy
  EXPECT_EQ(screen.picture_opacities, expected);
  EXPECT_EQ(PictureSprite->blend().flags, 0u);
  EXPECT_EQ(ScreenFlags, 0x1u);
  EXPECT_EQ(PictureImage->Pixel32(1, 1), 0xFF000000u);
  EXPECT_EQ(BackSurface->Pixel32(1, 1), 0xFF000000u);
  EXPECT_EQ(screen.Pixel(1, 1), 0xFF000000u);
}

TEST_F(FadeTest, FadeToWhiteFadesAWhiteNodeIn) {
  screen.render_frames = false;
  ScreenFlags = 0x2;
  FadeToWhite();
  std::vector<int> expected = Ramp(0, 2, 255);
  ASSERT_EQ(expected.size(), 129u);
  expected.push_back(-1);
  EXPECT_EQ(screen.fade_opacities, expected);
  EXPECT_EQ(ScreenFlags, 0x3u);
  EXPECT_EQ(PictureImage->Pixel32(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(screen.Pixel(799, 599), 0xFFFFFFFFu);
  EXPECT_EQ(Layer0Nodes(), 1);
}

TEST_F(FadeTest, GrpBlackAndWhiteInAnyCaseFadeOrClearAtOnce) {
  screen.render_frames = false;
  struct Case {
    const char* name;
    uint8_t speed;
    int32_t skip;
    int frames;
    uint32_t colour;
    uint8_t type;
  };
  const Case cases[] = {
      {"BLACK", 0, 0, 130, 0xFF000000u, 0},
      {"black", 1, 0, 1, 0xFF000000u, 0},
      {"White", 0, 0, 130, 0xFFFFFFFFu, 1},
      {"WHITE", 0, 1, 1, 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    PictureImage->FillRect(nullptr, 0xFF445566u);
    Settings.DisplaySpeed = c.speed;
    SkipMode = c.skip;
    SetSceneRecord(&BackgroundRecord, 2, "C010000");
    SetSceneRecord(&LeftCharacterRecord, 1, "A001000");
    ScreenFlags = 0;
    screen.frames = 0;
    auto st = Statement(kStatementGrp, c.name);
    st->AddArg("IGNORED", nullptr);
    ExecGrp(st.get());
    EXPECT_EQ(screen.frames, c.frames) << c.name;
    EXPECT_EQ(ScreenFlags, 0x1u) << c.name;
    EXPECT_EQ(BackgroundRecord.state, c.type) << c.name;
    EXPECT_EQ(LeftCharacterRecord.state, 0) << c.name;
    EXPECT_EQ(PictureImage->Pixel32(3, 3), c.colour) << c.name;
    EXPECT_EQ(screen.Pixel(3, 3), c.colour) << c.name;
    EXPECT_EQ(PictureSprite->blend().flags, 0u) << c.name;
  }
}

TEST_F(FadeTest, FlsFlashesWhiteCountTimesAndLeavesThePictureWhite) {
  SetSceneRecord(&BackgroundRecord, 2, "C010000");
  struct Case {
    const char* count;
    std::string pattern;  // the presented centre per run of frames: W white, - black
    int frames;           // 7 frames of 16 ms per wait of 100 ms, and the last frame
  };
  const Case cases[] = {{"3", "W-W-W", 5 * 7 + 1}, {"1", "W", 7 + 1}, {"", "W", 1}, {"0", "W", 1}};
  for (const Case& c : cases) {
    PictureImage->FillRect(nullptr, 0xFF000000u);
    PictureSprite->Invalidate(nullptr);
    ScreenFlags = 0;
    screen.frames = 0;
    screen.centre.clear();
    const int window_children = TheWindowRoot->ChildCount();
    ExecFls(Statement(kStatementFls, c.count).get());
    std::string runs;
    for (uint32_t p : screen.centre) {
      const char k = p == 0xFFFFFFFFu ? 'W' : '-';
      if (runs.empty() || runs.back() != k) runs += k;
    }
    EXPECT_EQ(runs, c.pattern) << c.count;
    EXPECT_EQ(screen.frames, c.frames) << c.count;
    EXPECT_EQ(TheWindowRoot->ChildCount(), window_children) << c.count;
    EXPECT_EQ(ScreenFlags, 0x1u) << c.count;
    EXPECT_EQ(PictureImage->Pixel32(9, 9), 0xFFFFFFFFu) << c.count;
    EXPECT_EQ(screen.Pixel(9, 9), 0xFFFFFFFFu) << c.count;
    EXPECT_EQ(BackgroundRecord.state, 2) << c.count;  // records unchanged
  }
}

TEST_F(FadeTest, FlsRemovesItsFlashWhenAFrameThrows) {
  const int window_children = TheWindowRoot->ChildCount();
  screen.on_frame = [](int frame) {
    if (frame == 4) throw ScriptException{0};
  };
  EXPECT_THROW(ExecFls(Statement(kStatementFls, "5").get()), ScriptException);
  EXPECT_EQ(TheWindowRoot->ChildCount(), window_children);
}

}  // namespace
