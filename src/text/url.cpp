#include "text/url.h"

#include <algorithm>

#include "text/strings.h"

namespace movra {

std::string URLParams::Get(std::string_view name) const {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return {};
}

void URLParams::Parse(std::string_view query) {
  for (const std::string& piece : Tokenize(query, "&")) {
    const auto parts = Tokenize(piece, "=", 2);
    if (!parts.empty()) Add(parts[0], parts.size() > 1 ? parts[1] : "");
  }
}

std::string URLParams::ToString() const {
  std::string text;
  const char* separator = "";
  for (const auto& [name, value] : pairs) {
    text += std::exchange(separator, "&") + name;
    if (!value.empty()) text += "=" + value;
  }
  return text;
}

URL::URL(std::string_view text, std::string_view user, std::string_view password)
    : user(user), password(password) {
  Parse(text);
}

URL::URL(std::string_view scheme, std::string_view host, uint16_t port, std::string_view path,
         std::string_view user, std::string_view password)
    : URL(std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(port) +
              (StartsWith(path, "/") ? "" : "/") + std::string(path),
          user, password) {}

void URL::Parse(std::string_view text) {
  size_t start = 0;
  scheme = GetToken(text, start, "://");
  if (scheme.empty()) return;
  if (scheme == "rtsp") port = 554;

  const size_t authorityEnd = text.find_first_of("/?#", start);
  SetHostPort(text.substr(start, authorityEnd - start));
  if (authorityEnd == kNotFound) return;

  std::string_view rest = text.substr(authorityEnd);
  if (const size_t hash = rest.find('#'); hash != kNotFound) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  const size_t question = rest.find('?');
  path = rest.substr(0, question);
  if (question != kNotFound) SetQuery(rest.substr(question + 1));
}

void URL::SetHostPort(std::string_view authority) {
  const auto parts = Tokenize(authority, ":", 2);
  if (!parts.empty()) host = parts[0];
  if (parts.size() < 2) return;

  // Read as a stream reads it, but without a sign: white space first, then digits. A number that
  // is too large leaves 65535, and a text that begins otherwise leaves 0.
  port = 0;
  const std::string_view digits = parts[1];
  const size_t first = digits.find_first_not_of(kStreamWhiteSpace);
  if (first != kNotFound && digits[first] >= '0' && digits[first] <= '9') FromString(port, digits);
}

void URL::SetCredentials(std::string_view newUser, std::string_view newPassword) {
  user = newUser;
  password = newPassword;
}

std::string URL::GetQuery() const { return params.IsEmpty() ? "" : "?" + params.ToString(); }

std::string URL::ToString() const {
  return scheme + "://" + host + ":" + std::to_string(port) + GetPathAndQuery() +
         (fragment.empty() ? "" : "#" + fragment);
}

std::string PercentEncode(std::string_view value) {
  std::string text;
  for (const char c : value) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~:").find(c) != kNotFound;
    text += plain ? std::string(1, c) : "%" + BytesToHex(AsBytes({&c, 1}));
  }
  return text;
}

}  // namespace movra
