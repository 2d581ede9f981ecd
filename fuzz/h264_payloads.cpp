// RTP payloads straight into the H.264 depacketizer, with a small frame buffer. Through a session,
// as in rtp_stream, the buffer is the camera's 4 MiB, which hides a write past a short frame; here
// every frame soon reaches the end of its buffer.
//
// The first byte sizes the buffer, the second gives the length of a sprop-parameter-sets value that
// follows. Then each packet is a control byte and a length byte: bit 0 of the control is the M bit,
// bit 1 takes the frame as the RTP socket does after its last packet, bit 6 counts the length in
// eights.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/h264_depacketizer.h"
#include "media/rtp_packet.h"
#include "platform/bytes.h"

using namespace movra;

namespace {

constexpr size_t kSmallestBuffer = 64;
constexpr size_t kBufferStep = 16;
constexpr size_t kMaxSpropLength = 64;
constexpr uint8_t kMarker = 0x01;
constexpr uint8_t kTakeFrame = 0x02;
constexpr uint8_t kLengthInEights = 0x40;

// Written, so that the reads of the frames are made.
volatile uint8_t frameSum;

// What is left, or `count` bytes if there are that many.
ByteSpan TakeUpTo(ByteReader& input, size_t count) {
  return input.Take(std::min(count, input.Remaining()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input({data, size});
  if (input.Remaining() < 2) return 0;
  H264Depacketizer h264(kSmallestBuffer + input.U8() * kBufferStep);
  const ByteSpan sprop = TakeUpTo(input, input.U8() % kMaxSpropLength);
  h264.ParseSpropParameterSets({reinterpret_cast<const char*>(sprop.data()), sprop.size()});

  RTPPacket packet;
  std::vector<uint8_t> payload;
  uint8_t sum = 0;
  while (input.Remaining() >= 2) {
    const uint8_t control = input.U8();
    const size_t length = input.U8() * ((control & kLengthInEights) ? 8 : 1);
    const ByteSpan bytes = TakeUpTo(input, length);
    // A copy of its own, so that a read past the payload is caught.
    payload.assign(bytes.begin(), bytes.end());
    packet.Clear();
    packet.payload = payload;
    packet.marker = (control & kMarker) != 0;
    static_cast<void>(h264.StartsFrame(packet));
    h264.AddPacket(packet);
    // Every byte of the frame is read, so that a frame that reaches past its buffer is caught.
    for (const uint8_t byte : h264.Frame()) sum += byte;
    if ((control & kTakeFrame) || h264.damaged) h264.Reset();
  }
  frameSum = sum;
  return 0;
}
