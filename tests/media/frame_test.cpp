/*
 * Fixes the names and numbers that belong to each codec, and the text that a FrameInfo gives of
 * itself before and after Clear().
 */
#include "media/frame.h"

#include <gtest/gtest.h>

namespace movra {
namespace {

TEST(Codec, HasItsClassNameAndHostNumbers) {
  // A kind of '-' means that none of the three predicates accepts the number. A stream type of 255
  // does not by itself mean an unknown codec, as G711_a gives it too.
  const struct {
    uint32_t id;
    char kind;
    const char* name;
    uint32_t formatFlag;
    uint32_t streamType;
  } cases[] = {
      {0, 'v', "JPEG", 8, 128},     {1, '-', "Unknown", 0, 255},  {2, '-', "Unknown", 0, 255},
      {3, 'v', "H.263", 0, 131},    {4, 'v', "MPEG-4", 32, 132},  {5, 'v', "H.264", 64, 133},
      {6, '-', "Unknown", 0, 255},  {7, 'a', "G711_u", 0, 144},   {8, 'a', "G711_a", 0, 255},
      {9, 'a', "AAC", 0, 148},      {10, 'a', "G726_24", 0, 145}, {11, 'a', "G726_32", 0, 145},
      {12, '-', "Unknown", 0, 255}, {13, 'm', "Unknown", 0, 255}, {255, '-', "Unknown", 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The cast also lets through numbers without a codec, which must get an answer as well.
    const auto codec = static_cast<CodecId>(c.id);
    EXPECT_EQ(IsVideoCodec(codec), c.kind == 'v');
    EXPECT_EQ(IsAudioCodec(codec), c.kind == 'a');
    EXPECT_EQ(IsMetadataCodec(codec), c.kind == 'm');
    EXPECT_EQ(GetCodecName(codec), c.name);
    EXPECT_EQ(GetVideoFormatFlag(codec), c.formatFlag);
    EXPECT_EQ(GetCodecStreamType(codec), c.streamType);
  }
}

TEST(FrameInfo, DescribesItselfAndKeepsOnlyItsTimestampWhenCleared) {
  uint8_t bytes[5] = {};
  // The user data is a view of the first two of the same five bytes. The 7 added to the epoch
  // appears as .007, so it counts milliseconds.
  FrameInfo frame{bytes, FrameP, {bytes, 2}, CodecH264, pt::kUnixEpoch + 7, 640, 480, 1234};
  EXPECT_EQ(frame.ToString(),
            "H.264; P-frame; 01/01/1970 12:00:00.007; 640x480; 5 bytes; User Data: 2 bytes");
  EXPECT_EQ(GetFrameTypeName(static_cast<FrameType>(5)), "I don't know");

  frame.Clear();
  EXPECT_FALSE(frame.HasData() || frame.HasUserData());
  EXPECT_EQ(frame.ToString(), "");
  EXPECT_EQ(frame.codec, CodecNone);
  EXPECT_EQ(frame.captureTime, pt::invdatetime);
  EXPECT_EQ(frame.rtpTimestamp, 1234u);
}

}  // namespace
}  // namespace movra
