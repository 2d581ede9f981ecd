#include "text/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace movra {
namespace {

std::string Encode(std::string_view bytes, uint32_t flags, int lineLength = 0) {
  std::string text(Base64EncodeEx(AsBytes(bytes), {}, flags, lineLength, nullptr), '?');
  EXPECT_EQ(Base64EncodeEx(AsBytes(bytes), text, flags, lineLength, nullptr), text.size());
  return text;
}

std::string Decode(std::string_view text) {
  std::vector<uint8_t> bytes(Base64Decode(text, {}));
  bytes.resize(Base64Decode(text, bytes));
  return std::string(AsText(bytes));
}

TEST(Base64, EncodesAndDecodesEveryLengthOfLastGroup) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"M", "TQ=="},          {"Ma", "TWE="},
      {"Man", "TWFu"}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBE\x80", "+/++gA=="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Encode(bytes, Base64LineLenNone), text);
    EXPECT_EQ(Decode(text), bytes);
  }
}

TEST(Base64, BreaksBetweenLinesButNotAfterTheLast) {
  const auto zeros = [](size_t count) { return std::string(count, '\0'); };
  const auto line = [](size_t count) { return std::string(count, 'A'); };
  EXPECT_EQ(Encode(zeros(48), Base64LineLen64), line(64));
  EXPECT_EQ(Encode(zeros(49), Base64LineLen64), line(64) + "\r\nAA==");
  EXPECT_EQ(Encode(zeros(49), Base64LineLenParam, -1), line(64) + "\r\nAA==");
  EXPECT_EQ(Encode(zeros(60), Base64LineLen76), line(76) + "\r\nAAAA");
  EXPECT_EQ(Encode(zeros(6), Base64LineLenParam, 3), "AAA\r\nAAA\r\nAA");
  EXPECT_EQ(Encode(zeros(90), 9, 4), line(120));
}

TEST(Base64, DecodesLeniently) {
  EXPECT_EQ(Decode("T W\r\nF\xC3!u"), "Man");
  EXPECT_EQ(Decode("TQ==TWFu"), "M");
  EXPECT_EQ(Decode("TWFuTQ"), "Man");
}

TEST(Base64, StopsWhereItsFlagsSay) {
  const std::string_view text = "T\r\nW F!u";
  const std::pair<uint32_t, char> cases[] = {{Base64StopOnUnexpectedWhitespace, ' '},
                                             {Base64StopOnUnknownChar, '!'}};
  for (const auto& [flags, character] : cases) {
    uint8_t bytes[6];
    const char* bad = nullptr;
    Base64Result result = Base64Ok;
    EXPECT_EQ(Base64DecodeEx(text, bytes, flags, &bad, &result), 0u);
    EXPECT_EQ(bad, text.data() + text.find(character));
    EXPECT_STREQ(Base64GetErrorString(result), "Invalid data");
  }
  EXPECT_EQ(Base64GetErrorStringLength(4), 0u);
}

TEST(Base64, WritesNothingIntoTooSmallABuffer) {
  std::string text = "???";
  EXPECT_EQ(Base64Encode(AsBytes("M"), text), 0u);
  EXPECT_EQ(text, "???");

  uint8_t bytes[5] = {};
  Base64Result result = Base64Ok;
  EXPECT_EQ(Base64DecodeEx("TWFuTQ", bytes, 0, nullptr, &result), 0u);
  EXPECT_EQ(result, Base64InsufficientBuffer);
  EXPECT_EQ(bytes[0], 0);
}

}  // namespace
}  // namespace movra
