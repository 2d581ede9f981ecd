#pragma once

#include <cstddef>

namespace movra::test {

// While one lives, every read() of a regular file in this program returns at most `limit` bytes, as
// reads on network and FUSE file systems may. A program that links this has its read() replaced by
// one that passes each call on to the C library's.
class ShortReads {
 public:
  explicit ShortReads(size_t limit);
  ~ShortReads();
  ShortReads(const ShortReads&) = delete;
  ShortReads& operator=(const ShortReads&) = delete;

  // The reads that returned less than was asked for because of it.
  size_t Shortened() const;
};

}  // namespace movra::test
