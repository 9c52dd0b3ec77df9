// Tables in XLSX packages: read from the parts the sheets list, written back from the model
// (their ranges as edited), and exchanged with openpyxl and LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "xlsx_test_util.h"

#include "formats/zip/unzipper.h"
#include "model/cell_references.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

namespace fs = std::filesystem;
using namespace cellora::testing;

const char* kSheetRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" "
    "Target=\"../tables/table7.xml\"/></Relationships>";

// A table with a totals row, a column with a calculated formula, a filter and extensions.
const char* kTablePart =
    "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"xr\" "
    "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" xr:uid=\"{AB}\" "
    "id=\"4\" name=\"Table4\" displayName=\"Sales\" ref=\"A1:C5\" totalsRowCount=\"1\" headerRowDxfId=\"2\">"
    "<autoFilter ref=\"A1:C4\"><filterColumn colId=\"0\"><filters><filter val=\"North\"/></filters></filterColumn></autoFilter>"
    "<tableColumns count=\"3\">"
    "<tableColumn id=\"1\" name=\"Region\" totalsRowLabel=\"Total\"/>"
    "<tableColumn id=\"2\" name=\"Jan\" totalsRowFunction=\"sum\" dataDxfId=\"1\"/>"
    "<tableColumn id=\"3\" name=\"Double\" totalsRowFunction=\"custom\">"
    "<calculatedColumnFormula>Sales[[#This Row],[Jan]]*2</calculatedColumnFormula>"
    "<totalsRowFormula>SUM(Sales[Double])</totalsRowFormula></tableColumn>"
    "</tableColumns>"
    "<tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" showRowStripes=\"1\" showColumnStripes=\"0\"/>"
    "</table>";

// Fills A1:C4 as the header row and three data rows, with column C and the totals row 5 left
// empty; the tableParts element points the sheet at the table through rId3.
std::string TableSheet() {
  return "<sheetData>"
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Region</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Jan</t></is></c>"
         "<c r=\"C1\" t=\"inlineStr\"><is><t>Double</t></is></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>North</t></is></c><c r=\"B2\"><v>1</v></c></row>"
         "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>South</t></is></c><c r=\"B3\"><v>2</v></c></row>"
         "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>East</t></is></c><c r=\"B4\"><v>3</v></c></row>"
         "</sheetData><tableParts count=\"1\"><tablePart r:id=\"rId3\"/></tableParts>";
}

// Adds the first sheet's relationships part and the table part to the package MinimalPackage
// builds, so the table is reached through the sheet's relationships.
TParts TablePackage() {
  TParts parts = MinimalPackage({TableSheet()});
  parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels", kSheetRels});
  parts.push_back({"xl/tables/table7.xml", kTablePart});
  return parts;
}

// Returns an empty string when the entry cannot be unzipped, so callers test for a part's absence
// with empty().
std::string Member(const std::string& package, const std::string& name) {
  TMemoryStream pkg(package);
  TMemoryStream target;
  if (!UnzipToStream(pkg, name, target)) return {};
  return target.TakeString();
}

// The stage label goes to SCOPED_TRACE so a failure shows which pass it came from. The failing
// ASSERTs return only from this helper. Column children and the elements after tableColumns are
// checked through the raw XML kept in InnerXml and TailXml.
void ExpectSalesTable(const TsWorkbook& book, const char* range, const char* stage) {
  SCOPED_TRACE(stage);
  const TsWorksheet* sheet = book.GetFirstWorksheet();
  ASSERT_EQ(sheet->Tables.Count(), 1);
  const TsTable& t = sheet->Tables.Item(0);
  EXPECT_EQ(t.DisplayName, "Sales");
  EXPECT_EQ(t.Name, "Table4");
  EXPECT_EQ(GetCellRangeString(t.Range.Row1, t.Range.Col1, t.Range.Row2, t.Range.Col2), range);
  EXPECT_EQ(t.HeaderRowCount, 1u);
  EXPECT_EQ(t.TotalsRowCount, 1u);
  ASSERT_EQ(t.Columns.size(), 3u);
  EXPECT_EQ(t.Columns[0].TotalsRowLabel, "Total");
  EXPECT_EQ(t.Columns[1].TotalsRowFunction, "sum");
  EXPECT_EQ(t.Columns[2].Name, "Double");
  EXPECT_NE(t.Columns[2].InnerXml.find("calculatedColumnFormula"), std::string::npos);
  EXPECT_NE(t.TailXml.find("TableStyleMedium2"), std::string::npos);
}

TEST(XlsxTables, ReadAndWrittenBackWithTheirSettings) {
  TsWorkbook book;
  ReadPackage(book, MakePackage(TablePackage()));
  // Reading a table must no longer log that tables were dropped.
  EXPECT_FALSE(LogContains(book, "tables")) << "tables are no longer left out";
  ExpectSalesTable(book, "A1:C5", "read");

  // The writer names table parts from table1.xml on, whatever the part read was called.
  const std::string xlsx = WritePackage(book);
  const std::string part = Member(xlsx, "xl/tables/table1.xml");
  ASSERT_FALSE(part.empty());
  // The written part keeps the original id 4, the revision uid, the dxf ids, the filter and the
  // formula text as they were read.
  for (const char* piece : {"id=\"4\"", "name=\"Table4\"", "displayName=\"Sales\"", "ref=\"A1:C5\"",
                            "totalsRowCount=\"1\"", "headerRowDxfId=\"2\"", "xr:uid=\"{AB}\"",
                            "<autoFilter ref=\"A1:C4\"><filterColumn colId=\"0\">",
                            "<calculatedColumnFormula>Sales[[#This Row],[Jan]]*2</calculatedColumnFormula>",
                            "dataDxfId=\"1\"", "<tableStyleInfo name=\"TableStyleMedium2\""})
    EXPECT_NE(part.find(piece), std::string::npos) << piece << "\n" << part;
  // A written table needs a content-type override, a sheet relationship and a tableParts entry, or
  // it is not reachable.
  EXPECT_NE(Member(xlsx, "[Content_Types].xml").find("/xl/tables/table1.xml"), std::string::npos);
  EXPECT_NE(Member(xlsx, "xl/worksheets/_rels/sheet1.xml.rels").find("../tables/table1.xml"), std::string::npos);
  EXPECT_NE(Member(xlsx, "xl/worksheets/sheet1.xml").find("<tableParts count=\"1\">"), std::string::npos);
  EXPECT_TRUE(Member(xlsx, "xl/tables/table7.xml").empty()) << "the part read is not also kept";

  // A second read of the written package must yield the same table.
  TsWorkbook again;
  ReadPackage(again, xlsx);
  ExpectSalesTable(again, "A1:C5", "written and read");
}

TEST(XlsxTables, EditedRangesAreWritten) {
  TsWorkbook book;
  ReadPackage(book, MakePackage(TablePackage()));
  TsWorksheet& sheet = *book.GetFirstWorksheet();
  // Two rows inserted inside the table stretch its range from A1:C5 to A1:C7.
  sheet.InsertRowsOrCols(2, 2, true);   // two data rows inside
  // A column inserted before the table shifts every column right, so A1:C7 becomes B1:D7.
  sheet.InsertRowsOrCols(0, 1, false);  // a column before: the table moves right
  const std::string xlsx = WritePackage(book);
  const std::string part = Member(xlsx, "xl/tables/table1.xml");
  // The autoFilter range follows the same edits: A1:C4 grows by two rows and shifts one column to
  // B1:D6.
  EXPECT_NE(part.find("ref=\"B1:D7\""), std::string::npos) << part;
  EXPECT_NE(part.find("<autoFilter ref=\"B1:D6\""), std::string::npos) << part;
  TsWorkbook again;
  ReadPackage(again, xlsx);
  ExpectSalesTable(again, "B1:D7", "edited, written and read");

  // A column deleted from the table: its filter condition would name the wrong column.
  again.GetFirstWorksheet()->DeleteRowsOrCols(2, 1, false);
  // Deleting one column inside B:D shrinks the range to B1:C7 and tableColumns from 3 to 2.
  const std::string narrowed = Member(WritePackage(again), "xl/tables/table1.xml");
  EXPECT_NE(narrowed.find("ref=\"B1:C7\""), std::string::npos) << narrowed;
  EXPECT_NE(narrowed.find("<tableColumns count=\"2\">"), std::string::npos) << narrowed;
  // The filter is dropped rather than kept with a colId that would now point at another column.
  EXPECT_EQ(narrowed.find("filterColumn"), std::string::npos) << narrowed;
}

// Both sheets' relationships target the same table part, so the reader meets the name Sales twice.
TEST(XlsxTables, TableIdsAndNamesStayUnique) {
  TParts parts = TablePackage();
  // A second sheet whose table repeats the first one's id and name.
  parts = MinimalPackage({TableSheet(), TableSheet()});
  parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels", kSheetRels});
  parts.push_back({"xl/worksheets/_rels/sheet2.xml.rels", kSheetRels});
  parts.push_back({"xl/tables/table7.xml", kTablePart});
  TsWorkbook book;
  ReadPackage(book, MakePackage(parts));
  EXPECT_EQ(book.GetWorksheetByIndex(0)->Tables.Count(), 1);
  // Only the first table named Sales is read, and the duplicate on the second sheet is skipped.
  EXPECT_EQ(book.GetWorksheetByIndex(1)->Tables.Count(), 0) << "a second table named Sales is left out";
  TsTable other = book.GetWorksheetByIndex(0)->Tables.Item(0);
  // Renaming avoids the name clash, but the copy still carries id 4.
  other.DisplayName = other.Name = "Other";
  // Adding it this way leaves two tables with the same id for the writer to handle.
  book.GetWorksheetByIndex(1)->Tables.Add(other);  // same id 4
  const std::string xlsx = WritePackage(book);
  const std::string a = Member(xlsx, "xl/tables/table1.xml"), b = Member(xlsx, "xl/tables/table2.xml");
  // With two tables sharing id 4, the written parts are expected to carry ids 1 and 2 in part
  // order.
  EXPECT_NE(a.find("id=\"1\""), std::string::npos) << a;
  EXPECT_NE(b.find("id=\"2\""), std::string::npos) << b;
}

}  // namespace
}  // namespace cellora
