#include "tools/host/packet.h"

namespace movra::standin {

Packet ReadPacket(const void* record, bool copyData) {
  Packet packet;
  auto& raw = packet.raw;
  std::memcpy(raw.bytes.data(), record, kPacketSize);
  packet.size = raw.Get<uint32_t>(0);
  packet.version = raw.Get<uint32_t>(4);
  packet.length = raw.Get<uint32_t>(8);
  packet.pointer = raw.Get<const void*>(16);
  packet.address = raw.Get<uint64_t>(24);
  packet.type = raw.Get<uint64_t>(40);
  packet.format = raw.Get<uint64_t>(48);
  packet.level = raw.Get<uint64_t>(64);
  packet.seconds = raw.Get<int64_t>(72);
  packet.milliseconds = raw.Get<uint16_t>(80);
  packet.frameType = raw.Get<uint8_t>(82);
  packet.flags = raw.Get<uint8_t>(83);

  const auto extraLength = raw.Get<uint64_t>(88);
  const std::string_view bytes(reinterpret_cast<const char*>(raw.bytes.data()), kPacketSize);
  packet.extra = bytes.substr(96, extraLength);
  if (copyData) packet.data = packet.View();
  return packet;
}

}  // namespace movra::standin
