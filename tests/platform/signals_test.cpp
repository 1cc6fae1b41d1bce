#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// In a child process: the quit signals are taken by their thread and become a request.
[[noreturn]] void ExitWithTheRequestAfter(int sig, int times) {
  platform::StartQuitSignalThread();
  for (int i = 0; i < times; ++i) {
    kill(getpid(), sig);
    for (int waited = 0; waited < 5000 && platform::QuitSignal() == 0; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Time for a second signal to act.
  std::this_thread::sleep_for(std::chrono::milliseconds(times > 1 ? 2000 : 0));
  _exit(platform::QuitSignal() == sig ? 0 : 3);
}

TEST(QuitSignals, EachSignalBecomesAQuitRequestAndASecondOneEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(ExitWithTheRequestAfter(sig, 1), ::testing::ExitedWithCode(0), "") << sig;
    EXPECT_EXIT(ExitWithTheRequestAfter(sig, 2), ::testing::KilledBySignal(sig), "") << sig;
  }
}

}  // namespace
