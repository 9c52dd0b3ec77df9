// Paste, cut and fill through the edit session: formula references shift as in every
// spreadsheet, blocks tile, parts paste alone, moved cells take the references with them, series
// continue, and each is one undo step.
#include <gtest/gtest.h>

#include "edit/clipboard_commands.h"
#include "edit/sheet_commands.h"
#include "edit_test_util.h"

namespace cellora::test {
namespace {

// Copies a range of the given sheet into a read-only block held by a shared pointer, so one copy
// can be pasted several times.
std::shared_ptr<const TsClipboardBlock> Copy(TsEditSession& s, const std::string& range, int32_t sheet = 0) {
  return std::make_shared<TsClipboardBlock>(CopyBlock(*s.Workbook().GetWorksheetByIndex(sheet), Range(range)));
}

std::string Formula(TsEditSession& s, const std::string& a1, int32_t sheet = 0) {
  uint32_t r = 0, c = 0;
  ParseCellString(a1, r, c);
  TsWorksheet& sh = *s.Workbook().GetWorksheetByIndex(sheet);
  const TCell* cell = sh.FindCell(r, c);
  return cell && cell->HasFormula() ? "=" + sh.ReadFormula(cell) : "<none>";
}

// Runs one paste command through the session, so pasting into all target ranges is a single undo
// step.
void Paste(TsEditSession& s, std::shared_ptr<const TsClipboardBlock> block, const std::vector<std::string>& to,
           TsPasteWhat what = pwAll, int32_t sheet = 0) {
  std::vector<TsCellRange> ranges;
  for (const std::string& r : to) ranges.push_back(Range(r));
  s.Execute(std::make_unique<TsPasteCommand>(sheet, ranges, std::move(block), what));
}

TEST(Clipboard, PastedFormulasShiftTheirRelativeReferences) {
  auto s = NewSession();
  s->Execute(std::make_unique<TsAddSheetCommand>("Data"));
  s->SelectWorksheet(0);
  struct TCase {
    const char* Formula;
    const char* At;      // pasted from B2
    const char* Expect;
  };
  // Copied from B2, relative parts move by the offset to the target; to E5 that is 3 rows and 3
  // columns, so A1 becomes D4, while $ parts stay. Text inside strings and names such as LOG10 are
  // untouched. Pasting =A1 from B2 into A1 would move the reference to row and column -1, so it
  // becomes #REF!.
  const TCase cases[] = {
      {"=A1*2", "E5", "=D4*2"},
      {"=$A$1+A$1+$A1", "E5", "=$A$1+D$1+$A4"},
      {"=SUM(A1:A3)", "C3", "=SUM(B2:B4)"},
      {"=Data!A1+Data!$B$2", "B4", "=Data!A3+Data!$B$2"},
      {"=ASK_LOCAL1(A1:A3,\"Capital, please?\")", "B5", "=ASK_LOCAL1(A4:A6,\"Capital, please?\")"},
      {"=LOG10(A1)&\"A1\"", "C2", "=LOG10(B1)&\"A1\""},
      {"=A1", "A1", "=#REF!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Formula);
    Type(*s, "B2", c.Formula);
    Paste(*s, Copy(*s, "B2"), {c.At});
    EXPECT_EQ(Formula(*s, c.At), c.Expect);
  }
}

TEST(Clipboard, PasteTilesOverALargerSelectionAndIsOneStep) {
  auto s = NewSession();
  Type(*s, "A1", "1");
  Type(*s, "B1", "=A1*10");
  Type(*s, "A2", "x");
  const size_t steps = s->UndoCount();
  const std::string before = Dump(s->Workbook());
  // A 2x2 block over a 4x4 selection tiles four times. E5 holds B1 moved by 4 rows and 3 columns,
  // and G7 is in the tile starting at F7.
  Paste(*s, Copy(*s, "A1:B2"), {"D5:G8"});
  EXPECT_EQ(s->UndoCount(), steps + 1);
  EXPECT_EQ(Formula(*s, "E5"), "=D5*10");
  EXPECT_EQ(Formula(*s, "G7"), "=F7*10");
  EXPECT_EQ(Text(*s, "F8"), "x");
  EXPECT_EQ(Text(*s, "G7"), "10");
  EXPECT_EQ(Text(*s, "H5"), "") << "nothing outside the selection";
  // Two ranges: each gets the block, cut at its edge.
  Paste(*s, Copy(*s, "A1:B2"), {"J1:J1", "L1:M1"}, pwAll);
  EXPECT_EQ(Text(*s, "J1"), "1");
  EXPECT_EQ(Text(*s, "K1"), "") << "the range is one column wide";
  EXPECT_EQ(Formula(*s, "M1"), "=L1*10");
  // Two undos revert both pastes, restoring the dump taken before either.
  s->Undo();
  s->Undo();
  EXPECT_EQ(before, Dump(s->Workbook()));
}

TEST(Clipboard, PasteValuesFormatsAndFormulasTakeOnlyTheirPart) {
  auto s = NewSession();
  TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
  Type(*s, "A1", "2");
  Type(*s, "B1", "=A1+1");
  sh.WriteFontStyle(sh.GetCell(0, 1), {fssBold});
  sh.WriteComment(sh.GetCell(0, 1), "note");
  auto block = Copy(*s, "A1:B1");
  // pwValues writes the computed 3 but neither the formula nor the bold font.
  Paste(*s, block, {"D1"}, pwValues);
  EXPECT_EQ(Formula(*s, "E1"), "<none>");
  EXPECT_EQ(Text(*s, "E1"), "3");
  EXPECT_FALSE(sh.ReadCellFont(sh.FindCell(0, 4))->Style.Contains(fssBold));
  // pwFormulas writes the shifted formula, evaluated, but not the comment.
  Paste(*s, block, {"D2"}, pwFormulas);
  EXPECT_EQ(Formula(*s, "E2"), "=D2+1");
  EXPECT_EQ(Text(*s, "E2"), "3");
  EXPECT_FALSE(sh.HasComment(sh.FindCell(1, 4)));
  Type(*s, "E3", "text stays");
  // pwFormats changes E3's font while its existing text stays.
  Paste(*s, block, {"D3"}, pwFormats);
  EXPECT_EQ(Text(*s, "E3"), "text stays");
  EXPECT_TRUE(sh.ReadCellFont(sh.FindCell(2, 4))->Style.Contains(fssBold));
  Paste(*s, block, {"D4"}, pwAll);
  EXPECT_TRUE(sh.HasComment(sh.FindCell(3, 4)));
  EXPECT_TRUE(sh.ReadCellFont(sh.FindCell(3, 4))->Style.Contains(fssBold));
}

TEST(Clipboard, APasteIntoAnotherWorkbookKeepsFormatsAndReportsWhatItCannotRead) {
  auto s = NewSession();
  auto other = NewSession();
  s->Execute(std::make_unique<TsAddSheetCommand>("Data"));
  s->SelectWorksheet(0);
  TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
  Type(*s, "A1", "7");
  sh.WriteFontStyle(sh.GetCell(0, 0), {fssItalic});
  Type(*s, "B1", "=Data!A1*2");
  Type(*s, "C1", "=A1*3");
  // The block comes from the first workbook and the command runs in the second. The raw pointer is
  // kept so Problems can be read after Execute takes ownership.
  auto cmd = std::make_unique<TsPasteCommand>(0, std::vector{Range("A1")}, Copy(*s, "A1:C1"), pwAll);
  auto* paste = cmd.get();
  other->Execute(std::move(cmd));
  TsWorksheet& target = *other->Workbook().GetFirstWorksheet();
  EXPECT_TRUE(target.ReadCellFont(target.FindCell(0, 0))->Style.Contains(fssItalic));
  EXPECT_EQ(Formula(*other, "C1"), "=A1*3");
  EXPECT_EQ(Text(*other, "C1"), "21");
  EXPECT_EQ(Text(*other, "B1"), "=Data!A1*2") << "no sheet Data there: kept as text";
  // One problem is reported, matching the one formula kept as text.
  ASSERT_EQ(paste->Problems().size(), 1u);
}

TEST(Clipboard, CutAndPasteMovesCellsAndTheReferencesToThem) {
  auto s = NewSession();
  s->Execute(std::make_unique<TsAddSheetCommand>("Other"));
  s->SelectWorksheet(0);
  Type(*s, "A1", "1");
  Type(*s, "A2", "2");
  Type(*s, "B1", "=A1+A2");  // moves with the block, reading cells of the block
  Type(*s, "D1", "=A1*10");  // stays, follows A1
  Type(*s, "D2", "=SUM(A1:A2)");  // stays, the whole range moves
  Type(*s, "D3", "=SUM(A1:A5)");  // stays, only partly moved: unchanged
  Type(*s, "A1", "=Sheet1!A2", 1);
  const std::string before = Dump(s->Workbook());
  // The arguments are source sheet, range, target sheet, row 9 and column 4.
  s->Execute(std::make_unique<TsMoveCellsCommand>(0, Range("A1:B2"), 0, 9, 4));  // to E10
  EXPECT_EQ(Text(*s, "A1"), "");
  EXPECT_EQ(Formula(*s, "F10"), "=E10+E11");
  EXPECT_EQ(Formula(*s, "D1"), "=E10*10");
  EXPECT_EQ(Formula(*s, "D2"), "=SUM(E10:E11)");
  // A1:A5 is only partly inside the moved block, so it keeps its text and now sums empty cells,
  // giving 0.
  EXPECT_EQ(Formula(*s, "D3"), "=SUM(A1:A5)");
  EXPECT_EQ(Text(*s, "D3"), "0");
  // The formula on the other sheet follows A2 to its new place, E11.
  EXPECT_EQ(Formula(*s, "A1", 1), "=Sheet1!E11");
  EXPECT_EQ(Text(*s, "D1"), "10");
  s->Undo();
  EXPECT_EQ(before, Dump(s->Workbook()));
  // Onto another sheet: the moved formula keeps reading the first sheet's cells.
  s->Execute(std::make_unique<TsMoveCellsCommand>(0, Range("B1"), 1, 4, 4));
  EXPECT_EQ(Formula(*s, "E5", 1), "=Sheet1!A1+Sheet1!A2");
  EXPECT_EQ(Text(*s, "E5", 1), "3");
  s->Undo();
  EXPECT_EQ(before, Dump(s->Workbook()));
}

TEST(Clipboard, FillCopiesAndContinuesSeries) {
  auto s = NewSession();
  struct TCase {
    std::vector<std::string> Sources;
    std::vector<std::string> Expect;  // the next values, displayed
  };
  // With two sources the step is their difference, so 10 and 7 continue by -3 to 4 and 1. A single
  // number steps by 1. Day and month names continue in the source's case. A trailing number keeps
  // its width, as Q08 gives Q09. An ISO date continues by days and is displayed in another format.
  const TCase cases[] = {
      {{"1", "2"}, {"3", "4"}},
      {{"10", "7"}, {"4", "1"}},
      {{"5"}, {"6", "7"}},
      {{"Mon"}, {"Tue", "Wed"}},
      {{"january", "march"}, {"may", "july"}},
      {{"Item 1"}, {"Item 2", "Item 3"}},
      {{"Q08"}, {"Q09", "Q10"}},
      {{"2024-01-31"}, {"2/1/2024", "2/2/2024"}},
  };
  int column = 0;
  for (const TCase& c : cases) {
    const std::string col(1, static_cast<char>('A' + column++));
    SCOPED_TRACE(col);
    for (size_t i = 0; i < c.Sources.size(); ++i) Type(*s, col + std::to_string(i + 1), c.Sources[i]);
    const uint32_t n = static_cast<uint32_t>(c.Sources.size());
    TsCellRange area = Range(col + "1:" + col + std::to_string(n + c.Expect.size()));
    // The last argument is the count of source cells at the top of the area; the cells below them
    // receive the series.
    s->Execute(std::make_unique<TsFillCommand>(0, area, fdDown, true, n));
    for (size_t i = 0; i < c.Expect.size(); ++i)
      EXPECT_EQ(Text(*s, col + std::to_string(n + i + 1)), c.Expect[i]);
  }
  // A month-and-year date steps by months.
  TsWorksheet& sh = *s->Workbook().GetFirstWorksheet();
  Type(*s, "K1", "2024-01-15");
  sh.WriteDateTimeFormat(sh.FindCell(0, 10), nfCustom, "mmm-yyyy");
  s->Execute(std::make_unique<TsFillCommand>(0, Range("K1:K3"), fdDown, true, 1));
  EXPECT_EQ(Text(*s, "K2"), "Feb-2024");
  EXPECT_EQ(Text(*s, "K3"), "Mar-2024");
  // Formulas shift; copying (not a series) repeats the sources.
  Type(*s, "M1", "1");
  Type(*s, "N1", "=M1*2");
  // false copies instead: the value 1 repeats and N1's formula shifts row by row.
  s->Execute(std::make_unique<TsFillCommand>(0, Range("M1:N4"), fdDown, false));
  EXPECT_EQ(Text(*s, "M4"), "1");
  EXPECT_EQ(Formula(*s, "N4"), "=M4*2");
  s->Execute(std::make_unique<TsFillCommand>(0, Range("N1:P1"), fdRight, false));
  EXPECT_EQ(Formula(*s, "P1"), "=O1*2");
  s->Undo();
  EXPECT_EQ(Formula(*s, "P1"), "<none>");
}

}  // namespace
}  // namespace cellora::test
