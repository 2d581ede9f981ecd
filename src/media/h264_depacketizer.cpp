#include "media/h264_depacketizer.h"

#include <algorithm>
#include <optional>

#include "media/h264_sps.h"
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

// Parameter sets and SEI belong to the picture that follows them (ITU-T H.264 7.4.1.2.3).
bool CanEndFrame(uint8_t nalType) {
  return nalType != NalUnspecified && nalType < NalStapA && nalType != NalSEI &&
         nalType != NalSPS && nalType != NalPPS;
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
    case NalIdrSlice:
      if (!HoldsParameterSets()) {
        // The rest of the picture would be handed on without it.
        damaged = parametersMissing = true;
        return false;
      }
      AppendUnit(payload);
      return true;
    case NalSEI:
      AppendUnit(payload);
      SetUserData(payload);
      return false;
    case NalSPS:
    case NalPPS:
      HoldUnit(payload);
      return false;
    case NalStapA:
    case NalStapB:
      return AddAggregate(payload);
    case NalFuA:
    case NalFuB:
      return AddFragment(payload);
    default:
      if (!CanEndFrame(lastNalType)) return false;
      AppendUnit(payload);
      return true;
  }
}

// RFC 6184 5.7.1. The units are passed on as they are, and the parameter sets among them are also
// held for the key frames that come without.
bool H264Depacketizer::AddAggregate(ByteSpan payload) {
  ByteReader reader(payload.subspan(1));
  if (lastNalType == NalStapB) reader.Skip(kOrderNumberSize);
  bool ends = false;
  while (reader.Remaining() > kUnitSizeFieldSize) {
    const size_t size = reader.U16();
    const ByteSpan unit = reader.Take(std::min(size, reader.Remaining()));
    HoldUnit(unit);
    AppendUnit(unit);
    ends |= CanEndFrame(TypeOf(unit));
  }
  return ends && reader.Ok();
}

bool H264Depacketizer::AddFragment(ByteSpan payload) {
  const auto fragment = ReadFragment(payload);
  if (!fragment) return false;
  lastNalType = fragment->nalHeader & kNalTypeMask;
  if (fragment->first) {
    BeginUnit(fragment->nalHeader, fragment->data);
  } else if (!fragmentOpen) {
    damaged = true;  // RFC 6184 5.8: fragments whose start was lost are discarded.
  }
  AppendData(fragment->data);
  fragmentOpen = !fragment->last;
  return fragment->last;
}

void H264Depacketizer::HoldUnit(ByteSpan nal) {
  const uint8_t type = TypeOf(nal);
  if (type == NalSPS) SetSPS(nal);
  if (type == NalPPS) SetPPS(nal);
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
    // A camera that sets the marker bit on every slice makes a frame of each, and only the one
    // that begins the picture may have parameter sets in front.
    if (!sliceWritten && type == NalIdrSlice && BeginsPicture(body)) InsertParameterSets();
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
  if (!HoldsParameterSets() || (carriesSps && carriesPps)) return;
  size_t offset = setsOffset;
  if (!carriesSps) {
    InsertData(offset, sps);
    offset += sps.size();
  } else {
    offset = frameLength;  // a picture parameter set refers to the camera's SPS, so goes behind it
  }
  if (!carriesPps) InsertData(offset, pps);
}

bool H264Depacketizer::StartsFrame(const RTPPacket& packet) const {
  const ByteSpan payload = packet.payload;
  if (payload.empty()) return false;
  if (TypeOf(payload) != NalFuA && TypeOf(payload) != NalFuB) {
    return CanOpenPicture(payload[0], payload.subspan(1));
  }
  const auto fragment = ReadFragment(payload);
  return fragment && fragment->first && CanOpenPicture(fragment->nalHeader, fragment->data);
}

void H264Depacketizer::SetupFromSDP(const SDPSession& sdp) {
  ParseSpropParameterSets(sdp.GetFmtpParameter(CodecH264, "sprop-parameter-sets"));
}

void H264Depacketizer::ParseSpropParameterSets(std::string_view value) {
  const auto sets = Tokenize(value, ",");
  if (sets.size() != 2) return;
  uint8_t nal[kMaxParameterSetSize];
  SetSPS({nal, Base64Decode(sets[0], nal)});
  SetPPS({nal, Base64Decode(sets[1], nal)});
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
