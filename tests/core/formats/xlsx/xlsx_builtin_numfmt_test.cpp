// XLSX built-in number formats: the ids the standard fixes show the same text whatever the
// workbook's locale record holds (only id 14 follows its short date), and they survive a write
// and a read back.
#include <gtest/gtest.h>

#include "xlsx_test_util.h"

#include <fmt/format.h>

#include "model/worksheet.h"

namespace cellora {
namespace {

using testing::MakePackage;
using testing::MinimalPackage;
using testing::ReadPackage;
using testing::WritePackage;

struct TBuiltinCase {
  int Id;
  double Value;
  const char* Expected;
};

// 45000 is 2023-03-15, a Wednesday.
const TBuiltinCase kCases[] = {
    {14, 45000, "3/15/2023"},
    {15, 45000, "15-Mar-23"},
    {16, 45000, "15-Mar"},
    {17, 45000, "Mar-23"},
    {18, 45000.75, "6:00 PM"},
    {19, 0.75 + 30 / 86400.0, "6:00:30 PM"},
    {20, 0.75, "18:00"},
    {21, 0.75 + 30 / 86400.0, "18:00:30"},
    {22, 45000.75, "3/15/2023 18:00"},
    {45, 75 / 86400.0, "01:15"},
    {46, 1.5, "36:00:00"},
    {47, 75.2 / 86400.0, "01:15.2"},
};

std::string StylesWith(int id) {
  return "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"" + std::to_string(id) +
         "\" applyNumberFormat=\"1\"/></cellXfs>";
}

std::string SheetWith(double value) {
  return "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>" + fmt::format("{}", value) +
         "</v></c></row></sheetData>";
}

TEST(XlsxBuiltinNumFormats, ShowTheStandardTextAndRoundTrip) {
  for (const TBuiltinCase& c : kCases) {
    SCOPED_TRACE(c.Id);
    TsWorkbook book;
    ReadPackage(book, MakePackage(MinimalPackage({SheetWith(c.Value)}, {}, StylesWith(c.Id))));
    EXPECT_EQ(c.Expected, book.GetWorksheetByIndex(0)->ReadAsText(0, 0));
    TsWorkbook back;
    ReadPackage(back, WritePackage(book));
    EXPECT_EQ(c.Expected, back.GetWorksheetByIndex(0)->ReadAsText(0, 0));
  }
}

TEST(XlsxBuiltinNumFormats, DoNotFollowTheLocaleRecordExceptTheShortDate) {
  // A workbook whose long date and times are German: id 15 still shows its fixed text.
  TsWorkbook book;
  book.FormatSettings.LongDateFormat = "dddd, d. mmmm yyyy";
  book.FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  book.FormatSettings.DateSeparator = '.';
  book.FormatSettings.LongTimeFormat = "hh:nn:ss";
  ReadPackage(book, MakePackage(MinimalPackage({SheetWith(45000)}, {}, StylesWith(15))));
  EXPECT_EQ("15-Mar-23", book.GetWorksheetByIndex(0)->ReadAsText(0, 0));
  TsWorkbook shortDate;
  shortDate.FormatSettings = book.FormatSettings;
  ReadPackage(shortDate, MakePackage(MinimalPackage({SheetWith(45000)}, {}, StylesWith(14))));
  EXPECT_EQ("15.03.2023", shortDate.GetWorksheetByIndex(0)->ReadAsText(0, 0));
}

}  // namespace
}  // namespace cellora
