/*
 * Turns the bytes of a connection into requests and reads values out of them. TakeMessage peels
 * one whole message off the front of the caller's buffer and leaves the rest for the next call, so
 * it can be called again as bytes arrive. ParseParameters and the number readers then work on its
 * target or body.
 */
#include "tools/camera/request.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace movra::sim {
namespace {

// Removes and returns the text up to the separator, or all of it.
std::string_view Cut(std::string_view& text, std::string_view separator) {
  // Without a separator, find gives npos: the head is the whole text, and the min below keeps the
  // removal within it.
  const std::string_view head = text.substr(0, text.find(separator));
  text.remove_prefix(std::min(text.size(), head.size() + separator.size()));
  return head;
}

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* digits = text.data() + i + 1;
    uint8_t byte = 0;
    // Both digits must parse, or the percent sign stays as it is: "%41" gives "A", but "%4g" is
    // kept whole.
    const bool escape = text[i] == '%' && i + 2 < text.size() &&
                        std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2;
    decoded += escape ? static_cast<char>(byte) : text[i];
    if (escape) i += 2;
  }
  return decoded;
}

}  // namespace

std::string Request::ToString() const {
  return method + " " + target + (body.empty() ? "" : " " + body);
}

std::string Message::Header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? "" : found->second;
}

std::optional<Message> TakeMessage(std::string& input) {
  constexpr std::string_view kHeadEnd = "\r\n\r\n";
  if (input.find(kHeadEnd) == std::string::npos) return std::nullopt;
  std::string_view rest = input;
  std::string_view head = Cut(rest, kHeadEnd);

  Message message;
  std::string_view line = Cut(head, "\r\n");
  message.method = Cut(line, " ");
  message.target = Cut(line, " ");
  message.protocol = line;
  while (!head.empty()) {
    line = Cut(head, "\r\n");
    std::string name(Cut(line, ": "));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first of two headers with the same name wins, as emplace does not overwrite.
    message.headers.emplace(name, line);
  }

  const size_t length = std::max(0, ToInt(message.Header("content-length")));
  if (rest.size() < length) return std::nullopt;
  message.body = rest.substr(0, length);
  // `rest` points into `input`, so the body is copied before this. With 55 bytes of input, 15 of
  // them after the head, and a length of 10, it erases 50.
  input.erase(0, input.size() - rest.size() + length);
  return message;
}

Parameters ParseParameters(std::string_view text) {
  Parameters parameters;
  while (!text.empty()) {
    std::string_view pair = Cut(text, "&");
    const std::string_view name = Cut(pair, "=");
    parameters.emplace_back(name, PercentDecode(pair));
  }
  return parameters;
}

int ToInt(std::string_view text, int fallback) {
  // On text without a leading number, or one too large for an int, from_chars leaves `fallback`
  // untouched. "12ab" gives 12.
  std::from_chars(text.data(), text.data() + text.size(), fallback);
  return fallback;
}

int IntParameter(const Parameters& parameters, std::string_view name, int fallback) {
  for (const auto& [key, value] : parameters) {
    if (key == name) return ToInt(value, fallback);
  }
  return fallback;
}

std::string Base64(std::string_view bytes) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Holds the bytes read so far, of which the lowest `count` bits are still to be written. The
  // byte 77 writes 77 >> 2 = 19, "T", then its last two bits as 16, "Q", and padding makes "TQ==".
  unsigned bits = 0;
  int count = 0;
  for (const char byte : bytes) {
    bits = bits << 8 | static_cast<uint8_t>(byte);
    for (count += 8; count >= 6; count -= 6) text += kDigits[bits >> (count - 6) & 63];
  }
  if (count > 0) text += kDigits[bits << (6 - count) & 63];
  while (text.size() % 4 != 0) text += '=';
  return text;
}

}  // namespace movra::sim
