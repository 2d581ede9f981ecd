/*
 * Tests how event flags and the capture time are read from a JPEG footer, and the flags from H.264
 * user data. The helpers reduce a parse to a short string, so that one table can check both
 * formats, and refused data gives a word that differs from the empty string for no event.
 */
#include "camera/rig.h"

namespace movra::test {
namespace {

// "M", "1" and "2" for motion and the alarm inputs.
std::string Flags(const MovraFrameEvents& events) {
  return std::string(events.motion ? "M" : "") + (events.alarmIn1 ? "1" : "") +
         (events.alarmIn2 ? "2" : "");
}

std::string FooterFlags(const std::string& footer, MovraFamily family) {
  MovraFrameEvents events{};
  return events.ParseJpegFooter(AsBytes(footer), family, 30) ? Flags(events) : "refused";
}

std::string UserDataFlags(const std::string& data, MovraFamily family) {
  MovraFrameEvents events{};
  return events.ParseH264UserData(AsBytes(data), family) ? Flags(events) : "refused";
}

const std::vector<int> kMagic = {0x71, 0x01};

TEST(FrameEvents, EventCodeIsReadFromThreeBits) {
  const Lines flags = {"", "1", "2", "M1", "M1", "M2", "", ""};
  for (int code = 0; code < 8; ++code) {
    SCOPED_TRACE(code);
    // The code sits in bits 4 to 6, and the other bits are set to show that they are ignored: code
    // 3 gives 0xBF, read as motion with input 1.
    const int byte = code << 4 | 0x8F;
    for (const MovraFamily family : {Family1, Family5}) {
      EXPECT_EQ(FooterFlags(Block(48, {{1, {byte}}}), family), flags[code]);
      EXPECT_EQ(UserDataFlags(Block(30, {{0, kMagic}, {7, {byte}}}), family), flags[code]);
    }
    // For family 5, code 6 means that the real code is elsewhere: at offset 27 of the footer, or
    // in the next byte of the user data.
    EXPECT_EQ(FooterFlags(Block(32, {{1, {0x60}}, {27, {byte}}}), Family5), flags[code]);
    EXPECT_EQ(UserDataFlags(Block(30, {{0, kMagic}, {7, {0x60, byte}}}), Family5), flags[code]);
  }
}

TEST(FrameEvents, EachFamilyHasItsOwnEscape) {
  // Code 7 sends families 1 and 2 to the two event bytes, where 0x01, 0x02 is input 1 with motion.
  // Code 6 sends family 5 to the 0x50 instead, which is code 5, M2; for family 4 it is no event.
  const struct {
    MovraFamily family;
    int code;
    std::vector<int> eventBytes;
    std::string flags;
  } cases[] = {{Family1, 0x70, {0x01, 0x02}, "M1"}, {Family2, 0x70, {0x02, 0x00}, "2"},
               {Family3, 0x70, {0xFC, 0xFD}, ""},   {Family4, 0x60, {0x03, 0x02}, ""},
               {Family5, 0x70, {0x03, 0x02}, ""},   {Family5, 0x60, {0x03, 0x00}, "M2"}};
  for (const auto& [family, code, eventBytes, flags] : cases) {
    EXPECT_EQ(FooterFlags(Block(48, {{1, {code}}, {27, {0x50}}, {33, eventBytes}}), family), flags);
    EXPECT_EQ(UserDataFlags(Block(30, {{0, kMagic}, {7, {code, 0x50}}, {10, eventBytes}}), family),
              flags);
  }
}

TEST(FrameEvents, ShortOrForeignDataIsRefused) {
  EXPECT_EQ(FooterFlags(Block(47), Family1), "refused");
  EXPECT_EQ(FooterFlags(Block(31), Family5), "refused");
  EXPECT_EQ(FooterFlags(Block(48), Unknown), "refused");
  EXPECT_EQ(UserDataFlags(Block(29, {{0, kMagic}}), Family1), "refused");
  EXPECT_EQ(UserDataFlags(Block(29, {{0, kMagic}}), Family5), "refused");
  EXPECT_EQ(UserDataFlags(Block(30, {{0, {0x01, 0x71}}}), Family1), "refused");
  EXPECT_EQ(UserDataFlags(Block(30, {{0, kMagic}}), Unknown), "refused");
}

TEST(FrameEvents, FooterCountsFramesWithinTheSecond) {
  const std::string footer = Block(48, {{8, {125, 1, 2, 3, 4, 5, 3}}});
  // The frame number 3 is multiplied by 1000 / fps in whole milliseconds, so 15 fps gives 3 * 66 =
  // 198. A rate of 0 must not be divided by, and counts 1 ms a frame.
  for (const auto& [fps, milliseconds] : {std::pair{15, 198}, {1, 3000}, {0, 3}}) {
    MovraFrameEvents events{};
    ASSERT_TRUE(events.ParseJpegFooter(AsBytes(footer), Family1, fps));
    EXPECT_EQ(events.captureTime - pt::kUnixEpoch, kCameraSecond + milliseconds);
  }
}

}  // namespace
}  // namespace movra::test
