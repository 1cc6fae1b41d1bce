// The signals that ask a program to end: SIGTERM (a desktop logging out, kill), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (the terminal closed). They become a quit request, so that
// the normal shutdown keeps the settings and the player's progress: the signals are blocked in
// every thread and one thread of their own waits for them. The first one sets the request
// (and wakes the window's event wait); a second one ends the process at once, as the signal
// would have without this.
#pragma once

namespace platform {

// Blocks the three signals in the calling thread and in every thread it starts afterwards, and
// starts the waiting thread. Call it first in main, before any other thread exists. Once only.
void StartQuitSignalThread();

// The signal that asked the program to end, or 0 when none did.
int QuitSignal();
inline bool QuitSignalReceived() {
  return QuitSignal() != 0;
}

// Tests: as if the signal had arrived (without waking anything), and forgetting it again.
void SetQuitSignalForTest(int sig);
void ResetQuitSignalForTest();

}  // namespace platform
