/*
 * Looks up names and the host's numbers for codecs and frame types, and puts a frame's details
 * into one line of text. The codec lookups share one table and one fallback, so a codec gets all
 * its answers from the same row.
 */
#include "media/frame.h"

#include <iterator>

#include "text/time_text.h"

namespace movra {
namespace {

struct CodecTraits {
  CodecId codec;
  const char* name;
  uint32_t formatFlag;
  uint32_t streamType;
};

constexpr CodecTraits kCodecs[] = {
    {CodecJPEG, "JPEG", 8, 128},       {CodecH263, "H.263", 0, 131},
    {CodecMPEG4, "MPEG-4", 32, 132},   {CodecH264, "H.264", 64, 133},
    {CodecG711U, "G711_u", 0, 144},    {CodecG711A, "G711_a", 0, 255},
    {CodecAAC, "AAC", 0, 148},         {CodecG726_24, "G726_24", 0, 145},
    {CodecG726_32, "G726_32", 0, 145},
};

CodecTraits TraitsOf(CodecId codec) {
  for (const CodecTraits& traits : kCodecs) {
    if (traits.codec == codec) return traits;
  }
  // CodecNone, CodecMetadata and the two CodecAny values have no row and end here. The 255 alone
  // does not tell them apart, as CodecG711A has it in its row.
  return {codec, "Unknown", 0, 255};
}

}  // namespace

uint32_t GetVideoFormatFlag(CodecId codec) { return TraitsOf(codec).formatFlag; }

uint32_t GetCodecStreamType(CodecId codec) { return TraitsOf(codec).streamType; }

std::string GetCodecName(CodecId codec) { return TraitsOf(codec).name; }

std::string GetFrameTypeName(FrameType type) {
  static constexpr const char* kNames[] = {"Unknown frame type", "I-frame", "P-frame", "B-frame",
                                           "Audio"};
  // The names stand in the order of the enumeration's numbers; a number past FrameAudio must not
  // index the array.
  return type < std::size(kNames) ? kNames[type] : "I don't know";
}

std::string FrameInfo::ToString() const {
  if (!HasData()) return {};
  std::string text = GetCodecName(codec) + "; " + GetFrameTypeName(frameType) + "; " +
                     FormatDateTime(captureTime) + "; " + std::to_string(width) + "x" +
                     std::to_string(height) + "; " + std::to_string(data.size()) + " bytes; ";
  if (HasUserData()) text += "User Data: " + std::to_string(userData.size()) + " bytes";
  return text;
}

}  // namespace movra
