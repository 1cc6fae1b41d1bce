// The main window's accelerators on the real SDL window under the dummy video driver, fed
// through SDL's own event queue and run by the frame pump with the game's input poll: a key
// the window takes is no press of the game's, and a chord is taken from the key events as they
// came, also when it was let go before the frame ran.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/input.h"
#include "frame/main_window.h"
#include "frame/menu_commands.h"
#include "frame/pump.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "scene/act.h"

namespace {

using platform::MessageAnswer;

class AcceleratorsOnSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    QuitRequested = false;
    MenuRequest = 0;
    AppActive = true;
    frame_saved_ = GetFrameHooks();
    window_saved_ = GetMainWindowHooks();
    actions_saved_ = GetMenuActions();
    GetFrameHooks() = FrameHooks{};
    GetMenuActions() = MenuActions{};
    InitACTSystem();
    WindowClass wc;
    wc.Init("VELORAACCEL");
    RegisterWindowClass(wc);
    ASSERT_NE(window_.Create(0, "VELORAACCEL", "accelerators", 0, 0, 0, 800, 600, nullptr, true),
              nullptr);
    MainWindowHandle = window_.handle();
    id_ = SDL_GetWindowID(static_cast<SDL_Window*>(MainWindowHandle->NativeHandle()));
    SetMainAccelerators(LoadAcceleratorResource(kAcceleratorsMain));
    SetMainMenu(LoadMenuResource(kMenuMain));
    AttachMainMenu(MainWindowHandle);
    InstallMenuCommandHooks();
    GetFrameHooks().set_mouse_position = [](int x, int y) { SetMousePosition(x, y); };
    GetFrameHooks().poll_input = [] { PollInput(); };
    InputSetup setup;
    setup.window = MainWindowHandle->NativeHandle();
    setup.user_keys = kGameUserKeys;
    ASSERT_EQ(InitInput(setup), 1);
    ResetInputState();
    set_up_ = true;
    // The pointer over the window: its input is read.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id_;
    e.motion.x = 400;
    e.motion.y = 300;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Frame();
  }
  void TearDown() override {
    if (!set_up_) return;
    if (MainWindowHandle->IsFullScreen()) ToggleFullScreen();
    Frame();
    SetMainMenu(nullptr);
    MainWindowHandle = nullptr;
    ExitACTSystem();
    UnregisterWindowClass("VELORAACCEL");
    GetFrameHooks() = frame_saved_;
    GetMainWindowHooks() = window_saved_;
    GetMenuActions() = actions_saved_;
    QuitRequested = false;
    MenuRequest = 0;
    ResetInputState();
  }
  // One frame of the pump; the code of the ScriptException it raised, or -1.
  int Frame() {
    try {
      PumpFrame();
    } catch (const ScriptException& e) {
      return e.code;
    }
    return -1;
  }
  void Key(bool down, SDL_Scancode sc, uint16_t mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id_;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  const std::vector<platform::MessageBoxRequest>& boxes() { return boxes_.fake().requests(); }

  bool set_up_ = false;
  uint32_t id_ = 0;
  platform::ScopedMessageBoxFake boxes_;
  MainWindow window_;
  FrameHooks frame_saved_;
  MainWindowHooks window_saved_;
  MenuActions actions_saved_;
};

TEST_F(AcceleratorsOnSdlTest, AltEnterSwitchesTheScreenAndIsNoEnterOfTheGames) {
  struct Case {
    const char* name;
    bool release_first;  // Enter let go before the frame runs (a quick chord)
  };
  for (const Case c : {Case{"held", false}, Case{"tapped", true}}) {
    SCOPED_TRACE(c.name);
    const bool was_full = MainWindowHandle->IsFullScreen();
    Key(true, SDL_SCANCODE_LALT, KMOD_LALT);
    Key(true, SDL_SCANCODE_RETURN, KMOD_LALT);
    if (c.release_first) Key(false, SDL_SCANCODE_RETURN, KMOD_LALT);
    Frame();
    EXPECT_NE(MainWindowHandle->IsFullScreen(), was_full);
    EXPECT_FALSE(InputPressed & kInputEnter);
    EXPECT_FALSE(InputHeld & kInputEnter);
    if (!c.release_first) Key(false, SDL_SCANCODE_RETURN, KMOD_LALT);
    Key(false, SDL_SCANCODE_LALT, 0);
    Frame();
    Frame();
    EXPECT_FALSE(InputPressed & kInputEnter);
  }
  // Enter alone is the game's.
  Key(true, SDL_SCANCODE_RETURN, 0);
  Key(false, SDL_SCANCODE_RETURN, 0);
  Frame();
  EXPECT_TRUE(InputPressed & kInputEnter);
}

TEST_F(AcceleratorsOnSdlTest, CtrlZLetGoWithinOneFrameAsksTheStepBackQuestion) {
  boxes_.fake().QueueAnswer(MessageAnswer::No);
  Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  Key(true, SDL_SCANCODE_Z, KMOD_LCTRL);
  Key(false, SDL_SCANCODE_Z, KMOD_LCTRL);
  Key(false, SDL_SCANCODE_LCTRL, 0);
  EXPECT_EQ(Frame(), -1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, platform::Sjis("シナリオを少し戻ります。よろしいですか？"));
  // Z after Ctrl was let go is none.
  Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  Key(false, SDL_SCANCODE_LCTRL, 0);
  Key(true, SDL_SCANCODE_Z, 0);
  Key(false, SDL_SCANCODE_Z, 0);
  Frame();
  EXPECT_EQ(boxes().size(), 1u);
}

}  // namespace
