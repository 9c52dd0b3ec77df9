// The look at a delimited file before it is opened: what the reader would decide, and the first
// rows as it would split them.
#include <gtest/gtest.h>

#include "formats/csv/csv_preview.h"

namespace cellora {
namespace {

using TRows = std::vector<std::vector<std::string>>;

TEST(CSVPreview, DecidesAsTheReaderWould) {
  TsCSVParams params;  // delimiter detected, encoding guessed
  struct TCase {
    const char* Name;
    std::string Head;
    char Delimiter;
    char Decimal;
    std::string Encoding;
    TRows Rows;
  } cases[] = {
      {"semicolons and decimal commas", "name;price;day\r\nTea;1,5;01.02.2026\r\nCake;12,25;03.04.2026\r\n", ';',
       ',', "utf8", {{"name", "price", "day"}, {"Tea", "1,5", "01.02.2026"}, {"Cake", "12,25", "03.04.2026"}}},
      {"commas and decimal points", "a,b\n1.5,2\n\"x,y\",3.75\n", ',', '.', "utf8",
       {{"a", "b"}, {"1.5", "2"}, {"x,y", "3.75"}}},
      // Three digits after a lone separator may be thousands: nothing tells.
      {"grouping only", "a\tb\n1,234\t5\n", '\t', '\0', "utf8", {{"a", "b"}, {"1,234", "5"}}},
      {"UTF-16 with its mark", std::string("\xFF\xFE" "a\0;\0b\0\n\0", 10), ';', '\0', "ucs2le", {{"a", "b"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TsCSVPreview p = PreviewCSV(c.Head, true, params, '.', 20);
    EXPECT_EQ(p.Delimiter, c.Delimiter);
    EXPECT_EQ(p.DecimalSeparator, c.Decimal);
    EXPECT_EQ(p.Encoding, c.Encoding);
    EXPECT_EQ(p.Rows, c.Rows);
  }
}

TEST(CSVPreview, ShowsTheFirstRowsAndLeavesOutOneCutOff) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += std::to_string(i) + ";x\n";
  TsCSVParams params;
  EXPECT_EQ(PreviewCSV(text, true, params, '.', 20).Rows.size(), 20u);
  // The head ends inside row 2 ("2;" of "2;x"): only the complete rows are shown.
  const TsCSVPreview cut = PreviewCSV(std::string_view(text).substr(0, 10), false, params, '.', 20);
  EXPECT_EQ(cut.Rows, (TRows{{"0", "x"}, {"1", "x"}}));
  // A delimiter chosen by the user is used as it is.
  params.AutoDetectDelimiter = false;
  params.Delimiter = ',';
  EXPECT_EQ(PreviewCSV("a;b\n", true, params, '.', 20).Rows, (TRows{{"a;b"}}));
}

}  // namespace
}  // namespace cellora
