// The extras menu and its screens: the CG gallery's tiles unlocked by the seen CG prefixes and
// the pictures composed from their codes, the scene replay's tiles unlocked by the scene
// labels and a replayed scene with its relabelled menu, and the music mode's tracks.
#include "script/screens/extras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "frame/menu_commands.h"
#include "platform/text.h"
#include "scene/layer_nodes.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/sound_statements.h"
#include "script/screens/title_fixture.h"
#include "script/screens/title_screen.h"

namespace {

using namespace screen_test;
using extras::kBackHit;
using extras::kGalleryTiles;
using extras::kReplayTiles;

RECT GalleryTile(int k) {
  return RECT{kGalleryTiles[k].x, kGalleryTiles[k].y, kGalleryTiles[k].x + 140,
              kGalleryTiles[k].y + 105};
}
RECT ReplayTile(int k) {
  return RECT{kReplayTiles[k].x, kReplayTiles[k].y, kReplayTiles[k].x + 140,
              kReplayTiles[k].y + 105};
}

// The base pictures ("...0000") among the pictures loaded, in order.
std::vector<std::string> Bases(const std::vector<std::string>& loaded) {
  std::vector<std::string> out;
  for (const std::string& n : loaded)
    if (n.size() == 7 && n[0] == 'C' && n.compare(3, 4, "0000") == 0) out.push_back(n);
  return out;
}

class ExtrasTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Backlog.clear();
  }
  void TearDown() override {
    CurrentGuiScript = nullptr;
    Backlog.clear();
    ScreenTest::TearDown();
  }
  // The image each tile of a page shows (its sheet point at the tile's corner + 3).
  std::vector<SheetPoint> TileImages(bool gallery) {
    std::vector<SheetPoint> out;
    const int n = gallery ? extras::kGalleryTileCount : extras::kReplayTileCount;
    for (int k = 0; k < n; ++k) {
      const RECT r = gallery ? GalleryTile(k) : ReplayTile(k);
      out.push_back(ShownAt(r.left + 3, r.top + 3));
    }
    return out;
  }
};

// --- the CG gallery ---------------------------------------------------------------------------

TEST_F(ExtrasTest, WithNothingSeenEveryTileIsLockedAndClicksDoNothing) {
  std::vector<SheetPoint> tiles;
  on_frame = [&](int f) {
    if (f == 2) tiles = TileImages(true);
  };
  AtRect(3, GalleryTile(0), kInputLeftButton);
  AtRect(5, GalleryTile(5), kInputLeftButton);
  At(8, 10, 10, kInputRightButton);
  CgGalleryScreen();
  EXPECT_EQ(frame, 8);
  EXPECT_STREQ(SoundChannels[kBgmChannel].name, "BGM02");
  for (const SheetPoint& p : tiles) EXPECT_EQ(p, (SheetPoint{kCgThumbs, 3, 1792 + 3}));
  EXPECT_EQ(Bases(Loaded()), std::vector<std::string>{});
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"title/cg_p1", "title/cg_p1", "title/cg_thumb1"}));
}

TEST_F(ExtrasTest, ASeenPrefixUnlocksItsTileAndEveryCodeOfIt) {
  SeenCgPrefixes = {"c14"};  // any case
  std::vector<SheetPoint> at_rest, hovered;
  on_frame = [&](int f) {
    if (f == 2) at_rest = TileImages(true);
    if (f == 4) hovered = TileImages(true);
    if (f == 6) hovered.push_back(ShownAt(kBackHit.left + 3, kBackHit.top + 3));
  };
  AtRect(3, GalleryTile(3));  // hover the open tile
  AtRect(5, kBackHit);        // hover the back button
  AtRect(7, GalleryTile(7));  // a locked tile: no hover image
  AtRect(9, GalleryTile(3), kInputLeftButton);
  // 17 codes: 17 left clicks go round to the first again, a right click ends the pictures.
  for (int i = 1; i <= 17; ++i) At(9 + 2 * i, 400, 300, kInputLeftButton);
  At(9 + 2 * 18, 400, 300, kInputRightButton);
  AtRect(9 + 2 * 18 + 3, kBackHit, kInputLeftButton);
  CgGalleryScreen();
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    const SheetPoint locked{kCgThumbs, 3, 1792 + 3};
    const SheetPoint open{kCgThumbs, 3, 112 * 3 + 3};
    const SheetPoint open_hovered{kCgThumbs, 144 + 3, 112 * 3 + 3};
    EXPECT_EQ(at_rest[k], k == 3 ? open : locked);
    EXPECT_EQ(hovered[k], k == 3 ? open_hovered : locked);
  }
  EXPECT_EQ(hovered[16], (SheetPoint{kCgPage, 744 + 3, 608 + 3}));
  const std::vector<std::string> bases = Bases(Loaded());
  ASSERT_EQ(bases.size(), 18u);
  for (const std::string& b : bases) EXPECT_EQ(b, "C140000");
  // The first code's pictures, then the round starts again with it after the seventeenth.
  const std::vector<std::string> loaded = Loaded();
  auto first = std::find(loaded.begin(), loaded.end(), "C140000");
  ASSERT_NE(first, loaded.end());
  EXPECT_EQ(std::vector<std::string>(first, first + 3),
            (std::vector<std::string>{"C140000", "C140010", "C140001"}));
  EXPECT_EQ(std::vector<std::string>(loaded.end() - 5, loaded.end()),
            (std::vector<std::string>{"C140000", "C140010", "C140001", "title/cg_p1",
                                      "title/cg_thumb1"}));
}

TEST_F(ExtrasTest, AOneCodeTileShowsItsPictureAgainAfterEachClick) {
  SeenCgPrefixes = {"C02"};
  std::vector<uint32_t> shown;
  on_frame = [&](int f) {
    if (f == 6 || f == 8 || f == 10) shown.push_back(Pixel(1, 1));
  };
  AtRect(3, GalleryTile(0), kInputLeftButton);
  At(7, 400, 300, kInputLeftButton);
  At(9, 400, 300, kInputLeftButton);
  At(11, 400, 300, kInputRightButton);
  At(13, 10, 10, kInputRightButton);
  CgGalleryScreen();
  EXPECT_EQ(Bases(Loaded()), (std::vector<std::string>{"C020000", "C020000", "C020000"}));
  EXPECT_EQ(shown, std::vector<uint32_t>(3, CgColour("C020000")));
  EXPECT_EQ(frame, 13);
}

TEST_F(ExtrasTest, AGalleryPictureIsComposedFromItsCode) {
  At(3, 0, 0, kInputLeftButton);
  std::vector<uint32_t> rows;
  on_frame = [&](int f) {
    if (f == 2)
      for (int y = 0; y < 4; ++y) rows.push_back(Pixel(0, y));
  };
  EXPECT_EQ(ShowGalleryPicture("C04011A"), 1);
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"C040000", "C040100", "C040010", "C04000A"}));
  EXPECT_EQ(rows, (std::vector<uint32_t>{CgColour("C040000"), CgColour("C040100"),
                                         CgColour("C040010"), CgColour("C04000A")}));
  ClearInput();
  At(2, 0, 0, kInputRightButton);
  EXPECT_EQ(ShowGalleryPicture("C020000"), 0);
  // A code too short to hold its four layers is refused as a missing picture.
  EXPECT_THROW(ShowGalleryPicture("C02"), ExceptionHandle);
}

// --- the scene replay ---------------------------------------------------------------------------

class ReplayTest : public ExtrasTest {
 protected:
  void SetUp() override {
    ExtrasTest::SetUp();
    ASSERT_EQ(script.Compile(platform::Utf8ToCp932("はじめの文\n\n.LAB C010\n.SFS C010\n"
                                                   "思い出の文\n.SED\n\nその後の文\n\n"),
                             "replay.txt"),
              0);
    CurrentGuiScript = &script;
    // While a scene is replayed the player reads on with Enter every tenth frame.
    on_frame = [this](int f) {
      if (SceneReplayActive) {
        replay_frames++;
        replay_text = MenuCommandText(kMenuBackToTitle);
        if (f % 10 == 0) InputPressed |= kInputEnter;
        if (replay_frames == request_at) throw ScriptException{request_code};
      }
    };
  }
  // Once a replayed scene has ended and the replay screen is back, a click at (x, y) three
  // frames later; back_at is the frame the screen came back on.
  void ClickWhenBack(int x, int y, InputBits pressed) {
    auto replay = on_frame;
    on_frame = [this, replay, x, y, pressed](int f) {
      replay(f);
      if (replay_frames > 0 && !SceneReplayActive && back_at < 0) {
        back_at = f;
        At(f + 3, x, y, pressed);
      }
    };
  }
  GuiScript script;
  int replay_frames = 0;
  std::string replay_text;
  int request_at = -1, request_code = 0;
  int back_at = -1;
};

TEST_F(ReplayTest, TilesOpenForTheLabelsReached) {
  script.scene_labels = {"c020", "C100", "OTHER"};
  std::vector<SheetPoint> tiles;
  on_frame = [&](int f) {
    if (f == 2) tiles = TileImages(false);
  };
  AtRect(3, ReplayTile(0), kInputLeftButton);  // locked: nothing
  AtRect(5, kBackHit, kInputLeftButton);
  SceneReplayScreen();
  EXPECT_EQ(frame, 5);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    const bool open = k == 1 || k == 9;
    const SheetPoint expected =
        open ? SheetPoint{kReplayThumbs, 3, 112 * k + 3} : SheetPoint{kReplayThumbs, 3, 1232 + 3};
    EXPECT_EQ(tiles[k], expected);
  }
  EXPECT_STREQ(SoundChannels[kBgmChannel].name, "BGM01");
}

TEST_F(ReplayTest, AReplayedSceneRunsFromItsLabelToItsEnd) {
  script.scene_labels = {"C010"};
  AtRect(3, ReplayTile(0), kInputLeftButton);
  // After the scene the replay screen is there again; a right click leaves it.
  ClickWhenBack(10, 10, kInputRightButton);
  SceneReplayScreen();
  ASSERT_GT(back_at, 0);
  EXPECT_EQ(frame, back_at + 3);
  // Only the scene's own text was shown: from its label to the end statement.
  ASSERT_EQ(Backlog.size(), 1u);
  EXPECT_EQ(Backlog.back().text, platform::Utf8ToCp932("思い出の文"));
  EXPECT_EQ(replay_text, platform::Sjis("再生メニューに戻る(&X)"));
  EXPECT_EQ(MenuCommandText(kMenuBackToTitle), platform::Sjis("タイトルに戻る(&X)"));
  EXPECT_TRUE(Menu()[kMenuBackToTitle]);
  EXPECT_FALSE(Menu()[kMenuLoad]);  // greyed again after the replay
  EXPECT_EQ(SceneReplayActive, 0);
  EXPECT_EQ(GameRootLayer, nullptr);
}

TEST_F(ReplayTest, TheRelabelledMenuCommandGoesBackToTheReplayScreen) {
  script.scene_labels = {"C010"};
  request_at = 3;
  request_code = 0;  // the back-to-title command
  AtRect(3, ReplayTile(0), kInputLeftButton);
  ClickWhenBack(kBackHit.left + 1, kBackHit.top + 1, kInputLeftButton);
  SceneReplayScreen();
  EXPECT_EQ(frame, back_at + 3);
  EXPECT_EQ(MenuCommandText(kMenuBackToTitle), platform::Sjis("タイトルに戻る(&X)"));
  EXPECT_EQ(replay_frames, 3);  // the scene ended at the request
}

TEST_F(ReplayTest, ALoadChosenDuringAReplayIsAnsweredByTheTitle) {
  script.scene_labels = {"C010"};
  PendingLoadIndex = 3;
  request_at = 5;
  request_code = 1;          // load
  constexpr int kMenu = 17;  // the title's first menu frame
  AtRect(kMenu + 1, title_sheet::TitleButtonHit(title_sheet::kExtras), kInputLeftButton);
  AtRect(kMenu + 3, title_sheet::MenuButtonHit(1), kInputLeftButton);
  AtRect(kMenu + 5, ReplayTile(0), kInputLeftButton);
  EXPECT_EQ(TitleScreen(), 3 + 2);
  EXPECT_EQ(SceneReplayActive, 0);
}

TEST_F(ReplayTest, AMissingLabelIsAFatalScriptError) {
  script.scene_labels = {"C030"};
  AtRect(3, ReplayTile(2), kInputLeftButton);
  try {
    SceneReplayScreen();
    ADD_FAILURE() << "no error";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(std::string(e.message), platform::Sjis("ラベルが見つかりません。[C030]"));
    EXPECT_STREQ(e.source, "replay.txt");
    EXPECT_EQ(e.line, 0);
  }
  EXPECT_NE(debug.sink().All().find("replay.txt(0): Runtime Error: "), std::string::npos);
  EXPECT_EQ(SceneReplayActive, 0);
}

// --- the extras menu and the music mode -------------------------------------------------------

class ExtrasMenuTest : public ExtrasTest {
 protected:
  void SetUp() override {
    ExtrasTest::SetUp();
    sheet.reset(LoadPicture(archive(), "title/title", 0));
    archive()->selected.clear();
  }
  std::unique_ptr<DibImage> sheet;
};

TEST_F(ExtrasMenuTest, TheMenuShowsItsButtonsAndARightClickLeaves) {
  std::vector<SheetPoint> seen;
  on_frame = [&](int f) {
    if (f == 2)
      for (int i = 0; i < 4; ++i) {
        const RECT hit = title_sheet::MenuButtonHit(i);
        seen.push_back(ShownAt(hit.left + 3, hit.top + 3));
      }
    if (f == 5) {
      const RECT hit = title_sheet::MenuButtonHit(2);
      seen.push_back(ShownAt(hit.left + 3, hit.top + 3));
    }
  };
  AtRect(3, title_sheet::MenuButtonHit(2));
  At(7, 5, 5, kInputRightButton);
  ExtrasMenu(sheet.get(), nullptr);
  EXPECT_EQ(frame, 7);
  const std::vector<SheetPoint> expected = {
      {kTitleSheet, 512 + 3, 608 + 3}, {kTitleSheet, 512 + 3, 656 + 3},
      {kTitleSheet, 512 + 3, 704 + 3}, {kTitleSheet, 512 + 3, 848 + 3},
      {kTitleSheet, 512 + 3, 992 + 3},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(ExtrasMenuTest, TheMusicModePlaysTheTrackClickedAndStopsWhenLeft) {
  std::vector<std::string> bgm;  // the BGM channel's name whenever it changed
  std::vector<SheetPoint> highlight;
  const RECT track3 = extras::MusicItemPlace(2);
  on_frame = [&](int f) {
    const std::string now = SoundChannels[kBgmChannel].name;
    if (bgm.empty() || bgm.back() != now) bgm.push_back(now);
    if (f == 5 || f == 7) highlight.push_back(ShownAt(track3.left + 3, track3.top + 3));
  };
  std::strcpy(SoundChannels[kBgmChannel].name, "BGM01");       // the title's music
  AtRect(2, title_sheet::MenuButtonHit(2), kInputLeftButton);  // the music mode
  At(6, track3.left + 3, track3.top + 3, kInputLeftButton);    // track 3
  At(8, track3.left + 5, track3.top + 3, kInputLeftButton);    // again: it goes on
  AtRect(10, extras::MusicItemPlace(0), kInputLeftButton);     // track 1
  AtRect(12, extras::MusicItemPlace(2), kInputLeftButton);     // track 3
  AtRect(14, extras::MusicItemPlace(4), kInputLeftButton);     // back
  At(16, 5, 5, kInputRightButton);
  ExtrasMenu(sheet.get(), nullptr);
  EXPECT_EQ(bgm, (std::vector<std::string>{"BGM01", "BGM03", "BGM01", "BGM03", "BGM01"}));
  // Track 3's highlight: hidden (the background shows) until the mouse is on it.
  EXPECT_EQ(highlight,
            (std::vector<SheetPoint>{{kMusicSheet, 103, 333}, {kMusicSheet, 3, 608 + 128 + 3}}));
  EXPECT_EQ(Loaded(), std::vector<std::string>{"title/bgm_mode"});
}

TEST_F(ExtrasMenuTest, TheGalleryHidesTheTitleAndLeavesItsMusicToTheMenu) {
  SurfaceLayerNode* background = new SurfaceLayerNode(sheet.get(), nullptr);
  TheWindowRoot->AddChild(background);
  std::vector<bool> background_shown;
  on_frame = [&](int f) {
    if (f == 4 || f == 9) background_shown.push_back(background->IsShown());
  };
  AtRect(2, title_sheet::MenuButtonHit(0), kInputLeftButton);
  At(6, 5, 5, kInputRightButton);  // leaves the gallery
  At(10, 5, 5, kInputRightButton);
  ExtrasMenu(sheet.get(), background);
  EXPECT_EQ(background_shown, (std::vector<bool>{false, true}));
  EXPECT_STREQ(SoundChannels[kBgmChannel].name, "BGM01");
  static_cast<SceneNode*>(background)->Destroy();
}

}  // namespace
