/*
 * Tests the WAV parser, the slots of sounds held in memory and the record keeping of the music
 * player. Small helpers build WAV images byte by byte, from fields to chunks to a whole RIFF file,
 * so a test can damage one exact spot. The slot tests load such an image, then watch fake global
 * memory and a hand-moved audio device to see which copies and buffers are alive. Cleaning up
 * finished duplicates and refilling lost buffers happens in a sound thread pass, which these tests
 * run themselves.
 */
#include "sound/static_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/audio.h"
#include "platform/debug_output.h"
#include "platform/global_memory.h"
#include "sound/music_player.h"
#include "sound/sound_manager.h"

namespace {

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The size field holds the body length without the pad byte. A body of "abc" therefore says 3 but
// takes 8 + 3 + 1 = 12 bytes, and a reader must add the pad itself to find the next chunk.
std::string Chunk(const char* id, const std::string& body) {
  std::string s(id, 4);
  Put32(s, static_cast<uint32_t>(body.size()));
  s += body;
  if (body.size() & 1) s.push_back('\0');
  return s;
}
// The fields fill 16 bytes, and the final resize cuts or pads them to the size asked for. At 12
// bytes the block align and the bits per sample are missing. For one channel at 22050 Hz and 16
// bits, the byte rate is 44100 and the block align 2.
std::string Fmt(uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 16) {
  std::string s;
  Put16(s, 1);
  Put16(s, channels);
  Put32(s, rate);
  Put32(s, rate * channels * bits / 8);
  Put16(s, static_cast<uint16_t>(channels * bits / 8));
  Put16(s, bits);
  s.resize(size, '\0');
  return s;
}
std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  // The RIFF size counts the four letters of "WAVE" and the chunks, but not the 8 bytes before
  // them.
  Put32(s, static_cast<uint32_t>(4 + chunks.size()));
  return s + "WAVE" + chunks;
}
std::string Samples(size_t frames, int16_t value) {
  std::string s;
  for (size_t i = 0; i < frames; ++i) Put16(s, static_cast<uint16_t>(value));
  return s;
}
// Borrows the string's memory, so the string must outlive the pointer and stay unchanged.
const uint8_t* U8(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(ParseWave, ChunkWalk) {
  const std::string data = Samples(50, 1000);
  struct Case {
    const char* what;
    std::string image;
    bool want_format;
    bool ok;
  } cases[] = {
      {"plain", Riff(Chunk("fmt ", Fmt(1, 22050, 16)) + Chunk("data", data)), true, true},
      {"odd chunk skipped with its pad byte",
       Riff(Chunk("LIST", "abc") + Chunk("fmt ", Fmt(1, 22050, 16)) + Chunk("data", data)), true,
       true},
      {"format of 12 bytes", Riff(Chunk("fmt ", Fmt(1, 22050, 16, 12)) + Chunk("data", data)), true,
       false},
      {"no data", Riff(Chunk("fmt ", Fmt(1, 22050, 16))), true, false},
      {"data only asked, fmt after it",
       Riff(Chunk("data", data) + Chunk("fmt ", Fmt(1, 22050, 16))), false, true},
      {"not RIFF", "RIFX" + Riff("").substr(4), true, false},
      {"too short", "RIFF", true, false},
  };
  for (const auto& c : cases) {
    platform::ScopedDebugCapture debug;
    platform::WaveFormat f;
    const uint8_t* d = nullptr;
    uint32_t n = 0;
    // A null format pointer means the caller wants the samples alone. The fmt chunk is then not
    // required before the data chunk, which is what the case with the reversed order relies on.
    int32_t r = ParseWave(U8(c.image), c.image.size(), c.want_format ? &f : nullptr, &d, &n);
    EXPECT_EQ(r, c.ok ? 1 : 0) << c.what;
    if (c.ok) {
      EXPECT_EQ(n, data.size()) << c.what;
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(std::memcmp(d, data.data(), n), 0) << c.what;
      if (c.want_format) {
        EXPECT_EQ(f.channels, 1);
        EXPECT_EQ(f.samples_per_sec, 22050u);
        EXPECT_EQ(f.bits_per_sample, 16);
      }
      // Success is silent, while a refusal writes exactly one line and leaves both outputs at null
      // and zero.
      EXPECT_EQ(debug.sink().All(), "");
    } else {
      EXPECT_EQ(d, nullptr);
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(debug.sink().All(), "Could not parse wave resource!\n") << c.what;
    }
  }
}

TEST(ParseWave, ChunksThatRunPastTheImageAreRefused) {
  const std::string data = Samples(50, 1000);
  // The image is 12 + 24 + 108 = 144 bytes long, with the data chunk last, so cutting 10 bytes
  // leaves its header whole but its body short.
  std::string image = Riff(Chunk("fmt ", Fmt(1, 22050, 16)) + Chunk("data", data));
  platform::ScopedDebugCapture debug;
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  // The image cut short: the data chunk claims more than there is.
  EXPECT_EQ(ParseWave(U8(image), image.size() - 10, nullptr, &d, &n), 0);
  // A RIFF size larger than the image is bounded by the image.
  std::string big = image;
  // Bytes 4 to 7 are the RIFF size, low byte first. The top byte stays 0, so the claim becomes
  // 0x00FFFFFF, about 16 MB.
  big[4] = big[5] = big[6] = static_cast<char>(0xFF);
  EXPECT_EQ(ParseWave(U8(big), big.size(), nullptr, &d, &n), 1);
  EXPECT_EQ(n, data.size());
  // A chunk size near 4 GiB does not wrap the walk.
  std::string huge = Riff(Chunk("JUNK", "") + Chunk("data", data));
  // Bytes 16 to 19 are the size of the JUNK chunk, after the 12-byte RIFF header and the chunk id.
  // In 32-bit arithmetic 0xFFFFFFFF plus the 8-byte chunk header would come out as 7 and send the
  // walk backwards.
  huge[16] = huge[17] = huge[18] = huge[19] = static_cast<char>(0xFF);
  EXPECT_EQ(ParseWave(U8(huge), huge.size(), nullptr, &d, &n), 0);
}

// The fakes are members, so they are in place before SetUp starts the sound system and outlive the
// ShutdownSound call in TearDown.
struct StaticSounds : ::testing::Test {
  void SetUp() override {
    SoundInitParams p;
    ASSERT_EQ(InitSound(nullptr, p), 0);
  }
  void TearDown() override { ShutdownSound(); }
  platform::ScopedGlobalMemoryFake memory;
  platform::ScopedManualAudio audio;
  ScopedManualSoundThread manual;
  std::string wav = Riff(Chunk("fmt ", Fmt(1, 44100, 16)) + Chunk("data", Samples(100, 3000)));
};

TEST_F(StaticSounds, LoadingASlotTwiceFreesTheFirstCopyAndBuffer) {
  LoadStaticSound(0, wav.data(), static_cast<uint32_t>(wav.size()));
  ASSERT_NE(GetStaticSound(0)->buffer, nullptr);
  // The live block is the slot's own copy of the WAV image. It stays allocated after loading but
  // must not stay locked.
  EXPECT_EQ(memory.fake().LiveBlocks(), 1u);
  EXPECT_EQ(memory.fake().LockedCount(), 0);
  EXPECT_EQ(audio.device().BufferCount(), 1u);
  LoadStaticSound(0, wav.data(), static_cast<uint32_t>(wav.size()));
  EXPECT_EQ(memory.fake().LiveBlocks(), 1u);
  EXPECT_EQ(audio.device().BufferCount(), 1u);
  // The slot records the size of the whole image, headers included: 244 bytes here, of which 200
  // are samples.
  EXPECT_EQ(GetStaticSound(0)->size, wav.size());
  LoadStaticSound(1, wav.data(), static_cast<uint32_t>(wav.size()));
  EXPECT_EQ(memory.fake().LiveBlocks(), 2u);
  // Out of range slots are refused.
  LoadStaticSound(128, wav.data(), static_cast<uint32_t>(wav.size()));
  LoadStaticSound(-1, wav.data(), static_cast<uint32_t>(wav.size()));
  EXPECT_EQ(memory.fake().LiveBlocks(), 2u);
  EXPECT_EQ(GetStaticSound(128), nullptr);
  // Not a WAV: the slot keeps its copy and has no buffer.
  platform::ScopedDebugCapture debug;
  LoadStaticSound(2, "garbage", 7);
  EXPECT_EQ(GetStaticSound(2)->buffer, nullptr);
  EXPECT_NE(GetStaticSound(2)->image, nullptr);
}

TEST_F(StaticSounds, LostBufferIsRefilledFromTheCopy) {
  LoadStaticSound(0, wav.data(), static_cast<uint32_t>(wav.size()));
  platform::SoundBuffer* b = GetStaticSound(0)->buffer.get();
  b->MarkLost();
  RunSoundThreadPass();
  uint32_t status = 0;
  b->GetStatus(&status);
  // Zero means neither lost nor playing: the pass restores the contents but does not start the
  // buffer. The first sample played below proves that the data came back too.
  EXPECT_EQ(status, 0u);
  b->Play(false);
  auto out = audio.device().Advance(10);
  EXPECT_EQ(out[0], 3000);
}

TEST_F(StaticSounds, FinishedDuplicateIsReleasedInTheNextPass) {
  LoadStaticSound(0, wav.data(), static_cast<uint32_t>(wav.size()));
  int d = PlayStaticSoundCopy(0, 0, 0);
  ASSERT_GE(d, 0);
  RunSoundThreadPass();
  EXPECT_NE(GetDuplicateBuffer(d), nullptr);  // still playing
  // The device moves past the end of the sound, but the duplicate is let go by the following pass
  // and not by the device itself.
  audio.device().Advance(200);                // 100 frames: over
  RunSoundThreadPass();
  EXPECT_EQ(GetDuplicateBuffer(d), nullptr);
  EXPECT_EQ(PlayStaticSoundCopy(5, 0, 0), -1);  // empty slot
}

// Without a performance nothing is stopped, even with records in use; ReleaseAll releases the
// segment and the state of every record once and clears them, so a second call finds nothing.
TEST(MusicHolder, UnavailableBackendStopsNothingAndReleasesEachRecordOnce) {
  platform::ScopedManualAudio audio;
  MusicPlayer m;
  EXPECT_EQ(m.Init(&audio.device(), nullptr), 0);  // with a device, still no music backend
  EXPECT_FALSE(m.has_performance());
  // The records below share these two addresses. The release count is taken per record, so three
  // uses of one segment address count as three.
  int segment = 0, state = 0;
  struct Filled {
    int index;
    bool used, has_segment, has_state;
  } filled[] = {{0, true, true, true},
                {7, true, true, false},
                {12, false, false, true},
                {29, true, true, true}};
  for (const Filled& f : filled) {
    MusicPlayer::SegmentRecord& r = m.segment_record(f.index);
    r.used = f.used ? 1 : 0;
    r.segment = f.has_segment ? &segment : nullptr;
    r.state = f.has_state ? &state : nullptr;
  }
  // The call reports success although it stopped nothing, so its result does not tell whether
  // music was playing.
  EXPECT_EQ(m.StopAll(), 1);
  EXPECT_EQ(m.stops(), 0);
  EXPECT_EQ(m.ReleaseAll(), 1);
  // Record 12 has a state but is not marked as used, and its state is counted too: the pointers
  // decide what is released, not the used flag.
  EXPECT_EQ(m.releases(), 6);  // three segments and three states
  for (int i = 0; i < MusicPlayer::kSegmentCount; ++i) {
    const MusicPlayer::SegmentRecord& r = m.segment_record(i);
    EXPECT_TRUE(r.used == 0 && r.segment == nullptr && r.state == nullptr) << i;
  }
  EXPECT_EQ(m.ReleaseAll(), 1);
  EXPECT_EQ(m.releases(), 6);
}

}  // namespace
