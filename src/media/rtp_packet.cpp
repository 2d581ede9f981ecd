/*
 * Decodes one RTP packet into header fields and views of its bytes. Parse resets the fields, then
 * reads front to back, so what is left after the CSRC list and the extension is the payload.
 * ToString also prints timing values that Parse only resets.
 */
#include "media/rtp_packet.h"

#include <algorithm>

#include "text/time_text.h"

namespace movra {
namespace {

constexpr size_t kFixedHeaderSize = 12;
constexpr size_t kWordSize = 4;
constexpr uint16_t kVersion = 2;

}  // namespace

bool RTPPacket::Parse(ByteSpan data, bool copy) {
  Clear();
  if (copy) {
    buffer.assign(data.begin(), data.end());
    data = buffer;
  }
  length = data.size();
  if (length < kFixedHeaderSize) return false;

  ByteReader reader(data);
  const uint8_t first = reader.U8();
  version = first >> 6;
  if (version != kVersion) return false;
  padding = first & 0x20;
  extension = first & 0x10;
  csrcCount = first & 0x0F;
  const uint8_t second = reader.U8();
  marker = second & 0x80;
  payloadType = second & 0x7F;
  sequence = reader.U16();
  timestamp = reader.U32();
  ssrc = reader.U32();

  reader.Skip(kWordSize * csrcCount);
  if (extension) {
    reader.U16();  // defined by profile
    // The length counts 32-bit words after the extension's four-byte header: 2 means 8 bytes.
    extensionData = reader.Take(kWordSize * reader.U16());
  }
  payload = reader.Rest();
  if (padding) {
    // The packet's last byte is the padding count. A count of 200 on a 50-byte payload is capped
    // at 50, so the subtraction cannot wrap.
    payload = payload.first(payload.size() - std::min<size_t>(data.back(), payload.size()));
  }
  return true;
}

std::string RTPPacket::ToString() const {
  return FormatDateTime(arrivalTime) + " Seq #: " + std::to_string(sequence) +
         "; Marker: " + (marker ? "Y" : "N") + "; Timestamp: " + std::to_string(timestamp) +
         "; Prev IT: " + std::to_string(previousInterarrival) +
         " ms; IT: " + std::to_string(interarrival) +
         " ms; Delta IT: " + std::to_string(interarrivalDelta) + " ms";
}

}  // namespace movra
