// A copy of everything some rectangles of a worksheet hold — cells with their values, formula
// texts and format indexes, comments, hyperlinks and the merged ranges that touch them — taken
// before a command changes them, so that the undo can put them back. Only the cells that exist
// are copied: an undo record of a 1,000 x 100 block costs the cells it had, not the area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/cells.h"

namespace cellora {

class TsWorksheet;

class TsCellBlockImage {
 public:
  // Copies what the ranges hold. Overlapping ranges are fine: each cell is copied once.
  void Capture(const TsWorksheet& sheet, const std::vector<TsCellRange>& ranges);
  // Empties the captured ranges and puts the copied content back; merged ranges that touch the
  // ranges are replaced by the copied ones. Reports the ranges as changed.
  void Restore(TsWorksheet& sheet) const;

  const std::vector<TsCellRange>& Ranges() const { return ranges_; }
  size_t CellCount() const { return cells_.size(); }
  size_t MemoryUsed() const;
  void Clear();

 private:
  std::vector<TsCellRange> ranges_;
  std::vector<TCell> cells_;
  struct TFormulaText {
    uint32_t Row, Col;
    std::string Text;
    uint32_t ArrayRows = 0, ArrayCols = 0;
  };
  std::vector<TFormulaText> formulas_;
  std::vector<TsComment> comments_;
  std::vector<TsHyperlink> hyperlinks_;
  std::vector<TsCellRange> merges_;
  size_t textBytes_ = 0;
};

// The merged ranges of `sheet` that touch any of `ranges`.
std::vector<TsCellRange> MergesTouching(const TsWorksheet& sheet,
                                        const std::vector<TsCellRange>& ranges);
// `ranges` grown until every merged range they touch lies wholly inside one of them.
std::vector<TsCellRange> GrowToWholeMerges(const TsWorksheet& sheet,
                                           std::vector<TsCellRange> ranges);
bool RangesIntersect(const TsCellRange& a, const TsCellRange& b);

}  // namespace cellora
