/*
 * Checks dates kept as milliseconds since the start of the year 1, their way to and from Unix
 * time, and the test clock that replaces the real one while it exists.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/clock.h"
#include "support/test_clock.h"

namespace movra {
namespace {

TEST(Datetime, CountsFromTheYearOneAndRefusesDaysThatDoNotExist) {
  EXPECT_EQ(pt::encodedate(1, 1, 1), 0);
  // 719162 days lie between the two dates, at 86400000 ms each.
  EXPECT_EQ(pt::encodedate(1970, 1, 1), 62'135'596'800'000);
  EXPECT_EQ(pt::encodedate(2024, 2, 29), pt::utodatetime(1'709'164'800));
  // The last three are valid dates once wrapped into the calendar's narrow types.
  const std::array<int, 3> dates[] = {{0, 1, 1},      {10'000, 1, 1}, {1900, 2, 29},
                                      {2026, 4, 31},  {2026, 0, 1},   {2026, 1, 0},
                                      {2026, 257, 1}, {2026, 1, 257}, {65'536 + 2026, 1, 1}};
  // In eight bits 257 would become 1, and in sixteen bits 65536 + 2026 would become 2026.
  for (const auto& [year, month, day] : dates) {
    EXPECT_EQ(pt::encodedate(year, month, day), pt::invdatetime) << year << month << day;
  }
}

TEST(Datetime, TakesUnixTimesWithinItsYearsOnly) {
  EXPECT_EQ(pt::utodatetime(253'402'300'799),
            pt::encodedate(9999, 12, 31) + pt::encodetime(23, 59, 59, 0));
  EXPECT_EQ(pt::utodatetime(-62'135'596'800), 0);
  // The first two are one second outside the range on either side. The last two would overflow if
  // they were turned into milliseconds unchecked.
  for (const int64_t seconds : {253'402'300'800, -62'135'596'801, INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(pt::utodatetime(seconds), pt::invdatetime) << seconds;
  }
}

TEST(Datetime, BreaksATimeDownInUtc) {
  // 27 hours run over into the next day, which gives 3 o'clock on 2 January.
  const pt::datetime time = pt::encodedate(2025, 1, 1) + pt::encodetime(27, 4, 5, 678);
  std::array<int, 4> fields{};
  EXPECT_TRUE(pt::decodetime(time, fields[0], fields[1], fields[2], fields[3]));
  // A failed call must not touch the fields, which are compared only afterwards.
  EXPECT_FALSE(pt::decodetime(pt::invdatetime, fields[0], fields[1], fields[2], fields[3]));
  EXPECT_EQ(fields, (std::array{3, 4, 5, 678}));
  EXPECT_EQ(pt::dttostring(time, "%Y-%m-%d %H:%M:%S"), "2025-01-02 03:04:05");
  EXPECT_EQ(ToUnixStamp(time).seconds, 1'735'787'045);
  EXPECT_EQ(ToUnixStamp(time).milliseconds, 678);
}

TEST(Clock, IsTheSourceOfAllTimeWhileInstalled) {
  {
    constexpr time_t kStart = test::TestClock::kStart;
    test::TestClock clock;
    clock.Advance(std::chrono::milliseconds(999));
    EXPECT_EQ(pt::now(), pt::utodatetime(kStart) + 999);
    // The 999 ms don't complete a second, so the difference is exactly 10.
    EXPECT_EQ(ElapsedSeconds(kStart - 10), 10);
    EXPECT_EQ(ElapsedSeconds(kStart + 300), 300);  // the clock was set back
    // Only noted by the test clock; a real sleep would hold the test up for an hour.
    pt::psleep(3'600'000);
    EXPECT_EQ(clock.WantedBlocking(), std::chrono::hours(1));
  }
  EXPECT_NEAR(UnixTime(), std::time(nullptr), 60);
}

}  // namespace
}  // namespace movra
