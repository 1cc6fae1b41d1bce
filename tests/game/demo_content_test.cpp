// The demo game's packs hold everything its story and the game's screens ask for: every
// picture that the story's picture codes compose (and those of the CG gallery's tiles that the
// story unlocks), the screens' sheets at least as large as their rectangles, the music, voices
// and effects by name, the system sounds as 16-bit PCM, and the story in CP932.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "graphics/dib/dib_image.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "script/runner/picture.h"

namespace {

const std::string kDemoGame = std::string(VELORA_BINARY_DIR) + "/demo/game";
const std::string kScriptDir = std::string(VELORA_SOURCE_DIR) + "/demo/script";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The commands of the story source: each line that begins with '.' or '@', split into words.
std::vector<std::vector<std::string>> Commands(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || (line[0] != '.' && line[0] != '@')) continue;
    if (line[0] == '@') line = ".VOI " + line.substr(1);
    std::istringstream words(line.substr(1));
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

// The lines of the story where text follows a statement that came after text of the same page
// (no page break between): the window would replace the first text a moment after it is typed,
// before it can be read. Comment lines ("////") are no statements; an empty line is a page
// break.
std::vector<int> TextAfterAStatementOnOnePage(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  std::string line;
  bool text_seen = false;        // this page showed text
  bool statement_after = false;  // and a statement came after it
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("////", 0) == 0) continue;
    if (line.empty()) {
      text_seen = statement_after = false;
    } else if (line[0] == '.' || line[0] == '@') {
      statement_after = text_seen;
    } else {
      if (statement_after) out.push_back(number);
      text_seen = true;
      statement_after = false;
    }
  }
  return out;
}

// The pictures a CG code composes: the base "<prefix>0000" and one per layer character.
void AddCgPictures(const std::string& code, std::set<std::string>* out) {
  std::string prefix = code.substr(0, 3);
  out->insert(prefix + "0000");
  for (int pos = 3; pos < 7; ++pos) {
    if (code[pos] == '0') continue;
    std::string name = prefix + "0000";
    name[pos] = code[pos];
    out->insert(name);
  }
}

// The pictures a character code composes: "H<id>0000", "<l>00<body>00", "<l>0000<face>".
void AddCharacterPictures(const std::string& code, std::set<std::string>* out) {
  std::string letter = code.substr(0, 1), id = code.substr(1, 2), body = code.substr(3, 2),
              face = code.substr(5, 2);
  if (id != "00") out->insert("H" + id + "0000");
  if (body != "00") out->insert(letter + "00" + body + "00");
  if (face != "00") out->insert(letter + "0000" + face);
}

class DemoContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access((kDemoGame + "/script.saf").c_str(), F_OK) != 0) {
      GTEST_SKIP() << "the demo game is not built (" << kDemoGame << ")";
    }
    system_ = OpenArchive((kDemoGame + "/system.saf").c_str());
    script_ = OpenArchive((kDemoGame + "/script.saf").c_str());
    sound_ = OpenArchive((kDemoGame + "/sound.saf").c_str());
    ASSERT_NE(system_, nullptr);
    ASSERT_NE(script_, nullptr);
    ASSERT_NE(sound_, nullptr);
  }
  void TearDown() override {
    for (Archive* a : {system_, script_, sound_})
      if (a) CloseArchive(a);
  }
  // The picture's size, or {0, 0} with a failure when it cannot be loaded.
  std::pair<int, int> PictureSize(Archive* archive, const std::string& name) {
    try {
      std::unique_ptr<DibImage> image(LoadPicture(archive, name.c_str(), 0));
      if (!image) {
        ADD_FAILURE() << name << ": no image";
        return {0, 0};
      }
      return {image->Width(), image->Height()};
    } catch (const ExceptionHandle& e) {
      ADD_FAILURE() << name << ": " << platform::Cp932ToUtf8(e.message);
      return {0, 0};
    }
  }

  Archive* system_ = nullptr;
  Archive* script_ = nullptr;
  Archive* sound_ = nullptr;
};

TEST_F(DemoContentTest, EveryPictureOfTheStoryAndTheUnlockedGalleryTilesLoads) {
  std::set<std::string> names;
  std::set<std::string> prefixes;
  for (const auto& c : Commands(ReadFile(kScriptDir + "/_start.txt"))) {
    if (c.size() < 2) continue;
    if (c[0] == "GRP" && c[1] != "BLACK" && c[1] != "WHITE") {
      ASSERT_EQ(c[1].size(), 7u) << c[1];
      AddCgPictures(c[1], &names);
      prefixes.insert(c[1].substr(0, 3));
    }
    if (c[0] == "CHR" || c[0] == "CHL") {
      ASSERT_EQ(c[1].size(), 7u) << c[1];
      AddCharacterPictures(c[1], &names);
    }
  }
  // The gallery tiles of the prefixes the story shows, with their codes.
  const std::vector<std::pair<std::string, std::vector<std::string>>> tiles = {
      {"C02", {"C020000"}},
      {"C03", {"C030013", "C030021", "C030023", "C230000"}},
      {"C01", {"C010011", "C010012", "C010013", "C010021", "C010022", "C010023"}},
  };
  for (const auto& [prefix, codes] : tiles) {
    if (!prefixes.count(prefix)) continue;
    for (const std::string& code : codes) AddCgPictures(code, &names);
  }
  EXPECT_GE(names.size(), 14u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto [w, h] = PictureSize(script_, name);
    if (name[0] == 'C' || name[0] == 'H' || name[0] == 'B') {
      bool background = name.substr(3) == "0000";
      if (background && name[0] != 'B') {
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
      }
    }
    EXPECT_GT(w, 0);
  }
}

// A CG code's picture as the story and the gallery compose it: the base, then each layer laid
// over it with its alpha, in the order of the code's characters.
std::vector<uint32_t> ComposeCode(Archive* archive, const std::string& code) {
  std::vector<std::string> layers = {code.substr(0, 3) + "0000"};
  for (int pos = 3; pos < 7; ++pos) {
    if (code[pos] == '0') continue;
    std::string name = code.substr(0, 3) + "0000";
    name[pos] = code[pos];
    layers.push_back(name);
  }
  DibImage canvas(32);
  if (!canvas.Create(800, 600)) return {};
  for (const std::string& name : layers) {
    std::unique_ptr<DibImage> layer(LoadPicture(archive, name.c_str(), 0));
    DibBlendParams params;
    params.flags = 0x800;  // source alpha
    canvas.BlitAt(0, 0, layer.get(), nullptr, &params);
  }
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) pixels.push_back(canvas.Pixel32(x, y));
  return pixels;
}

// The C01 gallery tile replays the rooftop scene: each of its codes shows a picture that the
// story shows, never one the player has not seen.
TEST_F(DemoContentTest, TheC01TileShowsOnlyPicturesOfTheStory) {
  std::vector<std::pair<std::string, std::vector<uint32_t>>> story;
  for (const auto& c : Commands(ReadFile(kScriptDir + "/_start.txt"))) {
    if (c.size() >= 2 && c[0] == "GRP" && c[1].rfind("C01", 0) == 0)
      story.emplace_back(c[1], ComposeCode(script_, c[1]));
  }
  ASSERT_FALSE(story.empty());
  for (const char* code : {"C010011", "C010012", "C010013", "C010021", "C010022", "C010023"}) {
    const std::vector<uint32_t> shown = ComposeCode(script_, code);
    ASSERT_EQ(shown.size(), 800u * 600u) << code;
    bool seen = false;
    for (const auto& [story_code, picture] : story) seen = seen || picture == shown;
    EXPECT_TRUE(seen) << code << " shows a picture that the story never shows";
  }
}

TEST_F(DemoContentTest, TheScreensSheetsHoldTheirRectangles) {
  struct Sheet {
    bool system;  // in the system pack, else in the script pack
    const char* name;
    int min_w, min_h;
  };
  const Sheet sheets[] = {
      {true, "SYSTEM", 800, 808},  // scroll bar down to y 808
      {false, "title/title", 760, 1176},
      {false, "brand", 800, 600},
      {false, "title/rm_parts", 106, 162},
      {false, "title/rm_base1", 800, 600},
      {false, "title/rm_base4", 800, 600},
      {false, "title/cg_p1", 792, 656},
      {false, "title/cg_thumb1", 284, 1897},
      {false, "title/s_p1", 792, 656},
      {false, "title/s_thumb1", 284, 1337},
      {false, "title/bgm_mode", 656, 860},
      {false, "ed02", 800, 600},
      {false, "ed08", 800, 600},
      {false, "select/selbg", 800, 600},
      {false, "turnbg", 800, 600},
      {false, "select/SEL_A_0", 170, 300},
      {false, "select/SEL_CD_1", 356, 300},
      {false, "thumb/GC01_1", 140, 105},
  };
  for (const Sheet& s : sheets) {
    SCOPED_TRACE(s.name);
    auto [w, h] = PictureSize(s.system ? system_ : script_, s.name);
    EXPECT_GE(w, s.min_w);
    EXPECT_GE(h, s.min_h);
  }
}

TEST_F(DemoContentTest, EverySoundOfTheStoryAndTheScreensIsThere) {
  std::set<std::string> files = {"bgm/BGM01.ogg", "bgm/BGM02.ogg", "bgm/BGM03.ogg",
                                 "bgm/BGM04.ogg"};  // title, gallery, music mode
  for (const auto& c : Commands(ReadFile(kScriptDir + "/_start.txt"))) {
    if (c.size() < 2 || c[1] == "00") continue;
    if (c[0] == "WAV") files.insert("bgm/" + c[1] + ".ogg");
    if (c[0] == "VOI") files.insert("voice/" + c[1] + ".ogg");
    if (c[0] == "S1A" || c[0] == "S1B" || c[0] == "S2A" || c[0] == "S2B")
      files.insert("se/" + c[1] + ".ogg");
  }
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    std::vector<uint8_t> bytes = LoadArchiveBytes(sound_, f.c_str());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OggS");
  }
  for (const char* wav : {"SUBMIT.WAV", "CANCEL.WAV"}) {
    SCOPED_TRACE(wav);
    std::vector<uint8_t> b = LoadArchiveBytes(system_, wav);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
    EXPECT_EQ(b[20] | b[21] << 8, 1);   // PCM
    EXPECT_EQ(b[34] | b[35] << 8, 16);  // bits per sample
  }
}

TEST_F(DemoContentTest, TheStoryIsPackedInCp932) {
  for (const char* name : {"_start.txt", "iv.txt"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> packed = LoadArchiveBytes(script_, name);
    std::string expected = platform::Utf8ToCp932(ReadFile(kScriptDir + "/" + name));
    EXPECT_EQ(std::string(packed.begin(), packed.end()), expected);
  }
}

TEST(DemoStoryTest, NoTextFollowsAStatementAfterTextWithoutAPageBreak) {
  // The check itself: the story's first form of the corridor page, and two sound pages.
  EXPECT_EQ(TextAfterAStatementOnOnePage("a\n.CHL B020100\nb\n\n.S1M\nc\n"), std::vector<int>{3});
  EXPECT_EQ(TextAfterAStatementOnOnePage("a\n.SED\n\n.S1M\nb\n.VOI V1\n"), std::vector<int>{});
  EXPECT_EQ(TextAfterAStatementOnOnePage("a\r\n@V0001\r\n////\r\nb\r\n"), std::vector<int>{4});
  EXPECT_EQ(TextAfterAStatementOnOnePage(ReadFile(kScriptDir + "/_start.txt")), std::vector<int>{});
}

}  // namespace
