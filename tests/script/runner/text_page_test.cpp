// A whole page: Japanese text typed with the real fonts into the game message window over a
// coloured picture, rendered by the window root into the memory present target, then the page
// wait with its blinking icon. The frame with the icon is written as a PNG artefact
// (artifacts/text_page.png under the build folder) for a person to look at.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/present.h"
#include "platform/text.h"
#include "platform/window.h"
#include "script/runner/executors.h"
#include "text_test_util.h"

namespace {

using text_test::TextStatementTest;

// Writes the shadow as an 8-bit RGB PNG. False when the file cannot be written.
bool WritePng(const std::string& path, const platform::PresentTarget& target) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const int w = target.Width(), h = target.Height();
  std::vector<png_byte> row(static_cast<size_t>(w) * 3);
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t p = target.PixelAt(x, y);
        row[x * 3 + 0] = static_cast<png_byte>(p >> 16);
        row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
        row[x * 3 + 2] = static_cast<png_byte>(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  std::fclose(file);
  return ok;
}

int Brightness(uint32_t p) {
  return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
}

class TextPageTest : public TextStatementTest {
 protected:
  void SetUp() override {
    TextStatementTest::SetUp();
    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    os_window = platform::CreateWindow(desc);
    ASSERT_NE(os_window, nullptr);
    fake = static_cast<platform::FakeWindow*>(os_window);
    TheWindowRoot = new WindowRootNode;
    ASSERT_EQ(TheWindowRoot->Attach(os_window), 1);
    TheWindowRoot->SetBackground(0xFF000000u);
    // The picture: a colour ramp from teal at the top to violet at the bottom.
    picture = new SurfaceSpriteNode(800, 600);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        picture->Image()->Pixel32(x, y) = 0xFF000000u | static_cast<uint32_t>(40 + y / 5) << 16 |
                                          static_cast<uint32_t>(160 - y / 5) << 8 |
                                          static_cast<uint32_t>(120 + x / 8);
    TheWindowRoot->AddChild(picture);
    TheWindowRoot->AddChild(window);
    after_frame = [this](int) { TheWindowRoot->Render(nullptr, 0); };
  }
  void TearDown() override {
    after_frame = nullptr;
    TextStatementTest::TearDown();  // the message window leaves the root
    if (TheWindowRoot) static_cast<SceneNode*>(TheWindowRoot)->Destroy();
    TheWindowRoot = nullptr;
    platform::DestroyWindow(os_window);
  }

  platform::ScopedFakeWindowSystem windows;
  platform::Window* os_window = nullptr;
  platform::FakeWindow* fake = nullptr;
  SurfaceSpriteNode* picture = nullptr;
};

TEST_F(TextPageTest, JapanesePageOverAPictureWithTheBlinkingIcon) {
  const std::string text =
      platform::Sjis("窓の外では朝から雨が降り続いている。\n「今日は出かけるのをやめようか」");
  GuiStatement* message = Add(kStatementMessage, text.c_str());
  GuiStatement* page_break = Add(kStatementPageBreak, nullptr, 2);
  ASSERT_EQ(ExecMessage(message), page_break);

  const platform::PresentTarget& target = fake->target();
  // The first cell of the text area lies at (24, 444) on screen, 32 x 35 pixels.
  const uint32_t panel = target.PixelAt(30, 592);  // panel over the picture, no text
  int covered = 0;
  for (int y = 444; y < 444 + 35; ++y)
    for (int x = 24; x < 24 + 32; ++x)
      if (Brightness(target.PixelAt(x, y)) > Brightness(panel) + 240) ++covered;
  EXPECT_GT(covered, 20) << "no glyph coverage in the first cell";
  // Above the window the picture shows unchanged.
  EXPECT_EQ(target.PixelAt(400, 100) & 0xFFFFFF, picture->Image()->Pixel32(400, 100) & 0xFFFFFF);

  // The page wait: the icon at (752, 560) on screen, hidden after 200 ms, shown again.
  std::vector<bool> icon_seen;
  bool saved = false;
  std::string png_path = std::string(VELORA_BINARY_DIR) + "/artifacts/text_page.png";
  input = [&](int) {
    if (!IconPresent()) return;
    const bool yellow =
        (target.PixelAt(764, 572) & 0xFFFFFF) == (text_test::kIconColour & 0xFFFFFF);
    icon_seen.push_back(yellow);
    if (yellow && !saved) {
      std::filesystem::create_directories(std::string(VELORA_BINARY_DIR) + "/artifacts");
      saved = WritePng(png_path, target);
    }
    if (icon_seen.size() == 30) InputPressed = kInputEnter;
  };
  ASSERT_EQ(ExecPageBreak(page_break), nullptr);
  ASSERT_GE(icon_seen.size(), 30u);
  // The render of frame k shows the state after frame k - 1 changed it.
  EXPECT_TRUE(icon_seen[1]);
  EXPECT_TRUE(icon_seen[10]);
  EXPECT_FALSE(icon_seen[15]);
  EXPECT_FALSE(icon_seen[24]);
  EXPECT_TRUE(icon_seen[28]);
  EXPECT_TRUE(saved) << png_path;
  // After the page the text is cleared.
  for (int x = 24; x < 56; ++x)
    EXPECT_LE(Brightness(target.PixelAt(x, 460)), Brightness(panel) + 60) << x;
}

}  // namespace
