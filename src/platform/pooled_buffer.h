#pragma once

#include <memory>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/bytes.h"

namespace movra {

// A buffer that has memory only while its owner keeps something in it. In between, all owners of
// one size take turns with the same few blocks. Hundreds of streams then cost the pages of a few
// key frames instead of one each, and write to memory that is still in the processor's cache.
//
// Blocks change hands without a lock, so this is for the worker thread only.
class PooledBuffer {
 public:
  PooledBuffer() = default;
  explicit PooledBuffer(size_t size);
  PooledBuffer(PooledBuffer&&) noexcept = default;
  PooledBuffer& operator=(PooledBuffer&&) noexcept = default;
  ~PooledBuffer();

  // The whole buffer, valid until Release() or Grow(). What has not been written since the last
  // Release() is left over from another owner. Throws std::bad_alloc.
  MutableByteSpan Bytes() {
    if (pool && !block.data()) Acquire();
    return {block.data(), block.size()};
  }

  // Gives up the content.
  void Release() {
    if (block.data()) GiveBack();
  }

  // Until the next Release(), the buffer has `size` bytes and begins with its first `keep`.
  void Grow(size_t size, size_t keep);

 private:
  struct Pool {
    size_t blockSize;
    std::vector<ByteBuffer> spares;
  };

  void Acquire();
  void GiveBack();

  std::shared_ptr<Pool> pool;
  ByteBuffer block;
};

}  // namespace movra
