#include "main/app/pending.h"

#include <set>

#include "platform/window.h"

namespace pending {

int display_init_result = 0;
bool display_create_fails = false;
std::function<void()> brand_logo_hook;

namespace {
std::set<uint32_t> g_greyed;
}

DisplayDD* CreateDisplay(int node_room) {
  if (display_create_fails) return nullptr;
  return new DisplayDD(node_room);
}

int DisplayDD::Init(platform::Window* window, int, int, int, bool full_screen, int32_t, int32_t) {
  if (display_init_result != 0) return display_init_result;
  window_ = window;
  if (full_screen && window_) window_->SetFullScreen(true);
  return 0;
}

bool DisplayDD::IsFullScreen() const {
  return window_ && window_->IsFullScreen();
}

int DisplayDD::SetFullScreen(bool full_screen) {
  if (!window_) return 0;
  window_->SetFullScreen(full_screen);
  return 1;
}

void DisplayDD::RestoreDisplayMode() {
  if (window_ && platform::IsWindow(window_)) window_->SetFullScreen(false);
  window_ = nullptr;
  (void)node_room_;
}

void InitPixelOps() {}
void SetMmxEnabled(bool) {}
void ClearSurfaceTable() {}

void SetMessageSpeed(int32_t) {}
void SetMessageSkip(int32_t) {}

void CheckMenuRadio(uint32_t, uint32_t, uint32_t) {}
void EnableMenuCommand(uint32_t id, bool enabled) {
  if (enabled)
    g_greyed.erase(id);
  else
    g_greyed.insert(id);
}
bool MenuCommandEnabled(uint32_t id) {
  return g_greyed.count(id) == 0;
}
void DrawMenuBar() {}
void DeleteTopLevelMenuEntry(int) {}


void BrandLogo() {
  if (brand_logo_hook) brand_logo_hook();
}


}  // namespace pending
