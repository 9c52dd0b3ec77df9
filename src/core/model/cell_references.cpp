/*
 * Builds and parses the text forms of cell references: A1 with "$" marks, R1C1 relative to a base
 * cell, and OpenDocument "sheet.cell". It also converts error values, colour names, HTML colour
 * strings and lengths. Builders turn 0-based row and column indexes plus TsCellRefFlags into text.
 * Parsers first split off sheet names (SplitSheets, SplitOdsCorner), then read each corner with
 * ParseCellString or ParseCellString_R1C1 and merge the two corners' flags with
 * CombineCornerFlags. QuotedPrefixEnd lets a "!", ":" or "." inside a leading quoted sheet name
 * pass without being taken as a separator. No function keeps state between calls; only
 * LengthToPoints and HTMLLengthStrToPts throw.
 */
#include "model/cell_references.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"

namespace cellora {
namespace {

// Row and column numbers as written are 1-based; the largest one whose index still fits the
// model's 32-bit indexes is 0xFFFFFFFF.
constexpr uint64_t kMaxRowColNumber = 0xFFFFFFFF;

// Locale-independent ASCII tests: bytes of multi-byte characters never fall in these ranges, so
// they are neither letters nor digits here.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII lower and upper case differ by 32; every other byte passes unchanged.
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Copies the text and maps each byte; used for case-insensitive matching of error texts, colour
// names and length units.
std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

// Parses the whole text as a number of type T; anything left over fails.
template <typename T, typename... Options>
bool ParseWhole(std::string_view s, T& value, Options... options) {
  // std::from_chars skips no whitespace and takes no "+", so " 5" and "+5" fail, as does "-1" for
  // an unsigned T; ptr == end rejects trailing text such as "12x".
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  // Options carry the base for integers (16 from HexDigitsToColor); for double none are passed, so
  // the general format is used.
  auto [ptr, ec] = std::from_chars(s.data(), end, value, options...);
  return ec == std::errc() && ptr == end;
}

// ---- Building --------------------------------------------------------------------------------

const char* Dollar(bool relative) { return relative ? "" : "$"; }

// Widened to 64 bits so that index 0xFFFFFFFF gives "4294967296" instead of wrapping to "0"; index
// 0 gives "1".
std::string RowNumber(uint32_t row) { return std::to_string(uint64_t{row} + 1); }

// Column mark, letters, row mark, number: row 4, col 2, both absolute gives "$C$5"; both relative
// gives "C5".
std::string Corner(uint32_t row, uint32_t col, bool rowRelative, bool colRelative) {
  return fmt::format("{}{}{}{}", Dollar(colRelative), GetColString(col), Dollar(rowRelative),
                     RowNumber(row));
}

// FirstCorner reads rfRowRelative/rfColRelative and SecondCorner the "2" flags, so one range can
// mix them, as in "$A$1:B2".
std::string FirstCorner(uint32_t row, uint32_t col, TsCellRefFlags flags) {
  return Corner(row, col, flags.Contains(rfRowRelative), flags.Contains(rfColRelative));
}

std::string SecondCorner(uint32_t row, uint32_t col, TsCellRefFlags flags) {
  return Corner(row, col, flags.Contains(rfRow2Relative), flags.Contains(rfCol2Relative));
}

// True only when both sheet names are empty and all four indexes are UNASSIGNED_ROW_COL_INDEX; the
// builders then return empty text instead of a reference.
bool NothingGiven(std::string_view sheet1, std::string_view sheet2, uint32_t row1, uint32_t col1,
                  uint32_t row2, uint32_t col2) {
  return sheet1.empty() && sheet2.empty() && row1 == UNASSIGNED_ROW_COL_INDEX &&
         col1 == UNASSIGNED_ROW_COL_INDEX && row2 == UNASSIGNED_ROW_COL_INDEX &&
         col2 == UNASSIGNED_ROW_COL_INDEX;
}

// Absolute: letter and 1-based number (index 4 gives "R5"). Relative to the same index: letter
// alone ("R"). Otherwise the signed offset in brackets: index 2, ref 5 gives "R[-3]". The int64
// difference keeps two uint32 values from wrapping.
std::string R1C1Part(char letter, uint32_t index, uint32_t ref, bool relative) {
  if (!relative) return fmt::format("{}{}", letter, uint64_t{index} + 1);
  if (index == ref) return std::string(1, letter);
  return fmt::format("{}[{}]", letter, int64_t{index} - int64_t{ref});
}

std::string Bracketed(std::string text, bool withBrackets) {
  return withBrackets ? "[" + text + "]" : text;
}

// ---- Sheet names -----------------------------------------------------------------------------

// Index just past a leading quoted name ('...' or "..." with the quote doubled inside), or 0 when
// the text does not begin with a complete one. Separators inside such a name do not count.
size_t QuotedPrefixEnd(std::string_view s) {
  // Trace "'a''b'!A1": at i = 2 the quote is doubled, so i jumps to 3; at i = 5 the quote is
  // followed by "!", so the result is 6. An unterminated quote gives 0, so the search then starts
  // at the very beginning.
  if (s.empty() || (s[0] != '\'' && s[0] != '"')) return 0;
  const char quote = s[0];
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] != quote) continue;
    if (i + 1 < s.size() && s[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return 0;
}

size_t FindSeparator(std::string_view s, std::string_view separator) {
  // An empty separator is reported as not found rather than as a match at the search start.
  if (separator.empty()) return std::string_view::npos;
  return s.find(separator, QuotedPrefixEnd(s));
}

// Undoes QuoteSheetName: one enclosing pair removed and doubled quotes inside made single.
std::string UnquoteSheetName(std::string_view s, bool allowDoubleQuotes) {
  // Needs matching first and last characters. "'" always counts as a quote; '"' counts only when
  // allowDoubleQuotes. "'It''s'" becomes "It's", and a lone quote inside is kept as it is.
  if (s.size() < 2 || s.front() != s.back()) return std::string(s);
  const char quote = s.front();
  if (quote != '\'' && !(allowDoubleQuotes && quote == '"')) return std::string(s);
  std::string out;
  const std::string_view inner = s.substr(1, s.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
  }
  return out;
}

// "sheets!reference" -> sheet names and the reference; without "!" the whole text is the
// reference and both names are empty.
std::string_view SplitSheets(std::string_view text, std::string& sheet1, std::string& sheet2) {
  // Cleared first, so callers see empty names whenever the text has no "!".
  sheet1.clear();
  sheet2.clear();
  const size_t bang = FindSeparator(text, "!");
  if (bang == std::string_view::npos) return text;
  const std::string_view sheets = text.substr(0, bang);
  // Found with FindSeparator, so "'a:b'!A1" stays one sheet name. "Sheet1:Sheet3!A1:B2" gives
  // "Sheet1", "Sheet3" and returns "A1:B2".
  const size_t colon = FindSeparator(sheets, ":");
  if (colon == std::string_view::npos) {
    sheet1 = UnquoteSheetName(sheets, true);
  } else {
    sheet1 = UnquoteSheetName(sheets.substr(0, colon), true);
    sheet2 = UnquoteSheetName(sheets.substr(colon + 1), true);
  }
  return text.substr(bang + 1);
}

// ---- Parsing -----------------------------------------------------------------------------------

TsCellRefFlags CombineCornerFlags(TsCellRefFlags first, TsCellRefFlags second) {
  // Keeps the first corner's row and column flags and moves the second corner's into the "2"
  // flags; any "2" flags on the first are dropped. "$A$1:B2" gives {rfRow2Relative,
  // rfCol2Relative}.
  TsCellRefFlags flags = first & TsCellRefFlags{rfRowRelative, rfColRelative};
  if (second.Contains(rfRowRelative)) flags.Include(rfRow2Relative);
  if (second.Contains(rfColRelative)) flags.Include(rfCol2Relative);
  return flags;
}

// One part (row or column) of an R1C1 reference: digits and "-" collected in `number`.
bool FinishR1C1Part(std::string_view number, bool bracketed, uint32_t base, uint32_t& index,
                    bool& relative) {
  // Three forms: a bare letter means the base index, relative; "[n]" means base plus n, relative;
  // plain digits mean an absolute 1-based number. With base 10, "[-3]" gives 7; "[]" fails because
  // ParseWhole rejects empty text.
  relative = true;
  if (!bracketed && number.empty()) {
    index = base;
    return true;
  }
  if (bracketed) {
    int64_t offset = 0;
    if (!ParseWhole(number, offset)) return false;
    // Bounding the offset first keeps base + offset from overflowing int64. The result must then
    // lie in 0..0xFFFFFFFE.
    if (offset < -int64_t{kMaxRowColNumber} || offset > int64_t{kMaxRowColNumber}) return false;
    const int64_t result = int64_t{base} + offset;
    if (result < 0 || result >= int64_t{kMaxRowColNumber}) return false;
    index = static_cast<uint32_t>(result);
    return true;
  }
  relative = false;
  uint64_t value = 0;
  // Numbers are 1-based, so "R0" fails; "-" among plain digits fails because the target type is
  // unsigned.
  if (!ParseWhole(number, value) || value < 1 || value > kMaxRowColNumber) return false;
  index = static_cast<uint32_t>(value - 1);
  return true;
}

// Splits one OpenDocument corner "[$]sheet.cell" (the sheet optional) into its parts.
std::string_view SplitOdsCorner(std::string_view piece, std::string& sheet) {
  // A leading "$" marks an absolute sheet and is dropped before looking for ".". Without a dot the
  // piece is returned whole, so "$A$1" keeps its marks for ParseCellString. "$Sheet1.$A$1" gives
  // sheet "Sheet1" and returns "$A$1". Only "'" quotes are removed from the name.
  sheet.clear();
  const std::string_view name = (!piece.empty() && piece[0] == '$') ? piece.substr(1) : piece;
  const size_t dot = FindSeparator(name, ".");
  if (dot == std::string_view::npos) return piece;
  sheet = UnquoteSheetName(name.substr(0, dot), false);
  return name.substr(dot + 1);
}

// Skips an optional "$" and a quoted sheet name before searching. For "$'a:b'.A1:.B2" the prefix
// ends at 6, so the colon found is the one at 9.
size_t FindOdsRangeColon(std::string_view text) {
  const size_t skip = (!text.empty() && text[0] == '$') ? 1 : 0;
  return text.find(':', skip + QuotedPrefixEnd(text.substr(skip)));
}

// ---- Error values and colours ----------------------------------------------------------------

constexpr std::array<const char*, 10> kErrorTexts = {
    "", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "<FMLA?>", "#CIRC!"};

// Colour and display text; both tables are scanned front to back.
struct TsNamedColor {
  TsColor Color;
  const char* Name;
};

// Display names; user-interface texts.
constexpr TsNamedColor kColorNames[] = {
    {0x000000, "black"},  {0x000080, "dark red"},  {0x0000FF, "red"},
    {0x008000, "dark green"}, {0x008080, "olive"}, {0x00FF00, "green"},
    {0x00FFFF, "yellow"}, {0x800000, "dark blue"}, {0x800080, "purple"},
    {0x808000, "teal"},   {0x808080, "gray"},      {0xC0C0C0, "silver"},
    {0xFF0000, "blue"},   {0xFF00FF, "magenta"},   {0xFFFF00, "cyan"},
    {0xFFFFFF, "white"},  {scTransparent, "transparent"}, {scNotDefined, "not defined"}};

// Values are in TsColor's 0x00BBGGRR order, so "red" is 0x0000FF. "gray" and "grey" give the same
// colour.
constexpr TsNamedColor kHtmlColorNames[] = {
    {0x0000FF, "red"},    {0xFFFF00, "cyan"},   {0xFF0000, "blue"},   {0x800080, "purple"},
    {0x00FFFF, "yellow"}, {0x00FF00, "lime"},   {0xFFFFFF, "white"},  {0x000000, "black"},
    {0x808080, "gray"},   {0x808080, "grey"},   {0xC0C0C0, "silver"}, {0x000080, "maroon"},
    {0x008000, "green"},  {0x008080, "olive"}};

// Red goes into the low byte: (255, 0, 0) gives 0x0000FF. Each argument must be at most 255 or the
// bytes overlap.
TsColor RGBToColor(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// "rgb", "rrggbb" or "aarrggbb" (alpha ignored) -> 0x00BBGGRR.
bool HexDigitsToColor(std::string_view digits, TsColor& color) {
  // The length is checked first. ParseWhole with base 16 then rejects non-hex characters. "f80"
  // scales each nibble by 17 to 0xFF, 0x88, 0x00 and gives 0x0088FF; with 8 digits the top byte
  // drops out through the masks.
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return false;
  uint32_t value = 0;
  if (!ParseWhole(digits, value, 16)) return false;
  if (digits.size() == 3) {
    const uint32_t r = (value >> 8) & 0xF, g = (value >> 4) & 0xF, b = value & 0xF;
    color = RGBToColor(r * 17, g * 17, b * 17);
  } else {
    color = RGBToColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  }
  return true;
}

// Trims only spaces and tabs.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An empty unit counts as points. Pixels are rounded to whole pixels, then scaled: 96 px at 96
// pixels per inch gives 72 pt. Any other unit throws.
double LengthToPoints(std::string_view unit, double number, double pixelsPerInch) {
  if (unit.empty() || unit == "pt") return number;
  if (unit == "in") return number * 72.0;
  if (unit == "cm") return number * 72.0 / 2.54;
  if (unit == "mm") return number * 72.0 / 25.4;
  if (unit == "px") return std::round(number) / pixelsPerInch * 72.0;
  throw ETabulo(msg::kUnknownLengthUnits);
}

}  // namespace

// ---- Building texts ----------------------------------------------------------------------------

std::string GetColString(uint32_t col) {
  // 64-bit so that the largest index (0xFFFFFFFF) does not wrap when made 1-based.
  uint64_t n = uint64_t{col} + 1;
  std::string letters;
  while (n > 0) {
    // Decrementing before each digit makes the count bijective: col 26 gives n = 27, then 26 % 26
    // = 0 -> "A" and n = 1, then 0 -> "A", so "AA".
    --n;
    letters += static_cast<char>('A' + n % 26);
    n /= 26;
  }
  // Letters come out least significant first.
  std::reverse(letters.begin(), letters.end());
  return letters;
}

std::string GetRowString(uint32_t row) { return RowNumber(row); }

std::string GetCellString(uint32_t row, uint32_t col, TsCellRefFlags flags) {
  return FirstCorner(row, col, flags);
}

std::string GetCellRangeString(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                               TsCellRefFlags flags, bool compact) {
  // With compact a single cell reads "A1"; without it the same cell reads "A1:A1".
  if (compact && row1 == row2 && col1 == col2) return GetCellString(row1, col1, flags);
  return FirstCorner(row1, col1, flags) + ":" + SecondCorner(row2, col2, flags);
}

std::string GetCellRangeString(std::string_view sheet1, std::string_view sheet2, uint32_t row1,
                               uint32_t col1, uint32_t row2, uint32_t col2,
                               TsCellRefFlags flags, bool compact) {
  if (NothingGiven(sheet1, sheet2, row1, col1, row2, col2)) return {};
  const std::string range = GetCellRangeString(row1, col1, row2, col2, flags, compact);
  if (sheet1.empty() && sheet2.empty()) return range;
  // One name when there is no second sheet, or when compact is set and the names are equal.
  // Otherwise "S1:S2!", which for equal names without compact gives "S:S!A1".
  if (sheet2.empty() || (compact && sheet1 == sheet2))
    return fmt::format("{}!{}", sheet1, range);
  return fmt::format("{}:{}!{}", sheet1, sheet2, range);
}

std::string GetCellString_R1C1(uint32_t row, uint32_t col, TsCellRefFlags flags, uint32_t refRow,
                               uint32_t refCol) {
  // Row 4, col 2, both relative, ref (4, 0) gives "R" + "C[2]" = "RC[2]".
  return R1C1Part('R', row, refRow, flags.Contains(rfRowRelative)) +
         R1C1Part('C', col, refCol, flags.Contains(rfColRelative));
}

std::string GetCellRangeString_R1C1(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                    TsCellRefFlags flags, uint32_t refRow, uint32_t refCol) {
  // Both corners use rfRowRelative and rfColRelative; the "2" flags are not read in R1C1 texts.
  const std::string first = GetCellString_R1C1(row1, col1, flags, refRow, refCol);
  const std::string second = GetCellString_R1C1(row2, col2, flags, refRow, refCol);
  // Identical corner texts collapse to one.
  return first == second ? first : first + ":" + second;
}

std::string GetCellRangeString_R1C1(std::string_view sheet1, std::string_view sheet2,
                                    uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                    TsCellRefFlags flags, uint32_t refRow, uint32_t refCol) {
  const std::string range = GetCellRangeString_R1C1(row1, col1, row2, col2, flags, refRow, refCol);
  if (sheet1.empty() && sheet2.empty()) return range;
  // Equal or missing second names always collapse to one, with no compact switch as in the A1
  // builder.
  if (!sheet2.empty() && sheet2 != sheet1) return fmt::format("{}:{}!{}", sheet1, sheet2, range);
  return fmt::format("{}!{}", sheet1, range);
}

std::string GetCellRangeString_ODS(std::string_view sheet1, std::string_view sheet2,
                                   uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                   TsCellRefFlags flags, bool withBrackets) {
  const std::string c1 = FirstCorner(row1, col1, flags);
  const std::string c2 = SecondCorner(row2, col2, flags);
  std::string text;
  if (!sheet1.empty() || !sheet2.empty()) {
    // A different second sheet gives "S1.A1:S2.B2". The same or no second sheet gives "S1.A1:.B2",
    // or "S1.A1" when the corners match.
    if (!sheet2.empty() && sheet2 != sheet1)
      text = fmt::format("{}.{}:{}.{}", sheet1, c1, sheet2, c2);
    else if (c1 != c2)
      text = fmt::format("{}.{}:.{}", sheet1, c1, c2);
    else
      text = fmt::format("{}.{}", sheet1, c1);
  } else {
    // Without sheets every corner still starts with ".", as in ".A1:.B2".
    text = c1 != c2 ? fmt::format(".{}:.{}", c1, c2) : "." + c1;
  }
  return Bracketed(std::move(text), withBrackets);
}

std::string GetCellRangeString_ODS(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                   TsCellRefFlags flags, bool compact, bool withBrackets) {
  std::string text;
  // A single cell uses the first-corner flags only.
  if (compact && row1 == row2 && col1 == col2)
    text = "." + GetCellString(row1, col1, flags);
  else
    text = fmt::format(".{}:.{}", FirstCorner(row1, col1, flags), SecondCorner(row2, col2, flags));
  return Bracketed(std::move(text), withBrackets);
}

std::string GetSheetCellRangeString_ODS(std::string_view sheet1, std::string_view sheet2,
                                        uint32_t row1, uint32_t col1, uint32_t row2,
                                        uint32_t col2, TsCellRefFlags flags, bool withBrackets) {
  if (NothingGiven(sheet1, sheet2, row1, col1, row2, col2)) return {};
  // Both sheet names and both corners are always written, even when they are equal.
  std::string text = fmt::format("{}.{}:{}.{}", sheet1, FirstCorner(row1, col1, flags), sheet2,
                                 SecondCorner(row2, col2, flags));
  return Bracketed(std::move(text), withBrackets);
}

// ---- Parsing texts -------------------------------------------------------------------------------

bool ParseCellString(std::string_view text, uint32_t& row, uint32_t& col,
                     TsCellRefFlags& flags) {
  // Outputs are reset first, so a rejected text leaves row and column 0 and no flags.
  row = col = 0;
  flags = {};
  if (text.empty()) return false;
  const size_t n = text.size();
  const bool colAbsolute = text[0] == '$';
  size_t i = colAbsolute ? 1 : 0;
  uint32_t colValue = 0;
  // Letters ignore case. The limit is checked at each letter, so the value cannot overflow.
  for (; i < n && IsAsciiLetter(text[i]); ++i) {
    colValue = colValue * 26 + static_cast<uint32_t>(ToUpperAscii(text[i]) - 'A' + 1);
    if (colValue > kMaxParsedColLetters) return false;
  }
  bool rowAbsolute = false;
  if (i < n && text[i] == '$') {
    rowAbsolute = true;
    ++i;
  }
  // "A" or "$B$" with no digits fails here. A text with digits but no letters reaches the colValue
  // == 0 check below.
  if (i == n) return false;  // no row number
  uint64_t rowValue = 0;
  for (; i < n; ++i) {
    if (!IsAsciiDigit(text[i])) return false;
    rowValue = rowValue * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checked at each digit, so the largest row index is 0xFFFFFFFE.
    if (rowValue > kMaxRowColNumber) return false;
  }
  if (colValue == 0 || rowValue == 0) return false;
  row = static_cast<uint32_t>(rowValue - 1);
  col = colValue - 1;
  // "C5" gives row 4, col 2 and both relative flags; "$b$12" gives row 11, col 1 and no flags.
  if (!colAbsolute) flags.Include(rfColRelative);
  if (!rowAbsolute) flags.Include(rfRowRelative);
  return true;
}

bool ParseCellString(std::string_view text, uint32_t& row, uint32_t& col) {
  TsCellRefFlags flags;
  return ParseCellString(text, row, col, flags);
}

bool ParseCellRowString(std::string_view text, uint32_t& row) {
  // A leading "$" is accepted and forgotten. "0" fails because rows are 1-based.
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  uint32_t number = 0;
  if (!ParseWhole(text, number) || number == 0) return false;
  row = number - 1;
  return true;
}

bool ParseCellColString(std::string_view text, uint32_t& col) {
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  if (text.empty()) return false;
  // 64-bit sum with the limit kMaxRowColNumber, a wider limit than ParseCellString's
  // kMaxParsedColLetters. "AA" sums to 27, index 26. Each letter adds at least 1, so value - 1
  // cannot wrap.
  uint64_t value = 0;
  for (char c : text) {
    if (!IsAsciiLetter(c)) return false;
    value = value * 26 + static_cast<uint64_t>(ToUpperAscii(c) - 'A' + 1);
    if (value > kMaxRowColNumber) return false;
  }
  col = static_cast<uint32_t>(value - 1);
  return true;
}

bool ParseCellRangeString(std::string_view text, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                          uint32_t& col2, TsCellRefFlags& flags) {
  TsCellRefFlags first, second;
  // Only the first ":" splits. "A1:B2:C3" fails because ParseCellString meets ":" among the digits
  // of "B2:C3".
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (!ParseCellString(text, row1, col1, first)) return false;
    row2 = row1;
    col2 = col1;
    // A single cell copies its flags to the second corner, so "C5" yields all four relative flags.
    second = first;
  } else {
    // The second corner is parsed first; on failure the outputs may be partly written.
    if (!ParseCellString(text.substr(colon + 1), row2, col2, second)) return false;
    if (!ParseCellString(text.substr(0, colon), row1, col1, first)) return false;
  }
  flags = CombineCornerFlags(first, second);
  return true;
}

bool ParseCellRangeString(std::string_view text, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                          uint32_t& col2) {
  TsCellRefFlags flags;
  return ParseCellRangeString(text, row1, col1, row2, col2, flags);
}

// The flags are parsed and dropped.
bool ParseCellRangeString(std::string_view text, TsCellRange& range) {
  return ParseCellRangeString(text, range.Row1, range.Col1, range.Row2, range.Col2);
}

bool ParseCellRangeString(std::string_view text, std::string& sheet1, std::string& sheet2,
                          uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                          TsCellRefFlags& flags) {
  const std::string_view ref = SplitSheets(text, sheet1, sheet2);
  if (ref.find(':') != std::string_view::npos)
    return ParseCellRangeString(ref, row1, col1, row2, col2, flags);
  // UNASSIGNED row2/col2 let callers tell "A1" from "A1:A1".
  row2 = col2 = UNASSIGNED_ROW_COL_INDEX;
  return ParseCellString(ref, row1, col1, flags);
}

bool ParseSheetCellString(std::string_view text, std::string& sheetName, uint32_t& row,
                          uint32_t& col, std::string_view separator) {
  sheetName.clear();
  // With no separator the sheet name stays empty. Only "'" quotes are removed: "'My Sheet'!B3"
  // gives "My Sheet", row 2, col 1.
  const size_t pos = FindSeparator(text, separator);
  if (pos == std::string_view::npos) return ParseCellString(text, row, col);
  sheetName = UnquoteSheetName(text.substr(0, pos), false);
  return ParseCellString(text.substr(pos + separator.size()), row, col);
}

bool ParseCellString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol,
                          uint32_t& row, uint32_t& col, TsCellRefFlags& flags) {
  // part steps from R to C; numStart/numLen mark the digits and "-" after the last letter or "[".
  // Trace with base (10, 3), "R[-2]C4": "-2" bracketed gives row 8, relative; "4" plain gives col
  // 3, absolute. The flags are {rfRowRelative}. "RC" alone gives the base cell with both flags.
  enum { kNone, kRow, kCol } part = kNone;
  bool bracketed = false, inBracket = false, closed = false;
  size_t numStart = 0, numLen = 0;  // the digits and "-" of the current part
  bool relative = false;
  flags = {};
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == 'R' || ch == 'r') {
      // A second "R", or an "R" after the "C", fails.
      if (part != kNone) return false;
      part = kRow;
      numStart = i + 1;
    } else if (ch == 'C' || ch == 'c') {
      // A "C" inside an open bracket, as in "R[2C", fails.
      if (part != kRow || inBracket) return false;
      if (!FinishR1C1Part(text.substr(numStart, numLen), bracketed, baseRow, row, relative))
        return false;
      if (relative) flags.Include(rfRowRelative);
      part = kCol;
      bracketed = closed = false;
      numStart = i + 1;
      numLen = 0;
    } else if (ch == '[') {
      // Only directly after the "R" or "C".
      if (part == kNone || bracketed || numLen > 0) return false;
      bracketed = inBracket = true;
      numStart = i + 1;
    } else if (ch == ']') {
      if (!inBracket) return false;
      inBracket = false;
      closed = true;
    } else if (ch == '-' || IsAsciiDigit(ch)) {
      // "closed" rejects digits after "]", as in "R[1]2".
      if (part == kNone || closed) return false;
      ++numLen;
    } else {
      return false;
    }
  }
  // A text that ends inside its row part names no column: reject it.
  if (inBracket || part != kCol) return false;
  if (!FinishR1C1Part(text.substr(numStart, numLen), bracketed, baseCol, col, relative))
    return false;
  if (relative) flags.Include(rfColRelative);
  return true;
}

bool ParseCellRangeString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol,
                               uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                               TsCellRefFlags& flags) {
  // A range needs ":"; a lone corner fails here. Both corners are relative to the same base, and
  // the second is parsed first. With base (0, 0), "R1C1:R[1]C[1]" gives (0, 0), (1, 1) and
  // {rfRow2Relative, rfCol2Relative}.
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  TsCellRefFlags first, second;
  if (!ParseCellString_R1C1(text.substr(colon + 1), baseRow, baseCol, row2, col2, second))
    return false;
  if (!ParseCellString_R1C1(text.substr(0, colon), baseRow, baseCol, row1, col1, first))
    return false;
  flags = CombineCornerFlags(first, second);
  return true;
}

bool ParseCellRangeString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol,
                               std::string& sheet1, std::string& sheet2, uint32_t& row1,
                               uint32_t& col1, uint32_t& row2, uint32_t& col2,
                               TsCellRefFlags& flags) {
  const std::string_view ref = SplitSheets(text, sheet1, sheet2);
  if (ref.find(':') != std::string_view::npos)
    return ParseCellRangeString_R1C1(ref, baseRow, baseCol, row1, col1, row2, col2, flags);
  // As in the A1 form, a single cell leaves row2/col2 unassigned.
  row2 = col2 = UNASSIGNED_ROW_COL_INDEX;
  return ParseCellString_R1C1(ref, baseRow, baseCol, row1, col1, flags);
}

bool ParseCellRangeString_ODS(std::string_view text, std::string& sheet1, std::string& sheet2,
                              uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                              TsCellRefFlags& flags) {
  const size_t colon = FindOdsRangeColon(text);
  // With no colon, substr(0, npos) is the whole text.
  const std::string_view firstPiece = text.substr(0, colon);
  TsCellRefFlags first;
  if (!ParseCellString(SplitOdsCorner(firstPiece, sheet1), row1, col1, first)) return false;
  if (colon == std::string_view::npos) {
    // A single corner copies its sheet, cell and flags to the second corner, unlike the A1 sheet
    // parser, which leaves row2/col2 unassigned.
    sheet2 = sheet1;
    row2 = row1;
    col2 = col1;
    flags = CombineCornerFlags(first, first);
    return true;
  }
  std::string_view secondPiece = text.substr(colon + 1);
  // A leading "." means no sheet name. "$Sheet1.$A$1:.B2" gives sheet1 "Sheet1", an empty sheet2
  // and corners (0, 0), (1, 1).
  if (!secondPiece.empty() && secondPiece[0] == '.') secondPiece.remove_prefix(1);
  if (FindOdsRangeColon(secondPiece) != std::string_view::npos) return false;  // "a:b:c"
  TsCellRefFlags second;
  if (!ParseCellString(SplitOdsCorner(secondPiece, sheet2), row2, col2, second)) return false;
  flags = CombineCornerFlags(first, second);
  return true;
}

// ---- Sheet names and small helpers ---------------------------------------------------------------

bool SheetNameNeedsQuotes(std::string_view name) {
  // An empty name is left unquoted. A leading "." or digit always needs quotes.
  if (name.empty()) return false;
  if (name[0] == '.' || IsAsciiDigit(name[0])) return true;
  // Any ASCII punctuation ("R&D", "Q1-Q2", "a'b", "x!y") would read back as an operator or
  // break the reference, here and in other programs; letters of other scripts are fine.
  for (char ch : name) {
    // std::isalnum must get an unsigned char value; a negative char would be undefined. Space
    // counts as punctuation here.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80 && !std::isalnum(c) && c != '_' && c != '.') return true;
  }
  // A name that reads as a cell address of a sheet ("A1", "XFD100") would be taken for one.
  uint32_t row = 0, col = 0;
  // Only addresses inside 16384 columns and 1048576 rows count: "XFD100" (col 16383) needs quotes,
  // while "XFE1" and "A2000000" do not.
  return ParseCellString(name, row, col) && col < 16384 && row < 1048576;
}

std::string QuoteSheetName(std::string_view name) {
  // "R&D" becomes "'R&D'" and "a'b" becomes "'a''b'"; UnquoteSheetName reverses both.
  if (!SheetNameNeedsQuotes(name)) return std::string(name);
  std::string out = "'";
  for (char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string UnquoteStr(std::string_view text) {
  // Inner doubled quotes stay doubled: "'a''b'" gives "a''b", unlike UnquoteSheetName.
  if (text.size() >= 2 && text.front() == text.back() &&
      (text.front() == '\'' || text.front() == '"'))
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

// ---- Error values --------------------------------------------------------------------------------

std::string GetErrorValueStr(TsErrorValue error) {
  const auto index = static_cast<size_t>(error);
  // An index past the table gives "#UNKNOWN!".
  return index < kErrorTexts.size() ? kErrorTexts[index] : "#UNKNOWN!";
}

bool TryStrToErrorValue(std::string_view text, TsErrorValue& error) {
  if (text.empty()) {
    error = errOK;
    return true;
  }
  // Uppercasing makes "#div/0!" match "#DIV/0!". The scan starts at entry 1.
  const std::string upper = ToUpperAscii(text);
  // #CIRC! only comes from a calculation; typed, it stays text.
  for (size_t i = 1; i <= errFormulaNotSupported; ++i) {
    if (upper == kErrorTexts[i]) {
      error = static_cast<TsErrorValue>(i);
      return true;
    }
  }
  return false;
}

bool TryStrToErrorValue(std::string_view text, std::string_view separator, std::string& prefix,
                        TsErrorValue& error) {
  // Splits at the first separator: "Sheet1!#REF!" with "!" gives prefix "Sheet1" and then matches
  // "#REF!". An empty separator reads the whole text.
  const size_t pos = separator.empty() ? std::string_view::npos : text.find(separator);
  if (pos == std::string_view::npos) {
    prefix.clear();
    return TryStrToErrorValue(text, error);
  }
  prefix = std::string(text.substr(0, pos));
  return TryStrToErrorValue(text.substr(pos + separator.size()), error);
}

// ---- Colours and lengths -------------------------------------------------------------------------

std::string GetColorName(TsColor color) {
  // Named colours come first. Then plain RGB values: 0x336699 gives "R153 G102 B51". Then a top
  // byte of 0x80 gives a palette index. Anything else gives empty text.
  for (const TsNamedColor& c : kColorNames)
    if (c.Color == color) return c.Name;
  if (color < 0x1000000)
    return fmt::format("R{} G{} B{}", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  if ((color >> 24) == 0x80) return fmt::format("Palette index {}", color & 0xFFFFFF);
  return {};
}

TsColor HTMLColorStrToColor(std::string_view text) {
  if (text.empty()) return scNotDefined;
  TsColor color = scNotDefined;
  // After "#" only hex digits count: "#f00" gives 0x0000FF, and a bad value gives scNotDefined.
  if (text[0] == '#') return HexDigitsToColor(text.substr(1), color) ? color : scNotDefined;
  const std::string lower = ToLowerAscii(text);
  for (const TsNamedColor& c : kHtmlColorNames)
    if (lower == c.Name) return c.Color;
  // Names ignore case; bare hex such as "ff0000" is tried only after no name matches.
  return HexDigitsToColor(text, color) ? color : scNotDefined;
}

std::string ColorToHTMLColorStr(TsColor color, bool excelDialect) {
  // Bytes are written from low to high, so 0x0000FF gives "#ff0000", or "00ff0000" with
  // excelDialect; the digits are lowercase.
  return fmt::format("{}{:02x}{:02x}{:02x}", excelDialect ? "00" : "#", color & 0xFF,
                     (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

double HTMLLengthStrToPts(std::string_view text, std::string_view defaultUnits,
                          double pixelsPerInch) {
  std::string_view number = text;
  std::string unit;
  // The last two characters are taken as the unit only when the last one is a letter. "12px" gives
  // "px" and "12"; "5m" gives unit "5m" and an empty number, which then throws.
  if (text.size() >= 2 && IsAsciiLetter(text.back())) {
    unit = ToLowerAscii(text.substr(text.size() - 2));
    number = text.substr(0, text.size() - 2);
  } else {
    unit = ToLowerAscii(defaultUnits);
  }
  double value = 0;
  // Spaces before the unit are trimmed, so "12 pt" works. from_chars reads "inf", so "infpt" is
  // rejected by the finiteness test.
  if (!ParseWhole(TrimSpaces(number), value) || !std::isfinite(value))
    throw ETabulo(fmt::sprintf(msg::kNoValidNumberOrUnits, std::string(text)));
  return LengthToPoints(unit, value, pixelsPerInch);
}

}  // namespace cellora
