/*
 * Feeds encoded PNG files to DecodePngToDib and compares the packed bitmap it returns: header,
 * colour table and bottom-up rows. Decode wraps the block in typed pointers, and the fixtures
 * record message boxes in a fake so that errors can be counted. The palette and grey suites repeat
 * one check over several depths. Damaged files must give null and one box, while a warning gives a
 * debug line and a usable picture. The last test goes through a folder archive, where a missing
 * name throws.
 */
#include "resource/png_decoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>

#include "core/error.h"
#include "picture_test_files.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "png_chunks.h"
#include "resource/archive.h"

using picture_test::EncodePng;
using picture_test::PngPicture;

namespace {

// The pointers look into the memory that block owns, so they are valid only while block lives.
// After a failed decode block is null and the pointers stay null, so test block before calling
// Row.
struct Decoded {
  PackedBitmapPtr block;
  BITMAPINFOHEADER header{};
  const RGBQUAD* table = nullptr;
  const uint8_t* pixels = nullptr;
  uint32_t stride = 0;
  // Row y of the picture (0 = top); rows are stored bottom-up.
  const uint8_t* Row(int y) const { return pixels + (header.biHeight - 1 - y) * stride; }
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  d.block.reset(DecodePngToDib(file.data(), file.size()));
  if (!d.block) return d;
  d.header = *d.block;
  auto* base = reinterpret_cast<const uint8_t*>(d.block.get());
  d.table = reinterpret_cast<const RGBQUAD*>(base + 40);
  // The table follows the 40-byte header with 4 bytes per colour: 3 colours put the pixels at 40 +
  // 12 = 52, and no colours put them at 40.
  d.pixels = base + 40 + 4 * d.header.biClrUsed;
  d.stride = DibStride(d.header.biWidth, d.header.biBitCount);
  return d;
}

class PngDecoderTest : public ::testing::Test {
 protected:
  platform::ScopedMessageBoxFake boxes_;
  const std::vector<platform::MessageBoxRequest>& Boxes() { return boxes_.fake().requests(); }
};

// Reads the rows at raw offsets instead of through Row, so the bottom-up order is tested on its
// own.
TEST_F(PngDecoderTest, RgbaIsBottomUpBgraWithoutColourTable) {
  PngPicture s = picture_test::MakePng(3, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA);
  s.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
            {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}};
  Decoded d = Decode(EncodePng(s));
  ASSERT_TRUE(d.block);
  EXPECT_EQ(d.header.biSize, 40u);
  EXPECT_EQ(d.header.biWidth, 3);
  EXPECT_EQ(d.header.biHeight, 2);
  EXPECT_EQ(d.header.biPlanes, 1);
  EXPECT_EQ(d.header.biBitCount, 32);
  EXPECT_EQ(d.header.biCompression, BI_RGB);
  EXPECT_EQ(d.header.biSizeImage, 0u);
  EXPECT_EQ(d.header.biClrUsed, 0u);
  auto* base = reinterpret_cast<const uint8_t*>(d.block.get());
  // The PNG's first row is the bitmap's second row in memory.
  const uint8_t first[] = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12};
  const uint8_t second[] = {23, 22, 21, 24, 27, 26, 25, 28, 31, 30, 29, 32};
  // The stride is 3 x 4 = 12, so offset 40 + 12 is the second stored row.
  EXPECT_EQ(std::memcmp(base + 40 + 12, first, 12), 0);
  EXPECT_EQ(std::memcmp(base + 40, second, 12), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PngDecoderTest, RgbRowsArePaddedToFourBytes) {
  PngPicture s = picture_test::MakePng(3, 2, 8, PNG_COLOR_TYPE_RGB);
  s.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
  Decoded d = Decode(EncodePng(s));
  ASSERT_TRUE(d.block);
  EXPECT_EQ(d.header.biBitCount, 24);
  EXPECT_EQ(d.stride, 12u);
  // Three pixels take 9 bytes, and the 3 bytes that fill the stride must be zero.
  const uint8_t top[] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
  EXPECT_EQ(std::memcmp(d.Row(0), top, 12), 0);
  EXPECT_EQ(d.Row(1)[0], 13);
}

TEST_F(PngDecoderTest, SixteenBitSamplesAreCutToEight) {
  PngPicture s = picture_test::MakePng(1, 1, 16, PNG_COLOR_TYPE_RGB);
  s.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
  Decoded d = Decode(EncodePng(s));
  ASSERT_TRUE(d.block);
  EXPECT_EQ(d.header.biBitCount, 24);
  // Each result equals the high byte of its sample, blue first: 0x9ABC gives 0x9A.
  EXPECT_EQ(d.Row(0)[0], 0x9A);
  EXPECT_EQ(d.Row(0)[1], 0x56);
  EXPECT_EQ(d.Row(0)[2], 0x12);
}

TEST_F(PngDecoderTest, PaletteWithTransparencyBecomesBgra) {
  PngPicture s = picture_test::MakePng(2, 1, 8, PNG_COLOR_TYPE_PALETTE);
  s.palette = {10, 20, 30, 40, 50, 60};
  s.trns = {0, 200};
  s.rows = {{1, 0}};
  Decoded d = Decode(EncodePng(s));
  ASSERT_TRUE(d.block);
  EXPECT_EQ(d.header.biBitCount, 32);
  EXPECT_EQ(d.header.biClrUsed, 0u);
  // The first pixel has index 1: colour 40, 50, 60 with alpha 200, stored blue first. Index 0
  // keeps its colour although its alpha is 0.
  const uint8_t row[] = {60, 50, 40, 200, 30, 20, 10, 0};
  EXPECT_EQ(std::memcmp(d.Row(0), row, 8), 0);
}

// Palette pictures without transparency keep their indices at their own depth, except 2 bits,
// which are unpacked to bytes; the colour table is the palette, all of its entries.
struct PaletteCase {
  int depth;
  int expected_bits;
  std::vector<uint8_t> row;       // packed PNG row of 5 pixels 0, 2, 1, 2, 0
  std::vector<uint8_t> expected;  // bitmap row bytes
};

class PngPaletteTest : public PngDecoderTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(PngPaletteTest, KeepsIndicesAndPalette) {
  const PaletteCase& c = GetParam();
  PngPicture s = picture_test::MakePng(5, 1, c.depth, PNG_COLOR_TYPE_PALETTE);
  s.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  s.rows = {c.row};
  Decoded d = Decode(EncodePng(s));
  ASSERT_TRUE(d.block);
  EXPECT_EQ(d.header.biBitCount, c.expected_bits);
  // biClrUsed must give the real number of entries, not the 256 or 16 the depth allows, since
  // Decode finds the pixels with it.
  EXPECT_EQ(d.header.biClrUsed, 3u);
  EXPECT_EQ(d.table[0].rgbRed, 255);
  EXPECT_EQ(d.table[1].rgbGreen, 255);
  EXPECT_EQ(d.table[2].rgbBlue, 255);
  EXPECT_EQ(d.table[2].rgbReserved, 0);
  // Only the bytes that hold pixels are compared; the padding after them is not.
  EXPECT_EQ(std::memcmp(d.Row(0), c.expected.data(), c.expected.size()), 0);
}

// At 4 bits the first pixel of a pair sits in the high half, so 0, 2, 1, 2, 0 packs to 0x02, 0x12,
// 0x00. At 2 bits four pixels share a byte, 00 10 01 10, and the bitmap gives each a byte of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Depths, PngPaletteTest,
    ::testing::Values(PaletteCase{8, 8, {0, 2, 1, 2, 0}, {0, 2, 1, 2, 0}},
                      PaletteCase{4, 4, {0x02, 0x12, 0x00}, {0x02, 0x12, 0x00}},
                      PaletteCase{2, 8, {0b00100110, 0b00000000}, {0, 2, 1, 2, 0}}));

// The bitmap row keeps the samples as indices, and the grey each one shows lies in a colour table
// of 2, 4 or 16 entries. The 2-bit case is widened to 8 bits per pixel but keeps its 4 entries.
struct GreyCase {
  int depth;
  int expected_bits;
  std::vector<uint8_t> row;  // PNG row of 4 pixels
  std::vector<uint8_t> expected_row;
  std::vector<uint8_t> expected_levels;  // colour-table greys
};

class PngGreyTest : public PngDecoderTest, public ::testing::WithParamInterface<GreyCase> {};

TEST_P(PngGreyTest, GreyRampHasTheRealLevels) {
  const GreyCase& c = GetParam();
  PngPicture s = picture_test::MakePng(4, 1, c.depth, PNG_COLOR_TYPE_GRAY);
  s.rows = {c.row};
  Decoded d = Decode(EncodePng(s));
  ASSERT_TRUE(d.block);
  EXPECT_EQ(d.header.biBitCount, c.expected_bits);
  // Must stop the test on a mismatch, because the loop below would read past a shorter table.
  ASSERT_EQ(d.header.biClrUsed, c.expected_levels.size());
  for (size_t k = 0; k < c.expected_levels.size(); ++k) {
    EXPECT_EQ(d.table[k].rgbBlue, c.expected_levels[k]) << k;
    EXPECT_EQ(d.table[k].rgbGreen, c.expected_levels[k]) << k;
    EXPECT_EQ(d.table[k].rgbRed, c.expected_levels[k]) << k;
    EXPECT_EQ(d.table[k].rgbReserved, 0) << k;
  }
  EXPECT_EQ(std::memcmp(d.Row(0), c.expected_row.data(), c.expected_row.size()), 0);
  // What the picture shows: each pixel's grey through the table.
  if (c.depth == 2) {
    // Here each index fills a whole byte, so it can look up the table directly: 0b00011011 holds
    // 0, 1, 2, 3.
    const uint8_t shown[] = {0, 85, 170, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d.table[d.Row(0)[x]].rgbBlue, shown[x]);
  }
}

// The levels spread evenly up to 255, in steps of 255, 255 / 3 = 85 and 255 / 15 = 17. The 4-bit
// row 0x0F, 0x80 holds the indices 0, 15, 8, 0.
INSTANTIATE_TEST_SUITE_P(Depths, PngGreyTest,
                         ::testing::Values(GreyCase{1, 1, {0b10100000}, {0b10100000}, {0, 255}},
                                           GreyCase{
                                               2, 8, {0b00011011}, {0, 1, 2, 3}, {0, 85, 170, 255}},
                                           GreyCase{4,
                                                    4,
                                                    {0x0F, 0x80},
                                                    {0x0F, 0x80},
                                                    {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170,
                                                     187, 204, 221, 238, 255}}));

TEST_F(PngDecoderTest, GreyWithTransparencyOrAlphaBecomesBgra) {
  PngPicture t = picture_test::MakePng(2, 1, 8, PNG_COLOR_TYPE_GRAY);
  t.rows = {{7, 9}};
  // Names grey 7 as the transparent colour: that pixel gets alpha 0 and the other one 255.
  t.trns = {7};
  Decoded d = Decode(EncodePng(t));
  ASSERT_TRUE(d.block);
  EXPECT_EQ(d.header.biBitCount, 32);
  const uint8_t row[] = {7, 7, 7, 0, 9, 9, 9, 255};
  EXPECT_EQ(std::memcmp(d.Row(0), row, 8), 0);

  PngPicture a = picture_test::MakePng(1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA);
  a.rows = {{50, 60}};
  Decoded e = Decode(EncodePng(a));
  ASSERT_TRUE(e.block);
  EXPECT_EQ(e.header.biBitCount, 32);
  const uint8_t px[] = {50, 50, 50, 60};
  EXPECT_EQ(std::memcmp(e.Row(0), px, 4), 0);
}

TEST_F(PngDecoderTest, InterlacedGivesTheSamePixels) {
  // At 9 x 9 each of the seven Adam7 passes has pixels.
  PngPicture s = picture_test::MakePng(9, 9, 8, PNG_COLOR_TYPE_RGB);
  for (int y = 0; y < 9; ++y) {
    std::vector<uint8_t> r;
    // The values run from 0 to 8 x 27 + 26 = 242 without repeating, so a misplaced byte can't go
    // unnoticed.
    for (int x = 0; x < 27; ++x) r.push_back(static_cast<uint8_t>(y * 27 + x));
    s.rows.push_back(r);
  }
  Decoded plain = Decode(EncodePng(s));
  s.interlaced = true;
  Decoded laced = Decode(EncodePng(s));
  ASSERT_TRUE(plain.block);
  ASSERT_TRUE(laced.block);
  // Compares whole rows with their padding: 27 bytes in a stride of 28.
  EXPECT_EQ(std::memcmp(plain.pixels, laced.pixels, plain.stride * 9), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PngDecoderTest, TruncatedFileShowsOneErrorBoxAndGivesNull) {
  PngPicture s = picture_test::MakePng(16, 16, 8, PNG_COLOR_TYPE_RGB);
  for (int y = 0; y < 16; ++y)
    s.rows.push_back(std::vector<uint8_t>(48, static_cast<uint8_t>(y * 13)));
  std::vector<uint8_t> file = EncodePng(s);
  // The three cuts end at different stages. Dropping 20 bytes removes the 12-byte IEND, the CRC of
  // IDAT and its last 4 data bytes; 40 stops 7 bytes into the chunk after IHDR; 8 leaves only the
  // signature.
  for (size_t cut : {file.size() - 20, size_t{40}, size_t{8}}) {
    boxes_.fake().Clear();
    std::vector<uint8_t> part(file.begin(), file.begin() + cut);
    EXPECT_EQ(DecodePngToDib(part.data(), part.size()), nullptr) << cut;
    ASSERT_EQ(Boxes().size(), 1u) << cut;
    EXPECT_EQ(Boxes()[0].caption, "libpng error");
    EXPECT_FALSE(Boxes()[0].owned);
    const std::string tail = "\n\nOnMemory:\n";
    // Demands some message in front of the fixed tail, and keeps the substr position below from
    // wrapping.
    ASSERT_GT(Boxes()[0].text.size(), tail.size());
    EXPECT_EQ(Boxes()[0].text.substr(Boxes()[0].text.size() - tail.size()), tail);
  }
}

// A warning leaves a picture that decodes: no box stops the player, one line of the debug
// output per warning tells what libpng found.
TEST_F(PngDecoderTest, WarningIsOneDebugLineAndDecodingGoesOn) {
  PngPicture s = picture_test::MakePng(2, 1, 8, PNG_COLOR_TYPE_GRAY);
  s.rows = {{10, 20}};
  const std::vector<uint8_t> plain = EncodePng(s);
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;  // inserted after IHDR (8 + 25 bytes)
    const char* warning;
  } cases[] = {
      {"an ancillary chunk with a wrong CRC is discarded",
       {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 1, 2, 3, 4},
       "tEXt: CRC error"},
      {"an empty ancillary chunk", {}, "gAMA: invalid"},
  };
  // AppendChunk writes a correct CRC, so the missing data is all that is wrong with this gAMA.
  // Right after IHDR it is also in a permitted place.
  png_test::AppendChunk(cases[1].chunk, "gAMA", {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.fake().Clear();
    // Made anew for each case, so Lines holds only what this decode wrote.
    platform::ScopedDebugCapture debug;
    std::vector<uint8_t> file = plain;
    file.insert(file.begin() + 33, c.chunk.begin(), c.chunk.end());
    Decoded d = Decode(file);
    ASSERT_TRUE(d.block);
    EXPECT_EQ(d.Row(0)[1], 20);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].caption << ": " << Boxes()[0].text;
    const std::vector<std::string> lines = debug.sink().Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("libpng warning: ") + c.warning + "\n");
  }
}

TEST_F(PngDecoderTest, DamagedHeaderFieldsAreRefused) {
  // Not a PNG at all, and a PNG whose IHDR width is patched to 0 (the CRC no longer matches
  // either): both give null after one error box.
  const uint8_t junk[] = {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', 0, 0, 0, 0};
  EXPECT_EQ(DecodePngToDib(junk, sizeof junk), nullptr);
  EXPECT_EQ(Boxes().size(), 1u);
  PngPicture s = picture_test::MakePng(2, 2, 8, PNG_COLOR_TYPE_GRAY);
  s.rows = {{1, 2}, {3, 4}};
  std::vector<uint8_t> file = EncodePng(s);
  // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type.
  std::memset(file.data() + 16, 0, 4);  // IHDR width
  boxes_.fake().Clear();
  EXPECT_EQ(DecodePngToDib(file.data(), file.size()), nullptr);
  EXPECT_EQ(Boxes().size(), 1u);
  // Empty input must give null too; the number of boxes is not checked for it.
  EXPECT_EQ(DecodePngToDib(nullptr, 0), nullptr);
}

}  // namespace

namespace {

class PngArchiveTest : public ::testing::Test {
 protected:
  // A failure here skips the test body, so nothing is written without a folder.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  platform::ScopedTempDir dir_;
  platform::ScopedMessageBoxFake boxes_;
};

TEST_F(PngArchiveTest, LoadsByNameAndThrowsForAMissingOne) {
  PngPicture s = picture_test::MakePng(2, 1, 8, PNG_COLOR_TYPE_RGB);
  s.rows = {{1, 2, 3, 4, 5, 6}};
  std::vector<uint8_t> file = EncodePng(s);
  {
    // The inner block closes the stream, so the whole file is on disk before the archive reads it.
    std::ofstream out(dir_.Join("CG01.png"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  Archive* a = OpenFolderArchive(dir_.path().c_str());
  // The name differs from the one on disk in case only and must still be found.
  PackedBitmapPtr b(LoadPngFromArchive(a, "cg01.PNG"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->biWidth, 2);
  EXPECT_EQ(b->biBitCount, 24);
  try {
    LoadPngFromArchive(a, "none.png");
    ADD_FAILURE() << "no error for a missing name";
  } catch (const ExceptionHandle& e) {
    EXPECT_NE(std::string(e.message).find("File not found 'none.png'."), std::string::npos)
        << e.message;
  }
  CloseArchive(a);
  // The missing name is reported by the exception alone, without a box.
  EXPECT_TRUE(boxes_.fake().requests().empty());
}

}  // namespace
