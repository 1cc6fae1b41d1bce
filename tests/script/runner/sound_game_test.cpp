// A short game with music, played through the game run on the real SDL audio device with its
// disk driver and the real sound thread: the BGM that the story starts reaches the file at the
// BGM's level while the story waits on its page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/input.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/fonts.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resource/archive.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"
#include "script/runner/sound_statements.h"
#include "script/screens/system_data.h"
#include "script/screens/title_screen.h"
#include "sound/ogg_fixture.h"
#include "sound/sound_manager.h"

extern Archive* ScriptArchive;

namespace {

constexpr double kSineRms = 0.5 / M_SQRT2 * 32768;  // a sine of amplitude 0.5
constexpr size_t kWantedBytes = 44100 * 4 * 3 / 2;  // a second and a half of the stereo mix

// Every poll presses Enter anew, so that every wait ends; but the first poll that finds the
// BGM playing holds the story (in real time) until the disk file has enough of the mix.
platform::ScopedTempDir* g_dir = nullptr;
int g_polls = 0;
bool g_heard = false;
void Poll() {
  ++g_polls;
  if (!g_heard && GetChannelState(kBgmChannel) == 1) {
    g_heard = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      auto raw = g_dir->ReadFile("out.raw");
      if (raw && raw->size() > kWantedBytes) break;
    }
  }
  const bool down = (g_polls & 1) != 0;
  InputPressed = InputHeld = InputRepeat = down ? kInputEnter : 0;
}

void NoMenu(uint32_t, bool) {}

TEST(SoundGame, StoryBgmReachesTheDiskDriverAtItsLevel) {
  platform::ScopedTempDir dir;
  platform::ScopedFakeClock clock{1000};
  platform::ScopedFakeWindowSystem windows;
  platform::ScopedMessageBoxFake boxes;
  platform::ScopedFontFake fonts;
  platform::ScopedDebugCapture debug;
  char saved_cwd[4096] = {};
  ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  g_dir = &dir;
  g_polls = 0;
  g_heard = false;

  // The game's data: the story and the branch table, and the sound folder.
  ASSERT_TRUE(dir.WriteFile("script/iv.txt", "prologue\n"));
  ASSERT_TRUE(dir.WriteFile("script/_start.txt",
                            platform::Utf8ToCp932(".WAV bgm01\nはじまり\n\n.PST DONE = 1\n")));
  ASSERT_TRUE(dir.WriteFile("script/sound/bgm/BGM01.ogg", sound_test::SineOgg(44100, 2, 44100)));

  // What the start-up has done by the time a run begins.
  MenuCommandSetter previous_setter = SetMenuCommandSetter(NoMenu);
  InitACTSystem();
  GetFrameHooks() = FrameHooks{};
  GetFrameHooks().poll_input = Poll;
  platform::WindowDesc desc;
  desc.class_name = "VELORA03";
  platform::Window* window = platform::CreateWindow(desc);
  ASSERT_NE(window, nullptr);
  TheWindowRoot = new WindowRootNode;
  ASSERT_EQ(TheWindowRoot->Attach(window), 1);
  TheWindowRoot->SetBackground(0xFF000000u);
  ResetSettings();
  Settings.EnableBgm = 1;
  Settings.BgmVolume = 100;  // level 25
  SystemData = SystemDataRecord{};
  ScriptVariables.Clear();
  PageStartVariables.Clear();
  ClearSceneRecords();
  TitleScreenStandInHook = TitleScreenNewGameForTest;
  ScriptArchive = OpenFolderArchive(dir.Join("script").c_str());
  PictureArchive = ScriptArchive;
  Archive* sound_archive = OpenFolderArchive(dir.Join("script/sound").c_str());
  SetGameSoundArchive(sound_archive);

  const char* old_driver = std::getenv("SDL_AUDIODRIVER");
  std::string restore = old_driver ? old_driver : "dummy";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", dir.Join("out.raw").c_str(), 1);
  SetStreamSize(4);
  SoundInitParams p;
  p.sample_rate = 44100;
  bool running = InitSound(nullptr, p) == 0 && IsSoundEnabled() == 1;
  int result = -1, done = -1;
  if (running) {
    result = RunGameSession("_start.txt", 0);
    done = ValueOfWord("DONE", -1);
  }
  ShutdownSound();
  setenv("SDL_AUDIODRIVER", restore.c_str(), 1);

  SetGameSoundArchive(nullptr);
  CloseArchive(sound_archive);
  PictureArchive = nullptr;
  CloseArchive(ScriptArchive);
  ScriptArchive = nullptr;
  static_cast<SceneNode*>(TheWindowRoot)->Destroy();
  TheWindowRoot = nullptr;
  platform::DestroyWindow(window);
  GetFrameHooks() = FrameHooks{};
  ExitACTSystem();
  SetMenuCommandSetter(previous_setter);
  ScriptVariables.Clear();
  PageStartVariables.Clear();
  ClearSceneRecords();
  ResetSettings();
  ASSERT_EQ(chdir(saved_cwd), 0);
  g_dir = nullptr;
  if (!running) GTEST_SKIP() << "no SDL disk audio driver";

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(g_heard);
  EXPECT_EQ(done, 1);  // the story ran to its end
  EXPECT_STREQ(SoundChannels[kBgmChannel].name, "BGM01");
  auto raw = dir.ReadFile("out.raw");
  ASSERT_TRUE(raw.has_value());
  std::vector<int16_t> samples(raw->size() / 2);
  std::memcpy(samples.data(), raw->data(), samples.size() * 2);
  size_t frames = samples.size() / 2, first = 0;
  while (first < frames && samples[first * 2] == 0) ++first;  // silence until the BGM starts
  ASSERT_LT(first + 30000, frames) << "the device was too slow";
  double expected = kSineRms * platform::VolumeToGain(VolumeToDecibels(25));
  EXPECT_NEAR(sound_test::RmsLeft(samples, first + 2048, first + 30000), expected, expected * 0.05);
}

}  // namespace
