/*
 * Checks how a view lays itself over a packed bitmap, and how pixels are converted and clipped on
 * their way from one view to another or into an image that owns its memory. A helper builds each
 * bitmap as one zeroed block, and tests poke in pixels and colours, attach views and compare raw
 * bytes afterwards. A view points into that block and takes no copy, so the block must outlive the
 * view and must not be resized while attached. Calls report 1 for done and 0 for refused; a copy
 * that is clipped away entirely still counts as done.
 */
#include "graphics/dib/bitmap_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/dib/dib_image.h"

namespace {

// A packed bitmap in a vector: header, colour table, rows.
struct Packed {
  // Owns the whole bitmap; the accessors below compute pointers into it, so they go stale if the
  // vector reallocates.
  std::vector<uint8_t> block;
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
  uint8_t* table() { return block.data() + 40; }
  // Depends on colours being set first. With bit fields that count includes the three masks, so
  // the rows start after them too.
  uint8_t* pixels() { return block.data() + 40 + 4 * colours; }
  uint32_t colours = 0;
  uint32_t row = 0;
  // Absolute number of rows. The sign that tells top-down from bottom-up is kept only in the
  // header, so Row() gives wrong rows for a top-down bitmap.
  int height = 0;
  // Row y of the picture (0 = top) of a bottom-up bitmap.
  uint8_t* Row(int y) { return pixels() + (height - 1 - y) * row; }
};

// A negative height makes a top-down bitmap. Table and row sizes come from BitmapView's own static
// functions, so the header must be valid here; tests that want a bad one spoil it afterwards.
// Example: 3 x 2 at 24 bits has no table and 12-byte rows, giving 40 + 0 + 24 = 64 bytes.
Packed MakePacked(int width, int height, int bits, uint32_t clr_used = 0,
                  uint32_t compression = BI_RGB) {
  Packed p;
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  h.biCompression = compression;
  h.biClrUsed = clr_used;
  p.colours = BitmapView::ColourCount(&h);
  p.row = BitmapView::RowSize(bits, width);
  p.height = height < 0 ? -height : height;
  p.block.assign(40 + 4 * p.colours + p.row * p.height, 0);
  // Must follow the assign, which zeroes the whole block, header bytes included.
  std::memcpy(p.block.data(), &h, 40);
  return p;
}

// Entries are stored blue, green, red; the fourth byte keeps its zero.
void SetEntry(Packed& p, int i, uint8_t b, uint8_t g, uint8_t r) {
  p.table()[4 * i] = b;
  p.table()[4 * i + 1] = g;
  p.table()[4 * i + 2] = r;
}

// Copies the bytes out, so the pointer needs no alignment. On a little-endian machine blue, green,
// red, alpha reads back as 0xAARRGGBB.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Three 24-bit pixels take 9 bytes, padded to 12. Bottom-up, the top row is the last in memory, so
// it lies 12 bytes in and the stride is negative. A null pixel pointer makes Attach find the rows
// behind the header and table.
TEST(BitmapViewTest, AttachLaysOutRowsBothWaysUp) {
  Packed p = MakePacked(3, 2, 24);
  BitmapView v;
  ASSERT_EQ(v.Attach(p.header(), nullptr), 1);
  EXPECT_EQ(BitmapView::RowSize(24, 3), 12u);
  EXPECT_EQ(v.Stride(), -12);
  EXPECT_EQ(v.Pixels(), p.block.data() + 40);
  EXPECT_EQ(v.TopRow(), v.Pixels() + 12);
  EXPECT_EQ(v.ColourTable(), nullptr);

  // Top-down: the first row in memory is the top one, the stride is positive, and Height() drops
  // the sign.
  Packed q = MakePacked(3, -2, 24);
  BitmapView w;
  ASSERT_EQ(w.Attach(q.header(), q.pixels()), 1);
  EXPECT_EQ(w.Stride(), 12);
  EXPECT_EQ(w.TopRow(), w.Pixels());
  EXPECT_EQ(w.Height(), 2);
}

// A clr_used of 0 means the full table for indexed depths, as 256 at 8 bits. Bit fields add three
// mask entries, so 32 bits with 2 colours gives 3 + 2 = 5, while plain 24 bits ignores clr_used.
TEST(BitmapViewTest, ColourCounts) {
  struct Case {
    int bits;
    uint32_t clr_used;
    uint32_t compression;
    uint32_t expected;
  } cases[] = {{1, 0, BI_RGB, 2},        {4, 0, BI_RGB, 16}, {8, 0, BI_RGB, 256},
               {8, 3, BI_RGB, 3},        {16, 0, BI_RGB, 0}, {16, 0, BI_BITFIELDS, 3},
               {32, 2, BI_BITFIELDS, 5}, {24, 7, BI_RGB, 0}};
  for (const Case& c : cases) {
    Packed p = MakePacked(1, 1, c.bits, c.clr_used, c.compression);
    EXPECT_EQ(BitmapView::ColourCount(p.header()), c.expected) << c.bits << " " << c.clr_used;
  }
}

TEST(BitmapViewTest, InvalidHeadersAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(BITMAPINFOHEADER&);
  } cases[] = {
      {"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
      {"bit count 2", [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }},
      {"bit count 0", [](BITMAPINFOHEADER& h) { h.biBitCount = 0; }},
      {"width 0", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }},
      {"height 0", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
      {"huge height", [](BITMAPINFOHEADER& h) { h.biHeight = -0x40000000; }},
      {"too many colours", [](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }},
      {"bit fields on 8 bits", [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }},
  };
  for (const Case& c : cases) {
    Packed p = MakePacked(4, 4, 8);
    // Spoiled only after packing, because the block was sized from the good header. The huge
    // height would need 4 bytes x 0x40000000 rows = 2^32 bytes, more than 32 bits can hold.
    c.damage(*p.header());
    BitmapView v;
    EXPECT_EQ(BitmapView::IsValidHeader(p.header()), 0) << c.name;
    EXPECT_EQ(v.Attach(p.header(), nullptr), 0) << c.name;
    EXPECT_FALSE(v.IsAttached()) << c.name;
  }
  // A 16-bit mask of 0 has no shift and width.
  Packed m = MakePacked(2, 1, 16, 0, BI_BITFIELDS);
  // The masks occupy the place of the colour table, 12 bytes that MakePacked reserved because of
  // BI_BITFIELDS. The zero green mask alone makes Attach refuse.
  const uint32_t masks[3] = {0xF800, 0, 0x1F};
  std::memcpy(m.table(), masks, 12);
  BitmapView v;
  EXPECT_EQ(v.Attach(m.header(), nullptr), 0);
}

// 0x7C00 covers bits 10 to 14, hence shift 10 and width 5. Pure red gives 76 because its luma
// weight is about 0.299. Depths without a class give -1.
TEST(BitmapViewTest, MasksAndLuma) {
  EXPECT_EQ(MaskToShiftWidth(0x7C00).shift, 10);
  EXPECT_EQ(MaskToShiftWidth(0x7C00).width, 5);
  EXPECT_EQ(MaskToShiftWidth(0x7E0).shift, 5);
  EXPECT_EQ(MaskToShiftWidth(0x7E0).width, 6);
  EXPECT_EQ(LumaBgr(255, 255, 255), 255u);
  EXPECT_EQ(LumaBgr(0, 0, 255), 76u);
  EXPECT_EQ(DepthClass(1), 0);
  EXPECT_EQ(DepthClass(32), 5);
  EXPECT_EQ(DepthClass(2), -1);
  EXPECT_EQ(DepthClass(12), -1);
}

// One pixel converted from a 1 x 1 source of `from` bits to a 1 x 1 destination of `to` bits.
struct PixelCase {
  const char* name;
  int from, to;
  // Bytes in memory order, low byte first for 16 bits; sub-byte pixels sit in the high bits of the
  // byte.
  std::vector<uint8_t> source_pixel;
  std::vector<uint8_t> expected;
};

class ConvertPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(ConvertPixelTest, Converts) {
  const PixelCase& c = GetParam();
  Packed s = MakePacked(1, 1, c.from);
  // Only indexed sources have a table. At higher depths table() and pixels() coincide, and two
  // entries would run past the single 4-byte row.
  if (c.from <= 8) {
    SetEntry(s, 0, 1, 2, 3);
    SetEntry(s, 1, 10, 20, 30);
  }
  std::memcpy(s.pixels(), c.source_pixel.data(), c.source_pixel.size());
  Packed d = MakePacked(1, 1, c.to);
  BitmapView sv, dv;
  ASSERT_TRUE(sv.Attach(s.header(), nullptr));
  ASSERT_TRUE(dv.Attach(d.header(), nullptr));
  ASSERT_EQ(dv.ConvertBlit(0, 0, sv, nullptr), 1) << c.name;
  // Compares just the bytes of the one pixel; the row's padding is not looked at.
  EXPECT_EQ(std::vector<uint8_t>(d.pixels(), d.pixels() + c.expected.size()), c.expected) << c.name;
}

// 16-bit pixels are 5-5-5: in 24to16 blue 0xFF becomes 31 and red 0x80 becomes 16, so 16 << 10 |
// 31 = 0x401F, stored as 1F 40. Widening scales to the full range, 16 of 31 becoming 0x84. An
// 8-bit destination receives luma from true colour but the unchanged index from an indexed source.
// A 32-bit destination gets alpha 255, except from 32 bits, where the fourth byte is carried over.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertPixelTest,
    ::testing::Values(PixelCase{"16to32_white", 16, 32, {0xFF, 0x7F}, {0xFF, 0xFF, 0xFF, 0xFF}},
                      PixelCase{"16to32_16s", 16, 32, {0x10, 0x42}, {0x84, 0x84, 0x84, 0xFF}},
                      PixelCase{"16to24", 16, 24, {0x1F, 0x00}, {0xFF, 0x00, 0x00}},
                      PixelCase{"16to8_white", 16, 8, {0xFF, 0x7F}, {255}},
                      PixelCase{"24to8_white", 24, 8, {255, 255, 255}, {255}},
                      PixelCase{"24to8_red", 24, 8, {0, 0, 255}, {76}},
                      PixelCase{"32to8_red", 32, 8, {0, 0, 255, 9}, {76}},
                      PixelCase{"24to32", 24, 32, {1, 2, 3}, {1, 2, 3, 255}},
                      PixelCase{"32to24", 32, 24, {1, 2, 3, 4}, {1, 2, 3}},
                      PixelCase{"32to32", 32, 32, {1, 2, 3, 4}, {1, 2, 3, 4}},
                      PixelCase{"24to16", 24, 16, {0xFF, 0x00, 0x80}, {0x1F, 0x40}},
                      PixelCase{"32to16", 32, 16, {0x00, 0xFF, 0x00, 0}, {0xE0, 0x03}},
                      PixelCase{"8to32", 8, 32, {1}, {10, 20, 30, 255}},
                      PixelCase{"8to24", 8, 24, {1}, {10, 20, 30}},
                      PixelCase{"8to16", 8, 16, {1}, {0x41, 0x0C}},
                      PixelCase{"8to32_past_count", 8, 32, {200}, {0, 0, 0, 255}},
                      PixelCase{"4to32", 4, 32, {0x10}, {10, 20, 30, 255}},
                      PixelCase{"1to32", 1, 32, {0x80}, {10, 20, 30, 255}},
                      PixelCase{"1to8", 1, 8, {0x80}, {1}}, PixelCase{"4to8", 4, 8, {0xA0}, {10}},
                      PixelCase{"8to8", 8, 8, {77}, {77}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first five cases are depth pairs with no converter. The last three have one, but their dst_x
// falls inside a destination byte.
TEST(BitmapConvertTest, MissingConvertersAndAlignmentRefuse) {
  struct Case {
    int from, to, dst_x;
  } cases[] = {{24, 4, 0}, {8, 4, 0}, {32, 1, 0}, {16, 4, 0},
               {4, 1, 0},  {1, 1, 3}, {1, 4, 1},  {4, 4, 1}};
  for (const Case& c : cases) {
    Packed s = MakePacked(8, 1, c.from);
    // Wide enough that 8 pixels fit even from x = 3, so clipping plays no part in the refusals.
    Packed d = MakePacked(16, 1, c.to);
    BitmapView sv, dv;
    ASSERT_TRUE(sv.Attach(s.header(), nullptr));
    ASSERT_TRUE(dv.Attach(d.header(), nullptr));
    EXPECT_EQ(dv.ConvertBlit(c.dst_x, 0, sv, nullptr), 0) << c.from << "->" << c.to;
  }
  // Nothing left after clipping: done without work, even without a converter.
  Packed s = MakePacked(2, 2, 24);
  Packed d = MakePacked(2, 2, 4);
  BitmapView sv, dv;
  ASSERT_TRUE(sv.Attach(s.header(), nullptr));
  ASSERT_TRUE(dv.Attach(d.header(), nullptr));
  EXPECT_EQ(dv.ConvertBlit(5, 5, sv, nullptr), 1);
}

TEST(BitmapConvertTest, SubByteRowsShiftIntoPlace) {
  // 4 -> 4 from an odd source x: destination bytes take the low nibble then the next high one;
  // with an odd width the last destination byte keeps its own low nibble.
  Packed s = MakePacked(6, 1, 4);
  const uint8_t src_row[] = {0x12, 0x34, 0x56};
  std::memcpy(s.pixels(), src_row, 3);
  Packed d = MakePacked(4, 1, 4);
  // A filler that differs from the source nibbles, so a preserved nibble shows up in the result.
  d.pixels()[0] = 0xEE;
  d.pixels()[1] = 0xEE;
  BitmapView sv, dv;
  ASSERT_TRUE(sv.Attach(s.header(), nullptr));
  ASSERT_TRUE(dv.Attach(d.header(), nullptr));
  // The right edge is exclusive: nibbles 2, 3 and 4 are copied, giving 0x23, then 4 beside the old
  // E.
  RECT area{1, 0, 4, 1};
  ASSERT_EQ(dv.ConvertBlit(0, 0, sv, &area), 1);
  EXPECT_EQ(d.pixels()[0], 0x23);
  EXPECT_EQ(d.pixels()[1], 0x4E);

  // 1 -> 4: a nibble per bit, high nibble first.
  Packed b = MakePacked(3, 1, 1);
  b.pixels()[0] = 0b10100000;
  Packed n = MakePacked(4, 1, 4);
  // The low nibble lies past the three source pixels and must survive: bits 1, 0, 1 give 0x10 and
  // 0x1F.
  n.pixels()[1] = 0x0F;
  BitmapView bv, nv;
  ASSERT_TRUE(bv.Attach(b.header(), nullptr));
  ASSERT_TRUE(nv.Attach(n.header(), nullptr));
  ASSERT_EQ(nv.ConvertBlit(0, 0, bv, nullptr), 1);
  EXPECT_EQ(n.pixels()[0], 0x10);
  EXPECT_EQ(n.pixels()[1], 0x1F);

  // 1 -> 1 from source x 3 to destination x 8: bits shifted; bits past the width stay.
  Packed one = MakePacked(16, 1, 1);
  one.pixels()[0] = 0b00010110;
  Packed dst = MakePacked(16, 1, 1);
  dst.pixels()[1] = 0xFF;
  BitmapView ov, dv2;
  ASSERT_TRUE(ov.Attach(one.header(), nullptr));
  ASSERT_TRUE(dv2.Attach(dst.header(), nullptr));
  // Source bits 3 to 6 are 1, 0, 1, 1. They fill the top half of destination byte 1, whose lower
  // four ones remain.
  RECT bits{3, 0, 7, 1};
  ASSERT_EQ(dv2.ConvertBlit(8, 0, ov, &bits), 1);
  EXPECT_EQ(dst.pixels()[1], 0b10111111);
}

TEST(BitmapConvertTest, RowsLandAtTheirPlaceAndAreClipped) {
  // A 3 x 2 bottom-up 24-bit picture into a top-down 32-bit view at (1, 1) of 3 x 3: one column
  // and one row are clipped away.
  Packed s = MakePacked(3, 2, 24);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      uint8_t* px = s.Row(y) + 3 * x;
      // Blue encodes the source position, so a misplaced row or column shows as a wrong value.
      px[0] = static_cast<uint8_t>(10 * y + x);
      px[1] = px[2] = 0;
    }
  }
  Packed d = MakePacked(3, -3, 32);
  BitmapView sv, dv;
  ASSERT_TRUE(sv.Attach(s.header(), nullptr));
  ASSERT_TRUE(dv.Attach(d.header(), nullptr));
  // From (1, 2) only columns 1 and 2 of the bottom row are inside, so just the first two pixels of
  // the source's top row arrive.
  ASSERT_EQ(dv.ConvertBlit(1, 2, sv, nullptr), 1);
  auto at = [&](int x, int y) { return Word(d.pixels() + 12 * y + 4 * x); };
  // The alpha byte tells a written black pixel from an untouched one, which stays 0.
  EXPECT_EQ(at(1, 2), 0xFF000000u | 0);
  EXPECT_EQ(at(2, 2), 0xFF000000u | 1);
  EXPECT_EQ(at(0, 2), 0u);
  EXPECT_EQ(at(1, 1), 0u);
}

TEST(DibImageFromViewTest, CreateFromDibKeepsRowOrderAndConverts) {
  Packed s = MakePacked(2, 2, 8, 2);
  // Index 0 is red and index 1 blue. The two pokes below make the top-left and bottom-right pixels
  // blue, so a flipped picture would be noticed.
  SetEntry(s, 0, 0, 0, 255);
  SetEntry(s, 1, 255, 0, 0);
  s.Row(0)[0] = 1;
  s.Row(1)[1] = 1;
  DibImage image(32);
  ASSERT_EQ(image.CreateFromDib(s.header(), nullptr), 1);
  EXPECT_EQ(image.HeaderHeight(), 2);
  EXPECT_EQ(image.Pixel32(0, 0), 0xFF0000FFu);
  EXPECT_EQ(image.Pixel32(1, 0), 0xFFFF0000u);
  EXPECT_EQ(image.Pixel32(1, 1), 0xFF0000FFu);

  // Into an image with an origin and a clip rectangle: both are honoured.
  DibImage target(32);
  ASSERT_EQ(target.Create(4, 4), 1);
  // The origin moves the copy one column right, while the clip counts in the image's own columns.
  // Source column 0 lands in column 1; column 1 would land in 2, which the exclusive right edge
  // cuts off.
  target.origin_x = 1;
  RECT clip{0, 0, 2, 4};
  target.SetClip(&clip);
  ASSERT_EQ(target.CopyFromDib(0, 0, s.header(), nullptr, nullptr), 1);
  EXPECT_EQ(target.Pixel32(1, 0), 0xFF0000FFu);
  EXPECT_EQ(target.Pixel32(2, 0), 0u);
  EXPECT_EQ(target.Pixel32(0, 0), 0u);

  // This copy has no rows behind it, so the pixels are passed explicitly and the bit count is the
  // only fault.
  BITMAPINFOHEADER bad = *s.header();
  bad.biBitCount = 7;
  EXPECT_EQ(target.CopyFromDib(0, 0, &bad, s.pixels(), nullptr), 0);
}

TEST(DibImageFromViewTest, PalettesCopyOnlyBetweenIndexedDepths) {
  // Only two colours are declared, so two entries are copied and entry 2 keeps its grey value.
  Packed s = MakePacked(2, 1, 4, 2);
  SetEntry(s, 1, 9, 8, 7);
  BitmapView sv;
  ASSERT_TRUE(sv.Attach(s.header(), nullptr));
  DibImage grey(8);
  ASSERT_EQ(grey.CreateFromView(sv), 1);
  EXPECT_EQ(grey.ColourTable()[1].rgbBlue, 9);
  EXPECT_EQ(grey.ColourTable()[2].rgbBlue, 2);  // the rest of the grey table stays
  DibImage colour(32);
  ASSERT_EQ(colour.Create(2, 1), 1);
  // Refused from either side: here the destination has no colour table, and below the 24-bit
  // source has none.
  EXPECT_EQ(colour.CopyPalette(sv), 0);
  Packed t = MakePacked(2, 1, 24);
  BitmapView tv;
  ASSERT_TRUE(tv.Attach(t.header(), nullptr));
  EXPECT_EQ(grey.CopyPalette(tv), 0);
}

}  // namespace
