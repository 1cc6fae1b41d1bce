// A message box in a small window of its own, for the boxes that come while the game's window
// does not exist (the start-up errors, the error report after the window went): drawn by the
// same means as the boxes inside the window (Dear ImGui over SDL_Renderer) in a Japanese font,
// answered with the mouse or the keys. A quit signal, the window's close button and Esc answer
// it as cancelled (OK, or No for a question).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/message_box.h"

namespace platform {

// Runs the box until it is answered. False (nothing shown) when its window cannot be made (no
// display, no renderer).
bool RunStartupBoxView(const MessageBoxRequest& request, MessageAnswer* answer);

// The line added to a box when no installed font draws Japanese (the rest of the box is then
// unreadable), naming what to install.
extern const char kNoJapaneseFontLine[];
// The file of an installed font that draws Japanese, or empty when there is none.
std::string JapaneseFontFile();

// Tests: called at the start of every frame of the box's loop with the frame's number (0
// first) and the box window's SDL id; a hook can push SDL events there. What the last box
// drew (UTF-8) is kept for the test. Empty removes the hook.
void SetStartupBoxFrameHookForTest(std::function<void(int frame, uint32_t window_id)> hook);
struct StartupBoxSeenForTest {
  std::string caption, text;
  bool japanese_font = false;
  int width = 0, height = 0;
};
bool LastStartupBoxForTest(StartupBoxSeenForTest* seen);

}  // namespace platform
