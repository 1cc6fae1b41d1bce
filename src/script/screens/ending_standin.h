// The END and END2 statements' way to the ending sequence. It runs the real ending
// (EndingSequence of the picture screens) and counts the calls; once a test has reset the
// count it only counts and notes the call in the debug output, so that statement tests need
// no ending pictures. When the call site calls EndingSequence itself, this file goes.
#pragma once

namespace standin {

void EndingSequence();
// How often it ran (for tests), and resetting the count (which switches to counting only).
int EndingSequenceCalls();
void ResetEndingSequenceCalls();

}  // namespace standin
