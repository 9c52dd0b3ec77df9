/*
 * Turns formula text into tokens for TsExpressionParser, one per GetToken call. Each call stores
 * the token's text and kind, and for references it also stores the parsed rows, columns, flags and
 * sheet names in public fields that the parser reads. GetToken skips whitespace and picks a Do*
 * reader from the first character; each reader advances pos_ past what it consumed. Delimiters,
 * separators and the decimal point are asked of the parser on every call, so the parser's dialect
 * and separators govern the whole scan. Whole-column and whole-row references, in A1 or
 * OpenDocument form, are rewritten as the full cell ranges they cover before ParseCellRangeString
 * reads them.
 */
#include "formula/scanner.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cstdlib>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formula/expression_result.h"
#include "formula/parser.h"

namespace cellora {

namespace {

// The last column of the sheet (kSheetMaxCols) as whole-row references spell it.
constexpr std::string_view kLastColumn = "XFD";

// Empty text gives false, so an empty side of "A:" or ":3" never counts as a column or row name.
bool AllOf(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
// Plain ASCII tests, independent of the parser's settings, used only to classify the sides of a
// whole-line reference.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the first (or last) `sep` outside quoted sheet names; npos when there is none.
size_t FindUnquoted(std::string_view s, char sep, bool last) {
  // With last false only the first unquoted match is kept; with last true each later match
  // overwrites it. For example, "'a!b'!A:C" with '!' gives 5, because the "!" at 2 lies inside
  // quotes.
  size_t at = std::string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // A doubled quote inside a quoted name toggles twice, so the state is correct again after the
    // pair.
    if (s[i] == '\'') quoted = !quoted;
    else if (s[i] == sep && !quoted && (last || at == std::string_view::npos)) at = i;
  }
  return at;
}

// "A:C", "$A:$C", "1:3", "$1:$3", each with an optional sheet prefix ("Sheet1!", "'My Sheet'!"),
// spelled out as the cell range they cover: "A$1:C$1048576" and "$A1:$XFD3". Rows of a column
// reference and columns of a row reference never move when the formula is copied. Empty when
// the text is no such reference.
std::string SpellOutWholeLines(std::string_view text) {
  // The prefix keeps its "!" so it can be copied into the result unchanged, quotes and all.
  const size_t bang = FindUnquoted(text, '!', true);
  const size_t start = bang == std::string_view::npos ? 0 : bang + 1;
  const std::string_view prefix = text.substr(0, start), lines = text.substr(start);
  const size_t colon = lines.find(':');
  if (colon == std::string_view::npos) return {};
  // Strips one leading "$" and reports it; that "$" makes the column or row itself absolute.
  auto part = [](std::string_view s, bool& absolute) {
    absolute = !s.empty() && s.front() == '$';
    return absolute ? s.substr(1) : s;
  };
  bool abs1, abs2;
  const std::string_view a = part(lines.substr(0, colon), abs1), b = part(lines.substr(colon + 1), abs2);
  const std::string d1 = abs1 ? "$" : "", d2 = abs2 ? "$" : "";
  // Column form: letters only, at most three per side. For example, "Sheet1!$A:C" gives
  // "Sheet1!$A$1:C$" followed by kSheetMaxRows; both rows are fixed with "$".
  if (AllOf(a, IsAsciiLetter) && AllOf(b, IsAsciiLetter) && a.size() <= 3 && b.size() <= 3)
    return fmt::format("{}{}{}$1:{}{}${}", prefix, d1, a, d2, b, kSheetMaxRows);
  // Row form: digits only, at most seven per side. For example, "1:$3" gives "$A1:$XFD$3": the
  // columns are fixed, and the row keeps its own "$" only where it was written.
  if (AllOf(a, IsAsciiDigit) && AllOf(b, IsAsciiDigit) && a.size() <= 7 && b.size() <= 7)
    return fmt::format("{}${}{}{}:${}{}{}", prefix, "A", d1, a, kLastColumn, d2, b);
  // Mixed sides such as "A:3" or overlong parts give empty, so the caller tries no whole-line
  // reading.
  return {};
}

// The inside of an OpenDocument whole-line reference ("[.A:.B]", "[.$1:.3]", "[$Sheet2.A:.B]")
// in the A1 notation SpellOutWholeLines reads ("A:B", "$1:3", "Sheet2!A:B"); empty for anything
// else.
std::string OdsWholeLinesToA1(std::string_view inner) {
  // The first unquoted ":" splits the two corners.
  const size_t colon = FindUnquoted(inner, ':', false);
  if (colon == std::string_view::npos) return {};
  std::string_view sides[2] = {inner.substr(0, colon), inner.substr(colon + 1)};
  std::string_view sheets[2], refs[2];
  for (int i = 0; i < 2; ++i) {
    // Each side needs a "." even when its sheet is empty ("[.A:.B]"); the last unquoted one is
    // taken, so a "." inside a quoted sheet name is passed over.
    const size_t dot = FindUnquoted(sides[i], '.', true);
    if (dot == std::string_view::npos) return {};
    sheets[i] = sides[i].substr(0, dot);
    // The "$" that marks an absolute sheet is dropped, because the A1 spelling has nowhere to keep
    // it.
    if (!sheets[i].empty() && sheets[i].front() == '$') sheets[i].remove_prefix(1);
    refs[i] = sides[i].substr(dot + 1);
  }
  // An empty second sheet means the first sheet.
  if (!sheets[1].empty() && sheets[1] != sheets[0]) return {};  // across sheets: not for whole lines
  std::string a1;
  if (!sheets[0].empty()) a1.append(sheets[0]).append("!");
  a1.append(refs[0]).append(":").append(refs[1]);
  return a1;
}

}  // namespace

// Everything is reset, so reference fields from a previous text cannot leak into this one. The
// kind reads as end of formula until the first GetToken.
void TsExpressionScanner::SetSource(std::string_view source) {
  source_.assign(source);
  pos_ = 0;
  token_.clear();
  tokenKind_ = tkEndOfFormula;
  ClearRef();
}

void TsExpressionScanner::ClearRef() {
  // The unassigned marker tells later code which corner was never set; DoOdsReference uses it to
  // recognise a single cell.
  RefRow = RefCol = RefRow2 = RefCol2 = UNASSIGNED_ROW_COL_INDEX;
  RefFlags = rfAllRelative;
  RefSheet1.clear();
  RefSheet2.clear();
}

// A delimiter ends a word or a number. "!" and "~" count only in OpenDocument texts, because in
// the other dialects "!" belongs inside a reference word as the sheet separator.
bool TsExpressionScanner::IsDelimiter(char c) const {
  switch (c) {
    case '%': case '&': case '(': case ')': case '*': case '+': case '-': case '/': case '<':
    case '=': case '>': case '^': case '{': case '}': case '@':
      return true;
    case '!': case '~':  // intersection and union of OpenDocument formulas
      return parser_->Dialect() == fdOpenDocument;
    default:
      // With ";" as list separator the array row separator is "|", so both are delimiters.
      return c != '\0' && (c == parser_->ListSeparator() || c == parser_->ArrayRowSeparator());
  }
}

bool TsExpressionScanner::IsWordDelimiter(char c) const {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || IsDelimiter(c);
}

// The decimal separator counts as a digit, so ".5" starts a number.
bool TsExpressionScanner::IsDigit(char c) const {
  return (c >= '0' && c <= '9') || c == parser_->DecimalSeparator();
}

namespace {

// "[1]Sheet1!A1": a reference into another workbook, by its number in the file's links.
bool ExternalBookPrefix(std::string_view text, size_t pos) {
  // Needs at least one digit, then "]", then some character that can start a sheet name. For
  // example, "[1]Sheet1!A1" gives true, while "[1]" at the end or "[12]]" gives false.
  size_t i = pos + 1;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i > pos + 1 && i < text.size() && text[i] == ']' && i + 1 < text.size() && text[i + 1] != ']' &&
         text[i + 1] != ' ' && text[i + 1] != ')' && text[i + 1] != ',';
}

// "[.A1]", "[$Sheet1.A1:.B2]": OpenDocument references are read in every dialect. A table's
// column whose name holds a "." is written in brackets of its own ("[[a.b]]").
bool OdsReference(std::string_view text, size_t pos) {
  // Contents starting with "[", "@" or "#" are structured-reference forms. Otherwise a "." before
  // the first "]" decides: "[.A1]" gives true and "[Jan]" gives false.
  const size_t close = text.find(']', pos);
  if (close == std::string_view::npos || pos + 1 >= close) return false;
  const char first = text[pos + 1];
  if (first == '[' || first == '@' || first == '#') return false;
  return text.substr(pos + 1, close - pos - 1).find('.') != std::string_view::npos;
}

}  // namespace

TsTokenKind TsExpressionScanner::GetToken() {
  token_.clear();
  followedByParen_ = false;
  const size_t start = pos_;
  while (!AtEnd() && (Cur() == ' ' || Cur() == '\t' || Cur() == '\n' || Cur() == '\r')) ++pos_;
  spaceBefore_ = pos_ > start;
  char c = Cur();
  TsTokenKind kind;
  if (AtEnd())
    kind = tkEndOfFormula;
  else if (c == ':') {
    token_ = ":";
    ++pos_;
    kind = tkColon;
  } else if (c == '[')
    kind = parser_->Dialect() == fdOpenDocument || ExternalBookPrefix(source_, pos_) || OdsReference(source_, pos_)
               ? DoOdsReference()
               : DoStructuredRef(pos_);
  else if (IsDelimiter(c))
    kind = DoOperator();
  else if (c == '"')
    kind = DoString();
  else if (IsDigit(c))
    kind = DoNumber();
  else if (c == '#')
    kind = DoError();
  else if (IsLetter(c) || c == '$' || c == '\'' || c == '_')
    kind = DoIdentifier();
  else
    kind = DoOtherCharacter();
  tokenKind_ = kind;
  return kind;
}

TsTokenKind TsExpressionScanner::DoOperator() {
  char c = Cur();
  token_.assign(1, c);
  ++pos_;
  if (c == parser_->ListSeparator()) return tkListSeparator;
  if (c == parser_->ArrayRowSeparator()) return tkArrayRowSeparator;
  switch (c) {
    case '{': return tkLeftBrace;
    case '}': return tkRightBrace;
    case '@': return tkAt;
    case '~': return tkUnion;
    case '!': return tkIntersect;
    default: break;
  }
  // Peeks at the next character to form "<=", "<>" and ">=".
  char n = Cur();
  if (c == '<' && (n == '=' || n == '>')) {
    token_ += n;
    ++pos_;
    return n == '=' ? tkLessEqual : tkNotEqual;
  }
  if (c == '>' && n == '=') {
    token_ += n;
    ++pos_;
    return tkGreaterEqual;
  }
  switch (c) {
    case '%': return tkPercent;
    case '&': return tkConcat;
    case '(': return tkLeftParen;
    case ')': return tkRightParen;
    case '*': return tkMultiply;
    case '+': return tkPlus;
    case '-': return tkMinus;
    case '/': return tkDivide;
    case '<': return tkLess;
    case '=': return tkEqual;
    case '>': return tkGreater;
    // Only "^" reaches the default, since IsDelimiter admits no other character not handled above.
    default: return tkPower;
  }
}

// A doubled quote stands for one quote, and token_ holds the text without its surrounding quotes.
// For example, "a""b" gives a"b. Reaching the end before a closing quote throws.
TsTokenKind TsExpressionScanner::DoString() {
  ++pos_;  // opening quote
  for (;;) {
    if (AtEnd()) throw EExprScanner(msg::kUnterminatedString);
    char c = source_[pos_++];
    if (c == '"') {
      if (Cur() != '"') break;
      ++pos_;
    }
    token_ += c;
  }
  return tkString;
}

TsTokenKind TsExpressionScanner::DoNumber() {
  // A whole-row reference ("1:3", "1:$3") starts like a number.
  if (parser_->Dialect() != fdExcelR1C1 && parser_->Dialect() != fdOpenDocument) {
    size_t end = pos_;
    while (end < source_.size() && !IsWordDelimiter(source_[end])) ++end;
    const std::string_view word = std::string_view(source_).substr(pos_, end - pos_);
    if (word.find(':') != std::string_view::npos) {
      token_.assign(word);
      if (TryReference()) {
        pos_ = end;
        return tkCellRef;
      }
      token_.clear();
    }
  }
  // "E" is accepted only after some characters, and a sign only directly after "E". "1.5E-3"
  // passes; a character that is neither allowed nor a word delimiter throws, as in "12abc".
  char prev = '\0';
  while (!AtEnd()) {
    char c = Cur();
    bool afterE = prev == 'E' || prev == 'e';
    bool ok = IsDigit(c) || ((c == 'E' || c == 'e') && !token_.empty()) ||
              ((c == '+' || c == '-') && afterE);
    if (!ok) {
      if (IsWordDelimiter(c)) break;
      throw EExprScanner(fmt::sprintf(msg::kUnexpectedCharInNumber, std::string(1, c)));
    }
    token_ += c;
    prev = c;
    ++pos_;
  }
  double x;
  // The characters alone do not make a number; the whole token must also convert with the parser's
  // decimal separator. The token text is kept and the converted value is dropped.
  if (!TextToFloat(token_, x, parser_->DecimalSeparator()))
    throw EExprScanner(fmt::sprintf(msg::kInvalidNumericalValue, token_));
  return tkNumber;
}

TsTokenKind TsExpressionScanner::DoError() {
  // Takes the "#" and then every following character from this fixed set, stopping at the first
  // other one. Which error the text names is left to the parser.
  static constexpr std::string_view kErrorChars = "!#/0?ADEFILMNORUV";
  token_ += Cur();
  ++pos_;
  while (!AtEnd() && kErrorChars.find(Cur()) != std::string_view::npos) token_ += source_[pos_++];
  return tkErrorLiteral;
}

TsTokenKind TsExpressionScanner::DoOtherCharacter() {
  // A character no other reader takes is accepted only if a "!" follows somewhere. The text up to
  // that "!" becomes the start of a sheet name, and DoIdentifier continues from there. Without a
  // "!", the error reports a 1-based position.
  size_t bang = source_.find('!', pos_);
  if (bang == std::string::npos)
    throw EExprScanner(fmt::sprintf(msg::kUnknownCharacter, static_cast<int>(pos_ + 1),
                                    std::string(1, Cur())));
  token_.assign(source_, pos_, bang - pos_);
  pos_ = bang;
  return DoIdentifier();
}

// token_ may already hold the text that DoOtherCharacter took.
TsTokenKind TsExpressionScanner::DoIdentifier() {
  bool quoted = false;
  size_t quoteAt = 0;
  bool inBracket = false;
  bool r1c1 = parser_->Dialect() == fdExcelR1C1;
  while (!AtEnd()) {
    char c = Cur();
    if (c == '\'') {
      // A doubled quote inside a quoted name stands for one quote.
      if (quoted && Peek(1) == '\'') {
        token_ += "''";
        pos_ += 2;
        continue;
      }
      quoted = !quoted;
      quoteAt = pos_;
    } else if (!quoted) {
      // The start is moved back by the word read so far, so the token spans the table name plus
      // its brackets.
      if (c == '[' && StartsStructuredRef()) return DoStructuredRef(pos_ - token_.size());
      // Inside R1C1 brackets such as "R[-1]C" the "-" must not end the word.
      if (r1c1 && c == '[') inBracket = true;
      if (r1c1 && c == ']') inBracket = false;
      if (IsWordDelimiter(c) && !(inBracket && c == '-')) break;
    }
    token_ += c;
    ++pos_;
  }
  // A quote left open would take whatever follows the name once the formula is printed inside
  // another text ("@x'y" is stored as "_xlfn.SINGLE(x'y)"): refused, as an unterminated string is.
  if (quoted)
    throw EExprScanner(fmt::sprintf(msg::kUnterminatedQuotedName, static_cast<int>(quoteAt + 1)));
  // A word followed by "(" is a function name and is never tried as a reference. Without this,
  // "LOG10(" would read as the cell LOG10.
  followedByParen_ = Cur() == '(';
  if (!followedByParen_ && TryReference()) return tkCellRef;
  // "A1:INDEX(" leaves "A1" here, and it is still tried as a reference; the ":" comes as the next
  // token.
  if (SplitAtColon()) return TryReference() ? tkCellRef : tkIdentifier;
  // TRUE and FALSE are matched in any case, except when called as functions.
  if (!followedByParen_) {
    std::string lower = token_;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (lower == "true") return tkTrue;
    if (lower == "false") return tkFalse;
  }
  return tkIdentifier;
}

// A table's name directly followed by "[" ("Sales[Jan]"); in R1C1 texts "R[" and "C[" are
// relative references.
bool TsExpressionScanner::StartsStructuredRef() const {
  // The word must hold no sheet separator or range colon and must not start with "$" or a quote;
  // only a plain table name qualifies.
  if (parser_->Dialect() == fdOpenDocument || token_.empty()) return false;
  if (token_.find('!') != std::string::npos || token_.find(':') != std::string::npos) return false;
  const char last = token_.back();
  if (parser_->Dialect() == fdExcelR1C1 && (last == 'R' || last == 'r' || last == 'C' || last == 'c')) return false;
  return token_.front() != '$' && token_.front() != '\'';
}

// The table's name (the token so far, from `start`) and the bracketed part at the current
// position.
TsTokenKind TsExpressionScanner::DoStructuredRef(size_t start) {
  // StructRef is rebuilt from scratch. ParseStructuredRef returns the position after the bracketed
  // part, and the token text covers everything from start to that position.
  StructRef = TsStructuredRef();
  StructRef.Table = token_;
  pos_ = ParseStructuredRef(source_, pos_, parser_->ListSeparator(), StructRef);
  token_.assign(source_, start, pos_ - start);
  followedByParen_ = false;
  return tkStructuredRef;
}

// "A1:INDEX(...)", "Name1:Name2": a word that is no reference but holds ":" ends before it, and
// the ":" is read as the range operator.
bool TsExpressionScanner::SplitAtColon() {
  // A colon at position 0 is left alone, so the word is never cut to nothing. pos_ moves back to
  // the colon: "Name1:Name2" steps back 6 and keeps "Name1".
  if (parser_->Dialect() == fdOpenDocument) return false;
  const size_t colon = FindUnquoted(token_, ':', false);
  if (colon == std::string::npos || colon == 0) return false;
  pos_ -= token_.size() - colon;
  token_.resize(colon);
  followedByParen_ = false;
  return true;
}

bool TsExpressionScanner::TryReference() {
  // R1C1 texts are read relative to the source cell (BaseRow, BaseCol). Other dialects fall back
  // to the whole-line spelling. A failure clears every reference field, so no partial corner
  // remains.
  ClearRef();
  uint32_t r1, c1, r2, c2;
  TsCellRefFlags flags;
  bool ok;
  if (parser_->Dialect() == fdExcelR1C1)
    ok = ParseCellRangeString_R1C1(token_, parser_->BaseRow(), parser_->BaseCol(), RefSheet1,
                                   RefSheet2, r1, c1, r2, c2, flags);
  else
    ok = ParseCellRangeString(token_, RefSheet1, RefSheet2, r1, c1, r2, c2, flags);
  if (!ok && parser_->Dialect() != fdExcelR1C1) {
    const std::string cells = SpellOutWholeLines(token_);
    ok = !cells.empty() && ParseCellRangeString(cells, RefSheet1, RefSheet2, r1, c1, r2, c2, flags);
  }
  if (!ok) {
    ClearRef();
    return false;
  }
  RefRow = r1;
  RefCol = c1;
  RefRow2 = r2;
  RefCol2 = c2;
  RefFlags = flags;
  return true;
}

// "[.A1]", "[.A1:.B2]", "[$'My Sheet'.$A$1:.B2]", "[Sheet1.A1:Sheet2.B2]".
TsTokenKind TsExpressionScanner::DoOdsReference() {
  // First tries the whole-line form: "[.A:.B]" becomes "A:B" and is spelled out as cells. token_
  // then holds the contents without the brackets.
  ClearRef();
  // Whole columns or rows are spelled out as the cells they cover, as in the A1 notation.
  if (const size_t close = source_.find(']', pos_); close != std::string::npos) {
    const std::string_view inner = std::string_view(source_).substr(pos_ + 1, close - pos_ - 1);
    const std::string a1 = OdsWholeLinesToA1(inner);
    const std::string cells = a1.empty() ? std::string() : SpellOutWholeLines(a1);
    if (!cells.empty() &&
        ParseCellRangeString(cells, RefSheet1, RefSheet2, RefRow, RefCol, RefRow2, RefCol2, RefFlags)) {
      token_.assign(inner);
      pos_ = close + 1;
      return tkCellRef;
    }
    ClearRef();
  }
  ++pos_;  // "["
  // The states are: 0 the first sheet name, 1 and 2 the column letters and row digits of the first
  // corner, 3 the second sheet name, 4 and 5 those of the second corner. For example,
  // "[.$A$1:.B2]" goes 1, 2, 3, 4, 5, giving RefCol 0, RefRow 0, RefCol2 1 and RefRow2 1.
  int state = 0;
  uint64_t acc = 0;
  char prev = '[';
  bool announced = false;
  std::string name;
  auto illegal = []() { throw EExprScanner(msg::kIllegalOdsRange); };
  auto finishRow = [&](uint32_t& row) {
    if (acc < 1) illegal();
    row = static_cast<uint32_t>(acc - 1);
    acc = 0;
  };
  for (;;) {
    if (AtEnd())
      throw EExprScanner(fmt::sprintf(msg::kExpectedRightSquareBracket,
                                      static_cast<int>(pos_ + 1), msg::kEndOfFormula));
    char c = source_[pos_];
    if (c == ']') break;
    ++pos_;
    token_ += c;
    if (c == '$') {
      // A "$" right after "[" or ":" marks an absolute sheet; announced lets a quoted name follow
      // it.
      if (prev == '[' || prev == ':') {
        announced = true;
      } else if (state == 1 || state == 4) {
        // In a column state, a "$" after "." fixes the column and a "$" after letters fixes the
        // row.
        bool col = prev == '.';
        if (state == 1) RefFlags.Exclude(col ? rfColRelative : rfRowRelative);
        else RefFlags.Exclude(col ? rfCol2Relative : rfRow2Relative);
      } else {
        illegal();
      }
    } else if (c == '\'' && (prev == '[' || prev == ':' || (prev == '$' && announced))) {
      for (;;) {
        if (AtEnd()) illegal();
        char q = source_[pos_++];
        token_ += q;
        if (q == '\'') {
          if (Cur() != '\'') break;
          token_ += source_[pos_++];
        }
        name += q;
      }
      c = '\'';
    } else if (c == '.' && (state == 0 || state == 3)) {
      (state == 0 ? RefSheet1 : RefSheet2) = name;
      name.clear();
      announced = false;
      state = state == 0 ? 1 : 4;
    } else if (c == ':') {
      if (state != 2) illegal();
      finishRow(RefRow);
      // "[.A1:B2]": the second corner without its own "." and sheet name.
      size_t close = source_.find(']', pos_);
      size_t dot = source_.find('.', pos_);
      state = (dot == std::string::npos || dot > close) ? 4 : 3;
    } else if (state == 1 || state == 2 || state == 4 || state == 5) {
      bool letter = IsLetter(c);
      bool digit = c >= '0' && c <= '9';
      if (letter && (state == 1 || state == 4)) {
        // Letters count in base 26 whatever their case, since clearing the 0x20 bit makes ASCII
        // upper case. For example, "AB" gives 28, stored as column 27.
        acc = acc * 26 + static_cast<uint64_t>((c & ~0x20) - 'A' + 1);
        if (acc > kMaxParsedColLetters) illegal();
      } else if (digit) {
        // The first digit closes the column; without letters acc is 0 and "[.1]" is refused.
        if (state == 1 || state == 4) {
          if (acc < 1) illegal();
          (state == 1 ? RefCol : RefCol2) = static_cast<uint32_t>(acc - 1);
          acc = 0;
          ++state;
        }
        acc = acc * 10 + static_cast<uint64_t>(c - '0');
        // Rows above a fixed bound are refused before acc can grow further.
        if (acc > 0x7FFFFFFF) illegal();
      } else {
        illegal();
      }
    } else {
      // In states 0 and 3, any other character extends the sheet name.
      name += c;
    }
    prev = c;
  }
  ++pos_;  // "]"
  // The text must end in row digits: "[.A]" is refused, and finishRow refuses row 0.
  if (state == 2) finishRow(RefRow);
  else if (state == 5) finishRow(RefRow2);
  else illegal();
  // For a single cell the second corner stays unassigned, and its relative flags are cleared to
  // match.
  if (RefCol2 == UNASSIGNED_ROW_COL_INDEX) RefFlags.Exclude(rfCol2Relative);
  if (RefRow2 == UNASSIGNED_ROW_COL_INDEX) RefFlags.Exclude(rfRow2Relative);
  return tkCellRef;
}

}  // namespace cellora
