/*
 * Writes small packs with pack::WritePack, opens them through the archive functions and compares
 * names, sizes and contents with the sources, for versions 3 to 6. Version 3 is a flat table and
 * the later ones hold a directory tree, so they have separate source sets. A lookup by name sets
 * the reader's current entry, which the size, handle, read and seek calls without a name then use,
 * so the order of calls matters. Other tests patch or shorten a written pack and check how the
 * damage is reported. Folders on disk and the base LZSS reader go through the same functions.
 */
#include "resource/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "core/error.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/pack_format.h"
#include "resource/pack_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The seed fixes the sequence, so each run packs the same bytes. Such data hardly shrinks under
// zlib, in contrast to TextBytes.
Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Repeated text packs well, which keeps the stored and unpacked sizes clearly apart. A repeat of 0
// would give an empty entry.
Bytes TextBytes(const std::string& line, size_t repeat) {
  Bytes out;
  for (size_t i = 0; i < repeat; ++i) out.insert(out.end(), line.begin(), line.end());
  return out;
}

pack::SourceFile Src(const std::string& path, Bytes data) {
  pack::SourceFile f;
  f.path = path;
  f.data = std::move(data);
  return f;
}

// The message of the ExceptionHandle a call throws ("" when it throws nothing).
std::string Thrown(const std::function<void()>& call) {
  // Only ExceptionHandle is caught. Another exception type leaves this function and fails the test
  // in GoogleTest.
  try {
    call();
  } catch (const ExceptionHandle& e) {
    EXPECT_STREQ(e.source, "archive");
    return e.message;
  }
  return "";
}

// CloseArchive drops one reference instead of deleting outright. unique_ptr does not call its
// deleter for null, so a failed OpenArchive can go straight into a Reader.
struct Closer {
  void operator()(Archive* a) const { CloseArchive(a); }
};
using Reader = std::unique_ptr<Archive, Closer>;

class ArchiveTest : public ::testing::Test {
 protected:
  // Returns the full path. Loops reuse one name, so each call replaces the pack of the previous
  // round, whose Reader has gone out of scope by then.
  std::string Write(const std::string& name, const std::vector<pack::SourceFile>& files, int format,
                    bool scrambled = false, bool zlib = false) {
    std::string path = dir_.Join(name);
    std::string error;
    pack::WriteOptions options{format, scrambled, zlib};
    EXPECT_TRUE(pack::WritePack(path, files, options, &error)) << error;
    return path;
  }
  Bytes ReadHost(const std::string& path) {
    auto f = platform::File::OpenHost(path, platform::File::Mode::kRead);
    Bytes b(f->Size());
    f->ReadExact(b.data(), b.size());
    return b;
  }
  // The file must end up exactly as long as the given bytes: the tests that cut a pack write back
  // fewer bytes than the file held before.
  void WriteHost(const std::string& path, const Bytes& b) {
    auto f = platform::File::OpenHost(path, platform::File::Mode::kCreate);
    f->Write(b.data(), b.size());
  }
  platform::ScopedTempDir dir_;
};

// The names sit at the limits of the formats: 12 characters fit version 4, 20 need version 5, and
// a longer one needs the name pool of version 6. The sizes run from 3 bytes, far below a 2048-byte
// sector, to 70000, which takes 35 sectors.
std::vector<pack::SourceFile> TreeFiles(int format) {
  std::vector<pack::SourceFile> files = {
      Src("BGM/BGM01.OGG", RandomBytes(5000, 1)),
      Src("script/_start.txt", TextBytes("script line\r\n", 400)),
      Src("se/sub/deep.bin", RandomBytes(3, 2)),
      Src("TWELVECH.TXT", TextBytes("twelve ", 300)),
      Src("voice/v0001.ogg", RandomBytes(70000, 3)),
  };
  if (format >= 5) files.push_back(Src("se/TWENTY_CHARACTERS.ab", TextBytes("twenty", 50)));
  if (format == 6) files.push_back(Src("se/a pooled name longer than twenty.txt", {'p'}));
  return files;
}

// Version 3 has no directories, so these are plain names. TWELVECH.TXT fills the 12-character
// field with no blank left over.
std::vector<pack::SourceFile> FlatFiles() {
  return {Src("SUBMIT.WAV", RandomBytes(1000, 4)), Src("TWELVECH.TXT", TextBytes("abc", 500)),
          Src("a.ogg", TextBytes("OggS", 100)), Src("one.bin", {42})};
}

TEST_F(ArchiveTest, EveryVersionReadsBackByteForByte) {
  for (int format : {3, 4, 5, 6}) {
    for (bool scrambled : {false, true}) {
      for (bool zlib : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "version " << format << " scrambled " << scrambled << " zlib " << zlib);
        auto files = format == 3 ? FlatFiles() : TreeFiles(format);
        std::string path = Write("p.saf", files, format, scrambled, zlib);
        Bytes raw = ReadHost(path);
        // The version word is little-endian with the format in the high byte and the scrambled
        // flag in bit 0: a scrambled version 5 pack starts with 0x0501.
        EXPECT_EQ(pack::Le16(raw.data()), (format << 8) | (scrambled ? 1 : 0));
        // A scrambled table does not show its names.
        std::string all(raw.begin(), raw.begin() + 2048);
        // The searched 2048 bytes cover the whole table of these small packs. The packed text says
        // "twelve" in lower case, so a match can only come from the table.
        EXPECT_EQ(all.find("TWELVECH") == std::string::npos, scrambled);
        Reader r(OpenArchive(path.c_str()));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetVersion() >> 8, format);
        for (const auto& f : files) {
          EXPECT_EQ(LoadArchiveBytes(r.get(), f.path.c_str()), f.data) << f.path;
          // For a packed entry this is the unpacked size, so it equals the source size either way.
          // The call also makes the entry current for the next check.
          EXPECT_EQ(GetArchiveFileSize(r.get(), f.path.c_str()), f.data.size());
          bool ogg = f.path.size() > 4 &&
                     platform::CompareNoCaseCp932(f.path.substr(f.path.size() - 4), ".ogg") == 0;
          // Zero means that the entry is stored as it is, which holds for .ogg names even when
          // zlib is on. The 3-byte file is packed all the same, although zlib makes it larger.
          EXPECT_EQ(GetArchiveUnpackedSize(r.get()) != 0, zlib && !ogg && f.data.size() > 0)
              << f.path;
        }
        std::vector<pack::ListedFile> listed;
        ASSERT_TRUE(pack::ListPackFiles(r.get(), &listed, nullptr));
        // Directories are not listed, so the count equals the number of source files.
        ASSERT_EQ(listed.size(), files.size());
      }
    }
  }
}

TEST_F(ArchiveTest, RecordsHoldBlankPaddedNamesAndFlaggedDirectories) {
  std::vector<pack::SourceFile> files = {Src("SUBMIT.WAV", {1, 2, 3})};
  Reader v3(OpenArchive(Write("v3.saf", files, 3).c_str()));
  uint32_t count = 0;
  const uint8_t* t = GetArchiveTable(v3.get(), &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), 12), "SUBMIT.WAV  ");
  Reader v5(OpenArchive(Write("v5.saf", files, 5).c_str()));
  t = GetArchiveTable(v5.get(), &count);
  ASSERT_EQ(count, 2u);  // the root and the file
  // Record 0 is the root, so the file is record 1, one 32-byte record further on. Its name field
  // is 20 characters wide, against 12 in versions 3 and 4.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 32), 20), "SUBMIT.WAV          ");
  Reader v4(OpenArchive(Write("v4.saf", {Src("bgm/BGM01.OGG", {1})}, 4).c_str()));
  t = GetArchiveTable(v4.get(), &count);
  ASSERT_EQ(count, 3u);
  // A directory is marked by the high bit of its first name byte: 'b' is 0x62, and 0x62 | 0x80 is
  // 0xE2. A version 4 record is 24 bytes long.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 24), 12), "\xE2gm         ");
  EXPECT_EQ(pack::Le32(t + 24 + 12), 2u);  // first child
  EXPECT_EQ(pack::Le32(t + 24 + 20), 1u);  // one child
}

TEST_F(ArchiveTest, TreeLookups) {
  // "same" is both a file and a directory, so a lookup must pick by whether more path follows. The
  // byte 0x5C after 0x95 is a trail byte that equals a backslash, and 0x61 after 0x82 one that
  // equals 'a': neither may be split at or folded.
  std::vector<pack::SourceFile> files = {
      Src("BGM/BGM01.OGG", {'o'}),    Src("ROOT.TXT", {'r'}),          Src("same", {'f'}),
      Src("same/inner.txt", {'i'}),   Src("TWELVECH.TXT", {'1', '2'}), Src("x\x82\x61", {'b'}),
      Src("x\x95\x5C/in.txt", {'t'}), Src("a/b/c/d.txt", {'d'}),
  };
  // The same 13-character name is given twice with different versions: version 4 compares 12
  // characters and finds TWELVECH.TXT, while version 6 compares the whole name and does not.
  struct Case {
    const char* name;
    const char* expected;  // contents, or null for not found
    int formats = 0;       // 0: all; else only this version
  } cases[] = {
      {"BGM/BGM01.OGG", "o"},
      {"bgm/bgm01.ogg", "o"},
      {"BGM\\BGM01.OGG", "o"},
      {"bGm\\BgM01.oGg", "o"},
      {"/BGM/BGM01.OGG", nullptr},
      {"\\BGM\\BGM01.OGG", nullptr},
      {"BGM//BGM01.OGG", nullptr},
      {"BGM01.OGG", nullptr},  // only the root's children
      {"ROOT.TXT", "r"},
      {"root.txt", "r"},
      {"BGM/ROOT.TXT", nullptr},
      {"same", "f"},  // the file, not the directory of that name
      {"SAME/INNER.TXT", "i"},
      {"same/inner.txt/x", nullptr},
      {"twelvech.txt", "12"},
      {"TWELVECH.TXTX", "12", 4},  // only 12 characters take part
      {"TWELVECH.TXTX", nullptr, 6},
      {"X\x82\x61", "b"},
      {"x\x82\x41", nullptr},  // a trail byte is never folded
      {"X\x95\x5C/IN.TXT", "t"},
      {"x\x95\x5C\\in.txt", "t"},
      {"x\x95/\x5Cin.txt", nullptr},
      {"a/b/c/d.txt", "d"},
      {"A\\B/C\\D.TXT", "d"},
      {"a/b/d.txt", nullptr},
      {"", nullptr},
      {"BGM/", nullptr},
  };
  for (int format : {4, 5, 6}) {
    for (bool scrambled : {false, true}) {
      Reader r(OpenArchive(Write("t.saf", files, format, scrambled, true).c_str()));
      ASSERT_TRUE(r);
      for (const auto& c : cases) {
        if (c.formats && c.formats != format) continue;
        SCOPED_TRACE(testing::Message() << "version " << format << " " << c.name);
        if (c.expected) {
          Bytes want(c.expected, c.expected + std::strlen(c.expected));
          Bytes got;
          // Loading inside Thrown turns an unexpected error into a readable mismatch, and leaves
          // got empty for the comparison after it.
          EXPECT_EQ(Thrown([&] { got = LoadArchiveBytes(r.get(), c.name); }), "");
          EXPECT_EQ(got, want);
        } else {
          // Both ways of asking must agree. The message quotes the name as it was passed in, with
          // its case and separators unchanged.
          EXPECT_EQ(ArchiveFileExists(r.get(), c.name), 0);
          EXPECT_EQ(Thrown([&] { LoadArchiveBytes(r.get(), c.name); }),
                    std::string("File not found '") + c.name + "'.");
        }
      }
    }
  }
}

TEST_F(ArchiveTest, TwentyCharacterNames) {
  for (int format : {5, 6}) {
    Reader r(OpenArchive(
        Write("t.saf", {Src("dir/TWENTY_CHARACTERS.ab", {'2'})}, format, true).c_str()));
    EXPECT_EQ(ArchiveFileExists(r.get(), "DIR/twenty_characters.AB"), 1) << format;
    // One character short of the stored name is a different name, so a comparison that stops at
    // the shorter length would be caught here.
    EXPECT_EQ(ArchiveFileExists(r.get(), "DIR/twenty_characters.A"), 0) << format;
  }
  std::string error;
  // A 20-character name does not fit the 12-character field of version 4. The writer refuses it
  // and leaves no file behind.
  EXPECT_FALSE(pack::WritePack(dir_.Join("x.saf"), {Src("TWENTY_CHARACTERS.ab", {1})},
                               {4, false, false}, &error));
  EXPECT_FALSE(platform::FileExistsCp932(dir_.Join("x.saf")));
}

TEST_F(ArchiveTest, FlatLookups) {
  // In a flat pack a slash is an ordinary character, so "a/SUBMIT.WAV" matches nothing. A trailing
  // blank makes no difference because stored names are padded with blanks, and characters after
  // the twelfth are ignored.
  Reader r(OpenArchive(Write("f.saf", FlatFiles(), 3, true).c_str()));
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"SUBMIT.WAV", true},    {"submit.wav", true},    {"Submit.Wav", true},
      {"SUBMIT", false},       {"SUBMIT.WAV ", true},   {"TWELVECH.TXTXYZ", true},
      {"a/SUBMIT.WAV", false}, {"\\SUBMIT.WAV", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchiveFileExists(r.get(), c.name), c.found) << c.name;
}

TEST_F(ArchiveTest, OnlyVersionsThreeToSixArePackFiles) {
  // Only the high byte decides: 0x04FF opens and 0xFF03 does not, which would be the other way
  // round if the bytes were read in the wrong order.
  struct Case {
    uint16_t version;
    bool opens;
  } cases[] = {{0x0200, false}, {0x0700, false}, {0x0000, false}, {0xFF03, false}, {0x0300, true},
               {0x0302, true},  {0x04FF, true},  {0x0500, true},  {0x0600, true}};
  for (const auto& c : cases) {
    // Eight bytes that are zero apart from the version form a pack with no entries.
    Bytes b(8, 0);
    pack::PutLe16(b.data(), c.version);
    std::string path = dir_.Join("v.saf");
    WriteHost(path, b);
    Reader r(OpenArchive(path.c_str()));
    EXPECT_EQ(r != nullptr, c.opens) << std::hex << c.version;
    if (r) {
      uint32_t count = 99;
      // A non-null table marks a pack even when it is empty. A folder reader returns null here.
      EXPECT_NE(GetArchiveTable(r.get(), &count), nullptr);  // a pack, even without entries
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(ArchiveFileExists(r.get(), "a"), 0);
    }
  }
  EXPECT_EQ(OpenArchive(dir_.Join("missing.saf").c_str()), nullptr);
  // The version bytes are valid, but three bytes do not hold a header. The answer is null and no
  // exception.
  WriteHost(dir_.Join("short.saf"), {0x00, 0x03, 0x00});
  EXPECT_EQ(OpenArchive(dir_.Join("short.saf").c_str()), nullptr);
  // A reader opened on a missing file reports it.
  Archive4 reader;
  // OpenArchive answers null for a missing file, whereas ArchiveOpen called on a reader throws.
  EXPECT_EQ(Thrown([&] { reader.ArchiveOpen("no/such.saf"); }),
            "ArchiveOpen: File not found 'no/such.saf'.");
}

TEST_F(ArchiveTest, WholeEntriesAndText) {
  std::vector<pack::SourceFile> files = {Src("ten.txt", TextBytes("0123456789", 1)),
                                         Src("empty.txt", {}),
                                         Src("big.txt", TextBytes("big ", 1000))};
  for (int format : {3, 6}) {
    Reader r(OpenArchive(Write("w.saf", files, format, false, true).c_str()));
    uint32_t size = 0;
    char* text = LoadArchiveText(r.get(), "TEN.TXT", &size);
    // Ten characters and the added NUL.
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(std::memcmp(text, "0123456789", 11), 0);  // with the NUL at index 10
    FreeArchiveBuffer(text);
    // Asking for an empty entry as a file gives the same error as asking for a missing one.
    EXPECT_EQ(Thrown([&] { LoadArchiveFile(r.get(), "empty.txt", &size); }),
              "File not found 'empty.txt'.");
    EXPECT_EQ(GetArchiveFileSize(r.get(), "big.txt"), 4000u);  // the unpacked size
    // A caller's buffer bounds the read.
    uint8_t buffer[4000];
    // One byte short of the 4000 unpacked bytes is refused.
    EXPECT_EQ(Thrown([&] { LoadArchiveFile(r.get(), "big.txt", buffer, 3999, &size); }),
              "LoadArchiveFile: Buffer too small 'big.txt'.");
    char small[10];
    // The ten characters would fit, but the NUL needs an eleventh byte.
    EXPECT_NE(Thrown([&] { LoadArchiveText(r.get(), "ten.txt", small, 10, &size); }), "");
    EXPECT_EQ(LoadArchiveFile(r.get(), "big.txt", buffer, 4000, &size), buffer);
    EXPECT_EQ(size, 4000u);
    // ReadArchiveFile unpacks only into a buffer that holds the whole entry.
    ASSERT_EQ(GetArchiveFileSize(r.get(), "big.txt"), 4000u);
    EXPECT_EQ(ReadArchiveFile(r.get(), buffer, 100), 0u);
    EXPECT_EQ(ReadArchiveFile(r.get(), buffer, 4000), 4000u);
    EXPECT_EQ(std::memcmp(buffer, "big big ", 8), 0);
  }
}

TEST_F(ArchiveTest, StoredEntriesReadAsAByteStream) {
  Bytes data = RandomBytes(1000, 9);
  // The second entry gives the pack data after the first, so reading too far would not simply meet
  // the end of the file.
  Reader r(OpenArchive(Write("s.saf", {Src("se/a.ogg", data), Src("x.ogg", {1})}, 6).c_str()));
  ASSERT_EQ(GetArchiveFileSize(r.get(), "SE/A.OGG"), 1000u);
  ASSERT_EQ(GetArchiveUnpackedSize(r.get()), 0u);
  platform::File* file = GetArchiveHandle(r.get());
  // After the size lookup the file stands at the entry's first byte, which lies on a sector
  // boundary.
  uint32_t start = GetArchivePosition(r.get());
  EXPECT_EQ(start % 2048, 0u);
  Bytes got(1000);
  // Two reads in any order, each placing the shared file first.
  ASSERT_TRUE(file->Seek(start + 600));
  EXPECT_EQ(ReadArchiveFile(r.get(), got.data() + 600, 400), 400u);
  ASSERT_TRUE(file->Seek(start));
  EXPECT_EQ(ReadArchiveFile(r.get(), got.data(), 600), 600u);
  EXPECT_EQ(got, data);
  CloseArchiveFile(r.get());
  // Seek in sectors from the entry's first sector.
  ASSERT_EQ(r->Select("se/a.ogg"), 1);
  EXPECT_EQ(r->Seek(1, 0), 1u);
  // The result of Seek is a sector number, while Tell counts bytes from the start of the pack.
  EXPECT_EQ(r->Tell(), start + 2048);
  EXPECT_EQ(r->Seek(0, 0), 0u);
  EXPECT_EQ(r->Seek(1, 5), 0u);
}

TEST_F(ArchiveTest, ExtractKeepsTheReadersPosition) {
  std::vector<pack::SourceFile> files = {Src("a.txt", TextBytes("aaaa", 10)),
                                         Src("b.txt", TextBytes("bbbb", 100)),
                                         Src("c.ogg", RandomBytes(3000, 5))};
  for (int format : {3, 4, 5, 6}) {
    for (bool zlib : {false, true}) {
      SCOPED_TRACE(testing::Message() << "version " << format << " zlib " << zlib);
      Reader r(OpenArchive(Write("e.saf", files, format, true, zlib).c_str()));
      ASSERT_EQ(r->Select("a.txt"), 1);
      r->Seek(0, 0);
      uint8_t skip[7];
      // Reading 7 bytes moves the position off the sector boundary, so Extract has to restore the
      // exact byte and not just the sector.
      r->Read(skip, sizeof skip);
      uint32_t position = r->Tell();
      const uint8_t* current = r->GetCurrentEntry();
      std::string out = dir_.Join("out.bin");
      // The old output is longer than each entry, so a tail of 'x' would show if the file were
      // overwritten without being cut.
      ASSERT_TRUE(dir_.WriteFile("out.bin", std::string(100000, 'x')));  // replaced
      for (const auto& f : files) {
        EXPECT_EQ(r->Extract(f.path.c_str(), out.c_str()), 0) << f.path;
        EXPECT_EQ(ReadHost(out), f.data);
        EXPECT_EQ(r->Tell(), position);
        EXPECT_EQ(r->GetCurrentEntry(), current);
      }
      EXPECT_EQ(r->Extract("none.txt", out.c_str()), 1);
      // The results tell the causes apart: 0 is success, 1 a name that is not found, 2 an output
      // that cannot be created.
      EXPECT_EQ(r->Extract("a.txt", dir_.Join("no/folder/x").c_str()), 2);
    }
  }
}

TEST_F(ArchiveTest, ReadersAndTheirCounts) {
  EXPECT_EQ(CloseArchive(nullptr), 0);
  Reader pack(OpenArchive(Write("r.saf", FlatFiles(), 3).c_str()));
  EXPECT_EQ(GetArchiveFolder(pack.get()), nullptr);
  Archive* folder = OpenFolderArchive("script/data");
  EXPECT_STREQ(GetArchiveFolder(folder), "script/data");
  uint32_t count = 7;
  EXPECT_EQ(GetArchiveTable(folder, &count), nullptr);
  EXPECT_EQ(count, 0u);
  // The second reference keeps the object alive through CloseArchive, which returns the number
  // left and still forgets the folder. The last Release brings the count to 0, and the pointer
  // must not be used afterwards.
  EXPECT_EQ(folder->AddRef(), 2);
  EXPECT_EQ(CloseArchive(folder), 1);
  EXPECT_EQ(GetArchiveFolder(folder), nullptr);  // closed, still alive
  EXPECT_EQ(folder->Release(), 0);
  // A null folder still yields a reader, one that finds nothing, and it has to be closed like the
  // others.
  Archive* unopened = OpenFolderArchive(nullptr);
  EXPECT_EQ(GetArchiveFolder(unopened), nullptr);
  EXPECT_EQ(ArchiveFileExists(unopened, "x"), 0);
  EXPECT_EQ(CloseArchive(unopened), 0);
}

TEST_F(ArchiveTest, FolderReaderFindsNamesWithoutRegardToCase) {
  ASSERT_TRUE(dir_.WriteFile("data/bgm/bgm01.ogg", "music"));
  ASSERT_TRUE(dir_.WriteFile("data/_start.txt", "start"));
  // Lies beside the data folder and not in it: it really exists, so only the check on ".." can
  // keep the lookups below from finding it.
  ASSERT_TRUE(dir_.WriteFile("secret.txt", "secret"));
  Reader r(OpenFolderArchive(dir_.Join("data").c_str()));
  EXPECT_EQ(LoadArchiveBytes(r.get(), "BGM/BGM01.OGG"), Bytes({'m', 'u', 's', 'i', 'c'}));
  EXPECT_EQ(LoadArchiveBytes(r.get(), "bgm\\Bgm01.ogg").size(), 5u);
  uint32_t size = 0;
  char* text = LoadArchiveText(r.get(), "_START.TXT", &size);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(text, "start");
  FreeArchiveBuffer(text);
  EXPECT_EQ(GetArchiveFileSize(r.get(), "bgm/bgm01.ogg"), 5u);
  EXPECT_NE(GetArchiveHandle(r.get()), nullptr);  // stays open after the size
  CloseArchiveFile(r.get());
  EXPECT_EQ(GetArchiveHandle(r.get()), nullptr);
  // Names from data stay inside the folder.
  for (const char* name : {"../secret.txt", "bgm/../../secret.txt", "/etc/passwd", "..\\secret.txt",
                           "", "bgm//bgm01.ogg"}) {
    EXPECT_EQ(ArchiveFileExists(r.get(), name), 0) << name;
    EXPECT_EQ(r->Extract(name, dir_.Join("out").c_str()), 1) << name;
  }
  // folder + "/" + name longer than 135 characters is not found.
  std::string long_name(136 - dir_.Join("data/").size(), 'a');
  ASSERT_TRUE(dir_.WriteFile("data/" + long_name, "x"));
  EXPECT_EQ(ArchiveFileExists(r.get(), long_name.c_str()), 0);
  long_name.pop_back();
  ASSERT_TRUE(dir_.WriteFile("data/" + long_name, "x"));
  EXPECT_EQ(ArchiveFileExists(r.get(), long_name.c_str()), 1);
  // The same buffer as name and output.
  char name[64] = "BGM/BGM01.OGG";
  // The name comes back as it was asked for and not in the lower case it has on disk, and writing
  // over its own input does no harm.
  EXPECT_EQ(FindArchiveFile(r.get(), name, name, sizeof name), 1);
  EXPECT_STREQ(name, "BGM/BGM01.OGG");
  char out[8];
  EXPECT_EQ(FindArchiveFile(r.get(), "bgm/none.ogg", out, sizeof out), 0);
  // The buffer of 8 takes seven characters and the NUL, although the lookup itself failed.
  EXPECT_STREQ(out, "bgm/non");  // copied (bounded) because it holds a separator
  EXPECT_EQ(r->Extract("BGM/BGM01.OGG", dir_.Join("copy.ogg").c_str()), 0);
  EXPECT_EQ(dir_.ReadFile("copy.ogg"), "music");
  EXPECT_EQ(r->Extract("bgm/bgm01.ogg", dir_.Join("no/such/copy").c_str()), 2);
  // Sector seeks and whole-file reads of the current file.
  ASSERT_EQ(r->Select("bgm/bgm01.ogg"), 1);
  EXPECT_EQ(r->Seek(0, 0), 0u);
  EXPECT_EQ(r->Seek(0, 2), 0u);
  uint8_t buf[5];
  uint32_t got = 0;
  // The file holds five bytes. With room for four the call gives null instead of a partial read.
  EXPECT_EQ(r->ReadEntry(0, buf, 4, 0, &got), nullptr);  // does not fit
  EXPECT_EQ(r->ReadEntry(0, buf, 5, 0, &got), buf);
  EXPECT_EQ(got, 5u);
}

// ---- Damaged pack files ----

enum class Outcome { kNoReader, kOpenError, kNotFound, kInflateError };

// One way to break a valid pack: patch changes its bytes between writing and opening, and outcome
// says at which stage the reader must notice.
struct Damage {
  const char* what;
  int format;
  bool zlib;
  std::function<void(Bytes&)> patch;
  Outcome outcome;
  const char* name = "ROOT.TXT";  // the entry that is looked up
};

// Offset of field `f` (0 first, 1 stored, 2 unpacked) of record `i`.
size_t FieldAt(int format, uint32_t i, int f) {
  // For record 2, field 2 of version 4 this is the header, two records of 24 bytes, the name of 12
  // and two fields of 4: 68 bytes after the header. In version 6 the name field is a 4-byte offset
  // into the pool.
  return pack::HeaderSize(format) + i * pack::RecordSize(format) + pack::NameFieldSize(format) +
         4 * f;
}

TEST_F(ArchiveTest, DamagedPacksFailCleanly) {
  // Tree layout: 0 root, 1 DIR, 2 ROOT.TXT, 3 DIR/in.txt. Flat: 0 ROOT.TXT.
  Bytes text = TextBytes("some text to pack ", 200);
  auto set32 = [](Bytes& b, size_t at, uint32_t v) { pack::PutLe32(&b[at], v); };
  // Bad counts and a bad name pool stop the opening, while bad record fields come to light only
  // when the entry is looked up. Sector 1 << 21 times 2048 is exactly 2^32, which would wrap to
  // offset 0 in 32 bits. Halving the stored size cuts the zlib stream, and an unpacked size off by
  // one makes it give too much or too little.
  const Damage cases[] = {
      {"entry count too large", 4, false, [](Bytes& b) { pack::PutLe16(&b[2], 60000); },
       Outcome::kOpenError},
      {"entry count too large (flat)", 3, false, [](Bytes& b) { pack::PutLe16(&b[2], 65535); },
       Outcome::kOpenError},
      {"child range past the table", 4, false, [&](Bytes& b) { set32(b, FieldAt(4, 0, 2), 500); },
       Outcome::kNotFound},
      {"first child past the table", 5, false,
       [&](Bytes& b) { set32(b, FieldAt(5, 0, 0), 0xFFFFFFF0u); }, Outcome::kNotFound},
      {"directory range past the table", 6, false,
       [&](Bytes& b) { set32(b, FieldAt(6, 1, 2), 0xFFFFFFFFu); }, Outcome::kNotFound,
       "DIR/in.txt"},
      {"name offset past the pool", 6, false,
       [&](Bytes& b) { set32(b, pack::HeaderSize(6) + 2 * 16, 0x7FFFFFF0u); }, Outcome::kOpenError},
      {"pool without its last NUL", 6, false,
       [&](Bytes& b) { b[pack::HeaderSize(6) + 4 * 16 + pack::Le32(&b[4]) - 1] = 'x'; },
       Outcome::kOpenError},
      {"pool size past the file", 6, false, [&](Bytes& b) { set32(b, 4, 0x7FFFFFFFu); },
       Outcome::kOpenError},
      {"data past the end of the file", 3, false,
       [&](Bytes& b) { set32(b, FieldAt(3, 0, 0), 1000); }, Outcome::kNotFound},
      {"stored size past the end of the file", 4, false,
       [&](Bytes& b) { set32(b, FieldAt(4, 2, 1), 0xFFFFFF00u); }, Outcome::kNotFound},
      {"sector beyond 4 GiB", 5, false, [&](Bytes& b) { set32(b, FieldAt(5, 2, 0), 1u << 21); },
       Outcome::kNotFound},
      {"unpacked size 0xFFFFFFFF", 4, true,
       [&](Bytes& b) { set32(b, FieldAt(4, 2, 2), 0xFFFFFFFFu); }, Outcome::kNotFound},
      {"unpacked size 0xFFFFFFFF (flat)", 3, true,
       [&](Bytes& b) { set32(b, FieldAt(3, 0, 2), 0xFFFFFFFFu); }, Outcome::kNotFound},
      {"truncated zlib", 4, true,
       [&](Bytes& b) { set32(b, FieldAt(4, 2, 1), pack::Le32(&b[FieldAt(4, 2, 1)]) / 2); },
       Outcome::kInflateError},
      {"zlib that produces too much", 5, true,
       [&](Bytes& b) { set32(b, FieldAt(5, 2, 2), pack::Le32(&b[FieldAt(5, 2, 2)]) - 1); },
       Outcome::kInflateError},
      {"zlib that produces too little", 6, true,
       [&](Bytes& b) { set32(b, FieldAt(6, 2, 2), pack::Le32(&b[FieldAt(6, 2, 2)]) + 1); },
       Outcome::kInflateError},
      {"zlib of garbage", 3, true,
       [&](Bytes& b) {
         // The first field counts sectors, so it is multiplied by 2048 to reach the data. Filling
         // the first 16 bytes with 0xFF destroys the zlib header.
         uint32_t at = pack::Le32(&b[FieldAt(3, 0, 0)]) * 2048;
         for (int k = 0; k < 16; ++k) b[at + k] = 0xFF;
       },
       Outcome::kInflateError},
      {"file cut inside the header", 6, false, [](Bytes& b) { b.resize(6); }, Outcome::kOpenError},
      {"file cut inside the table", 4, false, [](Bytes& b) { b.resize(30); }, Outcome::kOpenError},
      {"unknown version", 4, false, [](Bytes& b) { b[1] = 0x07; }, Outcome::kNoReader},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<pack::SourceFile> files;
    if (c.format == 3) {
      files = {Src("ROOT.TXT", text)};
    } else {
      files = {Src("DIR/in.txt", {'i'}), Src("ROOT.TXT", text)};
    }
    // The table is written unscrambled, so that the patches can address its fields directly.
    std::string path = Write("d.saf", files, c.format, false, c.zlib);
    Bytes b = ReadHost(path);
    c.patch(b);
    WriteHost(path, b);
    Archive* raw = nullptr;
    // raw stays null when opening throws, so a Reader can be built from it in every case.
    std::string open_error = Thrown([&] { raw = OpenArchive(path.c_str()); });
    Reader r(raw);
    switch (c.outcome) {
      case Outcome::kNoReader:
        EXPECT_EQ(open_error, "");
        EXPECT_EQ(raw, nullptr);
        // Without a reader there is nothing to look up, so the loop goes on to the next case.
        continue;
      case Outcome::kOpenError:
        EXPECT_EQ(open_error, "ArchiveOpen: Broken archive '" + path + "'.");
        EXPECT_EQ(raw, nullptr);
        continue;
      default:
        break;
    }
    ASSERT_EQ(open_error, "");
    ASSERT_NE(raw, nullptr);
    std::string error = Thrown([&] { LoadArchiveBytes(r.get(), c.name); });
    std::string out = dir_.Join("out.txt");
    int32_t extracted = r->Extract(c.name, out.c_str());
    if (c.outcome == Outcome::kNotFound) {
      EXPECT_EQ(error, std::string("File not found '") + c.name + "'.");
      EXPECT_NE(extracted, 0);
    } else {
      // The message names the class that does the unpacking. Version 4 reports Archive3, as
      // version 3 does, while 5 and 6 report their own.
      const char* cls = c.format == 5 ? "Archive5" : c.format == 6 ? "Archive6" : "Archive3";
      // A search that may only match at position 0 is a test for a prefix. The detail after it
      // differs between the cases and is not compared.
      EXPECT_EQ(error.rfind(std::string(cls) + "::ReadDecode: inflate error '", 0), 0u) << error;
      EXPECT_EQ(extracted, 3);
      EXPECT_FALSE(platform::FileExistsCp932(out));  // the output is removed
    }
    // Other lookups stay safe too.
    ArchiveFileExists(r.get(), "DIR/in.txt");
    std::vector<pack::ListedFile> listed;
    pack::ListPackFiles(r.get(), &listed, nullptr);
  }
}

TEST_F(ArchiveTest, DirectoryCyclesEndLookupsAndListings) {
  std::string path = Write("c.saf", {Src("DIR/in.txt", {'i'}), Src("ROOT.TXT", {'r'})}, 4);
  Bytes b = ReadHost(path);
  // DIR's children become records 0 to 2: the root, DIR itself and ROOT.TXT.
  pack::PutLe32(&b[FieldAt(4, 1, 0)], 0);  // DIR's children start at the root again
  pack::PutLe32(&b[FieldAt(4, 1, 2)], 3);
  WriteHost(path, b);
  Reader r(OpenArchive(path.c_str()));
  ASSERT_TRUE(r);
  // Each step uses up one part of the name, so the lookup ends despite the cycle. in.txt is record
  // 3, now outside DIR's range, and is no longer found.
  EXPECT_EQ(ArchiveFileExists(r.get(), "DIR/DIR/DIR/ROOT.TXT"), 1);
  EXPECT_EQ(ArchiveFileExists(r.get(), "DIR/DIR/in.txt"), 0);
  std::vector<pack::ListedFile> listed;
  ASSERT_TRUE(pack::ListPackFiles(r.get(), &listed, nullptr));
  // DIR is entered once; its range (the root, DIR, ROOT.TXT) ends the walk.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.back().path, "ROOT.TXT");
}

}  // namespace

namespace {

// The base reader: flat 24-byte records whose packed entries are LZSS data. No version
// selects it; it is opened directly.
TEST(BaseArchive, UnpacksLzssEntries) {
  platform::ScopedTempDir dir;
  // One record "LZ.BIN" at sector 1: a literal 'A' and a 5-byte match, 6 bytes unpacked.
  std::string bytes(2048 + 4, '\0');
  bytes[0] = 0x00;
  bytes[1] = 0x03;
  bytes[2] = 1;
  std::string name = "LZ.BIN      ";
  bytes.replace(4, 12, name);
  // The pointer stays usable to the end of the test because later changes to the string keep its
  // length. The fields behind the 12-character name are sector 1, 4 bytes stored and 6 unpacked.
  uint8_t* rec = reinterpret_cast<uint8_t*>(&bytes[4]);
  pack::PutLe32(rec + 12, 1);
  pack::PutLe32(rec + 16, 4);
  pack::PutLe32(rec + 20, 6);
  // The literal gives one 'A' and the match repeats it five times, copying bytes that it has only
  // just written itself: 1 + 5 = 6.
  bytes.replace(2048, 4, std::string("\x01\x41\xEE\xF2", 4));
  ASSERT_TRUE(dir.WriteFile("lz.saf", bytes));
  Archive* reader = new Archive();
  // Opening replaces a table set beforehand: the lookup below finds the record from the file,
  // which these 24 zero bytes do not contain.
  reader->SetEntryTable(std::vector<uint8_t>(24));
  ASSERT_EQ(reader->ArchiveOpen(dir.Join("lz.saf").c_str()), 1);
  EXPECT_EQ(LoadArchiveBytes(reader, "lz.bin"), std::vector<uint8_t>(6, 0x41));
  EXPECT_EQ(reader->Extract("LZ.BIN", dir.Join("out").c_str()), 0);
  EXPECT_EQ(dir.ReadFile("out"), "AAAAAA");
  // A stream that gives fewer bytes than its unpacked size is damaged.
  pack::PutLe32(rec + 20, 7);
  ASSERT_TRUE(dir.WriteFile("lz.saf", bytes));
  Archive* again = new Archive();
  again->ArchiveOpen(dir.Join("lz.saf").c_str());
  // The message ends in three plain question marks. They are escaped because two of them before a
  // single quote form a trigraph.
  EXPECT_EQ(Thrown([&] { LoadArchiveBytes(again, "LZ.BIN"); }),
            "Archive::ReadDecode: inflate error '?\?\?'.");
  EXPECT_EQ(again->Extract("LZ.BIN", dir.Join("out").c_str()), 3);
  EXPECT_EQ(CloseArchive(again), 0);
  EXPECT_EQ(CloseArchive(reader), 0);
}

}  // namespace

namespace {

// A pack that shrinks after it was opened: a stored read comes up short and a packed entry's
// bytes lie past the end of the file. Both are errors, never fewer bytes or a SIGBUS.
TEST(ShrunkPack, ShortReadsAreErrors) {
  platform::ScopedTempDir dir;
  for (bool zlib : {false, true}) {
    std::string path = dir.Join("s.saf");
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 / 7);
    pack::SourceFile f;
    f.path = "a.bin";
    f.data = data;
    ASSERT_TRUE(pack::WritePack(path, {f}, {4, false, zlib}, nullptr));
    // The pack has to be opened while it is whole, so that the reader holds a valid table when the
    // file shrinks underneath it.
    Archive* reader = OpenArchive(path.c_str());
    ASSERT_NE(reader, nullptr);
    {
      auto file = platform::File::Open(path, platform::File::Mode::kReadWrite);
      // Keeps the first sector with the table and 100 bytes after it, far fewer than the entry
      // needs in either form.
      ASSERT_TRUE(file->Truncate(2048 + 100));
    }
    std::string error = Thrown([&] { LoadArchiveBytes(reader, "a.bin"); });
    // The stored entry fails in the read and the packed one before unpacking, hence two messages.
    // Extract returns 3 for both.
    EXPECT_EQ(error, zlib ? "Archive3::ReadDecode: inflate error 'data past the end of the file'."
                          : "LoadArchiveFile: Read error 'a.bin'.");
    EXPECT_EQ(reader->Extract("a.bin", dir.Join("out").c_str()), 3);
    CloseArchive(reader);
  }
}

}  // namespace
