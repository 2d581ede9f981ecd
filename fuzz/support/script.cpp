/*
 * Cuts an input into its steps, which are views into the input and so need it to stay alive.
 */
#include "fuzz/support/script.h"

#include <algorithm>

#include "platform/bytes.h"

namespace movra::fuzz {

Script::Script(const uint8_t* data, size_t size) {
  constexpr std::string_view kMark = "\n@@";
  ByteReader reader({data, size});
  setUp = reader.U8();
  random = reader.U8();
  whole = random == '0';

  const ByteSpan rest = reader.Rest();
  for (size_t at = FindBytes(rest, kMark); at != kNotFound;) {
    const size_t start = at + kMark.size();
    at = FindBytes(rest, kMark, start);
    const std::string_view step = AsText(rest).substr(start, at - start);
    if (!step.empty()) steps.push_back({step[0], step.substr(1)});
  }
}

int Script::Choose(int count) {
  // With 13 in the set-up byte, Choose(5) gives 3 and leaves 2, from which Flag() then takes 0.
  const int digit = setUp % count;
  setUp /= count;
  return digit;
}

size_t Script::NextPieceSize() {
  constexpr uint32_t kMagnitudes = 10;
  if (whole) return SIZE_MAX;
  random = random * 1664525 + 1013904223;
  // The magnitude is 0 to 9, so a piece has 1 to 512 bytes.
  return 1 + (random >> 8) % (1U << (random >> 24) % kMagnitudes);
}

}  // namespace movra::fuzz
