#include "text/base64.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace movra {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

size_t Report(Base64Result* result, Base64Result code, size_t size) {
  if (result) *result = code;
  return size;
}

// 0 for no line breaks.
size_t LineLength(uint32_t flags, int parameter) {
  switch (flags & 0x0F) {
    case Base64LineLenParam:
      return parameter < 0 ? 64 : parameter;
    case Base64LineLen64:
      return 64;
    case Base64LineLen76:
      return 76;
    default:
      return 0;
  }
}

bool StopsDecoder(char c, uint32_t flags) {
  if (c == '\r' || c == '\n') return false;
  const bool blank = c == ' ' || c == '\t' || c == '\b' || c == '\v';
  return flags & (blank ? Base64StopOnUnexpectedWhitespace : Base64StopOnUnknownChar);
}

size_t Base64EncodeBlock(ByteSpan src, std::span<char> dest, size_t lineLength,
                         Base64Result* result) {
  const size_t characters = (src.size() + 2) / 3 * 4;
  const size_t breaks = lineLength > 0 && characters > 0 ? (characters - 1) / lineLength : 0;
  const size_t needed = characters + 2 * breaks;
  if (!dest.data()) return Report(result, Base64Ok, needed);
  if (needed > dest.size()) return Report(result, Base64InsufficientBuffer, 0);

  size_t written = 0;
  size_t column = 0;
  for (ByteReader reader(src); reader.Remaining() > 0;) {
    const size_t bytes = std::min<size_t>(reader.Remaining(), 3);
    uint32_t group = 0;
    for (int i = 0; i < 3; ++i) group = group << 8 | reader.U8();
    for (size_t i = 0; i < 4; ++i, ++column) {
      if (lineLength > 0 && column == lineLength) {
        dest[written++] = '\r';
        dest[written++] = '\n';
        column = 0;
      }
      dest[written++] = i <= bytes ? kAlphabet[group >> (18 - 6 * i) & 63] : '=';
    }
  }
  return Report(result, Base64Ok, written);
}

size_t Base64DecodeBlock(std::string_view src, MutableByteSpan dest, uint32_t flags,
                         const char** badChar, Base64Result* result) {
  ByteWriter writer(dest);
  uint32_t group = 0;
  int values = 0;
  int padding = 0;
  for (const char& c : src) {
    const size_t value = c == '=' ? 0 : kAlphabet.find(c);
    if (value == kNotFound) {
      if (!StopsDecoder(c, flags)) continue;
      if (badChar) *badChar = &c;
      return Report(result, Base64DataError, 0);
    }
    padding = c == '=' ? padding + 1 : 0;
    group = group << 6 | static_cast<uint32_t>(value);
    if (++values % 4 != 0) continue;

    writer.U8(group >> 16);
    if (padding != 2) writer.U8(group >> 8);
    if (padding != 1 && padding != 2) writer.U8(group);
    if (padding > 0) break;
  }
  return Report(result, Base64Ok, writer.Written());
}

}  // namespace

size_t Base64Encode(ByteSpan src, std::span<char> dest) {
  return Base64EncodeBlock(src, dest, 0, nullptr);
}

size_t Base64EncodeEx(ByteSpan src, std::span<char> dest, uint32_t flags, int lineLength,
                      Base64Result* result) {
  return Base64EncodeBlock(src, dest, LineLength(flags, lineLength), result);
}

size_t Base64Decode(std::string_view src, MutableByteSpan dest) {
  return Base64DecodeEx(src, dest, 0, nullptr, nullptr);
}

size_t Base64DecodeEx(std::string_view src, MutableByteSpan dest, uint32_t flags,
                      const char** badChar, Base64Result* result) {
  const size_t most = (src.size() + 3) / 4 * 3;
  if (!dest.data()) return Report(result, Base64Ok, most);
  if (dest.size() < most) return Report(result, Base64InsufficientBuffer, 0);
  return Base64DecodeBlock(src, dest, flags, badChar, result);
}

const char* Base64GetErrorString(uint32_t code) {
  static constexpr const char* kTexts[] = {
      "Operation was successful",
      "The given translation buffer was not of sufficient size",
      "The input did not represent a fully formed stream of octet couplings",
      "Invalid data",
  };
  return code < std::size(kTexts) ? kTexts[code] : "";
}

size_t Base64GetErrorStringLength(uint32_t code) { return std::strlen(Base64GetErrorString(code)); }

}  // namespace movra
