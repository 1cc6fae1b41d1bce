#include "script/screens/system_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "save_fixture.h"
#include "script/lang/script.h"
#include "script/runner/executors.h"
#include "script/runner/game_run.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"

namespace {

using save_test::SaveDataTest;
using save_test::U32;
using Names = std::vector<std::string>;
using Set = BoundedNameSet;

class SystemDataTest : public SaveDataTest {};

TEST_F(SystemDataTest, FirstStartCreatesTheFileWithTheDefaultsAnd2182Bytes) {
  SetDefaultSystemData();
  Set labels, prefixes;
  EXPECT_EQ(ReadSystemDataFile(&labels, &prefixes), 0);  // nothing to read yet
  const std::string file = Read("save00.dat");
  ASSERT_EQ(file.size(), 2182u);
  EXPECT_EQ(U32(file, 0), 0xFFFFFFFFu);
  std::string family(64, '\0'), given(64, '\0');
  family.replace(0, std::strlen(platform::Sjis("森野")), platform::Sjis("森野"));
  given.replace(0, std::strlen(platform::Sjis("健司")), platform::Sjis("健司"));
  EXPECT_EQ(file.substr(4, 64), family);
  EXPECT_EQ(file.substr(68, 64), given);
  EXPECT_EQ(file.substr(132), std::string(2050, '\0'));  // no flag, two empty lists
  EXPECT_TRUE(labels.empty());
  EXPECT_TRUE(prefixes.empty());
}

TEST_F(SystemDataTest, FlagBitsLandAtTheirFileBytes) {
  struct Case {
    int32_t flag;
    size_t byte;
    uint8_t mask;
  } cases[] = {{0, 132, 0x80}, {9, 133, 0x40}, {8, 133, 0x80}, {16383, 2179, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    SystemData = SystemDataRecord{};
    SetGlobalFlag(c.flag);
    EXPECT_EQ(TestGlobalFlag(c.flag), 1);
    ASSERT_EQ(WriteSystemDataFile({}, {}), 1);
    const std::string file = Read("save00.dat");
    ASSERT_EQ(file.size(), 2182u);
    for (size_t i = 132; i < 2180; ++i)
      ASSERT_EQ(static_cast<uint8_t>(file[i]), i == c.byte ? c.mask : 0) << "byte " << i;
    // And back.
    SystemData = SystemDataRecord{};
    ASSERT_EQ(ReadSystemDataFile(nullptr, nullptr), 1);
    EXPECT_EQ(TestGlobalFlag(c.flag), 1);
  }
}

TEST_F(SystemDataTest, RecordAndListsRoundTrip) {
  SetDefaultSystemData();
  SystemData.last_saved = 41;
  SetGlobalFlag(3);
  SetGlobalFlag(16383);
  const Set labels = {"SCENE1", "SCENE_B", platform::Sjis("回想")};
  const Set prefixes = {"ABC", "x01", "Q9Z"};
  ASSERT_EQ(WriteSystemDataFile(labels, prefixes), 1);
  const std::string file = Read("save00.dat");
  EXPECT_EQ(file.substr(2180), std::string("SCENE1\0SCENE_B\0", 15) + platform::Sjis("回想") +
                                   std::string("\0\0ABC\0x01\0Q9Z\0\0", 15));

  const SystemDataRecord written = SystemData;
  SystemData = SystemDataRecord{};
  Set labels_read, prefixes_read;
  ASSERT_EQ(ReadSystemDataFile(&labels_read, &prefixes_read), 1);
  EXPECT_EQ(labels_read, labels);
  EXPECT_EQ(prefixes_read, prefixes);
  EXPECT_EQ(std::memcmp(&SystemData, &written, sizeof written), 0);
}

TEST_F(SystemDataTest, TheScriptsListsAreReadAndWritten) {
  GuiScript script;
  script.scene_labels = {"S1", "S2"};
  SeenCgPrefixes = {"AAA"};
  script.WriteSystemData();
  script.scene_labels.clear();
  SeenCgPrefixes.clear();
  script.ReadSystemData();
  EXPECT_EQ(script.scene_labels, (Names{"S1", "S2"}));
  EXPECT_EQ(SeenCgPrefixes, (Names{"AAA"}));
}

// A game that meets more replay labels and CG prefixes than a list of the file takes keeps the
// first ones in play too: what it writes is read back whole, and no later write keeps a .bak.
TEST_F(SystemDataTest, PlayPastTheBoundOfTheListsIsReadBackWhole) {
  GuiScript script;
  const size_t past = kSystemDataListLimit + 100;
  for (size_t i = 0; i < past; ++i) {
    GuiStatement st(&script);
    st.type = kStatementSfs;
    st.AddArg(("L" + std::to_string(i)).c_str(), nullptr);
    ExecSfs(&st);
  }
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t i = 0; i < past; ++i) {
    const char code[] = {digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36], 'X', 0};
    AddSeenCgPrefix(code);
  }
  ASSERT_EQ(script.scene_labels.size(), kSystemDataListLimit);
  ASSERT_EQ(SeenCgPrefixes.size(), kSystemDataListLimit);
  const Names labels = script.scene_labels.names();
  const Names prefixes = SeenCgPrefixes.names();
  script.WriteSystemData();
  script.scene_labels.clear();
  SeenCgPrefixes.clear();
  debug_.sink().Clear();
  script.ReadSystemData();
  EXPECT_EQ(script.scene_labels, labels);
  EXPECT_EQ(SeenCgPrefixes, prefixes);
  EXPECT_EQ(debug_.sink().All().find("not read"), std::string::npos) << debug_.sink().All();
  EXPECT_EQ(debug_.sink().All().find("dropped"), std::string::npos) << debug_.sink().All();
  script.WriteSystemData();
  EXPECT_FALSE(Exists("save00.dat.bak"));
  SeenCgPrefixes.clear();
}

// A write that fails tells the player and keeps what is in memory as the truth: the next
// reading (a new run after back-to-title) does not take the older file over it, and the next
// write puts both runs on the disk.
TEST_F(SystemDataTest, AFailedWriteKeepsMemoryAsTheTruthUntilTheNextWrite) {
  GuiScript script;
  SetDefaultSystemData();
  script.scene_labels = {"RUN0"};
  script.WriteSystemData();
  const std::string old = Read("save00.dat");
  // Run 1 reads page 10 and a scene, and its write at back-to-title fails.
  SetGlobalFlag(10);
  script.scene_labels = {"RUN0", "RUN1"};
  platform::SafeReplace::SetFailureForTest(3);
  script.WriteSystemData();
  EXPECT_TRUE(SystemDataUnsaved());
  EXPECT_EQ(Read("save00.dat"), old);
  ASSERT_EQ(boxes_.fake().requests().size(), 1u);
  EXPECT_EQ(boxes_.fake().requests()[0].text,
            std::string("save00.dat") + platform::Sjis("を保存できませんでした。"));
  // Run 2 starts as a session does, reads page 20 and quits with room on the disk.
  script.scene_labels.clear();
  SeenCgPrefixes.clear();
  script.ReadSystemData();
  EXPECT_EQ(script.scene_labels, (Names{"RUN0", "RUN1"}));
  EXPECT_EQ(TestGlobalFlag(10), 1);
  SetGlobalFlag(20);
  script.WriteSystemData();
  EXPECT_FALSE(SystemDataUnsaved());
  SetDefaultSystemData();
  script.scene_labels.clear();
  script.ReadSystemData();
  EXPECT_EQ(TestGlobalFlag(10), 1);
  EXPECT_EQ(TestGlobalFlag(20), 1);
  EXPECT_EQ(script.scene_labels, (Names{"RUN0", "RUN1"}));
}

// The file as another program (or a damaged disk) might leave it.
std::string RecordBytes(int32_t last, const std::string& family, const std::string& given) {
  std::string s(2180, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<uint32_t>(last) >> (8 * i));
  s.replace(4, family.size(), family);
  s.replace(68, given.size(), given);
  return s;
}

TEST_F(SystemDataTest, ReadingTrustsNoField) {
  // Names without their NUL, a last saved index no slot has, over-long and path-like names,
  // duplicates and a list that the end of the file cuts off.
  std::string file = RecordBytes(500, std::string(64, 'F'), std::string(64, 'G'));
  file += std::string(40, 'L') + '\0';                       // cut to 31 bytes
  file += std::string("SCENE1\0scene1\0\x01X\0\0", 18);      // duplicate, control byte
  file += std::string("AB/\0..C\0C:D\0OK1\0ok1\0LAST", 24);  // no closing byte at the end
  ASSERT_TRUE(Write("save00.dat", file));
  Set labels, prefixes;
  ASSERT_EQ(ReadSystemDataFile(&labels, &prefixes), 1);
  EXPECT_EQ(SystemData.last_saved, -1);
  EXPECT_EQ(std::string(SystemData.family_name), std::string(63, 'F'));
  EXPECT_EQ(std::string(SystemData.given_name), std::string(63, 'G'));
  EXPECT_EQ(labels, (Names{std::string(31, 'L'), "SCENE1"}));
  EXPECT_EQ(prefixes, (Names{"OK1", "LAST"}));
}

TEST_F(SystemDataTest, ANameIsCutAtACharacterBoundary) {
  // 15 double-byte characters and one more: 32 bytes, of which 31 would split the last one.
  std::string name;
  for (int i = 0; i < 16; ++i) name += platform::Sjis("あ");
  ASSERT_EQ(name.size(), 32u);
  ASSERT_TRUE(Write("save00.dat", RecordBytes(-1, "", "") + name + '\0' + '\0' + '\0'));
  Set labels;
  ASSERT_EQ(ReadSystemDataFile(&labels, nullptr), 1);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels.front(), name.substr(0, 30));
}

TEST_F(SystemDataTest, AFileShorterThanTheRecordGivesTheBytesItHas) {
  std::string full = RecordBytes(7, "X", "Y");
  full[132] = '\x80';   // page 0 read
  full[2178] = '\x01';  // page 16375 read
  struct Case {
    size_t size;
    int read;
    int32_t last_saved;
    const char* family;
    const char* given;
    int page16375;
  } cases[] = {
      // A name cut short is read up to the cut.
      {0, 0, -1, "森野", "健司", 0}, {4, 1, 7, "森野", "健司", 0}, {5, 1, 7, "X", "健司", 0},
      {69, 1, 7, "X", "Y", 0},       {131, 1, 7, "X", "Y", 0},     {2179, 1, 7, "X", "Y", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SetDefaultSystemData();
    SetGlobalFlag(kCompletedFlag);  // byte 2179 is never in these files: it stays
    ASSERT_TRUE(Write("save00.dat", full.substr(0, c.size)));
    Set labels;
    EXPECT_EQ(ReadSystemDataFile(&labels, nullptr), c.read);
    EXPECT_EQ(SystemData.last_saved, c.last_saved);
    EXPECT_STREQ(SystemData.family_name, platform::Sjis(c.family));
    EXPECT_STREQ(SystemData.given_name, platform::Sjis(c.given));
    EXPECT_EQ(TestGlobalFlag(0), c.size > 132 ? 1 : 0);
    EXPECT_EQ(TestGlobalFlag(16375), c.page16375);
    EXPECT_EQ(TestGlobalFlag(kCompletedFlag), 1);
    EXPECT_TRUE(labels.empty());
  }
  EXPECT_NE(debug_.sink().All().find("save00.dat: damaged system data"), std::string::npos);
}

// A file the reading could not take in whole is kept, byte for byte, before it is replaced.
TEST_F(SystemDataTest, AFileNotReadWholeIsKeptBesideTheNewOne) {
  std::string good = RecordBytes(3, "F", "G");
  good[132] = '\x40';  // page 1 read
  good += std::string("SCENE1\0SCENE2\0\0C01\0\0", 20);
  struct Case {
    const char* what;
    std::string file;
    Set labels, prefixes;  // what is read
  } cases[] = {
      {"one byte short", good.substr(0, good.size() - 1), {"SCENE1", "SCENE2"}, {"C01"}},
      {"cut inside the labels", good.substr(0, kSystemDataSize + 10), {"SCENE1", "SCE"}, {}},
      {"a dropped name",
       good.substr(0, kSystemDataSize) + std::string("SCENE1\0\x01\0\0C01\0\0", 15),
       {"SCENE1"},
       {"C01"}},
      {"garbage past 16 MiB",
       good + std::string((16u << 20) + 100, '\xAB'),
       {"SCENE1", "SCENE2"},
       {"C01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(dir_.Join("save00.dat.bak").c_str());
    ASSERT_TRUE(Write("save00.dat", c.file));
    SetDefaultSystemData();
    Set labels, prefixes;
    EXPECT_EQ(ReadSystemDataFile(&labels, &prefixes), 1);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(prefixes, c.prefixes);
    EXPECT_EQ(SystemData.last_saved, 3);
    EXPECT_STREQ(SystemData.family_name, "F");
    EXPECT_EQ(TestGlobalFlag(1), 1);
    debug_.sink().Clear();
    ASSERT_EQ(WriteSystemDataFile(labels, prefixes), 1);
    EXPECT_TRUE(Read("save00.dat.bak") == c.file);
    const std::vector<uint8_t> encoded = EncodeSystemData(SystemData, labels, prefixes);
    EXPECT_EQ(Read("save00.dat"), std::string(encoded.begin(), encoded.end()));
    EXPECT_NE(debug_.sink().All().find("save00.dat: not read whole, the old file is kept as "
                                       "save00.dat.bak"),
              std::string::npos);
    // Once replaced, the file is whole: the next write keeps nothing more.
    ::unlink(dir_.Join("save00.dat.bak").c_str());
    ASSERT_EQ(ReadSystemDataFile(nullptr, nullptr), 1);
    ASSERT_EQ(WriteSystemDataFile(labels, prefixes), 1);
    EXPECT_FALSE(Exists("save00.dat.bak"));
  }
}

TEST_F(SystemDataTest, AFileNotReadWholeIsNotReplacedWhenItCannotBeKept) {
  const std::string cut = RecordBytes(3, "F", "G").substr(0, 2000);
  ASSERT_TRUE(Write("save00.dat", cut));
  ASSERT_TRUE(Write("save00.dat.bak/inside", "x"));  // a folder where the copy would go
  ASSERT_EQ(ReadSystemDataFile(nullptr, nullptr), 1);
  EXPECT_EQ(WriteSystemDataFile({}, {}), 0);
  EXPECT_EQ(Read("save00.dat"), cut);
  EXPECT_NE(debug_.sink().All().find("cannot be kept as save00.dat.bak: not replaced"),
            std::string::npos);
  EXPECT_EQ(FilesIn("."), (Names{"save", "save00.dat", "save00.dat.bak"}));
}

// A list brings at most as many names as a game can have; the rest of a longer one is passed
// over (and the file kept before it is replaced), the next list is read as usual.
TEST_F(SystemDataTest, TheListsAreBounded) {
  std::string file = RecordBytes(-1, "", "");
  for (size_t i = 0; i < 40000; ++i) file += "L" + std::to_string(i) + '\0';
  file += std::string("\0C01\0\0", 7);
  ASSERT_TRUE(Write("save00.dat", file));
  Set labels, prefixes;
  ASSERT_EQ(ReadSystemDataFile(&labels, &prefixes), 1);
  ASSERT_EQ(labels.size(), kSystemDataListLimit);
  EXPECT_EQ(labels.front(), "L0");
  EXPECT_EQ(labels.back(), "L" + std::to_string(kSystemDataListLimit - 1));
  EXPECT_EQ(prefixes, Names{"C01"});
  ASSERT_EQ(WriteSystemDataFile(labels, prefixes), 1);
  EXPECT_TRUE(Read("save00.dat.bak") == file);

  // Names that come again in another case take no place in the list.
  file = RecordBytes(-1, "", "");
  for (size_t i = 0; i < 3 * kSystemDataListLimit; ++i) file += i % 2 ? "abc" : "ABC", file += '\0';
  file += "LAST";
  file += std::string("\0\0\0", 3);
  ASSERT_TRUE(Write("save00.dat", file));
  labels.clear();
  ASSERT_EQ(ReadSystemDataFile(&labels, nullptr), 1);
  EXPECT_EQ(labels, (Names{"ABC", "LAST"}));
}

TEST_F(SystemDataTest, AFailedWriteKeepsTheOldFile) {
  SetDefaultSystemData();
  ASSERT_EQ(WriteSystemDataFile({"OLD"}, {}), 1);
  const std::string old = Read("save00.dat");
  for (int step : {1, 2, 3}) {
    SCOPED_TRACE(step);
    SetGlobalFlag(100);
    platform::SafeReplace::SetFailureForTest(step);
    EXPECT_EQ(WriteSystemDataFile({"NEW"}, {}), 0);
    EXPECT_EQ(Read("save00.dat"), old);
    EXPECT_EQ(FilesIn("."), (Names{"save", "save00.dat"}));  // no temporary file left
  }
}

}  // namespace
