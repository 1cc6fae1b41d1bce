// A whole game run over a folder archive: the story shows a GRP picture, a message, a CHR
// character over the picture and another message. The frames go through the real frame pump
// into the fake window's memory target; the fades are counted and the last frame of the
// character's page is written as a PNG file under the build tree (artifacts/).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/fonts.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/page_history.h"
#include "script/runner/picture.h"
#include "script/runner/picture_test_util.h"
#include "script/runner/scene_records.h"
#include "script/screens/system_data.h"
#include "script/screens/title_screen.h"

extern Archive* ScriptArchive;

namespace {

using picture_test::PictureFolder;

platform::FakeClock* g_clock = nullptr;
platform::FakeWindow* g_window = nullptr;
int g_polls = 0;

// What each rendered frame showed while the game screen stood.
struct FrameLog {
  int fade_frames[4] = {};         // frames with a fade node in layer 0, by background type
  std::vector<uint32_t> last_chr;  // the last frame shown with the character scene
  uint32_t half_way = 0;           // (400, 100) at the 65th fade frame of the GRP picture
};
FrameLog* g_log = nullptr;

// Enter pressed anew every other poll, so every click wait ends; 16 ms a frame.
void PressingPoll() {
  ++g_polls;
  g_clock->Advance(16);
  const bool down = (g_polls & 1) != 0;
  InputPressed = down ? 0x10 : 0;
  InputHeld = InputPressed;
  InputRepeat = InputPressed;
}

void RenderAndWatch() {
  TheWindowRoot->Render(nullptr, 0);
  if (!GameRootLayer || !GameLayers[0]) return;
  const uint8_t type = BackgroundRecord.state;
  const bool fading = GameLayers[0]->ChildCount() > 1;
  if (fading && type < 4 && ++g_log->fade_frames[type] == 65 && type == 2)
    g_log->half_way = g_window->target().PixelAt(400, 100);
  if (type == 3 && !fading) {
    g_log->last_chr.resize(800 * 600);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) g_log->last_chr[y * 800 + x] = g_window->target().PixelAt(x, y);
    }
  }
}

class PictureGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
    ASSERT_EQ(chdir(work_.path().c_str()), 0);  // the system data file goes here
    g_clock = &clock_.clock();
    g_polls = 0;
    g_log = &log_;
    InitACTSystem();
    saved_hooks_ = GetFrameHooks();
    GetFrameHooks() = FrameHooks{};
    GetFrameHooks().poll_input = PressingPoll;
    GetFrameHooks().render_window = RenderAndWatch;
    saved_skip_ = SkipFrame;
    SkipFrame = 1;
    SetFrameSkip(0);  // every frame renders

    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    g_window = static_cast<platform::FakeWindow*>(window_);
    TheWindowRoot = new WindowRootNode;
    ASSERT_EQ(TheWindowRoot->Attach(window_), 1);
    TheWindowRoot->SetBackground(0xFF000000u);

    ResetSettings();
    MenuRequest = 0;
    SystemData = SystemDataRecord{};
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    ClearSceneRecords();
    TitleScreenStandInHook = TitleScreenNewGameForTest;  // a new game
    saved_archive_ = ScriptArchive;
    ScriptArchive = folder_.archive();  // PictureFolder made it the picture archive too
    folder_.Write("iv.txt", {'a', '\n'});
  }
  void TearDown() override {
    ScriptArchive = saved_archive_;
    static_cast<SceneNode*>(TheWindowRoot)->Destroy();
    TheWindowRoot = nullptr;
    platform::DestroyWindow(window_);
    GetFrameHooks() = saved_hooks_;
    SetFrameSkip(0);
    SkipFrame = saved_skip_;
    ExitACTSystem();
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    SeenCgPrefixes.clear();
    g_log = nullptr;
    g_window = nullptr;
    g_clock = nullptr;
    ASSERT_EQ(chdir(saved_cwd_), 0);
  }
  void WriteScript(const std::string& name, const std::string& utf8) {
    const std::string cp932 = platform::Utf8ToCp932(utf8);
    folder_.Write(name, std::vector<uint8_t>(cp932.begin(), cp932.end()));
  }

  platform::ScopedFakeClock clock_{1000};
  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedMessageBoxFake boxes_;
  platform::ScopedFontFake fonts_;
  platform::ScopedDebugCapture debug_;
  platform::ScopedTempDir work_;
  PictureFolder folder_;
  FrameLog log_;
  platform::Window* window_ = nullptr;
  Archive* saved_archive_ = nullptr;
  FrameHooks saved_hooks_;
  int32_t saved_skip_ = 0;
  char saved_cwd_[4096] = {};
};

TEST_F(PictureGameTest, GrpPictureFadesInAndAChrCharacterComesOverIt) {
  folder_.WriteStoryPictures();
  WriteScript("_start.txt",
              ".GRP C010000\n"
              "空の下で。\n"
              "\n"
              ".CHR A001005\n"
              "誰かが来た。\n"
              "\n");
  EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
  EXPECT_TRUE(boxes_.fake().requests().empty());

  // The run starts on a cleared screen: the picture fades in 2 by 2 (129 frames); the character
  // follows a shown picture: 16 by 16 (17 frames).
  EXPECT_EQ(log_.fade_frames[2], 129);
  EXPECT_EQ(log_.fade_frames[3], 17);
  EXPECT_EQ(log_.fade_frames[0] + log_.fade_frames[1], 0);
  // Half-way the sky stood half over the black screen.
  const uint32_t half = log_.half_way;
  EXPECT_GT(half & 0xFF, 0x60u);
  EXPECT_LT(half & 0xFF, 0xA0u);
  // The run saved the seen CG prefix with the system data: the record, the (empty) scene
  // labels, then "C01" and the closing zero.
  const std::string system = work_.ReadFile("save00.dat").value_or("");
  ASSERT_GE(system.size(), 5u);
  EXPECT_EQ(system.substr(system.size() - 5), std::string("C01\0\0", 5));

  ASSERT_EQ(log_.last_chr.size(), 800u * 600u);
  auto at = [&](int x, int y) { return log_.last_chr[y * 800 + x]; };
  EXPECT_EQ(at(414 + 150, 330), picture_test::kBodyColour);
  EXPECT_EQ(at(414 + 150, 140), picture_test::kFaceColour);
  EXPECT_EQ(at(20, 20) & 0xFF, 0xFFu - 20 * 255 / 420);  // the sky: blue falls downwards
  EXPECT_EQ(at(413, 300), 0xFF000000u | ((300u * 255 / 420) << 16) |
                              ((80 + 300u * 255 / 420 / 3) << 8) | (255 - 300u * 255 / 420));
  EXPECT_TRUE(picture_test::WriteArtifactPng("game_grp_chr.png", at));
}

// --- step back -----------------------------------------------------------------------------

// What the screen and the variables were at the first wait of each page the story read.
struct PageSeen {
  std::vector<uint32_t> frame;
  int32_t a = 0;
  std::vector<std::string> log;  // UTF-8
};

// The waits of a run that steps back: at the page break ending the page `step_from` the first
// time, the player asks for `steps` step backs, one at each wait after the page's messages
// ran, from then on; every wait records what it showed.
struct StepBackScript {
  int32_t step_from = 0;
  int steps = 0;
  bool messages_ran = false;
  bool started = false;                             // the page `step_from` was reached
  std::vector<std::pair<int32_t, PageSeen>> waits;  // (page break number, what it showed)
};
StepBackScript* g_steps = nullptr;

void StepBackPoll() {
  const ScriptState* at = CurrentGuiScript ? CurrentGuiScript->current_statement : nullptr;
  if (at && at->type == kStatementMessage) g_steps->messages_ran = true;
  if (at && at->type == kStatementPageBreak && g_steps->messages_ran) {
    g_steps->messages_ran = false;
    PageSeen seen;
    seen.frame.resize(800 * 600);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) seen.frame[y * 800 + x] = g_window->target().PixelAt(x, y);
    seen.a = ValueOfWord("A", -1);
    for (const BacklogEntry& e : Backlog) seen.log.push_back(platform::Cp932ToUtf8(e.text));
    g_steps->waits.emplace_back(at->page, std::move(seen));
    if (at->page == g_steps->step_from) g_steps->started = true;
    if (g_steps->started && g_steps->steps > 0) {
      --g_steps->steps;
      MenuRequest = 3;
      InputPressed = InputHeld = InputRepeat = 0;
      g_clock->Advance(16);
      ++g_polls;  // as an idle poll of PressingPoll: the presses keep their rhythm
      return;
    }
  }
  PressingPoll();
}

TEST_F(PictureGameTest, StepBacksGoToThePagesBeforeWithTheirPicturesVariablesAndLog) {
  folder_.WriteStoryPictures();
  WriteScript("_start.txt",
              ".PST A = 1\n"
              ".GRP WHITE\n"
              "一枚目。\n"
              "\n"
              ".PST A = 2\n"
              ".GRP C010000\n"
              "二枚目。\n"
              "\n"
              ".PST A = 3\n"
              ".CHR A001005\n"
              "三枚目。\n"
              "\n"
              ".PST DONE = 1\n");
  StepBackScript steps;
  steps.step_from = 3;  // the page break that ends the third page
  steps.steps = 2;
  g_steps = &steps;
  GetFrameHooks().poll_input = StepBackPoll;
  EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
  g_steps = nullptr;
  EXPECT_TRUE(boxes_.fake().requests().empty());
  EXPECT_EQ(steps.steps, 0);
  EXPECT_EQ(ValueOfWord("DONE", -1), 1);
  EXPECT_EQ(PageHistorySize(), 0u);  // freed with the run

  // Pages 1, 2, 3, back to 2, back to 1, then 2 and 3 again.
  std::vector<int32_t> order;
  for (const auto& w : steps.waits) order.push_back(w.first);
  ASSERT_EQ(order, (std::vector<int32_t>{1, 2, 3, 2, 1, 2, 3}));
  const std::vector<std::string> lines = {"一枚目。", "二枚目。", "三枚目。"};
  for (size_t i = 0; i < steps.waits.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t page = order[i];
    const PageSeen& seen = steps.waits[i].second;
    const PageSeen& first = steps.waits[page - 1].second;
    // The page's own variables, and the log with each line read so far once.
    EXPECT_EQ(seen.a, page);
    EXPECT_EQ(seen.log, std::vector<std::string>(lines.begin(), lines.begin() + page));
    // The screen as when the page was first read: its picture and its text.
    size_t differing = 0;
    for (size_t p = 0; p < seen.frame.size(); ++p) differing += seen.frame[p] != first.frame[p];
    EXPECT_EQ(differing, 0u);
  }
  // The three pages look different from each other (white, the sky, the sky with a character).
  EXPECT_EQ(steps.waits[0].second.frame[20 * 800 + 20], 0xFFFFFFFFu);
  EXPECT_NE(steps.waits[1].second.frame[20 * 800 + 20], 0xFFFFFFFFu);
  EXPECT_NE(steps.waits[1].second.frame[330 * 800 + 564], picture_test::kBodyColour);
  EXPECT_EQ(steps.waits[2].second.frame[330 * 800 + 564], picture_test::kBodyColour);
}

TEST_F(PictureGameTest, AStepBackOnTheFirstPageReadsItAgainFromItsStart) {
  folder_.WriteStoryPictures();
  WriteScript("_start.txt",
              ".PST A = 1\n"
              ".GRP C010000\n"
              ".PST A = 5\n"
              "一枚目。\n"
              "\n"
              ".PST DONE = 1\n");
  StepBackScript steps;
  steps.step_from = 1;
  steps.steps = 1;
  g_steps = &steps;
  GetFrameHooks().poll_input = StepBackPoll;
  EXPECT_EQ(RunGameSession("_start.txt", 0), 0);
  g_steps = nullptr;
  ASSERT_EQ(steps.waits.size(), 2u);
  EXPECT_EQ(steps.waits[1].first, 1);
  EXPECT_EQ(steps.waits[1].second.a, 5);
  EXPECT_EQ(steps.waits[1].second.log, std::vector<std::string>{"一枚目。"});
  EXPECT_EQ(steps.waits[1].second.frame, steps.waits[0].second.frame);
  EXPECT_EQ(ValueOfWord("DONE", -1), 1);
}

}  // namespace
