// Platform code only: the view that runs an open dialog on the real window system (Dear ImGui
// over the main window's frozen last frame).
#pragma once

#include <functional>
#include <string>

#include "platform/message_box.h"

namespace platform {

class Dialog;

// Runs the modal loop of the innermost open dialog until it ends. False (and nothing done)
// when there is no real window to draw on.
bool RunDialogView(Dialog& dialog);

// Shows a message box inside the main window and runs its modal loop until the player answers
// it. False (and nothing done) when there is no real window to draw on.
bool RunMessageBoxView(const MessageBoxRequest& request, MessageAnswer* answer);

// Tests: called at the start of every frame of a modal loop (menu, dialog, box) with the
// frame's number in its loop (0 first), before the loop reads its events; a hook can push SDL
// events there. While a hook is set, the loops never sleep waiting for events. Empty removes it.
void SetModalFrameHookForTest(std::function<void(int frame)> hook);
// Tests: where the last frame drew an item, in window pixels: "control:<id>" for a dialog's
// control, "item:<id>:<index>" for a line of a list or an open drop-down, "box:ok", "box:yes",
// "box:no" for the buttons of a message box. False when it was not drawn.
bool ItemRectForTest(const std::string& key, float* x, float* y, float* w, float* h);
// Tests: what the last box drawn showed (UTF-8 caption and text), its icon and its focused
// button (0 the first); false when no box was drawn since the last call of ForgetBoxForTest.
struct BoxSeenForTest {
  std::string caption, text;
  MessageIcon icon = MessageIcon::None;
  int focus = 0;
};
bool LastBoxForTest(BoxSeenForTest* seen);
// Tests: whether Dear ImGui holds a key (an SDL scancode) or a mouse button down now.
bool ImGuiKeyHeldForTest(int scancode);
bool ImGuiMouseHeldForTest(int button);

}  // namespace platform
