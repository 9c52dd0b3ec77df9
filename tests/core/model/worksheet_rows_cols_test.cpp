// Inserting and deleting rows and columns: everything of the sheet except formulas (which need
// the engine; see tests/core/formula/row_col_edit_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

// Parses an A1 range text into a TsCellRange. A text the parser refuses fails the current test
// through EXPECT_TRUE, but r is still returned as it stands.
TsCellRange Range(std::string_view a1) {
  TsCellRange r;
  EXPECT_TRUE(ParseCellRangeString(a1, r));
  return r;
}

// Turns a range back into A1 text with rfAllRelative, so expectations are written without dollar
// signs, as in "A2:B3".
std::string RangeText(const TsCellRange& r) {
  return GetCellRangeString(r.Row1, r.Col1, r.Row2, r.Col2, rfAllRelative, true);
}

// Each test gets a fresh workbook with one sheet. Every OnChangeCell call on that sheet is
// recorded in cellEvents as a (row, col) pair, so tests can count and compare notifications.
class WorksheetRowsCols : public ::testing::Test {
 protected:
  WorksheetRowsCols() : sheet(*book.AddWorksheet("Sheet1")) {
    sheet.OnChangeCell = [this](TsWorksheet&, uint32_t r, uint32_t c) {
      cellEvents.emplace_back(r, c);
    };
  }
  // Merged ranges as A1 texts, in tree order.
  std::vector<std::string> Merges() const {
    std::vector<std::string> texts;
    for (const TsCellRange* r : sheet.MergedCells) texts.push_back(RangeText(*r));
    return texts;
  }
  // Every cell's cfMerged flag agrees with the merged ranges.
  void ExpectMergeFlagsRight() const {
    // First direction: every position inside a merged range must have a cell, and that cell must
    // report IsMerged. ASSERT_NE returns from this helper at the first missing cell instead of
    // passing a null pointer on.
    for (const TsCellRange* r : sheet.MergedCells)
      for (uint32_t row = r->Row1; row <= r->Row2; ++row)
        for (uint32_t col = r->Col1; col <= r->Col2; ++col) {
          const TCell* cell = sheet.FindCell(row, col);
          ASSERT_NE(cell, nullptr) << GetCellString(row, col);
          EXPECT_TRUE(sheet.IsMerged(cell)) << GetCellString(row, col);
        }
    // Second direction: a cell outside every merged range must not carry the flag. This catches
    // flags left behind after a range shrank or moved.
    for (const TCell* cell : sheet.Cells)
      EXPECT_EQ(sheet.IsMerged(cell),
                sheet.MergedCells.FindRangeWithCell(cell->Row, cell->Col) != nullptr)
          << GetCellString(cell->Row, cell->Col);
  }
  void Edit(uint32_t index, uint32_t count, bool isRow, bool isDelete,
            TsRowColEditLog* log = nullptr) {
    if (isDelete) sheet.DeleteRowsOrCols(index, count, isRow, log);
    else sheet.InsertRowsOrCols(index, count, isRow, log);
  }

  // Declared before sheet: members are initialised in declaration order, and sheet's initialiser
  // calls book.AddWorksheet.
  TsWorkbook book;
  TsWorksheet& sheet;
  std::vector<std::pair<uint32_t, uint32_t>> cellEvents;
};

TEST_F(WorksheetRowsCols, MergedRangesFollowWithTheirFlags) {
  struct TCase {
    const char* name;
    uint32_t index, count;
    bool isRow, isDelete;
    const char* after;  // empty: the range is gone
  };
  // Worked trace for A2:B3 (rows 1..2, columns 0..1). Inserting one row at index 1 shifts both
  // ends, giving A3:B4. At index 2 only the bottom grows, giving A2:B4. At index 3 nothing moves.
  // Deleting rows 0..4 removes the range together with all its rows.
  const TCase cases[] = {
      {"row inserted above", 0, 1, true, false, "A3:B4"},
      {"row inserted at its top", 1, 1, true, false, "A3:B4"},
      {"row inserted inside", 2, 1, true, false, "A2:B4"},
      {"three rows inserted inside", 2, 3, true, false, "A2:B6"},
      {"row inserted below", 3, 1, true, false, "A2:B3"},
      {"its top row deleted", 1, 1, true, true, "A2:B2"},
      {"its bottom row deleted", 2, 1, true, true, "A2:B2"},
      {"both rows deleted", 1, 2, true, true, ""},
      {"rows around it deleted", 0, 5, true, true, ""},
      {"rows above deleted", 0, 1, true, true, "A1:B2"},
      {"column inserted inside", 1, 2, false, false, "A2:D3"},
      {"column deleted inside", 1, 1, false, true, "A2:A3"},
      {"columns inserted before", 0, 2, false, false, "C2:D3"},
  };
  // Each case builds its own workbook so one edit never affects the next. The fixture helpers work
  // only on sheet, so the flag checks are written out again below.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsWorkbook b;
    TsWorksheet& s = *b.AddWorksheet("S");
    // One cell inside the range and one outside it, so both directions of the flag check have a
    // real cell to look at.
    s.WriteText(1, 0, "base");
    s.WriteNumber(4, 3, 5);
    s.MergeCells("A2:B3");
    if (c.isDelete) s.DeleteRowsOrCols(c.index, c.count, c.isRow);
    else s.InsertRowsOrCols(c.index, c.count, c.isRow);
    std::vector<std::string> merges;
    for (const TsCellRange* r : s.MergedCells) merges.push_back(RangeText(*r));
    // An empty after text expects no range at all; otherwise exactly one range with that text.
    EXPECT_EQ(merges, *c.after ? std::vector<std::string>{c.after} : std::vector<std::string>{});
    for (const TsCellRange* r : s.MergedCells) {
      for (uint32_t row = r->Row1; row <= r->Row2; ++row)
        for (uint32_t col = r->Col1; col <= r->Col2; ++col)
          EXPECT_TRUE(s.IsMerged(s.FindCell(row, col))) << GetCellString(row, col);
    }
    for (const TCell* cell : s.Cells)
      EXPECT_EQ(s.IsMerged(cell), s.MergedCells.FindRangeWithCell(cell->Row, cell->Col) != nullptr)
          << GetCellString(cell->Row, cell->Col);
  }
}

TEST_F(WorksheetRowsCols, ARangeShrunkToOneCellIsNoLongerMerged) {
  sheet.MergeCells("B2:C2");
  sheet.MergeCells("E1:E3");
  sheet.DeleteCol(2);  // B2:B2
  sheet.DeleteRowsOrCols(1, 2, true);  // E1:E1 (now D1)
  // Deleting column C leaves B2:B2 as a single cell. The row delete then takes E1:E3, by then
  // D1:D3, down to D1:D1. Both single-cell ranges are expected to be dropped and every cell's flag
  // cleared.
  EXPECT_TRUE(sheet.MergedCells.Empty());
  for (const TCell* cell : sheet.Cells) EXPECT_FALSE(sheet.IsMerged(cell));
}

TEST_F(WorksheetRowsCols, CellsCommentsAndHyperlinksMoveOrGo) {
  sheet.WriteNumber(0, 0, 1);
  sheet.WriteNumber(3, 0, 4);
  sheet.WriteComment(sheet.GetCell(3, 1), "note");
  sheet.WriteHyperlink(5, 2, "https://example.com/");
  sheet.WriteComment(sheet.GetCell(1, 1), "gone");
  // Everything from index 2 on moves down by 4: the value at row 3 goes to row 7, the comment at
  // (3,1) to (7,1) and the hyperlink at (5,2) to (9,2). The comment at row 1 stays, and the
  // inserted rows hold no cells.
  sheet.InsertRowsOrCols(2, 4, true);
  EXPECT_EQ(sheet.ReadAsText(7, 0), "4");
  EXPECT_EQ(sheet.ReadComment(sheet.FindCell(7, 1)), "note");
  EXPECT_EQ(sheet.ReadHyperlink(sheet.FindCell(9, 2)).Target, "https://example.com/");
  EXPECT_EQ(sheet.FindCell(3, 0), nullptr);
  sheet.DeleteRowsOrCols(1, 2, true);  // row 1 with its comment, and an inserted row
  EXPECT_EQ(sheet.Comments.Count(), 1u);
  // Rows after the deleted ones move up by 2, so the note goes from row 7 to row 5.
  EXPECT_EQ(sheet.ReadComment(sheet.FindCell(5, 1)), "note");
  sheet.DeleteRowsOrCols(1, 2, false);  // columns B and C
  EXPECT_TRUE(sheet.Comments.Empty());
  EXPECT_TRUE(sheet.Hyperlinks.Empty());
  EXPECT_EQ(sheet.ReadAsText(5, 0), "4");
  // Only the cells at (0,0) and (5,0) are left. The deleted row and columns took their cells with
  // them, and the bounds shrink to match.
  EXPECT_EQ(sheet.GetLastRowIndex(), 5u);
  EXPECT_EQ(sheet.GetLastColIndex(), 0u);
  EXPECT_EQ(sheet.GetCellCount(), 2u);
}

TEST_F(WorksheetRowsCols, RowAndColumnRecordsFollow) {
  sheet.WriteColWidth(1, 30, suMillimeters);
  sheet.WriteColWidth(2, 40, suMillimeters);
  sheet.DeleteCol(1);  // the record of column B goes; C's width moves into its place
  EXPECT_FLOAT_EQ(sheet.GetColWidth(1, suMillimeters), 40);
  EXPECT_EQ(sheet.GetColWidthType(2), cwtDefault);

  sheet.AddPageBreakToRow(10);
  sheet.HideRow(12);
  sheet.WriteRowHeight(3, 9, suMillimeters);
  // Records at or after index 5 move down by 3: the page break goes from 10 to 13 and the hidden
  // row from 12 to 15. The height of row 3 lies above the insert and stays.
  sheet.InsertRowsOrCols(5, 3, true);
  EXPECT_TRUE(sheet.IsPageBreakRow(13));
  EXPECT_TRUE(sheet.RowHidden(15));
  EXPECT_FLOAT_EQ(sheet.GetRowHeight(3, suMillimeters), 9);
  EXPECT_FALSE(sheet.IsPageBreakRow(10));
  for (uint32_t r = 5; r < 8; ++r) EXPECT_EQ(sheet.FindRow(r), nullptr);  // new rows: defaults
  sheet.DeleteRowsOrCols(2, 12, true);  // rows 3..14: the height and the page break go
  ASSERT_EQ(sheet.Rows.Count(), 1u);
  // The hidden row moves from 15 up by 12 to 3. With no cells on the sheet, that row record alone
  // sets the last row index.
  EXPECT_TRUE(sheet.RowHidden(3));
  EXPECT_EQ(sheet.GetLastRowIndex(), 3u);
}

TEST_F(WorksheetRowsCols, InsertRefusedWhenSomethingWouldLeaveTheSheet) {
  const uint32_t lastRow = kSheetMaxRows - 1, lastCol = kSheetMaxCols - 1;
  struct TCase {
    const char* name;
    void (*put)(TsWorksheet&, uint32_t row, uint32_t col);
  };
  const TCase cases[] = {
      {"cell", [](TsWorksheet& s, uint32_t r, uint32_t c) { s.WriteNumber(r, c, 1); }},
      {"comment", [](TsWorksheet& s, uint32_t r, uint32_t c) { s.Comments.AddComment(r, c, "x"); }},
      {"hyperlink",
       [](TsWorksheet& s, uint32_t r, uint32_t c) { s.Hyperlinks.AddHyperlink(r, c, "x", ""); }},
      {"merged range", [](TsWorksheet& s, uint32_t r, uint32_t c) { s.MergedCells.AddRange(0, 0, r, c); }},
      {"row and column record",
       [](TsWorksheet& s, uint32_t r, uint32_t c) {
         s.HideRow(r);
         s.HideCol(c);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool isRow : {true, false}) {
      TsWorkbook b;
      TsWorksheet& s = *b.AddWorksheet("S");
      int events = 0;
      s.OnChangeCell = [&](TsWorksheet&, uint32_t, uint32_t) { ++events; };
      // far is two lines before the last index along the edited axis, so the content has exactly
      // two lines of room.
      const uint32_t far = isRow ? lastRow - 2 : lastCol - 2;
      // Only the coordinate on the edited axis is far; the other is 0.
      c.put(s, isRow ? far : 0, isRow ? 0 : far);
      // The cell at (1,1) lies before every allowed insert index, so a refused insert that still
      // moved anything would show up here.
      s.WriteNumber(1, 1, 7);
      // Resets the counter so only the events of the edits below are counted, not those of the
      // writes.
      events = 0;
      s.InsertRowsOrCols(far + 1, 5, isRow);  // after everything: allowed
      s.InsertRowsOrCols(3, 2, isRow);        // exactly to the last line: allowed
      // The content now sits on the last index, so inserting even one line at or before it would
      // push it out. The call must throw ETabulo with the message for its axis.
      try {
        s.InsertRowsOrCols(far, 1, isRow);
        ADD_FAILURE() << "insert not refused";
      } catch (const ETabulo& e) {
        EXPECT_STREQ(e.what(), isRow ? "Cannot insert: the last used row would move past the "
                                       "largest index."
                                     : "Cannot insert: the last used column would move past "
                                       "the largest index.");
      }
      // An insert at 0 is refused as well, since the content lies after it.
      EXPECT_THROW(s.InsertRowsOrCols(0, 1, isRow), ETabulo);
      EXPECT_EQ(s.ReadAsText(1, 1), "7");  // nothing moved
      // Two events, one for each allowed insert; the refused ones raise none.
      EXPECT_EQ(events, 2);
    }
  }
}

TEST_F(WorksheetRowsCols, FrozenPanesSelectionAndActiveCellFollow) {
  struct TCase {
    const char* name;
    uint32_t index, count;
    bool isDelete;
    int32_t topPane;
    uint32_t activeRow;
    const char* selection;
  };
  // Three frozen rows, active cell A10, selection A5:B12 (rows 4..11) and A20.
  const TCase cases[] = {
      {"insert inside the frozen rows", 1, 2, false, 5, 11, "A7:B14"},
      {"insert right below them", 3, 2, false, 3, 11, "A7:B14"},
      {"insert inside the selection", 6, 3, false, 3, 12, "A5:B15"},
      {"delete frozen rows", 1, 2, true, 1, 7, "A3:B10"},
      {"delete across the frozen border", 2, 4, true, 2, 5, "A3:B8"},
      {"delete the active cell's row", 8, 5, true, 3, 8, "A5:B8"},
      {"delete the whole selection", 4, 8, true, 3, 4, "A5:B5"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsWorkbook b;
    TsWorksheet& s = *b.AddWorksheet("S");
    s.Options.Include(soHasFrozenPanes);
    s.TopPaneHeight = 3;
    s.LeftPaneWidth = 1;
    // SelectCell takes a 0-based (row, col), so (9, 0) is A10.
    s.SelectCell(9, 0);
    s.SetSelection({Range("A5:B12")});
    // Only rows are edited, so LeftPaneWidth and the active column are expected to stay.
    if (c.isDelete) s.DeleteRowsOrCols(c.index, c.count, true);
    else s.InsertRowsOrCols(c.index, c.count, true);
    EXPECT_EQ(s.TopPaneHeight, c.topPane);
    EXPECT_EQ(s.LeftPaneWidth, 1);
    EXPECT_EQ(s.ActiveCellRow, c.activeRow);
    EXPECT_EQ(s.ActiveCellCol, 0u);
    EXPECT_EQ(s.GetSelectionAsString(), c.selection);
  }
  // The fixture sheet then checks columns. Deleting columns 0..3 removes both frozen columns, so
  // LeftPaneWidth drops to 0, and the active column moves up by 4, from 5 to 1.
  sheet.LeftPaneWidth = 2;
  sheet.SelectCell(0, 5);
  sheet.DeleteRowsOrCols(0, 4, false);
  EXPECT_EQ(sheet.LeftPaneWidth, 0);
  EXPECT_EQ(sheet.ActiveCellCol, 1u);
  sheet.InsertRowsOrCols(0, kSheetMaxCols, false);  // an empty sheet: nothing refuses
  EXPECT_EQ(sheet.ActiveCellCol, kSheetMaxCols - 1);  // stays on the sheet
}

TEST_F(WorksheetRowsCols, OneNotificationAndAStructureChangePerEdit) {
  sheet.WriteNumber(5, 5, 1);
  sheet.MergeCells("B2:C8");
  // Clears the events of the setup writes so only the two edits below are counted.
  cellEvents.clear();
  const uint64_t version = book.StructureVersion();
  sheet.InsertRowsOrCols(3, 10, true);
  sheet.DeleteRowsOrCols(2, 4, false);
  // One event per edit, at the first edited index with 0 on the other axis: (3, 0) for the row
  // insert and (0, 2) for the column delete. The moved cell and merged range raise no events of
  // their own.
  EXPECT_EQ(cellEvents, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {0, 2}}));
  // StructureVersion goes up by exactly one per edit.
  EXPECT_EQ(book.StructureVersion(), version + 2);
  sheet.InsertRowsOrCols(3, 0, true);  // nothing to do
  // A count of 0 adds neither an event nor a version step.
  EXPECT_EQ(cellEvents.size(), 2u);
  EXPECT_EQ(book.StructureVersion(), version + 2);
}

TEST_F(WorksheetRowsCols, DefinedNamesFollowTheirSheet) {
  TsWorksheet& other = *book.AddWorksheet("Other");
  // After the name come first sheet, last sheet, then first row, first column, last row, last
  // column, all 0-based. For example, 4, 0, 9, 1 gives A5:B10.
  book.DefinedNames.Add("Data", 0, 0, 4, 0, 9, 1);     // Sheet1!A5:B10
  book.DefinedNames.Add("Far", 1, 1, 4, 0, 9, 1);      // Other!A5:B10
  book.DefinedNames.Add("Span", 0, 1, 4, 0, 4, 0);     // Sheet1:Other!A5
  other.DefinedNames.Add("Local", 0, 0, 11, 0);        // Sheet1!A12, kept by Other
  TsRowColEditLog log;
  // Two rows inserted at 0 on Sheet1 shift Data and the Sheet1 part of Span by 2. They also shift
  // Local from A12 to A14, since it points at Sheet1 though Other keeps it. Far names only Other
  // and stays.
  sheet.InsertRowsOrCols(0, 2, true, &log);
  EXPECT_FALSE(log.RecalcAll);  // everything only moved
  EXPECT_EQ(book.DefinedNames.Item(0).RangeAsString(book), "Sheet1!$A$7:$B$12");
  EXPECT_EQ(book.DefinedNames.Item(1).RangeAsString(book), "Other!$A$5:$B$10");
  EXPECT_EQ(book.DefinedNames.Item(2).RangeAsString(book), "Sheet1:Other!$A$7");
  EXPECT_EQ(other.DefinedNames.Item(0).RangeAsString(book), "Sheet1!$A$14");
  // A whole column stays whole, but its cells move inside it.
  book.DefinedNames.Add("WholeCol", 0, 0, 0, 2, kSheetMaxRows - 1, 2);
  // The row inserted at index 100 falls inside WholeCol, which keeps its full height, yet the log
  // now asks for a full recalculation.
  sheet.InsertRowsOrCols(100, 1, true, &log);
  EXPECT_EQ(book.DefinedNames.Item(3).RangeAsString(book), "Sheet1!$C$1:$C$1048576");
  EXPECT_TRUE(log.RecalcAll);
  sheet.DeleteRowsOrCols(7, 2, true, &log);  // rows 8 and 9: inside Data
  EXPECT_TRUE(log.RecalcAll);
  // Data covered rows 6..11; losing rows 7 and 8 leaves 6..9, that is A7:B10.
  EXPECT_EQ(book.DefinedNames.Item(0).RangeAsString(book), "Sheet1!$A$7:$B$10");
  sheet.DeleteRowsOrCols(6, 1, true, &log);  // Span's only row
  EXPECT_TRUE(book.DefinedNames.Item(2).IsIllegalRef());
  // A name whose whole area is deleted is kept but marked illegal, and its text shows #REF! on the
  // first sheet.
  EXPECT_EQ(book.DefinedNames.Item(2).RangeAsString(book), "Sheet1!#REF!");
  // The log holds the names as they were: putting them back undoes the edit.
  book.DefinedNames.Assign(log.BookNames);
  other.DefinedNames.Assign(log.SheetNames[1]);
  // The restored names are those from before the latest edit given the log. Span is back on A7.
  // Local is back on A12, its place after the earlier edits and before the row 6 delete.
  EXPECT_EQ(book.DefinedNames.Item(2).RangeAsString(book), "Sheet1:Other!$A$7");
  EXPECT_EQ(book.DefinedNames.Count(), 4);
  EXPECT_EQ(other.DefinedNames.Item(0).RangeAsString(book), "Sheet1!$A$12");
  // The log keeps one list of sheet-level names per worksheet, indexed like the sheets. Sheet1 has
  // no local names, so its list is empty.
  ASSERT_EQ(log.SheetNames.size(), 2u);
  EXPECT_TRUE(log.SheetNames[0].empty());
}

// The way an undo uses the log: the opposite edit, then the logged state put back.
TEST_F(WorksheetRowsCols, LogRestoresMergesAndViewAfterTheOppositeEdit) {
  sheet.MergeCells("A2:B3");
  sheet.MergeCells("D5:E9");
  sheet.MergeCells("A20:C20");
  sheet.TopPaneHeight = 6;
  sheet.SelectCell(10, 3);
  sheet.SetSelection({Range("C6:D8")});
  const std::vector<std::string> merges = Merges();
  TsRowColEditLog log;
  // Deleting rows 2..6 turns A2:B3 into A2:B2. D5:E9 keeps only rows 7 and 8, which move up to
  // D3:E4. A20:C20 moves up by 5 to A15:C15, and the active row 10 moves to 5.
  sheet.DeleteRowsOrCols(2, 5, true, &log);
  EXPECT_EQ(Merges(), (std::vector<std::string>{"A2:B2", "D3:E4", "A15:C15"}));
  EXPECT_EQ(sheet.TopPaneHeight, 2);  // rows 3..6 of the six frozen ones went
  EXPECT_EQ(sheet.ActiveCellRow, 5u);
  ExpectMergeFlagsRight();

  // The opposite edit comes first. The logged ranges, panes and selection are in pre-delete
  // coordinates, which fit the sheet again only once the rows are back.
  sheet.InsertRowsOrCols(2, 5, true);
  // Replaces whatever ranges the insert produced. The flag check below shows each cell's merge
  // flag is set to match as well.
  sheet.SetMergedRanges(log.MergedRanges);
  sheet.TopPaneHeight = log.TopPaneHeight;
  sheet.SelectCell(log.ActiveCellRow, log.ActiveCellCol);
  sheet.SetSelection(log.Selection);
  EXPECT_EQ(Merges(), merges);
  ExpectMergeFlagsRight();
  EXPECT_EQ(sheet.TopPaneHeight, 6);
  EXPECT_EQ(sheet.ActiveCellRow, 10u);
  EXPECT_EQ(sheet.GetSelectionAsString(), "C6:D8");
}

}  // namespace
}  // namespace cellora
