// The title screen and its config menu: the six buttons and what each answers, the prologue
// question after a completed game, the load dialog, the fades, the hover images on screen, a
// right click, menu requests and fatal errors on the way out.
#include "script/screens/title_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "core/error.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "scene/layer_nodes.h"
#include "script/runner/game_run.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/sound_statements.h"
#include "script/screens/system_data.h"
#include "script/screens/title_fixture.h"
#include "script/screens/yes_no.h"

extern Archive* ScriptArchive;

namespace {

using namespace screen_test;
using title_sheet::MenuButtonHit;
using title_sheet::TitleButtonHit;

constexpr int kFade = 16;              // frames of each title fade
constexpr int kFirstMenu = kFade + 1;  // the first frame of the menu loop
const RECT kYes{yes_no::kYesLeft, yes_no::kYesTop, yes_no::kYesRight, yes_no::kYesBottom};
const RECT kNo{yes_no::kNoLeft, yes_no::kNoTop, yes_no::kNoRight, yes_no::kNoBottom};

class TitleScreenTest : public ScreenTest {
 protected:
  // The blend of the title's background sprite (the first child of the window root).
  static int BackgroundOpacity() {
    auto* bg = dynamic_cast<SurfaceLayerNode*>(TheWindowRoot->FirstChild());
    if (!bg) return -2;
    return bg->blend().flags & 0x10 ? static_cast<int>(bg->blend().opacity) : -1;
  }
};

TEST_F(TitleScreenTest, EachButtonAnswers) {
  struct Case {
    const char* what;
    int button;
    bool completed;
    const RECT* answer;  // the word clicked in the prologue question, null: no question
    int result, skip;
  } cases[] = {
      {"quit", title_sheet::kQuit, false, nullptr, 0, 7},  // left as it was
      {"new game before the game was completed", title_sheet::kNewGame, false, nullptr, 1, 0},
      {"new game, skip the prologue", title_sheet::kNewGame, true, &kYes, 1, 1},
      {"new game, play the prologue", title_sheet::kNewGame, true, &kNo, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInput();
    SkipPrologue = 7;
    SystemData = SystemDataRecord{};
    if (c.completed) SetGlobalFlag(kCompletedFlag);
    AtRect(kFirstMenu + 3, TitleButtonHit(c.button), kInputLeftButton);
    if (c.answer) {
      // The question takes clicks only on its words: one beside them first.
      At(kFirstMenu + 6, 200, 210, kInputLeftButton);
      AtRect(kFirstMenu + 9, *c.answer, kInputLeftButton);
    }
    EXPECT_EQ(TitleScreen(), c.result);
    EXPECT_EQ(SkipPrologue, c.skip);
    // The title music was asked for; the fade-out took its 16 frames after the last click.
    EXPECT_STREQ(SoundChannels[kBgmChannel].name, "BGM01");
    EXPECT_EQ(frame, kFirstMenu + (c.answer ? 9 : 3) + kFade);
  }
}

TEST_F(TitleScreenTest, LoadOpensTheDialogAndACancelKeepsTheTitle) {
  std::vector<int> opacities;
  on_frame = [&](int) { opacities.push_back(BackgroundOpacity()); };
  std::vector<bool> load_mode;
  dialogs.Then([&](platform::Dialog& d) {
    load_mode.push_back(d.title() == platform::Sjis("ロード"));
    d.PressEscape();
  });
  dialogs.Then([&](platform::Dialog& d) {
    load_mode.push_back(d.title() == platform::Sjis("ロード"));
    d.End(4);  // the player chose list index 4
  });
  AtRect(kFirstMenu + 3, TitleButtonHit(title_sheet::kLoad), kInputLeftButton);  // cancelled
  AtRect(kFirstMenu + 8, TitleButtonHit(title_sheet::kLoad), kInputLeftButton);  // list index 4
  EXPECT_EQ(TitleScreen(), 6);
  EXPECT_EQ(dialogs.opened(), (std::vector<int>{110, 110}));
  EXPECT_EQ(load_mode, (std::vector<bool>{true, true}));
  // Fade in 0, 17, ... 255, plain while the menu runs (no fade after the cancel), fade out.
  ASSERT_EQ(opacities.size(), static_cast<size_t>(kFirstMenu + 8 + kFade));
  for (int k = 0; k < kFade; ++k) EXPECT_EQ(opacities[k], 17 * k) << k;
  for (int f = kFade; f < kFirstMenu + 8; ++f) EXPECT_EQ(opacities[f], -1) << f;
  for (int k = 0; k < kFade; ++k) EXPECT_EQ(opacities[kFirstMenu + 8 + k], 255 - 17 * k) << k;
}

TEST_F(TitleScreenTest, ButtonsShowTheirHoverImageUnderTheMouse) {
  const RECT newgame = TitleButtonHit(title_sheet::kNewGame);
  const RECT quit = TitleButtonHit(title_sheet::kQuit);
  std::vector<SheetPoint> seen;
  on_frame = [&](int f) {
    if (f == kFirstMenu + 1 || f == kFirstMenu + 4 || f == kFirstMenu + 7) {
      seen.push_back(ShownAt(newgame.left + 10, newgame.top + 5));
      seen.push_back(ShownAt(quit.left + 10, quit.top + 5));
      seen.push_back(ShownAt(10, 20));
    }
  };
  At(kFirstMenu + 2, newgame.left + 1, newgame.top + 1);
  At(kFirstMenu + 5, quit.left + 1, quit.top + 1);
  AtRect(kFirstMenu + 8, quit, kInputLeftButton);
  EXPECT_EQ(TitleScreen(), 0);
  // Frames render before the screen looks at the mouse, so each sample shows the last move.
  const std::vector<SheetPoint> expected = {
      {kTitleSheet, 10, 656 + 5}, {kTitleSheet, 10, 848 + 5},  {kTitleSheet, 10, 20},
      {kTitleSheet, 10, 944 + 5}, {kTitleSheet, 10, 848 + 5},  {kTitleSheet, 10, 20},
      {kTitleSheet, 10, 656 + 5}, {kTitleSheet, 10, 1136 + 5}, {kTitleSheet, 10, 20},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(TitleScreenTest, ARightClickDoesNothingOnTheTitle) {
  At(kFirstMenu + 2, 10, 10, kInputRightButton);
  AtRect(kFirstMenu + 5, TitleButtonHit(title_sheet::kNewGame), kInputRightButton);
  AtRect(kFirstMenu + 8, TitleButtonHit(title_sheet::kQuit), kInputLeftButton);
  EXPECT_EQ(TitleScreen(), 0);
  EXPECT_EQ(frame, kFirstMenu + 8 + kFade);
}

TEST_F(TitleScreenTest, TheConfigMenuOpensEachDialogAndGoesBack) {
  std::vector<SheetPoint> during;
  on_frame = [&](int f) {
    if (f == kFirstMenu + 5) {
      // The config buttons in the title's places, the title's own buttons hidden.
      for (int i = 0; i < 4; ++i) {
        const RECT hit = MenuButtonHit(i);
        during.push_back(ShownAt(hit.left + 3, hit.top + 3));
      }
      const RECT extras = TitleButtonHit(title_sheet::kExtras);
      during.push_back(ShownAt(extras.left + 3, extras.top + 3));
    }
  };
  AtRect(kFirstMenu + 3, TitleButtonHit(title_sheet::kConfig), kInputLeftButton);
  Then(5, MenuButtonHit(0));
  Then(5, MenuButtonHit(1));
  Then(5, MenuButtonHit(2));
  At(last_scripted_ + 5, 5, 5, kInputRightButton);  // back to the title
  Then(5, TitleButtonHit(title_sheet::kQuit));
  EXPECT_EQ(TitleScreen(), 0);
  // The system settings, sound settings and name dialogs, each once.
  EXPECT_EQ(dialogs.opened(), (std::vector<int>{113, 115, 116}));
  const std::vector<SheetPoint> expected = {
      {kTitleSheet, 256 + 3, 608 + 3}, {kTitleSheet, 256 + 3, 656 + 3},
      {kTitleSheet, 256 + 3, 704 + 3}, {kTitleSheet, 256 + 3, 848 + 3},
      {kTitleSheet, 448 + 3, 496 + 3},  // the title's background where its extras button was
  };
  EXPECT_EQ(during, expected);
}

TEST_F(TitleScreenTest, TheConfigMenuBackButtonLeavesIt) {
  AtRect(kFirstMenu + 3, TitleButtonHit(title_sheet::kConfig), kInputLeftButton);
  Then(5, MenuButtonHit(3));
  Then(5, TitleButtonHit(title_sheet::kNewGame));
  EXPECT_EQ(TitleScreen(), 1);
  EXPECT_TRUE(dialogs.opened().empty());
}

TEST_F(TitleScreenTest, AMenuRequestEndsTheTitle) {
  struct Case {
    const char* what;
    int at;    // frame of the request
    int open;  // button clicked before it (-1 none)
    int code, result;
  } cases[] = {
      {"load from the menu", kFirstMenu + 4, -1, 1, 7 + 2},
      {"back to the title", kFirstMenu + 4, -1, 0, -1},
      {"during the fade-in", 5, -1, 1, 7 + 2},
      {"inside the config menu", kFirstMenu + 8, title_sheet::kConfig, 0, -1},
      {"inside the manual", kFirstMenu + 8, title_sheet::kManual, 1, 7 + 2},
      {"inside the extras menu", kFirstMenu + 8, title_sheet::kExtras, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInput();
    PendingLoadIndex = 7;
    if (c.open >= 0) AtRect(kFirstMenu + 2, TitleButtonHit(c.open), kInputLeftButton);
    int children_at_request = -1;
    on_frame = [&](int f) {
      if (f != c.at) return;
      children_at_request = TheWindowRoot->ChildCount();
      throw ScriptException{c.code};
    };
    EXPECT_EQ(TitleScreen(), c.result);
    EXPECT_EQ(frame, c.at + kFade);  // the title fades out after the request
    EXPECT_GE(children_at_request, 7);
    EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
  }
}

TEST_F(TitleScreenTest, AFatalErrorRemovesEverything) {
  // From a frame inside the config menu, and a title sheet that is missing.
  AtRect(kFirstMenu + 2, TitleButtonHit(title_sheet::kConfig), kInputLeftButton);
  on_frame = [](int f) {
    if (f == kFirstMenu + 6) ThrowError("main", 3, 1, "Quit");
  };
  EXPECT_THROW(TitleScreen(), ExceptionHandle);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);

  on_frame = nullptr;
  platform::ScopedTempDir empty;
  Archive* none = OpenFolderArchive(empty.path().c_str());
  PictureArchive = none;
  try {
    TitleScreen();
    ADD_FAILURE() << "no error";
  } catch (const ExceptionHandle& e) {
    EXPECT_STREQ(e.message, "Script Error: file not found 'title/title'.");
  }
  PictureArchive = archive();
  CloseArchive(none);
}

TEST_F(TitleScreenTest, TheTestHookStandsInForTheScreen) {
  TitleScreenStandInHook = TitleScreenNewGameForTest;
  EXPECT_EQ(TitleScreen(), 1);
  EXPECT_EQ(frame, 1);
  PendingLoadIndex = 3;
  TitleScreenStandInHook = []() -> int { throw ScriptException{1}; };
  EXPECT_EQ(TitleScreen(), 5);
  TitleScreenStandInHook = nullptr;
  EXPECT_TRUE(Loaded().empty());
}

}  // namespace

namespace {

// A whole game run with the real title in front of a one-page story.
class TitleRunTest : public TitleScreenTest {
 protected:
  void SetUp() override {
    TitleScreenTest::SetUp();
    ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ASSERT_TRUE(dir_.WriteFile("script/iv.txt", "a\n"));
    ASSERT_TRUE(dir_.WriteFile("script/_start.txt", platform::Utf8ToCp932("物語の文\n\n")));
    saved_archive_ = ScriptArchive;
    ScriptArchive = OpenFolderArchive(dir_.Join("script").c_str());
    TitleScreenStandInHook = nullptr;
  }
  void TearDown() override {
    CloseArchive(ScriptArchive);
    ScriptArchive = saved_archive_;
    EXPECT_EQ(chdir(saved_cwd_), 0);
    TitleScreenTest::TearDown();
  }
  platform::ScopedTempDir dir_;
  char saved_cwd_[4096] = {};
  Archive* saved_archive_ = nullptr;
};

TEST_F(TitleRunTest, TheRunShowsTheTitleAndPlaysTheStoryOrQuits) {
  AtRect(kFirstMenu + 3, TitleButtonHit(title_sheet::kQuit), kInputLeftButton);
  EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
  EXPECT_EQ(frame, kFirstMenu + 3 + kFade);
  EXPECT_TRUE(dir_.ReadFile("save00.dat").has_value());

  ClearInput();
  int story_frames = 0;
  on_frame = [&](int f) {
    if (!GameRootLayer) return;
    ++story_frames;
    if (f % 10 == 0) InputPressed |= kInputEnter;
  };
  AtRect(kFirstMenu + 3, TitleButtonHit(title_sheet::kNewGame), kInputLeftButton);
  EXPECT_EQ(RunGameSession("_start.txt", 1), 0);  // the story reached its end
  EXPECT_GT(story_frames, 0);
  EXPECT_EQ(GameRootLayer, nullptr);
}

}  // namespace
