#pragma once

#include <algorithm>
#include <cstdint>
#include <locale>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

// Nothing here depends on the host's locale.
namespace movra {

using StringMap = std::map<std::string, std::string, std::less<>>;

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix);
}

inline bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.ends_with(suffix);
}

// Compares ASCII letters without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// `text` without the spaces, tabs, CRs and LFs at its ends.
std::string_view Trim(std::string_view text);

// The text from `pos` up to the next `delimiter`, with `pos` moved behind that. Without a further
// delimiter the result is empty and `pos` stays: the last piece is the caller's to take.
std::string GetToken(std::string_view text, size_t& pos, std::string_view delimiter);

// The non-empty runs between the characters of `delimiters`. Text after `maxTokens` runs is
// dropped; 0 means no limit.
std::vector<std::string> Tokenize(std::string_view text, std::string_view delimiters,
                                  uint32_t maxTokens = 0);

// The lines of `text`, without their LF. The last needs none. They point into `text`.
std::vector<std::string_view> SplitLines(std::string_view text);

// Writes one byte per pair of hexadecimal digits. False for an odd length, another character or
// too little room; the pairs before the fault have been written. A null `out` asks for nothing, and
// succeeds.
bool HexToBytes(std::string_view hex, MutableByteSpan out);

// Two upper-case digits per byte.
std::string BytesToHex(ByteSpan bytes);

// Lines of "key=value" or "key:value", both sides trimmed. The first value of a key wins.
StringMap ParseKeyValueLines(std::string_view text);

// False, with `value` untouched, if the key is absent.
bool GetMapValue(std::string& value, const StringMap& map, std::string_view key);

// What stream extraction skips as white space, in the classic locale.
inline constexpr std::string_view kStreamWhiteSpace = " \t\n\v\f\r";

// `text` without the white space that stream extraction would skip in front of it.
inline std::string_view SkipStreamWhiteSpace(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of(kStreamWhiteSpace), text.size()));
}

// Reads the number that `text` begins with, by the rules of stream extraction: leading white space
// is skipped and what follows the number is ignored. On failure `value` is 0 (no digits), the
// type's limit (out of range) or untouched (blank text).
template <typename T>
bool FromString(T& value, std::string_view text) {
  std::istringstream stream{std::string(text)};
  stream.imbue(std::locale::classic());
  return static_cast<bool>(stream >> value);
}

// FromString() for callers that have no use for the value of a failure.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  return FromString(value, text) ? std::optional(value) : std::nullopt;
}

// The index of the interval of ascending `bounds` that holds `value`, limited to the table's ends.
uint32_t FindRange(int value, std::span<const int> bounds);

}  // namespace movra
