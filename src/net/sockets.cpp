/*
 * Opens the non-blocking IPv4 sockets that carry traffic to a camera and answers questions about
 * open ones. CreateBoundSocket() starts from CreateSocket() and adds the local port. Where a step
 * ends in an early return, the Descriptor closes whatever had been opened by then, so the caller
 * tests only whether the result is open.
 */
#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/packets.h"

namespace movra {

Descriptor CreateSocket(const char* host, uint16_t port, bool tcp, sockaddr_in* peerOut) {
  const addrinfo hints{.ai_family = AF_INET,
                       .ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM,
                       .ai_protocol = tcp ? IPPROTO_TCP : IPPROTO_UDP};
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(host, std::to_string(port).c_str(), &hints, &found)) {
    HostLog(LogError, "%s getaddrinfo() error %d", host, error);
    return {};
  }
  // Frees the whole address list on every return below. Only its first entry is used.
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, freeaddrinfo);

  // A program that the host starts must not keep a camera's connection open.
  Descriptor fd(socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol));
  if (!fd.IsOpen()) {
    HostLog(LogError, "%s create socket error %d", host, errno);
    return {};
  }
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    HostLog(LogError, "%s enable non-blocking sockets error %d", host, errno);
  }
  // The AF_INET hint makes this address a sockaddr_in, so the copied size fits.
  if (peerOut) std::memcpy(peerOut, found->ai_addr, sizeof *peerOut);

  // A non-blocking connect normally reports EINPROGRESS, which is no failure; how it ended is read
  // later from SO_ERROR. A UDP socket is not connected here, so its caller needs `peerOut` to know
  // where to send.
  if (tcp && connect(fd.Get(), found->ai_addr, found->ai_addrlen) != 0 && errno != EAGAIN &&
      errno != EINPROGRESS) {
    HostLog(LogError, "%s connect socket error %d", host, errno);
    return {};
  }
  return fd;
}

Descriptor CreateBoundSocket(const char* host, uint16_t remotePort, uint16_t localPort, bool tcp,
                             sockaddr_in* peerOut) {
  constexpr int kBacklog = 5;
  Descriptor fd = CreateSocket(host, remotePort, tcp, peerOut);
  // The address stays zero, which is INADDR_ANY.
  const sockaddr_in local{.sin_family = AF_INET, .sin_port = htons(localPort)};
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    HostLog(LogError, "%s bind socket port %d error %d", host, localPort, errno);
    return {};
  }
  if (tcp && listen(fd.Get(), kBacklog) != 0) {
    HostLog(LogError, "%s listen socket port %d error %d", host, localPort, errno);
    return {};
  }
  return fd;
}

int GetSocketError(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  // Reading SO_ERROR also clears it, so a second call does not report the same error again.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : -1;
}

int GetLastSocketError() { return errno; }

int CloseSocket(int fd) { return close(fd); }

bool GetSocketAddress(int fd, std::string& address) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  char text[INET_ADDRSTRLEN];
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
      !inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) {
    return false;
  }
  address = text;
  return true;
}

}  // namespace movra
