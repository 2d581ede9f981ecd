#include "rtsp/rtp_stream_state.h"

namespace movra {

std::optional<uint64_t> SequenceExtender::ExtendSequence(uint16_t sequence) {
  constexpr uint16_t kMaxDropout = 3000;
  constexpr uint16_t kMaxMisorder = 100;
  if (!highest) return highest = sequence;

  const auto ahead = static_cast<uint16_t>(sequence - *highest);
  if (ahead >= kMaxDropout) {
    if (const auto behind = static_cast<uint16_t>(-ahead); behind <= kMaxMisorder) {
      return behind <= *highest ? std::optional(*highest - behind) : std::nullopt;
    }
    if (sequence != badSequence) {
      badSequence = sequence + 1;
      return std::nullopt;
    }
    badSequence.reset();
  }
  return *highest += ahead;
}

void WallClockMapping::SetReference(pt::datetime wallTime, uint32_t timestamp) {
  refWallTime = wallTime;
  lastTimestamp = timestamp;
  ticks = 0;
}

pt::datetime WallClockMapping::Map(uint32_t timestamp, int clockRate, pt::datetime arrival) {
  if (clockRate <= 0) return arrival;
  ticks += static_cast<int32_t>(timestamp - lastTimestamp);
  lastTimestamp = timestamp;

  // Beyond this the product below would overflow; no real stream gets near it between two reports.
  constexpr int64_t kMaxTicks = int64_t{1} << 52;
  const pt::datetime wallTime = refWallTime + ticks * 1000 / clockRate;
  if (pt::isvalid(wallTime) && ticks < kMaxTicks && ticks > -kMaxTicks) return wallTime;
  SetReference(arrival, timestamp);
  return arrival;
}

}  // namespace movra
