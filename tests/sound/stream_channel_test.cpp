/*
 * Tests streamed playback from Ogg file to mixed output: priming, refilling, looping, fading,
 * stopping and failing. PlayOgg opens a stream, fills the first segments of a channel's ring
 * buffer and starts it; later sound thread passes write more segments, move fades along and free
 * channels that have ended. In most tests the thread is held back, so they advance a fake device
 * or clock and then run a pass themselves, in that order. Channels, stream size and main volume
 * are global, so tests must put them back. The last tests start the real thread or make
 * initialization fail.
 */
#include "sound/stream_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "ogg_fixture.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "sound/data_source.h"
#include "sound/music_player.h"
#include "sound/sound_manager.h"
#include "sound/sound_stream.h"

namespace {

using sound_test::RmsLeft;
using sound_test::SineOgg;

constexpr uint32_t kSegmentFrames = 22050;          // half a second at 44100 Hz
constexpr uint32_t kSegmentBytes = 22050 * 4;       // stereo 16-bit
constexpr double kSineRms = 0.5 / M_SQRT2 * 32768;  // a sine of amplitude 0.5

// The fakes are members, so they exist before InitSound runs. With the manual thread in scope
// InitSound starts no thread, and nothing is serviced until a test runs a pass.
struct SoundFixture : ::testing::Test {
  void SetUp() override {
    // The size is in eighths of a second: 44100 * 4 bytes * 4 / 8 = 88200, which is kSegmentBytes.
    // The constants above hold only for this setting and a 44100 Hz stereo stream.
    SetStreamSize(4);
    SoundInitParams p;
    p.sample_rate = 44100;
    ASSERT_EQ(InitSound(nullptr, p), 0);
    ASSERT_EQ(IsSoundEnabled(), 1);
    ASSERT_FALSE(IsSoundThreadRunning());
  }
  void TearDown() override {
    // Channels are stopped first, so no stream is still in use when the sound system shuts down,
    // even if a test failed halfway.
    for (int i = 0; i < kStreamChannelCount; ++i) StopChannel(i);
    ShutdownSound();
    SetStreamSize(4);
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(dir.WriteFile(name, bytes));
    return dir.Join(name);
  }
  std::string WriteSine(const std::string& name, long frames, int rate = 44100, int channels = 2) {
    return WriteFile(name, SineOgg(rate, channels, frames));
  }

  // Advances the device by `frames` in steps, with one service pass after each step. Returns
  // the frames advanced until `stop()` became true (or all of them).
  template <typename Stop>
  size_t RunUntil(size_t frames, Stop stop, size_t step = 1024) {
    size_t done = 0;
    while (done < frames) {
      audio.device().Advance(step);
      done += step;
      RunSoundThreadPass();
      // The condition is looked at after a pass, so the result is a whole number of steps and can
      // overshoot. An end due at frame 44100 is seen after 44 steps of 1024, at 45056.
      if (stop()) break;
    }
    return done;
  }
  void Run(size_t frames, size_t step = 1024) {
    RunUntil(
        frames, [] { return false; }, step);
  }

  // The channel's buffer bytes [from, from + n).
  static std::vector<uint8_t> BufferBytes(int channel, uint32_t from, uint32_t n) {
    StreamChannel* c = GetChannel(channel);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    std::vector<uint8_t> out;
    // The buffer is a ring, so a range that crosses its end comes back in two parts, and the
    // second pointer is null when there is one part. A failed lock gives an empty vector.
    if (c->buffer->Lock(from, n, &p1, &n1, &p2, &n2) != platform::kAudioOk) return out;
    out.assign(p1, p1 + n1);
    if (p2) out.insert(out.end(), p2, p2 + n2);
    c->buffer->Unlock(p1, n1, p2, n2);
    return out;
  }
  static bool AllZero(const std::vector<uint8_t>& v, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (v[i]) return false;
    return true;
  }

  platform::ScopedManualAudio audio;
  ScopedManualSoundThread manual_thread;
  platform::ScopedFakeClock clock;
  platform::ScopedTempDir dir;
  platform::ScopedMessageBoxFake boxes;
};

TEST(SoundLevels, VolumeToDecibelsAndTheLevelTable) {
  // The values follow 1000 * log10(level / 255), cut toward zero: 128 gives -299.3 and so -299,
  // and 1 gives -2406.5 and so -2406. Levels of 0 or less give -10000, and levels above 255 count
  // as 255.
  struct {
    int32_t level, hundredths;
  } db[] = {{0, -10000}, {-5, -10000}, {255, 0}, {300, 0}, {128, -299}, {1, -2406}, {12, -1327}};
  for (const auto& c : db) EXPECT_EQ(VolumeToDecibels(c.level), c.hundredths) << c.level;
  // Both results are cut, not rounded: 50 percent of 255 is 127.5, so the level is 127, and a
  // tenth of that is 12.
  struct {
    int32_t percent, level, tenth;
  } levels[] = {{0, 0, 0}, {50, 127, 12}, {100, 255, 25}, {33, 84, 8}, {7, 17, 1}};
  for (const auto& c : levels) {
    EXPECT_EQ(LevelFromPercent(c.percent), c.level) << c.percent;
    EXPECT_EQ(TenthLevelFromPercent(c.percent), c.tenth) << c.percent;
  }
}

TEST(SoundLevels, SegmentSizes) {
  // The size is align * rate * eighths / 8, raised to a whole number of frames so that a segment
  // never splits one. For align 6, 11025 Hz and 3 eighths that is 24806.25, or 4134.4 frames,
  // which becomes 4135 * 6 = 24810.
  struct {
    uint32_t align, rate;
    int32_t eighths;
    uint32_t bytes;
  } cases[] = {
      {4, 44100, 4, 88200}, {4, 22050, 4, 44100}, {4, 11025, 4, 22052},  // 22050.0 -> 22052
      {2, 11025, 4, 11026}, {6, 11025, 3, 24810}, {4, 44100, 8, 176400},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StreamSegmentBytes(c.align, c.rate, c.eighths), c.bytes)
        << c.align << " " << c.rate << " " << c.eighths;
}

TEST_F(SoundFixture, SegmentsFollowTheStreamRateAndRateRatioScalesTheBuffer) {
  // A ratio of 4096 leaves the rate alone and 8192 doubles it. The ratio changes the rate the
  // buffer plays at, but the segment size still comes from the stream's own rate: the last case
  // keeps 44100 bytes per segment while its buffer runs at 44100 Hz.
  struct {
    int rate;
    int32_t ratio;
    uint32_t segment;
    uint32_t buffer_rate;
  } cases[] = {{44100, 4096, 88200, 44100},
               {22050, 4096, 44100, 22050},
               {11025, 4096, 22052, 11025},
               {22050, 8192, 44100, 44100}};
  for (const auto& c : cases) {
    std::string path = WriteSine("rate" + std::to_string(c.rate) + ".ogg", 30000, c.rate);
    int ch = PlayOgg(nullptr, path.c_str(), -1, 1, c.ratio, 0, 0);
    ASSERT_EQ(ch, 0) << c.rate;
    StreamChannel* sc = GetChannel(ch);
    EXPECT_EQ(sc->segment, c.segment) << c.rate;
    EXPECT_EQ(sc->buffer_bytes, 8 * c.segment);
    EXPECT_EQ(sc->buffer->size(), 8 * c.segment);
    EXPECT_EQ(sc->buffer->format().samples_per_sec, c.buffer_rate);
    EXPECT_EQ(sc->buffer->format().avg_bytes_per_sec, c.buffer_rate * 4);
    // Frees channel 0, which the next case expects to get again.
    StopChannel(ch);
    EXPECT_EQ(GetChannelState(ch), 0);
  }
}

TEST_F(SoundFixture, OneShotStreamEndsAndFreesItsChannel) {
  // 26460 frames, so the sound ends inside the second segment.
  const long frames = kSegmentFrames * 12 / 10;  // 1.2 segments
  std::string path = WriteSine("once.ogg", frames);
  int ch = PlayOgg(nullptr, path.c_str(), -1, 0, kRateRatioUnity, 0, 0);
  ASSERT_EQ(ch, 0);
  EXPECT_EQ(IsChannelPlaying(ch), 1);
  EXPECT_EQ(GetChannelState(ch), 1);
  // Primed: 1.2 segments of sound, silence to the end of the fourth segment.
  auto bytes = BufferBytes(ch, 0, 4 * kSegmentBytes);
  EXPECT_FALSE(AllZero(bytes, 0, 1000));
  // The 16 bytes are four frames of slack after the last sample.
  EXPECT_TRUE(AllZero(bytes, frames * 4 + 16, bytes.size()));
  EXPECT_EQ(GetChannel(ch)->write_position, 4 * kSegmentBytes);
  EXPECT_TRUE(GetChannel(ch)->flags & kChannelDataEnded);

  size_t ran = RunUntil(10 * kSegmentFrames, [&] { return GetChannelState(ch) == 0; });
  // The end comes once two whole segments have played.
  EXPECT_GE(ran, 2 * kSegmentFrames);
  // The end is noticed in a pass, so it can come up to one default step of 1024 frames late.
  EXPECT_LE(ran, 2 * kSegmentFrames + 1024);
  EXPECT_EQ(IsChannelPlaying(ch), 0);
  EXPECT_EQ(GetChannel(ch)->stream, nullptr);
  EXPECT_EQ(FindFreeChannel(), 0);

  const auto& out = audio.device().output();
  EXPECT_NEAR(RmsLeft(out, 1000, frames - 1000), kSineRms, kSineRms * 0.05);
  EXPECT_EQ(RmsLeft(out, frames + 200, 2 * kSegmentFrames), 0.0);
}

TEST_F(SoundFixture, ShortLoopingStreamsAreRepeatedInsideTheFirstSegments) {
  struct {
    long frames;
    uint32_t copy_segments;   // n: the stream rounded up to whole segments
    uint32_t write_segments;  // write position after priming
  } cases[] = {
      {kSegmentFrames * 12 / 10, 2, 4}, {kSegmentFrames / 2, 1, 4}, {kSegmentFrames * 5 / 2, 3, 3}};
  for (const auto& c : cases) {
    std::string path = WriteSine("loop" + std::to_string(c.frames) + ".ogg", c.frames);
    int ch = PlayOgg(nullptr, path.c_str(), 1, 1, kRateRatioUnity, 0, 0);
    ASSERT_EQ(ch, 1);
    StreamChannel* sc = GetChannel(ch);
    EXPECT_EQ(sc->write_position, c.write_segments * kSegmentBytes) << c.frames;
    auto bytes = BufferBytes(ch, 0, 4 * kSegmentBytes);
    // The repeated unit is n, not the stream itself: the gap between the last sample and the
    // segment boundary is silence and is heard in each round. A stream of 1.2 segments repeats
    // every 2.
    const uint32_t n = c.copy_segments * kSegmentBytes;
    EXPECT_TRUE(AllZero(bytes, c.frames * 4 + 16, n)) << c.frames;
    // Whole copies are made while they fit in the four primed segments. With n of 1 or 2 they fill
    // all four; with n of 3 a second copy would need six, so none is made and the write position
    // stays at 3.
    for (uint32_t at = n; at + n <= 4 * kSegmentBytes; at += n)
      EXPECT_EQ(std::memcmp(bytes.data(), bytes.data() + at, n), 0) << c.frames << " at " << at;

    // It never ends: after many passes through it, it still plays and still sounds.
    audio.device().ClearOutput();
    Run(12 * kSegmentFrames);
    EXPECT_EQ(GetChannelState(ch), 1) << c.frames;
    const auto& out = audio.device().output();
    // The output is interleaved stereo, so half its size is the number of frames. The low limit
    // leaves room for the silent gaps in each round.
    EXPECT_GT(RmsLeft(out, 0, out.size() / 2), kSineRms * 0.2) << c.frames;
    StopChannel(ch);
  }
}

TEST_F(SoundFixture, LoopingStreamOfNoSamplesIsRefusedAndOneShotEnds) {
  std::string path =
      WriteFile("empty.ogg", sound_test::EncodeOgg(44100, 2, 0, [](long, int) { return 0.0f; }));
  // A loop over nothing could never fill a segment, so it is refused, and the channel it would
  // have used stays free.
  EXPECT_EQ(PlayOgg(nullptr, path.c_str(), -1, 1, kRateRatioUnity, 0, 0), -1);
  EXPECT_EQ(FindFreeChannel(), 0);
  int ch = PlayOgg(nullptr, path.c_str(), -1, 0, kRateRatioUnity, 0, 0);
  // Either answer is accepted for a one-shot play: a refusal, or a channel that then ends by
  // itself.
  if (ch >= 0) {
    RunUntil(4 * kSegmentFrames, [&] { return GetChannelState(ch) == 0; });
    EXPECT_EQ(GetChannelState(ch), 0);
  }
}

TEST_F(SoundFixture, AllChannelsBusyAndBusyChannelRefuseAPlay) {
  std::string path = WriteSine("busy.ogg", 30000);
  // A channel of -1 asks for a free one, and the lowest free index is taken, so the results count
  // up from 0.
  for (int i = 0; i < kStreamChannelCount; ++i)
    EXPECT_EQ(PlayOgg(nullptr, path.c_str(), -1, 1, kRateRatioUnity, 0, 0), i);
  EXPECT_EQ(FindFreeChannel(), -1);
  EXPECT_EQ(PlayOgg(nullptr, path.c_str(), -1, 1, kRateRatioUnity, 0, 0), -1);
  EXPECT_EQ(PlayOgg(nullptr, path.c_str(), 2, 1, kRateRatioUnity, 0, 0), -1);

  // The caller keeps its reference when the channel cannot be had.
  OggStream* s = NewOggStream(NewFileSource());
  ASSERT_EQ(s->Open(path.c_str()), 1);
  EXPECT_EQ(PlayStreamOnChannel(-1, s, kRateRatioUnity, 0, 0, 1), -1);
  // On failure the reference count is unchanged, so the caller must still release the stream.
  EXPECT_EQ(s->ref_count(), 1);
  s->Release();

  StopChannel(2);
  EXPECT_EQ(FindFreeChannel(), 2);
  EXPECT_EQ(PlayOgg(nullptr, path.c_str(), -1, 0, kRateRatioUnity, 0, 0), 2);
}

TEST_F(SoundFixture, StopChannelFreesAPlayingChannelAndIgnoresOthers) {
  std::string path = WriteSine("stop.ogg", 5 * kSegmentFrames);
  int ch = PlayOgg(nullptr, path.c_str(), 3, 0, kRateRatioUnity, 0, 0);
  ASSERT_EQ(ch, 3);
  Run(4096);
  StopChannel(ch);
  EXPECT_EQ(GetChannelState(ch), 0);
  EXPECT_EQ(IsChannelPlaying(ch), 0);
  EXPECT_EQ(GetChannel(ch)->buffer, nullptr);
  // Stopping releases the device buffer at once, without waiting for a pass.
  EXPECT_EQ(audio.device().BufferCount(), 0u);
  StopChannel(ch);  // not playing: nothing happens
  StopChannel(0);
  EXPECT_EQ(FindFreeChannel(), 0);
  // The output after a stop is silence.
  audio.device().ClearOutput();
  Run(2048);
  EXPECT_EQ(RmsLeft(audio.device().output(), 0, 2048), 0.0);
}

TEST_F(SoundFixture, ChannelNumbersOutOfRangeAreRefused) {
  std::string path = WriteSine("range.ogg", 10000);
  // -1 is missing from this list because PlayOgg takes it as a request for any free channel. For
  // SetChannelVolume it is just a bad number, as checked after the loop.
  for (int bad : {-2, 4, 100, -100}) {
    EXPECT_EQ(PlayOgg(nullptr, path.c_str(), bad, 0, kRateRatioUnity, 0, 0), -1) << bad;
    EXPECT_EQ(SetChannelVolume(bad, 0), 0) << bad;
    EXPECT_EQ(IsChannelPlaying(bad), 0) << bad;
    EXPECT_EQ(GetChannelState(bad), 0) << bad;
    EXPECT_EQ(FadeChannel(bad, 255, 10), 0) << bad;
    StopChannel(bad);
    EXPECT_EQ(GetChannel(bad), nullptr);
  }
  EXPECT_EQ(SetChannelVolume(-1, 0), 0);
  EXPECT_EQ(SetChannelVolume(0, 0), 0);  // no buffer
  EXPECT_EQ(audio.device().BufferCount(), 0u);
}

TEST_F(SoundFixture, VolumeIsAppliedToTheMixedSamples) {
  std::string path = WriteSine("vol.ogg", 2 * kSegmentFrames);
  struct {
    int32_t level;
  } cases[] = {{255}, {128}, {12}, {0}};
  for (const auto& c : cases) {
    int ch = PlayOgg(nullptr, path.c_str(), 0, 1, kRateRatioUnity, VolumeToDecibels(c.level), 0);
    ASSERT_EQ(ch, 0);
    audio.device().ClearOutput();
    Run(8192);
    double expected = kSineRms * platform::VolumeToGain(VolumeToDecibels(c.level));
    // The extra 1 keeps the tolerance above rounding noise, and the rest is 2 percent of the
    // unattenuated level, whatever the case's volume.
    EXPECT_NEAR(RmsLeft(audio.device().output(), 1024, 8192), expected, kSineRms * 0.02 + 1)
        << c.level;
    StopChannel(ch);
  }
  // SetChannelVolume on a running channel, and the master volume on top.
  int ch = PlayOgg(nullptr, path.c_str(), 0, 1, kRateRatioUnity, 0, 0);
  ASSERT_EQ(SetChannelVolume(ch, VolumeToDecibels(128)), 1);
  SetMainVolume(VolumeToDecibels(128));
  audio.device().ClearOutput();
  Run(8192);
  // Channel and main volume are both -299, so their gains multiply and the expected level falls by
  // the gain squared.
  double gain = platform::VolumeToGain(-299);
  EXPECT_NEAR(RmsLeft(audio.device().output(), 1024, 8192), kSineRms * gain * gain,
              kSineRms * 0.02);
  // The main volume is shared by all channels, so it goes back to full for whatever plays next.
  SetMainVolume(0);
}

TEST_F(SoundFixture, FadeLowersTheVolumeEvery100MsThenStops) {
  std::string path = WriteSine("fade.ogg", 2 * kSegmentFrames);
  int ch = PlayOgg(nullptr, path.c_str(), 0, 1, kRateRatioUnity, 0, 0);
  ASSERT_EQ(ch, 0);
  // The fade starts at level 255 and drops 51 per 100 ms, so it needs five steps to reach 0. State
  // 2 means fading, and it still counts as playing.
  ASSERT_EQ(FadeChannel(ch, 255, 51), 1);
  EXPECT_EQ(GetChannelState(ch), 2);
  EXPECT_EQ(IsChannelPlaying(ch), 1);

  clock.clock().Advance(99);
  RunSoundThreadPass();  // not yet 100 ms
  EXPECT_EQ(GetChannel(ch)->fade_level, 255);
  clock.clock().Advance(101);  // 200 ms: two steps at once
  RunSoundThreadPass();
  // Two steps are due after 200 ms: 255 - 2 * 51 = 153. A late pass catches up on missed steps
  // instead of stretching the fade.
  EXPECT_EQ(GetChannel(ch)->fade_level, 153);
  audio.device().ClearOutput();
  audio.device().Advance(4096);
  double gain = platform::VolumeToGain(VolumeToDecibels(153));
  EXPECT_NEAR(RmsLeft(audio.device().output(), 512, 4096), kSineRms * gain, kSineRms * 0.02);

  // Four steps would take 204 from 153, so the level is held at 0. The channel stays in the fading
  // state, silent, until one more step is due.
  clock.clock().Advance(400);
  RunSoundThreadPass();
  EXPECT_EQ(GetChannel(ch)->fade_level, 0);
  EXPECT_EQ(GetChannelState(ch), 2);
  audio.device().ClearOutput();
  audio.device().Advance(2048);
  EXPECT_EQ(RmsLeft(audio.device().output(), 0, 2048), 0.0);

  clock.clock().Advance(100);
  RunSoundThreadPass();  // level 0 reached: the channel stops
  EXPECT_EQ(GetChannelState(ch), 0);
}

TEST_F(SoundFixture, LongStreamIsRefilledSegmentBySegment) {
  // A ramp that never repeats: the output must follow the stream through many refills.
  const long frames = 6 * kSegmentFrames;
  std::string path = WriteSine("long.ogg", frames, 44100, 2);
  int ch = PlayOgg(nullptr, path.c_str(), -1, 0, kRateRatioUnity, 0, 0);
  ASSERT_EQ(ch, 0);
  // Priming covers four segments, so the last two must be written by passes during this run.
  size_t ran = RunUntil(
      20 * kSegmentFrames, [&] { return GetChannelState(ch) == 0; }, 2048);
  EXPECT_GE(ran, 6 * kSegmentFrames);
  EXPECT_LE(ran, 6 * kSegmentFrames + 2048);
  const auto& out = audio.device().output();
  // Each segment is measured alone, 500 frames in from both edges, so one that was skipped or left
  // silent cannot hide in an average.
  for (long seg = 0; seg < 6; ++seg)
    EXPECT_NEAR(RmsLeft(out, seg * kSegmentFrames + 500, (seg + 1) * kSegmentFrames - 500),
                kSineRms, kSineRms * 0.05)
        << seg;
  EXPECT_EQ(RmsLeft(out, frames + 100, ran), 0.0);
}

TEST_F(SoundFixture, LostChannelBufferIsRestoredInTheNextPass) {
  std::string path = WriteSine("lost.ogg", 5 * kSegmentFrames);
  int ch = PlayOgg(nullptr, path.c_str(), -1, 1, kRateRatioUnity, 0, 0);
  GetChannel(ch)->buffer->MarkLost();
  // The pass must bring the buffer back without ending the channel, so a loss is not mistaken for
  // the end of the sound.
  RunSoundThreadPass();
  uint32_t status = 0;
  GetChannel(ch)->buffer->GetStatus(&status);
  EXPECT_FALSE(status & platform::kBufferLost);
  EXPECT_EQ(GetChannelState(ch), 1);
}

TEST_F(SoundFixture, CorruptOggNeitherHangsNorCrashes) {
  const long frames = 20 * 44100;
  std::string good = SineOgg(44100, 2, frames);
  // Garbage over a tenth of the audio pages (the headers stay intact): the decoder reports a
  // hole and gives fewer samples than the stream announces.
  std::string damaged = good;
  // A fixed seed makes the damage the same in each run. The unsigned product wraps by definition,
  // and the sequence carries on into the garbage file below.
  uint32_t x = 12345;
  for (size_t i = damaged.size() / 2; i < damaged.size() * 6 / 10; ++i) {
    x = x * 1103515245 + 12345;
    damaged[i] = static_cast<char>(x >> 16);
  }
  std::string truncated = good.substr(0, good.size() * 7 / 10);
  std::string garbage(5000, '\0');
  for (auto& ch : garbage) {
    x = x * 1103515245 + 12345;
    ch = static_cast<char>(x >> 16);
  }
  // 200 bytes end inside the Vorbis headers, so there is nothing to decode with and the open must
  // fail.
  std::string header_only = good.substr(0, 200);

  struct {
    const char* name;
    const std::string* bytes;
    bool opens;
  } cases[] = {{"damaged.ogg", &damaged, true},
               {"truncated.ogg", &truncated, true},
               {"garbage.ogg", &garbage, false},
               {"header.ogg", &header_only, false}};
  for (const auto& c : cases) {
    std::string path = WriteFile(c.name, *c.bytes);
    for (int loop : {0, 1}) {
      int ch = PlayOgg(nullptr, path.c_str(), -1, loop, kRateRatioUnity, 0, 0);
      EXPECT_EQ(ch >= 0, c.opens) << c.name;
      if (ch < 0) continue;
      size_t ran = RunUntil(
          frames + 4 * kSegmentFrames, [&] { return GetChannelState(ch) == 0; }, 8192);
      if (!loop) {
        EXPECT_EQ(GetChannelState(ch), 0) << c.name;
        // A one-shot play may last at most its announced length, one more segment and one step:
        // 882000 + 22050 + 8192 frames.
        EXPECT_LE(ran, static_cast<size_t>(frames + kSegmentFrames + 8192)) << c.name;
      } else {
        // A looping channel must outlast the whole run even though its data gives out early.
        EXPECT_EQ(GetChannelState(ch), 1) << c.name;
      }
      StopChannel(ch);
      EXPECT_EQ(GetChannelState(ch), 0) << c.name;
    }
  }
  EXPECT_EQ(PlayOgg(nullptr, dir.Join("missing.ogg").c_str(), -1, 0, 4096, 0, 0), -1);
  EXPECT_EQ(audio.device().BufferCount(), 0u);
}

TEST_F(SoundFixture, StreamEndingBeforeItsAnnouncedTotalIsFollowedBySilence) {
  std::string path = WriteSine("early.ogg", 10000);
  OggStream* s = NewOggStream(NewFileSource());
  ASSERT_EQ(s->Open(path.c_str()), 1);
  ASSERT_EQ(s->GetTotalBytes(), 40000u);
  StreamChannel c;
  c.format = *s->GetFormat();
  c.total = c.remaining = 60000;  // more than the file holds
  std::vector<uint8_t> buf(50000, 0xAA);
  // The caller asks for 50000 of an announced 60000 bytes, but the file holds 40000. The result
  // counts decoded bytes alone, the rest of the buffer is zeroed, and the remaining count drops to
  // 0 instead of 20000 so that nobody waits for more.
  EXPECT_EQ(s->ReadPcm(&c, buf.data(), 50000), 40000u);
  for (size_t i = 40000; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0) << i;
  EXPECT_TRUE(c.flags & kChannelDataEnded);
  EXPECT_EQ(c.remaining, 0u);
  s->Release();
}

TEST(SoundOff, SwitchedOffOrWithoutDeviceTheGameRunsSilent) {
  for (bool no_device : {false, true}) {
    platform::ScopedManualAudio audio(no_device);
    platform::ScopedTempDir dir;
    SoundInitParams p;
    p.enabled = no_device ? 1 : 0;
    // Running without sound is not an error: InitSound returns 0 in both cases, and IsSoundEnabled
    // tells the difference. With sound switched off the device is not even tried, as the open
    // count shows.
    EXPECT_EQ(InitSound(nullptr, p), 0);
    EXPECT_EQ(IsSoundEnabled(), 0);
    EXPECT_FALSE(IsSoundThreadRunning());
    EXPECT_EQ(GetSoundDevice(), nullptr);
    EXPECT_EQ(audio.open_count(), no_device ? 1 : 0);
    ASSERT_TRUE(dir.WriteFile("a.ogg", SineOgg(44100, 2, 1000)));
    EXPECT_EQ(PlayOgg(nullptr, dir.Join("a.ogg").c_str(), -1, 0, 4096, 0, 0), -1);
    // With sound off the volume call reports success, even for -1, which is refused while sound is
    // on.
    EXPECT_EQ(SetChannelVolume(-1, 0), 1);
    EXPECT_EQ(SetChannelVolume(0, 0), 1);
    EXPECT_EQ(IsChannelPlaying(0), 0);
    SetMainVolume(-500);
    StopChannel(0);
    ShutdownSound();
    EXPECT_EQ(audio.device().BufferCount(), 0u);
  }
}

TEST(SoundThread, ThreadServicesTheChannelsAndShutdownJoinsIt) {
  // No manual thread is in scope here, so InitSound starts the real one.
  platform::ScopedManualAudio audio;
  platform::ScopedTempDir dir;
  SoundInitParams p;
  p.sample_rate = 22050;
  p.high_priority = 1;
  p.music = 1;
  ASSERT_EQ(InitSound(nullptr, p), 0);
  EXPECT_TRUE(IsSoundThreadRunning());
  ASSERT_NE(GetMusicPlayer(), nullptr);
  EXPECT_FALSE(GetMusicPlayer()->has_performance());
  EXPECT_EQ(audio.device().GetPrimaryFormat().samples_per_sec, 22050u);
  EXPECT_TRUE(audio.device().primary_playing());

  // A short one-shot stream: the thread counts its segments as the test moves the device.
  ASSERT_TRUE(dir.WriteFile("t.ogg", SineOgg(22050, 1, 3000)));
  // For 22050 Hz mono, an eighth of a second is 5512.5 bytes, raised to 5514 or 2757 frames. The
  // 3000 frames therefore reach into a second segment.
  SetStreamSize(1);  // eighth-second segments
  int ch = PlayOgg(nullptr, dir.Join("t.ogg").c_str(), -1, 0, 4096, 0, 0);
  ASSERT_EQ(ch, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The thread works in real time, so each short sleep gives it a chance to run a pass, and the
  // deadline keeps a stuck channel from hanging the test.
  while (GetChannelState(ch) != 0 && std::chrono::steady_clock::now() < deadline) {
    audio.device().Advance(512);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(GetChannelState(ch), 0);
  EXPECT_GT(SoundThreadPasses(), 0u);
  ShutdownSound();
  EXPECT_FALSE(IsSoundThreadRunning());
  EXPECT_EQ(IsSoundEnabled(), 0);
  EXPECT_FALSE(audio.device().primary_playing());
  EXPECT_EQ(GetMusicPlayer(), nullptr);
  SetStreamSize(4);
}

TEST(SoundThread, BadPrimaryFormatShowsTheDirectSoundMessage) {
  platform::ScopedManualAudio audio;
  platform::ScopedMessageBoxFake boxes;
  SoundInitParams p;
  p.bits = 24;
  int32_t hr = InitSound(nullptr, p);
  EXPECT_NE(hr, 0);
  ASSERT_EQ(boxes.fake().requests().size(), 1u);
  EXPECT_EQ(boxes.fake().requests()[0].caption, "DirectSound");
  // Searching backwards from position 0 can match at the very start alone, so this is a test for
  // the prefix.
  EXPECT_EQ(boxes.fake().requests()[0].text.rfind("SetPrimaryFormat(", 0), 0u);
  EXPECT_EQ(IsSoundEnabled(), 0);
  EXPECT_FALSE(IsSoundThreadRunning());
}

TEST(SoundNames, ValidSoundNames) {
  // A name may have up to 19 bytes; 20 is refused. A backslash is refused as a path separator, but
  // the same byte passes as the second half of a double-byte character.
  struct {
    const char* name;
    bool ok;
  } cases[] = {{"BGM01", true},
               {"", false},
               {"a/b", false},
               {"a\\b", false},
               {"..", false},
               {"../x", false},
               {".", false},
               {"12345678901234567890", false},
               {"1234567890123456789", true},
               {"\x83\x5C", true},  // a 0x5C trail byte
               {"\x01x", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidSoundName(c.name), c.ok) << c.name;
  EXPECT_FALSE(IsValidSoundName(nullptr));
}

}  // namespace
