#include "media/depacketizer.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "media/h264_depacketizer.h"
#include "media/jpeg_depacketizer.h"
#include "media/mpeg4_depacketizer.h"

namespace movra {

void BaseDepacketizer::Reset() {
  complete = false;
  damaged = false;
  parametersMissing = false;
  beginsPicture = true;
  frameType = FrameUnknown;
  frameLength = 0;
  frameBuffer.Release();
  userData.clear();
}

std::string BaseDepacketizer::ToString() const {
  static constexpr const char* kTypes[] = {"Unknown frame; ", "I Frame; ", "P frame; ",
                                           "B frame; "};
  std::string text = frameType < std::size(kTypes) ? kTypes[frameType] : "";
  text += "FrameSize: " + std::to_string(frameLength) + " bytes; ";
  if (!userData.empty()) text += "User Data: " + std::to_string(userData.size()) + " bytes";
  return text;
}

void BaseDepacketizer::AppendData(ByteSpan data) {
  if (!Reserve(frameLength + data.size())) return;
  std::copy(data.begin(), data.end(), frameBuffer.Bytes().data() + frameLength);
  frameLength += data.size();
}

void BaseDepacketizer::InsertData(size_t offset, ByteSpan data) {
  if (!Reserve(frameLength + data.size())) return;
  uint8_t* const frame = frameBuffer.Bytes().data();
  std::copy_backward(frame + offset, frame + frameLength, frame + frameLength + data.size());
  std::copy(data.begin(), data.end(), frame + offset);
  frameLength += data.size();
}

bool BaseDepacketizer::Reserve(size_t size) {
  if (damaged) return false;
  try {
    // One packet can hold thousands of units, and an exact fit would copy the frame for each.
    if (const size_t capacity = frameBuffer.Bytes().size(); size > capacity) {
      frameBuffer.Grow(std::max(size, 2 * capacity), frameLength);
    }
    return true;
  } catch (const std::bad_alloc&) {
    frameBuffer.Release();
    frameLength = 0;
    damaged = true;
    return false;
  }
}

void BaseDepacketizer::Store(std::vector<uint8_t>& kept, ByteSpan data, ByteSpan prefix) {
  try {
    kept.assign(prefix.begin(), prefix.end());
    kept.insert(kept.end(), data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    kept.clear();
  }
}

bool AudioDepacketizer::AddPacket(const RTPPacket& packet) {
  // Audio has no key frame to wait for, so the next packet is as good a start as any.
  if (damaged) Reset();
  AppendData(packet.payload);
  frameType = SetComplete(!packet.payload.empty()) ? FrameAudio : FrameUnknown;
  return complete;
}

std::unique_ptr<BaseDepacketizer> CreateDepacketizer(CodecId codec, size_t maxFrameSize) {
  if (codec == CodecJPEG) return std::make_unique<JPEGDepacketizer>(maxFrameSize);
  if (codec == CodecMPEG4) return std::make_unique<MPEG4Depacketizer>(maxFrameSize);
  if (codec == CodecH264) return std::make_unique<H264Depacketizer>(maxFrameSize);
  if (IsAudioCodec(codec)) return std::make_unique<AudioDepacketizer>(maxFrameSize, codec);
  return nullptr;
}

}  // namespace movra
