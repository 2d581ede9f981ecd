#include "rtsp/port_pool.h"

#include "host/plugin_instance.h"

namespace movra {

RTPPortPool::RTPPortPool(uint16_t basePort, uint32_t pairCount)
    : minPort(basePort & ~1), maxPort(minPort + 2 * pairCount - 2), nextPort(minPort) {}

bool RTPPortPool::FindFreePair(uint16_t& port) {
  port = 0;
  if (IsFull()) return false;
  if (nextPort > maxPort) nextPort = minPort;
  for (int candidate = nextPort; candidate <= maxPort; candidate += 2) {
    if (!IsPortUsed(candidate) && !IsPortUsed(candidate + 1)) {
      port = candidate;
      return true;
    }
  }
  return false;
}

bool RTPPortPool::AllocatePair(uint32_t device, uint32_t input, uint16_t& port) {
  if (!FindFreePair(port)) return false;
  ports[port] = ports[port + 1] = {device, input};
  nextPort = port + 2;
  return true;
}

void RTPPortPool::ReleasePairs(uint32_t device, uint32_t input) {
  const RTPPortEntry holder{device, input};
  std::erase_if(ports, [&](const auto& entry) { return entry.second == holder; });
}

void RTPPortPool::Dump(std::ostream& out) const {
  out << std::string(40, '*') << "\nMinPort = " << minPort << "; MaxPort = " << maxPort
      << "; NextPort = " << nextPort << "\n";
  int pair = 0;
  for (const auto& [port, holder] : ports) {
    if (port % 2 != 0) continue;
    out << "Pair #" << ++pair << "; Device = " << holder.device << "; Input = " << holder.input
        << "; RTPPort = " << port << "; RTCPPort = " << port + 1 << "\n";
  }
}

RTPPortPool& GetRTPPortPool() {
  const auto& instance = dynamic_cast<const RTSPInstance&>(*GetPluginInstance());
  static RTPPortPool pool(instance.GetRTPBasePort(), instance.GetRTPPortPairCount());
  return pool;
}

}  // namespace movra
