#include "text/strings.h"

#include <algorithm>
#include <charconv>

namespace movra {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == kNotFound) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string GetToken(std::string_view text, size_t& pos, std::string_view delimiter) {
  const size_t end = text.find(delimiter, pos);
  if (end == kNotFound) return {};
  std::string token(text.substr(pos, end - pos));
  pos = end + delimiter.size();
  return token;
}

std::vector<std::string> Tokenize(std::string_view text, std::string_view delimiters,
                                  uint32_t maxTokens) {
  std::vector<std::string> tokens;
  size_t start = text.find_first_not_of(delimiters);
  while (start != kNotFound) {
    const size_t end = text.find_first_of(delimiters, start);
    tokens.emplace_back(text.substr(start, end - start));
    if (tokens.size() == maxTokens) break;
    start = text.find_first_not_of(delimiters, end);
  }
  return tokens;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    lines.push_back(text.substr(start, text.find('\n', start) - start));
    start += lines.back().size() + 1;
  }
  return lines;
}

bool HexToBytes(std::string_view hex, MutableByteSpan out) {
  if (!out.data()) return true;
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    const char* pair = hex.data() + 2 * i;
    if (i >= out.size() || std::from_chars(pair, pair + 2, out[i], 16).ptr != pair + 2) {
      return false;
    }
  }
  return hex.size() % 2 == 0;
}

std::string BytesToHex(ByteSpan bytes) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

StringMap ParseKeyValueLines(std::string_view text) {
  StringMap map;
  for (const std::string_view line : SplitLines(text)) {
    const size_t separator = line.find_first_of("=:");
    map.emplace(Trim(line.substr(0, separator)),
                separator == kNotFound ? "" : Trim(line.substr(separator + 1)));
  }
  return map;
}

bool GetMapValue(std::string& value, const StringMap& map, std::string_view key) {
  const auto entry = map.find(key);
  if (entry == map.end()) return false;
  value = entry->second;
  return true;
}

uint32_t FindRange(int value, std::span<const int> bounds) {
  const auto above = std::ranges::upper_bound(bounds, value) - bounds.begin();
  return above == 0 ? 0 : static_cast<uint32_t>(above - 1);
}

}  // namespace movra
