#include <algorithm>
#include <bit>

#include "host/packets.h"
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
  if (NeedsRTSPConnection()) return BaseSocket::FillFdSets(sets);
  int highest = -1;
  for (const Track* track : Tracks()) {
    if (track->channel && track->channel->IsOpen()) {
      highest = std::max(highest, track->channel->FillFdSets(sets));
    }
  }
  return highest;
}

bool RTSPSocket::ServiceFdSets(const FdSets& sets) {
  if (NeedsRTSPConnection()) return BaseSocket::ServiceFdSets(sets);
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

  // A report is built in the same buffer, so it has to wait until that is empty.
  if (!rest.empty()) return true;
  for (Track* track : Tracks()) {
    track->reportPending = track->channel && track->channel->IsReportDue(lastTraffic);
    writePhase |= track->reportPending;
  }
  return true;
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

// One report to a write. A second one that is due follows after the next read.
bool RTSPSocket::BuildInterleavedRTCP(MutableByteSpan out, size_t& length) {
  length = 0;
  for (Track* track : Tracks()) {
    if (!std::exchange(track->reportPending, false)) continue;
    size_t size = 0;
    if (!track->channel->BuildRTCPData(out.subspan(kInterleavedHeaderSize), size)) return false;
    if (size == 0) break;
    ByteWriter(out).U8(kInterleavedMark).U8(track->channel->rtcp.port).U16(InChannelOrder(size));
    length = kInterleavedHeaderSize + size;
    return true;
  }
  HostLog(LogError, "RTCP packet length equals 0");
  return false;
}

// Converts between a length and its big-endian field, in either direction.
uint16_t RTSPSocket::InChannelOrder(uint16_t length) const {
  return options.channelOrder == ChannelOrder::BigEndian ? length : std::rotl(length, 8);
}

}  // namespace movra
