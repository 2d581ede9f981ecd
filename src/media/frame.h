#pragma once

#include <cstdint>
#include <string>

#include "platform/bytes.h"
#include "platform/datetime.h"

namespace movra {

// The numbers of both enumerations reach the host.
enum FrameType : uint32_t {
  FrameUnknown = 0,
  FrameI = 1,
  FrameP = 2,
  FrameB = 3,
  FrameAudio = 4,
};

enum CodecId : uint32_t {
  CodecJPEG = 0,
  CodecH263 = 3,
  CodecMPEG4 = 4,
  CodecH264 = 5,
  CodecAnyVideo = 6,  // in connection options: the first video codec on offer
  CodecG711U = 7,
  CodecG711A = 8,
  CodecAAC = 9,
  CodecG726_24 = 10,
  CodecG726_32 = 11,
  CodecAnyAudio = 12,  // in connection options: the first audio codec on offer
  CodecMetadata = 13,
  CodecNone = 255,
};

constexpr bool IsVideoCodec(CodecId codec) {
  return codec == CodecJPEG || (codec >= CodecH263 && codec <= CodecH264);
}
constexpr bool IsAudioCodec(CodecId codec) { return codec >= CodecG711U && codec <= CodecG726_32; }
constexpr bool IsMetadataCodec(CodecId codec) { return codec == CodecMetadata; }

// The codec's flag in the host's format words; 0 for a codec without one.
uint32_t GetVideoFormatFlag(CodecId codec);

// 255 for a codec without a stream type.
uint32_t GetCodecStreamType(CodecId codec);

std::string GetFrameTypeName(FrameType type);
std::string GetCodecName(CodecId codec);

// One media frame on its way to the host. Its bytes belong to the producer and stay valid until
// that makes its next frame; the receiver may change `data` in place.
struct FrameInfo {
  // Leaves `rtpTimestamp` as it is.
  void Clear() { *this = {.rtpTimestamp = rtpTimestamp}; }
  bool HasData() const { return !data.empty(); }
  bool HasUserData() const { return !userData.empty(); }

  // For diagnostics. Empty without data.
  std::string ToString() const;

  MutableByteSpan data;
  FrameType frameType = FrameUnknown;
  ByteSpan userData;  // what came with the frame: an SEI unit, a metadata packet
  CodecId codec = CodecNone;
  pt::datetime captureTime = pt::invdatetime;
  uint32_t width = 0;  // 0 if not known
  uint32_t height = 0;
  uint32_t rtpTimestamp = 0;
};

}  // namespace movra
