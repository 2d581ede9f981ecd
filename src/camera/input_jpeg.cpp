#include <charconv>

#include "camera/input.h"
#include "camera/stream_request.h"

namespace movra {
namespace {

constexpr std::string_view kFirstBoundary = "\r\n\r\n--myboundary\r\n";
constexpr std::string_view kContentType = "Content-Type:";
constexpr std::string_view kContentLength = "Content-Length:";
constexpr std::string_view kHeadEnd = CBaseResponse::kHeadEnd;

std::string_view FirstWord(std::string_view text) {
  text = SkipStreamWhiteSpace(text);
  return text.substr(0, text.find_first_of(kStreamWhiteSpace));
}

// 0 without a number. Empty for one that is negative or does not fit an int. Read as a stream
// reads it, but without one: a stream for each part costs many times what an empty part has.
std::optional<size_t> PartSize(std::string_view text) {
  text = SkipStreamWhiteSpace(text);
  if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
  int size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error == std::errc::result_out_of_range || size < 0) return std::nullopt;
  return error == std::errc() ? size : 0;
}

}  // namespace

bool MovraInput::BuildJpegRequest(MutableByteSpan out, size_t& length) const {
  URL url("http", host, port, "/liveimg.cgi", user, password);
  url.AddParam("serverpush", 1);
  if (TraitsOf(Family()).namesJpegStream) url.AddParam("stream", 0);
  url.AddParam("framerate", framerate);
  return CopyRequest(MakeStreamRequest(url, cookies), out, length);
}

bool MovraInput::HandleJpegData(MutableByteSpan data, pt::datetime now) {
  Consume(ParseMultipart(data, now));
  return true;
}

size_t MovraInput::ParseMultipart(MutableByteSpan data, pt::datetime now) {
  size_t pos = 0;
  if (!inStream) {
    const size_t boundary = FindBytes(data, kFirstBoundary);
    if (boundary == kNotFound) {
      // A page in place of the stream means that the session has expired. A camera that answers
      // every new session with a page as well is not asked again at once each time.
      if (!pageNoticed && FindBytes(data, "text/html") != kNotFound) {
        pageNoticed = true;
        device.Reconnect();
        RetryAtOnce();
      }
      return 0;
    }
    inStream = true;
    pos = boundary + kFirstBoundary.size();
  }

  // Later boundaries are passed over by looking for the next part's headers.
  const std::string_view text = AsText(data);
  std::string_view type;
  std::optional<size_t> typeAt;  // remembered, or many parts without a type would cost n squared
  while (pos < data.size()) {
    if (!typeAt || *typeAt < pos) {
      typeAt = FindBytes(data, kContentType, pos);
      if (typeAt != kNotFound) type = FirstWord(text.substr(*typeAt + kContentType.size()));
    }
    const size_t lengthAt = FindBytes(data, kContentLength, pos);
    const size_t headEnd = FindBytes(data, kHeadEnd, lengthAt);
    if (headEnd == kNotFound) break;

    const auto size =
        PartSize(text.substr(lengthAt, headEnd - lengthAt).substr(kContentLength.size()));
    const MutableByteSpan body = data.subspan(headEnd + kHeadEnd.size());
    if (size && *size > body.size()) break;
    if (!size || (type == "image/jpeg" && !HandleImage(body.first(*size), now))) {
      Refuse("invalid JPEG data detected, closing video socket");
      Close();
      return 0;
    }
    pos = headEnd + kHeadEnd.size() + *size;
  }
  return pos;
}

// False unless the part is an image from SOI to EOI followed by the footer.
bool MovraInput::HandleImage(MutableByteSpan part, pt::datetime now) {
  if (footerSize < 0 || footerSize > std::ssize(part)) return false;
  const MutableByteSpan image = part.first(part.size() - footerSize);
  if (!StartsWith(AsText(image), "\xFF\xD8") || !EndsWith(AsText(image), "\xFF\xD9")) return false;

  MovraFrameEvents events;
  events.ParseJpegFooter(part.last(footerSize), Family(), framerate);
  DeliverWithEvents({.data = image,
                     .frameType = FrameI,
                     .codec = CodecJPEG,
                     .captureTime = pt::isvalid(events.captureTime) ? events.captureTime : now},
                    events);
  return true;
}

}  // namespace movra
