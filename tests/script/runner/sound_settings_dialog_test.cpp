// The sound settings dialog over real playing channels (kept with the sound statement tests for
// their Ogg files).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings.h"
#include "platform/audio.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "resource/archive.h"
#include "resources/resource_ids.h"
#include "script/runner/scene_records.h"
#include "script/runner/sound_statements.h"
#include "script/screens/settings_dialog.h"
#include "sound/ogg_fixture.h"
#include "sound/sound_manager.h"
#include "sound/stream_channel.h"

namespace {

using platform::Dialog;

// The fixture leaves a BGM playing at 100 percent before each test, so the dialog always opens
// over a live channel. The manual audio device and manual sound thread are members and so already
// exist when SetUp calls InitSound.
class SoundSettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Settings;
    std::memset(SoundChannels, 0, sizeof SoundChannels);
    for (SceneRecord* r : SceneRecords) std::memset(r, 0, sizeof *r);
    Settings.EnableVoice = Settings.EnableBgm = Settings.EnableSe = 1;
    Settings.MainVolume = Settings.BgmVolume = Settings.VoiceVolume = Settings.SeVolume = 100;
    for (const char* f : {"bgm/bgm01.ogg", "voice/V_TEST.ogg", "se/INS02.ogg", "se/RAIN.ogg"})
      ASSERT_TRUE(dir_.WriteFile(std::string("sound/") + f, sound_test::SineOgg(44100, 2, 44100)));
    archive_ = OpenFolderArchive(dir_.Join("sound").c_str());
    ASSERT_NE(archive_, nullptr);
    SetGameSoundArchive(archive_);
    SoundInitParams p;
    ASSERT_EQ(InitSound(nullptr, p), 0);
    ASSERT_EQ(PlayBgmOrVoice(kBgmChannel, "bgm01", 0), kBgmChannel);
  }
  void TearDown() override {
    // Playback ends before the archive goes away: channels first, then the sound system, then the
    // global archive pointer is cleared before the archive behind it is closed.
    for (int i = 0; i < kGameChannelCount; ++i) StopChannel(i);
    ShutdownSound();
    SetGameSoundArchive(nullptr);
    CloseArchive(archive_);
    Settings = saved_;
    std::memset(SoundChannels, 0, sizeof SoundChannels);
    for (SceneRecord* r : SceneRecords) std::memset(r, 0, sizeof *r);
  }
  static int32_t ChannelVolume(int32_t channel) {
    StreamChannel* c = GetChannel(channel);
    // Channel volumes run from -10000 (silent) to 0 (full), so a start value of 1 can match no
    // expected level when the channel has no buffer.
    int32_t v = 1;
    if (c && c->buffer) c->buffer->GetVolume(&v);
    return v;
  }

  SettingsBlock saved_;
  platform::ScopedTempDir dir_;
  platform::ScopedManualAudio audio_;
  ScopedManualSoundThread thread_;
  platform::ScopedDialogDriver driver_;
  Archive* archive_ = nullptr;
};

TEST_F(SoundSettingsDialogTest, CancelAfterMovingTheBgmSliderRestoresTheBgmVolume) {
  const int32_t before = ChannelVolume(kBgmChannel);
  ASSERT_EQ(before, VolumeToDecibels(TenthLevelFromPercent(100)));
  // The steps are queued before the call below, which returns only after they have closed the
  // dialog. The level is therefore checked inside the callback while the slider is moved, and
  // again after the call.
  driver_.Then([](Dialog& d) {
    d.Scroll(kIdBgmVolume, platform::TB_THUMBTRACK, 10);
    EXPECT_EQ(ChannelVolume(kBgmChannel), VolumeToDecibels(TenthLevelFromPercent(10)));
    d.PressEscape();
  });
  SoundSettingsDialog();
  // Escape has to undo two things: the level already applied to the channel during the drag, and
  // the edited percentage.
  EXPECT_EQ(ChannelVolume(kBgmChannel), before);
  EXPECT_EQ(Settings.BgmVolume, 100);
  // OK keeps the new level.
  driver_.Then([](Dialog& d) {
    d.Scroll(kIdBgmVolume, platform::TB_THUMBTRACK, 50);
    d.PressEnter();
  });
  SoundSettingsDialog();
  EXPECT_EQ(Settings.BgmVolume, 50);
  // 50 percent of 255 is 127.5, cut to 127, and a tenth of that is cut to 12.
  EXPECT_EQ(ChannelVolume(kBgmChannel), VolumeToDecibels(12));
}

TEST_F(SoundSettingsDialogTest, ASwitchedOffBgmStaysSilentWhileItsSliderMoves) {
  Settings.EnableBgm = 0;
  // The setting is what the dialog starts from; this call silences the channel that SetUp has
  // already started.
  SetBgmEnabled(0);
  ASSERT_EQ(ChannelVolume(kBgmChannel), -10000);
  driver_.Then([](Dialog& d) {
    d.Scroll(kIdBgmVolume, platform::TB_BOTTOM);
    EXPECT_EQ(ChannelVolume(kBgmChannel), -10000);
    d.PressEnter();
  });
  SoundSettingsDialog();
  EXPECT_EQ(ChannelVolume(kBgmChannel), -10000);
  // Switched on in the dialog: heard at the new level.
  driver_.Then([](Dialog& d) {
    d.ClickButton(kIdBgmOn);
    d.Scroll(kIdBgmVolume, platform::TB_THUMBTRACK, 50);
    // The switch and the slider take effect together while the dialog is still open, before Enter
    // stores them.
    EXPECT_EQ(ChannelVolume(kBgmChannel), VolumeToDecibels(12));
    d.PressEnter();
  });
  SoundSettingsDialog();
  EXPECT_EQ(Settings.EnableBgm, 1);
  EXPECT_EQ(ChannelVolume(kBgmChannel), VolumeToDecibels(12));
}

TEST_F(SoundSettingsDialogTest, TheTestSoundsPlayOnTheirChannelsAtTheEditedLevels) {
  Settings.EnableVoice = 0;  // the voice test plays all the same
  Settings.VoiceVolume = 50;
  driver_.Then([](Dialog& d) {
    d.ClickButton(kIdVoiceTest);
    EXPECT_EQ(IsChannelPlaying(kVoiceChannel), 1);
    // Voices use the whole scale of 255, so 50 percent gives 127 here, while the effect below gets
    // 12 for the same percentage.
    EXPECT_EQ(ChannelVolume(kVoiceChannel), VolumeToDecibels(127));
    EXPECT_EQ(Settings.EnableVoice, 0);
    d.Scroll(kIdSeVolume, platform::TB_THUMBTRACK, 50);
    d.ClickButton(kIdSeTest);
    EXPECT_EQ(IsChannelPlaying(kSe1Channel), 1);
    // Level 12 comes from the slider's 50; the 100 stored by SetUp would give 25.
    EXPECT_EQ(ChannelVolume(kSe1Channel), VolumeToDecibels(12));
    d.PressEscape();
  });
  SoundSettingsDialog();
  // With a looped effect on channel 1, the effect test takes channel 2.
  StopChannel(kSe1Channel);
  ASSERT_EQ(PlaySe(kSe1Channel, "RAIN", 1), kSe1Channel);
  // The loop is set up as a looped effect statement would leave it: playing on the channel and
  // noted in the scene record with state 2.
  SetSceneRecord(&Se1Record, 2, "RAIN");
  driver_.Then([](Dialog& d) {
    d.ClickButton(kIdSeTest);
    EXPECT_EQ(IsChannelPlaying(kSe1Channel), 1);
    EXPECT_EQ(IsChannelPlaying(kSe2Channel), 1);
    d.PressEscape();
  });
  SoundSettingsDialog();
}

}  // namespace
