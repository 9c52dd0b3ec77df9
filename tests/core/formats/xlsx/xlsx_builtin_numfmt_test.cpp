// XLSX built-in number formats: the ids the standard fixes show the same text whatever the
// workbook's locale record holds (only id 14 follows its short date), and they survive a write
// and a read back. LibreOffice, run with an English locale, shows the same texts for a file
// that uses the ids and for the file we write back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    {45, 59.6 / 86400.0, "00:59"},  // whole seconds are not rounded up into the minute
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

// Every case in one workbook, one cell per row, each with its built-in id; a whole package
// (content types, relationships, a complete style sheet), as other programs expect one.
std::string AllCasesPackage() {
  std::string xfs = "<xf numFmtId=\"0\"/>", rows;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    xfs += "<xf numFmtId=\"" + std::to_string(kCases[i].Id) + "\" applyNumberFormat=\"1\"/>";
    rows += fmt::format("<row r=\"{0}\"><c r=\"A{0}\" s=\"{0}\"><v>{1}</v></c></row>", i + 1, kCases[i].Value);
  }
  testing::TParts parts = MinimalPackage(
      {"<sheetData>" + rows + "</sheetData>"}, {},
      "<fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
      "<cellXfs count=\"" + std::to_string(std::size(kCases) + 1) + "\">" + xfs + "</cellXfs>");
  const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  for (auto& [name, text] : parts)
    if (name == "xl/_rels/workbook.xml.rels")
      text.insert(text.rfind("</Relationships>"),
                  "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                  "2006/relationships/styles\" Target=\"styles.xml\"/>");
  parts.push_back({"[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + sml + "sheet.main+xml\"/>"
                   "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + sml + "worksheet+xml\"/>"
                   "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + sml + "styles+xml\"/></Types>"});
  parts.push_back({"_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
  return MakePackage(parts);
}

TEST(XlsxBuiltinNumFormats, LibreOfficeShowsTheSameTexts) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("cellora_builtin_numfmt_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  const std::string ids = AllCasesPackage();
  TsWorkbook book;
  ReadPackage(book, ids);
  for (const auto& [name, bytes] : {std::pair{"ids", ids}, std::pair{"ours", WritePackage(book)}}) {
    SCOPED_TRACE(name);
    std::ofstream(dir / (std::string(name) + ".xlsx"), std::ios::binary) << bytes;
    // Displayed texts, comma separated, UTF-8.
    const std::string command =
        "cd '" + dir.string() + "' && LC_ALL=C.UTF-8 timeout 300 soffice --headless --norestore "
        "-env:UserInstallation=file://" + dir.string() + "/profile --convert-to "
        "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir out " + name +
        ".xlsx >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str()));
    std::ifstream csv(dir / "out" / (std::string(name) + ".csv"));
    std::string line;
    for (const TBuiltinCase& c : kCases) {
      SCOPED_TRACE(c.Id);
      ASSERT_TRUE(std::getline(csv, line));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      EXPECT_EQ(c.Expected, line);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cellora
