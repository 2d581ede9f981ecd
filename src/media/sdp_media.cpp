/*
 * Holds what one media section offers and fills it in two stages. Set creates a format for each
 * payload number of the "m=" line, with defaults for the static types; SetAttribute then refines
 * those formats from "rtpmap" and "fmtp" values, matched by payload type, and stores other
 * attributes. Set has to come first, because attributes for a payload type that has no format yet
 * are dropped.
 */
#include "media/sdp_media.h"

#include <algorithm>
#include <utility>

namespace movra {
namespace {

// RFC 3551 6.
constexpr int kPayloadTypePCMU = 0;
constexpr int kPayloadTypeJPEG = 26;

constexpr std::pair<std::string_view, CodecId> kEncodings[] = {
    {"H264", CodecH264},         {"MP4V-ES", CodecMPEG4},
    {"JPEG", CodecJPEG},         {"H263", CodecH263},
    {"mpeg4-generic", CodecAAC}, {"G726-24", CodecG726_24},
    {"G726-32", CodecG726_32},   {"PCMA", CodecG711A},
    {"PCMU", CodecG711U},        {"octet-stream", CodecMetadata},
};

}  // namespace

// Runs in the SDPFormat constructor. A dynamic type such as 96 stays CodecNone at 0 Hz until
// SetRtpMap supplies its encoding and rate.
void SDPFormat::SetStaticPayloadDefaults(int type) {
  codec = CodecNone;
  clockRate = 0;
  if (type == kPayloadTypePCMU) {
    codec = CodecG711U;
    clockRate = 8000;
  } else if (type == kPayloadTypeJPEG) {
    codec = CodecJPEG;
    clockRate = 90'000;
  }
}

CodecId GetCodecFromEncodingName(std::string_view encoding) {
  for (const auto& [name, codec] : kEncodings) {
    if (name == encoding) return codec;
  }
  return CodecNone;
}

void SDPMedia::Set(std::string_view mediaType, int newPort, std::string_view newProtocol,
                   std::string_view formatList) {
  type = GetMediaType(mediaType);
  port = newPort;
  protocol = newProtocol;
  for (const std::string& token : Tokenize(formatList, " ")) {
    // Tokens that are not numbers are skipped without an error. Formats are appended, so a second
    // call to Set keeps those of the first while replacing the type, port and protocol.
    if (const auto payloadType = ParseNumber<int>(token)) formats.emplace_back(*payloadType);
  }
}

SDPMediaType SDPMedia::GetMediaType(std::string_view name) {
  // In the order of SDPMediaType, whose last value is the position of a name that is not here.
  static constexpr std::string_view kNames[] = {"audio",       "video",   "text",
                                                "application", "message", "data"};
  return static_cast<SDPMediaType>(std::ranges::find(kNames, name) - kNames);
}

bool SDPMedia::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "rtpmap") return ParseRtpMap(value);
  if (name == "fmtp") return ParseFmtp(value);
  if (name == "control") {
    // The last "control" wins, while repeated other attributes are all kept and GetAttribute
    // returns the first.
    control = value;
  } else {
    attributes.push_back({std::string(name), std::string(value)});
  }
  return true;
}

std::string SDPMedia::GetAttribute(std::string_view name) const {
  const auto attribute = std::ranges::find(attributes, name, &SDPAttribute::name);
  return attribute == attributes.end() ? "" : attribute->value;
}

void SDPMedia::SetRtpMap(int payloadType, std::string_view encoding, int clockRate, int channels) {
  const auto format = std::ranges::find(formats, payloadType, &SDPFormat::payloadType);
  if (format == formats.end()) return;
  // Overrides the static defaults too: an unknown encoding turns even type 0 or 26 into CodecNone.
  format->codec = GetCodecFromEncodingName(encoding);
  format->clockRate = clockRate;
  format->channels = channels;
}

void SDPMedia::AddFmtpParameter(int payloadType, std::string_view name, std::string_view value) {
  const auto format = std::ranges::find(formats, payloadType, &SDPFormat::payloadType);
  if (format != formats.end()) format->fmtp.emplace(name, value);
}

const SDPFormat* SDPMedia::FindFormatByCodec(CodecId codec) const {
  const auto format = std::ranges::find(formats, codec, &SDPFormat::codec);
  // Points into `formats`, so adding a format can invalidate it.
  return format == formats.end() ? nullptr : &*format;
}

bool SDPMedia::ParseRtpMap(std::string_view value) {
  // "97 mpeg4-generic/48000/2" splits into payload type, encoding, clock rate and channels. "0
  // PCMU/8000" has three fields and keeps one channel.
  const auto fields = Tokenize(value, "/ ");
  int payloadType = 0;
  int clockRate = 0;
  int channels = 1;
  if (fields.size() >= 1 && !FromString(payloadType, fields[0])) return false;
  if (fields.size() >= 3 && !FromString(clockRate, fields[2])) return false;
  if (fields.size() == 4 && !FromString(channels, fields[3])) return false;
  SetRtpMap(payloadType, fields.size() >= 2 ? fields[1] : "", clockRate, channels);
  return true;
}

bool SDPMedia::ParseFmtp(std::string_view value) {
  // "96 a=1; b=2" becomes "96", "a=1" and "b=2": the payload type first, then the parameters.
  const auto fields = Tokenize(value, "; ");
  int payloadType = 0;
  if (fields.empty() || !FromString(payloadType, fields[0])) return false;
  for (const std::string& field : std::span(fields).subspan(1)) {
    size_t valueStart = 0;
    const std::string name = GetToken(field, valueStart, "=");
    // The value is the whole rest of the field, so equals signs inside it survive, as at the end
    // of base64 text.
    AddFmtpParameter(payloadType, name, field.substr(valueStart));
  }
  return true;
}

}  // namespace movra
