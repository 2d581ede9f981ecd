#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bytes.h"

namespace movra {

enum RTCPPacketType : uint32_t {
  RTCPSenderReport = 200,
  RTCPReceiverReport = 201,
  RTCPSourceDescription = 202,
  RTCPBye = 203,
  RTCPAppDefined = 204,
};

// A cursor that reads or writes the RTCP packets (RFC 3550 6) of a caller's buffer. Its fields are
// those of the packet last read, or of the next one to write. A compound packet is read with
//
//     do {
//       if (!packet.ParseNext()) return false;
//       ...
//     } while (packet.Advance());
class RTCPPacket {
 public:
  explicit RTCPPacket(MutableByteSpan buffer) : rest(buffer) {}

  // Zeroes every field and forgets the buffer.
  void Clear() { *this = RTCPPacket({}); }
  void SetBuffer(MutableByteSpan buffer);

  // Reads the packet at the cursor. False, which ends the walk, for an unknown type or version or
  // a packet that is cut short. A packet with no room for its SSRC is accepted with an SSRC of 0.
  bool ParseNext();

  // Moves past the packet just read. False if no more than a bare header follows it.
  bool Advance();

  // Each writes one packet at the cursor and moves past it. False, with nothing written, if it does
  // not fit.
  bool EncodeReceiverReport();
  bool EncodeEmptyReceiverReport();
  bool EncodeBye();
  bool EncodeSDES();  // of `cname`, at most the 255 bytes that an item can hold

  // Writes a common header without moving the cursor. False for a version other than 2, a count
  // above 31 or too little room.
  bool WriteHeader(uint8_t version, bool padding, uint8_t count, uint8_t packetType,
                   uint16_t length);

  // Counts `size` bytes as written. They must lie inside the buffer.
  void Consume(size_t size);

  static std::string GetPacketTypeName(uint32_t packetType);

  // For diagnostics.
  std::string ToString() const;

  // The common header of the packet read.
  uint8_t version = 0;
  bool padding = false;
  uint16_t count = 0;
  uint32_t packetType = 0;
  uint32_t length = 0;  // in 32-bit words, less one

  // Read: the packet's first word. Written: the source that a report is about, or that says BYE.
  uint32_t ssrc = 0;
  uint32_t senderSsrc = 0;  // the writer of a report or source description
  std::string cname;

  // A sender report.
  uint32_t ntpSeconds = 0;
  uint32_t ntpFraction = 0;
  uint32_t rtpTimestamp = 0;
  uint32_t packetCount = 0;
  uint32_t octetCount = 0;

  // The block of a receiver report.
  uint32_t fractionLost = 0;
  int32_t cumulativeLost = 0;  // 24 bits are written
  uint32_t extendedHighestSequence = 0;
  uint32_t jitter = 0;
  uint32_t lastSR = 0;
  uint32_t delaySinceLastSR = 0;

  size_t offset = 0;  // bytes written so far

 private:
  bool ParseBody(ByteReader body);
  bool ParseSenderInfo(ByteReader body);
  bool ParseSDES(ByteReader body);
  bool Encode(RTCPPacketType type, uint8_t itemCount, ByteSpan body);
  bool EncodeSource(RTCPPacketType type, uint8_t itemCount);
  bool EndWalk();

  MutableByteSpan rest;  // from the cursor to the end of the buffer
};

}  // namespace movra
