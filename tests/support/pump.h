#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/fd_set.h"

namespace movra::test {

// In real time. Only a failing test waits this long.
inline constexpr std::chrono::seconds kDeadline{40};

// Asks `done` about once a millisecond. False if the deadline passes first.
template <typename Predicate>
[[nodiscard]] bool WaitUntil(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One select pass, which does not wait, over objects with FillFdSets() and ServiceFdSets().
template <typename... Objects>
void PumpOnce(Objects&... objects) {
  FdSets sets;
  int highest = -1;
  ((highest = std::max(highest, objects.FillFdSets(sets))), ...);
  if (sets.Select(highest + 1, {}) < 0) sets.Clear();
  (objects.ServiceFdSets(sets), ...);
}

// Lets `span` go by on the test clock in passes a second apart, as the loop makes them while its
// peers are silent. One step of the clock with a single pass is a pass that the loop held up.
template <typename TestClock, typename... Objects>
void PumpFor(TestClock& clock, std::chrono::milliseconds span, Objects&... objects) {
  while (span > std::chrono::milliseconds::zero()) {
    const auto step = std::min<std::chrono::milliseconds>(span, std::chrono::seconds(1));
    clock.Advance(step);
    span -= step;
    PumpOnce(objects...);
  }
}

// Makes passes until `done`, which is asked before the first one. False if the deadline passes.
template <typename Object, typename Predicate>
[[nodiscard]] bool PumpUntil(Object& object, Predicate done) {
  return WaitUntil([&] { return done() || (PumpOnce(object), false); });
}

template <typename First, typename Second, typename Predicate>
[[nodiscard]] bool PumpUntil(First& first, Second& second, Predicate done) {
  return WaitUntil([&] { return done() || (PumpOnce(first, second), false); });
}

}  // namespace movra::test
