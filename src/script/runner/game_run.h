// The game run: one pass of the player through the story, from the title screen (or a slot
// being loaded) to the end of the story, a return to the title, a load or the quit; and the
// small services the game runner uses for its script files and its page-read flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// One run of the start script. `mode`: 0 first start, 1 the title again, n >= 2 load list
// index n - 2. The result uses the same numbers: 0 quit, 1 the title again, n >= 2 load list
// index n - 2. An ExceptionHandle is thrown on after the end-of-run clean-up (the system data
// file is written on every path).
int RunGameSession(const char* script_name, int mode);

// The named entry of the script archive as a NUL-terminated heap text (free it with
// FreeScriptText). Throws "Script: file not found '%s'" when the archive does not hold it (or
// no script archive is mounted). `out_size` (optional) receives the length without the NUL.
char* LoadScriptText(const char* name, uint32_t* out_size = nullptr);
void FreeScriptText(char* text);

// The 16384-bit flag bitmap of the system data: bit n is byte n / 8, mask 0x80 >> (n % 8).
// Bit n set = page n read; bit 16383 = the game completed. A number outside 0 to 16383 sets
// nothing and tests as 0.
constexpr int32_t kGlobalFlagCount = 16384;
constexpr int32_t kCompletedFlag = 16383;
void SetGlobalFlag(int32_t n);
int TestGlobalFlag(int32_t n);
// The page-read flag of a page (the page break marks the page it starts): as SetGlobalFlag
// and TestGlobalFlag, but only for pages 0 to 16382, so that no page number, however large
// the story, marks the game completed.
void SetPageReadFlag(int32_t page);
int TestPageReadFlag(int32_t page);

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
