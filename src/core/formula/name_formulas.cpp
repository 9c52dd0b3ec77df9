/*
 * Resolves defined names and works with names whose value is a formula. Each such name gets one
 * parser, cached in the workbook's calculation context under the name's address; it is parsed
 * again when the formula text, base sheet or base cell changes. Evaluation sets the parser's
 * destination cell and array mode for the calling cell. A Busy flag, cleared on every exit, turns
 * re-entry into a circular-reference error. NameFormulaText prints through the same parser, while
 * IsNameFormula parses into a throw-away one.
 */
#include "formula/name_formulas.h"

#include <memory>

#include "base/exceptions.h"
#include "formula/calc_context.h"
#include "formula/parser.h"
#include "model/defined_names.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

// A sheet-scoped name shadows a workbook-scoped name of the same text.
const TsDefinedName* FindDefinedName(const TsWorksheet& sheet, std::string_view name) {
  int32_t i = sheet.DefinedNames.FindIndexOf(name);
  if (i >= 0) return &sheet.DefinedNames.Item(i);
  const TsWorkbook* book = sheet.Workbook();
  if (!book) return nullptr;
  i = book->DefinedNames.FindIndexOf(name);
  return i >= 0 ? &book->DefinedNames.Item(i) : nullptr;
}

TsSpreadsheetParser* NameFormulaParser(TsWorkbook& book, const TsDefinedName& name) {
  if (!name.IsFormula()) return nullptr;
  // The operator[] call creates an empty entry the first time a name is seen.
  TsCalcContext::TsNameFormula& entry = CalcContextOf(book).NameFormulas[&name];
  TsWorksheet* base = book.GetWorksheetByIndex(name.BaseSheet);
  if (!base) return nullptr;
  // The cached outcome is reused when nothing has changed, including a failed parse (Valid false),
  // so bad text is not parsed again on every use.
  if (entry.Parser && entry.Text == name.Formula && entry.Sheet == base && entry.Row == name.BaseRow &&
      entry.Col == name.BaseCol)
    return entry.Valid ? entry.Parser.get() : nullptr;
  entry.Text = name.Formula;
  entry.Sheet = base;
  entry.Row = name.BaseRow;
  entry.Col = name.BaseCol;
  entry.Parser = std::make_shared<TsSpreadsheetParser>(base);
  entry.Parser->AddDefinedNames();
  entry.Parser->SetSourceCell(true, name.BaseRow, name.BaseCol);
  // Any ETabulo thrown while parsing marks the entry invalid; callers then get null instead of an
  // exception.
  try {
    entry.Parser->SetExpression(name.Formula, fdExcelA1);
    entry.Valid = true;
  } catch (const ETabulo&) {
    entry.Valid = false;
  }
  return entry.Valid ? entry.Parser.get() : nullptr;
}

void EvaluateNameFormula(TsWorkbook& book, const TsDefinedName& name, uint32_t row, uint32_t col,
                         bool arrayMode, TsExpressionResult& result) {
  TsSpreadsheetParser* parser = NameFormulaParser(book, name);
  // A null parser for a formula name means its text failed to parse or its base sheet is gone,
  // which gives errWrongName. Non-formula names give errIllegalRef.
  if (!parser) return MakeErrorResult(result, name.IsFormula() ? errWrongName : errIllegalRef);
  TsCalcContext::TsNameFormula& entry = CalcContextOf(book).NameFormulas[&name];
  if (entry.Busy) return MakeErrorResult(result, errCircularRef);
  // The destructor clears Busy and restores the parser's array mode on every exit, including when
  // EvaluateInto throws.
  struct TBusy {
    TsCalcContext::TsNameFormula& e;
    bool savedMode;
    TsSpreadsheetParser& p;
    ~TBusy() {
      e.Busy = false;
      p.ArrayMode = savedMode;
    }
  } busy{entry, parser->ArrayMode, *parser};
  entry.Busy = true;
  parser->SetDestCell(true, row, col);
  parser->ArrayMode = arrayMode;
  TsWorksheet* own = result.Worksheet;
  parser->EvaluateInto(result);
  // If the evaluation leaves no worksheet on the result, the caller's sheet is put back so cell
  // results still resolve.
  if (!result.Worksheet) result.Worksheet = own;
}

std::string NameFormulaText(TsWorkbook& book, const TsDefinedName& name, TsFormulaDialect dialect,
                            uint32_t row, uint32_t col) {
  TsSpreadsheetParser* parser = NameFormulaParser(book, name);
  if (!parser) return name.Formula;
  TsCalcContext::TsNameFormula& entry = CalcContextOf(book).NameFormulas[&name];
  // While the name is being evaluated, changing the shared parser's destination cell would disturb
  // the running evaluation, so the stored text is returned instead.
  if (entry.Busy) return name.Formula;
  parser->SetDestCell(true, row, col);
  std::string text = parser->Expression(dialect);
  parser->SetDestCell(false);
  return text;
}

// A fresh parser is used, so this check never touches the cached name parsers. Empty text is never
// a formula.
bool IsNameFormula(TsWorksheet& sheet, std::string_view text, TsFormulaDialect dialect) {
  if (text.empty()) return false;
  try {
    TsSpreadsheetParser parser(&sheet);
    parser.AddDefinedNames();
    parser.SetExpression(text, dialect);
    return parser.HasTree();
  } catch (const ETabulo&) {
    return false;
  }
}

}  // namespace cellora
