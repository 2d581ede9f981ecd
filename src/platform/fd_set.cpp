/*
 * Empties the three sets and runs select() on them, with a time-out that the installed clock may
 * change.
 */
#include "platform/fd_set.h"

#include "platform/clock.h"

namespace movra {

void FdSets::Clear() {
  read.Clear();
  write.Clear();
  except.Clear();
}

int FdSets::Select(int nfds, std::chrono::milliseconds timeout) {
  const auto milliseconds = GetClock().BlockingTime(timeout).count();
  // 1500 ms become 1 s and 500,000 µs.
  timeval wait{.tv_sec = milliseconds / 1000, .tv_usec = milliseconds % 1000 * 1000};
  return select(nfds, read.Native(nfds), write.Native(nfds), except.Native(nfds), &wait);
}

}  // namespace movra
