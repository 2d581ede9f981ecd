#pragma once

#include <sys/select.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <vector>

namespace movra {

// An fd_set that grows. The system's holds only descriptors below 1024, and a recording server
// soon has more open than that.
class FdSet {
 public:
  // `fd` must not be negative.
  void Add(int fd) {
    Reserve(fd + 1);
    words[fd / kWordBits] |= Bit(fd);
  }

  bool Contains(int fd) const {
    return fd >= 0 && static_cast<size_t>(fd / kWordBits) < words.size() &&
           (words[fd / kWordBits] & Bit(fd)) != 0;
  }

  void Clear() { words.assign(words.size(), 0); }

  // The set as select() takes it, large enough for `nfds` descriptors. Valid until it next grows.
  fd_set* Native(int nfds) {
    Reserve(nfds);
    return reinterpret_cast<fd_set*>(words.data());
  }

 private:
  using Word = unsigned long;
  static constexpr int kWordBits = sizeof(Word) * CHAR_BIT;

  static Word Bit(int fd) { return Word{1} << (fd % kWordBits); }

  void Reserve(int nfds) {
    const size_t needed = nfds / kWordBits + 1;
    if (words.size() < needed) words.resize(needed);
  }

  std::vector<Word> words = std::vector<Word>(FD_SETSIZE / kWordBits);
};

// The three sets of one select pass. Every object with sockets adds its descriptors in
// FillFdSets(), returning the highest or -1, and finds the ready ones in ServiceFdSets().
struct FdSets {
  void Clear();

  // select() over the three sets, with its result and errno.
  int Select(int nfds, std::chrono::milliseconds timeout);

  FdSet read;
  FdSet write;
  FdSet except;
};

}  // namespace movra
