// The worksheet's side of the formula contract, checked with a stand-in engine: what is stored,
// when the engine is asked, and what happens when it fails or is missing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "base/exceptions.h"
#include "model/cell_references.h"
#include "model/formula_engine_link.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

// An empty parsed-formula type. It only makes ParseFormula return a non-null Parser.
struct TFakeParsed : TsParsedFormula {};

// Upper-cases formula texts, refuses a trailing "+", and "calculates" every formula as 42.
class TFakeEngine : public TsFormulaEngine {
 public:
  // Counters for parse, single-formula calculation, whole-book calculation and render calls. The
  // tests check how often the worksheet asks the engine.
  int parses = 0, calcs = 0, bookCalcs = 0, renders = 0;
  bool failCalc = false;

  TParseResult ParseFormula(TsWorksheet&, uint32_t, uint32_t, std::string_view text,
                            TsFormulaDialect) override {
    ++parses;
    // Empty text or a trailing "+" raises the parser error that the syntax-error tests expect.
    if (text.empty() || text.back() == '+') throw EExprParser("Unexpected end of expression");
    TParseResult r;
    for (char c : text) r.TextA1 += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    r.Parser = std::make_unique<TFakeParsed>();
    // A "!" anywhere in the text marks a reference to another sheet, which the worksheet shows as
    // cf3dFormula.
    r.RefersToOtherSheets = text.find('!') != std::string_view::npos;
    return r;
  }
  std::string FormulaAsString(TsWorksheet&, const TsFormula& f, TsFormulaDialect d) override {
    ++renders;
    // Localized rendering gets a "loc:" prefix so the tests can tell which dialect was asked for.
    return d == fdLocalized ? "loc:" + f.Text : f.Text;
  }
  void CalcFormula(TsWorksheet& sheet, TsFormula& f) override {
    ++calcs;
    if (failCalc)
      throw ECalcEngine("Circular reference found when calculating worksheet formula in cell A1");
    // The lock keeps this value write from removing the formula of the cell being calculated, as
    // ValueWritesRemoveTheFormulaUnlessLocked shows for writes under a lock.
    TsFormulaLockGuard lock(*sheet.Workbook());
    sheet.WriteNumber(sheet.GetCell(f.Row, f.Col), 42);
  }
  // Calculates every formula of every sheet, one CalcFormula call each.
  void CalcFormulas(TsWorkbook& book) override {
    ++bookCalcs;
    for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
      TsWorksheet& s = *book.GetWorksheetByIndex(i);
      for (TsFormula* f : s.Formulas) CalcFormula(s, *f);
    }
  }
  TParseResult CopyFormula(TsWorksheet&, const TsFormula& f, TsWorksheet&, uint32_t row,
                           uint32_t col) override {
    TParseResult r;
    // The copied text is the source text plus "@" and the destination cell, so a copy to F6 reads
    // "B1@F6".
    r.TextA1 = f.Text + "@" + GetCellString(row, col);
    return r;
  }
  bool FixRemovedSheet(TsWorksheet&, TsFormula& f, int32_t removedIndex) override {
    // Appends "-" and the removed sheet's index, making the fix visible in the formula text.
    f.Text += "-" + std::to_string(removedIndex);
    return true;
  }
  bool FixMovedCell(TsWorksheet&, TsFormula& f, const TsWorksheet&, uint32_t fromRow,
                    uint32_t fromCol, uint32_t toRow, uint32_t toCol) override {
    std::string from = GetCellString(fromRow, fromCol);
    // Only a formula whose whole text is the moved cell's address is rewritten, to the destination
    // address.
    if (f.Text != from) return false;
    f.Text = GetCellString(toRow, toCol);
    return true;
  }
};

class WorksheetFormula : public ::testing::Test {
 protected:
  // The engine is set globally and cleared again in the destructor. Otherwise later tests would
  // still reach this fixture's engine after it is destroyed.
  WorksheetFormula() : sheet(*book.AddWorksheet("Sheet1")) { SetFormulaEngine(&engine); }
  ~WorksheetFormula() override { SetFormulaEngine(nullptr); }

  TFakeEngine engine;
  TsWorkbook book;
  TsWorksheet& sheet;
};

TEST_F(WorksheetFormula, StoresTheEngineTextAndKeepsTheValue) {
  PCell cell = sheet.WriteNumber(0, 0, 7);
  // The leading "=" is dropped before parsing, and the engine's upper-cased text is what gets
  // stored.
  sheet.WriteFormula(cell, "=a1+1");
  EXPECT_TRUE(sheet.HasFormula(cell));
  EXPECT_FALSE(cell->Flags.Contains(cf3dFormula));
  EXPECT_EQ(sheet.ReadFormula(cell), "A1+1");
  EXPECT_EQ(sheet.ReadFormulaAsString(cell, true), "loc:A1+1");
  // Writing a formula keeps the cell's existing value, 7.
  EXPECT_EQ(cell->ContentType, cctNumber);
  EXPECT_EQ(cell->NumberValue, 7);
  sheet.WriteFormula(cell, "Sheet2!A1");
  EXPECT_TRUE(cell->Flags.Contains(cf3dFormula));
  // Empty text removes the formula without asking the engine, which would raise on empty text.
  sheet.WriteFormula(cell, "");
  EXPECT_FALSE(sheet.HasFormula(cell));
  EXPECT_TRUE(sheet.Formulas.Empty());
}

TEST_F(WorksheetFormula, SyntaxErrorRaisesAndStoresNothing) {
  PCell cell = sheet.GetCell(1, 1);
  EXPECT_THROW(sheet.WriteFormula(cell, "=1+"), EExprParser);
  EXPECT_FALSE(sheet.HasFormula(cell));
}

TEST_F(WorksheetFormula, SyntaxErrorWhileReadingIsLogged) {
  int events = 0;
  sheet.OnChangeCell = [&](TsWorksheet&, uint32_t, uint32_t) { ++events; };
  book.SetReadWriteFlag(rwfRead);
  PCell cell = sheet.GetCell(1, 1);
  // While the workbook is in reading mode, a parse error is logged instead of raised.
  sheet.WriteFormula(cell, "=1+");
  book.SetReadWriteFlag(rwfNormal);
  ASSERT_EQ(book.Log.size(), 1u);
  // The log names the cell with its sheet: row 1, column 1 is B2.
  EXPECT_EQ(book.Log[0], "Formula error in cell \"Sheet1!B2\": Unexpected end of expression");
  EXPECT_TRUE(sheet.HasFormula(cell)) << "kept as written, so that saving gives it back";
  EXPECT_EQ(sheet.ReadFormula(cell), "1+");
  // Writes done while reading fire no OnChangeCell events.
  EXPECT_EQ(events, 0);
}

TEST_F(WorksheetFormula, WithoutEngineWriteFormulaFails) {
  SetFormulaEngine(nullptr);
  PCell cell = sheet.GetCell(0, 0);
  EXPECT_THROW(sheet.WriteFormula(cell, "=A1"), ETabulo);
  EXPECT_FALSE(sheet.HasFormula(cell));
  book.Options.Include(boIgnoreFormulas);
  // With boIgnoreFormulas the text is stored without an engine, with only the "=" removed.
  sheet.WriteFormula(cell, "=sum(a1)");
  EXPECT_EQ(sheet.ReadFormula(cell), "sum(a1)");  // stored as typed, unparsed
}

TEST_F(WorksheetFormula, ValueWritesRemoveTheFormulaUnlessLocked) {
  PCell cell = sheet.WriteFormula(0, 0, "1+1");
  {
    // While the lock is held, value writes keep the formula. Once it is released, the next value
    // write removes it.
    TsFormulaLockGuard lock(book);
    sheet.WriteNumber(cell, 2);
    sheet.WriteText(cell, "x");
  }
  EXPECT_TRUE(sheet.HasFormula(cell));
  sheet.WriteNumber(cell, 3);
  EXPECT_FALSE(sheet.HasFormula(cell));
}

TEST_F(WorksheetFormula, TextFormatOnFormulaCellChangesOnlyTheFormat) {
  PCell cell = sheet.WriteFormula(0, 0, "1+1");
  sheet.CalcFormulas();
  sheet.WriteNumberFormat(cell, nfText, "@");
  EXPECT_TRUE(sheet.HasFormula(cell));
  // On a formula cell, a text format does not turn the calculated 42 into a string.
  EXPECT_EQ(cell->ContentType, cctNumber);
  sheet.WriteNumberFormat(cell, nfFixed);
  EXPECT_TRUE(sheet.HasFormula(cell));
  // nfFixed without a decimal count shows two decimals: "42.00".
  EXPECT_EQ(sheet.ReadAsText(cell), "42.00");
}

TEST_F(WorksheetFormula, AutoCalcRecalculatesOncePerChange) {
  book.Options.Include(boAutoCalc);
  sheet.WriteFormula(0, 0, "B1*2");
  // With boAutoCalc, writing the formula and writing the referenced value each trigger one
  // whole-book calculation.
  EXPECT_EQ(engine.bookCalcs, 1);
  sheet.WriteNumber(0, 1, 5);
  EXPECT_EQ(engine.bookCalcs, 2);
  EXPECT_EQ(sheet.FindCell(0, 0)->NumberValue, 42);
  EXPECT_FALSE(book.IsCalculating());
}

TEST_F(WorksheetFormula, CalcBeforeSavingRunsOnce) {
  book.AddWorksheet("Sheet2");
  book.AddWorksheet("Sheet3");
  book.Options.Include(boCalcBeforeSaving);
  book.PrepareBeforeWriting();
  // boCalcBeforeSaving makes PrepareBeforeWriting calculate once for the whole book, not once per
  // sheet.
  EXPECT_EQ(engine.bookCalcs, 1);
}

TEST_F(WorksheetFormula, CalculationFailureAfterReadingIsLogged) {
  sheet.WriteFormula(0, 0, "A1+1");
  engine.failCalc = true;
  // A failed calculation after reading is logged, not raised, and the calculating flag and formula
  // lock are reset.
  book.CalcFormulasAfterReading();
  ASSERT_EQ(book.Log.size(), 1u);
  EXPECT_NE(book.Log[0].find("Circular reference"), std::string::npos);
  EXPECT_FALSE(book.IsCalculating());
  EXPECT_FALSE(book.FormulasLocked());
  // A direct CalcFormulas call passes the engine's error on to the caller, and still clears the
  // calculating flag.
  EXPECT_THROW(book.CalcFormulas(), ECalcEngine);
  EXPECT_FALSE(book.IsCalculating());
}

TEST_F(WorksheetFormula, IgnoredFormulasAreNeverCalculated) {
  sheet.WriteFormula(0, 0, "1+1");
  book.Options.Include(boIgnoreFormulas);
  book.CalcFormulas();
  sheet.CalcFormula(*sheet.Formulas.FindFormula(0, 0));
  // Neither the book-level nor the sheet-level call reaches the engine while formulas are ignored.
  EXPECT_EQ(engine.calcs, 0);
}

TEST_F(WorksheetFormula, RemovingASheetFixesAndRebuildsFormulas) {
  TsWorksheet* b = book.AddWorksheet("B");
  book.AddWorksheet("C");
  sheet.WriteFormula(0, 0, "C!A1");
  int before = engine.renders;
  // B has index 1, so the formula referring to C gets the suffix "-1". Re-rendering afterwards
  // raises the render count.
  book.RemoveWorksheet(b);
  EXPECT_EQ(sheet.ReadFormula(sheet.FindCell(0, 0)), "C!A1-1");
  EXPECT_GT(engine.renders, before);
}

TEST_F(WorksheetFormula, RenamingParsesPendingFormulasAndRebuilds) {
  // The formula has text only and no parsed form.
  sheet.Formulas.AddFormula(3, 3, "A1");  // as a reader leaves it: text only
  sheet.GetCell(3, 3)->Flags.Include(cfHasFormula);
  // Renaming parses formulas that have no parsed form yet and then re-renders them.
  sheet.SetName("Data");
  EXPECT_NE(sheet.Formulas.FindFormula(3, 3)->Parser.get(), nullptr);
  EXPECT_GT(engine.renders, 0);
}

TEST_F(WorksheetFormula, MoveCellCarriesEverythingAndFixesReferences) {
  PCell source = sheet.WriteNumber(0, 0, 5);
  sheet.WriteComment(source, "note");
  sheet.WriteFormula(2, 2, "A1");
  // The source cell is removed. Its value and comment go to E5, and the formula pointing at A1 is
  // rewritten to E5.
  sheet.MoveCell(source, 4, 4);
  EXPECT_EQ(sheet.FindCell(0, 0), nullptr);
  PCell dest = sheet.FindCell(4, 4);
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->NumberValue, 5);
  EXPECT_EQ(sheet.ReadComment(dest), "note");
  EXPECT_EQ(sheet.ReadFormula(sheet.FindCell(2, 2)), "E5");
}

TEST_F(WorksheetFormula, MovingOrCopyingOntoItselfChangesNothing) {
  PCell cell = sheet.WriteText(1, 1, "stay");
  sheet.WriteComment(cell, "c");
  // Moving or copying a cell onto itself keeps the same cell object, its text and its comment.
  sheet.MoveCell(cell, 1, 1);
  sheet.CopyCell(cell, cell);
  sheet.CopyCell(1, 1, 1, 1);
  ASSERT_EQ(sheet.FindCell(1, 1), cell);
  EXPECT_EQ(cell->UTF8StringValue(), "stay");
  EXPECT_EQ(sheet.ReadComment(cell), "c");
}

TEST_F(WorksheetFormula, CopyCellShiftsTheFormulaThroughTheEngine) {
  PCell source = sheet.WriteFormula(0, 0, "B1");
  sheet.MergeCells(0, 0, 1, 1);
  PCell dest = sheet.CopyCell(0, 0, 5, 5);
  // The formula goes through the engine's CopyFormula with the destination F6.
  EXPECT_EQ(sheet.ReadFormula(dest), "B1@F6");
  // The 2x2 merge is copied too, so F6 starts a new merge that covers G7.
  EXPECT_TRUE(sheet.IsMergeBase(dest));
  EXPECT_TRUE(sheet.IsMerged(sheet.FindCell(6, 6)));
  EXPECT_TRUE(sheet.HasFormula(source));
}

TEST_F(WorksheetFormula, CopyAcrossWorkbooksMapsFontsAndNumberFormats) {
  PCell source = sheet.WriteNumber(0, 0, 1.5, nfFixed, 3);
  sheet.WriteFont(source, "Courier", 14, fssBold, scRed);
  sheet.WriteText(1, 0, "ab");
  TsWorkbook other;
  // Adding a font first shifts the target workbook's font indexes. The copy must match fonts by
  // their attributes, checked here by name and size.
  other.AddFont("Pad", 8, {}, scBlack);  // shifts font indexes in the target
  TsWorksheet& target = *other.AddWorksheet("T");
  PCell dest = target.CopyCell(0, 0, 2, 2, &sheet);
  // The number format travels too: 1.5 with three decimals shows as "1.500".
  EXPECT_EQ(target.ReadAsText(dest), "1.500");
  EXPECT_EQ(target.ReadCellFont(dest)->FontName, "Courier");
  EXPECT_EQ(target.ReadCellFont(dest)->Size, 14.0f);
}

TEST_F(WorksheetFormula, CopyValueAndFormat) {
  PCell a = sheet.WriteNumber(0, 0, 3, nfPercentage, 0);
  PCell b = sheet.WriteFormula(0, 1, "1+1");
  sheet.CopyValue(a, b);
  // CopyValue replaces the formula with the source's value 3 but leaves the target's format at the
  // default record.
  EXPECT_FALSE(sheet.HasFormula(b));
  EXPECT_EQ(b->NumberValue, 3);
  EXPECT_EQ(b->FormatIndex, 0);
  sheet.CopyFormat(a, b);
  // CopyFormat brings the 0-decimal percentage, so 3 shows as "300%".
  EXPECT_EQ(sheet.ReadAsText(b), "300%");
}

}  // namespace
}  // namespace cellora
