// The game screens' test fixture (title, menus, extras, manual, ending, brand logo, yes/no):
// a folder archive holding every picture the screens load, a window root on a fake window
// whose frames can be rendered and read back, the fake clock advanced 16 ms a frame, the
// fixed-advance fonts, and the player's input scripted per frame.
//
// The picture sheets that the screens cut are "coded": each pixel is opaque and holds its
// sheet's id and its own position, so a presented pixel tells which sheet and which source
// pixel is on screen there. Full-screen pictures that are shown whole are small solid ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_types.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/dialog.h"
#include "platform/fonts.h"
#include "platform/window.h"
#include "resource/archive.h"

namespace screen_test {

enum SheetId : int {
  kTitleSheet = 1,
  kCgPage = 2,
  kCgThumbs = 3,
  kReplayPage = 4,
  kReplayThumbs = 5,
  kMusicSheet = 6,
  kManualParts = 7,
};
uint32_t Coded(int id, int x, int y);
struct SheetPoint {
  int id, x, y;
  bool operator==(const SheetPoint&) const = default;
};
SheetPoint Decode(uint32_t pixel);
inline std::ostream& operator<<(std::ostream& o, const SheetPoint& p) {
  return o << "{sheet " << p.id << " at " << p.x << ", " << p.y << "}";
}

// The solid colours of the whole pictures.
uint32_t ManualPageColour(int page);  // "title/rm_base<page>", page 1..4
uint32_t EndingColour(int i);         // "ed<i>", i 2..8
constexpr uint32_t kBrandColour = 0xFF123456u;
// The CG pictures: every base "<prefix>0000" is solid (its own colour); a layer is
// transparent but for one pixel row y = its layer position (0 to 3), in its own colour.
uint32_t CgColour(const std::string& name);

// A folder archive that keeps the names it was asked to select.
class RecordingArchive : public FolderArchive {
 public:
  int32_t Select(const char* name) override;
  // The pictures loaded, in order (a name selected twice in a row: found, then read).
  std::vector<std::string> Loaded() const;
  std::vector<std::string> selected;
};

class ScreenTest : public ::testing::Test {
 public:
  // The state each menu command was last set to by the game (enabled: true).
  static std::map<uint32_t, bool>& Menu();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Input at a frame: the mouse moves to (x, y) and `pressed` is newly pressed (and held for
  // that frame only).
  void At(int at_frame, int x, int y, InputBits pressed = 0);
  // Forgets the scripted input (and restarts the frame count).
  void ClearInput() {
    script_.clear();
    last_scripted_ = 0;
    frame = 0;
  }
  // The same at the centre of a rectangle.
  void AtRect(int at_frame, const RECT& r, InputBits pressed = 0) {
    At(at_frame, (r.left + r.right) / 2, (r.top + r.bottom) / 2, pressed);
  }
  // Input at the frame after the last one scripted, `gap` frames later.
  void Then(int gap, const RECT& r, InputBits pressed = kInputLeftButton) {
    AtRect(last_scripted_ + gap, r, pressed);
  }

  // The presented pixel after rendering what changed.
  uint32_t Pixel(int x, int y);
  SheetPoint ShownAt(int x, int y) { return Decode(Pixel(x, y)); }
  std::vector<std::string> Loaded() const { return archive()->Loaded(); }
  static RecordingArchive* archive();

  // Called at every frame after the clock moved and the scripted input was applied.
  std::function<void(int frame)> on_frame;
  int frame = 0;
  int max_frames = 6000;  // a screen that never ends fails the test instead of hanging
  int last_scripted_ = 0;

  platform::ScopedFakeClock clock{1000};
  platform::ScopedFakeWindowSystem windows;
  platform::ScopedFontFake fonts;
  platform::ScopedDebugCapture debug;
  // The resource dialogs: opened ones are recorded and cancelled unless a step is queued.
  platform::ScopedDialogDriver dialogs;
  DibImage system_sheet{32};
  SettingsBlock saved_settings_ = Settings;
  FrameHooks saved_hooks_;

 private:
  static void Step();
  struct Input {
    int x, y;
    InputBits pressed;
  };
  std::multimap<int, Input> script_;
  platform::Window* window_ = nullptr;
  void (*saved_step_)() = nullptr;
  void* saved_system_picture_ = nullptr;
  void (*saved_menu_setter_)(uint32_t, bool) = nullptr;
  static inline ScreenTest* current_ = nullptr;
};

}  // namespace screen_test
