#pragma once

#include <tinyxml.h>

#include <string>

#include "media/frame.h"

namespace movra {

// The byte order of the length of an interleaved frame. RFC 2326 10.12 has the first.
enum class ChannelOrder { BigEndian = 0, LittleEndian = 1 };

// The options that an RTSP session is opened with.
struct RTSPConnectionInfo {
  // The path and the three transport options, as attributes. Load() is false if it found none.
  bool Load(const TiXmlElement* element);
  void Save(TiXmlElement* element) const;

  CodecId videoCodec = CodecNone;
  CodecId audioCodec = CodecNone;
  std::string streamPath;
  bool useTCP = true;  // interleaved, as opposed to UDP
  ChannelOrder channelOrder = ChannelOrder::BigEndian;
  bool useRTCP = true;

  // Under which UDP ports are taken from the pool.
  uint32_t deviceNumber = 0;
  uint32_t inputNumber = 0;
};

}  // namespace movra
