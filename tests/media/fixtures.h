#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/depacketizer.h"
#include "text/strings.h"

// Bytes are written as hexadecimal text throughout, in which spaces mean nothing.
namespace movra::test {

// Exactly as large as its content, so that a sanitizer sees any read past the end.
inline std::vector<uint8_t> FromHex(std::string hex) {
  std::erase(hex, ' ');
  std::vector<uint8_t> bytes(hex.size() / 2);
  EXPECT_TRUE(HexToBytes(hex, bytes)) << hex;
  return bytes;
}

// The form that BytesToHex() gives.
inline std::string Hex(const std::string& hex) { return BytesToHex(FromHex(hex)); }

inline std::string Repeat(std::string_view text, size_t count) {
  std::string repeated;
  while (count-- > 0) repeated += text;
  return repeated;
}

inline constexpr bool kMarker = true;

inline bool Add(BaseDepacketizer& depacketizer, const std::string& payload, bool marker = false) {
  const auto bytes = FromHex(payload);
  RTPPacket packet;
  packet.payload = bytes;
  packet.marker = marker;
  return depacketizer.AddPacket(packet);
}

inline bool Starts(const BaseDepacketizer& depacketizer, const std::string& payload) {
  const auto bytes = FromHex(payload);
  RTPPacket packet;
  packet.payload = bytes;
  return depacketizer.StartsFrame(packet);
}

inline std::string FrameOf(BaseDepacketizer& depacketizer) {
  return BytesToHex(depacketizer.Frame());
}

inline std::string SizeOf(const BaseDepacketizer& depacketizer) {
  return std::to_string(depacketizer.width) + "x" + std::to_string(depacketizer.height);
}

// A description of one video stream.
inline SDPSession Describe(const std::string& encoding, const std::string& parameters) {
  SDPSession sdp;
  std::string error;
  EXPECT_TRUE(sdp.Parse(
      "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:96 " + encoding + "/90000\na=fmtp:96 " + parameters,
      error));
  return sdp;
}

// Builds a video header field by field.
class BitWriter {
 public:
  BitWriter& Bits(int count, uint64_t value) {
    for (; count > 0; ++written) {
      if (written % 8 == 0) bytes.push_back(0);
      bytes.back() |= (value >> --count & 1) << (7 - written % 8);
    }
    return *this;
  }
  BitWriter& Ue(uint64_t value) {
    const int width = static_cast<int>(std::bit_width(value + 1));
    return Bits(width - 1, 0).Bits(width, value + 1);
  }
  BitWriter& Se(int64_t value) { return Ue(value > 0 ? 2 * value - 1 : -2 * value); }

  std::vector<uint8_t> bytes;

 private:
  size_t written = 0;
};

}  // namespace movra::test
