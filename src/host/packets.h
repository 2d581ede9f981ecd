#pragma once

#include "host/records.h"
#include "platform/bytes.h"
#include "platform/datetime.h"
#include "xml/document.h"

// Everything that goes to the host. Each call returns once the host's callback has, and may be made
// on any thread.
namespace movra {

// The root element of every document.
inline constexpr const char* kRootElement = "nDVR";

// Without a callback, packets are dropped.
void SetHostCallback(HostCallback callback);
void SendToHost(HostPacket& packet);

// Lines are cut at 511 characters. Those about a camera begin with its address. A password is never
// logged.
[[gnu::format(printf, 2, 3)]] void HostLog(LogLevel level, const char* format, ...);

// `type` is PacketDocument or PacketEvent.
void SendXmlDocument(const XmlDocument& document, HostPacketType type);

// Hands back a buffer that came through Write or IOCTL. It must not be touched afterwards.
void ReleaseHostBuffer(const uint8_t* buffer);

// `format` is the codec's flag. Only video carries the last three; `extra` is cut at 128 bytes.
void SendFramePacket(HostPacketType kind, ByteSpan data, ChannelID address, UnixStamp time,
                     uint32_t format, uint8_t frameType, uint8_t flags, ByteSpan extra);

inline void SendVideoFrame(ByteSpan data, ChannelID address, UnixStamp time, uint32_t format,
                           uint8_t frameType, uint8_t flags, ByteSpan extra) {
  SendFramePacket(PacketVideo, data, address, time, format, frameType, flags, extra);
}

inline void SendAudioFrame(ByteSpan data, ChannelID address, UnixStamp time, uint32_t format) {
  SendFramePacket(PacketAudio, data, address, time, format, 0, 0, {});
}

}  // namespace movra
