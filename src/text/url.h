#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace movra {

// Query parameters in the order they were added. Nothing is escaped or unescaped: the cameras
// expect characters such as ',' as they are. Use PercentEncode() on a value that comes from
// outside.
class URLParams {
 public:
  URLParams() = default;
  explicit URLParams(std::string_view query) { Parse(query); }

  void Add(std::string_view name, std::string_view value) { pairs.emplace_back(name, value); }
  void Add(std::string_view name, int value) { Add(name, std::to_string(value)); }
  void Clear() { pairs.clear(); }
  bool IsEmpty() const { return pairs.empty(); }

  // The first value of that name, or empty.
  std::string Get(std::string_view name) const;

  // Appends the pairs of "a=1&b=2".
  void Parse(std::string_view query);

  // A pair with an empty value is written without its '='.
  std::string ToString() const;

  bool operator==(const URLParams&) const = default;

 private:
  std::vector<std::pair<std::string, std::string>> pairs;
};

// An address with the credentials that go with it. They are never read from or written to its text.
class URL {
 public:
  // A text without "://" gives an empty scheme and the defaults.
  explicit URL(std::string_view text, std::string_view user = {}, std::string_view password = {});

  // `path` may carry a query.
  URL(std::string_view scheme, std::string_view host, uint16_t port, std::string_view path,
      std::string_view user, std::string_view password);

  void SetHostPort(std::string_view authority);
  void SetQuery(std::string_view query) { params.Parse(query); }
  void SetCredentials(std::string_view newUser, std::string_view newPassword);
  void AddParam(std::string_view name, std::string_view value) { params.Add(name, value); }
  void AddParam(std::string_view name, int value) { params.Add(name, value); }
  void ClearParams() { params.Clear(); }

  // With its '?', or empty.
  std::string GetQuery() const;
  std::string GetPathAndQuery() const { return path + GetQuery(); }

  // Always names the port.
  std::string ToString() const;

  std::string scheme;
  std::string host;
  std::string user;
  std::string password;
  uint16_t port = 80;
  std::string path = "/";
  URLParams params;
  std::string fragment;

 private:
  void Parse(std::string_view text);
};

// RFC 3986 2.1: escapes every character that no host name or address holds.
std::string PercentEncode(std::string_view value);

}  // namespace movra
