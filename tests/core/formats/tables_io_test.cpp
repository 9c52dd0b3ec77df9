// Tables and the formulas that name them across formats: XLSX -> ODS -> XLSX through us keeps
// the values (OpenDocument formulas get the cells the references stand for), and workbooks
// with tables written here open in openpyxl and LibreOffice with their tables and values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/workbook_io.h"
#include "model/cell_references.h"
#include "model/tables.h"
#include "model/worksheet.h"
#include "ods/ods_test_util.h"
#include "xlsx/xlsx_test_util.h"

namespace cellora {
namespace {

namespace fs = std::filesystem;
using namespace cellora::testing;

// Sheet relationships: the Id must match the r:id of the tablePart in SheetXml. The Target is
// resolved from xl/worksheets, so it reaches the table part that TableXlsx adds.
const char* kSheetRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" "
    "Target=\"../tables/table1.xml\"/></Relationships>";

// Table part whose ref A1:C5 spans the header row 1, data rows 2 to 4 and, with totalsRowCount 1,
// the totals row 5. The autoFilter stops at row 4. Column names must equal the header texts
// written by SheetXml.
const char* kTablePart =
    "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" name=\"Sales\" "
    "displayName=\"Sales\" ref=\"A1:C5\" totalsRowCount=\"1\"><autoFilter ref=\"A1:C4\"/>"
    "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"Region\" totalsRowLabel=\"Total\"/>"
    "<tableColumn id=\"2\" name=\"Jan\" totalsRowFunction=\"sum\"/>"
    "<tableColumn id=\"3\" name=\"Double Jan\" totalsRowFunction=\"sum\"/></tableColumns>"
    "<tableStyleInfo name=\"TableStyleMedium9\" showRowStripes=\"1\"/></table>";

// Inline-string cell, so the package needs no shared-strings part. The text goes in unescaped;
// callers pass only plain words.
std::string Str(const char* ref, const char* text) {
  return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// Numeric cell: with no t attribute the value is read as a number.
std::string Num(const char* ref, int v) { return std::string("<c r=\"") + ref + "\"><v>" + std::to_string(v) + "</v></c>"; }
// Formula cell with a cached value of 0. The expected values in ExpectValues can then only come
// from calculation, not from the file.
std::string Fml(const char* ref, const char* f) { return std::string("<c r=\"") + ref + "\"><f>" + f + "</f><v>0</v></c>"; }

// Sales A1:C5: Jan 1, 2, 3; "Double Jan" = Jan * 2 for each row; totals in row 5; formulas
// over the table in E1:E4.
std::string SheetXml() {
  // In row 2 the This Row reference stands for B2, so C2, C3 and C4 come to 2, 4 and 6.
  const char* dbl = "Sales[[#This Row],[Jan]]*2";
  // Worked values. E1 sums data rows only: 1+2+3 = 6. E2 covers C1:C5 with #All: the header text
  // is ignored and 2+4+6+12 = 24. E3 is 3 data rows * 100 + 3 header columns = 303. E4 joins the
  // totals cell B5 (6), "/" and the header "Jan" into "6/Jan". The &amp; is the XML escape for &.
  return "<sheetData>"
         "<row r=\"1\">" + Str("A1", "Region") + Str("B1", "Jan") + Str("C1", "Double Jan") +
         Fml("E1", "SUM(Sales[Jan])") + "</row>"
         "<row r=\"2\">" + Str("A2", "North") + Num("B2", 1) + Fml("C2", dbl) + Fml("E2", "SUM(Sales[[#All],[Double Jan]])") + "</row>"
         "<row r=\"3\">" + Str("A3", "South") + Num("B3", 2) + Fml("C3", dbl) + Fml("E3", "ROWS(Sales[])*100+COLUMNS(Sales[#Headers])") + "</row>"
         "<row r=\"4\">" + Str("A4", "East") + Num("B4", 3) + Fml("C4", dbl) + Fml("E4", "Sales[[#Totals],[Jan]]&amp;\"/\"&amp;Sales[[#Headers],[Jan]]") + "</row>"
         "<row r=\"5\">" + Str("A5", "Total") + Fml("B5", "SUBTOTAL(109,Sales[Jan])") + Fml("C5", "SUBTOTAL(109,Sales[Double Jan])") + "</row>"
         "</sheetData><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>";
}

// MinimalPackage supplies the parts of a one-sheet workbook. The reader finds the table only
// through the chain tablePart r:id to kSheetRels to table1.xml, so both extra parts are needed.
std::string TableXlsx() {
  TParts parts = MinimalPackage({SheetXml()});
  parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels", kSheetRels});
  parts.push_back({"xl/tables/table1.xml", kTablePart});
  return MakePackage(parts);
}

// With calculate false, only the values the workbook already holds are checked. SCOPED_TRACE tags
// each failure with the stage, so the three calls in a test can be told apart.
void ExpectValues(TsWorkbook& book, const char* stage, bool calculate = true) {
  SCOPED_TRACE(stage);
  if (calculate) book.CalcFormulas();
  TsWorksheet& s = *book.GetFirstWorksheet();
  const char* expected[][2] = {{"C2", "2"}, {"C3", "4"}, {"C4", "6"}, {"B5", "6"},  {"C5", "12"},
                               {"E1", "6"}, {"E2", "24"}, {"E3", "303"}, {"E4", "6/Jan"}};
  for (const auto& [at, value] : expected) {
    uint32_t r = 0, c = 0;
    // ParseCellString gives zero-based indices: "C2" becomes row 1, column 2, the same cell
    // FindCell(1, 2) reaches below.
    ParseCellString(at, r, c);
    EXPECT_EQ(s.ReadAsText(r, c), value) << at;
  }
}

// The ODS writer must expand structured references. SUM(Sales[Jan]) becomes the absolute data-row
// range B2:B4, and the table becomes a database range over A1:C5, totals row included.
TEST(TablesIo, XlsxToOdsToXlsxKeepsTheValues) {
  TsWorkbook book;
  ReadPackage(book, TableXlsx());
  ExpectValues(book, "XLSX read");

  const std::string ods = WriteOdsBytes(book);
  const std::string content = OdsMember(ods, "content.xml");
  EXPECT_EQ(content.find("Sales["), std::string::npos) << "OpenDocument formulas get plain references";
  EXPECT_NE(content.find("of:=SUM([.$B$2:.$B$4])"), std::string::npos) << content;
  EXPECT_NE(content.find("<table:database-range table:name=\"Sales\" table:target-range-address=\"Sheet1.$A$1:Sheet1.$C$5\" "
                         "table:display-filter-buttons=\"true\" />"),
            std::string::npos) << content;
  TsWorkbook fromOds;
  // Formulas, not only their results, are read, so ExpectValues recalculates from the plain
  // references the ODS writer produced.
  fromOds.Options.Include(boReadFormulas);
  ReadOdsBytes(fromOds, ods);
  ExpectValues(fromOds, "ODS written and read");
  // The table comes back from its database range, its columns named by the header cells; the
  // totals row is a data row there.
  ASSERT_EQ(fromOds.GetFirstWorksheet()->Tables.Count(), 1);
  const TsTable& t = fromOds.GetFirstWorksheet()->Tables.Item(0);
  EXPECT_EQ(t.DisplayName, "Sales");
  // Zero-based first row, first column, last row, last column: A1:C5, so the totals row is kept
  // inside the range.
  EXPECT_EQ(t.Range, (TsCellRange{0, 0, 4, 2}));
  ASSERT_EQ(t.Columns.size(), 3u);
  EXPECT_EQ(t.Columns[2].Name, "Double Jan");

  TsWorkbook back;
  // The table rebuilt from the database range must survive being written as XLSX again, and the
  // values must still calculate the same.
  ReadPackage(back, WritePackage(fromOds));
  ExpectValues(back, "XLSX after ODS");
  EXPECT_EQ(back.GetFirstWorksheet()->Tables.Count(), 1);
}

TEST(TablesIo, XlsxWrittenWithTablesReadsBackTheSame) {
  TsWorkbook book;
  ReadPackage(book, TableXlsx());
  TsWorkbook again;
  ReadPackage(again, WritePackage(book));
  ASSERT_EQ(again.GetFirstWorksheet()->Tables.Count(), 1);
  ExpectValues(again, "written and read");
  TsWorksheet& s = *again.GetFirstWorksheet();
  // An XLSX to XLSX round trip keeps the structured reference text in C2 instead of turning it
  // into a cell reference.
  EXPECT_EQ(s.ReadFormula(s.FindCell(1, 2)), "Sales[[#This Row],[Jan]]*2");
}

// --- Peers -------------------------------------------------------------------------------------

bool HaveOpenpyxl() { return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0; }

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each test gets its own folder named by process id and test name, so parallel runs and tests
// share no files. SetUp clears leftovers from an earlier run. TearDown keeps the folder when
// CELLORA_KEEP_TEST_FILES is set, for inspection.
class TablesPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cellora_tables_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!std::getenv("CELLORA_KEEP_TEST_FILES")) fs::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  // Writes the script into the test folder and runs it with args, which the caller must quote for
  // the shell. Stdout and stderr both go to python.log, which is returned even on failure so
  // assertions can print it. The result is the raw std::system status, 0 on success.
  int Python(const std::string& script, const std::string& args, std::string* output) {
    std::ofstream(dir_ / "script.py") << script;
    const std::string cmd = "/usr/bin/python3 '" + P("script.py") + "' " + args + " >'" + P("python.log") + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    *output = ReadText(dir_ / "python.log");
    return rc;
  }
  fs::path dir_;
};

// openpyxl writes a table and formulas naming it; we read and calculate them, write the workbook
// with a row inserted into the table, and openpyxl finds the grown table.
TEST_F(TablesPeers, OpenpyxlTablesAreReadAndWrittenBack) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
  const char* make = R"PY(
import sys, openpyxl
from openpyxl.worksheet.table import Table, TableStyleInfo
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Data"
row = "=Sales[[#This Row],[Jan]]+Sales[[#This Row],[Feb]]"
for r in [["Region", "Jan", "Feb", "Total"], ["North", 10, 20, row], ["South", 30, 40, row], ["East", 50, 60, row]]:
    ws.append(r)
t = Table(displayName="Sales", ref="A1:D4")
t.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
ws.add_table(t)
ws["F1"] = "=SUM(Sales[Feb])"
ws["F2"] = "=SUM(Sales[[#All],[Jan]:[Feb]])"
ws["F3"] = "=COUNTA(Sales[#Headers])"
ws["F4"] = "=ROWS(Sales[])"
wb.save(sys.argv[1])
)PY";
  std::string log;
  // The path is single-quoted because the command passes through the shell.
  ASSERT_EQ(Python(make, "'" + P("made.xlsx") + "'", &log), 0) << log;
  TsWorkbook book;
  book.Options.Include(boReadFormulas);
  InstallFormulaEngine();
  ReadFromFile(book, P("made.xlsx"));
  book.CalcFormulas();
  TsWorksheet& s = *book.GetFirstWorksheet();
  ASSERT_EQ(s.Tables.Count(), 1);
  // Zero-based coordinates: column 5 is F. D3 is 30+40 = 70 and F1 is 20+40+60 = 120. F2 with #All
  // over Jan:Feb ignores the header texts, giving 10+30+50+20+40+60 = 210. F3 counts 4 headers and
  // F4 counts 3 data rows.
  EXPECT_EQ(s.ReadAsText(2, 3), "70");  // D3
  EXPECT_EQ(s.ReadAsText(0, 5), "120");
  EXPECT_EQ(s.ReadAsText(1, 5), "210");
  EXPECT_EQ(s.ReadAsText(2, 5), "4");
  EXPECT_EQ(s.ReadAsText(3, 5), "3");
  // Inserting at row index 2 falls between data rows, so the table grows by one row.
  s.InsertRowsOrCols(2, 1, true);  // a row inside: A1:D5
  s.WriteText(2, 0, "West");
  s.WriteNumber(2, 1, 1);
  s.WriteNumber(2, 2, 2);
  s.WriteFormula(2, 3, "Sales[@Jan]+Sales[@Feb]");
  WriteToFile(book, P("ours.xlsx"), true);

  const char* check = R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("error")
ws = openpyxl.load_workbook(sys.argv[1])["Data"]
t = ws.tables["Sales"]
print(t.ref, [c.name for c in t.tableColumns], t.tableStyleInfo.name, ws["D3"].value, ws["F1"].value)
)PY";
  ASSERT_EQ(Python(check, "'" + P("ours.xlsx") + "'", &log), 0) << log;
  // D3 holds the new row's formula. Our "@" shorthand comes back written in the long [#This Row]
  // form; F1 keeps its original text.
  EXPECT_EQ(log, "A1:D5 ['Region', 'Jan', 'Feb', 'Total'] TableStyleMedium9 =Sales[[#This Row],[Jan]]+Sales[[#This Row],[Feb]] =SUM(Sales[Feb])\n");
}

// LibreOffice opens our XLSX with its table and computes the same values as we do.
TEST_F(TablesPeers, LibreOfficeOpensOurTables) {
  if (!HasSoffice()) GTEST_SKIP() << "soffice is missing";
  TsWorkbook book;
  ReadPackage(book, TableXlsx());
  // The inserted row lies inside the table, so its totals move to row 6.
  book.GetFirstWorksheet()->InsertRowsOrCols(2, 1, true);  // a row inside: A1:C6
  TsWorksheet& s = *book.GetFirstWorksheet();
  s.WriteText(2, 0, "West");
  s.WriteNumber(2, 1, 10);
  // An unqualified [@Jan] inside the table refers to the table the cell lies in.
  s.WriteFormula(2, 2, "[@Jan]*2");
  book.CalcFormulas();
  EXPECT_EQ(s.ReadAsText(0, 4), "16");  // E1
  // The #All range now holds the data 2, 20, 4 and 6 plus their totals row, which doubles the sum.
  EXPECT_EQ(s.ReadAsText(1, 4), "64");  // E2: (2 + 20 + 4 + 6) * 2
  WriteToFile(book, P("ours.xlsx"), true);
  ASSERT_EQ(SofficeConvert(P("ours.xlsx"), "ods", dir_), 0);
  TsWorkbook lo;
  TMemoryStream stream(ReadText(dir_ / "ours.ods"));
  lo.Options.Include(boReadFormulas);
  ReadFromStream(lo, stream, sfOpenDocument);  // LibreOffice's values, not calculated here
  TsWorksheet& l = *lo.GetFirstWorksheet();
  // Compares the displayed texts of A1:E6, the whole used area, cell by cell.
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t c = 0; c < 5; ++c)
      EXPECT_EQ(l.ReadAsText(r, c), s.ReadAsText(r, c)) << GetCellString(r, c);
  // And our reading of LibreOffice's formulas gives the same values again, except where it
  // wrote no formula: a reference to the header row alone becomes "COLUMNS(#NAME?#headers)".
  lo.CalcFormulas();
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t c = 0; c < 5; ++c) {
      // Index (3, 4) is E4, where the E3 formula with the header-only reference moved when the row
      // was inserted.
      if (r == 3 && c == 4) continue;
      EXPECT_EQ(l.ReadAsText(r, c), s.ReadAsText(r, c)) << "recalculated " << GetCellString(r, c);
    }
}

}  // namespace
}  // namespace cellora
