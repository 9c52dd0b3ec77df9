// Information functions. IFERROR evaluates its alternative only when it is needed.
#include "formula/arrays.h"
#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "formula/calculation.h"
#include "model/cell_references.h"
#include "model/cells.h"
#include "model/workbook.h"
#include "model/worksheet.h"

#include <cmath>

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

// The argument as a plain value (references read), a range as itself.
TResult ValueOf(const TResult& a) {
  TResult v;
  DereferenceCell(a, v);
  return v;
}

bool IsErrorValue(const TResult& a) { return ValueOf(a).ResultType == rtError; }

void FnIsError(TResult& result, const TArgs& args) { MakeBooleanResult(result, IsErrorValue(args[0])); }

// ISERR is true for every error except errArgError, the one value ISNA tests for and NA produces,
// so the two functions split the errors between them.
void FnIsErr(TResult& result, const TArgs& args) {
  TResult v = ValueOf(args[0]);
  MakeBooleanResult(result, v.ResultType == rtError && v.ErrorValue != errArgError);
}

void FnIsNa(TResult& result, const TArgs& args) {
  TResult v = ValueOf(args[0]);
  MakeBooleanResult(result, v.ResultType == rtError && v.ErrorValue == errArgError);
}

// Works on the raw argument rather than its value. It is true for an empty result, or for a
// reference to a cell that does not exist or whose content type is empty. A range, a union or any
// literal value gives false.
void FnIsBlank(TResult& result, const TArgs& args) {
  const TResult& a = args[0];
  bool blank = a.ResultType == rtEmpty;
  if (a.ResultType == rtCell) {
    const TCell* cell = ResultToCell(a);
    blank = !cell || cell->ContentType == cctEmpty;
  }
  MakeBooleanResult(result, blank);
}

void FnIsLogical(TResult& result, const TArgs& args) {
  MakeBooleanResult(result, ValueOf(args[0]).ResultType == rtBoolean);
}

// Date-time values count as numbers, the same as integers and floats.
void FnIsNumber(TResult& result, const TArgs& args) {
  TsResultType t = ValueOf(args[0]).ResultType;
  MakeBooleanResult(result, t == rtInteger || t == rtFloat || t == rtDateTime);
}

// Hyperlinks count as text. ISNONTEXT below is the exact negation, so errors, booleans and empty
// values are non-text.
void FnIsText(TResult& result, const TArgs& args) {
  TsResultType t = ValueOf(args[0]).ResultType;
  MakeBooleanResult(result, t == rtString || t == rtHyperlink);
}

void FnIsNonText(TResult& result, const TArgs& args) {
  TsResultType t = ValueOf(args[0]).ResultType;
  MakeBooleanResult(result, !(t == rtString || t == rtHyperlink));
}

// Tests the argument itself, not its dereferenced value. Only a single-cell or cell-range
// reference gives true; a union or any value gives false.
void FnIsRef(TResult& result, const TArgs& args) {
  MakeBooleanResult(result, args[0].ResultType == rtCell || args[0].ResultType == rtCellRange);
}

// 1 for #NULL! ... 7 for #N/A; #N/A for anything that is not an error.
void FnErrorType(TResult& result, const TArgs& args) {
  // Returns the error enumeration's numeric value directly, so the codes follow the order of that
  // enumeration. errOK and anything past errArgError fall outside the range and give #N/A.
  TResult v = ValueOf(args[0]);
  if (v.ResultType != rtError || v.ErrorValue == errOK || v.ErrorValue > errArgError)
    return MakeErrorResult(result, errArgError);
  MakeIntegerResult(result, static_cast<int64_t>(v.ErrorValue));
}

void FnNa(TResult& result, const TArgs&) { MakeErrorResult(result, errArgError); }

// Only the first argument is evaluated up front. A range or union is first reduced to a value
// according to the array mode. An array result is handed whole to IfErrorOverArray. The
// alternative is evaluated only when the value is an error and a second argument exists. With one
// argument, the error stays in result. An empty alternative (rtMissingArg) yields 0 instead of a
// missing value.
void FnIfError(TResult& result, TsLazyArguments& args) {
  args.Evaluate(0, result);
  if (result.ResultType == rtCellRange || result.ResultType == rtUnion)
    ValueOperand(result, args.ArrayMode());
  if (result.ResultType == rtArray) return IfErrorOverArray(result, args);
  if (IsErrorValue(result) && args.Count() > 1) {
    args.Evaluate(1, result);
    if (result.ResultType == rtMissingArg) MakeFloatResult(result, 0);
  }
}

// Accepts only references. An error argument passes its own error through, and any other value
// gives errWrongType. A range is judged by its top-left cell on its first sheet.
void FnIsFormula(TResult& result, const TArgs& args) {
  const TResult& a = args[0];
  if (a.ResultType != rtCell && a.ResultType != rtCellRange)
    return MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errWrongType);
  uint32_t row = a.ResultType == rtCell ? a.CellRow : a.CellRange.Row1;
  uint32_t col = a.ResultType == rtCell ? a.CellCol : a.CellRange.Col1;
  TsWorksheet* sheet = a.ResultType == rtCell ? a.Worksheet : SheetOfIndex(a, a.CellRange.Sheet1);
  // An explicit sheet name on a cell reference overrides the reference's worksheet and is looked
  // up in that worksheet's workbook. An unknown name leaves sheet null, which gives errIllegalRef.
  if (a.ResultType == rtCell && !a.CellSheetName.empty() && a.Worksheet && a.Worksheet->Workbook())
    sheet = a.Worksheet->Workbook()->GetWorksheetByName(a.CellSheetName);
  if (!sheet) return MakeErrorResult(result, errIllegalRef);
  MakeBooleanResult(result, sheet->HasFormula(sheet->FindCell(row, col)));
}

// When NumberArg rejects the argument, the function returns without setting a boolean. The value
// is truncated toward zero before the absolute value is taken, so -3.7 becomes 3 and is odd, and
// 2.9 becomes 2 and is even.
void Parity(TResult& result, const TArgs& args, bool odd) {
  double x;
  if (!NumberArg(args[0], x, result)) return;
  bool isOdd = std::fmod(std::fabs(std::trunc(x)), 2.0) == 1.0;
  MakeBooleanResult(result, isOdd == odd);
}
void FnIsEven(TResult& r, const TArgs& a) { Parity(r, a, false); }
void FnIsOdd(TResult& r, const TArgs& a) { Parity(r, a, true); }

// Errors pass through, booleans become 1 or 0, and integers, floats and date-times become floats.
// Text, empty and every other type give 0.
void FnN(TResult& result, const TArgs& args) {
  TResult v = ValueOf(args[0]);
  switch (v.ResultType) {
    case rtError: return MakeErrorResult(result, v.ErrorValue);
    case rtBoolean: return MakeFloatResult(result, v.BoolValue ? 1 : 0);
    case rtInteger: case rtFloat: case rtDateTime: return MakeFloatResult(result, ResultToFloat(v));
    default: return MakeFloatResult(result, 0);
  }
}

// 1 number (and blank), 2 text, 4 logical, 16 error, 64 several cells.
void FnType(TResult& result, const TArgs& args) {
  const TResult& a = args[0];
  if (a.ResultType == rtCellRange &&
      (a.CellRange.Row1 != a.CellRange.Row2 || a.CellRange.Col1 != a.CellRange.Col2 ||
       a.CellRange.Sheet1 != a.CellRange.Sheet2))
    return MakeFloatResult(result, 16);
  TResult v = ValueOf(a);
  // A single-cell range is rebuilt as a cell reference on the sheet at Sheet1. That is needed
  // because ValueOf would return the range itself, not the cell's content.
  if (a.ResultType == rtCellRange) {
    TResult ref;
    MakeCellResult(ref, a.CellRange.Row1, a.CellRange.Col1);
    ref.Worksheet = SheetOfIndex(a, a.CellRange.Sheet1);
    v = ValueOf(ref);
  }
  // The default branch also covers empty values, so a blank cell reports 1, as numbers do.
  switch (v.ResultType) {
    case rtString: case rtHyperlink: return MakeFloatResult(result, 2);
    case rtBoolean: return MakeFloatResult(result, 4);
    case rtError: return MakeFloatResult(result, 16);
    default: return MakeFloatResult(result, 1);
  }
}

// SHEET: the number of the sheet of a reference, of a sheet named by a text, or of the formula.
void FnSheet(TResult& result, const TArgs& args) {
  // With no argument, this is the 1-based position of the sheet holding the formula. For example,
  // a formula on the sheet at index 2 gives 3.
  if (IsAbsent(args, 0)) {
    TsWorksheet* own = CurrentFormulaSheet();
    if (!own) return MakeErrorResult(result, errArgError);
    return MakeFloatResult(result, own->GetIndex() + 1);
  }
  const TResult& a = args[0];
  // For a range, the first sheet index is used as it stands, with no lookup and no check that the
  // sheet exists.
  if (a.ResultType == rtCellRange) return MakeFloatResult(result, a.CellRange.Sheet1 + 1);
  if (a.ResultType == rtCell) {
    TsWorksheet* sheet = a.Worksheet;
    if (!a.CellSheetName.empty() && sheet && sheet->Workbook())
      sheet = sheet->Workbook()->GetWorksheetByName(a.CellSheetName);
    if (!sheet) return MakeErrorResult(result, errIllegalRef);
    return MakeFloatResult(result, sheet->GetIndex() + 1);
  }
  TResult v = ValueOf(a);
  if (v.ResultType == rtError) return MakeErrorResult(result, v.ErrorValue);
  if (v.ResultType != rtString) return MakeErrorResult(result, errArgError);
  // A text argument is looked up by name in the workbook of the argument's own worksheet. When the
  // argument carries no worksheet there is no workbook, and the result is errArgError, the same as
  // for an unknown name.
  TsWorkbook* book = a.Worksheet ? a.Worksheet->Workbook() : nullptr;
  TsWorksheet* sheet = book ? book->GetWorksheetByName(v.StrValue) : nullptr;
  if (!sheet) return MakeErrorResult(result, errArgError);
  MakeFloatResult(result, sheet->GetIndex() + 1);
}

void FnSheets(TResult& result, const TArgs& args) {
  if (IsAbsent(args, 0)) {
    TsWorksheet* own = CurrentFormulaSheet();
    if (!own || !own->Workbook()) return MakeErrorResult(result, errArgError);
    return MakeFloatResult(result, own->Workbook()->GetWorksheetCount());
  }
  const TResult& a = args[0];
  // Counts the sheets the range spans, ends included. For example, Sheet1 = 0 and Sheet2 = 2 give
  // 3.
  if (a.ResultType == rtCellRange) return MakeFloatResult(result, a.CellRange.Sheet2 - a.CellRange.Sheet1 + 1);
  if (a.ResultType == rtCell) return MakeFloatResult(result, 1);
  MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errArgError);
}

// The format code CELL("format") reports: G, F2, ,2, C2, P0, S2, D1 ... D9.
std::string FormatCode(const TsWorksheet& sheet, const TCell* cell) {
  // A position with no cell reports the general format.
  if (!cell) return "G";
  TsNumberFormat kind;
  std::string text;
  sheet.ReadNumFormat(cell, kind, text);
  // The decimals are the run of '0' characters directly after the first '.'. For example,
  // "#,##0.00" gives 2 and "0.#0" gives 0.
  size_t dot = text.find('.');
  size_t decimals = 0;
  if (dot != std::string::npos)
    while (dot + 1 + decimals < text.size() && text[dot + 1 + decimals] == '0') ++decimals;
  std::string digits = std::to_string(decimals);
  // A red-negatives marker adds "-" and any parenthesis adds "()". Fixed, thousands and currency
  // codes carry this suffix; scientific and percentage codes do not.
  bool negativeRed = text.find("[Red]") != std::string::npos || text.find("[RED]") != std::string::npos;
  std::string suffix = negativeRed ? "-" : "";
  if (text.find('(') != std::string::npos) suffix += "()";
  switch (kind) {
    case nfGeneral: case nfText: return "G";
    case nfFixed: return "F" + digits + suffix;
    case nfFixedTh: return "," + digits + suffix;
    case nfExp: return "S" + digits;
    case nfPercentage: return "P" + digits;
    // The red-currency kind always ends in "-", whatever the format text holds, and drops any "()"
    // suffix.
    case nfCurrency: case nfCurrencyRed: return "C" + digits + (kind == nfCurrencyRed ? "-" : suffix);
    case nfShortDate: case nfShortDateTime: return "D4";
    case nfLongDate: return "D1";
    case nfDayMonth: return "D2";
    case nfMonthYear: return "D3";
    case nfShortTimeAM: return "D7";
    case nfLongTimeAM: return "D6";
    case nfShortTime: return "D9";
    case nfLongTime: case nfTimeInterval: return "D8";
    // For other kinds the format text is inspected, checking '$', '%', 'E', ',' and '0' in that
    // order. For example, "0.0%" gives "P1", and "#,##0" gives ",0".
    default: {
      if (text.find('$') != std::string::npos) return "C" + digits + suffix;
      if (text.find('%') != std::string::npos) return "P" + digits;
      if (text.find('E') != std::string::npos) return "S" + digits;
      if (text.find(',') != std::string::npos) return "," + digits + suffix;
      if (text.find('0') != std::string::npos) return "F" + digits + suffix;
      return "G";
    }
  }
}

// CELL (info type, [reference]): the common info types of a cell.
void FnCell(TResult& result, const TArgs& args) {
  std::string type;
  if (!TextArg(args[0], type, result)) return;
  // The info type is matched case-insensitively, so "Address" and "ADDRESS" behave alike.
  type = Utf8Lower(type);
  TsWorksheet* sheet = nullptr;
  uint32_t row = 0, col = 0;
  TResult ref;
  // Without a reference, the formula's own cell is used. Outside a formula context this gives
  // errWrongType.
  if (IsAbsent(args, 1)) {
    sheet = CurrentFormulaSheet();
    if (!sheet || !CurrentFormulaCell(row, col)) return MakeErrorResult(result, errWrongType);
  } else {
    const TResult& a = args[1];
    if (a.ResultType == rtCell) {
      sheet = a.Worksheet;
      if (!a.CellSheetName.empty() && sheet && sheet->Workbook())
        sheet = sheet->Workbook()->GetWorksheetByName(a.CellSheetName);
      row = a.CellRow;
      col = a.CellCol;
    } else if (a.ResultType == rtCellRange) {
      sheet = SheetOfIndex(a, a.CellRange.Sheet1);
      row = a.CellRange.Row1;
      col = a.CellRange.Col1;
    } else {
      return MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errWrongType);
    }
    if (!sheet) return MakeErrorResult(result, errIllegalRef);
  }
  MakeCellResult(ref, row, col);
  ref.Worksheet = sheet;
  // cell is null for a position that holds no cell. The format-based branches handle that through
  // FormatCode returning "G".
  const TCell* cell = sheet->FindCell(row, col);
  if (type == "address") {
    std::string address = GetCellString(row, col, TsCellRefFlags());
    // The sheet name is prefixed only when the cell lies on a sheet other than the formula's.
    if (sheet != CurrentFormulaSheet()) address = QuoteSheetName(sheet->Name()) + "!" + address;
    return MakeStringResult(result, address);
  }
  // Rows and columns are stored 0-based and reported 1-based.
  if (type == "row") return MakeFloatResult(result, row + 1.0);
  if (type == "col") return MakeFloatResult(result, col + 1.0);
  if (type == "contents") {
    DereferenceCell(ref, result);
    // An empty cell reports 0, not an empty value.
    if (result.ResultType == rtEmpty) MakeFloatResult(result, 0);
    return;
  }
  if (type == "type") {
    TResult v = ValueOf(ref);
    // "b" is for empty, "l" is for plain string, and "v" is for everything else, hyperlinks
    // included.
    return MakeStringResult(result, v.ResultType == rtEmpty ? "b" : v.ResultType == rtString ? "l" : "v");
  }
  if (type == "protect")
    return MakeFloatResult(result, sheet->ReadCellProtection(cell).Contains(cpLockCell) ? 1 : 0);
  if (type == "width") return MakeFloatResult(result, std::round(sheet->GetColWidth(col, suChars)));
  if (type == "format") return MakeStringResult(result, FormatCode(*sheet, cell));
  if (type == "parentheses") {
    std::string code = FormatCode(*sheet, cell);
    return MakeFloatResult(result, code.find("()") != std::string::npos ? 1 : 0);
  }
  // "color" and "parentheses" are read back from the markers FormatCode appends, so they follow
  // its rules for which codes carry a suffix.
  if (type == "color") return MakeFloatResult(result, FormatCode(*sheet, cell).find('-') != std::string::npos ? 1 : 0);
  if (type == "prefix") {
    // Only text cells get a prefix. The horizontal alignment picks the character, and any
    // alignment not listed gives "'".
    if (!cell || cell->ContentType != cctUTF8String) return MakeStringResult(result, "");
    TsCellFormat format;
    sheet->ReadCellFormat(cell, format);
    switch (format.HorAlignment) {
      case haRight: return MakeStringResult(result, "\"");
      case haCenter: return MakeStringResult(result, "^");
      case haFilled: return MakeStringResult(result, "\\");
      default: return MakeStringResult(result, "'");
    }
  }
  // The file name is always reported as empty text.
  if (type == "filename") return MakeStringResult(result, "");
  MakeErrorResult(result, errWrongType);
}

// INFO: the types that mean the same on every system.
void FnInfo(TResult& result, const TArgs& args) {
  std::string type;
  if (!TextArg(args[0], type, result)) return;
  type = Utf8Lower(type);
  // Everything is judged from the sheet holding the formula. With no such sheet there is no
  // workbook, so "numfile" gives 0 and "recalc" gives "Automatic".
  TsWorksheet* own = CurrentFormulaSheet();
  TsWorkbook* book = own ? own->Workbook() : nullptr;
  if (type == "numfile") return MakeFloatResult(result, book ? book->GetWorksheetCount() : 0);
  if (type == "recalc")
    return MakeStringResult(result, book && !book->Options.Contains(boAutoCalc) ? "Manual" : "Automatic");
  if (type == "system") return MakeStringResult(result, "pcdos");
  if (type == "origin") return MakeStringResult(result, "$A:$A$1");
  // These info types are recognised but answered with errArgError, while unknown types give
  // errWrongType.
  if (type == "directory" || type == "osversion" || type == "release" || type == "memavail" ||
      type == "memused" || type == "totmem")
    return MakeErrorResult(result, errArgError);
  MakeErrorResult(result, errWrongType);
}

}  // namespace

// Adds every definition in the table under the bcInfo category. IFERROR gives no plain handler and
// instead passes FnIfError as the lazy one, so its arguments arrive unevaluated. CELL and INFO
// carry the ftVolatile flag, and CELL, SHEET and SHEETS carry ftReadsPosition, as they consult the
// formula's own sheet or cell. Entries built with Ods get a second name besides their "_xlfn."
// one.
void RegisterInfoFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"ERROR.TYPE", 'I', "V", 261, FnErrorType},
      {"ISBLANK", 'B', "V", 129, FnIsBlank},
      {"ISERR", 'B', "V", 126, FnIsErr},
      {"ISERROR", 'B', "V", 3, FnIsError},
      {"ISLOGICAL", 'B', "V", 198, FnIsLogical},
      {"ISNA", 'B', "V", 2, FnIsNa},
      {"ISNONTEXT", 'B', "V", 190, FnIsNonText},
      {"ISNUMBER", 'B', "V", 128, FnIsNumber},
      {"ISREF", 'B', "?", 105, FnIsRef},
      {"ISTEXT", 'B', "V", 127, FnIsText},
      {"IFERROR", '?', "?S", 255, nullptr, FnIfError},
      // Not in the legacy catalogue; kept for formulas that produce #N/A on purpose.
      {"NA", '?', "", 10, FnNa},
      {"CELL", '?', "Sr", 125, FnCell, nullptr, {ftVolatile, ftReadsPosition}},
      {"INFO", '?', "S", 244, FnInfo, nullptr, {ftVolatile}},
      {"ISEVEN", 'B', "V", 255, FnIsEven},
      {TsBuiltinDef("_xlfn.ISFORMULA", 'B', "R", 255, FnIsFormula).Ods("ISFORMULA")},
      {"ISODD", 'B', "V", 255, FnIsOdd},
      {"N", 'F', "V", 131, FnN},
      {TsBuiltinDef("_xlfn.SHEET", 'I', "r", 255, FnSheet, nullptr, {ftReadsPosition}).Ods("SHEET")},
      {TsBuiltinDef("_xlfn.SHEETS", 'I', "r", 255, FnSheets, nullptr, {ftReadsPosition}).Ods("SHEETS")},
      {"TYPE", 'I', "?", 86, FnType},
  };
  r.Add(bcInfo, kDefs);
}

}  // namespace cellora
