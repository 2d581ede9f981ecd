#include "rtsp/rtp_socket.h"

#include "host/packets.h"
#include "platform/clock.h"
#include "platform/saturate.h"

namespace movra {
namespace {

constexpr size_t kDatagramBufferSize = 64 * 1024;

// Far more than any camera sends in one pass, and little enough not to hold up the others.
constexpr int kMaxDatagramsPerPass = 512;

// A key frame comes in one burst while the loop sleeps, and must fit. The system may grant less.
constexpr int kSystemBufferSize = 1024 * 1024;

}  // namespace

RTPSocket::RTPSocket(std::string host, uint16_t port, bool tcp, CodecId codec, size_t maxFrameSize)
    : BaseSocket(std::move(host), port, tcp, true, {}, {}),
      codec(codec),
      maxFrameSize(maxFrameSize),
      depacketizer(CreateDepacketizer(codec, maxFrameSize)) {}

void RTPSocket::Reset() {
  stream = {};
  packets.ClearPackets();
  ssrc = 0;
  BaseSocket::Reset();
}

void RTPSocket::Open() {
  Reset();
  AllocateBuffer(kDatagramBufferSize);
  BaseSocket::Open();
  writePhase = false;
  if (!IsOpen()) return;
  setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &kSystemBufferSize, sizeof kSystemBufferSize);
  HostLog(LogDebug, "%s RTP socket open", host.c_str());
}

void RTPSocket::OnClosing() {
  if (rtcp) std::exchange(rtcp, nullptr)->Close();
  HostLog(LogDebug, "%s RTP socket closed", host.c_str());
}

bool RTPSocket::BuildSendData(MutableByteSpan, size_t& length) {
  length = 0;
  return false;
}

void RTPSocket::SetupFromSDP(const SDPSession& sdp) {
  if (depacketizer) depacketizer->SetupFromSDP(sdp);
  if (const SDPFormat* format = sdp.FindFormatByCodec(codec)) payloadType = format->payloadType;
  if (IsVideoCodec(codec)) {
    const SDPFormat* metadata = sdp.FindFormatByCodec(CodecMetadata);
    dataPayloadType = metadata ? metadata->payloadType : -1;
  }
}

bool RTPSocket::ServiceFdSets(const FdSets& sets, const FrameSink& sink) {
  const bool received = BaseSocket::ServiceFdSets(sets);
  DeliverFrames(sink);
  for (int count = 1; received && count < kMaxDatagramsPerPass && HandleRead(); ++count) {
    DeliverFrames(sink);
  }
  ShareIdleBuffer();
  if (IsOpen()) sinceWholeFrame.Listen();
  if (int seconds = 0; IsOpen() && IsFrameTimedOut(seconds)) {
    HostLog(LogWarning, "%s Frame receive timeout (%d secs).", host.c_str(), seconds);
    Close();
  }
  return received;
}

bool RTPSocket::PushData(MutableByteSpan data, pt::datetime now, const FrameSink& sink) {
  const bool parsed = HandleReceivedData(data, now);
  DeliverFrames(sink);
  return parsed;
}

bool RTPSocket::HandleReceivedData(MutableByteSpan data, pt::datetime now) {
  ResetTransfer();
  if (packets.IsFull(data.size())) {
    HostLog(LogDebug, "%s Throwing away a frame because packet list filled up", host.c_str());
    while (packets.IsFull(data.size())) packets.DropFirstFrame();
    AwaitKeyFrame();
  }
  PacketList::Packet packet = PacketList::NewPacket();
  if (!packet->Parse(data, true)) {
    HostLog(LogWarning, "%s Could not parse RTP packet.", host.c_str());
    return false;
  }
  const auto number = stream.sequence.ExtendSequence(packet->sequence);
  if (!number) return true;
  packet->extendedSequence = *number;
  packet->arrivalTime = now;
  Stamp(*packet);

  // A packet older than the last frame taken has no frame left to join.
  if (*number < stream.nextSequence) return true;
  // A repeat is refused, and its marker bit ends nothing: it must neither send GetFrame through
  // the whole list again nor end a frame early whose own marker is still on its way.
  const bool marker = packet->marker;
  if (packets.Insert(std::move(packet))) stream.lastMarker = marker;
  return true;
}

void RTPSocket::Stamp(RTPPacket& packet) {
  if (rtcp) {
    if (const auto report = rtcp->TakeReference()) {
      stream.wallClock.SetReference(report->wallTime, report->rtpTimestamp);
    }
    if (stream.wallClock.HasReference()) {
      packet.wallTime = stream.wallClock.Map(packet.timestamp, clockRate, packet.arrivalTime);
    }
    rtcp->UpdateReceptionStats(packet);
  } else {
    packet.wallTime = packet.arrivalTime;
  }
  packet.interarrival = static_cast<uint32_t>(
      packet.arrivalTime - std::exchange(stream.lastArrival, packet.arrivalTime));
  packet.previousInterarrival = std::exchange(stream.lastInterarrival, packet.interarrival);
  packet.interarrivalDelta = packet.interarrival - packet.previousInterarrival;
}

bool RTPSocket::IsFrameTimedOut(int& seconds) const {
  seconds = SaturateToInt(sinceWholeFrame.Seconds());
  return seconds >= kFrameTimeoutSeconds;
}

void RTPSocket::NoteWithheldFrame() {
  sinceWholeFrame.Break();
  if (onFrameWithheld) onFrameWithheld();
}

void RTPSocket::DumpPackets() const {
  for (const auto& packet : packets) {
    HostLog(LogDebug, "%s %s", host.c_str(), packet->ToString().c_str());
  }
}

}  // namespace movra
