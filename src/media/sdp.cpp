/*
 * Turns session description text into an SDPSession and answers questions about the codecs in it.
 * Parse cuts the text into lines and hands each one-letter key to ParseLine, which fills the
 * session or, for connections and attributes below a media line, the current section. That makes
 * line order matter: a media line has to come before the lines that describe it. The lookups then
 * search the sections by codec, and the format, attribute and control URL queries all build on
 * FindMediaByCodec, so they agree on which section a codec belongs to.
 */
#include "media/sdp.h"

#include <optional>

#include "text/strings.h"
#include "text/url.h"

namespace movra {
namespace {

// What stands before and after the first `separator`. Without one, the whole text is both.
std::pair<std::string_view, std::string_view> SplitAt(std::string_view text, char separator) {
  const size_t at = text.find(separator);
  if (at == kNotFound) return {text, text};
  return {text.substr(0, at), text.substr(at + 1)};
}

// RFC 4566 5.7: an IPv4 address may be followed by "/ttl/count", an IPv6 address by "/count".
std::optional<SDPConnection> ReadConnection(std::string_view value) {
  const auto fields = Tokenize(value, " ");
  if (fields.size() != 3) return std::nullopt;
  SDPConnection connection{.netType = fields[0], .addrType = fields[1]};
  const bool hasTtl = connection.addrType == "IP4";
  if (!hasTtl && connection.addrType != "IP6") return connection;

  const auto pieces = Tokenize(fields[2], "/");
  size_t next = 0;
  // A missing number counts as success and leaves the default, ttl 0 or count 1. Only a number
  // that is present and does not parse fails.
  const auto readIfPresent = [&](int& number) {
    return next == pieces.size() || FromString(number, pieces[next++]);
  };
  if (!pieces.empty()) connection.address = pieces[next++];
  if (hasTtl && !readIfPresent(connection.ttl)) return std::nullopt;
  // Pieces left over after the count make the line invalid, such as a second number after an IP6
  // address.
  if (!readIfPresent(connection.count) || next < pieces.size()) return std::nullopt;
  return connection;
}

}  // namespace

bool SDPSession::Parse(std::string_view text, std::string& error) {
  if (!StartsWith(text, "v=")) {
    error = "SDP doesn't start with v=";
    return false;
  }
  SDPMedia* section = nullptr;
  for (const std::string_view line : SplitLines(text)) {
    // Without a carriage return rfind gives npos, and substr then keeps the whole line. An empty
    // line yields an empty key and is skipped below, as is a key of several letters.
    const auto [key, value] = SplitAt(line.substr(0, line.rfind('\r')), '=');
    if (key.size() != 1) continue;
    if (const char* failure = ParseLine(key[0], value, section)) {
      error = failure;
      return false;
    }
  }
  return true;
}

// Only "c=" and "a=" lines are routed by `section`; "v=" and "m=" lines change it for the lines
// that follow. Unknown keys are ignored rather than refused, so a description with unsupported
// lines still parses.
const char* SDPSession::ParseLine(char key, std::string_view value, SDPMedia*& section) {
  switch (key) {
    case 'v':
      // Another "v=" line returns to the session level, so the lines after it no longer go to the
      // last media section.
      section = nullptr;
      if (!FromString(version, value)) return "SDP version failed to parse";
      break;
    case 'o':
      if (!ParseOrigin(value)) return "SDP origin failed to parse";
      break;
    case 's':
      name = value;
      break;
    case 'i':
      information += value;
      break;
    case 'u':
      uri = value;
      break;
    case 'e':
      email = value;
      break;
    case 'p':
      phone = value;
      break;
    case 'c':
      if (section) {
        if (!ParseMediaConnection(*section, value)) return "SDP media connection failed to parse";
      } else if (!ParseConnection(value)) {
        return "SDP connection data failed to parse";
      }
      break;
    case 'b':
      if (!ParseBandwidth(value)) return "SDP bandwidth failed to parse";
      break;
    case 't':
      if (!ParseTiming(value)) return "SDP timing failed to parse";
      break;
    case 'a':
      if (!section) {
        ParseSessionAttribute(value);
      } else if (!ParseMediaAttribute(*section, value)) {
        return "SDP media attribute failed to parse";
      }
      break;
    case 'm':
      if (!ParseMedia(value)) return "SDP media description failed to parse";
      // Adding a section can reallocate `media` and leave the old pointer dangling, so it is taken
      // anew after each addition.
      section = &media.back();
      break;
    default:
      break;
  }
  return nullptr;
}

bool SDPSession::ParseOrigin(std::string_view value) {
  const auto fields = Tokenize(value, " ");
  if (fields.size() != 6) return false;
  // The id and version stay text, so no integer range limits them.
  originUsername = fields[0];
  originSessionId = fields[1];
  originSessionVersion = fields[2];
  originNetType = fields[3];
  originAddrType = fields[4];
  originAddress = fields[5];
  return true;
}

bool SDPSession::ParseConnection(std::string_view value) {
  const auto connection = ReadConnection(value);
  // Session-level connections accumulate, whereas in a media section a later "c=" line replaces
  // the earlier one.
  if (connection) connections.push_back(*connection);
  return connection.has_value();
}

bool SDPSession::ParseMediaConnection(SDPMedia& section, std::string_view value) {
  const auto connection = ReadConnection(value);
  if (connection) section.connection = connection;
  return connection.has_value();
}

bool SDPSession::ParseBandwidth(std::string_view value) {
  const auto fields = Tokenize(value, ":");
  if (fields.size() != 2) return false;
  bandwidthType = fields[0];
  return FromString(bandwidthValue, fields[1]);
}

bool SDPSession::ParseTiming(std::string_view value) {
  const auto fields = Tokenize(value, " ");
  // Filled locally first, so a line whose second number fails adds nothing to `times`.
  Timing timing;
  if (fields.size() != 2 || !FromString(timing.start, fields[0]) ||
      !FromString(timing.stop, fields[1])) {
    return false;
  }
  times.push_back(timing);
  return true;
}

void SDPSession::ParseSessionAttribute(std::string_view value) {
  const auto fields = Tokenize(value, ":", 2);
  if (fields.empty()) return;
  // An attribute without a colon gets an empty value here, unlike one in a media section.
  const SDPAttribute attribute{fields[0], fields.size() > 1 ? fields[1] : ""};
  if (attribute.name == "tool") {
    tool = attribute.value;
  } else if (attribute.name == "type") {
    type = attribute.value;
  } else if (attribute.name == "control") {
    control = attribute.value;
  } else {
    attributes.push_back(attribute);
  }
}

bool SDPSession::ParseMediaAttribute(SDPMedia& section, std::string_view value) {
  // Only the first colon separates, so later ones stay in the value. A flag such as "recvonly" is
  // stored with its own name as the value, which lets GetMediaAttribute tell it from an absent
  // one.
  const auto [attribute, text] = SplitAt(value, ':');
  return section.SetAttribute(attribute, text);
}

bool SDPSession::ParseMedia(std::string_view value) {
  const auto fields = Tokenize(value, " ");
  int port = 0;
  // "video 0 RTP/AVP 96" has the four fields required: type, port, protocol and format list. A
  // second format would make a fifth field and fail the line.
  if (fields.size() != 4 || !FromString(port, fields[1])) return false;
  AddMedia({fields[0], port, fields[2], fields[3]});
  return true;
}

const SDPMedia* SDPSession::FindMediaByCodec(CodecId codec) const {
  for (const SDPMedia& section : media) {
    if (section.FindFormatByCodec(codec)) return &section;
  }
  return nullptr;
}

const SDPFormat* SDPSession::FindFormatByCodec(CodecId codec) const {
  // Searches the section that FindMediaByCodec picks, so the format belongs to the same section as
  // the control URL for that codec.
  const SDPMedia* section = FindMediaByCodec(codec);
  return section ? section->FindFormatByCodec(codec) : nullptr;
}

int SDPSession::GetClockRate(CodecId codec) const {
  const SDPFormat* format = FindFormatByCodec(codec);
  // A format whose "rtpmap" names no rate gives 0, which is distinct from the -1 for a missing
  // codec.
  return format ? format->clockRate : -1;
}

std::string SDPSession::GetFmtpParameter(CodecId codec, std::string_view name) const {
  std::string value;
  if (const SDPFormat* format = FindFormatByCodec(codec)) GetMapValue(value, format->fmtp, name);
  return value;
}

std::string SDPSession::GetMediaAttribute(CodecId codec, std::string_view name) const {
  const SDPMedia* section = FindMediaByCodec(codec);
  return section ? section->GetAttribute(name) : "";
}

std::string SDPSession::GetControlURL(std::string_view base, CodecId codec) const {
  const SDPMedia* section = FindMediaByCodec(codec);
  if (!section) return {};
  // A control value with a scheme is a complete URL and replaces the base. Otherwise it is
  // appended with one slash between: "live" or "live/" and "track1" both give "live/track1".
  if (!URL(section->control).scheme.empty()) return section->control;
  return std::string(base) + (EndsWith(base, "/") ? "" : "/") + section->control;
}

std::vector<CodecId> SDPSession::GetCodecs(bool (*wanted)(CodecId)) const {
  std::vector<CodecId> codecs;
  for (const SDPMedia& section : media) {
    for (const SDPFormat& format : section.formats) {
      if (wanted(format.codec)) codecs.push_back(format.codec);
    }
  }
  return codecs;
}

CodecId SDPSession::GetFirstCodec(bool (*wanted)(CodecId)) const {
  const auto codecs = GetCodecs(wanted);
  return codecs.empty() ? CodecNone : codecs.front();
}

}  // namespace movra
