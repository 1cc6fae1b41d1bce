// The ending and replay statements: the fade to black and the rest of END, END1 and END2, the
// ending pictures of END and END2, the scene labels of SFS, and SED in a normal game and in the
// scene replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/lang/script.h"
#include "script/runner/choice_fixture.h"
#include "script/runner/executors.h"
#include "script/runner/game_run.h"
#include "script/runner/message_window.h"
#include "script/runner/text_layer.h"
#include "script/screens/picture_screens.h"

namespace {

using choice_test::GameScreenTest;

std::string Sjis(const std::string& utf8) {
  return platform::Utf8ToCp932(utf8);
}

class EndingTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    endings_ = 0;
    previous_ending_ = picture_screens::SetEndingReplacementForTest([] { ++endings_; });
  }
  void TearDown() override {
    picture_screens::SetEndingReplacementForTest(previous_ending_);
    GameScreenTest::TearDown();
  }
  void Compile(const std::string& utf8) { ASSERT_EQ(script_.Compile(Sjis(utf8), "test.txt"), 0); }
  GuiStatement* First(uint8_t type) {
    for (auto* s = static_cast<ScriptState*>(script_.head); s; s = s->Next())
      if (s->type == type) return static_cast<GuiStatement*>(s);
    return nullptr;
  }
  // The black sprite of an ending: the node after the message window in the top layer.
  static SurfaceSpriteNode* Black() {
    SceneNode* last = GameLayers[23]->LastChild();
    if (!last || last == static_cast<SceneNode*>(MessageWindowNode(ActiveMessageWindow)))
      return nullptr;
    return dynamic_cast<SurfaceSpriteNode*>(last);
  }
  GuiScript script_;
  // How often the ending sequence ran (in place of its pictures).
  static inline int endings_ = 0;
  picture_screens::EndingReplacement previous_ending_ = nullptr;
};

TEST_F(EndingTest, FadesToBlackRestsAndGoesBackToTheTitle) {
  struct Case {
    const char* command;
    uint8_t type;
    int endings;
  } cases[] = {
      {".END1\n", kStatementEnd1, 0},
      {".END 1\n", kStatementEnd, 1},
      {".END2\n", kStatementEnd2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    script_.Reset();
    Compile(std::string("あ\n") + c.command);
    GuiStatement* end = First(c.type);
    ASSERT_NE(end, nullptr);
    endings_ = 0;
    MessageShown = 1;
    MessageWindowNode(ActiveMessageWindow)->Show();
    frame = 0;
    std::vector<int> opacities;
    std::vector<bool> window_shown;
    std::vector<uint32_t> ticks;
    on_frame = [&](int f) {
      SurfaceSpriteNode* black = Black();
      ASSERT_NE(black, nullptr);
      opacities.push_back(black->blend().flags == 0x10 ? static_cast<int>(black->blend().opacity)
                                                       : -1);
      window_shown.push_back(MessageWindowNode(ActiveMessageWindow)->IsShown());
      ticks.push_back(platform::TickCount());
      // Input does not shorten the rest.
      if (f > 60) Mouse(400, 300, f % 2 == 0);
      if (f > 60) Key(choice_test::kKeyEnter, f % 2 == 1);
    };
    const uint32_t start = platform::TickCount();
    try {
      ExecEnd(end);
      FAIL() << "no exception";
    } catch (const ScriptException& e) {
      EXPECT_EQ(e.code, 0);
    }
    ASSERT_GE(opacities.size(), 53u);
    for (int i = 0; i < 52; ++i) EXPECT_EQ(opacities[i], 5 * i) << i;
    EXPECT_TRUE(window_shown[51]);   // shown through the fade
    EXPECT_FALSE(window_shown[52]);  // the frame after it runs with the window hidden
    EXPECT_EQ(opacities.back(), 255);
    EXPECT_EQ(MessageShown, 0);
    // 52 fade frames, one frame, then at least 3000 ms however the player presses.
    const uint32_t rest_start = start + 53 * 16;
    EXPECT_GE(platform::TickCount() - rest_start, 3000u);
    EXPECT_LT(platform::TickCount() - rest_start, 3000u + 3 * 16);
    EXPECT_EQ(endings_, c.endings);
    // The black sprite stays for the game screen's teardown.
    ASSERT_NE(Black(), nullptr);
    static_cast<SceneNode*>(Black())->Destroy();
    on_frame = nullptr;
    Mouse(0, 0);
    Key(choice_test::kKeyEnter, false);
  }
}

TEST_F(EndingTest, MenuRequestDuringTheFadeIsThrownOn) {
  Compile("あ\n.END1\n");
  on_frame = [&](int f) {
    if (f == 10) throw ScriptException{1};
  };
  try {
    ExecEnd(First(kStatementEnd1));
    FAIL() << "no exception";
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(endings_, 0);
}

TEST_F(EndingTest, SfsAddsUpperCaseNamesOnce) {
  // Names as statements carry them (the lexer upper-cases script words; these come as given).
  // A name whose trail byte lies in a..z keeps it: only ASCII letters are folded.
  const std::string so = Sjis("ソ");  // trail byte 0x5C
  const std::string pe = Sjis("ペ");  // trail byte 0x79, a 'y'
  ASSERT_EQ(static_cast<unsigned char>(pe[1]), 0x79u);
  const std::vector<std::string> names = {"scene01",        "SCENE01",        "Scene02", "scene01",
                                          "sc_" + pe + "a", "SC_" + pe + "A", "sc_" + so};
  for (const std::string& name : names) {
    GuiStatement st(&script_);
    st.type = kStatementSfs;
    st.AddArg(name.c_str(), nullptr);
    EXPECT_EQ(ExecSfs(&st), nullptr);  // the next statement (none here)
  }
  const std::vector<std::string> expected = {"SCENE01", "SCENE02", "SC_" + pe + "A", "SC_" + so};
  EXPECT_EQ(script_.scene_labels, expected);
  EXPECT_EQ(frame, 0);
}

TEST_F(EndingTest, SfsComparesWithNamesReadFromTheSystemData) {
  Compile(".SFS scene01\n.SFS scene03\n");
  script_.scene_labels = {"Scene01"};
  for (auto* s = static_cast<ScriptState*>(script_.head); s; s = s->Next())
    EXPECT_EQ(ExecSfs(static_cast<GuiStatement*>(s)), s->Next());
  EXPECT_EQ(script_.scene_labels, (std::vector<std::string>{"Scene01", "SCENE03"}));
}

TEST_F(EndingTest, SedIsPassedOverInANormalGame) {
  Compile("あ\n.SED\n.PST X = 1\n");
  GuiStatement* sed = First(kStatementSed);
  MessageShown = 1;  // even after a message
  EXPECT_EQ(ExecSed(sed), sed->Next());
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(MessageShown, 1);
}

TEST_F(EndingTest, SedEndsTheReplayedSceneAfterThePageWait) {
  Compile("あ\n.SED\n.PST X = 1\n");
  GuiStatement* sed = First(kStatementSed);
  SceneReplayActive = 1;
  CurrentPage = 7;
  MessageShown = 1;
  MessageWindowNode(ActiveMessageWindow)->Show();
  on_frame = [&](int f) {
    if (f == 5) Key(choice_test::kKeyEnter, true);
    if (f == 6) Key(choice_test::kKeyEnter, false);
  };
  EXPECT_EQ(ExecSed(sed), nullptr);
  EXPECT_GE(frame, 6);  // it waited for the player
  EXPECT_EQ(MessageShown, 0);
  EXPECT_EQ(CurrentPage, 7);
  EXPECT_EQ(TestPageReadFlag(7), 0);
  EXPECT_FALSE(choice_test::MenuState()[kMenuSave]);
}

}  // namespace

namespace {

// A whole run: a page, a choice by the mouse, the chosen branch, and END1 back to the title.
TEST_F(EndingTest, StoryChoosesABranchAndEndsAtTheTitle) {
  DestroyGameScreen();  // the run builds its own
  Compile(
      "あ\n\n"
      ".SEL L1 一番目\n.SEL L2 二番目\n"
      "い\n\n"
      ".LAB L1\n.SFS ROUTE1\nう\n\n.END1\n\n"
      ".LAB L2\n.SFS ROUTE2\nえ\n\n.END1\n");
  // The cursor rests on the second row; the left button goes down every eighth frame.
  on_frame = [&](int f) { Mouse(400, 148 + 42 + 20, f % 8 == 0); };
  int result = -1;
  try {
    result = script_.Run(-1);
  } catch (const ExceptionHandle& e) {
    FAIL() << platform::Cp932ToUtf8(e.message) << " line " << e.line;
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(script_.scene_labels, (std::vector<std::string>{"ROUTE2"}));
  EXPECT_EQ(GameRootLayer, nullptr);  // the run removed its screen
}

}  // namespace
