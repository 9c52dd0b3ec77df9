// What one user action (or one undo or redo) changed, as the edit session tells its listeners:
// once per action, after the recalculation.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/set.h"
#include "base/types.h"

namespace cellora {

class TsWorksheet;

enum TsChangeFlag : uint8_t {
  chValues,     // cell contents (values, texts, formulas)
  chFormats,    // cell, row or column formats, sizes, hidden lines, merges, comments, hyperlinks
  chStructure,  // rows or columns inserted or deleted: positions moved
  chSheets,     // sheets added, removed, renamed, moved; another sheet became active
  chSelection,  // active cell or selection
  chView,       // zoom, frozen panes, grid lines, headers, direction, tab colour, protection
  chCalculated, // formula results stored by the recalculation
  chWorkbook    // a different workbook: everything is new
};
using TsChangeFlags = TSet<TsChangeFlag, uint8_t>;

// A growing bounding rectangle.
struct TsBounds {
  bool Empty = true;
  TsCellRange Range;
  void Add(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);
  void Add(uint32_t row, uint32_t col) { Add(row, col, row, col); }
  void Add(const TsCellRange& r) { Add(r.Row1, r.Col1, r.Row2, r.Col2); }
};

// The changes of one sheet.
struct TsSheetChanges {
  TsWorksheet* Sheet = nullptr;
  TsChangeFlags Flags;
  // Cells the action changed (values or formats), and cells whose formula result the
  // recalculation stored; a listener that repaints needs only these rectangles.
  TsBounds Edited;
  TsBounds Calculated;
  // Each cell the action changed, and each rectangle it may have changed as a whole (a block put
  // back by an undo), for listeners that look at the cells themselves.
  std::vector<std::pair<uint32_t, uint32_t>> EditedCells;
  std::vector<TsCellRange> EditedRanges;
  // Rows and columns whose records (size, hidden, format, page break) changed.
  TsBounds Rows;  // Row1..Row2 are the rows; columns unused
  TsBounds Cols;  // Col1..Col2 are the columns; rows unused
};

struct TsChangeSet {
  TsChangeFlags Flags;
  std::vector<TsSheetChanges> Sheets;
  // Whether this change is the result of an undo or a redo.
  bool FromHistory = false;
  const TsSheetChanges* Find(const TsWorksheet* sheet) const;
  bool Empty() const { return Flags.Empty() && Sheets.empty(); }
};

// Implemented by whoever shows or follows the workbook: the grid, the sheet tabs, the inspector,
// the editor bar, the AI layer.
class TsWorkbookListener {
 public:
  virtual ~TsWorkbookListener() = default;
  virtual void WorkbookChanged(const TsChangeSet& changes) = 0;
};

}  // namespace cellora
