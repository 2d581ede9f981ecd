#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/clock.h"

namespace movra::test {

// The plug-in's clock for as long as it lives. Time stands still until Advance(), and no sleep or
// time-out blocks for more than a millisecond. It does not reach a library loaded with dlopen.
class TestClock final : public Clock {
 public:
  static constexpr time_t kStart = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

  TestClock() { SetClock(this); }
  ~TestClock() { SetClock(nullptr); }

  void Advance(std::chrono::milliseconds span) {
    unixMilliseconds += span.count();
    steadyMilliseconds += span.count();
  }

  // Moves the date alone, in either direction, as setting the system's clock does.
  void Step(std::chrono::milliseconds span) { unixMilliseconds += span.count(); }

  // The sum of all sleeps and time-outs that were asked for.
  std::chrono::milliseconds WantedBlocking() const { return std::chrono::milliseconds(wanted); }

  int64_t UnixMilliseconds() override { return unixMilliseconds; }

  std::chrono::nanoseconds Steady() override {
    return std::chrono::milliseconds(steadyMilliseconds);
  }

  std::chrono::milliseconds BlockingTime(std::chrono::milliseconds span) override {
    wanted += span.count();
    return std::min(span, std::chrono::milliseconds(1));
  }

 private:
  std::atomic<int64_t> unixMilliseconds = kStart * 1000;
  std::atomic<int64_t> steadyMilliseconds = 0;
  std::atomic<int64_t> wanted = 0;
};

}  // namespace movra::test
