/*
 * Checks the conversions between 16-bit samples, mu-law and A-law, first with fixed codes, then
 * with bounds tested over the full range of values. Lengths and results of the buffer functions
 * are in bytes, so four samples are 8 bytes and four codes are 4.
 */
#include "media/g711.h"

#include <gmock/gmock.h>

namespace movra {
namespace {

using testing::ElementsAre;

TEST(G711, ConvertsBuffersAndCountsTheBytesWritten) {
  const int16_t samples[] = {0, -1, 32767, -32768};
  uint8_t codes[4];
  int16_t linear[4];
  EXPECT_EQ(ConvertLinearToMuLaw(codes, samples, sizeof samples), 4);
  EXPECT_THAT(codes, ElementsAre(0xFF, 0x7F, 0x80, 0x00));
  EXPECT_EQ(ConvertMuLawToLinear(linear, codes, 4), 8);
  // Both laws have a limited top level, here 32124 for 32767, and mu-law has two codes for zero,
  // so -1 comes back as 0.
  EXPECT_THAT(linear, ElementsAre(0, 0, 32124, -32124));

  // The odd ninth byte makes no sample and is left out.
  EXPECT_EQ(ConvertLinearToALaw(codes, samples, sizeof samples + 1), 4);
  EXPECT_THAT(codes, ElementsAre(0xD5, 0x55, 0xAA, 0x2A));
  EXPECT_EQ(ConvertALawToLinear(linear, codes, 4), 8);
  EXPECT_THAT(linear, ElementsAre(8, -8, 32256, -32256));
}

TEST(G711, TranscodesInPlace) {
  uint8_t codes[] = {0xD5, 0x55, 0x2A, 0xAA, 0x1A, 0x9A};
  EXPECT_EQ(ConvertALawToMuLaw(codes, codes, 6), 6);
  EXPECT_THAT(codes, ElementsAre(0xFE, 0x7E, 0x00, 0x80, 0x30, 0xB0));
  EXPECT_EQ(ConvertMuLawToALaw(codes, codes, 6), 6);
  // 1A and 9A come back as their neighbours 1B and 9B, since the laws' levels do not match one to
  // one.
  EXPECT_THAT(codes, ElementsAre(0xD5, 0x55, 0x2A, 0xAA, 0x1B, 0x9B));
}

TEST(G711, EverySampleComesBackWithinHalfAStep) {
  // An int, because an int16_t could never exceed INT16_MAX and end the loop.
  for (int sample = INT16_MIN; sample <= INT16_MAX; ++sample) {
    // Steps widen with the level, and so does the tolerance: 8 at silence, 1031 at 32767.
    const int halfStep = std::abs(sample) / 32 + 8;
    ASSERT_NEAR(ALawToLinear(LinearToALaw(sample)), sample, halfStep);
    ASSERT_NEAR(MuLawToLinear(LinearToMuLaw(sample)), sample, halfStep);
  }
}

TEST(G711, TranscodingGivesALevelNextToTheOriginal) {
  // How many of a law's levels lie strictly between two values.
  const auto between = [](int16_t (*decode)(uint8_t), int a, int b) {
    int levels = 0;
    for (int code = 0; code < 256; ++code) {
      // Both comparisons are strict, so a count of 0 means the two values are equal or have no
      // level of that law between them.
      levels += decode(code) > std::min(a, b) && decode(code) < std::max(a, b);
    }
    return levels;
  };
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(between(MuLawToLinear, ALawToLinear(code), MuLawToLinear(ALawToMuLaw(code))), 0);
    EXPECT_EQ(between(ALawToLinear, MuLawToLinear(code), ALawToLinear(MuLawToALaw(code))), 0);
  }
}

}  // namespace
}  // namespace movra
