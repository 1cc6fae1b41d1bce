// The message log: the last 60 messages of the run with their voices (the Backlog list of the
// game run), and the message-log screen that shows them over the darkened game screen, 25 lines
// at a time, scrolled with the wheel, the Up and Down keys, the scroll bar's arrows or its
// dragged thumb, with a voice icon beside every message that had a voice; clicking an icon
// plays that voice again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/dib/dib_types.h"
#include "script/runner/game_run.h"

// Appends an entry (text copied; voice copied, null or empty for none) to Backlog (the game
// run's list) and removes the oldest entries while it holds more than kBacklogLimit.
void AddBacklogEntry(const char* text, const char* voice_or_null);
// The newest entry's text, or null when the log is empty.
const char* NewestBacklogText();
// A step back reads the current page again from its start, and its messages append their
// entries again: the log therefore remembers where the page started (the start of a run, and
// every page break), and a step back takes away what the page's messages added since.
void MarkBacklogPageStart();
void TrimBacklogToPageStart();
// Where the current page's messages start (a count of the entries appended so far), and the
// page start set back to an earlier page's (a step back to it; TrimBacklogToPageStart then
// removes what came after).
uint64_t BacklogPageStart();
void SetBacklogPageStart(uint64_t start);

// --- The message-log screen --------------------------------------------------------------------
constexpr int kLogVisibleLines = 25;
constexpr int kLogLineHeight = 24;
constexpr int kLogTextX = 124;
constexpr int kLogTextWidth = 552;
constexpr int kLogThumbX = 692;
constexpr int kLogThumbTop = 36;      // the thumb's y with the first line at the top
constexpr int kLogThumbBottom = 532;  // its y on the last page
constexpr int kLogThumbTravel = kLogThumbBottom - kLogThumbTop;
constexpr RECT kLogUpArrow{688, 16, 720, 36};
constexpr RECT kLogDownArrow{688, 564, 720, 584};
constexpr int kLogIconX = 24;

// The lines of the log as the screen lists them: for each entry from the oldest, every line of
// its text (split at line feeds, and where the text area would wrap it: 23 two-byte or 46
// one-byte characters), then one empty line. An entry with a voice gets an icon beside its
// first line.
struct BacklogVoiceIcon {
  RECT rect;  // left 24, top 24 x the first line's index, 48 x 48
  const char* voice;
};
struct BacklogLines {
  std::vector<std::string_view> lines;  // point into the entries' texts
  std::vector<BacklogVoiceIcon> icons;
  int Total() const { return static_cast<int>(lines.size()); }
  // The top line of the last page (0 when everything fits on one).
  int MaxTop() const { return Total() > kLogVisibleLines ? Total() - kLogVisibleLines : 0; }
};
BacklogLines BuildBacklogLines();

// The thumb's y for a top line, and the top line for a thumb y (clamped to its travel).
int LogThumbY(int top, int max_top);
int LogTopForThumbY(int y, int max_top);

// The message-log screen: modal, returns when the player leaves it (right button, Esc or
// Space). Every node it made is gone when it returns; a ScriptException raised meanwhile is
// thrown on after that clean-up.
void BacklogScreen();

// What the screen shows, for tests: set while the screen is open, null otherwise.
struct BacklogView {
  int top = 0;
  int total = 0;
  bool has_thumb = false;
  int thumb_y = 0;
  bool dragging = false;
  int redraws = 0;
};
const BacklogView* CurrentBacklogView();
