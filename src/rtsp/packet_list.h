#pragma once

#include <deque>
#include <memory>

#include "media/rtp_packet.h"

namespace movra {

// The packets of one stream that wait for the rest of their frame, by extended sequence number.
// Packets that leave are kept for reuse by any list, so this is for the worker thread only.
class PacketList {
 public:
  using Packet = std::unique_ptr<RTPPacket>;

  static Packet NewPacket();
  static void Recycle(Packet packet);

  // False for a number that is listed already, and the packet is recycled.
  bool Insert(Packet packet);

  // Null if absent.
  const RTPPacket* FindPacket(uint64_t extendedSequence) const;

  // False if absent, or for null.
  bool RemovePacket(uint64_t extendedSequence);
  bool RemovePacket(const RTPPacket* packet);
  void RemoveFirst();
  void ClearPackets();

  // Removes the first packet, which must exist, and those after it with the same timestamp. Returns
  // the last number removed.
  uint64_t DropFirstFrame();

  // Whether a packet of that length would take the list past its bounds.
  bool IsFull(size_t length) const;

  bool IsEmpty() const { return packets.empty(); }
  const RTPPacket& First() const { return *packets.front(); }
  size_t Bytes() const { return packetBytes; }
  auto begin() const { return packets.begin(); }
  auto end() const { return packets.end(); }

 private:
  std::deque<Packet>::const_iterator Position(uint64_t extendedSequence) const;

  std::deque<Packet> packets;
  size_t packetBytes = 0;
};

}  // namespace movra
