#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/frame.h"
#include "media/sdp.h"
#include "support/test_clock.h"

// What a camera sends, written without the plug-in's own encoders.
namespace movra::test {

inline constexpr uint32_t kCameraSsrc = 0x1A2B3C4D;
inline constexpr uint8_t kVideoType = 96;
inline constexpr uint8_t kAudioType = 8;
inline constexpr uint32_t kFrameTicks = 3000;  // 30 frames a second

// The start of a TestClock, and a camera's clock that is an hour ahead of it.
inline constexpr pt::datetime kNow = pt::kUnixEpoch + TestClock::kStart * 1000;
inline constexpr pt::datetime kCameraTime = kNow + 3'600'000;
inline constexpr uint32_t kCameraNtpSeconds = TestClock::kStart + 3600 + 2'208'988'800;

inline const std::string kSessionLines = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\na=recvonly\r\n";
// A camera that sends its parameter sets only in the description, as many do.
inline const std::string kVideoLinesWithoutSets =
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n";
inline const std::string kVideoLines =
    kVideoLinesWithoutSets + "a=fmtp:96 sprop-parameter-sets=Z0IAHpWoKA9k,aM48gA==\r\n";
// Those sets, as the key frames of kVideoLines carry them.
inline const std::string kHeldSets{
    "\0\0\0\1\x67\x42\0\x1E\x95\xA8\x28\x0F\x64\0\0\0\1\x68\xCE\x3C\x80", 21};
inline const std::string kAudioLines =
    "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:track2\r\n";

inline SDPSession Description(const std::string& mediaLines = kVideoLines + kAudioLines) {
  SDPSession sdp;
  std::string error;
  EXPECT_TRUE(sdp.Parse(kSessionLines + mediaLines, error)) << error;
  return sdp;
}

inline std::string BigEndian(int size, uint64_t value) {
  std::string bytes;
  while (size-- > 0) bytes += static_cast<char>(value >> 8 * size);
  return bytes;
}

inline uint32_t WordAt(const std::string& bytes, size_t offset) {
  return ByteReader(AsBytes(bytes)).Skip(offset).U32();
}

inline MutableByteSpan Mutable(std::string& bytes) {
  return {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()};
}

inline std::string Rtp(uint16_t sequence, uint32_t timestamp, bool marker,
                       const std::string& payload, uint8_t type = kVideoType) {
  return "\x80" + BigEndian(1, marker << 7 | type) + BigEndian(2, sequence) +
         BigEndian(4, timestamp) + BigEndian(4, kCameraSsrc) + payload;
}

inline std::string AudioPacket(uint16_t sequence, const std::string& samples = "samples") {
  return Rtp(sequence, sequence * 160, false, samples, kAudioType);
}

inline std::string SenderReport(uint32_t timestamp = 0, uint32_t seconds = kCameraNtpSeconds,
                                uint32_t fraction = 0) {
  return BigEndian(4, 0x80C80006) + BigEndian(4, kCameraSsrc) + BigEndian(4, seconds) +
         BigEndian(4, fraction) + BigEndian(4, timestamp) + BigEndian(8, 0);
}

inline std::string Interleaved(uint8_t channel, const std::string& packet) {
  return "$" + BigEndian(1, channel) + BigEndian(2, packet.size()) + packet;
}

// A copy of a frame that was delivered.
struct Frame {
  explicit Frame(const FrameInfo& frame)
      : data(AsText(frame.data)), userData(AsText(frame.userData)), info(frame) {}

  std::string data;
  std::string userData;
  FrameInfo info;  // its spans are no longer valid
};

// An H.264 stream with one frame for each letter, I or P, and three fragments to a frame. Its
// parameter sets are those of kVideoLines.
struct Clip {
  explicit Clip(const std::string& types, uint16_t sequence = 100, uint32_t timestamp = 0,
                size_t padding = 0) {
    for (const char type : types) {
      const std::string name = type + std::to_string(frames.size());
      const int nalType = type == 'I' ? 5 : 1;
      std::string frame =
          (type == 'I' ? kHeldSets : "") + BigEndian(4, 1) + BigEndian(1, 0x60 | nalType);
      for (const int position : {0x80, 0x00, 0x40}) {
        // The first bit makes it the first slice of its picture.
        const std::string data =
            "\x88" + name + std::to_string(position) + std::string(padding, '.');
        packets.push_back(Rtp(sequence++, timestamp, position == 0x40,
                              "\x7C" + BigEndian(1, position | nalType) + data));
        frame += data;
      }
      frames.emplace_back(name, frame);
      timestamp += kFrameTicks;
    }
  }

  // As in "I0 P1", with "?" for a frame that is not exactly one of the clip's.
  std::string Names(const std::vector<Frame>& delivered) const {
    std::string names;
    for (const Frame& frame : delivered) {
      const auto known = std::ranges::find(frames, frame.data, &Named::second);
      names += (names.empty() ? "" : " ") + (known == frames.end() ? "?" : known->first);
    }
    return names;
  }

  std::string OnChannel(uint8_t channel) const {
    std::string bytes;
    for (const std::string& packet : packets) bytes += Interleaved(channel, packet);
    return bytes;
  }

  using Named = std::pair<std::string, std::string>;
  std::vector<Named> frames;
  std::vector<std::string> packets;
};

}  // namespace movra::test
