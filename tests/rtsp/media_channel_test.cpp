/*
 * Runs a MediaChannel over loopback UDP while the test plays the camera with two peers of its own.
 * Open comes first in most tests; packets then go out through Send or SendRTCP, and the pump
 * helpers drive the channel through FillFdSets and ServiceFdSets as a select loop would. Delivered
 * frames reach the sink, which by default stores them in frames. Timeouts and report intervals
 * follow the test clock, so a test moves through seconds or an hour without waiting for them.
 */
#include "rtsp/media_channel.h"

#include <gmock/gmock.h>

#include "rtsp/udp.h"
#include "rtsp/wire.h"
#include "support/host_recorder.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

// A media channel on real UDP sockets, with a camera's two sockets opposite.
class UdpChannel : public testing::Test {
 public:
  int FillFdSets(FdSets& sets) { return channel->FillFdSets(sets); }
  void ServiceFdSets(const FdSets& sets) { channel->ServiceFdSets(sets, sink); }

 protected:
  UdpChannel() { host.Install(); }

  // The remote ports must be set before the channel opens, since packets from other ports are
  // ignored. Calling this again destroys the previous channel first, which frees the same local
  // ports for the next one.
  void Open(CodecId codec, bool useRTCP) {
    channel.emplace("127.0.0.1", local.first, codec, 0x3FFFFF, useRTCP, false);
    channel->rtp.remotePort = rtp.port();
    channel->rtcp.remotePort = rtcp.port();
    channel->SetupFromSDP(Description());
    channel->Open();
    ASSERT_TRUE(channel->IsOpen());
  }

  void Send(const std::string& packet) { rtp.Send(local.first, packet); }
  void SendRTCP(const std::string& packet) { rtcp.Send(local.first + 1, packet); }
  bool AwaitFrames(size_t count) {
    return PumpUntil(*this, [&] { return frames.size() >= count; });
  }

  // The sender report and the audio travel on two sockets, so the first frames may be withheld.
  bool StartAudioWithReport() {
    Open(CodecG711A, true);
    SendRTCP(SenderReport());
    // Each unsuccessful check sends one more audio packet, and the comma expression then yields
    // false, so the pump continues until the report has been read and a frame gets through.
    return PumpUntil(*this, [&] { return !frames.empty() || (Send(AudioPacket(next++)), false); });
  }

  TestClock clock;
  HostRecorder host;
  ReservedPorts local{2};
  UdpPeer rtp, rtcp;
  std::optional<MediaChannel> channel;
  std::vector<Frame> frames;
  FrameSink sink = [this](FrameInfo& frame) { frames.emplace_back(frame); };
  uint16_t next = 0;
};

TEST_F(UdpChannel, ReadsABurstAtOnceAndDeliversEveryFrame) {
  Open(CodecH264, false);
  const Clip clip("I" + std::string(39, 'P'));
  for (const std::string& packet : clip.packets) Send(packet);

  // One pass, unless the system is slow to hand the datagrams over.
  int passesWithFrames = 0;
  size_t seen = 0;
  ASSERT_TRUE(PumpUntil(*this, [&] {
    // exchange stores the current frame count and returns the previous one, so the sum grows by
    // one for each check that finds new frames.
    passesWithFrames += std::exchange(seen, frames.size()) != frames.size();
    return seen == 40;
  }));
  EXPECT_LE(passesWithFrames, 5);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(frames[i].data, clip.frames[i].second);
}

TEST_F(UdpChannel, EndsItsPassThoughDatagramsKeepComing) {
  Open(CodecG711A, false);
  constexpr int kFlood = 20'000;
  int delivered = 0;
  // Each delivery queues another packet, so the socket hardly runs dry. A pass that read until
  // nothing was left would go on to 20,000 deliveries and fail the last check.
  sink = [&](FrameInfo&) {
    if (++delivered < kFlood) Send(AudioPacket(next++));
  };
  while (next < 100) Send(AudioPacket(next++));
  ASSERT_TRUE(PumpUntil(*this, [&] { return delivered > 0; }));
  EXPECT_LT(delivered, kFlood);
}

TEST_F(UdpChannel, TakesLargeDatagramsWholeAndNoneFromStrangers) {
  Open(CodecH264, false);
  UdpPeer stranger;
  // These are sent ahead of the clip, so they are queued first. The same junk from the camera's
  // own port would close the channel.
  for (const std::string& bytes : {std::string(), std::string("junk"), Clip("P").packets[0]}) {
    stranger.Send(local.first, bytes);
  }
  const Clip clip("I", 100, 0, 9000);
  for (const std::string& packet : clip.packets) Send(packet);
  ASSERT_TRUE(AwaitFrames(1));
  EXPECT_EQ(clip.Names(frames), "I0");
}

TEST_F(UdpChannel, AsksForMoreRoomThanASocketHasByDefault) {
  const auto room = [](int fd) {
    int bytes = 0;
    socklen_t size = sizeof bytes;
    EXPECT_EQ(getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, &size), 0);
    return bytes;
  };
  Open(CodecH264, true);
  FdSets sets;
  // The RTCP socket serves as the measure of the default, because the actual number of bytes
  // differs between systems.
  EXPECT_GT(room(channel->rtp.FillFdSets(sets)), room(channel->rtcp.FillFdSets(sets)));
}

TEST_F(UdpChannel, ReportsEveryTwoSecondsAndSaysGoodbye) {
  ASSERT_TRUE(StartAudioWithReport());
  for (size_t count = 1; count <= 3; ++count, clock.Advance(2s)) {
    ASSERT_TRUE(PumpUntil(*this, [&] { return rtcp.Received().size() >= count; }));
    // The clock stands still during these extra passes, so a report sent too early would push the
    // final total above four.
    for (int pass = 0; pass < 5; ++pass) PumpOnce(*this);
  }
  channel->Close();

  // The peer keeps all it received, so this waits until the newest datagram is no longer a
  // receiver report. The goodbye carries the same source number as the reports, bytes 4 to 7 of
  // the first one.
  ASSERT_TRUE(WaitUntil([&] { return WordAt(rtcp.Received().back(), 0) != 0x81C90007; }));
  ASSERT_EQ(rtcp.Received().size(), 4u);
  EXPECT_EQ(rtcp.Received()[3], BigEndian(4, 0x81CB0001) + rtcp.Received()[0].substr(4, 4));
  EXPECT_THAT(host.Logs(LogDebug),
              ElementsAre("127.0.0.1 RTP socket open", "127.0.0.1 RTCP socket open",
                          "127.0.0.1 RTCP socket closed", "127.0.0.1 Sent RTCP BYE packet",
                          "127.0.0.1 RTP socket closed"));
}

TEST_F(UdpChannel, ClosesAsAWholeWhenEitherSocketGetsJunk) {
  for (const bool onRTCP : {false, true}) {
    Open(CodecH264, true);
    onRTCP ? SendRTCP("junk") : Send("junk");
    ASSERT_TRUE(
        PumpUntil(*this, [&] { return !channel->rtp.IsOpen() && !channel->rtcp.IsOpen(); }));

    // An hour is ample time for a retry, and -1 means there is no descriptor left to watch.
    clock.Advance(1h);
    FdSets sets;
    EXPECT_EQ(FillFdSets(sets), -1) << "it does not reopen";
  }
  EXPECT_THAT(rtcp.Received(), IsEmpty()) << "no goodbye without a sender report";
}

TEST_F(UdpChannel, WithoutRTCPLeavesItsSecondSocketAlone) {
  Open(CodecH264, false);
  FdSets sets;
  EXPECT_EQ(FillFdSets(sets), channel->rtp.FillFdSets(sets));

  // Serviced, the junk would close the channel; closed, the RTCP socket would close it too.
  SendRTCP("junk");
  const Clip clip("I");
  for (const std::string& packet : clip.packets) Send(packet);
  ASSERT_TRUE(AwaitFrames(1));
  channel->rtcp.Close();
  for (int pass = 0; pass < 5; ++pass) PumpOnce(*this);
  EXPECT_TRUE(channel->IsOpen());
  EXPECT_TRUE(channel->rtp.IsOpen());
  EXPECT_THAT(host.Logs(LogError), IsEmpty());
  EXPECT_THAT(rtcp.Received(), IsEmpty());
}

TEST_F(UdpChannel, ClosesFifteenSecondsAfterItsLastFrameThoughPacketsArrive) {
  Open(CodecG711A, false);
  // The frame arrives at 9 s, so the channel must still be open at 16 s and 23 s, which a count
  // from opening would not allow. At 24 s, 15 s after the frame, it closes.
  PumpFor(clock, 9s, *this);
  Send(AudioPacket(next++));
  ASSERT_TRUE(AwaitFrames(1));

  for (const auto pause : {7s, 7s, 1s}) {
    EXPECT_TRUE(channel->IsOpen());
    PumpFor(clock, pause - 1s, *this);
    clock.Advance(1s);
    // This packet has an empty payload: it makes the socket readable but yields no frame, so it
    // must not restart the timeout.
    Send(AudioPacket(next++, ""));
    FdSets sets;
    // Waiting for the datagram before a single service call ensures that the timeout is judged
    // with a packet at hand.
    ASSERT_TRUE(WaitUntil([&] { return sets.Select(FillFdSets(sets) + 1, {}) > 0; }));
    ServiceFdSets(sets);
  }
  EXPECT_FALSE(channel->IsOpen());
  EXPECT_THAT(host.Logs(LogWarning), ElementsAre("127.0.0.1 Frame receive timeout (15 secs)."));
}

// A session can join a camera in the middle of its interval between key frames.
TEST_F(UdpChannel, WholeFramesBeforeTheFirstKeyFrameKeepItOpen) {
  Open(CodecH264, false);
  int withheld = 0;
  channel->rtp.onFrameWithheld = [&] { ++withheld; };
  constexpr int kFramesBeforeKey = 90;  // 18 s at 5 frames a second
  const Clip clip(std::string(kFramesBeforeKey, 'P') + "IP");
  for (size_t frame = 0; frame < clip.frames.size(); ++frame) {
    ASSERT_TRUE(channel->IsOpen()) << frame;
    clock.Advance(200ms);
    for (size_t packet = 3 * frame; packet < 3 * frame + 3; ++packet) Send(clip.packets[packet]);
    // Each frame must be accounted for before the clock moves again, or slow delivery could look
    // like silence from the camera.
    ASSERT_TRUE(PumpUntil(*this, [&] { return withheld + frames.size() > frame; }));
  }
  EXPECT_EQ(withheld, kFramesBeforeKey);
  // Names carry the frame's place in the clip: 0 to 89 were withheld, and delivery starts at the
  // key frame, 90.
  EXPECT_EQ(clip.Names(frames), "I90 P91");
  EXPECT_TRUE(channel->IsOpen());
  EXPECT_THAT(host.Logs(LogWarning), IsEmpty());
}

// A frame that waits for the camera's first sender report has no time to be recorded with, and a
// camera that never sends one is closed as if it sent nothing.
TEST_F(UdpChannel, FramesWithheldForWantOfASenderReportDoNotKeepItOpen) {
  Open(CodecH264, true);
  const int64_t start = clock.UnixMilliseconds();
  // A hundred frames 200 ms apart last 20 s, enough to pass the timeout. The channel should close
  // on the 75th, as 75 x 200 ms is exactly 15,000 ms.
  const Clip clip(std::string(100, 'I'));
  for (size_t frame = 0; frame < clip.frames.size() && channel->IsOpen(); ++frame) {
    clock.Advance(200ms);
    for (size_t packet = 3 * frame; packet < 3 * frame + 3; ++packet) Send(clip.packets[packet]);
    FdSets sets;
    ASSERT_TRUE(WaitUntil([&] { return sets.Select(FillFdSets(sets) + 1, {}) > 0; }));
    ServiceFdSets(sets);
  }
  EXPECT_FALSE(channel->IsOpen());
  EXPECT_EQ(clock.UnixMilliseconds() - start, 15'000);
  EXPECT_THAT(frames, IsEmpty());
  EXPECT_THAT(host.Logs(LogWarning), ElementsAre("127.0.0.1 Frame receive timeout (15 secs)."));
}

TEST_F(UdpChannel, StaysClosedIfItsPortIsTaken) {
  // The peer already holds this port, so the bind fails. A single logged error after an hour shows
  // that opening is not tried again.
  channel.emplace("127.0.0.1", rtp.port(), CodecH264, 16, false, false);
  channel->rtcp.port = local.first;
  channel->Open();
  clock.Advance(1h);
  PumpOnce(*this);
  EXPECT_FALSE(channel->IsOpen());
  EXPECT_THAT(host.Logs(LogError), ElementsAre(testing::HasSubstr("bind socket port")));
}

}  // namespace
}  // namespace movra::test
