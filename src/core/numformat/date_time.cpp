/*
 * Converts between serial day numbers and calendar dates and times using std::chrono's civil
 * calendar. A fixed day offset maps serials onto sys_days, and the Try functions report invalid
 * input by returning false. Decoding rounds to whole milliseconds.
 */
#include "numformat/date_time.h"

#include <cmath>

namespace cellora {

namespace {

namespace chr = std::chrono;

// 1899-12-30 as a count of days since 1970-01-01.
constexpr int32_t kEpochOffset =
    chr::sys_days{chr::year{1899} / chr::December / 30}.time_since_epoch().count();

// The upper bound is exclusive at kMaxDateSerial + 1, so any time of day on 9999-12-31 is
// accepted.
bool InSerialRange(double serial) {
  return std::isfinite(serial) && serial >= kMinDateSerial && serial < kMaxDateSerial + 1.0;
}

TsDateParts PartsOfDay(int32_t serial) {
  chr::year_month_day ymd{SerialToSysDays(serial)};
  return {static_cast<int32_t>(ymd.year()), static_cast<uint32_t>(ymd.month()),
          static_cast<uint32_t>(ymd.day())};
}

}  // namespace

bool IsLeapYear(int32_t year) { return chr::year{year}.is_leap(); }

uint32_t DaysInMonth(int32_t year, uint32_t month) {
  if (month < 1 || month > 12) return 0;
  chr::year_month_day_last last{chr::year{year}, chr::month_day_last{chr::month{month}}};
  return static_cast<uint32_t>(last.day());
}

chr::sys_days SerialToSysDays(int32_t serial) {
  // Widens to 64 bits before adding the offset so the sum cannot overflow int32_t.
  return chr::sys_days{chr::days{static_cast<int64_t>(serial) + kEpochOffset}};
}

int32_t SysDaysToSerial(chr::sys_days days) {
  return static_cast<int32_t>(days.time_since_epoch().count() - kEpochOffset);
}

bool TryEncodeDate(int32_t year, uint32_t month, uint32_t day, double& serial) {
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
  chr::year_month_day ymd{chr::year{year}, chr::month{month}, chr::day{day}};
  serial = SysDaysToSerial(chr::sys_days{ymd});
  return true;
}

bool TryEncodeTime(uint32_t hour, uint32_t minute, uint32_t second, uint32_t ms,
                   double& fraction) {
  if (hour >= 24 || minute >= 60 || second >= 60 || ms >= 1000) return false;
  // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  fraction = ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + ms) / kMsPerDay;
  return true;
}

bool TryDecodeDate(double serial, TsDateParts& date) {
  if (!InSerialRange(serial)) return false;
  date = PartsOfDay(static_cast<int32_t>(std::floor(serial)));
  return true;
}

bool TryDecodeDateTime(double serial, TsDateParts& date, TsTimeParts& time) {
  if (!InSerialRange(serial)) return false;
  // Rounds once to whole milliseconds and then splits into day and time. For -0.25, totalMs is
  // -21600000; C++ division truncates toward zero, giving day 0 and msOfDay -21600000, which the
  // branch below turns into day -1 and 64800000 ms (18:00).
  const int64_t totalMs = std::llround(serial * kMsPerDay);
  const int64_t msPerDay = static_cast<int64_t>(kMsPerDay);
  int64_t day = totalMs / msPerDay;
  int64_t msOfDay = totalMs % msPerDay;
  if (msOfDay < 0) {
    msOfDay += msPerDay;
    --day;
  }
  if (day > kMaxDateSerial) return false;  // 9999-12-31 23:59:59.9999 rounds past the range
  date = PartsOfDay(static_cast<int32_t>(day));
  const auto ms = static_cast<uint32_t>(msOfDay);
  time = {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
  return true;
}

TsTimeParts DecodeTime(double serial) {
  if (!std::isfinite(serial)) return {};
  const double frac = serial - std::floor(serial);
  // frac lies in [0, 1), but rounding can reach a full day. That value becomes midnight without
  // any carry into a date.
  auto ms = static_cast<uint32_t>(std::llround(frac * kMsPerDay));
  if (ms >= static_cast<uint32_t>(kMsPerDay)) ms = 0;
  return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

uint32_t DayOfWeek(double serial) {
  if (!InSerialRange(serial)) return 0;
  chr::weekday wd{SerialToSysDays(static_cast<int32_t>(std::floor(serial)))};
  // c_encoding counts Sunday as 0, so adding 1 gives the 1..7 scale.
  return wd.c_encoding() + 1;
}

}  // namespace cellora
