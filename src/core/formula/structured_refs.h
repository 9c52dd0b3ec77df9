// References to tables by name: "Sales[Jan]", "Sales[]", "Sales[[#All],[Jan]:[Feb]]",
// "Sales[@Jan]" (the formula's own row), "[@Jan]" inside the table. They name a table and its
// columns, not cells: each evaluation finds the cells in the table's present range, so the
// reference follows the table as lines are inserted and deleted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/types.h"
#include "formula/nodes.h"

namespace cellora {

class TsTable;
class TsWorksheet;

// Parts of a table's rows; none given means the data rows.
enum TsTableArea : uint8_t {
  taData = 1,
  taHeaders = 2,
  taTotals = 4,
  taAll = 8,
  taThisRow = 16,
};

struct TsStructuredRef {
  std::string Table;             // empty: the table holding the formula's cell
  uint8_t Areas = 0;             // TsTableArea bits
  std::string Column1, Column2;  // empty Column1: every column; empty Column2: one column
};

// Reads the bracketed part of a structured reference that starts at text[pos] ("["), and
// returns the position after its closing "]". Items are separated by "," or by `listSeparator`.
// Throws EExprScanner when the text is no structured reference.
size_t ParseStructuredRef(std::string_view text, size_t pos, char listSeparator, TsStructuredRef& ref);

// The cells `ref` stands for in a formula at (row, col) of `own`: the table's sheet and the
// range. #REF! for an unknown table or column or a missing part (no headers, no totals row),
// #VALUE! for the formula's own row outside the table's data rows.
TsErrorValue ResolveStructuredRef(const TsStructuredRef& ref, const TsWorksheet& own, uint32_t row,
                                  uint32_t col, TsWorksheet*& sheet, TsCellRange& range);

// The reference as text. File form ("Sales[[#This Row],[Jan]]") or the short form people type
// ("Sales[@Jan]"); `table` is the name to write (may be empty).
std::string StructuredRefText(const TsStructuredRef& ref, std::string_view table, bool shortForm);

class TsStructuredRefExprNode : public TsExprNode {
 public:
  TsStructuredRefExprNode(TsExpressionParser* parser, TsStructuredRef ref)
      : TsExprNode(parser), Ref(std::move(ref)) {}
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  bool IterateNodes(const TsExprNodeVisitor& visit) override { return visit(*this); }
  TsResultType NodeType() const override { return rtCellRange; }
  const char* ClassName() const override { return "TsStructuredRefExprNode"; }

  // The cells this node stands for in the formula at (row, col).
  TsErrorValue Resolve(uint32_t row, uint32_t col, TsWorksheet*& sheet, TsCellRange& range) const;
  // The cell of the formula being evaluated or printed.
  void FormulaCell(uint32_t& row, uint32_t& col) const;

  TsStructuredRef Ref;
};

}  // namespace cellora
