/*
 * Checks the packets handed to the host byte for byte. Each test sends one packet, takes it from
 * the recorder with Sent and compares its raw record with an expected one, built by Header and
 * completed with the fields of that packet kind. Since the whole record is compared, a stray value
 * in an unused field fails the test as well.
 */
#include "host/packets.h"

#include <gtest/gtest.h>

#include "support/host_recorder.h"
#include "xml/element.h"

namespace movra::test {
namespace {

using Record = standin::Record<standin::kPacketSize>;

// What every packet has. All other bytes are zero.
Record Header(uint32_t length, const void* data, uint64_t address, uint64_t type, uint64_t format) {
  Record record;
  record.Set<uint32_t>(0, 224);
  record.Set<uint32_t>(4, 1);
  record.Set(8, length);
  record.Set(16, data);
  record.Set(24, address);
  record.Set(40, type);
  record.Set(48, format);
  return record;
}

class Packets : public testing::Test {
 protected:
  Packets() { host.Install(); }

  // Takes the single packet and empties the recorder, so one test can send several packets in
  // turn. With no packet, at(0) throws instead of reading past the end.
  standin::Packet Sent() {
    const auto packets = host.Packets();
    EXPECT_EQ(packets.size(), 1U);
    host.Clear();
    return packets.at(0);
  }

  HostRecorder host;
};

TEST_F(Packets, LogLineCountsItsZeroAndIsCutAt511Characters) {
  HostLog(LogWarning, "%s error %d", "cam", 7);
  const standin::Packet line = Sent();
  // "cam error 7" has 11 characters, and the zero makes 12.
  Record expected = Header(12, line.pointer, 0x310000, 64, 0x1000002);
  expected.Set<uint64_t>(64, 50);
  EXPECT_EQ(line.raw.bytes, expected.bytes);
  EXPECT_EQ(line.data, std::string("cam error 7") + '\0');

  // Of 600 characters 511 remain, which with the zero fill 512 bytes.
  HostLog(LogInfo, "%s", std::string(600, 'x').c_str());
  EXPECT_EQ(Sent().data, std::string(511, 'x') + '\0');
}

TEST_F(Packets, DocumentIsCompactAndHasNoZero) {
  XmlDocument document;
  AddChild(document.StartWithRoot("nDVR"), "a", {{"b", "<"}});
  SendXmlDocument(document, PacketDocument);
  const standin::Packet packet = Sent();
  EXPECT_EQ(packet.data, "<?xml ?><nDVR><a b=\"&lt;\" /></nDVR>");
  // The 35 bytes are the text alone: 8 for the XML header, 6 for the opening tag, 14 for the child
  // and 7 for the closing tag.
  EXPECT_EQ(packet.raw.bytes, Header(35, packet.pointer, 0x310000, 256, 0x1000010).bytes);
}

TEST_F(Packets, ReleaseCarriesOnlyTheHostsPointer) {
  const uint8_t buffer[1] = {};
  ReleaseHostBuffer(buffer);
  EXPECT_EQ(Sent().raw.bytes, Header(0, buffer, 0x310000, 512, 0).bytes);
}

TEST_F(Packets, OnlyVideoFramesCarryTypeFlagsAndUpTo128ExtraBytes) {
  const ByteSpan data = AsBytes("frame");
  const std::vector<uint8_t> extra(200, 0xEE);
  for (const HostPacketType kind : {PacketVideo, PacketAudio}) {
    SendFramePacket(kind, data, 0x310301, {5'000'000'000, 999}, 64, 2, 0xC0, extra);
    // The expected pointer is the caller's own, so the frame is passed on without a copy.
    Record expected = Header(5, data.data(), 0x310301, kind == PacketVideo ? 1 : 2, 0x1000040);
    expected.Set<uint32_t>(56, 168);
    expected.Set<uint32_t>(60, 1);
    // This value needs more than 32 bits, so a narrowed seconds field would show.
    expected.Set<int64_t>(72, 5'000'000'000);
    expected.Set<uint16_t>(80, 999);
    // Audio is sent with the same type, flags and extra bytes, but its record must keep zeros
    // there.
    if (kind == PacketVideo) {
      expected.Set<uint8_t>(82, 2);
      expected.Set<uint8_t>(83, 0xC0);
      // 200 bytes are offered and 128 kept, which fill the record from 96 to its end at 224.
      expected.Set<uint64_t>(88, 128);
      std::fill_n(&expected.bytes[96], 128, 0xEE);
    }
    EXPECT_EQ(Sent().raw.bytes, expected.bytes) << kind;
  }
}

}  // namespace
}  // namespace movra::test
