/*
 * Checks the RTCP side of MediaChannel without sockets: RTP and sender reports are pushed in, and
 * receiver reports are built into a buffer and read back by word. Building a report has effects:
 * it starts a new interval for the loss fraction and restarts the two seconds until the next one
 * is due, so the order of pushes and reports matters.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <set>

#include "rtsp/media_channel.h"
#include "rtsp/wire.h"
#include "support/host_recorder.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Where the words of a receiver report with one block lie (RFC 3550 6.4.2).
enum Field { Reporter = 4, Source = 8, Loss = 12, Highest = 16, Jitter = 20, LSR = 24, DLSR = 28 };

class RTCPReports : public testing::Test {
 protected:
  RTCPReports() {
    host.Install();
    channel.SetupFromSDP(Description());
  }

  void Push(std::string packet) {
    channel.PushData(Mutable(packet), pt::now(), [this](FrameInfo&) { ++frames; });
  }
  void PushNumbers(int first, int last) {
    for (int number = first; number <= last; ++number) Push(AudioPacket(number));
  }

  // In a block of exactly its size, so that a sanitizer sees any read past the end.
  bool PushRTCP(const std::string& bytes) {
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return channel.PushRTCPData(exact, pt::now());
  }

  static std::string ReportOf(MediaChannel& channel) {
    // The filler makes bytes that were counted but never written show up in a comparison.
    std::string bytes(1024, '#');
    size_t length = 0;
    EXPECT_TRUE(channel.BuildRTCPData(Mutable(bytes), length));
    return bytes.substr(0, length);
  }
  std::string Report() { return ReportOf(channel); }

  TestClock clock;
  HostRecorder host;
  MediaChannel channel{"cam", 2, CodecG711A, 4096, true, true};
  int frames = 0;
};

TEST_F(RTCPReports, AreAReceiverReportFollowedByTheHostName) {
  PushNumbers(1000, 1099);
  const std::string report = Report();
  char name[100] = "";
  gethostname(name, sizeof name - 1);
  const std::string reporter = report.substr(Reporter, 4);
  std::string chunk = reporter + "\1" + BigEndian(1, strlen(name)) + name;
  // The name must end in at least one zero, so a chunk that already fills whole words gets four
  // more. A 10-letter name gives 4 + 1 + 1 + 10 = 16 bytes, padded to 20, and the length field
  // says 5.
  chunk.append(4 - chunk.size() % 4, '\0');
  // The reporter number and the jitter are copied from the report because this test cannot predict
  // them. The last eight bytes are zero as no sender report has come in.
  EXPECT_EQ(report, BigEndian(4, 0x81C90007) + reporter + BigEndian(4, kCameraSsrc) +
                        BigEndian(8, 1099) + report.substr(Jitter, 4) + BigEndian(8, 0) +
                        "\x81\xCA" + BigEndian(2, chunk.size() / 4) + chunk);
}

TEST_F(RTCPReports, CountLossPerIntervalAndInAllAcrossTheWrap) {
  PushNumbers(65'500, 65'529);
  PushNumbers(65'540, 65'599);
  std::string report = Report();
  // Of 100 expected packets 10 are missing: 10 x 256 / 100 is 25 in the top byte, with the total
  // of 10 below it.
  EXPECT_EQ(WordAt(report, Loss), 25u << 24 | 10);
  // The upper half counts wraps: 65,599 is one wrap plus sequence number 63.
  EXPECT_EQ(WordAt(report, Highest), 65'599u);

  // Late packets from before the wrap, and duplicates, all count as received.
  PushNumbers(65'530, 65'542);
  report = Report();
  // Ten late packets and three duplicates bring the total to 100 - 103 = -3, which is FFFFFD in 24
  // bits. The fraction stays 0 when an interval has no net loss.
  EXPECT_EQ(WordAt(report, Loss), 0x00FFFFFDu);
  EXPECT_EQ(WordAt(report, Highest), 65'599u);

  PushNumbers(65'605, 65'609);
  // This interval expected 65,600 to 65,609 and got half, so the fraction is 128. Overall 110 were
  // expected and 108 received.
  EXPECT_EQ(WordAt(Report(), Loss), 128u << 24 | 2);
}

TEST_F(RTCPReports, MeasureJitterInClockTicks) {
  // The loop ends by advancing the clock, so packet 50 would be on time right after it. Packets 20
  // ms apart are 160 ticks apart at 8000 a second.
  for (int number = 0; number < 50; ++number, clock.Advance(20ms)) Push(AudioPacket(number));
  EXPECT_EQ(WordAt(Report(), Jitter), 0u);

  // One packet 800 ticks late and the next right behind it: 800 / 16, then 50 + (160 - 50) / 16.
  clock.Advance(100ms);
  Push(AudioPacket(50));
  EXPECT_EQ(WordAt(Report(), Jitter), 50u);
  Push(AudioPacket(51));
  EXPECT_EQ(WordAt(Report(), Jitter), 56u);
}

TEST_F(RTCPReports, EchoTheLastSenderReportWithItsAge) {
  Push(AudioPacket(1));
  ASSERT_TRUE(
      PushRTCP(SenderReport(0, 0x12345678, 0x9ABCDEF0) + BigEndian(8, 0x81CB0001ull << 32)));
  clock.Advance(500ms);
  const std::string report = Report();
  // The echo is the middle 32 bits of the 64-bit time: 5678 from the first word and 9ABC from the
  // second. The age counts 1/65536 s, so 500 ms is 32768.
  EXPECT_EQ(WordAt(report, LSR), 0x56789ABCu);
  EXPECT_EQ(WordAt(report, DLSR), 32768u);
}

TEST_F(RTCPReports, AreDueEveryTwoSecondsOncePacketsFlow) {
  const auto due = [&] { return channel.IsReportDue(UnixTime()); };
  EXPECT_FALSE(due());
  Push(AudioPacket(1));
  EXPECT_TRUE(due());
  Report();
  clock.Advance(1s);
  EXPECT_FALSE(due());
  clock.Advance(1s);
  EXPECT_TRUE(due());
  Report();
  // With the clock set back an hour, a plain comparison of elapsed time would hold reports back
  // until it caught up.
  clock.Step(-1h);
  EXPECT_TRUE(due());
}

TEST_F(RTCPReports, ComeFromAnSsrcOfTheirOwnThatLeavesTheHostsGeneratorAlone) {
  srand(7);
  const int expected = rand();
  // Seeding again replays the same sequence, so a single rand() call made for the channels would
  // change the value checked at the end.
  srand(7);
  std::set<uint32_t> reporters;
  for (int i = 0; i < 8; ++i) {
    MediaChannel other("cam", 0, CodecG711A, 16, true, true);
    reporters.insert(WordAt(ReportOf(other), Reporter));
  }
  EXPECT_EQ(reporters.size(), 8u);
  EXPECT_EQ(rand(), expected);
}

TEST_F(RTCPReports, FromTheCameraAreRefusedIfUnknownOrCutShort) {
  const std::string report = SenderReport();
  // The first has a packet type that is not accepted, the second is a sender report whose length
  // leaves no room for its fields. The loop adds each truncation of a good report, down to zero
  // bytes.
  std::vector<std::string> bad = {BigEndian(8, 0x81CD0001ull << 32),
                                  BigEndian(8, 0x80C80001ull << 32)};
  for (size_t size = 0; size < report.size(); ++size) bad.push_back(report.substr(0, size));
  for (const std::string& bytes : bad) {
    host.Clear();
    EXPECT_FALSE(PushRTCP(bytes)) << bytes.size();
    EXPECT_THAT(host.Logs(LogError), ElementsAre("cam could not parse RTCP packet"));
  }
  // Bare headers with a length of zero are accepted for these four types, though they carry no
  // source number.
  for (const uint32_t bareHeader : {0x81C90000, 0x81CA0000, 0x81CB0000, 0x80CC0000}) {
    EXPECT_TRUE(PushRTCP(BigEndian(4, bareHeader))) << std::hex << bareHeader;
  }
  Push(AudioPacket(1));
  EXPECT_EQ(frames, 0) << "none of them gave a time";
}

TEST_F(RTCPReports, AreNotBuiltInTooSmallABuffer) {
  // The receiver report takes 32 bytes, so 31 fails at once. With 39 it fits, but the 7 bytes left
  // cannot hold even the header and source number of the host name packet.
  for (const size_t size : {31, 39}) {
    std::vector<uint8_t> buffer(size);
    size_t length = 0;
    EXPECT_FALSE(channel.BuildRTCPData(buffer, length));
  }
  EXPECT_THAT(host.Logs(LogError),
              ElementsAre("cam could not encode RR packet", "cam could not encode SDES packet"));
}

}  // namespace
}  // namespace movra::test
