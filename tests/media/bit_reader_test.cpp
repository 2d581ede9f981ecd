/*
 * Checks that BitReader gives bits from the most significant down, notices the end of its data,
 * and reads Golomb codes, escaped bytes and start codes.
 */
#include "media/bit_reader.h"

#include "media/fixtures.h"

namespace movra::test {
namespace {

TEST(BitReader, ReadsAcrossBytesAndGivesZerosOnlyPastTheEnd) {
  const auto bytes = FromHex("A5 FF");
  BitReader bits(bytes);
  EXPECT_EQ(bits.Bits(3), 0b101u);
  // The last five bits of A5, then seven of FF.
  EXPECT_EQ(bits.Bits(12), 0b00101'1111111u);
  EXPECT_TRUE(bits.Flag());
  EXPECT_TRUE(bits.Ok());
  EXPECT_EQ(bits.Bits(32), 0u);
  EXPECT_FALSE(bits.Ok());
  // Past the end there are only zeros, so no 1 ever ends the prefix of the code.
  EXPECT_EQ(bits.UnsignedGolomb(), UINT32_MAX);
}

TEST(BitReader, ReadsGolombCodes) {
  const auto bytes = FromHex("A6 43 40");  // 1 010 011 00100 00110 1
  BitReader unsignedCodes(bytes);
  for (const uint32_t value : {0, 1, 2, 3, 5, 0}) EXPECT_EQ(unsignedCodes.UnsignedGolomb(), value);
  BitReader signedCodes(bytes);
  // Odd codes are positive and even ones negative: 3 gives 2, and 2 gives -1.
  for (const int value : {0, 1, -1, 2, 3, 0}) EXPECT_EQ(signedCodes.SignedGolomb(), value);
}

TEST(BitReader, DropsEmulationPreventionBytesOnlyForH264) {
  const auto bytes = FromHex("00 00 03 00 03 00 00 03 03");
  BitReader escaped(bytes, BitReader::Escaping::H264);
  // Counting zeros starts again behind a dropped byte, so the second 03, with a single zero in
  // front, stays.
  EXPECT_EQ(escaped.Bits(32), 0x00000003u);
  EXPECT_EQ(escaped.Bits(24), 0x000003u);
  EXPECT_TRUE(escaped.Ok());
  EXPECT_EQ(BitReader(bytes).Bits(32), 0x00000300u);
}

TEST(BitReader, FindsTheNextStartCode) {
  const auto bytes = FromHex("FF 12 000001B6 55");
  BitReader bits(bytes);
  bits.Skip(3);
  ASSERT_TRUE(bits.FindNextStartCode());
  EXPECT_EQ(bits.Bits(32), 0x1B6u);
  EXPECT_FALSE(bits.FindNextStartCode());
  // The failed search did not move the reader.
  EXPECT_EQ(bits.Bits(8), 0x55u);
}

}  // namespace
}  // namespace movra::test
