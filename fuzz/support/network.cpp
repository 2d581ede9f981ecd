#include "fuzz/support/network.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace movra::fuzz {
namespace {

uint16_t resolvedPort;

int WriteLoopback(uint16_t port, sockaddr* out, socklen_t* size) {
  const sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  std::memcpy(out, &address, *size = sizeof address);
  return 0;
}

template <typename Predicate>
Peer* FindNewest(Predicate wanted) {
  for (auto peer = Peers().rbegin(); peer != Peers().rend(); ++peer) {
    if (wanted(*peer)) return &*peer;
  }
  return nullptr;
}

}  // namespace

void Peer::Send(std::string_view bytes) const {
  send(fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

std::deque<Peer>& Peers() {
  static std::deque<Peer> peers;
  return peers;
}

void ReceiveAtPeers() {
  static char block[64 * 1024];
  for (Peer& peer : Peers()) {
    while (peer.fd.IsOpen()) {
      const ssize_t count = recv(peer.fd.Get(), block, sizeof block, MSG_DONTWAIT);
      if (count < 0 && errno == EAGAIN) break;
      if (count > 0) {
        peer.received.append(block, count);
      } else {
        peer.fd.Close();
      }
    }
  }
}

Peer* FindPeer(std::string_view text) {
  return FindNewest([&](const Peer& peer) {
    return peer.fd.IsOpen() && peer.received.find(text) != std::string::npos;
  });
}

extern "C" {

int __real_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**);
int __real_select(int, fd_set*, fd_set*, fd_set*, timeval*);
int __real_close(int);

int __wrap_getaddrinfo(const char* host, const char* service, const addrinfo* hints,
                       addrinfo** found) {
  if (std::string_view(host).ends_with(".invalid")) return EAI_NONAME;
  resolvedPort = static_cast<uint16_t>(std::atoi(service));
  return __real_getaddrinfo("127.0.0.1", service, hints, found);
}

int __wrap_socket(int, int type, int) {
  const int flags = type & (SOCK_CLOEXEC | SOCK_NONBLOCK);
  const bool datagram = (type & ~flags) == SOCK_DGRAM;
  int ends[2];
  if (socketpair(AF_UNIX, (datagram ? SOCK_SEQPACKET : SOCK_STREAM) | flags, 0, ends) != 0) {
    return -1;
  }
  Peers().push_back({Descriptor(ends[1]), ends[0], datagram, resolvedPort});
  return ends[0];
}

int __wrap_connect(int, const sockaddr*, socklen_t) { return 0; }

int __wrap_bind(int fd, const sockaddr*, socklen_t) { return fd < 0 ? -1 : 0; }

int __wrap_getsockname(int, sockaddr* address, socklen_t* size) {
  return WriteLoopback(0, address, size);
}

ssize_t __wrap_sendto(int fd, const void* data, size_t size, int flags, const sockaddr*,
                      socklen_t) {
  return send(fd, data, size, flags);
}

ssize_t __wrap_recvfrom(int fd, void* out, size_t room, int flags, sockaddr* from,
                        socklen_t* size) {
  WriteLoopback(FindNewest([&](const Peer& peer) { return peer.pluginFd == fd; })->port, from,
                size);
  return recv(fd, out, room, flags);
}

// A close ends the pair only once nothing holds the socket, and a process that reads /proc/PID/fd,
// as monitors do, holds it for a moment. The other end would then see the close some passes late,
// or not before its owner has gone, and a run could not be repeated. A shutdown ends it at once.
int __wrap_close(int fd) {
  const int error = errno;
  shutdown(fd, SHUT_RDWR);  // fails, to no effect, on what is not a socket
  errno = error;
  return __real_close(fd);
}

// libFuzzer's alarm would otherwise cost a pass now and then, and a run could not be repeated.
int __wrap_select(int nfds, fd_set* read, fd_set* write, fd_set* except, timeval* timeout) {
  return TEMP_FAILURE_RETRY(__real_select(nfds, read, write, except, timeout));
}

}  // extern "C"

}  // namespace movra::fuzz
