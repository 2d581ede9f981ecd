#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace movra {

// The source of all time in the plug-in. Tests install their own to pass over long pauses.
class Clock {
 public:
  // Milliseconds since 1970-01-01 UTC. May step in either direction.
  virtual int64_t UnixMilliseconds();

  // Monotonic time, for measuring.
  virtual std::chrono::nanoseconds Steady();

  // How long a sleep or time-out of `wanted` really blocks the thread.
  virtual std::chrono::milliseconds BlockingTime(std::chrono::milliseconds wanted) {
    return wanted;
  }

 protected:
  ~Clock() = default;
};

Clock& GetClock();

// Null restores the system's clock. The caller keeps `clock` alive while it is installed.
void SetClock(Clock* clock);

// The current Unix time in whole seconds.
time_t UnixTime();

// Whole seconds between now and `since`, without sign, so that a clock set back cannot hold a
// time-out or a pause for ever.
int64_t ElapsedSeconds(time_t since);

// How long a peer has kept silent, counting only the time in which the loop listened to it. A pass
// that the loop spends elsewhere, however long, is not the peer's silence: of the time between two
// calls of Listen() no more than kLongestListen counts. Steady time, so that setting the date
// neither closes a stream nor holds it open.
class Silence {
 public:
  // A pass waits at most a second for its descriptors, and then works on what they brought.
  static constexpr std::chrono::seconds kLongestListen{2};

  Silence() { Break(); }

  // Something came: the silence begins again now.
  void Break();

  // In every pass that could have heard the peer, before Seconds() is asked.
  void Listen();

  int64_t Seconds() const;

 private:
  std::chrono::nanoseconds lastListen;
  std::chrono::nanoseconds silent;
};

}  // namespace movra
