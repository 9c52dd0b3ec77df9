// Numbers of function arguments and the statistics computed from them, shared by the math and
// statistics categories (SUBTOTAL and AGGREGATE reach every statistic).
#pragma once

#include <cstdint>
#include <vector>

#include "formula/builtins/arguments.h"
#include "model/worksheet.h"

namespace cellora {

// Which values of references count. The defaults are those of SUM and AVERAGE: number and date
// cells; texts, booleans and blanks inside references are skipped; errors propagate.
struct TsNumberRules {
  bool SkipErrors = false;        // AGGREGATE's options
  bool SkipHiddenRows = false;    // SUBTOTAL 101-111, AGGREGATE's options
  bool SkipSubtotals = false;     // cells whose formula is itself a SUBTOTAL or AGGREGATE
  bool CountTextAsZero = false;   // the "A" functions: texts in references count as 0
  bool CountBooleans = false;     // the "A" functions: booleans in references count as 1/0
};

// Calls f(x) for every number of the arguments. Numbers and booleans written directly count, and
// so do texts given directly that read as numbers or dates (SUM("7") is 7); other such texts give
// #VALUE! (false, with the error in result).
template <class F>
bool ForEachNumber(const TsExprParameterArray& args, TsExpressionResult& result, F&& f,
                   const TsNumberRules& rules = {});

// The numbers of all arguments.
bool CollectNumbers(const TsExprParameterArray& args, std::vector<double>& v,
                    TsExpressionResult& result, const TsNumberRules& rules = {});

// True for a cell whose formula calls SUBTOTAL or AGGREGATE.
bool IsSubtotalCell(const TsWorksheet& sheet, const TCell& cell);

// A rectangle of values read from a range, a cell or a single value: numbers where the cell
// holds a number (or a date), NaN elsewhere. An error cell gives its error.
struct TsNumberGrid {
  uint32_t Rows = 1, Cols = 1;
  std::vector<double> Values;  // row by row
  double At(uint32_t r, uint32_t c) const { return Values[size_t(r) * Cols + c]; }
};
bool GridArg(const TsExpressionResult& a, TsNumberGrid& grid, TsExpressionResult& result);

// ---- Statistics of a list of numbers (all expect a non-empty list unless said otherwise) ----

double Sum(const std::vector<double>& v);
double Mean(const std::vector<double>& v);
// Sum of squared deviations from the mean (two-pass, for accuracy).
double SquaredDeviations(const std::vector<double>& v);
// The k-th largest (k from 1); the list is partly reordered.
double KthLargest(std::vector<double>& v, size_t k);
double KthSmallest(std::vector<double>& v, size_t k);
double Median(std::vector<double> v);
// The most frequent value, the first of those in list order on ties; false when every value
// occurs once.
bool Mode(const std::vector<double>& v, double& mode);
// Percentiles of a sorted list: inclusive (0 <= p <= 1) and exclusive (1/(n+1) <= p <= n/(n+1));
// false when p is outside.
bool PercentileInc(const std::vector<double>& sorted, double p, double& x);
bool PercentileExc(const std::vector<double>& sorted, double p, double& x);

// ---- Implementation of the template --------------------------------------------------------

namespace detail {
bool NumberOfCell(const TsWorksheet& sheet, const TCell& cell, const TsNumberRules& rules,
                  double& x, bool& use, TsErrorValue& error);
bool NumberOfItem(const TsArrayItem& item, const TsNumberRules& rules, double& x, bool& use,
                  TsErrorValue& error);
}

template <class F>
bool ForEachNumber(const TsExprParameterArray& args, TsExpressionResult& result, F&& f,
                   const TsNumberRules& rules) {
  for (const TsExpressionResult& a : args) {
    switch (a.ResultType) {
      case rtCellRange: {
        const TsCellRange3d& rg = a.CellRange;
        for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s) {
          TsWorksheet* sheet = SheetOfIndex(a, s);
          if (!sheet) return MakeErrorResult(result, errIllegalRef), false;
          // Number cells need no rule unless rows or subtotals are to be skipped.
          const bool plain = !rules.SkipHiddenRows && !rules.SkipSubtotals;
          TsErrorValue error = errOK;
          const bool done = sheet->Cells.ForEachInRange(
              rg.Row1, rg.Col1, rg.Row2, rg.Col2, [&](const TCell* cell) {
                if (plain && cell->ContentType == cctNumber) {
                  f(cell->NumberValue);
                  return true;
                }
                double x;
                bool use;
                if (!detail::NumberOfCell(*sheet, *cell, rules, x, use, error)) return false;
                if (use) f(x);
                return true;
              });
          if (!done) return MakeErrorResult(result, error), false;
        }
        break;
      }
      case rtCell: {
        const TCell* cell = ResultToCell(a);
        if (!cell || !cell->Worksheet) break;
        double x;
        bool use;
        TsErrorValue e;
        if (!detail::NumberOfCell(*cell->Worksheet, *cell, rules, x, use, e))
          return MakeErrorResult(result, e), false;
        if (use) f(x);
        break;
      }
      case rtArray: {
        // Array values count as the cells of a reference do.
        if (!a.Array) break;
        for (const TsArrayItem& item : a.Array->Items) {
          double x;
          bool use;
          TsErrorValue e;
          if (!detail::NumberOfItem(item, rules, x, use, e)) return MakeErrorResult(result, e), false;
          if (use) f(x);
        }
        break;
      }
      case rtMissingArg: case rtEmpty: break;
      case rtError:
        if (rules.SkipErrors) break;
        return MakeErrorResult(result, a.ErrorValue), false;
      default: {
        double x;
        if (!NumberArg(a, x, result)) return false;
        f(x);
      }
    }
  }
  return true;
}

}  // namespace cellora
