#include <cinttypes>

#include "host/packets.h"
#include "platform/clock.h"
#include "rtsp/rtp_socket.h"

namespace movra {

void RTPSocket::DeliverFrames(const FrameSink& sink) {
  for (FrameInfo frame = GetFrame(); frame.HasData(); frame = GetFrame()) {
    sink(frame);
    ReleaseFrame();
  }
}

void RTPSocket::ReleaseFrame() {
  if (depacketizer) depacketizer->Reset();
  sinceWholeFrame.Break();
}

FrameInfo RTPSocket::GetFrame() {
  FrameInfo frame;
  if (IsAudioCodec(codec)) {
    while (!frame.HasData() && !packets.IsEmpty()) frame = TakeAudioFrame();
    return frame;
  }
  // Waiting for a marker gives packets that were overtaken the time to arrive.
  while (IsVideoCodec(codec) && stream.lastMarker && !frame.HasData()) {
    const auto extent = FindFrame();
    if (!extent) {
      stream.lastMarker = false;
    } else if (extent->holes > 0) {
      DropFrameWithGap(extent->holes);
    } else {
      frame = TakeVideoFrame(extent->count);
    }
  }
  return frame;
}

// A frame ends at a marker, or before a packet with another timestamp. A gap just before such a
// packet counts against this frame, whose marker may lie in it.
std::optional<RTPSocket::FrameExtent> RTPSocket::FindFrame() const {
  if (packets.IsEmpty()) return std::nullopt;
  const uint32_t timestamp = packets.First().timestamp;
  uint64_t expected = stream.contiguous ? stream.nextSequence : packets.First().extendedSequence;
  FrameExtent extent;
  for (const auto& packet : packets) {
    extent.holes += packet->extendedSequence - expected;
    if (packet->timestamp != timestamp) return extent;
    ++extent.count;
    if (packet->marker) return extent;
    expected = packet->extendedSequence + 1;
  }
  return std::nullopt;
}

void RTPSocket::DropFrameWithGap(uint64_t holes) {
  const uint64_t first = stream.contiguous ? stream.nextSequence : packets.First().extendedSequence;
  HostLog(LogDebug,
          "%s:%d dropping frame due to sequence gap; LastFetchedSequence = %" PRId64
          "; HoleCount = %" PRIu64,
          host.c_str(), LoggedPort(), static_cast<int64_t>(first) - 1, holes);
  stream.nextSequence = packets.DropFirstFrame() + 1;
  stream.contiguous = false;
  AwaitKeyFrame();
}

FrameInfo RTPSocket::TakeVideoFrame(size_t count) {
  bool usable = depacketizer != nullptr;
  pt::datetime captureTime = pt::invdatetime;
  const uint32_t timestamp = packets.First().timestamp;
  for (; count > 0; --count, RemoveFirstPacket()) {
    const RTPPacket& packet = packets.First();
    if (!usable) continue;
    if (packet.payloadType == payloadType) {
      usable = stream.atFrameStart || depacketizer->StartsFrame(packet);
      stream.atFrameStart = true;
      depacketizer->AddPacket(packet);
      usable &= depacketizer->frameLength <= maxFrameSize;
      captureTime = packet.wallTime;
    } else if (packet.payloadType == dataPayloadType) {
      depacketizer->SetUserData(packet.payload);
    }
  }
  // Such a camera's frames keep the stream open, but none can ever be handed on. The first key
  // frame alone proves nothing: the stream may have been joined behind its sets, or the camera puts
  // them behind the slices, and the next key frame then finds them held.
  if (usable && depacketizer->parametersMissing && stream.keyFramesWithoutSets < 2 &&
      ++stream.keyFramesWithoutSets == 2) {
    HostLog(LogWarning,
            "%s:%d dropping key frames: no parameter sets have come in the SDP or the stream",
            host.c_str(), LoggedPort());
  }
  if (!usable || depacketizer->damaged) {
    AwaitKeyFrame();
    return {};
  }
  // What is not complete, such as parameter sets or metadata, belongs to the next frame.
  if (!depacketizer->complete) return {};

  FrameInfo frame = FinishFrame(captureTime);
  // A key frame cut from the middle of its picture, behind a frame that was withheld, lacks the
  // slices in front of it, and so would the frames that refer to it.
  if (frame.frameType == FrameI && depacketizer->beginsPicture) stream.keyFrameSeen = true;
  if (!stream.keyFrameSeen) {
    if (frame.HasData()) NoteWithheldFrame();  // else it lacks a capture time
    depacketizer->Reset();
    return {};
  }
  frame.rtpTimestamp = timestamp;
  return frame;
}

FrameInfo RTPSocket::TakeAudioFrame() {
  const pt::datetime captureTime = packets.First().wallTime;
  const bool complete = depacketizer->AddPacket(packets.First());
  RemoveFirstPacket();
  return complete ? FinishFrame(captureTime) : FrameInfo();
}

// A packet has no capture time until the first sender report, and its frame is withheld.
FrameInfo RTPSocket::FinishFrame(pt::datetime captureTime) {
  if (!pt::isvalid(captureTime)) {
    depacketizer->Reset();
    return {};
  }
  return {.data = depacketizer->Frame(),
          .frameType = depacketizer->frameType,
          .userData = depacketizer->UserData(),
          .codec = codec,
          .captureTime = captureTime,
          .width = depacketizer->width,
          .height = depacketizer->height};
}

void RTPSocket::RemoveFirstPacket() {
  stream.nextSequence = packets.First().extendedSequence + 1;
  stream.contiguous = true;
  packets.RemoveFirst();
}

void RTPSocket::AwaitKeyFrame() {
  if (depacketizer) depacketizer->Reset();
  stream.atFrameStart = false;
  stream.keyFrameSeen = false;
}

}  // namespace movra
