/*
 * Lets the formulas of a sheet that have the same relative form share one parsed tree, each
 * holding a row and column offset from the cell the tree was parsed for. Share finds a stored tree
 * by a hash of the sheet and the R1C1 text, or stores the new tree for later formulas.
 * ShareCopiedTree reuses a source formula's tree for a copy, and FormulaTreeText prints a tree at
 * a formula's offset. OwnFormulaParser gives a formula its own reparsed copy before an edit.
 */
#include "formula/formula_groups.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>

#include "formula/calculation.h"
#include "formula/parser.h"
#include "model/cells.h"
#include "model/worksheet.h"

namespace cellora {

// A tree cannot be shared when the parse has no root, when the tree links to other sheets, or when
// its root is an unreadable-text node.
bool CanShareTree(const TsSpreadsheetParser& parser) {
  TsExprNode* root = parser.Root();
  return root && !root->Has3DLink() && typeid(*root) != typeid(TsUnreadableExprNode);
}

TsFormulaTree TsFormulaGroups::Share(TsWorksheet& sheet, uint32_t row, uint32_t col,
                                     std::unique_ptr<TsSpreadsheetParser> parser) {
  if (!CanShareTree(*parser)) return TsFormulaTree(std::move(parser));
  const std::string form = parser->R1C1Expression(row, col);
  // The key mixes the form's hash with the sheet's address, so equal forms on two sheets get
  // different entries; the checks below catch a collision.
  const uint64_t key = std::hash<std::string>()(form) ^ (reinterpret_cast<uintptr_t>(&sheet) * 0x9E3779B97F4A7C15ULL);
  TEntry& entry = entries_[key];
  if (std::shared_ptr<TsParsedFormula> tree = entry.Tree.lock()) {
    auto* shared = static_cast<TsSpreadsheetParser*>(tree.get());
    // The stored form is printed only when a later formula first lands on this entry, from the
    // cell the tree was parsed for, so the dereference below is set.
    if (entry.Sheet == &sheet && shared->GroupTree && !entry.Form)
      entry.Form = std::make_unique<std::string>(shared->R1C1Expression(entry.Row, entry.Col));
    // A tree parsed at row 1, col 1 and a formula at row 4, col 1 give the shift (3, 0).
    if (entry.Sheet == &sheet && shared->GroupTree && *entry.Form == form)
      return TsFormulaTree::Shared(std::move(tree), static_cast<int32_t>(int64_t{row} - entry.Row),
                                   static_cast<int32_t>(int64_t{col} - entry.Col));
    // Another form with the same hash keeps its place; this tree stays the formula's own.
    if (entry.Sheet == &sheet && shared->GroupTree) return TsFormulaTree(std::move(parser));
  }
  // Entries of trees that are gone are dropped now and then.
  if (++addedSincePurge_ > 65536 && addedSincePurge_ > entries_.size() / 2) {
    addedSincePurge_ = 0;
    // The current key is kept so that `entry` still refers to a live element; erasing other
    // elements of an unordered_map leaves it valid.
    std::erase_if(entries_, [&](const auto& e) { return e.first != key && e.second.Tree.expired(); });
  }
  // This is reached for a new form, a dead tree, another sheet's entry, or a tree that
  // OwnFormulaParser withdrew; the new entry has no stored form yet.
  parser->GroupTree = true;
  std::shared_ptr<TsParsedFormula> tree(std::move(parser));
  entry = {tree, &sheet, row, col, nullptr};
  return TsFormulaTree::Shared(std::move(tree), 0, 0);
}

TsFormulaTree ShareCopiedTree(const TsFormula& source, uint32_t row, uint32_t col) {
  auto* parser = dynamic_cast<TsSpreadsheetParser*>(source.Parser.get());
  if (!parser || !CanShareTree(*parser)) return {};
  // For a source at row 7 whose tree has ShareRow 2, a copy to row 10 gives 10 - 7 + 2 = 5 from
  // the tree's own cell.
  const int64_t dRow = int64_t{row} - source.Row + source.Parser.ShareRow();
  const int64_t dCol = int64_t{col} - source.Col + source.Parser.ShareCol();
  bool inside = true;
  auto check = [&](uint32_t v, bool relative, int64_t d, uint32_t limit) {
    const int64_t moved = int64_t{v} + (relative ? d : 0);
    if (moved < 0 || moved >= int64_t{limit}) inside = false;
  };
  parser->IterateNodes([&](TsExprNode& node) {
    if (typeid(node) == typeid(TsCellExprNode)) {
      auto& c = static_cast<TsCellExprNode&>(node);
      check(c.Row, c.Flags.Contains(rfRowRelative), dRow, kSheetMaxRows);
      check(c.Col, c.Flags.Contains(rfColRelative), dCol, kSheetMaxCols);
    } else if (typeid(node) == typeid(TsCellRangeExprNode)) {
      auto& g = static_cast<TsCellRangeExprNode&>(node);
      check(g.Row1, g.Flags.Contains(rfRowRelative), dRow, kSheetMaxRows);
      check(g.Row2, g.Flags.Contains(rfRow2Relative), dRow, kSheetMaxRows);
      check(g.Col1, g.Flags.Contains(rfColRelative), dCol, kSheetMaxCols);
      check(g.Col2, g.Flags.Contains(rfCol2Relative), dCol, kSheetMaxCols);
    }
    return false;
  });
  // The handle stores int32 offsets, so a larger distance also gives no shared tree.
  if (!inside || dRow < INT32_MIN || dRow > INT32_MAX || dCol < INT32_MIN || dCol > INT32_MAX) return {};
  return TsFormulaTree::Shared(source.Parser.Pointer(), static_cast<int32_t>(dRow),
                               static_cast<int32_t>(dCol));
}

std::string FormulaTreeText(TsSpreadsheetParser& parser, const TsFormula& formula,
                            TsFormulaDialect dialect) {
  if (!formula.Parser.IsShifted()) return parser.Expression(dialect);
  const int32_t dr = formula.Parser.ShareRow(), dc = formula.Parser.ShareCol();
  // A negative shift is passed as its magnitude in the first pair and a positive one in the
  // second: ShareRow -3 and ShareCol 2 pass 3, 0, 0, 2.
  return parser.ShiftedExpression(dialect, dr < 0 ? static_cast<uint32_t>(-int64_t{dr}) : 0,
                                  dc < 0 ? static_cast<uint32_t>(-int64_t{dc}) : 0,
                                  dr > 0 ? static_cast<uint32_t>(dr) : 0,
                                  dc > 0 ? static_cast<uint32_t>(dc) : 0);
}

TsSpreadsheetParser& OwnFormulaParser(TsWorksheet& sheet, TsFormula& formula) {
  TsSpreadsheetParser& parser = FormulaParser(sheet, formula);
  if (!formula.Parser.IsShared() && !formula.Parser.IsShifted()) {
    parser.GroupTree = false;  // no longer offered: it is about to change
    return parser;
  }
  // The copy is parsed from the formula's text, or from the shared tree printed at this formula's
  // offset, so the group's tree is not touched.
  const std::string text = formula.Text.empty() ? FormulaTreeText(parser, formula, fdExcelA1) : formula.Text;
  auto own = std::make_unique<TsSpreadsheetParser>(&sheet);
  own->AddDefinedNames();
  own->SetExpression(text, fdExcelA1);
  TsSpreadsheetParser& result = *own;
  formula.Parser = std::move(own);
  return result;
}

}  // namespace cellora
