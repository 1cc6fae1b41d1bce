// The demo game's title in the real program on SDL's dummy drivers: the real window, the real
// SDL input devices and the frame pump, with the player's pointer and clicks pushed into SDL's
// event queue. Moving the pointer alone over a title button shows its hover image; a tap on
// the quit button (press and release between two frames) ends the program.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "core/input.h"
#include "core/settings.h"
#include "frame/main_window.h"
#include "frame/pump.h"
#include "platform/debug_output.h"
#include "platform/fonts.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/present.h"
#include "platform/single_instance.h"
#include "platform/window.h"
#include "script/screens/title_screen.h"

namespace {

const std::string kDemoGame = std::string(VELORA_BINARY_DIR) + "/demo/game";
constexpr int kMenuBar = 20;  // the strip above the client area in a window
constexpr int kGiveUp = 2000;

// What the frames saw.
struct Seen {
  int frame = 0;
  int settled_at = -1;  // the frame at which the pointer was moved onto the button
  uint32_t before = 0, hovered = 0, after = 0;
  bool quit_clicked = false;
};
Seen g_seen;

// A sample of the button's face, in the window's shadow.
uint32_t ButtonPixel(const RECT& r) {
  platform::PresentTarget* t = MainWindowHandle ? MainWindowHandle->GetDC() : nullptr;
  if (!t) return 0;
  uint32_t sum = 0;
  for (int y = r.top + 4; y < r.bottom - 4; y += 6)
    for (int x = r.left + 8; x < r.right - 8; x += 24) sum = sum * 31 + t->PixelAt(x, y);
  MainWindowHandle->ReleaseDC(t);
  return sum;
}

void Push(SDL_Event e) {
  SDL_PushEvent(&e);
}
uint32_t WindowId() {
  return SDL_GetWindowID(static_cast<SDL_Window*>(MainWindowHandle->NativeHandle()));
}
void PushMotion(int client_x, int client_y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = WindowId();
  e.motion.x = client_x;
  e.motion.y = client_y + kMenuBar;
  Push(e);
}
void PushTap(int client_x, int client_y) {
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = client_x;
    e.button.y = client_y + kMenuBar;
    Push(e);
  }
}

// Runs before each frame's poll: the pointer is parked beside the buttons until the title has
// settled (the button's face no longer changes), then moved onto "はじめから" and away again,
// and finally the quit button is tapped.
void PlayerStep() {
  Seen& s = g_seen;
  ++s.frame;
  const RECT newgame = title_sheet::TitleButtonHit(title_sheet::kNewGame);
  const RECT quit = title_sheet::TitleButtonHit(title_sheet::kQuit);
  static uint32_t last = 0;
  static int same = 0;
  if (s.frame == 1) last = 0, same = 0;
  if (s.settled_at < 0) {
    if (s.frame == 2) PushMotion(100, 100);
    const uint32_t now = ButtonPixel(newgame);
    same = now == last && now != 0 ? same + 1 : 0;
    last = now;
    if (same >= 20) {  // settled: the fade-in is over and the menu waits
      s.before = now;
      s.settled_at = s.frame;
      PushMotion((newgame.left + newgame.right) / 2, (newgame.top + newgame.bottom) / 2);
    }
  } else if (s.frame == s.settled_at + 10) {
    s.hovered = ButtonPixel(newgame);
    PushMotion(100, 100);
  } else if (s.frame == s.settled_at + 20) {
    s.after = ButtonPixel(newgame);
    PushMotion((quit.left + quit.right) / 2, (quit.top + quit.bottom) / 2);
  } else if (s.frame == s.settled_at + 25) {
    PushTap((quit.left + quit.right) / 2, (quit.top + quit.bottom) / 2);
    s.quit_clicked = true;
  }
  if (s.frame > kGiveUp) {
    QuitRequested = true;
    platform::PostMessage(MainWindowHandle, platform::WM_NULL, 0, 0);
  }
  PollInput();
}

class TitleRealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    if (access((kDemoGame + "/script.saf").c_str(), F_OK) != 0)
      GTEST_SKIP() << "the demo game is not built (" << kDemoGame << ")";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    char templ[] = "/tmp/velora_title_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    game_ = templ;
    for (const char* pack : {"system.saf", "script.saf", "sound.saf"})
      ASSERT_EQ(symlink((kDemoGame + "/" + pack).c_str(), (game_ + "/" + pack).c_str()), 0);
    platform::SetSingleInstanceScope("title_real_window_test." + std::to_string(getpid()));
    ResetSettings();
    BrandLogoForTest = [] {};
    QuitRequested = false;
    MenuRequest = 0;
    AppActive = true;
    saved_hooks_ = GetFrameHooks();
    GetFrameHooks().poll_input = PlayerStep;
    g_seen = Seen{};
    SetSystemCommandLine("\"" + game_ + "/velora03\" -S -W");
  }
  void TearDown() override {
    if (game_.empty()) return;
    GetFrameHooks() = saved_hooks_;
    BrandLogoForTest = nullptr;
    platform::SetSingleInstanceScope("");
    ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    platform::RemoveTreeHost(game_);
    QuitRequested = false;
  }

  std::string saved_cwd_, game_;
  FrameHooks saved_hooks_;
  platform::ScopedMessageBoxFake boxes_;
  platform::ScopedDebugCapture log_;
  platform::ScopedFontFake fonts_;
};

TEST_F(TitleRealWindowTest, MotionAloneHighlightsAButtonAndATapOnQuitEndsTheProgram) {
  const int code = WinMain(nullptr, nullptr, SystemCommandLine(), 1);
  EXPECT_TRUE(boxes_.fake().requests().empty());
  ASSERT_GE(g_seen.settled_at, 0) << "the title never settled in " << g_seen.frame << " frames";
  EXPECT_NE(g_seen.hovered, g_seen.before) << "no hover image after the pointer moved onto it";
  EXPECT_EQ(g_seen.after, g_seen.before) << "the hover image stayed after the pointer left";
  EXPECT_TRUE(g_seen.quit_clicked);
  EXPECT_LT(g_seen.frame, kGiveUp) << "the tap on the quit button was not taken";
  EXPECT_EQ(code, 0);
}

}  // namespace
