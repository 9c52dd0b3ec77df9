/*
 * Builds and reads the value record that flows through formula evaluation. The Make functions set
 * the ResultType tag and its matching field and leave every other field as it was, while the
 * *Result wrappers do the same on a fresh record. The conversions switch on that tag. An array is
 * read through its first item, and a cell reference goes through ResultToCell, which uses the
 * cached pointer or looks the cell up. Date-time cells pass through CellDateSerial for the 1904
 * date system. CollectFloats gathers the numbers of an argument list and stops at the first error
 * value.
 */
#include "formula/expression_result.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "formula/calculation.h"
#include "formula/parser.h"
#include "model/cell_references.h"
#include "numformat/date_time.h"
#include "numformat/text_parsing.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

// --- Constructors ---------------------------------------------------------------------------

void MakeBooleanResult(TsExpressionResult& r, bool b) {
  r.ResultType = rtBoolean;
  r.BoolValue = b;
}

void MakeIntegerResult(TsExpressionResult& r, int64_t i) {
  r.ResultType = rtInteger;
  r.IntValue = i;
}

// A NaN or infinite input becomes the errOverflow error instead of a float, so this path never
// stores a non-finite rtFloat.
void MakeFloatResult(TsExpressionResult& r, double x) {
  if (!std::isfinite(x)) {
    MakeErrorResult(r, errOverflow);
    return;
  }
  r.ResultType = rtFloat;
  r.FloatValue = x;
}

void MakeDateTimeResult(TsExpressionResult& r, double d) {
  r.ResultType = rtDateTime;
  r.DateTimeValue = d;
}

void MakeStringResult(TsExpressionResult& r, std::string s) {
  r.ResultType = rtString;
  r.StrValue = std::move(s);
}

void MakeErrorResult(TsExpressionResult& r, TsErrorValue e) {
  r.ResultType = rtError;
  r.ErrorValue = e;
}

void MakeEmptyResult(TsExpressionResult& r) { r.ResultType = rtEmpty; }

// Worksheet and the lookup cache are cleared, so a reused record cannot keep a stale CellPtr.
// ResultToCell returns null until a caller sets Worksheet.
void MakeCellResult(TsExpressionResult& r, uint32_t row, uint32_t col) {
  r.ResultType = rtCell;
  r.CellRow = row;
  r.CellCol = col;
  r.Worksheet = nullptr;
  r.CellResolved = false;
  r.CellPtr = nullptr;
}

// The corners and sheet indexes are stored as given, without ordering them.
void MakeCellRangeResult(TsExpressionResult& r, TsWorksheet* worksheet, int32_t sheet1,
                         int32_t sheet2, uint32_t row1, uint32_t col1, uint32_t row2,
                         uint32_t col2) {
  r.ResultType = rtCellRange;
  r.Worksheet = worksheet;
  r.CellRange = TsCellRange3d{row1, col1, row2, col2, sheet1, sheet2};
}

// With a '!', the part before the first '!' goes through UnquoteStr and the rest must parse as a
// cell. Without one, ParseSheetCellString reads the whole text. Any parse failure gives
// errIllegalRef. The sheet is then found by name, and CellSheetIndex stays -1.
void MakeCellResultFromText(TsExpressionResult& r, std::string_view text) {
  std::string sheet;
  uint32_t row = 0, col = 0;
  size_t bang = text.find('!');
  bool ok;
  if (bang != std::string_view::npos) {
    sheet = UnquoteStr(text.substr(0, bang));
    ok = ParseCellString(text.substr(bang + 1), row, col);
  } else {
    ok = ParseSheetCellString(text, sheet, row, col);
  }
  if (!ok) {
    MakeErrorResult(r, errIllegalRef);
    return;
  }
  MakeCellResult(r, row, col);
  r.CellSheetName = sheet;
  r.CellSheetIndex = -1;
}

void MakeArrayResult(TsExpressionResult& r, TsArrayPtr array) {
  r.ResultType = rtArray;
  r.Array = std::move(array);
}

TsExpressionResult BooleanResult(bool b) { TsExpressionResult r; MakeBooleanResult(r, b); return r; }
TsExpressionResult IntegerResult(int64_t i) { TsExpressionResult r; MakeIntegerResult(r, i); return r; }
TsExpressionResult FloatResult(double x) { TsExpressionResult r; MakeFloatResult(r, x); return r; }
TsExpressionResult StringResult(std::string s) { TsExpressionResult r; MakeStringResult(r, std::move(s)); return r; }
TsExpressionResult ErrorResult(TsErrorValue e) { TsExpressionResult r; MakeErrorResult(r, e); return r; }

// --- Number texts ---------------------------------------------------------------------------

std::string FloatToGeneralText(double x, char decimalSeparator) {
  // Negative zero also compares equal to 0 and prints "0".
  if (x == 0) return "0";
  // Whole numbers of up to 15 digits print as their digits; the general formatting below gives
  // the same text, only slower.
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    char digits[24];
    // Any whole number below 1e15 fits in int64, and its digits fit in 24 chars. If to_chars still
    // fails, the general formatting below is used.
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(x));
    if (ec == std::errc()) return std::string(digits, end);
  }
  // G keeps up to 15 significant digits and drops trailing zeros, so 0.1+0.2 prints "0.3".
  std::string s = fmt::format("{:.15G}", x);
  // "1.5E+20" stays; "1E-07" loses the leading exponent zero like the usual general format.
  size_t e = s.find('E');
  if (e != std::string::npos) {
    // d starts after the exponent sign. The d + 1 bound keeps at least one exponent digit.
    size_t d = e + 2;
    while (d + 1 < s.size() && s[d] == '0') s.erase(d, 1);
  }
  if (decimalSeparator != '.') {
    size_t p = s.find('.');
    if (p != std::string::npos) s[p] = decimalSeparator;
  }
  return s;
}

// Blanks and tabs are trimmed, then one leading '+' is dropped. A second one, as in "++1", fails
// in from_chars. Empty text and text over 400 chars are rejected, so buf cannot overflow. With ','
// as separator, "1,5" parses as 1.5 and "1.5" is rejected.
bool TextToFloat(std::string_view text, double& out, char decimalSeparator) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 400) return false;
  char buf[408];
  size_t n = 0;
  for (char c : text) {
    if (c == decimalSeparator) c = '.';
    else if (c == '.' && decimalSeparator != '.') return false;
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
    if (!ok) return false;
    buf[n++] = c;
  }
  double v = 0;
  // The whole buffer must be consumed, so "1e" or "1-2" fail. An out-of-range value such as
  // "1e400" fails through ec or the finiteness check.
  auto [ptr, ec] = std::from_chars(buf, buf + n, v, std::chars_format::general);
  if (ec != std::errc() || ptr != buf + n || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// --- Conversions ----------------------------------------------------------------------------

namespace {

// Falls back to the default settings when there is no sheet or no workbook.
const TFormatSettings& BookSettings(const TsWorksheet* sheet) {
  return sheet && sheet->Workbook() ? sheet->Workbook()->FormatSettings : DefaultFormatSettings();
}

bool FitsInt64(double x) {
  // -2^63 fits, but 2^63 does not, hence the exclusive upper bound. NaN fails isfinite.
  return std::isfinite(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0;
}

// The display text after the first separator: "target|#@#|Click" gives "Click". Text without a
// separator is returned whole.
std::string_view HyperlinkText(const std::string& s) {
  size_t p = s.find(kHyperlinkSeparator);
  if (p == std::string::npos) return s;
  return std::string_view(s).substr(p + kHyperlinkSeparator.size());
}

}  // namespace

// A resolved record returns its cached pointer, which may be null. Otherwise a sheet name switches
// the lookup to that sheet of r.Worksheet's workbook. CellSheetIndex is not read here.
TCell* ResultToCell(const TsExpressionResult& r) {
  if (r.ResultType != rtCell) return nullptr;
  if (r.CellResolved) return r.CellPtr;
  TsWorksheet* sheet = r.Worksheet;
  if (!r.CellSheetName.empty() && sheet && sheet->Workbook())
    sheet = sheet->Workbook()->GetWorksheetByName(r.CellSheetName);
  return sheet ? sheet->FindCell(r.CellRow, r.CellCol) : nullptr;
}

namespace {
// The first value of an array result, as the scalar conversions see an array.
TsExpressionResult FirstOfArray(const TsExpressionResult& r) {
  // Keeps the Worksheet so a cell reference read from it could still resolve. A null or empty
  // array becomes errWrongType.
  TsExpressionResult v;
  v.Worksheet = r.Worksheet;
  if (r.Array && !r.Array->Items.empty()) ItemToResult(r.Array->Items.front(), v);
  else MakeErrorResult(v, errWrongType);
  return v;
}
}  // namespace

// Text results that are not numbers read as 0, but text in a cell that is not a number reads as
// NaN, as do errors. Cell text uses the workbook's format settings, while string results use '.'
// as separator.
double ResultToFloat(const TsExpressionResult& r) {
  switch (r.ResultType) {
    case rtArray: return ResultToFloat(FirstOfArray(r));
    case rtBoolean: return r.BoolValue ? 1.0 : 0.0;
    case rtInteger: return static_cast<double>(r.IntValue);
    case rtFloat: return r.FloatValue;
    case rtDateTime: return r.DateTimeValue;
    case rtString:
    case rtHyperlink: {
      double x;
      return TextToFloat(HyperlinkText(r.StrValue), x) ? x : 0.0;
    }
    case rtCell: {
      const TCell* cell = ResultToCell(r);
      if (!cell) return 0.0;
      switch (cell->ContentType) {
        case cctNumber: return cell->NumberValue;
        case cctDateTime: return CellDateSerial(*cell);
        case cctBool: return cell->BoolValue ? 1.0 : 0.0;
        case cctUTF8String: {
          double x;
          return TryStrToFloat(cell->UTF8StringValue(), x, BookSettings(cell->Worksheet))
                     ? x : std::numeric_limits<double>::quiet_NaN();
        }
        case cctError: return std::numeric_limits<double>::quiet_NaN();
        default: return 0.0;
      }
    }
    case rtError: return std::numeric_limits<double>::quiet_NaN();
    default: return 0.0;
  }
}

// Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3. Text that is not a number, a missing
// cell or an error cell gives 0 and true. Only an rtError value (NaN) or a value outside int64
// such as 1e19 returns false.
bool TryResultToInt(const TsExpressionResult& r, int64_t& out) {
  if (r.ResultType == rtArray) return TryResultToInt(FirstOfArray(r), out);
  if (r.ResultType == rtInteger) {
    out = r.IntValue;
    return true;
  }
  double x;
  if (r.ResultType == rtString || r.ResultType == rtHyperlink) {
    if (!TextToFloat(HyperlinkText(r.StrValue), x)) { out = 0; return true; }
  } else if (r.ResultType == rtCell) {
    const TCell* cell = ResultToCell(r);
    if (cell && cell->ContentType == cctUTF8String) {
      if (!TryStrToFloat(cell->UTF8StringValue(), x, BookSettings(cell->Worksheet))) {
        out = 0;
        return true;
      }
    } else if (cell && (cell->ContentType == cctNumber || cell->ContentType == cctDateTime ||
                        cell->ContentType == cctBool)) {
      x = ResultToFloat(r);
    } else {
      out = 0;
      return true;
    }
  } else {
    x = ResultToFloat(r);
    // A NaN from a non-error result counts as 0. For rtError the NaN stays and fails FitsInt64
    // below.
    if (std::isnan(x) && r.ResultType != rtError) x = 0;
  }
  x = std::trunc(x);
  if (!FitsInt64(x)) return false;
  out = static_cast<int64_t>(x);
  return true;
}

// Every failure of TryResultToInt becomes 0.
int64_t ResultToInt(const TsExpressionResult& r) {
  if (r.ResultType == rtArray) return ResultToInt(FirstOfArray(r));
  int64_t v = 0;
  return TryResultToInt(r, v) ? v : 0;
}

// Text is parsed as a date or time with the dialect's settings, not the workbook's, and unreadable
// text gives NaN. From a cell, only date-time content counts, so a number cell reads as 0.
double ResultToDateTime(const TsExpressionResult& r) {
  switch (r.ResultType) {
    case rtArray: return ResultToDateTime(FirstOfArray(r));
    case rtBoolean: return r.BoolValue ? 1.0 : 0.0;
    case rtInteger: return static_cast<double>(r.IntValue);
    case rtFloat: return r.FloatValue;
    case rtDateTime: return r.DateTimeValue;
    case rtString:
    case rtHyperlink: {
      double x;
      return TryStrToDateTime(HyperlinkText(r.StrValue), x, DialectFormatSettings())
                 ? x : std::numeric_limits<double>::quiet_NaN();
    }
    case rtCell: {
      const TCell* cell = ResultToCell(r);
      return cell && cell->ContentType == cctDateTime ? CellDateSerial(*cell) : 0.0;
    }
    default: return 0.0;
  }
}

// Only boolean values and boolean cells can be true: the number 1 or the text "TRUE" give false.
bool ResultToBoolean(const TsExpressionResult& r) {
  if (r.ResultType == rtBoolean) return r.BoolValue;
  if (r.ResultType == rtArray) return ResultToBoolean(FirstOfArray(r));
  if (r.ResultType == rtCell) {
    const TCell* cell = ResultToCell(r);
    return cell && cell->ContentType == cctBool && cell->BoolValue;
  }
  return false;
}

// rtDateTime, rtError and range results give an empty string. Floats always print with '.', and
// date-time cells print through their sheet's ReadAsText.
std::string ResultToString(const TsExpressionResult& r) {
  switch (r.ResultType) {
    case rtArray: return ResultToString(FirstOfArray(r));
    case rtBoolean: return r.BoolValue ? "TRUE" : "FALSE";
    case rtInteger: return std::to_string(r.IntValue);
    case rtFloat: return FloatToGeneralText(r.FloatValue);
    case rtString: return r.StrValue;
    case rtHyperlink: return std::string(HyperlinkText(r.StrValue));
    case rtCell: {
      const TCell* cell = ResultToCell(r);
      if (!cell) return {};
      switch (cell->ContentType) {
        case cctUTF8String: return std::string(cell->UTF8StringValue());
        case cctNumber: return FloatToGeneralText(cell->NumberValue);
        case cctBool: return cell->BoolValue ? "TRUE" : "FALSE";
        case cctDateTime: return cell->Worksheet ? cell->Worksheet->ReadAsText(cell) : std::string();
        default: return {};
      }
    }
    default: return {};
  }
}

// A missing cell and a cell with empty text count as empty, but an rtHyperlink with empty text
// does not.
bool ResultIsEmpty(const TsExpressionResult& r) {
  switch (r.ResultType) {
    case rtArray: return ResultIsEmpty(FirstOfArray(r));
    case rtEmpty: return true;
    case rtString: return r.StrValue.empty();
    case rtCell: {
      const TCell* cell = ResultToCell(r);
      return !cell || cell->ContentType == cctEmpty ||
             (cell->ContentType == cctUTF8String && cell->UTF8StringValue().empty());
    }
    default: return false;
  }
}

bool ResultIsText(const TsExpressionResult& r) {
  if (r.ResultType == rtString) return true;
  if (r.ResultType == rtArray) return ResultIsText(FirstOfArray(r));
  if (r.ResultType != rtCell) return false;
  const TCell* cell = ResultToCell(r);
  return cell && cell->ContentType == cctUTF8String;
}

// Numbers of the arguments; references contribute their number and date cells only (booleans
// and texts inside references are skipped), an error met anywhere ends the walk.
TsErrorValue CollectFloats(const TsExprParameterArray& args, TsExprFloatArray& values) {
  // Values are cleared first. On an early error return, they hold the numbers collected up to that
  // point.
  values.clear();
  for (const TsExpressionResult& a : args) {
    switch (a.ResultType) {
      case rtError: return a.ErrorValue;
      case rtCellRange: {
        TsWorkbook* book = a.Worksheet ? a.Worksheet->Workbook() : nullptr;
        const TsCellRange3d& rg = a.CellRange;
        // Sheets Sheet1 through Sheet2 inclusive are visited, so with Sheet1 > Sheet2 none is. A
        // sheet that cannot be found gives errIllegalRef.
        for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s) {
          TsWorksheet* sheet = book ? book->GetWorksheetByIndex(s) : nullptr;
          if (!sheet) return errIllegalRef;
          for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
            if (cell->ContentType == cctNumber) values.push_back(cell->NumberValue);
            else if (cell->ContentType == cctDateTime) values.push_back(CellDateSerial(*cell));
            else if (cell->ContentType == cctError) return cell->ErrorValue;
          }
        }
        break;
      }
      case rtCell: {
        const TCell* cell = ResultToCell(a);
        if (!cell) break;
        if (cell->ContentType == cctNumber) values.push_back(cell->NumberValue);
        else if (cell->ContentType == cctDateTime) values.push_back(CellDateSerial(*cell));
        else if (cell->ContentType == cctError) return cell->ErrorValue;
        break;
      }
      // Boolean literals count as 0 or 1 here, unlike booleans inside references. String arguments
      // fall to the default case and are skipped.
      case rtBoolean: case rtInteger: case rtFloat: case rtDateTime:
        values.push_back(ResultToFloat(a));
        break;
      case rtArray:
        // Only numeric items contribute: text, boolean and empty items are skipped.
        if (!a.Array) break;
        for (const TsArrayItem& item : a.Array->Items) {
          if (item.Type == rtFloat) values.push_back(item.Number);
          else if (item.Type == rtError) return item.Error;
        }
        break;
      default:
        break;
    }
  }
  return errOK;
}

// r and out may be the same record, because the cell is looked up before out is written. Only
// ResultType and one value field change, so Worksheet and an old StrValue stay.
void DereferenceCell(const TsExpressionResult& r, TsExpressionResult& out) {
  if (r.ResultType != rtCell) {
    if (&out != &r) out = r;
    return;
  }
  const TCell* cell = ResultToCell(r);
  if (!cell) { out.ResultType = rtEmpty; return; }
  switch (cell->ContentType) {
    case cctNumber: out.ResultType = rtFloat; out.FloatValue = cell->NumberValue; break;
    case cctDateTime: out.ResultType = rtDateTime; out.DateTimeValue = CellDateSerial(*cell); break;
    case cctBool: out.ResultType = rtBoolean; out.BoolValue = cell->BoolValue; break;
    case cctError: out.ResultType = rtError; out.ErrorValue = cell->ErrorValue; break;
    case cctUTF8String: out.StrValue.assign(cell->UTF8StringValue()); out.ResultType = rtString; break;
    default: out.ResultType = rtEmpty; break;
  }
}

double DateSystemOffset(const TsWorksheet* sheet) {
  const TsWorkbook* book = sheet ? sheet->Workbook() : nullptr;
  // 0 when there is no sheet or workbook.
  return book && book->CalcSettings.Date1904 ? kDate1904Offset : 0.0;
}

bool FormulaUses1904() { return DateSystemOffset(CurrentFormulaSheet()) != 0; }

// In the 1900 system, model day 2 becomes serial 1 and model 61 stays 61. Model 60 becomes 59, so
// serial 60 is never produced. In the 1904 system the offset is subtracted.
double ModelToFormulaSerial(double model) {
  if (FormulaUses1904()) return model - kDate1904Offset;
  return model < 61 ? model - 1 : model;
}

double FormulaToModelSerial(double serial) {
  if (FormulaUses1904()) return serial + kDate1904Offset;
  // Serials 59 and 60 both map to model day 60, and serial 61 and above stay unchanged.
  return serial < 60 ? serial + 1 : serial;
}

double CellDateSerial(const TCell& cell) {
  const double v = cell.DateTimeValue;
  // Values in [0, 1) are times of day and need no epoch shift.
  if (v >= 0 && v < 1) return v;
  const TsWorksheet* sheet = cell.Worksheet;
  // A nonzero offset proves the sheet and workbook exist, so the dereferences below need no null
  // check.
  if (DateSystemOffset(sheet) == 0) return v;
  const TsNumFormatParams* params = nullptr;
  const TsWorkbook* book = sheet->Workbook();
  if (const TsCellFormat* f = book->GetPointerToCellFormat(cell.FormatIndex))
    if (f->UsedFormattingFields.Contains(uffNumberFormat))
      params = book->GetNumberFormat(f->NumberFormatIndex);
  // An elapsed-time format counts a duration, which no epoch shift applies to. Any other 1904
  // value, such as 1472 with offset 1462, becomes 10.
  if (params && params->IsTimeIntervalFormat()) return v;
  return v - kDate1904Offset;
}

// Sets only ResultType and the matching field. Any other item type becomes rtEmpty.
void ItemToResult(const TsArrayItem& item, TsExpressionResult& out) {
  switch (item.Type) {
    case rtFloat: out.ResultType = rtFloat; out.FloatValue = item.Number; break;
    case rtBoolean: out.ResultType = rtBoolean; out.BoolValue = item.Bool; break;
    case rtError: out.ResultType = rtError; out.ErrorValue = item.Error; break;
    case rtString: out.StrValue = item.Text; out.ResultType = rtString; break;
    default: out.ResultType = rtEmpty; break;
  }
}

// A null cell or unhandled content gives a default rtEmpty item. Date-time cells become numbers
// shifted by CellDateSerial.
TsArrayItem CellToItem(const TCell* cell) {
  if (!cell) return {};
  switch (cell->ContentType) {
    case cctNumber: return TsArrayItem::OfNumber(cell->NumberValue);
    case cctDateTime: return TsArrayItem::OfNumber(CellDateSerial(*cell));
    case cctBool: return TsArrayItem::OfBool(cell->BoolValue);
    case cctError: return TsArrayItem::OfError(cell->ErrorValue);
    case cctUTF8String: return TsArrayItem::OfText(std::string(cell->UTF8StringValue()));
    default: return {};
  }
}

// Integers and date-times become plain numbers, and a hyperlink becomes its display text. Cell
// ranges and unions cannot be one item and give errWrongType. Empty and other types give an
// rtEmpty item.
TsArrayItem ResultToItem(const TsExpressionResult& r) {
  switch (r.ResultType) {
    case rtBoolean: return TsArrayItem::OfBool(r.BoolValue);
    case rtInteger: return TsArrayItem::OfNumber(static_cast<double>(r.IntValue));
    case rtFloat: return TsArrayItem::OfNumber(r.FloatValue);
    case rtDateTime: return TsArrayItem::OfNumber(r.DateTimeValue);
    case rtString: return TsArrayItem::OfText(r.StrValue);
    case rtHyperlink: return TsArrayItem::OfText(std::string(HyperlinkText(r.StrValue)));
    case rtError: return TsArrayItem::OfError(r.ErrorValue);
    case rtCell: return CellToItem(ResultToCell(r));
    case rtArray:
      if (r.Array && !r.Array->Items.empty()) return r.Array->Items.front();
      return TsArrayItem::OfError(errWrongType);
    case rtCellRange: case rtUnion: return TsArrayItem::OfError(errWrongType);
    default: return {};
  }
}

}  // namespace cellora
