// Argument readers shared by the built-in functions.
#include "formula/builtins/arguments.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/workbook.h"
#include "model/worksheet.h"
#include "numformat/text_parsing.h"

namespace cellora {

namespace {

// Stores the error and returns false, so callers can end with `return Fail(...)`.
bool Fail(TsExpressionResult& result, TsErrorValue e) {
  MakeErrorResult(result, e);
  return false;
}

std::u32string ToCodePoints(std::string_view s) {
  std::u32string out;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  out.reserve(static_cast<size_t>(u.length()));
  // moveIndex32 steps over whole code points, so a surrogate pair becomes one char32_t.
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(u.char32At(i)));
  return out;
}

// Parts of an ISO date "yyyy-mm-dd", optionally followed by "T" or a blank and a time.
bool IsoDate(std::string_view text, double& serial, const TFormatSettings& settings) {
  // Only the fixed layout is checked here: at least 10 characters, with dashes at offsets 4 and 7.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  int y = 0, m = 0, d = 0;
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return false;
    int digit = text[i] - '0';
    // Offsets 0–3 give the year, 5–6 the month and 8–9 the day.
    if (i < 4) y = y * 10 + digit; else if (i < 7) m = m * 10 + digit; else d = d * 10 + digit;
  }
  double date;
  if (!TryEncodeDateChecked(y, m, d, date)) return false;
  std::string_view rest = text.substr(10);
  if (rest.empty()) { serial = date; return true; }
  // A time must be separated by 'T' or a blank; it is then parsed with the locale's time rules.
  if (rest[0] != 'T' && rest[0] != ' ') return false;
  double time;
  if (!TryStrToTime(rest.substr(1), time, settings)) return false;
  serial = date + time;
  return true;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char32_t LowerAscii(char c) {
  return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// Lower-cased code points; plain ASCII texts skip the Unicode machinery.
std::u32string FoldedCodePoints(std::string_view s) {
  if (!IsAscii(s)) return ToCodePoints(Utf8Lower(s));
  std::u32string out(s.size(), U'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = LowerAscii(s[i]);
  return out;
}

}  // namespace

bool TryEncodeDateChecked(int64_t y, int64_t m, int64_t d, double& serial) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  // The range checks come before the narrowing casts, so large 64-bit inputs cannot wrap into
  // valid-looking values.
  return TryEncodeDate(static_cast<int32_t>(y), static_cast<uint32_t>(m), static_cast<uint32_t>(d), serial);
}

const TFormatSettings& ArgSettings(const TsExpressionResult& a) {
  // Falls back to the default settings when the value is not tied to a workbook.
  if (a.Worksheet && a.Worksheet->Workbook()) return a.Worksheet->Workbook()->FormatSettings;
  return DefaultFormatSettings();
}

TsWorksheet* SheetOfIndex(const TsExpressionResult& a, int32_t sheetIndex) {
  TsWorkbook* book = a.Worksheet ? a.Worksheet->Workbook() : nullptr;
  return book ? book->GetWorksheetByIndex(sheetIndex) : nullptr;
}

bool TextToDateSerial(std::string_view text, double& serial, const TFormatSettings& settings) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Only blanks are trimmed. Texts left empty or longer than 100 bytes are rejected before any
  // parsing, and the ISO layout is tried before the locale's date formats.
  if (text.empty() || text.size() > 100) return false;
  if (IsoDate(text, serial, settings)) return true;
  return TryStrToDateTime(text, serial, settings);
}

bool NumberArg(const TsExpressionResult& a, double& x, TsExpressionResult& result) {
  TsExpressionResult v;
  DereferenceCell(a, v);
  switch (v.ResultType) {
    case rtError: return Fail(result, v.ErrorValue);
    case rtBoolean: x = v.BoolValue ? 1 : 0; return true;
    // Booleans, integers and empty values return early, so the finiteness check below covers only
    // floats, dates and parsed text.
    case rtInteger: x = static_cast<double>(v.IntValue); return true;
    case rtFloat: x = v.FloatValue; break;
    case rtDateTime: x = v.DateTimeValue; break;
    case rtEmpty: case rtMissingArg: x = 0; return true;
    case rtString: case rtHyperlink: {
      std::string s = ResultToString(v);
      // Text is read as a number first, and only then as a date.
      if (TextToFloat(s, x)) break;
      if (TextToDateSerial(s, x, ArgSettings(a))) {
        if (x >= 1) x = ModelToFormulaSerial(x);  // a time alone stays as it is
        break;
      }
      return Fail(result, errWrongType);
    }
    default: return Fail(result, errWrongType);
  }
  if (!std::isfinite(x)) return Fail(result, errOverflow);
  return true;
}

bool IntegerArg(const TsExpressionResult& a, int64_t& n, TsExpressionResult& result, int64_t lo,
                int64_t hi, TsErrorValue outOfRange) {
  double x;
  if (!NumberArg(a, x, result)) return false;
  // Truncates toward zero before the range check: 2.9 becomes 2 and −2.9 becomes −2.
  x = std::trunc(x);
  if (x < static_cast<double>(lo) || x > static_cast<double>(hi)) return Fail(result, outOfRange);
  n = static_cast<int64_t>(x);
  return true;
}

bool TextArg(const TsExpressionResult& a, std::string& s, TsExpressionResult& result) {
  TsExpressionResult v;
  DereferenceCell(a, v);
  switch (v.ResultType) {
    case rtError: return Fail(result, v.ErrorValue);
    case rtBoolean: s = v.BoolValue ? "TRUE" : "FALSE"; return true;
    case rtFloat: s = FloatToGeneralText(v.FloatValue); return true;
    case rtDateTime: s = FloatToGeneralText(v.DateTimeValue); return true;
    case rtInteger: s = std::to_string(v.IntValue); return true;
    case rtString: case rtHyperlink: s = ResultToString(v); return true;
    case rtEmpty: case rtMissingArg: s.clear(); return true;
    default: return Fail(result, errWrongType);
  }
}

bool DateArg(const TsExpressionResult& a, double& serial, TsExpressionResult& result) {
  TsExpressionResult v;
  DereferenceCell(a, v);
  if (v.ResultType == rtString) {
    // Only plain strings are parsed here; hyperlinks and every other type go to NumberArg, which
    // parses their text in the same way.
    if (TextToFloat(v.StrValue, serial)) return true;
    if (TextToDateSerial(v.StrValue, serial, ArgSettings(a))) {
      if (serial >= 1) serial = ModelToFormulaSerial(serial);  // a time alone stays as it is
      return true;
    }
    return Fail(result, errWrongType);
  }
  return NumberArg(v, serial, result);
}

bool BoolArg(const TsExpressionResult& a, bool& b, TsExpressionResult& result) {
  TsExpressionResult v;
  DereferenceCell(a, v);
  if (v.ResultType == rtString || v.ResultType == rtHyperlink) {
    // Matching ignores case, so "true" counts as TRUE; any other text is a type error.
    std::string t = Utf8Upper(ResultToString(v));
    if (t == "TRUE" || t == "FALSE") {
      b = t == "TRUE";
      return true;
    }
    return Fail(result, errWrongType);
  }
  double x;
  // Numbers and number-like values are true when nonzero.
  if (!NumberArg(v, x, result)) return false;
  b = x != 0;
  return true;
}

int64_t TsScalarArgs::Int(size_t i, int64_t def) const {
  if (!Has(i)) return def;
  double x = std::trunc(numbers_[i]);
  // Values near the int64 limits are clamped, because converting a double outside the int64 range
  // is undefined behaviour.
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(x);
}

bool ConvertScalarArgs(const std::string& letters, const TsExprParameterArray& args,
                       TsScalarArgs& out, TsExpressionResult& result) {
  out.raw_ = &args;
  out.present_.assign(args.size(), true);
  out.numbers_.assign(args.size(), 0.0);
  out.texts_.assign(args.size(), std::string());
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments beyond the letters take the last letter (functions with "+").
    char letter = letters.empty() ? '?' : letters[std::min(i, letters.size() - 1)];
    // A lower-case letter marks an optional parameter; an omitted optional argument is marked
    // absent and keeps its default of 0 or empty text.
    bool optional = letter >= 'a' && letter <= 'z';
    if (optional && args[i].ResultType == rtMissingArg) {
      out.present_[i] = false;
      continue;
    }
    switch (letter) {
      case 'F': case 'f':
        if (!NumberArg(args[i], out.numbers_[i], result)) return false;
        break;
      case 'I': case 'i':
        if (!NumberArg(args[i], out.numbers_[i], result)) return false;
        out.numbers_[i] = std::trunc(out.numbers_[i]);
        break;
      case 'D': case 'd':
        if (!DateArg(args[i], out.numbers_[i], result)) return false;
        break;
      case 'B': case 'b': {
        bool b;
        if (!BoolArg(args[i], b, result)) return false;
        out.numbers_[i] = b ? 1 : 0;
        break;
      }
      case 'S': case 's':
        if (!TextArg(args[i], out.texts_[i], result)) return false;
        break;
      // Letters other than these leave the argument unconverted; its raw value stays reachable
      // through raw_.
      default:
        break;
    }
  }
  // Parameters with no argument are padded as absent. For example, letters "Ff" with one argument
  // give present {true, false}.
  out.present_.resize(std::max(args.size(), letters.size()), false);
  out.numbers_.resize(out.present_.size(), 0.0);
  out.texts_.resize(out.present_.size());
  return true;
}

void CallScalarFunction(const TsExprIdentifierDef& def, TsExpressionResult& result,
                        const TsExprParameterArray& args) {
  TsScalarArgs converted;
  // On failure, ConvertScalarArgs has already put the error into result, so the function is not
  // called.
  if (ConvertScalarArgs(def.ParameterTypes(), args, converted, result))
    def.ScalarFunction(result, converted);
}

std::string Utf8Upper(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))).toUpper().toUTF8String(out);
  return out;
}

std::string Utf8Lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))).toLower().toUTF8String(out);
  return out;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

size_t Utf8Offset(std::string_view s, size_t charIndex) {
  size_t i = 0;
  for (; i < s.size() && charIndex > 0; ++i) {
    // Skips bytes that are followed by a continuation byte, so each character is counted at its
    // last byte. For example, in "aéb" index 2 gives byte offset 3, where 'b' starts.
    if (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) continue;
    --charIndex;
  }
  return i;
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?~") != std::string_view::npos;
}

// Both texts are case-folded. '*' matches any run and '?' any one character, while '~' makes the
// next character literal; a trailing '~' matches itself.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
  std::u32string p = FoldedCodePoints(pattern);
  std::u32string t = FoldedCodePoints(text);
  size_t pi = 0, ti = 0, starP = std::u32string::npos, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == U'*') {
      starP = ++pi;
      starT = ti;
      continue;
    }
    if (pi < p.size()) {
      char32_t pc = p[pi];
      bool escaped = pc == U'~' && pi + 1 < p.size();
      if (escaped) pc = p[pi + 1];
      if ((!escaped && pc == U'?') || pc == t[ti]) {
        pi += escaped ? 2 : 1;
        ++ti;
        continue;
      }
    }
    // On a mismatch, backtracks to the last '*' and lets it absorb one more text character; with
    // no '*' seen, the match fails.
    if (starP == std::u32string::npos) return false;
    pi = starP;
    ti = ++starT;
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
  // Pure ASCII texts compare byte by byte after lower-casing, and a shorter prefix sorts first;
  // other texts use ICU's default case folding.
  if (IsAscii(a) && IsAscii(b)) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      char32_t x = LowerAscii(a[i]), y = LowerAscii(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  int8_t c = ua.caseCompare(ub, U_FOLD_CASE_DEFAULT);
  return c;
}

}  // namespace cellora
