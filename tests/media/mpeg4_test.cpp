#include "media/fixtures.h"
#include "media/mpeg4_depacketizer.h"
#include "media/mpeg4_vol.h"

namespace movra::test {
namespace {

const std::string kVol = "0000012000C48D8800CD0B04241443";  // 352 by 288
const std::string kObjects = "000001B001000001B5891300000100";
const std::string kConfig = kObjects + kVol;
const std::string kGov = "000001B3001007";
const std::string kUserData = "000001B2616263";
const std::string kIVop = "000001B6106091";
const std::string kPVop = "000001B6515253";
const std::string kBVop = "000001B6919293";
const std::string kSprite = "000001B6D1D2D3";

class MPEG4 : public testing::Test {
 protected:
  std::string Rebuild(const std::string& payload) {
    mpeg4.Reset();
    EXPECT_TRUE(Add(mpeg4, payload, kMarker));
    return FrameOf(mpeg4);
  }

  MPEG4Depacketizer mpeg4{8};  // has to grow when headers are put in
};

TEST_F(MPEG4, JoinsPacketsAndLiftsOutTheUserData) {
  EXPECT_TRUE(Starts(mpeg4, kConfig));
  EXPECT_FALSE(Starts(mpeg4, "01 B6 1060") || Starts(mpeg4, "0000"));

  EXPECT_FALSE(Add(mpeg4, kConfig + kUserData + "0000"));
  EXPECT_TRUE(Add(mpeg4, "01B6106091", kMarker));
  EXPECT_EQ(FrameOf(mpeg4), kConfig + kIVop);
  EXPECT_EQ(mpeg4.frameType, FrameI);
  EXPECT_EQ(SizeOf(mpeg4), "352x288");
  EXPECT_EQ(BytesToHex(mpeg4.UserData()), kUserData);
}

TEST_F(MPEG4, PutsTheKnownHeadersBeforeKeyFramesOnly) {
  const struct {
    std::string payload;
    std::string frame;
    FrameType type;
  } frames[] = {
      {kVol + kIVop, kVol + kIVop, FrameI},  // not all headers are known yet
      {kObjects + kPVop, kPVop, FrameP},
      {kIVop, kConfig + kIVop, FrameI},
      {"FFFF" + kGov + kBVop, kBVop, FrameB},
      {"000001B4AA" + kIVop + "000001B1", kConfig + kGov + kIVop, FrameI},
      {kGov + kPVop + kIVop + kBVop + kUserData, kPVop + kIVop + kBVop, FrameP},
      {kGov + kSprite, kGov + kSprite, FrameUnknown},
      {"AA000001B6", "AA000001B6", FrameUnknown},
      {"000001B0", "000001B0", FrameUnknown},                    // too short to be kept
      {"000001B0" + Repeat("AA", 5000) + kPVop, kPVop, FrameP},  // too long
      {kIVop, kConfig + kGov + kIVop, FrameI},
  };
  for (const auto& f : frames) {
    EXPECT_EQ(Rebuild(f.payload), f.frame);
    EXPECT_EQ(mpeg4.frameType, f.type) << f.frame;
  }
}

TEST_F(MPEG4, TakesHeadersButNoPictureFromTheDescription) {
  mpeg4.SetupFromSDP(Describe("MP4V-ES", "config=" + kConfig + "0"));
  EXPECT_EQ(Rebuild(kIVop), kIVop);

  mpeg4.Reset();
  mpeg4.SetupFromSDP(Describe("MP4V-ES", "config=" + kConfig + kIVop));
  EXPECT_EQ(SizeOf(mpeg4), "352x288");
  EXPECT_EQ(mpeg4.frameType, FrameUnknown);
  EXPECT_EQ(mpeg4.frameLength, 0u);
  EXPECT_EQ(Rebuild(kIVop), kConfig + kIVop);
}

TEST_F(MPEG4, AppendsExtraDataToOneFrame) {
  mpeg4.SetExtraData(FromHex("EEFF"));
  Add(mpeg4, kConfig + kIVop, kMarker);
  EXPECT_EQ(FrameOf(mpeg4), kConfig + kIVop + "EEFF");
  EXPECT_EQ(Rebuild(kPVop), kPVop);
}

TEST(MPEG4VOL, GivesTheSizeOfARectangularLayerOnly) {
  const struct {
    uint32_t objectType, shape, resolution;
    int incrementBits;
    uint32_t width;
  } cases[] = {
      {1, 0, 30'000, 15, 1280}, {1, 0, 32, 5, 1280}, {1, 0, 33, 6, 1280}, {1, 0, 1, 1, 1280},
      {18, 0, 32, 5, 0},        {1, 1, 32, 5, 0},    {1, 3, 32, 5, 0},
  };
  for (const auto& c : cases) {
    BitWriter vol;
    vol.Bits(32, 0x120).Bits(1, 0).Bits(8, c.objectType).Bits(1, 0);
    vol.Bits(4, 15).Bits(16, 0x0C0B);                               // a pixel aspect ratio
    vol.Bits(5, 0b1'01'1'1).Bits(40, 0x5555555555).Bits(39, 0x2A);  // VBV parameters
    vol.Bits(2, c.shape).Bits(1, 1).Bits(16, c.resolution).Bits(2, 0b11).Bits(c.incrementBits, 1);
    vol.Bits(1, 1).Bits(13, 1280).Bits(1, 1).Bits(13, 720).Bits(1, 1);
    const MPEG4VOLInfo info = ParseMPEG4VOL(vol.bytes);
    EXPECT_EQ(info.width, c.width) << c.resolution;
    EXPECT_EQ(info.height, c.width ? 720u : 0u);
  }
  EXPECT_EQ(ParseMPEG4VOL(FromHex("000001")).width, 0u);
}

}  // namespace
}  // namespace movra::test
