/*
 * These tests drive the sound statements from script text or direct calls down to the channels and
 * the mixed samples. A test compiles or names a sound, the code under test looks it up in the game
 * sound archive and starts a channel, and the test then reads channel state, volume, play position
 * and records. The fixture's tests run twice, once over a pack file and once over a folder, on a
 * device that moves only when Run advances it. Settings, skip state, input and both kinds of
 * records are globals, so a guard resets them around each test. The last test uses the real SDL
 * disk driver and sound thread instead, and measures the file they write.
 */
#include "script/runner/sound_statements.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/input.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "resource/pack_writer.h"
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"
#include "script/runner/scene_records.h"
#include "sound/ogg_fixture.h"
#include "sound/sound_manager.h"
#include "sound/sound_stream.h"
#include "sound/stream_channel.h"

namespace {

using sound_test::RmsLeft;
using sound_test::SineOgg;

// About 11585 in units of 16-bit samples; multiplied by the gain of a level it gives the loudness
// expected in the mix.
constexpr double kSineRms = 0.5 / M_SQRT2 * 32768;  // a sine of amplitude 0.5

// The sound files of the tests, as (path below the sound folder, frames).
struct SoundFile {
  const char* path;
  long frames;
};
// Names longer than the records: a BGM of 33 bytes, a second one that shares its first 19
// bytes, a voice of 23, an effect of 31, and a voice of 22 bytes in CP932 (UTF-8 here) whose
// 19th byte is the lead byte of its tenth character.
#define LONG_BGM "HOSHIMIZAKA_NO_YORU_MAIN_THEME_01"
// These are macros because the table below joins them to a folder and an extension as adjacent
// string literals.
#define LONG_BGM_2 "HOSHIMIZAKA_NO_YORU_ENDING_THEME"
#define LONG_VOICE "AKARI_ROOFTOP_LINE_0001"
#define LONG_SE "WIND_THROUGH_THE_EMPTY_CORRIDOR"
#define WIDE_VOICE "VOＡＢＣＤＥＦＧＨＩＪ"
// At 44100 Hz the BGMs last one second and the voices and effects a quarter of one, so short runs
// can get past the end of a file. The first BGM is stored in lower case while tests also ask for
// it in upper case.
constexpr SoundFile kSoundFiles[] = {
    {"bgm/bgm01.ogg", 44100},
    {"bgm/BGM02.ogg", 44100},
    {"voice/V001.ogg", 11025},
    {"voice/V002.ogg", 11025},
    {"se/SE01.ogg", 11025},
    {"se/SE02.ogg", 11025},
    {"bgm/" LONG_BGM ".ogg", 44100},
    {"bgm/" LONG_BGM_2 ".ogg", 44100},
    {"voice/" LONG_VOICE ".ogg", 11025},
    {"se/" LONG_SE ".ogg", 11025},
    {"voice/" WIDE_VOICE ".ogg", 11025},
};

// Saves and restores what the sound statements read and write.
struct SoundStateGuard {
  // Only the settings are saved. Skip mode, held input and the records are zeroed at both ends and
  // do not get their earlier values back.
  SoundStateGuard() : settings(Settings) { Reset(); }
  ~SoundStateGuard() {
    Settings = settings;
    Reset();
    SetGameSoundArchive(nullptr);
  }
  static void Reset() {
    SkipMode = 0;
    InputHeld = 0;
    std::memset(SoundChannels, 0, sizeof SoundChannels);
    // SceneRecords holds pointers, so the size cleared is that of the record pointed to.
    for (SceneRecord* r : SceneRecords) std::memset(r, 0, sizeof *r);
  }
  SettingsBlock settings;
};

// Sound running on the hand-advanced device with the test's own thread passes, and the game
// sound archive holding kSoundFiles, as a pack file (true) or as the sound folder (false).
struct SoundStatementFixture : ::testing::TestWithParam<bool> {
  void SetUp() override {
    // Full volume gives level 255 for voices and 25 for BGM and effects; tests that need another
    // level set it before they start the sound.
    Settings.EnableVoice = Settings.EnableBgm = Settings.EnableSe = 1;
    Settings.VoiceVolume = Settings.BgmVolume = Settings.SeVolume = 100;
    SetStreamSize(4);
    SoundInitParams p;
    p.sample_rate = 44100;
    ASSERT_EQ(InitSound(nullptr, p), 0);
    ASSERT_EQ(IsSoundEnabled(), 1);
    // A failed assertion inside this helper only leaves the helper, but GoogleTest does not run
    // the test body after a fatal failure during SetUp.
    OpenSoundArchive(GetParam());
  }
  void TearDown() override {
    for (int i = 0; i < kGameChannelCount; ++i) StopChannel(i);
    ShutdownSound();
    // The global pointer is cleared before the archive is closed, so it never refers to a closed
    // one.
    SetGameSoundArchive(nullptr);
    CloseArchive(archive);
  }

  // Both forms hold the same names and the same generated audio, so a test that passes for one and
  // fails for the other points at the archive lookup.
  void OpenSoundArchive(bool pack_file) {
    if (pack_file) {
      std::vector<pack::SourceFile> files;
      for (const SoundFile& f : kSoundFiles) {
        std::string ogg = SineOgg(44100, 2, f.frames);
        // Names inside the pack are CP932, the encoding in which scripts name their sounds. The
        // folder branch keeps UTF-8 file names, so there the wide voice is found only if its CP932
        // name is matched to the UTF-8 one.
        files.push_back(
            {platform::Utf8ToCp932(f.path), std::vector<uint8_t>(ogg.begin(), ogg.end()), ""});
      }
      std::string error;
      ASSERT_TRUE(pack::WritePack(dir.Join("sound.saf"), files, {}, &error)) << error;
      archive = OpenArchive(dir.Join("sound.saf").c_str());
      // Proves that the archive was really opened as a pack; the other branch makes the matching
      // check for a folder.
      ASSERT_NE(GetArchiveTable(archive, nullptr), nullptr);
    } else {
      for (const SoundFile& f : kSoundFiles)
        ASSERT_TRUE(
            dir.WriteFile(std::string("script/sound/") + f.path, SineOgg(44100, 2, f.frames)));
      archive = OpenFolderArchive(dir.Join("script/sound").c_str());
      ASSERT_NE(GetArchiveFolder(archive), nullptr);
    }
    ASSERT_NE(archive, nullptr);
    SetGameSoundArchive(archive);
  }

  // Each step plays a little and then gives the sound thread one pass, so streams can be refilled
  // before the next step. The length is rounded up to whole steps: 88200 frames take 87 steps of
  // 1024, which is 89088 frames.
  void Run(size_t frames, size_t step = 1024) {
    for (size_t done = 0; done < frames; done += step) {
      audio.device().Advance(step);
      RunSoundThreadPass();
    }
  }

  static int32_t ChannelVolume(int32_t channel) {
    StreamChannel* c = GetChannel(channel);
    // 1 is above the highest real volume, 0, so a missing buffer cannot pass for a channel at full
    // level.
    int32_t v = 1;
    if (c && c->buffer) c->buffer->GetVolume(&v);
    return v;
  }
  // The flag counts only while the channel has a buffer, so a stopped channel is reported as not
  // looping.
  static bool Looping(int32_t channel) {
    StreamChannel* c = GetChannel(channel);
    return c && c->buffer && (c->flags & kChannelLooping);
  }
  // Null for a channel that plays nothing. Equal pointers before and after a call show that the
  // piece was kept; the tests compare the play position as well, since a new stream could be given
  // the same address.
  static SoundStream* Stream(int32_t channel) { return GetChannel(channel)->stream; }
  // Play cursor of the channel's buffer in bytes (0 for a buffer just started).
  static uint32_t PlayPosition(int32_t channel) {
    // A channel without a buffer also yields 0, so a zero means a fresh start only together with a
    // successful play call or a channel state.
    StreamChannel* c = GetChannel(channel);
    uint32_t play = 0;
    if (c && c->buffer) c->buffer->GetCurrentPosition(&play, nullptr);
    return play;
  }

  // Compiles `text` and runs its sound statements one after the other, as the run loop would.
  void RunScript(const char* text) {
    // The compiled script is held by the fixture, so its statements stay alive after this call,
    // until the next script replaces it.
    script = std::make_unique<GuiScript>();
    script->Compile(text, "SOUND.TXT");
    // The walk follows the list itself and not the returned state; the returned state is only
    // checked to be the following statement, which shows that a sound statement does not divert
    // the script.
    for (TreeNode* n = script->head; n; n = n->next) {
      auto* st = static_cast<GuiStatement*>(n);
      ScriptState* next = Execute(st);
      EXPECT_EQ(next, st->Next()) << "type " << int(st->type);
    }
  }
  static ScriptState* Execute(GuiStatement* st) {
    switch (st->type) {
      case 8:
        return ExecWav(st);
      case 14:
        return ExecVoi(st);
      case 36:
        return ExecS1a(st);
      case 37:
        return ExecS1b(st);
      case 38:
        return ExecS1m(st);
      case 39:
        return ExecS2a(st);
      case 40:
        return ExecS2b(st);
      case 41:
        return ExecS2m(st);
      // Pictures and messages are passed over without running. They still matter as neighbours,
      // because a voice statement looks at what stands beside it.
      default:
        return st->Next();
    }
  }

  // Being the first member, the guard is destroyed last, after the audio device, the sound thread
  // and the archive folder are gone.
  SoundStateGuard state;
  // The manual device and manual thread are built with the fixture, before SetUp calls InitSound,
  // so no real device or background thread takes part.
  platform::ScopedManualAudio audio;
  ScopedManualSoundThread manual_thread;
  platform::ScopedFakeClock clock;
  platform::ScopedTempDir dir;
  platform::ScopedMessageBoxFake boxes;
  platform::ScopedDebugCapture debug;
  Archive* archive = nullptr;
  std::unique_ptr<GuiScript> script;
};

INSTANTIATE_TEST_SUITE_P(PackAndFolder, SoundStatementFixture, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Pack" : "Folder"; });

TEST(SoundStatementLevels, LevelTableAndSwitches) {
  SoundStateGuard guard;
  // The voice level is the percentage of 255 with the fraction dropped, and the other kinds take a
  // tenth of it, cut again. 33 percent gives 84.15, so 84 and 8; 3 percent gives 7 and 0, so a low
  // setting can silence the BGM while voices are still heard.
  struct {
    uint8_t percent, enabled;
    int32_t voice, tenth;
  } cases[] = {
      {100, 1, 255, 25}, {50, 1, 127, 12}, {33, 1, 84, 8}, {7, 1, 17, 1},
      {3, 1, 7, 0},      {0, 1, 0, 0},     {100, 0, 0, 0}, {50, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Settings.VoiceVolume = Settings.BgmVolume = Settings.SeVolume = c.percent;
    Settings.EnableVoice = Settings.EnableBgm = Settings.EnableSe = c.enabled;
    EXPECT_EQ(VoiceLevel(), c.voice) << int(c.percent) << " " << int(c.enabled);
    EXPECT_EQ(BgmLevel(), c.tenth) << int(c.percent) << " " << int(c.enabled);
    EXPECT_EQ(SeLevel(), c.tenth) << int(c.percent) << " " << int(c.enabled);
  }
  // Each kind reads its own switch and volume.
  Settings.EnableVoice = 1, Settings.EnableBgm = 0, Settings.EnableSe = 1;
  Settings.VoiceVolume = 10, Settings.BgmVolume = 100, Settings.SeVolume = 60;
  // 10 percent of 255 is 25.5, cut to 25. For the effects, 60 percent is 153 and a tenth of that
  // is cut to 15.
  EXPECT_EQ(VoiceLevel(), 25);
  EXPECT_EQ(BgmLevel(), 0);
  EXPECT_EQ(SeLevel(), 15);
}

TEST_P(SoundStatementFixture, BgmPlaysLoopingAtItsLevelAndIsRemembered) {
  Settings.BgmVolume = 50;  // level 12
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM01", 0), kBgmChannel);
  EXPECT_EQ(GetChannelState(kBgmChannel), 1);
  EXPECT_TRUE(Looping(kBgmChannel));
  EXPECT_EQ(ChannelVolume(kBgmChannel), VolumeToDecibels(12));
  // The record's state stays 0 although the channel plays, so whether a BGM is running has to be
  // asked of GetChannelState.
  EXPECT_EQ(SoundChannels[0].state, 0);
  EXPECT_EQ(SoundChannels[0].level, 12);
  EXPECT_STREQ(SoundChannels[0].name, "BGM01");

  // The mix carries the sine at the BGM's level, and keeps it past the end of the file.
  audio.device().ClearOutput();
  // Two seconds of a one-second file, so the second half can only come from the loop.
  Run(44100 * 2);
  const auto& out = audio.device().output();
  double expected = kSineRms * platform::VolumeToGain(VolumeToDecibels(12));
  // The first window ends before frame 44100, where the file ends, and the second begins after it,
  // so neither includes the seam.
  EXPECT_NEAR(RmsLeft(out, 4096, 40000), expected, expected * 0.05);
  EXPECT_NEAR(RmsLeft(out, 50000, 88000), expected, expected * 0.05);
  EXPECT_EQ(GetChannelState(kBgmChannel), 1);
}

TEST_P(SoundStatementFixture, SameBgmIsNotRestartedAnotherOneIs) {
  ASSERT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM01", 0), kBgmChannel);
  Run(10240);
  SoundStream* first = Stream(kBgmChannel);
  uint32_t position = PlayPosition(kBgmChannel);
  // Without progress the comparisons below would prove nothing, because a restarted piece would
  // also stand at 0.
  ASSERT_GT(position, 0u);

  // Same name in another case: the piece goes on.
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, "bgm01", 0), kBgmChannel);
  EXPECT_EQ(Stream(kBgmChannel), first);
  EXPECT_EQ(PlayPosition(kBgmChannel), position);
  EXPECT_STREQ(SoundChannels[0].name, "BGM01");

  // Another name: the old one stops, the new one starts from the beginning.
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM02", 0), kBgmChannel);
  // Nothing has advanced the device since the call, so a new buffer must still be at its
  // beginning.
  EXPECT_EQ(PlayPosition(kBgmChannel), 0u);
  EXPECT_STREQ(SoundChannels[0].name, "BGM02");

  // Once stopped, the same name starts again; the record keeps the name meanwhile.
  StopChannel(kBgmChannel);
  // The name outlives the playback, so a matching name alone must not count as already playing;
  // the next call has to start the piece again.
  EXPECT_STREQ(SoundChannels[0].name, "BGM02");
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM02", 0), kBgmChannel);
  EXPECT_EQ(GetChannelState(kBgmChannel), 1);
}

TEST_P(SoundStatementFixture, VoicesAreNotStartedWhileSkippingOrSwitchedOff) {
  struct {
    const char* what;
    int32_t skip_mode;
    InputBits held;
    uint8_t enabled;
    // Forcing overrides skip mode and the held skip keys but not the voice switch, as the last two
    // rows show.
    int32_t forced;
    bool plays;
  } cases[] = {
      {"plain", 0, 0, 1, 0, true},
      {"skip mode", 1, 0, 1, 0, false},
      {"skip keys held", 2, 0, 1, 0, false},
      {"right button held", 0, kInputRightButton, 1, 0, false},
      {"left shift held", 0, kInputLeftShift, 1, 0, false},
      {"right shift held", 0, kInputRightShift, 1, 0, false},
      {"other keys held", 0, kInputEnter | kInputLeftButton, 1, 0, true},
      {"forced while skipping", 1, kInputRightButton, 1, 1, true},
      {"switched off", 0, 0, 0, 0, false},
      {"switched off, forced", 0, 0, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SkipMode = 0, InputHeld = 0, Settings.EnableVoice = 1;
    // An earlier voice is playing when each case begins, so a refused voice must also silence the
    // old one: the channel ends in state 0 with no stream.
    ASSERT_EQ(PlayBgmOrVoice(kVoiceChannel, "V001", 0), kVoiceChannel);
    EXPECT_FALSE(Looping(kVoiceChannel));
    // Level 255 is full volume, which is 0 on the channel's scale.
    EXPECT_EQ(ChannelVolume(kVoiceChannel), 0);  // level 255

    SkipMode = c.skip_mode, InputHeld = c.held, Settings.EnableVoice = c.enabled;
    int32_t result = PlayBgmOrVoice(kVoiceChannel, "V002", c.forced);
    EXPECT_EQ(result, c.plays ? kVoiceChannel : -1);
    EXPECT_EQ(GetChannelState(kVoiceChannel), c.plays ? 1 : 0);
    EXPECT_EQ(Stream(kVoiceChannel) != nullptr, c.plays);
    if (c.plays) {
      EXPECT_STREQ(SoundChannels[3].name, "V002");
    }
    StopChannel(kVoiceChannel);
  }
  // Effects and BGM still start while skipping.
  SkipMode = 1, InputHeld = kInputRightButton;
  // The skip rule belongs to the voice channel alone, although the BGM goes through the same
  // function.
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM01", 0), kBgmChannel);
  EXPECT_EQ(PlaySe(kSe1Channel, "SE01", 0), kSe1Channel);
}

TEST_P(SoundStatementFixture, ForcedVoiceOfTheSameNameGoesOn) {
  ASSERT_EQ(PlayBgmOrVoice(kVoiceChannel, "V001", 1), kVoiceChannel);
  Run(2048);
  SoundStream* first = Stream(kVoiceChannel);
  uint32_t position = PlayPosition(kVoiceChannel);
  ASSERT_GT(position, 0u);
  // Forced and of the same name, the voice behaves like a repeated BGM: same stream, same
  // position.
  EXPECT_EQ(PlayBgmOrVoice(kVoiceChannel, "V001", 1), kVoiceChannel);
  EXPECT_EQ(Stream(kVoiceChannel), first);
  EXPECT_EQ(PlayPosition(kVoiceChannel), position);
  // Not forced, the voice always starts over.
  EXPECT_EQ(PlayBgmOrVoice(kVoiceChannel, "V001", 0), kVoiceChannel);
  EXPECT_EQ(PlayPosition(kVoiceChannel), 0u);
}

TEST_P(SoundStatementFixture, EffectsPlayOnceOrLoopingAtTheirLevel) {
  Settings.SeVolume = 60;  // level 15
  EXPECT_EQ(PlaySe(kSe1Channel, "SE01", 0), kSe1Channel);
  // The last argument of PlaySe chooses looping, unlike the BGM, which loops because of its
  // channel.
  EXPECT_EQ(PlaySe(kSe2Channel, "SE02", 1), kSe2Channel);
  EXPECT_FALSE(Looping(kSe1Channel));
  EXPECT_TRUE(Looping(kSe2Channel));
  EXPECT_EQ(ChannelVolume(kSe1Channel), VolumeToDecibels(15));
  EXPECT_EQ(ChannelVolume(kSe2Channel), VolumeToDecibels(15));
  // No same-name rule and no channel record for effects.
  Run(2048);
  ASSERT_GT(PlayPosition(kSe1Channel), 0u);
  // A repeated effect starts over even while it is still sounding, so the position falls back to
  // 0.
  EXPECT_EQ(PlaySe(kSe1Channel, "SE01", 0), kSe1Channel);
  EXPECT_EQ(PlayPosition(kSe1Channel), 0u);
  EXPECT_EQ(SoundChannels[1].name[0], 0);
  EXPECT_EQ(SoundChannels[2].name[0], 0);
  // The one-shot ends and frees its channel; the looping one goes on.
  Run(44100);
  // The effect has 11025 frames and the run covers 45056, so the one-shot is long over while the
  // loop has been round several times.
  EXPECT_EQ(GetChannelState(kSe1Channel), 0);
  EXPECT_EQ(GetChannelState(kSe2Channel), 1);
}

TEST_P(SoundStatementFixture, SwitchesSetTheChannelLevels) {
  Settings.EnableBgm = 0;
  Settings.BgmVolume = Settings.SeVolume = 50;  // 12
  Settings.VoiceVolume = 50;                    // 127
  // With the switch off the BGM still starts, silent...
  ASSERT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM01", 0), kBgmChannel);
  EXPECT_EQ(ChannelVolume(kBgmChannel), -10000);
  // The record takes the level in force, 0 while switched off, and not the 12 that the volume
  // would give.
  EXPECT_EQ(SoundChannels[0].level, 0);
  audio.device().ClearOutput();
  Run(8192);
  // Exact zero is expected: at -10000 the channel adds nothing at all to the mix.
  EXPECT_EQ(RmsLeft(audio.device().output(), 0, 8192), 0.0);
  // ...and becomes audible when it is turned on.
  SetBgmEnabled(1);
  // The level is worked out again from the stored volume of 50 percent, since the channel itself
  // was started at 0.
  EXPECT_EQ(ChannelVolume(kBgmChannel), VolumeToDecibels(12));
  audio.device().ClearOutput();
  Run(16384);
  EXPECT_GT(RmsLeft(audio.device().output(), 4096, 16384), 100.0);
  SetBgmEnabled(0);
  EXPECT_EQ(ChannelVolume(kBgmChannel), -10000);

  ASSERT_EQ(PlayBgmOrVoice(kVoiceChannel, "V001", 0), kVoiceChannel);
  ASSERT_EQ(PlaySe(kSe1Channel, "SE01", 1), kSe1Channel);
  ASSERT_EQ(PlaySe(kSe2Channel, "SE02", 1), kSe2Channel);
  SetVoiceEnabled(0);
  EXPECT_EQ(ChannelVolume(kVoiceChannel), -10000);
  SetVoiceEnabled(1);
  EXPECT_EQ(ChannelVolume(kVoiceChannel), VolumeToDecibels(127));
  // The effect switch covers both effect channels at once.
  SetSeEnabled(0);
  EXPECT_EQ(ChannelVolume(kSe1Channel), -10000);
  EXPECT_EQ(ChannelVolume(kSe2Channel), -10000);
  SetSeEnabled(1);
  EXPECT_EQ(ChannelVolume(kSe1Channel), VolumeToDecibels(12));
  EXPECT_EQ(ChannelVolume(kSe2Channel), VolumeToDecibels(12));
  EXPECT_EQ(ChannelVolume(kBgmChannel), -10000);  // untouched by the others
}

TEST_P(SoundStatementFixture, WavStatementPlaysStopsAndRecords) {
  RunScript(".WAV bgm01\n");
  EXPECT_EQ(GetChannelState(kBgmChannel), 1);
  EXPECT_EQ(BgmRecord.state, 1);
  // The script wrote the name in lower case; the record holds it in upper case.
  EXPECT_STREQ(BgmRecord.name, "BGM01");
  // The name 00 stops the BGM and sets the record's state to 0.
  RunScript(".WAV 00\n");
  EXPECT_EQ(GetChannelState(kBgmChannel), 0);
  EXPECT_EQ(BgmRecord.state, 0);
  // A missing file plays nothing, but the scene still records it.
  RunScript(".WAV nothere\n");
  EXPECT_EQ(GetChannelState(kBgmChannel), 0);
  // The record says what the script asked for and not what is heard, so it cannot be used to tell
  // whether the BGM plays.
  EXPECT_EQ(BgmRecord.state, 1);
  EXPECT_STREQ(BgmRecord.name, "NOTHERE");
}

TEST_P(SoundStatementFixture, EffectStatementsSetTheirRecords) {
  struct {
    const char* script;
    // Record states: 0 for stopped, 1 for an effect played once, 2 for a looped one. A stop
    // statement resets the state but leaves the name, as the .S1M and .S2M rows show.
    uint8_t se1, se2;
    const char *name1, *name2;
    int32_t state1, state2;  // GetChannelState
  } cases[] = {
      {".S1A se01\n", 1, 0, "SE01", "", 1, 0},
      {".S1B se02\n", 2, 0, "SE02", "", 1, 0},
      {".S1B se02\n.S1M\n", 0, 0, "SE02", "", 0, 0},
      {".S2A se01\n", 0, 1, "", "SE01", 0, 1},
      {".S2B se02\n", 0, 2, "", "SE02", 0, 1},
      {".S2B se02\n.S2M\n", 0, 0, "", "SE02", 0, 0},
      {".S1A se01\n.S2B se02\n.S1M\n", 0, 2, "SE01", "SE02", 0, 1},
      {".S1A nothere\n", 1, 0, "NOTHERE", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Channels and scene records outlast a script, so both are cleared before each case.
    for (int i = 1; i <= 2; ++i) StopChannel(i);
    std::memset(&Se1Record, 0, sizeof Se1Record);
    std::memset(&Se2Record, 0, sizeof Se2Record);
    RunScript(c.script);
    EXPECT_EQ(Se1Record.state, c.se1);
    EXPECT_EQ(Se2Record.state, c.se2);
    EXPECT_STREQ(Se1Record.name, c.name1);
    EXPECT_STREQ(Se2Record.name, c.name2);
    EXPECT_EQ(GetChannelState(kSe1Channel), c.state1);
    EXPECT_EQ(GetChannelState(kSe2Channel), c.state2);
    // Looping needs both a looped record and a sound that really started, so the row with the
    // missing file expects no loop.
    EXPECT_EQ(Looping(kSe1Channel), c.se1 == 2 && c.state1 == 1);
    EXPECT_EQ(Looping(kSe2Channel), c.se2 == 2 && c.state2 == 1);
  }
}

TEST_P(SoundStatementFixture, VoiceStatementBesideAMessageLeavesItToTheMessage) {
  // The voice starts only when neither neighbour is a message. The short @ form and .VOI behave
  // alike, and the picture statements serve as neighbours that are not messages.
  struct {
    const char* what;
    const char* script;
    bool plays;
  } cases[] = {
      {"alone", ".GRP bg01\n@v001\n.GRP bg01\n", true},
      {"command form", ".GRP bg01\n.VOI v001\n.GRP bg01\n", true},
      {"before a message", "@v001\nあ\n", false},
      {"after a message", "あ\n@v001\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StopChannel(kVoiceChannel);
    RunScript(c.script);
    EXPECT_EQ(GetChannelState(kVoiceChannel), c.plays ? 1 : 0);
  }
  // With pictures on both sides a real voice would play, so the silence here comes from the name
  // 00.
  RunScript(".GRP bg01\n@00\n.GRP bg01\n");
  EXPECT_EQ(GetChannelState(kVoiceChannel), 0);
}

TEST_P(SoundStatementFixture, UnsafeNamesAndChannelsAreRefused) {
  // A file outside the sound folder that a path could reach.
  ASSERT_TRUE(dir.WriteFile("SECRET.ogg", SineOgg(44100, 2, 11025)));
  // The same file also lies inside the sound folder, so a refusal cannot be mistaken for a file
  // that was not found.
  ASSERT_TRUE(dir.WriteFile("script/sound/SECRET.ogg", SineOgg(44100, 2, 11025)));
  std::string sjis_5c = platform::Sjis("ソ");  // 0x83 0x5C: the trail byte is no separator
  // The second byte equals an ASCII backslash, so the name check has to step over whole CP932
  // characters and not single bytes.
  ASSERT_EQ(sjis_5c, "\x83\x5C");
  struct {
    const char* name;
    bool bgm_voice, se;
  } cases[] = {
      {"", false, false},
      {"../SECRET", false, false},
      {"..\\SECRET", false, false},
      {"..", false, false},
      {"A..B", false, false},
      {"/SECRET", false, false},
      {"SUB/SECRET", false, false},
      {"C:SECRET", false, false},
      {"A\tB", false, false},
      // Any length plays: only the records' copies are cut.
      {"ABCDEFGHIJKLMNOPQRS", true, true},              // 19 bytes
      {"ABCDEFGHIJKLMNOPQRST", true, true},             // 20
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", true, true},   // 30
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", true, true},  // 31
      {"BGM01", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the name and the channel are judged here; most of the accepted names have no file
    // behind them.
    EXPECT_EQ(IsPlayableSoundName(c.name, kBgmChannel), c.bgm_voice);
    EXPECT_EQ(IsPlayableSoundName(c.name, kVoiceChannel), c.bgm_voice);
    EXPECT_EQ(IsPlayableSoundName(c.name, kSe1Channel), c.se);
    EXPECT_EQ(IsPlayableSoundName(c.name, kSe2Channel), c.se);
  }
  EXPECT_TRUE(IsPlayableSoundName(("A" + sjis_5c).c_str(), kBgmChannel));
  EXPECT_FALSE(IsPlayableSoundName(nullptr, kBgmChannel));
  // Valid channels run from 0 to 3, so -1 and 4 are the nearest values on either side.
  EXPECT_FALSE(IsPlayableSoundName("BGM01", -1));
  EXPECT_FALSE(IsPlayableSoundName("BGM01", 4));

  // Refused names play nothing and leave every record as it was.
  ASSERT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM01", 0), kBgmChannel);
  // A BGM is left running so that the loop can show that a refused name neither stops it nor
  // changes its record.
  SoundStream* bgm = Stream(kBgmChannel);
  for (const char* bad : {"../SECRET", "..\\SECRET", "A\tB"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, bad, 0), -1);
    EXPECT_EQ(PlayBgmOrVoice(kVoiceChannel, bad, 1), -1);
    EXPECT_EQ(Stream(kBgmChannel), bgm);
    EXPECT_STREQ(SoundChannels[0].name, "BGM01");
    EXPECT_EQ(SoundChannels[3].name[0], 0);
    EXPECT_EQ(GetChannelState(kVoiceChannel), 0);
  }
  EXPECT_EQ(PlaySe(kSe1Channel, "../../SECRET", 0), -1);
  EXPECT_EQ(GetChannelState(kSe1Channel), 0);
  // A refusal leaves a line in the debug output; the long-name test relies on its absence.
  EXPECT_NE(debug.sink().All().find("sound name refused"), std::string::npos);

  // Channels out of range for the kind.
  for (int32_t ch : {-1, 1, 2, 4, 100}) EXPECT_EQ(PlayBgmOrVoice(ch, "BGM01", 0), -1) << ch;
  // Effects accept channels 1 and 2 only, while BGM and voices accept 0 and 3.
  for (int32_t ch : {-1, 0, 3, 4, 100}) EXPECT_EQ(PlaySe(ch, "SE01", 0), -1) << ch;
  // PlaySoundFile is not tied to a kind and takes a path with its folder, so only numbers outside
  // 0 to 3 are refused.
  for (int32_t ch : {-1, 4, 100})
    EXPECT_EQ(PlaySoundFile("se/SE01", archive, ch, 0, kRateRatioUnity, 0, 0), -1) << ch;
  EXPECT_EQ(PlaySoundFile("se/SE01", nullptr, 1, 0, kRateRatioUnity, 0, 0), -1);
  // The same call with a valid channel and an archive succeeds, so each failure above is due to
  // its one bad argument.
  EXPECT_EQ(PlaySoundFile("se/SE01", archive, 1, 0, kRateRatioUnity, 0, 0), 1);
}

TEST_P(SoundStatementFixture, LongNamesPlayAndTheRecordsKeepThemCut) {
  const std::string bgm = LONG_BGM, bgm2 = LONG_BGM_2, voice = LONG_VOICE, se = LONG_SE;
  // The cuts checked below depend on these lengths, so a changed name fails here first.
  ASSERT_EQ(bgm.size(), 33u);
  ASSERT_EQ(bgm2.substr(0, 19), bgm.substr(0, 19));
  ASSERT_EQ(voice.size(), 23u);
  ASSERT_EQ(se.size(), 31u);

  // The picture statement keeps the voice away from any message, so the voice statement plays it
  // itself.
  const std::string story = ".WAV " + bgm + "\n.S1B " + se + "\n.GRP bg01\n@" + voice + "\n";
  RunScript(story.c_str());
  EXPECT_EQ(GetChannelState(kBgmChannel), 1);
  EXPECT_EQ(GetChannelState(kSe1Channel), 1);
  EXPECT_EQ(GetChannelState(kVoiceChannel), 1);
  EXPECT_TRUE(Looping(kBgmChannel));
  EXPECT_TRUE(Looping(kSe1Channel));
  audio.device().ClearOutput();
  Run(8192);
  EXPECT_GT(RmsLeft(audio.device().output(), 4096, 8192), 100.0);
  // The records hold the names cut: 19 bytes in the channel records, 30 in the scene records.
  EXPECT_EQ(std::string(SoundChannels[kBgmChannel].name), bgm.substr(0, 19));
  // 23 bytes are cut to 19 here, while the scene records keep 30 of the BGM's 33 and 30 of the
  // effect's 31.
  EXPECT_EQ(std::string(SoundChannels[kVoiceChannel].name), voice.substr(0, 19));
  EXPECT_EQ(BgmRecord.state, 1);
  EXPECT_EQ(std::string(BgmRecord.name), bgm.substr(0, 30));
  EXPECT_EQ(Se1Record.state, 2);
  EXPECT_EQ(std::string(Se1Record.name), se.substr(0, 30));

  // The same long BGM goes on; another one that begins with the same 19 bytes starts anew.
  Run(10240);
  SoundStream* first = Stream(kBgmChannel);
  const uint32_t position = PlayPosition(kBgmChannel);
  ASSERT_GT(position, 0u);
  // The full name of 33 bytes is recognised although the channel record holds only 19 of them.
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, bgm.c_str(), 0), kBgmChannel);
  EXPECT_EQ(Stream(kBgmChannel), first);
  EXPECT_EQ(PlayPosition(kBgmChannel), position);
  // Both names leave the same 19 bytes in the record, so comparing against the record alone would
  // wrongly let the first piece go on.
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, bgm2.c_str(), 0), kBgmChannel);
  EXPECT_EQ(PlayPosition(kBgmChannel), 0u);  // started from its beginning
  // A record cleared meanwhile (the end of a run) lets the same name start again.
  Run(10240);
  // The record still has a say: once it is empty, the remembered full name must not keep the old
  // playback going.
  SoundChannels[kBgmChannel].name[0] = '\0';
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, bgm2.c_str(), 0), kBgmChannel);
  EXPECT_EQ(PlayPosition(kBgmChannel), 0u);
  EXPECT_EQ(debug.sink().All().find("sound name refused"), std::string::npos);

  // A cut never splits a two-byte character: the 22-byte voice keeps 18 bytes, an effect of a
  // one-byte head and 15 two-byte characters 29 in its scene record.
  const std::string wide_voice = platform::Utf8ToCp932(WIDE_VOICE);
  ASSERT_EQ(wide_voice.size(), 22u);
  EXPECT_EQ(PlayBgmOrVoice(kVoiceChannel, wide_voice.c_str(), 0), kVoiceChannel);
  EXPECT_EQ(GetChannelState(kVoiceChannel), 1);
  // Two one-byte letters and eight two-byte characters make 18 bytes; a 19th would be the first
  // half of the next character.
  EXPECT_EQ(std::string(SoundChannels[kVoiceChannel].name), wide_voice.substr(0, 18));
  const std::string wide_se = platform::Utf8ToCp932("Sあいうえおかきくけこさしすせそ");
  ASSERT_EQ(wide_se.size(), 31u);
  // The record is set directly, without playing anything, so no sound file of this name is needed.
  SetSoundSceneRecord(&Se2Record, 1, wide_se.c_str());
  EXPECT_EQ(Se2Record.state, 1);
  // One byte and fourteen two-byte characters make 29; the 30th byte would be the first half of
  // the last character.
  EXPECT_EQ(std::string(Se2Record.name), wide_se.substr(0, 29));
}

TEST_P(SoundStatementFixture, NothingPlaysWithoutASoundArchive) {
  // Only the global pointer is cleared; the archive stays open in the fixture until TearDown
  // closes it.
  SetGameSoundArchive(nullptr);
  EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM01", 0), -1);
  EXPECT_EQ(PlaySe(kSe1Channel, "SE01", 0), -1);
  EXPECT_EQ(GetChannelState(kBgmChannel), 0);
}

// The real SDL audio device with its disk driver and the real sound thread: a BGM started by
// name reaches the file at the BGM's level.
TEST(SoundStatementsDisk, BgmReachesTheDiskDriverAtItsLevel) {
  // Without the fixture there is no manual device or manual thread, so InitSound below opens SDL's
  // device and starts the real sound thread.
  SoundStateGuard guard;
  platform::ScopedTempDir dir;
  platform::ScopedMessageBoxFake boxes;
  ASSERT_TRUE(dir.WriteFile("script/sound/bgm/BGM01.ogg", SineOgg(44100, 2, 44100)));
  Archive* archive = OpenFolderArchive(dir.Join("script/sound").c_str());
  ASSERT_NE(archive, nullptr);
  SetGameSoundArchive(archive);
  Settings.EnableBgm = 1;
  Settings.BgmVolume = 100;  // level 25

  std::string file = dir.Join("out.raw");
  const char* old_driver = std::getenv("SDL_AUDIODRIVER");
  // The old value is copied because setenv may invalidate the pointer from getenv. If the variable
  // was not set, it is left as dummy afterwards.
  std::string restore = old_driver ? old_driver : "dummy";
  // SDL picks its driver when audio is initialised, so both variables must be set before
  // InitSound.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  SetStreamSize(4);
  SoundInitParams p;
  p.sample_rate = 44100;
  int32_t init = InitSound(nullptr, p);
  // If the disk driver cannot be used the test is skipped and not failed, but only after the
  // clean-up below.
  bool running = init == 0 && IsSoundEnabled() == 1;
  if (running) {
    EXPECT_TRUE(IsSoundThreadRunning());
    EXPECT_EQ(PlayBgmOrVoice(kBgmChannel, "BGM01", 0), kBgmChannel);
    // The device runs in real time here, so the test polls the growing file and gives up after ten
    // seconds; a file that is still too short is caught further down.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      auto raw = dir.ReadFile("out.raw");
      // A stereo frame of 16-bit samples takes 4 bytes, so the limit is 264600 bytes or 66150
      // frames.
      if (raw && raw->size() > 44100 * 4 * 3 / 2) break;  // a second and a half of stereo
    }
    StopChannel(kBgmChannel);
  }
  // Shutting down before the final read means that the file is no longer being written when it is
  // measured.
  ShutdownSound();
  setenv("SDL_AUDIODRIVER", restore.c_str(), 1);
  SetGameSoundArchive(nullptr);
  CloseArchive(archive);
  // The skip leaves the function at once, so the driver variable and the archive are restored
  // above it.
  if (!running) GTEST_SKIP() << "no SDL disk audio driver";

  auto raw = dir.ReadFile("out.raw");
  ASSERT_TRUE(raw.has_value());
  std::vector<int16_t> samples(raw->size() / 2);
  std::memcpy(samples.data(), raw->data(), samples.size() * 2);
  // Left and right samples alternate, so the left sample of frame n is at index 2n.
  size_t frames = samples.size() / 2, first = 0;
  while (first < frames && samples[first * 2] == 0) ++first;  // silence until the mix starts
  // The measured window needs 30000 frames after the first sound; of the 66150 frames waited for,
  // about 36000 may be leading silence.
  ASSERT_LT(first + 30000, frames) << "the device was too slow";
  double expected = kSineRms * platform::VolumeToGain(VolumeToDecibels(25));
  // The first 2048 frames are left out as the start of the sound, and the window ends before the
  // one-second file loops.
  EXPECT_NEAR(RmsLeft(samples, first + 2048, first + 30000), expected, expected * 0.05);
}

}  // namespace
