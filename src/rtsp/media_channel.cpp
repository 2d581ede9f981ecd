/*
 * Runs the RTP and RTCP sockets of one stream as a pair, with RTCP on the port after RTP's. They
 * open and close together, and share the select pass while RTCP is enabled.
 */
#include "rtsp/media_channel.h"

#include <algorithm>

namespace movra {

MediaChannel::MediaChannel(const std::string& host, uint16_t port, CodecId codec,
                           size_t maxFrameSize, bool useRTCP, bool tcp)
    : codec(codec), rtp(host, port, tcp, codec, maxFrameSize), rtcp(host, port + 1, tcp) {
  rtcp.SetEnabled(useRTCP);
  // Points into this same object, so it holds only while the channel stays at its address.
  if (useRTCP) rtp.rtcp = &rtcp;
}

void MediaChannel::Open() {
  constexpr size_t kRTCPBufferSize = 1024;
  // The server may answer with UDP although interleaving was asked for.
  rtp.tcp = rtcp.tcp = false;
  rtcp.AllocateBuffer(kRTCPBufferSize);
  rtp.Open();
  rtcp.Open();
}

void MediaChannel::Close() {
  rtp.Close();
  rtcp.Close();
}

int MediaChannel::FillFdSets(FdSets& sets) {
  const int highest = rtp.IsOpen() ? rtp.FillFdSets(sets) : -1;
  return rtcp.IsEnabled() && rtcp.IsOpen() ? std::max(highest, rtcp.FillFdSets(sets)) : highest;
}

bool MediaChannel::ServiceFdSets(const FdSets& sets, const FrameSink& sink) {
  bool result = rtp.ServiceFdSets(sets, sink);
  if (!rtcp.IsEnabled()) return result;
  // Comes after RTP's turn, so that if RTP closed itself there, RTCP closes in the same pass. If
  // RTCP closes in its own turn below, the next pass closes RTP.
  if (rtp.IsOpen() != rtcp.IsOpen()) Close();
  if (rtcp.IsOpen()) result |= rtcp.ServiceFdSets(sets);
  return result;
}

void MediaChannel::SetupFromSDP(const SDPSession& sdp) {
  rtp.SetupFromSDP(sdp);
  rtp.clockRate = rtcp.clockRate = sdp.GetClockRate(codec);
}

}  // namespace movra
