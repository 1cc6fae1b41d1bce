// The game screen through the real frame pump into the fake window's memory target: a GRP
// picture fades in (17 frames) and a CHR character is composed over it and faded in; the frames are
// written as PNG files under the build tree (artifacts/).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "main/core/settings.h"
#include "main/pump.h"
#include "main/waits.h"
#include "platform/paths.h"
#include "resource/picture_test_files.h"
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

// A 32-bit packed bitmap drawn by a function of (x, y) -> 0xAARRGGBB (y from the top).
template <typename F>
std::vector<uint8_t> Drawn(int width, int height, F colour) {
  std::vector<uint8_t> v = picture_test::SolidBitmap32(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = &v[40 + 4 * (static_cast<size_t>(height - 1 - y) * width + x)];
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(c >> (8 * i));
    }
  }
  return v;
}

void WriteGdt(const PictureFolder& folder, const char* name, const std::vector<uint8_t>& bitmap) {
  folder.Write(std::string(name) + ".gdt", MakeGdtBlob(name, bitmap.data(), bitmap.size()));
}

// The memory target as a PNG file (RGB, written with libpng).
void WriteFrame(const PictureScreen& screen, const std::string& file) {
  picture_test::PngPicture png = picture_test::MakePng(800, 600, 8, PNG_COLOR_TYPE_RGB);
  for (int y = 0; y < 600; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 800; ++x) {
      const uint32_t p = screen.Pixel(x, y);
      row.push_back(static_cast<uint8_t>(p >> 16));
      row.push_back(static_cast<uint8_t>(p >> 8));
      row.push_back(static_cast<uint8_t>(p));
    }
    png.rows.push_back(std::move(row));
  }
  const std::vector<uint8_t> bytes = picture_test::EncodePng(png);
  const std::string dir = std::string(VELORA_BINARY_DIR) + "/artifacts";
  platform::CreateFoldersHost(dir);
  FILE* f = std::fopen((dir + "/" + file).c_str(), "wb");
  ASSERT_NE(f, nullptr) << dir;
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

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
  // The event picture: a blue-to-orange sky over a green field.
  WriteGdt(folder, "C010000", Drawn(800, 600, [](int x, int y) -> uint32_t {
             if (y >= 420) return 0xFF2E8B3Au + static_cast<uint32_t>((x / 40) % 2) * 0x0A0A00u;
             const uint32_t t = static_cast<uint32_t>(y * 255 / 420);
             return 0xFF000000u | (t << 16) | ((80 + t / 3) << 8) | (255 - t);
           }));
  // The character: a disc for the body with a half-transparent rim and transparent
  // surroundings, and a face patch.
  WriteGdt(folder, "A001000", Drawn(300, 560, [](int x, int y) -> uint32_t {
             const int dx = x - 150, dy = y - 330;
             if (dx * dx + dy * dy < 140 * 140) return 0xFFE0A0C0u;
             if (dx * dx + dy * dy < 150 * 150) return 0x80E0A0C0u;
             return 0x00000000u;
           }));
  WriteGdt(folder, "A000005", Drawn(300, 560, [](int x, int y) -> uint32_t {
             const int dx = x - 150, dy = y - 140;
             return dx * dx + dy * dy < 70 * 70 ? 0xFFF8E0D0u : 0x00000000u;
           }));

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
  WriteFrame(screen, "picture_grp.png");

  // CHR without a background ("00"): body and face at the letter's x (414), composed over the
  // event picture that BackSurface still holds, and faded in.
  g_frames = 0;
  Statement(kStatementChr, "A001005")->Execute();
  EXPECT_EQ(BackgroundRecord.state, 3);
  PresentPendingPicture();
  EXPECT_EQ(g_frames, 17 + 1);
  EXPECT_EQ(screen.Pixel(414 + 150, 330), 0xFFE0A0C0u);  // the body
  EXPECT_EQ(screen.Pixel(414 + 150, 140), 0xFFF8E0D0u);  // the face over it
  EXPECT_EQ(screen.Pixel(413, 330), sky_at_330);         // the event picture left of it
  EXPECT_EQ(screen.Pixel(20, 20), BackSurface->Pixel32(20, 20));
  EXPECT_EQ(screen.Pixel(414 + 150, 20), BackSurface->Pixel32(414 + 150, 20));
  // The rim: half of the body colour over the sky.
  const uint32_t rim = screen.Pixel(414 + 150 + 145, 330);
  EXPECT_NEAR(Channel(rim, 16), (0xE0 + Channel(sky_at_330, 16)) / 2, 3);
  WriteFrame(screen, "picture_grp_chr.png");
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
