#pragma once

#include <string>
#include <string_view>

#include "text/strings.h"

namespace movra {

// The cookies of one camera session.
class HTTPCookieJar {
 public:
  // A name that is present keeps its old value.
  void Set(std::string_view name, std::string_view value) { cookies.emplace(name, value); }

  // Takes the other jar's path, even an empty one, and its cookies, which replace those of the same
  // name.
  void Merge(const HTTPCookieJar& other);

  // False, with `value` emptied, if there is no such cookie.
  bool Get(std::string_view name, std::string& value) const;

  bool HasCookie(std::string_view name) const { return cookies.contains(name); }
  void Remove(const std::string& name) { cookies.erase(name); }

  // A path alone does not count.
  bool HasCookies() const { return !cookies.empty(); }
  void Clear() { *this = {}; }

  // The value of a Cookie header: the cookies in name order, then the path.
  std::string ToHeaderValue() const;

  std::string path;

 private:
  StringMap cookies;
};

}  // namespace movra
