#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "tools/camera/camera.h"

namespace movra::sim {

// An HTTP or RTSP request with its header lines.
struct Message : Request {
  std::string protocol;
  std::map<std::string, std::string> headers;  // By lower-case name.

  // Empty when the header is absent.
  std::string Header(const std::string& name) const;
};

// Removes the first request from `input`, or returns nothing while it is not whole.
std::optional<Message> TakeMessage(std::string& input);

// The name=value pairs of a query or form, in order, with the values percent-decoded.
using Parameters = std::vector<std::pair<std::string, std::string>>;
Parameters ParseParameters(std::string_view text);

// The number that `text` starts with, or `fallback`.
int ToInt(std::string_view text, int fallback = 0);

// The parameter's number, or `fallback`.
int IntParameter(const Parameters& parameters, std::string_view name, int fallback);

std::string Base64(std::string_view bytes);

}  // namespace movra::sim
