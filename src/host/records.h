#pragma once

#include <cstddef>
#include <cstdint>

// The records that the host and the plug-in exchange in memory. The host fixes every offset. Its
// own records may be longer than what is declared here.
namespace movra {

enum HostPacketType : uint64_t {
  PacketVideo = 1,
  PacketAudio = 2,
  PacketEvent = 4,
  PacketLog = 64,
  PacketDocument = 256,
  PacketRelease = 512,
};

enum LogLevel : uint64_t {
  LogDebug = 0,
  LogInfo = 25,
  LogWarning = 50,
  LogError = 75,
  LogCritical = 100,
};

// An address word: the plug-in in bits 16-23, the device Number (0 for none) in bits 8-15, and in
// bits 0-7 the video input's index or kFirstAudioChannel plus the audio channel's.
using ChannelID = uint32_t;

inline constexpr ChannelID kPluginBits = 0xFF0000;
inline constexpr uint32_t kFirstAudioChannel = 16;

constexpr uint32_t DeviceOf(ChannelID id) { return id >> 8 & 0xFF; }
constexpr uint8_t ChannelOf(ChannelID id) { return id & 0xFF; }
constexpr ChannelID MakeChannelID(uint32_t pluginId, uint32_t device, uint32_t channel) {
  return (pluginId & kPluginBits) | (device << 8 & 0xFFFF) | (channel & 0xFF);
}

// Format words.
inline constexpr uint32_t kFormatFrame = 0x1000000;  // plus the codec's flag
inline constexpr uint32_t kFormatLog = 0x1000002;
inline constexpr uint32_t kFormatXml = 0x1000010;
inline constexpr uint32_t kFormatCommandXml = 0x2000010;

// Every message to the host. It and what it points to live only as long as the callback runs.
struct HostPacket {
  uint32_t size = 224;
  uint32_t version = 1;
  uint32_t length = 0;
  uint32_t unused1 = 0;
  const void* data = nullptr;
  uint64_t address = 0;
  uint64_t unused2 = 0;
  HostPacketType type{};
  uint64_t format = 0;
  uint32_t frameRecordSize = 0;  // from here to the end
  uint32_t frameRecordVersion = 0;
  LogLevel level{};
  int64_t seconds = 0;
  uint16_t milliseconds = 0;
  uint8_t frameType = 0;
  uint8_t flags = 0;
  uint32_t unused3 = 0;
  uint64_t extraLength = 0;
  uint8_t extra[128] = {};
};
static_assert(sizeof(HostPacket) == 224);
static_assert(offsetof(HostPacket, version) == 4);
static_assert(offsetof(HostPacket, length) == 8);
static_assert(offsetof(HostPacket, data) == 16);
static_assert(offsetof(HostPacket, address) == 24);
static_assert(offsetof(HostPacket, type) == 40);
static_assert(offsetof(HostPacket, format) == 48);
static_assert(offsetof(HostPacket, frameRecordSize) == 56);
static_assert(offsetof(HostPacket, frameRecordVersion) == 60);
static_assert(offsetof(HostPacket, level) == 64);
static_assert(offsetof(HostPacket, seconds) == 72);
static_assert(offsetof(HostPacket, milliseconds) == 80);
static_assert(offsetof(HostPacket, frameType) == 82);
static_assert(offsetof(HostPacket, flags) == 83);
static_assert(offsetof(HostPacket, extraLength) == 88);
static_assert(offsetof(HostPacket, extra) == 96);

using HostCallback = int32_t (*)(HostPacket* packet, void* unused);

struct HostInfo {
  uint8_t hostOwn[16];
  HostCallback callback;
};
static_assert(offsetof(HostInfo, callback) == 16);

struct PluginInfo {
  uint8_t hostOwn1[8];
  uint64_t pluginId;
  uint64_t videoFormats;
  uint64_t extraFormats;
  uint64_t commandFormat;
  uint64_t ptzFormat;
  uint8_t hostOwn2[50];
  uint8_t switches[2];
};
static_assert(offsetof(PluginInfo, pluginId) == 8);
static_assert(offsetof(PluginInfo, videoFormats) == 16);
static_assert(offsetof(PluginInfo, extraFormats) == 24);
static_assert(offsetof(PluginInfo, commandFormat) == 32);
static_assert(offsetof(PluginInfo, ptzFormat) == 40);
static_assert(offsetof(PluginInfo, switches) == 98);

struct WriteRequest {
  uint8_t hostOwn[16];
  uint32_t length;
  const uint8_t* data;
  uint64_t address;
};
static_assert(offsetof(WriteRequest, length) == 16);
static_assert(offsetof(WriteRequest, data) == 24);
static_assert(offsetof(WriteRequest, address) == 32);

struct WriteResult {
  uint8_t hostOwn[28];
  uint32_t taken;
};
static_assert(offsetof(WriteResult, taken) == 28);

inline constexpr uint32_t kIoctlConfigure = 2;

struct IoctlRequest {
  uint8_t hostOwn1[8];
  uint32_t code;
  uint8_t hostOwn2[12];
  uint32_t length;
  const uint8_t* data;
};
static_assert(offsetof(IoctlRequest, code) == 8);
static_assert(offsetof(IoctlRequest, length) == 24);
static_assert(offsetof(IoctlRequest, data) == 32);

struct IoctlResult {
  uint8_t hostOwn[16];
  uint32_t taken;
};
static_assert(offsetof(IoctlResult, taken) == 16);

}  // namespace movra
