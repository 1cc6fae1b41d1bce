// The pages a step back returns to.
#include "script/runner/page_history.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "script/lang/variables.h"
#include "script/runner/backlog.h"
#include "script/runner/scene_records.h"

namespace {

// Keeps a queue of page snapshots and puts the newest one that added messages to the log back in
// force. `StartPageHistory` comes first, since it fills `g_current_records`; each
// `RememberPageStart` files that copy with the page that ends and then takes a fresh one.
// `StepBackPageHistory` consumes entries from the back, so a page stepped over is gone from the
// queue.
struct SavedVariable {
  int32_t type;
  std::string name;
  int32_t value;
  std::string text;
};

struct PageStart {
  int32_t page = 0;
  std::vector<SavedVariable> variables;
  SceneRecord records[5]{};
  uint64_t log_start = 0;
};

std::deque<PageStart> g_pages;       // the oldest first
// Kept apart from the live `SceneRecords`, which may have changed by the time the page ends.
SceneRecord g_current_records[5]{};  // what the current page started with

void TakeRecords(SceneRecord (&to)[5]) {
  for (size_t i = 0; i < 5; ++i) std::memcpy(&to[i], SceneRecords[i], sizeof to[i]);
}

void PutRecords(const SceneRecord (&from)[5]) {
  for (size_t i = 0; i < 5; ++i) std::memcpy(SceneRecords[i], &from[i], sizeof from[i]);
}

std::vector<SavedVariable> Save(const VarList& list) {
  std::vector<SavedVariable> out;
  for (const ScriptVar* v = list.First(); v; v = v->Next())
    out.push_back({v->type, v->name, v->value, v->text});
  return out;
}

void Load(const std::vector<SavedVariable>& saved, VarList& list) {
  list.Clear();
  for (const SavedVariable& s : saved) {
    auto* v = new ScriptVar(s.type, s.name);
    v->value = s.value;
    v->text = s.text;
    // Every call makes its own nodes, so the two lists restored by a step back share none.
    list.Insert(nullptr, v);
  }
}

}  // namespace

void StartPageHistory() {
  ClearPageHistory();
  TakeRecords(g_current_records);
}

void RememberPageStart() {
  PageStart page;
  page.page = CurrentPage;
  page.variables = Save(PageStartVariables);
  std::memcpy(page.records, g_current_records, sizeof page.records);
  page.log_start = BacklogPageStart();
  g_pages.push_back(std::move(page));
  while (g_pages.size() > kPageHistoryLimit) g_pages.pop_front();
  TakeRecords(g_current_records);
}

bool StepBackPageHistory() {
  if (g_pages.empty()) {
    // Only the records are put back here; `CurrentPage` and both variable lists stay as they are.
    PutRecords(g_current_records);
    return false;
  }
  // A page that added nothing to the log (pictures and sounds only) goes by without a wait:
  // the step back goes on to the page before it, while one is kept.
  uint64_t next_start = BacklogPageStart();
  PageStart page = std::move(g_pages.back());
  g_pages.pop_back();
  // With kept log starts 10 and 12 and a current start of 12, the entry at 12 is dropped and the
  // one at 10 is taken. `next_start` needs no update, as every skipped page has that same start.
  while (page.log_start == next_start && !g_pages.empty()) {
    page = std::move(g_pages.back());
    g_pages.pop_back();
  }
  CurrentPage = page.page;
  Load(page.variables, PageStartVariables);
  Load(page.variables, ScriptVariables);
  std::memcpy(g_current_records, page.records, sizeof g_current_records);
  PutRecords(g_current_records);
  SetBacklogPageStart(page.log_start);
  return true;
}

size_t PageHistorySize() {
  return g_pages.size();
}

void ClearPageHistory() {
  g_pages.clear();
  g_pages.shrink_to_fit();
}
