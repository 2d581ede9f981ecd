#pragma once

#include <cstdint>
#include <optional>

#include "platform/datetime.h"

namespace movra {

// Counts the wraps of a stream's 16-bit sequence numbers, after RFC 3550 A.1.
class SequenceExtender {
 public:
  // Empty for a packet that has no place: one from before the start of the numbering, or one far
  // from the others. The packet after such a jump confirms it, and the numbers then go on growing.
  std::optional<uint64_t> ExtendSequence(uint16_t sequence);

 private:
  std::optional<uint64_t> highest;
  std::optional<uint16_t> badSequence;  // would confirm a jump
};

// Turns RTP timestamps into wall-clock times, counting from the newest sender report.
class WallClockMapping {
 public:
  void SetReference(pt::datetime wallTime, uint32_t timestamp);
  bool HasReference() const { return refWallTime != pt::invdatetime; }

  // Needs a reference. Gives `arrival` without a positive clock rate, or if the timestamps have run
  // off the calendar.
  pt::datetime Map(uint32_t timestamp, int clockRate, pt::datetime arrival);

 private:
  pt::datetime refWallTime = pt::invdatetime;
  uint32_t lastTimestamp = 0;

  // Since the reference. Summed in ticks, so that neither rounding nor a wrap builds up an error.
  int64_t ticks = 0;
};

}  // namespace movra
