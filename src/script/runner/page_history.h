// The pages a step back returns to: for every page read in this run, what it started with (its
// variables, the five scene records, where its messages begin in the message log). The newest
// kPageHistoryLimit pages before the current one are kept, so a step back reaches at least as
// far back as the message log does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/runner/game_run.h"

constexpr size_t kPageHistoryLimit = kBacklogLimit;

// A run's first page starts: nothing before it is kept, and the scene records as they are now
// are the current page's start.
void StartPageHistory();
// Called at a page break before the next page's start is taken: the page that ends now
// (CurrentPage, PageStartVariables, the scene records it started with, its log start) is kept,
// the oldest page going once more than kPageHistoryLimit are kept. The scene records as they
// are now become the next page's start.
void RememberPageStart();
// The step back: the page before the current one that showed messages becomes the current page
// again (CurrentPage, ScriptVariables and PageStartVariables, the scene records, the log's page
// start); with no such page kept the current page's own start is taken. False when nothing was
// kept (the current page is read again).
bool StepBackPageHistory();
// The number of pages kept before the current one.
size_t PageHistorySize();
// Frees everything kept (the end of a run).
void ClearPageHistory();
