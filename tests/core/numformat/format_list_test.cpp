// The number format dialog's list and option rules, without the dialog: the built-in list by
// category, the category a format falls into, the samples, and how "Negative in red",
// "Thousand separator" and "Decimal places" rewrite a format string.
#include <gtest/gtest.h>

#include "numformat/format_list.h"

namespace cellora {
namespace {

// Every case uses the same default settings, so separators and the currency symbol in the expected
// strings come from them.
const TFormatSettings& Fs() { return DefaultFormatSettings(); }

TEST(FormatList, BuiltinEntriesByCategoryAndUserEntriesSurviveARebuild) {
  TsFormatList list;
  // The list is rebuilt before any lookup so the built-in entries exist for the cases below.
  list.Rebuild(Fs());
  const struct {
    TsFormatCategory Category;
    size_t Count;
    const char* First;
    const char* Last;
  } cases[] = {
      {fcNumber, 9, "General", "#,##0.000"},
      {fcPercent, 4, "0%", "0.000%"},
      {fcScientific, 24, "0E+0", "0.000E-000"},
      {fcFraction, 16, "# ?/?", "?/32"},
      {fcCurrency, 14, "#,##0 [$$];-#,##0 [$$]", "[$$] #,##0;[red][$$] (#,##0)"},
      {fcDate, 24, "dddd, dddd, mmmm d, yyyy hh:nn", "yy-mmm"},
      {fcTime, 10, "hh:nn:ss", "[h]:nn:ss"},
      {fcText, 1, "@", "@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatCategoryName(c.Category));
    const std::vector<std::string> entries = list.CategoryEntries(c.Category);
    ASSERT_EQ(c.Count, entries.size());
    EXPECT_EQ(c.First, entries.front());
    EXPECT_EQ(c.Last, entries.back());
  }
  EXPECT_TRUE(list.AddUser("0.0000", fcNumber));
  EXPECT_FALSE(list.AddUser("0.00", fcNumber));  // listed already
  // Removing 0.0 is expected to take out two entries, built-in ones among them.
  EXPECT_EQ(2, list.Remove("0.0", fcNumber));    // built-in entries go too ...
  // Rebuilding with EUR restores removed built-in entries, keeps the user entry 0.0000 last in its
  // category, and puts EUR into the currency templates.
  list.Rebuild(Fs(), "EUR");
  EXPECT_GE(list.Find("0.0"), 0);  // ... until the next rebuild
  EXPECT_EQ("0.0000", list.CategoryEntries(fcNumber).back());
  EXPECT_EQ("#,##0 [$EUR];-#,##0 [$EUR]", list.CategoryEntries(fcCurrency).front());
}

TEST(FormatList, CategoriesAndSamples) {
  const struct {
    const char* Format;
    TsFormatCategory Category;
    const char* Sample;
  } cases[] = {
      {"0.00%", fcPercent, "-12.35%"},
      {"0.00E+00", fcScientific, "-1.23E+03"},
      {"#,##0.00 [$$];-#,##0.00 [$$]", fcCurrency, "-1,234.57 $"},
      {"# ?/?", fcFraction, "-1234 1/7"},
      {"?/??", fcFraction, "1/97"},
      {"d/m/yyyy", fcDate, nullptr},
      {"hh:nn:ss", fcTime, "09:00:02"},
      {"[h]:nn", fcTime, "33:00"},
      {"@", fcText, "abc"},
      {"0.00", fcNumber, "-1234.12"},
      {"General", fcNumber, "-1234.123456"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Format);
    const TsNumFormatParams params = CreateNumFormatParams(c.Format, Fs());
    // The category is taken from the parsed parameters, so d/m/yyyy lands in fcDate through its
    // tokens.
    EXPECT_EQ(c.Category, CategoryOfFormat(params));
    // A null sample skips the sample check, which the date row uses.
    if (c.Sample) {
      EXPECT_EQ(c.Sample, FormatListSample(c.Category, c.Format, Fs()));
    }
  }
}

// Each rule applied to a format string, as the dialog's options do.
TEST(FormatList, RedGroupingAndDecimalsRules) {
  enum TRule { rRedOn, rRedOff, rGroupOn, rGroupOff, rDecimals };
  // The expected strings show the rules. Red replaces a negative section's colour, or adds a
  // negative section with a minus sign. Grouping puts #, before the integer digits, so 000.0
  // becomes #,000.0. Decimals change only formats that already have a decimal part: 0 stays 0, and
  // hh:nn:ss.00 keeps its two digits while nn is written as mm.
  const struct {
    const char* Format;
    TRule Rule;
    int Decimals;
    const char* Expected;
  } cases[] = {
      {"0.00", rRedOn, 0, "0.00;[red]-0.00"},
      {"0.00;[red]-0.00", rRedOff, 0, "0.00;-0.00"},
      {"0.00;-0.00", rRedOn, 0, "0.00;[red]-0.00"},
      {"0.00;[blue]-0.00", rRedOn, 0, "0.00;[red]-0.00"},
      {"0.00", rRedOff, 0, "0.00"},
      {"0.00", rGroupOn, 0, "#,##0.00"},
      {"#,##0.00", rGroupOff, 0, "0.00"},
      {"000.0", rGroupOn, 0, "#,000.0"},
      {"0.00;[red]-0.00", rGroupOn, 0, "#,##0.00;[red]-#,##0.00"},
      {"0.0#", rDecimals, 3, "0.000"},
      {"0", rDecimals, 3, "0"},
      {"#,##0.00;[red]-#,##0.00", rDecimals, 1, "#,##0.0;[red]-#,##0.0"},
      {"0.00", rDecimals, 0, "0"},
      {"0.00%", rDecimals, 1, "0.0%"},
      {"hh:nn:ss.00", rDecimals, 3, "hh:mm:ss.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Format);
    TsNumFormatParser parser(c.Format, Fs());
    ASSERT_EQ(nfsOK, parser.Status());
    TsNumFormatSections sections = parser.Sections();
    // Each rule rewrites the parsed sections in place. SectionsFormatString writes them back, so
    // the expected strings cover both the rule and the writer.
    switch (c.Rule) {
      case rRedOn: ApplyNegativeRed(sections, true); break;
      case rRedOff: ApplyNegativeRed(sections, false); break;
      case rGroupOn: ApplyThousandSeparator(sections, true); break;
      case rGroupOff: ApplyThousandSeparator(sections, false); break;
      case rDecimals: ApplyDecimalPlaces(sections, c.Decimals); break;
    }
    EXPECT_EQ(c.Expected, SectionsFormatString(sections));
    // For rules other than rRedOn both sides are false whatever HasRedNegative returns, so the red
    // check only bites after turning red on.
    EXPECT_EQ(c.Rule == rRedOn, c.Rule == rRedOn && HasRedNegative(sections));
  }
}

TEST(FormatList, ListSeparatorFollowsTheDecimalSeparator) {
  // A point gives ',' and a comma gives ';' whatever the second argument is. Any other decimal
  // separator falls back to the second argument.
  EXPECT_EQ(',', ListSeparatorFor('.', ';'));
  EXPECT_EQ(';', ListSeparatorFor(',', ','));
  EXPECT_EQ('|', ListSeparatorFor(' ', '|'));
}

}  // namespace
}  // namespace cellora
