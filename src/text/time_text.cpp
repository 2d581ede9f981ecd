#include "text/time_text.h"

#include <cstdio>

#include "platform/saturate.h"

namespace movra {

std::string FormatDateTime(pt::datetime time) {
  int hour, minute, second, millisecond;
  if (!pt::decodetime(time, hour, minute, second, millisecond)) return "invdatetime";
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%03d", millisecond);
  return pt::dttostring(time, "%m/%d/%Y %I:%M:%S") + fraction;
}

int64_t TmToUnixSeconds(const std::tm& time) {
  return DateToUnixSeconds(SaturateToInt(int64_t{time.tm_year} + 1900),
                           SaturateToInt(int64_t{time.tm_mon} + 1), time.tm_mday, time.tm_hour,
                           time.tm_min, time.tm_sec);
}

int64_t DateToUnixSeconds(int year, int month, int day, int hour, int minute, int second) {
  const pt::datetime date = pt::encodedate(year, month, day);
  const auto below = [](int value, int limit) { return value >= 0 && value < limit; };
  if (year < 1900 || !pt::isvalid(date) || !below(hour, 24) || !below(minute, 60) ||
      !below(second, 60)) {
    return -1;
  }
  return ToUnixStamp(date + pt::encodetime(hour, minute, second, 0)).seconds;
}

}  // namespace movra
