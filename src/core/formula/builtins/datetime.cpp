// Date and time functions. Serials count days since 1899-12-30; out-of-range parts of DATE and
// TIME carry into the next larger unit, and what has no date becomes #NUM!, never an exception.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

constexpr double kSecondsPerDay = 86400.0;

// Serial of the first day of a month counted from year 0 (months may be any whole number).
bool MonthStart(int64_t year, int64_t month, double& serial) {
  // Months are counted from year 0 and split with floor division, so months outside 1..12 carry
  // into the year: year 2024, month 14 gives total 24301, y 2025, m 2; month 0 gives 2023-12.
  int64_t total = year * 12 + (month - 1);
  int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
  int64_t m = total - y * 12 + 1;
  // Only years 1 to 9999 are encoded; anything else returns false, which FnDate answers with
  // #NUM!.
  if (y < 1 || y > 9999) return false;
  return TryEncodeDate(static_cast<int32_t>(y), static_cast<uint32_t>(m), 1, serial);
}

// The upper bound is half-open one day past kMaxDateSerial, so a time of day on the last
// representable date still counts as in range.
bool InDateRange(double serial) { return serial >= kMinDateSerial && serial < kMaxDateSerial + 1.0; }

// A serial's date parts; #NUM! for serials before the epoch or beyond 9999. In the 1900 date
// system serial 0 is "1900-01-00" and 60 the leap day 1900-02-29, as older programs count.
// `serialOut` is the day as days since 1899-12-30.
bool DateParts(const TResult& a, TsDateParts& date, TResult& result, double* serialOut = nullptr) {
  double serial;
  if (!DateArg(a, serial, result)) return false;
  const double day = std::floor(serial);
  // Serials 0 and 60 have no calendar date in the model, so their parts are produced here; since
  // only the floor is tested, a time such as 60.25 also gives 1900-02-29, and 0.5 gives day 0 of
  // January 1900.
  if (serial >= 0 && !FormulaUses1904() && (day == 0 || day == 60)) {
    date.Year = 1900;
    date.Month = day == 0 ? 1 : 2;
    date.Day = day == 0 ? 0 : 29;
    if (serialOut) *serialOut = FormulaToModelSerial(serial);
    return true;
  }
  const double model = FormulaToModelSerial(serial);
  // The sign test uses the formula serial before conversion, so any negative input fails here and
  // is answered with #NUM!.
  if (serial < 0 || !TryDecodeDate(std::floor(model), date)) {
    MakeErrorResult(result, errOverflow);
    return false;
  }
  if (serialOut) *serialOut = model;
  return true;
}

// A date as days since 1899-12-30 (from the parts' calculation) as the result of a formula.
void MakeDateResult(TResult& result, double model) {
  MakeDateTimeResult(result, ModelToFormulaSerial(model));
}

// Seconds of the time of day, rounded to whole seconds.
bool DaySeconds(const TResult& a, int64_t& seconds, TResult& result) {
  double serial;
  if (!DateArg(a, serial, result)) return false;
  // The range check accepts up to kMaxDateSerial + 1 inclusive; negative values have no time of
  // day and give #NUM!.
  if (serial < 0 || serial > kMaxDateSerial + 1.0) {
    MakeErrorResult(result, errOverflow);
    return false;
  }
  // The day fraction is rounded to whole seconds; 0.75 gives 64800 seconds, which HOUR turns into
  // 18. A fraction just under 1 can round to 86400, and the modulo below folds that back to 0.
  double s = std::round((serial - std::floor(serial)) * kSecondsPerDay);
  seconds = static_cast<int64_t>(s) % 86400;
  return true;
}

void FnDate(TResult& result, const TArgs& args) {
  int64_t y, m, d;
  // The bound of ±10^9 keeps y * 12 in MonthStart and h * 3600 in FnTime well inside int64; larger
  // values give #NUM! instead of overflowing.
  const int64_t big = 1000000000;
  if (!IntegerArg(args[0], y, result, -big, big, errOverflow) ||
      !IntegerArg(args[1], m, result, -big, big, errOverflow) ||
      !IntegerArg(args[2], d, result, -big, big, errOverflow))
    return;
  // Two-digit and other years below 1900 are read as offsets from 1900, so DATE(24,1,1) is in
  // 1924.
  if (y >= 0 && y < 1900) y += 1900;
  double serial;
  if (y < 0 || y > 9999 || !MonthStart(y, m, serial)) return MakeErrorResult(result, errOverflow);
  // Days count on from the month's first day in the formula's date system (so that
  // DATE(1900,3,0) is the leap day 60 of the 1900 system).
  serial = ModelToFormulaSerial(serial) + static_cast<double>(d - 1);
  // A day offset can push the result before the epoch or past the last date (DATE(2024,1,32) lands
  // on February 1st, but a large negative day may not), so both bounds are checked again.
  if (serial < 0 || !InDateRange(FormulaToModelSerial(serial))) return MakeErrorResult(result, errOverflow);
  MakeDateTimeResult(result, serial);
}

void FnTime(TResult& result, const TArgs& args) {
  int64_t h, n, s;
  const int64_t big = 1000000000;
  if (!IntegerArg(args[0], h, result, -big, big, errOverflow) ||
      !IntegerArg(args[1], n, result, -big, big, errOverflow) ||
      !IntegerArg(args[2], s, result, -big, big, errOverflow))
    return;
  // Parts may be negative as long as the total is not, so TIME(1,-30,0) is 00:30.
  int64_t total = h * 3600 + n * 60 + s;
  if (total < 0) return MakeErrorResult(result, errOverflow);
  // Whole days are dropped, so TIME(25,0,0) is 3600 / 86400, that is 01:00.
  MakeDateTimeResult(result, static_cast<double>(total % 86400) / kSecondsPerDay);
}

int64_t MonthsBetween(const TsDateParts& a, const TsDateParts& b) {
  // Calendar months between the two dates, one fewer when the end's day has not yet reached the
  // start's day: January 31st to February 28th gives 1 - 1 = 0.
  int64_t months = (int64_t(b.Year) - a.Year) * 12 + (int64_t(b.Month) - a.Month);
  if (b.Day < a.Day) --months;
  return months;
}

// Days from the start date's month and day, moved into the year of the end date (or the year
// before when that lies after the end), to the end date.
double DaysIgnoringYears(const TsDateParts& a, const TsDateParts& b, double endSerial) {
  // Example: start 2023-11-15, end 2024-03-10; March is before November, so the anniversary is
  // 2023-11-15 and the result is the days from there to the end.
  int32_t year = b.Year;
  if (b.Month < a.Month || (b.Month == a.Month && b.Day < a.Day)) --year;
  // A start on February 29th is clamped to the 28th when the anniversary year has no leap day.
  uint32_t day = std::min(a.Day, DaysInMonth(year, a.Month));
  double start = 0;
  TryEncodeDate(year, a.Month, day, start);
  return endSerial - start;
}

double DaysIgnoringMonths(const TsDateParts& a, const TsDateParts& b) {
  // When the end's day is before the start's day, the count wraps through the month before the
  // end: start day 31 and end 2023-03-05 give 28 - 31 + 5 = 2.
  if (b.Day >= a.Day) return double(b.Day) - a.Day;
  int32_t y = b.Year;
  uint32_t m = b.Month == 1 ? 12 : b.Month - 1;
  if (b.Month == 1) --y;
  int64_t days = int64_t(DaysInMonth(y, m)) - a.Day + b.Day;
  // When that wrap goes negative (start day 31, end 2023-03-01 gives -2), the end's day of the
  // month is used instead.
  return days < 0 ? double(b.Day) : double(days);
}

void FnDateDif(TResult& result, const TArgs& args) {
  TsDateParts a, b;
  double s1, s2;
  std::string unit;
  if (!DateParts(args[0], a, result, &s1) || !DateParts(args[1], b, result, &s2) ||
      !TextArg(args[2], unit, result))
    return;
  // Times of day are dropped before the order check, so two moments on the same day give 0 days
  // rather than #NUM!.
  s1 = std::floor(s1);
  s2 = std::floor(s2);
  if (s1 > s2) return MakeErrorResult(result, errOverflow);
  // The unit compares without case, so "md" and "MD" are the same; an unknown unit gives #NUM!.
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
  // Unlike DateArg, only texts are accepted here: numbers and booleans give errWrongType, while an
  // error in the referenced cell propagates as it is.
  TResult v;
  DereferenceCell(a, v);
  if (v.ResultType == rtError) {
    MakeErrorResult(result, v.ErrorValue);
    return false;
  }
  // The parsed serial must be non-negative and within the calendar, otherwise the text is rejected
  // with errWrongType as well.
  if (v.ResultType != rtString || !TextToDateSerial(v.StrValue, serial, ArgSettings(a)) || serial < 0 ||
      !InDateRange(serial)) {
    MakeErrorResult(result, errWrongType);
    return false;
  }
  return true;
}

void FnDateValue(TResult& result, const TArgs& args) {
  double serial;
  if (TextSerial(args[0], serial, result)) MakeDateResult(result, std::floor(serial));
}

void FnTimeValue(TResult& result, const TArgs& args) {
  double serial;
  // Only the fraction of the day is kept, so a date-time text of 18:00 on any day gives 0.75.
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
  // The optional type is read only after the date has been validated, so an invalid date reports
  // its own error first.
  if (!IsAbsent(args, 1) && !IntegerArg(args[1], type, result)) return;
  // In the 1900 system the weekday follows the serial, leap day included (serial 1 is a Sunday),
  // which agrees with the calendar from March 1900.
  if (!FormulaUses1904()) DateArg(args[0], serial, result);
  int64_t sunday1 = DayOfWeek(std::floor(serial));  // 1 = Sunday
  // Sunday 1 maps to 6 and Monday 2 maps to 0, giving a Monday-based index for the other numbering
  // types.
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
  // The current moment in the local time zone, encoded as a model serial from the calendar date
  // plus whole seconds of the day; fractions of a second are dropped.
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  double date = 0;
  TryEncodeDate(local.tm_year + 1900, static_cast<uint32_t>(local.tm_mon + 1),
                static_cast<uint32_t>(local.tm_mday), date);
  return date + (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / kSecondsPerDay;
}

void FnNow(TResult& result, const TArgs&) { MakeDateResult(result, LocalNowSerial()); }
// TODAY keeps only the whole day of the same moment NOW would answer.
void FnToday(TResult& result, const TArgs&) { MakeDateResult(result, std::floor(LocalNowSerial())); }

// ---- Month arithmetic, year fractions and working days -----------------------------------------

using TScalar = TsScalarArgs;

// A date argument as a whole day within the calendar (days since 1899-12-30); #NUM! outside it.
bool DayArg(const TResult& a, double& day, TResult& result) {
  double serial;
  if (!DateArg(a, serial, result)) return false;
  // Negative formula serials are mapped to -1 so they fail the check below without being
  // converted.
  serial = serial < 0 ? -1 : FormulaToModelSerial(serial);
  if (serial < 0 || !InDateRange(serial)) return MakeErrorResult(result, errOverflow), false;
  // The time of day is dropped, so every caller below works on whole days in the model system.
  day = std::floor(serial);
  return true;
}

// The same day `months` later (earlier when negative), clamped to the end of a shorter month; or
// the last day of that month.
bool AddMonths(double serial, double months, bool endOfMonth, double& out) {
  TsDateParts d;
  // Shifts beyond 120000 months are rejected before the truncation to int64 and the month
  // arithmetic below.
  if (!TryDecodeDate(serial, d) || std::fabs(months) > 120000) return false;
  // Fractional month counts are truncated toward zero, so 1.9 months shifts by one month.
  int64_t total = int64_t(d.Year) * 12 + (d.Month - 1) + static_cast<int64_t>(std::trunc(months));
  int64_t y = total / 12, m = total % 12 + 1;
  // A result year of 1900 or later also keeps total positive, so m below is always in 1..12.
  if (y < 1900 || y > 9999) return false;
  uint32_t last = DaysInMonth(static_cast<int32_t>(y), static_cast<uint32_t>(m));
  // 2024-01-31 plus one month gives February's last day, the 29th; with `endOfMonth` the day is
  // always the last day of the target month.
  uint32_t day = endOfMonth ? last : std::min(d.Day, last);
  return TryEncodeDate(static_cast<int32_t>(y), static_cast<uint32_t>(m), day, out) && out >= 0;
}

void MonthShift(TResult& result, const TArgs& args, bool endOfMonth) {
  double day, months, out;
  if (!DayArg(args[0], day, result) || !NumberArg(args[1], months, result)) return;
  if (!AddMonths(day, months, endOfMonth, out)) return MakeErrorResult(result, errOverflow);
  // The model result must also be a non-negative serial in the formula's date system before it is
  // answered.
  if (ModelToFormulaSerial(out) < 0) return MakeErrorResult(result, errOverflow);
  MakeDateResult(result, out);
}
void FnEDate(TResult& r, const TArgs& a) { MonthShift(r, a, false); }
void FnEOMonth(TResult& r, const TArgs& a) { MonthShift(r, a, true); }

void FnDays(TResult& result, const TArgs& args) {
  double end, start;
  if (!DayArg(args[0], end, result) || !DayArg(args[1], start, result)) return;
  // The first argument is the end and the second the start, so an end before the start gives a
  // negative count.
  MakeFloatResult(result, end - start);
}

bool IsLastOfFebruary(const TsDateParts& d) { return d.Month == 2 && d.Day == DaysInMonth(d.Year, 2); }

// Days between two dates in a calendar of twelve 30-day months.
double Days360(const TsDateParts& a, const TsDateParts& b, bool european) {
  // Only the end's month and year may move, when the US method carries the 31st into the next
  // month.
  int64_t d1 = a.Day, d2 = b.Day;
  int64_t m2 = b.Month, y2 = b.Year;
  if (european) {
    d1 = std::min<int64_t>(d1, 30);
    d2 = std::min<int64_t>(d2, 30);
  } else {
    // US method: a start on the last day of its month, February's 28th or 29th included, counts as
    // the 30th.
    if (d1 == DaysInMonth(a.Year, a.Month)) d1 = 30;
    // An end on the 31st counts as the 1st of the next month when the start is before the 30th,
    // otherwise as the 30th; 2024-01-30 to 2024-03-31 gives 2 * 30 + (30 - 30) = 60.
    if (d2 == 31) {
      if (d1 < 30) {
        d2 = 1;
        if (++m2 > 12) m2 = 1, ++y2;
      } else {
        d2 = 30;
      }
    }
  }
  return double((y2 - a.Year) * 360 + (m2 - int64_t(a.Month)) * 30 + (d2 - d1));
}

void FnDays360(TResult& result, const TArgs& args) {
  double s, e;
  if (!DayArg(args[0], s, result) || !DayArg(args[1], e, result)) return;
  bool european = false;
  if (!IsAbsent(args, 2) && !BoolArg(args[2], european, result)) return;
  TsDateParts a, b;
  // Both days have already passed DayArg, so decoding them is expected to succeed.
  TryDecodeDate(s, a);
  TryDecodeDate(e, b);
  MakeFloatResult(result, Days360(a, b, european));
}

double DateOf(int32_t y, uint32_t m, uint32_t d) {
  double serial = 0;
  // On a failed encoding the serial stays 0.
  TryEncodeDate(y, m, d, serial);
  return serial;
}

// The fraction of a year between two dates by a day-count basis: 0 US 30/360, 1 actual/actual,
// 2 actual/360, 3 actual/365, 4 European 30/360.
double YearFraction(double s, double e, int basis) {
  // The order of the two dates does not change the result; the fraction is never negative.
  if (s > e) std::swap(s, e);
  TsDateParts a, b;
  TryDecodeDate(s, a);
  TryDecodeDate(e, b);
  switch (basis) {
    case 0: {
      int64_t d1 = a.Day, d2 = b.Day;
      // US 30/360 rules: both on the last of February makes the end the 30th, a start on the last
      // of February becomes the 30th, an end on the 31st becomes the 30th only when the start is
      // the 30th or later, and a start on the 31st becomes the 30th.
      if (IsLastOfFebruary(a) && IsLastOfFebruary(b)) d2 = 30;
      if (IsLastOfFebruary(a)) d1 = 30;
      if (d2 == 31 && d1 >= 30) d2 = 30;
      if (d1 == 31) d1 = 30;
      return double((int64_t(b.Year) - a.Year) * 360 + (int64_t(b.Month) - a.Month) * 30 + (d2 - d1)) / 360;
    }
    case 1: {
      // A span counts as within a year when both dates share the year or the end comes no later
      // than the start's anniversary in the next year.
      bool withinYear = a.Year == b.Year ||
                        (b.Year == a.Year + 1 && (a.Month > b.Month || (a.Month == b.Month && a.Day >= b.Day)));
      if (withinYear) {
        double year;
        if (a.Year == b.Year) {
          year = IsLeapYear(a.Year) ? 366 : 365;
        } else {
          // Across two years the year has 366 days when the span includes a February 29th,
          // otherwise 365.
          bool feb29 = (IsLeapYear(a.Year) && s <= DateOf(a.Year, 2, 29)) ||
                       (IsLeapYear(b.Year) && e >= DateOf(b.Year, 2, 29));
          year = feb29 ? 366 : 365;
        }
        return (e - s) / year;
      }
      // Longer spans divide by the average length of all calendar years touched: 2023-07-01 to
      // 2025-07-01 covers three years and 1096 days, so the divisor is about 365.33.
      double years = double(b.Year) - a.Year + 1;
      double days = DateOf(b.Year + 1, 1, 1) - DateOf(a.Year, 1, 1);
      return (e - s) / (days / years);
    }
    case 2: return (e - s) / 360;
    case 3: return (e - s) / 365;
    default: return Days360(a, b, true) / 360;
  }
}

void FnYearFrac(TResult& result, const TArgs& args) {
  double s, e;
  int64_t basis = 0;
  if (!DayArg(args[0], s, result) || !DayArg(args[1], e, result)) return;
  if (!IsAbsent(args, 2) && !IntegerArg(args[2], basis, result, INT32_MIN, INT32_MAX, errOverflow)) return;
  // Bases outside 0 to 4 give #NUM!; the default branch of YearFraction handles basis 4.
  if (basis < 0 || basis > 4) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, YearFraction(s, e, static_cast<int>(basis)));
}

// Weekend days as a mask over Monday (bit 0) to Sunday (bit 6): a code 1-7 (two days), 11-17
// (one day) or a text of seven 0/1 characters starting with Monday.
bool WeekendArg(const TArgs& args, size_t i, uint8_t& mask, TResult& result) {
  // Bits 5 and 6 are Saturday and Sunday, the default when the argument is left out.
  mask = 0x60;  // Saturday and Sunday
  if (IsAbsent(args, i)) return true;
  TResult v;
  DereferenceCell(args[i], v);
  if (v.ResultType == rtString) {
    const std::string& t = v.StrValue;
    // The text must be exactly seven characters of 0 and 1, Monday first, and may not mark every
    // day, so at least one working day per week always remains.
    if (t.size() != 7 || t.find_first_not_of("01") != std::string::npos || t == "1111111")
      return MakeErrorResult(result, errWrongType), false;
    mask = 0;
    for (int d = 0; d < 7; ++d)
      if (t[static_cast<size_t>(d)] == '1') mask |= uint8_t(1u << d);
    return true;
  }
  int64_t code;
  if (!IntegerArg(args[i], code, result, INT32_MIN, INT32_MAX, errOverflow)) return false;
  if (code >= 1 && code <= 7) {
    // Code 1 gives bits 5 and 6 (Saturday, Sunday); code 7 gives (7 + 4) % 7 = 4 and 5, Friday and
    // Saturday.
    int first = static_cast<int>((code + 4) % 7);  // 1: Saturday and Sunday, 2: Sunday and Monday
    mask = uint8_t((1u << first) | (1u << ((first + 1) % 7)));
  } else if (code >= 11 && code <= 17) {
    // Code 11 gives bit 6 (Sunday), 12 bit 0 (Monday), up to 17 giving bit 5 (Saturday).
    mask = uint8_t(1u << ((code - 11 + 6) % 7));  // 11: Sunday only, 12: Monday only
  } else {
    return MakeErrorResult(result, errOverflow), false;
  }
  return true;
}

// Monday 0 ... Sunday 6.
int WeekdayIndex(double serial) { return static_cast<int>((DayOfWeek(serial) + 5) % 7); }

bool Holidays(const TArgs& args, size_t i, std::vector<double>& days, TResult& result) {
  if (IsAbsent(args, i)) return true;
  const TResult& a = args[i];
  // Only the range's first sheet is read; numbers are formula serials and are converted to the
  // model system, date-time cells are taken as they are, times of day are dropped.
  if (a.ResultType == rtCellRange) {
    const TsCellRange3d& rg = a.CellRange;
    TsWorksheet* sheet = SheetOfIndex(a, rg.Sheet1);
    if (!sheet) return MakeErrorResult(result, errIllegalRef), false;
    for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
      if (cell->ContentType == cctNumber) days.push_back(std::floor(FormulaToModelSerial(cell->NumberValue)));
      else if (cell->ContentType == cctDateTime) days.push_back(std::floor(cell->DateTimeValue));
      else if (cell->ContentType == cctError) return MakeErrorResult(result, cell->ErrorValue), false;
      else if (cell->ContentType != cctEmpty) return MakeErrorResult(result, errWrongType), false;
    }
  } else {
    double d;
    if (!DayArg(a, d, result)) return false;
    days.push_back(d);
  }
  // Sorting is needed for the binary search in IsWorkday, and removing duplicates keeps a holiday
  // listed twice from being subtracted twice in NetWorkdays.
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return true;
}

bool IsWorkday(double day, uint8_t weekend, const std::vector<double>& holidays) {
  return !(weekend & (1u << WeekdayIndex(day))) && !std::binary_search(holidays.begin(), holidays.end(), day);
}

void NetWorkdays(TResult& result, const TArgs& args, bool intl) {
  double s, e;
  uint8_t weekend = 0x60;
  std::vector<double> holidays;
  if (!DayArg(args[0], s, result) || !DayArg(args[1], e, result)) return;
  if (intl && !WeekendArg(args, 2, weekend, result)) return;
  if (!Holidays(args, intl ? 3 : 2, holidays, result)) return;
  double sign = 1;
  // Reversed dates are counted the same way and answered with a negative sign.
  if (s > e) std::swap(s, e), sign = -1;
  // Whole weeks at once, the remaining days one by one.
  int workdaysPerWeek = 7 - __builtin_popcount(weekend);
  double span = e - s + 1, weeks = std::floor(span / 7);
  double count = weeks * workdaysPerWeek;
  // Example: Monday to the Friday of the following week with the default weekend spans 12 days,
  // one whole week gives 5, and the remaining Monday to Friday add 5, giving 10.
  for (double d = s + weeks * 7; d <= e; ++d) count += !(weekend & (1u << WeekdayIndex(d)));
  for (double h : holidays)
    if (h >= s && h <= e && !(weekend & (1u << WeekdayIndex(h)))) --count;
  MakeFloatResult(result, sign * count);
}
void FnNetworkdays(TResult& r, const TArgs& a) { NetWorkdays(r, a, false); }
void FnNetworkdaysIntl(TResult& r, const TArgs& a) { NetWorkdays(r, a, true); }

void Workday(TResult& result, const TArgs& args, bool intl) {
  double start, days;
  uint8_t weekend = 0x60;
  std::vector<double> holidays;
  if (!DayArg(args[0], start, result) || !NumberArg(args[1], days, result)) return;
  if (intl && !WeekendArg(args, 2, weekend, result)) return;
  if (!Holidays(args, intl ? 3 : 2, holidays, result)) return;
  // Fractional day counts are truncated toward zero and bounded before the loop, which keeps the
  // walk finite.
  days = std::trunc(days);
  if (std::fabs(days) > 3000000) return MakeErrorResult(result, errOverflow);
  double step = days < 0 ? -1 : 1, d = start;
  int workdaysPerWeek = 7 - __builtin_popcount(weekend);
  // Whole weeks first when far away; holidays are few and counted on the way.
  double remaining = std::fabs(days);
  while (remaining > 0) {
    // Without holidays whole weeks can be skipped: with 20 remaining and 5 working days per week,
    // floor(13 / 5) = 2 weeks move 14 days and leave 10, which are then walked day by day so the
    // result lands on a working day.
    if (remaining > 14 && holidays.empty()) {
      double weeks = std::floor((remaining - 7) / workdaysPerWeek);
      d += step * weeks * 7;
      remaining -= weeks * workdaysPerWeek;
      continue;
    }
    d += step;
    // Each single step is range-checked so a walk past either end of the calendar gives #NUM!.
    if (d < 0 || !InDateRange(d)) return MakeErrorResult(result, errOverflow);
    if (IsWorkday(d, weekend, holidays)) --remaining;
  }
  // With zero days the loop does not run and the start is answered as it is, even on a weekend or
  // holiday.
  if (d < 0 || !InDateRange(d) || ModelToFormulaSerial(d) < 0) return MakeErrorResult(result, errOverflow);
  MakeDateResult(result, d);
}
void FnWorkday(TResult& r, const TArgs& a) { Workday(r, a, false); }
void FnWorkdayIntl(TResult& r, const TArgs& a) { Workday(r, a, true); }

int IsoWeekNumber(double day) {
  // The week's Thursday decides the year the week belongs to.
  double thursday = day - WeekdayIndex(day) + 3;
  TsDateParts t;
  TryDecodeDate(thursday, t);
  return static_cast<int>((thursday - DateOf(t.Year, 1, 1)) / 7) + 1;
}

void FnIsoWeekNum(TResult& result, const TArgs& args) {
  double day;
  if (DayArg(args[0], day, result)) MakeFloatResult(result, IsoWeekNumber(day));
}

// Weeks counted from the week of January 1st, weeks starting on the day the type names.
void FnWeekNum(TResult& result, const TArgs& args) {
  double day;
  int64_t type = 1;
  if (!DayArg(args[0], day, result)) return;
  if (!IsAbsent(args, 1) && !IntegerArg(args[1], type, result, INT32_MIN, INT32_MAX, errOverflow)) return;
  // Type 21 is the ISO week number; the other types count from the week containing January 1st.
  if (type == 21) return MakeFloatResult(result, IsoWeekNumber(day));
  int firstDay;  // Monday 0 ... Sunday 6
  if (type == 1 || type == 17) firstDay = 6;
  else if (type == 2 || type == 11) firstDay = 0;
  else if (type >= 12 && type <= 16) firstDay = static_cast<int>(type - 11);
  else return MakeErrorResult(result, errOverflow);
  TsDateParts d;
  TryDecodeDate(day, d);
  double jan1 = DateOf(d.Year, 1, 1);
  // `offset` is how many days January 1st lies after the first day of its week; with a Sunday week
  // start and January 1st on a Monday the offset is 1, so January 6th is week 1 and Sunday January
  // 7th is week 2.
  int offset = (WeekdayIndex(jan1) - firstDay + 7) % 7;
  MakeFloatResult(result, std::floor((day - jan1 + offset) / 7) + 1);
}

}  // namespace

void RegisterDateTimeFunctions(TsFunctionRegistry& r) {
  // The third field lists the parameters, one letter each; lower-case letters mark the optional
  // ones that the functions test with IsAbsent. NOW and TODAY are flagged volatile since their
  // answer changes without any input changing.
  static const TsBuiltinDef kDefs[] = {
      {"DATE", 'D', "III", 65, FnDate},
      {"DATEDIF", 'F', "DDS", 351, FnDateDif},
      {"DATEVALUE", 'D', "S", 140, FnDateValue},
      {"DAY", 'I', "V", 67, FnDay},
      {"HOUR", 'I', "V", 71, FnHour},
      {"MINUTE", 'I', "V", 72, FnMinute},
      {"MONTH", 'I', "V", 68, FnMonth},
      {"NOW", 'D', "", 74, FnNow, nullptr, {ftVolatile}},
      {"SECOND", 'I', "V", 73, FnSecond},
      {"TIME", 'D', "III", 66, FnTime},
      {"TIMEVALUE", 'D', "S", 141, FnTimeValue},
      {"TODAY", 'D', "", 221, FnToday, nullptr, {ftVolatile}},
      {"WEEKDAY", 'I', "Vi", 70, FnWeekday},
      {"YEAR", 'I', "V", 69, FnYear},
      {TsBuiltinDef("_xlfn.DAYS", 'F', "VV", 255, FnDays).Ods("DAYS")},
      {"DAYS360", 'F', "VVb", 220, FnDays360},
      {"EDATE", 'D', "VF", 255, FnEDate},
      {"EOMONTH", 'D', "VF", 255, FnEOMonth},
      {TsBuiltinDef("_xlfn.ISOWEEKNUM", 'I', "V", 255, FnIsoWeekNum).Ods("ISOWEEKNUM")},
      {"NETWORKDAYS", 'I', "VVr", 255, FnNetworkdays},
      {TsBuiltinDef("NETWORKDAYS.INTL", 'I', "VVsr", 255, FnNetworkdaysIntl).Ods("COM.MICROSOFT.NETWORKDAYS.INTL")},
      {"WEEKNUM", 'I', "Vi", 255, FnWeekNum},
      {"WORKDAY", 'D', "VFr", 255, FnWorkday},
      {TsBuiltinDef("WORKDAY.INTL", 'D', "VFsr", 255, FnWorkdayIntl).Ods("COM.MICROSOFT.WORKDAY.INTL")},
      {"YEARFRAC", 'F', "VVi", 255, FnYearFrac},
  };
  r.Add(bcDateTime, kDefs);
}

}  // namespace cellora
