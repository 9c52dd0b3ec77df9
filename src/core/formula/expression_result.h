// The value record that flows through a formula's expression tree, its constructors and the
// conversions that functions and operators use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace cellora {

class TsWorksheet;
struct TCell;

// Order is significant; members added later are appended.
// rtArray: a rectangle of values (array constants, operators and functions over ranges and
// arrays). rtUnion: several cell ranges at once, the result of the union operator.
enum TsResultType : uint8_t {
  rtEmpty, rtBoolean, rtInteger, rtFloat, rtDateTime, rtString, rtCell, rtCellRange, rtHyperlink,
  rtError, rtMissingArg, rtAny, rtArray, rtUnion
};

// One value of an array: rtEmpty, rtBoolean, rtFloat, rtString or rtError.
struct TsArrayItem {
  TsResultType Type = rtEmpty;
  union {
    double Number;
    bool Bool;
    TsErrorValue Error;
  };
  std::string Text;

  TsArrayItem() : Number(0) {}
  static TsArrayItem OfNumber(double x) { TsArrayItem i; i.Type = rtFloat; i.Number = x; return i; }
  static TsArrayItem OfBool(bool b) { TsArrayItem i; i.Type = rtBoolean; i.Bool = b; return i; }
  static TsArrayItem OfError(TsErrorValue e) { TsArrayItem i; i.Type = rtError; i.Error = e; return i; }
  static TsArrayItem OfText(std::string s) {
    TsArrayItem i;
    i.Type = rtString;
    i.Text = std::move(s);
    return i;
  }
};

// A rectangle of values, row by row. Shared between results without copying: an array once
// built is never changed.
struct TsArrayValue {
  uint32_t Rows = 0, Cols = 0;
  std::vector<TsArrayItem> Items;

  TsArrayValue() = default;
  TsArrayValue(uint32_t rows, uint32_t cols) : Rows(rows), Cols(cols), Items(size_t(rows) * cols) {}
  const TsArrayItem& At(uint32_t row, uint32_t col) const { return Items[size_t(row) * Cols + col]; }
  TsArrayItem& At(uint32_t row, uint32_t col) { return Items[size_t(row) * Cols + col]; }
};
using TsArrayPtr = std::shared_ptr<const TsArrayValue>;

// Largest number of values an array may hold; a bigger one is an error value (#NUM!), not an
// attempt to allocate it.
inline constexpr uint64_t kMaxArrayItems = uint64_t{1} << 25;

// Joins target and display text of an rtHyperlink value.
inline constexpr std::string_view kHyperlinkSeparator = "|#@#|";

struct TsExpressionResult {
  TsWorksheet* Worksheet = nullptr;
  std::string StrValue;
  TsResultType ResultType = rtEmpty;
  union {
    TsErrorValue ErrorValue;
    bool BoolValue;
    int64_t IntValue;
    double FloatValue;
    double DateTimeValue;
  };
  uint32_t CellRow = 0;
  uint32_t CellCol = 0;
  int32_t CellSheetIndex = -1;
  std::string CellSheetName;
  TsCellRange3d CellRange;
  // Set by reference evaluation: the referenced cell was looked up already (CellPtr may be null
  // for a missing cell). Saves a second tree search when the value is read.
  bool CellResolved = false;
  TCell* CellPtr = nullptr;
  // rtArray: the values. rtUnion: the areas (sheet indexes in Sheet1/Sheet2).
  TsArrayPtr Array;
  std::shared_ptr<const std::vector<TsCellRange3d>> Areas;

  TsExpressionResult() : IntValue(0) {}
};

using TsExprParameterArray = std::vector<TsExpressionResult>;
using TsExprFloatArray = std::vector<double>;

// Constructors: each sets ResultType and its field; other fields stay as they are.
void MakeBooleanResult(TsExpressionResult& r, bool b);
void MakeIntegerResult(TsExpressionResult& r, int64_t i);
void MakeFloatResult(TsExpressionResult& r, double x);  // NaN/infinity give #NUM!
void MakeDateTimeResult(TsExpressionResult& r, double d);
void MakeStringResult(TsExpressionResult& r, std::string s);
void MakeErrorResult(TsExpressionResult& r, TsErrorValue e);
void MakeEmptyResult(TsExpressionResult& r);
void MakeCellResult(TsExpressionResult& r, uint32_t row, uint32_t col);
void MakeCellRangeResult(TsExpressionResult& r, TsWorksheet* worksheet, int32_t sheet1,
                         int32_t sheet2, uint32_t row1, uint32_t col1, uint32_t row2,
                         uint32_t col2);
void MakeCellResultFromText(TsExpressionResult& r, std::string_view text);
void MakeArrayResult(TsExpressionResult& r, TsArrayPtr array);

TsExpressionResult BooleanResult(bool b);
TsExpressionResult IntegerResult(int64_t i);
TsExpressionResult FloatResult(double x);
TsExpressionResult StringResult(std::string s);
TsExpressionResult ErrorResult(TsErrorValue e);

// Conversions.
TCell* ResultToCell(const TsExpressionResult& r);
double ResultToFloat(const TsExpressionResult& r);
int64_t ResultToInt(const TsExpressionResult& r);
// Like ResultToInt, but reports values that do not fit (or are not numbers) instead of wrapping.
bool TryResultToInt(const TsExpressionResult& r, int64_t& out);
double ResultToDateTime(const TsExpressionResult& r);
bool ResultToBoolean(const TsExpressionResult& r);
std::string ResultToString(const TsExpressionResult& r);
bool ResultIsEmpty(const TsExpressionResult& r);
bool ResultIsText(const TsExpressionResult& r);
TsErrorValue CollectFloats(const TsExprParameterArray& args, TsExprFloatArray& values);

// The longest text a formula may produce, in characters; a longer one is #VALUE!.
inline constexpr size_t kFormulaTextLimit = 32767;
// True when the UTF-8 text has more than kFormulaTextLimit characters.
inline bool ExceedsTextLimit(std::string_view s) {
  if (s.size() <= kFormulaTextLimit) return false;
  size_t chars = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  return chars > kFormulaTextLimit;
}

// Number to text with up to 15 significant digits, "." as decimal separator by default.
std::string FloatToGeneralText(double x, char decimalSeparator = '.');
// Text to number; accepts surrounding blanks. False when the text is not a number.
bool TextToFloat(std::string_view text, double& out, char decimalSeparator = '.');

// A referenced cell read as a plain value (rtEmpty, rtBoolean, rtFloat, rtDateTime, rtString,
// rtError); anything else is returned unchanged.
void DereferenceCell(const TsExpressionResult& r, TsExpressionResult& out);

// A date-time cell's value as formulas see it: in a workbook of the 1904 date system the serial
// counts from 1904-01-01 (times of day below one day and elapsed times stay as they are).
double CellDateSerial(const TCell& cell);
// Days between the epochs of the workbook's date system and the model's (1462 or 0).
double DateSystemOffset(const TsWorksheet* sheet);

// Date serials of formulas against the model's days since 1899-12-30, in the date system of the
// formula being calculated. In the 1900 system serial 1 is 1900-01-01 and 60 the leap day
// 1900-02-29 that older programs keep, so serials below 61 are one less than the model's; in the
// 1904 system serial 0 is 1904-01-01.
double ModelToFormulaSerial(double model);
double FormulaToModelSerial(double serial);
// True when the formula being calculated uses the 1904 date system.
bool FormulaUses1904();

// Array values and results: an item as a result value, a result (a cell read, an array's first
// value) as an item.
void ItemToResult(const TsArrayItem& item, TsExpressionResult& out);
TsArrayItem ResultToItem(const TsExpressionResult& r);
// The value of a cell as an item.
TsArrayItem CellToItem(const TCell* cell);

}  // namespace cellora
