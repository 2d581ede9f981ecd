#pragma once

#include <cstdint>
#include <iostream>
#include <map>

namespace movra {

// Who holds a port.
struct RTPPortEntry {
  bool operator==(const RTPPortEntry&) const = default;

  uint32_t device = 0;
  uint32_t input = 0;
};

// Local UDP ports in pairs: an even one for RTP and the next for RTCP. For the worker thread only.
class RTPPortPool {
 public:
  RTPPortPool(uint16_t basePort, uint32_t pairCount);

  // Both give the even port, and 0 on failure. The search goes on from the last pair given out, so
  // that packets of an old session do not reach a new one, and ends at the top of the range.
  bool AllocatePair(uint32_t device, uint32_t input, uint16_t& port);
  bool FindFreePair(uint16_t& port);

  void ReleasePairs(uint32_t device, uint32_t input);

  // Of ports, not pairs.
  int GetFreeCount() const { return maxPort - minPort + 2 - static_cast<int>(ports.size()); }
  bool IsFull() const { return GetFreeCount() == 0; }
  bool IsEmpty() const { return ports.empty(); }
  bool IsPortUsed(uint16_t port) const { return ports.contains(port); }
  void Clear() { ports.clear(); }
  void Dump(std::ostream& out = std::cout) const;

 private:
  std::map<uint16_t, RTPPortEntry> ports;
  const uint16_t minPort;
  const uint16_t maxPort;  // the even port of the last pair
  int nextPort;
};

// The pool of all sessions. The plug-in instance must be an RTSPInstance.
RTPPortPool& GetRTPPortPool();

}  // namespace movra
