// Lookup and reference functions.
#include <algorithm>
#include <memory>

#include "formula/arrays.h"
#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "formula/calculation.h"
#include "formula/lookup_index.h"
#include "model/formula_engine_link.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

constexpr uint32_t kMaxRows = kSheetMaxRows;
constexpr uint32_t kMaxCols = kSheetMaxCols;

// A single-sheet rectangle from a range or a cell argument.
struct TRect {
  TsWorksheet* Sheet = nullptr;
  int32_t SheetIndex = 0;
  uint32_t Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
  uint32_t Rows() const { return Row2 - Row1 + 1; }
  uint32_t Cols() const { return Col2 - Col1 + 1; }
};

bool RectOf(const TResult& a, TRect& rect, TResult& result) {
  if (a.ResultType == rtCell) {
    rect.Sheet = a.Worksheet;
    if (!a.CellSheetName.empty() && a.Worksheet && a.Worksheet->Workbook())
      rect.Sheet = a.Worksheet->Workbook()->GetWorksheetByName(a.CellSheetName);
    rect.Row1 = rect.Row2 = a.CellRow;
    rect.Col1 = rect.Col2 = a.CellCol;
  } else if (a.ResultType == rtCellRange && a.CellRange.Sheet1 == a.CellRange.Sheet2) {
    rect.Sheet = SheetOfIndex(a, a.CellRange.Sheet1);
    rect.Row1 = a.CellRange.Row1;
    rect.Col1 = a.CellRange.Col1;
    rect.Row2 = a.CellRange.Row2;
    rect.Col2 = a.CellRange.Col2;
  } else {
    MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errArgError);
    return false;
  }
  if (!rect.Sheet) return MakeErrorResult(result, errIllegalRef), false;
  rect.SheetIndex = rect.Sheet->GetIndex();
  return true;
}

// A reference result: one cell, or a range on the given sheet.
void MakeReference(TResult& result, const TResult& origin, TsWorksheet* sheet, uint32_t row1,
                   uint32_t col1, uint32_t row2, uint32_t col2) {
  if (row1 == row2 && col1 == col2) {
    MakeCellResult(result, row1, col1);
    result.Worksheet = sheet;
    result.CellSheetIndex = sheet->GetIndex();
    result.CellSheetName = sheet->Name();
    result.CellResolved = false;
    result.CellPtr = nullptr;
    return;
  }
  int32_t index = sheet->GetIndex();
  MakeCellRangeResult(result, origin.Worksheet ? origin.Worksheet : sheet, index, index, row1, col1,
                      row2, col2);
}

// ROW() and COLUMN() without a reference: the cell of the formula being calculated.
bool OwnCell(uint32_t& row, uint32_t& col, TResult& result) {
  if (CurrentFormulaCell(row, col)) return true;
  MakeErrorResult(result, errWrongType);
  return false;
}

void FnRow(TResult& result, const TArgs& args) {
  uint32_t row, col;
  if (IsAbsent(args, 0)) {
    if (OwnCell(row, col, result)) MakeIntegerResult(result, int64_t(row) + 1);
    return;
  }
  const TResult& a = args[0];
  if (a.ResultType == rtCell) return MakeIntegerResult(result, int64_t(a.CellRow) + 1);
  if (a.ResultType == rtCellRange) return MakeIntegerResult(result, int64_t(a.CellRange.Row1) + 1);
  MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errWrongType);
}

void FnColumn(TResult& result, const TArgs& args) {
  uint32_t row, col;
  if (IsAbsent(args, 0)) {
    if (OwnCell(row, col, result)) MakeIntegerResult(result, int64_t(col) + 1);
    return;
  }
  const TResult& a = args[0];
  if (a.ResultType == rtCell) return MakeIntegerResult(result, int64_t(a.CellCol) + 1);
  if (a.ResultType == rtCellRange) return MakeIntegerResult(result, int64_t(a.CellRange.Col1) + 1);
  MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errWrongType);
}

std::string R1C1Part(char letter, int64_t n, bool absolute) {
  return absolute ? letter + std::to_string(n) : std::string(1, letter) + "[" + std::to_string(n) + "]";
}

void FnAddress(TResult& result, const TArgs& args) {
  if (args.size() < 2) return MakeErrorResult(result, errArgError);
  int64_t row, col, abs = 1;
  if (!IntegerArg(args[0], row, result, 1, kMaxRows) || !IntegerArg(args[1], col, result, 1, kMaxCols))
    return;
  if (!IsAbsent(args, 2) && !IntegerArg(args[2], abs, result, 1, 4)) return;
  bool a1 = true;
  if (!IsAbsent(args, 3)) {
    double x;
    if (!NumberArg(args[3], x, result)) return;
    a1 = x != 0;
  }
  std::string sheet;
  if (!IsAbsent(args, 4) && !TextArg(args[4], sheet, result)) return;
  bool rowAbs = abs == 1 || abs == 2, colAbs = abs == 1 || abs == 3;
  std::string text;
  if (a1) {
    TsCellRefFlags flags;
    if (!rowAbs) flags.Include(rfRowRelative);
    if (!colAbs) flags.Include(rfColRelative);
    text = GetCellString(static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1), flags);
  } else {
    text = R1C1Part('R', row, rowAbs) + R1C1Part('C', col, colAbs);
  }
  if (!sheet.empty()) text = QuoteSheetName(sheet) + "!" + text;
  MakeStringResult(result, std::move(text));
}

void FnHyperlink(TResult& result, const TArgs& args) {
  std::string link, text;
  if (!TextArg(args[0], link, result)) return;
  if (!IsAbsent(args, 1)) {
    if (!TextArg(args[1], text, result)) return;
    link += std::string(kHyperlinkSeparator) + text;
  }
  result.ResultType = rtHyperlink;
  result.StrValue = std::move(link);
}

// INDEX over an array value: one item, or a whole row or column when its index is 0.
void IndexArray(TResult& result, const TArgs& args) {
  const TsArrayValue& a = *args[0].Array;
  int64_t row, col = -1;
  if (!IntegerArg(args[1], row, result, 0, kMaxRows, errIllegalRef)) return;
  if (!IsAbsent(args, 2) && !IntegerArg(args[2], col, result, 0, kMaxCols, errIllegalRef)) return;
  if (col < 0) {
    if (a.Rows == 1) col = row, row = 1;
    else if (a.Cols == 1) col = 1;
    else col = 0;
  }
  if (row > a.Rows || col > a.Cols) return MakeErrorResult(result, errIllegalRef);
  if (row > 0 && col > 0) return ItemToResult(a.At(uint32_t(row - 1), uint32_t(col - 1)), result);
  const uint32_t rows = row == 0 ? a.Rows : 1, cols = col == 0 ? a.Cols : 1;
  auto out = std::make_shared<TsArrayValue>(rows, cols);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      out->At(r, c) = a.At(row == 0 ? r : uint32_t(row - 1), col == 0 ? c : uint32_t(col - 1));
  MakeArrayResult(result, std::move(out));
}

void FnIndex(TResult& result, const TArgs& args) {
  if (args.size() >= 2 && args[0].ResultType == rtArray && args[0].Array) return IndexArray(result, args);
  // The fourth argument picks one area of a union: INDEX((A1:A5,C1:C5),2,1,2) is C2.
  int64_t area = 1;
  if (!IsAbsent(args, 3) && !IntegerArg(args[3], area, result, 1, INT32_MAX, errIllegalRef)) return;
  TResult picked;
  const TResult* reference = &args[0];
  if (args[0].ResultType == rtUnion && args[0].Areas) {
    if (area > static_cast<int64_t>(args[0].Areas->size())) return MakeErrorResult(result, errIllegalRef);
    const TsCellRange3d& a = (*args[0].Areas)[static_cast<size_t>(area - 1)];
    MakeCellRangeResult(picked, args[0].Worksheet, a.Sheet1, a.Sheet2, a.Row1, a.Col1, a.Row2, a.Col2);
    reference = &picked;
  } else if (area != 1) {
    return MakeErrorResult(result, errIllegalRef);
  }
  TRect rect;
  if (args.size() < 2 || !RectOf(*reference, rect, result)) {
    if (args.size() < 2) MakeErrorResult(result, errArgError);
    return;
  }
  int64_t row, col = -1;
  if (!IntegerArg(args[1], row, result, 0, kMaxRows, errIllegalRef)) return;
  if (!IsAbsent(args, 2) && !IntegerArg(args[2], col, result, 0, kMaxCols, errIllegalRef)) return;
  if (col < 0) {
    // One index: the position along a one-row or one-column range.
    if (rect.Rows() == 1) col = row, row = 1;
    else if (rect.Cols() == 1) col = 1;
    else col = 0;
  }
  if (row > rect.Rows() || col > rect.Cols()) return MakeErrorResult(result, errIllegalRef);
  uint32_t r1 = row == 0 ? rect.Row1 : rect.Row1 + uint32_t(row - 1);
  uint32_t r2 = row == 0 ? rect.Row2 : r1;
  uint32_t c1 = col == 0 ? rect.Col1 : rect.Col1 + uint32_t(col - 1);
  uint32_t c2 = col == 0 ? rect.Col2 : c1;
  MakeReference(result, *reference, rect.Sheet, r1, c1, r2, c2);
}

void FnIndirect(TResult& result, const TArgs& args) {
  std::string text;
  if (!TextArg(args[0], text, result)) return;
  bool a1 = true;
  if (!IsAbsent(args, 1)) {
    double x;
    if (!NumberArg(args[1], x, result)) return;
    a1 = x != 0;
  }
  std::string sheet1, sheet2;
  uint32_t r1, c1, r2, c2;
  TsCellRefFlags flags;
  bool ok = text.size() <= 300 &&
            (a1 ? ParseCellRangeString(text, sheet1, sheet2, r1, c1, r2, c2, flags)
                : ParseCellRangeString_R1C1(text, 0, 0, sheet1, sheet2, r1, c1, r2, c2, flags));
  if (ok && sheet2.empty()) sheet2 = sheet1;
  if (!ok || r1 >= kMaxRows || c1 >= kMaxCols || sheet1 != sheet2) return MakeErrorResult(result, errIllegalRef);
  if (r2 == UNASSIGNED_ROW_COL_INDEX) r2 = r1, c2 = c1;
  if (r2 >= kMaxRows || c2 >= kMaxCols) return MakeErrorResult(result, errIllegalRef);
  EnsureOrder(r1, r2);
  EnsureOrder(c1, c2);
  TsWorksheet* own = args[0].Worksheet;
  TsWorksheet* sheet = own;
  if (!sheet1.empty()) sheet = own && own->Workbook() ? own->Workbook()->GetWorksheetByName(sheet1) : nullptr;
  if (!sheet) return MakeErrorResult(result, errIllegalRef);
  MakeReference(result, args[0], sheet, r1, c1, r2, c2);
}

// ---- Searching one row or column -----------------------------------------------------------

// The search value of a lookup: a number (dates too), a text or a truth value. An empty value or
// a range is not a search value (#N/A); an error propagates.
bool LookupKey(const TResult& a, TsLookupValue& key, std::string& keyText, bool& wild,
               TResult& result) {
  TResult v;
  DereferenceCell(a, v);
  wild = false;
  switch (v.ResultType) {
    case rtError: return MakeErrorResult(result, v.ErrorValue), false;
    case rtString: case rtHyperlink: {
      std::string text = ResultToString(v);
      key.Kind = lkText;
      keyText = FoldLookupText(text);
      key.Text = keyText;
      wild = HasWildcards(text);
      return true;
    }
    case rtBoolean: key.Kind = lkBool; key.Number = v.BoolValue ? 1 : 0; return true;
    case rtInteger: case rtFloat: case rtDateTime:
      key.Kind = lkNumber;
      key.Number = ResultToFloat(v) + 0.0;
      return true;
    case rtCellRange: return MakeErrorResult(result, errWrongType), false;
    default: return MakeErrorResult(result, errArgError), false;
  }
}

// -1, 0, 1 for two values of the same kind.
int CompareSameKind(const TsLookupValue& a, const TsLookupValue& b) {
  if (a.Kind == lkText) {
    int c = a.Text.compare(b.Text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
}

// Offset of the first (or last) text matching a wildcard pattern; -1 when none does.
int64_t FindWildcard(const TsLookupVector& vec, std::string_view pattern, bool fromEnd) {
  uint32_t n = vec.StoredSize();
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t i = fromEnd ? n - 1 - k : k;
    const TsLookupValue& v = vec.At(i);
    if (v.Kind == lkText && WildcardMatch(pattern, v.Text)) return i;
  }
  return -1;
}

// Exact search with wildcards for texts when `wild` is set.
int64_t FindEqual(const TsLookupVector& vec, const TsLookupValue& key, bool wild, bool fromEnd) {
  if (wild) return FindWildcard(vec, key.Text, fromEnd);
  return vec.FindExact(key, fromEnd);
}

// Binary search in a vector sorted ascending (or descending): the last offset whose value of the
// key's kind is at most (at least) the key; values of other kinds are stepped over. -1 when the
// key lies before the first value.
int64_t SortedSearch(const TsLookupVector& vec, const TsLookupValue& key, bool descending) {
  int64_t lo = 0, hi = int64_t(vec.StoredSize()) - 1, best = -1;
  while (lo <= hi) {
    int64_t mid = lo + (hi - lo) / 2, p = mid;
    while (p >= lo && vec.At(uint32_t(p)).Kind != key.Kind) --p;
    if (p < lo) {
      lo = mid + 1;
      continue;
    }
    int c = CompareSameKind(vec.At(uint32_t(p)), key);
    if (descending ? c >= 0 : c <= 0) {
      best = p;
      lo = mid + 1;
    } else {
      hi = p - 1;
    }
  }
  return best;
}

// Linear search for the exact value or, failing that, the next smaller (direction -1) or next
// larger (direction 1) value of the same kind; the first such value wins on ties.
int64_t NearestSearch(const TsLookupVector& vec, const TsLookupValue& key, int direction,
                      bool fromEnd) {
  int64_t exact = vec.FindExact(key, fromEnd);
  if (exact >= 0) return exact;
  int64_t best = -1;
  uint32_t n = vec.StoredSize();
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t i = fromEnd ? n - 1 - k : k;
    const TsLookupValue& v = vec.At(i);
    if (v.Kind != key.Kind || CompareSameKind(v, key) != direction) continue;
    if (best < 0 || CompareSameKind(v, vec.At(uint32_t(best))) == -direction) best = i;
  }
  return best;
}

// The row or column of a rectangle to search, as a snapshot.
const TsLookupVector& VectorOf(const TRect& rect, bool byRow, uint32_t fixed,
                               std::unique_ptr<TsLookupVector>& local) {
  return byRow ? LookupVector(*rect.Sheet, true, fixed, rect.Col1, rect.Col2, local)
               : LookupVector(*rect.Sheet, false, fixed, rect.Row1, rect.Row2, local);
}

// A reference argument as a rectangle; anything else gives #VALUE! (errors propagate).
bool RefArg(const TResult& a, TRect& rect, TResult& result) {
  if (a.ResultType != rtCell && a.ResultType != rtCellRange)
    return MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errWrongType), false;
  return RectOf(a, rect, result);
}

// What a lookup searches and answers from: a rectangle of cells, or an array value (an array
// constant, or an array expression such as (A1:A9=x)*(B1:B9=y)).
struct TArea {
  TRect Rect;
  TsArrayPtr Array;
  uint32_t Rows() const { return Array ? Array->Rows : Rect.Rows(); }
  uint32_t Cols() const { return Array ? Array->Cols : Rect.Cols(); }

  // Row (byRow) or column `offset` of the area, as a lookup vector.
  const TsLookupVector& Vector(bool byRow, uint32_t offset, std::unique_ptr<TsLookupVector>& local) const {
    if (Array) {
      local = std::make_unique<TsLookupVector>(*Array, byRow, offset);
      return *local;
    }
    return VectorOf(Rect, byRow, byRow ? Rect.Row1 + offset : Rect.Col1 + offset, local);
  }

  // The cell (a reference) or the item at a row and column of the area.
  void At(uint32_t row, uint32_t col, const TResult& origin, TResult& result) const {
    if (Array) return ItemToResult(Array->At(row, col), result);
    MakeReference(result, origin, Rect.Sheet, Rect.Row1 + row, Rect.Col1 + col, Rect.Row1 + row,
                  Rect.Col1 + col);
  }

  // One row (byRow) or column of the area: a reference, or the values of the array.
  void Line(bool byRow, uint32_t offset, const TResult& origin, TResult& result) const {
    if (!Array) {
      if (byRow)
        return MakeReference(result, origin, Rect.Sheet, Rect.Row1 + offset, Rect.Col1,
                             Rect.Row1 + offset, Rect.Col2);
      return MakeReference(result, origin, Rect.Sheet, Rect.Row1, Rect.Col1 + offset, Rect.Row2,
                           Rect.Col1 + offset);
    }
    const uint32_t n = byRow ? Array->Cols : Array->Rows;
    if (n == 1) return At(byRow ? offset : 0, byRow ? 0 : offset, origin, result);
    auto out = std::make_shared<TsArrayValue>(byRow ? 1 : n, byRow ? n : 1);
    for (uint32_t i = 0; i < n; ++i)
      out->Items[i] = byRow ? Array->At(offset, i) : Array->At(i, offset);
    MakeArrayResult(result, std::move(out));
  }
};

// A reference or an array value; a single value is neither (`notArea`); errors propagate.
bool AreaArg(const TResult& a, TArea& area, TResult& result, TsErrorValue notArea = errWrongType) {
  if (a.ResultType == rtCell || a.ResultType == rtCellRange) return RectOf(a, area.Rect, result);
  if (a.ResultType != rtArray || !a.Array || a.Array->Rows == 0 || a.Array->Cols == 0)
    return MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : notArea), false;
  area.Array = a.Array;
  return true;
}

bool ExactFlag(const TArgs& args, size_t i, bool& exact, TResult& result) {
  exact = false;
  if (IsAbsent(args, i)) return true;
  bool approximate;
  if (!BoolArg(args[i], approximate, result)) return false;
  exact = !approximate;
  return true;
}

// VLOOKUP and HLOOKUP: search the first column (row) of the table, answer from column (row) n.
void TableLookup(TResult& result, const TArgs& args, bool byRow) {
  TArea area;
  TsLookupValue key;
  std::string keyText;
  bool wild, exact;
  int64_t n;
  if (!LookupKey(args[0], key, keyText, wild, result) || !AreaArg(args[1], area, result) ||
      !IntegerArg(args[2], n, result, INT32_MIN, INT32_MAX, errWrongType) ||
      !ExactFlag(args, 3, exact, result))
    return;
  if (n < 1) return MakeErrorResult(result, errWrongType);
  if (n > (byRow ? area.Rows() : area.Cols())) return MakeErrorResult(result, errIllegalRef);
  std::unique_ptr<TsLookupVector> local;
  const TsLookupVector& vec = area.Vector(byRow, 0, local);
  int64_t pos = exact ? FindEqual(vec, key, wild, false) : SortedSearch(vec, key, false);
  if (pos < 0) return MakeErrorResult(result, errArgError);
  uint32_t row = byRow ? uint32_t(n - 1) : uint32_t(pos);
  uint32_t col = byRow ? uint32_t(pos) : uint32_t(n - 1);
  area.At(row, col, args[1], result);
}

void FnVLookup(TResult& r, const TArgs& a) { TableLookup(r, a, false); }
void FnHLookup(TResult& r, const TArgs& a) { TableLookup(r, a, true); }

// LOOKUP in vector form (a result vector given) or array form (the last row or column of a
// two-dimensional search range answers). Always a search of sorted data.
void FnLookup(TResult& result, const TArgs& args) {
  TArea area;
  TsLookupValue key;
  std::string keyText;
  bool wild;
  if (!LookupKey(args[0], key, keyText, wild, result) || !AreaArg(args[1], area, result)) return;
  bool byRow = area.Cols() > area.Rows();
  std::unique_ptr<TsLookupVector> local;
  const TsLookupVector& vec = area.Vector(byRow, 0, local);
  int64_t pos = SortedSearch(vec, key, false);
  if (pos < 0) return MakeErrorResult(result, errArgError);
  if (IsAbsent(args, 2)) {
    uint32_t row = byRow ? area.Rows() - 1 : uint32_t(pos);
    uint32_t col = byRow ? uint32_t(pos) : area.Cols() - 1;
    return area.At(row, col, args[1], result);
  }
  TArea out;
  if (!AreaArg(args[2], out, result)) return;
  if (out.Rows() != 1 && out.Cols() != 1) return MakeErrorResult(result, errArgError);
  bool outByRow = out.Rows() == 1 && out.Cols() > 1;
  uint32_t row = outByRow ? 0 : uint32_t(pos);
  uint32_t col = outByRow ? uint32_t(pos) : 0;
  // A result vector shorter than the search vector: a reference reads on past its end, an array
  // has nothing there.
  const bool beyond = out.Array ? row >= out.Rows() || col >= out.Cols()
                                : out.Rect.Row1 + row >= kMaxRows || out.Rect.Col1 + col >= kMaxCols;
  if (beyond) return MakeErrorResult(result, errArgError);
  out.At(row, col, args[2], result);
}

// The search of XLOOKUP and XMATCH: match mode 0 exact, -1 exact or next smaller, 1 exact or
// next larger, 2 wildcard; search mode 1 from the first, -1 from the last, 2 and -2 binary
// search of ascending and descending data.
bool XSearch(const TResult& keyArg, const TsLookupVector& vec, const TArgs& args, size_t modeArg,
             int64_t& pos, TResult& result) {
  TsLookupValue key;
  std::string keyText;
  bool wild;
  int64_t matchMode = 0, searchMode = 1;
  if (!IsAbsent(args, modeArg) && !IntegerArg(args[modeArg], matchMode, result)) return false;
  if (!IsAbsent(args, modeArg + 1) && !IntegerArg(args[modeArg + 1], searchMode, result)) return false;
  if (matchMode < -1 || matchMode > 2 || searchMode == 0 || searchMode < -2 || searchMode > 2)
    return MakeErrorResult(result, errWrongType), false;
  if (!LookupKey(keyArg, key, keyText, wild, result)) return false;
  bool fromEnd = searchMode == -1;
  if (searchMode == 2 || searchMode == -2) {
    bool descending = searchMode == -2;
    int64_t p = SortedSearch(vec, key, descending);
    bool equal = p >= 0 && CompareSameKind(vec.At(uint32_t(p)), key) == 0;
    if (matchMode == 0 || matchMode == 2) pos = equal ? p : -1;
    else if (equal || matchMode == (descending ? 1 : -1)) pos = p;
    else {
      // The neighbour on the other side of the key, when it is of the key's kind.
      int64_t q = p + 1;
      while (q < vec.StoredSize() && vec.At(uint32_t(q)).Kind != key.Kind) ++q;
      pos = q < vec.StoredSize() ? q : -1;
    }
  } else if (matchMode == 2) {
    pos = key.Kind == lkText ? FindWildcard(vec, key.Text, fromEnd) : vec.FindExact(key, fromEnd);
  } else if (matchMode == 0) {
    pos = vec.FindExact(key, fromEnd);
  } else {
    pos = NearestSearch(vec, key, int(matchMode), fromEnd);
  }
  return true;
}

// A one-row or one-column search range or array.
bool LineArg(const TResult& a, TArea& area, bool& byRow, TResult& result) {
  if (!AreaArg(a, area, result)) return false;
  if (area.Rows() != 1 && area.Cols() != 1) return MakeErrorResult(result, errWrongType), false;
  byRow = area.Rows() == 1 && area.Cols() > 1;
  return true;
}

void FnXLookup(TResult& result, const TArgs& args) {
  TArea look, ret;
  bool byRow;
  if (!LineArg(args[1], look, byRow, result) || !AreaArg(args[2], ret, result)) return;
  uint32_t length = byRow ? look.Cols() : look.Rows();
  if ((byRow ? ret.Cols() : ret.Rows()) != length) return MakeErrorResult(result, errWrongType);
  std::unique_ptr<TsLookupVector> local;
  const TsLookupVector& vec = look.Vector(byRow, 0, local);
  int64_t pos;
  if (!XSearch(args[0], vec, args, 4, pos, result)) return;
  if (pos < 0) {
    if (IsAbsent(args, 3)) return MakeErrorResult(result, errArgError);
    result = args[3];
    return;
  }
  // The column (row) of the found position across the return area.
  ret.Line(!byRow, uint32_t(pos), args[2], result);
}

void FnXMatch(TResult& result, const TArgs& args) {
  TArea look;
  bool byRow;
  if (!LineArg(args[1], look, byRow, result)) return;
  std::unique_ptr<TsLookupVector> local;
  const TsLookupVector& vec = look.Vector(byRow, 0, local);
  int64_t pos;
  if (!XSearch(args[0], vec, args, 2, pos, result)) return;
  if (pos < 0) return MakeErrorResult(result, errArgError);
  MakeIntegerResult(result, pos + 1);
}

// MATCH type 0 finds the first equal value (wildcards in texts), 1 the last value not above the
// search value in ascending data, -1 the last value not below it in descending data.
void FnMatch(TResult& result, const TArgs& args) {
  TArea area;
  if (!AreaArg(args[1], area, result, errArgError)) return;
  if (area.Rows() != 1 && area.Cols() != 1) return MakeErrorResult(result, errArgError);
  int64_t type = 1;
  if (!IsAbsent(args, 2)) {
    double x;
    if (!NumberArg(args[2], x, result)) return;
    type = x > 0 ? 1 : (x < 0 ? -1 : 0);
  }
  TsLookupValue key;
  std::string keyText;
  bool wild;
  if (!LookupKey(args[0], key, keyText, wild, result)) return;
  bool byRow = area.Rows() == 1;
  std::unique_ptr<TsLookupVector> local;
  const TsLookupVector& vec = area.Vector(byRow, 0, local);
  int64_t pos = type == 0 ? FindEqual(vec, key, wild, false) : SortedSearch(vec, key, type < 0);
  if (pos < 0) return MakeErrorResult(result, errArgError);
  MakeIntegerResult(result, pos + 1);
}

// CHOOSE evaluates only the value it returns; references stay references.
void FnChoose(TResult& result, TsLazyArguments& args) {
  TResult index;
  args.Evaluate(0, index);
  int64_t i;
  if (!IntegerArg(index, i, result, INT32_MIN, INT32_MAX)) return;
  if (i < 1 || i >= args.Count()) return MakeErrorResult(result, errWrongType);
  args.Evaluate(int(i), result);
  if (result.ResultType == rtMissingArg) MakeFloatResult(result, 0);
}

void FnOffset(TResult& result, const TArgs& args) {
  TRect rect;
  if (!RefArg(args[0], rect, result)) return;
  int64_t rows, cols, height = rect.Rows(), width = rect.Cols();
  if (!IntegerArg(args[1], rows, result) || !IntegerArg(args[2], cols, result)) return;
  if (!IsAbsent(args, 3) && !IntegerArg(args[3], height, result)) return;
  if (!IsAbsent(args, 4) && !IntegerArg(args[4], width, result)) return;
  if (height == 0 || width == 0) return MakeErrorResult(result, errIllegalRef);
  int64_t r1 = int64_t(rect.Row1) + rows, c1 = int64_t(rect.Col1) + cols;
  // A negative height or width extends up or to the left from the moved corner.
  int64_t r2 = height > 0 ? r1 + height - 1 : r1, c2 = width > 0 ? c1 + width - 1 : c1;
  if (height < 0) r1 = r1 + height + 1;
  if (width < 0) c1 = c1 + width + 1;
  if (r1 < 0 || c1 < 0 || r2 >= kMaxRows || c2 >= kMaxCols) return MakeErrorResult(result, errIllegalRef);
  MakeReference(result, args[0], rect.Sheet, uint32_t(r1), uint32_t(c1), uint32_t(r2), uint32_t(c2));
}

// ROWS and COLUMNS of a reference; a single value counts as one.
void Extent(TResult& result, const TArgs& args, bool rows) {
  const TResult& a = args[0];
  if (a.ResultType == rtCellRange)
    return MakeIntegerResult(result, rows ? int64_t(a.CellRange.Row2) - a.CellRange.Row1 + 1
                                          : int64_t(a.CellRange.Col2) - a.CellRange.Col1 + 1);
  if (a.ResultType == rtArray && a.Array)
    return MakeIntegerResult(result, rows ? a.Array->Rows : a.Array->Cols);
  if (a.ResultType == rtError) return MakeErrorResult(result, a.ErrorValue);
  if (a.ResultType == rtMissingArg || a.ResultType == rtUnion) return MakeErrorResult(result, errWrongType);
  MakeIntegerResult(result, 1);
}
void FnRows(TResult& r, const TArgs& a) { Extent(r, a, true); }
void FnColumns(TResult& r, const TArgs& a) { Extent(r, a, false); }

void FnAreas(TResult& result, const TArgs& args) {
  const TResult& a = args[0];
  if (a.ResultType == rtCell || a.ResultType == rtCellRange) return MakeIntegerResult(result, 1);
  if (a.ResultType == rtUnion && a.Areas) return MakeIntegerResult(result, static_cast<int64_t>(a.Areas->size()));
  MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errWrongType);
}

// The formula of the referenced cell as the user sees it, with its "=".
void FnFormulaText(TResult& result, const TArgs& args) {
  TRect rect;
  if (!RefArg(args[0], rect, result)) return;
  TsFormula* formula = rect.Sheet->Formulas.FindFormula(rect.Row1, rect.Col1);
  TsFormulaEngine* engine = GetFormulaEngine();
  if (!formula || !engine) return MakeErrorResult(result, errArgError);
  std::string text = engine->FormulaAsString(*rect.Sheet, *formula, fdLocalized);
  if (text.empty() || text[0] != '=') text.insert(0, "=");
  MakeStringResult(result, std::move(text));
}

}  // namespace

void RegisterLookupFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"ADDRESS", 'S', "IIibs", 219, FnAddress},
      {"COLUMN", 'I', "r", 9, FnColumn, nullptr, {ftReadsPosition}},
      {"HYPERLINK", 'S', "Ss", 359, FnHyperlink},
      {"INDEX", 'C', "RIii", 29, FnIndex},
      {"INDIRECT", 'C', "Sb", 148, FnIndirect, nullptr, {ftVolatile}},
      {"MATCH", 'I', "SRi", 64, FnMatch},
      {"ROW", 'I', "r", 8, FnRow, nullptr, {ftReadsPosition}},
      {"AREAS", 'I', "R", 75, FnAreas, nullptr, {ftReadsPosition}},
      {"CHOOSE", '?', "I?+", 100, nullptr, FnChoose},
      {"COLUMNS", 'I', "R", 77, FnColumns, nullptr, {ftReadsPosition}},
      {TsBuiltinDef("_xlfn.FORMULATEXT", 'S', "R", 255, FnFormulaText, nullptr, {ftReadsPosition})
           .Ods("FORMULA")},
      {"HLOOKUP", '?', "VRIb", 101, FnHLookup},
      {"LOOKUP", '?', "VRr", 28, FnLookup},
      {"OFFSET", 'C', "RIIii", 78, FnOffset, nullptr, {ftVolatile, ftReadsPosition}},
      {"ROWS", 'I', "R", 76, FnRows, nullptr, {ftReadsPosition}},
      {"VLOOKUP", '?', "VRIb", 102, FnVLookup},
      {TsBuiltinDef("_xlfn.XLOOKUP", '?', "VRRsii", 255, FnXLookup).Ods("COM.MICROSOFT.XLOOKUP")},
      {TsBuiltinDef("_xlfn.XMATCH", 'I', "VRii", 255, FnXMatch).Ods("COM.MICROSOFT.XMATCH")},
  };
  r.Add(bcLookup, kDefs);
}

}  // namespace cellora
