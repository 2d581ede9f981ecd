/*
 * Converts between calendar dates, Unix seconds and datetime milliseconds, formats them, and
 * sleeps. The current time and the length of a sleep come from movra::GetClock().
 */
#include "platform/datetime.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/clock.h"

namespace pt {

datetime now() { return kUnixEpoch + movra::GetClock().UnixMilliseconds(); }

datetime encodedate(int year, int month, int day) {
  // The calendar types wrap around silently, so the ranges come first.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return invdatetime;
  const auto date = std::chrono::year(year) / month / day;
  // Catches days that pass the ranges above but are not in the month, such as 30 February.
  if (!date.ok()) return invdatetime;
  return kUnixEpoch +
         std::chrono::milliseconds(std::chrono::sys_days(date).time_since_epoch()).count();
}

bool decodetime(datetime time, int& hour, int& minute, int& second, int& millisecond) {
  if (!isvalid(time)) return false;
  // Day 0 begins at midnight, so remainders are enough: 3,723,004 gives 1:02:03 and 4 ms.
  millisecond = static_cast<int>(time % 1000);
  second = static_cast<int>(time / 1000 % 60);
  minute = static_cast<int>(time / 60'000 % 60);
  hour = static_cast<int>(time / 3'600'000 % 24);
  return true;
}

datetime utodatetime(int64_t unixSeconds) {
  // Checked before the multiplication below, which could otherwise overflow.
  if (unixSeconds < -kUnixEpoch / 1000 || unixSeconds >= (kYear10000 - kUnixEpoch) / 1000) {
    return invdatetime;
  }
  return kUnixEpoch + unixSeconds * 1000;
}

std::string dttostring(datetime time, const char* format) {
  // Dividing before subtracting rounds down before 1970 too: one millisecond before the epoch
  // gives -1, not 0.
  const time_t seconds = time / 1000 - kUnixEpoch / 1000;
  std::tm fields{};
  char text[128];
  if (!gmtime_r(&seconds, &fields)) return {};
  // strftime() returns 0 when the text does not fit, which makes the result empty.
  return {text, std::strftime(text, sizeof text, format, &fields)};
}

void psleep(unsigned milliseconds) {
  std::this_thread::sleep_for(
      movra::GetClock().BlockingTime(std::chrono::milliseconds(milliseconds)));
}

}  // namespace pt
