#include "support/failing_connects.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> failuresLeft = 0;
std::atomic<int> failure = 0;

}  // namespace

// Takes the place of the C library's in this program, and of a sanitizer's, which it then calls.
extern "C" int connect(int fd, const sockaddr* address, socklen_t size) {
  using Connect = int (*)(int, const sockaddr*, socklen_t);
  static const auto next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  for (int left = failuresLeft; left > 0;) {
    if (failuresLeft.compare_exchange_weak(left, left - 1)) {
      errno = failure;
      return -1;
    }
  }
  return next(fd, address, size);
}

namespace movra::test {

FailingConnects::FailingConnects(int count, int error) {
  failure = error;
  failuresLeft = count;
}

FailingConnects::~FailingConnects() { failuresLeft = 0; }

int FailingConnects::Left() const { return failuresLeft; }

}  // namespace movra::test
