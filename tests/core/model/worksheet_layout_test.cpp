/*
 * Checks a worksheet's layout state: merged ranges, the active cell, comments, row heights and
 * hidden rows, page breaks, and how row and column formats pass to new cells. It also covers the
 * selection and view settings and the events they fire. The fixture records every OnChangeCell and
 * OnChangeRow call, so tests can count notifications. Row and column records are created only
 * while they hold something, which several tests check through Rows.Count().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

class WorksheetLayout : public ::testing::Test {
 protected:
  WorksheetLayout() : sheet(*book.AddWorksheet("Sheet1")) {
    sheet.OnChangeCell = [this](TsWorksheet&, uint32_t r, uint32_t c) {
      cellEvents.emplace_back(r, c);
    };
    sheet.OnChangeRow = [this](TsWorksheet&, uint32_t r) { rowEvents.push_back(r); };
  }
  TsWorkbook book;
  TsWorksheet& sheet;
  std::vector<std::pair<uint32_t, uint32_t>> cellEvents;
  std::vector<uint32_t> rowEvents;
};

// Merging creates any missing cells in the range and flags every one of them as merged.
TEST_F(WorksheetLayout, MergeCreatesAndFlagsEveryCell) {
  sheet.MergeCells(0, 0, 1, 1);
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 2; ++c) {
      PCell cell = sheet.FindCell(r, c);
      ASSERT_NE(cell, nullptr);
      EXPECT_TRUE(sheet.IsMerged(cell));
    }
  EXPECT_TRUE(sheet.IsMergeBase(sheet.FindCell(0, 0)));
  EXPECT_EQ(sheet.FindMergeBase(sheet.FindCell(1, 1)), sheet.FindCell(0, 0));
  EXPECT_TRUE(sheet.InSameMergedRange(sheet.FindCell(0, 1), sheet.FindCell(1, 0)));
  // Unmerging from any cell of the range clears the flag on all of its cells and removes the range
  // record.
  sheet.UnmergeCells(1, 1);
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 2; ++c) EXPECT_FALSE(sheet.IsMerged(sheet.FindCell(r, c)));
  EXPECT_TRUE(sheet.MergedCells.Empty());
}

TEST_F(WorksheetLayout, RemergeFromTheSameCornerReplacesTheRange) {
  sheet.MergeCells("A1:C3");
  // Merging again from the same top-left corner replaces the earlier range instead of adding a
  // second one. C3 is no longer merged.
  sheet.MergeCells(0, 0, 0, 1);
  EXPECT_FALSE(sheet.IsMerged(sheet.FindCell(2, 2)));
  EXPECT_TRUE(sheet.IsMerged(sheet.FindCell(0, 1)));
  EXPECT_EQ(sheet.MergedCells.Count(), 1u);
  sheet.MergeCells(4, 4, 4, 4);  // a single cell is no range
  EXPECT_EQ(sheet.MergedCells.Count(), 1u);
}

TEST_F(WorksheetLayout, DeletingAMergedCellKeepsItsRecord) {
  sheet.MergeCells(0, 0, 1, 1);
  sheet.WriteNumber(1, 1, 5);
  // Deleting a merged cell that is not the base clears its content, but the cell stays as a merged
  // placeholder.
  sheet.DeleteCell(sheet.FindCell(1, 1));
  PCell cell = sheet.FindCell(1, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->ContentType, cctEmpty);
  EXPECT_TRUE(sheet.IsMerged(cell));
  sheet.DeleteCell(sheet.FindCell(0, 0));  // the base: the range goes
  EXPECT_TRUE(sheet.MergedCells.Empty());
  EXPECT_FALSE(sheet.IsMerged(sheet.FindCell(1, 1)));
}

TEST_F(WorksheetLayout, SelectCellMovesToTheMergeBase) {
  sheet.MergeCells(2, 2, 4, 4);
  // (3, 4) lies inside the range from (2, 2) to (4, 4), so the active cell moves to the base at
  // (2, 2). Cells outside any merge are selected as given.
  sheet.SelectCell(3, 4);
  EXPECT_EQ(sheet.ActiveCellRow, 2u);
  EXPECT_EQ(sheet.ActiveCellCol, 2u);
  sheet.SelectCell(7, 7);
  EXPECT_EQ(sheet.ActiveCellRow, 7u);
  EXPECT_EQ(sheet.ActiveCellCol, 7u);
}

TEST_F(WorksheetLayout, CommentChangesAreAnnounced) {
  PCell cell = sheet.GetCell(0, 0);
  sheet.WriteComment(cell, "note");
  EXPECT_TRUE(sheet.HasComment(cell));
  EXPECT_EQ(sheet.ReadComment(cell), "note");
  sheet.WriteComment(cell, "");
  EXPECT_FALSE(sheet.HasComment(cell));
  EXPECT_TRUE(sheet.Comments.Empty());
  // Writing empty text removes the comment, and that removal fires a change event as well.
  EXPECT_EQ(cellEvents.size(), 2u);  // the removal too
}

TEST_F(WorksheetLayout, RowHeightsInUnitsAndHiddenRows) {
  sheet.WriteRowHeight(3, 72, suPoints);
  // 72 points equal 25.4 mm, or exactly one inch.
  EXPECT_NEAR(sheet.GetRowHeight(3, suMillimeters), 25.4, 1e-4);
  EXPECT_NEAR(sheet.GetRowHeight(3, suInches), 1.0, 1e-6);
  // A row with no height of its own reports the sheet default of 15 points.
  EXPECT_NEAR(sheet.GetRowHeight(4, suPoints), 15.0, 1e-4);  // default
  sheet.HideRow(3);
  // A height written while the row is hidden does not change the height reported afterwards, which
  // stays 25.4 mm.
  sheet.WriteRowHeight(3, 10, suMillimeters);
  EXPECT_NEAR(sheet.GetRowHeight(3, suMillimeters), 25.4, 1e-4);
  EXPECT_TRUE(sheet.RowHidden(3));
  sheet.ShowRow(3);
  EXPECT_FALSE(sheet.RowHidden(3));
  EXPECT_NEAR(sheet.ReadDefaultColWidth(suPoints), 72.0, 1e-3);
  // A height written for UNASSIGNED_ROW_COL_INDEX creates no row record, so only row 3's record
  // exists.
  sheet.WriteRowHeight(UNASSIGNED_ROW_COL_INDEX, 10, suMillimeters);
  EXPECT_EQ(sheet.Rows.Count(), 1u);
}

TEST_F(WorksheetLayout, PageBreakRecordsComeAndGo) {
  sheet.AddPageBreakToRow(5);
  EXPECT_TRUE(sheet.IsPageBreakRow(5));
  EXPECT_EQ(sheet.Rows.Count(), 1u);
  sheet.RemovePageBreakFromRow(5);
  // The row record exists only for the page break, so removing the break removes the record too.
  EXPECT_EQ(sheet.Rows.Count(), 0u);
  sheet.WriteRowHeight(6, 10, suMillimeters);
  sheet.AddPageBreakToRow(6);
  sheet.RemovePageBreakFromRow(6);
  // Row 6 keeps its record because of its custom height.
  EXPECT_EQ(sheet.Rows.Count(), 1u);  // still has a custom height
  sheet.AddPageBreakToCol(2);
  EXPECT_TRUE(sheet.IsPageBreakCol(2));
  EXPECT_FALSE(sheet.IsPageBreakCol(3));
}

TEST_F(WorksheetLayout, NewCellsTakeRowThenColumnFormat) {
  PCell probe = sheet.GetCell(0, 0);
  sheet.WriteHorAlignment(probe, haRight);
  int32_t right = probe->FormatIndex;
  sheet.WriteBackgroundColor(probe, scRed);
  int32_t red = probe->FormatIndex;
  sheet.WriteColFormatIndex(5, right);
  sheet.WriteRowFormatIndex(7, red);
  // A new cell takes its row's format first, then its column's, then record 0: (7,5) gets red from
  // row 7, (8,5) gets right alignment from column 5, and (8,6) gets neither.
  EXPECT_EQ(sheet.GetCell(7, 5)->FormatIndex, red);
  EXPECT_EQ(sheet.GetCell(8, 5)->FormatIndex, right);
  EXPECT_EQ(sheet.GetCell(8, 6)->FormatIndex, 0);
  EXPECT_TRUE(sheet.HasRowFormats());
  // Row 7's format applies at any column, including one with no cell.
  EXPECT_EQ(sheet.GetPointerToEffectiveCellFormat(7, 100), book.GetPointerToCellFormat(red));
}

TEST_F(WorksheetLayout, CalcRowHeightFollowsTheLargestFont) {
  sheet.WriteFont(sheet.GetCell(2, 0), "Arial", 20, {}, scBlack);
  // The 20-point font sets the row height: 20 × 25.4 / 72, about 7.056 mm. A row with no cells
  // keeps the default height.
  EXPECT_NEAR(sheet.CalcRowHeight(2), 20 * 25.4 / 72, 1e-4);
  EXPECT_NEAR(sheet.CalcRowHeight(3), sheet.ReadDefaultRowHeight(suMillimeters), 1e-4);
}

TEST_F(WorksheetLayout, SelectionText) {
  sheet.SetSelection({{0, 0, 1, 1}, {4, 2, 4, 2}});
  // Ranges are written in A1 form and joined by commas, and a one-cell range is written as a
  // single cell, C5.
  EXPECT_EQ(sheet.GetSelectionAsString(), "A1:B2,C5");
  sheet.ActiveCellRow = 4;
  sheet.ActiveCellCol = 2;
  // The active cell (4, 2) is C5, which is the second range, index 1.
  EXPECT_EQ(sheet.GetSelectionRangeIndexOfActiveCell(), 1);
  sheet.WriteNumber(0, 0, 1);
  sheet.WriteNumber(4, 2, 1);
  sheet.WriteNumber(9, 9, 1);
  sheet.DeleteSelection();
  // Only the cell at (9, 9), outside both ranges, is left, and the selection is cleared.
  EXPECT_EQ(sheet.GetCellCount(), 1u);
  EXPECT_EQ(sheet.GetSelectionCount(), 0);
}

TEST_F(WorksheetLayout, ViewSettings) {
  int zooms = 0, changes = 0;
  sheet.OnZoom = [&](TsWorksheet&) { ++zooms; };
  book.OnChangeWorksheet = [&](TsWorkbook&, TsWorksheet&) { ++changes; };
  sheet.SetZoomFactor(1.0);
  sheet.SetZoomFactor(1.5);
  sheet.SetTabColor(scRed);
  sheet.SetTabColor(scRed);
  sheet.Protect(true);
  // A zoom of 1.0 fired no OnZoom event and 1.5 fired one. Setting the same tab colour twice
  // counts as one change, and Protect counts as the second.
  EXPECT_EQ(zooms, 1);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(sheet.IsProtected());
  // Protecting sets these option and protection bits, checked against fixed masks.
  EXPECT_EQ(sheet.Options.ToBits() & 0x43u, 0x43u);
  EXPECT_EQ(sheet.Protection.ToBits(), 0x7FFu);
}

}  // namespace
}  // namespace cellora
