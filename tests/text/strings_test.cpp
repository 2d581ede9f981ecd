#include "text/strings.h"

#include <gmock/gmock.h>

#include <climits>

namespace movra {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

TEST(Strings, TrimsBlanksFromTheEndsOnly) {
  EXPECT_EQ(Trim(" \t a b\r\n"), "a b");
  EXPECT_EQ(Trim(" \t\r\n"), "");
  EXPECT_EQ(Trim("\va"), "\va");
}

TEST(Strings, IgnoresTheCaseOfLettersOnly) {
  EXPECT_TRUE(EqualsIgnoringCase("AZ-Content", "az-CONTENT"));
  EXPECT_FALSE(EqualsIgnoringCase("[", "{") || EqualsIgnoringCase("@", "`"));
  EXPECT_FALSE(EqualsIgnoringCase("ab", "abc"));
}

TEST(Strings, GetTokenLeavesTheLastPieceToTheCaller) {
  size_t pos = 0;
  EXPECT_EQ(GetToken("a:b::::c", pos, "::"), "a:b");
  EXPECT_EQ(GetToken("a:b::::c", pos, "::"), "");
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(GetToken("a:b::::c", pos, "::"), "");
  EXPECT_EQ(pos, 7u);
}

TEST(Strings, TokenizeSkipsEmptyRunsAndDropsWhatPassesTheLimit) {
  EXPECT_THAT(Tokenize(",a,,b:c,", ",:"), ElementsAre("a", "b", "c"));
  EXPECT_THAT(Tokenize(",a,,b:c,", ",:", 2), ElementsAre("a", "b"));
  EXPECT_THAT(Tokenize("a b", ""), ElementsAre("a b"));
  EXPECT_THAT(Tokenize("", ""), IsEmpty());
  EXPECT_THAT(Tokenize(",,", ","), IsEmpty());
}

TEST(Strings, SplitsLinesAtLineFeeds) {
  EXPECT_THAT(SplitLines("a\r\n\nb"), ElementsAre("a\r", "", "b"));
  EXPECT_THAT(SplitLines("a\n"), ElementsAre("a"));
}

TEST(Strings, DecodesHexUpToTheFirstFault) {
  const struct {
    const char* hex;
    bool ok;
    const char* bytes;
  } cases[] = {
      {"0aFF", true, "0AFF"},  {"", true, "0000"},      {"abc", false, "AB00"},
      {"12g4", false, "1200"}, {"12-4", false, "1200"}, {"123456", false, "1234"},
  };
  for (const auto& c : cases) {
    uint8_t bytes[2] = {};
    EXPECT_EQ(HexToBytes(c.hex, bytes), c.ok) << c.hex;
    EXPECT_EQ(BytesToHex(bytes), c.bytes) << c.hex;
  }
  EXPECT_TRUE(HexToBytes("12", {}));
}

TEST(Strings, ReadsKeyValueLinesAndKeepsTheFirstValue) {
  const StringMap map = ParseKeyValueLines(" Type : text/plain \r\na:b=c\nb=c:d\na=2\n\r\nlone");
  EXPECT_THAT(map, ElementsAre(Pair("", ""), Pair("Type", "text/plain"), Pair("a", "b=c"),
                               Pair("b", "c:d"), Pair("lone", "")));
  std::string value;
  EXPECT_TRUE(GetMapValue(value, map, "a"));
  EXPECT_FALSE(GetMapValue(value, map, "type"));
  EXPECT_EQ(value, "b=c");
}

TEST(Strings, ReadsTheNumberATextBeginsWith) {
  constexpr int kUntouched = 7;
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {" 42 ", true, 42}, {"300abc", true, 300},
      {"-5", true, -5},   {"+010", true, 10},
      {"0x1F", true, 0},  {" ", false, kUntouched},
      {"x1", false, 0},   {"2147483648", false, INT_MAX},
  };
  for (const auto& c : cases) {
    int value = kUntouched;
    EXPECT_EQ(FromString(value, c.text), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  EXPECT_EQ(ParseNumber<unsigned short>("65535"), 65535);
  EXPECT_EQ(ParseNumber<unsigned short>("70000"), std::nullopt);
}

TEST(Strings, ReadsNumbersAlikeUnderAnyLocaleOfTheHost) {
  struct Grouping : std::numpunct<char> {
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale before = std::locale::global({std::locale::classic(), new Grouping});
  EXPECT_EQ(ParseNumber<int>("640,480"), 640);
  std::locale::global(before);
}

TEST(Strings, FindsTheRangeOfAValue) {
  const int bounds[] = {10, 20, 30};
  const std::pair<int, uint32_t> cases[] = {{5, 0}, {10, 0}, {19, 0}, {20, 1}, {30, 2}, {99, 2}};
  for (const auto& [value, range] : cases) EXPECT_EQ(FindRange(value, bounds), range) << value;
  EXPECT_EQ(FindRange(5, {}), 0u);
}

}  // namespace
}  // namespace movra
