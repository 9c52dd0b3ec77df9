/*
 * Turns cells, array items and single values into plain numbers for the statistics functions, then
 * computes basic statistics over the gathered lists. NumberOfCell and NumberOfItem apply one
 * TsNumberRules to decide whether a value is used, converted, skipped, or ends the reading with
 * its error; CollectNumbers gathers the used values through ForEachNumber. GridArg instead keeps
 * the shape of its argument, with NaN marking each place that holds no number. The order-statistic
 * helpers need k between 1 and the size, and the percentiles need an already sorted list.
 */
#include "formula/builtins/numbers.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/row_col_tree.h"

namespace cellora {

namespace detail {

// use is cleared first, so a hidden row, a subtotal, a blank or uncounted text returns true with
// nothing to add; false comes only from an error cell when SkipErrors is off, with error set.
bool NumberOfCell(const TsWorksheet& sheet, const TCell& cell, const TsNumberRules& rules,
                  double& x, bool& use, TsErrorValue& error) {
  use = false;
  if (rules.SkipHiddenRows && sheet.RowHidden(cell.Row)) return true;
  if (rules.SkipSubtotals && IsSubtotalCell(sheet, cell)) return true;
  switch (cell.ContentType) {
    case cctNumber: x = cell.NumberValue; use = true; break;
    case cctDateTime: x = CellDateSerial(cell); use = true; break;
    case cctBool:
      if (rules.CountBooleans) x = cell.BoolValue ? 1 : 0, use = true;
      break;
    case cctUTF8String:
      if (rules.CountTextAsZero) x = 0, use = true;
      break;
    case cctError:
      if (rules.SkipErrors) break;
      error = cell.ErrorValue;
      return false;
    default: break;
  }
  return true;
}

// The same rules as for cells, without the hidden-row and subtotal tests.
bool NumberOfItem(const TsArrayItem& item, const TsNumberRules& rules, double& x, bool& use,
                  TsErrorValue& error) {
  use = false;
  switch (item.Type) {
    case rtFloat: x = item.Number; use = true; break;
    case rtBoolean:
      if (rules.CountBooleans) x = item.Bool ? 1 : 0, use = true;
      break;
    case rtString:
      if (rules.CountTextAsZero) x = 0, use = true;
      break;
    case rtError:
      if (rules.SkipErrors) break;
      error = item.Error;
      return false;
    default: break;
  }
  return true;
}

}  // namespace detail

bool CollectNumbers(const TsExprParameterArray& args, std::vector<double>& v,
                    TsExpressionResult& result, const TsNumberRules& rules) {
  return ForEachNumber(args, result, [&](double x) { v.push_back(x); }, rules);
}

// The upper-cased formula text is searched anywhere, so a SUBTOTAL or AGGREGATE nested inside
// another call also marks the cell.
bool IsSubtotalCell(const TsWorksheet& sheet, const TCell& cell) {
  if (!cell.Flags.Contains(cfHasFormula)) return false;
  const TsFormula* f = sheet.Formulas.FindFormula(cell.Row, cell.Col);
  if (!f) return false;
  std::string text = UpperName(f->Text);
  return text.find("SUBTOTAL(") != std::string::npos || text.find("AGGREGATE(") != std::string::npos;
}

bool GridArg(const TsExpressionResult& a, TsNumberGrid& grid, TsExpressionResult& result) {
  const double nan = std::nan("");
  if (a.ResultType == rtCellRange) {
    const TsCellRange3d& rg = a.CellRange;
    // A range spanning two sheets gives #VALUE!, while a single sheet that cannot be found gives
    // #REF!.
    TsWorksheet* sheet = rg.Sheet1 == rg.Sheet2 ? SheetOfIndex(a, rg.Sheet1) : nullptr;
    if (!sheet) return MakeErrorResult(result, rg.Sheet1 == rg.Sheet2 ? errIllegalRef : errWrongType), false;
    grid.Rows = rg.Row2 - rg.Row1 + 1;
    grid.Cols = rg.Col2 - rg.Col1 + 1;
    // The cap is 16,777,216 places: 4096 rows by 4096 columns passes, while one more row is
    // refused.
    if (uint64_t(grid.Rows) * grid.Cols > 16u * 1024 * 1024) return MakeErrorResult(result, errOverflow), false;
    grid.Values.assign(size_t(grid.Rows) * grid.Cols, nan);
    // Only existing cells are enumerated, so blanks, text and truth values keep their NaN.
    for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
      double& v = grid.Values[size_t(cell->Row - rg.Row1) * grid.Cols + (cell->Col - rg.Col1)];
      if (cell->ContentType == cctNumber) v = cell->NumberValue;
      else if (cell->ContentType == cctDateTime) v = CellDateSerial(*cell);
      else if (cell->ContentType == cctError) return MakeErrorResult(result, cell->ErrorValue), false;
    }
    return true;
  }
  if (a.ResultType == rtArray && a.Array) {
    // Array values count as cells do: numbers only, an error ends the reading.
    grid.Rows = a.Array->Rows;
    grid.Cols = a.Array->Cols;
    grid.Values.assign(a.Array->Items.size(), nan);
    for (size_t i = 0; i < a.Array->Items.size(); ++i) {
      const TsArrayItem& item = a.Array->Items[i];
      if (item.Type == rtFloat) grid.Values[i] = item.Number;
      else if (item.Type == rtError) return MakeErrorResult(result, item.Error), false;
    }
    return true;
  }
  // For a single value, a truth value or text from a cell reference counts as no number. Given
  // directly, a truth value is 1 or 0, and text must convert through NumberArg or its error is
  // returned.
  grid.Rows = grid.Cols = 1;
  TsExpressionResult v;
  DereferenceCell(a, v);
  switch (v.ResultType) {
    case rtError: return MakeErrorResult(result, v.ErrorValue), false;
    case rtFloat: case rtInteger: case rtDateTime: grid.Values = {ResultToFloat(v)}; return true;
    case rtBoolean:
      grid.Values = {a.ResultType == rtCell ? nan : (v.BoolValue ? 1.0 : 0.0)};
      return true;
    case rtString: {
      double x;
      if (a.ResultType == rtCell) { grid.Values = {nan}; return true; }
      if (!NumberArg(v, x, result)) return false;
      grid.Values = {x};
      return true;
    }
    default: grid.Values = {nan}; return true;
  }
}

double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

double Mean(const std::vector<double>& v) { return Sum(v) / static_cast<double>(v.size()); }

double SquaredDeviations(const std::vector<double>& v) {
  double m = Mean(v), s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return s;
}

// k is 1-based, and nth_element partly reorders the caller's vector; k = 1 gives the largest.
double KthLargest(std::vector<double>& v, size_t k) {
  auto it = v.begin() + static_cast<std::ptrdiff_t>(k - 1);
  std::nth_element(v.begin(), it, v.end(), std::greater<double>());
  return *it;
}

double KthSmallest(std::vector<double>& v, size_t k) {
  auto it = v.begin() + static_cast<std::ptrdiff_t>(k - 1);
  std::nth_element(v.begin(), it, v.end());
  return *it;
}

// The vector is taken by value and sorted; an even count averages the middle two, so {1,3,5,7}
// gives 4.
double Median(std::vector<double> v) {
  size_t n = v.size();
  std::sort(v.begin(), v.end());
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The first value in list order whose count is strictly greatest wins: {2,3,3,2} gives 2. If no
// value repeats, the result is false and mode is left untouched.
bool Mode(const std::vector<double>& v, double& mode) {
  std::map<double, size_t> counts;
  for (double x : v) ++counts[x];
  size_t best = 1;
  for (double x : v) {
    size_t c = counts[x];
    if (c > best) {
      best = c;
      mode = x;
    }
  }
  return best > 1;
}

// h = p(n-1) is interpolated between neighbours: for {10,20,30,40} and p = 0.5, h = 1.5, giving 20
// + 0.5·10 = 25.
bool PercentileInc(const std::vector<double>& sorted, double p, double& x) {
  if (sorted.empty() || p < 0 || p > 1) return false;
  double h = p * static_cast<double>(sorted.size() - 1);
  size_t i = static_cast<size_t>(std::floor(h));
  double f = h - std::floor(h);
  x = i + 1 < sorted.size() ? sorted[i] + f * (sorted[i + 1] - sorted[i]) : sorted[i];
  return true;
}

// h = p(n+1) must lie in [1, n]: for n = 4 and p = 0.5, h = 2.5, giving 25 for {10,20,30,40},
// while p = 0.1 gives h = 0.5 and fails.
bool PercentileExc(const std::vector<double>& sorted, double p, double& x) {
  double n = static_cast<double>(sorted.size());
  if (sorted.empty() || p <= 0 || p >= 1) return false;
  double h = p * (n + 1);
  if (h < 1 || h > n) return false;
  size_t i = static_cast<size_t>(std::floor(h)) - 1;
  double f = h - std::floor(h);
  x = i + 1 < sorted.size() ? sorted[i] + f * (sorted[i + 1] - sorted[i]) : sorted[i];
  return true;
}

}  // namespace cellora
