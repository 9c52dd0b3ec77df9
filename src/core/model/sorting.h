// Sorting a rectangle of a worksheet by one or more keys: top to bottom (rows are reordered, the
// keys are columns) or left to right (columns are reordered, the keys are rows). Empty cells come
// last in both directions; texts compare by the locale's collation.
//
// The order is computed first (a stable sort over precomputed keys: numbers, collation keys of
// texts), then applied by exchanging whole records — cells, formulas, comments and hyperlinks —
// so that a sorted cell keeps its format, comment and link.
#pragma once

#include <cstdint>
#include <vector>

#include "base/types.h"

namespace cellora {

class TsWorksheet;

enum TsSortKeyOption : uint8_t { skoDescending, skoIgnoreCase, skoTextFirst };
using TsSortKeyOptions = TSet<TsSortKeyOption>;

struct TsSortKey {
  // The column compared when sorting top to bottom, the row compared when sorting left to right.
  int32_t ColRowIndex = 0;
  TsSortKeyOptions Options;
};
using TsSortKeys = std::vector<TsSortKey>;

enum TsSortPriority : int32_t { sprNumbersFirst = 0, sprTextFirst = 1 };

struct TsSortParams {
  bool SortByCols = true;  // true: rows are reordered, the keys name columns
  TsSortPriority Priority = sprNumbersFirst;
  TsSortKeys Keys;
};

// `numKeys` keys with ColRowIndex 0, 1, ...; each with skoTextFirst when `priority` says so.
void InitSortParams(TsSortParams& params, bool sortByCols, int numKeys,
                    TsSortPriority priority = sprNumbersFirst);

// The new order of the lines of `range`: entry i is the index (from the range's first row, or
// column) of the line that goes to position i. Stable: lines that compare equal keep their order.
// The worksheet's OnFullCompareCells / OnCompareCells events replace the built-in comparison
// when assigned.
std::vector<uint32_t> SortOrder(TsWorksheet& sheet, const TsSortParams& params,
                                const TsCellRange& range);

// Moves the lines of `range` into `order` (as SortOrder gives it): cells, formula records,
// comments and hyperlinks travel together. Formulas are moved, not rewritten: the caller fixes
// their references.
void ApplyLineOrder(TsWorksheet& sheet, const TsCellRange& range, bool byRows,
                    const std::vector<uint32_t>& order);

// The order that undoes `order`.
std::vector<uint32_t> InverseOrder(const std::vector<uint32_t>& order);

// Raises ETabulo when a merged cell lies in the range (nothing is sorted then).
void CheckSortable(const TsWorksheet& sheet, const TsCellRange& range);

}  // namespace cellora
