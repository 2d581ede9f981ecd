/*
 * Collects payloads until the marker, then scans the frame for start codes, storing its headers in
 * members and finding its VOPs. An I-VOP is rebuilt behind the stored headers, while other VOPs
 * move to the front of the frame; the extra data follows either. Stored headers outlast the frame,
 * so those of a session description serve until the stream brings others.
 */
#include "media/mpeg4_depacketizer.h"

#include <algorithm>
#include <cstring>

#include "media/bit_reader.h"
#include "media/mpeg4_vol.h"
#include "text/strings.h"

namespace movra {
namespace {

// ISO/IEC 14496-2 Table 6-3.
enum StartCode : uint8_t {
  StartLastVideoObject = 0x1F,
  StartLastLayer = 0x2F,
  StartSequence = 0xB0,
  StartUserData = 0xB2,
  StartGroup = 0xB3,
  StartVisualObject = 0xB5,
  StartVOP = 0xB6,
};

// By vop_coding_type, whose last value is a sprite.
constexpr FrameType kVopTypes[] = {FrameI, FrameP, FrameB, FrameUnknown};

// Real headers have a few hundred bytes at most. They are copied into every key frame, so without
// a limit each tiny packet could be made to cost a copy of megabytes.
constexpr size_t kMaxHeaderSize = 4096;

}  // namespace

// The stored headers are kept, so a key frame after a reset can still be rebuilt.
void MPEG4Depacketizer::Reset() {
  BaseDepacketizer::Reset();
  extra.clear();
}

bool MPEG4Depacketizer::StartsFrame(const RTPPacket& packet) const {
  return StartsWith(AsText(packet.payload), kStartCodePrefix);
}

bool MPEG4Depacketizer::AddPacket(const RTPPacket& packet) {
  AppendData(packet.payload);
  if (packet.marker) {
    const ByteSpan vop = ScanFrame(Frame());
    if (frameType == FrameI) {
      RebuildIFrame(vop);
    } else if (!vop.empty()) {
      MoveToFront(vop);
    }
  }
  return SetComplete(packet.marker);
}

void MPEG4Depacketizer::SetupFromSDP(const SDPSession& sdp) {
  const std::string hex = sdp.GetFmtpParameter(CodecMPEG4, "config");
  std::vector<uint8_t> config(hex.size() / 2);
  if (HexToBytes(hex, config)) ScanFrame(config);
  // The scan was for its headers alone; the frame type it may have set belongs to no received
  // frame.
  frameType = FrameUnknown;
  complete = false;
}

ByteSpan MPEG4Depacketizer::ScanFrame(ByteSpan data) {
  frameType = FrameUnknown;
  ByteSpan vops;
  size_t start = FindPattern(data, kStartCodePrefix);
  // A fifth byte must follow the start code, as a VOP's type is read from it.
  while (start != kNotFound && data.size() - start > kMPEG4StartCodeSize) {
    const size_t body = start + kMPEG4StartCodeSize;
    const size_t next = FindPattern(data, kStartCodePrefix, body);
    const ByteSpan unit = data.subspan(start, std::min(next, data.size()) - start);
    const uint8_t code = unit[kStartCodePrefix.size()];
    if (!vops.empty()) {
      // RFC 3016 3.2: small VOPs may share a packet, and the pictures after them need every one.
      if (code == StartVOP) vops = {vops.begin(), unit.end()};
    } else if (code == StartVOP) {
      // The top two bits are the type: 0x40 gives 1, a P-VOP. A sprite leaves `vops` empty, so the
      // scan goes on to a later VOP.
      frameType = kVopTypes[data[body] >> 6];
      if (frameType != FrameUnknown) vops = unit;
    } else if (code == StartUserData) {
      SetUserData(unit);
    } else if (unit.size() <= kMaxHeaderSize) {
      KeepHeader(code, unit);
    }
    start = next;
  }
  return vops;
}

void MPEG4Depacketizer::KeepHeader(uint8_t code, ByteSpan unit) {
  if (code <= StartLastVideoObject) {
    Store(videoObject, unit);
  } else if (code <= StartLastLayer) {
    Store(vol, unit);
    const MPEG4VOLInfo info = ParseMPEG4VOL(vol);
    width = info.width;
    height = info.height;
  } else if (code == StartSequence) {
    Store(vos, unit);
  } else if (code == StartVisualObject) {
    Store(vo, unit);
  } else if (code == StartGroup) {
    Store(gov, unit);
  }
}

void MPEG4Depacketizer::RebuildIFrame(ByteSpan vop) {
  // The group header is optional; without any one of the others the frame stays as it came.
  if (vos.empty() || vo.empty() || videoObject.empty() || vol.empty()) return;
  MoveToFront(vop, vos.size() + vo.size() + videoObject.size() + vol.size() + gov.size());
  ByteWriter(Frame()).Write(vos).Write(vo).Write(videoObject).Write(vol).Write(gov);
}

void MPEG4Depacketizer::MoveToFront(ByteSpan vop, size_t headerRoom) {
  // Kept as an offset, and the frame's address is fetched again below, in case Reserve() moves the
  // storage.
  const size_t from = vop.data() - Frame().data();
  if (!Reserve(headerRoom + vop.size())) return;
  uint8_t* frame = Frame().data();
  if (from != headerRoom) std::memmove(frame + headerRoom, frame + from, vop.size());
  // Set before AppendData(), so that the extra data lands right behind the VOP.
  frameLength = headerRoom + vop.size();
  AppendData(extra);
}

}  // namespace movra
