/*
 * Turns formula results into arrays and single values. The rules differ for ranges, arrays, unions
 * and plain values. ImplicitIntersection picks one cell of a range from the formula's own row or
 * column, and ToArray reads a single-sheet range into a TsArrayValue. ValueOperand and FirstValue
 * choose between the two, depending on the mode. BroadcastSize and BroadcastItem give the size and
 * indexing used by the ElementWise templates, and the detail helpers report their failures into
 * the result being built.
 */
#include "formula/arrays.h"

#include <algorithm>

#include "formula/calculation.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace detail {

// One shared item for positions beyond a smaller array, built once on first use.
const TsArrayItem& MissingItem() {
  static const TsArrayItem item = TsArrayItem::OfError(errArgError);
  return item;
}

bool CheckArraySize(uint64_t rows, uint64_t cols, TsExpressionResult& result) {
  // The product is taken in 64 bits, so two 32-bit sizes cannot wrap before the comparison.
  if (rows * cols <= kMaxArrayItems) return true;
  MakeErrorResult(result, errOverflow);
  return false;
}

TsArrayPtr AsArrayOrError(const TsExpressionResult& r, TsExpressionResult& result) {
  TsErrorValue error = errOK;
  TsArrayPtr a = ToArray(r, error);
  if (!a) MakeErrorResult(result, error);
  return a;
}

}  // namespace detail

namespace {

TsWorksheet* RangeSheet(const TsExpressionResult& r) {
  // The sheet is looked up by index in the workbook of the result's worksheet; the result is null
  // without a worksheet or workbook.
  TsWorkbook* book = r.Worksheet ? r.Worksheet->Workbook() : nullptr;
  return book ? book->GetWorksheetByIndex(r.CellRange.Sheet1) : nullptr;
}

}  // namespace

bool ImplicitIntersection(const TsExpressionResult& range, TsExpressionResult& out) {
  const TsCellRange3d& rg = range.CellRange;
  TsWorksheet* sheet = range.ResultType == rtCellRange && rg.Sheet1 == rg.Sheet2 ? RangeSheet(range)
                                                                                 : nullptr;
  uint32_t row = rg.Row1, col = rg.Col1;
  bool found = sheet != nullptr;
  // A single cell is its own intersection and needs no formula cell. Larger ranges need the
  // position of the formula being calculated.
  if (found && (rg.Row1 != rg.Row2 || rg.Col1 != rg.Col2)) {
    uint32_t ownRow, ownCol;
    found = CurrentFormulaCell(ownRow, ownCol);
    // One column: the formula's row picks the cell. For example, in A1:A10 a formula in row 4 gets
    // row 4 of column A.
    if (found && rg.Col1 == rg.Col2) {
      found = ownRow >= rg.Row1 && ownRow <= rg.Row2;
      row = ownRow;
    } else if (found && rg.Row1 == rg.Row2) {
      found = ownCol >= rg.Col1 && ownCol <= rg.Col2;
      col = ownCol;
    } else if (found) {
      found = ownRow >= rg.Row1 && ownRow <= rg.Row2 && ownCol >= rg.Col1 && ownCol <= rg.Col2;
      row = ownRow;
      col = ownCol;
    }
  }
  if (!found) {
    MakeErrorResult(out, errWrongType);
    return false;
  }
  MakeCellResult(out, row, col);
  out.Worksheet = sheet;
  out.CellSheetIndex = rg.Sheet1;
  out.CellSheetName = sheet->Name();
  out.CellResolved = true;
  out.CellPtr = sheet->FindCell(row, col);
  return true;
}

TsArrayPtr ToArray(const TsExpressionResult& r, TsErrorValue& error) {
  switch (r.ResultType) {
    case rtArray:
      // An array result without an array is treated as a type error, not as an empty array.
      if (r.Array) return r.Array;
      error = errWrongType;
      return nullptr;
    case rtCellRange: {
      const TsCellRange3d& rg = r.CellRange;
      TsWorksheet* sheet = rg.Sheet1 == rg.Sheet2 ? RangeSheet(r) : nullptr;
      if (!sheet) {
        // A single-sheet range whose sheet cannot be found is an illegal reference; a range over
        // several sheets is a type error.
        error = rg.Sheet1 == rg.Sheet2 ? errIllegalRef : errWrongType;
        return nullptr;
      }
      // For example, a range two rows by three columns gives rows = 2 and cols = 3, and its
      // bottom-right cell lands at (1, 2).
      const uint64_t rows = uint64_t{rg.Row2} - rg.Row1 + 1, cols = uint64_t{rg.Col2} - rg.Col1 + 1;
      if (rows * cols > kMaxArrayItems) {
        error = errOverflow;
        return nullptr;
      }
      auto a = std::make_shared<TsArrayValue>(static_cast<uint32_t>(rows), static_cast<uint32_t>(cols));
      // Only existing cells are visited; other positions keep the item that TsArrayValue's
      // constructor gave them.
      for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2))
        a->At(cell->Row - rg.Row1, cell->Col - rg.Col1) = CellToItem(cell);
      return a;
    }
    case rtUnion:
      error = errWrongType;
      return nullptr;
    default: {
      auto a = std::make_shared<TsArrayValue>(1, 1);
      a->Items[0] = ResultToItem(r);
      return a;
    }
  }
}

void ValueOperand(TsExpressionResult& r, bool arrayMode) {
  if (r.ResultType == rtUnion) return MakeErrorResult(r, errWrongType);
  if (r.ResultType != rtCellRange) return;
  if (arrayMode) {
    TsErrorValue error = errOK;
    TsArrayPtr a = ToArray(r, error);
    if (a) MakeArrayResult(r, std::move(a));
    else MakeErrorResult(r, error);
    return;
  }
  TsExpressionResult cell;
  cell.Worksheet = r.Worksheet;
  ImplicitIntersection(r, cell);
  // When the intersection fails, `cell` holds the error, and that error replaces the range.
  r = std::move(cell);
}

void BroadcastSize(uint32_t rows, uint32_t cols, uint32_t& outRows, uint32_t& outCols) {
  // Sizes accumulate as maxima, so callers start from 0. For example, 1×3 with 2×1 gives 2×3.
  outRows = std::max(outRows, rows);
  outCols = std::max(outCols, cols);
}

const TsArrayItem& BroadcastItem(const TsArrayValue& a, uint32_t row, uint32_t col,
                                 const TsArrayItem& missing) {
  // A dimension of size 1 is repeated. Otherwise, positions past the array's size return
  // `missing`: for example, row 2 of a 2×2 array.
  const uint32_t i = a.Rows == 1 ? 0 : row, j = a.Cols == 1 ? 0 : col;
  if (i >= a.Rows || j >= a.Cols) return missing;
  return a.At(i, j);
}

void FirstValue(TsExpressionResult& r) {
  switch (r.ResultType) {
    case rtArray: {
      // An empty array reduces to a type error.
      TsArrayItem first = r.Array && !r.Array->Items.empty() ? r.Array->Items.front()
                                                               : TsArrayItem::OfError(errWrongType);
      r.Array.reset();
      ItemToResult(first, r);
      break;
    }
    case rtCellRange: {
      TsExpressionResult cell;
      cell.Worksheet = r.Worksheet;
      if (ImplicitIntersection(r, cell)) DereferenceCell(cell, r);
      else MakeErrorResult(r, errWrongType);
      break;
    }
    case rtUnion: MakeErrorResult(r, errWrongType); break;
    case rtCell: DereferenceCell(r, r); break;
    case rtMissingArg: MakeEmptyResult(r); break;
    default: break;
  }
}

}  // namespace cellora
