/*
 * Runs a configuration device against a scripted server on the local machine and checks the
 * requests it sends, the replies it accepts and how it recovers from failures. A test queues
 * requests, lets one pass start the connection, then pumps further passes until the request has
 * arrived or the connection has closed. TestDevice notes replies, finished batches and restarts,
 * and the recorder keeps the log lines. The tests move the clock by hand, so pauses of 300 seconds
 * and timeouts of 60 pass without real waiting.
 */
#include <gmock/gmock.h>
#include <poll.h>

#include <csignal>

#include "http/config_device.h"
#include "support/descriptors.h"
#include "support/host_recorder.h"
#include "support/scripted_server.h"
#include "support/test_clock.h"
#include "support/test_instance.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Head and body together. A reply one byte longer ends in "recv buffer full".
constexpr size_t kLargestReply = 65535;

// Extra headers must bring their own line ends. With a five-digit body length and no extra headers
// the head is 42 bytes, a number that the size tests below build on.
std::string Ok(const std::string& body = "", const std::string& headers = "") {
  return "HTTP/1.0 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A device whose reaction is chosen by the reply's body: "more" queues another request, "renew"
// keeps the current one and puts a new one before it, "nonsense" reports a failure, and other
// bodies just finish the request.
class TestDevice : public HTTPConfigDevice {
 public:
  struct Reply {
    uint32_t kind, param;
    std::string body;
  };

  TestDevice() : HTTPConfigDevice(1, HTTPVersion::V1_0) {}

  // Uses the port, user and password of the moment, so a test has to set them before it builds a
  // URL.
  URL Url(std::string_view path) const { return {"http", host, port, path, user, password}; }
  int Fd() const { return fd.Get(); }
  using HTTPConfigSocket::SendRequest;

  bool ServiceConfigFdSets(const FdSets& sets) override {
    const bool batchDone = HTTPConfigDevice::ServiceConfigFdSets(sets);
    // Counts the passes that reported a finished batch, not the requests in it.
    batches += batchDone;
    return batchDone;
  }
  void Reconnect() override {
    ++restarts;
    // Makes a restart visible to the server as a request for /start.
    QueueRequest({Url("/start")});
  }
  Handled HandleResponse(const HTTPResponse& response, uint32_t kind, uint32_t param) override {
    replies.push_back({kind, param, response.GetBody()});
    if (response.GetBody() == "more") QueueRequest({Url("/more")});
    if (response.GetBody() != "renew") {
      return response.GetBody() == "nonsense" ? Handled::Failed : Handled::Remove;
    }
    // The kept request stays queued, so it goes out again after /renew.
    QueueRequestFirst({.url = Url("/renew"), .background = true});
    return Handled::Keep;
  }
  std::unique_ptr<BaseInput> CreateInput(uint32_t) override { return nullptr; }
  void SyncClock() override {}

  std::vector<Reply> replies;
  int batches = 0;
  int restarts = 0;
};

class ConfigSocket : public testing::Test {
 protected:
  ConfigSocket() {
    // With the default action a SIGPIPE would end the test program, so a send that raises it can't
    // go unnoticed.
    std::signal(SIGPIPE, SIG_DFL);
    recorder.Install();
    device->SetPort(server.port());
  }

  // One pass, which starts the connection and sends nothing yet.
  void Connect() {
    FdSets sets;
    ASSERT_GE(device->FillFdSets(sets), 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Accept(); }));
  }

  // Waits for the blank line that ends the request head, then empties the server's buffer so the
  // next request is read on its own.
  std::string AwaitRequest() {
    Connect();
    EXPECT_TRUE(PumpUntil(*device, [&] { return server.HasReceived("\r\n\r\n"); }));
    return server.TakeReceived();
  }

  void AwaitClose() {
    ASSERT_TRUE(PumpUntil(*device, [&] { return !device->IsOpen(); }));
  }

  // Returns the request that was answered.
  std::string Exchange(const std::string& reply) {
    const std::string request = AwaitRequest();
    server.Send(reply);
    AwaitClose();
    // Both ends must have seen the close before the next exchange, which expects a new connection.
    EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
    return request;
  }

  // Not a plain query: if the device is allowed to connect, this call starts the connection.
  bool Connects() {
    FdSets sets;
    return device->FillFdSets(sets) >= 0;
  }

  // Gives the device a session, an identity and two waiting requests for a failure to take away.
  void Establish() {
    // /login is answered below, which leaves /a?x=1 and /b waiting. The timer is reset so that it
    // connects at once, even if a pause from an earlier round is running.
    for (const char* path : {"/login", "/a?x=1", "/b"}) device->QueueRequest({device->Url(path)});
    device->ResetConnectTimer();
    Exchange(Ok("", "Set-Cookie: id=1\r\n"));
    server.Close();
    // Known values, so that finding them empty later proves that the failure cleared them.
    device->Name = device->Serial = device->Firmware = "known";
    device->restarts = device->batches = 0;
    // Counted while both ends are closed, as the baseline for finding a leaked descriptor.
    descriptors = OpenDescriptorCount();
    recorder.Clear();
  }

  // The attempt that fails must have begun `elapsed` ago.
  void ExpectRestartAfterPause(LogLevel level, const std::string& text,
                               std::chrono::seconds elapsed = 0s) {
    AwaitClose();
    server.Close();
    // ElementsAre wants exactly one line at this level, so a failure that is logged twice is
    // caught.
    EXPECT_THAT(recorder.Logs(level), ElementsAre("127.0.0.1 ConfigSocket " + text));
    EXPECT_EQ(device->restarts, 1);
    // Requests dropped by a failure must not pass for a finished batch.
    EXPECT_EQ(device->batches, 0);
    EXPECT_EQ(device->Name + device->Serial + device->Firmware + device->GetLocalAddress(), "");
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    // The 300 seconds run from the start of the failed attempt. After a 60-second timeout the
    // clock moves 239 seconds, where connecting is still refused, and then one more.
    clock.Advance(299s - elapsed);
    EXPECT_FALSE(Connects());
    clock.Advance(1s);
    // The request is /start and not the waiting /a?x=1, and it has no Cookie line, so both the
    // queue and the session are gone.
    EXPECT_EQ(Exchange(Ok()),
              "GET /start HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: NeltoDVR\r\n"
              "Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    EXPECT_TRUE(device->IsConfigIdle());
  }

  TestClock clock;
  TestInstance instance;
  HostRecorder recorder;
  ScriptedServer server;
  // Declared after the clock, the recorder and the server, so it is destroyed before them.
  std::unique_ptr<TestDevice> device = std::make_unique<TestDevice>();
  size_t descriptors = 0;
};

TEST_F(ConfigSocket, NewDeviceStartsOnPort80WhateverPortTheHostIsOffered) {
  instance.defaultPort = 0;
  const TestDevice fresh;
  EXPECT_EQ(fresh.GetIpAddress(), "127.0.0.1");
  EXPECT_EQ(fresh.GetPort(), 80);
  EXPECT_EQ(fresh.GetUsername() + ":" + fresh.GetPassword(), "user:pass");
  EXPECT_FALSE(fresh.HasPendingRequests());
  EXPECT_TRUE(fresh.IsConfigIdle());
}

TEST_F(ConfigSocket, SendsEachRequestOnItsOwnConnectionWithTheCookiesSoFar) {
  device->SetUsername("admin");
  device->SetPassword("secret");
  const URL first = device->Url("/a.cgi?x=1,2");
  device->QueueRequest({.url = first, .kind = 7, .param = 3});
  device->QueueRequest({.url = device->Url("/b.cgi?y=2"), .kind = 8, .method = HTTPMethod::Post});
  device->QueueRequest({.url = device->Url("/c.cgi"), .kind = 9});
  EXPECT_FALSE(device->IsConfigIdle());

  // The pairs of the first Set-Cookie line come back in the next request, and the second line,
  // no=1, does not.
  EXPECT_EQ(Exchange(Ok("one", "Set-Cookie: id=1; lang=en; Path=/\r\nSet-Cookie: no=1\r\n")),
            "GET /a.cgi?x=1,2 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: NeltoDVR\r\n"
            "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");
  // A POST moves the query into the body, so y=2 leaves the path and gives the length 3. The
  // connection closes although the reply asks for keep-alive.
  EXPECT_EQ(Exchange(Ok("two", "Set-Cookie: id=2\r\nConnection: keep-alive\r\n")),
            "POST /b.cgi HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: NeltoDVR\r\n"
            "Content-Length: 3\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Cache-Control: no-cache\r\nCookie: id=1; lang=en; Path=/\r\n"
            "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\ny=2");
  // id=2 has replaced the old id, while lang=en from the first reply is kept.
  EXPECT_THAT(Exchange(Ok("three")), HasSubstr("\r\nCookie: id=2; lang=en\r\n"));

  EXPECT_THAT(device->replies, ElementsAre(FieldsAre(7, 3, "one"), FieldsAre(8, 0, "two"),
                                           FieldsAre(9, 0, "three")));
  EXPECT_TRUE(device->IsConfigIdle());
  EXPECT_EQ(device->GetLocalAddress(), "127.0.0.1");
  EXPECT_THAT(recorder.Logs(LogDebug),
              testing::IsSupersetOf({"127.0.0.1 ConfigSocket queued " + first.ToString(),
                                     "127.0.0.1 ConfigSocket parsed " + first.ToString()}));
  // The URLs are logged, but the password in them must not be.
  EXPECT_THAT(recorder.Logs(), testing::Each(Not(HasSubstr("secret"))));
}

// Each byte has to restart the 60-second timeout. The reply has 43 bytes with 59 seconds after
// each, some 42 minutes in all.
TEST_F(ConfigSocket, CollectsAReplyThatArrivesByteByByteHoweverSlowly) {
  device->QueueRequest({device->Url("/a")});
  AwaitRequest();
  for (const char byte : Ok("hello")) {
    ASSERT_THAT(device->replies, IsEmpty());
    ASSERT_TRUE(device->IsOpen());
    server.Send({&byte, 1});
    pollfd arrival{device->Fd(), POLLIN};
    // Waits until the byte can be read, so that the single pass after it is sure to find it.
    ASSERT_TRUE(WaitUntil([&] { return poll(&arrival, 1, 0) == 1; }));
    PumpOnce(*device);
    PumpFor(clock, 59s, *device);
  }
  EXPECT_THAT(device->replies, ElementsAre(FieldsAre(0, 0, "hello")));
}

TEST_F(ConfigSocket, ReplyWithoutALengthEndsWithTheConnection) {
  device->QueueRequest({device->Url("/a")});
  AwaitRequest();
  // Without a Content-Length the end of the body is unknown, so the first pass must not report a
  // reply.
  server.Send("HTTP/1.0 200 OK\r\n\r\nfirst");
  pollfd arrival{device->Fd(), POLLIN};
  ASSERT_TRUE(WaitUntil([&] { return poll(&arrival, 1, 0) == 1; }));
  PumpOnce(*device);
  EXPECT_THAT(device->replies, IsEmpty());

  server.Send(" and last");
  server.Close();
  AwaitClose();
  EXPECT_THAT(device->replies, ElementsAre(FieldsAre(0, 0, "first and last")));
  EXPECT_EQ(device->restarts, 0);
}

TEST_F(ConfigSocket, SendsAKeptRequestAgainBehindOnePutFirstAndReportsTheBatchOnce) {
  device->QueueRequest({device->Url("/a")});
  device->QueueRequest({device->Url("/b")});
  device->QueueRequest({.url = device->Url("/move"), .background = true});
  const struct {
    std::string path;
    const char* reply;
    int batches;
  } steps[] = {
      {"/a", "renew", 0}, {"/renew", "", 0}, {"/a", "", 0}, {"/b", "", 1}, {"/move", "", 1}};

  for (const auto& [path, reply, batches] : steps) {
    EXPECT_THAT(Exchange(Ok(reply)), testing::StartsWith("GET " + path + " "));
    EXPECT_EQ(device->batches, batches) << path;
  }
  EXPECT_FALSE(device->HasPendingRequests());
}

TEST_F(ConfigSocket, TakesTheLargestReplyOnADescriptorAbove1024) {
  // The C library's fd_set ends at 1024 descriptors, so this device works only if its sets hold
  // more.
  const HighDescriptors high;
  device->QueueRequest({device->Url("/a")});
  AwaitRequest();
  EXPECT_GT(device->Fd(), 1024);

  // 42 bytes of head and 65493 of body make exactly 65535.
  const std::string body(65493, 'x');
  ASSERT_EQ(server.Send(Ok(body)), kLargestReply);
  AwaitClose();
  EXPECT_THAT(device->replies, ElementsAre(FieldsAre(0, 0, body)));
}

TEST_F(ConfigSocket, TakesAReplyWhoseHeadFillsTheBuffer) {
  device->QueueRequest({device->Url("/a")});
  AwaitRequest();
  // Here the head takes 65531 bytes and leaves room for just the 4 of the body.
  const std::string reply = Ok("body", "Note: " + std::string(65485, 'x') + "\r\n");
  ASSERT_EQ(server.Send(reply), kLargestReply);
  AwaitClose();
  EXPECT_THAT(device->replies, ElementsAre(FieldsAre(0, 0, "body")));
  EXPECT_EQ(device->restarts, 0);
}

TEST_F(ConfigSocket, RestartsAfterABadReply) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.0 401 Unauthorized\r\nSet-Cookie: id=2\r\nContent-Length: 0\r\n\r\n",
       "Received HTTP status 401 Unauthorized, expected 200 OK."},
      {"\x16\x03%s%n\xFF\r\n\r\n", "Invalid HTTP response received; Path: /a?x=1"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "Invalid HTTP response received; Path: /a?x=1"},
      {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n",
       "Invalid HTTP response received; Path: /a?x=1"},
      {Ok(std::string(65494, 'x')), "recv buffer full"},
      {Ok("nonsense"), "request failed: " + device->Url("/a?x=1").ToString()},
  };
  for (const auto& [reply, text] : cases) {
    SCOPED_TRACE(text);
    Establish();
    Exchange(reply);
    ExpectRestartAfterPause(LogWarning, text);
  }
}

TEST_F(ConfigSocket, RestartsAfterARefusedConnection) {
  // Gives a port on which nobody listens.
  ScriptedServer gone;
  gone.StopListening();
  Establish();
  device->SetPort(gone.port());
  ASSERT_TRUE(Connects());
  // The attempt is already on its way to the closed port, so this affects only the restart, which
  // has to reach the live server.
  device->SetPort(server.port());
  // 111 is ECONNREFUSED on Linux. The connection is made in the background, so its failure shows
  // up at the send.
  ExpectRestartAfterPause(LogError, "send error 111");
}

TEST_F(ConfigSocket, RestartsAfterSixtySecondsOfSilenceEvenIfTheCameraHasClosed) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    Establish();
    AwaitRequest();
    // A server that closes without a byte of reply must not shorten the wait.
    if (closed) server.Close();
    PumpFor(clock, 59s, *device);
    EXPECT_TRUE(device->IsOpen());
    clock.Advance(1s);
    ExpectRestartAfterPause(LogWarning, "receive timeout (60 secs).", 60s);
  }
}

TEST_F(ConfigSocket, PassThatTheLoopHeldForLongerThanTheTimeoutCostsNoRequest) {
  Establish();
  AwaitRequest();
  // One jump with no passes in between, unlike the test above, where passes go on during the
  // silence. The device must first look for data before it gives up.
  clock.Advance(90s);
  PumpOnce(*device);
  EXPECT_TRUE(device->IsOpen());
  EXPECT_THAT(recorder.Logs(LogWarning), IsEmpty());
  server.Send(Ok());
  AwaitClose();
  EXPECT_EQ(device->restarts, 0);
  EXPECT_THAT(Exchange(Ok()), testing::StartsWith("GET /b "));
  EXPECT_EQ(device->batches, 1);
}

TEST_F(ConfigSocket, RestartsAfterAResetDuringTheSendWithoutRaisingSigpipe) {
  Establish();
  Connect();
  server.BreakPipe();
  // With no events requested, poll reports only errors and hang-ups, so this waits for the reset
  // itself.
  pollfd reset{device->Fd()};
  ASSERT_TRUE(WaitUntil([&] { return poll(&reset, 1, 0) == 1; }));
  ExpectRestartAfterPause(LogError, "send error 32");
  // signal returns the previous handler, which shows that the device left the process-wide setting
  // alone.
  EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
}

TEST_F(ConfigSocket, RestartsAfterAResetDuringTheReply) {
  Establish();
  AwaitRequest();
  server.Reset();
  // 104 is ECONNRESET on Linux.
  ExpectRestartAfterPause(LogError, "recv error 104");
}

TEST_F(ConfigSocket, RestartsAfterAnExceptionalCondition) {
  Establish();
  Connect();
  FdSets sets;
  // The condition is set by hand on a working connection, and the log line carries error number 0.
  sets.except.Add(device->Fd());
  device->ServiceFdSets(sets);
  ExpectRestartAfterPause(LogWarning, "error 0");
}

TEST_F(ConfigSocket, RestartsAfterARequestThatCannotBeSent) {
  Establish();
  Connect();
  // The scheme is compared by case, so even capitals are refused. The refusal restarts the device
  // and drops the valid requests as well.
  device->QueueRequest({URL("HTTP://cam/")});
  ExpectRestartAfterPause(LogWarning, "Request is not HTTP: HTTP");

  Establish();
  // No request text exists for this method value. Put first, it is the next to be built.
  device->QueueRequestFirst({.url = device->Url("/a"), .method = HTTPMethod{2}});
  Connect();
  ExpectRestartAfterPause(LogWarning, "empty request string to send");
}

TEST_F(ConfigSocket, KeepsTheConnectionWhenASendWouldBlock) {
  device->QueueRequest({device->Url("/a")});
  Connect();
  const std::string filler(4096, 'x');
  // Fills the socket until it takes no more, while the server leaves the data unread.
  ASSERT_TRUE(WaitUntil([&] {
    while (send(device->Fd(), filler.data(), filler.size(), 0) > 0) continue;
    return errno == EAGAIN;
  }));

  EXPECT_TRUE(device->SendRequest());
  EXPECT_THAT(recorder.Logs(LogError), ElementsAre("127.0.0.1 ConfigSocket send error 11"));
  // The request follows the last filler byte directly, so it was sent whole once there was room.
  EXPECT_TRUE(PumpUntil(*device, [&] { return server.HasReceived("xGET /a HTTP/1.0\r\n"); }));
}

TEST_F(ConfigSocket, RequestOnAnIdleSocketWaitsForThePauseUnlessTheTimerIsReset) {
  instance.SecondsPerConnect = 20;
  EXPECT_FALSE(Connects());
  device->QueueRequest({device->Url("/a")});
  // At 19 of the 20 seconds the request still waits, and one second later it may connect.
  clock.Advance(19s);
  EXPECT_FALSE(Connects());
  clock.Advance(1s);
  Exchange(Ok());

  EXPECT_FALSE(Connects());
  device->QueueRequest({device->Url("/b")});
  EXPECT_FALSE(Connects());
  device->ResetConnectTimer();
  EXPECT_TRUE(Connects());
}

TEST_F(ConfigSocket, DisablingClosesForgetsAndRefusesRequests) {
  Establish();
  AwaitRequest();
  device->SetEnabled(false);
  // Requests made while disabled are dropped, not saved: after enabling, the device is idle and /e
  // goes out first.
  device->QueueRequest({device->Url("/c")});
  device->QueueRequestFirst({device->Url("/d")});
  EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
  EXPECT_FALSE(Connects());
  EXPECT_EQ(device->Name, "");
  // Disabling is no failure, so nothing is logged.
  EXPECT_THAT(recorder.Logs(), IsEmpty());

  device->SetEnabled(true);
  EXPECT_TRUE(device->IsConfigIdle());
  device->QueueRequest({device->Url("/e")});
  EXPECT_THAT(Exchange(Ok()), AllOf(testing::StartsWith("GET /e "), Not(HasSubstr("Cookie"))));
}

TEST_F(ConfigSocket, DestroyingTheDeviceClosesItsConnection) {
  Establish();
  AwaitRequest();
  device.reset();
  EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
  server.Close();
  // The server's end is closed first, so what remains must match the baseline from Establish.
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(ConfigSocket, StartsOverWithTheNewestRequestOnceTooManyWait) {
  // Filling the queue to its limit is allowed. The next request empties it and restarts the
  // device, so the server sees /start and then /new, and no /old.
  for (size_t i = 0; i < TestDevice::kMaxQueuedRequests; ++i) {
    device->QueueRequest({device->Url("/old")});
  }
  EXPECT_EQ(device->restarts, 0);
  device->QueueRequest({device->Url("/new")});
  EXPECT_TRUE(recorder.Logged("too many requests waiting"));
  EXPECT_THAT(Exchange(Ok()), HasSubstr("GET /start "));
  EXPECT_THAT(Exchange(Ok()), HasSubstr("GET /new "));
  EXPECT_TRUE(device->IsIdle());
}

TEST_F(ConfigSocket, LetsAHandlerAddToAFullQueue) {
  for (size_t i = 0; i < TestDevice::kMaxQueuedRequests; ++i) {
    device->QueueRequest({device->Url("/old")});
  }
  // The handler queues a request of its own here, and that must not count as too many waiting.
  Exchange(Ok("more"));
  EXPECT_EQ(device->restarts, 0);
}

}  // namespace
}  // namespace movra::test
