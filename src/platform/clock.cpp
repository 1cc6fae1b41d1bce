/*
 * Supplies time from the system's clocks or from a clock installed in their place. SetClock swaps
 * one atomic pointer, which GetClock reads on each call, falling back to the real clock on null.
 * Waits compare ticks modulo 2^32.
 */
#include "platform/clock.h"

#include <time.h>

#include <thread>

namespace platform {
namespace {

class RealClock : public Clock {
 public:
  uint32_t TickCount() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
    return static_cast<uint32_t>(ms);
  }
  uint64_t PerformanceCounter() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
  }
  uint64_t PerformanceFrequency() override { return 1000000000ull; }
  LocalTime Now() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return LocalTime{
        t.tm_year + 1900, t.tm_mon + 1, t.tm_wday, t.tm_mday,
        t.tm_hour,        t.tm_min,     t.tm_sec,  static_cast<int>(ts.tv_nsec / 1000000)};
  }
  void WaitUntil(uint32_t tick) override {
    uint32_t now = TickCount();
    // Unsigned subtraction survives the wrap: tick 5 with now at 0xFFFFFFFB leaves 10 ms. A tick
    // just past gives a huge value.
    uint32_t left = tick - now;
    if (left == 0 || left > 1000) return;  // already there (or far past)
    std::this_thread::sleep_for(std::chrono::milliseconds(left));
  }
};

RealClock g_real;
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

// The clock is not owned and must outlive its use here.
Clock* SetClock(Clock* clock) {
  return g_clock.exchange(clock);
}

Clock& GetClock() {
  Clock* c = g_clock.load();
  return c ? *c : g_real;
}

void FakeClock::WaitUntil(uint32_t tick) {
  uint32_t now = tick_.load();
  uint32_t left = tick - now;
  if (left != 0 && left <= 1000) tick_.store(tick);
}

}  // namespace platform
