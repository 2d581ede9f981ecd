#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace movra::fuzz {

struct Step {
  char kind;
  std::string_view data;
};

// How every target reads its input: a byte that chooses the set-up, a byte that chooses how data is
// cut into pieces ('0' for not at all), and then steps. A step is "\n@@", a letter for its kind,
// and its data. As no step states its length, a mutation of one leaves the others as they are.
class Script {
 public:
  Script(const uint8_t* data, size_t size);

  // Takes the next digit, in base `count`, from the set-up byte.
  int Choose(int count);
  bool Flag() { return Choose(2) == 1; }

  // From one byte to a few hundred, and the same series for the same input.
  size_t NextPieceSize();

  std::vector<Step> steps;

 private:
  uint8_t setUp = 0;
  bool whole = true;
  uint32_t random = 0;
};

}  // namespace movra::fuzz
