/*
 * Reads and writes RTCP packets through `rest`, which shrinks from the front as the cursor moves.
 * ParseNext() checks the common header and handles the body by packet type, and Advance() steps on
 * by the `length` it left; a failure empties `rest`, so the walk cannot go on. The writers build a
 * body on the stack and pass it to Encode(), which puts the header before it and counts both in
 * `offset`.
 */
#include "media/rtcp_packet.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace movra {
namespace {

constexpr uint8_t kVersion = 2;
constexpr uint8_t kMaxCount = 31;
constexpr size_t kWordSize = 4;
constexpr size_t kHeaderSize = 4;
constexpr size_t kSenderInfoSize = 6 * kWordSize;
constexpr size_t kReceiverReportBodySize = 7 * kWordSize;
constexpr uint8_t kItemCname = 1;
constexpr size_t kMaxItemLength = 255;

// The SSRC, the item's type, length and text, and zeros up to the end of a word, at least one.
constexpr size_t ChunkSize(size_t textLength) {
  // Rounds down to whole words and adds one: 3 bytes of text make 9, padded to 12, and 2 make 8,
  // also padded to 12, so a zero ends the item even at a word boundary.
  return (kWordSize + 2 + textLength) / kWordSize * kWordSize + kWordSize;
}

std::string Hex(uint32_t value) {
  char digits[8];
  return {digits, std::to_chars(digits, std::end(digits), value, 16).ptr};
}

}  // namespace

// The packet fields stay as they are; only the cursor and the count of written bytes start over.
void RTCPPacket::SetBuffer(MutableByteSpan buffer) {
  rest = buffer;
  offset = 0;
}

bool RTCPPacket::ParseNext() {
  if (rest.size() < kHeaderSize) return EndWalk();
  ByteReader reader(rest);
  // 0x81 gives version 2, no padding and a count of 1.
  const uint8_t first = reader.U8();
  version = first >> 6;
  padding = first & 0x20;
  count = first & kMaxCount;
  packetType = reader.U8();
  length = reader.U16();
  const ByteReader body(reader.Take(length * kWordSize));
  // The body is read only if the version fits and the packet is whole, but the header fields above
  // have changed even on failure.
  return (version == kVersion && reader.Ok() && ParseBody(body)) || EndWalk();
}

bool RTCPPacket::ParseBody(ByteReader body) {
  switch (packetType) {
    case RTCPSenderReport:
      return ParseSenderInfo(body);
    case RTCPReceiverReport:
      return true;
    case RTCPSourceDescription:
      return ParseSDES(body);
    case RTCPBye:
    case RTCPAppDefined:
      ssrc = body.U32();
      return true;
    default:
      return false;
  }
}

bool RTCPPacket::ParseSenderInfo(ByteReader body) {
  // Report blocks may follow these 24 bytes. They are not read, and Advance() passes them because
  // it goes by `length`.
  if (body.Remaining() < kSenderInfoSize) return false;
  ssrc = body.U32();
  ntpSeconds = body.U32();
  ntpFraction = body.U32();
  rtpTimestamp = body.U32();
  packetCount = body.U32();
  octetCount = body.U32();
  return true;
}

bool RTCPPacket::ParseSDES(ByteReader body) {
  ssrc = body.U32();
  for (int item = 0; item < count; ++item) {
    const uint8_t type = body.U8();
    const ByteSpan text = body.Take(body.U8());
    // An item without text ends the loop, but the packet is still accepted.
    if (text.empty()) break;
    if (type == kItemCname) cname = AsText(text);
  }
  return true;
}

bool RTCPPacket::Advance() {
  const size_t size = kHeaderSize + length * kWordSize;
  // After a packet of length 6, which takes 28 bytes, the walk goes on only if `rest` held 33 or
  // more.
  if (rest.size() <= size + kHeaderSize) return EndWalk();
  rest = rest.subspan(size);
  return true;
}

bool RTCPPacket::EndWalk() {
  rest = {};
  return false;
}

bool RTCPPacket::WriteHeader(uint8_t version, bool padding, uint8_t count, uint8_t packetType,
                             uint16_t length) {
  // The parameters hide the fields of the same names, which stay unchanged.
  if (version != kVersion || count > kMaxCount || rest.size() < kHeaderSize) return false;
  ByteWriter(rest).U8(version << 6 | padding << 5 | count).U8(packetType).U16(length);
  return true;
}

void RTCPPacket::Consume(size_t size) {
  rest = rest.subspan(size);
  offset += size;
}

bool RTCPPacket::Encode(RTCPPacketType type, uint8_t itemCount, ByteSpan body) {
  // Header and body are checked together, before either is written. With the callers' counts of 0
  // and 1, WriteHeader() then cannot fail.
  if (rest.size() < kHeaderSize + body.size()) return false;
  // The header is the one word that the length field leaves out, so the body's words are its
  // value: 28 bytes give 7. Bodies must be whole words, as the division drops a remainder.
  WriteHeader(kVersion, false, itemCount, type, static_cast<uint16_t>(body.size() / kWordSize));
  Consume(kHeaderSize);
  ByteWriter(rest).Write(body);
  Consume(body.size());
  return true;
}

bool RTCPPacket::EncodeSource(RTCPPacketType type, uint8_t itemCount) {
  uint8_t body[kWordSize];
  ByteWriter(body).U32(ssrc);
  return Encode(type, itemCount, body);
}

bool RTCPPacket::EncodeReceiverReport() {
  uint8_t body[kReceiverReportBodySize];
  ByteWriter writer(body);
  writer.U32(senderSsrc).U32(ssrc).U8(fractionLost).U24(cumulativeLost);
  writer.U32(extendedHighestSequence).U32(jitter).U32(lastSR).U32(delaySinceLastSR);
  return Encode(RTCPReceiverReport, 1, body);
}

// The count of 0 says that no report block follows the single word.
bool RTCPPacket::EncodeEmptyReceiverReport() { return EncodeSource(RTCPReceiverReport, 0); }

bool RTCPPacket::EncodeBye() { return EncodeSource(RTCPBye, 1); }

bool RTCPPacket::EncodeSDES() {
  const ByteSpan text = AsBytes(cname).first(std::min(cname.size(), kMaxItemLength));
  // The zeros serve as the item's end and padding. At the limit of 255 bytes of text the chunk
  // takes 264; a name of 3 sends only the first 12.
  uint8_t chunk[ChunkSize(kMaxItemLength)] = {};
  ByteWriter(chunk).U32(senderSsrc).U8(kItemCname).U8(text.size()).Write(text);
  return Encode(RTCPSourceDescription, 1, ByteSpan(chunk).first(ChunkSize(text.size())));
}

std::string RTCPPacket::GetPacketTypeName(uint32_t packetType) {
  static constexpr const char* kNames[] = {"SenderReport", "ReceiverReport", "SourceDescription",
                                           "Bye", "AppDefined"};
  // A type below 200 wraps to a huge index, so the one comparison rejects both sides.
  const uint32_t index = packetType - RTCPSenderReport;
  return index < std::size(kNames) ? kNames[index] : "Unknown";
}

// Encoding does not set `packetType`, so after a write this goes by the type last read or
// assigned.
std::string RTCPPacket::ToString() const {
  std::string text = "RTCP; ";
  const auto add = [&](const char* label, const std::string& value) {
    text += label + value + "; ";
  };
  add("PacketType: ", GetPacketTypeName(packetType));
  if (packetType == RTCPReceiverReport) {
    add("SSRC: 0x", Hex(ssrc));
    add("SSRCSender: 0x", Hex(senderSsrc));
    add("LossFraction: ", std::to_string(fractionLost));
    add("CumulativeLost: ", std::to_string(cumulativeLost));
    add("ExtHighSequenceNumber ", std::to_string(extendedHighestSequence));
    add("InterarrivalJitter: ", std::to_string(jitter));
    add("DelaySinceLastSR: ", std::to_string(delaySinceLastSR));
  } else if (packetType == RTCPSourceDescription) {
    add("SSRC: 0x", Hex(ssrc));
    add("CNAME: ", cname);
  } else if (packetType == RTCPSenderReport) {
    add("SSRC: 0x", Hex(ssrc));
    add("NTP Timestamp: 0x", Hex(ntpSeconds) + Hex(ntpFraction));
    add("RTP Timestamp: 0x", Hex(rtpTimestamp));
    add("SendersPacketCount: ", std::to_string(packetCount));
    add("SendersOctetCount: ", std::to_string(octetCount));
  }
  return text + "\n";
}

}  // namespace movra
