// The program on SDL's dummy drivers, with the real window and display: once the screen shows
// what it should, a frame in which nothing changes presents nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/error.h"
#include "core/settings.h"
#include "frame/main_window.h"
#include "frame/menu_commands.h"
#include "frame/pump.h"
#include "frame/tasks.h"
#include "interface_pack.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/present.h"
#include "platform/single_instance.h"
#include "platform/window.h"
#include "scene/layer_nodes.h"

namespace {

struct Counts {
  int presents = -1;
  int copies = -1;
};

// What the window's present target has done so far.
Counts TargetCounts() {
  Counts c;
  platform::PresentTarget* target = MainWindowHandle ? MainWindowHandle->GetDC() : nullptr;
  if (!target) return c;
  c.presents = target->present_count();
  c.copies = target->copy_count();
  MainWindowHandle->ReleaseDC(target);  // nothing was copied: shows nothing
  return c;
}

uint32_t PixelAt(int x, int y) {
  platform::PresentTarget* target = MainWindowHandle->GetDC();
  if (!target) return 0;
  const uint32_t pixel = target->PixelAt(x, y);
  MainWindowHandle->ReleaseDC(target);
  return pixel;
}

class ProgramIdleFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    char templ[] = "/tmp/velora_idle_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    game_ = root_ + "/game";
    mkdir(game_.c_str(), 0755);
    MakeGame();
    platform::SetSingleInstanceScope("program_idle_frame_test." + std::to_string(getpid()));
    ResetSettings();
    BrandLogoForTest = [] {};
    QuitRequested = false;
    MenuRequest = 0;
    AppActive = true;
    // Without sound; the settings of the empty game folder render every frame.
    SetSystemCommandLine("\"" + game_ + "/velora03\" -S -W");
  }
  void TearDown() override {
    BrandLogoForTest = nullptr;
    SessionRunnerForTest = nullptr;
    platform::SetSingleInstanceScope("");
    if (!saved_cwd_.empty()) {
      ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    }
    if (!root_.empty()) platform::RemoveTreeHost(root_);
    QuitRequested = false;
  }
  // A plain-folder game beside the program: an empty start script and a "system.saf" with
  // the interface sheet only (a 1 x 1 GDT picture).
  void MakeGame() {
    platform::CreateFoldersHost(game_ + "/script/data");
    platform::CreateFoldersHost(game_ + "/script/sound");
    std::string error;
    ASSERT_TRUE(WriteInterfaceOnlyPack(game_ + "/system.saf", &error)) << error;
    FILE* start = std::fopen((game_ + "/script/data/_start.txt").c_str(), "wb");
    ASSERT_NE(start, nullptr);
    std::fputs("\n", start);
    std::fclose(start);
  }

  std::string saved_cwd_, root_, game_;
  platform::ScopedMessageBoxFake boxes_;
  platform::ScopedDebugCapture log_;
};

TEST_F(ProgramIdleFrameTest, AnIdleFramePresentsNothing) {
  static Counts settled, idle, changed, idle_again;
  static uint32_t colour;
  static bool real_window;
  settled = idle = changed = idle_again = Counts{};
  SessionRunnerForTest = [](const char*, int) {
    real_window = MainWindowHandle && MainWindowHandle->NativeHandle() != nullptr;
    // The first frames draw the screen.
    for (int i = 0; i < 3; ++i) PumpFrame();
    settled = TargetCounts();
    // Nothing changes: nothing is copied, nothing presented.
    for (int i = 0; i < 10; ++i) PumpFrame();
    idle = TargetCounts();
    // A change is drawn and presented in the next frame, once.
    TheWindowRoot->SetBackground(0xFF102030u);
    PumpFrame();
    changed = TargetCounts();
    colour = PixelAt(400, 300);
    for (int i = 0; i < 10; ++i) PumpFrame();
    idle_again = TargetCounts();
    return 0;
  };
  EXPECT_EQ(WinMain(nullptr, nullptr, SystemCommandLine(), 1), 0);
  EXPECT_TRUE(boxes_.fake().requests().empty());
  EXPECT_TRUE(real_window);
  EXPECT_GE(settled.presents, 1);
  EXPECT_EQ(idle.presents, settled.presents);
  EXPECT_EQ(idle.copies, settled.copies);
  EXPECT_EQ(changed.presents, settled.presents + 1);
  EXPECT_GT(changed.copies, settled.copies);
  EXPECT_EQ(colour & 0xFFFFFFu, 0x102030u);
  EXPECT_EQ(idle_again.presents, changed.presents);
  EXPECT_EQ(idle_again.copies, changed.copies);
}

}  // namespace
