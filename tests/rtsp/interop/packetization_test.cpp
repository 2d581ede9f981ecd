#include <gmock/gmock.h>

#include <functional>
#include <optional>

#include "rtsp/interop/decoding.h"
#include "rtsp/media_channel.h"
#include "support/host_recorder.h"
#include "text/base64.h"

// An x264 clip packetized in each of the ways that cameras use (RFC 6184), through the RTP socket
// and its depacketizer, and judged by ffmpeg against the clip itself.
namespace movra::test {
namespace {

using Unit = std::string_view;

// ITU-T H.264 Table 7-1.
constexpr uint8_t kIdrSlice = 5;
constexpr uint8_t kSps = 7;
constexpr uint8_t kPps = 8;
constexpr uint8_t kDelimiter = 9;
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;

bool IsSlice(Unit unit) { return NalType(unit) >= 1 && NalType(unit) <= kIdrSlice; }
bool IsParameterSet(Unit unit) { return NalType(unit) == kSps || NalType(unit) == kPps; }

// first_mb_in_slice is 0, whose Exp-Golomb code is a single set bit (ITU-T H.264 7.3.3).
bool BeginsPicture(Unit unit) {
  return IsSlice(unit) && unit.size() > 1 && (static_cast<uint8_t>(unit[1]) & 0x80) != 0;
}

// The units of one picture, split where ITU-T H.264 7.4.1.2.3 begins the next.
struct AccessUnit {
  std::vector<Unit> units;

  bool IsKey() const {
    return std::ranges::any_of(units, [](Unit unit) { return NalType(unit) == kIdrSlice; });
  }
};

std::vector<AccessUnit> AccessUnits(std::string_view stream) {
  std::vector<AccessUnit> pictures;
  bool sliceSeen = false;
  for (const Unit unit : NalUnits(stream)) {
    const bool opens = NalType(unit) == kDelimiter || NalType(unit) == kSps ||
                       NalType(unit) == kPps || NalType(unit) == 6 || BeginsPicture(unit);
    if (pictures.empty() || (sliceSeen && opens)) {
      pictures.emplace_back();
      sliceSeen = false;
    }
    pictures.back().units.push_back(unit);
    sliceSeen |= IsSlice(unit);
  }
  return pictures;
}

struct Payload {
  std::string bytes;
  bool marker = false;
};

std::string StapA(const std::vector<Unit>& units) {
  std::string stap(1, static_cast<char>(kStapA | (units.front()[0] & 0x60)));
  for (const Unit unit : units) stap.append(BigEndian(2, unit.size())).append(unit);
  return stap;
}

// RFC 6184 5.8: units of more than a fragment's worth go in fragments of it.
void AddUnit(std::vector<Payload>& payloads, Unit unit, size_t fragment = SIZE_MAX) {
  if (unit.size() <= fragment) {
    payloads.push_back({std::string(unit)});
    return;
  }
  const char indicator = static_cast<char>((unit[0] & 0xE0) | kFuA);
  for (size_t at = 1; at < unit.size(); at += fragment) {
    const bool last = at + fragment >= unit.size();
    const char header = static_cast<char>((at == 1 ? 0x80 : 0) | (last ? 0x40 : 0) | NalType(unit));
    payloads.push_back({std::string{indicator, header}.append(unit.substr(at, fragment))});
  }
}

void AddUnits(std::vector<Payload>& payloads, const std::vector<Unit>& units) {
  for (const Unit unit : units) AddUnit(payloads, unit);
}

// The payloads of one picture, of which the last carries the marker bit unless said otherwise.
using Packetizer = std::function<std::vector<Payload>(const AccessUnit&)>;

std::vector<Payload> SingleUnits(const AccessUnit& picture) {
  std::vector<Payload> payloads;
  AddUnits(payloads, picture.units);
  return payloads;
}

std::vector<Payload> Fragments(const AccessUnit& picture) {
  constexpr size_t kFragment = 300;
  std::vector<Payload> payloads;
  for (const Unit unit : picture.units) AddUnit(payloads, unit, kFragment);
  return payloads;
}

std::vector<Payload> SetsAggregated(const AccessUnit& picture) {
  std::vector<Payload> payloads;
  std::vector<Unit> sets;
  for (const Unit unit : picture.units) {
    if (NalType(unit) == kSps || NalType(unit) == kPps) {
      sets.push_back(unit);
      continue;
    }
    if (!sets.empty()) payloads.push_back({StapA(sets)});
    sets.clear();
    AddUnit(payloads, unit);
  }
  return payloads;
}

std::vector<Payload> KeyFrameAggregated(const AccessUnit& picture) {
  if (!picture.IsKey()) return SingleUnits(picture);
  return {{StapA(picture.units)}};
}

// The slices of a P picture in one packet, behind the units in front of them.
std::vector<Payload> PSlicesAggregated(const AccessUnit& picture) {
  if (picture.IsKey()) return SingleUnits(picture);
  std::vector<Payload> payloads;
  std::vector<Unit> slices;
  for (const Unit unit : picture.units) {
    if (IsSlice(unit)) {
      slices.push_back(unit);
    } else {
      AddUnit(payloads, unit);
    }
  }
  payloads.push_back({StapA(slices)});
  return payloads;
}

// As some servers send every unit, so that even small parameter sets come in fragments.
std::vector<Payload> SetsFragmented(const AccessUnit& picture) {
  constexpr size_t kSetFragment = 8;
  std::vector<Payload> payloads;
  for (const Unit unit : picture.units)
    AddUnit(payloads, unit, IsParameterSet(unit) ? kSetFragment : SIZE_MAX);
  return payloads;
}

std::vector<Payload> AllFragmented(const AccessUnit& picture) {
  std::vector<Payload> payloads;
  for (const Unit unit : picture.units) AddUnit(payloads, unit, IsParameterSet(unit) ? 8 : 300);
  return payloads;
}

// As a camera that sends the parameter sets of a picture behind the picture before it, with that
// one's timestamp, and in fragments, each in two. The marker is on the last slice, in front of
// them.
std::vector<Payload> SetsFragmentedBehindThePictureBefore(const AccessUnit& picture) {
  std::vector<Payload> payloads;
  for (const Unit unit : picture.units) {
    AddUnit(payloads, unit, IsParameterSet(unit) ? unit.size() / 2 : SIZE_MAX);
  }
  std::ranges::find_if(payloads.rbegin(), payloads.rend(), [](const Payload& payload) {
    return IsSlice(payload.bytes);
  })->marker = true;
  return payloads;
}

// Each picture's parameter sets, but the first's, moved behind the picture before it.
std::vector<AccessUnit> WithSetsBehindThePictureBefore(std::vector<AccessUnit> pictures) {
  for (size_t picture = 1; picture < pictures.size(); ++picture) {
    std::vector<Unit>& units = pictures[picture].units;
    std::ranges::copy_if(units, std::back_inserter(pictures[picture - 1].units), IsParameterSet);
    std::erase_if(units, IsParameterSet);
  }
  return pictures;
}

// As some RTSP servers do.
std::vector<Payload> MarkerOnEverySlice(const AccessUnit& picture) {
  std::vector<Payload> payloads = SingleUnits(picture);
  for (Payload& payload : payloads) payload.marker = IsSlice(payload.bytes);
  return payloads;
}

// Each slice of a key picture but the first behind the picture's parameter sets once more, as
// GStreamer's rtph264pay with config-interval=-1 sends them.
AccessUnit WithSetsBetweenSlices(const AccessUnit& picture) {
  if (!picture.IsKey()) return picture;
  AccessUnit repeated;
  bool sliceSeen = false;
  for (const Unit unit : picture.units) {
    if (IsSlice(unit) && sliceSeen) {
      std::ranges::copy_if(picture.units, std::back_inserter(repeated.units), IsParameterSet);
    }
    sliceSeen |= IsSlice(unit);
    repeated.units.push_back(unit);
  }
  return repeated;
}

Packetizer SetsBetweenSlices(Packetizer packetize) {
  return
      [packetize](const AccessUnit& picture) { return packetize(WithSetsBetweenSlices(picture)); };
}

// Each slice in one packet with the units in front of it.
std::vector<Payload> SlicesAggregated(const AccessUnit& picture) {
  std::vector<Payload> payloads;
  std::vector<Unit> units;
  for (const Unit unit : picture.units) {
    units.push_back(unit);
    if (IsSlice(unit)) {
      payloads.push_back({StapA(units)});
      units.clear();
    }
  }
  if (!units.empty()) payloads.push_back({StapA(units)});
  return payloads;
}

// As a camera that ends a frame with every slice, which then takes the sets in front of it along.
std::vector<Payload> SlicesAggregatedEachAFrame(const AccessUnit& picture) {
  std::vector<Payload> payloads = SlicesAggregated(picture);
  for (Payload& payload : payloads) payload.marker = true;
  return payloads;
}

std::vector<Payload> PictureAggregated(const AccessUnit& picture) {
  return {{StapA(picture.units)}};
}

// A camera's sets for a picture in fragments among the fragments of the slices of the picture
// before it, which RFC 6184 5.8 forbids. The marker is on the last slice, behind them.
std::vector<Payload> SetsFragmentedAmongTheSlicesBefore(const AccessUnit& picture) {
  constexpr size_t kSliceFragment = 40;
  std::vector<Payload> payloads;
  const auto firstSlice = std::ranges::find_if(picture.units, IsSlice);
  AddUnits(payloads, {picture.units.begin(), firstSlice});
  std::vector<Payload> slices;
  std::vector<Payload> sets;
  for (auto unit = firstSlice; unit != picture.units.end(); ++unit) {
    if (!IsParameterSet(*unit)) {
      AddUnit(slices, *unit, kSliceFragment);
      continue;
    }
    // Of 2, 3 and 4 bytes in turn.
    const Unit set = *unit;
    const char indicator = static_cast<char>((set[0] & 0xE0) | kFuA);
    for (size_t at = 1, size = 2; at < set.size(); at += size, size = size == 4 ? 2 : size + 1) {
      const char header = static_cast<char>((at == 1 ? 0x80 : 0) |
                                            (at + size >= set.size() ? 0x40 : 0) | NalType(set));
      sets.push_back({std::string{indicator, header}.append(set.substr(at, size))});
    }
  }
  auto set = sets.begin();
  for (auto slice = slices.begin(); slice + 1 < slices.end(); ++slice) {
    payloads.push_back(*slice);
    if (set != sets.end()) payloads.push_back(*set++);
  }
  payloads.insert(payloads.end(), set, sets.end());
  payloads.push_back(slices.back());
  payloads.back().marker = true;
  return payloads;
}

// As some RTSP servers do, and access unit delimiters in packets of their own.
std::vector<Payload> MarkerOnEveryPacket(const AccessUnit& picture) {
  std::vector<Payload> payloads = SingleUnits(picture);
  for (Payload& payload : payloads) payload.marker = true;
  return payloads;
}

// A key picture's units from its SPS on joined by start codes into one unit under the SPS's
// header, as some cameras send them.
Packetizer KeyPictureJoined(std::string_view startCode, size_t fragment) {
  return [startCode, fragment](const AccessUnit& picture) {
    const auto sps = std::ranges::find(picture.units, kSps, NalType);
    if (sps == picture.units.end()) return SingleUnits(picture);
    std::vector<Payload> payloads;
    AddUnits(payloads, {picture.units.begin(), sps});
    std::string joined(*sps);
    for (auto unit = sps + 1; unit != picture.units.end(); ++unit) {
      joined.append(startCode).append(*unit);
    }
    AddUnit(payloads, joined, fragment);
    return payloads;
  };
}

// Every unit in fragments, also those that fit into one, with an empty fragment behind each
// first one and the reserved bit set in the header (RFC 6184 5.8).
std::vector<Payload> OddFragments(const AccessUnit& picture) {
  constexpr size_t kFragment = 300;
  constexpr char kReserved = 0x20;
  std::vector<Payload> payloads;
  for (const Unit unit : picture.units) {
    const char indicator = static_cast<char>((unit[0] & 0xE0) | kFuA);
    for (size_t at = 1; at < unit.size(); at += kFragment) {
      const bool last = at + kFragment >= unit.size();
      const char type = static_cast<char>(kReserved | NalType(unit));
      const char header = static_cast<char>((at == 1 ? 0x80 : 0) | (last ? 0x40 : 0) | type);
      payloads.push_back({std::string{indicator, header}.append(unit.substr(at, kFragment))});
      if (at == 1 && !last) payloads.push_back({std::string{indicator, type}});
    }
  }
  return payloads;
}

struct Packetization {
  const char* name;
  Packetizer packetize;
  bool picturePerFrame = true;  // else each frame is a slice, and only the stream is a picture
  bool setsBehindThePictureBefore = false;
};

const Packetization kPacketizations[] = {
    {"SingleUnits", SingleUnits},
    {"Fragments", Fragments},
    {"SetsAggregated", SetsAggregated},
    {"KeyFrameAggregated", KeyFrameAggregated},
    {"PSlicesAggregated", PSlicesAggregated},
    {"MarkerOnEverySlice", MarkerOnEverySlice, false},
    {"SetsFragmented", SetsFragmented},
    {"AllFragmented", AllFragmented},
    {"SetsFragmentedBehindThePictureBefore", SetsFragmentedBehindThePictureBefore, true, true},
    {"SetsBetweenSlices", SetsBetweenSlices(SingleUnits)},
    {"SetsBetweenSlicesEachAggregated", SetsBetweenSlices(SlicesAggregated)},
    {"SetsBetweenSlicesEachAggregatedEachAFrame", SetsBetweenSlices(SlicesAggregatedEachAFrame),
     false},
    {"SetsBetweenSlicesAllAggregated", SetsBetweenSlices(PictureAggregated)},
    {"SetsBetweenSlicesAllFragmented", SetsBetweenSlices(AllFragmented)},
    {"SetsFragmentedAmongTheSlicesBefore", SetsFragmentedAmongTheSlicesBefore, true, true},
    {"MarkerOnEveryPacket", MarkerOnEveryPacket, false},
    {"KeyPictureJoinedWhole", KeyPictureJoined({"\0\0\0\1", 4}, SIZE_MAX)},
    {"KeyPictureJoinedInFragments", KeyPictureJoined({"\0\0\1", 3}, 1400)},
    {"OddFragments", OddFragments},
};

// The last three as some cameras write the sets, which then come only in the description.
enum class Sets { Stream, None, Stale, PpsFirst, Unpadded, BehindStartCodes };

struct Case {
  const char* clip;
  Packetization packetization;
  Sets sets;
  size_t lostPacket = 0;             // of a key picture, counted from 1; 0 for none
  uint8_t behindStartCodeInSei = 0;  // the byte, where the SEI in front of a key picture has one
};

void PrintTo(const Case& c, std::ostream* out) {
  static constexpr const char* kSets[] = {"StreamSets", "NoSets",   "StaleSets",
                                          "PpsFirst",   "Unpadded", "BehindStartCodes"};
  *out << c.clip << c.packetization.name << kSets[static_cast<int>(c.sets)];
  if (c.lostPacket > 0) *out << "Lost" << c.lostPacket;
  if (c.behindStartCodeInSei > 0) *out << "StartCodeInSei" << std::hex << +c.behindStartCodeInSei;
}

std::string ClipPath(const char* clip) { return std::string(MOVRA_CLIP_DIR "/") + clip + ".h264"; }

// The clip's own sets, as "sprop-parameter-sets" gives them (RFC 6184 8.1), written as `sets` says.
std::string SpropOf(const char* clip, Sets sets = Sets::Stream) {
  const auto encoded = [sets](Unit unit) {
    const std::string bytes =
        (sets == Sets::BehindStartCodes ? std::string("\0\0\0\1", 4) : "") + std::string(unit);
    std::string text(2 * bytes.size() + 4, '\0');
    text.resize(Base64Encode(AsBytes(bytes), text));
    if (sets == Sets::Unpadded) std::erase(text, '=');
    return text;
  };
  const std::string stream = ReadFile(ClipPath(clip));
  const std::vector<Unit> units = NalUnits(stream);
  const auto sps = std::ranges::find(units, kSps, NalType);
  const auto pps = std::ranges::find(units, kPps, NalType);
  EXPECT_TRUE(sps != units.end() && pps != units.end()) << clip;
  if (sets == Sets::PpsFirst) return encoded(*pps) + "," + encoded(*sps);
  return encoded(*sps) + "," + encoded(*pps);
}

class Packetized : public testing::TestWithParam<Case> {
 protected:
  static constexpr size_t kMaxFrameSize = 0x3FFFFF;
  static constexpr const char* kClipSize = "320x240";

  Packetized() {
    host.Install();
    std::string lines = kVideoLinesWithoutSets;
    const Sets sets = GetParam().sets;
    if (sets != Sets::None) {
      const char* from = sets == Sets::Stale ? "other_size" : GetParam().clip;
      lines +=
          "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=" + SpropOf(from, sets) + "\r\n";
    }
    channel.SetupFromSDP(Description(lines));
  }

  void Send(std::vector<AccessUnit> pictures) {
    if (GetParam().packetization.setsBehindThePictureBefore) {
      pictures = WithSetsBehindThePictureBefore(std::move(pictures));
    }
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    for (const AccessUnit& picture : pictures) {
      std::vector<Payload> payloads = GetParam().packetization.packetize(picture);
      if (GetParam().packetization.picturePerFrame &&
          std::ranges::none_of(payloads, &Payload::marker)) {
        payloads.back().marker = true;
      }
      for (const Payload& payload : payloads) {
        std::string packet = Rtp(sequence++, timestamp, payload.marker, payload.bytes);
        ASSERT_TRUE(channel.PushData(Mutable(packet), pt::now(), sink));
      }
      timestamp += kFrameTicks;
    }
  }

  // The slices that each frame should hold: a picture's, or one each.
  std::vector<FrameType> ExpectedTypes(const std::vector<AccessUnit>& pictures) const {
    std::vector<FrameType> types;
    for (const AccessUnit& picture : pictures) {
      const FrameType type = picture.IsKey() ? FrameI : FrameP;
      if (GetParam().packetization.picturePerFrame) {
        types.push_back(type);
      } else {
        types.insert(types.end(), std::ranges::count_if(picture.units, IsSlice), type);
      }
    }
    return types;
  }

  // That the frames are the pictures of the clip, as one stream and, where a frame is a picture,
  // frame by frame.
  void ExpectThePictures(const std::vector<AccessUnit>& pictures,
                         Complaints complaints = Complaints::None) {
    std::vector<FrameType> types;
    for (const Frame& frame : frames) {
      types.push_back(frame.info.frameType);
      EXPECT_EQ(TypeOfSlices(frame.data), frame.info.frameType);
      EXPECT_EQ(std::to_string(frame.info.width) + "x" + std::to_string(frame.info.height),
                kClipSize);
    }
    EXPECT_EQ(types, ExpectedTypes(pictures));

    WriteFrames(frames);
    const std::string sums = PictureSums("-i '" + clip + "'");
    ASSERT_EQ(SplitLines(sums).size(), pictures.size());
    EXPECT_EQ(PictureSums(kH264Stream, complaints), sums);
    if (GetParam().packetization.picturePerFrame) {
      EXPECT_EQ(PictureSums(kH264FrameFiles, complaints), sums);
    }
  }

  const TempDirectory directory;
  const std::string clip = ClipPath(GetParam().clip);
  const std::string source = ReadFile(clip);
  HostRecorder host;
  MediaChannel channel{"cam", 4, CodecH264, kMaxFrameSize, false, true};
  std::vector<Frame> frames;
  const FrameSink sink = [this](FrameInfo& frame) { frames.emplace_back(frame); };
};

TEST_P(Packetized, EveryFrameIsThePictureThatWasSentAndCarriesTheTypeOfItsSlices) {
  const std::vector<AccessUnit> pictures = AccessUnits(source);
  ASSERT_GT(pictures.size(), 20u);
  Send(pictures);
  ExpectThePictures(pictures);
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* clip : {"sliced", "sliced_hrd"}) {
    for (const Packetization& packetization : kPacketizations) {
      for (const Sets sets : {Sets::Stream, Sets::None, Sets::Stale}) {
        cases.push_back({clip, packetization, sets});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(H264, Packetized, testing::ValuesIn(AllCases()),
                         testing::PrintToStringParamName());

// A camera that never sends its parameter sets, in its description or its stream. Nothing that it
// sends can be decoded, however it packs its key frames.
using WithoutParameterSets = Packetized;

TEST_P(WithoutParameterSets, NoFrameIsHandedOnAndAWarningSaysSoOnce) {
  std::vector<AccessUnit> pictures = AccessUnits(source);
  for (AccessUnit& picture : pictures) std::erase_if(picture.units, IsParameterSet);
  Send(pictures);
  EXPECT_THAT(frames, testing::IsEmpty());
  EXPECT_THAT(host.Logs(LogWarning),
              testing::ElementsAre("cam:4 dropping key frames: no parameter sets have come in the "
                                   "SDP or the stream"));
}

std::vector<Case> CasesWithoutSets() {
  std::vector<Case> cases;
  for (const char* clip : {"sliced", "sliced_hrd"}) {
    for (const Packetization& packetization : kPacketizations) {
      cases.push_back({clip, packetization, Sets::None});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(H264, WithoutParameterSets, testing::ValuesIn(CasesWithoutSets()),
                         testing::PrintToStringParamName());

// A camera whose sets come only in its description, written in one of the ways that cameras write
// them.
using SetsOnlyInTheDescription = Packetized;

TEST_P(SetsOnlyInTheDescription, AreTakenWhicheverWayTheyAreWritten) {
  std::vector<AccessUnit> pictures = AccessUnits(source);
  for (AccessUnit& picture : pictures) std::erase_if(picture.units, IsParameterSet);
  Send(pictures);
  ExpectThePictures(pictures);
  EXPECT_THAT(host.Logs(LogWarning), testing::IsEmpty());
}

std::vector<Case> CasesWithSetsOnlyInTheDescription() {
  const Packetization packetizations[] = {
      {"SingleUnits", SingleUnits},
      {"Fragments", Fragments},
      {"KeyFrameAggregated", KeyFrameAggregated},
  };
  std::vector<Case> cases;
  for (const char* clip : {"sliced", "sliced_hrd"}) {
    for (const Packetization& packetization : packetizations) {
      for (const Sets sets : {Sets::PpsFirst, Sets::Unpadded, Sets::BehindStartCodes}) {
        cases.push_back({clip, packetization, sets});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(H264, SetsOnlyInTheDescription,
                         testing::ValuesIn(CasesWithSetsOnlyInTheDescription()),
                         testing::PrintToStringParamName());

// A camera whose metadata writer leaves out emulation prevention (ITU-T H.264 7.4.1) puts a start
// code and a byte into the SEI in front of each key picture. The bytes behind it are the SEI's, so
// a unit of that type, whether it reads as a set or a slice, must neither take the place of the
// camera's sets nor begin or end a frame. ffmpeg complains of the SEI, also in the camera's own
// stream, but decodes every picture.
class StartCodeInAnSei : public Packetized {
 protected:
  StartCodeInAnSei() {
    // Read as a slice, the bytes would not begin its picture.
    const std::string payload = "0123456789ABCDEF" + std::string("\0\0\1", 3) +
                                static_cast<char>(GetParam().behindStartCodeInSei) + "\x11\x22";
    // User data unregistered (ITU-T H.264 D.1.7), behind a UUID.
    sei = std::string("\x06\x05", 2) + static_cast<char>(payload.size()) + payload + "\x80";
  }

  std::string sei;
};

TEST_P(StartCodeInAnSei, StaysInTheSeiAndEveryPictureDecodes) {
  std::vector<AccessUnit> pictures = AccessUnits(source);
  for (AccessUnit& picture : pictures) {
    if (picture.IsKey()) picture.units.insert(std::ranges::find_if(picture.units, IsSlice), sei);
  }
  Send(pictures);
  ExpectThePictures(pictures, Complaints::Allowed);
  for (const Frame& frame : frames) {
    if (frame.info.frameType == FrameI) {
      EXPECT_THAT(frame.data, testing::HasSubstr(std::string("\0\0\0\1", 4) + sei));
    }
  }
}

// Every unit in fragments, those of no slice in fragments of a few bytes.
std::vector<Payload> InShortFragments(const AccessUnit& picture) {
  constexpr size_t kFragment = 300;
  constexpr size_t kShortFragment = 3;
  std::vector<Payload> payloads;
  for (const Unit unit : picture.units) {
    AddUnit(payloads, unit, IsSlice(unit) ? kFragment : kShortFragment);
  }
  return payloads;
}

std::vector<Case> CasesWithAStartCodeInAnSei() {
  const Packetization packetizations[] = {
      {"SingleUnits", SingleUnits},
      {"KeyFrameAggregated", KeyFrameAggregated},
      {"InShortFragments", InShortFragments},
  };
  std::vector<Case> cases;
  for (const char* clip : {"sliced", "sliced_hrd"}) {
    for (const Packetization& packetization : packetizations) {
      for (const Sets sets : {Sets::Stream, Sets::None}) {
        // As an SPS, a slice and an IDR slice.
        for (const uint8_t behind : {0x67, 0x41, 0x65}) {
          cases.push_back({clip, packetization, sets, 0, behind});
        }
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(H264, StartCodeInAnSei, testing::ValuesIn(CasesWithAStartCodeInAnSei()),
                         testing::PrintToStringParamName());

// A camera that sets the marker bit on every packet and aggregates the slices of its key pictures:
// the first with whatever goes in front of it, the last alone. One packet of a key picture is
// lost.
std::vector<Payload> KeySlicesAggregatedEachMarked(const AccessUnit& picture) {
  std::vector<Payload> payloads;
  if (!picture.IsKey()) {
    payloads = SingleUnits(picture);
  } else {
    const auto first = std::ranges::find_if(picture.units, IsSlice);
    payloads.push_back({StapA({picture.units.begin(), first + 1})});
    for (auto slice = first + 1; slice != picture.units.end(); ++slice) {
      if (slice + 1 == picture.units.end()) {
        payloads.push_back({StapA({*slice})});
      } else {
        AddUnit(payloads, *slice);
      }
    }
  }
  for (Payload& payload : payloads) payload.marker = true;
  return payloads;
}

class LossInAKeyPicture : public Packetized {
 protected:
  static constexpr size_t kLostPicture = 10;  // the second key picture
};

TEST_P(LossInAKeyPicture, NothingCorruptIsHandedOn) {
  const std::vector<AccessUnit> pictures = AccessUnits(source);
  ASSERT_TRUE(pictures[kLostPicture].IsKey());
  ASSERT_FALSE(pictures[kLostPicture - 1].IsKey());
  uint16_t sequence = 0;
  for (size_t picture = 0; picture < pictures.size(); ++picture) {
    const std::vector<Payload> payloads = KeySlicesAggregatedEachMarked(pictures[picture]);
    for (size_t packet = 0; packet < payloads.size(); ++packet) {
      const bool lost = picture == kLostPicture && packet + 1 == GetParam().lostPacket;
      std::string bytes = Rtp(sequence++, picture * kFrameTicks, true, payloads[packet].bytes);
      if (!lost) {
        ASSERT_TRUE(channel.PushData(Mutable(bytes), pt::now(), sink));
      }
    }
  }
  for (const Frame& frame : frames) EXPECT_EQ(TypeOfSlices(frame.data), frame.info.frameType);

  // Each slice is a frame, so those in front of the loss were handed on before it came. They must
  // be the picture's own, and nothing of the picture may follow them.
  std::vector<Frame> whole;
  std::vector<Unit> beforeLoss;
  for (const Frame& frame : frames) {
    if (frame.info.rtpTimestamp != kLostPicture * kFrameTicks) {
      whole.push_back(frame);
      continue;
    }
    for (const Unit unit : NalUnits(frame.data)) {
      if (IsSlice(unit)) beforeLoss.push_back(unit);
    }
  }
  std::vector<Unit> slices;
  std::ranges::copy_if(pictures[kLostPicture].units, std::back_inserter(slices), IsSlice);
  slices.resize(GetParam().lostPacket - 1);
  EXPECT_EQ(beforeLoss, slices);

  // All else: the pictures up to the lost one, and from the next key picture on.
  const std::string sums = PictureSums("-i '" + clip + "'");
  const std::vector<std::string_view> all = SplitLines(sums);
  ASSERT_EQ(all.size(), pictures.size());
  const auto next = std::find_if(pictures.begin() + kLostPicture + 1, pictures.end(),
                                 [](const AccessUnit& p) { return p.IsKey(); });
  ASSERT_NE(next, pictures.end());
  std::string expected;
  for (size_t picture = 0; picture < all.size(); ++picture) {
    if (picture < kLostPicture || picture >= size_t(next - pictures.begin())) {
      expected.append(all[picture]).append("\n");
    }
  }
  WriteFrames(whole);
  EXPECT_EQ(PictureSums(kH264Stream), expected);
}

std::vector<Case> CasesWithALoss() {
  std::vector<Case> cases;
  for (const char* clip : {"sliced", "sliced_hrd"}) {
    for (const Sets sets : {Sets::Stream, Sets::None, Sets::Stale}) {
      for (const size_t lost : {1, 2, 3}) {
        cases.push_back(
            {clip, {"KeySlicesAggregatedEachMarked", KeySlicesAggregatedEachMarked}, sets, lost});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(H264, LossInAKeyPicture, testing::ValuesIn(CasesWithALoss()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace movra::test
