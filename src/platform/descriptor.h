#pragma once

#include <unistd.h>

#include <utility>

namespace movra {

// Owns a file descriptor and closes it when destroyed.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    Descriptor taken(std::move(other));
    std::swap(fd, taken.fd);
    return *this;
  }
  ~Descriptor() { Close(); }

  // -1 when closed.
  int Get() const { return fd; }
  bool IsOpen() const { return fd != -1; }

  // False, with errno set, if close() failed. The descriptor is forgotten either way.
  bool Close() { return fd == -1 || close(std::exchange(fd, -1)) == 0; }

 private:
  int fd = -1;
};

}  // namespace movra
