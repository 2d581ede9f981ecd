#include "platform/pooled_buffer.h"

#include <map>

namespace movra {

PooledBuffer::PooledBuffer(size_t size) {
  static std::map<size_t, std::weak_ptr<Pool>> pools;
  pool = pools[size].lock();
  if (!pool) pools[size] = pool = std::make_shared<Pool>(Pool{size});
  // Room for every owner's block, so that giving one back cannot fail.
  pool->spares.reserve(pool.use_count());
}

PooledBuffer::~PooledBuffer() {
  // Never more spares than owners, or removed cameras would leave their memory behind.
  if (pool && std::ssize(pool->spares) >= pool.use_count()) pool->spares.pop_back();
}

void PooledBuffer::Acquire() {
  if (pool->spares.empty()) {
    block = ByteBuffer(pool->blockSize);
  } else {
    block = std::move(pool->spares.back());
    pool->spares.pop_back();
  }
}

void PooledBuffer::GiveBack() {
  ByteBuffer given = std::move(block);
  if (given.size() == pool->blockSize && std::ssize(pool->spares) < pool.use_count()) {
    pool->spares.push_back(std::move(given));
  }
}

void PooledBuffer::Grow(size_t size, size_t keep) {
  ByteBuffer larger(size);
  std::copy_n(Bytes().data(), keep, larger.data());
  Release();
  block = std::move(larger);
}

}  // namespace movra
