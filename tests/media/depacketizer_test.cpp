/*
 * Checks what does not hang on the details of one format: which codecs the factory serves, how
 * payloads gather into a frame, how buffers grow, and what Reset() clears. The last test feeds
 * random payloads to the video codecs and watches one invariant, that a frame is never both
 * complete and damaged.
 */
#include "media/depacketizer.h"

#include <random>

#include "media/fixtures.h"

namespace movra::test {
namespace {

TEST(Depacketizer, ExistsForEveryCodecThatCanBeRebuilt) {
  for (const CodecId codec : {CodecJPEG, CodecMPEG4, CodecH264, CodecG711U, CodecG711A, CodecAAC,
                              CodecG726_24, CodecG726_32}) {
    const auto depacketizer = CreateDepacketizer(codec, 64);
    ASSERT_TRUE(depacketizer) << codec;
    EXPECT_EQ(depacketizer->codec, codec);
  }
  // For these the factory returns null, which callers must expect.
  for (const CodecId codec : {CodecH263, CodecAnyVideo, CodecAnyAudio, CodecMetadata, CodecNone}) {
    EXPECT_FALSE(CreateDepacketizer(codec, 64)) << codec;
  }
}

TEST(Depacketizer, MakesAnAudioFrameOfEachPayload) {
  const auto audio = CreateDepacketizer(CodecG711A, 64);
  EXPECT_TRUE(Starts(*audio, "D5"));
  EXPECT_TRUE(Add(*audio, "D5 55"));
  EXPECT_EQ(audio->frameType, FrameAudio);
  EXPECT_EQ(FrameOf(*audio), "D555");
  // An empty payload completes nothing, even with the marker, and ends the completeness that the
  // packet before it had reached.
  EXPECT_FALSE(Add(*audio, "", kMarker));
  EXPECT_FALSE(audio->complete);
  EXPECT_EQ(audio->frameType, FrameUnknown);
}

TEST(Depacketizer, GrowsPastItsBufferAndStartsAfreshOnReset) {
  const auto audio = CreateDepacketizer(CodecG711U, 4);
  Add(*audio, "010203");
  Add(*audio, Repeat("AB", 10));
  // Takes the frame from 13 bytes to 70,013, also beyond what a 16-bit length could count.
  Add(*audio, Repeat("CD", 70'000));
  audio->SetUserData(FromHex("71 01 02"));
  // Replaces the earlier user data instead of adding to it.
  audio->SetUserData(FromHex("71 05"));
  EXPECT_EQ(FrameOf(*audio), "010203" + Repeat("AB", 10) + Repeat("CD", 70'000));
  EXPECT_EQ(BytesToHex(audio->UserData()), "7105");
  EXPECT_EQ(audio->ToString(), "FrameSize: 70013 bytes; User Data: 2 bytes");

  audio->Reset();
  EXPECT_FALSE(audio->complete);
  EXPECT_EQ(audio->ToString(), "Unknown frame; FrameSize: 0 bytes; ");
}

// Most of its worth is under the sanitizers.
TEST(Depacketizer, SurvivesRandomPayloads) {
  // Pieces that mean something to one of the codecs reach deeper than plain noise.
  const char* const kPieces[] = {"00",       "00000000", "000001",   "000001B0", "000001B5",
                                 "00000100", "00000120", "000001B6", "6764",     "68",
                                 "65",       "7C85",     "7D",       "19",       "FF"};
  // The fixed seed gives the same sequence in each run, so a failure can be repeated.
  std::mt19937 random(1);
  for (const CodecId codec : {CodecJPEG, CodecMPEG4, CodecH264}) {
    // With no room at the start, the buffer has to grow from nothing.
    auto depacketizer = CreateDepacketizer(codec, 0);
    int completed = 0;
    for (int i = 0; i < 5000; ++i) {
      std::string payload;
      // Between 0 and 15 pieces, so empty payloads occur too.
      for (auto pieces = random() % 16; pieces > 0; --pieces) {
        const uint8_t noise = random();
        payload += random() % 2 ? kPieces[noise % std::size(kPieces)] : BytesToHex({&noise, 1});
      }
      Starts(*depacketizer, payload);
      completed += Add(*depacketizer, payload, random() % 2);
      ASSERT_FALSE(depacketizer->complete && depacketizer->damaged);
      if (random() % 4 == 0) depacketizer->Reset();
      // Reset() keeps parameter sets, so only a new object returns to the state in which none are
      // held.
      if (random() % 64 == 0) depacketizer = CreateDepacketizer(codec, 0);
    }
    // Without completed frames the invariant above would hold trivially.
    EXPECT_GT(completed, 0) << codec;
  }
}

}  // namespace
}  // namespace movra::test
