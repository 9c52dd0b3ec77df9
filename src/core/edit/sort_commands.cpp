/*
 * Sorts a range as one undoable step. Apply trims the range to used cells, checks it, gets a line
 * permutation from SortOrder and reorders the lines. It then rewrites formulas whose references
 * point into their own pre-sort line, saving each old text. Revert writes those texts back first,
 * then applies the inverse permutation. ReportChanged refreshes caches and notifies after either
 * direction.
 */
#include "edit/sort_commands.h"

#include <algorithm>

#include "base/exceptions.h"
#include "edit/cell_commands.h"
#include "formula/calc_context.h"
#include "model/formula_engine_link.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

TsSortCommand::TsSortCommand(int32_t sheet, const TsSortParams& params, const TsCellRange& range)
    : sheet_(sheet), params_(params), range_(range) {
  // Normalises the range so that Row1 ≤ Row2 and Col1 ≤ Col2. For example, rows 9..3 become 3..9.
  if (range_.Row1 > range_.Row2) std::swap(range_.Row1, range_.Row2);
  if (range_.Col1 > range_.Col2) std::swap(range_.Col1, range_.Col2);
}

namespace {

void ReportChanged(TsWorksheet& sheet, const TsCellRange& range) {
  sheet.UpdateCaches();
  sheet.Book().StructureChanged();  // formulas stand elsewhere: the dependency index is rebuilt
  if (TsChangeSink* sink = sheet.Book().ChangeSink()) sink->CellRangeChanged(sheet, range);
}

}  // namespace

void TsSortCommand::Apply(TsEditContext& ctx) {
  // Reset first, so an Apply that throws in the checks leaves Revert with nothing to do.
  applied_ = false;
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Only the used part of the range can hold anything to sort (whole columns are common).
  TsCellRange range = range_;
  uint32_t lastRow = 0, lastCol = 0, firstRow = 0, firstCol = 0;
  // A sheet with no used cells has nothing to sort. Marking it applied lets IsNoOp report it when
  // moved_ is 0.
  if (!sheet.Cells.GetBounds(firstRow, firstCol, lastRow, lastCol)) {
    applied_ = true;
    return;
  }
  // Only the far edges are clipped. Example: a whole column, rows 0..1048575, with row 40 as the
  // last used row becomes rows 0..40.
  range.Row2 = std::min(range.Row2, lastRow);
  range.Col2 = std::min(range.Col2, lastCol);
  if (range.Row1 > range.Row2 || range.Col1 > range.Col2) {
    applied_ = true;
    return;
  }
  // The trimmed range is stored, so the permutation, Revert and the line order all refer to the
  // same lines.
  range_ = range;
  CheckSortable(sheet, range_);
  CheckCellsUnlocked(sheet, {range_});

  order_ = SortOrder(sheet, params_, range_);
  moved_ = 0;
  // Counts lines that change place. For example, order {0,2,1} gives 2.
  for (uint32_t i = 0; i < order_.size(); ++i) moved_ += order_[i] != i;
  formulas_.clear();
  applied_ = true;
  if (moved_ == 0) return;

  // When params_.SortByCols is set, lines are rows and first is the top row; otherwise lines are
  // columns.
  const bool byRows = params_.SortByCols;
  const uint32_t first = byRows ? range_.Row1 : range_.Col1;
  ApplyLineOrder(sheet, range_, byRows, order_);
  if (sheet.Book().CalcState) CalcContextOf(sheet.Book()).AIAnswers.ReorderLines(&sheet, range_, byRows, order_);

  // References into a formula's own line follow the line.
  TsFormulaEngine* engine = GetFormulaEngine();
  if (engine && !sheet.Book().Options.Contains(boIgnoreFormulas) && !sheet.Formulas.Empty()) {
    std::vector<TsFormula*> moved;
    TsFormulaEnumerator e(sheet.Formulas, range_.Row1, range_.Col1, range_.Row2, range_.Col2, false);
    while (e.MoveNext()) moved.push_back(e.Current());
    for (TsFormula* f : moved) {
      // order_[now] is the pre-sort position of the line now at now. Example: first 5 and a
      // formula at row 7 give now 2. With order_[2] 0, it was row 5, own is row 5 across the
      // range's columns, and delta is +2.
      const uint32_t now = (byRows ? f->Row : f->Col) - first;
      const uint32_t was = order_[now];
      if (was == now) continue;
      const TsCellRange own = byRows ? TsCellRange{first + was, range_.Col1, first + was, range_.Col2}
                                     : TsCellRange{range_.Row1, first + was, range_.Row2, first + was};
      const int64_t delta = int64_t{now} - int64_t{was};
      try {
        // The false call only tests whether the formula refers into own. The old text is read and
        // the true call rewrites only when the test succeeds.
        if (!engine->FixMovedBlock(sheet, *f, sheet, own, sheet, byRows ? delta : 0, byRows ? 0 : delta, false))
          continue;
        std::string before = sheet.ReadFormula(sheet.FindCell(f->Row, f->Col));
        engine->FixMovedBlock(sheet, *f, sheet, own, sheet, byRows ? delta : 0, byRows ? 0 : delta, true);
        // Stored at the post-sort position, which is where Revert finds the cell before it moves
        // lines back.
        formulas_.push_back({f->Row, f->Col, std::move(before), f->ArrayRows, f->ArrayCols});
      } catch (const ETabulo&) {
        // a formula that does not parse reads nothing to follow
      }
    }
  }
  ReportChanged(sheet, range_);
}

void TsSortCommand::Revert(TsEditContext& ctx) {
  if (!applied_) return;
  applied_ = false;
  if (moved_ == 0) return;
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Texts go back before the lines move, because the saved positions are post-sort positions.
  for (const TFormulaText& f : formulas_) {
    PCell cell = sheet.FindCell(f.Row, f.Col);
    if (!cell) continue;
    sheet.WriteFormula(cell, f.Text, fdExcelA1);
    if (TsFormula* formula = sheet.Formulas.FindFormula(f.Row, f.Col)) {
      formula->ArrayRows = f.ArrayRows;
      formula->ArrayCols = f.ArrayCols;
    }
  }
  // The inverse permutation is recomputed here rather than stored, both for the cells and for the
  // AI answer lines.
  ApplyLineOrder(sheet, range_, params_.SortByCols, InverseOrder(order_));
  if (sheet.Book().CalcState)
    CalcContextOf(sheet.Book()).AIAnswers.ReorderLines(&sheet, range_, params_.SortByCols, InverseOrder(order_));
  ReportChanged(sheet, range_);
}

size_t TsSortCommand::MemoryUsed() const {
  size_t bytes = sizeof(*this) + order_.capacity() * sizeof(uint32_t) + params_.Keys.size() * sizeof(TsSortKey);
  for (const TFormulaText& f : formulas_) bytes += sizeof(f) + f.Text.size();
  return bytes;
}

}  // namespace cellora
