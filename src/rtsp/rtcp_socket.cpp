#include "rtsp/rtcp_socket.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "host/packets.h"
#include "media/rtcp_packet.h"
#include "platform/clock.h"

namespace movra {
namespace {

constexpr time_t kReportIntervalSeconds = 2;
constexpr int64_t kMaxCumulativeLost = 0x7FFFFF;

// rand() belongs to the host.
uint32_t RandomSsrc() {
  static std::mt19937 generator(std::random_device{}());
  return generator();
}

pt::datetime NtpToDateTime(uint32_t seconds, uint32_t fraction) {
  const auto milliseconds = static_cast<int>(1000 * static_cast<float>(fraction) * 0x1p-32F);
  return pt::encodedate(1900, 1, 1) + pt::encodetime(0, 0, seconds, milliseconds);
}

// Modulo 2^32, like a timestamp.
uint32_t ToTicks(pt::datetime time, int clockRate) {
  const uint64_t rate = std::max(clockRate, 0);
  const auto milliseconds = static_cast<uint64_t>(time);
  return static_cast<uint32_t>(milliseconds / 1000 * rate + milliseconds % 1000 * rate / 1000);
}

// In units of 1/65536 s.
uint32_t DelaySince(pt::datetime time) {
  const float units = static_cast<float>(pt::now() - time) * 65536 / 1000;
  return static_cast<uint32_t>(std::clamp<double>(units, 0, UINT32_MAX));
}

}  // namespace

RTCPSocket::RTCPSocket(std::string host, uint16_t port, bool tcp)
    : BaseSocket(std::move(host), port, tcp, true, {}, {}), ownSsrc(RandomSsrc()) {
  char name[100] = "";
  if (gethostname(name, sizeof name - 1) == 0) cname = name;
}

// The report waits for the next pass, so that a sender report that is there is read first.
bool RTCPSocket::ServiceFdSets(const FdSets& sets) {
  const bool result = BaseSocket::ServiceFdSets(sets);
  if (!tcp && IsOpen() && fill == 0 && IsReportDue(UnixTime())) writePhase = true;
  return result;
}

void RTCPSocket::Reset() {
  statistics = {};
  reference.reset();
  remoteSsrc = 0;
  ownSsrc = RandomSsrc();
  BaseSocket::Reset();
}

void RTCPSocket::Open() {
  Reset();
  BaseSocket::Open();
  writePhase = false;
  if (IsOpen()) HostLog(LogDebug, "%s RTCP socket open", host.c_str());
}

void RTCPSocket::OnClosing() {
  HostLog(LogDebug, "%s RTCP socket closed", host.c_str());
  if (!statistics.srArrival) return;
  ResetTransfer();
  if (BuildBye(WholeBuffer(), bytesToSend) && SendUnsent()) {
    HostLog(LogDebug, "%s Sent RTCP BYE packet", host.c_str());
  }
}

bool RTCPSocket::BuildSendData(MutableByteSpan out, size_t& length) {
  if (!BuildReport(out, length)) return false;
  statistics.lastReportTime = UnixTime();
  return true;
}

bool RTCPSocket::HandleReceivedData(MutableByteSpan data, pt::datetime now) {
  reference.reset();
  RTCPPacket packet(data);
  do {
    if (!packet.ParseNext()) {
      HostLog(LogError, "%s could not parse RTCP packet", host.c_str());
      return false;
    }
    if (packet.packetType == RTCPSenderReport) {
      statistics.srArrival = now;
      statistics.lastSR = packet.ntpSeconds << 16 | packet.ntpFraction >> 16;
      remoteSsrc = packet.ssrc;
      reference = {NtpToDateTime(packet.ntpSeconds, packet.ntpFraction), packet.rtpTimestamp};
    }
  } while (packet.Advance());
  ResetTransfer();
  return true;
}

void RTCPSocket::UpdateReceptionStats(const RTPPacket& packet) {
  Statistics& s = statistics;
  s.highestSequence = std::max(s.highestSequence, packet.extendedSequence);
  s.baseSequence = std::min(s.baseSequence, packet.extendedSequence);

  const uint32_t transit = ToTicks(packet.arrivalTime, clockRate) - packet.timestamp;
  if (++s.received == 1) {
    remoteSsrc = packet.ssrc;
  } else {
    const int64_t difference = static_cast<int32_t>(transit - s.lastTransit);
    s.jitterScaled += static_cast<uint32_t>(std::abs(difference)) - ((s.jitterScaled + 8) >> 4);
  }
  s.lastTransit = transit;
}

bool RTCPSocket::IsReportDue(time_t now) const {
  return IsEnabled() && statistics.received > 0 &&
         std::abs(now - statistics.lastReportTime) >= kReportIntervalSeconds;
}

bool RTCPSocket::BuildReport(MutableByteSpan out, size_t& length) {
  Statistics& s = statistics;
  const auto expected =
      static_cast<int64_t>(s.received == 0 ? 0 : s.highestSequence + 1 - s.baseSequence);
  const int64_t expectedInterval = expected - std::exchange(s.expectedPrior, expected);
  const int64_t lostInterval =
      expectedInterval -
      static_cast<int64_t>(s.received - std::exchange(s.receivedPrior, s.received));

  RTCPPacket packet(out);
  packet.ssrc = remoteSsrc;
  packet.senderSsrc = ownSsrc;
  if (lostInterval > 0) {
    packet.fractionLost = std::min<int64_t>(lostInterval * 256 / expectedInterval, 255);
  }
  packet.cumulativeLost = static_cast<int32_t>(std::clamp(
      expected - static_cast<int64_t>(s.received), -kMaxCumulativeLost - 1, kMaxCumulativeLost));
  packet.extendedHighestSequence = static_cast<uint32_t>(s.highestSequence);
  packet.jitter = s.jitterScaled >> 4;
  packet.lastSR = s.lastSR;
  packet.delaySinceLastSR = s.srArrival ? DelaySince(*s.srArrival) : 0;
  packet.cname = cname;
  if (!packet.EncodeReceiverReport()) {
    HostLog(LogError, "%s could not encode RR packet", host.c_str());
    return false;
  }
  if (!packet.EncodeSDES()) {
    HostLog(LogError, "%s could not encode SDES packet", host.c_str());
    return false;
  }
  length = packet.offset;
  return true;
}

bool RTCPSocket::BuildBye(MutableByteSpan out, size_t& length) const {
  RTCPPacket packet(out);
  packet.ssrc = ownSsrc;
  if (!packet.EncodeBye()) {
    HostLog(LogError, "%s could not encode BYE packet", host.c_str());
    return false;
  }
  length = packet.offset;
  return true;
}

}  // namespace movra
