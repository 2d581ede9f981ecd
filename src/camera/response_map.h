#pragma once

#include "text/strings.h"

namespace movra {

// The keys and values of one CGI reply.
using MovraResponseMap = StringMap;

// Reads the lines between "200 OK" and "end", each a key, a colon and a value in double quotes. The
// first value of a key wins. False if there is no "200 OK" line.
bool GetMovraResponseMap(ByteSpan body, MovraResponseMap& map);

// False if the key is absent or its value is not a number; `value` is then as FromString() leaves
// it.
bool GetMapValueInt(int& value, const MovraResponseMap& map, std::string_view key);

// The same for several keys, in order, up to the first that fails.
bool GetMapValuesInt(const MovraResponseMap& map,
                     std::initializer_list<std::pair<std::string_view, int*>> wanted);

}  // namespace movra
