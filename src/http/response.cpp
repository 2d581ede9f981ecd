#include "http/response.h"

#include <limits>

namespace movra {

bool HTTPResponse::Parse(ByteSpan data) {
  const Framing framing = ParseMessage(data);
  if (framing == Framing::Invalid || framing == Framing::Chunked) return false;
  if (framing == Framing::Unbounded) progress.wholeAt = std::numeric_limits<size_t>::max();
  ParseSetCookie(GetHeader("Set-Cookie"));
  return true;
}

void HTTPResponse::ParseSetCookie(std::string_view value) {
  for (const std::string& piece : Tokenize(value, ";")) {
    const auto parts = Tokenize(Trim(piece), "=");
    if (parts.size() != 2) continue;
    if (parts[0] == "Path") {
      cookies.path = parts[1];
    } else {
      cookies.Set(parts[0], parts[1]);
    }
  }
}

}  // namespace movra
