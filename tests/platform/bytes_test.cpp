/*
 * Checks the byte helpers at their edges: the search, the big-endian reader and writer, the zeroed
 * buffer and the conversions to int.
 */
#include "platform/bytes.h"

#include <gmock/gmock.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "platform/byte_buffer.h"
#include "platform/saturate.h"

namespace movra {
namespace {

using testing::ElementsAre;

TEST(Bytes, FindsOnlyAPatternThatLiesWhollyInside) {
  // Cut to "abcab": the second "ab" is found at 3, but the "abc" that starts there lies partly
  // outside.
  const ByteSpan data = AsBytes("abcabc").first(5);
  EXPECT_EQ(FindBytes(data, "ab"), 0u);
  EXPECT_EQ(FindBytes(data, "ab", 1), 3u);
  EXPECT_EQ(FindBytes(data, "abc", 1), kNotFound);
  EXPECT_EQ(FindBytes(data, "a", 9), kNotFound);
  EXPECT_EQ(FindBytes({}, "a"), kNotFound);
}

TEST(Bytes, ReaderFailsForGoodAtTheFirstShortRead) {
  const uint8_t data[] = {0xF1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ByteReader reader(data);
  EXPECT_EQ(reader.U32(), 0xF1020304u);
  EXPECT_EQ(reader.U24(), 0x050607u);
  EXPECT_EQ(reader.U16(), 0x0809);
  EXPECT_TRUE(reader.Ok());
  // One byte is left. The 16-bit read fails and gives 0, and from then on so does the 8-bit read
  // that would have fitted.
  EXPECT_EQ(reader.U16(), 0);
  EXPECT_EQ(reader.U8(), 0);
  EXPECT_FALSE(reader.Skip(0).Ok());
}

TEST(Bytes, WriterStopsAtTheFirstFieldThatDoesNotFit) {
  uint8_t data[6] = {};
  ByteWriter writer(data);
  EXPECT_TRUE(writer.U24(0xFF010203).U16(0x0405).Ok());
  // Five of six bytes are used. After the 16-bit field is refused the single byte is refused too,
  // so the last place stays 0.
  EXPECT_FALSE(writer.U16(0x0607).U8(8).Ok());
  EXPECT_EQ(writer.Written(), 5u);
  EXPECT_THAT(data, ElementsAre(1, 2, 3, 4, 5, 0));
}

TEST(ByteBuffer, StartsZeroedAndMovesWithItsContent) {
  ByteBuffer target;
  for (const size_t size : {100, 1 << 20, 7}) {
    ByteBuffer buffer(size);
    EXPECT_EQ(std::count(buffer.data(), buffer.data() + size, 0), std::ptrdiff_t(size));
    buffer.data()[size - 1] = 42;
    target = std::move(buffer);
    ASSERT_EQ(target.size(), size);
    EXPECT_EQ(target.data()[size - 1], 42);
  }
}

#ifndef MOVRA_SANITIZED
TEST(ByteBuffer, TakesMemoryOnlyForThePagesWritten) {
  ByteBuffer buffer(4 << 20);
  buffer.data()[3 << 20] = 1;
  std::vector<unsigned char> pages(buffer.size() / getpagesize());
  // mincore takes only an address at the start of a page, so the buffer has to begin at one. Bit 0
  // of each entry tells whether that page is in memory.
  ASSERT_EQ(mincore(buffer.data(), buffer.size(), pages.data()), 0);
  EXPECT_EQ(std::ranges::count_if(pages, [](unsigned char page) { return page & 1; }), 1);
}
#endif

TEST(Saturate, GivesTheNearestInt) {
  EXPECT_EQ(SaturateToInt(int64_t{INT_MAX} + 1), INT_MAX);
  EXPECT_EQ(SaturateToInt(INT64_MIN), INT_MIN);
  EXPECT_EQ(TruncateToInt(-2.9), -2);
  EXPECT_EQ(TruncateToInt(INFINITY), INT_MAX);
  // NaN has no nearest int, and a plain cast of it is undefined.
  EXPECT_EQ(TruncateToInt(NAN), 0);
}

}  // namespace
}  // namespace movra
