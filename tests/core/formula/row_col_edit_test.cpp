// Inserting and deleting rows and columns with the real formula engine: references of every
// sheet and defined names follow their data, and the log lets the opposite edit restore
// everything exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/exceptions.h"
#include "formula/parser.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

using TPos = std::tuple<int32_t, uint32_t, uint32_t>;

// Turns zero-based coordinates into relative A1 text: At(2, 1) is "B3".
std::string At(uint32_t row, uint32_t col) { return GetCellString(row, col, rfAllRelative); }

// Zero-based row of an A1 text: RowOf("B3") is 2.
uint32_t RowOf(const std::string& a1) {
  uint32_t r = 0, c = 0;
  ParseCellString(a1, r, c);
  return r;
}
// Zero-based column of an A1 text: ColOf("B3") is 1.
uint32_t ColOf(const std::string& a1) {
  uint32_t r = 0, c = 0;
  ParseCellString(a1, r, c);
  return c;
}

// Every formula of the workbook: "Sheet!A1" -> its text.
std::map<std::string, std::string> AllFormulas(TsWorkbook& book) {
  // A sorted map of cell to current formula text, so two snapshots compare equal whatever order
  // the formulas are stored in.
  std::map<std::string, std::string> all;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet& sheet = *book.GetWorksheetByIndex(i);
    for (TsFormula* f : sheet.Formulas)
      all[sheet.Name() + "!" + At(f->Row, f->Col)] = sheet.ReadFormula(sheet.FindCell(f->Row, f->Col));
  }
  return all;
}

void Edit(TsWorksheet& sheet, uint32_t index, uint32_t count, bool isRow, bool isDelete,
          TsRowColEditLog* log = nullptr) {
  // A null log runs the edit without recording anything.
  if (isDelete) sheet.DeleteRowsOrCols(index, count, isRow, log);
  else sheet.InsertRowsOrCols(index, count, isRow, log);
}

bool Contains(const std::vector<TPos>& list, TPos pos) {
  return std::find(list.begin(), list.end(), pos) != list.end();
}

// index is the zero-based first row or column edited and count is how many. newCell is where the
// formula's cell ends up. In these rows, logged is set where a deletion takes a reference's first
// or last line, or where an insertion pushes part of a reference past the sheet's end. A deletion
// strictly inside a range, or an edit of a whole column or row, is not logged.
struct TEditCase {
  const char* cell;
  const char* formula;
  uint32_t index, count;
  bool isRow, isDelete;
  const char* newCell;
  const char* expected;
  bool logged;  // among the log's ChangedFormulas
};

TEST(RowColEdit, ReferencesFollowTheirData) {
  // For example, in the row with B20, SUM(A1:A10) and index 5, count 10, deleted: zero-based rows
  // 5 to 14 go, so A6:A10 is lost and the range ends at A5. B20 moves up ten rows to B10. At the
  // sheet's end, A1048575 pushed down two rows would pass row 1048576 and becomes #REF!, while a
  // pushed range is cut at the last row.
  const TEditCase cases[] = {
      // One line, as the classic cases.
      {"B1", "SUM(A1:A10)", 4, 1, true, true, "B1", "SUM(A1:A9)", false},
      {"B1", "SUM(A1:A10)", 0, 1, true, false, "B2", "SUM(A2:A11)", false},
      {"B1", "SUM(A1:A10)", 10, 1, true, false, "B1", "SUM(A1:A10)", false},
      {"B1", "SUM(A1:A10)", 5, 1, true, false, "B1", "SUM(A1:A11)", false},
      {"B1", "A5", 4, 1, true, true, "B1", "#REF!", true},
      {"B1", "A5", 2, 1, true, true, "B1", "A4", false},
      {"B1", "SUM(A3:A3)", 2, 1, true, true, "B1", "SUM(#REF!)", true},
      {"E1", "$C$1+B1", 1, 1, false, false, "F1", "$D$1+C1", false},
      // Several lines.
      {"B1", "SUM(A1:A10)", 2, 3, true, true, "B1", "SUM(A1:A7)", false},
      {"B1", "SUM(A1:A10)", 0, 3, true, false, "B4", "SUM(A4:A13)", false},
      {"B20", "SUM(A1:A10)", 0, 10, true, true, "B10", "SUM(#REF!)", true},
      {"B20", "SUM(A1:A10)", 5, 10, true, true, "B10", "SUM(A1:A5)", true},
      {"B20", "SUM(A1:A10)", 0, 5, true, true, "B15", "SUM(A1:A5)", true},
      {"B20", "A2+A3+A4+A5", 1, 3, true, true, "B17", "#REF!+#REF!+#REF!+A2", true},
      {"A5", "SUM(A1:C1)", 1, 2, false, false, "A5", "SUM(A1:E1)", false},
      {"A5", "SUM(B1:D1)", 1, 2, false, true, "A5", "SUM(B1:B1)", true},
      {"B9", "$A$3+A$3+$A3", 0, 2, true, false, "B11", "$A$5+A$5+$A5", false},
      {"B9", "IF(A1>0,SUM(A2:A4),A5)", 1, 2, true, false, "B11", "IF(A1>0,SUM(A4:A6),A7)", false},
      // Whole columns and rows stay whole.
      {"B1", "SUM(A:A)", 0, 5, true, false, "B6", "SUM(A$1:A$1048576)", false},
      {"B9", "SUM(A:A)", 0, 5, true, true, "B4", "SUM(A$1:A$1048576)", false},
      {"B1", "SUM(A5:A1048576)", 0, 2, true, false, "B3", "SUM(A7:A1048576)", false},
      {"B9", "SUM(A5:A1048576)", 2, 4, true, true, "B5", "SUM(A3:A1048576)", true},
      {"B9", "SUM(A5:A1048576)", 0, 2, true, true, "B7", "SUM(A3:A1048576)", false},
      {"A9", "SUM(3:3)", 0, 4, false, false, "E9", "SUM($A3:$XFD3)", false},
      {"A9", "SUM(3:3)", 1, 4, false, true, "A9", "SUM($A3:$XFD3)", false},
      // Pushed against the end of the sheet.
      {"B1", "A1048575", 0, 2, true, false, "B3", "#REF!", true},
      {"B1", "SUM(A1048570:A1048575)", 0, 3, true, false, "B4", "SUM(A1048573:A1048576)", true},
      {"A1", "XFC1+XFD1", 1, 1, false, false, "A1", "XFD1+#REF!", true},
  };
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(std::string(c.formula) + " @" + std::to_string(c.index) + "+" +
                 std::to_string(c.count) + (c.isDelete ? " deleted" : " inserted"));
    test::TFormulaBook fx;
    fx.SetFormula(c.cell, c.formula);
    fx.Book.CalcFormulas();  // parsed, as in a sheet that was calculated
    TsRowColEditLog log;
    Edit(*fx.Sheet, c.index, c.count, c.isRow, c.isDelete, &log);
    // The formula is looked up where its cell moved, not where it was written.
    PCell cell = fx.Sheet->FindCell(RowOf(c.newCell), ColOf(c.newCell));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(fx.Sheet->ReadFormula(cell), c.expected);
    // The edit neither added nor dropped a formula.
    EXPECT_EQ(fx.Sheet->Formulas.Count(), 1u);
    // ASSERT, so the entry read below exists only when the size matches.
    ASSERT_EQ(log.ChangedFormulas.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(At(log.ChangedFormulas[0].Row, log.ChangedFormulas[0].Col), c.cell);
      // Sheet index 0 is Sheet1, the only sheet of this book.
      EXPECT_EQ(log.ChangedFormulas[0].SheetIndex, 0);
    }
  }
}

TEST(RowColEdit, ReferencesFromOtherSheetsFollowTheEditedSheet) {
  test::TFormulaBook fx;
  TsWorksheet& s2 = *fx.Book.AddWorksheet("Sheet2");
  TsWorksheet& s3 = *fx.Book.AddWorksheet("Sheet3");
  fx.SetFormula("A1", "A5+Sheet1!A5", &s2);
  fx.SetFormula("B1", "SUM(Sheet1:Sheet3!A1:A10)", &s2);
  fx.SetFormula("C1", "SUM(Sheet2:Sheet3!A1:A10)", &s2);
  fx.SetFormula("A1", "Sheet2!A5+A5", fx.Sheet);
  fx.Book.CalcFormulas();
  TsRowColEditLog log;
  // Two rows are inserted at the top of Sheet1. References into Sheet1 move from every sheet, and
  // the 3-D range starting at Sheet1 moves, because rows follow its first sheet. The range
  // starting at Sheet2 stays.
  fx.Sheet->InsertRowsOrCols(0, 2, true, &log);
  EXPECT_EQ(fx.Show("A1"), "<none>");
  std::map<std::string, std::string> want = {
      {"Sheet1!A3", "Sheet2!A5+A7"},
      {"Sheet2!A1", "A5+Sheet1!A7"},
      {"Sheet2!B1", "SUM(Sheet1:Sheet3!A3:A12)"},
      {"Sheet2!C1", "SUM(Sheet2:Sheet3!A1:A10)"},
  };
  EXPECT_EQ(AllFormulas(fx.Book), want);
  // The 3-D range moved on its first sheet, not on the others: its result changes.
  EXPECT_TRUE(Contains(log.Recalc, TPos{1, 0, 1}));
  EXPECT_FALSE(Contains(log.Recalc, TPos{1, 0, 0}));

  // Rows of a sheet in the middle of a 3-D range: the range stays, the cells under it move.
  s3.WriteNumber(0, 5, 1);
  // The log is reset so only the next edit's entries are checked.
  log = {};
  // One row is inserted on Sheet2 at zero-based row 3. Sheet2!A5 becomes A6 everywhere, and the
  // range whose first sheet is Sheet2 grows to A11.
  s2.InsertRowsOrCols(3, 1, true, &log);
  want["Sheet1!A3"] = "Sheet2!A6+A7";
  want["Sheet2!A1"] = "A6+Sheet1!A7";
  want["Sheet2!C1"] = "SUM(Sheet2:Sheet3!A1:A11)";  // Sheet2 is its first sheet
  EXPECT_EQ(AllFormulas(fx.Book), want);
  EXPECT_TRUE(Contains(log.Recalc, TPos{1, 0, 1}));
  // Nothing was lost, so no original text needed logging.
  EXPECT_TRUE(log.ChangedFormulas.empty());
  s3.DeleteRowsOrCols(0, 1, true, &log);  // Sheet3 is the last sheet of both ranges
  want["Sheet2!B1"] = "SUM(Sheet1:Sheet3!A2:A11)";
  want["Sheet2!C1"] = "SUM(Sheet2:Sheet3!A1:A10)";
  EXPECT_EQ(AllFormulas(fx.Book), want);
  ASSERT_EQ(log.ChangedFormulas.size(), 1u);  // C1 lost its first line
  EXPECT_EQ(log.ChangedFormulas[0].SheetIndex, 1);
  EXPECT_EQ(At(log.ChangedFormulas[0].Row, log.ChangedFormulas[0].Col), "C1");
  // The log keeps the text as it was before the deletion, ready to be written back.
  EXPECT_EQ(log.ChangedFormulas[0].Text, "SUM(Sheet2:Sheet3!A1:A11)");
}

TEST(RowColEdit, FormulasInDeletedLinesGoAndTheOthersKeepTheirData) {
  test::TFormulaBook fx;
  // After rows 3 and 4 are deleted, column A reads 1, 2, 5, 6 … 10.
  for (uint32_t r = 0; r < 10; ++r) fx.Sheet->WriteNumber(r, 0, r + 1);  // A1..A10 = 1..10
  fx.SetFormula("B3", "A3*100");
  fx.SetFormula("B6", "A6*100");
  fx.SetFormula("B7", "SUM(A1:A10)");
  fx.SetFormula("C7", "B6+1");
  fx.Book.CalcFormulas();
  fx.Sheet->DeleteRowsOrCols(2, 2, true);  // rows 3 and 4
  EXPECT_EQ(fx.Sheet->Formulas.Count(), 3u);
  EXPECT_EQ(fx.Sheet->FindCell(2, 1), nullptr);  // B3 came from B5, which was empty
  // B6 moved up to B4 and its A6 to A4, so it still reads the 6, giving 600.
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(3, 1)), "A4*100");
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(4, 1)), "SUM(A1:A8)");
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(4, 2)), "B4+1");
  // Each cell's formula flag must agree with the sheet's formula list after the deletion.
  for (const TCell* cell : fx.Sheet->Cells)
    EXPECT_EQ(cell->HasFormula(), fx.Sheet->Formulas.FindFormula(cell) != nullptr);
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("B4"), "600");
  EXPECT_EQ(fx.Show("B5"), "48");  // 55 - 3 - 4
  EXPECT_EQ(fx.Show("C5"), "601");
}

TEST(RowColEdit, ParsedFormulasComputeFromTheMovedData) {
  test::TFormulaBook fx;
  TsWorksheet& s2 = *fx.Book.AddWorksheet("Sheet2");
  for (uint32_t r = 0; r < 5; ++r) fx.Sheet->WriteNumber(r, 0, 10 * (r + 1));  // 10..50
  // "Third" is Sheet1!A3, which holds 30. "Rest" is defined on Sheet2 and covers Sheet1!A2:A5.
  fx.Book.DefinedNames.Add("Third", 0, 0, 2, 0);                            // Sheet1!A3
  s2.DefinedNames.Add("Rest", 0, 0, 1, 0, 4, 0);                            // Sheet1!A2:A5
  fx.SetFormula("C1", "A3+SUM(A1:A5)+Third");
  fx.SetFormula("A1", "Sheet1!A4+SUM(Rest)", &s2);
  fx.SetFormula("D1", "ROW(A4)");
  fx.Book.CalcFormulas();
  // 30 + 150 + 30 = 210.
  EXPECT_EQ(fx.Show("C1"), "210");
  // 40 + (20 + 30 + 40 + 50) = 180.
  EXPECT_EQ(fx.Show("A1", &s2), "180");
  fx.Sheet->InsertRowsOrCols(1, 3, true);  // A2..A5 move to A5..A8
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("C1"), "210");
  EXPECT_EQ(fx.Show("A1", &s2), "180");
  // A4 moved down three rows to A7.
  EXPECT_EQ(fx.Show("D1"), "7");
  fx.Sheet->DeleteRowsOrCols(4, 2, false);  // columns E, F: nothing moves under the formulas
  // Zero-based row 5 is row 6, where the 30 moved after the insertion.
  fx.Sheet->DeleteRowsOrCols(5, 1, true);   // 30 goes: A3 and Third become #REF!
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("C1"), "#REF!");
  EXPECT_EQ(fx.Show("A1", &s2), "150");  // 40 + (20 + 40 + 50)
  // A3 is gone, the sum shrinks by one row, and the name stays by name in the text even though its
  // range is now invalid.
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(0, 2)), "#REF!+SUM(A1:A7)+Third");
  // Item 0 is "Third", whose only cell was deleted.
  EXPECT_TRUE(fx.Book.DefinedNames.Item(0).IsIllegalRef());
}

TEST(RowColEdit, LogListsWhatMustBeRecalculated) {
  test::TFormulaBook fx;
  fx.SetFormula("B1", "SUM(A1:A10)");  // grows: recalculated
  fx.SetFormula("C1", "A20*2");        // its reference only moves
  fx.SetFormula("B30", "ROW()");       // moves: reads its position
  fx.SetFormula("C2", "ROW()");        // stays
  fx.SetFormula("D2", "ROWS(A1:A3)");  // nothing to do with the edit
  fx.SetFormula("D3", "COLUMN(A15)");  // its reference moves
  fx.Book.CalcFormulas();
  TsRowColEditLog log;
  fx.Sheet->InsertRowsOrCols(5, 2, true, &log);
  std::vector<TPos> recalc = log.Recalc;
  std::sort(recalc.begin(), recalc.end());
  // B1's range grows and D3's reference moves. B30, which reads its own row, moves to B32
  // (zero-based row 31). C1, C2 and D2 are not listed.
  EXPECT_EQ(recalc, (std::vector<TPos>{{0, 0, 1}, {0, 2, 3}, {0, 31, 1}}));
  EXPECT_TRUE(log.ChangedFormulas.empty());
  EXPECT_FALSE(log.RecalcAll);
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("B32"), "32");
}

TEST(RowColEdit, InsertRefusedAtTheSheetsEndChangesNothing) {
  test::TFormulaBook fx;
  fx.SetFormula("B1", "SUM(A1:A10)+A1048570");
  // A number sits at zero-based row kSheetMaxRows - 2. Inserting two rows would push it past the
  // last row, while one row just fits.
  fx.Sheet->WriteNumber(kSheetMaxRows - 2, 0, 1);
  fx.Book.CalcFormulas();
  const auto before = AllFormulas(fx.Book);
  EXPECT_THROW(fx.Sheet->InsertRowsOrCols(3, 2, true), ETabulo);
  // The refused insertion left every formula as it was.
  EXPECT_EQ(AllFormulas(fx.Book), before);
  fx.Sheet->InsertRowsOrCols(3, 1, true);
  // After the single-row insert, the range grows because the insertion lies inside it, and
  // A1048570 moves down one row.
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(0, 1)), "SUM(A1:A11)+A1048571");
}

TEST(RowColEdit, FormulasThatDoNotParseStayAsWritten) {
  test::TFormulaBook fx;
  // An unparseable formula is stored directly and its cell is flagged by hand, bypassing the
  // parsing that SetFormula does.
  fx.Sheet->Formulas.AddFormula(4, 1, "1+");
  fx.Sheet->GetCell(4, 1)->Flags.Include(cfHasFormula);
  fx.SetFormula("C5", "A5");
  fx.Sheet->InsertRowsOrCols(0, 1, true);
  // The unparseable text moves with its cell, now at zero-based row 5, and keeps its text, while
  // the parsed C5 formula is rewritten.
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(5, 1)), "1+");
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(5, 2)), "A6");
}

TEST(RowColEdit, FormulasWithoutAnEngineAreNotLeftStale) {
  test::TFormulaBook fx;
  fx.SetFormula("B1", "A5");
  TsFormulaEngine* engine = GetFormulaEngine();
  // The engine pointer is kept and restored after the check, so later tests still have an engine.
  SetFormulaEngine(nullptr);
  try {
    fx.Sheet->InsertRowsOrCols(0, 1, true);
    ADD_FAILURE() << "not refused";
  } catch (const ETabulo& e) {
    EXPECT_STREQ(e.what(), "No formula engine is installed: the formula cannot be parsed.");
  }
  SetFormulaEngine(engine);
  // The refused edit left the formula text unchanged.
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(0, 1)), "A5");
  // Formulas kept as plain text are moved with their cells, their texts untouched.
  fx.Book.Options.Include(boIgnoreFormulas);
  fx.Sheet->InsertRowsOrCols(0, 1, true);
  // With formulas ignored, B1 moved to B2 but its text still names A5.
  EXPECT_EQ(fx.Sheet->Formulas.FindFormula(1, 1)->Text, "A5");
}

TEST(RowColEdit, AutomaticCalculationFollowsTheEdit) {
  test::TFormulaBook fx;
  fx.Book.Options.Include(boAutoCalc);
  fx.Sheet->WriteNumber(2, 0, 5);
  fx.SetFormula("B2", "ROW()*A3");
  // ROW() is 2 and A3 holds 5, giving 10.
  EXPECT_EQ(fx.Show("B2"), "10");
  fx.Sheet->InsertRowsOrCols(0, 2, true);
  // B2 moved to B4 and the 5 moved to A5, giving 4 × 5 = 20.
  EXPECT_EQ(fx.Show("B4"), "20");
  fx.Sheet->DeleteRowsOrCols(4, 1, true);  // A5 goes
  EXPECT_EQ(fx.Show("B4"), "#REF!");
}

// An undo as the edit layer does it: the opposite edit, the content of deleted lines put back,
// then the logged formula texts, names and merged ranges.
class RowColUndo : public ::testing::Test {
 protected:
  RowColUndo() {
    // Sheet1 has index 0, so these sheets get indexes 1 and 2, matching the log's sheet indexes.
    s2 = fx.Book.AddWorksheet("Sheet2");
    s3 = fx.Book.AddWorksheet("Sheet3");
  }
  // Deleted lines' formulas, as the edit layer keeps them with the deleted cells.
  std::vector<std::tuple<uint32_t, uint32_t, std::string>> FormulasIn(uint32_t index,
                                                                    uint32_t count, bool isRow) {
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> kept;
    for (TsFormula* f : fx.Sheet->Formulas) {
      uint32_t line = isRow ? f->Row : f->Col;
      // Testing line >= index before subtracting keeps the unsigned difference from wrapping
      // around.
      if (line >= index && line - index < count)
        kept.emplace_back(f->Row, f->Col, fx.Sheet->ReadFormula(fx.Sheet->FindCell(f->Row, f->Col)));
    }
    return kept;
  }
  void PutBack(const TsRowColEditLog& log) {
    // Logged formula texts go back first, then the book's names, each sheet's names by index, and
    // Sheet1's merged ranges.
    for (const auto& f : log.ChangedFormulas)
      fx.Book.GetWorksheetByIndex(f.SheetIndex)->WriteFormula(f.Row, f.Col, f.Text);
    fx.Book.DefinedNames.Assign(log.BookNames);
    for (size_t i = 0; i < log.SheetNames.size(); ++i)
      fx.Book.GetWorksheetByIndex(static_cast<int32_t>(i))->DefinedNames.Assign(log.SheetNames[i]);
    fx.Sheet->SetMergedRanges(log.MergedRanges);
  }
  std::vector<std::string> Names() {
    // Book-level names first, then Sheet2's, as range texts, so a snapshot compares positions as
    // well as values.
    std::vector<std::string> texts;
    for (int32_t i = 0; i < fx.Book.DefinedNames.Count(); ++i)
      texts.push_back(fx.Book.DefinedNames.Item(i).RangeAsString(fx.Book));
    for (int32_t i = 0; i < s2->DefinedNames.Count(); ++i)
      texts.push_back(s2->DefinedNames.Item(i).RangeAsString(fx.Book));
    return texts;
  }

  test::TFormulaBook fx;
  TsWorksheet* s2;
  TsWorksheet* s3;
};

TEST_F(RowColUndo, DeleteThenInsertWithTheLogRestoresEverything) {
  const char* sheet1[][2] = {
      {"B1", "SUM(A1:A10)"},       {"B2", "A5"},          {"B3", "A4+A6"},
      {"B4", "SUM(A3:A5)"},        {"B5", "SUM(A5:A20)"}, {"C5", "SUM(A1:A5)"},
      {"B12", "A12*ROW()"},        {"C12", "$A$6"},       {"D1", "SUM(A:A)"},
      {"D2", "SUM(A5:A1048576)"},  {"E1", "Sheet2!A5"},   {"E2", "SUM(Sheet1:Sheet3!A4:A6)"},
  };
  for (auto& f : sheet1) fx.SetFormula(f[0], f[1]);
  fx.SetFormula("A1", "Sheet1!A5+Sheet1!B12", s2);
  fx.SetFormula("A2", "SUM(Sheet1!A2:A8)", s2);
  fx.SetFormula("A3", "SUM(Sheet1!A4:A6)", s2);
  fx.SetFormula("A4", "SUM(Sheet1:Sheet2!A5:B6)", s3);
  fx.Book.DefinedNames.Add("Mid", 0, 0, 4, 0, 5, 0);  // Sheet1!A5:A6: lost
  fx.Book.DefinedNames.Add("Wide", 0, 0, 1, 0, 9, 0);
  s2->DefinedNames.Add("Top", 0, 0, 3, 1, 6, 2);
  fx.Sheet->MergeCells("F4:G5");
  fx.Sheet->MergeCells("F7:G9");
  fx.Book.CalcFormulas();
  const auto formulas = AllFormulas(fx.Book);
  const auto names = Names();

  // The formulas in the deleted rows must be read before the deletion removes them.
  auto kept = FormulasIn(4, 2, true);
  TsRowColEditLog log;
  fx.Sheet->DeleteRowsOrCols(4, 2, true, &log);  // rows 5 and 6
  EXPECT_NE(AllFormulas(fx.Book), formulas);
  EXPECT_FALSE(log.ChangedFormulas.empty());
  EXPECT_TRUE(log.RecalcAll);
  // The opposite edit, the deleted lines' formulas and the logged state together must rebuild the
  // exact texts and names.
  fx.Sheet->InsertRowsOrCols(4, 2, true);
  for (auto& [r, c, text] : kept) fx.Sheet->WriteFormula(r, c, text);
  PutBack(log);
  EXPECT_EQ(AllFormulas(fx.Book), formulas);
  EXPECT_EQ(Names(), names);
  fx.Book.CalcFormulas();
}

TEST_F(RowColUndo, InsertThenDeleteRestoresEveryText) {
  fx.SetFormula("B1", "SUM(A1:A10)+A3+$A$4");
  fx.SetFormula("C3", "SUM(A2:B5)");
  fx.SetFormula("A1", "Sheet1!C3*2", s2);
  fx.SetFormula("D1", "SUM(A1048570:A1048575)");  // pushed against the end, logged
  fx.Book.CalcFormulas();
  const auto formulas = AllFormulas(fx.Book);
  // The same book is reused for columns after rows, so the second pass starts from the state the
  // first one restored.
  for (bool isRow : {true, false}) {
    SCOPED_TRACE(isRow ? "rows" : "columns");
    TsRowColEditLog log;
    fx.Sheet->InsertRowsOrCols(2, 3, isRow, &log);
    EXPECT_NE(AllFormulas(fx.Book), formulas);
    // The reverse edit runs without a log: only the insertion's log is replayed.
    fx.Sheet->DeleteRowsOrCols(2, 3, isRow);
    PutBack(log);
    EXPECT_EQ(AllFormulas(fx.Book), formulas);
  }
}

// Random formulas over a small sheet, random edits, each undone from its log.
TEST_F(RowColUndo, RandomEditsAreUndoneExactly) {
  // A fixed seed makes each round repeatable.
  std::mt19937 rng(20240611);
  // Returns a value in [0, n).
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  // References stay in 12 rows by 6 columns, while formulas are placed over a larger area, so
  // edits hit both references and formula cells.
  auto ref = [&] { return At(pick(12), pick(6)); };
  for (int round = 0; round < 30; ++round) {
    test::TFormulaBook book;
    TsWorksheet& sheet = *book.Sheet;
    TsWorksheet& other = *book.Book.AddWorksheet("Other");
    for (int i = 0; i < 25; ++i) {
      std::string a = ref(), b = ref();
      std::string text = pick(2) ? "SUM(" + a + ":" + b + ")+" + ref() : ref() + "-" + ref();
      if (pick(2)) sheet.WriteFormula(pick(14), pick(8), text);
      else other.WriteFormula(pick(5), pick(5), "Sheet1!" + ref() + "+SUM(Sheet1!" + a + ":" + b + ")");
    }
    book.Book.DefinedNames.Add("N", 0, 0, pick(12), pick(6), pick(12), pick(6));
    const auto formulas = AllFormulas(book.Book);
    const std::string name = book.Book.DefinedNames.Item(0).RangeAsString(book.Book);
    const bool isRow = pick(2), isDelete = pick(2);
    const uint32_t index = pick(10), count = 1 + pick(4);
    SCOPED_TRACE(std::to_string(round) + (isRow ? " rows " : " columns ") + std::to_string(index) +
                 "+" + std::to_string(count) + (isDelete ? " deleted" : " inserted"));
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> kept;
    // Formulas are kept only for a deletion, as an insertion removes nothing.
    for (TsFormula* f : sheet.Formulas) {
      uint32_t line = isRow ? f->Row : f->Col;
      if (isDelete && line >= index && line - index < count)
        kept.emplace_back(f->Row, f->Col, sheet.ReadFormula(sheet.FindCell(f->Row, f->Col)));
    }
    TsRowColEditLog log;
    Edit(sheet, index, count, isRow, isDelete, &log);
    // The opposite edit runs without a log: only the first edit's log is replayed.
    Edit(sheet, index, count, isRow, !isDelete);
    for (auto& [r, c, text] : kept) sheet.WriteFormula(r, c, text);
    for (const auto& f : log.ChangedFormulas)
      book.Book.GetWorksheetByIndex(f.SheetIndex)->WriteFormula(f.Row, f.Col, f.Text);
    book.Book.DefinedNames.Assign(log.BookNames);
    EXPECT_EQ(AllFormulas(book.Book), formulas);
    EXPECT_EQ(book.Book.DefinedNames.Item(0).RangeAsString(book.Book), name);
  }
}

}  // namespace
}  // namespace cellora
