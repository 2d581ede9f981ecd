#pragma once

#include <functional>

#include "fuzz/support/network.h"
#include "fuzz/support/script.h"
#include "platform/clock.h"
#include "platform/fd_set.h"

namespace movra::fuzz {

// Ends the process as a finding unless `holds`.
void Require(bool holds, const char* what);

// Touches every byte, so that AddressSanitizer sees a length that is too large.
void ReadAll(const void* data, size_t size);

// The world of one input: its script, a clock that starts at a fixed date and never blocks, a host
// that reads every packet, and no peers yet. It must outlive the plug-in's objects.
class Run : private Clock {
 public:
  Run(const uint8_t* data, size_t size);
  ~Run();

  // Makes every pass a select pass over `object`.
  template <typename Object>
  void Drive(Object& object) {
    onPass = [&object, sets = FdSets()]() mutable {
      sets.Clear();
      const int highest = object.FillFdSets(sets);
      Require(sets.Select(highest + 1, {}) >= 0, "a closed descriptor was selected");
      object.ServiceFdSets(sets);
    };
  }

  void Pass();

  // The peer that has received `text` within a few passes, or null.
  Peer* Await(std::string_view text);

  // Sends `bytes` in the script's pieces, with a pass after each. `peer` may be null.
  void Feed(Peer* peer, std::string_view bytes);

  // Calls `action` with each step but those of kind 't', which set the clock by a power of two:
  // 'A' is 2 ms, 'J' a second, 'S' nine minutes. A byte above 127 sets it back.
  void Play(const std::function<void(const Step&)>& action);

  void Advance(std::chrono::milliseconds span) { now += span.count(); }

  Script script;
  std::function<void()> onPass;

 private:
  int64_t UnixMilliseconds() override { return now; }
  std::chrono::nanoseconds Steady() override { return {}; }
  std::chrono::milliseconds BlockingTime(std::chrono::milliseconds) override { return {}; }

  int64_t now = 1'700'000'000'000;
};

}  // namespace movra::fuzz
