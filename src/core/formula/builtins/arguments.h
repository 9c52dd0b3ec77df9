// Reading the raw argument values of a built-in function: references are dereferenced, error
// values propagate into the result, and texts convert to numbers only when they are numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "formula/expression_result.h"
#include "formula/function_registry.h"
#include "numformat/date_time.h"
#include "numformat/format_settings.h"

namespace cellora {

class TsWorksheet;

// Each reader returns false after storing the error the function must answer in `result`.
// Numbers: booleans 1/0, empty 0, numeric texts their number, other texts #VALUE!; a range
// gives #VALUE!.
bool NumberArg(const TsExpressionResult& a, double& x, TsExpressionResult& result);
// A whole number (truncated toward zero) within [lo, hi]; outside it `outOfRange` is stored.
bool IntegerArg(const TsExpressionResult& a, int64_t& n, TsExpressionResult& result,
                int64_t lo = INT32_MIN, int64_t hi = INT32_MAX, TsErrorValue outOfRange = errWrongType);
// Text: numbers in general format, booleans "TRUE"/"FALSE", empty "".
bool TextArg(const TsExpressionResult& a, std::string& s, TsExpressionResult& result);
// A date or time serial: numbers as they are, texts read as date, time or date-time.
bool DateArg(const TsExpressionResult& a, double& serial, TsExpressionResult& result);
// A truth value: booleans, numbers (non-zero is true), empty, the texts TRUE and FALSE.
bool BoolArg(const TsExpressionResult& a, bool& b, TsExpressionResult& result);

// The arguments of a scalar function, converted once by the parameter letters before its body
// runs: "F" a number, "I" a number truncated toward zero, "B" a truth value, "S" a text, "D" a
// date serial; "?", "R" and "C" stay as they came. A lower-case letter may be left out, in which
// case Has() is false and the accessor gives the default passed to it.
class TsScalarArgs {
 public:
  size_t Count() const { return raw_->size(); }
  bool Has(size_t i) const { return i < present_.size() && present_[i]; }
  double Number(size_t i, double def = 0) const { return Has(i) ? numbers_[i] : def; }
  // Truncated, and clamped to the 64-bit range.
  int64_t Int(size_t i, int64_t def = 0) const;
  bool Bool(size_t i, bool def = false) const { return Has(i) ? numbers_[i] != 0 : def; }
  const std::string& Text(size_t i) const { return texts_[i]; }
  const TsExpressionResult& Raw(size_t i) const { return (*raw_)[i]; }

 private:
  friend bool ConvertScalarArgs(const std::string&, const TsExprParameterArray&, TsScalarArgs&,
                                TsExpressionResult&);
  const TsExprParameterArray* raw_ = nullptr;
  std::vector<bool> present_;
  std::vector<double> numbers_;
  std::vector<std::string> texts_;
};

// Converts by the letters; false after storing the first argument's error in `result`.
bool ConvertScalarArgs(const std::string& letters, const TsExprParameterArray& args,
                       TsScalarArgs& out, TsExpressionResult& result);
// Converts and calls the definition's scalar function.
void CallScalarFunction(const TsExprIdentifierDef& def, TsExpressionResult& result,
                        const TsExprParameterArray& args);

// True for an argument position left out or not given at all.
inline bool IsAbsent(const TsExprParameterArray& args, size_t i) {
  return i >= args.size() || args[i].ResultType == rtMissingArg;
}

// The locale record of the workbook the value belongs to (the defaults without one).
const TFormatSettings& ArgSettings(const TsExpressionResult& a);
// The worksheet of a range or cell argument by its sheet index (null when it no longer exists).
TsWorksheet* SheetOfIndex(const TsExpressionResult& a, int32_t sheetIndex);

// Texts as spreadsheet users type them: dates ("1/15/2024", ISO "2024-01-15"), times, both.
// A date from year, month and day in their natural ranges (no normalisation).
bool TryEncodeDateChecked(int64_t y, int64_t m, int64_t d, double& serial);

bool TextToDateSerial(std::string_view text, double& serial, const TFormatSettings& settings);

// Case mapping of UTF-8 text (full Unicode).
std::string Utf8Upper(std::string_view s);
std::string Utf8Lower(std::string_view s);
size_t Utf8Length(std::string_view s);
// Byte offset of the character with the given index (the text's size when beyond its end).
size_t Utf8Offset(std::string_view s, size_t charIndex);

// Whole-text match of a pattern with "?" (one character), "*" (any run) and "~" escaping the
// next character; letters compare without case. Iterative with backtracking to the last "*".
bool WildcardMatch(std::string_view pattern, std::string_view text);
bool HasWildcards(std::string_view pattern);
// Case-insensitive three-way comparison of two texts.
int CompareTextNoCase(std::string_view a, std::string_view b);

}  // namespace cellora
