/*
 * Builds small pictures in memory and checks how they get into display surfaces: through slots of
 * the surface table, through the row and bitmap copies, and through the palette copies. Two
 * helpers lay out the DIB and BMP bytes, and the results are read back from the raw pixels of
 * surfaces made on a fake display. The fake's settings steer the cases: its desktop depth fixes
 * the depth of the next surface, and its refusals, still-drawing count and lost screen force
 * failures. The table is global, so the fixture clears it before and after each test, and surfaces
 * that a test owns itself are released from a list.
 */
#include "dxdraw/surface_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "dxdraw/ddutl.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "resource/archive.h"
#include "resource/bmp_image.h"
#include "resource/little_endian.h"

namespace {

// A packed bitmap (header, colour table, bottom-up rows) with the given rows from the top.
std::vector<uint8_t> PackedDib(int width, int bits, const std::vector<std::vector<uint8_t>>& rows,
                               int colours = 0) {
  // DIB rows are padded to whole 32-bit units: 3 pixels of 8 bits give (24 + 31) / 32 = 1 unit, 4
  // bytes, and 2 pixels of 24 bits give (48 + 31) / 32 = 2 units, 8 bytes.
  const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  const int height = static_cast<int>(rows.size());
  // Zero filling matters: header fields not set below, the compression among them, must read as 0
  // for plain uncompressed rows, and short rows get zero padding.
  std::vector<uint8_t> v(40 + colours * 4 + stride * height, 0);
  le::PutLe32(&v[0], 40);
  le::PutLe32(&v[4], static_cast<uint32_t>(width));
  le::PutLe32(&v[8], static_cast<uint32_t>(height));
  le::PutLe16(&v[12], 1);
  le::PutLe16(&v[14], static_cast<uint16_t>(bits));
  le::PutLe32(&v[32], static_cast<uint32_t>(colours));
  for (int c = 0; c < colours; ++c) {
    // The three channels of an entry differ, so a swapped channel order shows in a test: entry 5
    // is blue 5, green 6, red 7. The casts wrap near the end, so entry 255 has green 0 and red 1.
    v[40 + 4 * c] = static_cast<uint8_t>(c);          // blue
    v[40 + 4 * c + 1] = static_cast<uint8_t>(c + 1);  // green
    v[40 + 4 * c + 2] = static_cast<uint8_t>(c + 2);  // red
  }
  for (int y = 0; y < height; ++y) {
    // A positive height in the header means that the bottom row is stored first. With two rows of
    // stride 4 and no colour table, row 0 goes to offset 44 and row 1 to offset 40.
    uint8_t* row = v.data() + 40 + colours * 4 + static_cast<size_t>(height - 1 - y) * stride;
    // A row given with fewer bytes than the stride keeps its zero padding, and one given with more
    // is cut, so it can't run into its neighbour.
    std::memcpy(row, rows[y].data(), std::min<size_t>(rows[y].size(), stride));
  }
  return v;
}

// The same as a BMP file image.
std::vector<uint8_t> BmpImage(const std::vector<uint8_t>& dib, int colours) {
  std::vector<uint8_t> v(14 + dib.size(), 0);
  std::copy(dib.begin(), dib.end(), v.begin() + 14);
  v[0] = 'B', v[1] = 'M';
  le::PutLe32(&v[2], static_cast<uint32_t>(14 + dib.size()));
  // The offset of the pixels from the start of the file. `colours` must be the count given to
  // PackedDib, or this points into the colour table or past the first row.
  le::PutLe32(&v[10], static_cast<uint32_t>(14 + 40 + colours * 4));
  return v;
}

// A view into the vector's own bytes, not a copy: the vector must outlive each use of the pointer,
// including use through a slot that holds it.
const BITMAPINFOHEADER* Header(const std::vector<uint8_t>& dib) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
}

// The fakes are members, so they are in place before SetUp runs and are taken away only after
// TearDown has released what was made on them.
class SurfaceTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowDesc desc;
    desc.class_name = "SURFACETEST";
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    device_ = platform::CreateDisplayDevice(window_, nullptr);
    ASSERT_NE(device_, nullptr);
    ASSERT_EQ(device_->SetCooperativeLevel(window_, platform::DDSCL_NORMAL), platform::DD_OK);
    ClearSurfaceTable();
    ASSERT_FALSE(dir_.path().empty());
  }
  void TearDown() override {
    // Surfaces go before the device that made them, and the device goes before its window.
    ClearSurfaceTable();
    for (platform::DisplaySurface* s : made_) s->Release();
    device_->Release();
    platform::DestroyWindow(window_);
  }
  // A surface of the given depth (the depth of the display when it is made).
  platform::DisplaySurface* Surface(int bits, int width, int height) {
    // The descriptor below names no pixel format, so the depth can only come from the desktop. The
    // setting stays after the call and also applies to surfaces that the tested code makes later.
    display_.fake().desktop.bits = bits;
    platform::SurfaceDesc d;
    d.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
    d.caps = platform::DDSCAPS_OFFSCREENPLAIN;
    d.width = width;
    d.height = height;
    platform::DisplaySurface* s = nullptr;
    // An ASSERT macro can be used only in a function returning void, so this one records the
    // failure with EXPECT.
    EXPECT_EQ(device_->CreateSurface(d, &s), platform::DD_OK);
    made_.push_back(s);
    return s;
  }
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return dir_.Join(name);
  }
  // A surface's rows may lie further apart than its width needs, so tests reach the second row by
  // this distance and not by width times pixel size.
  static int Pitch(platform::DisplaySurface* s) {
    platform::SurfaceDesc d;
    s->GetSurfaceDesc(&d);
    return d.pitch;
  }

  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedFakeDisplay display_;
  platform::ScopedMessageBoxFake boxes_;
  platform::Window* window_ = nullptr;
  platform::DisplayDevice* device_ = nullptr;
  std::vector<platform::DisplaySurface*> made_;
  platform::ScopedTempDir dir_;
};

TEST_F(SurfaceTableTest, AnEmptyTableRestoresNothing) {
  // Forgets the calls made while the fixture was set up, so that one left in the list can only
  // come from the restore.
  display_.fake().calls.clear();
  RestoreLostSurfaces();
  EXPECT_TRUE(display_.fake().calls.empty());
}

TEST_F(SurfaceTableTest, OnlyLostSurfacesOfRegisteredSlotsAreRebuiltFromTheirSources) {
  // The slots that start without a surface get theirs at this depth.
  display_.fake().desktop.bits = 32;
  // Slot 0: a BMP file; slot 1: a BMP entry of a folder archive; slot 2: a DIB in memory;
  // slot 3: no source; slot 4: a DIB whose surface is not lost.
  const std::vector<uint8_t> red = PackedDib(1, 24, {{0x00, 0x00, 0xFF}});
  // Pixel bytes run blue, green, red, so a single set byte in the middle is green.
  const std::vector<uint8_t> green = PackedDib(1, 24, {{0x00, 0xFF, 0x00}});
  const std::vector<uint8_t> blue = PackedDib(1, 24, {{0xFF, 0x00, 0x00}});
  std::string file = WriteFile("red.bmp", BmpImage(red, 0));
  WriteFile("green.bmp", BmpImage(green, 0));
  Archive* archive = OpenFolderArchive(dir_.path().c_str());
  ASSERT_NE(archive, nullptr);

  // The first field selects the source: 1 reads the named file, 2 the named entry of the archive,
  // 3 the DIB, and 4 has none.
  SurfaceTable[0] = SurfaceSlot{1, nullptr, nullptr, nullptr, file.c_str(), nullptr, device_};
  // The name is in capitals while the file was written in small letters, so this also needs the
  // archive to find entries without regard to case.
  SurfaceTable[1] = SurfaceSlot{2, nullptr, archive, nullptr, "GREEN.BMP", nullptr, device_};
  SurfaceTable[2] = SurfaceSlot{3, nullptr, nullptr, Header(blue), "blue", nullptr, device_};
  SurfaceTable[3] = SurfaceSlot{4, Surface(32, 1, 1), nullptr, nullptr, "own", nullptr, device_};
  SurfaceTable[4] = SurfaceSlot{3, nullptr, nullptr, Header(blue), "kept", nullptr, device_};
  // Left in the list, the surface would be released by TearDown as well.
  made_.pop_back();  // slot 3 holds that surface now
  const uint8_t expected[5][3] = {
      {0, 0, 0xFF}, {0, 0xFF, 0}, {0xFF, 0, 0}, {0, 0, 0}, {0xFF, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // This first round makes the surfaces. Slot 3 brought its own, and with no source there is no
    // picture to compare it with.
    ASSERT_NE(surface_restore(&SurfaceTable[i]), nullptr);
    if (i != 3) {
      EXPECT_EQ(std::memcmp(SurfaceTable[i].surface->Pixels(), expected[i], 3), 0);
    }
  }
  // Marks two surfaces with a colour of no source. After the restore the mark must be gone from
  // slot 3, which was lost, and still be in slot 4, which was not.
  SurfaceTable[3].surface->ColourFill(0x123456);
  SurfaceTable[4].surface->ColourFill(0x123456);

  // Stops before slot 4, the one that must be left alone.
  for (int i = 0; i < 4; ++i) SurfaceTable[i].surface->MarkLost();
  RestoreLostSurfaces();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SurfaceTable[i].surface->IsLost(), platform::DD_OK);
    if (i < 3) {
      EXPECT_EQ(std::memcmp(SurfaceTable[i].surface->Pixels(), expected[i], 3), 0);
    }
  }
  // No source: restored, the content is its owner's (cleared here). Not lost: untouched.
  EXPECT_EQ(SurfaceTable[3].surface->Pixels()[0], 0);
  EXPECT_EQ(SurfaceTable[4].surface->Pixels()[0], 0x56);
  // The table is emptied while the archive that slot 1 refers to is still open.
  ClearSurfaceTable();
  CloseArchive(archive);
}

TEST_F(SurfaceTableTest, ASurfaceThatCannotBeMadeIsAnError) {
  std::string missing = dir_.Join("missing.bmp");
  SurfaceSlot slot{1, nullptr, nullptr, nullptr, missing.c_str(), nullptr, device_};
  // Caught by hand and not with EXPECT_THROW, because the fields of the error are checked as well.
  // FAIL covers the case where nothing is thrown.
  try {
    surface_restore(&slot);
    FAIL() << "no error";
  } catch (const ExceptionHandle& e) {
    EXPECT_STREQ(e.source, "surface");
    // The message is compared letter for letter, with the slot's name in brackets, so rewording it
    // in the code breaks this test.
    EXPECT_EQ(std::string(e.message), "surface_restore: Don't created surface (" + missing + ")");
  }
  // A damaged PNG and a refused surface are the same error; with a surface already there the
  // unreadable file leaves it as it was.
  std::string png = WriteFile("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  slot.name = png.c_str();
  EXPECT_THROW(surface_restore(&slot), ExceptionHandle);
  const std::vector<uint8_t> dib = PackedDib(1, 24, {{1, 2, 3}});
  SurfaceSlot refused{3, nullptr, nullptr, Header(dib), "dib", nullptr, device_};
  display_.fake().refuse[platform::DisplayCall::CreateSurface] = platform::kDisplayErrorOutOfMemory;
  EXPECT_THROW(surface_restore(&refused), ExceptionHandle);
  // The refusal would otherwise also hit the surface that is made two lines below.
  display_.fake().refuse.clear();
  slot.name = missing.c_str();
  slot.surface = Surface(32, 1, 1);
  slot.surface->ColourFill(0x010203);
  // The same missing file that raised an error above is no error here, since the slot has a
  // surface: the same pointer comes back and its first byte is still the blue 0x03 of the fill.
  EXPECT_EQ(surface_restore(&slot), slot.surface);
  EXPECT_EQ(slot.surface->Pixels()[0], 0x03);
}

TEST_F(SurfaceTableTest, RowCopiesKeepTheDibsRowsAndBytes) {
  // An 8-bit DIB 3 pixels wide has rows of 4 bytes; each surface row receives 3.
  const std::vector<uint8_t> dib8 = PackedDib(3, 8, {{1, 2, 3, 0xEE}, {4, 5, 6, 0xEE}});
  platform::DisplaySurface* s8 = Surface(8, 3, 2);
  // Both the fill value and the DIB's padding value 0xEE are unlike the 0 expected in the byte
  // after the third pixel, so either one spilling over would show.
  s8->ColourFill(0x99);
  // The pixels start right behind the 40-byte header because this DIB was built without colour
  // table entries.
  ASSERT_EQ(CopyDibToSurface8(s8, Header(dib8), dib8.data() + 40), platform::DD_OK);
  const uint8_t* p = s8->Pixels();
  EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>(p + Pitch(s8), p + Pitch(s8) + 3),
            (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(p[3], 0);  // the surface's own padding, not the DIB's

  // 24 into 32: blue, green, red kept in that order, 0 as the fourth byte.
  const std::vector<uint8_t> dib24 = PackedDib(2, 24, {{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}});
  platform::DisplaySurface* s32 = Surface(32, 2, 1);
  // All bits are set first, so the 0 expected in each fourth byte must have been written by the
  // copy.
  s32->ColourFill(0xFFFFFFFFu);
  ASSERT_EQ(CopyDibToSurface32(s32, Header(dib24), dib24.data() + 40), platform::DD_OK);
  EXPECT_EQ(std::vector<uint8_t>(s32->Pixels(), s32->Pixels() + 8),
            (std::vector<uint8_t>{0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}));

  // 24 into 24, through a BMP image.
  platform::DisplaySurface* s24 = Surface(24, 2, 1);
  std::vector<uint8_t> bmp = BmpImage(dib24, 0);
  ASSERT_EQ(CopyBmpToSurface24(s24, bmp.data(), bmp.size()), platform::DD_OK);
  EXPECT_EQ(std::vector<uint8_t>(s24->Pixels(), s24->Pixels() + 6),
            (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));

  // A DIB larger than the surface is cut to it.
  const std::vector<uint8_t> big =
      PackedDib(8, 24, std::vector<std::vector<uint8_t>>(6, std::vector<uint8_t>(24, 7)));
  platform::DisplaySurface* small = Surface(32, 2, 2);
  ASSERT_EQ(CopyDibToSurface32(small, Header(big), big.data() + 40), platform::DD_OK);
  // The DIB is 8 x 6 and the surface 2 x 2. One pitch plus 4 bytes is pixel (1, 1), the last one
  // that fits.
  EXPECT_EQ(small->Pixels()[Pitch(small) + 4], 7);
}

TEST_F(SurfaceTableTest, OtherDepthPairsGoThroughADibSection) {
  // 32-bit DIB into a 16-bit (5:6:5) surface.
  const std::vector<uint8_t> dib32 = PackedDib(2, 32, {{0xFF, 0, 0, 0, 0, 0, 0xFF, 0}});
  display_.fake().desktop.bits = 16;
  // No pixel address is passed, so the colours checked below have to be found from the header
  // itself.
  platform::DisplaySurface* s = CreateSurfaceFromDib(device_, Header(dib32), nullptr, 0);
  ASSERT_NE(s, nullptr);
  made_.push_back(s);
  const uint8_t* p = s->Pixels();
  // The low byte comes first in memory. Full blue keeps its top 5 bits as 0x001F, and full red
  // becomes 0x1F shifted left by 11, which is 0xF800.
  EXPECT_EQ(p[0] | (p[1] << 8), 0x001F);  // blue
  EXPECT_EQ(p[2] | (p[3] << 8), 0xF800);  // red

  // An 8-bit BMP with a colour table into a 32-bit surface, as a texture.
  std::vector<uint8_t> dib8 = PackedDib(2, 8, {{3, 5, 0, 0}}, 16);
  std::vector<uint8_t> bmp = BmpImage(dib8, 16);
  display_.fake().desktop.bits = 32;
  // The indices 3 and 5 are looked up in the colour table, giving the bytes 3, 4, 5 and 5, 6, 7,
  // each with 0 as the fourth. The last argument gives the surface its capabilities and must come
  // back as the texture flag alone.
  platform::DisplaySurface* t = CreateSurfaceFromBmp(device_, bmp.data(), bmp.size(), 0x1000);
  ASSERT_NE(t, nullptr);
  made_.push_back(t);
  platform::SurfaceDesc d;
  t->GetSurfaceDesc(&d);
  EXPECT_EQ(d.caps, platform::DDSCAPS_TEXTURE);
  EXPECT_EQ(std::vector<uint8_t>(t->Pixels(), t->Pixels() + 8),
            (std::vector<uint8_t>{3, 4, 5, 0, 5, 6, 7, 0}));
  // A damaged image makes no surface.
  bmp[0] = 'X';
  EXPECT_EQ(CreateSurfaceFromBmp(device_, bmp.data(), bmp.size(), 0), nullptr);
  // Puts the signature right again, so that the one missing byte is the only reason left to refuse
  // the image.
  bmp[0] = 'B';
  EXPECT_EQ(CreateSurfaceFromBmp(device_, bmp.data(), bmp.size() - 1, 0), nullptr);
}

TEST_F(SurfaceTableTest, LockingRetriesWhileTheDisplayDrawsAndReportsOtherFailures) {
  const std::vector<uint8_t> dib = PackedDib(1, 24, {{1, 2, 3}});
  platform::DisplaySurface* s = Surface(32, 1, 1);
  // Three locks will be answered with "still drawing". The copy must outlast them, and the count
  // of exactly 3 shows that each answer was followed by another try.
  display_.fake().still_drawing = 3;
  EXPECT_EQ(CopyDibToSurface32(s, Header(dib), dib.data() + 40), platform::DD_OK);
  EXPECT_EQ(display_.fake().still_drawing_answers, 3);
  EXPECT_EQ(s->Pixels()[2], 3);

  // Lost in full screen while the screen is away: the restore fails and the lock's error is
  // the result; the surface keeps what it had.
  ASSERT_EQ(
      device_->SetCooperativeLevel(window_, platform::DDSCL_EXCLUSIVE | platform::DDSCL_FULLSCREEN),
      platform::DD_OK);
  display_.fake().screen_lost = true;
  EXPECT_EQ(CopyDibToSurface32(s, Header(dib), dib.data() + 40), platform::DDERR_SURFACELOST);
  display_.fake().screen_lost = false;
  // Once the screen is back, the copy restores the surface first.
  const std::vector<uint8_t> dib2 = PackedDib(1, 24, {{9, 9, 9}});
  EXPECT_EQ(CopyDibToSurface32(s, Header(dib2), dib2.data() + 40), platform::DD_OK);
  // The surface held 1 here from the first copy, so a 9 proves that the new picture was written
  // after the restore.
  EXPECT_EQ(s->Pixels()[0], 9);
}

TEST_F(SurfaceTableTest, BitmapCopiesNeedASurfaceAndABitmap) {
  DibSection section;
  EXPECT_EQ(CopyBitmapToSurface(nullptr, &section, 0, 0, 0, 0), platform::kDisplayErrorGeneric);
  platform::DisplaySurface* s = Surface(32, 2, 2);
  // Emptied after the surface is made: the copy without a bitmap must fail before it makes any
  // call to the display.
  display_.fake().calls.clear();
  EXPECT_EQ(CopyBitmapToSurface(s, nullptr, 0, 0, 0, 0), platform::kDisplayErrorGeneric);
  EXPECT_TRUE(display_.fake().calls.empty());

  // A part of the bitmap from (1, 0), 1 x 2.
  std::vector<uint8_t> dib = PackedDib(2, 24, {{1, 1, 1, 2, 2, 2}, {3, 3, 3, 4, 4, 4}});
  std::vector<uint8_t> bmp = BmpImage(dib, 0);
  std::unique_ptr<DibSection> bitmap = CreateBitmapFromBmp(bmp.data(), bmp.size(), 1);
  ASSERT_NE(bitmap, nullptr);
  s->ColourFill(0);
  // Column 1 of both rows is copied to the surface's left column, so 2 lands in the top row and 4
  // in the next. The second surface column keeps the 0 of the fill.
  EXPECT_EQ(CopyBitmapToSurface(s, bitmap.get(), 1, 0, 1, 2), platform::DD_OK);
  EXPECT_EQ(s->Pixels()[0], 2);
  EXPECT_EQ(s->Pixels()[Pitch(s)], 4);
  EXPECT_EQ(s->Pixels()[4], 0);  // outside the copied part
}

TEST_F(SurfaceTableTest, PaletteCopiesSetTheSystemEntriesFlags) {
  std::vector<uint8_t> dib = PackedDib(1, 8, {{0}}, 256);
  std::vector<uint8_t> bmp = BmpImage(dib, 256);
  PALETTEENTRY palette[256];
  // The starting flags 0x11 are neither of the two values expected later, so the copy must set the
  // flags of all 256 entries, even of those whose colours it leaves.
  for (auto& e : palette) e = PALETTEENTRY{0xAA, 0xBB, 0xCC, 0x11};
  // Start 10 and count 236 cover entries 10 to 245, which leaves ten at each end. Entry 10
  // receives blue 10, green 11 and red 12.
  CopyBmpPalette(bmp.data(), bmp.size(), palette, 10, 236);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    const bool copied = i >= 10 && i < 246;
    EXPECT_EQ(palette[i].peRed, copied ? static_cast<uint8_t>(i + 2) : 0xAA);
    EXPECT_EQ(palette[i].peGreen, copied ? static_cast<uint8_t>(i + 1) : 0xBB);
    EXPECT_EQ(palette[i].peBlue, copied ? static_cast<uint8_t>(i) : 0xCC);
    EXPECT_EQ(palette[i].peFlags, copied ? 0 : 0x40);
  }
  // Entries past the picture's colour table (16 here) or the palette's 256 are not read.
  std::vector<uint8_t> small = PackedDib(1, 8, {{0}}, 16);
  for (auto& e : palette) e = PALETTEENTRY{0xAA, 0xBB, 0xCC, 0x11};
  // A count of 300 is cut twice: colours stop after entry 15, whose red is 15 + 2 = 17, and the
  // flags stop at entry 255.
  CopyDibPalette(Header(small), palette, 0, 300);
  EXPECT_EQ(palette[15].peRed, 17);
  EXPECT_EQ(palette[16].peRed, 0xAA);
  EXPECT_EQ(palette[255].peFlags, 0x40);
}

}  // namespace
