/*
 * Plays whole RTSP sessions against a scripted server and checks the media that follows the PLAY
 * reply, both interleaved in the RTSP connection and over UDP. A test sets its wishes on the input
 * first, then lets the base fixture go through the handshake, and after that sends RTP and RTCP
 * bytes as the camera would. The input is driven from the test's own thread through the pump
 * helpers, so bytes have an effect only once it is pumped. NewInput() replaces the input, and with
 * it the wishes, which therefore have to be set again.
 */
#include "rtsp/session_fixture.h"
#include "support/descriptors.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

class SessionMedia : public Session {
 protected:
  // The channels of the receiver reports sent since the last call.
  std::vector<int> ReportChannels() {
    PumpOnce(*input);
    std::vector<int> channels;
    for (std::string bytes = server.TakeReceived(); !bytes.empty();) {
      // The header is '$', the channel and a length of two bytes. 0x24010020 means channel 1 and
      // 32 bytes, 36 with the header. The size is at least 4, so the loop ends even where a check
      // fails.
      const uint32_t header = WordAt(bytes, 0);
      const size_t size = 4 + (header & 0xFFFF);
      EXPECT_EQ(header >> 24, uint32_t{'$'});
      // A receiver report with one block: version 2, type 201 and a length of 7, which counts
      // 32-bit words less one and so means 32 bytes.
      EXPECT_EQ(WordAt(bytes, 4), 0x81C90007);
      EXPECT_LE(size, bytes.size());
      channels.push_back(header >> 16 & 0xFF);
      bytes.erase(0, size);
    }
    return channels;
  }

  // Sends key frames, one for each pass, until one is delivered.
  bool ReceivesVideoOn(uint16_t port) {
    // The sender report goes first, to the RTCP port one above, because frames are withheld until
    // it has come. videoFrames must be empty at the call, or an older frame ends the wait.
    rtcp.Send(port + 1, SenderReport());
    int count = 0;
    return PumpUntil(*input, [&] {
      for (const std::string& packet : Clip("I", 3 * count, count).packets) rtp.Send(port, packet);
      ++count;
      return !input->videoFrames.empty();
    });
  }

  const Clip clip{"IPP"};
};

TEST_F(SessionMedia, ReachesEachTrackHoweverTheStreamIsSplit) {
  const std::string stream = Interleaved(2, AudioPacket(1, "one")) + Interleaved(5, "no track") +
                             Interleaved(9, "") + clip.OnChannel(0) +
                             Interleaved(1, SenderReport()) + Interleaved(2, AudioPacket(2, "two"));
  // Pieces of one and three bytes split even the four-byte header of an interleaved packet. Send()
  // waits for the input to read before the next piece goes out.
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{50}, stream.size()}) {
    NewInput();
    input->wanted.useRTCP = false;
    Play(kVideoLines + kAudioLines);
    for (size_t at = 0; at < stream.size(); at += piece) Send(stream.substr(at, piece));
    EXPECT_EQ(clip.Names(input->videoFrames), "I0 P1 P2") << piece;
    ASSERT_EQ(input->audioFrames.size(), 2u) << piece;
    EXPECT_EQ(input->audioFrames[0].data + input->audioFrames[1].data, "onetwo");
    EXPECT_THAT(ReportChannels(), IsEmpty());
  }
}

TEST_F(SessionMedia, CarriesMoreThanItsBufferHoldsInFramesOfAnySize) {
  input->wanted.useRTCP = false;
  Play();
  // Three packets of 65,000 bytes make a frame of about 195,000, and 20 frames nearly 4 MB. The
  // numbering also wraps on the way, at packet 36.
  const Clip large("IPPPPPPPPPPPPPPPPPPP", 65'500, 0, 65'000);
  Send(large.OnChannel(0));
  ASSERT_TRUE(PumpUntil(*input, [&] { return input->videoFrames.size() == 20; }));
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(input->videoFrames[i].data == large.frames[i].second) << i;
}

TEST_F(SessionMedia, BeginsRightBehindThePlayReply) {
  const std::string stream = Interleaved(1, SenderReport()) + clip.OnChannel(0);
  // What follows the reply is media from its first byte on, and a body has to be skipped by its
  // length first. The stream is cut at byte 50, so what came with the reply must be joined to the
  // next read.
  for (const std::string& reply :
       {Ok(), Ok("Content-Length: 0\r\n"), Ok("Content-Length: 4\r\n") + "body"}) {
    NewInput();
    ReachPlay();
    Send(reply + stream.substr(0, 50));
    Send(stream.substr(50));
    ASSERT_EQ(clip.Names(input->videoFrames), "I0 P1 P2") << reply;
    EXPECT_EQ(input->videoFrames[0].info.captureTime, kCameraTime);
  }
}

TEST_F(SessionMedia, SurvivesLossReorderingAndTheWrapOnBothTransports) {
  const Clip wrapping("IPPIP", -7);
  for (const bool tcp : {true, false}) {
    NewInput();
    input->wanted.useTCP = tcp;
    input->wanted.useRTCP = false;
    Play();
    // Packet 7, number 0 after the wrap, is never sent, which costs P2. The other packets are
    // swapped or repeated within what reordering allows, so the other four frames must come.
    for (const int index : {1, 0, 2, 3, 3, 4, 5, 2, 8, 6, 9, 10, 12, 11, 13, 14}) {
      const std::string& packet = wrapping.packets[index];
      tcp ? Send(Interleaved(0, packet)) : rtp.Send(clientPorts.at(0), packet);
    }
    ASSERT_TRUE(PumpUntil(*input, [&] { return input->videoFrames.size() >= 4; }));
    EXPECT_EQ(wrapping.Names(input->videoFrames), "I0 P1 I3 P4");
  }
}

TEST_F(SessionMedia, EachTrackSendsItsOwnReportEveryTwoSeconds) {
  Play(kVideoLines + kAudioLines);
  uint16_t number = 0;
  for (int second = 0; second < 5; ++second, clock.Advance(1s)) {
    std::vector<int> channels;
    for (int read = 0; read < 10; ++read, ++number) {
      Send(Interleaved(0, Rtp(number, number, true, "\x41\x88")) +
           Interleaved(2, AudioPacket(number)));
      for (const int channel : ReportChannels()) channels.push_back(channel);
    }
    // The clock stands still during the ten reads of a second, so each track may report once in
    // seconds 0, 2 and 4 and not at all in 1 and 3. Channels 1 and 3 are the RTCP partners of 0
    // and 2.
    EXPECT_EQ(channels, second % 2 == 0 ? std::vector({1, 3}) : std::vector<int>()) << second;
  }
}

TEST_F(SessionMedia, UsesTheChannelsAndTheByteOrderOfTheCamera) {
  input->wanted.channelOrder = ChannelOrder::LittleEndian;
  ReachSetup(kVideoLines + kAudioLines);
  Answer(SetupReply("RTP/AVP/TCP;unicast;interleaved=6-7"));
  Answer(SetupReply("RTP/AVP/TCP;unicast;interleaved=6-7"));
  Send(Ok());
  const auto swapped = [](std::string bytes) {
    std::swap(bytes.at(2), bytes.at(3));
    return bytes;
  };
  std::string stream = swapped(Interleaved(7, SenderReport()));
  for (const std::string& packet : clip.packets) stream += swapped(Interleaved(6, packet));
  Send(stream);
  EXPECT_EQ(clip.Names(input->videoFrames), "I0 P1 P2");
  EXPECT_THAT(input->audioFrames, IsEmpty()) << "a channel named twice goes to the first track";

  ASSERT_TRUE(PumpUntil(*input, [&] { return !server.Received().empty(); }));
  const std::string report = server.Received();
  // The report must have its own length bytes swapped too, and go out on the channel that the
  // camera chose. A second report in these bytes would fail the comparison, since the length would
  // then cover both.
  EXPECT_EQ(report, swapped(Interleaved(7, report.substr(4))));
}

TEST_F(SessionMedia, ClosesWhenTheInterleavedStreamMakesNoSense) {
  const std::pair<std::string, const char*> cases[] = {
      {Ok(), "RTSP buffer encountered non-dollar character, restarting stream."},
      {Interleaved(0, "junk"), "Could not parse RTP packet."},
      {Interleaved(1, SenderReport().substr(0, 8)), "could not parse RTCP packet"},
  };
  for (const auto& [bytes, line] : cases) {
    // The same input is opened again for each case, after it closed itself in the one before.
    // Connecting clears the log, so the line found belongs to this case.
    Play();
    EXPECT_THAT(Answer(bytes), StartsWith("TEARDOWN"));
    EXPECT_FALSE(input->IsConnected());
    EXPECT_TRUE(host.Logged(line)) << line;
  }
}

TEST_F(SessionMedia, OverUdpLeavesTheConnectionAloneAndEndsWhenATrackFallsSilent) {
  const HighDescriptors high;
  input->wanted.useTCP = false;
  Play(kVideoLines + kAudioLines);
  server.Send("not read");
  PumpFor(clock, 9s, *input);
  ASSERT_TRUE(ReceivesVideoOn(clientPorts.at(0)));
  // Which key frame arrives first is not fixed, and the timestamp grows with each one, so whole
  // seconds are compared.
  EXPECT_EQ(input->videoFrames[0].info.captureTime / 1000, kCameraTime / 1000);
  ASSERT_TRUE(PumpUntil(*input, [&] { return !rtcp.Received().empty(); }));
  EXPECT_TRUE(input->IsConnected());

  // Audio has now been silent for ten seconds since the start, while video came one second ago.
  // One silent track is enough to end the whole session.
  clock.Advance(1s);
  PumpOnce(*input);
  EXPECT_FALSE(input->IsConnected());
  EXPECT_THAT(Lines(LogDebug), HasSubstr("audio channel was closed...closing RTSP socket"));
  EXPECT_THAT(NextRequest(), StartsWith("TEARDOWN"));
  EXPECT_TRUE(GetRTPPortPool().IsEmpty());
}

TEST_F(SessionMedia, FollowsACameraThatAnswersUdpWithInterleaving) {
  input->wanted.useTCP = false;
  ReachSetup();
  Answer(SetupReply("RTP/AVP/TCP;unicast;interleaved=0-1"));
  Send(Ok());
  const Clip large("IP", 100, 0, 5000);
  Send(Interleaved(1, SenderReport()) + large.OnChannel(0));
  ASSERT_TRUE(PumpUntil(*input, [&] { return input->videoFrames.size() == 2; }));
  EXPECT_EQ(large.Names(input->videoFrames), "I0 P1");

  input->Close();
  EXPECT_TRUE(GetRTPPortPool().IsEmpty());
}

TEST_F(SessionMedia, FollowsACameraThatAnswersInterleavingWithUdp) {
  const ReservedPorts local(2);
  ReachSetup();
  // The reply names client ports other than any the input asked for, as it asked for interleaving.
  // It must receive on these.
  Answer(SetupReply("RTP/AVP/UDP;unicast;client_port=" + std::to_string(local.first) + "-" +
                    std::to_string(local.first + 1) + ServerPorts()));
  Send(Ok());
  ASSERT_TRUE(ReceivesVideoOn(local.first));
  EXPECT_TRUE(PumpUntil(*input, [&] { return !rtcp.Received().empty(); }));
}

// An interleaved stream has no port of its own, and its lines name the camera's RTSP port.
TEST_F(SessionMedia, NamesTheRtspPortInTheLinesOfAnInterleavedStreamAndTheRtpPortOverUdp) {
  const Clip keyless("IPPIPPP");
  // The clip is numbered from 100, so this is 116, and the last packet before the damaged frame is
  // 114, the number in the line expected below. The two key frames, refused for want of sets, are
  // just enough for the one warning.
  const size_t lost = 16;  // the middle of the last P frame but one
  for (const bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "interleaved" : "UDP");
    NewInput();
    input->wanted.useTCP = tcp;
    input->wanted.useRTCP = false;
    Play(kVideoLinesWithoutSets);
    for (size_t i = 0; i < keyless.packets.size(); ++i) {
      if (i == lost) continue;
      tcp ? Send(Interleaved(0, keyless.packets[i]))
          : rtp.Send(clientPorts.at(0), keyless.packets[i]);
    }
    ASSERT_TRUE(PumpUntil(*input, [&] { return host.Logged("sequence gap"); }));
    const std::string name = "127.0.0.1:" + std::to_string(tcp ? server.port() : clientPorts.at(0));
    EXPECT_THAT(host.Logs(LogWarning),
                ElementsAre(name + " dropping key frames: no parameter sets have come in the SDP "
                                   "or the stream"));
    EXPECT_THAT(host.Logs(LogDebug),
                Contains(name + " dropping frame due to sequence gap; LastFetchedSequence = 114; "
                                "HoleCount = 1"));
  }
}

TEST_F(SessionMedia, ClosesIfTheTracksAreGivenDifferentTransports) {
  const ReservedPorts local(2);
  ReachSetup(kVideoLines + kAudioLines);
  Answer(SetupReply("RTP/AVP/TCP;unicast;interleaved=0-1"));
  Answer(SetupReply("RTP/AVP;unicast;client_port=" + std::to_string(local.first) + "-" +
                    std::to_string(local.first + 1) + ServerPorts()));
  // Both SETUP replies are accepted one by one. The mismatch ends the session once PLAY is
  // granted, even though valid video for the interleaved track comes along with that reply.
  EXPECT_THAT(Answer(Ok() + clip.OnChannel(0)), StartsWith("TEARDOWN"));
  EXPECT_THAT(Lines(LogDebug), HasSubstr("video channel was closed...closing RTSP socket"));
}

}  // namespace
}  // namespace movra::test
