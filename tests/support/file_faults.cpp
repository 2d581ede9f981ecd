/*
 * Replaces read, open, linkat, renameat2 and rename for the whole program, so that a test can
 * shorten reads, make calls fail or run an action just before them. A call asks FaultFor, which
 * goes through the faults that live FailingFiles objects have registered, and then either fails
 * with errno set or continues to the next definition that dlsym finds. ShortReads works apart from
 * that list, through a limit that read checks itself. The list is guarded by faultMutex, and an
 * atomic flag spares calls the lock while no fault is registered.
 */
#include "support/file_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

namespace {

std::atomic<size_t> readLimit = 0;  // 0 while no ShortReads lives
std::atomic<size_t> shortened = 0;

// Holds either an action or an error with a count. If an action is set, the error and the count
// are not looked at.
struct Fault {
  size_t id = 0;
  std::string name;
  std::optional<movra::test::FailingFiles::Call> call;  // none: any open()
  int error = 0;
  int left = 0;  // negative: no end
  std::function<void()> action;
  int failed = 0;
};

std::atomic<bool> faulty = false;  // a FailingFiles lives
std::mutex faultMutex;
std::list<Fault> faults;
size_t lastId = 0;

// Call it with faultMutex held, and use the result only that long, as the element may be erased
// afterwards. Null if no fault has the id.
Fault* FaultOf(size_t id) {
  const auto fault = std::ranges::find(faults, id, &Fault::id);
  return fault == faults.end() ? nullptr : &*fault;
}

// A fault for kOpen also matches kCreate, but not the other way round. An unnamed file matches
// only a fault set for kUnnamed.
bool Applies(const Fault& fault, movra::test::FailingFiles::Call call) {
  using enum movra::test::FailingFiles::Call;
  // An open that creates is an open too.
  if (!fault.call) return call == kOpen || call == kCreate;
  return fault.call == call || (fault.call == kOpen && call == kCreate);
}

// The error that the call is to fail with, or 0. Runs the actions first.
int FaultFor(movra::test::FailingFiles::Call call, const std::filesystem::path& path) {
  if (!faulty) return 0;
  std::unique_lock lock(faultMutex);
  // Copies, because a fault may be removed once the lock is released.
  std::vector<std::function<void()>> actions;
  int error = 0;
  for (Fault& fault : faults) {
    if ((!fault.name.empty() && path.filename() != fault.name) || !Applies(fault, call)) continue;
    if (fault.action) {
      // Every matching action is run, but only the first matching fault with failures left gives
      // the error, so a call uses up one failure at most. With left at 2, two calls fail and the
      // third passes.
      actions.push_back(fault.action);
    } else if (error == 0 && fault.left != 0) {
      if (fault.left > 0) --fault.left;
      ++fault.failed;
      error = fault.error;
    }
  }
  // They may open files themselves.
  lock.unlock();
  // An action that opens a file enters this function again, and would wait forever for a mutex
  // that its own thread still held.
  for (const auto& action : actions) action();
  return error;
}

// Fails the call with the error of a FailingFiles on `path`, or passes it on.
template <typename Next, typename... Arguments>
int FailOrPass(movra::test::FailingFiles::Call call, const char* path, Next next,
               Arguments... arguments) {
  if (const int error = FaultFor(call, path)) {
    errno = error;
    return -1;
  }
  return next(arguments...);
}

// Gives an empty path if the link cannot be read, which then matches only faults without a name.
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
  // Sockets, pipes and devices are left alone. The fstat is skipped while neither kind of fault is
  // in use.
  const bool regular = (limit != 0 || faulty) && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && faulty) {
    if (const int error = FaultFor(movra::test::FailingFiles::Call::kRead, PathOf(fd))) {
      errno = error;
      return -1;
    }
  }
  if (regular && limit != 0 && size > limit) {
    const ssize_t count = next(fd, buffer, limit);
    // Only a read that filled the limit counts. With a limit of 100, a read of 4096 from a file of
    // 60 bytes returns 60 and was not cut short by the limit.
    if (count == static_cast<ssize_t>(limit)) ++shortened;
    return count;
  }
  return next(fd, buffer, size);
}

extern "C" int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  // The caller passes a mode only with these flags, so it must not be fetched otherwise. O_TMPFILE
  // consists of several bits and shares one with O_DIRECTORY, hence the comparison with the whole
  // value.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  using enum movra::test::FailingFiles::Call;
  const auto call = (flags & O_TMPFILE) == O_TMPFILE ? kUnnamed
                    : (flags & O_CREAT) != 0         ? kCreate
                                                     : kOpen;
  if (const int error = FaultFor(call, path)) {
    errno = error;
    return -1;
  }
  return next(path, flags, mode);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static const auto next = reinterpret_cast<decltype(&linkat)>(dlsym(RTLD_NEXT, "linkat"));
  // Matched by the new name, as in the two renames below. The old name plays no part.
  return FailOrPass(movra::test::FailingFiles::Call::kLink, to, next, fromFolder, from, toFolder,
                    to, flags);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
  static const auto next = reinterpret_cast<decltype(&renameat2)>(dlsym(RTLD_NEXT, "renameat2"));
  return FailOrPass(movra::test::FailingFiles::Call::kRename, to, next, fromFolder, from, toFolder,
                    to, flags);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto next = reinterpret_cast<decltype(&rename)>(dlsym(RTLD_NEXT, "rename"));
  return FailOrPass(movra::test::FailingFiles::Call::kRename, to, next, from, to);
}

namespace movra::test {

// There is one limit and one counter for the whole program, so only one of these may live at a
// time. A limit of 0 shortens nothing.
ShortReads::ShortReads(size_t limit) {
  shortened = 0;
  readLimit = limit;
}

ShortReads::~ShortReads() { readLimit = 0; }

size_t ShortReads::Shortened() const { return shortened; }

namespace {

size_t AddFault(Fault fault) {
  const std::lock_guard lock(faultMutex);
  // Numbers start at 1 and are not reused, so a destructor removes its own fault even if others
  // have the same name.
  fault.id = ++lastId;
  faults.push_back(std::move(fault));
  faulty = true;
  return lastId;
}

}  // namespace

FailingFiles::FailingFiles(std::string name, Call call, int error, int count)
    : id(AddFault({.name = std::move(name), .call = call, .error = error, .left = count})) {}

FailingFiles::FailingFiles(std::string name, std::function<void()> action)
    : id(AddFault({.name = std::move(name), .action = std::move(action)})) {}

FailingFiles::FailingFiles(std::string name, Call call, std::function<void()> action)
    : id(AddFault({.name = std::move(name), .call = call, .action = std::move(action)})) {}

FailingFiles::~FailingFiles() {
  const std::lock_guard lock(faultMutex);
  std::erase_if(faults, [this](const Fault& fault) { return fault.id == id; });
  // Stays set while other faults remain, so they keep working after this one is gone.
  faulty = !faults.empty();
}

// Counts only calls that were given an error. Runs of an action leave it at 0.
int FailingFiles::Failed() const {
  const std::lock_guard lock(faultMutex);
  const Fault* fault = FaultOf(id);
  return fault ? fault->failed : 0;
}

}  // namespace movra::test
