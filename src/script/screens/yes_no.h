// The two small panels drawn in the game's own style over whatever is on screen: a yes/no
// question and a one-line message shown for a while. Each is a half-transparent strip cut from
// the interface sheet "SYSTEM" with a text layer above it, both under TheWindowRoot, and is
// removed before the function returns, also when a ScriptException passes (thrown on).
#pragma once

#include <cstddef>
#include <cstdint>

// Asks the question (CP932, centred on the first line) above "はい　いいえ" and waits until
// the player clicks one of the two words with the left button: 1 "はい", 0 "いいえ". Nothing
// else answers it.
int AskYesNo(const char* question);

// Shows the text (CP932, centred) until `ms` milliseconds have passed or a click key (left or
// right button, Enter, Esc or Space) is newly pressed. The time starts only once nothing is
// held, so the click that led here does not end it.
void ShowTimedMessage(const char* text, uint32_t ms);

// The panels' geometry, in screen coordinates.
namespace yes_no {
// Hit rectangles of the two words.
constexpr int kYesLeft = 304, kYesTop = 190, kYesRight = 368, kYesBottom = 230;
constexpr int kNoLeft = 400, kNoTop = 190, kNoRight = 496, kNoBottom = 230;
// The words inside the question's text layer, and their colours.
constexpr int kYesX = 264, kNoX = 360, kWordsY = 42, kYesWidth = 64, kNoWidth = 96;
constexpr int kWordHeight = 32;
constexpr uint32_t kWordColour = 0xFFFFFFFFu;
constexpr uint32_t kHoverColour = 0xFFFF0000u;
// The text layers: 720 wide; the question's at (40, 152), the message's at (40, 344).
constexpr int kTextWidth = 720;
// x of a centred line of `bytes` bytes (16 pixels a byte), never left of the layer.
int CentredX(size_t bytes);
}  // namespace yes_no
