// Time: the 32-bit millisecond tick (wraps after about 49.7 days), the performance counter,
// local time with milliseconds, and the pacing wait. Tests install a fake clock that they
// advance by hand.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

struct LocalTime {
  int year, month, day_of_week, day, hour, minute, second, milliseconds;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t TickCount() = 0;
  virtual uint64_t PerformanceCounter() = 0;
  virtual uint64_t PerformanceFrequency() = 0;
  virtual LocalTime Now() = 0;
  // Waits until TickCount() has reached `tick` (modulo 2^32, at most 1 s). The fake clock
  // jumps there at once.
  virtual void WaitUntil(uint32_t tick) = 0;
};

// Installs a clock (null restores the real one). Returns the previous one.
Clock* SetClock(Clock* clock);
Clock& GetClock();

inline uint32_t TickCount() {
  return GetClock().TickCount();
}
inline uint64_t PerformanceCounter() {
  return GetClock().PerformanceCounter();
}
inline uint64_t PerformanceFrequency() {
  return GetClock().PerformanceFrequency();
}
inline LocalTime LocalNow() {
  return GetClock().Now();
}

// A clock that moves only when told to. Thread-safe.
class FakeClock : public Clock {
 public:
  explicit FakeClock(uint32_t start_tick = 0) : tick_(start_tick) {}
  uint32_t TickCount() override {
    uint32_t step = auto_advance_.load();
    return step ? tick_.fetch_add(step) + step : tick_.load();
  }
  uint64_t PerformanceCounter() override { return static_cast<uint64_t>(tick_.load()) * 1000; }
  uint64_t PerformanceFrequency() override { return 1000000; }
  LocalTime Now() override { return local_; }
  void WaitUntil(uint32_t tick) override;
  void Advance(uint32_t ms) { tick_.fetch_add(ms); }
  void Set(uint32_t tick) { tick_.store(tick); }
  void SetLocalTime(const LocalTime& t) { local_ = t; }
  // Every call of TickCount() first advances the clock by this many milliseconds (0: off),
  // so that timed waits end without a test stepping the clock.
  void SetAutoAdvance(uint32_t ms) { auto_advance_.store(ms); }

 private:
  std::atomic<uint32_t> tick_;
  std::atomic<uint32_t> auto_advance_{0};
  LocalTime local_{2026, 1, 4, 1, 12, 0, 0, 0};
};

class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(uint32_t start_tick = 0)
      : clock_(start_tick), previous_(SetClock(&clock_)) {}
  ~ScopedFakeClock() { SetClock(previous_); }
  FakeClock& clock() { return clock_; }

 private:
  FakeClock clock_;
  Clock* previous_;
};

}  // namespace platform
