#include "platform/clock.h"

#include <atomic>
#include <cstdlib>

namespace movra {
namespace {

class SystemClock final : public Clock {};

constinit SystemClock systemClock;
constinit std::atomic<Clock*> currentClock = &systemClock;

}  // namespace

int64_t Clock::UnixMilliseconds() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

std::chrono::nanoseconds Clock::Steady() {
  return std::chrono::steady_clock::now().time_since_epoch();
}

Clock& GetClock() { return *currentClock.load(std::memory_order_acquire); }

void SetClock(Clock* clock) { currentClock = clock ? clock : &systemClock; }

time_t UnixTime() { return GetClock().UnixMilliseconds() / 1000; }

int64_t ElapsedSeconds(time_t since) { return std::abs(UnixTime() - since); }

}  // namespace movra
