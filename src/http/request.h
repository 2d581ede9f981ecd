#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/cookie_jar.h"
#include "text/url.h"

namespace movra {

enum class HTTPMethod : uint32_t { Get = 0, Post = 1 };
enum class HTTPVersion : uint32_t { V1_0 = 0, V1_1 = 1 };

// One configuration request. A POST carries the URL's parameters as its form body.
class HTTPRequest {
 public:
  HTTPRequest(URL url, HTTPMethod method, HTTPVersion version, std::string_view userAgent)
      : url(std::move(url)), method(method), version(version), userAgent(userAgent) {}

  // Empty for an unknown value.
  static std::string GetMethodName(HTTPMethod method);
  static std::string GetVersionName(HTTPVersion version);

  // The whole request; empty for an unknown method.
  std::string ToString() const;

  URL url;
  HTTPMethod method;
  HTTPVersion version;
  std::string userAgent;
  HTTPCookieJar cookies;
};

// Appends the Authorization line, or nothing unless both are given.
void WriteBasicAuthorization(std::string& out, std::string_view user, std::string_view password);

}  // namespace movra
