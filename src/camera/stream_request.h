#pragma once

#include <string>

#include "text/cookie_jar.h"
#include "text/url.h"

namespace movra {

// The GET that starts a JPEG or audio stream. It has no Host or User-Agent line.
std::string MakeStreamRequest(const URL& url, const HTTPCookieJar& cookies);

}  // namespace movra
