// Where a workbook reports its changes to an edit layer. The model calls the sink from the same
// places that raise its change events; the sink decides when to recalculate and whom to tell, so
// that a user action that changes many cells recalculates and notifies once.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace cellora {

class TsWorksheet;

class TsChangeSink {
 public:
  virtual ~TsChangeSink() = default;
  // The content or format of a cell changed. `calculated` when a calculation stored a formula's
  // result, as opposed to an edit.
  virtual void CellChanged(TsWorksheet& sheet, uint32_t row, uint32_t col, bool calculated) = 0;
  // Every cell of a rectangle may have changed (a block put back by an undo).
  virtual void CellRangeChanged(TsWorksheet& sheet, const TsCellRange& range) = 0;
  virtual void RowChanged(TsWorksheet& sheet, uint32_t row) = 0;
  // Rows (columns) of the sheet were inserted or deleted: its content moved.
  virtual void LinesMoved(TsWorksheet& sheet, bool isRow) = 0;
  virtual void ColChanged(TsWorksheet& sheet, uint32_t col) = 0;
  // A sheet-wide setting changed: zoom, options, protection, direction, tab colour, panes.
  virtual void SheetChanged(TsWorksheet& sheet) = 0;
  // Sheets were added, removed, renamed or moved.
  virtual void SheetListChanged() = 0;
  virtual void ActiveSheetChanged() = 0;
  virtual void ActiveCellChanged(TsWorksheet& sheet) = 0;
};

}  // namespace cellora
