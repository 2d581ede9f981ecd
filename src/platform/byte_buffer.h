#pragma once

#include <cstddef>
#include <cstdint>

namespace movra {

// A block of zeroed bytes. A large one costs memory only for the pages that are written, so every
// stream can reserve room for the largest frame it may ever see.
class ByteBuffer {
 public:
  ByteBuffer() = default;

  // Throws std::bad_alloc.
  explicit ByteBuffer(size_t size);
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();

  uint8_t* data() { return bytes; }
  const uint8_t* data() const { return bytes; }
  size_t size() const { return length; }

 private:
  uint8_t* bytes = nullptr;
  size_t length = 0;
};

}  // namespace movra
