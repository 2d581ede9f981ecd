#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/frame.h"
#include "text/strings.h"

namespace movra {

enum class SDPMediaType : uint32_t { Audio, Video, Text, Application, Message, Data, Other };

struct SDPAttribute {
  std::string name;
  std::string value;

  bool operator==(const SDPAttribute&) const = default;
};

// The data of a "c=" line.
struct SDPConnection {
  std::string netType;
  std::string addrType;
  std::string address;  // empty unless `addrType` is IP4 or IP6
  int ttl = 0;
  int count = 1;

  bool operator==(const SDPConnection&) const = default;
};

// One payload format on offer.
struct SDPFormat {
  explicit SDPFormat(int payloadType) : payloadType(payloadType) {
    SetStaticPayloadDefaults(payloadType);
  }

  // Only the static types 0 (mu-law) and 26 (JPEG) are known without an "a=rtpmap" line.
  void SetStaticPayloadDefaults(int type);

  int payloadType;
  CodecId codec = CodecNone;
  int clockRate = 0;  // in Hz; as the camera gave it, so not always positive
  int channels = 1;
  StringMap fmtp;
};

// CodecNone for an unknown name. Case matters.
CodecId GetCodecFromEncodingName(std::string_view encoding);

// One "m=" section of a session description.
class SDPMedia {
 public:
  SDPMedia() = default;
  SDPMedia(std::string_view mediaType, int port, std::string_view protocol,
           std::string_view formatList) {
    Set(mediaType, port, protocol, formatList);
  }

  // Takes the fields of the "m=" line. Each number in `formatList` adds a format.
  void Set(std::string_view mediaType, int newPort, std::string_view newProtocol,
           std::string_view formatList);

  static SDPMediaType GetMediaType(std::string_view name);

  // False for an "rtpmap" or "fmtp" whose numbers do not parse.
  bool SetAttribute(std::string_view name, std::string_view value);

  // The first value of that name in `attributes`, or empty.
  std::string GetAttribute(std::string_view name) const;

  // Both ignore a payload type that is not on offer. The first value of a parameter stays.
  void SetRtpMap(int payloadType, std::string_view encoding, int clockRate, int channels);
  void AddFmtpParameter(int payloadType, std::string_view name, std::string_view value);

  // The first format of that codec, or null.
  const SDPFormat* FindFormatByCodec(CodecId codec) const;

  SDPMediaType type = SDPMediaType::Other;
  int port = 0;
  std::string protocol;
  std::vector<SDPFormat> formats;
  std::string control;
  std::vector<SDPAttribute> attributes;  // all but "rtpmap", "fmtp" and "control"
  std::optional<SDPConnection> connection;

 private:
  bool ParseRtpMap(std::string_view value);
  bool ParseFmtp(std::string_view value);
};

}  // namespace movra
