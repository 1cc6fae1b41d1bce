/*
 * Stands between the text statements and the game's log and panels. Each panel call is counted
 * first, then goes on to the global function of the same name, or is answered from g_calls when
 * answer_by_itself is set.
 */
#include "script/runner/page_actions_standin.h"

#include <cstring>

#include "script/runner/backlog.h"
#include "script/screens/yes_no.h"

int32_t MessageSpeedPercent = 200;
int32_t SkipPageDelay = 600;
uint32_t SettingsChangedBits = 0;

namespace standin {

namespace {
std::deque<BacklogEntry> g_backlog;
Calls g_calls = [] {
  Calls calls;
  calls.answer_by_itself = false;
  return calls;
}();
}  // namespace

std::deque<BacklogEntry>& Backlog() {
  return g_backlog;
}

// Null text or voice is kept as an empty string here, while the run's own log gets the pointers
// unchanged.
void AddBacklogEntry(const char* text, const char* voice_or_null) {
  g_backlog.push_back(BacklogEntry{text ? text : "", voice_or_null ? voice_or_null : ""});
  while (g_backlog.size() > kBacklogLimit) g_backlog.pop_front();
  // The run's own log, which the message-log screen and the slot files read.
  ::AddBacklogEntry(text, voice_or_null);
}

const char* NewestBacklogText() {
  return g_backlog.empty() ? nullptr : g_backlog.back().text.c_str();
}

void BacklogScreen() {
  ++g_calls.backlog_screen;
  if (!g_calls.answer_by_itself) ::BacklogScreen();
}

int AskYesNo(const char* text) {
  ++g_calls.ask_yes_no;
  g_calls.last_question = text ? text : "";
  if (!g_calls.answer_by_itself) return ::AskYesNo(text);
  return g_calls.yes_no_answer;
}

void ShowTimedMessage(const char* text, uint32_t ms) {
  ++g_calls.timed_message;
  g_calls.last_timed = text ? text : "";
  if (!g_calls.answer_by_itself) ::ShowTimedMessage(text, ms);
}

Calls& StandinCalls() {
  return g_calls;
}

void ResetStandins() {
  // A fresh Calls has answer_by_itself true, so from here on no real panel opens; the run's own
  // log is not cleared.
  g_calls = Calls{};
  g_backlog.clear();
}

}  // namespace standin
