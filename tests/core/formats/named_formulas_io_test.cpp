// Names holding formulas in files: read from XLSX (relative references counted from A1) and
// calculated, written back, and kept through XLSX -> ODS -> XLSX (ODS stores a base cell).
#include <gtest/gtest.h>

#include <string>

#include "model/defined_names.h"
#include "ods/ods_test_util.h"
#include "xlsx/xlsx_test_util.h"

namespace cellora {
namespace {

using namespace cellora::testing;

// Defined names spliced into workbook.xml: Rate is a constant, Charge combines Rate with an
// absolute reference, Below is a relative reference counted from A1, Local is scoped to the first
// sheet (localSheetId 0), and Linked points into the external workbook [1].
std::string Names() {
  return "<definedNames>"
         "<definedName name=\"Rate\">0.25</definedName>"
         "<definedName name=\"Charge\">Rate*Sheet1!$A$1</definedName>"
         "<definedName name=\"Below\">Sheet1!A2</definedName>"
         "<definedName name=\"Local\" localSheetId=\"0\">SUM(Sheet1!$A$1:$A$2)*2</definedName>"
         "<definedName name=\"Linked\">[1]Other!$A$1</definedName>"
         "</definedNames>";
}

// Every formula's cached value is 0, so the expected results can only come from calculation. C1
// uses Below, which is A2 counted from A1 and so means one row down: at C1 it reads C2 (7), giving
// 70.
std::string SheetXml() {
  return "<sheetData>"
         "<row r=\"1\"><c r=\"A1\"><v>8</v></c><c r=\"B1\"><f>Charge</f><v>0</v></c>"
         "<c r=\"C1\"><f>Below*10</f><v>0</v></c><c r=\"D1\"><f>Local</f><v>0</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>4</v></c><c r=\"C2\"><v>7</v></c></row>"
         "</sheetData>";
}

// Recalculates first, so each stage is checked on the names it actually read rather than on values
// carried over. Local must be found among the sheet's names, not the workbook's.
void ExpectValues(TsWorkbook& book, const char* stage) {
  SCOPED_TRACE(stage);
  book.CalcFormulas();
  TsWorksheet& sheet = *book.GetFirstWorksheet();
  EXPECT_EQ(sheet.ReadAsText(0, 1), "2");   // 0.25 * 8
  EXPECT_EQ(sheet.ReadAsText(0, 2), "70");  // C2 * 10
  EXPECT_EQ(sheet.ReadAsText(0, 3), "24");  // (8 + 4) * 2
  const int32_t rate = book.DefinedNames.FindIndexOf("Rate");
  ASSERT_GE(rate, 0);
  EXPECT_EQ(book.DefinedNames.Item(rate).Formula, "0.25");
  const int32_t below = book.DefinedNames.FindIndexOf("Below");
  ASSERT_GE(below, 0);
  EXPECT_TRUE(book.DefinedNames.Item(below).IsFormula());
  EXPECT_GE(sheet.DefinedNames.FindIndexOf("Local"), 0);
}

TEST(NamedFormulasIo, ReadCalculatedAndWrittenBack) {
  TParts parts = MinimalPackage({SheetXml()});
  for (auto& [name, text] : parts)
    if (name == "xl/workbook.xml") text.replace(text.find("</sheets>"), 9, "</sheets>" + Names());
  TsWorkbook book;
  ReadPackage(book, MakePackage(parts));
  EXPECT_EQ(book.DefinedNames.FindIndexOf("Linked"), -1) << "a link to another workbook stays as written";
  ExpectValues(book, "read");

  const std::string xlsx = WritePackage(book);
  TsWorkbook again;
  ReadPackage(again, xlsx);
  ExpectValues(again, "XLSX written and read");

  // Formulas are read from ODS only when boReadFormulas is set.
  TsWorkbook fromOds;
  fromOds.Options.Include(boReadFormulas);
  ReadOdsBytes(fromOds, WriteOdsBytes(again));
  ExpectValues(fromOds, "ODS written and read");

  TsWorkbook back;
  ReadPackage(back, WritePackage(fromOds));
  ExpectValues(back, "XLSX after ODS");
}

}  // namespace
}  // namespace cellora
