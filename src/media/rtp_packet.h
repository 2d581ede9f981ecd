#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/datetime.h"

namespace movra {

// What is known of one received packet, apart from its bytes.
struct RTPPacketFields {
  // The header of RFC 3550 5.1.
  uint16_t version = 0;
  bool padding = false;
  bool extension = false;
  uint16_t csrcCount = 0;
  bool marker = false;
  uint8_t payloadType = 0;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;

  ByteSpan extensionData;  // without the extension's own header
  ByteSpan payload;        // without the padding

  // For the receiver to fill in.
  uint64_t extendedSequence = 0;
  pt::datetime arrivalTime = pt::invdatetime;
  pt::datetime wallTime = pt::invdatetime;  // of the capture
  uint32_t previousInterarrival = 0;        // diagnostics, in milliseconds
  uint32_t interarrival = 0;
  uint32_t interarrivalDelta = 0;
};

// One received RTP packet. An object can be parsed into again and again, and then allocates only
// for a packet larger than any it has held.
class RTPPacket : public RTPPacketFields {
 public:
  RTPPacket() = default;
  RTPPacket(const RTPPacket&) = delete;
  RTPPacket& operator=(const RTPPacket&) = delete;

  // Leaves `buffer` and `length` as they are.
  void Clear() { static_cast<RTPPacketFields&>(*this) = {}; }

  // With `copy` the spans point into `buffer`, of which `data` must not be a part; without it they
  // point into `data`. False for less than a fixed header or a version other than 2. A packet too
  // short for what its header announces is accepted with an empty payload.
  bool Parse(ByteSpan data, bool copy);

  // For diagnostics.
  std::string ToString() const;

  std::vector<uint8_t> buffer;
  size_t length = 0;  // of the whole packet
};

}  // namespace movra
