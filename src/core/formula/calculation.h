// Calculation of single formulas and of whole workbooks, with on-demand calculation of
// referenced formulas and detection of circular references.
//
// A formula whose references meet uncalculated formulas calculates them first. Short chains do
// this by plain recursion; when the nesting grows beyond a budget, the evaluation is abandoned
// and the dependency goes onto an explicit work stack, so that arbitrarily long chains of
// formulas never exhaust the machine stack.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace cellora {

class TsWorksheet;
class TsWorkbook;
struct TsFormula;
class TsSpreadsheetParser;
struct TsExpressionResult;

// The formula's parser, created (with the defined names) and parsed from Text when missing.
TsSpreadsheetParser& FormulaParser(TsWorksheet& sheet, TsFormula& formula);

// Calculates one formula and stores its result in its cell (the worksheet's CalcFormula).
void CalcFormula(TsWorksheet& sheet, TsFormula& formula);

// Calculates one formula and, first, the formulas it reads that are not calculated; unlike
// CalcFormula it never goes on to a workbook calculation.
void CalcFormulaAndPrecedents(TsWorksheet& sheet, TsFormula& formula);

// Calculates every formula of the workbook, each at most once.
void CalcFormulas(TsWorkbook& book);

// After a calculation pass that met circular references, with iterative calculation asked for
// by the workbook: calculates the cycles again up to the workbook's iteration count and
// tolerance, then the given formulas outside the cycles, which read their values. Without
// iteration the members of a cycle show #CIRC! and nothing is left to do.
void FinishCircularReferences(TsWorkbook& book,
                              const std::vector<std::pair<TsWorksheet*, TsFormula*>>& formulas);

// Called by reference nodes: brings a referenced formula up to date. A formula that is being
// calculated is part of a circular reference: it is noted (and logged), and its reader sees the
// cell's present value.
void EnsureFormulaCalculated(TsWorksheet& sheet, TsFormula& formula);
void EnsureRangeCalculated(TsWorksheet& sheet, uint32_t row1, uint32_t col1, uint32_t row2,
                           uint32_t col2);

// The cell of the formula whose evaluation is running (the innermost one while referenced
// formulas are calculated on demand); false outside a calculation. Functions such as ROW()
// without an argument use it.
bool CurrentFormulaCell(uint32_t& row, uint32_t& col);
// The worksheet of that formula; nullptr outside a calculation.
TsWorksheet* CurrentFormulaSheet();

// Writes a formula result into the formula's cell (under the formula lock).
void StoreFormulaResult(TsWorksheet& sheet, TsFormula& formula, const TsExpressionResult& result);

}  // namespace cellora
