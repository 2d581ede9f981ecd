#include "http/request.h"

#include "text/message.h"

namespace movra {

std::string HTTPRequest::GetMethodName(HTTPMethod method) {
  return method == HTTPMethod::Get ? "GET" : method == HTTPMethod::Post ? "POST" : "";
}

std::string HTTPRequest::GetVersionName(HTTPVersion version) {
  return version == HTTPVersion::V1_0 ? "HTTP/1.0" : version == HTTPVersion::V1_1 ? "HTTP/1.1" : "";
}

std::string HTTPRequest::ToString() const {
  const std::string methodName = GetMethodName(method);
  if (methodName.empty()) return {};
  const bool post = method == HTTPMethod::Post;
  const std::string body = post ? url.params.ToString() : "";

  std::string text = methodName + " " + (post ? url.path : url.GetPathAndQuery()) + " " +
                     GetVersionName(version) + "\r\n";
  text += "Host: " + url.host + "\r\n";  // the cameras are never sent the port
  text += "User-Agent: " + userAgent + "\r\n";
  if (!body.empty()) {
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Content-Type: application/x-www-form-urlencoded\r\n";
  }
  if (version == HTTPVersion::V1_1) text += "Connection: close\r\n";
  if (cookies.HasCookies()) {
    text += "Cache-Control: no-cache\r\n";
    text += "Cookie: " + cookies.ToHeaderValue() + "\r\n";
  }
  WriteBasicAuthorization(text, url.user, url.password);
  return text + "\r\n" + body;
}

void WriteBasicAuthorization(std::string& out, std::string_view user, std::string_view password) {
  const std::string value = BasicAuthorization(user, password);
  if (!value.empty()) out += "Authorization: " + value + "\r\n";
}

}  // namespace movra
