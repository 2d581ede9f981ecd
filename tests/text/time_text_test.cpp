#include "text/time_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace movra {
namespace {

TEST(TimeText, FormatsOnATwelveHourClock) {
  EXPECT_EQ(FormatDateTime(pt::encodedate(2026, 12, 20) + pt::encodetime(17, 41, 48, 7)),
            "12/20/2026 05:41:48.007");
  EXPECT_EQ(FormatDateTime(pt::kUnixEpoch - 1), "12/31/1969 11:59:59.999");
  EXPECT_EQ(FormatDateTime(pt::invdatetime), "invdatetime");
}

TEST(TimeText, TurnsValidDatesIntoUnixSeconds) {
  const struct {
    int year, month, day, hour, minute, second;
    int64_t seconds;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {2000, 2, 29, 23, 59, 59, 951'868'799},
      {2038, 1, 19, 3, 14, 8, 2'147'483'648},
      {1900, 1, 1, 0, 0, 0, -2'208'988'800},
      {1899, 12, 31, 0, 0, 0, -1},
      {2100, 2, 29, 0, 0, 0, -1},
      {2026, 13, 1, 0, 0, 0, -1},
      {2026, 1, 1, 24, 0, 0, -1},
      {2026, 1, 1, 0, -1, 0, -1},
      {2026, 1, 1, 0, 0, 60, -1},
  };
  for (const auto& c : cases) {
    const std::tm time{c.second, c.minute, c.hour, c.day, c.month - 1, c.year - 1900};
    EXPECT_EQ(TmToUnixSeconds(time), c.seconds) << c.year;
    EXPECT_EQ(DateToUnixSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second), c.seconds);
  }
  EXPECT_EQ(TmToUnixSeconds({.tm_mday = 1, .tm_mon = INT_MAX, .tm_year = INT_MAX}), -1);
}

}  // namespace
}  // namespace movra
