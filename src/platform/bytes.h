#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace movra {

using ByteSpan = std::span<const uint8_t>;
using MutableByteSpan = std::span<uint8_t>;

inline ByteSpan AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteSpan bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline constexpr size_t kNotFound = std::string_view::npos;

// The first position at or after `from` where the whole pattern lies inside `data`, or kNotFound.
inline size_t FindBytes(ByteSpan data, std::string_view pattern, size_t from = 0) {
  if (from >= data.size()) return kNotFound;
  const void* hit = memmem(data.data() + from, data.size() - from, pattern.data(), pattern.size());
  return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - data.data()) : kNotFound;
}

// Reads big-endian wire fields. A read past the end gives zero or an empty span, uses up what was
// left, and makes Ok() false for good, so a parser can read a whole header and check once.
class ByteReader {
 public:
  explicit ByteReader(ByteSpan data) : rest(data) {}

  uint8_t U8() { return static_cast<uint8_t>(Number<1>()); }
  uint16_t U16() { return static_cast<uint16_t>(Number<2>()); }
  uint32_t U24() { return Number<3>(); }
  uint32_t U32() { return Number<4>(); }

  ByteSpan Take(size_t count) {
    if (count > rest.size()) {
      ok = false;
      rest = {};
      return {};
    }
    const ByteSpan taken = rest.first(count);
    rest = rest.subspan(count);
    return taken;
  }

  ByteReader& Skip(size_t count) {
    Take(count);
    return *this;
  }

  ByteSpan Rest() const { return rest; }
  size_t Remaining() const { return rest.size(); }
  bool Ok() const { return ok; }

 private:
  template <size_t kSize>
  uint32_t Number() {
    const ByteSpan bytes = Take(kSize);
    if (bytes.empty()) return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < kSize; ++i) value = value << 8 | bytes[i];
    return value;
  }

  ByteSpan rest;
  bool ok = true;
};

// Writes big-endian wire fields. A field that does not fit is not written, nor is any later one,
// and Ok() becomes false.
class ByteWriter {
 public:
  explicit ByteWriter(MutableByteSpan out) : out(out) {}

  ByteWriter& U8(uint32_t value) { return Number<1>(value); }
  ByteWriter& U16(uint32_t value) { return Number<2>(value); }
  ByteWriter& U24(uint32_t value) { return Number<3>(value); }
  ByteWriter& U32(uint32_t value) { return Number<4>(value); }

  ByteWriter& Write(ByteSpan bytes) {
    ok = ok && bytes.size() <= out.size() - written;
    if (ok) {
      std::copy(bytes.begin(), bytes.end(), out.data() + written);
      written += bytes.size();
    }
    return *this;
  }

  size_t Written() const { return written; }
  bool Ok() const { return ok; }

 private:
  template <size_t kSize>
  ByteWriter& Number(uint32_t value) {
    uint8_t bytes[kSize];
    for (size_t i = kSize; i-- > 0; value >>= 8) bytes[i] = static_cast<uint8_t>(value);
    return Write(bytes);
  }

  MutableByteSpan out;
  size_t written = 0;
  bool ok = true;
};

}  // namespace movra
