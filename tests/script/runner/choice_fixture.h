// The fixture of the choice, ending and message-log tests: the game screen of a run on a fake
// window, the real input on fake devices, the fake clock (16 ms a frame) and the fixed-advance
// fonts. Each frame of a wait calls `on_frame` (which sets the devices: mouse position, buttons,
// keys, wheel), then polls input the way the frame pump does and moves the clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/input_devices.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/lang/variables.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture_test_util.h"
#include "script/runner/scene_records.h"

extern void* SystemPicture;

namespace choice_test {

// DirectInput key codes.
constexpr uint8_t kKeyEscape = 0x01, kKeyEnter = 0x1C, kKeySpace = 0x39, kKeyUp = 0xC8,
                  kKeyDown = 0xD0, kKeyLeftShift = 0x2A;

inline std::map<uint32_t, bool>& MenuState() {
  static std::map<uint32_t, bool> state;
  return state;
}
inline void RecordMenu(uint32_t id, bool enabled) {
  MenuState()[id] = enabled;
}

class GameScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_ = this;
    ResetSettings();
    SkipMode = AutoMode = MessageShown = 0;
    SceneReplayActive = 0;
    DebugLevel = 0;
    MenuRequest = 0;
    ScriptVariables.Clear();
    ClearSceneRecords();
    MenuState().clear();
    previous_setter_ = SetMenuCommandSetter(RecordMenu);
    InitACTSystem();
    GetFrameHooks() = FrameHooks{};

    InputSetup setup;
    setup.user_keys = kGameUserKeys;
    setup.width = 800;
    setup.height = 600;
    setup.repeat_delay = 15;
    ASSERT_EQ(InitInput(setup), 1);
    ResetInputState();

    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    TheWindowRoot = new WindowRootNode;
    ASSERT_EQ(TheWindowRoot->Attach(window_), 1);
    TheWindowRoot->SetBackground(0xFF000000u);

    sheet_ = std::make_unique<DibImage>(32);
    sheet_->Create(800, 808);
    sheet_->FillRect(nullptr, 0xFF808080u);
    SystemPicture = sheet_.get();
    BuildGameScreen();
    previous_step_ = SetWaitFrameStepForTest(&GameScreenTest::Step);
  }

  void TearDown() override {
    SetWaitFrameStepForTest(previous_step_);
    DestroyGameScreen();
    SystemPicture = nullptr;
    static_cast<SceneNode*>(TheWindowRoot)->Destroy();
    TheWindowRoot = nullptr;
    platform::DestroyWindow(window_);
    ExitACTSystem();
    SetMenuCommandSetter(previous_setter_);
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    SkipMode = AutoMode = MessageShown = 0;
    SceneReplayActive = 0;
    MenuRequest = 0;
    current_ = nullptr;
  }

  // The mouse at (x, y) with the left button held or not.
  void Mouse(int x, int y, bool left = false, bool right = false) {
    mouse_x_ = x;
    mouse_y_ = y;
    devices_.fake().mouse.buttons[0] = left ? 0x80 : 0;
    devices_.fake().mouse.buttons[1] = right ? 0x80 : 0;
  }
  void Wheel(int notches) { devices_.fake().mouse.wheel = 120 * notches; }
  void Key(uint8_t code, bool down) {
    if (down)
      devices_.fake().Press(code);
    else
      devices_.fake().Release(code);
  }

  // The number of nodes directly under the window root, and the last of them.
  static int WindowRootChildren() {
    int n = 0;
    for (SceneNode* c = TheWindowRoot->FirstChild(); c; c = c->NextSibling()) ++n;
    return n;
  }
  static int Layer23Children() {
    int n = 0;
    for (SceneNode* c = GameLayers[23]->FirstChild(); c; c = c->NextSibling()) ++n;
    return n;
  }

  // The window as presented after a render of what changed.
  uint32_t Presented(int x, int y) const {
    TheWindowRoot->Render(nullptr, 0);
    return static_cast<platform::FakeWindow*>(window_)->target().PixelAt(x, y);
  }

  std::function<void(int frame)> on_frame;
  int frame = 0;
  int frame_limit = 20000;
  platform::FakeClock& clock() { return clock_.clock(); }
  picture_test::PictureFolder pictures;

 private:
  static void Step() {
    GameScreenTest* t = current_;
    ++t->frame;
    if (t->frame > t->frame_limit) {
      ADD_FAILURE() << "the wait never ended";
      throw ScriptException{99};
    }
    if (t->on_frame) t->on_frame(t->frame);
    SetMousePosition(t->mouse_x_, t->mouse_y_);
    PollInput();
    RunACTLayers(0, -1);
    t->clock().Advance(16);
  }

  static inline GameScreenTest* current_ = nullptr;
  platform::ScopedFakeClock clock_{0};
  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedFakeInputDevices devices_;
  platform::ScopedFontFake fonts_;
  platform::Window* window_ = nullptr;
  std::unique_ptr<DibImage> sheet_;
  MenuCommandSetter previous_setter_ = nullptr;
  WaitFrameStep previous_step_ = nullptr;
  int mouse_x_ = 0, mouse_y_ = 0;
};

}  // namespace choice_test
