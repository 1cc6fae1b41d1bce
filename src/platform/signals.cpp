#include "platform/signals.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace platform {

namespace {

std::atomic<int> g_signal{0};

sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

void WaitForSignals() {
  sigset_t set = QuitSignals();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    int expected = 0;
    if (g_signal.compare_exchange_strong(expected, sig)) {
      // Wakes a wait for window events; the frame pump sees the request on its next pass.
      if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
      }
      continue;
    }
    // Asked again: the program did not end, so the signal ends it now.
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
  }
}

}  // namespace

void StartQuitSignalThread() {
  sigset_t set = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(WaitForSignals).detach();
}

int QuitSignal() {
  return g_signal.load();
}

void SetQuitSignalForTest(int sig) {
  g_signal = sig;
}

void ResetQuitSignalForTest() {
  g_signal = 0;
}

}  // namespace platform
