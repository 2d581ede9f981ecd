#include "rtsp/udp.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>

namespace movra::test {
namespace {

sockaddr_in Loopback(uint16_t port) {
  return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

// Closed if the port is taken.
Descriptor Bind(int type, uint16_t port) {
  Descriptor fd(socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const sockaddr_in address = Loopback(port);
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

uint16_t PickPort() {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // The temporary socket lives until the call is over, and then frees the port again.
  getsockname(Bind(SOCK_STREAM, 0).Get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

}  // namespace

ReservedPorts::ReservedPorts(int count) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    locks.clear();
    // Clearing the lowest bit turns 40001 into 40000.
    first = PickPort() & ~1;
    // An int, because a uint16_t would wrap to 0 after 65535 and never end the loop.
    for (int port = first; port <= UINT16_MAX; ++port) {
      locks.push_back(Bind(SOCK_STREAM, port));
      if (!locks.back().IsOpen() || !Bind(SOCK_DGRAM, port).IsOpen()) break;
      if (std::ssize(locks) == count) return;
    }
  }
  throw std::runtime_error("no free ports");
}

UdpPeer::UdpPeer() : fd(Bind(SOCK_DGRAM, port())) {
  if (!fd.IsOpen()) throw std::runtime_error("cannot bind a reserved port");
}

void UdpPeer::Send(uint16_t to, std::string_view bytes) {
  const sockaddr_in address = Loopback(to);
  sendto(fd.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
         sizeof address);
}

const std::vector<std::string>& UdpPeer::Received() {
  char block[2048];
  // Ends when nothing is waiting. An empty datagram gives 0 and is kept as an empty string.
  for (ssize_t count; (count = recv(fd.Get(), block, sizeof block, 0)) >= 0;) {
    received.emplace_back(block, count);
  }
  return received;
}

}  // namespace movra::test
