#include "platform/byte_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace movra {
namespace {

// AddressSanitizer guards the ends of heap blocks only.
#ifdef MOVRA_SANITIZED
constexpr size_t kMapFrom = SIZE_MAX;
#else
constexpr size_t kMapFrom = 64 * 1024;
#endif

uint8_t* MapPages(size_t size) {
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  // With transparent huge pages the first byte written would cost 2 MiB.
  madvise(pages, size, MADV_NOHUGEPAGE);
  return static_cast<uint8_t*>(pages);
}

}  // namespace

ByteBuffer::ByteBuffer(size_t size)
    : bytes(size >= kMapFrom ? MapPages(size) : new uint8_t[size]()), length(size) {}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  std::swap(bytes, other.bytes);
  std::swap(length, other.length);
  return *this;
}

ByteBuffer::~ByteBuffer() {
  if (length >= kMapFrom) {
    munmap(bytes, length);
  } else {
    delete[] bytes;
  }
}

}  // namespace movra
