/*
 * Checks the text that number formats produce. CreateNumFormatParams parses a format string into
 * TsNumFormatParams, and FormatNumberValue applies those params to a double under a
 * TFormatSettings, either the default one or the Comma variant. The main test is a table of
 * format, value and expected text, covering grouping, rounding, sections, fractions, exponents,
 * General, literals, conditions and dates. Further tests cover special doubles, a null params
 * pointer, GeneralNumberText alone, replacement of a caller buffer, locale AM/PM words,
 * ApproximateFraction, FormatDateTimeText and SectionColorOf.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "numformat/number_format_parser.h"
#include "numformat/value_formatting.h"

namespace cellora {
namespace {

TFormatSettings Comma() {  // "." thousands, "," decimals, day-first dates
  TFormatSettings fs;
  fs.ThousandSeparator = '.';
  fs.DecimalSeparator = ',';
  fs.DateSeparator = '.';
  fs.ShortDateFormat = "dd.mm.yyyy";
  return fs;
}

// Picks the settings for each row: lcUS means a default-constructed TFormatSettings and lcComma
// means the Comma() settings.
enum TLocale { lcUS, lcComma };

// One row of the table; locale defaults to lcUS, so most rows give only three fields.
struct TCase {
  const char* format;
  double value;
  const char* expected;
  TLocale locale = lcUS;
};

// Parses and formats in one step. status starts at -1 so that a parser that never writes it fails
// the check, and the format text is streamed into the failure message.
std::string Show(const char* format, double value, const TFormatSettings& fs) {
  int32_t status = -1;
  const TsNumFormatParams params = CreateNumFormatParams(format, fs, &status);
  EXPECT_EQ(status, 0) << format;
  return FormatNumberValue(value, &params, fs);
}

// Time rows treat the value as a day serial whose fraction is the time of day. [h] turns 1.5 days
// into 36 hours and [mm] turns 0.0625 day into 90 minutes. Under "mm:ss.0", 30.96 seconds rounds
// its tenth up and carries into the seconds, giving 00:31.0. Serial 45306 is expected as 15
// January 2024, 61 as 1 March 1900 and -1 as 29-Dec-99, while 1e12, beyond dates, is shown as
// plain digits.
TEST(FormatNumberValue, TableOfFormatsValuesAndLocales) {
  const TCase cases[] = {
      // fixed and grouped
      {"#,##0.00", 1234.5, "1,234.50"},
      {"#,##0.00", 1234.5, "1.234,50", lcComma},
      {"#,##0.00", -1234567.891, "-1,234,567.89"},
      {"#,##0.00", 0.5, "0.50"},
      {"#,##0", 999.5, "1,000"},
      {"0.00", -0.001, "0.00"},
      {"0.00", -1.5, "-1.50"},
      {"0.00;(0.00)", -1.5, "(1.50)"},
      {"0.00", 1.005, "1.01"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 2.675, "2.68"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"#.##", 0, ""},
      {"0.##", 3, "3"},
      {"0.##", 3.5, "3.5"},
      {"?.00", 0.5, " .50"},
      {"000", 7, "007"},
      {".00", 0.5, ".50"},
      {"#,##0,,", 123456789, "123"},
      {"#,###", 0, ""},
      {"# ?\?/??", 0, "0      "},
      {"# ?\?/??", 3.14159265, "3 14/99"},
      {"0.0,", 12345, "12.3"},
      {"#,###,##0", 1234567, "1,234,567"},
      {"0.00", 1e20, "100000000000000000000.00"},
      // percent and exponent
      {"0%", 0.256, "26%"},
      {"0.00%", -0.0123, "-1.23%"},
      {"0.0E+00", 12345, "1.2E+04"},
      {"0E-00", 12345, "1E04"},
      {"0.##E+00", 1000, "1.E+03"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.00E+00", 9.999, "1.00E+01"},
      {"##0.0E+0", 12345, "12.3E+3"},
      // fractions
      {"# ?\?/??", 2.5, "2  1/ 2"},
      {"# ?\?/??", 0.75, " 3/ 4"},
      {"# ?/4", 1.3, "1 1/4"},
      {"# ?/?", 0.999, "1    "},
      {"# ?/?", -1.25, "-1 1/4"},
      {"?/?", 0.5, "1/2"},
      {"# ?\?\?/??\?", 3.14159265, "3  16/113"},
      {"?/?", 1e300, "1E+300"},  // beyond the approximation: general text
      // general
      {"General", 1234.5, "1234.5"},
      {"General", -0.1, "-0.1"},
      {"General", 1.0 / 3.0, "0.333333333333333"},
      {"General", 1e15, "1000000000000000"},
      {"General", 1e16, "1E+16"},
      {"General", 1234567890123456.0, "1234567890123456"},
      {"General", 123456.7890123456789, "123456.789012346"},
      {"General", 1.5e-7, "0.00000015"},
      {"General", 1e-10, "1E-10"},
      {"General", 1.23456789012345678e-7, "1.23456789012346E-07"},
      {"General", 123456789012345.0, "123456789012345"},
      {"General", 0.0001, "0.0001"},
      {"General", 0.00001, "0.00001"},
      {"General", 1234.5, "1234,5", lcComma},
      {"\"x\"General", -5, "-x5"},
      // literals, colours, conditions, text
      {"[Red]0.00;[Blue]-0.00", -2, "-2.00"},
      {"[Yellow]0", 4, "4"},
      {"$#,##0.00", -5, "-$5.00"},
      {"#,##0.00 [$€-407]", 5, "5.00 €"},
      {"0 \"kg\"", 12, "12 kg"},
      {"0.00 \"USD\"", 12, "12.00 USD"},
      {"_(#,##0_)", 5, " 5 "},
      {"[<=9999999]###-####;(###) ###-####", 5551234, "555-1234"},
      {"[<=9999999]###-####;(###) ###-####", 3035551234, "(303) 555-1234"},
      {"[>=100]\"big\";[<0]\"neg\" 0;0", 150, "big"},
      {"[>=100]\"big\";[<0]\"neg\" 0;0", -5, "neg 5"},
      {"[>=100]\"big\";[<0]\"neg\" 0;0", 7, "7"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"0;;", -3, ""},
      {"@", 1.5, "1.5"},
      // dates and times
      {"d-mmm-yy", 45306, "15-Jan-24"},
      {"dd/mm/yyyy", 45306, "15/01/2024"},
      {"dd/mm/yyyy", 45306, "15.01.2024", lcComma},
      {"dddd, mmmm d, yyyy", 45306, "Monday, January 15, 2024"},
      {"ddd", 45306, "Mon"},
      {"yyy", 45306, ""},
      {"mmm-yy", 45306, "Jan-24"},
      {"[h]:mm", 1.5, "36:00"},
      {"[h]:mm:ss", 2.000011574, "48:00:01"},
      {"[mm]:ss", 0.0625, "90:00"},
      {"hh:mm AM/PM", 0.75, "06:00 PM"},
      {"h:mm a/p", 0.25, "6:00 a"},
      {"h:mm AM/PM", 0.5, "12:00 PM"},
      {"h:mm AM/PM", 0, "12:00 AM"},
      {"h:mm:ss", 0.999999, "23:59:59"},
      {"mm:ss.0", 0.5 / 1440 + 0.96 / 86400, "00:31.0"},
      {"mm:ss.0", 1.96 / 86400, "00:02.0"},
      {"hh:mm:ss.000", 0.5 + 0.123 / 86400, "12:00:00.123"},
      {"yyyy-mm-dd hh:mm", 45306.75, "2024-01-15 18:00"},
      {"d-mmm-yy", -1, "29-Dec-99"},
      {"yyyy-mm-dd", 1e12, "1000000000000"},
      {"d/m/yyyy", 61, "1/3/1900"},
  };
  // Each row picks its settings afresh and traces its format and value, so a failure names the
  // row.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " with " + std::to_string(c.value));
    const TFormatSettings fs = c.locale == lcUS ? TFormatSettings{} : Comma();
    EXPECT_EQ(Show(c.format, c.value, fs), c.expected);
  }
}

// Formats every special double with every listed format. Only NaN, expected as empty text, and the
// infinities, expected as "#NUM!", have fixed results. The rest, such as 5e-324 or serials far
// outside dates, only have to not throw. Uses the overload that writes into a caller string.
TEST(FormatNumberValue, NeverThrowsOnSpecialValues) {
  const TFormatSettings fs;
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e308, -1e308, 5e-324, -0.0, -693594.5, 2958466.5, 1e18};
  const char* formats[] = {"General", "0.00", "#,##0.00", "0.00E+00", "# ?/?", "?/?", "0/7",
                           "d-mmm-yy", "[h]:mm:ss", "h:mm:ss AM/PM", "mm:ss.0", "0%", "@",
                           "#,##0,,", "[<0]0;0", "yyyy-mm-dd hh:mm:ss"};
  for (const char* f : formats) {
    const TsNumFormatParams params = CreateNumFormatParams(f, fs);
    for (double v : specials) {
      SCOPED_TRACE(std::string(f) + " " + std::to_string(v));
      std::string out;
      EXPECT_NO_THROW(FormatNumberValue(out, v, &params, fs));
      if (std::isnan(v)) {
        EXPECT_EQ(out, "");
      } else if (std::isinf(v)) {
        EXPECT_EQ(out, "#NUM!");
      }
    }
  }
}

// With a null params pointer, FormatNumberValue falls back to General text. GeneralNumberText
// keeps at most 15 significant digits, so 0.1 + 0.2 reads 0.3, and negative zero reads 0.
TEST(FormatNumberValue, WithoutParamsGivesGeneralText) {
  const TFormatSettings fs;
  EXPECT_EQ(FormatNumberValue(2.5, nullptr, fs), "2.5");
  EXPECT_EQ(FormatNumberValue(std::nan(""), nullptr, fs), "");
  EXPECT_EQ(GeneralNumberText(-1e-300, fs), "-1E-300");
  EXPECT_EQ(GeneralNumberText(1e100, fs), "1E+100");
  EXPECT_EQ(GeneralNumberText(0.1 + 0.2, fs), "0.3");
  EXPECT_EQ(GeneralNumberText(-0.0, fs), "0");
  // Whole numbers and short decimals take a quicker way to their digits than other values.
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {124997.5, "124997.5"},
      {0.1, "0.1"},
      {1e-6, "0.000001"},
      {0.000123456, "0.000123456"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9.00719925474099E+15"},
      {123456789012345.6, "123456789012346"},
      {99999999999999.9, "99999999999999.9"},
      {1234.5678901, "1234.5678901"},
      {2.675, "2.675"},
      {1e15 + 0.5, "1E+15"},
      {1200.0, "1200"},
      {-7.25, "-7.25"},
      {4503599627370497.0, "4503599627370497"},
  };
  // Rows expect the 16-digit wholes 9007199254740991 (2^53 - 1) and 4503599627370497 in full. 2^53
  // itself and 1e15 + 0.5 come out in exponent form with 15 digits, and 123456789012345.6 is
  // rounded to 15 digits.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(GeneralNumberText(row.value, fs), row.text);
  }
}

// "previous text" does not survive, and 1.25 under "0.0" gives 1.3 by rounding half away from
// zero.
TEST(FormatNumberValue, CallerBufferIsReplacedNotAppended) {
  const TFormatSettings fs;
  const TsNumFormatParams params = CreateNumFormatParams("0.0", fs);
  std::string out = "previous text";
  FormatNumberValue(out, 1.25, &params, fs);
  EXPECT_EQ(out, "1.3");
}

// The "ampm" token takes its words from TimeAMString and TimePMString; 0.75 day is 18:00, shown as
// 6:00 with the PM word.
TEST(FormatNumberValue, AmPmWordUsesLocaleTexts) {
  TFormatSettings fs;
  fs.TimeAMString = "vorm.";
  fs.TimePMString = "nachm.";
  EXPECT_EQ(Show("h:mm ampm", 0.75, fs), "6:00 nachm.");
}

// Each row expects the numerator and denominator filled within the denominator limit, with the
// sign kept on the numerator. For example, 0.001 with limit 10 gives 0/10. The function returns
// false for 1e19 and for NaN.
TEST(ApproximateFraction, ContinuedFractionWithinDenominatorLimit) {
  struct TRow { double x; int64_t maxDen, num, den; };
  const TRow rows[] = {{0.5, 10, 1, 2},         {0.333, 10, 1, 3},  {3.14159265, 1000, 355, 113}, {0.14159265, 100, 14, 99},
                       {0.001, 10, 0, 10},      {0.75, 100, 3, 4},  {-0.25, 10, -1, 4},
                       {0.1428571, 10, 1, 7}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.x);
    int64_t n = 0, d = 0;
    ASSERT_TRUE(ApproximateFraction(r.x, r.maxDen, n, d));
    EXPECT_EQ(n, r.num);
    EXPECT_EQ(d, r.den);
  }
  int64_t n = 0, d = 0;
  EXPECT_FALSE(ApproximateFraction(1e19, 10, n, d));
  EXPECT_FALSE(ApproximateFraction(std::nan(""), 10, n, d));
}

// "c" yields the short date alone for a whole serial and adds the long time when the serial has a
// fraction; other patterns are formatted as written.
TEST(FormatDateTimeText, ShortDateAndLongTimeForC) {
  const TFormatSettings fs;
  EXPECT_EQ(FormatDateTimeText("c", 45306, fs), "1/15/2024");
  EXPECT_EQ(FormatDateTimeText("c", 45306.5, fs), "1/15/2024 12:00:00");
  EXPECT_EQ(FormatDateTimeText("yyyy", 45306, fs), "2024");
}

// Expects the colour of the section chosen for the value, not of the text shown: -0.001 picks the
// negative section though it shows 0.00, and colour names match in any case. color starts as
// 0x123456 so that a true result must overwrite it. Null params and NaN report no colour.
TEST(SectionColorOf, TheColourOfTheSectionThatShowsTheValue) {
  const TFormatSettings fs;
  struct TRow {
    const char* format;
    double value;
    bool hasColor;
    TsColor color;
  } const rows[] = {
      {"0.00;[Red]-0.00", -2, true, scRed},
      {"0.00;[Red]-0.00", 2, false, scBlack},
      {"0.00;[red]0.00", -0.001, true, scRed},  // the negative section, whatever it shows
      {"[Blue]0;[Red]-0;0", 3, true, scBlue},
      {"[Blue]0;[Red]-0;0", 0, false, scBlack},
      {"[>=100][Red]0;[Blue]0", 150, true, scRed},
      {"[>=100][Red]0;[Blue]0", 7, true, scBlue},
      {"0.00", -2, false, scBlack},
      {"General", -2, false, scBlack},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(std::string(r.format) + " " + std::to_string(r.value));
    const TsNumFormatParams params = CreateNumFormatParams(r.format, fs);
    TsColor color = 0x123456;
    EXPECT_EQ(r.hasColor, SectionColorOf(r.value, &params, color));
    if (r.hasColor) {
      EXPECT_EQ(r.color, color);
    }
  }
  TsColor color = scBlack;
  EXPECT_FALSE(SectionColorOf(-2, nullptr, color));
  const TsNumFormatParams red = CreateNumFormatParams("0;[Red]-0", fs);
  EXPECT_FALSE(SectionColorOf(std::nan(""), &red, color));
}

}  // namespace
}  // namespace cellora
