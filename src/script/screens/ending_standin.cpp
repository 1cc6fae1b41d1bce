/*
 * Counts each call, then runs the global ending or, once the count has been reset, only logs it;
 * nothing here turns counting-only off again.
 */
#include "script/screens/ending_standin.h"

#include "main/core/error.h"
#include "script/screens/picture_screens.h"

namespace standin {

namespace {
int g_calls = 0;
bool g_counting_only = false;
}  // namespace

void EndingSequence() {
  ++g_calls;
  if (g_counting_only) {
    DebugLog("EndingSequence: counted, not shown\n");
    return;
  }
  ::EndingSequence();
}

int EndingSequenceCalls() {
  return g_calls;
}

void ResetEndingSequenceCalls() {
  g_calls = 0;
  g_counting_only = true;
}

}  // namespace standin
