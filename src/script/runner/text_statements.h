// The text statements' shared pieces: the expansion of the protagonist's names, the font
// change, and the page wait that the page break and the end of a replayed scene share.
#pragma once

#include <cstddef>
#include <cstdint>

class GuiStatement;
class ScriptState;

// The expanded text of one message: 1024 bytes with the NUL.
constexpr size_t kExpandedTextSize = 1024;

// Copies `text` into `out` (size bytes, always NUL-terminated) with "#1" replaced by the family
// name and "#2" by the given name. Each name is copied once, as it stands (a name holding "#1"
// is not expanded again); a double-byte character is copied whole or not at all; a stray lead
// byte at the end is dropped. Returns the length written.
size_t ExpandMessageNames(const char* text, char* out, size_t size);

// The per-character callback of a message being typed: throws ScriptException 3 when the
// message font changed (SettingsChangedBits 0x10).
void AbortOnFontChange(uintptr_t data);

// Applies the message font from the settings to the active window's text layer (size = its
// cell width, spacing = line height - cell width, face FontName) and clears bit 0x10.
void ApplyMessageFont();

// Whether a sound channel plays, as the page wait's auto mode asks it about the voice
// (IsChannelPlaying; tests put a stand-in of their own here).
extern int32_t (*PageVoicePlaying)(int32_t channel);

// The page wait: the read flag (page break only), the decision by skip and auto mode, the
// player's wait with the blinking icon and the side buttons, the clearing of the text. With
// `scene_end` set (SED in the scene replay) no read flag is set and null is returned.
ScriptState* RunPageBreak(GuiStatement* st, int scene_end);
