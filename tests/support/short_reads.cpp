#include "support/short_reads.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<size_t> readLimit = 0;  // 0 while no ShortReads lives
std::atomic<size_t> shortened = 0;

}  // namespace

// Takes the place of the C library's in this program, and of a sanitizer's, which it then calls.
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  const size_t limit = readLimit;
  struct stat status {};
  if (limit != 0 && size > limit && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const ssize_t count = next(fd, buffer, limit);
    if (count == static_cast<ssize_t>(limit)) ++shortened;
    return count;
  }
  return next(fd, buffer, size);
}

namespace movra::test {

ShortReads::ShortReads(size_t limit) {
  shortened = 0;
  readLimit = limit;
}

ShortReads::~ShortReads() { readLimit = 0; }

size_t ShortReads::Shortened() const { return shortened; }

}  // namespace movra::test
