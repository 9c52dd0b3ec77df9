/*
 * Tests turning typed text into values: currency amounts with their symbol, fractions, numbers
 * with locale separators, dates and times, and two-digit years resolved against the current year.
 * The currency symbol list is shared by free functions, so the tests that use it reset it before
 * and after. ClearFormatSettings and FillFormatSettings are checked as a pair.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "numformat/currencies.h"
#include "numformat/date_time.h"
#include "numformat/format_settings.h"
#include "numformat/text_parsing.h"

namespace cellora {
namespace {

TEST(ParseCurrencyText, KnownSymbolsAndSigns) {
  // Resetting first makes the known symbols the defaults, whatever other tests have added.
  ResetCurrencySymbols();
  const TFormatSettings fs;
  struct TRow { const char* text; bool ok; double value; const char* symbol; };
  // A sign may come before or after the number, or be shown by parentheses. A plain number, a lone
  // symbol, lower-case usd before the number and trailing text all fail.
  const TRow rows[] = {{"12 USD", true, 12, "USD"},   {"$ -12", true, -12, "$"},
                       {"(12)$", true, -12, "$"},     {"$1,234.50", true, 1234.5, "$"},
                       {"12-$", true, -12, "$"},      {"12", false, 0, ""},
                       {"$", false, 0, ""},           {"usd 5", false, 0, ""},
                       {"$ 12 x", false, 0, ""}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.text);
    // value and symbol start as -1 and "x", so an expected 0 and empty string show that a failed
    // parse also resets them.
    double value = -1;
    std::string symbol = "x";
    EXPECT_EQ(ParseCurrencyText(r.text, value, symbol, fs), r.ok);
    EXPECT_DOUBLE_EQ(value, r.value);
    EXPECT_EQ(symbol, r.symbol);
  }
}

TEST(CurrencySymbols, ListIgnoresCaseAndDuplicates) {
  ResetCurrencySymbols();
  AddCurrencySymbol("usd");
  AddCurrencySymbol("€");
  AddCurrencySymbol("");
  std::vector<std::string> list;
  GetCurrencySymbols(list);
  // After a reset the list starts with USD and $. usd is dropped as a duplicate of USD, and the
  // empty symbol is ignored.
  EXPECT_EQ(list, (std::vector<std::string>{"USD", "$", "€"}));
  EXPECT_TRUE(IsCurrencySymbol("Usd"));
  // With true the list is replaced, and eur is dropped as a duplicate of EUR.
  AddCurrencySymbols({"EUR", "eur", "CHF"}, true);
  GetCurrencySymbols(list);
  EXPECT_EQ(list, (std::vector<std::string>{"EUR", "CHF"}));
  // Resetting at the end leaves the default list for later tests.
  ResetCurrencySymbols();
}

TEST(ParseFractionText, MixedSimpleAndFailures) {
  struct TRow { const char* text; bool ok; double value; bool mixed; int digits; };
  // digits is the denominator's digit count. With two spaces, 1  1/2 is expected to give 0.5 as a
  // simple fraction. A sign, zero denominator, extra slash and overflowing numerator fail.
  const TRow rows[] = {{"1 1/2", true, 1.5, true, 1},  {"3/16", true, 0.1875, false, 2},
                       {"1  1/2", true, 0.5, false, 1}, {"1/0", false, 0, false, 0},
                       {"1/2/3", false, 0, false, 0},   {"1/", false, 0, false, 0},
                       {"-1/2", false, 0, false, 0},    {"12", false, 0, false, 0},
                       {"a/b", false, 0, false, 0},     {"99999999999999999999/2", false, 0, false, 0}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.text);
    double value = -1;
    bool mixed = true;
    int digits = -1;
    EXPECT_EQ(ParseFractionText(r.text, value, mixed, digits), r.ok);
    EXPECT_DOUBLE_EQ(value, r.value);
    if (r.ok) {
      EXPECT_EQ(mixed, r.mixed);
      EXPECT_EQ(digits, r.digits);
    }
  }
}

TEST(TryStrToFloat, LocaleSeparators) {
  TFormatSettings us;
  TFormatSettings de;
  de.DecimalSeparator = ',';
  de.ThousandSeparator = '.';
  struct TRow { const char* text; bool german; bool ok; double value; };
  // Grouping must come in threes, so 12,34,567 fails. The other locale's decimal point fails, and
  // an overflowing exponent fails instead of giving infinity.
  const TRow rows[] = {{"1234.5", false, true, 1234.5}, {" -1,234.5 ", false, true, -1234.5},
                       {"1.5e3", false, true, 1500},     {".5", false, true, 0.5},
                       {"1,5", false, false, 0},          {"1,5", true, true, 1.5},
                       {"1.234,5", true, true, 1234.5},   {"1.5", true, false, 0},
                       {"abc", false, false, 0},          {"", false, false, 0},
                       {"1e999", false, false, 0},        {"12,34,567", false, false, 0},
                       {"-", false, false, 0}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.text);
    double value = -1;
    EXPECT_EQ(TryStrToFloat(r.text, value, r.german ? de : us), r.ok);
    EXPECT_DOUBLE_EQ(value, r.value);
  }
}

TEST(TryStrToDateTime, DatesAndTimesWithTheRecord) {
  TFormatSettings us;  // m/d/yyyy
  TFormatSettings de;
  de.ShortDateFormat = "dd.mm.yyyy";
  de.DateSeparator = '.';
  // Only the January long name is changed, which is enough for the German month-name row.
  de.LongMonthNames[0] = "Januar";
  struct TRow { const char* text; bool german; bool ok; double value; };
  // The settings' order, ISO dates and month names are accepted. 12:00 AM is midnight, while 13:00
  // PM and 25:00 are rejected.
  const TRow rows[] = {
      {"1/15/2024", false, true, 45306},          {"15.01.2024", true, true, 45306},
      {"2024-01-15", false, true, 45306},         {"15-Jan-2024", false, true, 45306},
      {"Jan 15, 2024", false, true, 45306},       {"15. Januar 2024", true, true, 45306},
      {"2/30/2024", false, false, 0},             {"12:30", false, true, 0.5208333333333334},
      {"12:30:15 PM", false, true, 0.52100694444444446}, {"12:00 AM", false, true, 0},
      {"6:00 pm", false, true, 0.75},             {"25:00", false, false, 0},
      {"1/15/2024 18:00", false, true, 45306.75}, {"hello", false, false, 0},
      {"13:00 PM", false, false, 0},              {"1:2:3:4", false, false, 0},
      {"10:20:30.5", false, true, (10 * 3600 + 20 * 60 + 30.5) / 86400.0},
      // A comma separates only after a month name, and never where it is the decimal separator:
      // otherwise the date would depend on the year the text is read in.
      {"1,2", false, false, 0},                   {"12,31", false, false, 0},
      {"12,31,2024", false, false, 0},            {"1,2", true, false, 0},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.text);
    double value = -1;
    EXPECT_EQ(TryStrToDateTime(r.text, value, r.german ? de : us), r.ok);
    // EXPECT_NEAR absorbs rounding in the time fractions.
    EXPECT_NEAR(value, r.value, 1e-9);
  }
}

TEST(TryStrToDate, TwoDigitYearsAndMissingYear) {
  const TFormatSettings fs;  // century window 50
  // The current year is read at run time, and each expected year lands in the hundred years
  // starting 50 years back. If it were 2030, the threshold is 1980: 30 gives 1930, which is below
  // it, so 2030; 99 gives 1999.
  const int current = static_cast<int>(std::chrono::year_month_day{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())}.year());
  const int threshold = current - 50;
  for (int yy : {0, 30, 49, 75, 99}) {
    SCOPED_TRACE(yy);
    int expectedYear = yy + threshold / 100 * 100;
    if (expectedYear < threshold) expectedYear += 100;
    double value = 0, expected = 0;
    ASSERT_TRUE(TryStrToDate("3/4/" + std::to_string(yy), value, fs));
    ASSERT_TRUE(TryEncodeDate(expectedYear, 3, 4, expected));
    EXPECT_EQ(value, expected);
  }
  double value = 0, expected = 0;
  // A date without a year takes the current year.
  ASSERT_TRUE(TryStrToDate("3/4", value, fs));
  ASSERT_TRUE(TryEncodeDate(current, 3, 4, expected));
  EXPECT_EQ(value, expected);
}

TEST(FormatSettings, ClearAndFill) {
  TFormatSettings target;
  ClearFormatSettings(target);
  // Clear sets every field to its unset marker: NUL separators, kUnsetByte, kUnsetCenturyWindow
  // and empty names.
  EXPECT_EQ(target.DecimalSeparator, '\0');
  EXPECT_EQ(target.NegCurrencyFormat, kUnsetByte);
  EXPECT_EQ(target.TwoDigitYearCenturyWindow, kUnsetCenturyWindow);
  EXPECT_TRUE(target.LongDayNames[6].empty());
  target.DecimalSeparator = ',';
  target.ShortMonthNames[2] = "Mrz";
  // Fill copies only fields that are still unset. The comma and Mrz set beforehand stay, and the
  // rest come from the defaults.
  FillFormatSettings(target, DefaultFormatSettings());
  EXPECT_EQ(target.DecimalSeparator, ',');
  EXPECT_EQ(target.ThousandSeparator, ',');
  EXPECT_EQ(target.ShortMonthNames[2], "Mrz");
  EXPECT_EQ(target.ShortMonthNames[3], "Apr");
  EXPECT_EQ(target.CurrencyDecimals, 2);
  EXPECT_EQ(target.TwoDigitYearCenturyWindow, 50);
  EXPECT_TRUE(target.TimeAMString.empty());  // AM/PM texts are not copied
}

}  // namespace
}  // namespace cellora
