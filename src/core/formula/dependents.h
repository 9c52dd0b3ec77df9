// Recalculation after an edit: only the formulas that read the changed cells, directly or through
// other formulas, plus the volatile ones — not the whole workbook.
//
// How dependents are found: the workbook's calculation context keeps a dependency index, built
// from the parsed formulas the first time it is needed and again whenever the workbook's
// structure version changes (rows or columns inserted or deleted, sheets added, removed, moved or
// renamed, cells moved). For each sheet it holds the single-cell references as a sorted array of
// (referenced cell, formula) pairs, and the range references in buckets of 256 rows x 16 columns
// (a range that covers many buckets, such as a whole column, goes to a short list that is checked
// against the changed area as a whole). Formulas written since the index was built are added to
// it as they are seen among the changed cells; entries left by formulas that were since changed
// or removed only cause a harmless extra calculation, and the index is rebuilt once they pile up.
// From the changed cells the dependents are collected breadth first (a dependent's own cell is
// a changed cell in turn); they are marked not calculated and calculated, each reading the
// formulas it needs first, as a full calculation would.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/types.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;

// Cells of one sheet that an action changed: single cells and whole rectangles.
struct TsCellChanges {
  TsWorksheet* Sheet = nullptr;
  const std::vector<std::pair<uint32_t, uint32_t>>* Cells = nullptr;
  const std::vector<TsCellRange>* Ranges = nullptr;
};

// A formula by position.
struct TsFormulaRef {
  int32_t Sheet;
  uint32_t Row, Col;
  bool operator==(const TsFormulaRef&) const = default;
};

// Calculates the formulas in and depending on the changed cells, the `extra` formulas and their
// dependents, and the volatile formulas. Returns the message of the first calculation error (a
// circular reference); the other formulas are still calculated.
std::string RecalculateDependents(TsWorkbook& book, const std::vector<TsCellChanges>& changes,
                                  const std::vector<TsFormulaRef>& extra);

// The formulas that read cell (row, col) of sheet `sheetIndex` directly, by the dependency index
// (for tests and for listeners that ask which cells an edit affects).
std::vector<TsFormulaRef> DirectDependents(TsWorkbook& book, int32_t sheetIndex, uint32_t row,
                                           uint32_t col);

}  // namespace cellora
