/*
 * Feeds hand-made RTP and RTCP packets to a media channel and checks which frames come out, with
 * what bytes, type and capture time, and which lines are logged. The tests push packets in a
 * chosen order, and the channel calls the fixture's sink, which keeps what each completed frame
 * held. The clock and the log recorder live through a whole test, while Start() replaces the
 * channel and empties the kept frames. Tests with several independent cases therefore call Start()
 * before each, and clear the recorder too where leftover lines would upset a check.
 */
#include <gmock/gmock.h>

#include "rtsp/media_channel.h"
#include "rtsp/wire.h"
#include "support/host_recorder.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr size_t kMaxFrameSize = 100'000;

// A camera's own parameter sets, other than those of kVideoLines.
const std::string kSps = "\x67\x42\0\x1F\x95\xA8\x14\x01\x6E\x40"s, kPps = "\x68\xCE\x3C\x81"s;
const std::string kStart = "\0\0\0\1"s;

// Builds a STAP-A payload: type 24 in the first byte, then each unit behind its length in two
// bytes, high byte first. kSps and kPps together give 1 + 2 + 10 + 2 + 4 = 19 bytes.
std::string Stap(const std::vector<std::string>& units) {
  std::string payload = "\x18";
  for (const std::string& unit : units) {
    payload += {static_cast<char>(unit.size() >> 8), static_cast<char>(unit.size())};
    payload += unit;
  }
  return payload;
}

// The unit in two FU-A fragments.
std::vector<std::string> InFragments(const std::string& unit) {
  // The indicator keeps the top three bits of the unit's first byte and takes type 28, while the
  // unit's own type moves to the second byte. For kSps, 0x67 becomes 0x7C and 7.
  const char indicator = static_cast<char>((unit[0] & 0xE0) | 28), type = unit[0] & 0x1F;
  const size_t half = unit.size() / 2;
  // The unit's first byte is left out, since those two bytes carry it. 0x80 flags the first
  // fragment and 0x40 the last: of kPps, byte 1 goes into one and bytes 2 and 3 into the other.
  return {std::string{indicator, static_cast<char>(0x80 | type)} + unit.substr(1, half - 1),
          std::string{indicator, static_cast<char>(0x40 | type)} + unit.substr(half)};
}

class RTPStream : public testing::Test {
 protected:
  RTPStream() {
    host.Install();
    Start();
  }

  void Start(CodecId codec = CodecH264, const std::string& lines = kVideoLines,
             bool useRTCP = false, size_t maxFrameSize = kMaxFrameSize) {
    // emplace() destroys the channel of an earlier call, and with it the waiting packets, the
    // numbering and the held parameter sets.
    channel.emplace("cam", 4, codec, maxFrameSize, useRTCP, true);
    channel->SetupFromSDP(Description(lines));
    frames.clear();
  }

  // The bytes are overwritten afterwards, as the next read would.
  bool Push(std::string packet) {
    const bool taken = channel->PushData(Mutable(packet), pt::now(), sink);
    // packet is this function's own copy, so the clip stays intact. A channel that kept a pointer
    // into it instead of the bytes would deliver '#' and fail the comparisons.
    std::ranges::fill(packet, '#');
    return taken;
  }

  void Push(const Clip& clip) {
    for (const std::string& packet : clip.packets) EXPECT_TRUE(Push(packet));
  }

  // order holds indices into the clip, not sequence numbers: one left out is a lost packet, one
  // given twice a repeat. PushData() must return true for late and repeated packets as well.
  void Push(const Clip& clip, const std::vector<int>& order) {
    for (const int index : order) EXPECT_TRUE(Push(clip.packets.at(index)));
  }

  void Report(std::string report) {
    EXPECT_TRUE(channel->PushRTCPData(Mutable(report), pt::now()));
  }

  std::vector<std::string> Data() const {
    std::vector<std::string> data;
    for (const Frame& frame : frames) data.push_back(frame.data);
    return data;
  }

  TestClock clock;
  HostRecorder host;
  std::optional<MediaChannel> channel;
  std::vector<Frame> frames;
  const FrameSink sink = [this](FrameInfo& frame) { frames.emplace_back(frame); };
};

// Each frame of the clip is three packets, the third with the marker: I0 is 0 to 2, P1 is 3 to 5,
// and P4 is 12 to 14. A P frame refers to the one before it, so a damaged frame also costs those
// behind it, up to the next key frame.
TEST_F(RTPStream, DeliversOnlyWholeDecodableFramesWhereverTheSequenceWraps) {
  const char* all = "I0 P1 P2 I3 P4";
  const struct {
    const char* name;
    std::vector<int> order;
    // A hole costs a frame once that frame's marker comes behind it. Where 5 comes before 4, P1 is
    // given up, P2 with it, and 4 is ignored. Where 3 comes before 2, nothing is lost, since I0's
    // marker has yet to come. With 8 lost, I3 survives because its own start is there; with 9 lost
    // too, it does not.
    const char* delivered;
  } cases[] = {
      {"in order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, all},
      {"first of all overtaken", {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, all},
      {"starts overtaken", {0, 1, 2, 4, 3, 5, 7, 6, 8, 10, 9, 11, 13, 12, 14}, all},
      {"markers overtaken", {0, 1, 3, 2, 4, 6, 7, 5, 9, 8, 10, 11, 12, 13, 14}, all},
      {"duplicates", {0, 0, 1, 0, 2, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14}, all},
      {"stale repeats", {0, 1, 2, 3, 1, 4, 2, 5, 0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14}, all},
      {"middle lost", {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "I0 I3 P4"},
      {"middle too late", {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "I0 I3 P4"},
      {"frame lost", {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "I0 I3 P4"},
      {"loss before a key frame", {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}, "I0 P1 I3 P4"},
      {"straggler in a key frame", {0, 1, 2, 3, 4, 5, 6, 8, 9, 7, 10, 11}, "I0 P1 I3"},
      {"marker lost", {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}, "I0 P1 I3 P4"},
      {"key frame's start lost", {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}, "I0 P1 P2"},
      {"marker and start lost", {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14}, "I0 P1"},
      {"start lost after a gap", {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14}, "I0 P1"},
      {"joined in a key frame", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "I3 P4"},
      {"joined between key frames", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "I3 P4"},
  };
  for (const auto& [name, order, delivered] : cases) {
    // The first sequence number is 65,536 - wrapAt, so number 0 falls on packet wrapAt: from 2,
    // the end of I0, to 15, just behind the last packet.
    for (int wrapAt = 2; wrapAt <= 15; ++wrapAt) {
      const Clip clip("IPPIP", -wrapAt);
      Start();
      Push(clip, order);
      EXPECT_EQ(clip.Names(frames), delivered) << name << ", 0 at packet " << wrapAt;
      EXPECT_EQ(channel->rtp.Packets().Bytes(), 0u) << name << ", 0 at packet " << wrapAt;
    }
  }
}

// Packets are numbered from 100 by default, so I0 ends at 102 and the missing packets 3 and 4 are
// the two holes. P2 arrives whole but refers to P1, and is dropped without a second line.
TEST_F(RTPStream, LogsTheGapThatCostsAFrame) {
  Push(Clip("IPP"), {0, 1, 2, 5, 6, 7, 8});
  EXPECT_THAT(host.Logs(LogDebug), ElementsAre("cam:4 dropping frame due to sequence gap; "
                                               "LastFetchedSequence = 102; HoleCount = 2"));
}

TEST_F(RTPStream, StaysInStepThroughManyWraps) {
  Start(CodecG711A, kAudioLines);
  size_t count = 0;
  const FrameSink counter = [&](FrameInfo&) { ++count; };
  // Steps of 100 leave 99 numbers out each time and pass 65,536 three times. As 65,536 is no
  // multiple of 100, each round meets other numbers, and still all 2000 packets must give a frame.
  for (int number = 0; number < 200'000; number += 100) {
    std::string packet = AudioPacket(number);
    channel->PushData(Mutable(packet), kNow, counter);
  }
  EXPECT_EQ(count, 2000u);
}

TEST_F(RTPStream, IgnoresAStraySequenceNumberButFollowsAConfirmedJump) {
  // The last jump goes forward across the wrap.
  const struct {
    // The forward distances are 4900, 39,900, 64,900 and, across the wrap, 136 + 5000 = 5136.
    // Modulo 65,536 the middle two are also 25,636 and 636 backwards, so jumps in both directions
    // must be followed.
    uint16_t near, far;
  } jumps[] = {{100, 5000}, {100, 40'000}, {100, 65'000}, {65'400, 5000}};
  for (const auto& [near, far] : jumps) {
    Start();
    const Clip before("IP", near);
    Push(before, {0, 1, 2, 3});
    Push(Rtp(far + 50, kFrameTicks, true, "\x41\x88stray"));
    Push(before, {4, 5});
    EXPECT_EQ(before.Names(frames), "I0 P1") << near << " to " << far;

    frames.clear();
    const Clip after("IPIP", far, 90'000);
    Push(after);
    // The jump costs the first two frames of the clip: they go by before the new numbering is
    // followed, and the stream resumes with the next key frame.
    EXPECT_EQ(after.Names(frames), "I2 P3") << near << " to " << far;
  }
}

TEST_F(RTPStream, DeliversEveryFrameThatOnePacketCompletes) {
  Clip clip("IPP");
  // The second byte of an RTP packet holds the marker in its top bit and the payload type below,
  // so writing the bare type clears the marker of I0 and P1. The marker of packet 8 must then
  // release all three frames.
  for (const int unmarked : {2, 5}) clip.packets[unmarked][1] = kVideoType;
  Push(clip, {0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_THAT(frames, IsEmpty());
  Push(clip, {8});
  EXPECT_EQ(clip.Names(frames), "I0 P1 P2");
}

TEST_F(RTPStream, ARepeatWithTheMarkerBitEndsNoFrame) {
  // The key frame's marker is overtaken by the next frame's start, and the repeat comes first.
  const struct {
    const char* name;
    int repeated;
  } cases[] = {{"repeat of an earlier packet", 1}, {"repeat of the newest packet", 3}};
  for (const auto& [name, repeated] : cases) {
    const Clip clip("IPP");
    Start();
    Push(clip, {0, 1, 3});
    std::string repeat = clip.packets[repeated];
    // If the marker on the repeat counted, packet 1 would end I0 without packet 2, or packet 3
    // would end P1 after its first packet.
    repeat[1] = static_cast<char>(repeat[1] | 0x80);
    EXPECT_TRUE(Push(repeat));
    Push(clip, {2, 4, 5, 6, 7, 8});
    EXPECT_EQ(clip.Names(frames), "I0 P1 P2") << name;
    EXPECT_EQ(channel->rtp.Packets().Bytes(), 0u) << name;
  }
}

// No decoder can use a key frame without parameter sets, nor the frames that refer to it, however
// its slices come. A refused slice with the marker still ends its frame, which must not stay open
// for the next picture, and the sets that come later serve the next key frame.
TEST_F(RTPStream, RefusesKeyFramesWithoutParameterSetsHoweverTheyComeAndTheirPFramesWithThem) {
  const std::string told =
      "cam:4 dropping key frames: no parameter sets have come in the SDP or the stream";
  // Behind the unit's header, 0x88 has its top bit set, which codes macroblock 0 and so begins a
  // picture, while 0x40 codes a later macroblock. In a fragment's second byte, 0xC5 has both the
  // start and the end flag, so that fragment is a whole slice.
  const struct {
    const char* name;
    std::vector<std::string> keyFrame;  // the payloads of one key picture
  } cases[] = {
      {"single units", {"\x65\x88I", "\x65\x40I"}},
      {"fragments, then a single unit", {"\x7C\xC5\x88I", "\x65\x40I"}},
      {"FU-A", {"\x7C\x85\x88I", "\x7C\x45I", "\x7C\xC5\x40I"}},
      {"FU-B", {"\x7D\x85\0\1\x88I"s, "\x7D\x45\0\2I"s}},
      {"STAP-A", {Stap({"\x06\x05sei", "\x65\x88I", "\x65\x40I"})}},
      {"STAP-A with a PPS only", {Stap({kPps, "\x65\x88I"}), "\x65\x40I"}},
  };
  for (const auto& [name, keyFrame] : cases) {
    SCOPED_TRACE(name);
    Start(CodecH264, kVideoLinesWithoutSets);
    host.Clear();
    uint16_t sequence = 0;
    const auto send = [&](uint32_t picture, const std::vector<std::string>& payloads) {
      for (size_t i = 0; i < payloads.size(); ++i) {
        Push(Rtp(++sequence, picture * kFrameTicks, i + 1 == payloads.size(), payloads[i]));
      }
    };
    uint32_t picture = 0;
    for (; picture < 9; ++picture)
      send(picture, picture % 3 == 0 ? keyFrame : std::vector{"\x41\x88P"s});
    EXPECT_THAT(Data(), IsEmpty());
    EXPECT_EQ(host.Logs(LogWarning), std::vector{told});

    // The sets come as pictures of their own, each with a marker, yet give no frame. The two
    // frames expected are the key frame, with the sets put before it, and the P frame.
    send(picture++, {kSps});
    send(picture++, {kPps});
    send(picture++, keyFrame);
    send(picture++, {"\x41\x88P"});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].data.starts_with(kStart + kSps + kStart + kPps + kStart));
    EXPECT_EQ(frames[0].info.frameType, FrameI);
    EXPECT_EQ(frames[1].data, kStart + "\x41\x88P");
  }
}

// Its P frames keep such a stream open, so the refusal itself must be told, once a connection, from
// the second key frame refused.
TEST_F(RTPStream, SaysOnceAConnectionThatItsKeyFramesLackParameterSets) {
  Start(CodecH264, kVideoLinesWithoutSets);
  const std::string told =
      "cam:4 dropping key frames: no parameter sets have come in the SDP or "
      "the stream";
  for (int connection = 1; connection <= 2; ++connection) {
    channel->rtp.Reset();
    for (uint16_t picture = 0; picture < 9; ++picture) {
      Push(Rtp(picture + 1, picture * kFrameTicks, true,
               picture % 3 == 0 ? "\x65\x88I" : "\x41\x88P"));
      // One refused key frame adds no line; the second, picture 3, does, and the third, picture 6,
      // must not add another. The recorder is not cleared, so the count grows by one with each
      // connection.
      if (picture == 0) {
        EXPECT_EQ(host.Logs(LogWarning).size(), connection - 1u) << "after one";
      }
    }
    EXPECT_THAT(Data(), IsEmpty());
    EXPECT_EQ(host.Logs(LogWarning), std::vector<std::string>(connection, told));
  }
}

// A healthy camera without sets in its SDP brings them with its key frames, however it packs them,
// and may be joined behind the sets of its first key frame or put them behind its slices: the
// refusal of that first key frame alone says nothing of the camera.
TEST_F(RTPStream, DoesNotSayThatParameterSetsLackWhileTheyComeInTheStream) {
  const std::string &sps = kSps, &pps = kPps;
  const auto stap = Stap;
  const std::string idr = "\x65\x88I", p = "\x41\x88P";
  using Picture =
      std::vector<std::string>;  // the payloads of one picture, the last with the marker
  const struct {
    const char* name;
    std::vector<Picture> pictures;
    // The key frames that must be delivered. The last two cases send two, of which the first is
    // refused for want of sets; sets that come behind its slices are held and serve the second.
    size_t keyFrames;
  } cases[] = {
      {"joined mid-interval, sets as single units", {{p}, {p}, {sps, pps, idr}, {p}}, 1},
      {"joined mid-interval, sets in a STAP-A", {{p}, {p}, {stap({sps, pps}), idr}, {p}}, 1},
      {"joined mid-interval, key frame in a STAP-A", {{p}, {stap({sps, pps, idr})}, {p}}, 1},
      {"joined behind the first key frame's sets", {{idr}, {p}, {sps, pps, idr}, {p}}, 1},
      {"sets behind the slices", {{idr, sps, pps}, {p}, {idr, sps, pps}, {p}}, 1},
  };
  for (const auto& [name, pictures, keyFrames] : cases) {
    SCOPED_TRACE(name);
    Start(CodecH264, kVideoLinesWithoutSets);
    host.Clear();
    uint16_t sequence = 0;
    for (uint32_t picture = 0; picture < pictures.size(); ++picture) {
      const Picture& units = pictures[picture];
      for (size_t unit = 0; unit < units.size(); ++unit) {
        Push(Rtp(++sequence, picture * kFrameTicks, unit + 1 == units.size(), units[unit]));
      }
    }
    EXPECT_EQ(std::ranges::count(frames, FrameI, [](const Frame& f) { return f.info.frameType; }),
              keyFrames);
    EXPECT_THAT(host.Logs(LogWarning), IsEmpty());
  }
}

// Some cameras put an SEI or a parameter set behind the slices of a picture, with its timestamp and
// its marker bit. Sets with a timestamp of their own, ahead of a key frame, still join it.
TEST_F(RTPStream, HandsOnEachPictureAloneWhateverUnitComesBehindItsSlices) {
  const std::string sps = "\x67\x42\0\x1E\x95\xA8\x28\x0F\x64"s, pps = "\x68\xCE\x3C\x80"s;
  Push(Rtp(1, 0, true, sps));
  Push(Rtp(2, 0, true, pps));
  Push(Rtp(3, kFrameTicks, true, "\x65\x88I1"));
  Push(Rtp(4, 2 * kFrameTicks, false, "\x41\x88P2"));
  Push(Rtp(5, 2 * kFrameTicks, true, "\x06\x05sei2"));
  Push(Rtp(6, 3 * kFrameTicks, false, "\x41\x88P3"));
  Push(Rtp(7, 3 * kFrameTicks, true, pps));
  Push(Rtp(8, 4 * kFrameTicks, false, "\x41\x88P4"));
  Push(Rtp(9, 4 * kFrameTicks, true, "\x18\0\6\x06\x05sei4"s));
  // P5 has no marker. The new timestamp of packet 11 ends it, and the two pictures must not be
  // merged.
  Push(Rtp(10, 5 * kFrameTicks, false, "\x41\x88P5"));
  Push(Rtp(11, 6 * kFrameTicks, true, "\x41\x88P6"));
  const std::string start = "\0\0\0\1"s;
  ASSERT_THAT(Data(),
              ElementsAre(start + sps + start + pps + start + "\x65\x88I1",
                          start + "\x41\x88P2" + start + "\x06\x05sei2", start + "\x41\x88P3",
                          start + "\x41\x88P4" + start + "\x06\x05sei4", start + "\x41\x88P5",
                          start + "\x41\x88P6"));
  EXPECT_EQ(frames[1].userData, "\x06\x05sei2");
  for (const Frame& frame : frames) EXPECT_NE(frame.info.frameType, FrameUnknown);
}

// Some cameras send new parameter sets behind a picture, with its timestamp, and in fragments
// where they are large. They are held for the key frames to come and end no frame of their own.
TEST_F(RTPStream, HoldsParameterSetsThatComeInFragmentsBehindAPicture) {
  for (const bool markEachSet : {false, true}) {
    SCOPED_TRACE(markEachSet);
    Start();
    uint16_t sequence = 0;
    Push(Rtp(++sequence, 0, true, "\x65\x88I0"));
    for (const std::string& unit : {kSps, kPps}) {
      const auto fragments = InFragments(unit);
      Push(Rtp(++sequence, 0, false, fragments[0]));
      Push(Rtp(++sequence, 0, markEachSet || unit == kPps, fragments[1]));
    }
    Push(Rtp(++sequence, kFrameTicks, true, "\x41\x88P1"));
    Push(Rtp(++sequence, 2 * kFrameTicks, true, "\x65\x88I2"));
    Push(Rtp(++sequence, 3 * kFrameTicks, true, "\x41\x88P3"));
    const std::string sets = kStart + kSps + kStart + kPps;
    // I0 has the sets from the SDP. The new ones first go out with P1, the next picture after
    // them, and again with I2, but not with P3. Four frames in all show that the sets made none.
    EXPECT_THAT(Data(), ElementsAre(kHeldSets + kStart + "\x65\x88I0", sets + kStart + "\x41\x88P1",
                                    sets + kStart + "\x65\x88I2", kStart + "\x41\x88P3"));
  }
}

// A camera that marks every slice and aggregates some of a key picture's slices. Where a packet of
// that picture is lost, the slices behind the loss and the frames that refer to them are not whole.
TEST_F(RTPStream, AfterALossInAKeyPictureWaitsForTheNextOneThatBegins) {
  // Eleven packets, each marked, so each that can be used comes out as a frame of its own. Among
  // the slices, 0x88 begins a picture, while 0x40, 0x20 and 0x10 continue one.
  const std::vector<std::vector<std::string>> pictures = {
      {Stap({kSps, kPps, "\x65\x88I0"}), "\x65\x40I1", "\x65\x20I2", Stap({"\x65\x10I3"})},
      {"\x41\x88P0", Stap({"\x41\x40P1"})},
      {Stap({"\x06\x05sei", "\x65\x88I0"}), "\x65\x40I1", Stap({"\x65\x20I2", "\x65\x10I3"})},
      {"\x41\x88P0", "\x41\x40P1"},
  };
  const std::string sets = kStart + kSps + kStart + kPps;
  const std::vector<std::string> before = {sets + kStart + "\x65\x88I0", kStart + "\x65\x40I1"};
  const std::vector<std::string> after = {
      sets + kStart + "\x06\x05sei" + kStart + "\x65\x88I0", kStart + "\x65\x40I1",
      kStart + "\x65\x20I2" + kStart + "\x65\x10I3", kStart + "\x41\x88P0", kStart + "\x41\x40P1"};
  for (const int lost : {1, 2}) {
    SCOPED_TRACE(lost);
    Start();
    uint16_t sequence = 0;
    for (uint32_t picture = 0; picture < pictures.size(); ++picture) {
      for (const std::string& payload : pictures[picture]) {
        if (sequence++ != lost) Push(Rtp(sequence, picture * kFrameTicks, true, payload));
      }
    }
    // Losing packet 1 leaves one frame before the gap, losing packet 2 leaves two. Behind the gap
    // nothing comes until packet 6, which begins the second key picture. The lost packet still
    // uses up its number.
    std::vector<std::string> expected(before.begin(), before.begin() + lost);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(Data(), expected);
  }
}

// Here the key picture's first slice was withheld for want of a sender report. Its other slices
// are typed I, but a stream cannot begin with them.
TEST_F(RTPStream, BeginsOnlyWithAKeyFrameThatBeginsItsPicture) {
  // Reports are required here, so packet 1 comes too early. After the report, packet 2 belongs to
  // a key picture but does not begin it, and is dropped together with the P frame that refers to
  // it.
  Start(CodecH264, kVideoLines, true);
  Push(Rtp(1, 0, true, "\x65\x88I0"));
  Report(SenderReport());
  Push(Rtp(2, 0, true, "\x65\x40I1"));
  Push(Rtp(3, kFrameTicks, true, "\x41\x88P"));
  Push(Rtp(4, 2 * kFrameTicks, true, "\x65\x88I0"));
  Push(Rtp(5, 2 * kFrameTicks, true, "\x65\x40I1"));
  EXPECT_THAT(Data(), ElementsAre(kHeldSets + kStart + "\x65\x88I0", kStart + "\x65\x40I1"));
}

TEST_F(RTPStream, DropsAKeyFrameOfAnyCodecThatIsJoinedAfterItsFirstPacket) {
  const struct {
    CodecId codec;
    const char* encoding;
    // second continues the picture that first begins: for JPEG its offset of 3 is the length of
    // "one", and for H.264 its slice data begins with a zero bit.
    std::string first, second;
  } cases[] = {
      {CodecJPEG, "JPEG", "\0\0\0\0\1\x32\x50\x3Cone"s, "\0\0\0\3\1\x32\x50\x3Ctwo"s},
      {CodecMPEG4, "MP4V-ES", "\0\0\1\xB3one"s, "two\0\0\1\xB6\x10"s},
      {CodecH264, "H264", "\x7C\xC5\x88one", "\x7C\xC5\x08two"},  // two slices
  };
  for (const auto& [codec, encoding, first, second] : cases) {
    Start(codec, codec == CodecH264
                     ? kVideoLines
                     : "m=video 0 RTP/AVP 96\r\na=rtpmap:96 "s + encoding + "/90000");
    Push(Rtp(1, 0, true, second));
    EXPECT_THAT(frames, IsEmpty()) << encoding;
    Push(Rtp(2, kFrameTicks, false, first));
    Push(Rtp(3, kFrameTicks, true, second));
    EXPECT_EQ(frames.size(), 1u) << encoding;
  }
}

TEST_F(RTPStream, DescribesEachFrameAndGivesItTheMetadataThatCameWithIt) {
  Start(CodecH264, kVideoLines +
                       "a=fmtp:96 sprop-parameter-sets=Z0IAHpWoKA9k,aM48gA==\r\n"
                       "m=application 0 RTP/AVP 98\r\na=rtpmap:98 octet-stream/90000\r\n");
  // Payload type 98 is announced as an application stream, 99 not at all. The first is kept as
  // user data for the next frame, though its timestamp differs. The second must leave no trace in
  // the key frame, although it shares its timestamp.
  Push(Rtp(1, 7, true, "motion", 98));
  Push(Rtp(2, 9, false, "\x41\x88unknown payload type", 99));
  clock.Advance(40ms);
  Push(Rtp(3, 9, true, "\x65\x88key"));
  Push(Rtp(4, 11, true, "\x41\x88next"));

  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(
      frames[0].data,
      "\0\0\0\1\x67\x42\0\x1E\x95\xA8\x28\x0F\x64\0\0\0\1\x68\xCE\x3C\x80\0\0\0\1\x65\x88key"s);
  EXPECT_EQ(frames[0].userData, "motion");
  const FrameInfo& key = frames[0].info;
  EXPECT_EQ(std::tuple(key.codec, key.frameType, key.width, key.height, key.rtpTimestamp),
            std::tuple(CodecH264, FrameI, 640u, 480u, 9u));
  EXPECT_EQ(key.captureTime, kNow + 40);
  EXPECT_EQ(frames[1].data, "\0\0\0\1\x41\x88next"s);
  EXPECT_EQ(frames[1].userData, "");
  EXPECT_EQ(frames[1].info.frameType, FrameP);
}

TEST_F(RTPStream, PassesAudioOnAcrossGapsButNeverOutOfOrder) {
  Start(CodecG711A, kAudioLines, true);
  Push(AudioPacket(65533, "before the report"));
  // The report names the timestamp of packet 65534, at 160 ticks a packet, so that packet gets
  // exactly the camera's time.
  Report(SenderReport(65534 * 160));
  // The repeat of 65534 is dropped, 0 passes although 65535 is missing, and 65535 is then too
  // late. Nothing waits for the gap to close.
  for (const int number : {65534, 65534, 0, 65535, 1}) {
    Push(AudioPacket(number, std::to_string(number)));
  }
  Push(AudioPacket(2, ""));
  ASSERT_THAT(Data(), ElementsAre("65534", "0", "1"));
  EXPECT_EQ(frames[0].info.frameType, FrameAudio);
  EXPECT_EQ(frames[0].info.codec, CodecG711A);
  EXPECT_EQ(frames[0].info.captureTime, kCameraTime);
}

TEST_F(RTPStream, WithholdsFramesUntilASenderReportAndThenAKeyFrame) {
  Start(CodecH264, kVideoLines, true);
  const Clip clip("IPIP");
  Push(clip, {0, 1, 2});
  // I0 comes before the report and is withheld, so P1 is of no use either. The fraction 0x80000000
  // is half a second and the timestamp is that of P3, so P3 gets 500 ms and I2, one frame earlier,
  // 467.
  Report(SenderReport(3 * kFrameTicks, kCameraNtpSeconds, 0x80000000));
  Push(clip, {3, 4, 5, 6, 7, 8, 9, 10, 11});
  ASSERT_EQ(clip.Names(frames), "I2 P3");
  EXPECT_EQ(frames[0].info.captureTime, kCameraTime + 500 - 33);
  EXPECT_EQ(frames[1].info.captureTime, kCameraTime + 500);
}

TEST_F(RTPStream, TimesDoNotDriftBetweenReportsEvenAcrossATimestampWrap) {
  Start(CodecH264, kVideoLines, true);
  const uint32_t start = -100 * kFrameTicks;
  Report(SenderReport(start));
  Push(Clip(std::string(301, 'I'), 100, start));
  ASSERT_EQ(frames.size(), 301u);
  // The timestamp wraps to 0 at frame 100. Each time is reckoned from the report and not from the
  // frame before: frame 300 is at 10,000 ms, where adding 33 ms a frame would give 9900.
  for (int i = 0; i <= 300; ++i) ASSERT_EQ(frames[i].info.captureTime - kCameraTime, i * 100 / 3);

  Report(SenderReport(500 * kFrameTicks, kCameraNtpSeconds + 60));
  // The 301 frames took 903 numbers from 100 on, so 1003 follows without a gap. Three frames
  // behind the second report are 100 ms.
  Push(Clip("I", 1003, 503 * kFrameTicks));
  EXPECT_EQ(frames.back().info.captureTime - kCameraTime, 60'100);
}

TEST_F(RTPStream, FramesCarryTheirArrivalTimeWithoutAPositiveClockRate) {
  for (const char* rate : {"", "/0", "/-90000"}) {
    Start(CodecH264,
          "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264"s + rate +
              "\r\na=fmtp:96 sprop-parameter-sets=Z0IAHpWoKA9k,aM48gA==",
          true);
    Report(SenderReport());
    // Without a positive rate no time can be reckoned from the report, yet the frame must not be
    // withheld. The 70 ms tell its arrival apart from that of the report.
    clock.Advance(70ms);
    Push(Clip("I", 100, 90'000));
    ASSERT_EQ(frames.size(), 1u) << rate;
    EXPECT_EQ(frames[0].info.captureTime, pt::now()) << rate;
  }
}

TEST_F(RTPStream, DropsAFramePastTheMaximumSizeAndWaitsForAKeyFrame) {
  Start(CodecH264, kVideoLines, false, 1000);
  Push(Clip("I", 100));
  // Three packets of 400 bytes make 1200, over the limit of 1000. The P frame that follows is
  // small and whole but refers to this one, so delivery resumes with I1.
  Push(Clip("P", 103, kFrameTicks, 400));
  EXPECT_EQ(frames.size(), 1u);

  frames.clear();
  const Clip after("PIP", 106, 2 * kFrameTicks);
  Push(after);
  EXPECT_EQ(after.Names(frames), "I1 P2");
}

TEST_F(RTPStream, UnitsThatNeverCompleteAFrameDoNotPileUp) {
  Start(CodecH264, kVideoLines, false, 1000);
  // Each packet is a marked SEI of 401 bytes without a slice. Together they are 39,699 bytes, so
  // if they were kept for the next frame, it would exceed the limit of 1000 and be dropped.
  for (int number = 0; number < 99; ++number) {
    Push(Rtp(number, number, true, "\x06" + std::string(400, 's')));
  }
  const Clip clip("I", 99, kFrameTicks);
  Push(clip);
  EXPECT_EQ(clip.Names(frames), "I0");
}

TEST_F(RTPStream, BoundsThePacketsThatWaitForAMarker) {
  // 100 large packets are about 6,000,000 bytes, over the 4,194,303 checked below. The 20,000 tiny
  // ones have just 40,000 bytes of payload, yet the list must report itself full, so payload size
  // alone cannot be its measure.
  const struct { int tiny, large; } floods[] = {{0, 100}, {20'000, 0}, {1000, 200}};
  for (const auto& [tiny, large] : floods) {
    Start();
    host.Clear();
    // The key frame takes the numbers 65533 to 65535, so packet 0 of the flood follows it without
    // a gap.
    Push(Clip("I", -3));
    int number = 0;
    for (; number < tiny + large; ++number) {
      Push(Rtp(number, number + 1, false,
               "\x41\x88" + std::string(number < tiny ? 0 : 60'000, 'p')));
      ASSERT_LE(channel->rtp.Packets().Bytes(), 0x3FFFFFu) << tiny << " tiny packets first";
    }
    EXPECT_THAT(host.Logs(LogDebug),
                testing::Contains("cam Throwing away a frame because packet list filled up"));

    // What was left of the flood follows a loss, and so is of no use to a decoder.
    frames.clear();
    const Clip after("PIP", number, 90'000);
    Push(after);
    EXPECT_EQ(after.Names(frames), "I1 P2") << tiny << " tiny packets first";
  }
}

TEST_F(RTPStream, ResetForgetsWaitingPacketsTheNumberingAndTheKeyFrame) {
  Push(Clip("IP", 150), {0, 1, 2, 3, 4});
  channel->rtp.Reset();
  EXPECT_EQ(channel->rtp.Packets().Bytes(), 0u);

  frames.clear();
  // These numbers lie behind the 154 reached before the reset and must not be taken for late ones.
  // The first P frame is whole, but with the key frame forgotten nothing may come before I1.
  const Clip clip("PIP", 100);
  Push(clip);
  EXPECT_EQ(clip.Names(frames), "I1 P2");
}

TEST_F(RTPStream, RefusesWhatIsNotRtpAndSurvivesACodecItCannotRebuild) {
  EXPECT_FALSE(Push(Rtp(1, 0, true, "").substr(0, 11)));
  // The top two bits are the version: 0x40 says 1, where RTP has 2.
  EXPECT_FALSE(Push("\x40" + Rtp(1, 0, true, "version 1").substr(1)));
  EXPECT_THAT(host.Logs(LogWarning), testing::Each("cam Could not parse RTP packet."));
  // Each() also matches an empty list, so the number of lines is checked as well.
  EXPECT_EQ(host.Logs(LogWarning).size(), 2u);

  Start(CodecH263, "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H263/90000");
  Push(Clip("IP"));
  EXPECT_THAT(frames, IsEmpty());
  EXPECT_EQ(channel->rtp.Packets().Bytes(), 0u);
}

}  // namespace
}  // namespace movra::test
