/*
 * Supplies wall-clock and steady time through one replaceable Clock and adds up a peer's silence.
 * UnixTime(), ElapsedSeconds() and Silence ask GetClock() anew each time, so a clock installed
 * with SetClock() takes effect at their next call.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace movra {
namespace {

class SystemClock final : public Clock {};

// Constant initialization lets static objects elsewhere ask for the time while they are being
// constructed.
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

void Silence::Break() {
  lastListen = GetClock().Steady();
  silent = {};
}

void Silence::Listen() {
  const std::chrono::nanoseconds now = GetClock().Steady();
  // A gap of 5 s adds 2 s, and a negative one adds nothing.
  silent += std::clamp<std::chrono::nanoseconds>(now - lastListen, {}, kLongestListen);
  lastListen = now;
}

int64_t Silence::Seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(silent).count();
}

}  // namespace movra
