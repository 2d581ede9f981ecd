#include "support/file_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <mutex>

namespace {

std::atomic<size_t> readLimit = 0;  // 0 while no ShortReads lives
std::atomic<size_t> shortened = 0;

struct Fault {
  std::string name;
  movra::test::FailingFiles::Call call{};
  int error = 0;
  int left = 0;  // negative: no end
  std::function<void()> action;
  int failed = 0;
};

std::atomic<bool> faulty = false;  // a FailingFiles lives
std::mutex faultMutex;
Fault fault;

bool Named(const std::filesystem::path& path) { return path.filename() == fault.name; }

// The error that the call is to fail with, or 0. Runs the action of an open first.
int FaultFor(movra::test::FailingFiles::Call call, const std::filesystem::path& path) {
  if (!faulty) return 0;
  std::unique_lock lock(faultMutex);
  if (!Named(path)) return 0;
  if (fault.action) {
    // It may open files itself.
    const std::function<void()> action = fault.action;
    lock.unlock();
    if (call != movra::test::FailingFiles::Call::kRead) action();
    return 0;
  }
  // An open that creates is an open too.
  const bool applies =
      fault.call == call || (fault.call == movra::test::FailingFiles::Call::kOpen &&
                             call == movra::test::FailingFiles::Call::kCreate);
  if (!applies || fault.left == 0) return 0;
  if (fault.left > 0) --fault.left;
  ++fault.failed;
  return fault.error;
}

std::filesystem::path PathOf(int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
}

}  // namespace

// These take the place of the C library's in this program, and of a sanitizer's, which they then
// call.
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  const size_t limit = readLimit;
  struct stat status {};
  const bool regular = (limit != 0 || faulty) && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && faulty) {
    if (const int error = FaultFor(movra::test::FailingFiles::Call::kRead, PathOf(fd))) {
      errno = error;
      return -1;
    }
  }
  if (regular && limit != 0 && size > limit) {
    const ssize_t count = next(fd, buffer, limit);
    if (count == static_cast<ssize_t>(limit)) ++shortened;
    return count;
  }
  return next(fd, buffer, size);
}

extern "C" int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  using enum movra::test::FailingFiles::Call;
  if (const int error = FaultFor((flags & O_CREAT) != 0 ? kCreate : kOpen, path)) {
    errno = error;
    return -1;
  }
  return next(path, flags, mode);
}

namespace movra::test {

ShortReads::ShortReads(size_t limit) {
  shortened = 0;
  readLimit = limit;
}

ShortReads::~ShortReads() { readLimit = 0; }

size_t ShortReads::Shortened() const { return shortened; }

FailingFiles::FailingFiles(std::string name, Call call, int error, int count) {
  const std::lock_guard lock(faultMutex);
  fault = {.name = std::move(name), .call = call, .error = error, .left = count};
  faulty = true;
}

FailingFiles::FailingFiles(std::string name, std::function<void()> action) {
  const std::lock_guard lock(faultMutex);
  fault = {.name = std::move(name), .action = std::move(action)};
  faulty = true;
}

FailingFiles::~FailingFiles() {
  faulty = false;
  const std::lock_guard lock(faultMutex);
  fault = {};
}

int FailingFiles::Failed() const {
  const std::lock_guard lock(faultMutex);
  return fault.failed;
}

}  // namespace movra::test
