#pragma once

#include <cstdint>
#include <vector>

#include "media/depacketizer.h"

namespace movra {

// Joins the MPEG-4 Visual payloads of RFC 3016 into frames of one VOP, or of several that shared a
// packet. The configuration headers last seen, in the stream or in the session description, go in
// front of every I-VOP.
class MPEG4Depacketizer : public BaseDepacketizer {
 public:
  explicit MPEG4Depacketizer(size_t frameBufferSize)
      : BaseDepacketizer(frameBufferSize, CodecMPEG4) {}

  void Reset() override;
  bool AddPacket(const RTPPacket& packet) override;
  bool StartsFrame(const RTPPacket& packet) const override;
  void SetupFromSDP(const SDPSession& sdp) override;

  // A block to put behind the VOP of the current frame.
  void SetExtraData(ByteSpan data) { Store(extra, data); }

 private:
  // Keeps the headers and user data that stand before the first I-, P- or B-VOP, sets `frameType`
  // from that VOP and returns it, with any that follow. Empty if there is none.
  ByteSpan ScanFrame(ByteSpan data);
  void KeepHeader(uint8_t code, ByteSpan unit);

  // Both take a VOP that lies in the frame.
  void RebuildIFrame(ByteSpan vop);
  void MoveToFront(ByteSpan vop, size_t headerRoom = 0);

  // Each with its start code; empty if not seen.
  std::vector<uint8_t> vos;  // visual object sequence
  std::vector<uint8_t> vo;   // visual object
  std::vector<uint8_t> videoObject;
  std::vector<uint8_t> vol;  // video object layer
  std::vector<uint8_t> gov;  // group of VOP

  std::vector<uint8_t> extra;
};

}  // namespace movra
