#include "media/h264_depacketizer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "media/h264_sps.h"
#include "media/h264_units.h"
#include "text/base64.h"
#include "text/strings.h"

namespace movra {
namespace {

constexpr size_t kOrderNumberSize = 2;  // the decoding order number of STAP-B and FU-B
constexpr size_t kUnitSizeFieldSize = 2;
// Real parameter sets have a few hundred bytes at most. They are copied into every key frame, so
// without a limit each tiny packet could be made to deliver 128 KiB to the host.
constexpr size_t kMaxParameterSetSize = 4096;

uint8_t TypeOf(ByteSpan nal) { return ByteReader(nal).U8() & kNalTypeMask; }

// ITU-T H.264 Table 7-1: types 1 to 5 are the coded slices and their partitions.
bool IsSlice(uint8_t nalType) { return nalType >= NalSlice && nalType <= NalIdrSlice; }
// Table 7-1 leaves 0 unspecified, and RFC 6184 5.2 gives 24 to 31 to its packets.
bool IsUnit(uint8_t nalType) { return nalType != NalUnspecified && nalType < NalStapA; }
bool IsParameterSet(uint8_t nalType) { return nalType == NalSPS || nalType == NalPPS; }

// RFC 6184 5.8.
struct Fragment {
  bool first;
  bool last;
  uint8_t nalHeader;  // of the whole unit
  ByteSpan data;
};

std::optional<Fragment> ReadFragment(ByteSpan payload) {
  constexpr uint8_t kStartBit = 0x80;
  constexpr uint8_t kEndBit = 0x40;
  ByteReader reader(payload);
  const uint8_t indicator = reader.U8();
  const uint8_t header = reader.U8();
  if ((indicator & kNalTypeMask) == NalFuB) reader.Skip(kOrderNumberSize);
  if (!reader.Ok()) return std::nullopt;
  return Fragment{
      .first = (header & kStartBit) != 0,
      .last = (header & kEndBit) != 0,
      .nalHeader = static_cast<uint8_t>((indicator & ~kNalTypeMask) | (header & kNalTypeMask)),
      .data = reader.Rest()};
}

// ITU-T H.264 7.4.3: a slice begins with first_mb_in_slice, and the Exp-Golomb code of 0, which a
// picture's first slice has, is a single set bit.
bool BeginsPicture(ByteSpan sliceBody) { return (ByteReader(sliceBody).U8() & 0x80) != 0; }

bool CanOpenPicture(uint8_t nalHeader, ByteSpan body) {
  const uint8_t type = nalHeader & kNalTypeMask;
  return (type != NalSlice && type != NalIdrSlice) || BeginsPicture(body);
}

// An access unit delimiter, parameter sets and SEI belong to the picture that follows them (ITU-T
// H.264 7.4.1.2.3).
bool CanEndFrame(uint8_t nalType) {
  return IsUnit(nalType) && nalType != NalSEI && !IsParameterSet(nalType) &&
         nalType != NalAccessUnitDelimiter;
}

// RFC 6184 5.7.1. An aggregate opens a picture as its first slice does: one that carries the rest
// of a picture whose start was missed must not pass for the start of a frame.
bool AggregateCanOpenPicture(ByteSpan payload) {
  ByteReader reader(payload);
  if ((reader.U8() & kNalTypeMask) == NalStapB) reader.Skip(kOrderNumberSize);
  while (reader.Remaining() > kUnitSizeFieldSize) {
    const size_t size = reader.U16();
    const ByteSpan unit = reader.Take(std::min(size, reader.Remaining()));
    if (!unit.empty() && IsSlice(TypeOf(unit))) return CanOpenPicture(unit[0], unit.subspan(1));
  }
  return true;
}

// RFC 6184 8.1 gives the sets in base64 with its padding, which some encoders leave out, and the
// decoder drops a last group that is not whole.
std::string WithPadding(std::string_view text) {
  std::string padded(text);
  if (text.find('=') != std::string_view::npos) return padded;
  const auto inAlphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
  };
  // Of a last group, one character is no byte, two are one, three are two.
  if (const size_t rest = std::ranges::count_if(text, inAlphabet) % 4; rest >= 2) {
    padded.append(4 - rest, '=');
  }
  return padded;
}

}  // namespace

void H264Depacketizer::Reset() {
  BaseDepacketizer::Reset();
  lastNalType = NalUnspecified;
  fragmentOpen = false;
  sliceWritten = false;
  carriesSps = false;
  carriesPps = false;
  setsOffset = kNoUnitYet;
  carriedSets.clear();
  joinedFragments.Clear();
}

bool H264Depacketizer::AddPacket(const RTPPacket& packet) {
  lastNalType = TypeOf(packet.payload);
  const bool unitWasOpen = fragmentOpen;
  const bool ends = AddPayload(packet.payload);
  // Whatever a camera puts behind a picture's slices cannot begin the next picture, which would
  // otherwise be handed on in the same frame. A unit whose fragments were cut short is no end.
  return SetComplete(ends || (sliceWritten && !unitWasOpen && !fragmentOpen));
}

bool H264Depacketizer::AddPayload(ByteSpan payload) {
  switch (lastNalType) {
    case NalStapA:
    case NalStapB:
      return AddAggregate(payload);
    case NalFuA:
    case NalFuB:
      return AddFragment(payload);
    default: {
      if (lastNalType >= NalStapA) return false;
      bool ends = false;
      ForEachJoinedH264Unit(payload, [&](ByteSpan nal) { ends |= AddUnit(nal); });
      return ends;
    }
  }
}

bool H264Depacketizer::AddUnit(ByteSpan nal) {
  const uint8_t type = nal[0] & kNalTypeMask;
  if (type == NalSEI) {
    AppendUnit(nal);
    SetUserData(nal);
    return false;
  }
  if (IsParameterSet(type)) {
    HoldUnit(nal);
    return false;
  }
  if (!IsUnit(type)) return false;
  AppendUnit(nal);
  return CanEndFrame(type);
}

// RFC 6184 5.7.1. The units are written as they came, but for the parameter sets, which are held
// and written only where they may stand, and a unit that joins others, which is the units it joins.
bool H264Depacketizer::AddAggregate(ByteSpan payload) {
  ByteReader reader(payload.subspan(1));
  if (lastNalType == NalStapB) reader.Skip(kOrderNumberSize);
  bool ends = false;
  while (reader.Remaining() > kUnitSizeFieldSize) {
    const size_t size = reader.U16();
    const ByteSpan unit = reader.Take(std::min(size, reader.Remaining()));
    ForEachJoinedH264Unit(unit, [&](ByteSpan nal) { ends |= AddAggregatedUnit(nal); });
  }
  return ends && reader.Ok();
}

bool H264Depacketizer::AddAggregatedUnit(ByteSpan nal) {
  const uint8_t type = TypeOf(nal);
  if (IsParameterSet(type)) {
    TakeSet(nal);
    return false;
  }
  AppendUnit(nal);
  return CanEndFrame(type);
}

bool H264Depacketizer::AddFragment(ByteSpan payload) {
  const auto fragment = ReadFragment(payload);
  if (!fragment) return false;
  lastNalType = fragment->nalHeader & kNalTypeMask;
  // RFC 6184 5.8 forbids the fragments of two units to interleave, but where a set's come among
  // another unit's, each unit still takes only its own. Sets larger than a packet can only come in
  // fragments, and they are held like whole ones, also from a frame that is dropped.
  if (CanJoinH264Units(lastNalType)) {
    const ByteSpan unit =
        joinedFragments.Add(fragment->nalHeader, fragment->first, fragment->last, fragment->data);
    // One too large for the frame that was more than a set held a picture, which the frames that
    // follow would refer to.
    if (joinedFragments.GivenUp() > kMaxParameterSetSize) damaged = true;
    if (unit.empty()) return false;
    bool ends = false;
    ForEachJoinedH264Unit(unit, [&](ByteSpan nal) {
      // The camera's data for the frame is in its SEI, as it would be had the SEI come alone.
      if (TypeOf(nal) == NalSEI) SetUserData(nal);
      ends |= AddAggregatedUnit(nal);
    });
    return ends;
  }
  if (fragment->first) {
    BeginUnit(fragment->nalHeader, fragment->data);
  } else if (!fragmentOpen) {
    damaged = true;  // RFC 6184 5.8: fragments whose start was lost are discarded.
  }
  AppendData(fragment->data);
  fragmentOpen = !fragment->last;
  // A unit that cannot end a frame whole cannot end one in fragments either.
  return fragment->last && (CanEndFrame(lastNalType) || sliceWritten);
}

void H264Depacketizer::HoldUnit(ByteSpan nal) {
  const uint8_t type = TypeOf(nal);
  if (type == NalSPS) SetSPS(nal);
  if (type == NalPPS) SetPPS(nal);
}

// Between the slices of a picture a set would begin another picture (ITU-T H.264 7.4.1.2.3), and
// in a unit whose fragments are still coming it would cut that unit short.
void H264Depacketizer::TakeSet(ByteSpan nal) {
  HoldUnit(nal);
  if (sliceWritten || fragmentOpen) return;
  const size_t begin = frameLength;
  AppendUnit(nal);
  if (damaged) return;
  if (!carriedSets.empty() && carriedSets.back().end == begin) {
    carriedSets.back().end = frameLength;
    return;
  }
  try {
    carriedSets.push_back({begin, frameLength});
  } catch (const std::bad_alloc&) {
    damaged = true;  // the sets could not be taken out again
  }
}

void H264Depacketizer::AppendUnit(ByteSpan nal) {
  if (!nal.empty()) BeginUnit(nal[0], nal.subspan(1));
  AppendData(nal.subspan(std::min<size_t>(1, nal.size())));
}

void H264Depacketizer::BeginUnit(uint8_t nalHeader, ByteSpan body) {
  const uint8_t type = nalHeader & kNalTypeMask;
  if (setsOffset == kNoUnitYet && type != NalAccessUnitDelimiter) setsOffset = frameLength;
  carriesSps |= type == NalSPS;
  carriesPps |= type == NalPPS;
  if (IsSlice(type)) {
    if (type == NalIdrSlice && (!(carriesSps || !sps.empty()) || !(carriesPps || !pps.empty()))) {
      // No decoder could use the key frame, nor the frames that follow it.
      damaged = parametersMissing = true;
    }
    // A camera that sets the marker bit on every slice makes a frame of each, and only the one
    // that begins the picture may have parameter sets in front.
    if (!sliceWritten) {
      beginsPicture = BeginsPicture(body);
      if (type == NalIdrSlice && beginsPicture) InsertParameterSets();
      // Those in front of a later slice, in a frame of its own, stand between the picture's slices.
      if (!beginsPicture && (carriesSps || carriesPps)) RemoveCarriedSets();
    }
    sliceWritten = true;
    frameType = type == NalIdrSlice || frameType == FrameI ? FrameI : FrameP;
  }
  AppendData(AsBytes(kH264StartCode));
  AppendData({&nalHeader, 1});
  fragmentOpen = false;
}

// ITU-T H.264 7.4.1.2.3: a parameter set behind a slice begins a new picture, and D.2.2: a
// buffering period SEI refers to its sequence parameter set. The camera's own sets, where the
// frame carries them, are newer than held ones of their kind, which must not follow them.
void H264Depacketizer::InsertParameterSets() {
  size_t offset = setsOffset;
  if (!carriesSps) {
    InsertData(offset, sps);
    offset += sps.size();
  } else {
    offset = frameLength;  // a picture parameter set refers to the camera's SPS, so goes behind it
  }
  if (!carriesPps) InsertData(offset, pps);
}

// The frame's other units may hold start codes of their own, as an SEI whose metadata writer leaves
// out emulation prevention does, or a unit whose fragments were cut short. So the sets are taken
// out where they were written, and what lies between them moves towards the front as it is.
void H264Depacketizer::RemoveCarriedSets() {
  if (!damaged && !carriedSets.empty()) {
    uint8_t* const frame = Frame().data();
    size_t kept = carriedSets.front().begin;
    for (size_t run = 0; run < carriedSets.size(); ++run) {
      const size_t from = carriedSets[run].end;
      const size_t to = run + 1 < carriedSets.size() ? carriedSets[run + 1].begin : frameLength;
      std::memmove(frame + kept, frame + from, to - from);
      kept += to - from;
    }
    frameLength = kept;
  }
  carriedSets.clear();
  carriesSps = carriesPps = false;
}

bool H264Depacketizer::StartsFrame(const RTPPacket& packet) const {
  const ByteSpan payload = packet.payload;
  if (payload.empty()) return false;
  const uint8_t type = TypeOf(payload);
  if (type == NalStapA || type == NalStapB) return AggregateCanOpenPicture(payload);
  if (type != NalFuA && type != NalFuB) return CanOpenPicture(payload[0], payload.subspan(1));
  const auto fragment = ReadFragment(payload);
  return fragment && fragment->first && CanOpenPicture(fragment->nalHeader, fragment->data);
}

void H264Depacketizer::SetupFromSDP(const SDPSession& sdp) {
  ParseSpropParameterSets(sdp.GetFmtpParameter(CodecH264, "sprop-parameter-sets"));
}

void H264Depacketizer::ParseSpropParameterSets(std::string_view value) {
  const auto sets = Tokenize(value, ",");
  if (sets.size() != 2) return;
  // Base64 gives three bytes for every four characters, padded or not, and a set may come behind
  // a start code, as some cameras write it.
  uint8_t nal[(kMaxParameterSetSize + kH264StartCode.size() + 2) / 3 * 3];
  // RFC 6184 8.1 sets no order. A part that is neither set would displace a good one held from
  // the stream.
  for (const std::string& set : sets) {
    const ByteSpan units(nal, Base64Decode(WithPadding(set), nal));
    ForEachJoinedH264Unit(units, [this](ByteSpan unit) { HoldUnit(unit); });
  }
}

void H264Depacketizer::SetSPS(ByteSpan nal) {
  if (nal.size() > kMaxParameterSetSize) return;
  // Cameras repeat the same set before every key frame.
  if (!sps.empty() && AsText(sps).substr(kH264StartCode.size()) == AsText(nal)) return;
  Store(sps, nal, AsBytes(kH264StartCode));
  const H264SPSInfo info = ParseH264NalUnits(sps);
  width = info.Width();
  height = info.Height();
}

void H264Depacketizer::SetPPS(ByteSpan nal) {
  if (nal.size() <= kMaxParameterSetSize) Store(pps, nal, AsBytes(kH264StartCode));
}

std::string H264Depacketizer::ToString() const {
  return "NAL Type: " + std::to_string(lastNalType) + "; " + BaseDepacketizer::ToString();
}

}  // namespace movra
