/*
 * Checks the serial-day calendar. Serial 0 is 1899-12-30, and negative serials run back to
 * 0001-01-01. The tests expect TryEncodeDate, TryDecodeDate, DayOfWeek, the time encoders and the
 * chrono conversions to agree with each other, and they expect out-of-range input to be rejected
 * rather than wrapped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numformat/date_time.h"

namespace cellora {
namespace {

TEST(DateTime, EncodeDecodeKnownDates) {
  struct TRow { int32_t y; uint32_t m, d; double serial; uint32_t weekday; };
  // Each row pairs a date with its serial and weekday number. 1900-03-01 is 61 because no
  // 1900-02-29 is counted. Weekdays run from Sunday as 1 (1899-12-31) to Saturday as 7
  // (1899-12-30).
  const TRow rows[] = {{1899, 12, 30, 0, 7},   {1899, 12, 31, 1, 1},    {1900, 1, 1, 2, 2},
                       {1900, 3, 1, 61, 5},    {1904, 1, 1, 1462, 6},   {2000, 2, 29, 36585, 3},
                       {2024, 1, 15, 45306, 2}, {1, 1, 1, -693593, 2},  {9999, 12, 31, 2958465, 6},
                       {1899, 12, 29, -1, 6}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.serial);
    double serial = 0;
    ASSERT_TRUE(TryEncodeDate(r.y, r.m, r.d, serial));
    EXPECT_EQ(serial, r.serial);
    TsDateParts parts;
    // Adding 0.75 (18:00 that day) must still decode to the same date, so the fraction is dropped
    // rather than rounded into the next day.
    ASSERT_TRUE(TryDecodeDate(r.serial + 0.75, parts));
    EXPECT_EQ(parts, (TsDateParts{r.y, r.m, r.d}));
    EXPECT_EQ(DayOfWeek(r.serial), r.weekday);
  }
}

TEST(DateTime, RejectsInvalidDates) {
  double serial = 0;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, serial));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, serial));
  EXPECT_FALSE(TryEncodeDate(2024, 0, 1, serial));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, serial));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, serial));
  EXPECT_TRUE(TryEncodeDate(1900, 2, 28, serial));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, serial));  // 1900 was no leap year
  TsDateParts parts;
  EXPECT_FALSE(TryDecodeDate(std::numeric_limits<double>::quiet_NaN(), parts));
  EXPECT_FALSE(TryDecodeDate(std::numeric_limits<double>::infinity(), parts));
  EXPECT_FALSE(TryDecodeDate(1e300, parts));
  // One day before serial -693593, which is 0001-01-01, so it is below the lower end of the range.
  EXPECT_FALSE(TryDecodeDate(-693594, parts));
  // A serial far outside the range gives weekday 0 instead of a day from 1 to 7.
  EXPECT_EQ(DayOfWeek(-1e12), 0u);
}

TEST(DateTime, TimesAndCarry) {
  double f = 0;
  ASSERT_TRUE(TryEncodeTime(18, 0, 0, 0, f));
  EXPECT_DOUBLE_EQ(f, 0.75);
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, f));
  EXPECT_FALSE(TryEncodeTime(1, 60, 0, 0, f));
  ASSERT_TRUE(TryEncodeTime(12, 34, 56, 789, f));
  EXPECT_EQ(DecodeTime(45306 + f), (TsTimeParts{12, 34, 56, 789}));
  // Time before the epoch is linear: -0.25 lies six hours before midnight, so its time of day is
  // 18:00, not 06:00.
  EXPECT_EQ(DecodeTime(-0.25), (TsTimeParts{18, 0, 0, 0}));  // linear before the epoch
  TsDateParts d;
  TsTimeParts t;
  // The fraction is under a millisecond short of 1, so rounding to whole milliseconds carries into
  // the date.
  ASSERT_TRUE(TryDecodeDateTime(45306.9999999999, d, t));  // rounds to the next midnight
  EXPECT_EQ(d, (TsDateParts{2024, 1, 16}));
  EXPECT_EQ(t, (TsTimeParts{0, 0, 0, 0}));
  ASSERT_TRUE(TryDecodeDateTime(-1.25, d, t));
  EXPECT_EQ(d, (TsDateParts{1899, 12, 28}));
  EXPECT_EQ(t.Hour, 18u);
  // At the top serial the carry would reach year 10000. The check passes when decoding fails or
  // the year stays at or below 9999.
  EXPECT_FALSE(TryDecodeDateTime(2958465.9999999999, d, t) && d.Year > 9999);
}

TEST(DateTime, ChronoRoundTripOverTheWholeRange) {
  // A step of 997 visits about 3,660 serials spread over the whole range instead of every day.
  for (int32_t s = kMinDateSerial; s <= kMaxDateSerial; s += 997) {
    EXPECT_EQ(SysDaysToSerial(SerialToSysDays(s)), s);
    TsDateParts p;
    ASSERT_TRUE(TryDecodeDate(s, p));
    double back = 0;
    ASSERT_TRUE(TryEncodeDate(p.Year, p.Month, p.Day, back));
    EXPECT_EQ(back, s);
  }
  EXPECT_EQ(DaysInMonth(2024, 2), 29u);
  EXPECT_EQ(DaysInMonth(2100, 2), 28u);
  // An out-of-range month yields 0 days instead of failing.
  EXPECT_EQ(DaysInMonth(2024, 13), 0u);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
}

}  // namespace
}  // namespace cellora
