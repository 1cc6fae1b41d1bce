/*
 * Checks TIFF decoding, the helpers that size and build packed bitmaps, and the reading of BMP
 * file images. A TIFF test describes a picture, encodes it with EncodeTiff, passes the bytes to
 * LoadTiffAsDib and reads the returned global memory block, mostly through TiffResult. The
 * TiffDecoderTest fixture puts a fake under global memory that counts live and locked blocks and
 * can fail on request, so a leak shows in the counts. The BMP tests build images with MakeBmp and
 * check pointers into that buffer or the bitmaps copied from it.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "picture_test_files.h"
#include "platform/debug_output.h"
#include "platform/global_memory.h"
#include "resource/bmp_image.h"
#include "resource/tiff_decoder.h"

using picture_test::EncodeTiff;
using picture_test::TiffPicture;

namespace {

// The decoded block, locked for the test's reading, unlocked and freed at the end.
class TiffResult {
 public:
  // Takes over the handle. A null handle leaves base_ null, which operator bool reports; check it
  // first, since the other methods read through base_ without a test.
  explicit TiffResult(platform::GlobalHandle h) : handle_(h) {
    if (h) base_ = static_cast<uint8_t*>(platform::GlobalLock(h));
  }
  // Results are locals of a test body, so they free their block before the fixture's memory fake
  // goes away.
  ~TiffResult() {
    if (handle_) {
      platform::GlobalUnlock(handle_);
      platform::GlobalFree(handle_);
    }
  }
  explicit operator bool() const { return base_ != nullptr; }
  BITMAPINFOHEADER header() const { return ReadBitmapInfo(base_); }
  const RGBQUAD* table() const { return reinterpret_cast<const RGBQUAD*>(base_ + 40); }
  const uint8_t* Row(int y) const {
    BITMAPINFOHEADER h = header();
    // The table size comes from the header, so this works at any depth: a full 8-bit table puts
    // the pixels at 40 + 1024 = 1064.
    const uint8_t* pixels = base_ + 40 + GetDibPaletteSize(&h);
    return pixels + (h.biHeight - 1 - y) * DibStride(h.biWidth, h.biBitCount);
  }

 private:
  platform::GlobalHandle handle_;
  uint8_t* base_ = nullptr;
};

// The defaults of TiffPicture already say three 8-bit RGB samples, so only the size and the rows
// are set.
TiffPicture Rgb3x2() {
  TiffPicture s;
  s.width = 3;
  s.height = 2;
  s.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
  return s;
}

class TiffDecoderTest : public ::testing::Test {
 protected:
  platform::ScopedGlobalMemoryFake memory_;
  platform::FakeGlobalMemory& fake() { return memory_.fake(); }
  platform::GlobalHandle Load(const std::vector<uint8_t>& bytes) {
    return LoadTiffAsDib(bytes.data(), bytes.size());
  }
};

TEST_F(TiffDecoderTest, RgbGivesPaddedBottomUpBgr) {
  // The result must not depend on how the rows are split into strips.
  for (uint32_t rows_per_strip : {1u, 2u, 0u}) {
    TiffPicture s = Rgb3x2();
    s.rows_per_strip = rows_per_strip;
    platform::GlobalHandle h = Load(EncodeTiff(s));
    ASSERT_NE(h, nullptr);
    // Returned unlocked; the strip buffer is gone.
    EXPECT_EQ(fake().LockedCount(), 0);
    EXPECT_EQ(fake().LiveBlocks(), 1u);
    TiffResult r(h);
    BITMAPINFOHEADER hd = r.header();
    EXPECT_EQ(hd.biSize, 40u);
    EXPECT_EQ(hd.biWidth, 3);
    EXPECT_EQ(hd.biHeight, 2);
    EXPECT_EQ(hd.biBitCount, 24);
    EXPECT_EQ(hd.biXPelsPerMeter, 2834);
    EXPECT_EQ(hd.biYPelsPerMeter, 2834);
    // This is 18, the pixel bytes without padding, although the two stored rows take 2 x 12 = 24.
    EXPECT_EQ(hd.biSizeImage, 3u * 24 * 2 / 8);
    EXPECT_EQ(DibStride(3, 24), 12u);
    const uint8_t top[] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r.Row(0), top, 12), 0);
    const uint8_t bottom[] = {13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r.Row(1), bottom, 12), 0);
  }
}

TEST_F(TiffDecoderTest, RgbaAndSixteenBitSamples) {
  TiffPicture a;
  a.samples = 4;
  a.extra_alpha = true;
  a.rows = {{10, 20, 30, 40}};
  TiffResult ra(Load(EncodeTiff(a)));
  ASSERT_TRUE(ra);
  EXPECT_EQ(ra.header().biBitCount, 32);
  // The alpha passes through unchanged because extra_kind defaults to unassociated.
  const uint8_t px[] = {30, 20, 10, 40};
  EXPECT_EQ(std::memcmp(ra.Row(0), px, 4), 0);

  TiffPicture w;
  w.bits_per_sample = 16;
  uint16_t samples[3] = {0x1234, 0x5678, 0x9ABC};
  std::vector<uint8_t> row(6);
  // libtiff takes 16-bit samples in the machine's own byte order, so they are copied as they lie
  // in memory, unlike the big-endian rows of a PNG.
  std::memcpy(row.data(), samples, 6);
  w.rows = {row};
  TiffResult rw(Load(EncodeTiff(w)));
  ASSERT_TRUE(rw);
  EXPECT_EQ(rw.header().biBitCount, 24);
  // The high byte of each sample is kept, blue first.
  EXPECT_EQ(rw.Row(0)[0], 0x9A);
  EXPECT_EQ(rw.Row(0)[1], 0x56);
  EXPECT_EQ(rw.Row(0)[2], 0x12);
}

TEST_F(TiffDecoderTest, PaletteColourMapsOfEightAndSixteenBits) {
  TiffPicture s;
  s.width = 2;
  s.samples = 1;
  s.photometric = PHOTOMETRIC_PALETTE;
  s.rows = {{1, 2}};
  // An 8-bit palette picture needs 256 values in each channel, even if the pixels use two of them.
  s.red.assign(256, 0);
  s.green.assign(256, 0);
  s.blue.assign(256, 0);
  s.red[1] = 200;
  s.green[1] = 100;
  s.blue[1] = 50;
  s.blue[2] = 255;
  {
    // Every value below 256: the low bytes are taken as they are.
    TiffResult r(Load(EncodeTiff(s)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.header().biBitCount, 8);
    EXPECT_EQ(r.table()[1].rgbRed, 200);
    EXPECT_EQ(r.table()[1].rgbGreen, 100);
    EXPECT_EQ(r.table()[1].rgbBlue, 50);
    EXPECT_EQ(r.table()[2].rgbBlue, 255);
    EXPECT_EQ(r.Row(0)[0], 1);
    EXPECT_EQ(r.Row(0)[1], 2);
  }
  {
    // One value of 256 or more makes the whole map count as 16-bit, so the blue of entry 2, left
    // at 255, is now scaled as well: 255 x 255 / 65535 = 0.
    s.red[1] = 65535;
    s.green[1] = 32768;  // 32768 * 255 / 65535 = 127
    s.blue[1] = 256;     // 256 * 255 / 65535 = 0
    TiffResult r(Load(EncodeTiff(s)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.table()[1].rgbRed, 255);
    EXPECT_EQ(r.table()[1].rgbGreen, 127);
    EXPECT_EQ(r.table()[1].rgbBlue, 0);
    EXPECT_EQ(r.table()[2].rgbBlue, 0);  // 255 of a 16-bit map is almost black
  }
  const uint16_t lo[2] = {255, 10}, hi[2] = {256, 0};
  // 255 is the largest value that still passes for 8 bits; a single 256, here in green alone,
  // makes the answer 16.
  EXPECT_EQ(CheckTiffColormap(2, lo, lo, lo), 8);
  EXPECT_EQ(CheckTiffColormap(2, lo, hi, lo), 16);
}

TEST_F(TiffDecoderTest, TwoBitPaletteAndGreyWithAlpha) {
  TiffPicture p;
  p.width = 3;
  p.samples = 1;
  p.bits_per_sample = 2;
  p.photometric = PHOTOMETRIC_PALETTE;
  p.rows = {{0b11011000}};  // 3, 1, 2
  // Two bits need 4 entries per channel. All values are below 256, so they come out unscaled.
  p.red = {0, 10, 20, 30};
  p.green = {0, 0, 0, 0};
  p.blue = {0, 1, 2, 3};
  TiffResult r(Load(EncodeTiff(p)));
  ASSERT_TRUE(r);
  EXPECT_EQ(r.header().biBitCount, 4);
  // The 2-bit indices are widened to 4 bits, two to a byte: 3 and 1 give 0x31. The third pixel is
  // in the high half of the next byte, and the shift drops the unused low half.
  EXPECT_EQ(r.Row(0)[0], 0x31);
  EXPECT_EQ(r.Row(0)[1] >> 4, 2);
  EXPECT_EQ(r.table()[3].rgbRed, 30);
  EXPECT_EQ(r.table()[3].rgbBlue, 3);

  TiffPicture g;
  g.samples = 2;
  g.photometric = PHOTOMETRIC_MINISBLACK;
  g.extra_alpha = true;
  g.rows = {{90, 40}};
  TiffResult rg(Load(EncodeTiff(g)));
  ASSERT_TRUE(rg);
  EXPECT_EQ(rg.header().biBitCount, 32);
  // The grey value fills blue, green and red, and the second sample becomes the alpha.
  const uint8_t px[] = {90, 90, 90, 40};
  EXPECT_EQ(std::memcmp(rg.Row(0), px, 4), 0);
}

// Associated alpha (premultiplied colour) comes out as straight alpha, the colour divided by
// the alpha and rounded; unassociated and unspecified alpha are taken as they are.
TEST_F(TiffDecoderTest, AssociatedAlphaIsDividedOutOfTheColour) {
  // Four pixels in the order red, green, blue, alpha. The last has red 200 over alpha 100, which
  // would divide out to 200 x 255 / 100 = 510.
  const std::vector<uint8_t> rgba = {60, 90, 30, 120, 10,  20, 30, 0,
                                     10, 20, 30, 255, 200, 0,  0,  100};
  struct Case {
    const char* what;
    uint16_t kind;
    std::vector<uint8_t> bgra;
  } cases[] = {
      // 60 x 255 / 120 = 127.5, 90 x 255 / 120 = 191.25, 30 x 255 / 120 = 63.75; alpha 0 gives
      // black; a colour above its alpha (damaged) is held at 255.
      {"associated",
       EXTRASAMPLE_ASSOCALPHA,
       {64, 191, 128, 120, 0, 0, 0, 0, 30, 20, 10, 255, 0, 0, 255, 100}},
      {"unassociated",
       EXTRASAMPLE_UNASSALPHA,
       {30, 90, 60, 120, 30, 20, 10, 0, 30, 20, 10, 255, 0, 0, 200, 100}},
      {"unspecified",
       EXTRASAMPLE_UNSPECIFIED,
       {30, 90, 60, 120, 30, 20, 10, 0, 30, 20, 10, 255, 0, 0, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffPicture a;
    a.width = 4;
    a.samples = 4;
    a.extra_alpha = true;
    a.extra_kind = c.kind;
    a.rows = {rgba};
    TiffResult r(Load(EncodeTiff(a)));
    ASSERT_TRUE(r);
    // Four pixels of 4 bytes fill the row, so there is no padding to leave out.
    EXPECT_EQ(std::vector<uint8_t>(r.Row(0), r.Row(0) + 16), c.bgra);
  }
  // Grey with associated alpha, 8 and 16 bits per sample: 50 x 255 / 100 = 127.5.
  TiffPicture g;
  g.samples = 2;
  g.photometric = PHOTOMETRIC_MINISBLACK;
  g.extra_alpha = true;
  g.extra_kind = EXTRASAMPLE_ASSOCALPHA;
  g.rows = {{50, 100}};
  TiffResult rg(Load(EncodeTiff(g)));
  ASSERT_TRUE(rg);
  EXPECT_EQ(std::vector<uint8_t>(rg.Row(0), rg.Row(0) + 4),
            (std::vector<uint8_t>{128, 128, 128, 100}));
  g.bits_per_sample = 16;
  // The same pixel with each sample 256 times as large (50 x 256 = 0x3200), so the 8-bit result
  // must be the same.
  const uint16_t wide[2] = {0x3200, 0x6400};
  g.rows = {std::vector<uint8_t>(4)};
  std::memcpy(g.rows[0].data(), wide, 4);
  TiffResult rw(Load(EncodeTiff(g)));
  ASSERT_TRUE(rw);
  // 0x3200 x 65535 / 0x6400 = 32767.5, rounded to 32768 = 0x8000.
  EXPECT_EQ(std::vector<uint8_t>(rw.Row(0), rw.Row(0) + 4),
            (std::vector<uint8_t>{128, 128, 128, 100}));
}

// What libtiff reports about a picture is one line of the debug output for that picture,
// however many times it complains, and nothing of its own on stderr.
TEST(TiffMessages, AtMostOneDebugLinePerPictureAndNothingOnStderr) {
  TiffPicture tagged = Rgb3x2();
  tagged.private_tags = {65000, 65001};  // libtiff warns about each unknown tag
  const std::vector<uint8_t> warns = EncodeTiff(tagged);
  std::vector<uint8_t> cut = EncodeTiff(Rgb3x2());
  cut.resize(cut.size() - 40);  // the directory, written last, runs past the end
  struct Case {
    const char* what;
    // The cases refer to the vectors above instead of copying them, so both must outlive the
    // table.
    const std::vector<uint8_t>& file;
    bool decodes;
    const char* line_start;
  } cases[] = {
      {"unknown tags", warns, true,
       "libtiff warning: TIFFReadDirectory: Unknown field with tag 65000 (0xfde8) encountered "
       "(and 1 more)\n"},
      {"directory cut", cut, false, "libtiff error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScopedDebugCapture debug;
    // gtest allows one stderr capture at a time, so each one is ended by GetCapturedStderr before
    // the next begins.
    testing::internal::CaptureStderr();
    platform::GlobalHandle h = LoadTiffAsDib(c.file.data(), c.file.size());
    const std::string stderr_text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h != nullptr, c.decodes);
    if (h) platform::GlobalFree(h);
    EXPECT_EQ(stderr_text, "");
    const std::vector<std::string> lines = debug.sink().Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The warning case gives its whole line, the error case just the opening.
    EXPECT_EQ(lines[0].rfind(c.line_start, 0), 0u) << lines[0];
  }
  // Decodes on several threads at once: each picture its own line.
  platform::ScopedDebugCapture debug;
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&warns] {
      for (int i = 0; i < 25; ++i) platform::GlobalFree(LoadTiffAsDib(warns.data(), warns.size()));
    });
  }
  // The threads must have finished before the captured text and lines are read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<std::string> lines = debug.sink().Lines();
  // Four threads make 25 decodes each, with one line per decode. Comparing every line with the
  // first shows up text or counts mixed in from another thread.
  EXPECT_EQ(lines.size(), 100u);
  for (const std::string& line : lines) EXPECT_EQ(line, lines[0]);
}

// Grey pictures and small depths come out with their real levels, never black.
struct GreyTiffCase {
  const char* name;
  uint16_t bits;
  uint16_t photometric;
  std::vector<uint8_t> row;  // 4 pixels
  int expected_bits;
  uint8_t shown[4];  // grey of each pixel through the colour table
};

class TiffGreyTest : public TiffDecoderTest, public ::testing::WithParamInterface<GreyTiffCase> {};

// Gets the colour-table index of pixel x from a packed row, the leftmost pixel being in the
// highest bits. At 4 bits, x = 1 in 0x0F gives 15; at 1 bit, x = 2 in 0b10100000 shifts by 5 and
// gives 1. A depth other than 8 or 4 is read as 1 bit.
uint8_t IndexAt(const uint8_t* row, int bits, int x) {
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

TEST_P(TiffGreyTest, ShowsTheLevels) {
  const GreyTiffCase& c = GetParam();
  TiffPicture s;
  s.width = 4;
  s.samples = 1;
  s.bits_per_sample = c.bits;
  s.photometric = c.photometric;
  s.rows = {c.row};
  TiffResult r(Load(EncodeTiff(s)));
  ASSERT_TRUE(r) << c.name;
  // The depth decides how IndexAt unpacks the row, so a wrong one ends the test here.
  ASSERT_EQ(r.header().biBitCount, c.expected_bits) << c.name;
  for (int x = 0; x < 4; ++x) {
    // Looking through the table leaves open whether a min-is-white picture is turned round in its
    // pixels or in its table.
    const RGBQUAD& q = r.table()[IndexAt(r.Row(0), c.expected_bits, x)];
    EXPECT_EQ(q.rgbBlue, c.shown[x]) << c.name << " x=" << x;
    EXPECT_EQ(q.rgbRed, c.shown[x]) << c.name << " x=" << x;
  }
}

// Min-is-white levels are mirrored: 80 shows as 255 - 80 = 175. At 4 bits 0x58 holds 5 and 8,
// shown as 5 x 17 = 85 and 8 x 17 = 136. The 2-bit picture becomes a 4-bit bitmap with levels 255
// / 3 = 85 apart.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffGreyTest,
    ::testing::Values(
        GreyTiffCase{"grey8", 8, PHOTOMETRIC_MINISBLACK, {0, 80, 160, 255}, 8, {0, 80, 160, 255}},
        GreyTiffCase{"white8", 8, PHOTOMETRIC_MINISWHITE, {0, 80, 160, 255}, 8, {255, 175, 95, 0}},
        GreyTiffCase{"grey4", 4, PHOTOMETRIC_MINISBLACK, {0x0F, 0x58}, 4, {0, 255, 85, 136}},
        GreyTiffCase{"grey2", 2, PHOTOMETRIC_MINISBLACK, {0b00011011}, 4, {0, 85, 170, 255}},
        GreyTiffCase{"grey1", 1, PHOTOMETRIC_MINISBLACK, {0b10100000}, 1, {255, 0, 255, 0}},
        GreyTiffCase{"white1", 1, PHOTOMETRIC_MINISWHITE, {0b10100000}, 1, {0, 255, 0, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TiffDecoderTest, DamagedOrUnreadablePicturesGiveNullWithoutLeaks) {
  std::vector<uint8_t> good = EncodeTiff(Rgb3x2());
  // Width patched to 0 in the directory: find the ImageWidth entry (tag 256, type SHORT or
  // LONG) and clear its value.
  std::vector<uint8_t> zero = good;
  uint32_t ifd;
  // Bytes 4 to 7 of a TIFF file hold the offset of its first directory. They can be copied
  // straight into an integer because the file was written in this machine's byte order.
  std::memcpy(&ifd, zero.data() + 4, 4);
  uint16_t count;
  std::memcpy(&count, zero.data() + ifd, 2);
  bool patched = false;
  for (uint16_t i = 0; i < count; ++i) {
    // The directory is a 2-byte count followed by 12-byte entries, each with its tag at 0 and its
    // value at 8.
    uint8_t* e = zero.data() + ifd + 2 + 12 * i;
    uint16_t tag;
    std::memcpy(&tag, e, 2);
    if (tag == TIFFTAG_IMAGEWIDTH) {
      std::memset(e + 8, 0, 4);
      patched = true;
    }
  }
  // If the entry were not found, the picture would still be intact and the next check would mean
  // nothing.
  ASSERT_TRUE(patched);
  EXPECT_EQ(Load(zero), nullptr);

  // Leaves the 8-byte header and some pixels, so the directory offset points past the end.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
  EXPECT_EQ(Load(cut), nullptr);
  // A little-endian TIFF header whose directory offset, 0x7FFFFFFF, is far beyond these 8 bytes.
  const uint8_t junk[] = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(LoadTiffAsDib(junk, sizeof junk), nullptr);
  EXPECT_EQ(LoadTiffAsDib(nullptr, 0), nullptr);
  // 32 bits per sample is refused rather than drawn wrong.
  TiffPicture f;
  f.bits_per_sample = 32;
  f.samples = 1;
  f.photometric = PHOTOMETRIC_MINISBLACK;
  f.rows = {{0, 0, 0, 0}};
  EXPECT_EQ(Load(EncodeTiff(f)), nullptr);
  EXPECT_EQ(fake().LiveBlocks(), 0u);
}

TEST_F(TiffDecoderTest, MemoryFailuresGiveNullWithoutLeaks) {
  std::vector<uint8_t> good = EncodeTiff(Rgb3x2());
  fake().FailAllocation(0);  // the bitmap
  EXPECT_EQ(Load(good), nullptr);
  // The bitmap already exists when this allocation fails, so the decoder has to free it again; the
  // counts at the end would show it.
  fake().FailAllocation(1);  // the strip buffer
  EXPECT_EQ(Load(good), nullptr);
  fake().FailLock(0);
  EXPECT_EQ(Load(good), nullptr);
  EXPECT_EQ(fake().LiveBlocks(), 0u);
  EXPECT_EQ(fake().LockedCount(), 0);
}

TEST(PackedBitmapTest, CreateDibHeaderRoundsTheDepth) {
  platform::ScopedGlobalMemoryFake memory;
  // A depth between the supported ones goes up to the next: 2 and 3 become 4, and 16 becomes 24.
  // The table size is in bytes, 4 for each possible index, so 4 bits need 16 x 4 = 64; from 24
  // bits on there is no table.
  struct Case {
    uint32_t bits;
    int expected;
    size_t table;
  } cases[] = {{1, 1, 8},   {2, 4, 64},  {3, 4, 64}, {8, 8, 1024},
               {16, 24, 0}, {24, 24, 0}, {32, 32, 0}};
  for (const Case& c : cases) {
    platform::GlobalHandle h = CreateDibHeader(c.bits, 5, 3);
    ASSERT_NE(h, nullptr);
    // Header, table and three padded rows: at 8 bits 40 + 1024 + 8 x 3 = 1088.
    EXPECT_EQ(platform::GlobalSize(h), 40 + c.table + DibStride(5, c.expected) * 3) << c.bits;
    auto* p = platform::GlobalLock(h);
    BITMAPINFOHEADER hd = ReadBitmapInfo(p);
    EXPECT_EQ(hd.biBitCount, c.expected);
    EXPECT_EQ(GetDibPaletteSize(&hd), c.table);
    platform::GlobalUnlock(h);
    platform::GlobalFree(h);
  }
  // Too great a depth, a zero width and a negative height are refused, and none of them may leave
  // a block behind.
  EXPECT_EQ(CreateDibHeader(33, 5, 3), nullptr);
  EXPECT_EQ(CreateDibHeader(8, 0, 3), nullptr);
  EXPECT_EQ(CreateDibHeader(8, 3, -1), nullptr);
  EXPECT_EQ(memory.fake().LiveBlocks(), 0u);
}

TEST(PackedBitmapTest, PaletteSizeOfCoreAndInfoHeaders) {
  // A 12-byte core header for 2 x 2 pixels, 1 plane and 4 bits. Its colours take 3 bytes each, not
  // 4, so the table is 16 x 3 = 48 bytes.
  uint8_t core[12] = {12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 4, 0};
  EXPECT_EQ(GetDibPaletteSize(reinterpret_cast<BITMAPINFOHEADER*>(core)), 48u);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biBitCount = 8;
  // The low half is 0x10, so 16 colours x 4 bytes = 64.
  h.biClrUsed = 0x10010;  // low 16 bits
  EXPECT_EQ(GetDibPaletteSize(&h), 64u);
  h.biClrUsed = 0;
  h.biBitCount = 24;
  EXPECT_EQ(GetDibPaletteSize(&h), 0u);
}

// A BMP file image: file header, information header, colour table, bits.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t colours,
                             size_t bits_bytes) {
  const uint32_t offset = 14 + 40 + colours * 4;
  // bits_bytes is independent of width and height, so a test can ask for an image with too few
  // bits. Fields not set below, such as the file size and biSizeImage, stay 0.
  std::vector<uint8_t> b(offset + bits_bytes, 0);
  b[0] = 'B';
  b[1] = 'M';
  std::memcpy(&b[10], &offset, 4);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biClrUsed = colours;
  std::memcpy(&b[14], &h, 40);
  // The bytes count up from 1, so a test can tell where a copied byte came from.
  for (size_t i = 0; i < bits_bytes; ++i) b[offset + i] = static_cast<uint8_t>(i + 1);
  return b;
}

TEST(BmpImageTest, InfoGivesStrideAndWritesTheImageSize) {
  std::vector<uint8_t> bmp = MakeBmp(3, 2, 24, 0, 24);
  uint32_t offset = 0;
  int32_t stride = 0;
  BITMAPINFOHEADER* at = GetBmpInfo(bmp.data(), bmp.size(), &offset, &stride);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(at), bmp.data() + 14);
  EXPECT_EQ(stride, 12);
  EXPECT_EQ(offset, 54u);
  // MakeBmp left this field 0. GetBmpInfo writes 12 x 2 = 24 into the caller's buffer, which
  // therefore has to be writable.
  EXPECT_EQ(ReadBitmapInfo(at).biSizeImage, 24u);
  EXPECT_NE(GetBmpInfo(bmp.data(), bmp.size(), nullptr, nullptr), nullptr);
}

TEST(BmpImageTest, DamagedImagesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
  };
  std::vector<uint8_t> no_magic = MakeBmp(3, 2, 24, 0, 24);
  no_magic[0] = 'X';
  std::vector<uint8_t> far_bits = MakeBmp(3, 2, 24, 0, 24);
  // Close to the largest signed 32-bit value: adding the 24 bytes of bits would overflow a signed
  // sum.
  const uint32_t far = 0x7FFFFFF0;
  std::memcpy(&far_bits[10], &far, 4);
  // The short image lacks one byte of its 2 x 12. The huge one would need 100000 x 4 x 100000 =
  // 40,000,000,000 bytes, more than 32 bits can count, so a size that wrapped round might seem to
  // fit.
  Case cases[] = {
      {"short bits", MakeBmp(3, 2, 24, 0, 23)},
      {"no BM", no_magic},
      {"width 0", MakeBmp(0, 2, 24, 0, 24)},
      {"height 0", MakeBmp(3, 0, 24, 0, 24)},
      {"huge", MakeBmp(100000, 100000, 32, 0, 24)},
      {"bits 7", MakeBmp(3, 2, 7, 0, 24)},
      {"bits offset past the end", far_bits},
      {"header only", std::vector<uint8_t>(no_magic.begin(), no_magic.begin() + 30)},
  };
  for (Case& c : cases) {
    EXPECT_EQ(GetBmpInfo(c.image.data(), c.image.size(), nullptr, nullptr), nullptr) << c.name;
    EXPECT_EQ(CreateDibSectionFromBmp(c.image.data(), c.image.size()).bitmap, nullptr) << c.name;
  }
}

TEST(BmpImageTest, BitsFollowTheColourTable) {
  std::vector<uint8_t> bmp = MakeBmp(4, 1, 8, 16, 4);
  EXPECT_EQ(GetDibBits(bmp.data(), bmp.size()), bmp.data() + 14 + 40 + 64);
  // A packed bitmap (no file header) of 4 bits and no colour count: 16 entries.
  std::vector<uint8_t> packed(40 + 64 + 4, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biBitCount = 4;
  std::memcpy(packed.data(), &h, 40);
  EXPECT_EQ(GetDibBits(packed.data(), packed.size()), packed.data() + 104);
  h.biBitCount = 32;
  std::memcpy(packed.data(), &h, 40);
  // 32-bit pixels have no table, so the bits follow the header directly.
  EXPECT_EQ(GetDibBits(packed.data(), packed.size()), packed.data() + 40);
  // Several leading file headers are skipped; a table reaching past the data is refused.
  std::vector<uint8_t> twice(14, 0);
  twice[0] = 'B';
  twice[1] = 'M';
  twice.insert(twice.end(), bmp.begin(), bmp.end());
  // Two file headers of 14 bytes put the information header at 28. The first has nothing but its
  // two letters set.
  EXPECT_EQ(GetDibBits(twice.data(), twice.size()), twice.data() + 28 + 40 + 64);
  // The table ends at 14 + 40 + 64 = 118, but only 64 bytes are passed.
  EXPECT_EQ(GetDibBits(bmp.data(), 14 + 40 + 10), nullptr);
}

TEST(BmpImageTest, DibSectionCopiesTheBits) {
  std::vector<uint8_t> bmp = MakeBmp(2, 2, 8, 2, 8);
  DibSectionResult r = CreateDibSectionFromBmp(bmp.data(), bmp.size());
  ASSERT_NE(r.bitmap, nullptr);
  // Two 1-byte pixels are padded to 4, so the two rows use all 8 bytes.
  EXPECT_EQ(r.stride, 4);
  ASSERT_EQ(r.bitmap->bits.size(), 8u);
  // bits points into the bitmap's own storage, so it is valid no longer than the bitmap.
  EXPECT_EQ(r.bits, r.bitmap->bits.data());
  EXPECT_EQ(r.bits[0], 1);
  EXPECT_EQ(r.bits[7], 8);
  // info holds the 40-byte header and the table of 2 colours x 4 bytes.
  EXPECT_EQ(r.bitmap->info.size(), 40u + 8);
  EXPECT_EQ(r.bitmap->header()->biWidth, 2);
  EXPECT_NE(CreateBitmapFromBmp(bmp.data(), bmp.size(), 0), nullptr);
  EXPECT_NE(CreateBitmapFromBmp(bmp.data(), bmp.size(), 1), nullptr);
}

}  // namespace
