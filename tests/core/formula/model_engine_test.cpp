// The worksheet and workbook driven with the real formula engine: what a user types, what a
// file read logs, and what sheet changes do to stored formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exceptions.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

// Returns the stored, canonical formula text of the cell at (row, col).
std::string FormulaAt(TsWorksheet& sheet, uint32_t row, uint32_t col) {
  return sheet.ReadFormula(sheet.FindCell(row, col));
}

// Each row gets a fresh workbook with comma decimals and semicolon lists. Localized input uses
// those separators, and everything is stored with upper-case names, '.' and ','. A ';' inside a
// string literal stays.
TEST(ModelWithEngine, TypedFormulasAreStoredInCanonicalForm) {
  struct TRow {
    const char* typed;
    bool localized;
    const char* stored;
  };
  const std::vector<TRow> rows = {
      {"=a1+1", false, "A1+1"},
      {"=sum(a1:b2)*2", false, "SUM(A1:B2)*2"},
      {"=SUM(A1;2,5)", true, "SUM(A1,2.5)"},
      {"=IF(A1>1;\"a;b\";1,25)", true, "IF(A1>1,\"a;b\",1.25)"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.typed);
    test::TFormulaBook fx;
    // The separators must be set before writing, because localized parsing reads them.
    fx.Book.FormatSettings.DecimalSeparator = ',';
    fx.Book.FormatSettings.ListSeparator = ';';
    fx.Sheet->WriteFormula(1, 1, r.typed, r.localized);
    EXPECT_EQ(FormulaAt(*fx.Sheet, 1, 1), r.stored);
  }
}

TEST(ModelWithEngine, LocalizedFormulaReadsBackInTheLocale) {
  test::TFormulaBook fx;
  fx.Book.FormatSettings.DecimalSeparator = ',';
  fx.Book.FormatSettings.ListSeparator = ';';
  PCell cell = fx.Sheet->WriteFormula(0, 0, "=ROUND(2,5;0)", true);
  // true reads back in the workbook's separators; false reads back the stored notation.
  EXPECT_EQ(fx.Sheet->ReadFormulaAsString(cell, true), "ROUND(2,5;0)");
  EXPECT_EQ(fx.Sheet->ReadFormulaAsString(cell, false), "ROUND(2.5,0)");
}

TEST(ModelWithEngine, ProblemsWhileReadingAreLoggedWithTheCell) {
  test::TFormulaBook fx;
  // In read mode, writing stores the broken "=1+" and the A1/B1 loop without raising.
  // CalcFormulasAfterReading then logs the parse problem with the quoted cell name first, and the
  // circular reference after it.
  fx.Book.SetReadWriteFlag(rwfRead);
  fx.Sheet->WriteFormula(1, 1, "=1+");
  fx.Sheet->WriteFormula(0, 0, "=B1");
  fx.Sheet->WriteFormula(0, 1, "=A1");
  fx.Book.SetReadWriteFlag(rwfNormal);
  fx.Book.CalcFormulasAfterReading();
  ASSERT_GE(fx.Book.Log.size(), 2u);
  EXPECT_NE(fx.Book.Log[0].find("\"Sheet1!B2\""), std::string::npos) << fx.Book.Log[0];
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(1, 1)), "1+") << "kept as written";
  EXPECT_NE(fx.Book.Log[1].find("Circular reference"), std::string::npos) << fx.Book.Log[1];
}

// Formulas of other programs that the parser cannot read are kept for saving in the format they
// came from; in another dialect they print as #NAME?, the value they calculate to.
TEST(ModelWithEngine, UnreadableFormulasPrintAsWrittenInTheirOwnDialect) {
  test::TFormulaBook fx;
  TsFormulaEngine& engine = *GetFormulaEngine();
  struct TCase {
    const char* text;
    TsFormulaDialect from;
    const char* a1;
    const char* ods;
  } cases[] = {{"SUM(1,~2)", fdExcelA1, "SUM(1,~2)", "#NAME?"},
               {"SUM([.A1]|[.A2])", fdOpenDocument, "#NAME?", "SUM([.A1]|[.A2])"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Each text fails to parse in its own dialect. KeepUnreadable keeps it as the text for its own
    // dialect and as #NAME? for the other one, and the localized form shows the original text.
    EXPECT_THROW(engine.ParseFormula(*fx.Sheet, 0, 0, c.text, c.from), ETabulo);
    TsFormulaEngine::TParseResult kept = engine.KeepUnreadable(*fx.Sheet, c.text, c.from);
    EXPECT_EQ(kept.TextA1, c.a1);
    TsFormula f;
    f.Text = kept.TextA1;
    f.Parser = std::move(kept.Parser);
    EXPECT_EQ(engine.FormulaAsString(*fx.Sheet, f, fdOpenDocument), c.ods);
    EXPECT_EQ(engine.FormulaAsString(*fx.Sheet, f, fdLocalized), c.text) << "the user sees the text";
  }
  // Read mode makes the unparsable formula be kept instead of thrown; it then calculates to
  // #NAME?.
  fx.Book.SetReadWriteFlag(rwfRead);
  fx.Sheet->WriteFormula(2, 2, "=SUM(1,~2)");
  fx.Book.SetReadWriteFlag(rwfNormal);
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(2, 2)), "SUM(1,~2)");
  EXPECT_EQ(fx.Sheet->ReadAsText(2, 2), "#NAME?");
}

TEST(ModelWithEngine, SheetChangesRewriteStoredFormulas) {
  test::TFormulaBook fx;
  TsWorksheet* data = fx.Book.AddWorksheet("Data");
  TsWorksheet* gone = fx.Book.AddWorksheet("Gone");
  TsWorksheet* last = fx.Book.AddWorksheet("Last");
  fx.Set("A1", 2, data);
  fx.Set("A1", 3, last);
  // Gone!A1 is empty.
  fx.SetFormula("A1", "Data!A1+Gone!A1+Last!A1");
  fx.SetFormula("A2", "Data!A1*Last!A1");
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("A2"), "6");

  data->SetName("New Data");
  // The new name contains a space, so it is quoted.
  EXPECT_EQ(FormulaAt(*fx.Sheet, 0, 0), "'New Data'!A1+Gone!A1+Last!A1");

  fx.Book.RemoveWorksheet(gone);
  // References to the removed sheet become #REF!, so A1 calculates to #REF!. A2, which reads only
  // Data and Last, still gives 2*3.
  EXPECT_EQ(FormulaAt(*fx.Sheet, 0, 0), "'New Data'!A1+#REF!+Last!A1");
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("A1"), "#REF!");
  EXPECT_EQ(fx.Show("A2"), "6");  // the later sheet is still found after the shift
}

TEST(ModelWithEngine, AutomaticCalculationFollowsTyping) {
  test::TFormulaBook fx;
  // With boAutoCalc, each write recalculates dependents without CalcFormulas: 21*2=42, then
  // (3+4)*2=14.
  fx.Book.Options.Include(boAutoCalc);
  fx.SetFormula("B1", "A1*2");
  fx.Sheet->WriteCellValueAsString(fx.Sheet->GetCell(0, 0), "21");
  EXPECT_EQ(fx.Show("A1"), "21");
  EXPECT_EQ(fx.Show("B1"), "42");
  fx.Sheet->WriteFormula(fx.Sheet->GetCell(0, 0), "3+4", true);  // what the editor does with "="
  EXPECT_EQ(fx.Show("A1"), "7");
  EXPECT_EQ(fx.Show("B1"), "14");
}

TEST(ModelWithEngine, CopiedAndMovedFormulasShift) {
  test::TFormulaBook fx;
  fx.Set("A1", 5);
  fx.SetFormula("B1", "A1+$A$1");
  // Copying B1 one row down moves the relative reference to A2 and keeps $A$1.
  fx.Sheet->CopyCell(0, 1, 1, 1);
  EXPECT_EQ(FormulaAt(*fx.Sheet, 1, 1), "A2+$A$1");
  // Moving A1 to A5 rewrites the references to it in B1, both relative and absolute.
  fx.Sheet->MoveCell(fx.Sheet->FindCell(0, 0), 4, 0);
  EXPECT_EQ(FormulaAt(*fx.Sheet, 0, 1), "A5+$A$5");
}

// A sheet handed to another workbook keeps working formulas, formats and fonts; the source is
// left as an empty, usable workbook.
TEST(ModelWithEngine, TakeContentMovesEverythingIntact) {
  test::TFormulaBook target;
  target.Set("A1", 99);
  int removed = 0;
  // The target's own sheet holding 99 gets replaced, and this handler must never fire for it.
  target.Book.OnRemoveWorksheet = [&](TsWorkbook&, int32_t) { ++removed; };

  auto source = std::make_unique<test::TFormulaBook>();
  source->Book.FormatSettings.DecimalSeparator = ',';
  source->Book.FormatSettings.ListSeparator = ';';
  TsWorksheet* second = source->Book.AddWorksheet("Second");
  source->Set("A1", 1.5, second);
  // Parsed with the source's comma decimals, this gives 1.5*2 = 3. It is stored as Second!A1*2.
  source->Sheet->WriteFormula(0, 0, "=Second!A1*2,0", true);
  source->Sheet->WriteNumber(1, 0, 0.25, nfPercentage, "0.0%");
  source->Sheet->WriteFontStyle(source->Sheet->GetCell(1, 0), TsFontStyles(fssBold));
  source->Book.SelectWorksheet(second);
  { int32_t i = source->Book.GetWorksheetIndex(second); source->Book.DefinedNames.Add("Rate", i, i, 0, 0); }
  source->Book.AddErrorMsg("read note");

  target.Book.TakeContentFrom(source->Book);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(source->Book.GetWorksheetCount(), 0);
  EXPECT_EQ(source->Book.GetNumberFormatCount(), 0);
  source->Book.AddWorksheet("Again")->WriteNumber(0, 0, 1);  // still usable
  source.reset();  // nothing in the target may point into it

  ASSERT_EQ(target.Book.GetWorksheetCount(), 2);
  TsWorksheet* s1 = target.Book.GetWorksheetByName("Sheet1");
  TsWorksheet* s2 = target.Book.GetWorksheetByName("Second");
  EXPECT_EQ(&s1->Book(), &target.Book);
  EXPECT_EQ(target.Book.ActiveWorksheet(), s2);
  EXPECT_EQ(target.Book.Log, std::vector<std::string>{"read note"});
  EXPECT_EQ(target.Book.DefinedNames.Count(), 1);
  EXPECT_EQ(s1->ReadAsText(1, 0), "25.0%");
  EXPECT_TRUE(s1->ReadCellFont(s1->FindCell(1, 0))->Style.Contains(fssBold));

  target.Book.CalcFormulas();
  EXPECT_EQ(test::ShowCell(*s1, 0, 0), "3");
  // The formula now resolves Second inside the target, so 4*2 gives 8.
  s2->WriteNumber(0, 0, 4);
  target.Book.CalcFormulas();
  EXPECT_EQ(test::ShowCell(*s1, 0, 0), "8");
  EXPECT_EQ(s1->ReadFormulaAsString(s1->FindCell(0, 0), false), "Second!A1*2");
  EXPECT_EQ(target.Book.AddNumberFormat("0.0%"), 0);  // the moved list is looked up again
}

}  // namespace
}  // namespace cellora
