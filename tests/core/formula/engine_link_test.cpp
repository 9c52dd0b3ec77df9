/*
 * Checks how the formula engine works with the workbook model: fixing references when rows or
 * columns are inserted or deleted, copying a formula into another workbook, removing sheets, and
 * reading defined names during calculation. Each test puts a formula in a TFormulaBook, then calls
 * the engine or the book and compares the formula text or the shown value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/parser.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

// Formula text after one reference fix-up of the engine.
std::string Fixed(const std::string& text, uint32_t index, bool isRow, bool isDelete) {
  test::TFormulaBook fx;
  // The extra sheet exists only so that Other!A5 parses as a reference to another sheet, which a
  // fix-up on Sheet1 must leave alone.
  TsWorksheet* other = fx.Book.AddWorksheet("Other");
  (void)other;
  fx.SetFormula("Z1", text);
  TsFormula* f = fx.Sheet->Formulas.FindFormula(0, 25);
  // The formula's sheet and the edited sheet are both Sheet1. The index is zero-based, so index 4
  // with isDelete removes row 5.
  GetFormulaEngine()->FixReferences(*fx.Sheet, *f, *fx.Sheet, index, isRow, isDelete);
  return f->Text;
}

TEST(EngineLinkTest, RowAndColumnEditingKeepsReferencesOnTheirData) {
  struct TRow {
    const char* text;
    uint32_t index;
    bool isRow, isDelete;
    const char* expected;
  };
  // Deleting row 5 from A1:A10 shrinks it to A9, and inserting at index 10 (row 11) lands after
  // the range and changes nothing. Deleting the only row of A3:A3 leaves SUM(#REF!). Inserting
  // column B shifts $C$1 as well, because dollar signs do not stop insertion shifts.
  const std::vector<TRow> rows = {
      {"SUM(A1:A10)", 4, true, true, "SUM(A1:A9)"},
      {"SUM(A1:A10)", 0, true, false, "SUM(A2:A11)"},
      {"SUM(A1:A10)", 10, true, false, "SUM(A1:A10)"},
      {"SUM(A1:A10)", 5, true, false, "SUM(A1:A11)"},
      {"A5", 4, true, true, "#REF!"},
      {"A5", 2, true, true, "A4"},
      {"Other!A5", 0, true, false, "Other!A5"},
      {"$C$1+B1", 1, false, false, "$D$1+C1"},
      {"SUM(A3:A3)", 2, true, true, "SUM(#REF!)"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Fixed(r.text, r.index, r.isRow, r.isDelete), r.expected);
  }
}

// Copying from B2 to row 3, column 2 (C4) moves relative references by 2 rows and 1 column, so A1
// becomes B3. $A$1 stays put, and Data! maps to the destination workbook's sheet of the same name.
TEST(EngineLinkTest, CopyShiftsRelativeReferencesAndMapsSheets) {
  test::TFormulaBook fx;
  fx.Book.AddWorksheet("Data");
  fx.SetFormula("B2", "A1+$A$1+Data!A1");
  TsFormula* f = fx.Sheet->Formulas.FindFormula(1, 1);
  TsWorkbook other;
  TsWorksheet* dest = other.AddWorksheet("X");
  other.AddWorksheet("Data");
  auto copied = GetFormulaEngine()->CopyFormula(*fx.Sheet, *f, *dest, 3, 2);
  EXPECT_EQ(copied.TextA1, "B3+$A$1+Data!B3");
  EXPECT_TRUE(copied.RefersToOtherSheets);
}

TEST(EngineLinkTest, RemovedSheetsShiftOrInvalidateReferences) {
  test::TFormulaBook fx;
  fx.Book.AddWorksheet("B");
  fx.Book.AddWorksheet("C");
  fx.SetFormula("Z1", "C!A1+B!A1+SUM(Sheet1:C!A1)");
  TsFormula* f = fx.Sheet->Formulas.FindFormula(0, 25);
  // After sheet B is removed, direct references to it become #REF!, while the Sheet1:C range keeps
  // its end sheets. Both the parser's expression and the stored text are rewritten.
  fx.Book.CalcFormulas();  // parses the formula
  fx.Book.RemoveWorksheet(fx.Book.GetWorksheetByName("B"));
  auto* parser = dynamic_cast<TsSpreadsheetParser*>(f->Parser.get());
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(parser->Expression(), "C!A1+#REF!+SUM(Sheet1:C!A1)");
  EXPECT_EQ(f->Text, "C!A1+#REF!+SUM(Sheet1:C!A1)");
}

TEST(EngineLinkTest, DefinedNamesFollowTheModel) {
  test::TFormulaBook fx;
  fx.Set("A1", 1);
  fx.Set("A2", 2);
  fx.Book.DefinedNames.Add("Val", 0, 0, 0, 0);
  EXPECT_EQ(fx.Eval("=Val*10"), "10");
  // Moving the name's rows to 1 makes Val read A2. The next calculation re-reads the name, so the
  // formula Eval left in Z100 shows 2*10=20.
  fx.Book.DefinedNames.Item(0).Range.Row1 = 1;
  fx.Book.DefinedNames.Item(0).Range.Row2 = 1;
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("Z100"), "20");
}

}  // namespace
}  // namespace cellora
