// Minimal stand-ins for the parts of start-up whose real code is not in the engine yet. Each
// carries the name the real function or type will have; when the real one lands, the call
// site drops the `pending::` and this stand-in goes.
#pragma once

#include <cstdint>
#include <functional>

#include "scene/sprite_node.h"

class Archive;
namespace platform {
class Window;
}

namespace pending {

// Stands in for the DirectDraw display (DisplayDD). Init gives 0 on success; full screen is
// the window's own desktop full screen.
class DisplayDD {
 public:
  explicit DisplayDD(int node_room) : node_room_(node_room) {}
  int Init(platform::Window* window, int width, int height, int bits, bool full_screen,
           int32_t select_driver, int32_t refresh_rate);
  bool IsFullScreen() const;
  int SetFullScreen(bool full_screen);
  void ClearBackBuffer() {}
  void RestoreDisplayMode();

 private:
  int node_room_;
  platform::Window* window_ = nullptr;
};
// Tests: what the next DisplayDD::Init returns (0 success).
extern int display_init_result;
// Tests: when set, creating the display fails (null).
extern bool display_create_fails;
DisplayDD* CreateDisplay(int node_room);

// Stands in for the canvases' pixel operations (InitPixelOps) and their MMX switch
// (SetMmxEnabled).
void InitPixelOps();
void SetMmxEnabled(bool enabled);
// Stands in for clearing the surface table (all slots free).
void ClearSurfaceTable();

// Stands in for the main screen node (MainScreen): an 800 x 600 node under the scene root that
// is updated every frame and never drawn.
class MainScreen : public SpriteGroup {
 public:
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  void SetFrameSkip(int32_t value) { frame_skip_ = value; }
  int32_t frame_skip() const { return frame_skip_; }

 private:
  int width_ = 0, height_ = 0;
  int32_t frame_skip_ = 0;
};

// Stand in for the message speeds of the settings dialogs (SetMessageSpeed, SetMessageSkip).
void SetMessageSpeed(int32_t speed);
void SetMessageSkip(int32_t speed);

// Stand in for the menu model: radio checks, greying and redrawing the menu bar, and deleting
// a top-level entry by position.
void CheckMenuRadio(uint32_t first, uint32_t last, uint32_t checked);
void EnableMenuCommand(uint32_t id, bool enabled);
bool MenuCommandEnabled(uint32_t id);
void DrawMenuBar();
void DeleteTopLevelMenuEntry(int position);

// Stands in for the brand logo screen (BrandLogo). Tests may put a body in brand_logo_hook.
void BrandLogo();
extern std::function<void()> brand_logo_hook;

}  // namespace pending
