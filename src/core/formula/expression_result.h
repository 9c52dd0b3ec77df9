// The value record that flows through a formula's expression tree, its constructors and the
// conversions that functions and operators use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace cellora {

class TsWorksheet;
struct TCell;

// Order is significant.
enum TsResultType : uint8_t {
  rtEmpty, rtBoolean, rtInteger, rtFloat, rtDateTime, rtString, rtCell, rtCellRange, rtHyperlink,
  rtError, rtMissingArg, rtAny
};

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

// Number to text with up to 15 significant digits, "." as decimal separator by default.
std::string FloatToGeneralText(double x, char decimalSeparator = '.');
// Text to number; accepts surrounding blanks. False when the text is not a number.
bool TextToFloat(std::string_view text, double& out, char decimalSeparator = '.');

// A referenced cell read as a plain value (rtEmpty, rtBoolean, rtFloat, rtDateTime, rtString,
// rtError); anything else is returned unchanged.
void DereferenceCell(const TsExpressionResult& r, TsExpressionResult& out);

}  // namespace cellora
