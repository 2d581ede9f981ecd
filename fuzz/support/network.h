#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

// The fuzz targets have no network. The linker sends the plug-in's socket calls here: no name is
// resolved, no port is bound, and each socket is one end of a local pair.

namespace movra::fuzz {

// The other end of one of the plug-in's sockets.
struct Peer {
  // Does not wait. Nothing is sent once either end has closed.
  void Send(std::string_view bytes) const;

  Descriptor fd;  // closed once the plug-in's end is found closed
  int pluginFd;
  bool datagram;
  uint16_t port;         // the one that the plug-in asked for
  std::string received;  // and not yet taken
};

// In the order of their sockets' creation. A peer stays at its address until the list is cleared.
std::deque<Peer>& Peers();

// Reads what the plug-in has sent to each peer.
void ReceiveAtPeers();

// The newest open peer that has received `text`, or null.
Peer* FindPeer(std::string_view text);

}  // namespace movra::fuzz
