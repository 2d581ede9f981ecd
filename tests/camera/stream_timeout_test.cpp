#include "camera/rig.h"
#include "support/scripted_server.h"

namespace movra::test {
namespace {

constexpr auto kFrameInterval = 200ms;  // 5 frames a second

// An H.264 camera on a scripted RTSP server, playing interleaved, with the parameter sets in its
// SDP.
class PlayingCamera : public testing::Test {
 protected:
  PlayingCamera() {
    recorder.Install();
    input.standard = CodecH264;
    input.port = server.port();
    input.Open();
    EXPECT_TRUE(PlayAsH264Camera(input, server));
    // For the time of timestamp 0.
    server.Send(FirstSenderReport());
  }

  // The next picture, whole in one packet: a key frame or a P frame.
  std::string Frame(bool key) {
    const uint32_t timestamp = sequence * 18'000;
    const std::string slice = key ? "\x65\x88 key picture" : "\x41\x9A predicted picture";
    return Interleaved(0, std::string{'\x80', '\xE0', static_cast<char>(sequence >> 8),
                                      static_cast<char>(sequence++)} +
                              Word(timestamp) + "SSRC" + slice);
  }

  // The camera's next frames, one a pass at its rate.
  void Stream(int count, const std::function<bool(int)>& key) {
    for (int frame = 0; frame < count; ++frame) {
      clock.Advance(kFrameInterval);
      server.Send(Frame(key(frame)));
      PumpOnce(input);
      if (!firstFrame && recorder.Count(standin::kPacketVideo) > 0) {
        firstFrame = std::chrono::milliseconds(clock.UnixMilliseconds() - kNow);
      }
    }
  }

  size_t Delivered() const { return recorder.Count(standin::kPacketVideo); }

  // The receiver reports that the camera has got on the video's RTCP channel.
  size_t Reports() {
    const std::string& bytes = server.Received();
    size_t count = 0;
    for (size_t at = 0; at + 4 <= bytes.size();) {
      EXPECT_EQ(bytes[at], '$');
      count += bytes[at + 1] == 1;
      at += 4 + (static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
    }
    return count;
  }

  TestClock clock;
  HostRecorder recorder;
  ScriptedServer server;
  OfflineDevice device{"KTB-RQ1130"};
  MovraInput& input = device.Input();
  uint16_t sequence = 0;
  std::optional<std::chrono::milliseconds> firstFrame;  // since the clock's start
};

// A recording camera may run at a low rate with a long interval between key frames, and a session
// can join it in the middle of one.
TEST_F(PlayingCamera, FirstKeyFrameThatComesLateIsRecordedFromThere) {
  constexpr int kFramesBeforeKey = 18s / kFrameInterval;
  Stream(kFramesBeforeKey + 10, [](int frame) { return frame == kFramesBeforeKey - 1; });
  ASSERT_TRUE(firstFrame);
  EXPECT_EQ(*firstFrame, 18s);
  EXPECT_EQ(Delivered(), 11U);
  EXPECT_TRUE(input.IsConnected());
  EXPECT_FALSE(recorder.Logged("Frame receive timeout"));
  EXPECT_FALSE(server.Accept()) << "it was not opened again";
}

// The pass that follows a long one found a receiver report due, and once sent only that.
TEST_F(PlayingCamera, PassHeldForTwentySecondsCostsNoFrameAndNoReconnection) {
  // Reports are due every two seconds, and the read of the last frame finds one due.
  Stream(10, [](int frame) { return frame == 0; });
  ASSERT_EQ(Delivered(), 10U);
  ASSERT_EQ(Reports(), 1U) << "the second report waits for the next pass";

  for (int frame = 0; frame < 20s / kFrameInterval; ++frame) server.Send(Frame(false));
  ASSERT_TRUE(WaitUntil([&] { return server.Delivered(); }));
  clock.Advance(20s);
  // The first pass after the hold reads the stream, and sends the report that waited.
  PumpOnce(input);
  EXPECT_EQ(Delivered(), 110U);
  EXPECT_EQ(Reports(), 2U);
  EXPECT_TRUE(input.IsConnected());
  EXPECT_EQ(recorder.Logs(LogWarning), Lines{});
  EXPECT_FALSE(server.Accept()) << "it was not opened again";

  // A camera that really stops is still closed, after its time-out.
  PumpFor(clock, 9s, input);
  EXPECT_TRUE(input.IsConnected());
  PumpFor(clock, 1s, input);
  EXPECT_FALSE(input.IsConnected());
  EXPECT_TRUE(recorder.Logged("127.0.0.1 Socket receive timeout (10 secs)."));
}

}  // namespace
}  // namespace movra::test
