// The game screen through the real frame pump into the fake window's memory target: a GRP
// picture fades in (17 frames) and a CHR character is composed over it and faded in; the frames are
// written as PNG files under the build tree (artifacts/).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "frame/pump.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/paths.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/lang/script.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/picture_test_util.h"
#include "script/runner/scene_records.h"

namespace {

using picture_test::PictureFolder;
using picture_test::PictureScreen;

std::unique_ptr<GuiStatement> Statement(uint8_t type, const char* word) {
  auto st = std::make_unique<GuiStatement>(nullptr);
  st->type = type;
  st->AddArg(word, nullptr);
  return st;
}

PictureScreen* g_screen = nullptr;
int g_frames = 0;
uint32_t g_middle = 0;

uint8_t Channel(uint32_t p, int shift) {
  return static_cast<uint8_t>(p >> shift);
}

TEST(PictureScreen, GrpFadesInAndChrComposesACharacterOverIt) {
  PictureScreen screen;
  SetWaitFrameStepForTest(nullptr);  // the real frame pump
  const FrameHooks saved_hooks = GetFrameHooks();
  GetFrameHooks() = FrameHooks{};
  GetFrameHooks().render_window = [] { TheWindowRoot->Render(nullptr, 0); };
  const int32_t saved_skip = SkipFrame;
  const uint8_t saved_speed = Settings.DisplaySpeed;
  SkipFrame = 1;
  SetFrameSkip(0);  // every frame renders
  Settings.DisplaySpeed = 0;
  InitACTSystem();
  ClearSceneRecords();
  SeenCgPrefixes.clear();

  PictureFolder folder;
  folder.WriteStoryPictures();

  // GRP: composed on BackSurface, nothing shown until the message shows it.
  ScreenFlags = 0;
  Statement(kStatementGrp, "C010000")->Execute();
  EXPECT_EQ(ScreenFlags, 0x2u);
  EXPECT_EQ(screen.Pixel(400, 100), 0xFF000000u);
  g_screen = &screen;
  g_frames = 0;
  GetFrameHooks().update_scene = [] {
    if (++g_frames == 10) g_middle = g_screen->Pixel(400, 100);  // opacity 128 was shown
  };
  PresentPendingPicture();
  EXPECT_EQ(g_frames, 17 + 1);
  const uint32_t middle = g_middle;
  EXPECT_EQ(ScreenFlags, 0u);
  const uint32_t sky = BackSurface->Pixel32(400, 100);
  const uint32_t sky_at_330 = BackSurface->Pixel32(413, 330);
  EXPECT_EQ(screen.Pixel(400, 100), sky);
  // Half-way the sky is half over black.
  EXPECT_NEAR(Channel(middle, 0), Channel(sky, 0) / 2, 3);
  EXPECT_NEAR(Channel(middle, 16), Channel(sky, 16) / 2, 3);
  EXPECT_TRUE(picture_test::WriteArtifactPng("picture_grp.png",
                                             [&](int x, int y) { return screen.Pixel(x, y); }));

  // CHR without a background ("00"): body and face at the letter's x (414), composed over the
  // event picture that BackSurface still holds, and faded in.
  g_frames = 0;
  Statement(kStatementChr, "A001005")->Execute();
  EXPECT_EQ(BackgroundRecord.state, 3);
  PresentPendingPicture();
  EXPECT_EQ(g_frames, 17 + 1);
  EXPECT_EQ(screen.Pixel(414 + 150, 330), picture_test::kBodyColour);  // the body
  EXPECT_EQ(screen.Pixel(414 + 150, 140), picture_test::kFaceColour);  // the face over it
  EXPECT_EQ(screen.Pixel(413, 330), sky_at_330);  // the event picture left of it
  EXPECT_EQ(screen.Pixel(20, 20), BackSurface->Pixel32(20, 20));
  EXPECT_EQ(screen.Pixel(414 + 150, 20), BackSurface->Pixel32(414 + 150, 20));
  // The rim: half of the body colour over the sky.
  const uint32_t rim = screen.Pixel(414 + 150 + 145, 330);
  EXPECT_NEAR(Channel(rim, 16), (0xE0 + Channel(sky_at_330, 16)) / 2, 3);
  EXPECT_TRUE(picture_test::WriteArtifactPng("picture_grp_chr.png",
                                             [&](int x, int y) { return screen.Pixel(x, y); }));
  EXPECT_EQ(SeenCgPrefixes, std::vector<std::string>{"C01"});

  ExitACTSystem();
  GetFrameHooks() = saved_hooks;
  SetFrameSkip(saved_skip);
  SkipFrame = saved_skip;
  Settings.DisplaySpeed = saved_speed;
  ClearSceneRecords();
  SeenCgPrefixes.clear();
}

}  // namespace
