#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

namespace movra::test {

// Free UDP ports in a row, beginning at an even one next to a port that the system picked. They are
// left unbound, for the code under test. Holding the same numbers in TCP keeps them from the tests
// that run at the same time. Throws std::runtime_error.
class ReservedPorts {
 public:
  explicit ReservedPorts(int count);

  uint16_t first = 0;

 private:
  std::vector<Descriptor> locks;
};

// A UDP socket on 127.0.0.1 that never waits.
class UdpPeer {
 public:
  UdpPeer();

  uint16_t port() const { return reserved.first; }
  void Send(uint16_t to, std::string_view bytes);

  // Every datagram that has arrived so far.
  const std::vector<std::string>& Received();

 private:
  ReservedPorts reserved{1};
  Descriptor fd;
  std::vector<std::string> received;
};

}  // namespace movra::test
