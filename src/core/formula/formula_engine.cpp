#include "formula/formula_engine.h"

#include <algorithm>

#include <typeinfo>

#include "formula/builtins/builtins.h"
#include "formula/calc_context.h"
#include "formula/calculation.h"
#include "formula/formula_groups.h"
#include "formula/parser.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

std::unique_ptr<TsSpreadsheetParser> NewParser(TsWorksheet& sheet) {
  auto parser = std::make_unique<TsSpreadsheetParser>(&sheet);
  parser->AddDefinedNames();
  return parser;
}

// Runs `change` over the formula's reference nodes; on a change the record gets the fdExcelA1
// text of the changed tree (unless `keepText`).
template <class F>
bool WalkReferences(TsWorksheet& sheet, TsFormula& formula, F change, bool keepText = false) {
  TsSpreadsheetParser& parser = OwnFormulaParser(sheet, formula);
  bool changed = parser.IterateNodes(change);
  if (changed && !keepText) formula.Text = parser.Expression(fdExcelA1);
  return changed;
}

// First and last coordinate of a range node along rows or columns.
uint32_t& First(TsCellRangeExprNode& n, bool isRow) { return isRow ? n.Row1 : n.Col1; }
uint32_t& Last(TsCellRangeExprNode& n, bool isRow) { return isRow ? n.Row2 : n.Col2; }

}  // namespace

TsFormulaEngine::TParseResult TsCelloraFormulaEngine::ParseFormula(TsWorksheet& sheet,
                                                                   uint32_t row, uint32_t col,
                                                                   std::string_view text,
                                                                   TsFormulaDialect dialect) {
  auto parser = NewParser(sheet);
  if (dialect == fdExcelR1C1) parser->SetR1C1Expression(text, row, col);
  else parser->SetExpression(text, dialect);
  TParseResult result;
  // Printed for its cell: a table reference without the table's name ("[@Jan]") gets the name
  // of the table holding the cell.
  result.TextA1 = dialect == fdExcelR1C1 ? parser->Expression(fdExcelA1)
                                         : parser->ShiftedExpression(fdExcelA1, row, col, row, col);
  // The stored parser keeps no pointer to the workbook's locale record (the localized
  // dialect borrows it), so that its sheet may move to another workbook.
  parser->SetDialect(fdExcelA1);
  result.RefersToOtherSheets = parser->Has3DLinks();
  if (TsWorkbook* book = sheet.Workbook())
    result.Parser = CalcContextOf(*book).Groups.Share(sheet, row, col, std::move(parser));
  else
    result.Parser = std::move(parser);
  return result;
}

TsFormulaEngine::TParseResult TsCelloraFormulaEngine::KeepUnreadable(TsWorksheet& sheet,
                                                                     std::string_view text,
                                                                     TsFormulaDialect dialect) {
  auto parser = NewParser(sheet);
  parser->SetUnreadableExpression(text, dialect);
  TParseResult result;
  result.TextA1 = parser->Expression(fdExcelA1);
  result.Parser = std::move(parser);
  return result;
}

namespace {

// The formula's tree and the cell it is written for: a tree of a group is written for another
// cell than the formula's. Where that cell lies outside the sheet, a private copy stands in.
TsSpreadsheetParser* ReadableTree(TsWorksheet& sheet, const TsFormula& formula,
                                  std::unique_ptr<TsSpreadsheetParser>& temp, uint32_t& row,
                                  uint32_t& col) {
  row = formula.Row;
  col = formula.Col;
  auto* parser = dynamic_cast<TsSpreadsheetParser*>(formula.Parser.get());
  if (!parser || !formula.Parser.IsShifted()) return parser;
  const int64_t r = int64_t{formula.Row} - formula.Parser.ShareRow();
  const int64_t c = int64_t{formula.Col} - formula.Parser.ShareCol();
  if (r >= 0 && c >= 0) {
    row = static_cast<uint32_t>(r);
    col = static_cast<uint32_t>(c);
    return parser;
  }
  temp = NewParser(sheet);
  temp->SetExpression(FormulaTreeText(*parser, formula, fdExcelA1), fdExcelA1);
  return temp.get();
}

}  // namespace

std::string TsCelloraFormulaEngine::FormulaAsString(TsWorksheet& sheet, const TsFormula& formula,
                                                    TsFormulaDialect dialect) {
  std::unique_ptr<TsSpreadsheetParser> temp;
  uint32_t row = 0, col = 0;
  TsSpreadsheetParser* parser = ReadableTree(sheet, formula, temp, row, col);
  if (!parser) {
    if (dialect == fdExcelA1) return formula.Text;
    temp = NewParser(sheet);
    temp->SetExpression(formula.Text, fdExcelA1);
    parser = temp.get();
  }
  if (dialect == fdExcelR1C1) return parser->R1C1Expression(row, col);
  // Printed for the formula's own cell even without a move: a table reference such as "[@Jan]"
  // reads the cell's row.
  return parser->ShiftedExpression(dialect, row, col, formula.Row, formula.Col);
}

void TsCelloraFormulaEngine::CalcFormula(TsWorksheet& sheet, TsFormula& formula) {
  cellora::CalcFormula(sheet, formula);
}

void TsCelloraFormulaEngine::CalcFormulas(TsWorkbook& book) { cellora::CalcFormulas(book); }

TsFormulaEngine::TParseResult TsCelloraFormulaEngine::CopyFormula(TsWorksheet& source,
                                                                  const TsFormula& formula,
                                                                  TsWorksheet& dest,
                                                                  uint32_t destRow,
                                                                  uint32_t destCol) {
  std::unique_ptr<TsSpreadsheetParser> temp;
  uint32_t row = 0, col = 0;
  TsSpreadsheetParser* parser = ReadableTree(source, formula, temp, row, col);
  if (!parser) {
    temp = NewParser(source);
    temp->SetExpression(formula.Text, fdExcelA1);
    parser = temp.get();
  }
  // Sheet names in the text map references into the destination workbook by name.
  std::string text = parser->ShiftedExpression(fdExcelA1, row, col, destRow, destCol);
  return ParseFormula(dest, destRow, destCol, text, fdExcelA1);
}

bool TsCelloraFormulaEngine::FixRemovedSheet(TsWorksheet& sheet, TsFormula& formula,
                                             int32_t removedIndex) {
  const int32_t r = removedIndex;
  // The text is rebuilt after the sheet has left the workbook: printed now, the shifted
  // indexes would still name the old sheets.
  return WalkReferences(sheet, formula, [r](TsExprNode& node) {
    if (auto* c = dynamic_cast<TsCellExprNode*>(&node)) {
      if (!c->HasSheet || c->Error != errOK) return false;
      if (c->SheetIndex > r) { --c->SheetIndex; return true; }
      if (c->SheetIndex == r) { c->Error = errIllegalRef; return true; }
      return false;
    }
    auto* g = dynamic_cast<TsCellRangeExprNode*>(&node);
    if (!g || !g->HasSheet || g->Error != errOK) return false;
    if (r < g->Sheet1) { --g->Sheet1; --g->Sheet2; return true; }
    if (r == g->Sheet1 && r == g->Sheet2) { g->Error = errIllegalRef; return true; }
    if (r <= g->Sheet2) { --g->Sheet2; return true; }
    return false;
  }, true);
}

bool TsCelloraFormulaEngine::FixMovedCell(TsWorksheet& sheet, TsFormula& formula,
                                          const TsWorksheet& movedSheet, uint32_t fromRow,
                                          uint32_t fromCol, uint32_t toRow, uint32_t toCol) {
  return WalkReferences(sheet, formula, [&](TsExprNode& node) {
    auto* c = dynamic_cast<TsCellExprNode*>(&node);
    if (!c || c->Error != errOK || c->GetSheet() != &movedSheet) return false;
    if (c->Row != fromRow || c->Col != fromCol) return false;
    c->Row = toRow;
    c->Col = toCol;
    return true;
  });
}

bool TsCelloraFormulaEngine::FixMovedBlock(TsWorksheet& sheet, TsFormula& formula,
                                           const TsWorksheet& movedSheet, const TsCellRange& area,
                                           const TsWorksheet& toSheet, int64_t dRow, int64_t dCol,
                                           bool apply) {
  TsWorkbook& book = sheet.Book();
  const int32_t toIndex = book.GetWorksheetIndex(&toSheet);
  const bool otherSheet = &toSheet != &movedSheet;
  // A reference that followed its cells onto another sheet names that sheet, unless it is the
  // formula's own.
  auto retarget = [&](bool& hasSheet, auto&... indexes) {
    if (!otherSheet) return;
    hasSheet = &toSheet != &sheet;
    ((indexes = toIndex), ...);
  };
  auto move = [&](uint32_t& row, uint32_t& col) {
    row = static_cast<uint32_t>(int64_t{row} + dRow);
    col = static_cast<uint32_t>(int64_t{col} + dCol);
  };
  auto visit = [&](TsExprNode& node) {
    if (auto* c = dynamic_cast<TsCellExprNode*>(&node)) {
      if (c->Error != errOK || c->GetSheet() != &movedSheet || !area.Contains(c->Row, c->Col))
        return false;
      if (apply) {
        move(c->Row, c->Col);
        retarget(c->HasSheet, c->SheetIndex);
      }
      return true;
    }
    auto* g = dynamic_cast<TsCellRangeExprNode*>(&node);
    if (!g || g->Error != errOK) return false;
    const TsWorksheet* on = g->HasSheet ? (g->Sheet1 == g->Sheet2 ? book.GetWorksheetByIndex(g->Sheet1) : nullptr)
                                        : g->Worksheet;
    if (on != &movedSheet) return false;
    const uint32_t r1 = std::min(g->Row1, g->Row2), r2 = std::max(g->Row1, g->Row2);
    const uint32_t c1 = std::min(g->Col1, g->Col2), c2 = std::max(g->Col1, g->Col2);
    if (!area.Contains(r1, c1) || !area.Contains(r2, c2)) return false;  // only whole ranges move
    if (apply) {
      move(g->Row1, g->Col1);
      move(g->Row2, g->Col2);
      retarget(g->HasSheet, g->Sheet1, g->Sheet2);
    }
    return true;
  };
  if (apply) return WalkReferences(sheet, formula, visit);
  return OwnFormulaParser(sheet, formula).IterateNodes(visit);
}

bool TsCelloraFormulaEngine::FixReferences(TsWorksheet& sheet, TsFormula& formula,
                                           const TsWorksheet& editedSheet, uint32_t index,
                                           bool isRow, bool isDelete) {
  TsRowColEdit edit;
  edit.Sheet = &editedSheet;
  edit.SheetIndex = sheet.Book().GetWorksheetIndex(&editedSheet);
  edit.IsRow = isRow;
  edit.Shift = TsLineShift{index, 1, isDelete, (isRow ? kSheetMaxRows : kSheetMaxCols) - 1};
  if (!FixRowColReferences(sheet, formula, edit, true).Changed) return false;
  formula.Text = OwnFormulaParser(sheet, formula).Expression(fdExcelA1);
  return true;
}

TsRowColFixResult TsCelloraFormulaEngine::FixRowColReferences(TsWorksheet& sheet,
                                                              TsFormula& formula,
                                                              const TsRowColEdit& edit,
                                                              bool apply) {
  TsSpreadsheetParser& parser = OwnFormulaParser(sheet, formula);
  const TsLineShift& shift = edit.Shift;
  TsRowColFixResult result;
  bool changed = parser.IterateNodes([&](TsExprNode& node) {
    // Reference nodes have no subclasses: an exact type test is the cheap path for the many
    // nodes of a large sheet.
    if (typeid(node) == typeid(TsCellExprNode)) {
      auto& c = static_cast<TsCellExprNode&>(node);
      if (c.Error != errOK) return false;
      if (c.HasSheet ? c.SheetIndex != edit.SheetIndex : c.Worksheet != edit.Sheet) return false;
      uint32_t& line = edit.IsRow ? c.Row : c.Col;
      uint32_t mapped = line;
      if (!shift.MapLine(mapped)) {
        result.Changed = result.Lossy = result.Affected = true;
        if (apply) c.Error = errIllegalRef;
        return apply;
      }
      if (mapped == line) return false;
      result.Changed = true;
      if (apply) line = mapped;
      return apply;
    }
    if (typeid(node) == typeid(TsCellRangeExprNode)) {
      auto& g = static_cast<TsCellRangeExprNode&>(node);
      if (g.Error != errOK) return false;
      uint32_t& first = First(g, edit.IsRow);
      uint32_t& last = Last(g, edit.IsRow);
      bool refers = g.HasSheet ? g.Sheet1 == edit.SheetIndex || g.Sheet2 == edit.SheetIndex
                               : g.Worksheet == edit.Sheet;
      if (!refers) {
        // A 3-D range through the edited sheet keeps its lines while the cells under them move.
        if (g.HasSheet && g.Sheet1 < edit.SheetIndex && edit.SheetIndex < g.Sheet2 &&
            shift.Count > 0 && last >= shift.Index)
          result.Affected = true;
        return false;
      }
      uint32_t newFirst = first, newLast = last;
      TsLineShift::TSpan span = shift.MapSpan(newFirst, newLast);
      result.Changed = result.Changed || span.Changed;
      result.Lossy = result.Lossy || span.Lossy;
      // The other sheets of a 3-D range keep their cells where they were.
      bool otherSheets = g.HasSheet && g.Sheet1 != g.Sheet2;
      result.Affected = result.Affected || span.Affected || (otherSheets && span.Changed);
      if (!span.Changed || !apply) return false;
      if (span.Lost) {
        g.Error = errIllegalRef;
      } else {
        first = newFirst;
        last = newLast;
      }
      return true;
    }
    if (auto* f = dynamic_cast<TsFunctionExprNode*>(&node)) {
      if (f->Identifier && f->Identifier->Traits.Contains(ftReadsPosition))
        result.ReadsPosition = true;
    }
    return false;
  });
  if (changed) formula.Text.clear();
  return result;
}

void InstallFormulaEngine() {
  static TsCelloraFormulaEngine engine;
  static bool registered = false;
  if (!registered) {
    registered = true;
    RegisterBuiltinFunctions(BuiltinIdentifiers());
  }
  SetFormulaEngine(&engine);
}

}  // namespace cellora
