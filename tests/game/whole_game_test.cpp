// The demo game played from start to end inside the test process, through the platform's fakes:
// scripted clicks per frame, the fake clock, the fake window's memory present target, the
// recording message box and the hand-advanced audio device.
//
// One program run plays both routes: the first game from the brand logo through the title and
// the whole prologue to the rooftop route's ending; back at the title, a new game with the
// prologue skipped (the game has been completed, so the title asks) to the riverside route's
// ending; then the title's quit button. The system data file is checked after each route.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/fonts.h"
#include "platform/input_devices.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/present.h"
#include "platform/single_instance.h"
#include "platform/text.h"
#include "platform/window.h"
#include "script/runner/game_run.h"

namespace {

const std::string kDemoGame = std::string(VELORA_BINARY_DIR) + "/demo/game";
const std::string kStory = std::string(VELORA_SOURCE_DIR) + "/demo/script/_start.txt";
const std::string kArtefacts = std::string(VELORA_BINARY_DIR) + "/tests/game/artefacts";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// --- what the story promises ------------------------------------------------------------------

// One page of story text: its page number (the page breaks before it, the leading run of
// blank and comment lines included) and the label section it stands in.
struct StoryPage {
  int page;
  std::string section;
  std::string first_line;
};

// Reads the UTF-8 story source the way the compiler counts pages: every maximal run of blank
// lines and whole-line comments ("//", "////", "＃") is one page break.
std::vector<StoryPage> ReadStoryPages(const std::string& text) {
  std::vector<StoryPage> pages;
  std::istringstream in(text);
  std::string line;
  int breaks = 0;
  bool in_blank_run = false;
  bool page_has_text = false;
  std::string section = "START";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t i = line.find_first_not_of(" \t");
    std::string rest = i == std::string::npos ? "" : line.substr(i);
    bool blank = rest.empty() || rest.rfind("//", 0) == 0 || rest.rfind("＃", 0) == 0;
    if (blank) {
      if (!in_blank_run) ++breaks;
      in_blank_run = true;
      page_has_text = false;
      continue;
    }
    in_blank_run = false;
    if (rest.rfind(".LAB ", 0) == 0) section = rest.substr(5);
    bool text_line = static_cast<unsigned char>(rest[0]) >= 0x80;  // story text begins with a
                                                                   // double-byte character
    if (text_line && !page_has_text) {
      pages.push_back({breaks, section, rest});
      page_has_text = true;
    }
  }
  return pages;
}

// Which label sections each route passes through (the prologue is skipped on the second).
const std::set<std::string> kRoofRoute = {"START", "PRSK",    "WALK",   "ROOF",
                                          "C010",  "ENDING2", "GOODEND"};
const std::set<std::string> kRiverRoute = {"PRSK",   "WALK",    "RIVER",    "C020",
                                           "ENDING", "ENDING2", "NORMALEND"};

// The system data file: 2180 bytes of record, then the scene labels, then the CG prefixes.
struct SystemDataFile {
  std::string bytes;
  bool Flag(int n) const {
    size_t at = 132 + static_cast<size_t>(n) / 8;  // the flags follow 4 + 64 + 64 bytes
    return at < bytes.size() && (static_cast<uint8_t>(bytes[at]) & (0x80 >> (n % 8))) != 0;
  }
  // The two name lists after the record.
  std::vector<std::vector<std::string>> Lists() const {
    std::vector<std::vector<std::string>> lists(2);
    size_t at = 2180;
    for (auto& list : lists) {
      while (at < bytes.size()) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        std::string name = bytes.substr(at, end - at);
        at = end + 1;
        if (name.empty()) break;
        list.push_back(name);
      }
    }
    return lists;
  }
};

// --- the debugger output -----------------------------------------------------------------------

// Keeps every line and counts the game start's lines as they come (the player reads the counts
// every frame; the sound thread may write too).
class GameLog : public platform::DebugSink {
 public:
  void Write(const std::string& text) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(text);
    if (text == "Initial Start\n") ++starts_;
    if (text == "Reset Start\n") ++resets_;
  }
  int starts() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return starts_;
  }
  int resets() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return resets_;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int starts_ = 0, resets_ = 0;
};

class ScopedGameLog {
 public:
  ScopedGameLog() : previous_(platform::SetDebugSink(&log_)) {}
  ~ScopedGameLog() { platform::SetDebugSink(previous_); }
  GameLog& log() { return log_; }

 private:
  GameLog log_;
  platform::DebugSink* previous_;
};

// --- the player -------------------------------------------------------------------------------

// Screen positions the player clicks (client coordinates, 800 x 600).
struct Point {
  int x, y;
};
constexpr Point kTitleNewGame{572, 372};  // title button 1, (448, 352)-(696, 392)
constexpr Point kTitleQuit{572, 564};     // title button 5, (448, 544)-(696, 584)
constexpr Point kYes{336, 210};           // "はい" of the prologue question
constexpr Point kChoiceRow0{400, 168};    // first row of a two-choice panel: 屋上へ上がる
constexpr Point kChoiceRow1{400, 210};    // second row: 川辺へ下りる
constexpr Point kRouteA{121, 347};        // route select, four routes: A (36-206, 197-497)
constexpr Point kRouteB{307, 347};        // B (222-392)
constexpr Point kSkipButton{776, 476};    // message window side button 1, (752, 464)-(800, 488)
constexpr Point kAutoButton{776, 500};    // side button 2, (752, 488)-(800, 512)

// Each frame the player presses or releases the left button at the next position of its
// round for the current part of the game (the first game also turns on auto mode now and
// then, the second skip mode). Positions that are not on a button of the screen
// that shows are harmless there: on a page any click outside the side buttons turns it.
class Player {
 public:
  Player(platform::FakeWindowSystem& windows, platform::FakeInputDevices& input,
         platform::FakeClock& clock, platform::ManualAudioDevice* audio, const GameLog& log)
      : windows_(windows), input_(input), clock_(clock), audio_(audio), log_(log) {}

  // Called once per frame (the fake window system finds its queue empty once per pump).
  void Frame() {
    ++frames_;
    clock_.Advance(16);
    if (audio_) {  // one frame of 44.1 kHz sound; only whether anything sounded is kept
      for (int16_t v : audio_->Advance(735)) heard_ |= v != 0;
      audio_->ClearOutput();
    }
    UpdatePart();
    ++frames_in_part_;
    if (frames_ > kFrameLimit) {  // a game that never ends: F12 quits
      input_.Press(0x58);
      gave_up_ = true;
      return;
    }
    if (part_ == 3 && frames_in_part_ > kQuitButtonFrames) {
      // The title did not take its quit button: F12, the quit key, ends the program.
      input_.Press(0x58);
      quit_by_key_ = true;
      return;
    }
    if (part_ == 2 && second_run_first_text_.empty() && !Backlog.empty()) {
      second_run_first_text_ = platform::Cp932ToUtf8(Backlog.front().text);
    }
    const std::vector<Point>& round = Round();
    Point p = round[(frames_ / 2) % round.size()];
    if (platform::FakeWindow* w = windows_.last_window()) w->SetCursorClientPosition(p.x, p.y);
    input_.mouse.buttons[0] = (frames_ % 2 == 0) ? 0x80 : 0;
    if (frames_ % kShotEvery == 0) shoot(frames_);
  }

  int part() const { return part_; }
  int frames() const { return frames_; }
  bool gave_up() const { return gave_up_; }
  bool heard() const { return heard_; }
  bool quit_by_key() const { return quit_by_key_; }
  // The first message of the second game (UTF-8), as its message log holds it.
  const std::string& second_run_first_text() const { return second_run_first_text_; }
  // Called when the part changes: the part that ended.
  std::function<void(int)> on_part_end;
  std::function<void(int)> shoot = [](int) {};

  static constexpr int kFrameLimit = 200000;
  static constexpr int kQuitButtonFrames = 1200;
  static constexpr int kShotEvery = 250;

 private:
  // 0 before the first game, 1 after "Initial Start", 2 after the first "Reset Start" (the
  // title again), 3 after the second.
  void UpdatePart() {
    int part = log_.starts() == 0 ? 0 : 1 + log_.resets();
    if (part != part_) {
      if (on_part_end) on_part_end(part_);
      part_ = part;
      frames_in_part_ = 0;
    }
  }
  const std::vector<Point>& Round() const {
    static const std::vector<Point> first = {kTitleNewGame, kRouteA, kChoiceRow0, kAutoButton};
    static const std::vector<Point> second = {kTitleNewGame, kYes, kRouteB, kChoiceRow1,
                                              kSkipButton};
    static const std::vector<Point> last = {kTitleQuit};
    return part_ <= 1 ? first : (part_ == 2 ? second : last);
  }

  platform::FakeWindowSystem& windows_;
  platform::FakeInputDevices& input_;
  platform::FakeClock& clock_;
  platform::ManualAudioDevice* audio_;
  const GameLog& log_;
  int frames_ = 0;
  int part_ = 0;
  bool gave_up_ = false;
  bool heard_ = false;
  bool quit_by_key_ = false;
  int frames_in_part_ = 0;
  std::string second_run_first_text_;
};

// Writes the window's 800 x 600 shadow as a PNG artefact.
bool WriteFramePng(const std::string& path, const platform::PresentTarget& target) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(target.Width()) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, target.Width(), target.Height(), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < target.Height(); ++y) {
    for (int x = 0; x < target.Width(); ++x) {
      uint32_t p = target.PixelAt(x, y);
      row[3 * x] = static_cast<uint8_t>(p >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// Mean brightness of the window (0 black .. 255 white), sampled every 8th pixel.
double MeanBrightness(const platform::PresentTarget& target) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < target.Height(); y += 8) {
    for (int x = 0; x < target.Width(); x += 8, ++n) {
      uint32_t p = target.PixelAt(x, y);
      sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    }
  }
  return n ? sum / n / 3 : 0;
}

// --- the test ---------------------------------------------------------------------------------

class WholeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The demo game is built with everything else (target demo_game): without it nothing here
    // can be checked, which is a failure, not a pass.
    ASSERT_TRUE(FileExists(kDemoGame + "/script.saf"))
        << "the demo game is not built (" << kDemoGame << ")";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    char templ[] = "/tmp/velora_game_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    game_ = templ;
    for (const char* pack : {"system.saf", "script.saf", "sound.saf"}) {
      ASSERT_EQ(symlink((kDemoGame + "/" + pack).c_str(), (game_ + "/" + pack).c_str()), 0);
    }
    platform::CreateFoldersHost(kArtefacts);
    platform::SetSingleInstanceScope("whole_game_test." + std::to_string(getpid()));
    ResetSettings();
    QuitRequested = false;
    MenuRequest = 0;
    AppActive = true;
    // Sound on (no -S): the hand-advanced device receives the mix.
    SetSystemCommandLine("\"" + game_ + "/velora03\"");
  }
  void TearDown() override {
    if (game_.empty()) return;
    windows_.fake().SetIdleHook(nullptr);
    platform::SetSingleInstanceScope("");
    ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    platform::RemoveTreeHost(game_);
    QuitRequested = false;
  }

  std::string saved_cwd_, game_;
  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedMessageBoxFake boxes_;
  ScopedGameLog log_;
  platform::ScopedFakeInputDevices input_;
  platform::ScopedFontFake fonts_;
  platform::ScopedFakeClock clock_{1000};
  platform::ScopedManualAudio audio_;
};

TEST_F(WholeGameTest, TheStoryHasTheShapeTheTestPlays) {
  std::vector<StoryPage> pages = ReadStoryPages(ReadFile(kStory));
  ASSERT_GE(pages.size(), 15u) << "at least 15 pages of text over the two routes";
  std::set<std::string> sections;
  for (const StoryPage& p : pages) sections.insert(p.section);
  for (const std::string& s : sections) {
    EXPECT_TRUE(kRoofRoute.count(s) || kRiverRoute.count(s)) << "a section no route reads: " << s;
  }
  // The bit of a page is never the completed flag.
  EXPECT_LT(pages.back().page, 16383);
}

TEST_F(WholeGameTest, BothRoutesFromTheFirstPageToTheirEndings) {
  std::vector<StoryPage> pages = ReadStoryPages(ReadFile(kStory));
  ASSERT_FALSE(pages.empty());

  Player player(windows_.fake(), input_.fake(), clock_.clock(), &audio_.device(), log_.log());
  std::map<int, SystemDataFile> after_part;
  player.on_part_end = [&](int part) {
    if (part >= 1) after_part[part] = SystemDataFile{ReadFile(game_ + "/save00.dat")};
  };
  int shots = 0;
  double brightest = 0;
  player.shoot = [&](int frame) {
    platform::FakeWindow* w = windows_.fake().last_window();
    if (!w || shots >= 24) return;
    brightest = std::max(brightest, MeanBrightness(w->target()));
    char name[64];
    std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
    if (WriteFramePng(kArtefacts + name, w->target())) ++shots;
  };
  windows_.fake().SetIdleHook([&] { player.Frame(); });

  int exit_code = WinMain(nullptr, nullptr, SystemCommandLine(), 1);
  windows_.fake().SetIdleHook(nullptr);

  for (const platform::MessageBoxRequest& box : boxes_.fake().requests()) {
    ADD_FAILURE() << "message box: " << platform::Cp932ToUtf8(box.caption) << ": "
                  << platform::Cp932ToUtf8(box.text);
  }
  // Every game run writes the system data file on its way out; without it, the program's game
  // start ran no game run at all.
  ASSERT_TRUE(FileExists(game_ + "/save00.dat"))
      << "the program's game start ran no game (no save00.dat after " << player.frames()
      << " frames, exit code " << exit_code << ")";
  SystemDataFile final_data{ReadFile(game_ + "/save00.dat")};
  if (player.quit_by_key()) {
    std::printf("note: the title offered no quit button; F12 ended the program\n");
  }

  // The run ended the way the design says: quit from the title, no error box, no give-up.
  EXPECT_FALSE(player.gave_up()) << "the game did not end within " << Player::kFrameLimit
                                 << " frames";
  // The title's quit button ends the program with 0; F12 (when the title did not offer its
  // button) with 1 and no report.
  EXPECT_EQ(exit_code, player.quit_by_key() ? 1 : 0);
  EXPECT_EQ(player.part(), 3) << "both routes ended and the title came back twice";
  EXPECT_GT(brightest, 8.0) << "every frame written was (nearly) black";

  // After the rooftop route: its pages and the prologue read, the riverside's not yet; the
  // game is completed.
  ASSERT_TRUE(after_part.count(1));
  const SystemDataFile& first = after_part[1];
  for (const StoryPage& p : pages) {
    bool roof = kRoofRoute.count(p.section) > 0;
    bool river_only = !roof;
    if (roof) {
      EXPECT_TRUE(first.Flag(p.page)) << "page " << p.page << ": " << p.first_line;
    }
    if (river_only) {
      EXPECT_FALSE(first.Flag(p.page)) << "page " << p.page << ": " << p.first_line;
    }
  }
  EXPECT_TRUE(first.Flag(16383)) << "REPR marks the game completed";

  // After both: every page of text read, the completed flag, the scene labels and CG prefixes.
  for (const StoryPage& p : pages) {
    EXPECT_TRUE(final_data.Flag(p.page)) << "page " << p.page << ": " << p.first_line;
  }
  EXPECT_TRUE(final_data.Flag(16383));
  std::vector<std::vector<std::string>> lists = final_data.Lists();
  EXPECT_EQ(lists[0], (std::vector<std::string>{"C010", "C020"}));
  std::set<std::string> prefixes(lists[1].begin(), lists[1].end());
  for (const char* prefix : {"C01", "C02", "C03"}) {
    EXPECT_TRUE(prefixes.count(prefix)) << "CG prefix " << prefix << " was shown";
  }

  // The sound device received the mix of the music, voices and effects.
  EXPECT_TRUE(player.heard());
  if (HasFailure()) {
    std::vector<std::string> lines = log_.log().Lines();
    size_t from = lines.size() > 40 ? lines.size() - 40 : 0;
    std::string tail;
    for (size_t i = from; i < lines.size(); ++i) tail += platform::Cp932ToUtf8(lines[i]);
    std::printf("--- the last lines of the debugger output:\n%s", tail.c_str());
  }

  // The second game began after the prologue: the title asked, the player said yes, and the
  // run started at the page of the label PRSK.
  EXPECT_FALSE(player.second_run_first_text().empty())
      << "the second game's message log stayed empty: it showed no text";
  if (!player.second_run_first_text().empty() && !player.quit_by_key()) {
    EXPECT_EQ(player.second_run_first_text().rfind("　天文台の扉は", 0), 0u)
        << player.second_run_first_text();
  }
}

}  // namespace
