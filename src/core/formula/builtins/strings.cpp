// Text functions. Lengths and positions count characters of the UTF-8 text, not bytes.
#include <cmath>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "numformat/number_format_parser.h"
#include "numformat/text_parsing.h"
#include "numformat/value_formatting.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

constexpr int64_t kMaxTextLength = 32767;

// Code points of 0x80..0x9F in Windows-1252; the five unassigned bytes map to C1 controls.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string CodePointToUtf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

uint32_t FirstCodePoint(std::string_view s) {
  auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) & 0x3Fu : 0u; };
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return c;
  if (c < 0xE0) return ((c & 0x1Fu) << 6) | b(1);
  if (c < 0xF0) return ((c & 0x0Fu) << 12) | (b(1) << 6) | b(2);
  return ((c & 0x07u) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
}

void FnChar(TResult& result, const TArgs& args) {
  int64_t n;
  if (!IntegerArg(args[0], n, result, 1, 255)) return;
  uint32_t cp = n >= 0x80 && n < 0xA0 ? kCp1252High[n - 0x80] : static_cast<uint32_t>(n);
  MakeStringResult(result, CodePointToUtf8(cp));
}

void FnCode(TResult& result, const TArgs& args) {
  std::string s;
  if (!TextArg(args[0], s, result)) return;
  if (s.empty()) return MakeErrorResult(result, errWrongType);
  uint32_t cp = FirstCodePoint(s);
  int64_t code = '?';
  if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) code = cp;
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) code = 0x80 + i;
  MakeIntegerResult(result, code);
}

void FnConcatenate(TResult& result, const TArgs& args) {
  std::string s, part;
  for (const TResult& a : args) {
    if (!TextArg(a, part, result)) return;
    s += part;
    if (static_cast<int64_t>(s.size()) > 4 * kMaxTextLength) return MakeErrorResult(result, errWrongType);
  }
  MakeStringResult(result, std::move(s));
}

void FnExact(TResult& result, const TArgs& args) {
  std::string a, b;
  if (TextArg(args[0], a, result) && TextArg(args[1], b, result)) MakeBooleanResult(result, a == b);
}

// The character count of LEFT and RIGHT: 1 when left out, #VALUE! when negative.
bool CountArg(const TArgs& args, size_t i, int64_t& n, TResult& result) {
  n = 1;
  if (i >= args.size()) return true;
  return IntegerArg(args[i], n, result, 0, INT32_MAX);
}

void FnLeft(TResult& result, const TArgs& args) {
  std::string s;
  int64_t n;
  if (!TextArg(args[0], s, result) || !CountArg(args, 1, n, result)) return;
  MakeStringResult(result, s.substr(0, Utf8Offset(s, static_cast<size_t>(n))));
}

void FnRight(TResult& result, const TArgs& args) {
  std::string s;
  int64_t n;
  if (!TextArg(args[0], s, result) || !CountArg(args, 1, n, result)) return;
  size_t len = Utf8Length(s);
  size_t skip = static_cast<size_t>(n) >= len ? 0 : len - static_cast<size_t>(n);
  MakeStringResult(result, s.substr(Utf8Offset(s, skip)));
}

void FnMid(TResult& result, const TArgs& args) {
  std::string s;
  int64_t start, count;
  if (!TextArg(args[0], s, result) || !IntegerArg(args[1], start, result, 1, INT32_MAX) ||
      !IntegerArg(args[2], count, result, 0, INT32_MAX))
    return;
  size_t from = Utf8Offset(s, static_cast<size_t>(start - 1));
  size_t to = Utf8Offset(std::string_view(s).substr(from), static_cast<size_t>(count));
  MakeStringResult(result, s.substr(from, to));
}

void FnLen(TResult& result, const TArgs& args) {
  std::string s;
  if (TextArg(args[0], s, result)) MakeIntegerResult(result, static_cast<int64_t>(Utf8Length(s)));
}

void FnLower(TResult& result, const TArgs& args) {
  std::string s;
  if (TextArg(args[0], s, result)) MakeStringResult(result, Utf8Lower(s));
}

void FnUpper(TResult& result, const TArgs& args) {
  std::string s;
  if (TextArg(args[0], s, result)) MakeStringResult(result, Utf8Upper(s));
}

// Leading and trailing blanks removed, inner runs of blanks reduced to one.
void FnTrim(TResult& result, const TArgs& args) {
  std::string s, out;
  if (!TextArg(args[0], s, result)) return;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  MakeStringResult(result, std::move(out));
}

void FnReplace(TResult& result, const TArgs& args) {
  std::string s, repl;
  int64_t start, count;
  if (!TextArg(args[0], s, result) || !IntegerArg(args[1], start, result, 1, INT32_MAX) ||
      !IntegerArg(args[2], count, result, 0, INT32_MAX) || !TextArg(args[3], repl, result))
    return;
  size_t from = Utf8Offset(s, static_cast<size_t>(start - 1));
  size_t to = from + Utf8Offset(std::string_view(s).substr(from), static_cast<size_t>(count));
  MakeStringResult(result, s.substr(0, from) + repl + s.substr(to));
}

void FnRept(TResult& result, const TArgs& args) {
  std::string s;
  int64_t n;
  if (!TextArg(args[0], s, result) || !IntegerArg(args[1], n, result, 0, INT32_MAX)) return;
  if (!s.empty() && static_cast<int64_t>(Utf8Length(s)) * n > kMaxTextLength)
    return MakeErrorResult(result, errWrongType);
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(s.empty() ? 0 : n));
  for (int64_t i = 0; i < n && !s.empty(); ++i) out += s;
  MakeStringResult(result, std::move(out));
}

void FnSubstitute(TResult& result, const TArgs& args) {
  std::string s, from, to;
  if (!TextArg(args[0], s, result) || !TextArg(args[1], from, result) || !TextArg(args[2], to, result))
    return;
  int64_t nth = 0;
  if (!IsAbsent(args, 3) && !IntegerArg(args[3], nth, result, 1, INT32_MAX)) return;
  if (from.empty()) return MakeStringResult(result, std::move(s));
  std::string out;
  size_t pos = 0;
  int64_t hit = 0;
  for (size_t p; (p = s.find(from, pos)) != std::string::npos; pos = p + from.size()) {
    ++hit;
    out.append(s, pos, p - pos);
    out += nth == 0 || hit == nth ? to : from;
  }
  out.append(s, pos);
  MakeStringResult(result, std::move(out));
}

// The value formatted with the format text through the number-format renderer; a text that is
// not a number is returned as it is.
void FnText(TResult& result, const TArgs& args) {
  std::string format;
  if (!TextArg(args[1], format, result)) return;
  TResult v;
  DereferenceCell(args[0], v);
  double x;
  if (v.ResultType == rtString && !TextToFloat(v.StrValue, x)) return MakeStringResult(result, v.StrValue);
  if (!NumberArg(args[0], x, result)) return;
  const TFormatSettings& settings = ArgSettings(args[0]);
  if (format.empty()) return MakeStringResult(result, "");
  int32_t status = 0;
  TsNumFormatParams params = CreateNumFormatParams(format, settings, &status);
  if (status != 0) return MakeErrorResult(result, errWrongType);
  MakeStringResult(result, FormatNumberValue(x, &params, settings));
}

// Numbers, percentages, currency amounts, dates and times typed as text.
bool ParseValueText(const std::string& text, double& x, const TFormatSettings& settings) {
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (TextToFloat(t, x) || TryStrToFloat(t, x, settings)) return true;
  if (!t.empty() && t.back() == '%' && ParseValueText(t.substr(0, t.size() - 1), x, settings)) {
    x /= 100;
    return true;
  }
  std::string symbol;
  if (ParseCurrencyText(t, x, symbol, settings)) return true;
  return TextToDateSerial(t, x, settings);
}

void FnValue(TResult& result, const TArgs& args) {
  TResult v;
  DereferenceCell(args[0], v);
  if (v.ResultType == rtError) return MakeErrorResult(result, v.ErrorValue);
  if (v.ResultType != rtString) {
    double x;
    if (NumberArg(v, x, result)) MakeFloatResult(result, x);
    return;
  }
  double x;
  if (!ParseValueText(v.StrValue, x, ArgSettings(args[0]))) return MakeErrorResult(result, errWrongType);
  MakeFloatResult(result, x);
}

}  // namespace

void RegisterStringFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"CHAR", 'S', "I", 111, FnChar},
      {"CODE", 'I', "S", 121, FnCode},
      {"CONCATENATE", 'S', "S+", 336, FnConcatenate},
      {"EXACT", 'B', "SS", 117, FnExact},
      {"LEFT", 'S', "Si", 115, FnLeft},
      {"LEN", 'I', "S", 32, FnLen},
      {"LOWER", 'S', "S", 112, FnLower},
      {"MID", 'S', "SII", 31, FnMid},
      {"REPLACE", 'S', "SIIS", 119, FnReplace},
      {"REPT", 'S', "SI", 30, FnRept},
      {"RIGHT", 'S', "Si", 116, FnRight},
      {"SUBSTITUTE", 'S', "SSSi", 120, FnSubstitute},
      {"TEXT", 'S', "?S", 48, FnText},
      {"TRIM", 'S', "S", 118, FnTrim},
      {"UPPER", 'S', "S", 113, FnUpper},
      {"VALUE", 'F', "S", 33, FnValue},
  };
  r.Add(bcStrings, kDefs);
}

}  // namespace cellora
