#include "media/jpeg_depacketizer.h"

#include <algorithm>
#include <string_view>

#include "media/jpeg_headers.h"
#include "text/strings.h"

namespace movra {
namespace {

// RFC 2435 3.1.
constexpr size_t kTypeOffset = 4;  // behind the type-specific byte and the fragment offset
constexpr uint8_t kFirstTypeWithRestarts = 64;
constexpr uint8_t kFirstQWithTables = 128;

constexpr std::string_view kEndOfImage = "\xFF\xD9";

// RFC 2435 3.1.8. A single table serves for both.
bool ReadQuantTables(ByteReader& reader, JPEGQuantTable& luma, JPEGQuantTable& chroma) {
  reader.U16();  // MBZ, precision
  const ByteSpan tables = reader.Take(reader.U16());
  if (tables.size() != luma.size() && tables.size() != luma.size() + chroma.size()) return false;
  std::ranges::copy(tables.first(luma.size()), luma.begin());
  std::ranges::copy(tables.last(chroma.size()), chroma.begin());
  return true;
}

}  // namespace

void JPEGDepacketizer::Reset() {
  BaseDepacketizer::Reset();
  headerLength = 0;
}

bool JPEGDepacketizer::StartsFrame(const RTPPacket& packet) const {
  ByteReader reader(packet.payload);
  return reader.Skip(1).U24() == 0 && reader.Ok();
}

bool JPEGDepacketizer::AddPacket(const RTPPacket& packet) {
  const bool first = StartsFrame(packet);
  // Even if this packet is rejected, the fragments after it do not continue an earlier image.
  if (first) headerLength = 0;

  ByteReader reader(packet.payload);
  const uint8_t type = reader.Skip(kTypeOffset).U8();
  const uint8_t q = reader.U8();
  const uint8_t widthBlocks = reader.U8();
  const uint8_t heightBlocks = reader.U8();
  if (!reader.Ok()) return false;
  width = widthBlocks * kJPEGBlockSize;
  height = heightBlocks * kJPEGBlockSize;

  uint16_t restartInterval = 0;
  if (type >= kFirstTypeWithRestarts) {
    restartInterval = reader.U16();
    reader.U16();  // F, L, restart count
    if (!reader.Ok()) return false;
  }

  if (first) {
    JPEGQuantTable luma;
    JPEGQuantTable chroma;
    if (q < kFirstQWithTables) {
      MakeJPEGQuantTables(q, luma, chroma);
    } else if (!ReadQuantTables(reader, luma, chroma)) {
      return false;
    }
    uint8_t header[kMaxJPEGHeaderSize];
    headerLength =
        MakeJPEGHeaders(header, type, widthBlocks, heightBlocks, luma, chroma, restartInterval);
    damaged = false;
    frameLength = 0;
    AppendData({header, headerLength});
  } else if (headerLength == 0) {
    damaged = true;
  }

  AppendData(reader.Rest());
  if (packet.marker && !damaged) EndImage();
  frameType = FrameI;
  return SetComplete(packet.marker);
}

void JPEGDepacketizer::EndImage() {
  // Only the scan data counts: a table or the restart interval can hold the same two bytes.
  const ByteSpan scan = Frame().subspan(headerLength);
  // The usual place comes first, which spares a pass over the image.
  if (EndsWith(AsText(scan), kEndOfImage) || FindPattern(scan, kEndOfImage) != kNotFound) return;
  AppendData(AsBytes(kEndOfImage));
}

}  // namespace movra
