// DIB surfaces: layout, conversion of packed DIBs into 16 and 32 bits, BMP, PNG and HBM files
// loaded from disk and from an archive (damaged ones refused), and saving as 24-bit BMP.
#include "dxdraw/dib_surface.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "../resource/png_chunks.h"
#include "core/error.h"
#include "dxdraw/canvas.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "resource/archive.h"
#include "resource/little_endian.h"
#include "surface_pixels.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& raw) {
  // compressBound gives the worst-case size. compress takes n as the capacity of the buffer and
  // hands it back as the bytes used, so the resize cuts the unused tail and the length that
  // MakeHbm stores matches the stream exactly.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(n);
  return out;
}

// An HBM file of `rows` (top row first, each `width` pixels), stored in the order the flags
// ask for, compressed with 0x10.
Bytes MakeHbm(uint32_t width, const std::vector<std::vector<uint16_t>>& rows, uint8_t flags) {
  // Rounds a row of 16-bit pixels up to a multiple of 4 bytes: width 3 gives 6 + 3 = 9, masked to
  // 8, while width 16 stays at 32.
  const size_t row = (2 * width + 3) & ~size_t{3};
  Bytes body;
  for (size_t i = 0; i < rows.size(); ++i) {
    // With 0x20 set the last row is stored first, so the same `rows` should load as the same
    // picture whichever way the file is ordered.
    const auto& r = rows[(flags & 0x20) ? rows.size() - 1 - i : i];
    Bytes line(row, 0);
    // Reads `width` pixels from the row whatever its length, so each row passed in must hold at
    // least that many.
    std::memcpy(line.data(), r.data(), 2 * width);
    body.insert(body.end(), line.begin(), line.end());
  }
  // The header takes 16 bytes: magic at 0, width at 4, height at 8, flags at 12 and three zero
  // bytes. With 0x10 the stream length follows at 16 and the stream at 20. The damage test patches
  // these offsets by number, so a change of layout here has to be carried over there.
  Bytes b = {'H', 'B', 'M', 0};
  le::AppendLe32(b, width);
  le::AppendLe32(b, static_cast<uint32_t>(rows.size()));
  b.push_back(flags);
  b.insert(b.end(), 3, 0);
  if (flags & 0x10) {
    Bytes z = Compress(body);
    le::AppendLe32(b, static_cast<uint32_t>(z.size()));
    b.insert(b.end(), z.begin(), z.end());
  } else {
    b.insert(b.end(), body.begin(), body.end());
  }
  return b;
}

// A BMP file: `bits` deep, rows given top first as raw bytes (padded here), bottom-up unless
// top_down; palette entries B, G, R, 0.
Bytes MakeBmp(int bits, int width, const std::vector<Bytes>& rows,
              const std::vector<uint32_t>& palette = {}, bool top_down = false) {
  // Rounds the bits of a row up to whole 32-bit words: three 24-bit pixels give (72 + 31) / 32 = 3
  // words, or 12 bytes, and three 8-bit pixels give 4 bytes.
  const size_t stride = (static_cast<size_t>(bits) * width + 31) / 32 * 4;
  // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes for each
  // palette entry; two entries put them at 62.
  const uint32_t offset = static_cast<uint32_t>(54 + 4 * palette.size());
  Bytes b = {'B', 'M'};
  le::AppendLe32(b, static_cast<uint32_t>(offset + stride * rows.size()));
  le::AppendLe32(b, 0);
  le::AppendLe32(b, offset);
  le::AppendLe32(b, 40);
  le::AppendLe32(b, static_cast<uint32_t>(width));
  const int h = static_cast<int>(rows.size());
  // A negative height is how a BMP says that its top row comes first, so it must agree with the
  // row order chosen in the loop below.
  le::AppendLe32(b, static_cast<uint32_t>(top_down ? -h : h));
  le::AppendLe16(b, 1);
  le::AppendLe16(b, static_cast<uint16_t>(bits));
  le::AppendLe32(b, 0);
  le::AppendLe32(b, 0);
  le::AppendLe32(b, 0);
  le::AppendLe32(b, 0);
  le::AppendLe32(b, static_cast<uint32_t>(palette.size()));
  le::AppendLe32(b, 0);
  for (uint32_t e : palette) le::AppendLe32(b, e);
  for (int i = 0; i < h; ++i) {
    Bytes line = rows[top_down ? i : h - 1 - i];
    line.resize(stride, 0);
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

// An 8-bit RGBA PNG of the given R, G, B, A pixels (top row first).
Bytes MakePng(int width, const std::vector<std::vector<uint32_t>>& rows) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  png_test::AppendBe32(ihdr, static_cast<uint32_t>(width));
  png_test::AppendBe32(ihdr, static_cast<uint32_t>(rows.size()));
  // Bit depth 8, colour type 6 (RGBA), then the standard compression and filter methods and no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  png_test::AppendChunk(png, "IHDR", ihdr);
  Bytes raw;
  for (const auto& r : rows) {
    // Each PNG row starts with its filter type; 0 means that the bytes follow unfiltered.
    raw.push_back(0);
    for (uint32_t p : r) png_test::AppendBe32(raw, p);  // R G B A
  }
  png_test::AppendChunk(png, "IDAT", Compress(raw));
  png_test::AppendChunk(png, "IEND", {});
  return png;
}

class DibSurfaceFiles : public ::testing::Test {
 protected:
  // Returns the full path by value. Where a test passes Write(...).c_str() straight to Load, the
  // temporary string lives until the whole expression ends, so the pointer stays valid during the
  // call.
  std::string Write(const std::string& name, const Bytes& b) {
    dir_.WriteFile(name, std::string(b.begin(), b.end()));
    return dir_.Join(name);
  }
  platform::ScopedTempDir dir_;
};

// A positive height keeps the bottom row first in memory, so going down the picture steps
// backwards and the pitch is negative. A negative height keeps the top row first and the pitch is
// positive.
TEST(DibSurfaceTest, LayoutOfTopDownAndBottomUpSurfaces) {
  DibSurface s(16);
  EXPECT_EQ(s.GetPitch(), 0);
  EXPECT_EQ(s.GetWidth(), 0);
  ASSERT_EQ(s.Create(3, 2), 1);
  EXPECT_EQ(s.RowBytes(), 8u);  // 6 bytes padded to 8
  EXPECT_EQ(s.GetPitch(), -8);
  EXPECT_EQ(s.PixelAddress(0, 0), s.Pixels() + 8);  // the top row is the last in memory
  // Row 1 is the bottom row and starts at offset 0; pixel 2 lies 2 x 2 = 4 bytes into it.
  EXPECT_EQ(s.PixelAddress(2, 1), s.Pixels() + 4);
  ASSERT_EQ(s.Create(3, -2), 1);
  EXPECT_EQ(s.GetHeight(), -2);
  EXPECT_EQ(s.GetPitch(), 8);
  // Top-down, row 1 starts at 8 and pixel 1 adds 2 bytes.
  EXPECT_EQ(s.PixelAddress(1, 1), s.Pixels() + 10);
  // A refused size also drops the surface made before it, which the null header shows.
  EXPECT_EQ(s.Create(0, 5), 0);
  EXPECT_EQ(s.Header(), nullptr);
  EXPECT_EQ(s.Create(kMaxSurfaceSide + 1, 1), 0);
}

// The ramp spreads 0 to 255 evenly over the entries, so the step is 255 / (2^depth - 1): 17 at 4
// bits, where entry 15 gives 255, and 1 at 8 bits.
TEST(DibSurfaceTest, GreyRampsOfSmallDepths) {
  struct {
    int depth, entry, value;
  } cases[] = {{1, 1, 255}, {4, 15, 255}, {4, 1, 17}, {8, 200, 200}};
  for (auto c : cases) {
    DibSurface s(c.depth);
    ASSERT_EQ(s.Create(4, 4), 1);
    // The colour table follows the 40-byte header with 4 bytes for each entry: blue, green, red
    // and a reserved zero.
    const auto* e = reinterpret_cast<const uint8_t*>(s.Header()) + 40 + 4 * c.entry;
    EXPECT_EQ(e[0], c.value);
    EXPECT_EQ(e[2], c.value);
    EXPECT_EQ(e[3], 0);
  }
}

// Both GetDC calls share one device context. ReleaseDC returns the references left, so two calls
// give 1 and then 0, and a further one stays at 0 instead of going negative.
TEST(DibSurfaceTest, DeviceContextIsCountedAndNeedsPixels) {
  DibSurface s(32);
  EXPECT_EQ(s.GetDC(), nullptr);
  EXPECT_EQ(s.ReleaseDC(), 0);
  ASSERT_EQ(s.Create(2, 2), 1);
  CanvasDC* a = s.GetDC();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(s.GetDC(), a);
  EXPECT_EQ(s.ReleaseDC(), 1);
  EXPECT_EQ(s.ReleaseDC(), 0);
  EXPECT_FALSE(s.HasDC());
  EXPECT_EQ(s.ReleaseDC(), 0);
}

TEST(DibSurfaceTest, FiveBitChannelsExpand) {
  // 5-bit 16 -> 128, 31 -> 255, 1 -> 9; bit 15 -> A 255.
  BITMAPINFOHEADER h{40, 3, 1, 1, 16, 0, 0, 0, 0, 0, 0};
  const uint16_t row[4] = {16, static_cast<uint16_t>(31 << 5),
                           static_cast<uint16_t>(0x8000 | (1 << 10)), 0};
  DibSurface s(32);
  ASSERT_EQ(s.ConvertTo32(&h, row), 1);
  // The expected values fit v * 8 + (v & 7): 16 gives 128 + 0, 31 gives 248 + 7 and 1 gives 8 + 1.
  // Filling with the top bits of v instead would give 132 for 16 and 8 for 1, and fail here.
  EXPECT_EQ(Get32(s, 0, 0), 0x00000080u);
  EXPECT_EQ(Get32(s, 1, 0), 0x0000FF00u);
  EXPECT_EQ(Get32(s, 2, 0), 0xFF090000u);
}

TEST(DibSurfaceTest, ConversionRefusesRowsThatDoNotFit) {
  BITMAPINFOHEADER h{40, 4, 4, 1, 24, 0, 0, 0, 0, 0, 0};
  Bytes pixels(4 * 12);
  DibSurface s(16);
  // Four 24-bit pixels fill 12 bytes, so four rows need all 48; one byte fewer must be refused
  // before anything is read.
  EXPECT_EQ(s.ConvertTo16(&h, pixels.data(), pixels.size() - 1), 0);
  EXPECT_EQ(s.ConvertTo16(&h, pixels.data(), pixels.size()), 1);
  h.biCompression = 1;  // run-length
  EXPECT_EQ(s.ConvertTo16(&h, pixels.data(), 48), 0);
  h.biCompression = 0;
  h.biBitCount = 1;  // 1-bit: the surface is made, nothing converted
  EXPECT_EQ(s.ConvertTo16(&h, pixels.data(), 48), 1);
  EXPECT_EQ(s.GetWidth(), 4);
}

TEST_F(DibSurfaceFiles, HbmFilesInEveryStorageOrder) {
  const std::vector<std::vector<uint16_t>> rows = {
      {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B,
       0x000C, 0x000D, 0x000E, 0x000F, 0x8010},
      {0x7C00, 0x7C01, 0x7C02, 0x7C03, 0x7C04, 0x7C05, 0x7C06, 0x7C07, 0x7C08, 0x7C09, 0x7C0A,
       0x7C0B, 0x7C0C, 0x7C0D, 0x7C0E, 0xFC0F}};
  // 0x20 stores the bottom row first and 0x10 compresses the rows, so the four values cover both
  // choices together. The last pixel of each row has bit 15 set, to show that pixels arrive
  // unchanged.
  for (uint8_t flags : {0x00, 0x20, 0x10, 0x30}) {
    Canvas16 c;
    ASSERT_EQ(c.Load(nullptr, Write("a.hbm", MakeHbm(16, rows, flags)).c_str()), 1) << int(flags);
    EXPECT_EQ(c.GetWidth(), 16);
    EXPECT_EQ(c.GetHeight(), 2);
    EXPECT_EQ(c.clip.right, 16);  // the canvas's own Create ran
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(Get16(c, x, y), rows[y][x]) << int(flags);
  }
  // Odd widths: rows padded to 4 bytes.
  Canvas16 c;
  // Each row holds 6 bytes of pixels and 2 of padding. A reader that skipped the padding would
  // find 0 instead of 4 at the start of row 1.
  ASSERT_EQ(
      c.Load(nullptr, Write("b.hbm", MakeHbm(3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0x10)).c_str()),
      1);
  EXPECT_EQ(Get16(c, 2, 2), 9);
  EXPECT_EQ(Get16(c, 0, 1), 4);
}

TEST_F(DibSurfaceFiles, DamagedHbmFilesAreRefused) {
  const std::vector<std::vector<uint16_t>> rows(4, std::vector<uint16_t>(8, 0x1234));
  const Bytes plain = MakeHbm(8, rows, 0x00), packed = MakeHbm(8, rows, 0x10);
  struct Damage {
    const char* what;
    Bytes bytes;
  };
  std::vector<Damage> cases;
  // Twelve bytes end just before the flags.
  cases.push_back({"header cut", Bytes(plain.begin(), plain.begin() + 12)});
  cases.push_back({"rows cut", Bytes(plain.begin(), plain.end() - 1)});
  Bytes wide = plain;
  le::PutLe32(&wide[4], 0x10000);  // width larger than the rows stored
  cases.push_back({"width beyond the data", wide});
  Bytes zero = plain;
  le::PutLe32(&zero[8], 0);
  cases.push_back({"height 0", zero});
  // Read as a signed number this height is -1, so it must not pass for a one-row top-down picture.
  Bytes huge = plain;
  le::PutLe32(&huge[8], 0xFFFFFFFFu);
  cases.push_back({"height 2^32-1", huge});
  Bytes long_len = packed;
  le::PutLe32(&long_len[16], static_cast<uint32_t>(packed.size()));  // length past the end
  cases.push_back({"stream length past the end", long_len});
  Bytes early = packed;
  // The stored length and the file are both shortened by 6, so they still agree with each other
  // and only the inflating itself can notice the missing end.
  le::PutLe32(&early[16], static_cast<uint32_t>(packed.size() - 20 - 6));
  cases.push_back({"stream ends early", Bytes(early.begin(), early.end() - 6)});
  Bytes garbage = packed;
  // Bytes 20 and 21 are the zlib header; these two are the first of the compressed data behind it.
  garbage[22] ^= 0xFF;
  garbage[23] ^= 0xFF;
  cases.push_back({"stream damaged", garbage});
  // A well-formed stream with fewer rows than the header claims.
  Bytes short_rows = MakeHbm(8, {rows[0], rows[1], rows[2]}, 0x10);
  le::PutLe32(&short_rows[8], 4);
  cases.push_back({"stream inflates short", short_rows});
  // A stream with more rows than the header claims.
  Bytes long_rows = MakeHbm(8, {rows[0], rows[1], rows[2], rows[3], rows[0]}, 0x10);
  le::PutLe32(&long_rows[8], 4);
  cases.push_back({"stream inflates long", long_rows});
  for (const Damage& d : cases) {
    Canvas16 c;
    EXPECT_EQ(c.Load(nullptr, Write("bad.hbm", d.bytes).c_str()), 0) << d.what;
    // The same bytes go in directly from memory, so the parser has to refuse them without help
    // from the file path.
    EXPECT_EQ(c.LoadHbm(d.bytes.data(), d.bytes.size()), 0) << d.what;
  }
  Canvas32 c32;  // HBM is a 16-bit format
  EXPECT_EQ(c32.Load(nullptr, Write("ok.hbm", plain).c_str()), 0);
}

TEST_F(DibSurfaceFiles, BmpFilesOfEachDepth) {
  // One row of three pixels: B, G, R values; 32-bit pixel 1 has A = 0.
  const Bytes row24 = {0x08, 0x10, 0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  // The file's A is opacity, while the 32-bit surface keeps the reverse: 0x80 becomes 0x7F, 0
  // becomes 0xFF and 0xFF becomes 0. In 16 bits only the pixel with A 0 gets bit 15.
  const Bytes row32 = {0x08, 0x10, 0xF8, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0xFF};
  const Bytes row8 = {0, 1, 200};
  const Bytes row16 = {0x41, 0x7C, 0xFF, 0xFF, 0, 0};  // index 200 lies past the 2-entry table
  // Stored low byte first, entry 0 is B 0x08, G 0x10, R 0xF8, the first colour of row24. In 16
  // bits it keeps the top five bits of each channel, 31, 2 and 1, which make 0x7C41.
  const std::vector<uint32_t> palette = {0x00F81008, 0x00FFFFFF};
  struct Case {
    const char* what;
    Bytes file;
    uint16_t expect16[3];
    uint32_t expect32[3];
  } cases[] = {
      {"24-bit", MakeBmp(24, 3, {row24, row24}), {0x7C41, 0x7FFF, 0}, {0x00F81008, 0x00FFFFFF, 0}},
      {"32-bit, A 0 is transparent",
       MakeBmp(32, 3, {row32, row32}),
       {0x7C41, 0xFFFF, 0},
       {0x7FF81008, 0xFFFFFFFF, 0x00000000}},
      {"8-bit",
       MakeBmp(8, 3, {row8, row8}, palette),
       {0x7C41, 0x7FFF, 0},
       {0x00F81008, 0x00FFFFFF, 0}},
      {"16-bit, copied as it is",
       MakeBmp(16, 3, {row16, row16}),
       {0x7C41, 0xFFFF, 0},
       {0x00FF1209, 0xFFFFFFFF, 0}},
      {"top-down 24-bit",
       MakeBmp(24, 3, {row24, Bytes(9, 0)}, {}, true),
       {0x7C41, 0x7FFF, 0},
       {0x00F81008, 0x00FFFFFF, 0}},
  };
  for (const Case& c : cases) {
    const std::string path = Write("p.bmp", c.file);
    Canvas16 s16;
    ASSERT_EQ(s16.Load(nullptr, path.c_str()), 1) << c.what;
    Canvas32 s32;
    ASSERT_EQ(s32.Load(nullptr, path.c_str()), 1) << c.what;
    // Only the top row is compared. The top-down case has a black second row, so there a picture
    // loaded upside down would show.
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(Get16(s16, x, 0), c.expect16[x]) << c.what << " x " << x;
      EXPECT_EQ(Get32(s32, x, 0), c.expect32[x]) << c.what << " x " << x;
    }
  }
}

TEST_F(DibSurfaceFiles, DamagedBmpAndUnknownFilesAreRefused) {
  Bytes good = MakeBmp(24, 4, {Bytes(12, 1), Bytes(12, 2)});
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"cut rows", Bytes(good.begin(), good.end() - 1)},
      {"cut header", Bytes(good.begin(), good.begin() + 30)},
      {"unknown magic", Bytes{'X', 'Y', 'Z', 'W', 0, 0}},
      {"one byte", Bytes{'B'}},
      {"empty", Bytes{}},
  };
  Bytes rle = good;
  le::PutLe32(&rle[30], 1);
  cases.push_back({"run-length", rle});
  Bytes wide = good;
  // This width times 24 bits overflows 32-bit arithmetic, so the row size has to be worked out in
  // a wider type or the width limited first.
  le::PutLe32(&wide[18], 0x7FFFFFFF);
  cases.push_back({"width past the data", wide});
  Bytes long_header = good;  // a header that claims to run past the bits
  // Added to the 14 bytes before it in 32 bits, this size would wrap round to 13 and seem to end
  // before the pixels.
  le::PutLe32(&long_header[14], 0xFFFFFFFF);
  cases.push_back({"header size past the bits", long_header});
  // Found by the HBM fuzz target: an 8-bit file whose header size is 0xFFFFFFFF.
  cases.push_back(
      {"fuzzed header size",
       Bytes{0x42, 0x4d, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
             0xff, 0xff, 0xff, 0xff, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xe9, 0x00,
             0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x52, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}});
  for (const auto& [what, bytes] : cases) {
    Canvas16 c;
    EXPECT_EQ(c.Load(nullptr, Write("bad.bmp", bytes).c_str()), 0) << what;
    Canvas32 c32;
    EXPECT_EQ(c32.Load(nullptr, Write("bad.bmp", bytes).c_str()), 0) << what;
  }
  Canvas16 c;
  // With no archive, a missing file or a null name gives 0; a missing archive entry throws
  // instead, as the archive test shows.
  EXPECT_EQ(c.Load(nullptr, dir_.Join("missing.bmp").c_str()), 0);
  EXPECT_EQ(c.Load(nullptr, nullptr), 0);
  DibSurface eight(8);  // only 16 and 32 bits convert
  EXPECT_EQ(eight.Load(nullptr, Write("good.bmp", good).c_str()), 0);
  BITMAPINFOHEADER h{40, 1, 1, 1, 24, 0, 0, 0, 0, 0, 0};
  const uint8_t px[4] = {};
  EXPECT_EQ(eight.LoadDib(&h, px), 0);
}

TEST_F(DibSurfaceFiles, PngIsRecognisedByBytesOneToThree) {
  Bytes png = MakePng(2, {{0xFF000080u, 0x00FF0000u}});  // opaque red, transparent green
  Canvas32 c;
  ASSERT_EQ(c.Load(nullptr, Write("a.png", png).c_str()), 1);
  // Opacity 0x80 is stored as 255 - 128 = 0x7F.
  EXPECT_EQ(Get32(c, 0, 0), 0x7FFF0000u);
  EXPECT_EQ(Get32(c, 1, 0), 0xFF00FF00u);
  Canvas16 c16;
  ASSERT_EQ(c16.Load(nullptr, Write("a.png", png).c_str()), 1);
  EXPECT_EQ(Get16(c16, 0, 0), 0x7C00);
  // Green with bit 15 set, because its opacity is 0; the half-opaque red above keeps the bit
  // clear.
  EXPECT_EQ(Get16(c16, 1, 0), 0x83E0);
  platform::ScopedMessageBoxFake boxes;
  Bytes cut = png;
  // The signature and the IHDR chunk take 33 bytes, so the cut falls inside the head of the IDAT
  // chunk.
  cut.resize(40);  // damaged: libpng's error box, then 0
  EXPECT_EQ(c16.Load(nullptr, Write("c.png", cut).c_str()), 0);
  const size_t shown = boxes.fake().requests().size();
  EXPECT_GE(shown, 1u);
  // The first byte is not looked at: the file still goes to the PNG decoder (whose own
  // signature check then refuses it).
  png[0] = 0;
  EXPECT_EQ(c16.Load(nullptr, Write("b.png", png).c_str()), 0);
  // A further box is the sign that the decoder ran, since the return value is 0 either way.
  EXPECT_GT(boxes.fake().requests().size(), shown);
  png[1] = 'Q';  // not a PNG at all: no decoder, no box
  const size_t before = boxes.fake().requests().size();
  EXPECT_EQ(c16.Load(nullptr, Write("d.png", png).c_str()), 0);
  EXPECT_EQ(boxes.fake().requests().size(), before);
}

TEST_F(DibSurfaceFiles, LoadsFromAnArchiveAndAMissingEntryThrows) {
  Write("pics/a.hbm", MakeHbm(2, {{1, 2}}, 0));
  Archive* a = OpenFolderArchive(dir_.Join("pics").c_str());
  ASSERT_NE(a, nullptr);
  Canvas16 c;
  // The entry was written as a.hbm, so the lookup must ignore case.
  EXPECT_EQ(c.Load(a, "A.HBM"), 1);
  EXPECT_EQ(Get16(c, 1, 0), 2);
  EXPECT_THROW(c.Load(a, "none.hbm"), ExceptionHandle);
  CloseArchive(a);
}

TEST_F(DibSurfaceFiles, SaveBmpWritesTwentyFourBits) {
  Canvas16 c;
  ASSERT_EQ(c.Create(3, 2), 1);
  // Bit 15 of 0x801F has no place in a 24-bit file: the pixel is saved as plain blue, 255, 0, 0.
  uint16_t top[3] = {0x801F, 0x03E0, 0x7C00}, bottom[3] = {0x4210, 0x0001, 0x7FFF};
  std::memcpy(c.PixelAddress(0, 0), top, 6);
  std::memcpy(c.PixelAddress(0, 1), bottom, 6);
  ASSERT_EQ(c.SaveBmp(dir_.Join("out.bmp").c_str()), 1);
  auto file = dir_.ReadFile("out.bmp");
  ASSERT_TRUE(file);
  // Three pixels take 9 bytes, padded to 12; two rows after the 54-byte headers make 54 + 24 = 78.
  ASSERT_EQ(file->size(), 78u);
  const auto* b = reinterpret_cast<const uint8_t*>(file->data());
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[2], 78);
  EXPECT_EQ(b[10], 54);
  EXPECT_EQ(b[28], 24);
  // Bottom row first: (16,16,16) -> 128, (0,0,1) -> 9 in blue, white.
  const uint8_t rows[24] = {128, 128, 128, 9, 0,   0, 255, 255, 255, 0, 0, 0,
                            255, 0,   0,   0, 255, 0, 0,   0,   255, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b + 54, rows, 24));
  // A top-down surface is written in the same file order.
  Canvas32 t;
  ASSERT_EQ(t.Create(1, -2), 1);
  uint32_t a = 0x00010203, z = 0x00040506;
  std::memcpy(t.PixelAddress(0, 0), &a, 4);
  std::memcpy(t.PixelAddress(0, 1), &z, 4);
  ASSERT_EQ(t.SaveBmp(dir_.Join("t.bmp").c_str()), 1);
  auto tf = dir_.ReadFile("t.bmp");
  ASSERT_TRUE(tf);
  ASSERT_EQ(tf->size(), 62u);
  // The height is written as 2 although the surface has -2, whose low byte would be 254.
  EXPECT_EQ(static_cast<uint8_t>((*tf)[22]), 2);  // positive height
  EXPECT_EQ(static_cast<uint8_t>((*tf)[54]), 6);  // bottom row first
  EXPECT_EQ(static_cast<uint8_t>((*tf)[58]), 3);
  EXPECT_EQ(t.SaveBmp(dir_.Join("no/such/folder/x.bmp").c_str()), 0);
}

}  // namespace
