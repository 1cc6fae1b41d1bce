#include "script/screens/ending_standin.h"

#include "main/core/error.h"

namespace standin {

namespace {
int g_calls = 0;
}  // namespace

void EndingSequence() {
  ++g_calls;
  DebugLog("EndingSequence: the ending pictures are not shown yet\n");
}

int EndingSequenceCalls() {
  return g_calls;
}

void ResetEndingSequenceCalls() {
  g_calls = 0;
}

}  // namespace standin
