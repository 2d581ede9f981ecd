/*
 * Tests the reading of a multipart JPEG stream: the request, the splitting into images and
 * footers, what is refused, and when a connection is given up and may be opened again. Connection
 * opens a video input on a scripted server; a test then sends bytes and pumps the input, and the
 * recorder shows the resulting frames, logs and events. The device's request queue and
 * IsConnectDue() tell what would happen next.
 */
#include "camera/rig.h"
#include "support/scripted_server.h"

namespace movra::test {
namespace {

using testing::IsEmpty;

const std::string kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n--myboundary\r\n";
const std::string kImage = "\xFF\xD8 picture \xFF\xD9";

// With motion, as the frame after the first of its second.
std::string Footer(int month = 1) {
  return Block(48, {{1, {0x30}}, {8, {125, month, 2, 3, 4, 5, 1}}});
}

// The length is that of the body unless another is given, which lets a test send a false one. A
// part ends with the boundary that opens the next, as kHead does, so parts can be strung together.
std::string Part(const std::string& body, const std::string& type = "image/jpeg",
                 const std::string& length = "") {
  return "Content-Type: " + type +
         "\r\nContent-Length: " + (length.empty() ? std::to_string(body.size()) : length) +
         "\r\n\r\n" + body + "\r\n--myboundary\r\n";
}

// An input that has sent its request to a scripted camera.
struct Connection {
  explicit Connection(const std::string& model = "KTB-RQ1150") : device(model) {
    recorder.Install();
    device.SetUsername("admin");
    device.SetPassword("secret");
    // Has to be set before Open(), which does not connect without a cookie.
    device.queue.cookies.Set("session", "7");
    input.port = server.port();
    input.framerate = 10;
    input.footerSize = 48;
    Open();
  }

  void Open() {
    input.Open();
    EXPECT_TRUE(PumpUntil(input, [&] { return server.Accept(); }));
    EXPECT_TRUE(PumpUntil(input, [&] { return server.HasReceived("\r\n\r\n"); }));
  }

  bool AwaitFrames(size_t count) {
    return PumpUntil(input, [&] { return recorder.Count(standin::kPacketVideo) >= count; });
  }

  bool AwaitClose() {
    return PumpUntil(input, [&] { return !input.IsConnected(); });
  }

  TestClock clock;
  HostRecorder recorder;
  ScriptedServer server;
  OfflineDevice device;
  MovraInput& input = device.Input();
};

TEST(JpegStream, RequestNamesTheStreamOnlyForFamiliesThatHaveSeveral) {
  const std::pair<std::string, std::string> cases[] = {{"KTB-RQ1150", "&stream=0"},
                                                       {"KTB-RQ1130", "&stream=0"},
                                                       {"KTB-RQ1760", ""},
                                                       {"KTB-RQ1560", "&stream=0"},
                                                       {"KTB-RQ1500", ""}};
  for (const auto& [model, stream] : cases) {
    Connection c(model);
    EXPECT_EQ(c.server.Received(),
              "GET /liveimg.cgi?serverpush=1" + stream +
                  "&framerate=10 HTTP/1.1\r\nConnection: Keep-Alive\r\n"
                  "Authorization: Basic YWRtaW46c2VjcmV0\r\nCookie: session=7\r\n\r\n");
    EXPECT_EQ(c.recorder.Logs(LogInfo), Lines{"127.0.0.1 input video socket open"});
  }
}

TEST(JpegStream, IsNotOpenedOnceTheDeviceHasNoCookie) {
  Connection c;
  c.input.Close();
  c.device.queue.cookies.Clear();
  c.input.Open();
  EXPECT_FALSE(c.input.IsConnected());
}

TEST(JpegStream, GivesTheSameImagesHoweverTheBytesAreSplit) {
  // An image whose bytes hold a complete text/html part, boundary included. It comes out whole
  // only if the reader goes by Content-Length and does not search for the boundary. The empty
  // queue below shows that the inner part was not taken for a page.
  const std::string lookalike = "\xFF\xD8" + Part("text/html", "text/html") + "\xFF\xD9";
  const std::string stream = kHead + Part(kImage + Footer()) + Part("hello", "text/plain") +
                             Part(lookalike + Footer()) + Part(kImage + Footer());
  for (const size_t step : {size_t{1}, size_t{7}, size_t{200}, stream.size()}) {
    SCOPED_TRACE(step);
    Connection c;
    for (size_t at = 0; at < stream.size(); at += step) {
      c.server.Send(stream.substr(at, step));
      PumpOnce(c.input);
    }
    ASSERT_TRUE(c.AwaitFrames(3));
    Lines images;
    for (const standin::Packet& frame : c.recorder.VideoFrames()) images.push_back(frame.data);
    EXPECT_EQ(images, (Lines{kImage, lookalike, kImage}));
    EXPECT_THAT(c.device.TakeQueued(), IsEmpty());
  }
}

TEST(JpegStream, ImageKeepsItsArrivalTimeUnlessTheFooterGivesARealDate) {
  const struct {
    std::string footer;
    int64_t time;
    bool motion;
  } cases[] = {{Footer(), kCameraSecond + 100, true},
               {Footer(0), kNow, true},
               {Footer().substr(0, 32), kNow, false},
               {"", kNow, false}};
  for (const auto& [footer, time, motion] : cases) {
    Connection c;
    // The footer is cut off the end of the part by this size, so it has to match each row for the
    // image to come out whole. The footer of 32 bytes is too short for this model and gives
    // neither time nor motion.
    c.input.footerSize = static_cast<int>(footer.size());
    c.server.Send(kHead + Part(kImage + footer));
    ASSERT_TRUE(c.AwaitFrames(1));
    const standin::Packet frame = c.recorder.VideoFrames().front();
    EXPECT_EQ(frame.data, kImage);
    EXPECT_EQ(UnixMilliseconds(frame), time);
    EXPECT_EQ(frame.flags, motion ? standin::kFlagMotion : 0);
  }
}

TEST(JpegStream, InvalidPartClosesTheConnection) {
  const std::string good = kImage + Footer();
  // Some rows would yield a good image if the sums were done carelessly: 2^32 + 61 is 61 in 32
  // bits, and a length of 11 less a footer of -2 is 13, the true size of the image.
  const struct {
    const char* what;
    std::string part;
    int footerSize = 48;
  } cases[] = {
      {"no start of image", Part(good.substr(1))},
      {"no end of image", Part(good + "x")},
      {"only a footer", Part(Footer())},
      {"shorter than the footer", Part(kImage)},
      {"no length", Part(good, "image/jpeg", "many")},
      {"negative length", Part(good, "image/jpeg", "-60")},
      {"negative length of another type", Part(good, "text/plain", "-60")},
      {"length that wraps to the right one",
       Part(good, "image/jpeg", std::to_string((1ULL << 32) + good.size()))},
      {"overflowing length", Part(good, "image/jpeg", "99999999999999999999")},
      {"overflowing length of another type", Part(good, "text/plain", "99999999999999999999")},
      // Read as 0, as a stream reads it.
      {"sign before a minus", Part(good, "image/jpeg", "+-" + std::to_string(good.size()))},
      {"negative footer size", Part(kImage, "image/jpeg", std::to_string(kImage.size() - 2)), -2},
  };
  for (const auto& [what, part, footerSize] : cases) {
    SCOPED_TRACE(what);
    Connection c;
    c.input.footerSize = footerSize;
    // The good part behind the bad one must not come through, as the connection is closed at the
    // fault.
    c.server.Send(kHead + part + Part(good));
    ASSERT_TRUE(c.AwaitClose());
    EXPECT_EQ(c.recorder.Logs(LogError),
              Lines{"127.0.0.1 invalid JPEG data detected, closing video socket"});
    EXPECT_EQ(c.recorder.Count(standin::kPacketVideo), 0U);
  }
}

TEST(JpegStream, PartLengthMayHaveASignAndSpaceInFront) {
  const std::string good = kImage + Footer();
  const std::string size = std::to_string(good.size());
  for (const std::string& length : {"+" + size, " \t" + size}) {
    SCOPED_TRACE(length);
    Connection c;
    // The second part shows that the length was read exactly, since a wrong one would leave the
    // reader out of step.
    c.server.Send(kHead + Part(good, "image/jpeg", length) + Part(good));
    ASSERT_TRUE(c.AwaitFrames(2));
    EXPECT_TRUE(c.input.IsConnected());
    EXPECT_THAT(c.recorder.Logs(LogError), IsEmpty());
  }
}

TEST(JpegStream, NewConnectionForgetsTheHalfPartOfTheLast) {
  Connection c;
  // These 60 bytes are the 48 of the part's headers and 12 of its 61 byte body. If they were kept,
  // the start of the next response would be taken for the rest of that body.
  c.server.Send(kHead + Part(kImage + Footer()).substr(0, 60));
  c.server.Close();
  ASSERT_TRUE(c.AwaitClose());
  c.Open();
  // The length in the response's own header is not that of a part, and must not be waited for.
  c.server.Send("HTTP/1.1 200 OK\r\nContent-Length: 999999\r\n\r\n--myboundary\r\n" +
                Part(kImage + Footer()));
  ASSERT_TRUE(c.AwaitFrames(1));
}

TEST(JpegStream, BytesThatFinishNoFrameForFifteenSecondsAreVideoLoss) {
  Connection c;
  c.server.Send(kHead);
  // Passes all but the last second in silence, then sends one byte that finishes nothing, so that
  // bytes alone are shown not to restart the count.
  const auto trickleFor = [&](std::chrono::seconds time) {
    PumpFor(c.clock, time - 1s, c.input);
    c.clock.Advance(1s);
    c.server.Send(" ");
    PumpOnce(c.input);
  };
  // Each frame starts the count again.
  for (const size_t frames : {1, 2}) {
    c.server.Send(Part(kImage + Footer()));
    ASSERT_TRUE(c.AwaitFrames(frames));
    // 7 + 7 = 14 seconds stay under the limit of 15, and the one second after the loop reaches it.
    // Frames had come before, so a new connection is due at once.
    trickleFor(7s);
    trickleFor(7s);
    ASSERT_TRUE(c.input.IsConnected());
  }
  trickleFor(1s);
  EXPECT_TRUE(c.recorder.Logged("127.0.0.1 Frame receive timeout (15 secs)."));
  EXPECT_EQ(c.recorder.Events("Connected=\"0\"").size(), 1U);
  EXPECT_FALSE(c.input.IsConnected());
  EXPECT_TRUE(c.input.IsConnectDue());
}

// Such a camera once held its connection for as long as it sent, and none of it was recorded.
TEST(JpegStream, StreamThatDeliversNoFrameInFifteenSecondsFromTheOpenIsClosed) {
  const std::pair<const char*, std::string> cases[] = {
      {"parts that are not images", Part("hello", "text/plain")},
      {"empty parts", Part("", "text/plain")},
      {"empty parts without a type", "Content-Length: 0\r\n\r\n\r\n--myboundary\r\n"},
  };
  for (const auto& [what, part] : cases) {
    SCOPED_TRACE(what);
    Connection c;
    c.server.Send(kHead);
    for (int second = 1; second <= 15; ++second) {
      ASSERT_TRUE(c.input.IsConnected()) << second;
      c.clock.Advance(1s);
      std::string parts;
      // Parts that are complete but hold no image must not count as delivery, however many of them
      // come.
      for (int count = 0; count < 100; ++count) parts += part;
      c.server.Send(parts);
      PumpOnce(c.input);
    }
    EXPECT_FALSE(c.input.IsConnected());
    EXPECT_EQ(c.recorder.Logs(LogWarning),
              (Lines{"127.0.0.1 Frame receive timeout (15 secs).", "127.0.0.1 RTSPSocket closed"}));
    EXPECT_THAT(c.recorder.Events(), IsEmpty());
    EXPECT_FALSE(c.input.IsConnectDue()) << "it never delivered, so it waits";
  }
}

// A camera that answers every new session with a page as well is paced like any failure.
TEST(JpegStream, PageInPlaceOfTheStreamRestartsTheDeviceOncePerConnection) {
  Connection c;
  // The first page allows a new connection at once, and the second makes it wait for 300 seconds.
  // The page comes in three pieces, yet the queue must hold the start-up requests just once.
  for (const bool atOnce : {true, false}) {
    for (const char* piece :
         {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", "<p>", "</p>"}) {
      c.server.Send(piece);
      PumpOnce(c.input);
    }
    c.server.Close();
    ASSERT_TRUE(c.AwaitClose());
    EXPECT_EQ(c.device.TakeQueued(), (Lines{kAskModel, kAskPicture, kAskPicture}));
    EXPECT_EQ(c.input.IsConnectDue(), atOnce);
    if (!atOnce) {
      c.clock.Advance(299s);
      EXPECT_FALSE(c.input.IsConnectDue());
      c.clock.Advance(1s);
      EXPECT_TRUE(c.input.IsConnectDue());
    }
    c.Open();
  }
}

}  // namespace
}  // namespace movra::test
