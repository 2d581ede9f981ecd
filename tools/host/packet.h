#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/host/record.h"

namespace movra::standin {

inline constexpr size_t kPacketSize = 224;

inline constexpr uint64_t kPacketVideo = 1;
inline constexpr uint64_t kPacketAudio = 2;
inline constexpr uint64_t kPacketEvent = 4;
inline constexpr uint64_t kPacketLog = 64;
inline constexpr uint64_t kPacketDocument = 256;
inline constexpr uint64_t kPacketRelease = 512;

inline constexpr uint64_t kLogDebug = 0;
inline constexpr uint64_t kLogInfo = 25;
inline constexpr uint64_t kLogWarning = 50;
inline constexpr uint64_t kLogError = 75;
inline constexpr uint64_t kLogCritical = 100;

inline constexpr uint64_t kFormatJpeg = 0x1000008;
inline constexpr uint64_t kFormatMpeg4 = 0x1000020;
inline constexpr uint64_t kFormatH264 = 0x1000040;

inline constexpr uint8_t kFlagMotion = 0x80;
inline constexpr uint8_t kFlagRecording = 0x40;

// A copy of one message from the plug-in.
struct Packet {
  bool IsFrame() const { return type == kPacketVideo || type == kPacketAudio; }

  // The device number, from 1, and the channel: a video input's index, or an audio input's plus 16.
  int Device() const { return static_cast<uint8_t>(address >> 8); }
  int Channel() const { return static_cast<uint8_t>(address); }

  // `data` without the terminating zero that a log line's length counts.
  std::string Text() const { return data.substr(0, data.find('\0')); }

  // The plug-in's own bytes, valid only until the callback returns.
  std::string_view View() const { return {static_cast<const char*>(pointer), length}; }

  uint32_t size = 0;
  uint32_t version = 0;
  uint32_t length = 0;
  const void* pointer = nullptr;
  uint64_t address = 0;
  uint64_t type = 0;
  uint64_t format = 0;
  uint64_t level = 0;
  int64_t seconds = 0;
  uint16_t milliseconds = 0;
  uint8_t frameType = 0;
  uint8_t flags = 0;
  std::string extra;
  std::string data;
  Record<kPacketSize> raw;
};

// Reads the record that the plug-in passed to a callback. Without `copyData`, `data` stays empty.
Packet ReadPacket(const void* record, bool copyData = true);

}  // namespace movra::standin
