#pragma once

#include <gmock/gmock.h>

#include "rtsp/port_pool.h"
#include "rtsp/rtsp_input.h"
#include "rtsp/udp.h"
#include "rtsp/wire.h"
#include "support/host_recorder.h"
#include "support/recording_device.h"
#include "support/test_instance.h"

namespace movra::test {

// An input that keeps its frames, and passes the video on to the host as well.
class KeepingInput : public RTSPInput {
 public:
  KeepingInput(BaseDevice& device, uint16_t serverPort) : RTSPInput(0, device) {
    port = serverPort;
  }

  void Open() override { Connect(&wanted); }

  // As the device does, but without reopening.
  int FillFdSets(FdSets& sets) override { return IsConnected() ? RTSPInput::FillFdSets(sets) : -1; }

  bool HandleReceivedData(MutableByteSpan data, pt::datetime now) override {
    ++reads;
    return RTSPInput::HandleReceivedData(data, now);
  }

  RTSPConnectionInfo wanted{.videoCodec = CodecAnyVideo,
                            .audioCodec = CodecAnyAudio,
                            .streamPath = "/live",
                            .deviceNumber = 1};
  bool acceptsSDP = true;
  int reads = 0;  // on the RTSP connection
  std::vector<Frame> videoFrames;
  std::vector<Frame> audioFrames;

 private:
  void OnVideoFrame(FrameInfo& frame) override {
    videoFrames.emplace_back(frame);
    OnFrame(frame, false);
  }
  void OnAudioFrame(FrameInfo& frame) override { audioFrames.emplace_back(frame); }
  bool OnSDP(const SDPSession&) override { return acceptsSDP; }
};

// A host and a device on 127.0.0.1 for a KeepingInput. No test may leave a port pair taken.
class InputFixture : public testing::Test {
 protected:
  static constexpr int kPoolPairs = 3;

  InputFixture() {
    // The pool reads its range once in a process.
    static const ReservedPorts range(2 * kPoolPairs);
    instance.rtpBasePort = range.first;
    instance.rtpPortPairCount = kPoolPairs;
    host.Install();
    device.address = "127.0.0.1";
  }

  ~InputFixture() override {
    input.reset();
    EXPECT_TRUE(GetRTPPortPool().IsEmpty());
  }

  TestInstance instance;
  HostRecorder host;
  RecordingDevice device{1};
  std::unique_ptr<KeepingInput> input;
};

}  // namespace movra::test
