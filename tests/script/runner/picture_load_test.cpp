// Pictures by name: the GDT blob and its checks, the lookup order gdt > tif > png, the
// missing-picture error, the 32-bit surface loader for PNG and BMP files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "graphics/dib/dib_image.h"
#include "platform/global_memory.h"
#include "platform/message_box.h"
#include "script/lang/variables.h"
#include "script/runner/picture.h"
#include "script/runner/picture_test_util.h"

namespace {

using picture_test::PictureFolder;
using picture_test::SolidBitmap32;
using picture_test::SolidGdt;

struct Thrown {
  bool thrown = false;
  std::string source, message;
  int line = 0;
};

// Runs the callable and turns an ExceptionHandle into plain values. Another exception type is not
// caught here and fails the test through the framework. Callers delete the loaded image inside the
// lambda, so a load that unexpectedly succeeds does not leak.
template <typename F>
Thrown Catch(F f) {
  Thrown t;
  try {
    f();
  } catch (const ExceptionHandle& e) {
    t.thrown = true;
    t.source = e.source;
    t.message = e.message;
    t.line = e.line;
  }
  return t;
}

// --- the GDT blob ---------------------------------------------------------------------------

TEST(GdtBlob, MadeBlobHasTheHeaderFieldsAndTheBitmapAtOffset30) {
  // A 2 by 1 bitmap at 32 bits takes 40 header bytes plus 8 pixel bytes, so the blob is 30 + 48 =
  // 78 bytes.
  const std::vector<uint8_t> bitmap = SolidBitmap32(2, 1, 0xFF112233u);
  const std::vector<uint8_t> blob = picture_test::SolidGdt("BG01", 2, 1, 0xFF112233u);
  ASSERT_EQ(blob.size(), 30 + bitmap.size());
  EXPECT_EQ(blob[0], 1);
  EXPECT_EQ(blob[2], 2);
  EXPECT_EQ(blob[4], 3);
  EXPECT_EQ(blob[6], 4);
  // Byte 8 holds the name length and the name starts at byte 9. The longest name, 21 bytes,
  // therefore ends exactly where the bitmap begins: 9 + 21 = 30.
  EXPECT_EQ(blob[8], 4);
  EXPECT_EQ(std::string(blob.begin() + 9, blob.begin() + 13), "BG01");
  EXPECT_EQ(std::memcmp(blob.data() + 30, bitmap.data(), bitmap.size()), 0);
  EXPECT_EQ(CheckGdtBlob(blob.data(), blob.size()), 1);

  // A name longer than the field is cut to 21 bytes.
  const std::vector<uint8_t> cut =
      MakeGdtBlob("ABCDEFGHIJKLMNOPQRSTUVWXYZ", bitmap.data(), bitmap.size());
  EXPECT_EQ(cut[8], 21);
  EXPECT_EQ(CheckGdtBlob(cut.data(), cut.size()), 1);
}

// Every header field is checked against the blob before anything is drawn from it.
TEST(GdtBlob, DamagedBlobsAreRefused) {
  // One kind of damage: a byte overwritten, bytes cut off the end, or neither field used. Offsets
  // count from the start of the blob, so bitmap header fields lie 30 further on: the width at 34,
  // the bit count at 44, the compression at 46 and the colour count at 62.
  struct Case {
    const char* what;
    size_t offset;  // byte to change (SIZE_MAX: none)
    uint8_t value;
    size_t cut;  // bytes taken off the end
  };
  const Case cases[] = {
      {"name length 22", 8, 22, 0},
      {"name length 255", 8, 255, 0},
      {"last row short by a byte", SIZE_MAX, 0, 1},
      {"rows missing", SIZE_MAX, 0, 8},
      {"bitmap header cut", SIZE_MAX, 0, 8 + 20},
      {"header only, no bitmap", SIZE_MAX, 0, 8 + 40},
      {"shorter than the GDT header", SIZE_MAX, 0, 8 + 40 + 5},
      {"header size below 40", 30, 12, 0},
      {"header size beyond the blob", 33, 0x7F, 0},
      {"width 0", 34, 0, 0},
      {"height 0", 38, 0, 0},
      {"bit count 7", 44, 7, 0},
      {"colour table past the end", 63, 1, 0},  // 256 colours
      {"compressed", 46, 1, 0},
      {"width huge", 37, 0x7F, 0},
  };
  // Each case starts from a fresh 78-byte blob: 30 of GDT header, 40 of bitmap header and 8 of
  // pixels. Cutting 8 + 20 leaves 50 bytes, half a bitmap header; cutting 8 + 40 + 5 leaves 25,
  // less than the GDT header itself.
  for (const Case& c : cases) {
    std::vector<uint8_t> blob = SolidGdt("X", 2, 1, 0xFF000000u);
    // The byte is changed before the cut, while the offset still lies inside the full blob.
    if (c.offset != SIZE_MAX) blob[c.offset] = c.value;
    blob.resize(blob.size() - c.cut);
    EXPECT_EQ(CheckGdtBlob(blob.data(), blob.size()), 0) << c.what;
  }
  // An 8-bit bitmap whose colour table claims more entries than the blob holds.
  std::vector<uint8_t> bitmap = picture_test::SolidBitmap8(4, 1, 0xFF0000u);
  // The 4 by 1 bitmap holds 40 header bytes, two table entries of 4 bytes and one row of 4, which
  // makes 52. The unchanged blob must pass first, so that the refusal below can come from nothing
  // but the colour count.
  std::vector<uint8_t> blob = MakeGdtBlob("P", bitmap.data(), bitmap.size());
  EXPECT_EQ(CheckGdtBlob(blob.data(), blob.size()), 1);
  blob[30 + 32] = 200;  // 200 colours: 800 bytes of table that are not there
  EXPECT_EQ(CheckGdtBlob(blob.data(), blob.size()), 0);
  EXPECT_EQ(CheckGdtBlob(nullptr, 100), 0);
}

// --- LoadPicture --------------------------------------------------------------------------------

TEST(LoadPicture, GdtBeforeTifBeforePng) {
  PictureFolder folder;
  // Each format has its own colour, blue for GDT, green for TIFF and red for PNG, so one pixel
  // tells which file was loaded. The widths 4, 3 and 5 tell the three base names apart in the same
  // way.
  folder.Write("BG01.gdt", SolidGdt("BG01", 4, 2, 0xFF0000FFu));
  folder.Write("BG01.tif", picture_test::SolidTiff(4, 2, 0x00FF00u));
  folder.Write("BG01.png", picture_test::SolidPng(4, 2, 0xFF0000u));
  folder.Write("BG02.tif", picture_test::SolidTiff(3, 2, 0x00FF00u));
  folder.Write("BG02.png", picture_test::SolidPng(3, 2, 0xFF0000u));
  folder.Write("BG03.png", picture_test::SolidPng(5, 3, 0xFF0000u));

  struct Case {
    const char* base;
    uint32_t colour;
    int width;
    std::vector<std::string> asked;
  };
  // The last field lists the expected archive lookups in order; a trailing "?" marks a name that
  // was not found. The name that is found appears twice, and no later extension is tried after it.
  // The lower-case "bg03" must still find the upper-case file.
  const Case cases[] = {
      {"BG01", 0xFF0000FFu, 4, {"BG01.gdt", "BG01.gdt"}},
      {"BG02", 0xFF00FF00u, 3, {"BG02.gdt?", "BG02.tif", "BG02.tif"}},
      {"bg03", 0xFFFF0000u, 5, {"bg03.gdt?", "bg03.tif?", "bg03.png", "bg03.png"}},
  };
  for (const Case& c : cases) {
    // The archive keeps appending to this list, so it is emptied before each load to compare one
    // case alone.
    folder.archive()->selected.clear();
    std::unique_ptr<DibImage> image(LoadPicture(folder.archive(), c.base, 0));
    ASSERT_NE(image, nullptr) << c.base;
    EXPECT_EQ(image->Depth(), 32);
    EXPECT_EQ(image->Width(), c.width) << c.base;
    EXPECT_EQ(image->Pixel32(0, 0), c.colour) << c.base;
    EXPECT_EQ(image->Pixel32(c.width - 1, 1), c.colour) << c.base;
    EXPECT_EQ(folder.archive()->selected, c.asked) << c.base;
  }
}

// The list of seen names is a global that outlives the test, so it is cleared before use and again
// at the end. Both pictures load, but only the one with a last argument of 1 may be listed.
TEST(LoadPicture, RememberAddsTheNameToTheSeenImages) {
  PictureFolder folder;
  folder.Write("EV01.png", picture_test::SolidPng(1, 1, 0));
  folder.Write("EV02.png", picture_test::SolidPng(1, 1, 0));
  SeenImageNames.Clear();
  delete LoadPicture(folder.archive(), "EV01", 1);
  delete LoadPicture(folder.archive(), "EV02", 0);
  EXPECT_EQ(SeenImageNames.Contains("EV01"), 1);
  EXPECT_EQ(SeenImageNames.Contains("EV02"), 0);
  SeenImageNames.Clear();
}

TEST(LoadPicture, MissingOrDamagedPicturesThrowTheScriptError) {
  // Both fakes must stand before the first load: one collects the message boxes, the other counts
  // global memory blocks so that leaks on the failing paths show up below.
  platform::ScopedMessageBoxFake boxes;  // the libpng error box
  platform::ScopedGlobalMemoryFake memory;
  PictureFolder folder;
  std::vector<uint8_t> gdt = SolidGdt("BAD", 4, 4, 0xFF000000u);
  // The 4 by 4 picture has 64 pixel bytes; taking 4 off removes exactly the last pixel, while all
  // header fields stay valid.
  gdt.resize(gdt.size() - 4);
  folder.Write("BAD.gdt", gdt);
  std::vector<uint8_t> tif = picture_test::SolidTiff(4, 4, 0);
  tif.resize(16);
  folder.Write("BADT.tif", tif);
  std::vector<uint8_t> png = picture_test::SolidPng(4, 4, 0);
  png.resize(png.size() / 2);
  folder.Write("BADP.png", png);

  struct Case {
    const char* base;
    int line;
    const char* message;
  };
  // The reported line tells the two failures apart. With no file under any extension it is 458 and
  // the message has the bare base name; with a file that is found but cannot be decoded it is 439
  // and the message includes the extension. A damaged file does not fall through to the next
  // format.
  const Case cases[] = {
      {"NONE", 458, "Script Error: file not found 'NONE'."},
      {"BAD", 439, "Script Error: file not found 'BAD.gdt'."},
      {"BADT", 439, "Script Error: file not found 'BADT.tif'."},
      {"BADP", 439, "Script Error: file not found 'BADP.png'."},
      {"", 458, "Script Error: file not found ''."},
  };
  for (const Case& c : cases) {
    Thrown t = Catch([&] { delete LoadPicture(folder.archive(), c.base, 1); });
    ASSERT_TRUE(t.thrown) << c.base;
    EXPECT_EQ(t.source, "script\\scr_gui") << c.base;
    EXPECT_EQ(t.line, c.line) << c.base;
    EXPECT_EQ(t.message, c.message) << c.base;
  }
  // Counted over all five cases: the damaged GDT and TIFF and the two missing names must fail
  // without a box.
  EXPECT_EQ(boxes.fake().requests().size(), 1u);  // the truncated PNG
  EXPECT_EQ(memory.fake().LiveBlocks(), 0u);
  EXPECT_EQ(memory.fake().LockedCount(), 0);
}

TEST(LoadPicture, NameTooLongForAFileNameIsRefused) {
  PictureFolder folder;
  const std::string name(300, 'A');
  Thrown t = Catch([&] { delete LoadPicture(folder.archive(), name.c_str(), 0); });
  ASSERT_TRUE(t.thrown);
  EXPECT_EQ(t.line, 458);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The whole message is not compared, because 300 letters cannot fit in the length allowed
  // below.
  EXPECT_EQ(t.message.rfind("Script Error: file not found 'AAAA", 0), 0u);
  EXPECT_LT(t.message.size(), 256u);
  // No lookup was recorded, so the name was refused before the archive was asked for it.
  EXPECT_TRUE(folder.archive()->selected.empty());
}

TEST(LoadPicture, TiffBlockIsUnlockedAndFreed) {
  platform::ScopedGlobalMemoryFake memory;
  PictureFolder folder;
  folder.Write("T.tif", picture_test::SolidTiff(3, 3, 0x102030u));
  std::unique_ptr<DibImage> image(LoadPicture(folder.archive(), "T", 0));
  // The image is still alive during the memory checks, so its pixels must not depend on the block
  // the file was read into.
  EXPECT_EQ(image->Pixel32(2, 2), 0xFF102030u);
  EXPECT_GE(memory.fake().Allocations(), 1);  // the picture (and the decoder's strip buffer)
  EXPECT_EQ(memory.fake().LiveBlocks(), 0u);
  EXPECT_EQ(memory.fake().LockedCount(), 0);
}

// --- LoadSurfaceArchive_Kt ---------------------------------------------------------------------

TEST(LoadSurfaceArchive, PngAndBmpFilesInEitherDepth) {
  PictureFolder folder;
  // The mixed-case extension checks that the file type is recognised whatever its case.
  folder.Write("a.PnG", picture_test::SolidPng(3, 2, 0x405060u));
  folder.Write("b.bmp", picture_test::BmpFile(SolidBitmap32(3, 2, 0xFF708090u)));
  // A width of 5 is not a multiple of 4, so each row is padded to 8 bytes and a loader that
  // ignores the padding would misread the second row.
  folder.Write("c.bmp", picture_test::BmpFile(picture_test::SolidBitmap8(5, 2, 0x00FF80u)));

  std::unique_ptr<DibImage> a(LoadSurfaceArchive_Kt(folder.archive(), "a.PnG", 32));
  EXPECT_EQ(a->Pixel32(2, 1), 0xFF405060u);
  std::unique_ptr<DibImage> b(LoadSurfaceArchive_Kt(folder.archive(), "b.bmp", 32));
  EXPECT_EQ(b->Pixel32(0, 0), 0xFF708090u);
  std::unique_ptr<DibImage> c(LoadSurfaceArchive_Kt(folder.archive(), "c.bmp", 8));
  EXPECT_EQ(c->Depth(), 8);
  EXPECT_EQ(c->Width(), 5);
  // Every pixel of this bitmap is index 1, and entry 1 of the table holds the colour, whose green
  // byte is 0xFF.
  EXPECT_EQ(c->Pixel8(4, 1), 1);
  EXPECT_EQ(c->ColourTable()[1].rgbGreen, 0xFF);
}

TEST(LoadSurfaceArchive, MissingEmptyAndDamagedFiles) {
  PictureFolder folder;
  // A file with no bytes must give the same message as one that does not exist, while a damaged
  // file gives the script error.
  folder.Write("empty.bmp", {});
  std::vector<uint8_t> bmp = picture_test::BmpFile(SolidBitmap32(3, 2, 0));
  bmp.resize(bmp.size() - 1);
  folder.Write("short.bmp", bmp);
  // An 8-bit image whose colour table would reach past the end of the file.
  std::vector<uint8_t> palette = picture_test::BmpFile(picture_test::SolidBitmap8(4, 1, 0));
  // The colour count sits at byte 32 of the bitmap header, after the 14-byte file header. Low byte
  // 0 and next byte 1 make 256, while the whole file is only 14 + 48 + 4 = 66 bytes long.
  palette[14 + 32] = 0;
  palette[14 + 33] = 1;  // 256 colours, 1024 bytes of table that are not there
  folder.Write("palette.bmp", palette);
  const Thrown missing =
      Catch([&] { delete LoadSurfaceArchive_Kt(folder.archive(), "none.png", 32); });
  EXPECT_EQ(missing.message, "File not found 'none.png'.");
  const Thrown empty =
      Catch([&] { delete LoadSurfaceArchive_Kt(folder.archive(), "empty.bmp", 32); });
  EXPECT_EQ(empty.message, "File not found 'empty.bmp'.");
  const Thrown damaged =
      Catch([&] { delete LoadSurfaceArchive_Kt(folder.archive(), "short.bmp", 32); });
  EXPECT_EQ(damaged.message, "Script Error: file not found 'short.bmp'.");
  const Thrown table =
      Catch([&] { delete LoadSurfaceArchive_Kt(folder.archive(), "palette.bmp", 32); });
  EXPECT_EQ(table.message, "Script Error: file not found 'palette.bmp'.");
}

}  // namespace
