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

// Stands in for the brand logo screen (BrandLogo). Tests may put a body in brand_logo_hook.
void BrandLogo();
extern std::function<void()> brand_logo_hook;

}  // namespace pending
