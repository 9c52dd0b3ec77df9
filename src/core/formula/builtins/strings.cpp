// Text functions. Lengths and positions count characters of the UTF-8 text, not bytes.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "numformat/number_format_parser.h"
#include "numformat/text_parsing.h"
#include "numformat/value_formatting.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

// Maximum length of a text result, in characters. CONCATENATE, REPLACE, SUBSTITUTE, REPT, CONCAT,
// TEXTJOIN and REGEXREPLACE check against it and give errWrongType when a result would exceed it.
constexpr int64_t kMaxTextLength = 32767;

// Code points of 0x80..0x9F in Windows-1252; the five unassigned bytes map to C1 controls.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point as UTF-8 using only the one-, two- and three-byte forms. Every caller
// passes either n ≤ 255 or a kCp1252High entry, all of which are below 0x10000. Example: 0xE9
// gives 0xC0|0x03 then 0x80|0x29, which is the bytes C3 A9.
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

// Decodes the first UTF-8 sequence from its lead byte. Missing continuation bytes read as 0, so a
// truncated sequence never reads past the end. Requires a non-empty s, because s[0] is read
// unchecked; FnCode rejects empty text before calling it.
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
  // Only 128..159 go through the table; every other value is its own code point. For example,
  // CHAR(128) yields kCp1252High[0], which takes the three-byte branch of CodePointToUtf8.
  uint32_t cp = n >= 0x80 && n < 0xA0 ? kCp1252High[n - 0x80] : static_cast<uint32_t>(n);
  MakeStringResult(result, CodePointToUtf8(cp));
}

void FnCode(TResult& result, const TArgs& args) {
  std::string s;
  if (!TextArg(args[0], s, result)) return;
  if (s.empty()) return MakeErrorResult(result, errWrongType);
  uint32_t cp = FirstCodePoint(s);
  // Code points with no single-byte equivalent report '?' (63).
  int64_t code = '?';
  // 0x80..0x9F is left out here because those values are found only through the table loop below.
  // That loop maps the five C1 controls stored in the table, such as 0x81, back to themselves.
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
    // Checked after each part, so an over-long concatenation stops without appending the remaining
    // arguments.
    if (ExceedsTextLimit(s)) return MakeErrorResult(result, errWrongType);
  }
  MakeStringResult(result, std::move(s));
}

void FnExact(TResult& result, const TArgs& args) {
  std::string a, b;
  // Plain byte comparison, so the test is case-sensitive and exact.
  if (TextArg(args[0], a, result) && TextArg(args[1], b, result)) MakeBooleanResult(result, a == b);
}

// The character count of LEFT and RIGHT: 1 when left out, #VALUE! when negative.
bool CountArg(const TArgs& args, size_t i, int64_t& n, TResult& result) {
  n = 1;
  if (i >= args.size()) return true;
  // A present count must be an integer in 0..INT32_MAX; otherwise IntegerArg fills in the error.
  return IntegerArg(args[i], n, result, 0, INT32_MAX);
}

void FnLeft(TResult& result, const TArgs& args) {
  std::string s;
  int64_t n;
  if (!TextArg(args[0], s, result) || !CountArg(args, 1, n, result)) return;
  // Utf8Offset turns a character count into a byte count, so a multi-byte character is never
  // split. substr clamps a count past the end to the whole text.
  MakeStringResult(result, s.substr(0, Utf8Offset(s, static_cast<size_t>(n))));
}

void FnRight(TResult& result, const TArgs& args) {
  std::string s;
  int64_t n;
  if (!TextArg(args[0], s, result) || !CountArg(args, 1, n, result)) return;
  size_t len = Utf8Length(s);
  // Characters to skip from the front. Example: "héllo" with n=2 has len 5, so skip is 3 and the
  // result starts at the byte offset of character 3, giving "lo". If n ≥ len, the whole text is
  // returned.
  size_t skip = static_cast<size_t>(n) >= len ? 0 : len - static_cast<size_t>(n);
  MakeStringResult(result, s.substr(Utf8Offset(s, skip)));
}

void FnMid(TResult& result, const TArgs& args) {
  std::string s;
  int64_t start, count;
  if (!TextArg(args[0], s, result) || !IntegerArg(args[1], start, result, 1, INT32_MAX) ||
      !IntegerArg(args[2], count, result, 0, INT32_MAX))
    return;
  // start is 1-based and already known to be ≥ 1, so start-1 is the number of characters to skip.
  size_t from = Utf8Offset(s, static_cast<size_t>(start - 1));
  // A byte length measured from `from`, not an end offset, which is why it is passed to substr as
  // the count.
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
    // Drops a space at the start and any space that follows another. Only ASCII 32 counts; tabs
    // and other blanks stay.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  // The loop can still leave a single trailing space, and this removes it.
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
  // End of the replaced span in bytes. Example: REPLACE("abcdef",2,3,"X") gives from=1 and to=4,
  // so the result is "a"+"X"+"ef" = "aXef".
  size_t to = from + Utf8Offset(std::string_view(s).substr(from), static_cast<size_t>(count));
  std::string out = s.substr(0, from) + repl + s.substr(to);
  if (ExceedsTextLimit(out)) return MakeErrorResult(result, errWrongType);
  MakeStringResult(result, std::move(out));
}

void FnRept(TResult& result, const TArgs& args) {
  std::string s;
  int64_t n;
  if (!TextArg(args[0], s, result) || !IntegerArg(args[1], n, result, 0, INT32_MAX)) return;
  // The limit is checked in characters before anything is built, so REPT("ab",20000) fails at
  // once. An empty text gives an empty result for any n.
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
  // nth stays 0 when the argument is absent, and 0 means every occurrence is replaced.
  int64_t nth = 0;
  if (!IsAbsent(args, 3) && !IntegerArg(args[3], nth, result, 1, INT32_MAX)) return;
  // An empty search text matches nothing, so the input comes back unchanged.
  if (from.empty()) return MakeStringResult(result, std::move(s));
  std::string out;
  size_t pos = 0;
  int64_t hit = 0;
  // Occurrences are counted without overlap, since each search resumes after the previous match.
  for (size_t p; (p = s.find(from, pos)) != std::string::npos; pos = p + from.size()) {
    ++hit;
    out.append(s, pos, p - pos);
    // Occurrences other than the nth are copied back as they were. Example:
    // SUBSTITUTE("a-b-c","-","+",2) keeps the first "-" and replaces the second, giving "a-b+c".
    out += nth == 0 || hit == nth ? to : from;
    // Stops long before the text could grow without bound (a character takes at most 4 bytes).
    if (out.size() > 4 * static_cast<size_t>(kMaxTextLength)) return MakeErrorResult(result, errWrongType);
  }
  out.append(s, pos);
  if (ExceedsTextLimit(out)) return MakeErrorResult(result, errWrongType);
  MakeStringResult(result, std::move(out));
}

// The value formatted with the format text through the number-format renderer; a text that is
// not a number is returned as it is.
void FnText(TResult& result, const TArgs& args) {
  std::string format;
  // The format is read first, so a bad format argument reports its error before the value is
  // looked at.
  if (!TextArg(args[1], format, result)) return;
  TResult v;
  DereferenceCell(args[0], v);
  double x;
  // A cell or literal string that does not read as a number is returned as it is, without
  // formatting.
  if (v.ResultType == rtString && !TextToFloat(v.StrValue, x)) return MakeStringResult(result, v.StrValue);
  if (!NumberArg(args[0], x, result)) return;
  const TFormatSettings& settings = ArgSettings(args[0]);
  // Reached only after the value has been accepted as a number, so with an empty format a
  // non-numeric value still gives NumberArg's error.
  if (format.empty()) return MakeStringResult(result, "");
  int32_t status = 0;
  TsNumFormatParams params = CreateNumFormatParams(format, settings, &status);
  // A format text that the parser rejects gives errWrongType.
  if (status != 0) return MakeErrorResult(result, errWrongType);
  // Date codes read the serial in the workbook's date system; the formatter counts model days.
  for (const TsNumFormatSection& section : params.Sections)
    if (section.Flags.Contains(sfDate)) {
      // Converted once even if several sections hold date codes, because the loop breaks after the
      // first.
      x = FormulaToModelSerial(x);
      break;
    }
  MakeStringResult(result, FormatNumberValue(x, &params, settings, fcTextFunction));
}

// Numbers, percentages, currency amounts, dates and times typed as text.
bool ParseValueText(const std::string& text, double& x, const TFormatSettings& settings) {
  // Trailing spaces are trimmed on a copy. The attempts then run in order: plain number, number in
  // the settings' format, percent, currency, and date.
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (TextToFloat(t, x) || TryStrToFloat(t, x, settings)) return true;
  // The percent sign is stripped and the rest is parsed recursively, then divided by 100. "50%"
  // gives 0.5, and "5%%" recurses twice to give 0.0005.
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
  // An error in the argument passes through unchanged rather than becoming errWrongType.
  if (v.ResultType == rtError) return MakeErrorResult(result, v.ErrorValue);
  if (v.ResultType != rtString) {
    double x;
    // Non-text values such as numbers and booleans are handled by NumberArg, which also sets any
    // error.
    if (NumberArg(v, x, result)) MakeFloatResult(result, x);
    return;
  }
  double x;
  if (!ParseValueText(v.StrValue, x, ArgSettings(args[0]))) return MakeErrorResult(result, errWrongType);
  MakeFloatResult(result, x);
}

// ---- Newer text functions ------------------------------------------------------------------

using TScalar = TsScalarArgs;

// Every value of the arguments as text, ranges row by row (blank cells as empty texts).
template <class F>
bool ForEachText(const TArgs& args, size_t from, TResult& result, F&& f) {
  // Arguments are visited in order. A range is walked sheet by sheet, then row by row, then column
  // by column. Each text goes to f, and f returning false stops everything with errWrongType.
  for (size_t i = from; i < args.size(); ++i) {
    const TResult& a = args[i];
    if (a.ResultType == rtCellRange) {
      const TsCellRange3d& rg = a.CellRange;
      for (int32_t sh = rg.Sheet1; sh <= rg.Sheet2; ++sh) {
        TsWorksheet* sheet = SheetOfIndex(a, sh);
        // A sheet index that resolves to no worksheet fails the whole call with errIllegalRef.
        if (!sheet) return MakeErrorResult(result, errIllegalRef), false;
        // Rows and columns past the sheet's last occupied index are skipped. A range that reaches
        // beyond the used area therefore yields fewer texts than its full size.
        for (uint32_t r = rg.Row1; r <= rg.Row2 && r <= sheet->GetLastOccupiedRowIndex(); ++r)
          for (uint32_t c = rg.Col1; c <= rg.Col2 && c <= sheet->GetLastOccupiedColIndex(); ++c) {
            TResult cellRef;
            // Each cell is wrapped as a cell reference bound to its sheet, so TextArg converts it
            // exactly as it would a single-cell argument.
            MakeCellResult(cellRef, r, c);
            cellRef.Worksheet = sheet;
            std::string t;
            if (!TextArg(cellRef, t, result)) return false;
            if (!f(t)) return MakeErrorResult(result, errWrongType), false;
          }
      }
      continue;
    }
    std::string t;
    if (!TextArg(a, t, result)) return false;
    if (!f(t)) return MakeErrorResult(result, errWrongType), false;
  }
  return true;
}

void FnConcat(TResult& result, const TArgs& args) {
  std::string s;
  bool ok = ForEachText(args, 0, result, [&](const std::string& t) {
    s += t;
    // Returning false once the length passes the limit makes ForEachText stop and set
    // errWrongType.
    return static_cast<int64_t>(Utf8Length(s)) <= kMaxTextLength;
  });
  if (ok) MakeStringResult(result, std::move(s));
}

void FnTextJoin(TResult& result, const TArgs& args) {
  std::vector<std::string> delimiters;
  // The delimiter argument may be a range, and each of its values becomes one delimiter.
  if (!ForEachText(TArgs{args[0]}, 0, result, [&](const std::string& t) {
        delimiters.push_back(t);
        return true;
      }))
    return;
  // A delimiter argument that yields no values, such as a range beyond the used area, acts as one
  // empty delimiter.
  if (delimiters.empty()) delimiters.emplace_back();
  bool ignoreEmpty;
  if (!BoolArg(args[1], ignoreEmpty, result)) return;
  std::string s;
  size_t n = 0;
  bool ok = ForEachText(args, 2, result, [&](const std::string& t) {
    if (ignoreEmpty && t.empty()) return true;
    // Delimiters are used in turn and wrap around. With delimiters {"-","+"} and values a, b, c, d
    // the result is "a-b+c-d". n counts only the values actually emitted, so skipped empties do
    // not shift the cycle.
    if (n > 0) s += delimiters[(n - 1) % delimiters.size()];
    ++n;
    s += t;
    return static_cast<int64_t>(Utf8Length(s)) <= kMaxTextLength;
  });
  if (ok) MakeStringResult(result, std::move(s));
}

// Character position (from 1) of `what` in `text` from character `start`; 0 when absent.
void FindText(TResult& result, const TScalar& a, bool search) {
  const std::string& what = a.Text(0);
  const std::string& text = a.Text(1);
  // A missing start defaults to 1. It is checked as a double against the character count plus one,
  // then truncated.
  double start = a.Number(2, 1);
  size_t length = Utf8Length(text);
  if (start < 1 || start > static_cast<double>(length) + 1) return MakeErrorResult(result, errWrongType);
  size_t from = static_cast<size_t>(start) - 1;
  // An empty search text is found immediately at start, and start is returned unchanged.
  if (what.empty()) return MakeFloatResult(result, start);
  if (!search) {
    // FIND is a case-sensitive byte search that begins at the byte offset of character `from`. The
    // byte position found is converted back to a 1-based character position. When nothing is found
    // the result is errWrongType.
    size_t pos = text.find(what, Utf8Offset(text, from));
    if (pos == std::string::npos) return MakeErrorResult(result, errWrongType);
    return MakeFloatResult(result, static_cast<double>(Utf8Length(std::string_view(text).substr(0, pos)) + 1));
  }
  // Search: letters without case, "?" and "*" as wildcards, "~" escaping them.
  std::string pattern = what + "*";
  for (size_t i = from; i < length; ++i) {
    std::string_view rest = std::string_view(text).substr(Utf8Offset(text, i));
    if (WildcardMatch(pattern, rest)) return MakeFloatResult(result, static_cast<double>(i + 1));
  }
  MakeErrorResult(result, errWrongType);
}
void FnFind(TResult& r, const TScalar& a) { FindText(r, a, false); }
void FnSearch(TResult& r, const TScalar& a) { FindText(r, a, true); }

void FnProper(TResult& result, const TScalar& a) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(a.Text(0));
  icu::UnicodeString out;
  bool afterLetter = false;
  // Works on UTF-16 code units but steps one code point at a time, so surrogate pairs are read and
  // written as single characters.
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    out.append(afterLetter ? u_tolower(c) : u_toupper(c));
    // The case of the next character depends on whether this character is a letter. "hello
    // wORLD2x" gives "Hello World2X": the x follows a digit, so it is uppercased.
    afterLetter = u_isalpha(c);
  }
  std::string s;
  out.toUTF8String(s);
  MakeStringResult(result, std::move(s));
}

void FnClean(TResult& result, const TScalar& a) {
  std::string s;
  for (char c : a.Text(0))
    if (static_cast<unsigned char>(c) >= 32) s += c;
  MakeStringResult(result, std::move(s));
}

void FnT(TResult& result, const TArgs& args) {
  TResult v;
  DereferenceCell(args[0], v);
  if (v.ResultType == rtError) return MakeErrorResult(result, v.ErrorValue);
  // Text and hyperlinks pass through. Numbers, booleans and other values become an empty text,
  // while errors are kept.
  MakeStringResult(result, v.ResultType == rtString || v.ResultType == rtHyperlink ? ResultToString(v) : "");
}

void FnUnichar(TResult& result, const TScalar& a) {
  // Fractions are truncated. The range check excludes 0, values above 0x10FFFF, and the UTF-16
  // surrogate range.
  double n = std::trunc(a.Number(0));
  if (n < 1 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return MakeErrorResult(result, errWrongType);
  icu::UnicodeString u(static_cast<UChar32>(n));
  std::string s;
  u.toUTF8String(s);
  MakeStringResult(result, std::move(s));
}

void FnUnicode(TResult& result, const TScalar& a) {
  const std::string& t = a.Text(0);
  if (t.empty()) return MakeErrorResult(result, errWrongType);
  // The result is the first full code point of the text, read through ICU's UTF-16 form so that a
  // surrogate pair yields one value.
  MakeFloatResult(result, icu::UnicodeString::fromUTF8(t).char32At(0));
}

// "1,234.57": rounded to `decimals` (negative rounds to tens, hundreds, ...) with thousands
// separators unless left out.
std::string FixedText(double x, int decimals, bool groups) {
  // A small nudge makes decimal halves (1.005 is 1.00499999...) round up; large values are whole.
  double scaled = std::fabs(x) * std::pow(10.0, decimals);
  // Rounds the absolute value at the requested scale. Example: x=1234.567 and decimals=2 give
  // scaled 123456.7, which rounds to 123457, so v=1234.57. With decimals=-2, x=1234 scales to
  // 12.34, rounds to 12, and gives v=1200.
  if (scaled < 4503599627370496.0) scaled = std::round(scaled * (1 + 4 * DBL_EPSILON));
  double v = scaled / std::pow(10.0, decimals);
  // Negative decimals round to the left of the point but show no fraction digits.
  int shown = std::max(decimals, 0);
  std::string digits = fmt::format("{:.{}f}", v, shown);
  std::string whole = digits.substr(0, digits.find('.'));
  std::string fraction = shown > 0 ? digits.substr(digits.find('.')) : std::string();
  if (groups)
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), ",");
  // The minus sign is dropped when rounding reached zero, so -0.001 with 2 decimals shows "0.00".
  bool negative = x < 0 && scaled != 0;
  return (negative ? "-" : "") + whole + fraction;
}

void FnFixed(TResult& result, const TScalar& a) {
  // Decimals default to 2 and are truncated. Values above 127 are clamped to 127, while values
  // below -127 and numbers of magnitude 1e300 or more are rejected.
  double decimals = std::trunc(a.Number(1, 2));
  if (decimals > 127) decimals = 127;
  if (decimals < -127 || std::fabs(a.Number(0)) >= 1e300) return MakeErrorResult(result, errWrongType);
  // The third argument true means no thousands separators; it defaults to false.
  MakeStringResult(result, FixedText(a.Number(0), static_cast<int>(decimals), !a.Bool(2, false)));
}

void FnDollar(TResult& result, const TScalar& a) {
  double decimals = std::trunc(a.Number(1, 2));
  if (decimals > 127) decimals = 127;
  if (decimals < -127 || std::fabs(a.Number(0)) >= 1e300) return MakeErrorResult(result, errWrongType);
  // The text is formatted from the absolute value, so negativity is shown only through the
  // parentheses below.
  std::string text = FixedText(std::fabs(a.Number(0)), static_cast<int>(decimals), true);
  std::string symbol = ArgSettings(a.Raw(0)).CurrencyString;
  // Parentheses are added only when the rounded text has a nonzero digit. -0.001 gives the symbol
  // plus "0.00", while -1234.5 gives "(" + symbol + "1,234.50)".
  bool negative = a.Number(0) < 0 && text.find_first_not_of("0.,") != std::string::npos;
  MakeStringResult(result, negative ? "(" + symbol + text + ")" : symbol + text);
}

void FnNumberValue(TResult& result, const TScalar& a) {
  // Without explicit separators the settings of the first argument are used. Only the first
  // character of each separator text matters.
  std::string decimal = a.Has(1) ? a.Text(1) : std::string(1, ArgSettings(a.Raw(0)).DecimalSeparator);
  std::string group = a.Has(2) ? a.Text(2) : std::string(1, ArgSettings(a.Raw(0)).ThousandSeparator);
  if (decimal.empty()) return MakeErrorResult(result, errWrongType);
  char dec = decimal[0];
  char grp = group.empty() ? '\0' : group[0];
  // Equal separators are ambiguous and give errWrongType. An empty group text disables group
  // handling.
  if (dec == grp) return MakeErrorResult(result, errWrongType);
  std::string t;
  int percents = 0;
  bool seenDecimal = false;
  for (char c : a.Text(0)) {
    // Whitespace anywhere in the text is ignored.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '%') { ++percents; continue; }
    // Percent signs may only trail the number, and anything after one is an error. Example:
    // "1.234,5%" with decimal "," and group "." builds "1234.5" and one percent, giving 12.345.
    if (percents > 0) return MakeErrorResult(result, errWrongType);
    if (c == dec) {
      if (seenDecimal) return MakeErrorResult(result, errWrongType);
      seenDecimal = true;
      t += '.';
    } else if (c == grp) {
      // A group separator after the decimal separator is an error; before it, the separator is
      // simply dropped.
      if (seenDecimal) return MakeErrorResult(result, errWrongType);
    } else {
      t += c;
    }
  }
  // A text that is empty after stripping reads as 0.
  if (t.empty()) return MakeFloatResult(result, 0);
  double x;
  if (!TextToFloat(t, x)) return MakeErrorResult(result, errWrongType);
  MakeFloatResult(result, x / std::pow(100.0, percents));
}

// TEXTBEFORE and TEXTAFTER: the n-th delimiter from the start (from the end for a negative n);
// match mode 1 ignores case; match end 1 lets the end (or start) of the text act as delimiter.
void TextAround(TResult& result, const TArgs& args, bool before) {
  std::string text, delimiter;
  if (!TextArg(args[0], text, result) || !TextArg(args[1], delimiter, result)) return;
  int64_t instance = 1, matchMode = 0, matchEnd = 0;
  if (!IsAbsent(args, 2) && !IntegerArg(args[2], instance, result)) return;
  if (!IsAbsent(args, 3) && !IntegerArg(args[3], matchMode, result)) return;
  if (!IsAbsent(args, 4) && !IntegerArg(args[4], matchEnd, result)) return;
  // Instance may not be 0 and its magnitude is limited by the text's byte length plus one. Match
  // mode and match end must each be 0 or 1.
  if (instance == 0 || matchMode < 0 || matchMode > 1 || matchEnd < 0 || matchEnd > 1 ||
      std::llabs(instance) > static_cast<int64_t>(text.size()) + 1)
    return MakeErrorResult(result, errWrongType);
  std::string hay = matchMode ? Utf8Lower(text) : text;
  std::string needle = matchMode ? Utf8Lower(delimiter) : delimiter;
  if (hay.size() != text.size()) hay = text, needle = delimiter;  // case mapping changed lengths
  // Positions (byte offsets) of the delimiter occurrences, and their length.
  std::vector<size_t> hits;
  if (needle.empty()) {
    // An empty delimiter matches once, at the start for a positive instance and at the end for a
    // negative one. TEXTBEFORE then gives "" and TEXTAFTER the whole text.
    hits = {instance > 0 ? size_t{0} : text.size()};
  } else {
    // Occurrences are non-overlapping, because each search resumes after the previous occurrence.
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
      hits.push_back(p);
  }
  size_t count = hits.size();
  size_t k = static_cast<size_t>(std::llabs(instance));
  size_t start, end;  // the delimiter found
  if (needle.empty()) {
    start = end = hits[0];
  } else if (k <= count) {
    // A negative instance counts from the last occurrence. TEXTBEFORE("a-b-c","-",-1) has hits
    // {1,3}, picks hits[1]=3, and returns "a-b".
    start = instance > 0 ? hits[k - 1] : hits[count - k];
    end = start + needle.size();
  } else if (matchEnd && k == count + 1) {
    // One instance beyond the occurrences matches the text's end (or its start for a negative
    // instance). For "a-b-c" with instance 3, TEXTBEFORE returns the whole text and TEXTAFTER
    // returns "".
    start = end = instance > 0 ? text.size() : 0;
  } else {
    if (!IsAbsent(args, 5)) {
      // When the instance is not found, a given sixth argument becomes the result as it is;
      // otherwise the result is errArgError.
      result = args[5];
      return;
    }
    return MakeErrorResult(result, errArgError);
  }
  MakeStringResult(result, before ? text.substr(0, start) : text.substr(end));
}
void FnTextBefore(TResult& r, const TArgs& a) { TextAround(r, a, true); }
void FnTextAfter(TResult& r, const TArgs& a) { TextAround(r, a, false); }

// ---- Regular expressions (PCRE2, UTF-8) ------------------------------------------------------

class TRegex {
 public:
  // Compiles with PCRE2_UTF and PCRE2_UCP, so matching is by Unicode character and \w, \d and
  // similar classes follow Unicode properties. A pattern that fails to compile leaves code_ null,
  // and Valid() then reports false.
  TRegex(const std::string& pattern, bool ignoreCase) {
    int error;
    PCRE2_SIZE offset;
    uint32_t options = PCRE2_UTF | PCRE2_UCP | (ignoreCase ? PCRE2_CASELESS : 0);
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                          &error, &offset, nullptr);
    // The match data is sized from the pattern, so its ovector has a slot for every capture group
    // plus the whole match.
    if (code_) data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~TRegex() {
    if (data_) pcre2_match_data_free(data_);
    if (code_) pcre2_code_free(code_);
  }
  // Copying is disabled because the object owns both PCRE2 handles, and two copies would each free
  // them.
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;
  bool Valid() const { return code_ && data_; }
  // The match at or after `from`: false when there is none (or the text is not UTF-8).
  bool Match(const std::string& text, size_t from, size_t& start, size_t& end) {
    // from and the returned offsets are byte offsets. Any negative return, whether "no match" or
    // an error, is treated as no match.
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                         data_, nullptr);
    if (rc < 0) return false;
    PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
    start = v[0];
    end = v[1];
    return true;
  }
  pcre2_code* Code() const { return code_; }
  // After a successful Match: the byte ranges of the capture groups (a group that took no part
  // is an empty range).
  std::vector<std::pair<size_t, size_t>> Groups() const {
    std::vector<std::pair<size_t, size_t>> out;
    uint32_t count = 0;
    // The group count comes from the compiled pattern. Groups beyond the ovector's pairs, or left
    // unset, become (0,0), which extracts as an empty text.
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count);
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
    const uint32_t pairs = pcre2_get_ovector_count(data_);
    for (uint32_t g = 1; g <= count; ++g) {
      if (g >= pairs || v[2 * g] == PCRE2_UNSET) out.emplace_back(0, 0);
      else out.emplace_back(v[2 * g], v[2 * g + 1]);
    }
    return out;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

// Every match of the pattern, as byte ranges; an empty match moves one character on.
std::vector<std::pair<size_t, size_t>> AllMatches(TRegex& re, const std::string& text) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t from = 0, s, e;
  // from may equal text.size(), so an empty match at the very end is still found.
  while (from <= text.size() && re.Match(text, from, s, e)) {
    out.emplace_back(s, e);
    if (e > s) {
      from = e;
    } else {
      // After an empty match the search moves past one byte and then past any UTF-8 continuation
      // bytes, because a start offset inside a character makes a UTF-mode pcre2_match fail.
      // Example: "x*" on "ab" yields (0,0), (1,1) and (2,2).
      from = e + 1;
      while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    }
  }
  return out;
}

bool CaseFlag(const TScalar& a, size_t i, bool& ignoreCase, TResult& result) {
  // The case argument defaults to 0. Only 0 (case-sensitive) and 1 (ignore case) are accepted.
  double c = a.Number(i, 0);
  if (c != 0 && c != 1) return MakeErrorResult(result, errWrongType), false;
  ignoreCase = c == 1;
  return true;
}

void FnRegexTest(TResult& result, const TScalar& a) {
  bool ignoreCase;
  if (!CaseFlag(a, 2, ignoreCase, result)) return;
  TRegex re(a.Text(1), ignoreCase);
  if (!re.Valid()) return MakeErrorResult(result, errWrongType);
  size_t s, e;
  MakeBooleanResult(result, re.Match(a.Text(0), 0, s, e));
}

// Mode 0 the first match, 1 every match as a column, 2 the capture groups of the first match as
// a row (the whole match when the pattern has no groups); #N/A without a match.
void FnRegexExtract(TResult& result, const TScalar& a) {
  bool ignoreCase;
  if (!CaseFlag(a, 3, ignoreCase, result)) return;
  const double mode = a.Number(2, 0);
  if (mode != 0 && mode != 1 && mode != 2) return MakeErrorResult(result, errWrongType);
  TRegex re(a.Text(1), ignoreCase);
  if (!re.Valid()) return MakeErrorResult(result, errWrongType);
  const std::string& text = a.Text(0);
  std::vector<std::pair<size_t, size_t>> parts;
  if (mode == 1) {
    parts = AllMatches(re, text);
  } else {
    size_t s, e;
    if (re.Match(text, 0, s, e)) {
      // Mode 2 replaces the whole match with the groups. A pattern without groups leaves parts
      // empty, and the next line falls back to the whole match.
      if (mode == 2) parts = re.Groups();
      if (parts.empty()) parts.emplace_back(s, e);
    }
  }
  if (parts.empty()) return MakeErrorResult(result, errArgError);
  if (mode == 0) return MakeStringResult(result, text.substr(parts[0].first, parts[0].second - parts[0].first));
  const uint32_t n = static_cast<uint32_t>(parts.size());
  // Mode 1 builds an n×1 array and mode 2 a 1×n array, following the layout described for column
  // and row.
  auto out = std::make_shared<TsArrayValue>(mode == 1 ? n : 1, mode == 1 ? 1 : n);
  for (uint32_t i = 0; i < n; ++i)
    out->Items[i] = TsArrayItem::OfText(text.substr(parts[i].first, parts[i].second - parts[i].first));
  MakeArrayResult(result, std::move(out));
}

void FnRegexReplace(TResult& result, const TScalar& a) {
  bool ignoreCase;
  if (!CaseFlag(a, 4, ignoreCase, result)) return;
  const std::string& text = a.Text(0);
  TRegex re(a.Text(1), ignoreCase);
  if (!re.Valid()) return MakeErrorResult(result, errWrongType);
  // Occurrence 0 replaces every match. A positive k replaces the k-th match and a negative k the
  // k-th match from the end.
  int64_t occurrence = a.Int(3, 0);
  std::vector<std::pair<size_t, size_t>> hits = AllMatches(re, text);
  size_t from = 0;
  uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
  if (occurrence == 0) {
    options |= PCRE2_SUBSTITUTE_GLOBAL;
  } else {
    size_t k = static_cast<size_t>(std::llabs(occurrence));
    // Asking for an occurrence beyond the number of matches returns the text unchanged.
    if (k > hits.size()) return MakeStringResult(result, text);
    // Without PCRE2_SUBSTITUTE_GLOBAL, pcre2_substitute replaces only the first match at or after
    // `from`. Starting at the chosen match's offset therefore targets that occurrence.
    from = occurrence > 0 ? hits[k - 1].first : hits[hits.size() - k].first;
  }
  const std::string& replacement = a.Text(2);
  // This is a first guess at the output size. With PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, a buffer that
  // is too small returns PCRE2_ERROR_NOMEMORY with the required length in `length`, so the loop
  // resizes and tries once more.
  std::string out(text.size() + replacement.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    int rc = pcre2_substitute(re.Code(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from,
                              options, nullptr, nullptr,
                              reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc == PCRE2_ERROR_NOMEMORY) {
      out.resize(length);
      continue;
    }
    // Other failures, such as a bad replacement string, give errWrongType.
    if (rc < 0) return MakeErrorResult(result, errWrongType);
    out.resize(length);
    // On success `length` is the output length, so the resize trims the unused buffer before the
    // character limit is checked.
    if (static_cast<int64_t>(Utf8Length(out)) > kMaxTextLength) return MakeErrorResult(result, errWrongType);
    return MakeStringResult(result, std::move(out));
  }
  MakeErrorResult(result, errWrongType);
}

}  // namespace

void RegisterStringFunctions(TsFunctionRegistry& r) {
  // Each entry registers a formula name with its handler. Entries built with TsBuiltinDef(...).Ods
  // also carry the alternate name passed to Ods.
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
      {"TEXT", 'S', "VS", 48, FnText},
      {"TRIM", 'S', "S", 118, FnTrim},
      {"UPPER", 'S', "S", 113, FnUpper},
      {"VALUE", 'F', "S", 33, FnValue},
      {"CLEAN", 'S', "S", 162, FnClean},
      {TsBuiltinDef("_xlfn.CONCAT", 'S', "?+", 255, FnConcat).Ods("COM.MICROSOFT.CONCAT")},
      {"DOLLAR", 'S', "Ff", 13, FnDollar},
      {"FIND", 'I', "SSf", 124, FnFind},
      {"FIXED", 'S', "Ffb", 14, FnFixed},
      {TsBuiltinDef("_xlfn.NUMBERVALUE", 'F', "Sss", 255, FnNumberValue).Ods("NUMBERVALUE")},
      {"PROPER", 'S', "S", 114, FnProper},
      {TsBuiltinDef("_xlfn.REGEXEXTRACT", 'S', "SSff", 255, FnRegexExtract).Ods("COM.MICROSOFT.REGEXEXTRACT")},
      {TsBuiltinDef("_xlfn.REGEXREPLACE", 'S', "SSSff", 255, FnRegexReplace).Ods("COM.MICROSOFT.REGEXREPLACE")},
      {TsBuiltinDef("_xlfn.REGEXTEST", 'B', "SSf", 255, FnRegexTest).Ods("COM.MICROSOFT.REGEXTEST")},
      {"SEARCH", 'I', "SSf", 82, FnSearch},
      {"T", 'S', "V", 130, FnT},
      {TsBuiltinDef("_xlfn.TEXTAFTER", 'S', "SSiiis", 255, FnTextAfter).Ods("COM.MICROSOFT.TEXTAFTER")},
      {TsBuiltinDef("_xlfn.TEXTBEFORE", 'S', "SSiiis", 255, FnTextBefore).Ods("COM.MICROSOFT.TEXTBEFORE")},
      {TsBuiltinDef("_xlfn.TEXTJOIN", 'S', "?B?+", 255, FnTextJoin).Ods("COM.MICROSOFT.TEXTJOIN")},
      {TsBuiltinDef("_xlfn.UNICHAR", 'S', "F", 255, FnUnichar).Ods("UNICHAR")},
      {TsBuiltinDef("_xlfn.UNICODE", 'I', "S", 255, FnUnicode).Ods("UNICODE")},
  };
  r.Add(bcStrings, kDefs);
}

}  // namespace cellora
