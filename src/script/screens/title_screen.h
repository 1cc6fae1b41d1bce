// The title screen.
//
// Stand-in: no picture and no buttons yet; it runs one frame and answers "new game". The title
// screen of the game screens replaces it.
#pragma once

#include <functional>

// 0 quit, 1 new game, list index + 2 to load that slot, -1 to show the title again. Sets
// SkipPrologue when the player chose to skip the prologue. A menu request that reaches the
// screen ends it: a load request answers PendingLoadIndex + 2, the others -1.
int TitleScreen();

// Stand-in: when set, called in place of the frame and the answer (it may run frames).
extern std::function<int()> TitleScreenStandInHook;
