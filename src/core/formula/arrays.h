// Arrays in formulas: ranges read as arrays, implicit intersection, and operators and functions
// applied element by element.
//
// A formula evaluates in one of two modes. An ordinary formula is in value mode: where one value
// is expected (an operand, a value argument of a function, the formula's result) a range gives
// the cell of the formula's own row (a one-column range) or column (a one-row range), and #VALUE!
// when there is none (implicit intersection). An array formula, and the arguments of function
// parameters that take arrays (parameter letter "R"), are in array mode: a range in such a place
// is read as an array of its values. In both modes an operator or a value function meeting an
// array works element by element and gives an array; the array's sizes broadcast (a single row,
// column or value is repeated), positions beyond a smaller array are #N/A.
#pragma once

#include <cstdint>

#include "formula/expression_result.h"

namespace cellora {

// The cell of a one-column (one-row) single-sheet range in the row (column) of the formula being
// calculated, as an rtCell result; a single cell is itself. False with #VALUE! in `out` when there
// is no such cell or no formula is being calculated.
bool ImplicitIntersection(const TsExpressionResult& range, TsExpressionResult& out);

// The values of a result as an array: an array itself, the cells of a single-sheet range (row by
// row), anything else as one value. Null with `error` set for ranges over several sheets
// (#VALUE!) and for arrays beyond kMaxArrayItems (#NUM!).
TsArrayPtr ToArray(const TsExpressionResult& r, TsErrorValue& error);

// The value an operator or a value parameter sees: ranges (and unions) become an array in array
// mode and their intersection with the formula's cell in value mode; everything else stays.
void ValueOperand(TsExpressionResult& r, bool arrayMode);

// True when a value (after ValueOperand) makes an operation element-wise.
inline bool IsArrayValue(const TsExpressionResult& r) { return r.ResultType == rtArray; }

// The sizes of the result of an element-wise operation over arrays of these sizes.
void BroadcastSize(uint32_t rows, uint32_t cols, uint32_t& outRows, uint32_t& outCols);
// The item of `a` that position (row, col) of a broadcast result takes: a single row, column or
// value repeats; beyond the array the result is #N/A (`missing`).
const TsArrayItem& BroadcastItem(const TsArrayValue& a, uint32_t row, uint32_t col,
                                 const TsArrayItem& missing);

// A result reduced to one value: the first value of an array, the intersection of a range (or
// #VALUE!), a cell's value; used where a single value is stored or compared.
void FirstValue(TsExpressionResult& r);

// Applies `op(const TsExpressionResult& a, const TsExpressionResult& b, TsExpressionResult& out)`
// to the elements of two values, at least one of them an array, and stores the array of the
// results (each reduced to one value).
template <class F>
void ElementWise(const TsExpressionResult& a, const TsExpressionResult& b,
                 TsExpressionResult& result, F op);
// The same for one value.
template <class F>
void ElementWise(const TsExpressionResult& a, TsExpressionResult& result, F op);

// ---- Implementation ------------------------------------------------------------------------

namespace detail {
TsArrayPtr AsArrayOrError(const TsExpressionResult& r, TsExpressionResult& result);
bool CheckArraySize(uint64_t rows, uint64_t cols, TsExpressionResult& result);
const TsArrayItem& MissingItem();
}  // namespace detail

template <class F>
void ElementWise(const TsExpressionResult& a, const TsExpressionResult& b,
                 TsExpressionResult& result, F op) {
  TsArrayPtr x = detail::AsArrayOrError(a, result);
  if (!x) return;
  TsArrayPtr y = detail::AsArrayOrError(b, result);
  if (!y) return;
  uint32_t rows = 0, cols = 0;
  BroadcastSize(x->Rows, x->Cols, rows, cols);
  BroadcastSize(y->Rows, y->Cols, rows, cols);
  if (!detail::CheckArraySize(rows, cols, result)) return;
  auto out = std::make_shared<TsArrayValue>(rows, cols);
  TsExpressionResult u, v, w;
  u.Worksheet = v.Worksheet = w.Worksheet = a.Worksheet ? a.Worksheet : b.Worksheet;
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < cols; ++j) {
      ItemToResult(BroadcastItem(*x, i, j, detail::MissingItem()), u);
      ItemToResult(BroadcastItem(*y, i, j, detail::MissingItem()), v);
      op(u, v, w);
      FirstValue(w);
      out->At(i, j) = ResultToItem(w);
    }
  }
  MakeArrayResult(result, std::move(out));
}

template <class F>
void ElementWise(const TsExpressionResult& a, TsExpressionResult& result, F op) {
  TsArrayPtr x = detail::AsArrayOrError(a, result);
  if (!x) return;
  auto out = std::make_shared<TsArrayValue>(x->Rows, x->Cols);
  TsExpressionResult u, w;
  u.Worksheet = w.Worksheet = a.Worksheet;
  for (size_t k = 0; k < x->Items.size(); ++k) {
    ItemToResult(x->Items[k], u);
    op(u, w);
    FirstValue(w);
    out->Items[k] = ResultToItem(w);
  }
  MakeArrayResult(result, std::move(out));
}

}  // namespace cellora
