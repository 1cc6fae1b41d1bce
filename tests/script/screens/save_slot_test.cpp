/*
 * Exercises the save slot functions against real files in a temporary folder: writing and reading
 * back a slot, its header, thumbnail and comment, deleting it, and the quick-save ring of slots 91
 * to 99. A test sets the global game state, saves, then checks raw file bytes or changes them,
 * puts other values into the globals and loads, so that whatever a load did or did not touch
 * shows. Message boxes go to a fake whose request list tells whether the player was told. The
 * later fixtures build on the first one and add a picture archive, and then a compiled story,
 * because thumbnails and the check of a slot depend on them.
 */
#include "script/screens/save_slot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "packed_bitmap.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "save_fixture.h"

namespace {

using save_test::SaveDataTest;
using save_test::U16;
using save_test::U32;

// A source pixel that tells where it came from: B and G the column, R and A the row.
uint32_t PatternPixel(int x, int y) {
  // The alpha byte is the row's high part plus one, so a pattern pixel is nonzero even at (0, 0)
  // and can't be mistaken for a zero-filled area. For example (794, 594) gives B 0x1A, G 3, R
  // 0x52, A 3.
  return static_cast<uint32_t>((y >> 8) + 1) << 24 | static_cast<uint32_t>(y & 0xFF) << 16 |
         static_cast<uint32_t>(x >> 8) << 8 | static_cast<uint32_t>(x & 0xFF);
}

// Gives the caller a 32-bit image filled with the pattern. The caller owns it, so a global that is
// pointed at it holds only a borrowed pointer.
std::unique_ptr<DibImage> PatternImage(int width, int height) {
  auto image = std::make_unique<DibImage>(32);
  EXPECT_EQ(image->Create(width, height), 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image->Pixel32(x, y) = PatternPixel(x, y);
  return image;
}

// The source column or row of a thumbnail pixel: the 32.32 step of the nearest stretch.
int SourceOf(int t, int source_size, int thumb_size) {
  // The division is truncated before the multiplication, and that order matters. Column 7 of 140
  // from 800 would be exactly 40 in real numbers, but the step is a little below 800/140, so the
  // product falls just short and the result is 39. Computing t * source_size / thumb_size instead
  // would give 40 and disagree with the stored thumbnail.
  const uint64_t step = (static_cast<uint64_t>(source_size) << 32) / thumb_size;
  return static_cast<int>((step * static_cast<uint64_t>(t)) >> 32);
}

// Takes the row as it lies in the file, where row 0 is the thumbnail's bottom one. The 40 skips
// the bitmap header and 560 is one row of 140 pixels at 4 bytes.
uint32_t FilePixel(const std::string& file, int x, int file_row) {
  return U32(file, kSlotThumbnailOffset + 40 + static_cast<size_t>(file_row) * 560 + x * 4);
}

// Adds an 800 by 600 pattern as the screen picture, so each thumbnail pixel can be traced back to
// the source pixel it was taken from.
class SaveSlotTest : public SaveDataTest {
 protected:
  void SetUp() override {
    SaveDataTest::SetUp();
    // PictureImage is a plain pointer into picture_, which therefore has to stay alive for as long
    // as a save may read the picture.
    picture_ = PatternImage(800, 600);
    PictureImage = picture_.get();
  }
  // A slot with a known state: page 12, three records, two page-start variables.
  void SetState() {
    // The order counts here: the snapshot fixes COUNT at -2 as the page's starting value, and the
    // change to 99 comes after it. A slot holding 99 would mean that the live variables were saved
    // instead of the page-start ones.
    CurrentPage = 12;
    SetSceneRecord(&BackgroundRecord, 0, "");
    SetSceneRecord(&LeftCharacterRecord, 1, "A0102");
    SetSceneRecord(&BgmRecord, 1, "BGM07");
    SetSceneRecord(&Se2Record, 2, "SE_RAIN");
    ScriptVariables.SetNumber("FLAG_A", 1);
    ScriptVariables.SetNumber("COUNT", -2);
    SnapshotVariables();
    ScriptVariables.SetNumber("COUNT", 99);  // after the page began: not saved
  }
  // The page number each quick-save slot holds, 0 for a missing one.
  std::vector<int> RingPages() const {
    // Reads the page straight from the files, so the ring is checked without relying on the
    // loading code. The page is the 4 bytes at 56, hence the minimum of 60 bytes; a shorter or
    // absent file counts as 0. Tests using this number their pages from 1 to keep 0 free for that
    // meaning.
    std::vector<int> pages;
    for (int n = 91; n <= 99; ++n) {
      const std::string f = Read(SlotPath(n));
      pages.push_back(f.size() >= 60 ? static_cast<int>(U32(f, 56)) : 0);
    }
    return pages;
  }
  std::unique_ptr<DibImage> picture_;
};

// Pins down the slot's layout byte by byte: a zero word, the comment at 4, the time at 40, the
// page at 56, the thumbnail area at 60, then the records, the log and the variables. A change that
// fails here also makes slots already on disk read differently, even if writing and reading still
// agree with each other.
TEST_F(SaveSlotTest, GoldenBytesOfASlot) {
  SetState();
  const std::string comment = std::string(platform::Sjis("テスト")) + " 1";
  ASSERT_EQ(WriteSlot("save/save01.dat", comment.c_str()), 1);
  const std::string f = Read("save/save01.dat");
  // Five records of 32 bytes (a state byte, then a NUL-padded name), one zero byte for an empty
  // log, then the variables as name, NUL and 4-byte little-endian value, closed by an empty name.
  // FE FF FF FF is the -2 from the snapshot. The state bytes are literals of their own because a
  // hex escape takes in all hex digits that follow: the A, 0, 1, 0 and 2 of "A0102" would join the
  // \x01. Lengths are given because the strings contain NULs.
  const std::string tail = std::string(32, '\0') +
                           std::string(
                               "\x01"
                               "A0102",
                               6) +
                           std::string(26, '\0') +
                           std::string(
                               "\x01"
                               "BGM07",
                               6) +
                           std::string(26, '\0') + std::string(32, '\0') +
                           std::string(
                               "\x02"
                               "SE_RAIN",
                               8) +
                           std::string(24, '\0') + std::string(1, '\0') +
                           std::string("FLAG_A\0\x01\0\0\0COUNT\0\xFE\xFF\xFF\xFF\0", 22);
  ASSERT_EQ(f.size(), kSlotRecordsOffset + tail.size());

  EXPECT_EQ(U32(f, 0), 0u);
  std::string comment_field(36, '\0');
  comment_field.replace(0, comment.size(), comment);
  EXPECT_EQ(f.substr(4, 36), comment_field);
  // The fields follow SYSTEMTIME: year, month, day of the week, day, hour, minute, second,
  // millisecond. The 2 is thus Tuesday and 17 the day of the month.
  const uint16_t time[8] = {2026, 3, 2, 17, 9, 41, 5, 123};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(U16(f, 40 + 2 * i), time[i]) << "time field " << i;
  EXPECT_EQ(U32(f, 56), 12u);

  // The bitmap header: 40, 140, 105, 1 plane, 32 bits, every other field zero.
  EXPECT_EQ(U32(f, 60), 40u);
  EXPECT_EQ(U32(f, 64), 140u);
  EXPECT_EQ(U32(f, 68), 105u);
  EXPECT_EQ(U16(f, 72), 1u);
  EXPECT_EQ(U16(f, 74), 32u);
  EXPECT_EQ(f.substr(76, 24), std::string(24, '\0'));
  // The rows, bottom-up: the file's first row is the thumbnail's bottom row.
  for (int r = 0; r < kThumbnailHeight; ++r) {
    // File row r holds thumbnail row 104 - r: r = 0 is row 104, taken from source row 594, and r =
    // 104 is row 0, taken from source row 0.
    const int sy = SourceOf(kThumbnailHeight - 1 - r, 600, kThumbnailHeight);
    for (int x = 0; x < kThumbnailWidth; ++x)
      ASSERT_EQ(FilePixel(f, x, r), PatternPixel(SourceOf(x, 800, kThumbnailWidth), sy))
          << "row " << r << " column " << x;
  }
  EXPECT_EQ(FilePixel(f, 7, 104) & 0xFFFF, 39u);        // column 7 from source column 39
  EXPECT_EQ(FilePixel(f, 0, 104), PatternPixel(0, 0));  // the top-left pixel comes last
  // The bottom-right pixel stands at the end of the file's first row: 139 * 800 / 140 is 794.3 and
  // 104 * 600 / 105 is 594.3, both cut down.
  EXPECT_EQ(FilePixel(f, 139, 0), PatternPixel(794, 594));
  EXPECT_EQ(f.substr(kSlotThumbnailOffset + kThumbnailBitmapSize,
                     kSlotThumbnailAreaSize - kThumbnailBitmapSize),
            std::string(kSlotThumbnailAreaSize - kThumbnailBitmapSize, '\0'));

  EXPECT_EQ(f.substr(kSlotRecordsOffset), tail);
}

// Every value is replaced between the save and the load, since a load that did nothing would
// otherwise pass.
TEST_F(SaveSlotTest, WriteAndReadRoundTrip) {
  SetState();
  ASSERT_EQ(SaveToSlot(4, "round trip"), 1);

  // Another state in between.
  ClearSceneRecords();
  SetSceneRecord(&BackgroundRecord, 2, "ZZZ0000");
  ScriptVariables.Clear();
  ScriptVariables.SetNumber("OTHER", 5);
  SnapshotVariables();
  Backlog.push_back(BacklogEntry{"old text", "V001"});
  StartPage = 77;

  ASSERT_EQ(ReadSlot(4), 1);
  EXPECT_EQ(StartPage, 12);
  EXPECT_EQ(BackgroundRecord.state, 0);
  EXPECT_EQ(LeftCharacterRecord.state, 1);
  EXPECT_STREQ(LeftCharacterRecord.name, "A0102");
  EXPECT_STREQ(BgmRecord.name, "BGM07");
  EXPECT_EQ(Se1Record.state, 0);
  EXPECT_EQ(Se2Record.state, 2);
  EXPECT_STREQ(Se2Record.name, "SE_RAIN");
  EXPECT_TRUE(Backlog.empty());  // a slot keeps no message log
  // The load replaces the whole set of variables instead of merging into it: OTHER, set after the
  // save, has to be gone. The page-start set is refilled as well, so a save made right after a
  // load would store the same values.
  EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "OTHER"), nullptr);
  ASSERT_NE(ScriptVariables.Find(kScriptVarNumber, "COUNT"), nullptr);
  EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "COUNT")->value, -2);
  EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "FLAG_A")->value, 1);
  ASSERT_NE(PageStartVariables.Find(kScriptVarNumber, "COUNT"), nullptr);
  EXPECT_EQ(PageStartVariables.Find(kScriptVarNumber, "COUNT")->value, -2);
  EXPECT_EQ(PageStartVariables.First()->name, "FLAG_A");  // list order kept
  EXPECT_TRUE(boxes_.fake().requests().empty());
}

// Page 0 is stored as -1, and the load passes that on as the start page. A stored 0 is turned into
// -1 on loading, so both forms start at the same place.
TEST_F(SaveSlotTest, ASaveOnTheFirstPageLoadsAtTheStoryStart) {
  CurrentPage = 0;
  ASSERT_EQ(SaveToSlot(2, ""), 1);
  EXPECT_EQ(static_cast<int32_t>(U32(Read("save/save02.dat"), 56)), -1);
  StartPage = 5;
  ASSERT_EQ(ReadSlot(2), 1);
  EXPECT_EQ(StartPage, -1);

  // A slot that holds page 0 itself (an older save) starts there too.
  std::string f = Read("save/save02.dat");
  f.replace(56, 4, std::string(4, '\0'));
  ASSERT_TRUE(Write("save/save02.dat", f));
  StartPage = 5;
  ASSERT_EQ(ReadSlot(2), 1);
  EXPECT_EQ(StartPage, -1);
}

TEST_F(SaveSlotTest, ReadSlotRefillsTheLogAndCutsLongStrings) {
  SetState();
  ASSERT_EQ(SaveToSlot(3, ""), 1);
  std::string f = Read("save/save03.dat");
  // This replaces the log's single closing zero with two strings and a new closing zero, which
  // moves the variables along. The 200-byte string comes back as 127 bytes, but the reader has to
  // step over all 200: COUNT still being -2 below shows that the variables were found at their
  // right place.
  std::string log = std::string("first\0", 6) + std::string(200, 'x') + '\0' + '\0';
  f.replace(kSlotLogOffset, 1, log);
  ASSERT_TRUE(Write("save/save03.dat", f));
  ASSERT_EQ(ReadSlot(3), 1);
  ASSERT_EQ(Backlog.size(), 2u);
  EXPECT_EQ(Backlog[0].text, "first");
  EXPECT_EQ(Backlog[0].voice, "");
  EXPECT_EQ(Backlog[1].text, std::string(127, 'x'));
  EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "COUNT")->value, -2);
}

TEST_F(SaveSlotTest, TruncatedSlotsAreRefusedCleanly) {
  SetState();
  ASSERT_EQ(SaveToSlot(6, "cut"), 1);
  const std::string full = Read("save/save06.dat");
  // The variables start right after the one zero byte of the empty log. FLAG_A with its NUL takes
  // 7 bytes and its value 4, which gives the cuts at +7 and +11. The last cut drops only the
  // closing zero: even with every variable complete, a list without its end is refused.
  const size_t vars = kSlotLogOffset + 1;
  const size_t cuts[] = {0,
                         3,
                         kSlotHeaderSize - 1,
                         kSlotHeaderSize,
                         kSlotPageOffset + 2,
                         kSlotThumbnailOffset + 20,
                         kSlotRecordsOffset - 1,
                         kSlotRecordsOffset,
                         kSlotRecordsOffset + 40,
                         kSlotLogOffset - 1,
                         kSlotLogOffset,
                         vars,
                         vars + 3,   // inside the first name
                         vars + 7,   // after the first name, before its value
                         vars + 9,   // inside the first value
                         vars + 11,  // after the first value
                         full.size() - 1};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(Write("save/save06.dat", full.substr(0, cut)));
    boxes_.fake().Clear();
    // The state is set up afresh for each cut, so that a partial load from one round can't hide
    // behind what an earlier round left.
    ResetGlobals();
    SetSceneRecord(&BgmRecord, 1, "KEEP");
    ScriptVariables.SetNumber("KEEP", 3);
    StartPage = 42;
    EXPECT_EQ(ReadSlot(6), 0);
    // Nothing changed, and the player was told.
    EXPECT_EQ(StartPage, 42);
    EXPECT_STREQ(BgmRecord.name, "KEEP");
    EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "KEEP")->value, 3);
    ASSERT_EQ(boxes_.fake().requests().size(), 1u);
    EXPECT_EQ(boxes_.fake().requests()[0].text,
              std::string(platform::Sjis("セーブデータ 06 が壊れています。")));
    // The dialog's readers cope as well.
    uint8_t header[kSlotHeaderSize];
    // The readers for the dialog need only their own part of the file. A slot cut among its
    // variables is refused by ReadSlot, yet still gives its header and thumbnail for the list.
    EXPECT_EQ(ReadSlotHeader(6, header), cut >= kSlotHeaderSize ? 1 : 0);
    std::vector<uint8_t> area(kSlotThumbnailAreaSize);
    EXPECT_EQ(ReadSlotThumbnail(6, area.data()),
              cut >= kSlotThumbnailOffset + kThumbnailBitmapSize ? 1 : 0);
  }
  // Bytes after the closing zero are ignored.
  ASSERT_TRUE(Write("save/save06.dat", full + "junk"));
  EXPECT_EQ(ReadSlot(6), 1);
}

// A slot brings at most as many variables as a game can have; the names are matched without
// regard to case, as setting them one after the other would.
TEST_F(SaveSlotTest, TheVariablesOfASlotAreBounded) {
  // The number of different variables is limited, not the number of entries: three times the limit
  // loads if all entries name one variable, while a single name over the limit refuses the whole
  // slot.
  SetState();
  ASSERT_EQ(SaveToSlot(6, ""), 1);
  // Everything up to and including the log's closing zero is kept, so appended entries are read as
  // the variable list.
  const std::string fixed = Read("save/save06.dat").substr(0, kSlotLogOffset + 1);
  const auto with_variables = [&](size_t count, bool same_name) {
    std::string f = fixed;
    for (size_t i = 0; i < count; ++i) {
      char name[16];
      // Even entries are spelled TWICE and odd ones Twice, so the first spelling is TWICE. The
      // index serves as the value, which makes the last entry's value count - 1.
      std::snprintf(name, sizeof name, same_name ? (i % 2 ? "Twice" : "TWICE") : "V%zu", i);
      f += name;
      f += '\0';
      const uint32_t value = static_cast<uint32_t>(i);
      for (int b = 0; b < 4; ++b) f += static_cast<char>(value >> (8 * b));
    }
    return f + '\0';
  };
  struct Case {
    const char* what;
    size_t count;
    bool same_name;
    int loads;
    int32_t variables;  // afterwards
  } cases[] = {
      {"as many as a slot may hold", kMaxSlotVariables, false, 1,
       static_cast<int32_t>(kMaxSlotVariables)},
      {"one more", kMaxSlotVariables + 1, false, 0, 1},
      {"one name set over and over in two cases", 3 * kMaxSlotVariables, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Write("save/save06.dat", with_variables(c.count, c.same_name)));
    ScriptVariables.Clear();
    ScriptVariables.SetNumber("KEEP", 1);
    EXPECT_EQ(ReadSlot(6), c.loads);
    // A refused slot leaves exactly the one KEEP variable; a loaded slot leaves its own and no
    // KEEP.
    EXPECT_EQ(ScriptVariables.count, c.variables);
    if (!c.loads) {
      EXPECT_NE(ScriptVariables.Find(kScriptVarNumber, "KEEP"), nullptr);
    } else if (c.same_name) {
      EXPECT_EQ(ScriptVariables.First()->name, "TWICE");  // the first spelling, the last value
      EXPECT_EQ(ScriptVariables.First()->value, static_cast<int32_t>(c.count - 1));
    } else {
      EXPECT_EQ(ScriptVariables.First()->name, "V0");
      // Looked up in lower case although it was written as V16383, so this also checks that case
      // is ignored when finding a variable.
      EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "v16383")->value, 16383);
      EXPECT_EQ(PageStartVariables.count, c.variables);
    }
  }
}

TEST_F(SaveSlotTest, DamagedRecordsAreRefused) {
  SetState();
  ASSERT_EQ(SaveToSlot(7, ""), 1);
  const std::string good = Read("save/save07.dat");
  // The BGM record is the third one, after two records of 32 bytes.
  const size_t bgm = kSlotRecordsOffset + 64;
  struct Case {
    const char* what;
    std::string record;  // 32 bytes
    bool loads;
  } cases[] = {
      {"state the game never writes",
       std::string("\x05"
                   "BGM07",
                   6) +
           std::string(26, '\0'),
       false},
      {"name without its NUL", std::string(1, '\x01') + std::string(31, 'N'), false},
      {"name with a folder",
       std::string("\x01"
                   "../x",
                   5) +
           std::string(27, '\0'),
       false},
      {"name with a backslash",
       std::string("\x01"
                   "a\\b",
                   4) +
           std::string(28, '\0'),
       false},
      {"absolute name",
       std::string("\x01"
                   "/etc",
                   5) +
           std::string(27, '\0'),
       false},
      {"unused record with a bad name",
       std::string("\x00"
                   "../x",
                   5) +
           std::string(27, '\0'),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.record.size(), 32u);
    std::string f = good;
    f.replace(bgm, 32, c.record);
    ASSERT_TRUE(Write("save/save07.dat", f));
    // KEEP tells the outcomes apart: a refused slot leaves it in place, while a loaded one with an
    // unused record clears both state and name. The name of a record with state 0 is thus neither
    // checked nor taken over.
    SetSceneRecord(&BgmRecord, 1, "KEEP");
    EXPECT_EQ(ReadSlot(7), c.loads ? 1 : 0);
    if (c.loads) {
      EXPECT_EQ(BgmRecord.state, 0);
      EXPECT_STREQ(BgmRecord.name, "");
    } else {
      EXPECT_STREQ(BgmRecord.name, "KEEP");
    }
  }
}

// A file that is there is never taken for a missing slot, however it fails to be read.
// CheckSlot in a child process that runs as an ordinary user ("nobody") when the tests run as
// root; the test's folder and its "save" folder are opened to it.
SlotState CheckSlotWithoutRoot(int slot) {
  // The child reaches the slot through the current folder, so both folders need the search
  // permission for other users. Setup failures return kMissing, an answer that no caller here
  // expects, so they show up as a failed test.
  if (geteuid() == 0 && (chmod(".", 0755) != 0 || chmod("save", 0755) != 0))
    return SlotState::kMissing;
  const pid_t child = fork();
  if (child == 0) {
    // The group has to go first: once the user ID is given up, the process may no longer change
    // its group. Exit code 100 is kept for a failure here and must stay different from the
    // SlotState values, which travel through the same exit status.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    // _exit ends the child without running exit handlers or flushing output buffers copied from
    // the parent, and without returning into the test, whose cleanup would otherwise run twice on
    // the same folder.
    _exit(static_cast<int>(CheckSlot(slot)));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return SlotState::kMissing;
  EXPECT_NE(WEXITSTATUS(status), 100) << "the child could not give up root";
  return static_cast<SlotState>(WEXITSTATUS(status));
}

// The padding is all zeros after a complete slot, and bytes after the closing zero are ignored, so
// size alone decides: 16 MiB loads and one byte more does not.
TEST_F(SaveSlotTest, ASlotTooLargeOrUnreadableIsDamagedNotMissing) {
  SetState();
  ASSERT_EQ(SaveToSlot(5, ""), 1);
  const std::string good = Read("save/save05.dat");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"20 MiB", good + std::string((20u << 20) - good.size(), '\0')},
      {"one byte over 16 MiB", good + std::string((16u << 20) + 1 - good.size(), '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Write("save/save05.dat", c.bytes));
    boxes_.fake().Clear();
    StartPage = 42;
    EXPECT_EQ(CheckSlot(5), SlotState::kDamaged);
    EXPECT_EQ(ReadSlot(5), 0);
    EXPECT_EQ(StartPage, 42);
    ASSERT_EQ(boxes_.fake().requests().size(), 1u);
    EXPECT_EQ(boxes_.fake().requests()[0].text,
              std::string(platform::Sjis("セーブデータ 05 が壊れています。")));
  }
  // Exactly 16 MiB is still read.
  ASSERT_TRUE(Write("save/save05.dat", good + std::string((16u << 20) - good.size(), '\0')));
  EXPECT_EQ(CheckSlot(5), SlotState::kGood);
  // A file that cannot be opened is damaged too. Root reads anything: the look is then made by
  // a child process that has given up root, so that the case is checked however the tests run.
  ASSERT_TRUE(Write("save/save05.dat", good));
  // With mode 0 even the file's owner can't open it. The same call after the mode is put back has
  // to give kGood, which shows that the permission, not the child process, caused the kDamaged.
  ASSERT_EQ(chmod(dir_.Join("save/save05.dat").c_str(), 0), 0);
  EXPECT_EQ(CheckSlotWithoutRoot(5), SlotState::kDamaged);
  ASSERT_EQ(chmod(dir_.Join("save/save05.dat").c_str(), 0644), 0);
  EXPECT_EQ(CheckSlotWithoutRoot(5), SlotState::kGood);
  EXPECT_EQ(CheckSlot(5), SlotState::kGood);
  EXPECT_EQ(CheckSlot(6), SlotState::kMissing);
}

TEST_F(SaveSlotTest, AMissingSlotSaysSoAndChangesNothing) {
  SetSceneRecord(&BgmRecord, 1, "KEEP");
  StartPage = 42;
  EXPECT_EQ(ReadSlot(5), 0);
  EXPECT_EQ(StartPage, 42);
  EXPECT_STREQ(BgmRecord.name, "KEEP");
  ASSERT_EQ(boxes_.fake().requests().size(), 1u);
  EXPECT_EQ(boxes_.fake().requests()[0].text,
            std::string(platform::Sjis("セーブデータ 05 がありません。")));
  // Slot numbers run from 1 to 99, so 0 and 100 are the nearest ones outside on either side.
  EXPECT_EQ(ReadSlot(0), 0);
  EXPECT_EQ(ReadSlot(100), 0);
  EXPECT_EQ(SlotExists(5), 0);
  uint8_t header[kSlotHeaderSize];
  EXPECT_EQ(ReadSlotHeader(5, header), 0);
}

// A failure at each step has to leave the old file byte for byte and no other file in the folder,
// so a leftover temporary file fails the test too.
TEST_F(SaveSlotTest, AnInterruptedSaveLeavesTheOldSlot) {
  SetState();
  ASSERT_EQ(SaveToSlot(8, "old"), 1);
  const std::string old = Read("save/save08.dat");
  CurrentPage = 30;
  for (int step : {1, 2, 3}) {  // the write, the flush, the rename
    SCOPED_TRACE(step);
    platform::SafeReplace::SetFailureForTest(step);
    EXPECT_EQ(SaveToSlot(8, "new"), 0);
    EXPECT_EQ(Read("save/save08.dat"), old);
    EXPECT_EQ(FilesIn("save"), std::vector<std::string>{"save08.dat"});
  }
  // A slot file that cannot be made at all.
  EXPECT_EQ(WriteSlot("nofolder/save01.dat", ""), 0);
}

TEST_F(SaveSlotTest, TheHeaderAndTheThumbnailForTheDialog) {
  SetState();
  ASSERT_EQ(SaveToSlot(9, "abc"), 1);
  EXPECT_EQ(SlotExists(9), 1);
  uint8_t header[kSlotHeaderSize];
  ASSERT_EQ(ReadSlotHeader(9, header), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(header + 4), "abc");
  EXPECT_EQ(U16(std::string(reinterpret_cast<char*>(header), sizeof header), 40), 2026u);
  {
    // A comment field without its NUL reads as 35 bytes.
    std::string g = Read("save/save09.dat");
    // All 36 bytes of the field are filled, leaving no room for a NUL. The header reader gives up
    // the last byte for one, so callers can use the field as a C string.
    g.replace(4, 36, std::string(36, 'C'));
    ASSERT_TRUE(Write("save/save09.dat", g));
    ASSERT_EQ(ReadSlotHeader(9, header), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 4)), std::string(35, 'C'));
    ASSERT_EQ(SaveToSlot(9, "abc"), 1);
  }
  std::vector<uint8_t> area(kSlotThumbnailAreaSize);
  ASSERT_EQ(ReadSlotThumbnail(9, area.data()), 1);
  const std::string f = Read("save/save09.dat");
  EXPECT_EQ(std::string(area.begin(), area.end()), f.substr(60, kSlotThumbnailAreaSize));

  // A header that claims more rows than the area holds, or another format, is refused.
  struct Case {
    // Offsets count from the start of the bitmap header: 0 is its size, 4 the width, 8 the height,
    // 14 the bits per pixel and 16 the compression. The height 0xFFFF0000 is -65536 as a signed
    // number, the form of a top-down bitmap.
    size_t offset;
    uint32_t value;
  } bad[] = {{4, 100000}, {8, 0}, {0, 41}, {14, 8}, {16, 3}, {8, 0xFFFF0000u}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.offset);
    std::string g = f;
    // The bits per pixel at 14 are a 16-bit field. Writing 4 bytes there would also change the
    // compression at 16, and the case would no longer test one field alone.
    for (int i = 0; i < (c.offset == 14 ? 2 : 4); ++i)
      g[60 + c.offset + i] = static_cast<char>(c.value >> (8 * i));
    ASSERT_TRUE(Write("save/save09.dat", g));
    // The 0xCC filling shows that a refusal clears the whole area: the caller gets zeros, not its
    // old bytes or a half-read picture.
    area.assign(kSlotThumbnailAreaSize, 0xCC);
    EXPECT_EQ(ReadSlotThumbnail(9, area.data()), 0);
    EXPECT_EQ(area, std::vector<uint8_t>(kSlotThumbnailAreaSize, 0));
  }

  // A save without a picture has an empty area, which reads as it is.
  PictureImage = nullptr;
  // An empty area and a refused one give the same zeros; only the return value, 1 here and 0
  // above, tells them apart.
  ASSERT_EQ(SaveToSlot(9, ""), 1);
  area.assign(kSlotThumbnailAreaSize, 0xCC);
  EXPECT_EQ(ReadSlotThumbnail(9, area.data()), 1);
  EXPECT_EQ(area, std::vector<uint8_t>(kSlotThumbnailAreaSize, 0));
}

// The new comment is shorter than the old one, so the rest of the field has to be zeroed or the
// old text's tail would stay in the file.
TEST_F(SaveSlotTest, RewriteSlotCommentChangesOnlyTheCommentBytes) {
  SetState();
  ASSERT_EQ(SaveToSlot(10, "a long first comment of 35 bytes!!"), 1);
  const std::string before = Read("save/save10.dat");
  ASSERT_EQ(RewriteSlotComment(10, "new"), 1);
  const std::string after = Read("save/save10.dat");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < 4 || i >= 40) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(after.substr(4, 36), std::string("new") + std::string(33, '\0'));

  // At most 35 bytes, never half a character.
  std::string long_comment;
  // Twenty characters of two bytes make 40 bytes. The limit of 35 falls inside the 18th, so 17
  // characters or 34 bytes are kept, and two zeros fill up the field.
  for (int i = 0; i < 20; ++i) long_comment += platform::Sjis("字");
  ASSERT_EQ(RewriteSlotComment(10, long_comment.c_str()), 1);
  EXPECT_EQ(Read("save/save10.dat").substr(4, 36), long_comment.substr(0, 34) + '\0' + '\0');

  EXPECT_EQ(RewriteSlotComment(11, "none"), 0);
  EXPECT_FALSE(Exists("save/save11.dat"));
}

// DeleteSlot returns 0 for success, the reverse of the saving and reading functions, which return
// 1. A slot already gone and a number out of range both give nonzero.
TEST_F(SaveSlotTest, DeleteSlot) {
  ASSERT_EQ(SaveToSlot(12, ""), 1);
  EXPECT_EQ(DeleteSlot(12), 0);
  EXPECT_EQ(SlotExists(12), 0);
  EXPECT_NE(DeleteSlot(12), 0);
  EXPECT_NE(DeleteSlot(0), 0);
}

// Each quick save goes into slot 91 and moves the others up by one, and what was in 99 drops out.
// After ten saves slot 91 holds page 10 and slot 99 page 2; page 1 is gone. FindNewestQuickSave
// returns the list index, one less than the slot number, so slot 91 is 90, and -1 means none.
TEST_F(SaveSlotTest, TheQuickSaveRingOverTenSaves) {
  EXPECT_EQ(FindNewestQuickSave(), -1);
  for (int i = 1; i <= 10; ++i) {
    CurrentPage = i;
    ASSERT_EQ(QuickSave(), 1);
    EXPECT_EQ(FindNewestQuickSave(), 90);
  }
  EXPECT_EQ(RingPages(), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2}));
  EXPECT_FALSE(Exists("save/quick.dat"));
  EXPECT_EQ(U32(Read(SlotPath(91)), 4), 0u);  // a quick save has no comment
}

// The newest is the lowest slot number in use, not the file written last: after the save to 95,
// the later save to 90 lies outside the ring and changes nothing. Empty slots below 95 are passed
// over.
TEST_F(SaveSlotTest, FindNewestQuickSaveTakesTheFirstExistingSlot) {
  ASSERT_EQ(SaveToSlot(95, "dialog"), 1);
  EXPECT_EQ(FindNewestQuickSave(), 94);
  ASSERT_EQ(SaveToSlot(90, "not in the ring"), 1);
  EXPECT_EQ(FindNewestQuickSave(), 94);
  // A quick save moves the dialog's slot on like any other.
  ASSERT_EQ(QuickSave(), 1);
  EXPECT_EQ(SlotExists(95), 0);
  EXPECT_EQ(SlotExists(96), 1);
  EXPECT_EQ(FindNewestQuickSave(), 90);
}

TEST_F(SaveSlotTest, AQuickSaveThatCannotDropSlot99LosesNothing) {
  // Eight saves fill 91 to 98 and leave 99 free for the obstacle.
  for (int i = 1; i <= 8; ++i) {
    CurrentPage = i;
    ASSERT_EQ(QuickSave(), 1);
  }
  // Slot 99 is something that cannot be removed as a file.
  ASSERT_EQ(mkdir(dir_.Join("save/save99.dat").c_str(), 0755), 0);
  // The file inside is needed: an empty folder could still be removed by remove(), a folder with
  // something in it can't.
  ASSERT_TRUE(Write("save/save99.dat/inside", "x"));
  const std::vector<int> before = RingPages();
  EXPECT_EQ(before, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
  CurrentPage = 9;
  EXPECT_EQ(QuickSave(), 0);
  // If the slots had been moved before slot 99 proved impossible to drop, the pages would differ
  // here. The whole ring has to stay as it was, and the new save is given up.
  EXPECT_EQ(RingPages(), before);
  EXPECT_FALSE(Exists("save/quick.dat"));
  EXPECT_EQ(FindNewestQuickSave(), 90);
}

TEST_F(SaveSlotTest, AFailedQuickSaveLeavesTheRing) {
  for (int i = 1; i <= 3; ++i) {
    CurrentPage = i;
    ASSERT_EQ(QuickSave(), 1);
  }
  const std::vector<int> before = RingPages();
  CurrentPage = 4;
  platform::SafeReplace::SetFailureForTest(3);
  EXPECT_EQ(QuickSave(), 0);
  EXPECT_EQ(RingPages(), before);
  // The full listing also rules out leftovers of the failed save that the page numbers alone would
  // not show.
  EXPECT_EQ(FilesIn("save"), (std::vector<std::string>{"save91.dat", "save92.dat", "save93.dat"}));
}

// --- the thumbnail of a CG ---------------------------------------------------------------------

// A packed 32-bit bottom-up bitmap of the pattern.
std::vector<uint8_t> PatternBitmap(int width, int height) {
  // Alpha is forced to 255, which drops the row's high part from the pattern. That is harmless up
  // to 256 rows, as the red byte then still names the row; the pictures here have at most 210.
  return screen_test::PackedBitmap32(width, height,
                                     [](int x, int y) { return PatternPixel(x, y) | 0xFF000000u; });
}

// Puts a folder archive with a "thumb" folder behind PictureArchive. Tests write into that folder
// after the archive is open, and the saves still find those files.
class CgThumbnailTest : public SaveSlotTest {
 protected:
  void SetUp() override {
    SaveSlotTest::SetUp();
    ASSERT_TRUE(platform::CreateFoldersHost(pictures_.Join("thumb")));
    archive_ = OpenFolderArchive(pictures_.path().c_str());
    PictureArchive = archive_;
  }
  void TearDown() override {
    // The global is cleared before the archive is closed, so that nothing can reach a closed
    // archive through it during the rest of the teardown.
    PictureArchive = nullptr;
    CloseArchive(archive_);
    SaveSlotTest::TearDown();
  }
  void WriteThumb(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(pictures_.WriteFile("thumb/" + name, std::string(bytes.begin(), bytes.end())));
  }
  platform::ScopedTempDir pictures_;
  Archive* archive_ = nullptr;
};

TEST_F(CgThumbnailTest, ACgBackgroundWithItsThumbnailPictureStoresThatPicture) {
  const std::vector<uint8_t> bitmap = PatternBitmap(280, 210);
  WriteThumb("GABC_1.gdt", MakeGdtBlob("GABC_1", bitmap.data(), bitmap.size()));
  WriteThumb("GABC_1.tif", {0});  // the entry that says the thumbnail exists
  // Both ABC1200 as type 2 and ABC0101 as type 3 lead to the picture GABC_1. Types 0 and 1 with
  // the same name, a code without a thumbnail and a name of two letters fall back to the screen
  // picture.
  struct Case {
    uint8_t type;
    const char* name;
    bool from_thumb;
  } cases[] = {{2, "ABC1200", true},  {3, "ABC0101", true},  {0, "ABC1200", false},
               {1, "ABC1200", false}, {2, "XYZ1200", false}, {2, "AB", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSceneRecord(&BackgroundRecord, c.type, c.name);
    ASSERT_EQ(SaveToSlot(20, ""), 1);
    const std::string f = Read("save/save20.dat");
    // The two sources can't be confused: 280 by 210 is exactly twice the thumbnail, so column 7
    // comes from column 14, while from the 800-pixel screen it comes from column 39.
    const int src_w = c.from_thumb ? 280 : 800;
    const int src_h = c.from_thumb ? 210 : 600;
    const uint32_t alpha = c.from_thumb ? 0xFF000000u : 0;
    for (int r : {0, 50, 104})
      for (int x : {0, 7, 70, 139})
        EXPECT_EQ(FilePixel(f, x, r),
                  PatternPixel(SourceOf(x, src_w, 140), SourceOf(104 - r, src_h, 105)) | alpha)
            << "row " << r << " column " << x;
  }
}

TEST_F(CgThumbnailTest, WithoutTheTifEntryOrWithADamagedPictureTheScreenServes) {
  const std::vector<uint8_t> bitmap = PatternBitmap(280, 210);
  WriteThumb("GABC_1.gdt", MakeGdtBlob("GABC_1", bitmap.data(), bitmap.size()));
  SetSceneRecord(&BackgroundRecord, 2, "ABC1200");
  ASSERT_EQ(SaveToSlot(21, ""), 1);
  EXPECT_EQ(FilePixel(Read("save/save21.dat"), 7, 104), PatternPixel(39, 0));

  WriteThumb("GDEF_1.tif", {1, 2, 3});  // not a picture
  SetSceneRecord(&BackgroundRecord, 2, "DEF1200");
  ASSERT_EQ(SaveToSlot(21, ""), 1);
  EXPECT_EQ(FilePixel(Read("save/save21.dat"), 7, 104), PatternPixel(39, 0));
}

// --- what a load needs of the story and the pictures --------------------------------------------

// Slots over a story of two pages and a folder archive with the pictures of the CG "C010100"
// (C010000, C010100) and of the character "A010101" (H010000, A000100, A000001); "C030000"
// is there but is no picture.
class SlotRestoreTest : public SaveSlotTest {
 protected:
  void SetUp() override {
    SaveSlotTest::SetUp();
    // The size hardly matters, since these pictures only have to be found and be drawable for a
    // slot to be accepted.
    const std::vector<uint8_t> bitmap = PatternBitmap(4, 3);
    for (const char* name : {"C010000", "C010100", "H010000", "A000100", "A000001"}) {
      const std::vector<uint8_t> blob = MakeGdtBlob(name, bitmap.data(), bitmap.size());
      ASSERT_TRUE(
          pictures_.WriteFile(std::string(name) + ".gdt", std::string(blob.begin(), blob.end())));
    }
    ASSERT_TRUE(pictures_.WriteFile("C030000.gdt", "not a picture"));
    archive_ = OpenFolderArchive(pictures_.path().c_str());
    PictureArchive = archive_;
    // Pages 0 to 2 are accepted with this text and 3 is the first one past the end, which the
    // cases below rely on.
    script_.Compile(platform::Sjis("あ\n\nい\n\nう\n"), "story.txt");
    CurrentGuiScript = &script_;
  }
  void TearDown() override {
    // Both globals point at things owned by this fixture, so they are cleared before the archive
    // is closed and script_ is destroyed.
    CurrentGuiScript = nullptr;
    PictureArchive = nullptr;
    CloseArchive(archive_);
    SaveSlotTest::TearDown();
  }
  // Saves slot n with these records and page.
  void SaveWith(int slot, uint8_t bg_state, const char* bg, const char* left, int32_t page) {
    // Saving does not ask whether the named pictures or the page exist, and that is how the tests
    // get well-formed slots that can't be restored. An empty left name gives state 0, an unused
    // record. SAVED marks the variables that come from the slot.
    ClearSceneRecords();
    SetSceneRecord(&BackgroundRecord, bg_state, bg);
    SetSceneRecord(&LeftCharacterRecord, *left ? 1 : 0, left);
    CurrentPage = page;
    ScriptVariables.Clear();
    ScriptVariables.SetNumber("SAVED", 1);
    SnapshotVariables();
    ASSERT_EQ(SaveToSlot(slot, ""), 1);
  }
  platform::ScopedTempDir pictures_;
  Archive* archive_ = nullptr;
  GuiScript script_;
};

TEST_F(SlotRestoreTest, ASlotWhoseRestoreWouldFailIsRefusedAndChangesNothing) {
  // A slot can be whole as a file and still be refused, because a load would fail later on a
  // picture or page it needs. Character codes are made up of parts: A010109 differs from the
  // accepted A010101 only in its face, whose picture A000009 is not in the archive.
  struct Case {
    const char* what;
    uint8_t bg_state;
    const char* bg;
    const char* left;
    int32_t page;
    bool loads;
  } cases[] = {
      {"CG and character that are there", 2, "C010100", "A010101", 2, true},
      {"a character code of nothing but 00", 3, "A000000", "", 1, true},
      {"the first page", 0, "", "", 0, true},
      {"a CG layer that is not there (one byte changed)", 2, "C010200", "", 2, false},
      {"a CG that is not there", 2, "B010001", "", 2, false},
      {"a CG picture that cannot be drawn from", 2, "C030000", "", 2, false},
      {"a CG code too short", 2, "C01", "", 2, false},
      {"a left character of two bytes", 0, "", "A0", 2, false},
      {"a left character whose background is not there", 0, "", "A090101", 2, false},
      {"a background character whose face is not there", 3, "A010109", "", 2, false},
      {"a page the story does not have", 0, "", "", 0x7fffffff, false},
      {"a page after the story's last", 0, "", "", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveWith(7, c.bg_state, c.bg, c.left, c.page);
    boxes_.fake().Clear();
    // The saved state is replaced by KEEP values before loading, so anything taken from the slot
    // by a refused load would show.
    ClearSceneRecords();
    SetSceneRecord(&BgmRecord, 1, "KEEP");
    ScriptVariables.Clear();
    ScriptVariables.SetNumber("KEEP", 3);
    StartPage = 42;
    EXPECT_EQ(CheckSlot(7), c.loads ? SlotState::kGood : SlotState::kDamaged);
    EXPECT_TRUE(boxes_.fake().requests().empty());  // the check alone tells no one
    EXPECT_EQ(ReadSlot(7), c.loads ? 1 : 0);
    if (c.loads) {
      // The case with page 0 comes back as -1, the start of the story.
      EXPECT_EQ(StartPage, c.page > 0 ? c.page : -1);
      EXPECT_STREQ(BackgroundRecord.name, c.bg);
      EXPECT_NE(ScriptVariables.Find(kScriptVarNumber, "SAVED"), nullptr);
      EXPECT_TRUE(boxes_.fake().requests().empty());
      continue;
    }
    EXPECT_EQ(StartPage, 42);
    EXPECT_STREQ(BgmRecord.name, "KEEP");
    EXPECT_EQ(BackgroundRecord.state, 0);
    EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "KEEP")->value, 3);
    EXPECT_EQ(ScriptVariables.Find(kScriptVarNumber, "SAVED"), nullptr);
    ASSERT_EQ(boxes_.fake().requests().size(), 1u);
    EXPECT_EQ(boxes_.fake().requests()[0].text,
              std::string(platform::Sjis("セーブデータ 07 が壊れています。")));
    // The dialog's check says the same and tells the player once.
    boxes_.fake().Clear();
    // CheckSlot stays silent, while CheckSlotForLoad and ReadSlot each show one box. A caller that
    // uses both of the latter on a damaged slot would therefore tell the player twice.
    EXPECT_EQ(CheckSlotForLoad(7), 0);
    EXPECT_EQ(boxes_.fake().requests().size(), 1u);
  }
}

TEST_F(SlotRestoreTest, TheNewestQuickSaveLookUpPassesOverDamagedSlots) {
  SaveWith(91, 2, "C010100", "", 2);
  SaveWith(92, 2, "C010100", "", 1);
  SaveWith(93, 0, "", "", 2);
  // The newest is again chosen by slot number, although slot 93 was written last.
  EXPECT_EQ(FindNewestQuickSave(), 90);
  // Slot 91 cut short, slot 92 naming a picture that is not there: slot 93 is the newest that
  // can be loaded.
  const std::string f = Read("save/save91.dat");
  ASSERT_TRUE(Write("save/save91.dat", f.substr(0, f.size() - 3)));
  SaveWith(92, 2, "C020000", "", 1);
  boxes_.fake().Clear();
  // Index 92 is slot 93. Damaged slots on the way to a good one are passed over without a box, so
  // the player hears nothing as long as something can be loaded.
  EXPECT_EQ(FindNewestQuickSave(), 92);
  EXPECT_EQ(ChooseQuickLoad(), 92);
  EXPECT_TRUE(boxes_.fake().requests().empty());
  // None left that can be loaded: the quick load says why, of the newest.
  ASSERT_EQ(DeleteSlot(93), 0);
  // Slots 91 and 92 still exist, but neither can be loaded, so the look-up gives -1 just as for an
  // empty ring. ChooseQuickLoad tells the two cases apart by its box: it names the first existing
  // slot, 91, and says nothing when there is none.
  EXPECT_EQ(FindNewestQuickSave(), -1);
  EXPECT_EQ(ChooseQuickLoad(), -1);
  ASSERT_EQ(boxes_.fake().requests().size(), 1u);
  EXPECT_EQ(boxes_.fake().requests()[0].text,
            std::string(platform::Sjis("セーブデータ 91 が壊れています。")));
  // No quick save at all: nothing to say.
  ASSERT_EQ(DeleteSlot(91), 0);
  ASSERT_EQ(DeleteSlot(92), 0);
  boxes_.fake().Clear();
  EXPECT_EQ(ChooseQuickLoad(), -1);
  EXPECT_TRUE(boxes_.fake().requests().empty());
}

}  // namespace
