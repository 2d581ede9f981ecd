/*
 * Tests the audio socket that runs beside the video connection: its request, the parsing of its
 * stream, and when it is opened, closed and opened again. Connection drives the socket directly
 * against a scripted server, VideoInSession drives a video input that opens the audio itself, and
 * the Rig tests use a simulated camera. The scripted tests make progress by pumping, and waits are
 * passed by advancing the test clock.
 */
#include "camera/rig.h"
#include "support/failing_connects.h"
#include "support/scripted_server.h"

namespace movra::test {
namespace {

const std::string kHead = "HTTP/1.1 200 OK\r\n\r\n";
// Fields are two bytes, high byte first: the 2 at offset 2 is the data id, and the 6 at offset 14
// is the format of the audio data.
const std::string kStreamHeader = Block(46, {{2, {0, 2}}, {14, {0, 6}}});

// The two loudest samples.
const std::string kALaw = "\xAA\x2A";
// The length is given because the second byte is zero, which would otherwise end the string.
const std::string kMuLaw("\x80\0", 2);

// A block header of 20 bytes and two samples. The date starts at offset 8 and ends in the
// milliseconds, 0x03E7 = 999; the length of the samples is at offset 18. Month 0 makes the date
// invalid.
std::string Samples(int month = 1) {
  return Block(20, {{8, {125, month, 2, 3, 4, 5, 0x03, 0xE7}}, {18, {0, 2}}}) + kALaw;
}

std::string With(std::string bytes, size_t offset, char value) {
  bytes.at(offset) = value;
  return bytes;
}

// An audio socket that has sent its request to a scripted camera.
struct Connection {
  Connection() {
    recorder.Install();
    // A block whose length differs from this is refused, so it has to match the two samples that
    // Samples() sends.
    device.GetAudio(0)->bufSizeSamples = 2;
    HTTPCookieJar cookies;
    cookies.Set("session", "7");
    socket.port = server.port();
    socket.user = "admin";
    socket.password = "secret";
    socket.OpenStream(device.GetAudio(0), cookies);
    EXPECT_TRUE(PumpUntil(socket, [&] { return server.HasReceived("\r\n\r\n"); }));
  }

  bool AwaitClose() {
    return PumpUntil(socket, [&] { return !socket.IsOpen(); });
  }

  // Members are built from top to bottom and destroyed in reverse, so the socket goes before the
  // device it was built with.
  TestClock clock;
  HostRecorder recorder;
  ScriptedServer server;
  OfflineDevice device{"KTB-RQ1150"};
  MovraHTTPAudioSocket socket{device};
};

TEST(AudioStream, RequestCarriesTheCredentialsAndTheCookie) {
  Connection c;
  EXPECT_EQ(c.server.Received(),
            "GET /cgi-bin/get_audio.cgi HTTP/1.1\r\nConnection: Keep-Alive\r\n"
            "Authorization: Basic YWRtaW46c2VjcmV0\r\nCookie: session=7\r\n\r\n");
}

TEST(AudioStream, IsNotOpenedWithoutAChannelOrACookie) {
  Connection c;
  c.socket.Close();
  c.socket.OpenStream(nullptr, {});
  c.socket.OpenStream(c.device.GetAudio(0), {});
  EXPECT_FALSE(c.socket.IsOpen());
  EXPECT_EQ(c.recorder.Logs(LogError), (Lines{"127.0.0.1 could not find Movra audio input",
                                              "127.0.0.1 no HTTP cookie on Movra audio input 0"}));
}

// The audio goes to the same address as the video, whether or not that could be reached.
TEST(AudioStream, IsTriedBesideTheVideoEvenWhenThatSocketCannotBeMade) {
  HostRecorder recorder;
  recorder.Install();
  OfflineDevice device("KTB-RQ1150");
  device.GetAudio(0)->SetEnabled(true);
  device.queue.cookies.Set("session", "7");
  device.SetIpAddress("127.0.0.1");
  {
    // Two connects are made to fail, the video's and the audio's. Left() at 0 shows that the
    // second was still tried after the first had failed. Error 101 is ENETUNREACH on Linux.
    const FailingConnects unreachable(2, ENETUNREACH);
    device.Input().Open();
    EXPECT_EQ(unreachable.Left(), 0);
  }
  EXPECT_FALSE(device.Input().IsConnected());
  EXPECT_THAT(recorder.Logs(LogError), testing::ElementsAre("127.0.0.1 connect socket error 101",
                                                            "127.0.0.1 connect socket error 101"));
  EXPECT_FALSE(recorder.Logged("127.0.0.1 input video socket open"));
}

TEST(AudioStream, BlocksBecomeMuLawWithTheCamerasTimeOrElseTheirArrivalTime) {
  const std::string stream = kHead + kStreamHeader + Samples() + Samples(0) + Samples();
  // Of the 131 bytes, 19 are HTTP and the next 46 the stream header. In steps of 30 the first
  // piece ends 11 bytes into that header, and the third holds its last 5 bytes, the whole first
  // block and 3 bytes of the second.
  for (const size_t step : {size_t{1}, size_t{30}, stream.size()}) {
    SCOPED_TRACE(step);
    Connection c;
    for (size_t at = 0; at < stream.size(); at += step) {
      c.server.Send(stream.substr(at, step));
      PumpOnce(c.socket);
    }
    ASSERT_TRUE(PumpUntil(c.socket, [&] { return c.recorder.Count(standin::kPacketAudio) >= 3; }));
    std::vector<int64_t> times;
    for (const standin::Packet& frame : c.recorder.AudioFrames()) {
      EXPECT_EQ(frame.data, kMuLaw);
      times.push_back(UnixMilliseconds(frame));
    }
    // The middle block has month 0, so it takes its arrival time, which is kNow because the clock
    // stands still here.
    EXPECT_THAT(times, testing::ElementsAre(kCameraSecond + 999, kNow, kCameraSecond + 999));
  }
}

TEST(AudioStream, UnexpectedHeaderFieldClosesTheSocket) {
  // Each case changes one byte. A 1 in the high byte of the data id turns 0x0002 into 0x0102,
  // hence the 258 in the message; the last case does the same to the block length.
  const std::pair<std::string, std::string> cases[] = {
      {With(kStreamHeader, 2, 1), "Movra response audio data id invalid value 258"},
      {With(kStreamHeader, 9, 1), "Movra response audio format invalid value 1"},
      {With(kStreamHeader, 13, 1), "Movra response audio samp freq not 8 Khz 1"},
      {With(kStreamHeader, 15, 5), "Movra response audio data unknown format 5"},
      {With(kStreamHeader, 17, 9), "Movra response audio response error code 9"},
      {kStreamHeader + With(Samples(), 3, 2), "Movra audio data id invalid value 2"},
      {kStreamHeader + With(Samples(), 19, 1), "invalid audio data len 1"},
      {kStreamHeader + With(Samples(), 18, 1), "invalid audio data len 258"},
  };
  for (const auto& [bytes, line] : cases) {
    Connection c;
    // A good block follows the bad bytes, so the zero count below shows that nothing behind the
    // fault is passed on.
    c.server.Send(kHead + bytes + Samples());
    ASSERT_TRUE(c.AwaitClose()) << line;
    EXPECT_EQ(c.recorder.Logs(LogError), Lines{"127.0.0.1 " + line});
    EXPECT_EQ(c.recorder.Count(standin::kPacketAudio), 0U);
  }
}

TEST(AudioStream, DeletedChannelIsNotUsed) {
  Connection c;
  // The channel goes while the socket is still open for it, and the data that comes next must
  // close the socket.
  c.device.SetAudioCount(0);
  c.server.Send(kHead + kStreamHeader + Samples());
  ASSERT_TRUE(c.AwaitClose());
  EXPECT_EQ(c.recorder.Count(standin::kPacketAudio), 0U);
}

void AwaitConnections(Rig& rig, uint64_t count) {
  rig.RunUntil([&] { return rig.camera.Count().openConnections == count; });
}

TEST(AudioStream, EndsWithItsChannelWhileTheVideoGoesOn) {
  Rig rig;
  rig.AwaitVideo();
  AwaitConnections(rig, 2);
  rig.Configure("<Audio Inputs='0'/>");
  AwaitConnections(rig, 1);
  // As long as the wait before a retry, so an audio stream that was going to come back would do so
  // here.
  rig.clock.Advance(300s);
  rig.Run(20);
  EXPECT_EQ(rig.camera.Count().openConnections, 1U);
  EXPECT_TRUE(rig.Input().receiving);
  EXPECT_EQ(rig.camera.Count().streamsOpened, 1U);
}

// The video goes on meanwhile, and is neither waited for nor opened again.
TEST(AudioStream, ComesBackBesideTheVideoPacedLikeAnyConnection) {
  Rig rig;
  AudioBase& audio = *rig.Device().GetAudio(0);
  const auto count = [&](const std::string& line) {
    return std::ranges::count(rig.recorder.Logs(), "127.0.0.1 " + line);
  };
  const auto opens = [&] { return count("Movra HTTP audio socket open"); };
  const auto audioFrames = [&] { return rig.recorder.Count(standin::kPacketAudio); };
  rig.AwaitVideo();
  rig.RunUntil([&] { return audioFrames() > 0; });

  // A stream that was delivering gets one attempt at once, and one that failed waits.
  audio.bufSizeSamples = 100;
  rig.RunUntil([&] { return count("invalid audio data len 2950") == 2; });
  EXPECT_EQ(opens(), 2);
  audio.bufSizeSamples = 2950;
  const size_t before = audioFrames();
  // One second short of the 300 second wait nothing may open; the second after it brings the third
  // open.
  rig.clock.Advance(299s);
  rig.Run(20);
  EXPECT_EQ(opens(), 2);
  EXPECT_EQ(audioFrames(), before);

  rig.clock.Advance(1s);
  rig.RunUntil([&] { return audioFrames() > before; });
  EXPECT_EQ(opens(), 3);
  EXPECT_EQ(rig.camera.Count().streamsOpened, 1U);
  EXPECT_TRUE(rig.Input().receiving);

  rig.Configure(ChannelXml("Enabled='0'"));
  AwaitConnections(rig, 0);
}

// A JPEG camera's video input, opened on a scripted server in a session with a cookie.
struct VideoInSession {
  VideoInSession() {
    recorder.Install();
    // The cookie has to be set before Open(), which does not connect a JPEG input without one.
    device.queue.cookies.Set("session", "7");
    input.port = server.port();
    input.Open();
  }

  bool AwaitRequest() {
    return PumpUntil(input, [&] { return server.HasReceived("\r\n\r\n"); });
  }

  TestClock clock;
  HostRecorder recorder;
  ScriptedServer server;
  OfflineDevice device{"KTB-RQ1150"};
  MovraInput& input = device.Input();
};

// The session can lose its cookie while the video runs on with the one it was opened with.
TEST(AudioStream, WithoutACookieIsTriedBesideTheVideoOnlyOnceInSecondsPerConnect) {
  VideoInSession camera;
  auto& [clock, recorder, server, device, input] = camera;
  ASSERT_TRUE(camera.AwaitRequest());

  device.queue.cookies.Clear();
  device.GetAudio(0)->SetEnabled(true);
  const auto attempts = [&] {
    return std::ranges::count(recorder.Logs(LogError),
                              "127.0.0.1 no HTTP cookie on Movra audio input 0");
  };
  // The time stands still during the twenty passes, so they make one attempt between them; the
  // next needs SecondsPerConnect to go by.
  for (const int expected : {1, 2}) {
    for (int pass = 0; pass < 20; ++pass) PumpOnce(input);
    EXPECT_EQ(attempts(), expected);
    clock.Advance(std::chrono::seconds(GetPluginInstance()->SecondsPerConnect));
  }
  EXPECT_TRUE(input.IsConnected());
  EXPECT_FALSE(server.Accept()) << "no audio connection";
}

// As the video is opened: neither while its channel is off nor while a request waits, which may be
// the renewal of the session whose cookie it needs.
TEST(AudioStream, IsNotTriedBesideTheVideoWhileItsChannelIsOffOrARequestWaits) {
  struct Case {
    const char* name;
    std::function<void(OfflineDevice&)> hold, release;
  };
  const Case cases[] = {
      {"channel off", [](OfflineDevice&) {},
       [](OfflineDevice& device) { device.GetAudio(0)->SetEnabled(true); }},
      {"request waiting",
       [](OfflineDevice& device) {
         device.GetAudio(0)->SetEnabled(true);
         ASSERT_EQ(
             device.queue.PushBack({.url = URL("http", "127.0.0.1", 80, "/cgi-bin/x.cgi", "", "")})
                 .code,
             QueueOK);
       },
       [](OfflineDevice& device) { device.queue.PopFront(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoInSession camera;
    auto& [clock, recorder, server, device, input] = camera;
    ASSERT_TRUE(camera.AwaitRequest());

    c.hold(device);
    // Two whole waits go by, so pacing cannot be what keeps the audio from being tried.
    for (int round = 0; round < 2; ++round) {
      for (int pass = 0; pass < 20; ++pass) PumpOnce(input);
      clock.Advance(std::chrono::seconds(GetPluginInstance()->SecondsPerConnect));
    }
    EXPECT_TRUE(input.IsConnected());
    EXPECT_FALSE(server.Accept()) << "no audio connection";
    EXPECT_FALSE(recorder.Logged("audio"));

    c.release(device);
    EXPECT_TRUE(PumpUntil(input, [&] { return server.Accept(); }));
    EXPECT_TRUE(recorder.Logged("127.0.0.1 Movra HTTP audio socket open"));
  }
}

}  // namespace
}  // namespace movra::test
