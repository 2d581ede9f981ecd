#pragma once

#include <cstddef>
#include <functional>
#include <string>

// A program that links this has its open() and read() replaced by ones that pass each call on to
// the C library's, unless one of these lives.
namespace movra::test {

// While one lives, every read() of a regular file in this program returns at most `limit` bytes, as
// reads on network and FUSE file systems may.
class ShortReads {
 public:
  explicit ShortReads(size_t limit);
  ~ShortReads();
  ShortReads(const ShortReads&) = delete;
  ShortReads& operator=(const ShortReads&) = delete;

  // The reads that returned less than was asked for because of it.
  size_t Shortened() const;
};

// While one lives, the calls of open() or read() on files of one name, the last part of their path,
// fail with `error`: on a disk error, for want of descriptors or memory. At most `count` of them
// fail, with a negative count all do. Only one lives at a time.
class FailingFiles {
 public:
  enum class Call {
    kOpen,    // any open()
    kCreate,  // an open() with O_CREAT, as for writing a new file
    kRead,
  };

  FailingFiles(std::string name, Call call, int error, int count = -1);
  // Runs `action` before each open() of a file of that name, and fails none.
  FailingFiles(std::string name, std::function<void()> action);
  ~FailingFiles();
  FailingFiles(const FailingFiles&) = delete;
  FailingFiles& operator=(const FailingFiles&) = delete;

  // The calls that failed because of it.
  int Failed() const;
};

}  // namespace movra::test
