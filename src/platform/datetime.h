#pragma once

#include <cstdint>
#include <string>

// Dates and times in the manner of the PTypes library. Everything is UTC.
namespace pt {

// Milliseconds since 0001-01-01 00:00.
using datetime = int64_t;

inline constexpr datetime invdatetime = -1;
inline constexpr datetime kUnixEpoch = 62'135'596'800'000;
inline constexpr datetime kYear10000 = 315'537'897'600'000;

constexpr bool isvalid(datetime time) { return time >= 0 && time < kYear10000; }

datetime now();

// Midnight of that day, or invdatetime if there is no such day in the years 1 to 9999.
datetime encodedate(int year, int month, int day);

// A span to add to a date. The fields are not checked: 25 hours reach into the next day.
constexpr datetime encodetime(int64_t hour, int64_t minute, int64_t second, int64_t millisecond) {
  return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
}

// The time of day. False, with nothing written, for an invalid time.
bool decodetime(datetime time, int& hour, int& minute, int& second, int& millisecond);

// invdatetime for a Unix time outside the years 1 to 9999.
datetime utodatetime(int64_t unixSeconds);

// `format` is that of strftime.
std::string dttostring(datetime time, const char* format);

void psleep(unsigned milliseconds);

}  // namespace pt

namespace movra {

// A time as the host's documents and packets carry it.
struct UnixStamp {
  int64_t seconds = 0;
  uint16_t milliseconds = 0;
};

constexpr UnixStamp ToUnixStamp(pt::datetime time) {
  return {(time - pt::kUnixEpoch) / 1000, static_cast<uint16_t>(time % 1000)};
}

}  // namespace movra
