/*
 * Checks buffer playback, locking, volume, rate conversion and loss by reading back mixed samples.
 * Most tests use a manual device whose clock moves only when Advance is called, so output and
 * cursors can be compared frame by frame without waiting. They create a buffer, fill it between
 * Lock and Unlock, start it, then advance the device, which returns interleaved left and right
 * samples. Cursors and lock ranges count bytes of the buffer's own format, not output frames. The
 * last tests open devices through the factory; the SDL ones mix in real time, so they poll against
 * a deadline.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/paths.h"

namespace {

using platform::BufferKind;
using platform::kAudioOk;
using platform::ManualAudioDevice;
using platform::SoundBuffer;
using platform::WaveFormat;

// A manual device with a 44100 Hz stereo primary buffer, playing.
struct DeviceFixture : ::testing::Test {
  DeviceFixture() {
    // The ASSERT macros return from the function they stand in, which a constructor or a function
    // with a result can't do, so the fixture uses EXPECT here and in MakeBuffer.
    EXPECT_EQ(device.SetPrimaryFormat(platform::MakePcmFormat(44100, 2, 16)), kAudioOk);
    device.PlayPrimary();
  }

  std::unique_ptr<SoundBuffer> MakeBuffer(const WaveFormat& f, uint32_t bytes,
                                          BufferKind kind = BufferKind::Static) {
    std::unique_ptr<SoundBuffer> b;
    EXPECT_EQ(device.CreateBuffer(f, bytes, kind, &b), kAudioOk);
    return b;
  }

  // Overwrites the whole buffer: the final true makes Lock ignore the 0, 0 range and hand out
  // everything as one piece. The sample count must therefore match the buffer exactly, such as 100
  // samples for 200 bytes. A failed ASSERT leaves only this helper, not the calling test.
  static void Fill(SoundBuffer& b, const std::vector<int16_t>& samples) {
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b.Lock(0, 0, &p1, &n1, &p2, &n2, true), kAudioOk);
    ASSERT_EQ(n1, samples.size() * 2);
    std::memcpy(p1, samples.data(), n1);
    ASSERT_EQ(b.Unlock(p1, n1, p2, n2), kAudioOk);
  }

  // Buffers are locals of the test bodies, so they are destroyed before this device.
  ManualAudioDevice device;
};

TEST_F(DeviceFixture, OneShotBufferPlaysToItsEndAndStops) {
  auto b = MakeBuffer(platform::MakePcmFormat(44100, 1, 16), 200);  // 100 mono frames
  std::vector<int16_t> ramp(100);
  // Each frame gets its own value, so a skipped or repeated frame shows up.
  for (int i = 0; i < 100; ++i) ramp[i] = static_cast<int16_t>(i * 10);
  Fill(*b, ramp);
  ASSERT_EQ(b->Play(false), kAudioOk);
  uint32_t status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, platform::kBufferPlaying);

  auto out = device.Advance(60);
  ASSERT_EQ(out.size(), 120u);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(out[2 * i], i * 10) << i;  // mono goes to both sides
    EXPECT_EQ(out[2 * i + 1], i * 10) << i;
  }
  uint32_t play = 0, write = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), kAudioOk);
  // 60 mono frames of 2 bytes each.
  EXPECT_EQ(play, 120u);

  out = device.Advance(60);
  // This second run starts at source frame 60, so its frame 39 is source frame 99, the last one,
  // with value 990.
  EXPECT_EQ(out[2 * 39], 990);
  EXPECT_EQ(out[2 * 40], 0);  // past the end: silence
  b->GetStatus(&status);
  // A buffer played without looping clears its playing flag by itself, with no call to Stop.
  EXPECT_EQ(status, 0u);
}

TEST_F(DeviceFixture, LoopingBufferWrapsAndReportsLooping) {
  // 40 bytes hold 10 stereo frames of 4 bytes.
  auto b = MakeBuffer(platform::MakePcmFormat(44100, 2, 16), 40, BufferKind::Streaming);
  std::vector<int16_t> s(20);
  for (int i = 0; i < 10; ++i) s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(100 + i);
  Fill(*b, s);
  b->Play(true);
  uint32_t status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, platform::kBufferPlaying | platform::kBufferLooping);
  auto out = device.Advance(25);
  // 25 frames pass the end twice and finish at frame 5, which is byte 20.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(out[2 * i], 100 + i % 10) << i;
  uint32_t play = 0;
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 5u * 4);
  b->Stop();
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 20u);  // Stop keeps the cursor
  out = device.Advance(5);
  for (int16_t v : out) EXPECT_EQ(v, 0);
}

TEST_F(DeviceFixture, LockSplitsAtTheEndAndChecksItsRange) {
  auto b = MakeBuffer(platform::MakePcmFormat(44100, 1, 16), 100);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  // 90 + 20 runs 10 bytes past the end, so the first piece covers bytes 90 to 99 and the second
  // bytes 0 to 9.
  ASSERT_EQ(b->Lock(90, 20, &p1, &n1, &p2, &n2), kAudioOk);
  EXPECT_EQ(n1, 10u);
  EXPECT_EQ(n2, 10u);
  ASSERT_NE(p2, nullptr);
  // One lock at a time.
  uint8_t *q1, *q2;
  uint32_t m1, m2;
  EXPECT_NE(b->Lock(0, 10, &q1, &m1, &q2, &m2), kAudioOk);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), kAudioOk);

  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, true), kAudioOk);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  // The wrapped piece landed at the start; byte 10 lies outside both pieces and still holds the
  // zero of a new buffer.
  EXPECT_EQ(p1[0], 0x22);
  EXPECT_EQ(p1[9], 0x22);
  EXPECT_EQ(p1[10], 0);
  EXPECT_EQ(p1[90], 0x11);
  b->Unlock(p1, n1, p2, n2);

  // Without the whole-buffer flag, the offset must lie below the size and the length must be from
  // 1 to the size. Offset 100 is already one past the last byte, and length 101 is one too many.
  struct Case {
    uint32_t offset, bytes;
  } bad[] = {{100, 1}, {0, 0}, {0, 101}, {5000, 10}};
  for (const auto& c : bad)
    EXPECT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2), platform::kAudioErrInvalidParam)
        << c.offset << " " << c.bytes;
}

TEST_F(DeviceFixture, VolumePanAndPrimaryVolumeScaleTheMix) {
  // Volume and pan are in hundredths of a decibel, so the gain is 10^(v/2000): -600 gives about
  // 0.501 and -2000 gives 0.1. A positive pan lowers the left side and a negative one the right,
  // while the other side stays at full level. The primary volume multiplies both.
  struct Case {
    int32_t volume, pan, primary;
    double left, right;
  } cases[] = {
      {0, 0, 0, 1.0, 1.0},      {-600, 0, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
      {-10000, 0, 0, 0.0, 0.0}, {0, -10000, 0, 1.0, 0.0},
      {0, 2000, 0, 0.1, 1.0},   {0, 0, -2000, 0.1, 0.1},
      {0, 0, -10000, 0.0, 0.0},
  };
  auto b = MakeBuffer(platform::MakePcmFormat(44100, 1, 16), 2000);
  Fill(*b, std::vector<int16_t>(1000, 8000));
  for (const auto& c : cases) {
    ASSERT_EQ(b->SetVolume(c.volume), kAudioOk);
    ASSERT_EQ(b->SetPan(c.pan), kAudioOk);
    ASSERT_EQ(device.SetPrimaryVolume(c.primary), kAudioOk);
    b->SetCurrentPosition(0);
    b->Play(true);
    auto out = device.Advance(10);
    // Samples 4 and 5 are the left and right of output frame 2.
    EXPECT_NEAR(out[4], 8000 * c.left, 1.0) << c.volume << " " << c.pan << " " << c.primary;
    EXPECT_NEAR(out[5], 8000 * c.right, 1.0) << c.volume << " " << c.pan << " " << c.primary;
  }
  // Zero is the loudest setting: a volume can only attenuate.
  EXPECT_NE(b->SetVolume(1), kAudioOk);
  EXPECT_NE(b->SetVolume(-10001), kAudioOk);
  EXPECT_NE(b->SetPan(10001), kAudioOk);
}

TEST_F(DeviceFixture, SumOfBuffersClipsAtTheSampleRange) {
  auto a = MakeBuffer(platform::MakePcmFormat(44100, 1, 16), 200);
  auto b = MakeBuffer(platform::MakePcmFormat(44100, 1, 16), 200);
  Fill(*a, std::vector<int16_t>(100, 30000));
  Fill(*b, std::vector<int16_t>(100, 30000));
  a->Play(true);
  b->Play(true);
  auto out = device.Advance(4);
  // The sum is 60000; wrapping in 16 bits would give -5536 instead.
  EXPECT_EQ(out[0], 32767);
}

TEST_F(DeviceFixture, OtherRatesAndEightBitSamplesAreConverted) {
  // 22050 Hz, 8-bit mono: one second of a constant level 0xC0 (= +64/128 of full scale).
  auto b = MakeBuffer(platform::MakePcmFormat(22050, 1, 8), 22050);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, true), kAudioOk);
  std::memset(p1, 0xC0, n1);
  b->Unlock(p1, n1, p2, n2);
  b->Play(true);
  auto out = device.Advance(4410);  // 0.1 s of output
  // Half of full scale is 32768 / 2 = 16384. The frame is taken from the middle of the run, away
  // from either end of the conversion.
  EXPECT_NEAR(out[2 * 2000], 16384, 200);
  uint32_t play = 0;
  b->GetCurrentPosition(&play, nullptr);
  // About 0.1 s of the source has been consumed (the converter keeps a little in hand).
  EXPECT_GE(play, 2205u);
  // 4410 output frames at half the rate are 2205 source frames, and an 8-bit mono frame is one
  // byte.
  EXPECT_LE(play, 2205u + 1024);
  // Doubling the playback rate consumes the source twice as fast.
  ASSERT_EQ(b->SetFrequency(44100), kAudioOk);
  // Rewinding makes the next position count from zero; at 44100 Hz source and output then run one
  // to one.
  b->SetCurrentPosition(0);
  device.Advance(4410);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_GE(play, 4410u);
  EXPECT_LE(play, 4410u + 1024);
}

TEST_F(DeviceFixture, LostBufferFailsUntilRestoredAndComesBackSilent) {
  auto b = MakeBuffer(platform::MakePcmFormat(44100, 1, 16), 200);
  Fill(*b, std::vector<int16_t>(100, 1234));
  b->Play(true);
  b->MarkLost();
  uint32_t status = 0;
  b->GetStatus(&status);
  // Equality, not a bit test: the playing and looping flags are gone once the buffer is lost.
  EXPECT_EQ(status, platform::kBufferLost);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  EXPECT_EQ(b->Lock(0, 10, &p1, &n1, &p2, &n2), platform::kAudioErrBufferLost);
  EXPECT_EQ(b->Play(true), platform::kAudioErrBufferLost);
  EXPECT_EQ(b->Restore(), kAudioOk);
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, true), kAudioOk);
  // The old first sample, 1234, has a nonzero low byte, so a zero here shows that Restore brings
  // back the memory but not the contents. The caller has to fill it again.
  EXPECT_EQ(p1[0], 0);
  b->Unlock(p1, n1, p2, n2);
  EXPECT_EQ(b->Play(false), kAudioOk);
}

TEST_F(DeviceFixture, BadFormatsAndSizesAreRefused) {
  std::unique_ptr<SoundBuffer> b;
  WaveFormat f = platform::MakePcmFormat(44100, 2, 16);
  WaveFormat bad_bits = platform::MakePcmFormat(44100, 2, 24);
  WaveFormat bad_align = f;
  // A 16-bit stereo frame takes 4 bytes, so 3 contradicts the other fields.
  bad_align.block_align = 3;
  WaveFormat bad_tag = f;
  bad_tag.format_tag = 3;
  WaveFormat six = platform::MakePcmFormat(44100, 6, 16);
  for (const WaveFormat& bad : {bad_bits, bad_align, bad_tag, six})
    EXPECT_EQ(device.CreateBuffer(bad, 1000, BufferKind::Static, &b), platform::kAudioErrBadFormat);
  EXPECT_NE(device.CreateBuffer(f, 0, BufferKind::Static, &b), kAudioOk);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(device.CreateBuffer(f, 1000, BufferKind::Static, &b), kAudioOk);
  // The refused attempts above left nothing registered; destroying the buffer below takes it off
  // the count.
  EXPECT_EQ(device.BufferCount(), 1u);
  b.reset();
  EXPECT_EQ(device.BufferCount(), 0u);
}

TEST_F(DeviceFixture, StoppedPrimaryGivesSilence) {
  auto b = MakeBuffer(platform::MakePcmFormat(44100, 1, 16), 200);
  Fill(*b, std::vector<int16_t>(100, 500));
  b->Play(true);
  device.StopPrimary();
  for (int16_t v : device.Advance(10)) EXPECT_EQ(v, 0);
  device.PlayPrimary();
  // All samples are equal, so this shows that sound resumes but not whether the cursor moved
  // during the silence.
  EXPECT_EQ(device.Advance(10)[0], 500);
}

TEST(AudioDeviceFactory, ManualAndMissingDevices) {
  {
    // While this object lives, the factory hands out its device. Each case has its own block so
    // that one override ends before the next begins.
    platform::ScopedManualAudio manual;
    auto d = platform::OpenAudioDevice();
    EXPECT_EQ(d.get(), &manual.device());
    EXPECT_EQ(manual.open_count(), 1);
  }
  {
    platform::ScopedManualAudio none(true);
    EXPECT_EQ(platform::OpenAudioDevice(), nullptr);
  }
}

TEST(AudioDeviceSdl, DummyDriverMixesOnItsOwnThread) {
  // Must be set before the device is opened, because SDL picks its driver when audio starts.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto d = platform::OpenAudioDevice();
  if (!d) GTEST_SKIP() << "no SDL audio driver";
  ASSERT_EQ(d->SetPrimaryFormat(platform::MakePcmFormat(22050, 2, 16)), kAudioOk);
  d->PlayPrimary();
  std::unique_ptr<SoundBuffer> b;
  ASSERT_EQ(d->CreateBuffer(platform::MakePcmFormat(11025, 1, 16), 2000, BufferKind::Streaming, &b),
            kAudioOk);
  b->Play(true);
  uint32_t play = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The cursor moves on the device's thread, so the test waits for the first movement and gives up
  // after 5 seconds.
  while (play == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b->GetCurrentPosition(&play, nullptr);
  }
  EXPECT_NE(play, 0u);
  b->Stop();
  // The buffer is released before the device that mixes it.
  b.reset();
  d.reset();
}

TEST(AudioDeviceSdl, DiskDriverWritesTheMixAtItsLevel) {
  platform::ScopedTempDir dir;
  std::string file = dir.Join("out.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  auto d = platform::OpenAudioDevice();
  if (!d) {
    // Puts the dummy driver back so that later opens in this process don't write to the disk file.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    GTEST_SKIP() << "no SDL disk audio driver";
  }
  ASSERT_EQ(d->SetPrimaryFormat(platform::MakePcmFormat(44100, 2, 16)), kAudioOk);
  std::unique_ptr<SoundBuffer> b;
  ASSERT_EQ(d->CreateBuffer(platform::MakePcmFormat(44100, 1, 16), 4000, BufferKind::Static, &b),
            kAudioOk);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, true), kAudioOk);
  for (uint32_t i = 0; i < n1 / 2; ++i) reinterpret_cast<int16_t*>(p1)[i] = 10000;
  b->Unlock(p1, n1, p2, n2);
  // Volume and playback are set before the primary starts, so the first audible sample already has
  // its final level.
  b->SetVolume(-600);  // about half
  b->Play(true);
  d->PlayPrimary();
  uint32_t play = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto size = dir.ReadFile("out.raw");
    // 65536 bytes are 16384 stereo frames, about 0.37 s at 44100 Hz.
    if (size && size->size() > 65536) break;
  }
  b->GetCurrentPosition(&play, nullptr);
  b.reset();
  // Closing the device ends its writing, so the read below sees a finished file.
  d.reset();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto raw = dir.ReadFile("out.raw");
  ASSERT_TRUE(raw.has_value());
  ASSERT_GT(raw->size(), 8192u);  // stopped early when the device is slow
  const int16_t* s = reinterpret_cast<const int16_t*>(raw->data());
  // The gain is about 0.501, so 10000 becomes about 5012.
  int expected = static_cast<int>(std::lround(10000 * platform::VolumeToGain(-600)));
  // Silence runs until the primary buffer plays (the device writes it while paused), then the
  // buffer's level follows.
  size_t samples = raw->size() / 2, first = 0;
  while (first < samples && s[first] == 0) ++first;
  // The looped source is constant, so a neighbouring pair well past the start must hold the same
  // level on both sides.
  ASSERT_LT(first + 1000, samples);
  EXPECT_NEAR(s[first + 998], expected, 2);
  EXPECT_NEAR(s[first + 999], expected, 2);
}

}  // namespace
