// The choice panel, the route select and the message log drawn with the demo game's interface sheet
// and the real fonts over a story picture, checked at a few pixels and written as PNG artefacts
// (skipped when the demo game's pictures are not built).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/fonts.h"
#include "platform/paths.h"
#include "resource/archive.h"
#include "script/lang/variables.h"
#include "script/runner/backlog.h"
#include "script/runner/choice.h"
#include "script/runner/choice_fixture.h"
#include "script/runner/executors.h"
#include "script/runner/game_run.h"
#include "script/runner/picture.h"

namespace {

using choice_test::GameScreenTest;

// Folder of the demo game's pictures under the build directory, which the build passes in as
// VELORA_BINARY_DIR. SetUp tests two of its files before it opens the rest.
const std::string kStage = std::string(VELORA_BINARY_DIR) + "/demo/stage";

class ChoiceRenderTest : public GameScreenTest {
 protected:
  // The base SetUp has already built a game screen on its plain grey sheet, so this one takes that
  // screen down and builds it again. A skip leaves the archives and real_fonts_ null, and TearDown
  // still runs, hence its checks.
  void SetUp() override {
    GameScreenTest::SetUp();
    if (!std::filesystem::exists(kStage + "/system/SYSTEM.png") ||
        !std::filesystem::exists(kStage + "/picture/C020000.png"))
      GTEST_SKIP() << "the demo game's pictures are not built";
    system_ = OpenFolderArchive((kStage + "/system").c_str());
    story_ = OpenFolderArchive((kStage + "/picture").c_str());
    ASSERT_NE(system_, nullptr);
    sheet_.reset(LoadPicture(system_, "SYSTEM", 0));
    std::unique_ptr<DibImage> picture(LoadPicture(story_, "C020000", 0));
    // The game screen again, with the demo's sheet behind the message window's buttons.
    DestroyGameScreen();
    SystemPicture = sheet_.get();
    BuildGameScreen();
    PictureImage->Blit(nullptr, picture.get(), nullptr, nullptr);
    // The picture was drawn straight into the sprite's image, so the sprite has to be marked as
    // changed for the next render to pick it up.
    PictureSprite->Invalidate(nullptr);
    // Null selects the real fonts. The service that was in place until now is kept so that
    // TearDown can put it back before the fixture's own members go.
    real_fonts_ = platform::SetFontService(nullptr);
  }
  // The screen goes before the sheet that SystemPicture points into. The base TearDown then calls
  // DestroyGameScreen a second time, on a screen that is already gone.
  void TearDown() override {
    if (real_fonts_) platform::SetFontService(real_fonts_);
    DestroyGameScreen();
    SystemPicture = nullptr;
    sheet_.reset();
    if (system_) CloseArchive(system_);
    if (story_) CloseArchive(story_);
    Backlog.clear();
    GameScreenTest::TearDown();
  }
  // Every pixel is read through Presented, which renders pending changes first, so the PNG shows
  // the state at the moment of the call.
  void WriteFrame(const std::string& name) {
    picture_test::WriteArtifactPng(name, [&](int x, int y) { return Presented(x, y); });
  }
  void Compile(const std::string& utf8) {
    ASSERT_EQ(script_.Compile(platform::Utf8ToCp932(utf8), "test.txt"), 0);
  }

  GuiScript script_;
  Archive* system_ = nullptr;
  Archive* story_ = nullptr;
  // Separate from the private sheet_ of the base class. SystemPicture holds only a raw pointer to
  // it, so it must outlive the game screen.
  std::unique_ptr<DibImage> sheet_;
  platform::FontService* real_fonts_ = nullptr;
};

// Two choices are offered and the second is hovered, then clicked. y 210 lies in row 1, whose hit
// rectangle runs from 148 + 42 = 190 to 230, so the label must be RIVER.
TEST_F(ChoiceRenderTest, PanelRowsAndTheHoveredRow) {
  Compile(
      "あ\n\n.SEL ROOF 屋上へ上がる\n.SEL RIVER 川辺へ下りる\n\n.LAB ROOF\nい\n\n.LAB "
      "RIVER\nう\n\n");
  auto* sel = static_cast<GuiStatement*>(static_cast<ScriptState*>(script_.head)->Next()->Next());
  ASSERT_EQ(sel->type, kStatementSel);
  const uint32_t before = Presented(150, 160);
  uint32_t on_panel = 0;
  bool red_row = false;
  on_frame = [&](int f) {
    if (f == 2) Mouse(400, 210);
    // Two frames after the mouse moved, because on_frame runs before the input is polled and the
    // layers run; the hover colour is therefore drawn by now.
    if (f == 4) {
      on_panel = Presented(150, 160);
      // Searches the middle of row 1 for one clearly red pixel. Thresholds are used because the
      // edges of real glyphs blend with the panel, and both loops stop at the first hit.
      for (int x = 300; x < 500 && !red_row; ++x)
        for (int y = 195; y < 225 && !red_row; ++y) {
          const uint32_t p = Presented(x, y);
          red_row = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
        }
      WriteFrame("choice_panel.png");
    }
    if (f == 5) Mouse(400, 210, true);
  };
  EXPECT_EQ(ExecSel(sel), script_.FindLabel("RIVER"));
  EXPECT_NE(on_panel, before);  // the panel lies over the picture
  EXPECT_TRUE(red_row);
  EXPECT_EQ(Presented(150, 160), before);  // and is gone again
}

TEST_F(ChoiceRenderTest, MessageLogOverTheGameScreen) {
  const std::string lines[] = {"　春の終わり、坂の上の古い天文台が取り壊されると聞いた。",
                               "灯「#2くん、遅いよ。\nもう星、出てるんだから」",
                               "　天文台の扉は、鍵が壊れたまま半分開いていた。"};
  // Twenty entries cycle through the three lines. The quoted one, at i = 1, 4, up to 19, also
  // passes the name V0001, and the others pass null.
  for (int i = 0; i < 20; ++i) {
    const std::string text = platform::Utf8ToCp932(lines[i % 3]);
    AddBacklogEntry(text.c_str(), i % 3 == 1 ? "V0001" : nullptr);
  }
  uint32_t dimmed = 0;
  on_frame = [&](int f) {
    // The pixel and the PNG are taken before Escape goes down, since that key ends the log and
    // lets BacklogScreen return.
    if (f == 3) {
      dimmed = Presented(400, 300);
      WriteFrame("message_log.png");
      Key(choice_test::kKeyEscape, true);
    }
  };
  const uint32_t before = Presented(400, 300);
  BacklogScreen();
  Key(choice_test::kKeyEscape, false);
  EXPECT_NE(dimmed, before);
  // Darker: each channel at most a quarter of what it was, plus rounding.
  EXPECT_LE((dimmed >> 16) & 0xFF, ((before >> 16) & 0xFF) / 4 + 2);
  EXPECT_EQ(Presented(400, 300), before);
}

TEST_F(ChoiceRenderTest, TurnCaptionAndRouteSelect) {
  if (!std::filesystem::exists(kStage + "/picture/select/selbg.png") ||
      !std::filesystem::exists(kStage + "/picture/turnbg.png"))
    GTEST_SKIP() << "the demo game has no route select pictures";
  Archive* saved = PictureArchive;
  // ExecSsl finds its pictures through this global, so it points at the demo's folder for the call
  // and is set back right after it.
  PictureArchive = story_;
  std::string iv;
  for (int i = 0; i < 20; ++i) iv += "R" + std::to_string(i) + "\n";
  ASSERT_EQ(script_.CompileBranchTable(iv, "iv.txt"), 0);
  Compile("あ\n\n.SSL TURN\nい\n\n.LAB R2\nう\n\n");
  auto* ssl = static_cast<GuiStatement*>(static_cast<ScriptState*>(script_.head)->Next()->Next());
  ASSERT_EQ(ssl->type, kStatementSsl);
  ScriptVariables.SetNumber("TURN", 2);
  bool caption_written = false, routes_written = false;
  int routes_at = 0;
  on_frame = [&](int f) {
    // Four nodes under the window root mean that the caption is up, as the last of them. It is
    // saved once, at full opacity.
    if (!caption_written && TheWindowRoot->ChildCount() == 4) {
      auto* caption = dynamic_cast<SurfaceSpriteNode*>(TheWindowRoot->LastChild());
      if (caption && caption->blend().opacity == 255) {
        WriteFrame("route_caption.png");
        caption_written = true;
      }
    }
    // The first frame with the route pictures. The mouse steps below count from it, so they do not
    // depend on how long the caption takes.
    if (!routes_at && TheWindowRoot->ChildCount() >= 5) routes_at = f;
    // x 300 lies on the second of four single routes, which starts at 222 while the next starts at
    // 408. That is key 2, and so label R2.
    if (routes_at && f == routes_at + 1) Mouse(300, 300);
    if (routes_at && f == routes_at + 3 && !routes_written) {
      WriteFrame("route_select.png");
      routes_written = true;
    }
    if (routes_at && f == routes_at + 4) Mouse(300, 300, true);
  };
  ScriptState* next = ExecSsl(ssl);
  PictureArchive = saved;
  EXPECT_EQ(next, script_.FindLabel("R2"));
  EXPECT_TRUE(caption_written);
  EXPECT_TRUE(routes_written);
  EXPECT_EQ(Presented(400, 300) & 0xFFFFFFu, 0u);  // black afterwards
}

}  // namespace
