/*
 * Checks the functions that create TCP and UDP sockets and read their pending error and local
 * address. The sockets talk over loopback to a scripted server or to each other, and the recorder
 * collects what a failure logs.
 */
#include "net/sockets.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <sys/resource.h>

#include "support/descriptors.h"
#include "support/failing_connects.h"
#include "support/host_recorder.h"
#include "support/scripted_server.h"

namespace movra::test {
namespace {

using testing::ElementsAre;

// poll also reports errors that weren't asked for, so a refused connect counts as ready too.
bool BecomesReady(const Descriptor& fd, short events) {
  pollfd wanted{.fd = fd.Get(), .events = events};
  return WaitUntil([&] { return poll(&wanted, 1, 0) == 1; });
}

uint16_t LocalPort(const Descriptor& fd) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &size);
  return ntohs(local.sin_port);
}

class SocketHelpers : public testing::Test {
 protected:
  SocketHelpers() { host.Install(); }

  HostRecorder host;
  ScriptedServer server;
};

TEST_F(SocketHelpers, ConnectsWithoutBlockingAndTellsBothAddresses) {
  sockaddr_in peer{};
  const Descriptor fd = CreateSocket("127.0.0.1", server.port(), true, &peer);
  // The connect may still be under way when CreateSocket returns. Writable means that it has
  // ended, and only the pending error tells how.
  ASSERT_TRUE(BecomesReady(fd, POLLOUT));
  EXPECT_EQ(GetSocketError(fd.Get()), 0);
  EXPECT_TRUE(WaitUntil([&] { return server.Accept(); }));
  EXPECT_TRUE(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(peer.sin_port), server.port());

  std::string local;
  EXPECT_TRUE(GetSocketAddress(fd.Get(), local));
  // The failed call has to leave the text alone, as the next line still expects the address.
  EXPECT_FALSE(GetSocketAddress(-1, local));
  EXPECT_EQ(local, "127.0.0.1");
  EXPECT_THAT(host.Logs(), ElementsAre());
}

TEST_F(SocketHelpers, RefusalShowsAsThePendingError) {
  server.StopListening();
  const Descriptor fd = CreateSocket("127.0.0.1", server.port(), true, nullptr);
  ASSERT_TRUE(BecomesReady(fd, POLLOUT));
  EXPECT_EQ(GetSocketError(fd.Get()), ECONNREFUSED);
  EXPECT_EQ(GetSocketError(-1), -1);
}

TEST_F(SocketHelpers, BoundSocketReceivesFromAnyPort) {
  const Descriptor bound = CreateBoundSocket("127.0.0.1", 9, 0, false, nullptr);
  sockaddr_in peer{};
  // The system picks the sender's port, so it isn't the 9 given above, and the datagram arrives
  // all the same.
  const Descriptor sender = CreateSocket("127.0.0.1", LocalPort(bound), false, &peer);
  ASSERT_EQ(sendto(sender.Get(), "x", 1, 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 1);
  EXPECT_TRUE(BecomesReady(bound, POLLIN));
}

TEST_F(SocketHelpers, EachFailureIsLoggedAndLeavesNoDescriptor) {
  const Descriptor taken = CreateBoundSocket("127.0.0.1", 9, 0, false, nullptr);
  const uint16_t port = LocalPort(taken);
  // Counted while taken is open, so a higher number at the end can only come from the failed
  // calls.
  const size_t descriptors = OpenDescriptorCount();

  // None of these sends anything: the first is not IPv4, and the second fails as a connect to a
  // network without a route does.
  EXPECT_FALSE(CreateSocket("::1", 80, true, nullptr).IsOpen());
  {
    const FailingConnects unreachable(1, ENETUNREACH);
    EXPECT_FALSE(CreateSocket("127.0.0.1", 80, true, nullptr).IsOpen());
    // Shows that the connect was really tried and used up the one failure.
    EXPECT_EQ(unreachable.Left(), 0);
  }
  // The port is still held by taken, so the bind fails with 98, EADDRINUSE.
  EXPECT_FALSE(CreateBoundSocket("127.0.0.1", 9, port, false, nullptr).IsOpen());

  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // A soft limit of 0 refuses new descriptors with 24, EMFILE, but leaves open ones usable. The
  // hard limit stays as it was, or the old soft limit couldn't be set again.
  const rlimit none{0, limit.rlim_max};
  setrlimit(RLIMIT_NOFILE, &none);
  const Descriptor overLimit = CreateSocket("127.0.0.1", 9, false, nullptr);
  // Put back before anything else in the process needs a descriptor.
  setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_FALSE(overLimit.IsOpen());

  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre(testing::StartsWith("::1 getaddrinfo() error -"),
                          "127.0.0.1 connect socket error 101",
                          "127.0.0.1 bind socket port " + std::to_string(port) + " error 98",
                          "127.0.0.1 create socket error 24"));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace movra::test
