#pragma once

#include "text/cookie_jar.h"
#include "text/message.h"

namespace movra {

// A camera's reply to a configuration request.
class HTTPResponse : public CBaseResponse {
 public:
  HTTPResponse() : CBaseResponse("HTTP") {}

  // Refuses a chunked reply. One without a Content-Length never counts as complete here: it ends
  // when the camera closes the connection, and until then `progress` holds it incomplete.
  bool Parse(ByteSpan data) override;
  bool ParseHead(std::string_view head) { return ParseHeaders(head); }

  // Every "name=value" piece but Path becomes a cookie, attributes included.
  void ParseSetCookie(std::string_view value);

  HTTPCookieJar cookies;  // from the first Set-Cookie header only
};

}  // namespace movra
