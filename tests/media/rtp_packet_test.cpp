/*
 * Parses RTP packets written as hex and checks the header fields, the bounds of extension and
 * payload, and whether the bytes are copied or borrowed. The tests put one byte before
 * kRestOfHeader, and that byte alone sets version, padding, extension and CSRC count.
 */
#include "media/rtp_packet.h"

#include "media/fixtures.h"

namespace movra::test {
namespace {

// E0 is the marker bit plus payload type 96 (0x60), and FFFE is sequence number 65534. With the
// byte put before it this makes the 12 bytes of a fixed header.
const std::string kRestOfHeader = "E0 FFFE 80000001 CAFEBABE";

TEST(RTPPacket, ReadsTheHeaderAndForgetsThePacketBefore) {
  RTPPacket packet;
  packet.wallTime = 5;
  ASSERT_TRUE(packet.Parse(FromHex("80" + kRestOfHeader + "AA"), true));
  EXPECT_EQ(packet.payloadType, 96);
  EXPECT_EQ(packet.ssrc, 0xCAFEBABE);
  EXPECT_EQ(packet.length, 13u);
  EXPECT_EQ(packet.wallTime, pt::invdatetime);
  EXPECT_EQ(packet.ToString(),
            "invdatetime Seq #: 65534; Marker: Y; Timestamp: 2147483649; Prev IT: 0 ms; IT: 0 ms; "
            "Delta IT: 0 ms");

  // The top two bits of 40 and C0 give versions 1 and 3, and eleven bytes are one short of a
  // header. The payload was AA before, so a failed parse has to drop it.
  for (const std::string& bad : {"40" + kRestOfHeader, "C0" + kRestOfHeader, Repeat("80", 11)}) {
    EXPECT_FALSE(packet.Parse(FromHex(bad), true)) << bad;
    EXPECT_TRUE(packet.payload.empty());
  }
}

TEST(RTPPacket, FindsThePayloadWithoutLeavingThePacket) {
  // In the B1 case one CSRC is skipped, BEDE 0001 announces one 32-bit word of extension, and the
  // final 02 counts itself and the 00 before it as padding, which leaves AABB.
  const struct {
    const char *firstByte, *body, *extension, *payload;
  } cases[] = {
      {"80", "", "", ""},
      {"82", "11111111 22222222 AA", "", "AA"},
      {"90", "BEDE 0001 01020304 AA", "01020304", "AA"},
      {"B1", "11111111 BEDE 0001 01020304 AABB 0002", "01020304", "AABB"},
      {"A0", "AA 02", "", ""},
      // Each announces more than it holds.
      {"8F", "11111111 AA", "", ""},
      {"90", "BEDE 00", "", ""},
      {"90", "BEDE FFFF 01020304", "", ""},
      {"A0", "AA FF", "", ""},
      {"A0", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.firstByte) + " " + c.body);
    // Needs a name of its own, since the packet below points into these bytes.
    const auto bytes = FromHex(c.firstByte + kRestOfHeader + c.body);
    RTPPacket packet;
    ASSERT_TRUE(packet.Parse(bytes, false));
    EXPECT_EQ(BytesToHex(packet.extensionData), c.extension);
    EXPECT_EQ(BytesToHex(packet.payload), c.payload);
  }
}

TEST(RTPPacket, CopiesOrBorrowsItsBytes) {
  auto bytes = FromHex("80" + kRestOfHeader + "AA");
  RTPPacket copied;
  RTPPacket borrowed;
  copied.Parse(bytes, true);
  borrowed.Parse(bytes, false);
  bytes.back() = 0xBB;
  EXPECT_EQ(BytesToHex(copied.payload), "AA");
  EXPECT_EQ(BytesToHex(borrowed.payload), "BB");
}

}  // namespace
}  // namespace movra::test
