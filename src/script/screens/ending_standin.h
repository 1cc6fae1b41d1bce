// Stand-in for the ending sequence (the ending pictures faded in and out, the music faded out
// after the last), which END and END2 run before the story goes back to the title. It shows
// nothing yet: it notes the call in the debug output and counts it. When the real screen
// lands, the call site drops the `standin::` and this file goes.
#pragma once

namespace standin {

void EndingSequence();
// How often it ran (for tests), and resetting the count.
int EndingSequenceCalls();
void ResetEndingSequenceCalls();

}  // namespace standin
