/*
 * Tests the format-string parser and the builders that make format strings. It covers classifying
 * a string into a TsNumberFormat kind, section details such as currency, colour, fraction digits
 * and scale, status codes for bad input, and writing sections back with FormatString. Round trips
 * parse, write and parse again and expect equal sections, and builder output is fed back through
 * the parser to confirm its kind. Hostile and random strings must not make parsing throw.
 * TsNumFormatList is checked for reusing entries by format string.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/exceptions.h"
#include "numformat/number_format_builders.h"
#include "numformat/number_format_parser.h"

namespace cellora {
namespace {

// The kind is returned even when the status is non-zero. The EXPECT only records a failure naming
// the format, so the caller's own check still runs.
TsNumberFormat Kind(const std::string& format, const TFormatSettings& fs = TFormatSettings{}) {
  TsNumFormatParser parser(format, fs);
  EXPECT_EQ(parser.Status(), 0) << format;
  return parser.NumFormat();
}

TEST(NumFormatParser, ClassifiesBuiltInKinds) {
  // The settings hold dd/mm/yyyy and hh:nn. The rows expect those strings, the upper-case
  // DD/MM/YYYY, and hh:mm to be recognised as short date and short time.
  TFormatSettings dmy;
  dmy.ShortDateFormat = "dd/mm/yyyy";
  dmy.ShortTimeFormat = "hh:nn";
  struct TRow { std::string format; TsNumberFormat kind; };
  // Extra text or a locale prefix such as [$-409] is expected to give nfCustom. A quoted code like
  // "USD" still counts as nfCurrency, and a red negative currency section gives nfCurrencyRed.
  const TRow rows[] = {
      {"General", nfGeneral},
      {"0.00", nfFixed},
      {"0", nfFixed},
      {"#,##0.00", nfFixedTh},
      {"#,##0", nfFixedTh},
      {"0.00E+00", nfExp},
      {"0.0%", nfPercentage},
      {"# ?\?/??", nfFraction},
      {"# ?/4", nfFraction},
      {"?/?", nfFraction},
      {"@", nfText},
      {"#,##0.00 [$€];[red]-#,##0.00 [$€]", nfCurrencyRed},
      {"[$$]#,##0.00;([$$]#,##0.00);[$$]0.00", nfCurrency},
      {"0.00 \"USD\"", nfCurrency},
      {"[h]:mm:ss", nfTimeInterval},
      {"dd/mm/yyyy hh:mm", nfShortDateTime},
      {"dd/mm/yyyy", nfShortDate},
      {"DD/MM/YYYY", nfShortDate},
      {"hh:mm", nfShortTime},
      {"hh:mm:ss", nfLongTime},
      {"hh:mm AM/PM", nfShortTimeAM},
      {"hh:mm:ss AM/PM", nfLongTimeAM},
      {"dd/mmm", nfDayMonth},
      {"mmm/yyyy", nfMonthYear},
      {"0.00 \"kg\"", nfCustom},
      {"0.00;(0.00)", nfCustom},
      {"[$-409]h:mm AM/PM", nfCustom},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.format);
    EXPECT_EQ(Kind(r.format, dmy), r.kind);
  }
}

TEST(NumFormatParser, SectionDetails) {
  const TFormatSettings fs;
  TsNumFormatParser p("#,##0.00 [$€];[red]-#,##0.00 [$€]", fs);
  ASSERT_EQ(p.SectionsRef().size(), 2u);
  EXPECT_EQ(p.CurrencySymbol(), "€");
  EXPECT_EQ(p.SectionsRef()[0].NumberFormat, nfCurrencyRed);
  EXPECT_EQ(p.SectionsRef()[1].Color, scRed);
  EXPECT_EQ(p.Decimals(), 2);

  TsNumFormatParser frac("# ?\?/??", fs);
  EXPECT_EQ(frac.SectionsRef()[0].FracIntDigits, 1);
  EXPECT_EQ(frac.SectionsRef()[0].FracNumDigits, 2);
  EXPECT_EQ(frac.SectionsRef()[0].FracDenom, 2);
  TsNumFormatParser fixed("# ?/16", fs);
  // A fixed denominator is stored negated, so -16 means sixteenths while a positive value is a
  // placeholder count.
  EXPECT_EQ(fixed.SectionsRef()[0].FracDenom, -16);

  TsNumFormatParser scaled("#,##0.0,,", fs);
  // Each trailing comma after the digits divides by 1000, so two of them give 1e-6.
  EXPECT_DOUBLE_EQ(scaled.SectionsRef()[0].ScaleFactor, 1e-6);
  EXPECT_TRUE(TsNumFormatParser("[h]:mm", fs).IsTimeIntervalFormat());
  EXPECT_TRUE(TsNumFormatParser("d-mmm-yy", fs).IsDateTimeFormat());
  EXPECT_FALSE(TsNumFormatParser("0.00", fs).IsDateTimeFormat());
  // The two zeros after the seconds count as decimals of the seconds.
  EXPECT_EQ(TsNumFormatParser("mm:ss.00", fs).SectionsRef()[0].Decimals, 2);
}

TEST(NumFormatParser, MonthOrMinuteResolution) {
  const TFormatSettings fs;
  struct TRow { const char* format; size_t index; TsNumFormatToken token; };
  // The index counts elements, not characters: in h:mm the hour is 0, the colon 1 and mm 2. mm is
  // a month alone or beside day or year, and a minute after an hour or before seconds.
  const TRow rows[] = {{"h:mm", 2, ntMinute},   {"mm:ss", 0, ntMinute}, {"mmm-yy", 0, ntMonth},
                       {"mm", 0, ntMonth},      {"d/m", 2, ntMonth},    {"[h]:mm:ss", 2, ntMinute},
                       {"yyyy-mm", 2, ntMonth}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.format);
    TsNumFormatParser p(r.format, fs);
    ASSERT_EQ(p.Status(), 0);
    ASSERT_GT(p.SectionsRef()[0].Elements.size(), r.index);
    EXPECT_EQ(p.SectionsRef()[0].Elements[r.index].Token, r.token);
  }
}

TEST(NumFormatParser, StatusCodes) {
  const TFormatSettings fs;
  struct TRow { std::string format; int32_t status; };
  // The rows mark the limits. 30 decimal zeros pass and 31 fail, nine denominator placeholders
  // pass and ten fail, and a fixed denominator must fit in 2147483647, the largest int32_t.
  const TRow rows[] = {
      {"Gen", nfsGeneral},
      {"0.00 Gx", nfsGeneral},
      {"[red", nfsBracket},
      {"[purple]0", nfsBracket},
      {"[]0", nfsBracket},
      {"[Color1.5]0", nfsColorNumber},
      {"[Colorx]0", nfsColorNumber},
      {"[<=abc]0", nfsBracket},
      {"[=<>1]0", nfsBracket},
      {"yyyy 0.00%", nfsDateMixedNumber},
      {"h:mm \"USD\"", nfsDateMixedNumber},
      {"\"abc", nfsQuote},
      {"[$€]0 [$$]", nfsTwoCurrencies},
      {"# ?/? ?/?", nfsTwoFractions},
      {"0E+00E+00", nfsTwoExponents},
      {"0." + std::string(31, '0'), nfsCountRange},
      {"0." + std::string(30, '0'), 0},
      {"# ?/" + std::string(10, '?'), nfsCountRange},
      {"# ?/" + std::string(9, '?'), 0},
      {"# ?/2147483648", nfsCountRange},
      {"# ?/2147483647", 0},
      {"# ?/99999999999999999999999", nfsCountRange},
      {std::string(300, '0'), nfsCountRange},
      {"[Yellow]0", 0},
      {"[Color10]0", 0},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.format);
    EXPECT_EQ(TsNumFormatParser(r.format, fs).Status(), r.status);
  }
  int32_t status = 0;
  // On a bad format the parameters come back with empty sections, and the status is reported
  // through the optional pointer.
  EXPECT_TRUE(CreateNumFormatParams("Gen", fs, &status).Sections.empty());
  EXPECT_EQ(status, nfsGeneral);
}

TEST(NumFormatParser, ColorsIncludingYellowAndPalette) {
  const TFormatSettings fs;
  EXPECT_EQ(TsNumFormatParser("[Yellow]0", fs).SectionsRef()[0].Color, scYellow);
  EXPECT_EQ(TsNumFormatParser("[CYAN]0", fs).SectionsRef()[0].Color, scCyan);
  // A palette index is not an RGB value: [Color255] must not come back as [red].
  TsNumFormatParser palette("[Color 3]0", fs);
  EXPECT_EQ(palette.SectionsRef()[0].Color, scPaletteIndexMask | 3u);
  EXPECT_EQ(palette.FormatString(), "[Color3]0");
  EXPECT_EQ(TsNumFormatParser("[Color255]0", fs).FormatString(), "[Color255]0");
}

// parse → FormatString → parse gives the same sections, and the written text is stable.
TEST(NumFormatParser, FormatStringRoundTrips) {
  const TFormatSettings fs;
  // The list mixes escapes, quoted text with a doubled quote, conditions, locale tags and empty
  // sections. Each must parse with status 0 before the round trip.
  const char* formats[] = {
      "General", "0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.00E+00", "##0.0E+0",
      "# ?/?", "# ?\?/??", "# ?/16", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss",
      "[h]:mm:ss", "mm:ss.0", "@", "[Red]0.00;[Blue]-0.00", "[Yellow]#,##0",
      "[<=9999999]###-####;(###) ###-####", "#,##0.00 [$€-407]", "[$-409]h:mm:ss AM/PM",
      "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", "0;-0;;@", "#,##0,,\"M\"",
      "[>=100][Green]0;[<0]\"neg\" 0;0", "yyyy-mm-dd\"T\"hh:mm:ss.000", "\\\"0\\\"",
      "0.0 \"a\"\"b\"", "dddd, mmmm d, yyyy", "[Color17]0.0", "0 \" USD\""};
  for (const char* f : formats) {
    SCOPED_TRACE(f);
    TsNumFormatParser first(f, fs);
    ASSERT_EQ(first.Status(), 0);
    const std::string written = first.FormatString();
    TsNumFormatParser second(written, fs);
    ASSERT_EQ(second.Status(), 0) << written;
    // Equal sections and an identical second write mean FormatString reaches a fixed point after
    // one pass.
    EXPECT_EQ(second.SectionsRef(), first.SectionsRef()) << written;
    EXPECT_EQ(second.FormatString(), written);
  }
}

TEST(NumFormatParser, ExtrasSurviveWriting) {
  const TFormatSettings fs;
  // Conditions, locale codes, _ padding and [$-F400] prefixes must all survive writing the string
  // again.
  EXPECT_EQ(TsNumFormatParser("[<=9999999]###-####", fs).FormatString(), "[<=9999999]###-####");
  EXPECT_EQ(TsNumFormatParser("#,##0.00 [$€-407]", fs).FormatString(), "#,##0.00 [$€-407]");
  EXPECT_EQ(TsNumFormatParser("#,##0_);(#,##0)", fs).FormatString(), "#,##0_);(#,##0)");
  EXPECT_EQ(TsNumFormatParser("[$-F400]h:mm:ss", fs).FormatString(), "[$-F400]h:mm:ss");
}

TEST(NumFormatParser, MalformedInputNeverCrashes) {
  const TFormatSettings fs;
  // These include lone brackets, an unfinished UTF-8 sequence, a literal that ends at its embedded
  // NUL, and a long run of commas. Each only has to parse and write without an exception; the
  // status is not checked.
  const char* hostile[] = {"[", "]", "\"", "\\", "*", "_", "[$", "[<", "[=]", "[>=]", "0/",
                           "/0", "E+", "0E", ".", ",", ";;;;;;;;", "#,", "#,#", "?/?/?",
                           "[h", "a/p/", "\xC3", "\xE2\x82", "0\x00" "0", "[Color", "[Color-1]0",
                           "G", "#,##0,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,", "0 ?/2147483647"};
  for (const char* f : hostile) {
    SCOPED_TRACE(f);
    EXPECT_NO_THROW({
      TsNumFormatParser p(f, fs);
      (void)p.FormatString();
      (void)p.NumFormat();
    });
  }
  // A fixed seed gives the same 3000 strings on every run, so a failure can be reproduced. Each
  // string is up to 23 characters drawn from format symbols.
  std::mt19937 rng(12345);
  const std::string alphabet = "#0?.,;-+/%Ee\"\\[]$<=>@*_ hmsdyAMP/:GgColr123";
  for (int round = 0; round < 3000; ++round) {
    std::string f;
    const int len = static_cast<int>(rng() % 24);
    for (int k = 0; k < len; ++k) f += alphabet[rng() % alphabet.size()];
    SCOPED_TRACE(f);
    TsNumFormatParser p(f, fs);
    // Only formats that parse must parse again after being written. Failing ones are not checked
    // further.
    if (p.Status() == 0) {
      TsNumFormatParser again(p.FormatString(), fs);
      EXPECT_EQ(again.Status(), 0) << p.FormatString();
    }
  }
  // 200000 digit placeholders exceed a count limit and must fail, while 100000 semicolons are
  // expected to parse.
  const std::string longText(200000, '#');
  EXPECT_NE(TsNumFormatParser(longText, fs).Status(), 0);
  EXPECT_EQ(TsNumFormatParser(std::string(100000, ';'), fs).Status(), 0);
}

TEST(NumFormatBuilders, NumberKinds) {
  TFormatSettings fs;
  // The third argument is the decimal count and the fourth the required integer digits: (0, 2)
  // gives #,#00 and (0, 0) gives #. Without them, fixed gives 0.00.
  EXPECT_EQ(BuildNumberFormatString(nfFixedTh, fs, 0, 2), "#,#00");
  EXPECT_EQ(BuildNumberFormatString(nfFixedTh, fs, 2), "#,##0.00");
  EXPECT_EQ(BuildNumberFormatString(nfFixed, fs, 0, 0), "#");
  EXPECT_EQ(BuildNumberFormatString(nfFixed, fs), "0.00");
  EXPECT_EQ(BuildNumberFormatString(nfExp, fs, 1), "0.0E+00");
  EXPECT_EQ(BuildNumberFormatString(nfPercentage, fs, 0), "0%");
  EXPECT_EQ(BuildNumberFormatString(nfFraction, fs, 3), "# ??\?/??\?");
  EXPECT_EQ(BuildNumberFormatString(nfFraction, fs, 0), "# ?\?/??");
  EXPECT_EQ(BuildNumberFormatString(nfText, fs), "@");
  EXPECT_EQ(BuildNumberFormatString(nfGeneral, fs), "");
  // A date kind is not a number kind and throws ETabulo instead of returning a string.
  EXPECT_THROW(BuildNumberFormatString(nfShortDate, fs), ETabulo);
  // A negative denominator again means a fixed one, and the first flag adds the whole-number part.
  EXPECT_EQ(FractionFormatText(true, 1, -4), "# ?/4");
  EXPECT_EQ(FractionFormatText(false, 2, 2), "?\?/??");
}

TEST(NumFormatBuilders, CurrencyTemplates) {
  TFormatSettings fs;
  fs.CurrencyString = "€";
  // The symbol argument ? yields the settings' €, while $ and an empty string are used as given.
  // The last case shows that the trailing true flag adds _) padding to the positive and zero
  // sections.
  EXPECT_EQ(CurrencyFormatText(nfCurrency, fs, 2, 3, 8, "?"),
            "#,##0.00 [$€];-#,##0.00 [$€];0.00 [$€]");
  EXPECT_EQ(CurrencyFormatText(nfCurrencyRed, fs, 0, 0, 0, "$"), "[$$]#,##0;[red]([$$]#,##0);[$$]0");
  EXPECT_EQ(CurrencyFormatText(nfCurrency, fs, 2, 0, 0, ""), "#,##0.00;(#,##0.00);0");
  EXPECT_EQ(CurrencyFormatText(nfCurrency, fs, 2, 0, 3, ""), "#,##0.00;#,##0.00-;0");
  EXPECT_EQ(CurrencyFormatText(nfCurrency, fs, 2, 0, 0, "", true), "#,##0.00_);(#,##0.00);0_)");
}

TEST(NumFormatBuilders, DateTimeKinds) {
  TFormatSettings fs;
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.ShortTimeFormat = "hh:nn";
  fs.LongTimeFormat = "hh:nn:ss";
  // Date and time kinds are put together from the settings' patterns, keeping nn as written and
  // appending AM/PM or the interval brackets.
  EXPECT_EQ(DateTimeFormatText(nfShortDateTime, fs), "dd/mm/yyyy hh:nn");
  EXPECT_EQ(DateTimeFormatText(nfShortTimeAM, fs), "hh:nn AM/PM");
  EXPECT_EQ(DateTimeFormatText(nfDayMonth, fs), "dd/mmm");
  EXPECT_EQ(DateTimeFormatText(nfMonthYear, fs), "mmm/yyyy");
  EXPECT_EQ(DateTimeFormatText(nfTimeInterval, fs), "[h]:nn:ss");
  // A third argument replaces the time pattern, and its hours are bracketed unless they already
  // are.
  EXPECT_EQ(DateTimeFormatText(nfTimeInterval, fs, "hh:nn"), "[hh]:nn");
  EXPECT_EQ(DateTimeFormatText(nfTimeInterval, fs, "[h]:mm"), "[h]:mm");
  EXPECT_EQ(WithAmPmMarker("h:nn:ss am/pm"), "h:nn:ss AM/PM");
  fs.LongTimeFormat = "h:nn:ss AM/PM";
  // The AM/PM marker in LongTimeFormat is dropped for the 24-hour long time kind.
  EXPECT_EQ(DateTimeFormatText(nfLongTime, fs), "h:nn:ss");
}

// Every builder result parses and is classified as the kind it was built for.
TEST(NumFormatBuilders, RoundTripThroughParser) {
  // us keeps the defaults. de swaps the separators, uses € and other currency layout numbers, so
  // every builder is checked under two sets of settings.
  TFormatSettings us;
  TFormatSettings de = us;
  de.ThousandSeparator = '.';
  de.DecimalSeparator = ',';
  de.DateSeparator = '.';
  de.ShortDateFormat = "dd.mm.yyyy";
  de.LongDateFormat = "dddd, d. mmmm yyyy";
  de.CurrencyString = "€";
  de.PosCurrencyFormat = 3;
  de.NegCurrencyFormat = 8;
  for (const TFormatSettings* fs : {&us, &de}) {
    for (TsNumberFormat kind : {nfFixed, nfFixedTh, nfExp, nfPercentage, nfFraction, nfCurrency,
                                nfCurrencyRed, nfText}) {
      for (int decimals : {0, 1, 2, 3}) {
        const std::string f = BuildNumberFormatString(kind, *fs, decimals);
        SCOPED_TRACE(f);
        TsNumFormatParser p(f, *fs);
        ASSERT_EQ(p.Status(), 0);
        EXPECT_EQ(p.NumFormat(), kind);
        // CreateNumFormatParams must report the same kind as the parser for builder output.
        EXPECT_EQ(CreateNumFormatParams(f, *fs).NumFormat(), kind);
      }
    }
    for (TsNumberFormat kind : {nfShortDateTime, nfShortDate, nfLongDate, nfShortTime, nfLongTime,
                                nfShortTimeAM, nfLongTimeAM, nfDayMonth, nfMonthYear,
                                nfTimeInterval}) {
      const std::string f = DateTimeFormatText(kind, *fs);
      SCOPED_TRACE(f);
      TsNumFormatParser p(f, *fs);
      ASSERT_EQ(p.Status(), 0);
      EXPECT_EQ(p.NumFormat(), kind);
    }
  }
}

TEST(NumFormatList, ReusesEntriesByFormatString) {
  const TFormatSettings fs;
  TsNumFormatList list(&fs);
  // An empty string is not added and gives -1. An equal string returns the index of the existing
  // entry, and Get returns null past the end.
  EXPECT_EQ(list.AddFormat(""), -1);
  EXPECT_EQ(list.AddFormat("0.00"), 0);
  EXPECT_EQ(list.AddFormat("#,##0"), 1);
  EXPECT_EQ(list.AddFormat("0.00"), 0);
  ASSERT_NE(list.Get(1), nullptr);
  EXPECT_EQ(list.Get(1)->NumFormat(), nfFixedTh);
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_EQ(list.Find("#,##0"), 1);
}

}  // namespace
}  // namespace cellora
