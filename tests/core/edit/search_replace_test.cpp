// Search and replace: the search modes and orders as one table over a small workbook, then the
// replacements — planned by the engine, applied by TsReplaceCommand as one undo step.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "edit/replace_commands.h"
#include "edit_test_util.h"
#include "model/search_engine.h"

namespace cellora::test {
namespace {

// Sheet1:      A        B            C                     D      E
//   1       xABCx                    abc
//   2                   ABC
//   3       abc def                                        50%
//   4                   =SUM(D3,1)
//   5                                banana (see abc)             (ABC note)
// Sheet2: B1 abc
void SearchFixture(TsEditSession& s) {
  // The cells are written straight to the sheet, not through commands, so the fixture leaves no
  // undo steps. CalcFormulas makes B4 show 1.5 (D3's 0.5 plus 1), which the "1.5" search finds by
  // value.
  TsWorkbook& book = s.Workbook();
  TsWorksheet& sh = *book.GetFirstWorksheet();
  sh.WriteText(0, 0, "xABCx");
  sh.WriteText(0, 2, "abc");
  sh.WriteText(1, 1, "ABC");
  sh.WriteText(2, 0, "abc def");
  // The value 0.5 in percent format with 0 decimals is shown as "50%".
  sh.WriteNumber(2, 3, 0.5, nfPercentage, 0);
  sh.WriteFormula(3, 1, "SUM(D3,1)");
  sh.WriteText(4, 2, "banana");
  sh.WriteComment(sh.GetCell(4, 2), "see abc");
  sh.WriteComment(sh.GetCell(4, 4), "ABC note");
  TsWorksheet& two = *book.AddWorksheet("Sheet2");
  two.WriteText(0, 1, "abc");
  // Sheet1 is selected again after Sheet2 is added, so searches start on it.
  book.SelectWorksheet(&sh);
  book.CalcFormulas();
}

// Returns "-" when no sheet was found. Cells on the first sheet appear bare, and cells on other
// sheets carry a "Sheet!" prefix.
std::string Where(const TsWorksheet* sheet, uint32_t row, uint32_t col) {
  if (!sheet) return "-";
  std::string cell = GetCellString(row, col);
  return sheet->GetIndex() == 0 ? cell : sheet->Name() + "!" + cell;
}

struct TSearchCase {
  const char* Text;
  TsSearchOptions Options;
  TsSearchWithin Within;
  const char* Active;  // active cell of Sheet1
  const char* Expected;  // FindFirst, then FindNext while found, at most 5 results
  // Ranges is used by the swSelection cases; the others leave it empty.
  TsCellRangeArray Ranges = {};
};

// The default order runs down columns (A1 A3 B2 C1), and ssoAlongRows runs across rows (A1 C1 B2
// A3). Cases with ssoContinueAtEnd wrap without end, so they fill all five results with no "-".
TEST(SearchEngine, FindsByModeOrderAndScope) {
  const TsSearchOptions none;
  const std::vector<TSearchCase> cases = {
      {"abc", none, swWorksheet, "A1", "A1 A3 B2 C1 -"},
      {"abc", {ssoAlongRows}, swWorksheet, "A1", "A1 C1 B2 A3 -"},
      {"abc", {ssoEntireCell}, swWorksheet, "A1", "B2 C1 -"},
      {"abc", {ssoMatchCase}, swWorksheet, "A1", "A3 C1 -"},
      {"abc", {ssoMatchCase, ssoEntireCell}, swWorksheet, "A1", "C1 -"},
      {"^a.c", {ssoRegularExpression}, swWorksheet, "A1", "A3 B2 C1 -"},
      {"b+c$", {ssoRegularExpression, ssoMatchCase}, swWorksheet, "A1", "C1 -"},
      {"a.c", {ssoRegularExpression, ssoEntireCell}, swWorksheet, "A1", "B2 C1 -"},
      {"abc", {ssoInComments}, swWorksheet, "A1", "C5 E5 -"},
      {"SUM(", {ssoInFormulas}, swWorksheet, "A1", "B4 -"},
      {"=sum(d3", {ssoInFormulas, ssoEntireCell}, swWorksheet, "A1", "-"},
      {"SUM", none, swWorksheet, "A1", "-"},
      {"50%", none, swWorksheet, "A1", "D3 -"},
      {"1.5", none, swWorksheet, "A1", "B4 -"},
      {"abc", {ssoBackward}, swWorksheet, "A1", "A1 -"},
      {"abc", {ssoBackward, ssoStartAtBoundary}, swWorksheet, "B3", "C1 B2 A3 A1 -"},
      {"abc", {ssoBackward, ssoAlongRows, ssoStartAtBoundary}, swWorksheet, "B3", "A3 B2 C1 A1 -"},
      {"abc", {ssoStartAtBoundary}, swWorksheet, "C5", "A1 A3 B2 C1 -"},
      {"abc", none, swWorksheet, "B2", "B2 C1 -"},
      {"abc", {ssoContinueAtEnd}, swWorksheet, "B2", "B2 C1 A1 A3 B2"},
      {"abc", {ssoContinueAtEnd, ssoBackward}, swWorksheet, "B2", "B2 A3 A1 C1 B2"},
      {"banana", {ssoContinueAtEnd}, swWorksheet, "C5", "C5 C5 C5 C5 C5"},
      {"zzz", {ssoContinueAtEnd}, swWorksheet, "B2", "-"},
      {"zzz", {ssoContinueAtEnd, ssoBackward}, swWorkbook, "B2", "-"},
      {"a", none, swColumn, "C1", "C1 C5 -"},
      {"a", {ssoContinueAtEnd}, swColumn, "C5", "C5 C1 C5 C1 C5"},
      {"a", {ssoStartAtBoundary}, swColumn, "C5", "C1 C5 -"},
      {"5", none, swRow, "A3", "D3 -"},
      {"abc", none, swRow, "C1", "C1 -"},
      {"abc", {ssoContinueAtEnd}, swRow, "C1", "C1 A1 C1 A1 C1"},
      {"abc", {ssoEntireCell}, swWorkbook, "C1", "C1 Sheet2!B1 -"},
      {"abc", {ssoEntireCell, ssoContinueAtEnd}, swWorkbook, "C1", "C1 Sheet2!B1 B2 C1 Sheet2!B1"},
      {"abc", {ssoEntireCell, ssoBackward}, swWorkbook, "C1", "C1 B2 -"},
      {"abc", {ssoEntireCell, ssoBackward, ssoContinueAtEnd}, swWorkbook, "B2", "B2 Sheet2!B1 C1 B2 Sheet2!B1"},
      {"abc", none, swSelection, "A1", "A1 A3 B2 -", {Range("A1:B3")}},
      {"abc", none, swSelection, "E1", "C1 A3 -", {Range("C1:C5"), Range("A3:A3")}},
      {"abc", {ssoContinueAtEnd}, swSelection, "A3", "A3 C1 A3 C1 A3", {Range("C1:C5"), Range("A3:A3")}},
      {"abc", {ssoBackward, ssoStartAtBoundary}, swSelection, "A1", "A3 C1 -", {Range("C1:C5"), Range("A3:A3")}},
      {"abc", none, swSelection, "A1", "A1 A3 B2 -", {Range("A1:B1048576")}},
  };
  // Each case gets a fresh session and fixture. SetSaved marks it unmodified, so the Modified
  // check below shows searching changed nothing.
  for (const TSearchCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " from " + c.Active + " expecting " + c.Expected);
    auto s = NewSession();
    SearchFixture(*s);
    s->SetSaved();
    TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
    uint32_t row = 0, col = 0;
    ParseCellString(c.Active, row, col);
    sh.SelectCell(row, col);
    TsSearchEngine engine(s->Workbook());
    TsSearchParams params{c.Text, c.Options, c.Within, c.Ranges};
    TsWorksheet* sheet = nullptr;
    std::string found;
    // FindFirst and FindNext report through sheet, row and col. On failure both coordinates must
    // come back unassigned.
    bool ok = engine.FindFirst(params, sheet, row, col);
    for (int n = 0; n < 5; ++n) {
      found += (found.empty() ? "" : " ") + Where(sheet, row, col);
      if (!ok) {
        EXPECT_EQ(UNASSIGNED_ROW_COL_INDEX, row);
        EXPECT_EQ(UNASSIGNED_ROW_COL_INDEX, col);
        break;
      }
      // The found cell is the active one, and finding is no undo step.
      EXPECT_EQ(sheet, s->Workbook().ActiveWorksheet());
      EXPECT_EQ(row, sheet->ActiveCellRow);
      EXPECT_EQ(col, sheet->ActiveCellCol);
      ok = engine.FindNext(params, sheet, row, col);
    }
    EXPECT_EQ(c.Expected, found);
    EXPECT_FALSE(s->CanUndo());
    EXPECT_FALSE(s->Modified());
  }
}

TEST(SearchEngine, AnInvalidExpressionRaisesWithItsMessage) {
  auto s = NewSession();
  SearchFixture(*s);
  TsSearchEngine engine(s->Workbook());
  TsWorksheet* sheet = nullptr;
  uint32_t row = 0, col = 0;
  try {
    // An unbalanced parenthesis must raise ETabulo, and the message must mention "parenthesis".
    engine.FindFirst({"(ab", {ssoRegularExpression}, swWorksheet, {}}, sheet, row, col);
    FAIL() << "no exception";
  } catch (const ETabulo& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("parenthesis")) << e.what();
  }
  // A bad group reference in the replacement is refused the same way.
  EXPECT_THROW(engine.Replace({"(a)bc", {ssoRegularExpression}, swWorksheet, {}},
                              {"$7", {rpoReplaceAll}}, sheet, row, col),
               ETabulo);
}

// Replacing: A1 banana, A2 Banana split, A3 =LEN(A1), A4 abc with a comment, B1 x1-y2, B2 50%.
void ReplaceFixture(TsEditSession& s) {
  // After CalcFormulas, A3 shows 6 (the length of "banana") and B2 shows "50%".
  TsWorksheet& sh = *s.Workbook().GetFirstWorksheet();
  sh.WriteText(0, 0, "banana");
  sh.WriteText(1, 0, "Banana split");
  sh.WriteFormula(2, 0, "LEN(A1)");
  sh.WriteText(3, 0, "abc");
  sh.WriteComment(sh.GetCell(3, 0), "old note");
  sh.WriteText(0, 1, "x1-y2");
  sh.WriteNumber(1, 1, 0.5, nfPercentage, 0);
  s.Workbook().CalcFormulas();
}

// Shows a cell as the formula text and arrow, the shown text, " (number)" for numeric content and
// the comment in brackets. It gives "" when the cell does not exist.
std::string Cell(TsEditSession& s, const char* a1) {
  TsWorksheet& sh = *s.Workbook().GetFirstWorksheet();
  uint32_t row = 0, col = 0;
  ParseCellString(a1, row, col);
  const TCell* cell = sh.FindCell(row, col);
  if (!cell) return "";
  std::string out = cell->HasFormula() ? "=" + sh.ReadFormula(cell) + " -> " : "";
  out += sh.ReadAsText(cell);
  if (cell->ContentType == cctNumber) out += " (number)";
  if (sh.HasComment(cell)) out += " [" + sh.ReadComment(cell) + "]";
  return out;
}

struct TReplaceCase {
  const char* Name;
  TsSearchParams Search;
  TsReplaceParams Replace;
  size_t Changed;
  // Lists only the cells a case checks; other cells are covered by the dump comparison.
  std::vector<std::pair<const char*, const char*>> Expected;  // cell, Cell() after
};

// Matching ignores case unless ssoMatchCase is set. Only the first match in each cell is replaced,
// so "banana" becomes "bANana". The regex "(\w)-(\w)" matches "1-y" in "x1-y2", and "$2+$1" turns
// that into "y+1", giving "xy+12".
TEST(ReplaceCommand, ReplacesAndUndoesAsOneStep) {
  const TsReplaceOptions all{rpoReplaceAll};
  const TsSearchOptions fromStart{ssoStartAtBoundary};
  const std::vector<TReplaceCase> cases = {
      {"first occurrence per cell", {"an", fromStart, swWorksheet, {}}, {"AN", all}, 2,
       {{"A1", "bANana"}, {"A2", "BANana split"}}},
      {"single replace", {"an", fromStart, swWorksheet, {}}, {"AN", {}}, 1,
       {{"A1", "bANana"}, {"A2", "Banana split"}}},
      {"whole cell becomes a number", {"banana", {ssoStartAtBoundary, ssoEntireCell}, swWorksheet, {}},
       {"123", all}, 1, {{"A1", "123 (number)"}, {"A2", "Banana split"}}},
      {"replace entire cell", {"split", fromStart, swWorksheet, {}}, {"whole", {rpoReplaceAll, rpoEntireCell}},
       1, {{"A2", "whole"}}},
      {"regex with groups", {"(\\w)-(\\w)", {ssoStartAtBoundary, ssoRegularExpression}, swWorksheet, {}},
       {"$2+$1", all}, 1, {{"B1", "xy+12"}}},
      {"regex named group", {"(?<f>b)an", {ssoStartAtBoundary, ssoRegularExpression, ssoMatchCase}, swWorksheet, {}},
       {"${f}${f}", all}, 1, {{"A1", "bbana"}, {"A2", "Banana split"}}},
      {"replacement holds the search text", {"an", fromStart, swWorksheet, {}}, {"an an", all}, 2,
       {{"A1", "ban anana"}, {"A2", "Ban anana split"}}},
      {"replacement differs in case only", {"banana", fromStart, swWorksheet, {}}, {"BANANA", all}, 2,
       {{"A1", "BANANA"}, {"A2", "BANANA split"}}},
      {"formula matched by value is skipped", {"6", fromStart, swWorksheet, {}}, {"7", all}, 0,
       {{"A3", "=LEN(A1) -> 6 (number)"}}},
      {"formula text", {"A1", {ssoStartAtBoundary, ssoInFormulas}, swWorksheet, {}}, {"A2", all}, 1,
       {{"A3", "=LEN(A2) -> 12 (number)"}}},
      {"formula that no longer parses", {"LEN(", {ssoStartAtBoundary, ssoInFormulas}, swWorksheet, {}},
       {"LEN((", all}, 0, {{"A3", "=LEN(A1) -> 6 (number)"}}},
      {"formula to constant refused", {"=LEN(A1)", {ssoStartAtBoundary, ssoInFormulas, ssoEntireCell}, swWorksheet, {}},
       {"5", all}, 0, {{"A3", "=LEN(A1) -> 6 (number)"}}},
      {"comment", {"old", {ssoStartAtBoundary, ssoInComments}, swWorksheet, {}}, {"new", all}, 1,
       {{"A4", "abc [new note]"}}},
      {"comment emptied", {"old note", {ssoStartAtBoundary, ssoInComments, ssoEntireCell}, swWorksheet, {}},
       {"", all}, 1, {{"A4", "abc"}}},
      {"percent", {"50%", {ssoStartAtBoundary, ssoEntireCell}, swWorksheet, {}}, {"75%", all}, 1,
       {{"B2", "75.00% (number)"}}},  // typed "75%" takes the typed percent format
      {"selection", {"an", {}, swSelection, {Range("A2:A9")}}, {"AN", all}, 1,
       {{"A1", "banana"}, {"A2", "BANana split"}}},
      {"nothing found", {"zzz", fromStart, swWorksheet, {}}, {"y", all}, 0, {{"A1", "banana"}}},
  };
  // A case that changes nothing must leave no undo step and an identical dump. Otherwise exactly
  // one undo step must restore the dump before the replace, and redo must restore the dump after
  // it.
  for (const TReplaceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto s = NewSession();
    ReplaceFixture(*s);
    const std::string before = Dump(s->Workbook());
    TsSearchEngine engine(s->Workbook());
    EXPECT_EQ(c.Changed, ExecuteReplace(*s, engine, c.Search, c.Replace));
    for (const auto& [cell, text] : c.Expected) EXPECT_EQ(text, Cell(*s, cell)) << cell;
    if (c.Changed == 0) {
      EXPECT_FALSE(s->CanUndo());
      EXPECT_EQ(before, Dump(s->Workbook()));
      continue;
    }
    const std::string after = Dump(s->Workbook());
    ASSERT_EQ(1u, s->UndoCount());
    s->Undo();
    EXPECT_EQ(before, Dump(s->Workbook()));
    s->Redo();
    EXPECT_EQ(after, Dump(s->Workbook()));
  }
}

// A formula edit that no longer parses is not applied. It is reported with a message that begins
// with the sheet and cell.
TEST(ReplaceCommand, ReportsFormulasThatNoLongerParse) {
  auto s = NewSession();
  ReplaceFixture(*s);
  TsSearchEngine engine(s->Workbook());
  std::vector<std::string> problems;
  EXPECT_EQ(0u, ExecuteReplace(*s, engine, {"LEN(", {ssoStartAtBoundary, ssoInFormulas}, swWorksheet, {}},
                               {"LEN((", {rpoReplaceAll}}, &problems));
  ASSERT_EQ(1u, problems.size());
  EXPECT_EQ(0u, problems[0].find("Sheet1!A3: ")) << problems[0];
  // By value, the formula cell is passed by and counted.
  ExecuteReplace(*s, engine, {"6", {ssoStartAtBoundary}, swWorksheet, {}}, {"7", {rpoReplaceAll}});
  EXPECT_EQ(1u, engine.SkippedFormulas());
}

// With rpoConfirm and no OnConfirmReplacement handler set, ExecuteReplace throws.
TEST(ReplaceCommand, ConfirmationIsAskedPerCellBeforeTheCommandRuns) {
  auto s = NewSession();
  TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
  for (uint32_t r = 0; r < 5; ++r) sh.WriteText(r, 0, "a" + std::to_string(r + 1));
  TsSearchEngine engine(s->Workbook());
  const TsSearchParams search{"a", {ssoStartAtBoundary}, swWorksheet, {}};
  const TsReplaceParams replace{"b", {rpoReplaceAll, rpoConfirm}};
  EXPECT_THROW(ExecuteReplace(*s, engine, search, replace), ETabulo);  // no handler
  // No for A2, Cancel at A4: A1 and A3 change, A4 and A5 stay.
  std::vector<std::string> asked;
  engine.OnConfirmReplacement = [&](TsSearchEngine&, TsWorksheet& sheet, uint32_t row, uint32_t col,
                                    const std::string& find, const std::string& with,
                                    TsConfirmReplacementResult& answer) {
    EXPECT_EQ("a", find);
    EXPECT_EQ("b", with);
    EXPECT_EQ(row, sheet.ActiveCellRow);  // the cell asked about is shown
    EXPECT_EQ(std::string("a") + std::to_string(row + 1), sheet.ReadAsText(row, col));
    asked.push_back(GetCellString(row, col));
    // A2 (row 1) is skipped and A4 (row 3) aborts the run, so A5 is never asked about. Only A1 and
    // A3 change, which gives the count of 2.
    answer = row == 1 ? crSkip : row == 3 ? crAbort : crReplace;
  };
  EXPECT_EQ(2u, ExecuteReplace(*s, engine, search, replace));
  EXPECT_EQ((std::vector<std::string>{"A1", "A2", "A3", "A4"}), asked);
  EXPECT_TRUE(engine.Aborted());
  EXPECT_EQ("b1 a2 b3 a4 a5", Text(*s, "A1") + " " + Text(*s, "A2") + " " + Text(*s, "A3") + " " +
                                  Text(*s, "A4") + " " + Text(*s, "A5"));
  // The confirmed replacements still form a single undo step, captioned "Replace all".
  EXPECT_EQ(1u, s->UndoCount());
  EXPECT_EQ("Replace all", s->UndoCaption());
}

// The sheet is protected without setting Protection first. The replace must throw, leave the dump
// unchanged and record no undo step.
TEST(ReplaceCommand, RefusedOnLockedCellsOfAProtectedSheet) {
  auto s = NewSession();
  ReplaceFixture(*s);
  s->Workbook().GetFirstWorksheet()->Protect(true);
  const std::string before = Dump(s->Workbook());
  TsSearchEngine engine(s->Workbook());
  EXPECT_THROW(ExecuteReplace(*s, engine, {"an", {ssoStartAtBoundary}, swWorksheet, {}},
                              {"AN", {rpoReplaceAll}}),
               ETabulo);
  EXPECT_EQ(before, Dump(s->Workbook()));
  EXPECT_FALSE(s->CanUndo());
}

// Each of the two sheets gets "aa" in 50 rows, at column r % 3, so 100 cells. The replacement "aa"
// still contains "a", yet each cell is replaced once and wrapping stops. Row 49 lands in column B
// (49 % 3 = 1), and there "aa" becomes "aaa".
TEST(ReplaceCommand, EveryCellOnceAcrossSheets) {
  auto s = NewSession();
  TsWorkbook& book = s->Workbook();
  book.AddWorksheet("Two");
  for (int32_t i = 0; i < 2; ++i)
    for (uint32_t r = 0; r < 50; ++r) book.GetWorksheetByIndex(i)->WriteText(r, r % 3, "aa");
  TsSearchEngine engine(book);
  // The replacement still matches: each cell changes once and the run ends.
  EXPECT_EQ(100u, ExecuteReplace(*s, engine, {"a", {ssoContinueAtEnd}, swWorkbook, {}},
                                 {"aa", {rpoReplaceAll}}));
  EXPECT_EQ("aaa", Text(*s, "B50", 1));
  EXPECT_EQ("aaa", Text(*s, "A1", 0));
}

}  // namespace
}  // namespace cellora::test
