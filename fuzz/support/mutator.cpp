// Most of what arrives is text with decimal numbers, which changes of single bytes seldom take to
// their limits and often make unreadable. So every third mutation replaces a whole number.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned seed) {
  // clang-format off
  static constexpr const char* kLimits[] = {
      "-1", "255", "256", "65535", "65536", "2147483647", "-2147483648", "4294967295", "4294967296",
      "253402300799", "9223372036854775807", "-9223372036854775808", "1e308", ""};
  // clang-format on
  constexpr const char* kDigits = "0123456789";
  constexpr unsigned kSmall = 13;

  std::minstd_rand random(seed);
  std::string text(data, data + size);
  const size_t digit = text.find_first_of(kDigits, random() % (size + 1));
  if (random() % 3 != 0 || digit == std::string::npos) return LLVMFuzzerMutate(data, size, maxSize);

  const size_t start = text.find_last_not_of(kDigits, digit) + 1;
  text.replace(
      start, text.find_first_not_of(kDigits, digit) - start,
      random() % 2 ? kLimits[random() % std::size(kLimits)] : std::to_string(random() % kSmall));
  size = std::clamp<size_t>(text.size(), 1, maxSize);
  std::copy_n(text.c_str(), size, data);
  return size;
}
