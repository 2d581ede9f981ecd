/*
 * Plays the camera's side of RTSP sessions against the plug-in's input and checks the requests
 * that come back, the log lines and the times at which it connects again. Connect, ReachDescribe,
 * ReachSetup and Play bring a session to a given state, and from there a test hands in a scripted
 * reply with Answer or raw bytes with Send. Several tests run a table of cases through one
 * fixture, so a case has to set whatever the one before it may have changed. Waiting periods pass
 * on a clock that the tests advance themselves.
 */
#include "rtsp/session_fixture.h"
#include "support/descriptors.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// Serves both as the Transport header expected in a request and as the one that a scripted SETUP
// reply gives back.
const std::string kInterleaved = "RTP/AVP/TCP;unicast;interleaved=0-1";

TEST_F(Session, SendsExactlyTheseRequests) {
  device.user = "admin";
  device.password = "secret";
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(server.port()) + "/live";
  // Requests are compared as whole text, so the order of headers counts: those of the method come
  // first, then CSeq and the fixed rest.
  const auto expected = [](const std::string& start, const std::string& headers, int cseq) {
    return start + " RTSP/1.0\r\n" + headers + "CSeq: " + std::to_string(cseq) +
           "\r\nUser-Agent: NeltoDVR\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n";
  };
  // The second round shows that nothing of the first session is left.
  for (int round = 0; round < 2; ++round) {
    Connect();
    EXPECT_EQ(request, expected("OPTIONS " + url, "", 1));
    EXPECT_EQ(Answer(Ok()), expected("DESCRIBE " + url, "Accept: application/sdp\r\n", 2));
    // The audio section comes first and carries two control lines, track2 and then an absolute
    // URL. Video is still set up first, its relative name joined to the stream URL. The audio
    // request after it uses the later control line, with port 554 filled in.
    EXPECT_EQ(Answer(DescribeReply(kSessionLines + kAudioLines + "a=control:rtsp://other/a\r\n" +
                                   kVideoLines)),
              expected("SETUP " + url + "/track1", "Transport: " + kInterleaved + "\r\n", 3));
    EXPECT_EQ(Answer(SetupReply(kInterleaved)),
              expected("SETUP rtsp://other:554/a",
                       "Session: S1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n", 4));
    // This reply names S2 where the first one named S1, and the requests that follow must carry
    // the newer name.
    EXPECT_EQ(Answer(SetupReply("RTP/AVP/TCP;unicast;interleaved=2-3", "S2")),
              expected("PLAY " + url, "Session: S2\r\nRange: npt=0.000-\r\n", 5));
    Send(Ok());
    // Closing from this side while a session is held must still send a TEARDOWN, with the next
    // CSeq, before the connection ends.
    input->Close();
    EXPECT_EQ(NextRequest(), expected("TEARDOWN " + url, "Session: S2\r\n", 6));
    EXPECT_TRUE(AwaitClose());

    // The lines of a level are compared as a whole, so a single extra message fails the test.
    EXPECT_EQ(Lines(LogDebug), "Sent RTSP TEARDOWN");
    EXPECT_EQ(Lines(LogInfo), "RTSPSocket opened");
    EXPECT_EQ(Lines(LogWarning), "RTSPSocket closed");
    EXPECT_EQ(Lines(LogError), "");
  }
}

TEST_F(Session, SetsUpOnlyTheTracksThatAreWantedAndOnOffer) {
  // The last case wants both kinds but is offered audio alone. Audio still gets channels 2-3, so
  // the numbers go with the kind of track and not with the order of the SETUP requests.
  const struct {
    CodecId video, audio;
    std::string offer;
    const char* track;
    const char* channels;
  } cases[] = {
      {CodecH264, CodecNone, kVideoLines + kAudioLines, "track1", "0-1"},
      {CodecNone, CodecG711A, kVideoLines + kAudioLines, "track2", "2-3"},
      {CodecAnyVideo, CodecAnyAudio, kAudioLines, "track2", "2-3"},
  };
  for (const auto& [video, audio, offer, track, channels] : cases) {
    input->wanted.videoCodec = video;
    input->wanted.audioCodec = audio;
    ReachSetup(offer);
    EXPECT_THAT(request, HasSubstr(track));
    EXPECT_THAT(HeaderOf(request, "Transport"), testing::EndsWith(channels));
    // PLAY straight after the first SETUP reply shows that no second track was asked for.
    EXPECT_THAT(Answer(SetupReply(HeaderOf(request, "Transport"))), StartsWith("PLAY"));
  }
}

TEST_F(Session, WaitsForAReplyThatComesByteByByte) {
  ReachDescribe();
  for (const char byte : DescribeReply(kSessionLines + kVideoLines)) {
    // Runs before each byte goes out, the last one included, so a request made on an incomplete
    // reply ends the test here.
    ASSERT_EQ(server.Received(), "");
    Send({byte});
  }
  EXPECT_THAT(NextRequest(), StartsWith("SETUP"));
  EXPECT_THAT(host.Logs(LogDebug), testing::Contains("127.0.0.1 RTSP response not complete"));
}

TEST_F(Session, PlaysWhateverTheSsrcParameterHolds) {
  // Eight hex digits, too few of them, letters that are not hex, nothing at all and 4000 digits:
  // none of these may keep the session from reaching PLAY.
  for (const std::string& ssrc : {std::string("1A2B3C4D"), std::string("123"), std::string("xyzw"),
                                  std::string(), std::string(4000, 'F')}) {
    ReachSetup();
    EXPECT_THAT(Answer(SetupReply(kInterleaved + ";ssrc=" + ssrc + ";mode=\"PLAY\"")),
                StartsWith("PLAY"));
  }
}

// Asking again at once would only get the same answer.
TEST_F(Session, ClosesOnAReplyThatCannotBeUsed) {
  const std::string video = DescribeReply(kSessionLines + kVideoLines);
  // The last three members have defaults, so a row with only a reply and an error answers a
  // DESCRIBE, wants no audio and has its description accepted.
  const struct {
    std::string reply;
    const char* error;
    // True if the reply answers the first SETUP, false if it answers the DESCRIBE.
    bool toSetup = false;
    // Decides which error a description without tracks gives: with CodecNone no tracks are
    // present, with CodecG711A the control URL for audio is missing.
    CodecId audio = CodecNone;
    // False makes the input turn down a description that is otherwise good.
    bool acceptsSDP = true;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n", "invalid RTSP DESCRIBE response"},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n",
       "RTSPSocket Received RTSP status 401 Unauthorized, expected 200 OK."},
      {DescribeReply(""), "DESCRIBE reply has an empty body"},
      {DescribeReply(kSessionLines + kVideoLines, "application/sdp; charset=utf-8"),
       "expected application/sdp for RTSP content type, received application/sdp; charset=utf-8"},
      {DescribeReply("v=0\r\no=- 1 1 IN IP4 127.0.0.1 7\r\ns=x\r\n" + kVideoLines),
       "SDP origin failed to parse"},
      {DescribeReply(kSessionLines + kAudioLines + "m=video 0 RTP/AVP 96 97\r\n"),
       "SDP media description failed to parse"},
      {DescribeReply(kSessionLines), "no media tracks present"},
      {video, "SDP parsing failed", false, CodecNone, false},
      {DescribeReply(kSessionLines), "could not find control url for RTSP Audio SETUP in SDP",
       false, CodecG711A},
      {SetupReply(kInterleaved, ";"), "failed to parse RTSP Session header: ;", true},
      {SetupReply("RAW/RAW/UDP;a;b"), "failed to parse RTSP Transport header: RAW/RAW/UDP;a;b",
       true},
      {SetupReply("RTP/AVP/TCP;interleaved=0-1"),
       "invalid RTSP Transport header value : RTP/AVP/TCP;interleaved=0-1", true},
      {SetupReply("RTP/AVP;multicast;ttl=1"), "multicast is not supported", true},
      {SetupReply("RTP/AVP;unicast;client_port=x-1"),
       "invalid RTSP Transport header value : RTP/AVP;unicast;client_port=x-1", true},
      {SetupReply("RTP/AVP;unicast;server_port=1-65536"),
       "invalid RTSP Transport header value : RTP/AVP;unicast;server_port=1-65536", true},
  };
  for (const auto& [reply, error, toSetup, audio, acceptsSDP] : cases) {
    // Both are set in every round, before connecting, so that no case inherits the settings of the
    // one before.
    input->wanted.audioCodec = audio;
    input->acceptsSDP = acceptsSDP;
    toSetup ? ReachSetup() : ReachDescribe();
    // A session that the camera has granted is ended in good order.
    EXPECT_THAT(Answer(reply), testing::AnyOf("", StartsWith("TEARDOWN"))) << error;
    EXPECT_TRUE(AwaitClose());
    EXPECT_EQ(Lines(LogError), error);
    // Only the end is compared, as a case may log other warnings before the close.
    EXPECT_THAT(Lines(LogWarning), testing::EndsWith("RTSPSocket closed"));
  }
}

// Each of them once went on for as long as the camera answered, some 3000 requests a minute.
TEST_F(Session, UnusableReplyIsAskedForOnceInSecondsPerConnect) {
  instance.SecondsPerConnect = 20;
  // Only requests that start with the method get the bad reply. The others are granted, so that a
  // SETUP case gets past its DESCRIBE.
  const struct {
    const char* method;
    std::string reply;
  } cases[] = {
      {"DESCRIBE", DescribeReply(kSessionLines + kVideoLines, "text/plain")},
      {"DESCRIBE", DescribeReply("v=0\r\no=- 1 1 IN IP4 127.0.0.1 7\r\ns=x\r\n" + kVideoLines)},
      {"DESCRIBE", DescribeReply("")},
      {"SETUP", SetupReply("RTP/AVP/TCP;interleaved=0-1")},
      {"SETUP", SetupReply(kInterleaved, ";")},
  };
  for (const auto& [method, reply] : cases) {
    SCOPED_TRACE(reply);
    NewInput();
    host.Clear();
    const Traffic traffic = RunFor(1min, [&](const std::string& request) {
      return request.starts_with(method) ? reply : Grant(request);
    });
    // At 0, 20 and 40 seconds.
    EXPECT_EQ(traffic.connections, 3);
    // One request for each of the three connections, so the bad reply did not lead to a second try
    // on the same connection. The at() throws if the method was never requested.
    EXPECT_EQ(traffic.requests.at(method), 3);
    EXPECT_EQ(host.Logs(LogError).size(), 3U);
  }
}

TEST_F(Session, ClosesOnAReplyOrARequestTooLargeForItsBuffer) {
  constexpr size_t kBufferSize = 1024 * 1024;
  Connect();
  // The announced length is far beyond the buffer, so the reply can never be complete and the
  // input has to give up once 1048576 bytes are held.
  Send(Ok("Content-Length: 99999999\r\n") + std::string(kBufferSize, 'x'));
  ASSERT_TRUE(AwaitClose());
  EXPECT_EQ(Lines(LogWarning), "RTSPSocket recv buffer full\nRTSPSocket closed");

  // Each half fits alone.
  input->wanted.streamPath = std::string(kBufferSize / 2, 'p');
  // The SETUP URL joins the path and the control name, 524288 characters each, so with the method
  // and the headers it passes 1048576 bytes. The DESCRIBE before it carries only the path and
  // still goes out.
  ReachSetup(kVideoLines + "a=control:" + std::string(kBufferSize / 2, 'c'));
  EXPECT_EQ(request, "");
  EXPECT_EQ(Lines(LogError), "cannot send empty RTSP request");
}

TEST_F(Session, ClosesAfterTenSilentSecondsInAnyState) {
  for (const bool playing : {false, true}) {
    playing ? Play() : ReachSetup();
    // Nine seconds of silence must leave the connection open. The one second added below completes
    // the ten.
    PumpFor(clock, 9s, *input);
    EXPECT_TRUE(input->IsConnected());
    clock.Advance(1s);
    ASSERT_TRUE(AwaitClose());
    EXPECT_EQ(Lines(LogWarning), "Socket receive timeout (10 secs).\nRTSPSocket closed");
    // Before a SETUP is answered there is no session to end, so nothing is sent. The length 8 is
    // that of the word TEARDOWN.
    EXPECT_EQ(server.Received().substr(0, 8), playing ? "TEARDOWN" : "");
  }
}

TEST_F(Session, ReopensAtOnceOnlyAfterVideoOrAReceiveError) {
  instance.SecondsPerConnect = 40;
  input->wanted.useRTCP = false;
  // Ends the connection from the server's side, in the given way, and returns once the input has
  // noticed.
  const auto lose = [&](void (ScriptedServer::*how)()) {
    (server.*how)();
    ASSERT_TRUE(PumpUntil(*input, [&] { return !input->IsConnected(); }));
  };
  // Nothing has been tried yet, so there is no interval to wait for.
  EXPECT_TRUE(input->IsConnectDue());
  Play();
  // One key frame is enough for the session to count as having had video, which makes the next
  // connect due without the clock moving.
  Send(Clip("I").OnChannel(0));
  lose(&ScriptedServer::Close);
  EXPECT_EQ(Lines(LogError), "RTSPSocket closed by peer");
  EXPECT_THAT(host.Events(),
              ElementsAre(HasSubstr("Connected=\"1\""), HasSubstr("Connected=\"0\"")));
  EXPECT_TRUE(input->IsConnectDue());

  // No frame arrives this time, so no event is raised and the full interval applies: not due after
  // 39 seconds, due after 40.
  Play();
  lose(&ScriptedServer::Close);
  EXPECT_THAT(host.Events(), IsEmpty());
  clock.Advance(39s);
  EXPECT_FALSE(input->IsConnectDue());
  clock.Advance(1s);
  EXPECT_TRUE(input->IsConnectDue());

  // Again without video, but a reset shows up as a receive error, and that makes a connect due at
  // once too.
  Play();
  lose(&ScriptedServer::Reset);
  EXPECT_EQ(Lines(LogError), "RTSPSocket recv error " + std::to_string(ECONNRESET));
  EXPECT_TRUE(input->IsConnectDue());
}

TEST_F(Session, ClosesWhileThePortPoolIsEmpty) {
  input->wanted.useTCP = false;
  // Takes pairs until none is left. The numbers are not kept, since ReleasePairs below gives them
  // back with the same two arguments.
  for (uint16_t port; GetRTPPortPool().AllocatePair(2, 0, port);) continue;
  ReachSetup();
  EXPECT_EQ(request, "");
  EXPECT_EQ(Lines(LogError), "could not allocate RTP port for video connection");

  GetRTPPortPool().ReleasePairs(2, 0);
  ReachSetup();
  const std::string transport = HeaderOf(request, "Transport");
  // The conversion stops at the dash, so client_port=5000-5001 would give 5000.
  const int port = std::stoi(transport.substr(transport.find('=') + 1));
  EXPECT_TRUE(GetRTPPortPool().IsPortUsed(port));
  EXPECT_EQ(transport,
            "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1));
  input->Close();
}

// Such cameras once got a new session at once after every close: hundreds a minute.
TEST_F(Session, CameraThatFailsAfterEveryReopenGetsOneAttemptAtOnceInSecondsPerConnect) {
  instance.SecondsPerConnect = 20;
  const Clip clip("I");
  // Each case ends in one of the two ways that allow reopening at once, video received or a
  // receive error, so only a limit on such reopenings keeps the count down.
  const std::pair<const char*, std::function<std::string(const std::string&)>> cases[] = {
      {"one frame, and then a byte that is not interleaved",
       [&](const std::string& request) {
         // Interleaved data starts with a dollar sign, so the text after the frame cannot be taken
         // for another packet.
         if (request.starts_with("PLAY")) later = {clip.OnChannel(0), "not interleaved"};
         return Grant(request);
       }},
      {"a reset in place of an answer",
       [&](const std::string& request) {
         // The empty string leaves the DESCRIBE without an answer, as the connection has just been
         // reset.
         if (!request.starts_with("DESCRIBE")) return Grant(request);
         server.Reset();
         return std::string();
       }},
  };
  for (const auto& [what, answer] : cases) {
    SCOPED_TRACE(what);
    NewInput();
    input->wanted.useRTCP = false;
    host.Clear();
    // At 0 and 20 and 40 seconds, each time with one more at once.
    EXPECT_EQ(RunFor(1min, answer).connections, 6);
  }
}

TEST_F(Session, DestroyedWhilePlayingEndsInGoodOrderAndLeavesNothingBehind) {
  const Clip clip("I");
  // Taken before the first round and compared after each one, so a leak shows in the round that
  // causes it.
  const size_t descriptors = OpenDescriptorCount();
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Rounds 9, 19 and so on up to 199 use TCP, which makes 20 of the 200. The others use UDP.
    const bool tcp = round % 10 == 9;
    NewInput();
    input->wanted.useTCP = tcp;
    input->wanted.useRTCP = false;
    Play(kVideoLines + kAudioLines);
    if (tcp) {
      Send(clip.OnChannel(0));
    } else {
      for (const std::string& packet : clip.packets) rtp.Send(clientPorts.at(0), packet);
    }
    ASSERT_TRUE(PumpUntil(*input, [&] { return input->receiving; }));
    // Over UDP each of the two tracks holds a pair of ports, four in all. Over TCP none are taken.
    ASSERT_EQ(GetRTPPortPool().GetFreeCount(), 2 * kPoolPairs - (tcp ? 0 : 4));

    // Drops the events of the playing session, so that the check below sees only what the
    // destruction raises.
    host.Clear();
    input.reset();
    ASSERT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
    ASSERT_THAT(server.Received(), StartsWith("TEARDOWN"));
    ASSERT_THAT(host.Events(), IsEmpty());
    ASSERT_TRUE(GetRTPPortPool().IsEmpty());
    // The count covers the whole process, so the server's end of the connection has to be closed
    // before it is taken.
    server.Close();
    ASSERT_EQ(OpenDescriptorCount(), descriptors);
  }
}

}  // namespace
}  // namespace movra::test
