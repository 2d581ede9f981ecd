#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace movra::sim {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }

  int Get() const { return fd; }

 private:
  int fd;
};

// Reports a descriptor once for each arrival, so whoever is told must read until nothing is left.
class Poller {
 public:
  Poller();

  // Until the descriptor is closed.
  void Watch(const Descriptor& descriptor);
  std::set<int> Wait(std::chrono::milliseconds timeout);

 private:
  Descriptor epoll;
};

// Listens on a loopback address, on a port of the system's choice. Failures throw std::exception.
class Listener {
 public:
  Listener(const std::string& address, Poller& poller);

  uint16_t Port() const { return port; }
  int Fd() const { return socket.Get(); }

  // A watched, non-blocking connection, or -1 when none waits.
  Descriptor Accept();

  // Refuses connections, but keeps the port, until Listen().
  void Refuse();
  void Listen();

 private:
  Poller& poller;
  Descriptor socket;
  uint16_t port = 0;
};

// Makes the close of this connection a reset.
void ResetOnClose(const Descriptor& connection);

}  // namespace movra::sim
