// Sorting a range as one undo step. The lines (rows, or columns when sorting left to right) move
// with everything they hold: values, formulas, formats, comments and hyperlinks. A moved formula
// keeps its references to cells outside the sorted range, while references into its own line of
// the range move with the line, so that a row-wise formula such as =B2*C2 keeps reading its own
// row. The undo puts the lines back by the inverse order and restores the rewritten formulas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit_command.h"
#include "model/sorting.h"

namespace cellora {

class TsSortCommand : public TsEditCommand {
 public:
  TsSortCommand(int32_t sheet, const TsSortParams& params, const TsCellRange& range);
  std::string Caption() const override { return "Sort"; }
  TsChangeFlags Flags() const override { return {chValues, chFormats}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override;
  bool IsNoOp() const override { return applied_ && moved_ == 0; }

 private:
  struct TFormulaText {
    uint32_t Row, Col;  // where the formula stands after the sort
    std::string Text;   // its text before
    uint32_t ArrayRows = 0, ArrayCols = 0;
  };
  int32_t sheet_;
  TsSortParams params_;
  TsCellRange range_;
  std::vector<uint32_t> order_;
  std::vector<TFormulaText> formulas_;
  size_t moved_ = 0;
  bool applied_ = false;
};

}  // namespace cellora
