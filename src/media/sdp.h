#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/frame.h"
#include "media/sdp_media.h"

namespace movra {

// The session description (RFC 4566) in a camera's reply to DESCRIBE. The pointers that it hands
// out stay valid until it next changes.
class SDPSession {
 public:
  struct Timing {
    uint64_t start = 0;
    uint64_t stop = 0;
  };

  void Clear() { *this = {}; }

  // Adds to what the session holds. Stops at the first line that fails, with its message in `error`
  // and the lines before it taken. A media line may list one format only.
  bool Parse(std::string_view text, std::string& error);

  void AddMedia(SDPMedia section) { media.push_back(std::move(section)); }

  // The first of that codec, or null.
  const SDPMedia* FindMediaByCodec(CodecId codec) const;
  const SDPFormat* FindFormatByCodec(CodecId codec) const;

  // -1 if the codec is not on offer.
  int GetClockRate(CodecId codec) const;

  // Empty if absent.
  std::string GetFmtpParameter(CodecId codec, std::string_view name) const;
  std::string GetMediaAttribute(CodecId codec, std::string_view name) const;

  // The URL to SETUP the codec's stream with. Empty if the codec is not on offer.
  std::string GetControlURL(std::string_view base, CodecId codec) const;

  // In the order of the description, duplicates included.
  std::vector<CodecId> GetVideoCodecs() const { return GetCodecs(IsVideoCodec); }
  std::vector<CodecId> GetAudioCodecs() const { return GetCodecs(IsAudioCodec); }
  std::vector<CodecId> GetMetadataCodecs() const { return GetCodecs(IsMetadataCodec); }

  // CodecNone if there is none.
  CodecId GetFirstVideoCodec() const { return GetFirstCodec(IsVideoCodec); }
  CodecId GetFirstAudioCodec() const { return GetFirstCodec(IsAudioCodec); }
  CodecId GetFirstMetadataCodec() const { return GetFirstCodec(IsMetadataCodec); }

  int version = 0;
  std::string originUsername;
  std::string originSessionId;
  std::string originSessionVersion;
  std::string originNetType;
  std::string originAddrType;
  std::string originAddress;
  std::string name;
  std::string information;  // every "i=" line, joined
  std::string uri;
  std::string email;
  std::string phone;
  std::vector<SDPConnection> connections;
  std::string bandwidthType;  // of the last "b=" line, even one inside a media section
  int bandwidthValue = 0;
  std::vector<Timing> times;
  std::vector<SDPMedia> media;

  // The session's own attributes. Each value ends before its first colon.
  std::string tool;
  std::string type;
  std::string control;
  std::vector<SDPAttribute> attributes;  // all others

 private:
  // The message of the failure, or null. `section` is null at the session level.
  const char* ParseLine(char key, std::string_view value, SDPMedia*& section);
  bool ParseOrigin(std::string_view value);
  bool ParseConnection(std::string_view value);
  static bool ParseMediaConnection(SDPMedia& section, std::string_view value);
  bool ParseBandwidth(std::string_view value);
  bool ParseTiming(std::string_view value);
  void ParseSessionAttribute(std::string_view value);
  static bool ParseMediaAttribute(SDPMedia& section, std::string_view value);
  bool ParseMedia(std::string_view value);

  std::vector<CodecId> GetCodecs(bool (*wanted)(CodecId)) const;
  CodecId GetFirstCodec(bool (*wanted)(CodecId)) const;
};

}  // namespace movra
