#pragma once

#include <cstddef>
#include <vector>

#include "platform/descriptor.h"

namespace movra::test {

size_t OpenDescriptorCount();

// While it lives, every new descriptor is too high for an fd_set. Raises the soft limit on open
// files, and throws std::system_error if the hard limit leaves no room.
class HighDescriptors {
 public:
  HighDescriptors();

 private:
  std::vector<Descriptor> fillers;
};

}  // namespace movra::test
