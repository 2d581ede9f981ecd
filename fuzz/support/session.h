#pragma once

#include "fuzz/support/run.h"
#include "rtsp/rtsp_socket.h"

namespace movra::fuzz {

// An RTSP client with any options, where the camera driver asks only for interleaved H.264.
class Session : public RTSPSocket {
 public:
  explicit Session(const RTSPConnectionInfo& options)
      : RTSPSocket(kPlaceholderHost, 554, "user", "password"), options(options) {}

  // Reconnects at once after a close.
  int FillFdSets(FdSets& sets) override {
    if (!IsConnected()) Connect(&options);
    return RTSPSocket::FillFdSets(sets);
  }

 private:
  void OnVideoFrame(FrameInfo& frame) override {
    ReadAll(frame.data.data(), frame.data.size());
    ReadAll(frame.userData.data(), frame.userData.size());
  }
  void OnAudioFrame(FrameInfo& frame) override { OnVideoFrame(frame); }

  const RTSPConnectionInfo options;
};

}  // namespace movra::fuzz
