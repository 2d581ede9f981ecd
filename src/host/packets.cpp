#include "host/packets.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/plugin_instance.h"

namespace movra {
namespace {

std::atomic<HostCallback> hostCallback;

HostPacket PluginPacket(HostPacketType type, uint32_t format, const void* data, size_t length) {
  return {.length = static_cast<uint32_t>(length),
          .data = data,
          .address = GetPluginInstance()->GetPluginID(),
          .type = type,
          .format = format};
}

}  // namespace

void SetHostCallback(HostCallback callback) { hostCallback = callback; }

void SendToHost(HostPacket& packet) {
  if (const HostCallback callback = hostCallback) callback(&packet, nullptr);
}

void HostLog(LogLevel level, const char* format, ...) {
  char line[512] = "";
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);

  HostPacket packet = PluginPacket(PacketLog, kFormatLog, line, std::strlen(line) + 1);
  packet.level = level;
  SendToHost(packet);
}

void SendXmlDocument(const XmlDocument& document, HostPacketType type) {
  const std::string text = document.ToCompactText();
  HostPacket packet = PluginPacket(type, kFormatXml, text.c_str(), text.size());
  SendToHost(packet);
}

void ReleaseHostBuffer(const uint8_t* buffer) {
  HostPacket packet = PluginPacket(PacketRelease, 0, buffer, 0);
  SendToHost(packet);
}

void SendFramePacket(HostPacketType kind, ByteSpan data, ChannelID address, UnixStamp time,
                     uint32_t format, uint8_t frameType, uint8_t flags, ByteSpan extra) {
  HostPacket packet{.length = static_cast<uint32_t>(data.size()),
                    .data = data.data(),
                    .address = address,
                    .type = kind,
                    .format = kFormatFrame | format,
                    .frameRecordSize = sizeof(HostPacket) - offsetof(HostPacket, frameRecordSize),
                    .frameRecordVersion = 1,
                    .seconds = time.seconds,
                    .milliseconds = time.milliseconds};
  if (kind == PacketVideo) {
    packet.frameType = frameType;
    packet.flags = flags;
    packet.extraLength = std::min(extra.size(), sizeof packet.extra);
    std::copy_n(extra.begin(), packet.extraLength, packet.extra);
  }
  SendToHost(packet);
}

}  // namespace movra
