// Platform code only: the view that runs an open dialog on the real window system (Dear ImGui
// over the main window's frozen last frame).
#pragma once

#include "platform/message_box.h"

namespace platform {

class Dialog;

// Runs the modal loop of the innermost open dialog until it ends. False (and nothing done)
// when there is no real window to draw on.
bool RunDialogView(Dialog& dialog);

// Shows a message box inside the main window and runs its modal loop until the player answers
// it. False (and nothing done) when there is no real window to draw on.
bool RunMessageBoxView(const MessageBoxRequest& request, MessageAnswer* answer);

}  // namespace platform
