// The text statements' test fixture: the fake clock advanced 16 ms per frame, input set per
// frame by the test, the game message window of a run (with an interface sheet whose
// page-wait icon is opaque yellow), a small statement list and the stand-ins reset.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "graphics/dib/dib_image.h"
#include "main/core/input.h"
#include "main/core/settings.h"
#include "main/pump.h"
#include "main/waits.h"
#include "platform/clock.h"
#include "scene/act.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/gui_script.h"
#include "script/runner/message_window.h"
#include "script/runner/page_actions_standin.h"
#include "script/runner/text_layer.h"
#include "script/runner/text_statements.h"
#include "script/screens/system_data.h"

extern void* SystemPicture;

namespace text_test {

constexpr uint32_t kIconColour = 0xFFFFFF00u;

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
    standin::ResetStandins();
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
    standin::ResetStandins();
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
