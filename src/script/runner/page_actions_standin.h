// Stand-ins for what the message and page-break statements reach in parts of the game that
// are not written yet: the message log and its screen, the yes/no question and the timed
// message, and the message-speed globals of the settings menus. Each carries the name of the
// real one; when that lands, the call sites drop the `standin::` and this file goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class ScriptState;

// Set by the settings menus and dialogs (message speed in percent of the base delay, the
// page-skip delay in ms) and the bits of what the system settings dialog changed (0x4 the
// rule that stops skipping at unread pages, 0x10 the message font).
extern int32_t MessageSpeedPercent;
extern int32_t SkipPageDelay;
extern uint32_t SettingsChangedBits;

namespace standin {

// The message log of the run (Backlog): at most 60 entries, the oldest removed first.
struct BacklogEntry {
  std::string text;
  std::string voice;  // empty: none
};
constexpr size_t kBacklogLimit = 60;
std::deque<BacklogEntry>& Backlog();
void AddBacklogEntry(const char* text, const char* voice_or_null);
// The newest entry's text, or null when the log is empty.
const char* NewestBacklogText();
// Each entry also goes to the run's Backlog. The message log screen (BacklogScreen): the real
// screen; after ResetStandins (tests) it only counts the call.
void BacklogScreen();

// The in-game question and timed message (AskYesNo: 1 yes; ShowTimedMessage). They show the
// real panels of the game screens; after ResetStandins (tests) they answer by themselves:
// the question with `yes_no_answer`, the timed message at once.
int AskYesNo(const char* text);
void ShowTimedMessage(const char* text, uint32_t ms);

// What the stand-ins were asked (for tests).
struct Calls {
  int backlog_screen = 0;
  int ask_yes_no = 0;
  int timed_message = 0;
  std::string last_question;
  std::string last_timed;
  // Answers the stand-ins give.
  int yes_no_answer = 0;
  // False at program start (the real panels); ResetStandins sets it.
  bool answer_by_itself = true;
};
Calls& StandinCalls();
void ResetStandins();

}  // namespace standin
