#pragma once

#include "rtsp/rtp_socket.h"

namespace movra {

// One track of a session: its RTP socket and the RTCP socket beside it. It never reopens either by
// itself, and closes as a whole when one of them fails.
class MediaChannel {
 public:
  // `port` is the local RTP port or the interleaved channel number; RTCP takes the next.
  MediaChannel(const std::string& host, uint16_t port, CodecId codec, size_t maxFrameSize,
               bool useRTCP, bool tcp);

  bool IsOpen() const { return rtp.IsOpen() && (!rtcp.IsEnabled() || rtcp.IsOpen()); }
  void Open();
  void Close();
  int FillFdSets(FdSets& sets);
  bool ServiceFdSets(const FdSets& sets, const FrameSink& sink);

  void SetupFromSDP(const SDPSession& sdp);
  uint32_t GetSSRC() const { return rtp.ssrc; }
  void SetSSRC(uint32_t ssrc) { rtp.ssrc = rtcp.remoteSsrc = ssrc; }
  bool IsFrameTimedOut(int& seconds) const { return rtp.IsFrameTimedOut(seconds); }
  void ReleaseFrame() { rtp.ReleaseFrame(); }

  // For an interleaved session.
  bool PushData(MutableByteSpan data, pt::datetime now, const FrameSink& sink) {
    return rtp.PushData(data, now, sink);
  }
  bool PushRTCPData(MutableByteSpan data, pt::datetime now) {
    return rtcp.HandleReceivedData(data, now);
  }
  bool IsReportDue(time_t now) const { return rtcp.IsReportDue(now); }
  bool BuildRTCPData(MutableByteSpan out, size_t& length) {
    return rtcp.BuildSendData(out, length);
  }

  const CodecId codec;
  RTPSocket rtp;
  RTCPSocket rtcp;
};

}  // namespace movra
