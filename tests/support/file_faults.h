#pragma once

#include <cstddef>
#include <functional>
#include <string>

// A program that links this has its open(), read(), linkat(), rename() and renameat2() replaced by
// ones that pass each call on to the C library's, unless one of these lives.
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

// While one lives, the calls on files of one name, the last part of their path, or on all files for
// the empty name, fail with `error`: on a disk error, for want of descriptors or memory. At most
// `count` of them fail, with a negative count all do. Several may live at once, for different calls
// or names.
class FailingFiles {
 public:
  enum class Call {
    kOpen,     // any open() but one of an unnamed file
    kCreate,   // an open() with O_CREAT, as for writing a new file
    kUnnamed,  // an open() with O_TMPFILE, of the folder that the file is made in
    kRead,
    kLink,    // a new name, by its last part
    kRename,  // the same
  };

  FailingFiles(std::string name, Call call, int error, int count = -1);
  // Runs `action` before each open() of a file of that name, or each call of that kind, and fails
  // none. An action may end the process, as a kill at that moment would.
  FailingFiles(std::string name, std::function<void()> action);
  FailingFiles(std::string name, Call call, std::function<void()> action);
  ~FailingFiles();
  FailingFiles(const FailingFiles&) = delete;
  FailingFiles& operator=(const FailingFiles&) = delete;

  // The calls that failed because of it.
  int Failed() const;

 private:
  size_t id;
};

}  // namespace movra::test
