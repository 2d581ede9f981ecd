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

FrameType FrameTypeOf(uint8_t nalType) {
  if (nalType == NalIdrSlice) return FrameI;
  return nalType == NalSlice ? FrameP : FrameUnknown;
}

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

// A slice begins with first_mb_in_slice, and the Exp-Golomb code of 0 is a single set bit.
bool CanOpenPicture(uint8_t nalHeader, ByteSpan body) {
  const bool slice = FrameTypeOf(nalHeader & kNalTypeMask) != FrameUnknown;
  return !slice || (ByteReader(body).U8() & 0x80) != 0;
}

}  // namespace

void H264Depacketizer::Reset() {
  BaseDepacketizer::Reset();
  lastNalType = NalUnspecified;
  fragmentOpen = false;
  sliceWritten = false;
}

bool H264Depacketizer::AddPacket(const RTPPacket& packet) {
  lastNalType = TypeOf(packet.payload);
  frameType = FrameTypeOf(lastNalType);
  return SetComplete(AddPayload(packet.payload));
}

bool H264Depacketizer::AddPayload(ByteSpan payload) {
  switch (lastNalType) {
    case NalIdrSlice:
      if (!HoldsParameterSets()) return false;
      AppendParameterSets();
      AppendUnit(payload);
      return true;
    case NalSEI:
      AppendUnit(payload);
      SetUserData(payload);
      return false;
    case NalSPS:
      SetSPS(payload);
      return false;
    case NalPPS:
      SetPPS(payload);
      return false;
    case NalStapA:
    case NalStapB:
      return AddAggregate(payload);
    case NalFuA:
    case NalFuB:
      return AddFragment(payload);
    default:
      if (lastNalType == NalUnspecified || lastNalType > NalStapB) return false;
      AppendUnit(payload);
      return true;
  }
}

// RFC 6184 5.7.1. The units are passed on as they are, but a key frame that begins here still
// needs the held parameter sets in front of its first slice, unless the camera put its own sets
// ahead of it in this packet: held ones behind those would split the picture again.
bool H264Depacketizer::AddAggregate(ByteSpan payload) {
  ByteReader reader(payload.subspan(1));
  if (lastNalType == NalStapB) reader.Skip(kOrderNumberSize);
  bool carriesSets = false;
  while (reader.Remaining() > kUnitSizeFieldSize) {
    const size_t size = reader.U16();
    const ByteSpan unit = reader.Take(std::min(size, reader.Remaining()));
    const uint8_t type = TypeOf(unit);
    if (type == NalSPS || type == NalPPS) carriesSets = true;
    if (type == NalIdrSlice && !carriesSets) AppendParameterSets();
    AppendUnit(unit);
  }
  return reader.Ok();
}

bool H264Depacketizer::AddFragment(ByteSpan payload) {
  const auto fragment = ReadFragment(payload);
  if (!fragment) return false;
  lastNalType = fragment->nalHeader & kNalTypeMask;
  frameType = FrameTypeOf(lastNalType);
  if (fragment->first) {
    if (lastNalType == NalIdrSlice) AppendParameterSets();
    AppendUnit({&fragment->nalHeader, 1});
  } else if (!fragmentOpen) {
    damaged = true;  // RFC 6184 5.8: fragments whose start was lost are discarded.
  }
  AppendData(fragment->data);
  fragmentOpen = !fragment->last;
  return fragment->last;
}

// ITU-T H.264 7.4.1.2.3: a parameter set behind a slice begins a new picture, so a key frame cut
// into slices would reach the decoder as that many broken pictures.
void H264Depacketizer::AppendParameterSets() {
  if (sliceWritten || !HoldsParameterSets()) return;
  AppendData(sps);
  AppendData(pps);
}

void H264Depacketizer::AppendUnit(ByteSpan nal) {
  AppendData(AsBytes(kH264StartCode));
  AppendData(nal);
  fragmentOpen = false;
  if (IsSlice(TypeOf(nal))) sliceWritten = true;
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
  complete = false;
  frameType = FrameUnknown;
  if (nal.size() > kMaxParameterSetSize) return;
  // Cameras repeat the same set before every key frame.
  if (!sps.empty() && AsText(sps).substr(kH264StartCode.size()) == AsText(nal)) return;
  Store(sps, nal, AsBytes(kH264StartCode));
  const H264SPSInfo info = ParseH264NalUnits(sps);
  width = info.Width();
  height = info.Height();
}

void H264Depacketizer::SetPPS(ByteSpan nal) {
  complete = false;
  frameType = FrameUnknown;
  if (nal.size() <= kMaxParameterSetSize) Store(pps, nal, AsBytes(kH264StartCode));
}

std::string H264Depacketizer::ToString() const {
  return "NAL Type: " + std::to_string(lastNalType) + "; " + BaseDepacketizer::ToString();
}

}  // namespace movra
