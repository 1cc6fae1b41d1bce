// The game run: one pass of the player through the story, from the title screen (or a slot
// being loaded) to the end of the story, a return to the title, a load or the quit. The run
// owns the game's script host (gui_script.h) for as long as it lasts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "script/runner/runner_services.h"

// One run of the start script. `mode`: 0 first start, 1 the title again, n >= 2 load list
// index n - 2. The result uses the same numbers: 0 quit, 1 the title again, n >= 2 load list
// index n - 2. An ExceptionHandle is thrown on after the end-of-run clean-up (the system data
// file is written on every path).
int RunGameSession(const char* script_name, int mode);

// The list index of the slot that the menu's load dialog chose (PendingLoadIndex).
void SetPendingLoadIndex(int32_t index);
// Empties the page-start variable snapshot (the game start calls it when its loop ends).
void FreeVariableSnapshot();

// The page where the script run starts; -1 from the first statement.
extern int32_t StartPage;
// Set by the title screen when the player chose to skip the prologue; consumed by the run.
extern int32_t SkipPrologue;

// The message log of the current run: at most kBacklogLimit entries of a text and its voice
// name, the oldest first. The run creates it empty and frees it when it ends.
struct BacklogEntry {
  std::string text;   // CP932
  std::string voice;  // voice name, empty for none
};
constexpr size_t kBacklogLimit = 60;
extern std::deque<BacklogEntry> Backlog;
