/*
 * Counts the open descriptors of this process, and fills up the low numbers with /dev/null.
 */
#include "support/descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace movra::test {

size_t OpenDescriptorCount() {
  // Includes the one that the listing itself opens, so only compare counts with each other.
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

HighDescriptors::HighDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Never lowers the soft limit or exceeds the hard one.
  limit.rlim_cur = std::clamp<rlim_t>(2 * FD_SETSIZE, limit.rlim_cur, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
  do {
    fillers.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!fillers.back().IsOpen()) throw std::system_error(errno, std::generic_category(), "open");
  } while (fillers.back().Get() < FD_SETSIZE);
}

}  // namespace movra::test
