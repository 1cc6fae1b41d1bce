// Three picture screens that are not menus of the title: the manual (four pages with
// previous, next and close buttons), the ending sequence (seven pictures faded in and out, the
// music faded out after the last) and the brand logo faded in and out once at program start.
// Their sprites hang under TheWindowRoot; a ScriptException ends a screen, which removes its
// sprites and frees its pictures before it is thrown on. A missing picture is fatal.
#pragma once

#include <cstdint>

#include "graphics/dib/dib_types.h"

// The manual over "title/rm_parts" and the pages "title/rm_base1" to "title/rm_base4": runs
// until its close button or a right click. Previous on the first page shows the last, next on
// the last shows the first.
void ManualScreen();

// The pictures "ed02" to "ed08", each faded in over 17 frames, shown for 5 s (the last 20 s;
// a click key ends the wait early) and faded out over 17 frames; then the playing BGM is faded
// out over about four seconds and stopped.
void EndingSequence();

// The picture "brand" faded in over 65 frames, shown for 5 s and faded out over 65 frames. A
// left click during a fade ends it at once; a click key ends the wait.
void BrandLogo();

namespace picture_screens {

// The manual's buttons: previous, next, close.
constexpr int kManualButtonCount = 3;
RECT ManualButtonImage(int i, bool hovered);
RECT ManualButtonHit(int i);

// The sound calls of the ending's music fade (the sound manager's; tests put recorders in).
struct EndingSound {
  int32_t (*is_playing)(int32_t channel);
  int32_t (*set_volume)(int32_t channel, int32_t hundredths);
  void (*stop)(int32_t channel);
};
EndingSound& EndingSoundCalls();
void ResetEndingSoundCalls();

// What EndingSequence runs in place of itself while set (tests of the statements that end the
// game, which have no ending pictures); null, the default, shows the sequence. Returns the
// replacement it replaces.
using EndingReplacement = void (*)();
EndingReplacement SetEndingReplacementForTest(EndingReplacement replacement);

}  // namespace picture_screens
