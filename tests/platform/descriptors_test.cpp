/*
 * Checks that Descriptor closes what it owns and that FdSet works with numbers above FD_SETSIZE,
 * where the system's fd_set ends.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/descriptor.h"
#include "platform/fd_set.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

// F_GETFD only reads a flag, and it fails if the number isn't open.
bool Exists(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Descriptor, ClosesWhenReplacedOrDestroyed) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    Descriptor kept(ends[0]);
    Descriptor moved(ends[1]);
    // Closes ends[0] and hands over ends[1], which must then have a single owner.
    kept = std::move(moved);
    EXPECT_FALSE(Exists(ends[0]));
    EXPECT_TRUE(Exists(ends[1]));
    EXPECT_EQ(kept.Get(), ends[1]);
  }
  EXPECT_FALSE(Exists(ends[1]));
}

TEST(FdSet, HoldsExactlyWhatWasAdded) {
  FdSet set;
  // 63 and 64 lie on either side of a 64-bit word, 1023 and 1024 on either side of FD_SETSIZE. The
  // search also asks for negative numbers and for some above the highest one added.
  const std::vector<int> added = {0, 63, 64, 1023, 1024, 5000};
  for (const int fd : added) set.Add(fd);
  std::vector<int> found;
  for (int fd = -70; fd < 6000; ++fd) {
    if (set.Contains(fd)) found.push_back(fd);
  }
  EXPECT_EQ(found, added);
}

TEST(FdSet, SelectsOnDescriptorsBeyondTheSystemsSet) {
  constexpr int kHighFd = 2 * FD_SETSIZE;
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Numbers end one below the limit, so kHighFd itself needs a limit above it.
  if (limit.rlim_max <= kHighFd) GTEST_SKIP() << "too few descriptors are allowed";
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const Descriptor low(ends[0]);
  const Descriptor writer(ends[1]);
  const Descriptor high(dup2(low.Get(), kHighFd));
  ASSERT_TRUE(high.IsOpen());

  FdSets sets;
  sets.read.Add(kHighFd);
  EXPECT_EQ(sets.Select(kHighFd + 1, 1ms), 0);
  EXPECT_FALSE(sets.read.Contains(kHighFd));

  ASSERT_EQ(write(writer.Get(), "x", 1), 1);
  // The Select that timed out has removed the entry, so it is added again.
  sets.read.Add(kHighFd);
  sets.write.Add(writer.Get());
  EXPECT_EQ(sets.Select(kHighFd + 1, 30s), 2);
  EXPECT_TRUE(sets.read.Contains(kHighFd) && sets.write.Contains(writer.Get()));

  sets.Clear();
  EXPECT_FALSE(sets.read.Contains(kHighFd) || sets.write.Contains(writer.Get()));
}

}  // namespace
}  // namespace movra
