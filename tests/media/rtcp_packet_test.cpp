#include "media/rtcp_packet.h"

#include "media/fixtures.h"

namespace movra::test {
namespace {

const std::string kSenderInfo = "0000ABCD 12345678 9ABCDEF0 00015F90 00000007 00000400";

TEST(RTCPPacket, WalksACompoundPacket) {
  auto bytes = FromHex("81C8000C" + kSenderInfo + Repeat("EE", 24) +
                       "81CA0003 0000ABCE 0103 63616D 000000"
                       "80C90001 00000001"
                       "81CB0001 0000ABCF"
                       "80CB0000");
  RTCPPacket packet(bytes);
  ASSERT_TRUE(packet.ParseNext());
  EXPECT_EQ(packet.ToString(),
            "RTCP; PacketType: SenderReport; SSRC: 0xabcd; NTP Timestamp: 0x123456789abcdef0; "
            "RTP Timestamp: 0x15f90; SendersPacketCount: 7; SendersOctetCount: 1024; \n");
  ASSERT_TRUE(packet.Advance() && packet.ParseNext());
  EXPECT_EQ(packet.ToString(), "RTCP; PacketType: SourceDescription; SSRC: 0xabce; CNAME: cam; \n");
  ASSERT_TRUE(packet.Advance() && packet.ParseNext());
  EXPECT_EQ(packet.packetType, RTCPReceiverReport);
  ASSERT_TRUE(packet.Advance() && packet.ParseNext());
  EXPECT_EQ(packet.packetType, RTCPBye);
  EXPECT_EQ(packet.ssrc, 0xABCFu);
  EXPECT_FALSE(packet.Advance());  // a bare header is left
  EXPECT_FALSE(packet.ParseNext());
}

TEST(RTCPPacket, RefusesUnknownAndTruncatedPackets) {
  const std::string cases[] = {
      "",
      "80C900",
      "80CD0001 00000001",
      "80C70001 00000001",
      "40C90001 00000001",
      "80C90002 00000001",
      "80C80005" + kSenderInfo,
  };
  for (const std::string& hex : cases) {
    auto bytes = FromHex(hex);
    RTCPPacket packet(bytes);
    EXPECT_FALSE(packet.ParseNext()) << hex;
    EXPECT_FALSE(packet.Advance()) << hex;
  }
}

TEST(RTCPPacket, ReadsNothingBeyondAPacketThatIsTooShortForItsType) {
  for (const std::string hex :
       {"81CB0000", "80CC0000", "81CA0000", "9FCA0001 00000000", "81CA0002 00000000 0105 6162"}) {
    for (const char* following : {"", "01026162 01026162"}) {
      auto bytes = FromHex(hex + following);
      RTCPPacket packet(bytes);
      EXPECT_TRUE(packet.ParseNext()) << hex;
      EXPECT_EQ(packet.ssrc, 0u) << hex;
      EXPECT_EQ(packet.cname, "") << hex;
    }
  }
}

TEST(RTCPPacket, WritesEachPacketWholeOrNotAtAll) {
  const struct {
    bool (RTCPPacket::*encode)();
    std::string cname;
    std::string hex;
  } cases[] = {
      {&RTCPPacket::EncodeReceiverReport, "",
       "81C90007 0000000B 0000000A 19FFFFFF 00010002 00000003 00000004 00000005"},
      {&RTCPPacket::EncodeEmptyReceiverReport, "", "80C90001 0000000A"},
      {&RTCPPacket::EncodeBye, "", "81CB0001 0000000A"},
      {&RTCPPacket::EncodeSDES, "", "81CA0002 0000000B 0100 0000"},
      {&RTCPPacket::EncodeSDES, Repeat("a", 9), "81CA0004 0000000B 0109" + Repeat("61", 9) + "00"},
      {&RTCPPacket::EncodeSDES, Repeat("a", 10),
       "81CA0005 0000000B 010A" + Repeat("61", 10) + "00000000"},
      {&RTCPPacket::EncodeSDES, Repeat("a", 300),
       "81CA0042 0000000B 01FF" + Repeat("61", 255) + "000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    // One byte short of room for three.
    const size_t size = FromHex(c.hex).size();
    std::vector<uint8_t> buffer(3 * size - 1, 0xEE);
    RTCPPacket packet(buffer);
    packet.ssrc = 0xA;
    packet.senderSsrc = 0xB;
    packet.fractionLost = 25;
    packet.cumulativeLost = -1;
    packet.extendedHighestSequence = 0x10002;
    packet.jitter = 3;
    packet.lastSR = 4;
    packet.delaySinceLastSR = 5;
    packet.cname = c.cname;
    EXPECT_TRUE((packet.*c.encode)());
    EXPECT_TRUE((packet.*c.encode)());
    EXPECT_FALSE((packet.*c.encode)());
    EXPECT_EQ(packet.offset, 2 * size);
    EXPECT_EQ(BytesToHex(buffer), Hex(c.hex + c.hex + Repeat("EE", size - 1)));

    packet.SetBuffer(MutableByteSpan(buffer).first(size));
    EXPECT_TRUE((packet.*c.encode)());
    EXPECT_EQ(packet.offset, size);
  }
}

}  // namespace
}  // namespace movra::test
