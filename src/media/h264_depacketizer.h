#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/depacketizer.h"

namespace movra {

// Turns the payloads of RFC 6184 into NAL units behind four-byte start codes. The last parameter
// sets go once in front of a key frame, before its first slice, and an SEI unit is also the
// frame's user data. `complete` and `frameType` describe the last packet alone.
class H264Depacketizer : public BaseDepacketizer {
 public:
  explicit H264Depacketizer(size_t frameBufferSize)
      : BaseDepacketizer(frameBufferSize, CodecH264) {}

  void Reset() override;
  bool AddPacket(const RTPPacket& packet) override;
  bool StartsFrame(const RTPPacket& packet) const override;
  void SetupFromSDP(const SDPSession& sdp) override;
  std::string ToString() const override;

  // "SPS,PPS" in Base64. Any other number of sets is ignored.
  void ParseSpropParameterSets(std::string_view value);

  // Each takes a NAL unit without a start code, and ignores one above 4 KiB. The SPS gives the
  // picture size.
  void SetSPS(ByteSpan nal);
  void SetPPS(ByteSpan nal);

 private:
  // Each returns whether the packet can end a frame.
  bool AddPayload(ByteSpan payload);
  bool AddAggregate(ByteSpan payload);
  bool AddFragment(ByteSpan payload);

  bool HoldsParameterSets() const { return !sps.empty() && !pps.empty(); }
  // Appends both, unless one is missing or the frame already holds a slice.
  void AppendParameterSets();
  void AppendUnit(ByteSpan nal);

  std::vector<uint8_t> sps;  // each with its start code; empty if not held
  std::vector<uint8_t> pps;
  uint8_t lastNalType = 0;
  bool fragmentOpen = false;  // the frame ends in a unit whose last fragment is still to come
  bool sliceWritten = false;  // the frame holds a slice, in whichever packet it came
};

}  // namespace movra
