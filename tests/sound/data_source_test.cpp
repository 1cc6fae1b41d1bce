/*
 * Checks that sound data reads alike from a loose file and from an archive entry, then follows it
 * through the Ogg decoder to a playing channel. The fixture writes one loose file and two archives
 * before a test body runs, and keeps the archive of stored entries open until TearDown. Tests wrap
 * that archive in sources, wrap a source in an Ogg stream, and release what they made before the
 * archive closes. The last test replaces the audio device and the sound thread, so it moves time
 * by hand.
 */
#include "sound/data_source.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ogg_fixture.h"
#include "platform/audio.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "resource/archive.h"
#include "resource/pack_writer.h"
#include "sound/sound_manager.h"
#include "sound/sound_stream.h"
#include "sound/stream_channel.h"

namespace {

// The i * 7 term alone repeats after 256 bytes; adding i >> 8 shifts each block by one, so data
// read from an offset wrong by 256 does not compare equal. With seed 1, byte 0 is 1 and byte 256
// is 1 + 1792 + 1, which the cast reduces to 2.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return v;
}

struct Sources : ::testing::Test {
  void SetUp() override {
    a = Pattern(1000, 1);
    b = Pattern(3000, 99);
    ASSERT_TRUE(dir.WriteFile("loose/A.DAT", std::string(a.begin(), a.end())));
    std::vector<pack::SourceFile> files = {{"bgm/A.DAT", a, ""},
                                           {"bgm/B.DAT", b, ""},
                                           {"se/S.ogg", {}, ""},
                                           {"se/PACKED.TXT", std::vector<uint8_t>(4000, 'x'), ""}};
    std::string ogg = sound_test::SineOgg(22050, 2, 30000);
    // Index 2 is se/S.ogg, left empty in the list above; it must be filled before either pack is
    // written.
    files[2].data.assign(ogg.begin(), ogg.end());
    pack::WriteOptions options;
    options.format = 6;
    options.zlib = true;  // every entry but the Ogg files is stored packed...
    std::string error;
    ASSERT_TRUE(pack::WritePack(dir.Join("packed.saf"), files, options, &error)) << error;
    options.zlib = false;  // ...and here every entry is stored
    // Drops the last file, se/PACKED.TXT, which therefore exists in packed.saf alone. Appending to
    // the list would make this drop a different file.
    files.pop_back();
    ASSERT_TRUE(pack::WritePack(dir.Join("sound.saf"), files, options, &error)) << error;
    pack_ = OpenArchive(dir.Join("sound.saf").c_str());
    ASSERT_NE(pack_, nullptr);
  }
  void TearDown() override { CloseArchive(pack_); }

  platform::ScopedTempDir dir;
  std::vector<uint8_t> a, b;
  // gtest runs TearDown even after a fatal failure in SetUp, so this must hold a defined value
  // before the archive is opened.
  Archive* pack_ = nullptr;
};

// The same reads and seeks give the same answers over a file and over a pack entry.
TEST_F(Sources, ReadSeekAndTellOverAFileAndAPackEntry) {
  DataSource* file = NewFileSource();
  DataSource* entry = NewArchiveSource(pack_);
  ASSERT_EQ(file->Open(dir.Join("loose/A.DAT").c_str()), 1);
  ASSERT_EQ(entry->Open("bgm/A.DAT"), 1);
  for (DataSource* s : {file, entry}) {
    EXPECT_EQ(s->GetSize(), 1000u);
    std::vector<uint8_t> buf(600);
    EXPECT_EQ(s->Read(buf.data(), 600), 600u);
    EXPECT_EQ(std::memcmp(buf.data(), a.data(), 600), 0);
    EXPECT_EQ(s->Read(buf.data(), 600), 400u);  // the rest, really read
    EXPECT_EQ(std::memcmp(buf.data(), a.data() + 600, 400), 0);
    EXPECT_EQ(s->Read(buf.data(), 600), 0u);
    EXPECT_EQ(s->Tell(), 1000u);
    // Origin 2 counts from the end, 1 from the current position and 0 from the start: 1000 - 10 =
    // 990, then 990 + 5 = 995.
    s->Seek(-10, 2);
    EXPECT_EQ(s->Tell(), 990u);
    s->Seek(5, 1);
    EXPECT_EQ(s->Tell(), 995u);
    s->Seek(-5000, 1);  // kept inside the entry
    EXPECT_EQ(s->Tell(), 0u);
    s->Seek(123, 0);
    EXPECT_EQ(s->Tell(), 123u);
    s->Seek(7, 9);  // unknown origin: no change
    EXPECT_EQ(s->Tell(), 123u);
    EXPECT_EQ(s->Read(buf.data(), 1), 1u);
    EXPECT_EQ(buf[0], a[123]);
    // A closed source answers as an empty one, and the same object can be given to Open again, as
    // the missing names below show.
    EXPECT_EQ(s->Close(), 1);
    EXPECT_EQ(s->GetSize(), 0u);
    EXPECT_EQ(s->Read(buf.data(), 10), 0u);
  }
  EXPECT_EQ(file->Open(dir.Join("loose/NONE.DAT").c_str()), 0);
  EXPECT_EQ(entry->Open("bgm/NONE.DAT"), 0);
  file->Release();
  entry->Release();
}

TEST_F(Sources, PackEntrySourcesKeepTheirOwnPositionOnTheSharedFile) {
  DataSource* s1 = NewArchiveSource(pack_);
  DataSource* s2 = NewArchiveSource(pack_);
  ASSERT_EQ(s1->Open("bgm/A.DAT"), 1);
  ASSERT_EQ(s2->Open("bgm/B.DAT"), 1);
  std::vector<uint8_t> got1, got2;
  // 97 divides neither entry size, so both end on a short read: bgm/A.DAT after 10 full reads and
  // 30 bytes, bgm/B.DAT after 30 full reads and 90 bytes. The 40 rounds go past both ends, where
  // reads must add nothing.
  uint8_t buf[97];
  for (int i = 0; i < 40; ++i) {
    uint32_t n = s1->Read(buf, sizeof buf);
    got1.insert(got1.end(), buf, buf + n);
    n = s2->Read(buf, sizeof buf);
    got2.insert(got2.end(), buf, buf + n);
    // Both sources stand at 6 * 97 = 582 here. A source that trusted the shared file's position
    // would go on from wherever this load left it.
    if (i == 5) {
      // The main thread loads something else through the same reader in between.
      std::vector<uint8_t> other = LoadArchiveBytes(pack_, "bgm/B.DAT");
      EXPECT_EQ(other, b);
    }
  }
  EXPECT_EQ(got1, a);
  EXPECT_EQ(got2, b);
  s1->Release();
  s2->Release();
}

TEST_F(Sources, PackedEntriesAreRefusedAndFolderReadersWork) {
  Archive* packed = OpenArchive(dir.Join("packed.saf").c_str());
  ASSERT_NE(packed, nullptr);
  DataSource* s = NewArchiveSource(packed);
  EXPECT_EQ(s->Open("se/PACKED.TXT"), 0);
  // The refused Open above leaves the source usable for another entry.
  EXPECT_EQ(s->Open("se/S.ogg"), 1);  // Ogg files stay stored
  s->Release();
  CloseArchive(packed);

  Archive* folder = OpenFolderArchive(dir.Join("loose").c_str());
  s = NewArchiveSource(folder);
  CloseArchive(folder);  // the source has its own folder reader
  // The file on disk is A.DAT, so the lookup in a folder must not depend on letter case.
  ASSERT_EQ(s->Open("a.dat"), 1);
  std::vector<uint8_t> buf(2000);
  EXPECT_EQ(s->Read(buf.data(), 2000), 1000u);
  buf.resize(1000);
  EXPECT_EQ(buf, a);
  s->Seek(-10, 2);
  EXPECT_EQ(s->Tell(), 990u);
  s->Release();
}

TEST_F(Sources, OggStreamFormatAndLoopingReads) {
  OggStream* s = NewOggStream(NewArchiveSource(pack_));
  ASSERT_EQ(s->Open("se/S.ogg"), 1);
  const platform::WaveFormat* f = s->GetFormat();
  EXPECT_EQ(f->format_tag, 1);
  EXPECT_EQ(f->channels, 2);
  EXPECT_EQ(f->samples_per_sec, 22050u);
  EXPECT_EQ(f->bits_per_sample, 16);
  EXPECT_EQ(f->block_align, 4);
  EXPECT_EQ(f->avg_bytes_per_sec, 22050u * 4);
  EXPECT_EQ(f->extra_size, 0);
  EXPECT_EQ(s->GetTotalBytes(), 30000u * 4);

  // A looping channel whose stream is 1.5 pieces long.
  const uint32_t piece = 80000;
  StreamChannel c;
  c.format = *f;
  c.flags = kChannelPlaying | kChannelLooping;
  c.total = c.remaining = s->GetTotalBytes();
  // A value that is neither zero nor a real count, to show below that starting over resets it.
  c.played = 12345;
  std::vector<uint8_t> first(piece), second(piece, 0xAA), third(piece);
  EXPECT_EQ(s->ReadPcm(&c, first.data(), piece), piece);
  EXPECT_EQ(s->ReadPcm(&c, second.data(), piece), piece / 2);
  for (uint32_t i = piece / 2; i < piece; ++i) ASSERT_EQ(second[i], 0) << i;
  EXPECT_TRUE(c.flags & kChannelDataEnded);
  EXPECT_EQ(s->ReadPcm(&c, third.data(), piece), piece);
  EXPECT_EQ(first, third);  // starts again at the first sample
  EXPECT_EQ(c.played, 0u);
  EXPECT_FALSE(c.flags & kChannelDataEnded);

  // A one-shot channel whose data has ended gets nothing and its buffer is left alone.
  c.flags = kChannelPlaying | kChannelDataEnded;
  std::vector<uint8_t> untouched(100, 0x5A);
  EXPECT_EQ(s->ReadPcm(&c, untouched.data(), 100), 0u);
  EXPECT_EQ(untouched, std::vector<uint8_t>(100, 0x5A));
  s->Release();
}

TEST_F(Sources, PlayOggFromThePackFile) {
  platform::ScopedManualAudio audio;
  ScopedManualSoundThread manual;
  SoundInitParams p;
  ASSERT_EQ(InitSound(nullptr, p), 0);
  int ch = PlayOgg(pack_, "se/S.ogg", -1, 0, kRateRatioUnity, 0, 0);
  ASSERT_EQ(ch, 0);
  EXPECT_EQ(GetChannel(ch)->segment, 44100u);
  // The pass count is a limit, so a channel that never ends fails the test instead of hanging it.
  for (int i = 0; i < 200 && GetChannelState(ch) != 0; ++i) {
    audio.device().Advance(2048);
    RunSoundThreadPass();
  }
  EXPECT_EQ(GetChannelState(ch), 0);
  EXPECT_GT(sound_test::RmsLeft(audio.device().output(), 1000, 20000), 5000.0);
  EXPECT_EQ(PlayOgg(pack_, "se/NONE.ogg", -1, 0, kRateRatioUnity, 0, 0), -1);
  EXPECT_EQ(PlayOgg(pack_, "bgm/A.DAT", -1, 0, kRateRatioUnity, 0, 0), -1);  // not Ogg
  ShutdownSound();
}

}  // namespace
