// The edit session: one undo step, one recalculation and one notification per action; undo and
// redo give back the exact states; the modified flag follows the history; failures leave nothing
// behind.
#include <gtest/gtest.h>

#include <random>

#include "base/exceptions.h"
#include "edit/cell_commands.h"
#include "edit/format_commands.h"
#include "edit/replace_commands.h"
#include "edit/row_col_commands.h"
#include "edit/sheet_commands.h"
#include "edit/sort_commands.h"
#include "edit/clipboard_commands.h"
#include "edit_test_util.h"
#include "formula/function_registry.h"

namespace cellora::test {
namespace {

// Each row builds a command against the fixture; applying, undoing and redoing it must move the
// workbook exactly between its two states.
struct TCommandCase {
  // Shown through SCOPED_TRACE, so a failing expectation names the case it came from.
  const char* Name;
  // Called only after Fixture has filled the workbook, so a case such as a planned replace sees
  // the fixture's content when it builds its command.
  std::function<std::unique_ptr<TsEditCommand>(TsWorkbook&)> Make;
};

// A table with header cells over `range`.
void AddTable(TsWorksheet& sheet, const char* name, const char* range, std::vector<std::string> columns) {
  // DisplayName and Name get the same text, and formulas in these tests name the table by it, as
  // in Prices[Price] or Sales[Feb].
  TsTable t;
  t.DisplayName = t.Name = name;
  // For "F1:G4" the header row is Row1 0 and the first column is Col1 5, so the data rows are
  // F2:G4.
  ParseCellRangeString(range, t.Range);
  for (size_t i = 0; i < columns.size(); ++i) {
    // Header text goes into the range's first row, column i of the list at Col1 + i: "Qty" in F1
    // and "Price" in G1.
    sheet.WriteText(t.Range.Row1, t.Range.Col1 + static_cast<uint32_t>(i), columns[i]);
    TsTableColumn c;
    c.Name = columns[i];
    // Column Ids start at 1, so the first column gets Id 1 and the second Id 2.
    c.Id = static_cast<uint32_t>(i + 1);
    t.Columns.push_back(c);
  }
  sheet.Tables.Add(t);
}

// Fills a workbook with most kinds of content the commands must carry and restore: values,
// formulas, a comment, a hyperlink, a merge, fonts, a column width, a hidden row, array formulas,
// a second sheet, a table, kept content, print settings and AI answer records. Everything is
// written straight into the workbook, not through Execute, and the dump taken afterwards is the
// "before" state each case returns to.
void Fixture(TsEditSession& s) {
  TsWorkbook& book = s.Workbook();
  TsWorksheet& sh = *book.GetFirstWorksheet();
  // Coordinates are zero-based (row, column): (1, 0) is A2 and (0, 1) is B1.
  sh.WriteNumber(0, 0, 1);                      // A1
  sh.WriteNumber(1, 0, 2);                      // A2
  sh.WriteFormula(0, 1, "A1+A2");               // B1
  sh.WriteText(2, 0, "a longer text value");    // A3
  sh.WriteComment(sh.GetCell(2, 0), "note");
  sh.WriteHyperlink(3, 0, "https://example.org/x");
  // Rows 5 to 6 and columns 0 to 1 make A6:B7, the merge that "type into merge" and "insert rows
  // in merge" work against.
  sh.MergeCells(5, 0, 6, 1);                    // A6:B7
  sh.WriteFontStyle(sh.GetCell(0, 0), {fssBold});
  sh.WriteColWidth(2, 30, suMillimeters);
  sh.HideRow(8);
  sh.WriteFormula(1, 3, "SUM(A1:A2*{1;2})");   // D2, an array formula
  // The chained assignment gives the array formula in D2 one row and one column.
  sh.Formulas.FindFormula(1, 3)->ArrayRows = sh.Formulas.FindFormula(1, 3)->ArrayCols = 1;
  sh.WriteFormula(0, 4, "A1:A2*2");             // E1:E2, an array formula over two cells
  // Two rows by one column, so the array result fills E1:E2.
  sh.Formulas.FindFormula(0, 4)->ArrayRows = 2;
  sh.Formulas.FindFormula(0, 4)->ArrayCols = 1;
  TsWorksheet& two = *book.AddWorksheet("Two");
  // A cross-sheet reference, so sheet commands on Sheet1 (rename, move, delete) have a formula on
  // another sheet to keep in step.
  two.WriteFormula(0, 0, "Sheet1!A1*10");
  AddTable(sh, "Prices", "F1:G4", {"Qty", "Price"});  // headers F1:G1, data F2:G4
  for (uint32_t r = 1; r <= 3; ++r) {
    // Data rows F2:F4 get Qty 1, 2 and 3, and each G cell doubles its own row's Qty through
    // [@Qty], giving 2, 4 and 6.
    sh.WriteNumber(r, 5, r);
    sh.WriteFormula(r, 6, "[@Qty]*2");
  }
  // Sums the table's Price column: 2 + 4 + 6 = 12 once calculated.
  sh.WriteFormula(0, 7, "SUM(Prices[Price])");  // H1
  AddKeptContent(book);
  // Each range is (row1, col1, row2, col2). The second, F9:G9, is one row high, which "delete a
  // print range's only row" removes by deleting row index 8.
  sh.PageLayout.PrintRanges = {{0, 0, 6, 2}, {8, 5, 8, 6}};  // A1:C7, F9:G9
  sh.PageLayout.RepeatedRows = {0, 1};
  // Only column B repeats, so "delete the repeated column" (column index 1) removes it entirely.
  sh.PageLayout.RepeatedCols = {1, 1};
  book.SelectWorksheet(&sh);
  // Calculates once, so every formula has a result before the dump that serves as the "before"
  // state.
  book.CalcFormulas();
  // AI answer records of two cells (one stale), as the AI functions leave them.
  TsAIAnswerStore& ai = CalcContextOf(book).AIAnswers;
  // B1's answer and current key are equal (p1, 11), so its record is not stale.
  ai.SetAnswer(&sh, 0, 1, {{"PERPLEXITY", "m", "p1", 11}, "answer 1", 0, -1});
  ai.SetCurrent(&sh, 0, 1, {"PERPLEXITY", "m", "p1", 11});
  ai.SetAnswer(&sh, 1, 3, {{"ASK_LOCAL", "m", "p2", 22}, "answer 2", 0, -1});
  // D2's current key (p3, 33) differs from the one its answer was given for (p2, 22), which makes
  // this the stale record.
  ai.SetCurrent(&sh, 1, 3, {"ASK_LOCAL", "m", "p3", 33});
}

// A replace planned by the search engine, as one command.
std::unique_ptr<TsEditCommand> PlanReplace(TsWorkbook& book, const TsSearchParams& search,
                                           const TsReplaceParams& replace) {
  TsSearchEngine engine(book);
  TsWorksheet* sheet = nullptr;
  uint32_t row = 0, col = 0;
  // The found position comes back through the three out-parameters, which are not used here. What
  // matters is the list of replacements the engine collected.
  engine.Replace(search, replace, sheet, row, col);
  // All planned replacements go into one command, so a whole replace becomes one step the session
  // can undo.
  return std::make_unique<TsReplaceCommand>(engine.TakeReplacements());
}

// Each case runs on a fresh session and fixture, so no case can see another's leftovers.
TEST(EditCommands, EachCommandUndoesAndRedoesExactly) {
  const std::vector<TCommandCase> cases = {
      {"type number", [](TsWorkbook&) { return std::make_unique<TsSetCellTextCommand>(0, 0, 0, "42"); }},
      {"sort rows descending", [](TsWorkbook&) {
         TsSortParams p;
         // Key on column 0 (A), descending, so the 2 in A2 sorts above the 1 in A1 and the rows
         // swap.
         p.Keys = {{0, {skoDescending}}};
         return std::make_unique<TsSortCommand>(0, p, Range("A1:B4"));
       }},
      {"sort columns", [](TsWorkbook&) {
         TsSortParams p;
         // Differs from the case above only in SortByCols and in the smaller range A1:B2.
         p.SortByCols = false;
         p.Keys = {{0, {skoDescending}}};
         return std::make_unique<TsSortCommand>(0, p, Range("A1:B2"));
       }},
      {"fill down a formula", [](TsWorkbook&) { return std::make_unique<TsFillCommand>(0, Range("B1:B4"), fdDown, false); }},
      {"move cells", [](TsWorkbook&) { return std::make_unique<TsMoveCellsCommand>(0, Range("A1:A3"), 0, 10, 3); }},
      {"type formula", [](TsWorkbook&) { return std::make_unique<TsSetCellTextCommand>(0, 4, 2, "=SUM(A1:A2)*2"); }},
      {"type over formula", [](TsWorkbook&) { return std::make_unique<TsSetCellTextCommand>(0, 0, 1, "text"); }},
      {"type date", [](TsWorkbook&) { return std::make_unique<TsSetCellTextCommand>(0, 9, 9, "2024-03-05"); }},
      {"type empty", [](TsWorkbook&) { return std::make_unique<TsSetCellTextCommand>(0, 2, 0, ""); }},
      {"type into merge", [](TsWorkbook&) { return std::make_unique<TsSetCellTextCommand>(0, 5, 0, "m"); }},
      {"clear content", [](TsWorkbook&) { return std::make_unique<TsClearCellsCommand>(0, std::vector{Range("A1:B4")}); }},
      {"clear formats", [](TsWorkbook&) { return std::make_unique<TsClearCellsCommand>(0, std::vector{Range("A1:A1")}, clFormats); }},
      {"clear all", [](TsWorkbook&) { return std::make_unique<TsClearCellsCommand>(0, std::vector{Range("A1:B7")}, clAll); }},
      {"clear two ranges", [](TsWorkbook&) { return std::make_unique<TsClearCellsCommand>(0, std::vector{Range("A1:A1"), Range("A3:A4")}); }},
      {"bold", [](TsWorkbook&) { return std::make_unique<TsCellFormatCommand>(0, std::vector{Range("A1:C3")}, "Bold",
          [](TsWorksheet& sh, PCell c) { sh.WriteFontStyle(c, {fssBold, fssItalic}); }); }},
      {"bold on two ranges", [](TsWorkbook&) { return MakeFontStyleCommand(0, {Range("A1:B2"), Range("D4:D5")}, fssBold, true); }},
      {"bold off", [](TsWorkbook&) { return MakeFontStyleCommand(0, {Range("A1:A1")}, fssBold, false); }},
      {"font name size colour", [](TsWorkbook&) { return MakeFontCommand(0, {Range("A1:C3")}, {"Courier New", 14.0f, scRed, {fssItalic}, {}}, "Font"); }},
      {"set font", [](TsWorkbook&) { return MakeSetFontCommand(0, {Range("A3:A3")}, TsFont("Arial", 12, {fssUnderline})); }},
      {"align center", [](TsWorkbook&) { return MakeHorAlignmentCommand(0, {Range("A1:A4"), Range("C1:C1")}, haCenter); }},
      {"align top", [](TsWorkbook&) { return MakeVertAlignmentCommand(0, {Range("A1:B2")}, vaTop); }},
      {"rotate", [](TsWorkbook&) { return MakeTextRotationCommand(0, {Range("A1:A2")}, rt90DegreeClockwiseRotation); }},
      {"word wrap", [](TsWorkbook&) { return MakeWordwrapCommand(0, {Range("A3:A3")}, true); }},
      {"background", [](TsWorkbook&) { return MakeBackgroundColorCommand(0, {Range("A1:B2"), Range("E5:F6")}, scYellow); }},
      {"number format", [](TsWorkbook&) { return MakeNumberFormatCommand(0, {Range("A1:B2")}, nfCurrencyRed); }},
      {"text format", [](TsWorkbook&) { return MakeNumberFormatCommand(0, {Range("A1:A2")}, nfText); }},
      {"custom format", [](TsWorkbook&) { return MakeNumberFormatCommand(0, {Range("A1:A2")}, nfCustom, "0.000;[red]-0.000"); }},
      {"more decimals", [](TsWorkbook&) { return MakeDecimalsCommand(0, {Range("A1:B2")}, 1); }},
      {"outer borders", [](TsWorkbook&) { return MakeBordersCommand(0, {Range("A1:C3")}, bpsOuterThick); }},
      {"all borders", [](TsWorkbook&) { return MakeBordersCommand(0, {Range("A1:B2"), Range("D1:D1")}, bpsAll); }},
      {"unlock cells", [](TsWorkbook&) { return MakeCellProtectionCommand(0, {Range("A1:A2")}, cpLockCell, false); }},
      {"bold whole column", [](TsWorkbook&) { return MakeFontStyleCommand(0, {Range("A1:A1048576")}, fssBold, true); }},
      {"fill whole row", [](TsWorkbook&) { return MakeBackgroundColorCommand(0, {Range("A2:XFD2")}, scSilver); }},
      {"format settings", [](TsWorkbook& b) {
         // Starts from a copy of the workbook's settings, so only the two separators change;
         // swapping them must still change the dump.
         TFormatSettings fs = b.FormatSettings;
         fs.DecimalSeparator = ',';
         fs.ThousandSeparator = '.';
         return MakeFormatSettingsCommand(fs); }},
      {"merge two ranges", [](TsWorkbook&) { return MakeMergeCommand(0, {Range("C1:D2"), Range("F1:G1")}, true); }},
      {"merge", [](TsWorkbook&) { return std::make_unique<TsMergeCellsCommand>(0, Range("C1:D2"), true); }},
      {"merge over merge", [](TsWorkbook&) { return std::make_unique<TsMergeCellsCommand>(0, Range("A5:C7"), true); }},
      {"unmerge", [](TsWorkbook&) { return std::make_unique<TsMergeCellsCommand>(0, Range("B7:B7"), false); }},
      {"new comment", [](TsWorkbook&) { return std::make_unique<TsSetCommentCommand>(0, 0, 0, "hello"); }},
      {"delete comment", [](TsWorkbook&) { return std::make_unique<TsSetCommentCommand>(0, 2, 0, ""); }},
      {"new hyperlink", [](TsWorkbook&) { return std::make_unique<TsSetHyperlinkCommand>(0, 1, 1, "#Two!A1"); }},
      {"delete hyperlink", [](TsWorkbook&) { return std::make_unique<TsSetHyperlinkCommand>(0, 3, 0, ""); }},
      {"row height", [](TsWorkbook&) { return MakeRowHeightCommand(0, {{0, 2}}, 12, suMillimeters, rhtCustom); }},
      {"row height default", [](TsWorkbook&) { return MakeRowHeightCommand(0, {{0, 0}}, 0, suMillimeters, rhtDefault); }},
      {"column width", [](TsWorkbook&) { return MakeColWidthCommand(0, {{1, 1}, {3, 4}}, 8, suChars, cwtCustom); }},
      {"auto heights", [](TsWorkbook&) { return MakeRowHeightsCommand(0, {{0, 7.5f}, {4, 9.0f}}, suMillimeters, rhtAuto); }},
      {"hide columns", [](TsWorkbook&) { return MakeHideLinesCommand(0, false, {{1, 2}, {4, 4}}, true); }},
      {"show rows", [](TsWorkbook&) { return MakeHideLinesCommand(0, true, {{0, 10}}, false); }},
      {"page break", [](TsWorkbook&) { return MakePageBreakCommand(0, true, 3, true); }},
      {"insert row at top", [](TsWorkbook&) { return std::make_unique<TsInsertLinesCommand>(0, true, 0, 1); }},
      {"insert rows in merge", [](TsWorkbook&) { return std::make_unique<TsInsertLinesCommand>(0, true, 6, 3); }},
      {"insert column", [](TsWorkbook&) { return std::make_unique<TsInsertLinesCommand>(0, false, 1, 2); }},
      {"delete referenced row", [](TsWorkbook&) { return std::make_unique<TsDeleteLinesCommand>(0, true, 0, 1); }},
      {"delete rows with merge and comment", [](TsWorkbook&) { return std::make_unique<TsDeleteLinesCommand>(0, true, 2, 5); }},
      {"delete column", [](TsWorkbook&) { return std::make_unique<TsDeleteLinesCommand>(0, false, 0, 1); }},
      {"delete a print range's only row", [](TsWorkbook&) { return std::make_unique<TsDeleteLinesCommand>(0, true, 8, 1); }},
      {"delete the repeated column", [](TsWorkbook&) { return std::make_unique<TsDeleteLinesCommand>(0, false, 1, 1); }},
      {"delete two row spans", [](TsWorkbook&) { return MakeDeleteLinesCommand(0, true, {{0, 0}, {3, 4}}); }},
      {"insert two column spans", [](TsWorkbook&) { return MakeInsertLinesCommand(0, false, {{0, 0}, {2, 3}}); }},
      {"zoom", [](TsWorkbook&) { return MakeZoomCommand(0, 1.5); }},
      {"freeze", [](TsWorkbook&) { return MakeFrozenPanesCommand(0, 4, 2); }},
      {"grid lines", [](TsWorkbook&) { return MakeSheetOptionCommand(0, soShowGridLines, false); }},
      {"tab colour", [](TsWorkbook&) { return MakeTabColorCommand(1, scRed); }},
      {"protect", [](TsWorkbook&) { return MakeProtectionCommand(0, true, kDefaultSheetProtection); }},
      {"right to left", [](TsWorkbook&) { return MakeBiDiModeCommand(0, bdRTL); }},
      {"add sheet", [](TsWorkbook&) { return std::make_unique<TsAddSheetCommand>(); }},
      {"add sheet first", [](TsWorkbook&) { return std::make_unique<TsAddSheetCommand>("First", 0); }},
      {"delete sheet", [](TsWorkbook&) { return std::make_unique<TsDeleteSheetCommand>(0); }},
      {"delete other sheet", [](TsWorkbook&) { return std::make_unique<TsDeleteSheetCommand>(1); }},
      {"rename sheet", [](TsWorkbook&) { return std::make_unique<TsRenameSheetCommand>(0, "Data"); }},
      {"move sheet", [](TsWorkbook&) { return std::make_unique<TsMoveSheetCommand>(0, 1); }},
      {"replace all", [](TsWorkbook& b) { return PlanReplace(b, {"e", {ssoStartAtBoundary}, swWorkbook, {}}, {"E", {rpoReplaceAll}}); }},
      {"replace in formulas", [](TsWorkbook& b) { return PlanReplace(b, {"A1", {ssoStartAtBoundary, ssoInFormulas}, swWorkbook, {}}, {"A2", {rpoReplaceAll}}); }},
      {"replace regex group", [](TsWorkbook& b) { return PlanReplace(b, {"(\\w+) (\\w+)", {ssoStartAtBoundary, ssoRegularExpression}, swWorksheet, {}}, {"$2_$1", {rpoReplaceAll}}); }},
      {"replace in comments", [](TsWorkbook& b) { return PlanReplace(b, {"note", {ssoStartAtBoundary, ssoInComments}, swWorkbook, {}}, {"memo", {rpoReplaceAll}}); }},
      {"replace whole cell", [](TsWorkbook& b) { return PlanReplace(b, {"2", {ssoStartAtBoundary, ssoEntireCell}, swWorksheet, {}}, {"2024-03-05", {rpoReplaceAll}}); }},
  };
  for (const TCommandCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto s = NewSession();
    Fixture(*s);
    // Dump turns the whole workbook into text, so whole states are compared by string equality.
    const std::string before = Dump(s->Workbook());
    s->Execute(c.Make(s->Workbook()));
    const std::string after = Dump(s->Workbook());
    // Guards against a case that changes nothing, for which the undo and redo checks below would
    // pass trivially.
    EXPECT_NE(before, after);
    // ASSERT rather than EXPECT, since undoing with an empty history would make the remaining
    // checks meaningless.
    ASSERT_TRUE(s->CanUndo());
    s->Undo();
    EXPECT_EQ(before, Dump(s->Workbook()));
    // Redo followed by a second undo checks that the command's saved state survives being applied
    // more than once.
    s->Redo();
    EXPECT_EQ(after, Dump(s->Workbook()));
    s->Undo();
    EXPECT_EQ(before, Dump(s->Workbook()));
  }
}

// The trace: A1 = 1, B1 = 2, Other!A1 = B1 + 1 = 3. Typing 5 gives B1 = 10 and, across sheets,
// Other!A1 = 11. Undoing that typing must bring back both dependents' old results, not only A1.
TEST(EditSession, TypingRecalculatesDependentsAndUndoRestoresTheirValues) {
  auto s = NewSession();
  Type(*s, "A1", "1");
  Type(*s, "B1", "=A1*2");
  // Adding a sheet is a step of its own, so the single Undo at the end reverts only the typing of
  // 5.
  s->Execute(std::make_unique<TsAddSheetCommand>("Other"));
  Type(*s, "A1", "=Sheet1!B1+1", 1);
  EXPECT_EQ("3", Text(*s, "A1", 1));
  Type(*s, "A1", "5");
  EXPECT_EQ("10", Text(*s, "B1"));
  EXPECT_EQ("11", Text(*s, "A1", 1));
  s->Undo();
  EXPECT_EQ("2", Text(*s, "B1"));
  EXPECT_EQ("3", Text(*s, "A1", 1));
}

// Counts the evaluations of its cell argument.
int g_calls = 0;

TEST(EditSession, OnlyFormulasThatReadTheChangedCellAreCalculated) {
  auto s = NewSession();
  // The registered function returns its argument as a float and bumps g_calls each time it is
  // evaluated, so the counter shows which formulas a change calculated.
  RegisterFunction("TESTCOUNTCALLS", 'F', "F", -1,
                   [](TsExpressionResult& r, const TsExprParameterArray& a) {
                     ++g_calls;
                     MakeFloatResult(r, ResultToFloat(a[0]));
                   });
  Type(*s, "A1", "1");
  Type(*s, "A2", "2");
  Type(*s, "B1", "=TESTCOUNTCALLS(A1)");
  Type(*s, "B2", "=TESTCOUNTCALLS(A2)");
  Type(*s, "B3", "=TESTCOUNTCALLS(SUM(A1:A2))");
  // Reset after setup, so only the evaluations caused by the next edit are counted.
  g_calls = 0;
  Type(*s, "A1", "7");
  // B3 reads A1 through the range A1:A2 inside SUM, so a range reference counts as reading A1. Its
  // value is 7 + 2 = 9.
  EXPECT_EQ(2, g_calls);  // B1 and B3, not B2
  EXPECT_EQ("7", Text(*s, "B1"));
  EXPECT_EQ("9", Text(*s, "B3"));
  g_calls = 0;
  // A cell no formula reads must start no evaluation at all.
  Type(*s, "C5", "x");  // read by nothing
  EXPECT_EQ(0, g_calls);
}

// Formulas that name a table's columns follow edits of the table's cells and the table's growth,
// and an undo puts the table back.
TEST(EditSession, TableReferencesFollowTheirCells) {
  auto s = NewSession();
  TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
  // Header row A1:B1 holds Region and Feb; data rows 2 to 4.
  AddTable(sh, "Sales", "A1:B4", {"Region", "Feb"});
  // B2, B3 and B4 get 2, 3 and 4, so SUM(Sales[Feb]) is 9 and C3's [@Feb] reads B3's 3, giving 30.
  for (int r = 2; r <= 4; ++r) Type(*s, "B" + std::to_string(r), std::to_string(r));
  Type(*s, "D1", "=SUM(Sales[Feb])");
  Type(*s, "C3", "=Sales[@Feb]*10");
  EXPECT_EQ("9", Text(*s, "D1"));
  EXPECT_EQ("30", Text(*s, "C3"));
  // 2 + 100 + 4 = 106, and C3 follows its own row to 100 * 10 = 1000.
  Type(*s, "B3", "100");
  EXPECT_EQ("106", Text(*s, "D1"));
  EXPECT_EQ("1000", Text(*s, "C3"));
  // Row index 2 (row 3) lies inside the table's data, so the table grows by one row to A1:B5.
  s->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 2, 1));  // a row inside: A1:B5
  EXPECT_EQ(sh.Tables.Item(0).Range, (TsCellRange{0, 0, 4, 1}));
  // After the insert, B3 is the new, empty table row. Filling it with 1000 must reach the column
  // sum: 2 + 1000 + 100 + 4 = 1106.
  Type(*s, "B3", "1000");
  EXPECT_EQ("1106", Text(*s, "D1"));
  EXPECT_EQ("1000", Text(*s, "C4")) << "the row formula moved with its row";
  // The first undo reverts the typing of 1000, the second the row insert.
  s->Undo();
  s->Undo();
  EXPECT_EQ(sh.Tables.Item(0).Range, (TsCellRange{0, 0, 3, 1}));
  EXPECT_EQ("106", Text(*s, "D1"));
  // Column index 1 (B) is the Feb column. D1 slides left to C1 and its column reference becomes
  // #REF!, while the table keeps one column.
  s->Execute(std::make_unique<TsDeleteLinesCommand>(0, false, 1, 1));  // the Feb column goes
  EXPECT_EQ("#REF!", Text(*s, "C1"));
  ASSERT_EQ(sh.Tables.Item(0).Columns.size(), 1u);
  // Undo must restore both the sum and the table's second column.
  s->Undo();
  EXPECT_EQ("106", Text(*s, "D1"));
  EXPECT_EQ(sh.Tables.Item(0).Columns.size(), 2u);
}

// An edit of an array formula's input calculates the whole target again, and the formulas that
// read any cell of the target after it, even those that also read the edited cell directly.
TEST(EditSession, ArrayFormulaTargetsFollowTheirInputs) {
  auto s = NewSession();
  for (int r = 1; r <= 3; ++r) Type(*s, "A" + std::to_string(r), std::to_string(r));
  TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
  // The target size is set on the formula after writing it, then the workbook is calculated by
  // hand, since no command in these tests makes array formulas. C1:C3 holds 2, 4 and 6; E1:G1
  // holds 1, 2 and 3.
  sh.WriteFormula(0, 2, "A1:A3*2");  // C1:C3
  sh.Formulas.FindFormula(0, 2)->ArrayRows = 3;
  sh.Formulas.FindFormula(0, 2)->ArrayCols = 1;
  sh.WriteFormula(0, 4, "TRANSPOSE(A1:A3)");  // E1:G1
  sh.Formulas.FindFormula(0, 4)->ArrayRows = 1;
  sh.Formulas.FindFormula(0, 4)->ArrayCols = 3;
  // Calculated here so the targets have results before the typed formulas below read them.
  s->Workbook().CalcFormulas();
  // 2 + 4 = 6. After A2 becomes 5 it must be 5 + 10 = 15, with C2 recalculated before D2 reads it.
  Type(*s, "D2", "=A2+C2");     // reads the edited cell and the target
  Type(*s, "D3", "=C3*10");     // reads only the target
  // D3 + G1 = 60 + 3 = 63, a formula two steps from the edited cell through the target.
  Type(*s, "D4", "=D3+G1");     // one step further
  EXPECT_EQ("6", Text(*s, "D2"));
  EXPECT_EQ("60", Text(*s, "D3"));
  // A2 feeds the middle of both targets: C2 becomes 10 and the transposed F1 becomes 5.
  Type(*s, "A2", "5");
  EXPECT_EQ("10", Text(*s, "C2"));
  EXPECT_EQ("15", Text(*s, "D2"));
  EXPECT_EQ("5", Text(*s, "F1"));
  // C3 becomes 14, D3 140, and D4 = 140 + 7 from G1 = 147.
  Type(*s, "A3", "7");
  EXPECT_EQ("14", Text(*s, "C3"));
  EXPECT_EQ("140", Text(*s, "D3"));
  EXPECT_EQ("147", Text(*s, "D4"));
  // Reverting A3 must recalculate C3 back to 6 and D4 to 60 + 3 = 63.
  s->Undo();
  EXPECT_EQ("6", Text(*s, "C3"));
  EXPECT_EQ("63", Text(*s, "D4"));
}

// Names holding formulas: a formula using one is calculated again when a cell the name's
// formula reads changes (relative references read from the using cell); inserted and deleted
// rows move the name's references, and undo puts its text back.
TEST(EditSession, NamedFormulasFollowTheirCellsAndLineEdits) {
  auto s = NewSession();
  TsWorkbook& book = s->Workbook();
  Type(*s, "A1", "8");
  Type(*s, "B2", "3");
  // A non-negative result means the name was added; CHARGE reads A1 with absolute references.
  ASSERT_GE(book.DefinedNames.AddFormula("CHARGE", "Sheet1!$A$1*2.5", 0), 0);
  // The name's base is B2 (row 1, column 1), so its relative A2 means "one column left on the same
  // row" from whichever cell uses it.
  ASSERT_GE(book.DefinedNames.AddFormula("LEFT1", "Sheet1!A2", 0, 1, 1), 0);  // base B2: one column left
  // 8 * 2.5 + 1 = 21; after A1 becomes 4 it must be 4 * 2.5 + 1 = 11.
  Type(*s, "D1", "=CHARGE+1");
  Type(*s, "C2", "=LEFT1*10");
  // C2 reads LEFT1 relative to C2, so it reads B2: 3 * 10 = 30, and after B2 = 5, 50.
  EXPECT_EQ("21", Text(*s, "D1"));
  EXPECT_EQ("30", Text(*s, "C2"));
  Type(*s, "A1", "4");
  EXPECT_EQ("11", Text(*s, "D1"));
  Type(*s, "B2", "5");
  EXPECT_EQ("50", Text(*s, "C2"));
  // Two rows at the top move every reference down by two: the name's $A$1 becomes $A$3, D1 moves
  // to D3 and C2 to C4.
  s->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 0, 2));
  EXPECT_EQ("Sheet1!$A$3*2.5", book.DefinedNames.Item(0).Formula);
  EXPECT_EQ("11", Text(*s, "D3"));
  EXPECT_EQ("50", Text(*s, "C4"));
  // A3 is the old A1, still read by CHARGE: 2 * 2.5 + 1 = 6.
  Type(*s, "A3", "2");
  EXPECT_EQ("6", Text(*s, "D3"));
  // The two undos revert the typing and the insert, putting the name's text back to $A$1.
  s->Undo();
  s->Undo();
  EXPECT_EQ("Sheet1!$A$1*2.5", book.DefinedNames.Item(0).Formula);
  EXPECT_EQ("11", Text(*s, "D1"));
  // Deleting column A turns the name's reference into #REF!; D1 shifts to C1 and shows the error.
  s->Execute(std::make_unique<TsDeleteLinesCommand>(0, false, 0, 1));  // column A
  EXPECT_EQ("#REF!*2.5", book.DefinedNames.Item(0).Formula);
  EXPECT_EQ("#REF!", Text(*s, "C1"));
  // Undo must restore the name's text as well as the value it produces.
  s->Undo();
  EXPECT_EQ("Sheet1!$A$1*2.5", book.DefinedNames.Item(0).Formula);
  EXPECT_EQ("11", Text(*s, "D1"));
}

TEST(EditSession, ChainsAndVolatileFormulasFollowTheChange) {
  auto s = NewSession();
  Type(*s, "A1", "1");
  // A2 to A50 each add 1 to the row above: a chain of 49 formulas, so A50 = A1 + 49.
  for (int r = 2; r <= 50; ++r) Type(*s, "A" + std::to_string(r), "=A" + std::to_string(r - 1) + "+1");
  Type(*s, "C1", "=RAND()");
  const std::string rand = Text(*s, "C1");
  // 100 + 49 = 149 at the end of the chain.
  Type(*s, "A1", "100");
  EXPECT_EQ("149", Text(*s, "A50"));
  // C1 reads no cell, yet RAND is volatile and is expected to get a new value on an unrelated
  // edit.
  EXPECT_NE(rand, Text(*s, "C1"));
}

// A formula typed into a cycle gives its members #CIRC!; the rest of the workbook calculates,
// and breaking the cycle (or undoing it) brings the values back.
TEST(EditSession, CircularReferencesShowAnErrorUntilBroken) {
  auto s = NewSession();
  Type(*s, "A1", "1");
  // B1 reads C1 and C1 reads B1, so typing C1 closes the cycle.
  Type(*s, "B1", "=A1+C1");
  Type(*s, "C1", "=B1*2");
  EXPECT_EQ("#CIRC!", Text(*s, "B1"));
  EXPECT_EQ("#CIRC!", Text(*s, "C1"));
  // D1 stands outside the cycle and must still calculate: 1 * 5 = 5.
  Type(*s, "D1", "=A1*5");
  EXPECT_EQ("5", Text(*s, "D1"));
  // A plain value breaks the cycle: B1 = 1 + 3 = 4.
  Type(*s, "C1", "3");
  EXPECT_EQ("4", Text(*s, "B1"));
  // Bringing back C1's formula brings back the cycle and its error.
  s->Undo();
  EXPECT_EQ("#CIRC!", Text(*s, "B1"));
  s->Undo();  // D1
  // With C1 empty again, B1 = 1 + 0 = 1.
  s->Undo();  // C1
  EXPECT_EQ("1", Text(*s, "B1"));
}

TEST(EditSession, OneNotificationPerActionTellsEditsFromResults) {
  auto s = NewSession();
  // Declared after the session, so it is destroyed first; it is removed from the session before
  // the test ends.
  TCountingListener listener;
  s->AddListener(&listener);
  Type(*s, "A1", "1");
  Type(*s, "B1", "=A1+1");
  // Reset after setup, so only the clear below is counted.
  listener.Count = 0;
  // Clearing a thousand cells is one action and must give one notification, not one per cell.
  s->Execute(std::make_unique<TsClearCellsCommand>(0, std::vector{Range("A1:A1000")}));
  EXPECT_EQ(1, listener.Count);
  const TsSheetChanges* c = listener.Last.Find(s->Workbook().GetFirstWorksheet());
  ASSERT_NE(nullptr, c);
  // Edited covers the cleared cells in column A; Calculated covers B1, whose result changed to 0 +
  // 1 = 1.
  EXPECT_TRUE(c->Flags.Contains(chValues));
  EXPECT_FALSE(c->Edited.Empty);
  EXPECT_EQ(0u, c->Edited.Range.Col1);
  ASSERT_FALSE(c->Calculated.Empty);
  EXPECT_EQ(1u, c->Calculated.Range.Col1);  // B1's new result
  EXPECT_EQ("1", Text(*s, "B1"));
  // The undo gives the second notification, marked as coming from the history.
  s->Undo();
  EXPECT_EQ(2, listener.Count);
  EXPECT_TRUE(listener.Last.FromHistory);
  s->RemoveListener(&listener);
}

// The session keeps the history position of the last save; Modified is true whenever the current
// position differs from it.
TEST(EditSession, ModifiedFollowsTheHistoryPosition) {
  auto s = NewSession();
  EXPECT_FALSE(s->Modified());
  Type(*s, "A1", "1");
  EXPECT_TRUE(s->Modified());
  // Marks position 1 (after typing A1) as saved.
  s->SetSaved();
  Type(*s, "A2", "2");
  EXPECT_TRUE(s->Modified());
  // Back at position 1, the saved one; a further undo to position 0 is modified again.
  s->Undo();
  EXPECT_FALSE(s->Modified());
  s->Undo();
  EXPECT_TRUE(s->Modified());
  s->Redo();
  EXPECT_FALSE(s->Modified());
  // A new step after undoing past the saved state makes it unreachable.
  s->Undo();
  // The undo went to position 0; this new step discards the redo branch holding the saved state.
  // Position 1 is now a different state and counts as modified.
  Type(*s, "A3", "3");
  EXPECT_TRUE(s->Modified());
  s->Undo();
  EXPECT_TRUE(s->Modified());
  // The redo step left is the A3 typing, named "Typing".
  EXPECT_EQ("Typing", s->RedoCaption());
}

TEST(EditSession, AFailingCommandLeavesNothingBehind) {
  auto s = NewSession();
  Type(*s, "A1", "1");
  const std::string before = Dump(s->Workbook());
  // "=1+" cannot be parsed. The session must throw and leave both the workbook and the history as
  // they were.
  EXPECT_THROW(Type(*s, "A1", "=1+"), ETabulo);
  EXPECT_EQ(before, Dump(s->Workbook()));
  EXPECT_EQ(1u, s->UndoCount());
  // Both commands are refused: a sheet name the rename rejects, and deleting the workbook's only
  // sheet.
  EXPECT_THROW(s->Execute(std::make_unique<TsRenameSheetCommand>(0, "bad:name")), ETabulo);
  EXPECT_THROW(s->Execute(std::make_unique<TsDeleteSheetCommand>(0)), ETabulo);  // the only sheet
  EXPECT_EQ(before, Dump(s->Workbook()));
  EXPECT_EQ(1u, s->UndoCount());
}

TEST(EditSession, TheHistoryKeepsWithinItsBudget) {
  auto s = NewSession();
  // A 64 KiB limit on the memory the undo history may hold.
  s->SetHistoryBudget(64 * 1024);
  for (int i = 0; i < 200; ++i)
    s->Execute(std::make_unique<TsClearCellsCommand>(0, std::vector{Range("A1:A100")}));
  // With 200 clears and 100 typings, an unlimited history would hold 300 steps. A count below 300
  // shows old steps were dropped, and one above 0 shows some were kept.
  for (int i = 0; i < 100; ++i) Type(*s, "A" + std::to_string(i + 1), std::string(40, 'x'));
  EXPECT_LE(s->HistoryMemory(), 64u * 1024);
  EXPECT_GT(s->UndoCount(), 0u);
  EXPECT_LT(s->UndoCount(), 300u);
  // The newest step survives even when it alone is over the budget.
  s->SetHistoryBudget(1);
  // A budget of one byte drops every step but the newest.
  EXPECT_EQ(1u, s->UndoCount());
  // The newest step typed A100. Undoing it leaves the cell empty, as the clears had left it.
  s->Undo();
  EXPECT_EQ("", Text(*s, "A100"));
}

TEST(EditSession, ZoomStepsMergeIntoOneUndoStep) {
  auto s = NewSession();
  Type(*s, "A1", "1");
  // Consecutive zooms merge into one step, so the history holds only the typing and one zoom.
  for (double z : {1.1, 1.2, 1.3}) s->Execute(MakeZoomCommand(0, z));
  EXPECT_EQ(2u, s->UndoCount());
  s->Undo();
  // One undo returns to the zoom from before all three steps, 1.0.
  EXPECT_EQ(1.0, s->Workbook().GetFirstWorksheet()->ZoomFactor());
  // Zooming back to where it started leaves no step at all.
  s->Execute(MakeZoomCommand(0, 2.0));
  // Merging 2.0 and then 1.0 ends where the zoom started, so the merged step is dropped and only
  // the typing remains.
  s->Execute(MakeZoomCommand(0, 1.0));
  EXPECT_EQ(1u, s->UndoCount());
}

TEST(EditSession, ProtectedSheetsRefuseChangesToLockedCells) {
  auto s = NewSession();
  TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
  // An empty protection set unlocks B1; A1 keeps its default protection and is refused below.
  sh.WriteCellProtection(sh.GetCell(0, 1), {});  // B1 unlocked
  s->Execute(MakeProtectionCommand(0, true, kDefaultSheetProtection));
  try {
    Type(*s, "A1", "1");
    FAIL() << "typing into a locked cell";
  } catch (const ETabulo& e) {
    // The refusal message must name the cell, A1.
    EXPECT_NE(std::string::npos, std::string(e.what()).find("A1"));
  }
  // Typing into the unlocked B1 is allowed on the protected sheet.
  Type(*s, "B1", "2");
  EXPECT_EQ("2", Text(*s, "B1"));
  // Formatting B1 is still refused under these protection options, even though B1 is unlocked.
  EXPECT_THROW(s->Execute(std::make_unique<TsCellFormatCommand>(
                   0, std::vector{Range("B1:B1")}, "Bold",
                   [](TsWorksheet& w, PCell c) { w.WriteFontStyle(c, {fssBold}); })),
               ETabulo);
}

TEST(EditSession, SheetCommandsKeepReferencesRight) {
  auto s = NewSession();
  // A new sheet gets the next default name, Sheet2, and becomes the active sheet.
  s->Execute(std::make_unique<TsAddSheetCommand>());
  TsWorkbook& book = s->Workbook();
  EXPECT_EQ("Sheet2", book.GetWorksheetByIndex(1)->Name());
  EXPECT_EQ(book.GetWorksheetByIndex(1), book.ActiveWorksheet());
  Type(*s, "A1", "4", 1);
  // Sheet1!A1 reads Sheet2!A1: 4 * 2 = 8.
  Type(*s, "A1", "=Sheet2!A1*2", 0);
  EXPECT_EQ("8", Text(*s, "A1"));
  // Renaming rewrites the formula text on the other sheet to the new name.
  s->Execute(std::make_unique<TsRenameSheetCommand>(1, "Data"));
  TsWorksheet& first = *book.GetFirstWorksheet();
  EXPECT_EQ("Data!A1*2", first.ReadFormula(first.FindCell(0, 0)));
  // After the move, Data is at index 0 and Sheet1 at index 1, so the sheet indexes passed to Type
  // swap.
  s->Execute(std::make_unique<TsMoveSheetCommand>(1, 0));
  EXPECT_EQ("Data", book.GetWorksheetByIndex(0)->Name());
  // 5 * 2 = 10 on Sheet1, now at index 1.
  Type(*s, "A1", "5", 0);  // Data!A1, now the first sheet
  EXPECT_EQ("10", Text(*s, "A1", 1));
  // Deleting Data leaves Sheet1 at index 0, with its reference turned into #REF!.
  s->Execute(std::make_unique<TsDeleteSheetCommand>(0));
  EXPECT_EQ("#REF!", Text(*s, "A1", 0));
  // The undo must restore the sheet, the formula text and the dependency: typing 6 into Data!A1
  // must recalculate Sheet1!A1 to 12.
  s->Undo();
  EXPECT_EQ("10", Text(*s, "A1", 1));
  EXPECT_EQ("Data!A1*2", book.GetWorksheetByIndex(1)->ReadFormula(book.GetWorksheetByIndex(1)->FindCell(0, 0)));
  Type(*s, "A1", "6", 0);
  EXPECT_EQ("12", Text(*s, "A1", 1));
}

// A random walk of edits, undos and redos: after every step the workbook must equal the state
// recorded when that history position was reached.
TEST(EditSession, RandomEditsUndosAndRedosReturnToRecordedStates) {
  auto s = NewSession();
  // A fixed seed, so the same walk is repeated on every run and a failing step can be reproduced.
  std::mt19937 rng(20261216);
  // A number in [0, n): pick(4) gives 0 to 3.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // A cell in A1:D6.
  auto cell = [&] { return std::string(1, static_cast<char>('A' + pick(4))) + std::to_string(1 + pick(6)); };
  // The table gives row and column edits and merges a table to shift, split or refuse.
  AddTable(*s->Workbook().GetFirstWorksheet(), "Walk", "B2:C4", {"One", "Two"});
  // Indexed by history position: states[i] is the dump at the moment UndoCount was i.
  std::vector<std::string> states{Dump(s->Workbook())};  // states[i]: after i steps
  // Kept equal to UndoCount, as checked after every step.
  size_t position = 0;
  for (int i = 0; i < 3000; ++i) {
    // 20% undo, 10% redo, otherwise an edit. When undo or redo is not possible the walk falls
    // through to an edit instead.
    const int what = pick(10);
    if (what < 2 && s->CanUndo()) {
      s->Undo();
      --position;
    } else if (what < 3 && s->CanRedo()) {
      s->Redo();
      ++position;
    } else {
      std::unique_ptr<TsEditCommand> cmd;
      switch (pick(8)) {
        // A number typed into A1:D6.
        case 0: cmd = std::make_unique<TsSetCellTextCommand>(0, pick(6), pick(4), std::to_string(pick(100))); break;
        case 1: {
          // Formulas in C:D read A:B only: a cycle's values would depend on the order of
          // calculation, not on the history.
          auto source = [&] { return std::string(1, static_cast<char>('A' + pick(2))) + std::to_string(1 + pick(6)); };
          const std::string f = "=" + source() + "+" + source();
          // The target column is C or D (2 or 3), in rows 1 to 6.
          cmd = std::make_unique<TsSetCellTextCommand>(0, pick(6), 2 + pick(2), f);
          break;
        }
        // The two corners are picked independently, so the range may be given in either order or
        // be a single cell.
        case 2: cmd = std::make_unique<TsClearCellsCommand>(0, std::vector{Range(cell() + ":" + cell())}); break;
        // Merges or unmerges a random range.
        case 3: cmd = std::make_unique<TsMergeCellsCommand>(0, Range(cell() + ":" + cell()), pick(2) == 0); break;
        case 4: cmd = std::make_unique<TsCellFormatCommand>(0, std::vector{Range(cell() + ":" + cell())}, "Italic",
                                                            [](TsWorksheet& w, PCell c) { w.WriteFontStyle(c, {fssItalic}); }); break;
        // A comment "c", or the empty string, which the "delete comment" case uses to remove a
        // comment.
        case 5: cmd = std::make_unique<TsSetCommentCommand>(0, pick(6), pick(4), pick(2) ? "c" : ""); break;
        case 6:
          // Inserts or deletes one or two rows or columns starting at index 0 to 5.
          if (pick(2)) cmd = std::make_unique<TsInsertLinesCommand>(0, pick(2) == 0, pick(6), 1 + pick(2));
          else cmd = std::make_unique<TsDeleteLinesCommand>(0, pick(2) == 0, pick(6), 1 + pick(2));
          break;
        // Zoom 1.0, 1.25 or 1.5: repeats can merge into the previous zoom step, or return it to
        // where it started.
        default: cmd = MakeZoomCommand(0, 1.0 + pick(3) * 0.25); break;
      }
      // A refused command is part of the walk. It must change nothing and add no position.
      try {
        s->Execute(std::move(cmd));
      } catch (const ETabulo&) {
        // Compared with the state recorded for the current position.
        ASSERT_EQ(states[position], Dump(s->Workbook())) << "a refused command changed something";
        continue;
      }
      // Merged zoom steps and no-ops do not add a position.
      if (s->UndoCount() == position + 1) {
        // A new step: drop any recorded redo states past the old position, then record the new
        // one.
        ++position;
        states.resize(position);
        states.push_back(Dump(s->Workbook()));
      } else if (s->UndoCount() == position) {  // merged into the last step, or no change
        // The last step was replaced, or nothing changed: re-record the current position.
        states[position] = Dump(s->Workbook());
        // If no redo is left, the recorded redo states are no longer reachable and are dropped.
        if (!s->CanRedo()) states.resize(position + 1);
      } else {  // merged back to where the previous step started: that step is gone
        // The only other outcome allowed is one step fewer, for a zoom merged back to its starting
        // value.
        ASSERT_EQ(position - 1, s->UndoCount());
        --position;
        // Keeps the states up to the new, earlier position.
        states.resize(position + 1);
      }
    }
    // Checked after every kind of step, including undo and redo.
    ASSERT_EQ(position, s->UndoCount());
    ASSERT_EQ(states[position], Dump(s->Workbook())) << "step " << i;
  }
}

}  // namespace
}  // namespace cellora::test

namespace cellora::test {
namespace {

TEST(EditCommands, KeptContentFollowsRowEditsAndComesBack) {
  auto s = NewSession();
  Fixture(*s);
  TsWorkbook& book = s->Workbook();
  const std::string before = Dump(book);
  // Two rows at the top move every row reference down by two.
  s->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 0, 2));
  const std::string inserted = Dump(book);
  // The conditional format's range, formerly A2:B4, and its formula's $A$2 both moved down by two.
  EXPECT_NE(inserted.find("kept conditionalFormatting stale=false | Sheet1!A4:B6 | =$A$4>1"), std::string::npos)
      << inserted;
  // The chart's series, formerly $A$1:$A$3, now reads $A$3:$A$5.
  EXPECT_NE(inserted.find("kept xl/charts/chart1.xml stale=false | =Sheet1!$A$3:$A$5"), std::string::npos) << inserted;
  // What cannot follow the edit is left out of the next save.
  EXPECT_NE(inserted.find("kept xl/pivotTables/pivotTable1.xml stale=true"), std::string::npos) << inserted;
  // Undo must restore the kept content exactly, not only the cells.
  s->Undo();
  EXPECT_EQ(Dump(book), before);
  // Deleting every row of the format's range loses the range (the writer leaves it out).
  s->Execute(std::make_unique<TsDeleteLinesCommand>(0, true, 1, 3));
  // Rows 2 to 4 (index 1, count 3) are all of the format's range: the range becomes empty and its
  // formula becomes #REF!.
  EXPECT_NE(Dump(book).find("kept conditionalFormatting stale=false | | =#REF!>1"), std::string::npos) << Dump(book);
  s->Undo();
  EXPECT_EQ(Dump(book), before);
}

TEST(EditCommands, HidingTwoSelectedRangesHidesEachOfTheirColumns) {
  auto s = NewSession();
  // false asks for column spans. B2:C5 gives columns 1 to 2, E1 gives 4, and C9's column 2 already
  // lies in the first span, so two spans remain.
  const auto spans = LineSpansOf({Range("B2:C5"), Range("E1:E1"), Range("C9:C9")}, false);
  ASSERT_EQ(2u, spans.size());
  EXPECT_EQ((TsLineSpan{1, 2}), spans[0]);
  EXPECT_EQ((TsLineSpan{4, 4}), spans[1]);
  // One command hides both spans, so a single undo shows them all again.
  s->Execute(MakeHideLinesCommand(0, false, spans, true));
  const TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
  // Columns between and beyond the spans (A, D, F) must stay visible.
  for (uint32_t c : {1u, 2u, 4u}) EXPECT_TRUE(sh.ColHidden(c)) << c;
  for (uint32_t c : {0u, 3u, 5u}) EXPECT_FALSE(sh.ColHidden(c)) << c;
  s->Undo();
  for (uint32_t c : {1u, 2u, 4u}) EXPECT_FALSE(sh.ColHidden(c)) << c;
}

}  // namespace
}  // namespace cellora::test

namespace cellora::test {
namespace {

TEST(EditCommands, RowsAndColumnsMoveFormulasNamesAndValuesAndComeBack) {
  auto s = NewSession();
  // A1 to A10 hold 1 to 10: SUM is 55, A5 * 100 is 500 and COUNT is 10.
  for (int r = 1; r <= 10; ++r) Type(*s, "A" + std::to_string(r), std::to_string(r));
  Type(*s, "B1", "=SUM(A1:A10)");
  Type(*s, "B2", "=A5*100");
  Type(*s, "C1", "=COUNT(A1:A10)");
  s->Execute(std::make_unique<TsAddSheetCommand>("Other"));
  // 5 + 55 = 60 on the other sheet.
  Type(*s, "A1", "=Sheet1!A5+Sheet1!B1", 1);
  TsWorkbook& book = s->Workbook();
  // The trailing comment gives the range, Sheet1!A1:A3, so SUM(Top) below is 1 + 2 + 3 = 6.
  book.DefinedNames.Add("Top", 0, 0, 0, 0, 2, 0);  // Sheet1!A1:A3
  Type(*s, "A2", "=SUM(Top)", 1);
  const std::string before = Dump(book);
  EXPECT_EQ("60", Text(*s, "A1", 1));

  // Deleting row 5 shrinks SUM's range to A1:A9, giving 55 - 5 = 50. References to A5 itself
  // become #REF!, on this sheet and on the other.
  s->Execute(std::make_unique<TsDeleteLinesCommand>(0, true, 4, 1));  // row 5
  TsWorksheet& sh = *book.GetFirstWorksheet();
  EXPECT_EQ("SUM(A1:A9)", sh.ReadFormula(sh.FindCell(0, 1)));
  EXPECT_EQ("50", Text(*s, "B1"));
  EXPECT_EQ("#REF!", Text(*s, "B2"));
  EXPECT_EQ("9", Text(*s, "C1"));
  EXPECT_EQ("#REF!", Text(*s, "A1", 1));
  // Undo must give back the whole workbook, including the formulas that had turned into #REF!.
  s->Undo();
  EXPECT_EQ(before, Dump(book));
  EXPECT_EQ("60", Text(*s, "A1", 1));

  // Everything from row 1 down moves by two: B1 moves to B3, and both the cross-sheet formula and
  // the name follow.
  s->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 0, 2));  // two rows at the top
  EXPECT_EQ("SUM(A3:A12)", sh.ReadFormula(sh.FindCell(2, 1)));
  EXPECT_EQ("Sheet1!A7+Sheet1!B3", book.GetWorksheetByIndex(1)->ReadFormula(book.GetWorksheetByIndex(1)->FindCell(0, 0)));
  EXPECT_EQ("Sheet1!$A$3:$A$5", book.DefinedNames.Item(0).RangeAsString(book));
  EXPECT_EQ("6", Text(*s, "A2", 1));
  // Row index 3 (row 4) lies inside the name's A3:A5, so the name grows to A3:A6; the new row is
  // empty and the sum stays 6.
  s->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 3, 1));  // inside the name's range
  EXPECT_EQ("Sheet1!$A$3:$A$6", book.DefinedNames.Item(0).RangeAsString(book));
  EXPECT_EQ("6", Text(*s, "A2", 1));
  // 1 + 2 + 3 + 100 = 106 shows the grown name includes the new row.
  Type(*s, "A4", "100");  // the new row is part of the name now
  EXPECT_EQ("106", Text(*s, "A2", 1));
  // The three undos revert the typing and both inserts.
  s->Undo();
  s->Undo();
  s->Undo();
  EXPECT_EQ(before, Dump(book));

  // Pushing used cells past the sheet's end is refused and changes nothing.
  Type(*s, "A1048576", "end");
  const std::string full = Dump(book);
  // The last row is in use, so inserting a row would push it past the sheet's end: refused.
  EXPECT_THROW(s->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 3, 1)), ETabulo);
  EXPECT_EQ(full, Dump(book));
}

// The AI answer record of a cell (and so its stale state) goes where the cell goes, and comes
// back with the undo.
TEST(EditCommands, AIAnswerRecordsFollowTheirCells) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TsEditCommand>()> Make;
    // The expected DumpAIRecords text after the command, one line per record.
    const char* After;
  };
  const std::vector<TCase> cases = {
      {"insert a row above", [] { return std::make_unique<TsInsertLinesCommand>(0, true, 0, 1); },
       "ai Sheet1!B2 answer=1 current=2 stale=true\nai Sheet1!B4 answer=3 current=3 stale=false\n"},
      {"insert two columns before", [] { return std::make_unique<TsInsertLinesCommand>(0, false, 1, 2); },
       "ai Sheet1!D1 answer=1 current=2 stale=true\nai Sheet1!D3 answer=3 current=3 stale=false\n"},
      {"insert a row between", [] { return std::make_unique<TsInsertLinesCommand>(0, true, 1, 1); },
       "ai Sheet1!B1 answer=1 current=2 stale=true\nai Sheet1!B4 answer=3 current=3 stale=false\n"},
      {"delete the row of one", [] { return std::make_unique<TsDeleteLinesCommand>(0, true, 0, 1); },
       "ai Sheet1!B2 answer=3 current=3 stale=false\n"},
      {"delete a row between", [] { return std::make_unique<TsDeleteLinesCommand>(0, true, 1, 1); },
       "ai Sheet1!B1 answer=1 current=2 stale=true\nai Sheet1!B2 answer=3 current=3 stale=false\n"},
      {"delete their column", [] { return std::make_unique<TsDeleteLinesCommand>(0, false, 1, 1); }, ""},
      {"move the cells", [] { return std::make_unique<TsMoveCellsCommand>(0, Range("B1:B3"), 0, 4, 3); },
       "ai Sheet1!D5 answer=1 current=2 stale=true\nai Sheet1!D7 answer=3 current=3 stale=false\n"},
      {"move onto one of them", [] { return std::make_unique<TsMoveCellsCommand>(0, Range("B1"), 0, 2, 1); },
       "ai Sheet1!B3 answer=1 current=2 stale=true\n"},
      {"sort the rows", [] {
         TsSortParams p;
         p.Keys = {{0, {}}};
         return std::make_unique<TsSortCommand>(0, p, Range("A1:B4"));
       },
       "ai Sheet1!B2 answer=3 current=3 stale=false\nai Sheet1!B4 answer=1 current=2 stale=true\n"},
  };
  // Each case starts from a fresh session and the same two records.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto s = NewSession();
    TsWorkbook& book = s->Workbook();
    TsWorksheet& sh = *book.GetFirstWorksheet();
    // A1 to A4 hold 4, 3, 2 and 1, the order the sort case reverses.
    for (uint32_t row = 0; row < 4; ++row) sh.WriteNumber(row, 0, 4.0 - row);
    sh.WriteFormula(0, 1, "A1*2");
    sh.WriteFormula(2, 1, "A3*2");
    TsAIAnswerStore& ai = CalcContextOf(book).AIAnswers;
    // B1's answer was given for key 1 but its current key is 2, so B1 is stale.
    ai.SetAnswer(&sh, 0, 1, {{"PERPLEXITY", "m", "asked", 1}, "old", 0, -1});
    ai.SetCurrent(&sh, 0, 1, {"PERPLEXITY", "m", "now", 2});
    // B3's answer and current key are both 3, so B3 is not stale.
    ai.SetAnswer(&sh, 2, 1, {{"PERPLEXITY", "m", "same", 3}, "kept", 0, -1});
    ai.SetCurrent(&sh, 2, 1, {"PERPLEXITY", "m", "same", 3});
    const std::string before = DumpAIRecords(book);
    // Guards the starting records, so each case's expected text starts from a known state.
    ASSERT_EQ(before, "ai Sheet1!B1 answer=1 current=2 stale=true\nai Sheet1!B3 answer=3 current=3 stale=false\n");
    const std::string full = Dump(book);
    // Each case's expected text: a row inserted above moves both records down one; a row inserted
    // between moves only B3. Deleting row 1 drops B1's record, and deleting column B drops both. A
    // move to (4, 3) puts B1:B3 at D5:D7, and a move of B1 onto B3 replaces B3's record. An
    // ascending sort on A reverses the rows, so B1's row goes to row 4 and B3's to row 2.
    s->Execute(c.Make());
    EXPECT_EQ(DumpAIRecords(book), c.After);
    s->Undo();
    EXPECT_EQ(DumpAIRecords(book), before);
    // The full dump must match too, so undo restores the cells along with the records.
    EXPECT_EQ(Dump(book), full);
    // Redo must move the records exactly as the first run did.
    s->Redo();
    EXPECT_EQ(DumpAIRecords(book), c.After);
  }
}

}  // namespace
}  // namespace cellora::test
