#include "text/cookie_jar.h"

namespace movra {

void HTTPCookieJar::Merge(const HTTPCookieJar& other) {
  path = other.path;
  for (const auto& [name, value] : other.cookies) cookies[name] = value;
}

bool HTTPCookieJar::Get(std::string_view name, std::string& value) const {
  value.clear();
  return GetMapValue(value, cookies, name);
}

std::string HTTPCookieJar::ToHeaderValue() const {
  std::string text;
  for (const auto& [name, value] : cookies) {
    text.append(text.empty() ? "" : "; ").append(name).append("=").append(value);
  }
  if (!path.empty()) text += "; Path=" + path;
  return text;
}

}  // namespace movra
