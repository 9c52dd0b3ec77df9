// Date and time functions. Serials count days since 1899-12-30; out-of-range parts of DATE and
// TIME carry into the next larger unit, and what has no date becomes #NUM!, never an exception.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

constexpr double kSecondsPerDay = 86400.0;

// Serial of the first day of a month counted from year 0 (months may be any whole number).
bool MonthStart(int64_t year, int64_t month, double& serial) {
  int64_t total = year * 12 + (month - 1);
  int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
  int64_t m = total - y * 12 + 1;
  if (y < 1 || y > 9999) return false;
  return TryEncodeDate(static_cast<int32_t>(y), static_cast<uint32_t>(m), 1, serial);
}

bool InDateRange(double serial) { return serial >= kMinDateSerial && serial < kMaxDateSerial + 1.0; }

// A serial's date parts; #NUM! for serials before the epoch or beyond 9999.
bool DateParts(const TResult& a, TsDateParts& date, TResult& result, double* serialOut = nullptr) {
  double serial;
  if (!DateArg(a, serial, result)) return false;
  if (serial < 0 || !TryDecodeDate(std::floor(serial), date)) {
    MakeErrorResult(result, errOverflow);
    return false;
  }
  if (serialOut) *serialOut = serial;
  return true;
}

// Seconds of the time of day, rounded to whole seconds.
bool DaySeconds(const TResult& a, int64_t& seconds, TResult& result) {
  double serial;
  if (!DateArg(a, serial, result)) return false;
  if (serial < 0 || serial > kMaxDateSerial + 1.0) {
    MakeErrorResult(result, errOverflow);
    return false;
  }
  double s = std::round((serial - std::floor(serial)) * kSecondsPerDay);
  seconds = static_cast<int64_t>(s) % 86400;
  return true;
}

void FnDate(TResult& result, const TArgs& args) {
  int64_t y, m, d;
  const int64_t big = 1000000000;
  if (!IntegerArg(args[0], y, result, -big, big, errOverflow) ||
      !IntegerArg(args[1], m, result, -big, big, errOverflow) ||
      !IntegerArg(args[2], d, result, -big, big, errOverflow))
    return;
  if (y >= 0 && y < 1900) y += 1900;
  double serial;
  if (y < 0 || y > 9999 || !MonthStart(y, m, serial)) return MakeErrorResult(result, errOverflow);
  serial += static_cast<double>(d - 1);
  if (serial < 0 || !InDateRange(serial)) return MakeErrorResult(result, errOverflow);
  MakeDateTimeResult(result, serial);
}

void FnTime(TResult& result, const TArgs& args) {
  int64_t h, n, s;
  const int64_t big = 1000000000;
  if (!IntegerArg(args[0], h, result, -big, big, errOverflow) ||
      !IntegerArg(args[1], n, result, -big, big, errOverflow) ||
      !IntegerArg(args[2], s, result, -big, big, errOverflow))
    return;
  int64_t total = h * 3600 + n * 60 + s;
  if (total < 0) return MakeErrorResult(result, errOverflow);
  MakeDateTimeResult(result, static_cast<double>(total % 86400) / kSecondsPerDay);
}

int64_t MonthsBetween(const TsDateParts& a, const TsDateParts& b) {
  int64_t months = (int64_t(b.Year) - a.Year) * 12 + (int64_t(b.Month) - a.Month);
  if (b.Day < a.Day) --months;
  return months;
}

// Days from the start date's month and day, moved into the year of the end date (or the year
// before when that lies after the end), to the end date.
double DaysIgnoringYears(const TsDateParts& a, const TsDateParts& b, double endSerial) {
  int32_t year = b.Year;
  if (b.Month < a.Month || (b.Month == a.Month && b.Day < a.Day)) --year;
  uint32_t day = std::min(a.Day, DaysInMonth(year, a.Month));
  double start = 0;
  TryEncodeDate(year, a.Month, day, start);
  return endSerial - start;
}

double DaysIgnoringMonths(const TsDateParts& a, const TsDateParts& b) {
  if (b.Day >= a.Day) return double(b.Day) - a.Day;
  int32_t y = b.Year;
  uint32_t m = b.Month == 1 ? 12 : b.Month - 1;
  if (b.Month == 1) --y;
  int64_t days = int64_t(DaysInMonth(y, m)) - a.Day + b.Day;
  return days < 0 ? double(b.Day) : double(days);
}

void FnDateDif(TResult& result, const TArgs& args) {
  TsDateParts a, b;
  double s1, s2;
  std::string unit;
  if (!DateParts(args[0], a, result, &s1) || !DateParts(args[1], b, result, &s2) ||
      !TextArg(args[2], unit, result))
    return;
  s1 = std::floor(s1);
  s2 = std::floor(s2);
  if (s1 > s2) return MakeErrorResult(result, errOverflow);
  unit = Utf8Upper(unit);
  double v;
  if (unit == "D") v = s2 - s1;
  else if (unit == "M") v = double(MonthsBetween(a, b));
  else if (unit == "Y") v = double(MonthsBetween(a, b) / 12);
  else if (unit == "YM") v = double(MonthsBetween(a, b) % 12);
  else if (unit == "MD") v = DaysIgnoringMonths(a, b);
  else if (unit == "YD") v = DaysIgnoringYears(a, b, s2);
  else return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, v);
}

// A text argument read as date or time; numbers are not accepted by these two.
bool TextSerial(const TResult& a, double& serial, TResult& result) {
  TResult v;
  DereferenceCell(a, v);
  if (v.ResultType == rtError) {
    MakeErrorResult(result, v.ErrorValue);
    return false;
  }
  if (v.ResultType != rtString || !TextToDateSerial(v.StrValue, serial, ArgSettings(a)) || serial < 0 ||
      !InDateRange(serial)) {
    MakeErrorResult(result, errWrongType);
    return false;
  }
  return true;
}

void FnDateValue(TResult& result, const TArgs& args) {
  double serial;
  if (TextSerial(args[0], serial, result)) MakeDateTimeResult(result, std::floor(serial));
}

void FnTimeValue(TResult& result, const TArgs& args) {
  double serial;
  if (TextSerial(args[0], serial, result)) MakeDateTimeResult(result, serial - std::floor(serial));
}

void FnYear(TResult& result, const TArgs& args) {
  TsDateParts d;
  if (DateParts(args[0], d, result)) MakeIntegerResult(result, d.Year);
}
void FnMonth(TResult& result, const TArgs& args) {
  TsDateParts d;
  if (DateParts(args[0], d, result)) MakeIntegerResult(result, d.Month);
}
void FnDay(TResult& result, const TArgs& args) {
  TsDateParts d;
  if (DateParts(args[0], d, result)) MakeIntegerResult(result, d.Day);
}
void FnHour(TResult& result, const TArgs& args) {
  int64_t s;
  if (DaySeconds(args[0], s, result)) MakeIntegerResult(result, s / 3600);
}
void FnMinute(TResult& result, const TArgs& args) {
  int64_t s;
  if (DaySeconds(args[0], s, result)) MakeIntegerResult(result, s / 60 % 60);
}
void FnSecond(TResult& result, const TArgs& args) {
  int64_t s;
  if (DaySeconds(args[0], s, result)) MakeIntegerResult(result, s % 60);
}

void FnWeekday(TResult& result, const TArgs& args) {
  TsDateParts d;
  double serial;
  if (!DateParts(args[0], d, result, &serial)) return;
  int64_t type = 1;
  if (!IsAbsent(args, 1) && !IntegerArg(args[1], type, result)) return;
  int64_t sunday1 = DayOfWeek(std::floor(serial));  // 1 = Sunday
  int64_t monday0 = (sunday1 + 5) % 7;               // 0 = Monday
  int64_t v;
  if (type == 1 || type == 17) v = sunday1;
  else if (type == 2 || type == 11) v = monday0 + 1;
  else if (type == 3) v = monday0;
  else if (type >= 12 && type <= 16) v = (monday0 - (type - 11) + 7) % 7 + 1;  // week starts later
  else return MakeErrorResult(result, errOverflow);
  MakeIntegerResult(result, v);
}

double LocalNowSerial() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  double date = 0;
  TryEncodeDate(local.tm_year + 1900, static_cast<uint32_t>(local.tm_mon + 1),
                static_cast<uint32_t>(local.tm_mday), date);
  return date + (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / kSecondsPerDay;
}

void FnNow(TResult& result, const TArgs&) { MakeDateTimeResult(result, LocalNowSerial()); }
void FnToday(TResult& result, const TArgs&) { MakeDateTimeResult(result, std::floor(LocalNowSerial())); }

}  // namespace

void RegisterDateTimeFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"DATE", 'D', "III", 65, FnDate},
      {"DATEDIF", 'F', "DDS", 351, FnDateDif},
      {"DATEVALUE", 'D', "S", 140, FnDateValue},
      {"DAY", 'I', "?", 67, FnDay},
      {"HOUR", 'I', "?", 71, FnHour},
      {"MINUTE", 'I', "?", 72, FnMinute},
      {"MONTH", 'I', "?", 68, FnMonth},
      {"NOW", 'D', "", 74, FnNow, nullptr, {ftVolatile}},
      {"SECOND", 'I', "?", 73, FnSecond},
      {"TIME", 'D', "III", 66, FnTime},
      {"TIMEVALUE", 'D', "S", 141, FnTimeValue},
      {"TODAY", 'D', "", 221, FnToday, nullptr, {ftVolatile}},
      {"WEEKDAY", 'I', "?i", 70, FnWeekday},
      {"YEAR", 'I', "?", 69, FnYear},
  };
  r.Add(bcDateTime, kDefs);
}

}  // namespace cellora
