/*
 * Checks that a pooled buffer takes its block on first use, gives it up on release, and then
 * returns to its constructed size.
 */
#include "platform/pooled_buffer.h"

#include <gtest/gtest.h>

namespace movra {
namespace {

TEST(PooledBuffer, OwnersShareABlockOnlyOnceItIsReleased) {
  PooledBuffer first(100), second(100), third(100), otherSize(50);
  const uint8_t* block = first.Bytes().data();
  EXPECT_NE(second.Bytes().data(), block);

  first.Release();
  EXPECT_EQ(otherSize.Bytes().size(), 50U);
  // third asks for its bytes only now, so it can still get the released block.
  EXPECT_EQ(third.Bytes().data(), block);
  EXPECT_NE(first.Bytes().data(), block);
}

TEST(PooledBuffer, GrowthKeepsTheContentAndLastsUntilRelease) {
  PooledBuffer buffer(4);
  ByteWriter(buffer.Bytes()).Write(AsBytes("abcd"));
  // Only 3 of the 4 written bytes have to survive.
  buffer.Grow(16, 3);
  ASSERT_EQ(buffer.Bytes().size(), 16U);
  EXPECT_EQ(AsText(buffer.Bytes().first(3)), "abc");

  buffer.Release();
  EXPECT_EQ(buffer.Bytes().size(), 4U);
  EXPECT_EQ(PooledBuffer(4).Bytes().size(), 4U);
}

}  // namespace
}  // namespace movra
