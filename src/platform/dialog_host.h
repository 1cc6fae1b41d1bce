// Platform code only: the view that runs an open dialog on the real window system (Dear ImGui
// over the main window's frozen last frame).
#pragma once

namespace platform {

class Dialog;

// Runs the modal loop of the innermost open dialog until it ends. False (and nothing done)
// when there is no real window to draw on.
bool RunDialogView(Dialog& dialog);

}  // namespace platform
