/*
 * Wraps the epoll instance and the loopback listeners that the server uses. A Listener binds a
 * port picked by the system, starts listening and registers itself with the Poller, and Accept
 * registers the connections it returns. Events are edge-triggered, so users must read or accept
 * until nothing is left.
 */
#include "tools/camera/sockets.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <stdexcept>
#include <system_error>

namespace movra::sim {
namespace {

constexpr int kOn = 1;

// Reads errno, so it must wrap the system call directly.
int Check(int result, const char* what) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), what);
  return result;
}

Descriptor NewSocket() {
  Descriptor made(Check(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), "socket"));
  // Lets the listener bind the port that the picker socket still holds.
  setsockopt(made.Get(), SOL_SOCKET, SO_REUSEADDR, &kOn, sizeof kOn);
  return made;
}

}  // namespace

Poller::Poller() : epoll(Check(epoll_create1(EPOLL_CLOEXEC), "epoll_create1")) {}

void Poller::Watch(const Descriptor& descriptor) {
  epoll_event event{.events = EPOLLIN | EPOLLET, .data = {.fd = descriptor.Get()}};
  Check(epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, descriptor.Get(), &event), "epoll_ctl");
}

std::set<int> Poller::Wait(std::chrono::milliseconds timeout) {
  constexpr int kMaxEvents = 256;
  epoll_event events[kMaxEvents];
  // A failed wait gives -1 and thus an empty set.
  const int count = epoll_wait(epoll.Get(), events, kMaxEvents, static_cast<int>(timeout.count()));
  std::set<int> readable;
  for (int i = 0; i < count; ++i) readable.insert(int{events[i].data.fd});
  return readable;
}

Listener::Listener(const std::string& address, Poller& poller)
    : poller(poller), socket(NewSocket()) {
  sockaddr_in local{.sin_family = AF_INET};
  if (!address.starts_with("127.") || inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
    throw std::invalid_argument(address + " is not a loopback address");
  }
  // A socket that stops listening keeps its port only if it asked for that port by number, so
  // another socket has the system pick one.
  const Descriptor picker = NewSocket();
  auto* name = reinterpret_cast<sockaddr*>(&local);
  socklen_t size = sizeof local;
  Check(bind(picker.Get(), name, size), "bind");
  // Writes the chosen port into `local`, which the second bind then asks for by number.
  Check(getsockname(picker.Get(), name, &size), "getsockname");
  Check(bind(Fd(), name, size), "bind");
  port = ntohs(local.sin_port);
  Listen();
  poller.Watch(socket);
}

Descriptor Listener::Accept() {
  // With nothing waiting, the descriptor is negative and the caller tests for it.
  Descriptor connection(accept4(Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (connection.Get() >= 0) {
    setsockopt(connection.Get(), IPPROTO_TCP, TCP_NODELAY, &kOn, sizeof kOn);
    poller.Watch(connection);
  }
  return connection;
}

// On Linux this stops a listening socket but keeps its port bound, so Listen can resume on it.
void Listener::Refuse() { shutdown(Fd(), SHUT_RD); }

void Listener::Listen() { Check(listen(Fd(), SOMAXCONN), "listen"); }

void ResetOnClose(const Descriptor& connection) {
  // With a linger time of zero, closing sends a reset and discards unsent data.
  const linger noLinger{.l_onoff = 1, .l_linger = 0};
  setsockopt(connection.Get(), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
}

}  // namespace movra::sim
