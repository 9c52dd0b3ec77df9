// The record an insertion or deletion of rows or columns fills for its undo and for the
// recalculation that follows it.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/types.h"
#include "model/defined_names.h"
#include "model/kept_content.h"
#include "model/page_layout.h"
#include "model/tables.h"

namespace cellora {

// What an insert or delete changed beyond moving things, so that an undo can restore it exactly,
// and which formulas a recalculation must look at. The edit resets the log before filling it.
//
// Undo of a delete: insert the same lines, put the deleted lines' content back, then write the
// logged formula texts at their positions and restore the names, merged ranges and view. Undo of
// an insert: delete the same lines and restore the same way.
struct TsRowColEditLog {
  struct TFormulaText {
    int32_t SheetIndex;
    uint32_t Row, Col;
    std::string Text;
  };
  // Formulas (any sheet) whose references changed other than by moving: a reference became
  // #REF!, a range lost its first or last line, a reference was pushed against the sheet's end.
  // Row/Col are the formula's position BEFORE the edit, Text its fdExcelA1 text before the edit.
  // Formulas in deleted lines are not listed: they go with their cells.
  std::vector<TFormulaText> ChangedFormulas;
  // Every defined name before the edit: the workbook's and each sheet's (by sheet index).
  std::vector<TsDefinedName> BookNames;
  std::vector<std::vector<TsDefinedName>> SheetNames;
  // The edited sheet's tables before the edit.
  std::vector<TsTable> Tables;
  // The edited sheet's page layout before the edit (print ranges and repeated lines).
  TsPageLayout PageLayout;
  // The edited sheet's merged ranges before the edit.
  std::vector<TsCellRange> MergedRanges;
  // The edited sheet's frozen panes, active cell and selection before the edit (deleting lines
  // can shrink or clamp them).
  int32_t LeftPaneWidth = 0;
  int32_t TopPaneHeight = 0;
  uint32_t ActiveCellRow = 0;
  uint32_t ActiveCellCol = 0;
  std::vector<TsCellRange> Selection;
  // Slots and stale marks of the workbook's kept content before the edit.
  TsKeptState Kept;
  // Formulas whose result may differ after the edit, by position AFTER the edit (sheet index,
  // row, col): references resized or lost, or calls of a function with the trait
  // ftReadsPosition (see function_registry.h) in a formula that moved or whose references moved.
  std::vector<std::tuple<int32_t, uint32_t, uint32_t>> Recalc;
  // A defined name's range was resized or lost: the whole workbook must be recalculated.
  bool RecalcAll = false;
};

}  // namespace cellora
