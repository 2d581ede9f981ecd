/*
 * Tests which time, flags and audio an H.264 input passes on to the recorder. The fixture's tests
 * hand frames straight to the callbacks through FedInput, while the last test plays an RTSP camera
 * on a scripted server and sends RTP packets. A frame arrives with the time of the RTP layer,
 * which the input keeps or replaces with the camera's time or one based on its own clock.
 */
#include "camera/rig.h"
#include "support/scripted_server.h"

namespace movra::test {
namespace {

using testing::ElementsAre;

// Seven seconds off the test clock, so that a result shows which of the two it came from.
constexpr int64_t kRtpLayerTime = kNow - 7000;

// Takes the place of the RTSP session.
class FedInput : public MovraInput {
 public:
  using MovraInput::MovraInput;
  using MovraInput::OnAudioFrame;
  using MovraInput::OnClosing;
  using MovraInput::OnVideoFrame;
};

// With motion and alarm input 1.
std::string CameraData(size_t timeOffset = 22, int month = 1) {
  return Block(30,
               {{0, {0x71, 0x01}}, {7, {0x30}}, {timeOffset, {5, 4, 3, 2, month, 125, 1, 0xF4}}});
}

class H264Input : public testing::Test {
 protected:
  H264Input() {
    recorder.Install();
    device.Name = "KTB-RQ1130";
    input.framerate = 30;
  }

  standin::Packet Feed(FrameType type, const std::string& userData, uint32_t rtpTimestamp = 0) {
    FrameInfo frame{.data = bytes,
                    .frameType = type,
                    .userData = AsBytes(userData),
                    .codec = CodecH264,
                    .captureTime = pt::kUnixEpoch + kRtpLayerTime,
                    .rtpTimestamp = rtpTimestamp};
    input.OnVideoFrame(frame);
    // The recorder keeps all frames, so fed picks out the newest. This relies on one recorded
    // frame per call; at() throws if the frame was not passed on.
    return recorder.VideoFrames().at(fed++);
  }

  // Milliseconds after the clock's start.
  int64_t Retimed(FrameType type, uint32_t rtpTimestamp) {
    return UnixMilliseconds(Feed(type, CameraData(), rtpTimestamp)) - kNow;
  }

  TestClock clock;
  HostRecorder recorder;
  OfflineDevice device;
  FedInput input{0, device};
  uint8_t bytes[2] = {0xAA, 0x2A};
  size_t fed = 0;
};

TEST_F(H264Input, FrameTakesTheCamerasTimeOnlyIfThatIsARealDate) {
  // An impossible month, 0 or 13, costs only the time, and motion is still reported. With 29 of
  // the 30 bytes the data is refused as a whole, so both are lost.
  const struct {
    std::string model, userData;
    int64_t time;
    bool motion;
  } cases[] = {
      {"KTB-RQ1150", CameraData(), kCameraSecond + 500, true},
      {"KTB-RQ1500", CameraData(16), kCameraSecond + 500, true},
      {"KTB-RQ1150", CameraData(22, 0), kRtpLayerTime, true},
      {"KTB-RQ1500", CameraData(16, 13), kRtpLayerTime, true},
      {"KTB-RQ1150", CameraData().substr(0, 29), kRtpLayerTime, false},
      {"KTB-RQ1130", "", kRtpLayerTime, false},
  };
  for (const auto& [model, userData, time, motion] : cases) {
    SCOPED_TRACE(fed);
    device.Name = model;
    const standin::Packet frame = Feed(FrameI, userData);
    EXPECT_EQ(UnixMilliseconds(frame), time);
    EXPECT_EQ(frame.flags, motion ? standin::kFlagMotion : 0);
  }
}

TEST_F(H264Input, AlarmInputsFollowTheCameraDataAndRestWithoutIt) {
  device.SetTriggerInputCount(2);
  const auto statesAfter = [&](const std::string& userData) {
    Feed(FrameI, userData);
    return std::pair(device.GetTriggerInput(0)->state, device.GetTriggerInput(1)->state);
  };
  // Empty data leaves the inputs as they were, while data that is present but not recognised puts
  // them to rest.
  EXPECT_EQ(statesAfter(CameraData()), std::pair(1, 0));
  EXPECT_EQ(statesAfter(""), std::pair(1, 0));
  EXPECT_EQ(statesAfter("foreign"), std::pair(0, 0));
}

TEST_F(H264Input, Family2IsTimedFromOurClockAtEachKeyFrame) {
  // RTP ticks run at 90 kHz, so 3000 of them are 33 ms. P frames are timed from the last key frame
  // and ignore the 500 ms that the clock has moved; the next key frame takes them up. The first
  // timestamp is 4096 ticks before the wrap, so adding 6000 lands on 1904.
  EXPECT_EQ(Retimed(FrameI, 0xFFFFF000), 0);
  clock.Advance(500ms);
  EXPECT_EQ(Retimed(FrameP, 0xFFFFF000 + 3000), 33);
  EXPECT_EQ(Retimed(FrameP, 0xFFFFF000 + 6000), 66);  // across the wrap
  EXPECT_EQ(Retimed(FrameI, 90'000), 500);
  EXPECT_EQ(Retimed(FrameP, 93'000), 533);
}

TEST_F(H264Input, Family2ThatRanAheadOfOurClockDoesNotStepBack) {
  for (const int framerate : {30, 0}) {
    SCOPED_TRACE(framerate);
    input.framerate = framerate;
    clock.Advance(1h);
    const int64_t start = Retimed(FrameI, 0);
    EXPECT_EQ(Retimed(FrameP, 9000) - start, 100);
    // The clock has not moved since the start, so a base taken from it would put this frame 100 ms
    // before the last one. It goes 16 ms after that one instead.
    EXPECT_EQ(Retimed(FrameI, 0) - start, 116);
    // 29 steps of 4 ms use up the 116.
    for (int frame = 1; frame <= 31; ++frame) {
      // 900 ticks are 10 ms: frame 1 is expected at 122, frame 29 at 402, and frame 30, with the 4
      // no longer taken off, at 416.
      EXPECT_EQ(Retimed(FrameP, frame * 900) - start, 116 + frame * 10 - (frame <= 29 ? 4 : 0));
    }
  }
}

TEST_F(H264Input, Family2KeepsTheRtpTimeUntilAKeyFrameHasGivenABase) {
  // The base of one session is no good for the next.
  for (int session = 0; session < 2; ++session) {
    // A key frame without camera data gives no base, so the P frame after it keeps the RTP time.
    // The second round gets the same result only if OnClosing() has dropped the base.
    Feed(FrameI, "");
    EXPECT_EQ(UnixMilliseconds(Feed(FrameP, CameraData(), 3000)), kRtpLayerTime);
    EXPECT_EQ(Retimed(FrameI, 90'000), 0);
    input.OnClosing();
  }
}

TEST_F(H264Input, OnlyALawAudioIsPassedOn) {
  device.SetAudioCount(1);
  for (const CodecId codec : {CodecG711U, CodecAAC, CodecG711A}) {
    FrameInfo frame{.data = bytes, .codec = codec, .captureTime = pt::now()};
    input.OnAudioFrame(frame);
  }
  // The two loudest samples.
  EXPECT_THAT(recorder.AudioFrames(),
              ElementsAre(testing::Field(&standin::Packet::data, std::string("\x80\0", 2))));
}

// A camera that grants the session, and then sends only packets of a type that its SDP does not
// name, once held its connection for as long as it sent. The SDP holds the parameter sets and a
// sender report comes, so that a packet of the named type makes a frame.
TEST(H264Stream, StreamThatDeliversNoFrameInFifteenSecondsFromTheOpenIsClosed) {
  // A whole IDR picture in one packet a second.
  const auto packet = [&](int second, uint8_t payloadType) {
    const char number = static_cast<char>(second);
    // The marker bit, 0x80 beside the payload type, says that the picture ends with this packet.
    // 0x65 starts an IDR slice.
    const std::string rtp = std::string{'\x80', static_cast<char>(0x80 | payloadType), 0, number} +
                            Word(second) + "SSRC" + "\x65\x88" + "picture";
    return Interleaved(0, rtp);
  };

  const struct {
    const char* name;
    uint8_t payloadType;
    bool delivers;
  } cases[] = {
      {"the type that the SDP names", 96, true},
      {"a type that the SDP does not name", 97, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    HostRecorder recorder;
    recorder.Install();
    ScriptedServer server;
    OfflineDevice device("KTB-RQ1130");
    MovraInput& input = device.Input();
    input.standard = CodecH264;
    input.port = server.port();
    input.Open();
    ASSERT_TRUE(PlayAsH264Camera(input, server));

    server.Send(FirstSenderReport());
    for (int second = 1; second <= 15; ++second) {
      // Fourteen seconds without a frame are still allowed, and the pass after the fifteenth
      // closes the connection. The first case sends the same packets under the named type, which
      // shows that nothing else about them stops a frame.
      ASSERT_TRUE(input.IsConnected()) << second;
      clock.Advance(1s);
      server.Send(packet(second, c.payloadType));
      PumpOnce(input);
      if (c.delivers) {
        ASSERT_TRUE(PumpUntil(input, [&] {
          return recorder.Count(standin::kPacketVideo) == static_cast<size_t>(second);
        }));
      }
    }
    if (c.delivers) {
      EXPECT_TRUE(input.IsConnected());
      EXPECT_FALSE(recorder.Logged("Frame receive timeout"));
    } else {
      EXPECT_FALSE(input.IsConnected());
      EXPECT_TRUE(recorder.Logged("127.0.0.1 Frame receive timeout (15 secs)."));
      EXPECT_EQ(recorder.Count(standin::kPacketVideo), 0U);
      EXPECT_FALSE(input.IsConnectDue()) << "it never delivered, so it waits";
    }
  }
}

}  // namespace
}  // namespace movra::test
