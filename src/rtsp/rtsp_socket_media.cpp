#include <algorithm>
#include <bit>

#include "host/packets.h"
#include "net/sockets.h"
#include "rtsp/rtsp_socket.h"

namespace movra {
namespace {

// RFC 2326 10.12: '$', the channel number, and a 16-bit length.
constexpr uint8_t kInterleavedMark = '$';
constexpr size_t kInterleavedHeaderSize = 4;

}  // namespace

bool RTSPSocket::IsConnected() {
  if (NeedsRTSPConnection()) return IsOpen();
  for (const Track* track : Tracks()) {
    if (track->channel && !track->channel->IsOpen()) {
      HostLog(LogDebug, "%s %s channel was closed...closing RTSP socket", host.c_str(),
              track->name);
      Close();
    }
  }
  return IsOpen();
}

int RTSPSocket::FillFdSets(FdSets& sets) {
  if (NeedsRTSPConnection()) {
    const int highest = BaseSocket::FillFdSets(sets);
    if (IsOpen() && !unsentReports.empty()) sets.write.Add(fd.Get());
    return highest;
  }
  int highest = -1;
  for (const Track* track : Tracks()) {
    if (track->channel && track->channel->IsOpen()) {
      highest = std::max(highest, track->channel->FillFdSets(sets));
    }
  }
  return highest;
}

bool RTSPSocket::ServiceFdSets(const FdSets& sets) {
  if (NeedsRTSPConnection()) {
    const bool result = BaseSocket::ServiceFdSets(sets);
    if (IsOpen() && !unsentReports.empty() && sets.write.Contains(fd.Get())) SendReports();
    return result;
  }
  bool result = false;
  for (const Track* track : Tracks()) {
    if (track->channel) result |= track->channel->ServiceFdSets(sets, track->sink);
  }
  return result;
}

bool RTSPSocket::HandleInterleavedData(MutableByteSpan data, pt::datetime now) {
  if (!options.useTCP) HostLog(LogError, "%s expected TCP stream, but found UDP", host.c_str());

  MutableByteSpan rest = data;
  while (rest.size() > kInterleavedHeaderSize) {
    ByteReader header(rest);
    if (header.U8() != kInterleavedMark) {
      HostLog(LogWarning, "%s RTSP buffer encountered non-dollar character, restarting stream.",
              host.c_str());
      return false;
    }
    const uint8_t number = header.U8();
    const size_t size = InChannelOrder(header.U16());
    if (size > header.Remaining()) break;
    if (!RouteInterleaved(number, rest.subspan(kInterleavedHeaderSize, size), now)) return false;
    rest = rest.subspan(kInterleavedHeaderSize + size);
  }
  Consume(data.size() - rest.size());
  return QueueReports();
}

// A packet for a channel number that no track has is skipped.
bool RTSPSocket::RouteInterleaved(uint8_t number, MutableByteSpan packet, pt::datetime now) {
  for (const Track* track : Tracks()) {
    MediaChannel* channel = track->channel.get();
    if (!channel) continue;
    if (number == channel->rtp.port) return channel->PushData(packet, now, track->sink);
    if (number == channel->rtcp.port) return channel->PushRTCPData(packet, now);
  }
  return true;
}

// A report that waits holds back the next: a camera that does not read gets no pile of them.
bool RTSPSocket::QueueReports() {
  if (!unsentReports.empty()) return true;
  for (const Track* track : Tracks()) {
    MediaChannel* channel = track->channel.get();
    if (!channel || !channel->IsReportDue(lastTraffic)) continue;
    constexpr size_t kReportRoom = 1024;  // a receiver report with the host's name comes to 150
    uint8_t report[kReportRoom];
    size_t length = 0;
    if (!BuildInterleavedRTCP(*channel, report, length)) return false;
    unsentReports.insert(unsentReports.end(), report, report + length);
  }
  return true;
}

bool RTSPSocket::BuildInterleavedRTCP(MediaChannel& channel, MutableByteSpan out, size_t& length) {
  length = 0;
  size_t size = 0;
  if (!channel.BuildRTCPData(out.subspan(kInterleavedHeaderSize), size)) return false;
  if (size == 0) {
    HostLog(LogError, "RTCP packet length equals 0");
    return false;
  }
  ByteWriter(out).U8(kInterleavedMark).U8(channel.rtcp.port).U16(InChannelOrder(size));
  length = kInterleavedHeaderSize + size;
  return true;
}

// What a send leaves goes next: a report cut short would put the camera's reading out of step.
void RTSPSocket::SendReports() {
  const ssize_t sent = SendRaw(unsentReports);
  if (sent >= 0) {
    unsentReports.erase(unsentReports.begin(), unsentReports.begin() + sent);
    return;
  }
  const int error = GetLastSocketError();
  HostLog(LogError, "%s %s %d", host.c_str(), logTexts.sendError, error);
  if (error != EAGAIN) Close();
}

// Converts between a length and its big-endian field, in either direction.
uint16_t RTSPSocket::InChannelOrder(uint16_t length) const {
  return options.channelOrder == ChannelOrder::BigEndian ? length : std::rotl(length, 8);
}

}  // namespace movra
