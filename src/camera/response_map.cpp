#include "camera/response_map.h"

#include <algorithm>

namespace movra {

bool GetMovraResponseMap(ByteSpan body, MovraResponseMap& map) {
  bool started = false;
  for (const std::string_view rawLine : SplitLines(AsText(body))) {
    const std::string_view line = Trim(rawLine);
    if (!started) {
      started = line == "200 OK";
      continue;
    }
    if (line == "end") break;
    if (line.empty() || (StartsWith(line, "[") && EndsWith(line, "]"))) continue;

    const size_t colon = line.find(':');
    const std::string_view quoted = colon == kNotFound ? "" : line.substr(colon + 1);
    map.emplace(Trim(line.substr(0, colon)),
                quoted.size() > 2 ? Trim(quoted.substr(1, quoted.size() - 2)) : "");
  }
  return started;
}

bool GetMapValueInt(int& value, const MovraResponseMap& map, std::string_view key) {
  const auto entry = map.find(key);
  return entry != map.end() && FromString(value, entry->second);
}

bool GetMapValuesInt(const MovraResponseMap& map,
                     std::initializer_list<std::pair<std::string_view, int*>> wanted) {
  return std::ranges::all_of(
      wanted, [&](const auto& entry) { return GetMapValueInt(*entry.second, map, entry.first); });
}

}  // namespace movra
