// The message settings the settings menus and dialogs change and the text statements read.
#pragma once

#include <cstdint>

// Message speed in percent of the window's base delay (0: the whole text at once).
extern int32_t MessageSpeedPercent;
// The delay in ms between pages while the skip keys are held (0: holding them does not skip).
extern int32_t SkipPageDelay;
// What the system settings dialog changed since the game screen last looked: 0x2 the graphics
// speed, 0x4 the rule that stops skipping at unread pages, 0x8 the second skip rule, 0x10 the
// message font. The reader clears the bits it handled.
extern uint32_t SettingsChangedBits;
