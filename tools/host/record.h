#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace movra::standin {

// A record that crosses the library's boundary: plain bytes, with fields known only by offset.
template <size_t Size>
struct alignas(uint64_t) Record {
  template <typename T>
  T Get(size_t offset) const {
    T value;
    std::memcpy(&value, &bytes[offset], sizeof value);
    return value;
  }

  template <typename T>
  void Set(size_t offset, T value) {
    std::memcpy(&bytes[offset], &value, sizeof value);
  }

  std::array<uint8_t, Size> bytes{};
};

}  // namespace movra::standin
