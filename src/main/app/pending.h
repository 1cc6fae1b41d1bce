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

// Stands in for the canvases' pixel operations (InitPixelOps) and their MMX switch
// (SetMmxEnabled).
void InitPixelOps();
void SetMmxEnabled(bool enabled);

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
