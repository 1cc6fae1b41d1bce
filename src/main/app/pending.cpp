#include "main/app/pending.h"

#include <set>

#include "platform/window.h"

namespace pending {

std::function<void()> brand_logo_hook;

namespace {
std::set<uint32_t> g_greyed;
}

void InitPixelOps() {}
void SetMmxEnabled(bool) {}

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
