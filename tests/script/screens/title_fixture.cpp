/*
 * Writes the pictures that the screen tests share and drives each test frame by frame. The folder
 * is built once, on first use, and its archive records every name selected. SetUp points the
 * game's globals at this archive, a fake window and test hooks. While a screen waits, Step
 * advances the clock, applies the input scripted for that frame and then calls on_frame. TearDown
 * puts back the saved hooks, settings and system picture, and expects the screen to have left no
 * child on the window root.
 */
#include "script/screens/title_fixture.h"

#include <cstring>
#include <set>

#include "core/error.h"
#include "frame/menu_commands.h"
#include "frame/pump.h"
#include "frame/waits.h"
#include "packed_bitmap.h"
#include "platform/paths.h"
#include "resources/resources.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"
#include "script/runner/sound_statements.h"
#include "script/screens/extras.h"
#include "script/screens/picture_screens.h"
#include "script/screens/system_data.h"

extern void* SystemPicture;

namespace screen_test {

uint32_t Coded(int id, int x, int y) {
  // The fields are y in bits 0 to 10, x in bits 11 to 20 and the id from bit 21, so x must stay
  // below 1024, y below 2048 and the id below 8. Coded(1, 10, 661) gives 0xFF205295.
  return 0xFF000000u | static_cast<uint32_t>(id) << 21 | static_cast<uint32_t>(x) << 11 |
         static_cast<uint32_t>(y);
}

SheetPoint Decode(uint32_t pixel) {
  // Alpha is dropped. Sheet ids start at 1, so a manual page's solid colour cannot pass for a
  // sheet: page 1, 0xFF00A001, decodes to sheet 0 at 20, 1.
  return SheetPoint{static_cast<int>(pixel >> 21 & 7), static_cast<int>(pixel >> 11 & 1023),
                    static_cast<int>(pixel & 2047)};
}

uint32_t ManualPageColour(int page) {
  return 0xFF00A000u + static_cast<uint32_t>(page);
}

uint32_t EndingColour(int i) {
  return 0xFF00E000u + static_cast<uint32_t>(i);
}

uint32_t CgColour(const std::string& name) {
  uint32_t h = 2166136261u;
  // An FNV-1a hash, so a test can work out the expected colour from the name alone. The cast keeps
  // bytes above 0x7F from being sign-extended.
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return 0xFF000000u | (h & 0xFFFFFFu);
}

int32_t RecordingArchive::Select(const char* name) {
  const int32_t found = FolderArchive::Select(name);
  // A trailing "?" marks a name that was not found, which Loaded() then leaves out.
  selected.push_back(std::string(name) + (found ? "" : "?"));
  return found;
}

std::vector<std::string> RecordingArchive::Loaded() const {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < selected.size(); ++i) {
    if (selected[i].back() != '?' && selected[i] == selected[i + 1]) {
      std::string name = selected[i];
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gdt") == 0)
        name.resize(name.size() - 4);
      out.push_back(name);
      // Skips the second half of the pair, so three selections of one name in a row count as one
      // load, not two.
      ++i;
    }
  }
  return out;
}

namespace {

// The pictures of every screen, written once for the whole test program.
class SharedFolder {
 public:
  SharedFolder() {
    Coded("title/title", kTitleSheet, 800, 1176);
    Coded("title/cg_p1", kCgPage, 800, 656);
    Coded("title/cg_thumb1", kCgThumbs, 284, 1897);
    Coded("title/s_p1", kReplayPage, 800, 656);
    Coded("title/s_thumb1", kReplayThumbs, 284, 1337);
    Coded("title/bgm_mode", kMusicSheet, 800, 860);
    Coded("title/rm_parts", kManualParts, 106, 162);
    for (int page = 1; page <= 4; ++page)
      Solid("title/rm_base" + std::to_string(page), ManualPageColour(page));
    for (int i = 2; i <= 8; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "ed%02d", i);
      Solid(name, EndingColour(i));
    }
    Solid("brand", kBrandColour);
    std::set<std::string> written;
    for (const extras::GalleryTile& tile : extras::kGalleryTiles) {
      std::string codes = tile.codes;
      // Codes are seven characters long with one separator between them; the last needs none, so a
      // 15-character string holds codes at 0 and 8.
      for (size_t at = 0; at + 7 <= codes.size(); at += 8) {
        const std::string code = codes.substr(at, 7);
        const std::string prefix = code.substr(0, 3);
        if (written.insert(prefix + "0000").second)
          Solid(prefix + "0000", CgColour(prefix + "0000"));
        for (int pos = 0; pos < 4; ++pos) {
          // A '0' means no layer at that position: "abc1200" needs the base abc0000 and the layers
          // abc1000 and abc0200.
          if (code[3 + pos] == '0') continue;
          std::string layer = prefix + "0000";
          layer[3 + pos] = code[3 + pos];
          if (!written.insert(layer).second) continue;
          const uint32_t c = CgColour(layer);
          Write(layer, screen_test::PackedBitmap32(
                           4, 4, [c, pos](int, int y) { return y == pos ? c : 0u; }));
        }
      }
    }
    archive_ = new RecordingArchive;
    archive_->ArchiveOpen(dir_.path().c_str());
  }
  // The destructor body runs before the members are destroyed, so the archive is closed while its
  // folder still exists.
  ~SharedFolder() { CloseArchive(archive_); }
  RecordingArchive* archive() { return archive_; }

 private:
  void Write(const std::string& name, const std::vector<uint8_t>& bitmap) {
    const std::vector<uint8_t> blob = MakeGdtBlob(name.c_str(), bitmap.data(), bitmap.size());
    ASSERT_TRUE(dir_.WriteFile(name + ".gdt", std::string(blob.begin(), blob.end())));
  }
  void Coded(const std::string& name, int id, int width, int height) {
    Write(name, screen_test::PackedBitmap32(
                    width, height, [id](int x, int y) { return screen_test::Coded(id, x, y); }));
  }
  void Solid(const std::string& name, uint32_t colour) {
    Write(name, screen_test::PackedBitmap32(8, 8, [colour](int, int) { return colour; }));
  }
  platform::ScopedTempDir dir_;
  RecordingArchive* archive_ = nullptr;
};

SharedFolder& Folder() {
  static SharedFolder folder;
  return folder;
}

}  // namespace

std::map<uint32_t, bool>& ScreenTest::Menu() {
  static std::map<uint32_t, bool> menu;
  return menu;
}

namespace {
void RecordMenu(uint32_t id, bool enabled) {
  ScreenTest::Menu()[id] = enabled;
}
}  // namespace

RecordingArchive* ScreenTest::archive() {
  return Folder().archive();
}

void ScreenTest::SetUp() {
  // The archive outlives each test, so names left by the previous one must go.
  archive()->selected.clear();
  PictureArchive = archive();
  platform::WindowDesc desc;
  desc.class_name = "VELORA03";
  window_ = platform::CreateWindow(desc);
  ASSERT_NE(window_, nullptr);
  TheWindowRoot = new WindowRootNode;
  ASSERT_EQ(TheWindowRoot->Attach(window_), 1);
  TheWindowRoot->SetBackground(0xFF000000u);

  ASSERT_EQ(system_sheet.Create(800, 600), 1);
  system_sheet.FillRect(nullptr, 0xFF3060C0u);
  saved_system_picture_ = SystemPicture;
  SystemPicture = &system_sheet;

  ResetSettings();
  InitACTSystem();
  saved_hooks_ = GetFrameHooks();
  GetFrameHooks() = FrameHooks{};  // the run's own last frame reads no real input
  Menu().clear();
  saved_menu_setter_ = SetMenuCommandSetter(RecordMenu);
  // Step is static and finds the fixture through this pointer, so it is set before Step is
  // installed.
  current_ = this;
  saved_step_ = SetWaitFrameStepForTest(&ScreenTest::Step);
  ResetInputState();
  SetMainMenu(LoadMenuResource(kMenuMain));  // the menu the replay relabels
  picture_screens::ResetEndingSoundCalls();
  SystemData = SystemDataRecord{};
  SeenCgPrefixes.clear();
  SkipPrologue = 0;
  MenuRequest = 0;
  PendingLoadIndex = 0;
  SceneReplayActive = 0;
  std::memset(SoundChannels, 0, sizeof SoundChannels);
}

void ScreenTest::TearDown() {
  // Every screen removes what it showed, however it ended.
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
  SetWaitFrameStepForTest(saved_step_);
  SetMenuCommandSetter(saved_menu_setter_);
  current_ = nullptr;
  // The root goes before the window it is attached to.
  static_cast<SceneNode*>(TheWindowRoot)->Destroy();
  TheWindowRoot = nullptr;
  platform::DestroyWindow(window_);
  SystemPicture = saved_system_picture_;
  PictureArchive = nullptr;
  ResetInputState();
  SetMainMenu(nullptr);
  picture_screens::ResetEndingSoundCalls();
  SeenCgPrefixes.clear();
  SystemData = SystemDataRecord{};
  MenuRequest = 0;
  SceneReplayActive = 0;
  std::memset(SoundChannels, 0, sizeof SoundChannels);
  ExitACTSystem();
  GetFrameHooks() = saved_hooks_;
  // The copy was taken when the fixture was constructed, before SetUp reset the settings.
  Settings = saved_settings_;
}

void ScreenTest::At(int at_frame, int x, int y, InputBits pressed) {
  script_.emplace(at_frame, Input{x, y, pressed});
  // Keeps the highest frame, whatever order the inputs are scripted in, because Then() counts its
  // gap from it.
  if (at_frame > last_scripted_) last_scripted_ = at_frame;
}

uint32_t ScreenTest::Pixel(int x, int y) {
  TheWindowRoot->Render(nullptr, 0);
  return static_cast<platform::FakeWindow*>(window_)->target().PixelAt(x, y);
}

void ScreenTest::Step() {
  ScreenTest* t = current_;
  ++t->frame;
  // Throwing is what gets control out of a screen that would otherwise keep waiting.
  if (t->frame > t->max_frames) ThrowError("screen test", 0, 0, "too many frames");
  t->clock.clock().Advance(16);
  // Presses last one frame, while the mouse position stays until the next scripted input.
  InputPressed = 0;
  InputHeld = 0;
  MouseMoved = false;
  auto range = t->script_.equal_range(t->frame);
  for (auto it = range.first; it != range.second; ++it) {
    // Compared before the position is overwritten, so input at the spot where the mouse already is
    // counts as no move.
    if (MouseX != it->second.x || MouseY != it->second.y) MouseMoved = true;
    MouseX = static_cast<int16_t>(it->second.x);
    MouseY = static_cast<int16_t>(it->second.y);
    InputPressed |= it->second.pressed;
    InputHeld |= it->second.pressed;
  }
  // Runs last, so a callback can override the input just applied, or throw to interrupt the screen
  // from inside its wait.
  if (t->on_frame) t->on_frame(t->frame);
}

}  // namespace screen_test
