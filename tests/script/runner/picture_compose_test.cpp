// Composition from picture codes onto BackSurface (which pictures, in which order, at which x),
// the statements GRP, CHR and CHL with the scene records and the seen CG prefixes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "graphics/dib/dib_image.h"
#include "platform/text.h"
#include "script/lang/script.h"
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/picture_test_util.h"
#include "script/runner/scene_records.h"

namespace {

using picture_test::PictureFolder;

std::unique_ptr<GuiStatement> Statement(uint8_t type, const std::string& word) {
  auto st = std::make_unique<GuiStatement>(nullptr);
  st->type = type;
  st->AddArg(word.c_str(), nullptr);
  return st;
}

// BackSurface alone (no screen), grey, and a folder of small solid pictures.
class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BackSurface = new DibImage(32);
    BackSurface->Create(800, 600);
    BackSurface->FillRect(nullptr, kGrey);
    ClearSceneRecords();
    SeenCgPrefixes.clear();
    ScreenFlags = 0;
  }
  void TearDown() override {
    delete BackSurface;
    BackSurface = nullptr;
    SeenCgPrefixes.clear();
    ClearSceneRecords();
    ScreenFlags = 0;
  }
  // Names loaded since the last call, without the ".gdt".
  std::vector<std::string> Loaded() {
    std::vector<std::string> out;
    for (const std::string& n : folder.archive()->Loaded())
      out.push_back(n.substr(0, n.size() - 4));
    folder.archive()->selected.clear();
    return out;
  }
  uint32_t At(int x, int y) const { return BackSurface->Pixel32(x, y); }

  static constexpr uint32_t kGrey = 0xFF808080u;
  PictureFolder folder;
};

TEST_F(ComposeTest, CgCodesLoadTheBaseThenEachLayerInPositionOrder) {
  struct Case {
    const char* code;
    std::vector<std::string> loaded;
  };
  const Case cases[] = {
      {"C010000", {"C010000"}},
      {"C01A0B0", {"C010000", "C01A000", "C0100B0"}},
      {"C140011", {"C140000", "C140010", "C140001"}},
      {"C01ABCD", {"C010000", "C01A000", "C010B00", "C0100C0", "C01000D"}},
      {"C010000EXTRA", {"C010000"}},  // characters past the seventh are not read
  };
  uint32_t colour = 0xFF000010u;
  for (const Case& c : cases) {
    for (const std::string& name : c.loaded) {
      folder.Solid(name, 8, 4, colour);
      colour += 0x10;
    }
  }
  for (const Case& c : cases) {
    Loaded();
    ComposeCg(c.code);
    EXPECT_EQ(Loaded(), c.loaded) << c.code;
  }
}

TEST_F(ComposeTest, CgLayersAreBlittedWithSourceAlphaOverWhatIsThere) {
  folder.Solid("C010000", 8, 4, 0xFF0000FFu);
  // The layer: opaque red on its left half, fully transparent on its right half.
  std::vector<uint8_t> bitmap = picture_test::SolidBitmap32(8, 4, 0xFFFF0000u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 4; x < 8; ++x) bitmap[40 + 4 * (y * 8 + x) + 3] = 0;
  }
  folder.Write("C01A000.gdt", MakeGdtBlob("C01A000", bitmap.data(), bitmap.size()));
  ComposeCg("C01A000");
  EXPECT_EQ(At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(7, 3), 0xFF0000FFu);  // the base shows through
  EXPECT_EQ(At(8, 0), kGrey);        // BackSurface is not cleared first
}

TEST_F(ComposeTest, CharacterCodesLoadBackgroundBodyAndFaceAtTheLettersX) {
  struct Case {
    const char* code;
    int side;
    std::vector<std::string> loaded;
    int x;  // of the body and face
  };
  const Case cases[] = {
      {"A121005", kSideRight, {"H120000", "A001000", "A000005"}, 414},
      {"A001000", kSideLeft, {"A001000"}, 17},
      {"D000007", kSideRight, {"D000007"}, 462},
      {"d000007", kSideLeft, {"d000007"}, 63},  // letter in any case; the name as written
      {"L340200", kSideLeft, {"H340000", "L000200"}, 11},
      {"Z001000", kSideRight, {"Z001000"}, 0},
      {"H120000", kSideRight, {"H120000"}, 0},  // background only
  };
  folder.Solid("H120000", 800, 2, 0xFF101010u);
  folder.Solid("H340000", 800, 2, 0xFF202020u);
  const char* bodies[] = {"A001000", "A000005", "D000007", "L000200", "Z001000"};
  uint32_t colour = 0xFF400000u;
  for (const char* b : bodies) folder.Solid(b, 10, 4, colour += 0x10000);
  for (const Case& c : cases) {
    BackSurface->FillRect(nullptr, kGrey);
    Loaded();
    ComposeCharacterScene(c.code, c.side);
    EXPECT_EQ(Loaded(), c.loaded) << c.code;
    if (std::strcmp(c.code + 3, "0000") == 0) continue;
    const uint32_t drawn = At(c.x, 3);
    EXPECT_NE(drawn, kGrey) << c.code;
    EXPECT_NE(At(c.x + 9, 3), kGrey) << c.code;
    EXPECT_NE(At(c.x + 10, 3), drawn) << c.code;
    if (c.x > 0) {
      EXPECT_NE(At(c.x - 1, 3), drawn) << c.code;
    }
  }
}

TEST_F(ComposeTest, CharacterXTable) {
  const struct {
    char letter;
    int right, left;
  } table[] = {{'A', 414, 17}, {'B', 0, 13},  {'C', 420, 16}, {'D', 462, 63},
               {'E', 432, 33}, {'J', 414, 0}, {'K', 417, 29}, {'L', 401, 11},
               {'F', 0, 0},    {'H', 0, 0},   {'e', 432, 33}, {'0', 0, 0}};
  for (const auto& t : table) {
    EXPECT_EQ(CharacterX(t.letter, kSideRight), t.right) << t.letter;
    EXPECT_EQ(CharacterX(t.letter, kSideLeft), t.left) << t.letter;
  }
}

// A code shorter than its seven fixed positions is refused before anything is read past its
// end or changed.
TEST_F(ComposeTest, ShortCodesAreRefused) {
  folder.Solid("C010000", 8, 4, 0xFF0000FFu);
  SetSceneRecord(&BackgroundRecord, 2, "C990000");
  SetSceneRecord(&LeftCharacterRecord, 1, "A001000");
  struct Case {
    uint8_t type;
    const char* code;
  };
  const Case cases[] = {{kStatementGrp, "C01"},   {kStatementGrp, "C01000"}, {kStatementGrp, ""},
                        {kStatementChr, "A1210"}, {kStatementChl, "A00100"}, {kStatementChr, ""}};
  for (const Case& c : cases) {
    auto st = Statement(c.type, c.code);
    bool thrown = false;
    try {
      GuiStatement* s = st.get();
      if (c.type == kStatementGrp) ExecGrp(s);
      if (c.type == kStatementChr) ExecChr(s);
      if (c.type == kStatementChl) ExecChl(s);
    } catch (const ExceptionHandle& e) {
      thrown = true;
      EXPECT_STREQ(e.source, "script\\scr_gui");
      EXPECT_EQ(e.line, 458);
      EXPECT_EQ(std::string(e.message),
                std::string("Script Error: file not found '") + c.code + "'.");
    }
    EXPECT_TRUE(thrown) << c.code;
    EXPECT_TRUE(Loaded().empty()) << c.code;
    EXPECT_EQ(BackgroundRecord.state, 2) << c.code;
    EXPECT_STREQ(BackgroundRecord.name, "C990000") << c.code;
    EXPECT_EQ(LeftCharacterRecord.state, 1) << c.code;
    EXPECT_TRUE(SeenCgPrefixes.empty()) << c.code;
    EXPECT_EQ(ScreenFlags, 0u) << c.code;
  }
  for (const char* code : {"C0100", "", "A"}) {
    EXPECT_THROW(ComposeCg(code), ExceptionHandle) << code;
    EXPECT_THROW(ComposeCharacterScene(code, kSideLeft), ExceptionHandle) << code;
  }
  EXPECT_THROW(ComposeCg(nullptr), ExceptionHandle);
  EXPECT_EQ(At(0, 0), kGrey);
}

TEST_F(ComposeTest, GrpChrAndChlSetTheRecordsAndThePendingPicture) {
  for (const char* n : {"C010000", "C01A000", "C020000", "H120000", "A001000", "A000005"})
    folder.Solid(n, 4, 4, 0xFF123456u);

  auto grp = Statement(kStatementGrp, "C01A000");
  SetSceneRecord(&LeftCharacterRecord, 1, "A001000");
  EXPECT_EQ(ExecGrp(grp.get()), nullptr);
  EXPECT_EQ(BackgroundRecord.state, 2);
  EXPECT_STREQ(BackgroundRecord.name, "C01A000");
  EXPECT_EQ(LeftCharacterRecord.state, 0);
  EXPECT_EQ(ScreenFlags, 0x2u);
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"C010000", "C01A000"}));

  // The same prefix again (any case) is not added twice; another one is.
  ExecGrp(Statement(kStatementGrp, "c010000").get());
  ExecGrp(Statement(kStatementGrp, "C020000").get());
  EXPECT_EQ(SeenCgPrefixes, (std::vector<std::string>{"C01", "C02"}));
  EXPECT_TRUE(IsCgPrefixSeen("c02"));
  EXPECT_FALSE(IsCgPrefixSeen("C03"));

  ScreenFlags = 0x1;
  ExecChr(Statement(kStatementChr, "A121005").get());
  EXPECT_EQ(BackgroundRecord.state, 3);
  EXPECT_STREQ(BackgroundRecord.name, "A121005");
  EXPECT_EQ(LeftCharacterRecord.state, 0);
  EXPECT_EQ(ScreenFlags, 0x3u);
  Loaded();
  ExecChl(Statement(kStatementChl, "A001000").get());
  EXPECT_EQ(LeftCharacterRecord.state, 1);
  EXPECT_STREQ(LeftCharacterRecord.name, "A001000");
  EXPECT_EQ(BackgroundRecord.state, 3);  // the left character does not change the background
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"A001000"}));
  EXPECT_EQ(SeenCgPrefixes.size(), 2u);  // character codes are not CG prefixes
}

// A name longer than the record's 30 bytes is cut at a character boundary; the code's seven
// positions are all that the composition reads, so the record still rebuilds the same screen.
TEST_F(ComposeTest, LongNamesAreCutToTheRecordAtACharacterBoundary) {
  folder.Solid("C010000", 4, 4, 0xFF123456u);
  folder.Solid("A001000", 4, 4, 0xFF123456u);
  const std::string long_cg = "C010000" + std::string(22, 'X') + platform::Sjis("あ");  // 31
  ExecGrp(Statement(kStatementGrp, long_cg).get());
  EXPECT_EQ(BackgroundRecord.state, 2);
  EXPECT_EQ(std::string(BackgroundRecord.name), long_cg.substr(0, 29));
  EXPECT_EQ(SeenCgPrefixes, (std::vector<std::string>{"C01"}));

  const std::string long_chl = "A001000" + std::string(40, 'Y');
  ExecChl(Statement(kStatementChl, long_chl).get());
  EXPECT_EQ(LeftCharacterRecord.state, 1);
  EXPECT_EQ(std::string(LeftCharacterRecord.name), long_chl.substr(0, 30));
  EXPECT_EQ(LeftCharacterRecord.name[30], '\0');
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"C010000", "A001000"}));
}

}  // namespace
