#include <gmock/gmock.h>

#include "media/fixtures.h"
#include "media/jpeg_depacketizer.h"
#include "media/jpeg_headers.h"

namespace movra::test {
namespace {

using testing::Each;
using testing::ElementsAre;

constexpr size_t kHeaderSize = 605;

// Payload headers of a 640 by 480 image of type 1.
const std::string kFirst = "00 000000 01 32 50 3C";
const std::string kFirstWithTables = "00 000000 01 FF 50 3C 0000";
const std::string kLater = "00 000002 01 FF 50 3C";

class JPEG : public testing::Test {
 protected:
  std::string Slice(size_t offset, size_t size = kNotFound / 2) {
    return FrameOf(jpeg).substr(2 * offset, 2 * size);
  }

  JPEGDepacketizer jpeg{16};  // smaller than the header
};

TEST_F(JPEG, WrapsTheScanDataInAWholeImage) {
  EXPECT_FALSE(Add(jpeg, kFirst + "1122"));
  EXPECT_TRUE(Add(jpeg, kLater + "33", kMarker));
  EXPECT_EQ(jpeg.frameType, FrameI);
  EXPECT_EQ(SizeOf(jpeg), "640x480");
  EXPECT_EQ(Slice(0, 15), Hex("FFD8 FFDB 0043 00 10 0B 0C 0E 0C 0A 10 0E"));
  EXPECT_EQ(Slice(71, 13), Hex("FFDB 0043 01 11 12 12 18 15 18 2F 1A"));
  EXPECT_EQ(Slice(140, 19), Hex("FFC0 0011 08 01E0 0280 03 002200 011101 021101"));
  EXPECT_EQ(Slice(159, 5) + Slice(192, 5) + Slice(375, 5) + Slice(408, 5),
            Hex("FFC4001F00 FFC400B510 FFC4001F01 FFC400B511"));
  EXPECT_EQ(Slice(591), Hex("FFDA 000C 03 0000 0111 0211 003F00 112233 FFD9"));
}

TEST_F(JPEG, WritesARestartIntervalOnlyWhenThereIsOne) {
  Add(jpeg, "00 000000 41 32 50 3C 0140 FFFF 11");
  Add(jpeg, "00 000001 41 32 50 3C 0140 FFFF 22", kMarker);
  EXPECT_EQ(Slice(140, 8), Hex("FFDD 0004 0140 FFC0"));
  EXPECT_EQ(Slice(kMaxJPEGHeaderSize), "1122FFD9");

  Add(jpeg, "00 000000 40 32 50 3C 0000 FFFF 11", kMarker);
  EXPECT_EQ(Slice(140, 13), Hex("FFC0 0011 08 01E0 0280 03 002100"));
  EXPECT_EQ(Slice(kHeaderSize), "11FFD9");
}

TEST_F(JPEG, UsesTheTablesInTheFirstPacket) {
  Add(jpeg, kFirstWithTables + "0080" + Repeat("0A", 64) + Repeat("0B", 64) + "11", kMarker);
  EXPECT_EQ(Slice(7, 64) + Slice(76, 64), Repeat("0A", 64) + Repeat("0B", 64));
  EXPECT_EQ(Slice(kHeaderSize), "11FFD9");

  Add(jpeg, kFirstWithTables + "0040" + Repeat("0C", 64) + "22", kMarker);
  EXPECT_EQ(Slice(7, 64) + Slice(76, 64), Repeat("0C", 128));
  EXPECT_EQ(Slice(kHeaderSize), "22FFD9");
}

TEST_F(JPEG, ClosesTheImageUnlessTheScanDataDoes) {
  for (const char* scan : {"11FFD9", "11FFD90000"}) {
    Add(jpeg, kFirst + scan, kMarker);
    EXPECT_EQ(Slice(kHeaderSize), scan);
  }
  Add(jpeg, kFirstWithTables + "0040" + Repeat("FFD9", 32) + "11", kMarker);
  EXPECT_EQ(Slice(kHeaderSize), "11FFD9");
  Add(jpeg, "00 000000 41 32 50 3C FFD9 FFFF 11", kMarker);
  EXPECT_EQ(Slice(kMaxJPEGHeaderSize), "11FFD9");
}

TEST_F(JPEG, RejectsABadFirstPacketAndTheFragmentsThatFollowIt) {
  const std::string payloads[] = {
      "00 000000 01 32 50",
      "00 000000 40 32 50 3C 0000 FF",
      kFirstWithTables,
      kFirstWithTables + "0000 11",
      kFirstWithTables + "0064" + Repeat("01", 100),
      kFirstWithTables + "0080" + Repeat("01", 127),
  };
  for (const std::string& payload : payloads) {
    SCOPED_TRACE(payload);
    Add(jpeg, kFirst + "11");
    EXPECT_FALSE(Add(jpeg, payload, kMarker));
    EXPECT_FALSE(jpeg.complete || jpeg.damaged);
    EXPECT_EQ(Slice(kHeaderSize), "11");
    EXPECT_FALSE(Add(jpeg, kLater + "22", kMarker));
    EXPECT_TRUE(jpeg.damaged);
  }
}

TEST_F(JPEG, NeverCompletesAnImageWhoseFirstPacketWasNotSeen) {
  EXPECT_TRUE(Starts(jpeg, kFirst));
  EXPECT_FALSE(Starts(jpeg, kLater) || Starts(jpeg, "00 010000 01 32 50 3C") || Starts(jpeg, "00"));

  Add(jpeg, kFirst + "11");
  jpeg.Reset();
  EXPECT_FALSE(Add(jpeg, kLater + "22", kMarker));
  EXPECT_TRUE(jpeg.damaged);
  EXPECT_TRUE(Add(jpeg, kFirst + "33", kMarker));
  EXPECT_EQ(Slice(kHeaderSize), "33FFD9");
}

TEST(JPEGQuantTables, ScaleWithTheQualityWithinLimits) {
  JPEGQuantTable luma;
  JPEGQuantTable chroma;
  const auto ends = [&](int q) {
    MakeJPEGQuantTables(q, luma, chroma);
    return std::vector<int>{luma.front(), luma.back(), chroma.front(), chroma.back()};
  };
  EXPECT_THAT(ends(50), ElementsAre(16, 99, 17, 99));
  EXPECT_THAT(ends(25), ElementsAre(32, 198, 34, 198));
  EXPECT_THAT(ends(75), ElementsAre(8, 50, 9, 50));
  EXPECT_THAT(ends(127), ElementsAre(1, 2, 1, 2));
  EXPECT_THAT(ends(0), Each(255));
}

}  // namespace
}  // namespace movra::test
