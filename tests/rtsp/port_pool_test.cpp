/*
 * Checks how the pool hands out pairs, an even RTP port and the odd one above it, to a device and
 * input, and how it takes them back.
 */
#include "rtsp/port_pool.h"

#include <gtest/gtest.h>

#include <sstream>

namespace movra::test {
namespace {

// 0 if there is none.
uint16_t Allocate(RTPPortPool& pool, uint32_t device, uint32_t input = 0) {
  // Starting from 1 means the pool itself must write 0 when it finds no pair.
  uint16_t port = 1;
  const bool found = pool.AllocatePair(device, input, port);
  EXPECT_EQ(found, port != 0);
  return port;
}

TEST(RTPPortPool, GoesThroughItsRangeBeforeItReusesAPair) {
  // An odd first port is rounded down to even. From 65530 three pairs reach 65535, the highest
  // port there is, so stepping past the last pair must not overflow.
  for (const int base : {5000, 65530}) {
    RTPPortPool pool(base + 1, 3);
    EXPECT_EQ(Allocate(pool, 1), base);
    pool.ReleasePairs(1, 0);
    EXPECT_EQ(Allocate(pool, 2), base + 2);
    EXPECT_EQ(Allocate(pool, 3), base + 4);
    EXPECT_EQ(Allocate(pool, 4), base);
    EXPECT_TRUE(pool.IsFull());
    EXPECT_EQ(Allocate(pool, 5), 0);

    pool.ReleasePairs(3, 0);
    EXPECT_EQ(Allocate(pool, 5), base + 4) << "past the pair that is still held";
  }
}

TEST(RTPPortPool, ReleasesAllPairsOfOneInputAndNoOthers) {
  RTPPortPool pool(5000, 1000);
  Allocate(pool, 1, 0);
  Allocate(pool, 1, 1);
  Allocate(pool, 2, 0);
  Allocate(pool, 1, 0);
  pool.ReleasePairs(1, 0);
  pool.ReleasePairs(9, 9);
  // Free ports are counted, not pairs: 2000 less the two pairs still held is 1996. Releasing an
  // input that holds nothing changes nothing.
  EXPECT_EQ(pool.GetFreeCount(), 1996);

  std::ostringstream dump;
  pool.Dump(dump);
  EXPECT_EQ(dump.str(), std::string(40, '*') +
                            "\nMinPort = 5000; MaxPort = 6998; NextPort = 5008\n"
                            "Pair #1; Device = 1; Input = 1; RTPPort = 5002; RTCPPort = 5003\n"
                            "Pair #2; Device = 2; Input = 0; RTPPort = 5004; RTCPPort = 5005\n");
}

}  // namespace
}  // namespace movra::test
