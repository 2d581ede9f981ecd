#include "camera/stream_request.h"

#include "http/request.h"

namespace movra {

std::string MakeStreamRequest(const URL& url, const HTTPCookieJar& cookies) {
  std::string text = "GET " + url.GetPathAndQuery() + " HTTP/1.1\r\nConnection: Keep-Alive\r\n";
  WriteBasicAuthorization(text, url.user, url.password);
  if (cookies.HasCookies()) text += "Cookie: " + cookies.ToHeaderValue() + "\r\n";
  return text + "\r\n";
}

}  // namespace movra
