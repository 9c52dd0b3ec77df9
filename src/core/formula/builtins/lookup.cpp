// Lookup and reference functions.
#include <algorithm>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "formula/calculation.h"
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

void FnIndex(TResult& result, const TArgs& args) {
  TRect rect;
  if (args.size() < 2 || !RectOf(args[0], rect, result)) {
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
  MakeReference(result, args[0], rect.Sheet, r1, c1, r2, c2);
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

// The search value of MATCH: a number (booleans 1/0) or a text.
struct TLookup {
  bool IsText = false;
  double Number = 0;
  std::string Text;
  bool Wild = false;
};

// -1, 0 or 1 comparing a cell with the search value; false when the kinds differ.
bool CompareCell(const TCell* cell, const TLookup& v, bool exact, int& c) {
  if (v.IsText) {
    if (cell->ContentType != cctUTF8String) return false;
    if (exact && v.Wild) {
      c = WildcardMatch(v.Text, cell->UTF8StringValue()) ? 0 : 1;
      return true;
    }
    c = CompareTextNoCase(cell->UTF8StringValue(), v.Text);
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return true;
  }
  double x;
  switch (cell->ContentType) {
    case cctNumber: x = cell->NumberValue; break;
    case cctDateTime: x = cell->DateTimeValue; break;
    case cctBool: x = cell->BoolValue ? 1 : 0; break;
    default: return false;
  }
  c = x < v.Number ? -1 : (x > v.Number ? 1 : 0);
  return true;
}

void FnMatch(TResult& result, const TArgs& args) {
  TRect rect;
  if (!RectOf(args[1], rect, result)) return;
  if (rect.Rows() != 1 && rect.Cols() != 1) return MakeErrorResult(result, errArgError);
  int64_t type = 1;
  if (!IsAbsent(args, 2)) {
    double x;
    if (!NumberArg(args[2], x, result)) return;
    type = x > 0 ? 1 : (x < 0 ? -1 : 0);
  }
  TResult v;
  DereferenceCell(args[0], v);
  TLookup look;
  if (v.ResultType == rtError) return MakeErrorResult(result, v.ErrorValue);
  if (v.ResultType == rtEmpty || v.ResultType == rtMissingArg) return MakeErrorResult(result, errArgError);
  if (v.ResultType == rtString) {
    look.IsText = true;
    look.Text = v.StrValue;
    look.Wild = HasWildcards(look.Text);
  } else if (!NumberArg(v, look.Number, result)) {
    return;
  }
  bool byRow = rect.Rows() == 1;
  int64_t found = 0;
  for (TCell* cell : rect.Sheet->Cells.GetRangeEnumerator(rect.Row1, rect.Col1, rect.Row2, rect.Col2)) {
    int c;
    if (!CompareCell(cell, look, type == 0, c)) continue;
    int64_t pos = byRow ? int64_t(cell->Col) - rect.Col1 + 1 : int64_t(cell->Row) - rect.Row1 + 1;
    if (type == 0) {
      if (c == 0) { found = pos; break; }
    } else if (c * type <= 0) {
      found = pos;  // still in order: keep the last value on the right side of the search value
    } else {
      break;
    }
  }
  if (found == 0) return MakeErrorResult(result, errArgError);
  MakeIntegerResult(result, found);
}

}  // namespace

void RegisterLookupFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"ADDRESS", 'S', "IIibs", 219, FnAddress},
      {"COLUMN", 'I', "r", 9, FnColumn, nullptr, {ftReadsPosition}},
      {"HYPERLINK", 'S', "Ss", 359, FnHyperlink},
      {"INDEX", 'C', "RIi", 29, FnIndex},
      {"INDIRECT", 'C', "Sb", 148, FnIndirect, nullptr, {ftVolatile}},
      {"MATCH", 'I', "SRi", 64, FnMatch},
      {"ROW", 'I', "r", 8, FnRow, nullptr, {ftReadsPosition}},
  };
  r.Add(bcLookup, kDefs);
}

}  // namespace cellora
