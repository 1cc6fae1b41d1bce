// The text statements' test fixture: the fake clock advanced 16 ms per frame, input set per
// frame by the test, the game message window of a run (with an interface sheet whose
// page-wait icon is opaque yellow), a small statement list and an empty message log. The
// question and timed-message panels of the page wait's buttons are answered by a test through
// ScopedPanelRoot and OpenPanel.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/input.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/runner/gui_script.h"
#include "script/runner/message_speed.h"
#include "script/runner/message_window.h"
#include "script/runner/text_layer.h"
#include "script/runner/text_statements.h"
#include "script/screens/system_data.h"
#include "script/screens/yes_no.h"

extern void* SystemPicture;

namespace text_test {

constexpr uint32_t kIconColour = 0xFFFFFF00u;

// A window root for the panels of the question and the timed message to hang under while it
// lives (the message window itself stays off any root), so that a test can see them.
class ScopedPanelRoot {
 public:
  ScopedPanelRoot() : saved_(TheWindowRoot) { TheWindowRoot = new WindowRootNode; }
  ~ScopedPanelRoot() {
    static_cast<SceneNode*>(TheWindowRoot)->Destroy();
    TheWindowRoot = saved_;
  }
  ScopedPanelRoot(const ScopedPanelRoot&) = delete;
  ScopedPanelRoot& operator=(const ScopedPanelRoot&) = delete;

 private:
  WindowRootNode* saved_;
};

// The text layer of the open question or timed message (the root's last child: the question's
// at y 152, the message's at y 344), or null when none is open.
inline TextLayer* OpenPanel() {
  if (!TheWindowRoot || TheWindowRoot->ChildCount() == 0) return nullptr;
  return dynamic_cast<TextLayer*>(TheWindowRoot->LastChild());
}
inline bool IsQuestion(TextLayer* panel) {
  return panel && panel->y() == 152;
}
// Whether the panel's first line shows exactly `text` (CP932) centred as the panels print it:
// the band of the line against the same text printed into a fresh layer.
inline bool PanelFirstLineIs(TextLayer* panel, const char* text) {
  if (!panel) return false;
  auto* reference = new TextLayer(panel->GetWidth(), panel->GetHeight());
  reference->SetFont(32, 0, platform::Sjis("ＭＳ 明朝"));
  reference->SetCursor(yes_no::CentredX(std::strlen(text)), 0);
  reference->Print(reference, yes_no::kWordColour, 0, text, nullptr, 0);
  bool same = true;
  for (int y = 0; y < yes_no::kWordHeight && same; ++y)
    for (int x = 0; x < panel->GetWidth() && same; ++x)
      same = panel->Surface()->Pixel32(x, y) == reference->Surface()->Pixel32(x, y);
  static_cast<SceneNode*>(static_cast<SurfaceSpriteNode*>(reference))->Destroy();
  return same;
}
// Puts the mouse on a rectangle's centre and presses the left button there in this frame (the
// test releases it).
inline void ClickAt(int left, int top, int right, int bottom) {
  MouseX = static_cast<int16_t>((left + right) / 2);
  MouseY = static_cast<int16_t>((top + bottom) / 2);
  MouseMoved = true;
  InputPressed = InputHeld = kInputLeftButton;
}

class TextStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_ = this;
    saved_settings_ = Settings;
    Settings.TextSkip1 = 0;
    InitACTSystem();
    previous_step_ = SetWaitFrameStepForTest(&TextStatementTest::Step);
    previous_voice_ = PageVoicePlaying;
    PageVoicePlaying = &TextStatementTest::Voice;
    ResetInputState();
    Backlog.clear();
    saved_system_data_ = SystemData;
    SystemData = SystemDataRecord{};
    SkipMode = AutoMode = MessageShown = 0;
    SettingsChangedBits = 0;
    MessageSpeedPercent = 100;
    SkipPageDelay = 0;
    CurrentPage = 1;
    MenuRequest = 0;
    PendingLoadIndex = 0;
    ASSERT_EQ(sheet.Create(800, 600), 1);
    sheet.FillRect(nullptr, 0xFF808080u);
    RECT icon{752, 408, 776, 432};
    sheet.FillRect(&icon, kIconColour);
    saved_picture_ = SystemPicture;
    SystemPicture = &sheet;
    window = new GameMessageWindow(800, 200, 24, 40, 44, 16, &sheet);
    window->SetPosition(0.0f, 400.0f);
    window->Hide();
    window->text->SetFont(32, 3, nullptr);
    window->base_delay = 10;
    ActiveMessageWindow = window;
  }

  void TearDown() override {
    ActiveMessageWindow = nullptr;
    if (window) static_cast<SceneNode*>(static_cast<LayerGroupNode*>(window))->Destroy();
    SystemPicture = saved_picture_;
    PageVoicePlaying = previous_voice_;
    SetWaitFrameStepForTest(previous_step_);
    ExitACTSystem();
    Settings = saved_settings_;
    ResetInputState();
    SkipMode = AutoMode = MessageShown = 0;
    SettingsChangedBits = 0;
    MenuRequest = 0;
    Backlog.clear();
    SystemData = saved_system_data_;
    current_ = nullptr;
  }

  // A statement appended to the script.
  GuiStatement* Add(uint8_t type, const char* word = nullptr, int32_t page = 0) {
    auto* st = static_cast<GuiStatement*>(script.CreateStatement());
    st->type = type;
    st->page = page;
    if (word) st->AddArg(word, nullptr);
    script.Insert(nullptr, st);
    return st;
  }

  // The page-wait icon is the window's child after the frame, text and five buttons.
  bool IconPresent() { return window->ChildCount() > 2 + kSideButtonCount; }
  SurfaceLayerNode* Icon() {
    return IconPresent() ? dynamic_cast<SurfaceLayerNode*>(window->LastChild()) : nullptr;
  }

  // Called at every frame after the clock moved and the new presses were cleared.
  std::function<void(int frame)> input;
  // Called after `input` (rendering, checks).
  std::function<void(int frame)> after_frame;
  int frame = 0;
  int voice_frames = 0;  // the voice plays during the first frames of the test

  platform::ScopedFakeClock clock;
  GuiScript script;
  DibImage sheet{32};
  GameMessageWindow* window = nullptr;

 private:
  static void Step() {
    TextStatementTest* t = current_;
    ++t->frame;
    t->clock.clock().Advance(16);
    InputPressed = 0;
    if (t->input) t->input(t->frame);
    if (t->after_frame) t->after_frame(t->frame);
  }
  static int32_t Voice(int32_t channel) {
    return channel == 3 && current_ && current_->frame < current_->voice_frames ? 1 : 0;
  }

  static inline TextStatementTest* current_ = nullptr;
  SettingsBlock saved_settings_;
  SystemDataRecord saved_system_data_;
  WaitFrameStep previous_step_ = nullptr;
  int32_t (*previous_voice_)(int32_t) = nullptr;
  void* saved_picture_ = nullptr;
};

}  // namespace text_test
