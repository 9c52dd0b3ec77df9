// Date serials in formulas: the 1900 system with its day 0 and leap day 1900-02-29, and the
// 1904 system, in date functions and date arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "formula_test_util.h"

namespace cellora {
namespace {

// Each case pairs a formula with the text fx.Eval should show; "date:N" marks a result stored as a
// date, and a plain number marks a result stored as a number.
struct TCase {
  const char* Formula;
  const char* Expected;
};

// Serial 60 is the leap day 1900-02-29, so every later date is one serial higher: DATE(1900,3,1)
// is 61 and DATE(1900,3,0) falls back to 60. Serial 0 reads as day 0 of January 1900, and WEEKDAY
// steps from 4 at serial 60 to 5 at serial 61.
TEST(DateSystems, SerialsBelow61CountTheLeapDayOf1900) {
  const TCase cases[] = {
      {"DAY(0)", "0"},           {"MONTH(0)", "1"},          {"YEAR(0)", "1900"},
      {"DAY(1)", "1"},           {"DAY(59)", "28"},          {"MONTH(59)", "2"},
      {"DAY(60)", "29"},         {"MONTH(60)", "2"},         {"DAY(61)", "1"},
      {"MONTH(61)", "3"},        {"DAY(60.5)", "29"},        {"HOUR(60.5)", "12"},
      {"DATE(1900,1,1)", "date:1"},   {"DATE(1900,2,28)", "date:59"},
      {"DATE(1900,2,29)", "date:60"}, {"DATE(1900,3,1)", "date:61"},
      {"DATE(1900,3,0)", "date:60"},  {"DATE(1900,1,0)", "date:0"},
      {"DATE(1900,1,-1)", "#NUM!"},   {"DATE(2024,1,1)", "date:45292"},
      {"WEEKDAY(0)", "7"},       {"WEEKDAY(1)", "1"},        {"WEEKDAY(60)", "4"},
      {"WEEKDAY(61)", "5"},      {"WEEKDAY(45292)", "2"},
      {"DATEVALUE(\"1900-02-28\")", "date:59"}, {"DATEVALUE(\"1900-03-01\")", "date:61"},
      {"EDATE(1,1)", "date:32"}, {"EOMONTH(45292,0)", "date:45322"},
  };
  // Each case gets a fresh book, so no case leaves cells or settings behind for the next one.
  for (const TCase& c : cases) {
    test::TFormulaBook fx;
    EXPECT_EQ(fx.Eval(c.Formula), c.Expected) << c.Formula;
  }
}

// Formulas see serials 1462 lower than the stored ones. DATE(1904,1,2) is stored as 1463 but reads
// as 1, and 45292 minus 1462 gives 43830 for 2024-01-01.
TEST(DateSystems, The1904SystemCountsFrom1904) {
  const TCase cases[] = {
      {"DATE(1904,1,2)", "date:1463"},  // cells keep days since 1899-12-30
      {"DATE(1904,1,1)+0", "0"},
      {"DATE(2024,1,1)-0", "43830"},
      {"YEAR(0)", "1904"},              {"DAY(1)", "2"},
      {"WEEKDAY(0)", "6"},              // 1904-01-01 was a Friday
      {"DATE(1903,12,31)", "#NUM!"},
      {"YEAR(A1)", "2024"},             {"A1-1", "43829"},
      {"DAY(A1-1)", "31"},              {"A1-B1", "366"},
      {"EDATE(A1,1)-A1", "31"},         {"TODAY()-INT(NOW())", "0"},
      {"DATEVALUE(\"2024-01-01\")+0", "43830"},
  };
  for (const TCase& c : cases) {
    test::TFormulaBook fx;
    // Date1904 must be set before the cells are written and evaluated. A1 then reads as 43830, so
    // A1-1 gives 43829, and A1-B1 gives 45292-44926=366 because the shift cancels.
    fx.Book.CalcSettings.Date1904 = true;
    fx.Sheet->WriteDateTime(fx.Sheet->GetCell(0, 0), 45292);  // 2024-01-01
    fx.Sheet->WriteDateTime(fx.Sheet->GetCell(0, 1), 44926);  // 2023-01-01
    EXPECT_EQ(fx.Eval(c.Formula), c.Expected) << c.Formula;
  }
}

}  // namespace
}  // namespace cellora
