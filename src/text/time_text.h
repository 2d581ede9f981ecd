#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/datetime.h"

namespace movra {

// For log lines: "12/20/2026 05:41:48.007" on a 12-hour clock, or "invdatetime".
std::string FormatDateTime(pt::datetime time);

// Broken-down UTC as Unix seconds; -1 outside the years 1900 to 9999 or with a field out of range.
int64_t TmToUnixSeconds(const std::tm& time);

// The same with the year in full and the month from 1.
int64_t DateToUnixSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace movra
