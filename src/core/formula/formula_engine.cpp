#include "formula/formula_engine.h"

#include "formula/builtins/builtins.h"
#include "formula/calculation.h"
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
  TsSpreadsheetParser& parser = FormulaParser(sheet, formula);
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
  result.TextA1 = parser->Expression(fdExcelA1);
  // The stored parser keeps no pointer to the workbook's locale record (the localized
  // dialect borrows it), so that its sheet may move to another workbook.
  parser->SetDialect(fdExcelA1);
  result.RefersToOtherSheets = parser->Has3DLinks();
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

std::string TsCelloraFormulaEngine::FormulaAsString(TsWorksheet& sheet, const TsFormula& formula,
                                                    TsFormulaDialect dialect) {
  TsSpreadsheetParser* parser = dynamic_cast<TsSpreadsheetParser*>(formula.Parser.get());
  std::unique_ptr<TsSpreadsheetParser> temp;
  if (!parser) {
    if (dialect == fdExcelA1) return formula.Text;
    temp = NewParser(sheet);
    temp->SetExpression(formula.Text, fdExcelA1);
    parser = temp.get();
  }
  if (dialect == fdExcelR1C1) return parser->R1C1Expression(formula.Row, formula.Col);
  return parser->Expression(dialect);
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
  TsSpreadsheetParser* parser = dynamic_cast<TsSpreadsheetParser*>(formula.Parser.get());
  std::unique_ptr<TsSpreadsheetParser> temp;
  if (!parser) {
    temp = NewParser(source);
    temp->SetExpression(formula.Text, fdExcelA1);
    parser = temp.get();
  }
  // Sheet names in the text map references into the destination workbook by name.
  std::string text =
      parser->ShiftedExpression(fdExcelA1, formula.Row, formula.Col, destRow, destCol);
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

bool TsCelloraFormulaEngine::FixReferences(TsWorksheet& sheet, TsFormula& formula,
                                           const TsWorksheet& editedSheet, uint32_t index,
                                           bool isRow, bool isDelete) {
  TsWorkbook& book = sheet.Book();
  const int32_t edited = book.GetWorksheetIndex(&editedSheet);
  return WalkReferences(sheet, formula, [&](TsExprNode& node) {
    if (auto* c = dynamic_cast<TsCellExprNode*>(&node)) {
      if (c->Error != errOK || c->GetSheet() != &editedSheet) return false;
      uint32_t& v = isRow ? c->Row : c->Col;
      if (isDelete) {
        if (v == index) { c->Error = errIllegalRef; return true; }
        if (v > index) { --v; return true; }
        return false;
      }
      if (v >= index && v < UNASSIGNED_ROW_COL_INDEX - 1) { ++v; return true; }
      return false;
    }
    auto* g = dynamic_cast<TsCellRangeExprNode*>(&node);
    if (!g || g->Error != errOK) return false;
    bool refers = g->HasSheet ? (g->Sheet1 == edited || g->Sheet2 == edited)
                              : g->Worksheet == &editedSheet;
    if (!refers) return false;
    uint32_t& first = First(*g, isRow);
    uint32_t& last = Last(*g, isRow);
    bool changed = false;
    if (isDelete) {
      if (index == first && index == last) { g->Error = errIllegalRef; return true; }
      if (index < first) { --first; changed = true; }
      if (last >= index) { --last; changed = true; }
    } else {
      if (first >= index) { ++first; changed = true; }
      if (last >= index && last < UNASSIGNED_ROW_COL_INDEX - 1) { ++last; changed = true; }
    }
    return changed;
  });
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
