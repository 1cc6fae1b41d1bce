// Platform code only: the drawer of a window's menu bar (Dear ImGui over the SDL renderer of a
// real window; nothing for a fake window, whose menu is the model alone).
#pragma once

namespace platform {

class Window;
class Menu;

// Starts (menu set) or stops (null) drawing `menu` as the window's menu bar.
void AttachMenuBar(Window* window, Menu* menu);
// The bar is drawn again now (with the window's last frame under it).
void RedrawMenuBar(Window* window);

}  // namespace platform
