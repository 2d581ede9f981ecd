/*
 * Replaces the global operator new and delete of the whole test program to count allocations and
 * to refuse large ones, then measures depacketizers with them. The array and sized forms forward
 * to the plain ones, so they are counted and limited alike. Tests and operators share two
 * variables: a test zeroes the count just before the part it measures, and lifts the limit again
 * right after the part it restricts.
 */
#include <cstdlib>
#include <new>

#include "media/fixtures.h"

namespace {

size_t allocations = 0;
// Limits each single request, not their sum; SIZE_MAX refuses nothing.
size_t largestAllowed = SIZE_MAX;

}  // namespace

// Not inlined, or the compiler takes free() on the result of new for a mismatch.
[[gnu::noinline]] void* operator new(size_t size) {
  // Counts refused requests as well.
  ++allocations;
  void* block = size <= largestAllowed ? std::malloc(size) : nullptr;
  if (!block) throw std::bad_alloc();
  return block;
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
void* operator new[](size_t size) { return operator new(size); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete(block); }

namespace movra::test {
namespace {

// The second byte joins the marker bit and the payload type: 60 is type 96 without the marker, E0
// the same type with it.
const std::string kHeader = "8060 0001 00000000 00000000";
const std::string kMarkedHeader = "80E0 0001 00000000 00000000";

TEST(MediaAllocation, NoneOnceAStreamIsUnderWay) {
  const std::pair<CodecId, std::vector<std::string>> streams[] = {
      {CodecH264, {"6742C01FD9005005BB01", "68CB83CB20", "0605FF", "7C85 88", "7C45 99"}},
      // Parameter sets in fragments and aggregated, as some servers send every unit.
      {CodecH264,
       {"7C87 42C01FD9", "7C47 005005BB01", "7C88 CB83", "7C48 CB20", "7C85 88", "7C05 77",
        "7C45 99", "18 0005 68CB83CB20 0002 4188"}},
      // Sets repeated between slices and among a slice's fragments, and a key picture joined by
      // start codes under the header of its SPS.
      {CodecH264,
       {"09 10", "18 000A 6742C01FD9005005BB01 0005 68CB83CB20 0002 6588 0005 68CB83CB20 0002 6540",
        "5C81 9A", "7C87 42C0", "5C01 11", "7C47 1FD9005005BB01", "5C41 22",
        "7C87 42C01FD9005005BB01 00000001 68CB83CB20 000001 6588", "7C07 11 000001 6540",
        "7C47 22"}},
      {CodecJPEG, {"00000000 0132503C 11", "00000001 0132503C 22"}},
      {CodecMPEG4, {"000001B001 000001B509 00000100 0000012000C4 000001B261", "000001B6 10"}},
      {CodecG711A, {"D5D5"}},
  };
  for (const auto& [codec, payloads] : streams) {
    std::vector<std::vector<uint8_t>> datagrams;
    for (const std::string& payload : payloads) {
      // Compares addresses, not texts, so an earlier payload that equals the last one gets no
      // marker.
      const bool last = &payload == &payloads.back();
      datagrams.push_back(FromHex((last ? kMarkedHeader : kHeader) + payload));
    }
    const auto depacketizer = CreateDepacketizer(codec, 4096);
    RTPPacket packet;
    for (int frame = 0; frame < 3; ++frame) {
      // The first frame may allocate while buffers grow to their size; the two after it must
      // manage with what is there.
      if (frame == 1) allocations = 0;
      // Resetting in front of a frame, not behind it, leaves the last one intact for the check of
      // complete below.
      depacketizer->Reset();
      for (const auto& datagram : datagrams) {
        packet.Parse(datagram, true);
        depacketizer->AddPacket(packet);
      }
    }
    EXPECT_EQ(allocations, 0u) << codec;
    EXPECT_TRUE(depacketizer->complete) << codec;
  }
}

TEST(MediaAllocation, FewForAPacketOfManyUnitsThatOverflowsTheBuffer) {
  const auto datagram = FromHex(kHeader + "18" + Repeat("0001 09", 10'000));
  const auto h264 = CreateDepacketizer(CodecH264, 16);
  RTPPacket packet;
  packet.Parse(datagram, false);
  allocations = 0;
  h264->AddPacket(packet);
  // Growing from 16 bytes to 50,000 in so few steps rules out an allocation for each unit.
  EXPECT_LT(allocations, 20u);
  // Each of the 10,000 one-byte units gets a four-byte start code: 10,000 * 5 = 50,000.
  EXPECT_EQ(h264->frameLength, 50'000u);
}

TEST(MediaAllocation, FailureLosesOneFrameAndDoesNotPassItOffAsWhole) {
  const auto datagram = FromHex(kMarkedHeader + "41" + Repeat("AB", 2000));
  RTPPacket packet;
  packet.Parse(datagram, false);
  for (const CodecId codec : {CodecH264, CodecMPEG4, CodecG711A}) {
    const auto depacketizer = CreateDepacketizer(codec, 16);
    // Set only now, with the packet parsed and the depacketizer made, so that what fails is the
    // storing of the 2001-byte payload and of the 2013 bytes of user data.
    largestAllowed = 1000;
    const bool complete = depacketizer->AddPacket(packet);
    depacketizer->SetUserData(datagram);
    // Lifted before the expectations, which may allocate for their messages.
    largestAllowed = SIZE_MAX;
    EXPECT_FALSE(complete) << codec;
    EXPECT_TRUE(depacketizer->damaged) << codec;
    EXPECT_TRUE(depacketizer->UserData().empty()) << codec;

    // Audio has to recover without a Reset(), by its next packet alone.
    if (IsVideoCodec(codec)) depacketizer->Reset();
    EXPECT_TRUE(depacketizer->AddPacket(packet)) << codec;
  }
}

}  // namespace
}  // namespace movra::test
