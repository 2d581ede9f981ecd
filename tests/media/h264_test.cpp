#include "media/fixtures.h"
#include "media/h264_depacketizer.h"
#include "text/base64.h"

namespace movra::test {
namespace {

const std::string kStart = "00000001";
const std::string kSps720p = "6742C01FD9005005BB011000000300100000030320F1832480";
const std::string kSps1080p = "67640028ACD940780227E5C044000003000400000300C83C60C658";
const std::string kSps576i = "674D401EECA05A126C0440000003004000000C87C50A6580";
const std::string kPps = "68CB83CB20";
const std::string kSets = kStart + kSps720p + kStart + kPps;

class H264 : public testing::Test {
 protected:
  void AddParameterSets() {
    Add(h264, kSps720p);
    Add(h264, kPps);
  }

  H264Depacketizer h264{256};
};

TEST_F(H264, TreatsEachKindOfPacketInItsOwnWay) {
  const struct {
    std::string payload;
    std::string frame;
    FrameType type;
    bool endsAlone;
    bool endsBehindASlice;  // whatever a camera puts behind its slices ends no other picture
  } cases[] = {
      {"41 9A", kStart + "419A", FrameP, true, true},
      // Behind a slice, where parameter sets would begin another picture.
      {"65 88", kStart + "6588", FrameI, true, true},
      {"06 05", kStart + "0605", FrameP, false, true},
      {kSps720p, "", FrameP, false, true},
      {kPps, "", FrameP, false, true},
      {"02 AA", kStart + "02AA", FrameP, true, true},
      // An access unit delimiter begins a picture, as parameter sets and SEI do.
      {"09 10", kStart + "0910", FrameP, false, true},
      {"17", kStart + "17", FrameP, true, true},
      {"18 0002 0910 0003 060501", kStart + "0910" + kStart + "060501", FrameP, false, true},
      // Sets are held from behind a slice, where they would begin another picture.
      {"18 0002 0605 0005" + kPps, kStart + "0605", FrameP, false, true},
      {"19 0007 0002 6588 0000", kStart + "6588", FrameI, true, true},
      {"18 FFFF 419A", kStart + "419A", FrameP, true, true},
      {"5C C1 9A", kStart + "419A", FrameP, true, true},
      {"7D 85 0007 88", kStart + "6588", FrameI, false, false},
      // In fragments, as whole.
      {"1C C6 05", kStart + "0605", FrameP, false, true},
      {"7C C7" + kSps720p.substr(2), "", FrameP, false, true},
      {"7C C8" + kPps.substr(2), "", FrameP, false, true},
      {"1C C9 10", kStart + "0910", FrameP, false, true},
      // Unknown, or shorter than its headers.
      {"", "", FrameP, false, true},
      {"00 AA", "", FrameP, false, true},
      {"1A AA", "", FrameP, false, true},
      {"1F AA", "", FrameP, false, true},
      {"19 00", "", FrameP, false, true},
      {"7C", "", FrameP, false, true},
      {"7D C5 00", "", FrameP, false, true},
  };
  AddParameterSets();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    h264.Reset();
    EXPECT_EQ(Add(h264, c.payload), c.endsAlone);
    EXPECT_EQ(h264.complete, c.endsAlone);
    // Behind a slice, which gives the frame its type.
    h264.Reset();
    Add(h264, "4180");
    EXPECT_EQ(Add(h264, c.payload), c.endsBehindASlice);
    EXPECT_EQ(h264.complete, c.endsBehindASlice);
    EXPECT_EQ(FrameOf(h264), kStart + "4180" + c.frame);
    EXPECT_EQ(h264.frameType, c.type);
    EXPECT_FALSE(h264.damaged);
  }
  // Nor behind a slice whose last fragment never came.
  h264.Reset();
  Add(h264, "4180");
  Add(h264, "7C 81 80");
  EXPECT_FALSE(Add(h264, "06 05"));
}

TEST_F(H264, JoinsFragmentsBehindTheParameterSetsAndTheSei) {
  AddParameterSets();
  EXPECT_FALSE(Add(h264, "06 05 01"));
  EXPECT_FALSE(Add(h264, "7C 85 8822"));
  EXPECT_FALSE(Add(h264, "7C 05 33"));
  EXPECT_TRUE(Add(h264, "7C 45 44"));
  EXPECT_EQ(FrameOf(h264), kSets + kStart + "060501" + kStart + "6588223344");
  EXPECT_EQ(BytesToHex(h264.UserData()), "060501");
  EXPECT_EQ(h264.ToString(), "NAL Type: 5; I Frame; FrameSize: 54 bytes; User Data: 3 bytes");
}

TEST_F(H264, PutsTheParameterSetsOnceInFrontOfTheFirstSliceOfAKeyFrame) {
  // Several IDR slices: the first begins at block 0, the others further on.
  const struct {
    const char* name;
    std::vector<std::string> payloads;
    std::string frame;
  } cases[] = {
      {"single units",
       {"65 88", "65 40", "65 20"},
       kSets + kStart + "6588" + kStart + "6540" + kStart + "6520"},
      {"FU-A",
       {"7C 85 88", "7C 45 11", "7C 85 40", "7C 05 22", "7C 45 33"},
       kSets + kStart + "658811" + kStart + "65402233"},
      {"FU-B",
       {"7D 85 0001 88", "7D 45 0002 11", "7D 85 0003 40", "7D 45 0004 22"},
       kSets + kStart + "658811" + kStart + "654022"},
      {"single unit, then fragments",
       {"65 88", "7C 85 40", "7C 45 22"},
       kSets + kStart + "6588" + kStart + "654022"},
      {"fragments, then a single unit",
       {"7C 85 88", "7C 45 11", "65 40"},
       kSets + kStart + "658811" + kStart + "6540"},
      {"STAP without a slice, fragments, STAP of slices",
       {"18 0002 0910 0002 0605", "7C 85 88", "7C 45 11", "18 0002 6540 0002 6520", "65 10"},
       kStart + "0910" + kSets + kStart + "0605" + kStart + "658811" + kStart + "6540" + kStart +
           "6520" + kStart + "6510"},
      {"STAP with the first slice, then fragments",
       {"18 0002 6588", "7C 85 40", "7C 45 22", "65 20"},
       kSets + kStart + "6588" + kStart + "654022" + kStart + "6520"},
      {"STAP-B with an SEI and two slices, then a single unit",
       {"19 0001 0002 0605 0002 6588 0002 6540", "65 20"},
       kSets + kStart + "0605" + kStart + "6588" + kStart + "6540" + kStart + "6520"},
      // D.2.2: an SEI may refer to the sequence parameter set.
      {"delimiter, SEI and slices",
       {"09 10", "06 05", "65 88", "65 40"},
       kStart + "0910" + kSets + kStart + "0605" + kStart + "6588" + kStart + "6540"},
      // The camera sets the marker bit on every slice, and the held sets began the picture.
      {"a later slice alone", {"65 40"}, kStart + "6540"},
      {"STAP with a PPS alone", {"18 0005" + kPps, "65 88"}, kSets + kStart + "6588"},
      // The camera's own sets stand, and held ones behind them would split the picture.
      {"STAP with the camera's sets and the first slice",
       {"18 001B " + kSps1080p + " 0005 " + kPps + " 0002 6588", "65 40"},
       kStart + kSps1080p + kStart + kPps + kStart + "6588" + kStart + "6540"},
      // A picture parameter set refers to the sequence parameter set, here the camera's.
      {"STAP with the camera's SPS alone, an SEI and the first slice",
       {"18 001B " + kSps1080p + " 0002 0605 0002 6588"},
       kStart + kSps1080p + kStart + "0605" + kStart + kPps + kStart + "6588"},
      {"STAP with the camera's sets, then the slices",
       {"18 001B " + kSps1080p + " 0005 " + kPps, "65 88", "65 40"},
       kStart + kSps1080p + kStart + kPps + kStart + "6588" + kStart + "6540"},
  };
  AddParameterSets();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int frame = 0; frame < 2; ++frame) {
      h264.Reset();
      for (const std::string& payload : c.payloads) Add(h264, payload);
      EXPECT_TRUE(h264.complete);
      EXPECT_EQ(h264.frameType, FrameI);
      EXPECT_EQ(FrameOf(h264), c.frame) << "frame " << frame;
    }
  }
}

// Some cameras repeat their sets in front of every slice of a key picture. Behind a slice they
// would begin another picture (ITU-T H.264 7.4.1.2.3), so they are only held.
TEST_F(H264, WritesTheParameterSetsOnceAndOnlyHoldsThoseBetweenSlices) {
  const std::string cameraPps = "68CE3C80";
  const std::string cameraSets = kStart + kSps1080p + kStart + cameraPps;
  const std::string aggregated = "001B" + kSps1080p + "0004" + cameraPps;
  const std::string spsFragment = "7C C7" + kSps1080p.substr(2);
  const std::string ppsFragment = "7C C8" + cameraPps.substr(2);
  const struct {
    const char* name;
    std::vector<std::string> payloads;
    std::string frame;
  } cases[] = {
      {"single units",
       {kSps1080p, cameraPps, "65 88", kSps1080p, cameraPps, "65 40"},
       cameraSets + kStart + "6588" + kStart + "6540"},
      {"an aggregate for each slice",
       {"18" + aggregated + "0002 6588", "18" + aggregated + "0002 6540"},
       cameraSets + kStart + "6588" + kStart + "6540"},
      {"one aggregate",
       {"18" + aggregated + "0002 6588" + aggregated + "0002 6540"},
       cameraSets + kStart + "6588" + kStart + "6540"},
      {"fragments",
       {spsFragment, ppsFragment, "7C 85 88", "7C 45 11", spsFragment, ppsFragment, "7C 85 40",
        "7C 45 22"},
       cameraSets + kStart + "658811" + kStart + "654022"},
      // The new sets are for the key frame that follows.
      {"aggregated behind the last slice",
       {"65 88", "65 40", "18" + aggregated},
       kSets + kStart + "6588" + kStart + "6540"},
      {"in fragments behind the last slice",
       {"65 88", spsFragment, ppsFragment},
       kSets + kStart + "6588"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    H264Depacketizer fresh{256};
    Add(fresh, kSps720p);
    Add(fresh, kPps);
    fresh.Reset();
    for (const std::string& payload : c.payloads) Add(fresh, payload);
    EXPECT_TRUE(fresh.complete);
    EXPECT_EQ(fresh.frameType, FrameI);
    EXPECT_EQ(FrameOf(fresh), c.frame);
    fresh.Reset();
    EXPECT_TRUE(Add(fresh, "65 88"));
    EXPECT_EQ(FrameOf(fresh), cameraSets + kStart + "6588");
    EXPECT_EQ(SizeOf(fresh), "1920x1080");
  }

  // A camera that ends a frame with every slice.
  const std::vector<std::string> inFront[] = {{"18" + aggregated}, {spsFragment, ppsFragment}};
  for (const auto& sets : inFront) {
    SCOPED_TRACE(sets[0]);
    h264.Reset();
    Add(h264, "09 10");
    for (const std::string& payload : sets) Add(h264, payload);
    EXPECT_TRUE(Add(h264, "65 40"));
    EXPECT_EQ(FrameOf(h264), kStart + "0910" + kStart + "6540");
  }
}

// A unit that holds start codes of its own stays as it came when the sets in front of a later slice
// are taken out around it: one whose fragments were cut short, or an SEI.
TEST_F(H264, TakesOnlyTheSetsOutOfTheFrameOfALaterSlice) {
  const std::string sets = "18 0019" + kSps720p + "0005" + kPps;
  const std::string cutShort = "1C 86 05" + Repeat("000001AA", 200);
  const std::string cutShortUnit = kStart + "0605" + Repeat("000001AA", 200);
  // Its metadata writer left out emulation prevention, and the bytes behind read as sets.
  const std::string sei = "0605 0A 1011 000001 67 22 000001 68 33 80";
  const struct {
    const char* name;
    std::vector<std::string> payloads;
    std::string frame;
  } cases[] = {
      {"the sets in front of the unit", {sets, cutShort, "41 00"}, cutShortUnit + kStart + "4100"},
      {"the sets behind it",
       {cutShort, "06 05", sets, "41 00"},
       cutShortUnit + kStart + "0605" + kStart + "4100"},
      {"an SEI that holds start codes",
       {sets, sei, "18 0019" + kSps720p, "41 00"},
       kStart + Hex(sei) + kStart + "4100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    H264Depacketizer fresh{256};
    for (const std::string& payload : c.payloads) Add(fresh, payload);
    EXPECT_TRUE(fresh.complete);
    EXPECT_EQ(FrameOf(fresh), c.frame);
  }
}

// RFC 6184 5.8 forbids it, but some cameras interleave the fragments of a set with another unit's.
TEST_F(H264, GathersASetFromItsOwnFragmentsOnlyAndHoldsItOnlyWhole) {
  const std::string sps[] = {"7C 87" + kSps1080p.substr(2, 8), "7C 07" + kSps1080p.substr(10, 20),
                             "7C 47" + kSps1080p.substr(30)};
  const std::string newSets = kStart + kSps1080p + kStart + kPps;
  const struct {
    const char* name;
    std::vector<std::string> payloads;
    std::string frame;
    std::string sets;  // in front of the next key frame
  } cases[] = {
      {"among the fragments of a slice",
       {"5C 81 9A", sps[0], "5C 01 11", sps[1], "5C 01 22", sps[2], "5C 41 33"},
       kStart + "419A112233",
       newSets},
      {"among single units",
       {"41 9A", sps[0], "41 11", sps[1], sps[2], "41 22"},
       kStart + "419A" + kStart + "4111" + kStart + "4122",
       newSets},
      {"begun again", {"41 9A", sps[0], sps[1], sps[0], sps[1], sps[2]}, kStart + "419A", newSets},
      {"without its start", {"41 9A", sps[1], sps[2]}, kStart + "419A", kSets},
      {"without its end", {"41 9A", sps[0], sps[1]}, kStart + "419A", kSets},
      {"cut by the start of another set",
       {"41 9A", sps[0], "7C 88 CB", sps[1], sps[2]},
       kStart + "419A",
       kSets},
      {"larger than is held",
       {"41 9A", "7C 87" + Repeat("11", 4096), "7C 47 22"},
       kStart + "419A",
       kSets},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    H264Depacketizer fresh{256};
    Add(fresh, kSps720p);
    Add(fresh, kPps);
    for (const std::string& payload : c.payloads) Add(fresh, payload);
    EXPECT_TRUE(fresh.complete);
    EXPECT_EQ(FrameOf(fresh), c.frame);
    fresh.Reset();
    EXPECT_TRUE(Add(fresh, "65 88"));
    EXPECT_EQ(FrameOf(fresh), c.sets + kStart + "6588");
  }
}

// Some cameras send a key picture as one unit, its sets and slices joined by start codes, which no
// real unit holds (ITU-T H.264 7.4.1), behind a start code or under the header of its SPS.
TEST_F(H264, TakesAUnitThatHoldsStartCodesAsTheUnitsBetweenThem) {
  const auto hex = [](size_t byte) { return BytesToHex(std::vector{static_cast<uint8_t>(byte)}); };
  // Zero bytes in front of a start code belong to it.
  const std::string joined =
      kSps1080p + "000001" + kPps + "00000001" + "658811" + "0000" + "000001" + "654022";
  const std::string picture =
      kStart + kSps1080p + kStart + kPps + kStart + "658811" + kStart + "654022";
  for (const std::string& payload :
       {joined, "00000001" + joined, "18 00" + hex(FromHex(joined).size()) + joined}) {
    SCOPED_TRACE(payload);
    H264Depacketizer fresh{256};
    EXPECT_TRUE(Add(fresh, payload));
    EXPECT_EQ(FrameOf(fresh), picture);
    EXPECT_EQ(fresh.frameType, FrameI);
    EXPECT_EQ(SizeOf(fresh), "1920x1080");
  }

  // In fragments of every size, so that a start code is cut at every place, also among the
  // fragments of a slice. An empty fragment and the reserved bit of the header change nothing.
  const std::string body = joined.substr(2);
  for (size_t fragment = 2; fragment <= body.size(); fragment += 2) {
    for (const uint8_t reserved : {0x00, 0x20}) {
      SCOPED_TRACE("in fragments of " + std::to_string(fragment / 2) +
                   (reserved ? ", reserved bit set" : ""));
      H264Depacketizer fresh{256};
      for (size_t at = 0; at < body.size(); at += fragment) {
        const bool last = at + fragment >= body.size();
        const size_t header = (at == 0 ? 0x80 : 0) | (last ? 0x40 : 0) | reserved | 7;
        EXPECT_EQ(Add(fresh, "7C" + hex(header) + body.substr(at, fragment)), last);
        if (at == 0 && !last) {
          EXPECT_FALSE(Add(fresh, "7C" + hex(reserved | 7)));
        }
      }
      EXPECT_EQ(FrameOf(fresh), picture);
      EXPECT_EQ(fresh.frameType, FrameI);
      EXPECT_EQ(SizeOf(fresh), "1920x1080");
    }
  }

  // One too large for the frame loses its picture, and the frame is damaged, as the frames that
  // refer to that picture would be. A set too large to hold damages nothing (see above).
  {
    H264Depacketizer small{8192};
    const std::string large = kSps1080p + "000001" + kPps + "0000016588" + Repeat("11", 9000);
    const std::string largeBody = large.substr(2);
    for (size_t at = 0; at < largeBody.size(); at += 2800) {
      const bool last = at + 2800 >= largeBody.size();
      const size_t header = (at == 0 ? 0x80 : 0) | (last ? 0x40 : 0) | 7;
      Add(small, "7C" + hex(header) + largeBody.substr(at, 2800));
    }
    EXPECT_TRUE(small.damaged);
  }

  // An SEI among them is the frame's user data, as it would be had it come alone.
  const std::string withSei = kSps1080p + "000001" + kPps + "000001 0605 01AA 80 000001 658811";
  const std::string withSeiBody = withSei.substr(2);
  const std::string seiForms[][2] = {
      {withSei, ""}, {"7C 87" + withSeiBody.substr(0, 20), "7C 47" + withSeiBody.substr(20)}};
  for (const auto& packets : seiForms) {
    SCOPED_TRACE(packets[0]);
    H264Depacketizer fresh{256};
    for (const std::string& packet : packets) {
      if (!packet.empty()) Add(fresh, packet);
    }
    EXPECT_EQ(FrameOf(fresh),
              kStart + kSps1080p + kStart + kPps + kStart + "060501AA80" + kStart + "658811");
    EXPECT_EQ(BytesToHex(fresh.UserData()), "060501AA80");
  }

  // A set among them is taken only if it reads as one.
  const std::string notSets = "000001 67 FF 000001 68 FF" + kStart + "6588";
  for (const std::string& payload : {"6742C01F" + notSets, "00000001" + notSets}) {
    SCOPED_TRACE(payload);
    H264Depacketizer fresh{256};
    Add(fresh, kSps720p);
    Add(fresh, kPps);
    EXPECT_TRUE(Add(fresh, payload));
    EXPECT_EQ(FrameOf(fresh), kSets + kStart + "6588");
    EXPECT_EQ(SizeOf(fresh), "1280x720");
  }
}

// A metadata writer that leaves out emulation prevention can put start codes into an SEI, and an
// encoder into a slice. Only a camera that joins units puts them where units could begin, so in a
// unit of any other type they are its own bytes, whatever the bytes behind them read as.
TEST_F(H264, KeepsTheStartCodesInAUnitOfAnotherTypeAsItsOwnBytes) {
  const auto hex = [](size_t byte) { return BytesToHex(std::vector{static_cast<uint8_t>(byte)}); };
  const std::string units[] = {
      "0605 20 1011 000001" + kSps1080p + "80",
      "0605 07 1011 000001 4111 80",
      "0605 07 1011 000001 6588 80",
      "658811 000001 654022",
  };
  for (const std::string& unit : units) {
    const auto bytes = FromHex(unit);
    const std::string body = BytesToHex(std::span(bytes).subspan(1));
    std::vector<std::vector<std::string>> packetizations = {{unit},
                                                            {"18 00" + hex(bytes.size()) + unit}};
    for (size_t fragment = 2; fragment < body.size(); fragment += 2) {
      std::vector<std::string>& fragments = packetizations.emplace_back();
      for (size_t at = 0; at < body.size(); at += fragment) {
        const bool last = at + fragment >= body.size();
        const size_t header = (at == 0 ? 0x80 : 0) | (last ? 0x40 : 0) | (bytes[0] & 0x1F);
        fragments.push_back(hex((bytes[0] & 0xE0) | 28) + hex(header) + body.substr(at, fragment));
      }
    }
    const bool slice = (bytes[0] & 0x1F) == 5;
    for (const auto& payloads : packetizations) {
      SCOPED_TRACE(payloads.front());
      H264Depacketizer fresh{256};
      Add(fresh, kSps720p);
      Add(fresh, kPps);
      for (const std::string& payload : payloads) {
        EXPECT_EQ(Add(fresh, payload), slice && &payload == &payloads.back());
      }
      if (!slice) {
        EXPECT_TRUE(Add(fresh, "65 88"));
      }
      EXPECT_EQ(FrameOf(fresh), kSets + kStart + Hex(unit) + (slice ? "" : kStart + "6588"));
      EXPECT_EQ(fresh.frameType, FrameI);
      // The held sets stay the camera's.
      fresh.Reset();
      EXPECT_TRUE(Add(fresh, "65 88"));
      EXPECT_EQ(FrameOf(fresh), kSets + kStart + "6588");
      EXPECT_EQ(SizeOf(fresh), "1280x720");
    }
  }
}

// No decoder could use such a key frame, and what follows of its picture cannot make up for it.
TEST_F(H264, RefusesAKeyFrameThatWouldLackAParameterSetInWhicheverPacketsItComes) {
  const struct {
    const char* name;
    std::vector<std::string> payloads;
  } cases[] = {
      {"single unit", {"65 88"}},
      {"single unit, then a fragment", {"65 88", "7C C5 40"}},
      {"FU-A", {"7C 85 88", "7C 45 11"}},
      {"FU-A in one", {"7C C5 88"}},
      {"FU-B", {"7D C5 0001 88"}},
      {"STAP-A", {"18 0002 0605 0002 6588"}},
      {"STAP-B", {"19 0001 0002 6588"}},
      {"STAP-A with an SPS only", {"18 0019" + kSps720p + "0002 6588"}},
      {"fragmented SPS only",
       {"7C 87" + kSps720p.substr(2, 10), "7C 47" + kSps720p.substr(12), "65 88"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    H264Depacketizer fresh{256};
    for (const std::string& payload : c.payloads) EXPECT_FALSE(Add(fresh, payload));
    EXPECT_TRUE(fresh.damaged);
    EXPECT_TRUE(fresh.parametersMissing);
    EXPECT_FALSE(fresh.complete);
    // Once both are held, whichever way they came, also in the frame that is dropped, the same
    // packets make a key frame.
    Add(fresh, "18 0005" + kPps);
    Add(fresh, "7C 87" + kSps720p.substr(2, 10));
    Add(fresh, "7C 47" + kSps720p.substr(12));
    fresh.Reset();
    for (const std::string& payload : c.payloads) Add(fresh, payload);
    EXPECT_TRUE(fresh.complete);
    EXPECT_FALSE(fresh.parametersMissing);
    EXPECT_EQ(fresh.frameType, FrameI);
    EXPECT_TRUE(FrameOf(fresh).starts_with(kSets)) << FrameOf(fresh);
  }
}

// Sets larger than a packet can only come in fragments, and some servers fragment every unit.
TEST_F(H264, HoldsParameterSetsThatComeInFragments) {
  const std::string spsFragments[] = {"7C 87" + kSps720p.substr(2, 10),
                                      "7C 47" + kSps720p.substr(12)};
  const std::string ppsFragments[] = {"7C 88" + kPps.substr(2, 4), "7C 48" + kPps.substr(6)};
  const struct {
    const char* name;
    std::vector<std::string> sets;
    std::string keyFrame;  // with the sets above in front
  } cases[] = {
      {"both in fragments",
       {spsFragments[0], spsFragments[1], ppsFragments[0], ppsFragments[1]},
       kSets + kStart + "6588"},
      {"the SPS in fragments, the PPS whole",
       {spsFragments[0], spsFragments[1], kPps},
       kStart + kSps720p + kStart + kPps + kStart + "6588"},
      {"the PPS in fragments, the SPS whole",
       {kSps720p, ppsFragments[0], ppsFragments[1]},
       kSets + kStart + "6588"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* sdp : {"", "sprop-parameter-sets=Z0IAHpWoKA9k,aM48gA=="}) {
      SCOPED_TRACE(sdp);
      H264Depacketizer fresh{256};
      fresh.SetupFromSDP(Describe("H264", sdp));
      for (const std::string& payload : c.sets) EXPECT_FALSE(Add(fresh, payload));
      EXPECT_TRUE(Add(fresh, "7C C5 88"));
      EXPECT_EQ(FrameOf(fresh), c.keyFrame);
      EXPECT_EQ(SizeOf(fresh), "1280x720");
      // The next key frame comes without, and gets the camera's, not the description's.
      fresh.Reset();
      EXPECT_TRUE(Add(fresh, "65 88"));
      EXPECT_EQ(FrameOf(fresh), kSets + kStart + "6588");
    }
  }
}

TEST_F(H264, TakesThePictureSizeFromAnAggregatedSps) {
  AddParameterSets();
  Add(h264, "18 001B" + kSps1080p);
  EXPECT_EQ(SizeOf(h264), "1920x1080");
}

TEST_F(H264, NeverCompletesAFrameWithAFragmentWhoseStartWasNotSeen) {
  AddParameterSets();
  const std::vector<std::string> before[] = {
      {}, {"0605"}, {"7C85 11", "7C45 22"}, {"7C85 11", "4180"}};
  for (const auto& payloads : before) {
    for (const std::string& payload : payloads) Add(h264, payload);
    EXPECT_FALSE(h264.damaged);
    EXPECT_FALSE(Add(h264, "7C45 33"));
    EXPECT_TRUE(h264.damaged);
    EXPECT_FALSE(Add(h264, "7CC5 44"));
    h264.Reset();
  }

  Add(h264, "7C85 11");
  h264.Reset();
  EXPECT_FALSE(Add(h264, "7C45 22"));
  h264.Reset();
  EXPECT_TRUE(Add(h264, "7CC5 44"));
}

TEST_F(H264, KnowsWhichPacketsCanStartAFrame) {
  for (const char* payload :
       {"65 88", "41 9A", "67 42", "06 05", "09 10", "18 0001", "7C 85 88", "7D 85 0007 88",
        "1C 86 05", "18 0002 6588", "18 0002 0605 0002 4188 0002 4140", "18 0002 0605 0003 0605",
        "19 0001 0002 6588", "18 0000 0002 6588"}) {
    EXPECT_TRUE(Starts(h264, payload)) << payload;
  }
  // An aggregate is the start of a picture only if its first slice is.
  for (const char* payload : {"65 40", "41 7F", "7C 05 88", "7C 45 88", "7C 85 40", "7D 85 8000 40",
                              "", "65", "7C", "18 0002 6540", "18 0002 0605 0002 4140 0002 4188",
                              "19 0001 0002 6540", "18 0004 67420028 0002 6510"}) {
    EXPECT_FALSE(Starts(h264, payload)) << payload;
  }
}

TEST_F(H264, TakesExactlyTwoParameterSetsFromTheDescription) {
  h264.SetupFromSDP(Describe("H264", "sprop-parameter-sets=Z0IAHpWoKA9k,aM48gA==,aM48gA=="));
  EXPECT_EQ(SizeOf(h264), "0x0");
  EXPECT_FALSE(Add(h264, "65 88"));

  h264.Reset();
  h264.SetupFromSDP(Describe("H264", "sprop-parameter-sets=Z0IAHpWoKA9k,aM48gA=="));
  EXPECT_EQ(SizeOf(h264), "640x480");
  EXPECT_TRUE(Add(h264, "65 88"));
  EXPECT_EQ(FrameOf(h264), kStart + "6742001E95A8280F64" + kStart + "68CE3C80" + kStart + "6588");

  h264.Reset();
  AddParameterSets();
  Add(h264, "65 88");
  EXPECT_EQ(FrameOf(h264), kSets + kStart + "6588");
}

// RFC 6184 8.1 sets no order, and cameras write the sets without the base64 padding or behind a
// start code.
TEST_F(H264, TakesEachSetOfTheDescriptionByItsTypeAsCamerasWriteIt) {
  const std::string sdpSps = kStart + "6742001E95A8280F64";
  const std::string sdpPps = kStart + "68CE3C80";
  const struct {
    const char* parts;
    std::string sets;  // in front of the next key frame
  } cases[] = {
      {"aM48gA==,Z0IAHpWoKA9k", sdpSps + sdpPps},
      {"Z0IAHpWoKA9k,aM48gA", sdpSps + sdpPps},                // a last group of two characters
      {"aMuDyyA,Z0IAHpWoKA9k", sdpSps + kStart + kPps},        // of three
      {"AAAAAWdCAB6VqCgPZA==,AAAAAWjOPIA=", sdpSps + sdpPps},  // behind four-byte start codes
      {"AAABaM48gA==,AAABZ0IAHpWoKA9k", sdpSps + sdpPps},      // behind three-byte ones
      {"AAAAAWjOPIA,AAAAAWdCAB6VqCgPZA", sdpSps + sdpPps},
  };
  for (const auto& [parts, sets] : cases) {
    SCOPED_TRACE(parts);
    H264Depacketizer fresh{256};
    fresh.SetupFromSDP(Describe("H264", std::string("sprop-parameter-sets=") + parts));
    EXPECT_EQ(SizeOf(fresh), "640x480");
    EXPECT_TRUE(Add(fresh, "65 88"));
    EXPECT_EQ(FrameOf(fresh), sets + kStart + "6588");
  }
}

// A description that names no usable set must not displace a good one held from the stream.
TEST_F(H264, KeepsTheHeldSetsWhereAPartOfTheDescriptionIsNoneOfThem) {
  const std::string sdpPps = kStart + "68CE3C80";
  const struct {
    const char* parts;
    std::string sets;  // in front of the next key frame
  } cases[] = {
      {"==,aM48gA==", kStart + kSps720p + sdpPps},
      {"!!!!,aM48gA==", kStart + kSps720p + sdpPps},
      {"aM48gA==,aM48gA==", kStart + kSps720p + sdpPps},  // a PPS where the SPS should be
      {"Z0IAHpWoKA9k,==", kStart + "6742001E95A8280F64" + kStart + kPps},
      {"Z0IAHpWoKA9k,Z0IAHpWoKA9k", kStart + "6742001E95A8280F64" + kStart + kPps},
      {"BgU=,BgU=", kSets},                               // SEI
      {"AAAAAQYF,aM48gA==", kStart + kSps720p + sdpPps},  // an SEI behind a start code
  };
  for (const auto& [parts, sets] : cases) {
    SCOPED_TRACE(parts);
    H264Depacketizer fresh{256};
    Add(fresh, kSps720p);
    Add(fresh, kPps);
    fresh.SetupFromSDP(Describe("H264", std::string("sprop-parameter-sets=") + parts));
    EXPECT_TRUE(Add(fresh, "65 88"));
    EXPECT_EQ(FrameOf(fresh), sets + kStart + "6588");
  }
}

TEST_F(H264, TakesTheLargestSetThatItKeepsFromTheDescription) {
  for (const size_t size : {4094, 4095, 4096}) {
    SCOPED_TRACE(size);
    const auto sps = FromHex("67" + Repeat("11", size - 1));
    std::string text(size * 2, '\0');
    text.resize(Base64Encode(sps, text));
    H264Depacketizer fresh{256};
    fresh.SetupFromSDP(Describe("H264", "sprop-parameter-sets=" + text + ",aM48gA=="));
    EXPECT_TRUE(Add(fresh, "65 88"));
    EXPECT_EQ(fresh.frameLength, 4 + size + 4 + 4 + 4 + 2);
  }
}

TEST_F(H264, FollowsThePictureSizeOfEachSps) {
  const std::pair<std::string, const char*> cases[] = {
      {kSps720p, "1280x720"},          {kSps720p, "1280x720"}, {kSps1080p, "1920x1080"},
      {kSps720p.substr(0, 14), "0x0"}, {kSps576i, "720x576"},  {"67", "0x0"},
  };
  for (const auto& [sps, size] : cases) {
    Add(h264, sps);
    h264.Reset();
    EXPECT_EQ(SizeOf(h264), size) << sps;
  }
}

// An interlaced 4:4:4 set of 40 by 15 blocks, with scaling lists and a cycle of order offsets.
std::vector<uint8_t> MakeSps(uint32_t cycle, uint32_t cropRight) {
  BitWriter sps;
  sps.Bits(8, 0x67).Bits(8, 144).Bits(16, 40).Ue(0);
  sps.Ue(3).Bits(1, 1).Ue(2).Ue(2).Bits(1, 0).Bits(1, 1);
  for (int list = 0; list < 12; ++list) {
    sps.Bits(1, list % 4 != 0);
    if (list == 1) {
      sps.Se(125).Se(123);  // wraps around to 0, which ends the list
    } else if (list % 4 != 0) {
      for (int i = 0; i < (list < 6 ? 16 : 64); ++i) sps.Se(i % 2 ? -3 : 4);
    }
  }
  sps.Ue(4).Ue(1).Bits(1, 0).Se(-2).Se(5).Ue(cycle);
  for (uint32_t i = 0; i < cycle; ++i) sps.Se(-7);
  sps.Ue(2).Bits(1, 0).Ue(39).Ue(14).Bits(4, 0b0111);
  return sps.Ue(1).Ue(cropRight).Ue(3).Ue(4).Bits(2, 0b01).bytes;
}

TEST_F(H264, ReadsThroughTheOptionalFieldsOfAnSpsAndRefusesImpossibleOnes) {
  h264.SetSPS(MakeSps(255, 2));
  EXPECT_EQ(SizeOf(h264), "634x452");
  h264.SetSPS(MakeSps(0, 400));
  EXPECT_EQ(SizeOf(h264), "0x452");
  h264.SetSPS(MakeSps(256, 2));
  EXPECT_EQ(SizeOf(h264), "0x0");
}

TEST_F(H264, IgnoresParameterSetsThatWouldInflateEveryKeyFrame) {
  AddParameterSets();
  Add(h264, "67" + Repeat("11", 4096));
  Add(h264, "68" + Repeat("11", 4096));
  EXPECT_TRUE(Add(h264, "65 88"));
  EXPECT_EQ(FrameOf(h264), kSets + kStart + "6588");
}

}  // namespace
}  // namespace movra::test
