// The message window: its layout, the four open and close effects counted in task runs, the
// close-and-wait and the game window's side buttons with their hit rectangles.
#include "script/runner/message_window.h"

#include <gtest/gtest.h>

#include "core/input.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/fonts.h"
#include "scene/act.h"
#include "scene/hover_tracker.h"
#include "script/runner/text_layer.h"

// A global defined elsewhere; the last test swaps it for null while the game window is created.
extern void* SystemPicture;

namespace {

bool Eq(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Reset for each test in SetUp. Only the installed frame step raises it, so tasks driven through
// Runs leave it alone.
int g_frames = 0;
void CountFrame() {
  ++g_frames;
}

// Holds the one window a test works on and the frame step that was installed before it, which
// TearDown puts back.
class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitACTSystem();
    previous_step = SetWaitFrameStepForTest(CountFrame);
    g_frames = 0;
  }
  void TearDown() override {
    // The window goes before the task system is shut down. A test that destroys its own window
    // must null the pointer, or it would be destroyed twice.
    if (window) static_cast<SceneNode*>(static_cast<LayerGroupNode*>(window))->Destroy();
    SetWaitFrameStepForTest(previous_step);
    ExitACTSystem();
  }
  MessageWindow* Make(int width, int effect) {
    // The pointer is overwritten without destroying an earlier window, so a test calling this
    // repeatedly destroys the old one first.
    window = new MessageWindow(width, 200, 24, 40, 44, 16);
    window->effect = effect;
    // Opening must start from a hidden window, as a shown one yields a task that is already
    // finished.
    window->Hide();
    return window;
  }
  // Runs a task until it has finished; the number of runs.
  int Runs(ACT* made, RECT* first_strip = nullptr) {
    // A task that is finished on arrival gives 0 runs.
    ScopedACT task(made);
    int runs = 0;
    while (task->state != kACTFinished) {
      RunACT(task.get());
      // Taken after the first run, when the opening strip is at its narrowest.
      if (++runs == 1 && first_strip) *first_strip = window->frame->bounds();
      // A task that never finishes ends with 1001 runs and fails the comparison instead of hanging
      // the test.
      if (runs > 1000) break;
    }
    return runs;
  }

  platform::ScopedFontFake fonts;
  WaitFrameStep previous_step = nullptr;
  MessageWindow* window = nullptr;
};

TEST_F(MessageWindowTest, LayoutOfThePanelAndTheText) {
  Make(800, kWindowEffectNone);
  EXPECT_EQ(window->FrameOpacity(), 128u);
  EXPECT_EQ(window->frame->blend().flags, 0x810u);
  EXPECT_EQ(window->frame->Image()->Pixel32(5, 5), 0xFF000000u);
  // The margins are left 24, right 40, top 44 and bottom 16: 800 - 24 - 40 = 736 wide and 200 - 44
  // - 16 = 140 high.
  EXPECT_EQ(window->text->GetWidth(), 736);
  EXPECT_EQ(window->text->GetHeight(), 140);
  EXPECT_EQ(window->text->position.x, 24.0f);
  EXPECT_EQ(window->text->position.y, 44.0f);
  EXPECT_EQ(window->FirstChild(), static_cast<SceneNode*>(window->frame));
  EXPECT_EQ(window->base_delay, 0);
}

TEST_F(MessageWindowTest, EffectsCountedInRuns) {
  struct Case {
    int effect;
    int width;
    int open_runs;
    // A wipe grows from the centre: two pixels for an even size (399 to 401 of 800), one for an
    // odd size (399 to 400 of 799).
    RECT first_strip;  // of the opening (the fade keeps the whole frame)
  } cases[] = {
      {kWindowEffectFade, 800, 65, {0, 0, 800, 200}},
      {kWindowEffectHorizontalWipe, 800, 51, {399, 0, 401, 200}},
      {kWindowEffectHorizontalWipe, 799, 51, {399, 0, 400, 200}},
      {kWindowEffectVerticalWipe, 800, 14, {0, 99, 800, 101}},
  };
  for (const Case& c : cases) {
    Make(c.width, c.effect);
    RECT strip{};
    EXPECT_EQ(Runs(window->Open(), &strip), c.open_runs) << c.effect << " " << c.width;
    EXPECT_TRUE(Eq(strip, c.first_strip)) << strip.left << "," << strip.right;
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->text->IsShown());
    EXPECT_EQ(window->FrameOpacity(), 128u);
    EXPECT_TRUE(Eq(window->frame->bounds(), RECT{0, 0, c.width, 200}));
    EXPECT_EQ(window->frame->position.x, 0.0f);
    EXPECT_EQ(window->frame->position.y, 0.0f);
    // Closing: the strip shrinks back to the centre, then everything is as it was.
    EXPECT_EQ(Runs(window->Close()), c.open_runs + (c.effect == kWindowEffectFade ? 0 : 0));
    EXPECT_FALSE(window->IsShown());
    // Closing hides the window alone; the text keeps its own shown flag.
    EXPECT_TRUE(window->text->IsShown());
    EXPECT_EQ(window->FrameOpacity(), 128u);
    EXPECT_TRUE(Eq(window->frame->bounds(), RECT{0, 0, c.width, 200}));
    EXPECT_EQ(window->frame->position.x, 0.0f);
    // A fade close followed by a fade open comes back to 128.
    EXPECT_EQ(Runs(window->Open()), c.open_runs);
    EXPECT_EQ(window->FrameOpacity(), 128u);
    static_cast<SceneNode*>(static_cast<LayerGroupNode*>(window))->Destroy();
    // Keeps TearDown from destroying the last case's window again.
    window = nullptr;
  }
}

TEST_F(MessageWindowTest, ShownWindowOpensAndHiddenWindowClosesAtOnce) {
  Make(800, kWindowEffectFade);
  window->Show();
  ScopedACT open(window->Open());
  // Finished without a single RunACT, and the opacity is untouched.
  EXPECT_EQ(open->state, kACTFinished);
  EXPECT_EQ(window->FrameOpacity(), 128u);
  window->Hide();
  ScopedACT close(window->Close());
  EXPECT_EQ(close->state, kACTFinished);
  EXPECT_FALSE(window->IsShown());
}

TEST_F(MessageWindowTest, EffectNoneShowsWindowAndTextInOneStep) {
  Make(800, kWindowEffectNone);
  // Hidden first, to prove that opening shows the text as well as the window.
  window->text->Hide();
  ScopedACT open(window->Open());
  EXPECT_EQ(open->state, kACTFinished);
  EXPECT_TRUE(window->IsShown());
  EXPECT_TRUE(window->text->IsShown());
}

TEST_F(MessageWindowTest, CloseAndWaitRunsOneFramePerStep) {
  Make(800, kWindowEffectHorizontalWipe);
  Runs(window->Open());
  // Read once the opening task has been released, so a closing task that is not given back shows
  // as a difference.
  const int free_before = ACTFreeCount();
  window->CloseAndWait();
  EXPECT_FALSE(window->IsShown());
  // The same 51 as the wipe's run count, with nothing added by the opening.
  EXPECT_EQ(g_frames, 51);
  EXPECT_EQ(ACTFreeCount(), free_before);
}

TEST_F(MessageWindowTest, GameWindowButtonsAndHitRectangles) {
  DibImage sheet(32);
  ASSERT_EQ(sheet.Create(800, 600), 1);
  auto* game = new GameMessageWindow(800, 200, 24, 40, 44, 16, &sheet);
  window = game;
  for (int k = 0; k < kSideButtonCount; ++k) {
    ASSERT_NE(game->buttons[k], nullptr);
    // The picture row and the place in the window both advance by 24 per button; for k = 4 the
    // rows are 384 to 408 and the place is y = 136.
    EXPECT_TRUE(Eq(game->buttons[k]->bounds(), RECT{752, 288 + 24 * k, 800, 312 + 24 * k}));
    EXPECT_EQ(game->buttons[k]->position.x, 752.0f);
    EXPECT_EQ(game->buttons[k]->position.y, 40.0f + 24 * k);
    EXPECT_EQ(game->ButtonOpacity(k), 128u);
    EXPECT_EQ(game->buttons[k]->blend().flags, 0x810u);
  }
  // Button 4 sits at 40 + 96 = 136 in the window, and its hit rectangle lies 400 lower, at 536.
  EXPECT_TRUE(Eq(game->hit_rects[4], RECT{752, 536, 800, 560}));
  HoverTracker hover;
  hover.Reset();
  MouseMoved = true;
  // The left edge belongs to the rectangle: x = 751 misses, x = 752 hits index 4.
  EXPECT_EQ(hover.Update(game->hit_rects, kSideButtonCount, 751, 540, nullptr), -1);
  EXPECT_EQ(hover.Update(game->hit_rects, kSideButtonCount, 752, 540, nullptr), 4);
  MouseMoved = false;
  game->SetButtonOpacity(2, 255);
  EXPECT_EQ(game->ButtonOpacity(2), 255u);
  game->ShowButton(1, false);
  EXPECT_FALSE(game->ButtonShown(1));
}

TEST_F(MessageWindowTest, GameScreenCallsKeepTheirMeaning) {
  void* saved = SystemPicture;
  SystemPicture = nullptr;
  GameMessageWindow* game = CreateGameMessageWindow();
  // Restored before any check, so a failure cannot leave the global null for other tests.
  SystemPicture = saved;
  window = game;
  SetMessageWindowFont(game, 32, 3, "Face");
  // The font height 32 plus the 3 passed with it.
  EXPECT_EQ(game->text->GetCharSize().y, 35);
  SetMessageWindowBaseDelay(game, 10);
  EXPECT_EQ(game->base_delay, 10);
  EXPECT_EQ(MessageWindowFrame(game), game->frame);
  // With a fade set, an ordinary close would take many runs; closing at once must use no frame and
  // leave the chosen effect in place.
  game->effect = kWindowEffectFade;
  game->Show();
  CloseMessageWindowAtOnce(game);
  EXPECT_FALSE(game->IsShown());
  EXPECT_EQ(game->effect, kWindowEffectFade);
  EXPECT_EQ(g_frames, 0);
}

}  // namespace
