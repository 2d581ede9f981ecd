/*
 * Runs a BaseSocket over loopback against a scripted TCP server or a UDP peer. LineSocket supplies
 * the request and takes the answer, and the pump helpers give the socket its passes until a
 * condition holds. A connection writes its request first and then reads; after most closes
 * FillFdSets opens it again only when a pause has passed. The fixture's clock is moved by hand, so
 * timeouts and pauses take no real time.
 */
#include "net/base_socket.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <poll.h>

#include <csignal>

#include "support/descriptors.h"
#include "support/host_recorder.h"
#include "support/scripted_server.h"
#include "support/test_clock.h"
#include "support/test_instance.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr size_t kBufferSize = 1024;

// Sends `request`, and takes what it receives line by line.
class LineSocket : public BaseSocket {
 public:
  LineSocket(uint16_t port, bool tcp) : BaseSocket("127.0.0.1", port, tcp, !tcp, "", "") {
    AllocateBuffer(kBufferSize);
  }

  int Fd() const { return fd.Get(); }
  // Bytes received but not consumed yet.
  size_t Held() const { return fill; }
  // Skips the request, for tests that only receive.
  void StartReading() { writePhase = false; }

  bool BuildSendData(MutableByteSpan out, size_t& length) override {
    return CopyRequest(request, out, length);
  }

  bool HandleReceivedData(MutableByteSpan data, pt::datetime now) override {
    receivedAt = now;
    const std::string_view text = AsText(data);
    // Without a line end rfind gives npos, and adding 1 wraps to 0, so nothing is consumed. Of
    // "one\ntw" the first 4 bytes are taken and 2 stay in the buffer.
    const size_t whole = text.rfind('\n') + 1;
    lines += text.substr(0, whole);
    Consume(whole);
    // A false result makes the base class close the socket without a log entry.
    return !lines.ends_with("bad\n");
  }

  // Counts only calls made while the descriptor is still open, so the tests also notice if it is
  // given up too early.
  void OnClosing() override { closings += IsOpen(); }

  std::string request = "hello";
  std::string lines;
  pt::datetime receivedAt = 0;
  int closings = 0;
};

class StreamSocket : public testing::Test {
 protected:
  StreamSocket() {
    // With the default action a SIGPIPE ends the test process, so a send that raises it can't go
    // unnoticed.
    std::signal(SIGPIPE, SIG_DFL);
    recorder.Install();
  }

  // FillFdSets opens a closed socket if it is enabled and its pause is over. A negative result
  // means that there is nothing to wait for.
  bool Opens() {
    FdSets sets;
    return socket->FillFdSets(sets) >= 0;
  }

  void Connect() {
    ASSERT_TRUE(Opens());
    ASSERT_TRUE(WaitUntil([&] { return server.Accept(); }));
  }

  void AwaitRequest() {
    Connect();
    ASSERT_TRUE(PumpUntil(*socket, [&] { return server.Received() == socket->request; }));
  }

  // Errors and hang-ups count in any case.
  void AwaitEvent(short events) {
    pollfd watched{socket->Fd(), events};
    ASSERT_TRUE(WaitUntil([&] { return poll(&watched, 1, 0) == 1; }));
  }

  // Fits only the first close of a test, since closings has to be 1 and the log may hold no other
  // entry of this level.
  void ExpectClose(LogLevel level, const std::string& text) {
    ASSERT_TRUE(PumpUntil(*socket, [&] { return !socket->IsOpen(); }));
    EXPECT_THAT(recorder.Logs(level), ElementsAre("127.0.0.1 " + text));
    EXPECT_EQ(socket->closings, 1);
  }

  // Tries one second before the end and at the end, and leaves the socket open again.
  void ExpectPause(std::chrono::seconds pause) {
    clock.Advance(pause - 1s);
    EXPECT_FALSE(Opens());
    clock.Advance(1s);
    EXPECT_TRUE(Opens());
  }

  // Members are destroyed from last to first, so the socket goes while the clock, the instance and
  // the recorder are still there.
  TestClock clock;
  TestInstance instance;
  HostRecorder recorder;
  ScriptedServer server;
  std::unique_ptr<LineSocket> socket = std::make_unique<LineSocket>(server.port(), true);
};

TEST_F(StreamSocket, SendsThenReceivesAndKeepsWhatWasNotConsumed) {
  // Pushes the socket's number above 1024, where the system's own fd_set ends.
  const HighDescriptors high;
  const auto registered = [&] {
    FdSets sets;
    const int fd = socket->FillFdSets(sets);
    EXPECT_GT(fd, 1024);
    return std::array{sets.read.Contains(fd), sets.write.Contains(fd), sets.except.Contains(fd)};
  };
  EXPECT_THAT(registered(), ElementsAre(false, true, true));
  AwaitRequest();
  EXPECT_THAT(registered(), ElementsAre(true, false, false));
  EXPECT_EQ(socket->localAddress, "127.0.0.1");

  server.Send("one\ntw");
  ASSERT_TRUE(PumpUntil(*socket, [&] { return socket->Held() == 2; }));
  server.Send("o\n");
  EXPECT_TRUE(PumpUntil(*socket, [&] { return socket->lines == "one\ntwo\n"; }));
  EXPECT_EQ(socket->receivedAt, pt::now());

  EXPECT_FALSE(socket->HandleRead());  // nothing there, which is no failure
  EXPECT_TRUE(socket->IsOpen());
  EXPECT_THAT(recorder.Logs(), IsEmpty());
}

TEST_F(StreamSocket, ResumesASendThatWouldBlockAndHasNoTimeOutMeanwhile) {
  constexpr size_t kMoreThanTheSystemBuffers = 4 << 20;
  socket->request.clear();
  for (int i = 0; socket->request.size() < kMoreThanTheSystemBuffers; ++i) {
    // Running numbers instead of one repeated character, so that a piece lost or sent twice
    // changes the text.
    socket->request += std::to_string(i);
  }
  socket->AllocateBuffer(socket->request.size());
  Connect();
  const int sendBufferSize = 256 << 10;
  // A fixed size also stops Linux from growing the buffer by itself, which could take in more of
  // the request before a send blocks.
  setsockopt(socket->Fd(), SOL_SOCKET, SO_SNDBUF, &sendBufferSize, sizeof sendBufferSize);
  while (recorder.Logs().empty()) ASSERT_TRUE(socket->HandleWrite());
  // The server reads nothing here, yet twice the receive timeout does no harm while the request is
  // still going out.
  PumpFor(clock, 2 * std::chrono::seconds(BaseSocket::kReceiveTimeoutSeconds), *socket);
  EXPECT_TRUE(socket->IsOpen());

  EXPECT_TRUE(PumpUntil(*socket, [&] { return server.Received() == socket->request; }));
  // 11 is EAGAIN: it is logged, but the socket stays open and goes on where the send stopped.
  EXPECT_THAT(recorder.Logs(LogError), testing::Each("127.0.0.1 send error 11"));
  EXPECT_EQ(socket->closings, 0);
}

TEST_F(StreamSocket, PausesForSecondsPerConnectAfterARefusedConnection) {
  server.StopListening();
  ASSERT_TRUE(Opens());
  // 111 is ECONNREFUSED. The connect doesn't block, so the refusal shows only at the first send.
  ExpectClose(LogError, "send error 111");
  ExpectPause(300s);

  socket->Close();
  // Set after the close and still obeyed, so the pause is worked out at each attempt to open.
  instance.SecondsPerConnect = 5;
  ExpectPause(5s);

  socket->Close();
  // Puts the last connect an hour into the future, which must not make the pause longer.
  clock.Step(-1h);
  EXPECT_TRUE(Opens());

  socket->Close();
  instance.SecondsPerConnect = -1;
  EXPECT_TRUE(Opens());
}

TEST_F(StreamSocket, PausesAfterThePeerCloses) {
  AwaitRequest();
  server.Send("half a line");
  server.Close();
  ExpectClose(LogError, "socket closed by peer");
  ExpectPause(300s);

  AwaitRequest();
  server.Send("new\n");
  // Had the buffer outlived the first connection, this would start with "half a line".
  EXPECT_TRUE(PumpUntil(*socket, [&] { return socket->lines == "new\n"; }));
}

TEST_F(StreamSocket, ReopensAtOnceAfterAReceiveError) {
  AwaitRequest();
  server.Reset();
  ExpectClose(LogError, "recv socket error 104");
  EXPECT_TRUE(Opens());
}

TEST_F(StreamSocket, ClosesAfterTenSecondsWithoutTraffic) {
  AwaitRequest();
  PumpFor(clock, 9s, *socket);
  // One byte is enough to restart the ten seconds: the socket is open 18 seconds after the connect
  // and closes at 19.
  server.Send("x");
  ASSERT_TRUE(PumpUntil(*socket, [&] { return socket->Held() == 1; }));
  PumpFor(clock, 9s, *socket);
  EXPECT_TRUE(socket->IsOpen());

  clock.Advance(1s);
  ExpectClose(LogWarning, "Socket receive timeout (10 secs).");
  // The pause runs from the connect, not from the close, so 9 + 9 + 1 seconds of it are already
  // over.
  ExpectPause(300s - 19s);
}

// A pass that the loop spent elsewhere is no silence of the peer's, and neither is a date set
// forward. What came meanwhile is read before anything is judged.
TEST_F(StreamSocket, CountsOnlyTheTimeInWhichItCouldHaveHeardThePeer) {
  AwaitRequest();
  clock.Advance(20s);
  PumpOnce(*socket);
  clock.Step(1h);
  PumpOnce(*socket);
  server.Send("during\n");
  clock.Advance(30s);
  ASSERT_TRUE(PumpUntil(*socket, [&] { return !socket->lines.empty(); }));
  EXPECT_EQ(socket->lines, "during\n");

  clock.Advance(30s);
  PumpOnce(*socket);
  // The gap of 30 seconds counts for no more than kLongestListen. This stops one second short of
  // the ten, and the next second closes the socket.
  PumpFor(clock, 10s - Silence::kLongestListen - 1s, *socket);
  EXPECT_TRUE(socket->IsOpen());
  EXPECT_THAT(recorder.Logs(), IsEmpty());
  clock.Advance(1s);
  ExpectClose(LogWarning, "Socket receive timeout (10 secs).");
}

TEST_F(StreamSocket, SurvivesAResetDuringTheSendWithoutRaisingSigpipe) {
  Connect();
  server.BreakPipe();
  AwaitEvent(0);
  ExpectClose(LogError, "send error 32");
  // signal() returns the handler it replaces, so this also shows that SIGPIPE wasn't simply
  // ignored for the whole process.
  EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
}

TEST_F(StreamSocket, ClosesOnAnExceptionalCondition) {
  Connect();
  server.Reset();
  AwaitEvent(0);
  FdSets sets;
  // Filled by hand, because select on Linux reports a reset as readable and writable, not as
  // exceptional.
  sets.except.Add(socket->Fd());
  socket->ServiceFdSets(sets);
  ExpectClose(LogWarning, "config socket error 104");
}

TEST_F(StreamSocket, ClosesWhenAllButTheLastByteOfTheBufferIsFull) {
  AwaitRequest();
  server.Send(std::string(kBufferSize, 'x'));
  ExpectClose(LogWarning, "recv buffer full");
  // Of the 1024 bytes sent 1023 are held. They contain no line end, so nothing is consumed to make
  // room.
  EXPECT_EQ(socket->Held(), kBufferSize - 1);
}

TEST_F(StreamSocket, HasNoRoomWithoutABuffer) {
  AwaitRequest();
  socket->FreeBuffer();
  server.Send("x");
  ExpectClose(LogWarning, "recv buffer full");
}

TEST_F(StreamSocket, ClosesSilentlyWhenTheDerivedClassRefuses) {
  AwaitRequest();
  server.Send("bad\n");
  EXPECT_TRUE(PumpUntil(*socket, [&] { return socket->closings == 1; }));

  // Now the refusal comes from BuildSendData, which has nothing to send.
  socket->request.clear();
  ExpectPause(300s);
  EXPECT_TRUE(PumpUntil(*socket, [&] { return socket->closings == 2; }));
  EXPECT_THAT(recorder.Logs(), IsEmpty());
}

TEST_F(StreamSocket, DisablingClosesInTheNextPassAndClearsThePause) {
  AwaitRequest();
  socket->SetEnabled(false);
  EXPECT_TRUE(socket->IsOpen());
  EXPECT_FALSE(Opens());
  EXPECT_FALSE(Opens());
  EXPECT_EQ(socket->closings, 1);

  socket->SetEnabled(true);
  AwaitRequest();
}

TEST_F(StreamSocket, NeitherReopeningNorDestroyingLeavesADescriptor) {
  const size_t descriptors = OpenDescriptorCount();
  AwaitRequest();
  // Opening an open socket closes the old connection first, hence the one closing.
  socket->Open();
  EXPECT_EQ(socket->closings, 1);
  AwaitRequest();

  socket.reset();
  EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
  // The server's end is a descriptor of this process too and has to go before the count.
  server.Close();
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

sockaddr_in AddressOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return address;
}

Descriptor BindUdp(const char* host, uint16_t port) {
  Descriptor fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0));
  const sockaddr_in address{AF_INET, htons(port), {inet_addr(host)}};
  EXPECT_EQ(bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

class BoundSocket : public StreamSocket {
 protected:
  BoundSocket() {
    socket = std::make_unique<LineSocket>(0, false);
    // Members are initialised before this body runs, so the peer is already bound and the port
    // that the system chose for it can be read.
    socket->remotePort = ntohs(AddressOf(peer.Get()).sin_port);
    socket->Open();
  }

  void Deliver(const Descriptor& sender, std::string_view datagram) {
    sockaddr_in to = AddressOf(socket->Fd());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(sender.Get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
    // Without the wait the single pass below could come before the datagram.
    AwaitEvent(POLLIN);
    PumpOnce(*socket);
  }

  const Descriptor peer = BindUdp("127.0.0.1", 0);
};

TEST_F(BoundSocket, ExchangesDatagramsWithItsPeerUntilAnEmptyOne) {
  char received[16]{};
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recv(peer.Get(), received, 15, 0) > 0; }));
  EXPECT_STREQ(received, "hello");

  Deliver(peer, "one\n");
  EXPECT_EQ(socket->lines, "one\n");
  // An empty datagram makes the receive return 0, just as the end of a TCP stream does.
  Deliver(peer, "");
  ExpectClose(LogError, "socket closed by peer");
}

TEST_F(BoundSocket, StrangersCanNeitherFeedItNorCloseItNorKeepItOpen) {
  socket->StartReading();
  PumpFor(clock, 9s, *socket);
  // The first shares only the peer's address, the second only its port. Both have to match.
  for (const Descriptor& stranger :
       {BindUdp("127.0.0.1", 0), BindUdp("127.0.0.2", socket->remotePort)}) {
    Deliver(stranger, "forged\n");
    Deliver(stranger, "");
    ASSERT_TRUE(socket->IsOpen());
  }
  EXPECT_EQ(socket->lines, "");

  // The tenth second: the strangers' datagrams haven't restarted the timeout.
  clock.Advance(1s);
  ExpectClose(LogWarning, "Socket receive timeout (10 secs).");
}

}  // namespace
}  // namespace movra::test
