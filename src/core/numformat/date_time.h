// Dates and times as serial day numbers: whole days since 1899-12-30, the time of day as the
// fraction. The scale is linear also before the epoch: -0.25 is 1899-12-29 18:00, so the date of
// a serial is floor(serial) and its time of day serial - floor(serial). (Serials from 61 on agree
// with the 1900 date system of spreadsheet files; the readers convert the 1904 system.)
#pragma once

#include <chrono>
#include <cstdint>

namespace cellora {

inline constexpr double kMsPerDay = 86400000.0;
// Days from 1899-12-30 to 1904-01-01, the epoch of the 1904 date system.
inline constexpr double kDate1904Offset = 1462.0;
// 0001-01-01 and 9999-12-31, the range every function here accepts.
inline constexpr int32_t kMinDateSerial = -693593;
inline constexpr int32_t kMaxDateSerial = 2958465;

struct TsDateParts {
  int32_t Year = 1899;
  uint32_t Month = 12;  // 1..12
  uint32_t Day = 30;    // 1..31
  bool operator==(const TsDateParts&) const = default;
};

struct TsTimeParts {
  uint32_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  bool operator==(const TsTimeParts&) const = default;
};

bool IsLeapYear(int32_t year);
uint32_t DaysInMonth(int32_t year, uint32_t month);  // 0 for a month outside 1..12

// False for a date outside 0001-01-01..9999-12-31 or a day that the month does not have.
bool TryEncodeDate(int32_t year, uint32_t month, uint32_t day, double& serial);
// A time of day as a fraction; false unless hour < 24, minute < 60, second < 60, ms < 1000.
bool TryEncodeTime(uint32_t hour, uint32_t minute, uint32_t second, uint32_t ms, double& fraction);

// False for NaN, infinities and serials outside the supported range.
bool TryDecodeDate(double serial, TsDateParts& date);
// The serial rounded to whole milliseconds; a time of 24:00 after rounding carries into the date.
bool TryDecodeDateTime(double serial, TsDateParts& date, TsTimeParts& time);
// Time of day of the serial (floor semantics), rounded to milliseconds, 23:59:59.9995 and later
// give 00:00:00.000. NaN and infinities give midnight.
TsTimeParts DecodeTime(double serial);

// 1 = Sunday .. 7 = Saturday; 0 for a serial outside the supported range.
uint32_t DayOfWeek(double serial);

// Conversions to and from the standard calendar types.
std::chrono::sys_days SerialToSysDays(int32_t serial);
int32_t SysDaysToSerial(std::chrono::sys_days days);

}  // namespace cellora
