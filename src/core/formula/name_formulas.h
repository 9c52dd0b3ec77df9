// Defined names that hold formulas: parsed once per workbook (kept in its calculation context),
// evaluated for the cell that uses them (relative references move with that cell), and printed
// relative to another base cell for the file formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formula/expression_result.h"
#include "model/formula_engine_link.h"

namespace cellora {

class TsDefinedName;
class TsSpreadsheetParser;
class TsWorkbook;
class TsWorksheet;

// The entry a formula on `sheet` means by `name`: the sheet's own, else the workbook's.
const TsDefinedName* FindDefinedName(const TsWorksheet& sheet, std::string_view name);

// The parsed formula of a name, with its source cell at the name's base; null when the text
// does not parse or the base sheet is gone. Parsed again when the name's text changes.
TsSpreadsheetParser* NameFormulaParser(TsWorkbook& book, const TsDefinedName& name);

// The value of a name's formula for a formula in cell (row, col); a name met again while its own
// formula is evaluated gives #CIRC!.
void EvaluateNameFormula(TsWorkbook& book, const TsDefinedName& name, uint32_t row, uint32_t col,
                         bool arrayMode, TsExpressionResult& result);

// The name's formula in a dialect with its relative references counted from (row, col) on the
// name's base sheet (XLSX files count from A1, ODS files from the stored base cell). The stored
// text when it does not parse.
std::string NameFormulaText(TsWorkbook& book, const TsDefinedName& name, TsFormulaDialect dialect,
                            uint32_t row, uint32_t col);

// True when `text` reads as a formula on `sheet` (in the given dialect).
bool IsNameFormula(TsWorksheet& sheet, std::string_view text, TsFormulaDialect dialect);

}  // namespace cellora
