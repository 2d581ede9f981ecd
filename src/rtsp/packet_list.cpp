#include "rtsp/packet_list.h"

#include <algorithm>
#include <vector>

namespace movra {
namespace {

constexpr size_t kMaxBytes = 0x3FFFFF;

// Tiny packets cost far more than their length.
constexpr size_t kMaxPackets = 16384;

// Enough for a large key frame. Few are ever in use at once, as a frame mostly arrives in one read.
constexpr size_t kMaxSpares = 1024;
constexpr size_t kMaxSpareSize = 2048;

std::vector<PacketList::Packet> spares;

}  // namespace

PacketList::Packet PacketList::NewPacket() {
  if (spares.empty()) return std::make_unique<RTPPacket>();
  Packet packet = std::move(spares.back());
  spares.pop_back();
  return packet;
}

void PacketList::Recycle(Packet packet) {
  if (spares.size() < kMaxSpares && packet->buffer.capacity() <= kMaxSpareSize) {
    spares.push_back(std::move(packet));
  }
}

std::deque<PacketList::Packet>::const_iterator PacketList::Position(
    uint64_t extendedSequence) const {
  return std::ranges::lower_bound(packets, extendedSequence, {}, &RTPPacket::extendedSequence);
}

bool PacketList::Insert(Packet packet) {
  const uint64_t number = packet->extendedSequence;
  const size_t length = packet->length;
  if (IsEmpty() || packets.back()->extendedSequence < number) {
    packets.push_back(std::move(packet));
  } else if (FindPacket(number)) {
    Recycle(std::move(packet));
    return false;
  } else {
    packets.insert(Position(number), std::move(packet));
  }
  packetBytes += length;
  return true;
}

const RTPPacket* PacketList::FindPacket(uint64_t extendedSequence) const {
  const auto at = Position(extendedSequence);
  return at != packets.end() && (*at)->extendedSequence == extendedSequence ? at->get() : nullptr;
}

bool PacketList::RemovePacket(uint64_t extendedSequence) {
  const RTPPacket* packet = FindPacket(extendedSequence);
  if (!packet) return false;
  packetBytes -= packet->length;
  packets.erase(Position(extendedSequence));
  return true;
}

bool PacketList::RemovePacket(const RTPPacket* packet) {
  return packet && FindPacket(packet->extendedSequence) == packet &&
         RemovePacket(packet->extendedSequence);
}

void PacketList::RemoveFirst() {
  Packet packet = std::move(packets.front());
  packets.pop_front();
  packetBytes -= packet->length;
  Recycle(std::move(packet));
}

void PacketList::ClearPackets() {
  packets.clear();
  packetBytes = 0;
}

uint64_t PacketList::DropFirstFrame() {
  const uint32_t timestamp = First().timestamp;
  uint64_t last = 0;
  for (; !IsEmpty() && First().timestamp == timestamp; RemoveFirst())
    last = First().extendedSequence;
  return last;
}

bool PacketList::IsFull(size_t length) const {
  return !IsEmpty() && (packetBytes + length > kMaxBytes || packets.size() >= kMaxPackets);
}

}  // namespace movra
