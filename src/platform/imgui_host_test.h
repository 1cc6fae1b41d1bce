// Tests only: what the dialog layer (the menu bar, the dialog view and the message boxes drawn
// with Dear ImGui in the main window) lets a test drive and see.
#pragma once

#include <functional>
#include <string>

#include "platform/message_box.h"

namespace platform {

class Window;

// Called at the start of every frame of a modal loop (menu, dialog, box) with the frame's
// number in its loop (0 first), before the loop reads its events; a hook can push SDL events
// there. While a hook is set, the loops never sleep waiting for events. Empty removes it.
void SetModalFrameHookForTest(std::function<void(int frame)> hook);
// Where the last frame drew an item, in window pixels: "control:<id>" for a dialog's control,
// "item:<id>:<index>" for a line of a list or an open drop-down, "box:ok", "box:yes",
// "box:no" for the buttons of a message box. False when it was not drawn.
bool ItemRectForTest(const std::string& key, float* x, float* y, float* w, float* h);
// What the last box drawn showed (UTF-8 caption and text), its icon and its focused button (0
// the first); false when no box was drawn since the last call.
struct BoxSeenForTest {
  std::string caption, text;
  MessageIcon icon = MessageIcon::None;
  int focus = 0;
};
bool LastBoxForTest(BoxSeenForTest* seen);
// Whether Dear ImGui holds a key (an SDL scancode) or a mouse button down now.
bool ImGuiKeyHeldForTest(int scancode);
bool ImGuiMouseHeldForTest(int button);
// Opens the bar of the window with entry `entry` open and runs its nested loop until it closes
// (an Escape key waiting in the event queue closes it). False without a drawn bar.
bool OpenMenuBarForTest(Window* window, int entry);
// How many ImGui frames (the bar's or a loop's) were drawn into a window so far.
int MenuFramesDrawnForTest();

}  // namespace platform
