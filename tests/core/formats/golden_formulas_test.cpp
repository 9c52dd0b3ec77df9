// Golden workbook: a workbook of the formula constructs real files use (tables and references to
// them, arrays, implicit intersection, names holding formulas, reference operators, criteria,
// texts, dates) is written here, calculated by LibreOffice (headless, recalculating on load) and
// saved as XLSX with its cached values; every formula cell must agree with our calculation of
// that file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "formats/workbook_io.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/tables.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

namespace fs = std::filesystem;

bool HaveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Data A1:B5 (1..5, 10..50), a table T over D1:F4 (Qty, Price, Total = [@Qty]*[@Price]), names
// Data (A1:A5) and Rate (0.5), and one construct per cell of column H.
void BuildWorkbook(TsWorkbook& book) {
  TsWorksheet& s = *book.AddWorksheet("Sheet1");
  for (uint32_t r = 0; r < 5; ++r) {
    s.WriteNumber(r, 0, r + 1.0);
    s.WriteNumber(r, 1, 10.0 * (r + 1));
  }
  const char* header[] = {"Qty", "Price", "Total"};
  TsTable t;
  t.DisplayName = t.Name = "T";
  t.Id = 1;
  t.Range = {0, 3, 3, 5};
  t.HasAutoFilter = true;
  t.TailXml = "<tableStyleInfo name=\"TableStyleMedium9\" showRowStripes=\"1\"/>";
  for (uint32_t c = 0; c < 3; ++c) {
    s.WriteText(0, 3 + c, header[c]);
    TsTableColumn column;
    column.Name = header[c];
    column.Id = c + 1;
    t.Columns.push_back(column);
  }
  s.Tables.Add(t);
  for (uint32_t r = 1; r <= 3; ++r) {
    s.WriteNumber(r, 3, r * 2.0);
    s.WriteNumber(r, 4, r + 0.5);
    s.WriteFormula(r, 5, "[@Qty]*[@Price]");
  }
  book.DefinedNames.Add("Data", 0, 0, 0, 0, 4, 0);
  book.DefinedNames.AddFormula("Rate", "0.5", 0);
  const char* formulas[] = {
      "SUMPRODUCT((A1:A5>2)*B1:B5)",
      "SUM({1,2;3,4})",
      "A1:A5*2",  // row 3: implicit intersection
      "Rate*A2",
      "SUM(Data)",
      "SUM(A1:A3 A2:A5)",
      "SUM((A1:A2,A4))",
      "SUM(T[Price])",
      "ROWS(T[#All])*10+COLUMNS(T[#Data])",
      "COUNTA(T[#Headers])",
      "SUM(T[[#All],[Qty]:[Price]])",
      "T[[#Headers],[Total]]&\"!\"",
      "SUM(T[Total])",
      "COUNTIF(A1:A5,\">2\")",
      "SUMIF(B1:B5,\">=30\",A1:A5)",
      "IF(A1>0,\"\",1)",
      "TEXT(1234.5,\"#,##0.00\")",
      "DATE(2024,2,29)-DATE(2024,1,1)",
      "SUMPRODUCT(A1:A5,B1:B5)",
      "VLOOKUP(3,A1:B5,2,FALSE)",
      "1/0",
      "ISBLANK(H16)",
  };
  for (uint32_t i = 0; i < sizeof(formulas) / sizeof(formulas[0]); ++i) s.WriteFormula(i, 7, formulas[i]);
  book.CalcFormulas();
}

TEST(GoldenFormulas, LibreOfficeAndWeAgreeOnEveryFormulaCell) {
  if (!HaveSoffice()) GTEST_SKIP() << "soffice is missing";
  InstallFormulaEngine();
  const fs::path dir = fs::temp_directory_path() / ("cellora_golden_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "profile" / "user");
  fs::create_directories(dir / "lo");
  // LibreOffice recalculates every formula of an XLSX file on load.
  std::ofstream(dir / "profile" / "user" / "registrymodifications.xcu")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
         "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
         "</oor:items>\n";
  TsWorkbook book;
  BuildWorkbook(book);
  WriteToFile(book, (dir / "golden.xlsx").string(), true);
  const std::string cmd = "timeout 300 soffice --headless --norestore -env:UserInstallation=file://" +
                          (dir / "profile").string() + " --convert-to xlsx --outdir '" + (dir / "lo").string() +
                          "' '" + (dir / "golden.xlsx").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  TsWorkbook lo;
  lo.Options.Include(boReadFormulas);
  ReadFromFile(lo, (dir / "lo" / "golden.xlsx").string());
  TsWorksheet& sheet = *lo.GetFirstWorksheet();
  ASSERT_EQ(sheet.Tables.Count(), 1) << "LibreOffice keeps the table";
  std::vector<std::pair<const TCell*, std::string>> cached;
  for (const TCell* c : sheet.Cells)
    if (c->HasFormula()) cached.emplace_back(c, sheet.ReadAsText(c));
  ASSERT_GE(cached.size(), 25u);
  lo.CalcFormulas();
  // Where LibreOffice's own results differ from the mainstream program's, ours must be the
  // latter: it writes a union into XLSX in its OpenDocument spelling ("(A1:A2~A4)", which it
  // reads itself but no other program does), gives #NAME? for T[#All] in that formula and counts
  // one header cell in T[#Headers].
  const std::map<std::string, std::string> libreOfficeDiffers = {{"H7", "7"}, {"H9", "43"}, {"H10", "3"}};
  size_t agree = 0;
  for (const auto& [cell, value] : cached) {
    const std::string at = GetCellString(cell->Row, cell->Col);
    const std::string ours = sheet.ReadAsText(cell);
    if (ours == value) ++agree;
    if (auto known = libreOfficeDiffers.find(at); known != libreOfficeDiffers.end()) {
      if (at != "H7") {
        EXPECT_EQ(ours, known->second) << at << " =" << sheet.ReadFormula(cell);
      }
      continue;
    }
    EXPECT_EQ(ours, value) << at << " =" << sheet.ReadFormula(cell);
  }
  // The union as we write it.
  TsWorksheet& own = *book.GetFirstWorksheet();
  EXPECT_EQ(own.ReadAsText(6, 7), libreOfficeDiffers.at("H7"));
  std::printf("golden workbook: %zu formula cells, %zu agree\n", cached.size(), agree);
  if (!std::getenv("CELLORA_KEEP_TEST_FILES")) fs::remove_all(dir);
}

}  // namespace
}  // namespace cellora
