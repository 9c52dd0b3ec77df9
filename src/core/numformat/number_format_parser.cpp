/*
 * Parses a format string into ';'-separated sections in three passes. TFormatScanner turns the
 * text into typed elements per section. AnalyseSection settles each ambiguous m run as month or
 * minute and derives flags, decimals, digit counts, fraction and currency data. ClassifySection
 * compares the section with strings the builders produce from the same settings to name a built-in
 * kind. TsNumFormatParser and CreateNumFormatParams both go through ParseAndAnalyse, and
 * TsNumFormatList keeps one parsed entry per distinct string.
 */
#include "numformat/number_format_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "numformat/currencies.h"
#include "numformat/number_format_builders.h"

namespace cellora {

namespace {

// Conversion is ASCII only; bytes outside A–Z, including UTF-8 bytes, pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string LowerText(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

// Only blanks are trimmed, not tabs or other whitespace.
std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Bytes of the UTF-8 character at pos, never beyond the end.
size_t CharLen(std::string_view s, size_t pos) {
  // The lead byte decides the length: below 0xC0 (ASCII or a stray continuation byte) one byte,
  // below 0xE0 two, below 0xF0 three, otherwise four. The min keeps a truncated sequence at the
  // end inside the string.
  const auto c = static_cast<unsigned char>(s[pos]);
  const size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - pos);
}

// Splits a format string into sections of elements (no analysis).
class TFormatScanner {
 public:
  // The scanner writes straight into the caller's sections vector, and the text view must stay
  // alive until Run returns.
  TFormatScanner(std::string_view text, TsNumFormatSections& sections)
      : s_(text), sections_(sections) {}

  int32_t Run() {
    // Run always starts from exactly one empty section, so text without ';' gives one section and
    // empty text gives one empty section. Each ';' then opens another section.
    sections_.assign(1, TsNumFormatSection{});
    while (pos_ < s_.size() && status_ == nfsOK) Step();
    return status_;
  }

 private:
  std::string_view s_;
  TsNumFormatSections& sections_;
  size_t pos_ = 0;
  int32_t status_ = nfsOK;

  char Cur() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  char At(size_t p) const { return p < s_.size() ? s_[p] : '\0'; }
  TsNumFormatElements& Elements() { return sections_.back().Elements; }
  void Fail(int32_t status) {
    // The first failure wins, so the returned status names the earliest problem even if later
    // steps also fail.
    if (status_ == nfsOK) status_ = status;
  }
  void Add(TsNumFormatToken token, int32_t intValue = 0, std::string text = {}, double f = 0.0) {
    Elements().push_back({token, intValue, f, std::move(text)});
  }
  size_t RunLength(size_t from, char c) const {
    size_t n = 0;
    while (At(from + n) == c) ++n;
    return n;
  }
  // A run of the character at the cursor, bounded so that counts never overflow.
  int32_t TakeRun(char c) {
    const size_t n = RunLength(pos_, c);
    pos_ += n;
    // A run that is too long is still consumed whole, but reports kMaxDigitRun and sets
    // nfsCountRange, so counts stay inside int32 limits.
    if (n > static_cast<size_t>(kMaxDigitRun)) {
      Fail(nfsCountRange);
      return kMaxDigitRun;
    }
    return static_cast<int32_t>(n);
  }
  std::string TakeChar() {
    // A whole UTF-8 character is taken, so escapes, fills and widths work with multibyte symbols;
    // at the end of the text the result is empty.
    if (pos_ >= s_.size()) return {};
    const size_t n = CharLen(s_, pos_);
    std::string r(s_.substr(pos_, n));
    pos_ += n;
    return r;
  }

  void Step();
  void Quoted();
  void General();
  void Bracket();
  void BracketCurrency(std::string_view content);
  void BracketCondition(std::string_view content);
  bool BracketElapsed(std::string_view content);
  void BracketColor(std::string_view content);
  bool MainAmPm();
  void NumberPart();
  void NumberHashes(bool afterDecimal, bool afterFraction);
  bool ThousandGroup();
  void NumberZeros(bool afterDecimal, bool afterFraction);
  void FractionBar();
  void FixedDenominator();
  void Exponent();
  void DateTimePart();
  void AmPm();
  void Milliseconds();
};

void TFormatScanner::Step() {
  // Fixed punctuation is dispatched first, then date/time letters, then literal text. Every branch
  // either advances pos_ or sets a failure, which ends Run's loop.
  const char c = Cur();
  switch (c) {
    case ';': sections_.emplace_back(); ++pos_; return;
    case '"': Quoted(); return;
    case 'G': case 'g': General(); return;
    case '[': Bracket(); return;
    case ':': Add(ntDateTimeSeparator, 0, ":"); ++pos_; return;
    case '%': Add(ntPercent, 0, "%"); ++pos_; return;
    case '(': case ')': Add(ntSignBracket, 0, std::string(1, c)); ++pos_; return;
    case ' ': Add(ntSpace, 0, " "); ++pos_; return;
    case '@': Add(ntTextPlaceholder, 0, "@"); ++pos_; return;
    // '*', '_' and '\' each consume the character that follows them; at the end of the text that
    // character is empty.
    case '*': ++pos_; Add(ntRepeat, 0, TakeChar()); return;
    case '_': ++pos_; Add(ntCharWidth, 0, TakeChar()); return;
    case '\\': ++pos_; Add(ntText, 0, TakeChar()); return;
    // A leading '-', ',' or '.' also enters the number scanner, which is where '-' becomes ntSign.
    case '#': case '0': case '?': case '.': case ',': case '-': NumberPart(); return;
    default: break;
  }
  switch (Lower(c)) {
    case 'y': case 'd': case 'h': case 's': case 'm': case 'n': DateTimePart(); return;
    // In this position 'a' starts a marker only if a whole AM/PM word follows; otherwise it falls
    // through to literal text.
    case 'a': if (MainAmPm()) return; break;
    default: break;
  }
  Add(ntText, 0, TakeChar());
}

void TFormatScanner::Quoted() {
  // Quoted text ends at the next '"' with no escaping inside. An unclosed quote fails with
  // nfsQuote and consumes the rest of the text.
  const size_t close = s_.find('"', pos_ + 1);
  if (close == std::string_view::npos) {
    Fail(nfsQuote);
    pos_ = s_.size();
    return;
  }
  std::string text(s_.substr(pos_ + 1, close - pos_ - 1));
  pos_ = close + 1;
  // Non-empty text that IsCurrencySymbol accepts becomes a currency symbol, so a quoted symbol
  // marks the section as currency just like "[$...]".
  if (!text.empty() && IsCurrencySymbol(text)) {
    Add(ntCurrencySymbol, 0, std::move(text));
  } else {
    Add(ntText, 0, std::move(text));
  }
}

void TFormatScanner::General() {
  static constexpr std::string_view kWord = "general";
  // The whole word "general" must follow, in any case; a lone 'g' fails the parse with nfsGeneral
  // instead of becoming text.
  if (s_.size() - pos_ >= kWord.size() && LowerText(s_.substr(pos_, kWord.size())) == kWord) {
    Add(ntGeneral, 0, "General");
    pos_ += kWord.size();
  } else {
    Fail(nfsGeneral);
  }
}

void TFormatScanner::Bracket() {
  // The content runs to the first ']'. It is tried in order as currency/locale ('$'), comparison,
  // elapsed time and finally color; empty brackets fail.
  const size_t close = s_.find(']', pos_ + 1);
  if (close == std::string_view::npos) {
    Fail(nfsBracket);
    pos_ = s_.size();
    return;
  }
  const std::string_view content = s_.substr(pos_ + 1, close - pos_ - 1);
  pos_ = close + 1;
  if (content.empty()) {
    Fail(nfsBracket);
  } else if (content[0] == '$') {
    BracketCurrency(content.substr(1));
  } else if (content[0] == '<' || content[0] == '=' || content[0] == '>') {
    BracketCondition(content);
  } else if (!BracketElapsed(content)) {
    BracketColor(content);
  }
}

// "[$sym-code]": the symbol and the locale code are both kept; "[$-409]" is a locale code alone,
// which must not turn a date format into a currency one.
void TFormatScanner::BracketCurrency(std::string_view content) {
  // Examples: "$USD-409" keeps symbol "USD" and locale "409"; "$-409" gives a locale code only;
  // "$USD" gives a symbol with no locale element.
  const size_t dash = content.find('-');
  const std::string_view symbol = content.substr(0, dash);
  if (!symbol.empty()) Add(ntCurrencySymbol, 0, std::string(symbol));
  if (dash != std::string_view::npos) Add(ntLocaleCode, 0, std::string(content.substr(dash + 1)));
}

void TFormatScanner::BracketCondition(std::string_view content) {
  // The operator is up to two characters from "<=>", followed by a number in which blanks are
  // skipped. "<=100" gives "<=" and 100, while "=<5" fails because "=<" is not in kOps.
  size_t i = 0;
  std::string op;
  while (i < content.size() && op.size() < 2 && std::string_view("<=>").find(content[i]) != std::string_view::npos) {
    op += content[i++];
  }
  std::string number;
  for (; i < content.size(); ++i) {
    const char c = content[i];
    if (c == ' ') continue;
    if (!IsDigit(c) && c != '+' && c != '-' && c != '.') break;
    number += c;
  }
  static constexpr std::string_view kOps[] = {"<", "<=", "=", ">", ">=", "<>"};
  // Any character left over after the number, or an operator outside the list, fails the bracket.
  if (i != content.size() || std::find(std::begin(kOps), std::end(kOps), op) == std::end(kOps)) {
    Fail(nfsBracket);
    return;
  }
  std::string_view digits = number;
  // A leading '+' is removed because std::from_chars does not accept one.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must convert to a finite value; for example, "1e999" overflows and fails.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      !std::isfinite(value)) {
    Fail(nfsBracket);
    return;
  }
  Add(ntCompare, 0, op, value);
}

bool TFormatScanner::BracketElapsed(std::string_view content) {
  // Elapsed units are "[h]", "[mm]", "[n]", "[ss]" and similar: one repeated letter in any case,
  // at most four characters long. Anything else returns false and is tried as a color.
  const char c = Lower(content[0]);
  TsNumFormatToken token;
  switch (c) {
    case 'h': token = ntHour; break;
    case 'm': case 'n': token = ntMinute; break;
    case 's': token = ntSecond; break;
    default: return false;
  }
  if (content.size() > 4) return false;
  for (char x : content) {
    if (Lower(x) != c) return false;
  }
  // A negative count marks elapsed time, so "[hh]" becomes ntHour -2; AnalyseSection turns the
  // negative value into sfTimeInterval.
  Add(token, -static_cast<int32_t>(content.size()));
  return true;
}

void TFormatScanner::BracketColor(std::string_view content) {
  static constexpr struct { std::string_view name; TsColor color; } kColors[] = {
      {"red", scRed},     {"black", scBlack}, {"blue", scBlue},       {"white", scWhite},
      {"green", scGreen}, {"cyan", scCyan},   {"magenta", scMagenta}, {"yellow", scYellow}};
  // Named colors match in any case. Otherwise "Color N" is accepted with N up to 0xFFFFFF and
  // stored ORed with scPaletteIndexMask. "[Color 10]" yields index 10, an unknown word fails with
  // nfsBracket, and bad digits fail with nfsColorNumber.
  const std::string name = LowerText(content);
  for (const auto& k : kColors) {
    if (name == k.name) {
      Add(ntColor, static_cast<int32_t>(k.color));
      return;
    }
  }
  if (name.rfind("color", 0) != 0) {
    Fail(nfsBracket);
    return;
  }
  const std::string digits = Trimmed(std::string_view(name).substr(5));
  uint32_t index = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      index > 0xFFFFFF) {
    Fail(nfsColorNumber);
    return;
  }
  Add(ntColor, static_cast<int32_t>(scPaletteIndexMask | index));
}

// "AM/PM" and "A/P" after a blank, outside date/time text.
bool TFormatScanner::MainAmPm() {
  // The words are matched case-insensitively at the cursor; on a match AmPm consumes the marker.
  for (std::string_view word : {std::string_view("am/pm"), std::string_view("a/p"),
                                std::string_view("ampm")}) {
    if (s_.size() - pos_ >= word.size() && LowerText(s_.substr(pos_, word.size())) == word) {
      AmPm();
      return true;
    }
  }
  return false;
}

void TFormatScanner::NumberPart() {
  // The flags pick the token kind for later digit runs. "0.00" gives ntIntZeroDigits 1, a decimal
  // separator and ntZeroDecimals 2; after '/', runs become denominator digits. Any character
  // outside the handled set returns control to Step.
  bool afterDecimal = false, afterFraction = false;
  while (pos_ < s_.size() && status_ == nfsOK) {
    const char c = Cur();
    switch (c) {
      case '#': NumberHashes(afterDecimal, afterFraction); break;
      case '0': NumberZeros(afterDecimal, afterFraction); break;
      case '?': {
        const int32_t n = TakeRun('?');
        Add(afterFraction ? ntDenomSpaceDigits : afterDecimal ? ntSpaceDecimals : ntIntSpaceDigits, n);
        break;
      }
      case ',': Add(ntThousandSeparator, 0, ","); ++pos_; break;
      case '.': Add(ntDecimalSeparator, 0, "."); ++pos_; afterDecimal = true; break;
      case '%': Add(ntPercent, 0, "%"); ++pos_; break;
      case '+': case '-': Add(ntSign, 0, std::string(1, c)); ++pos_; break;
      case '/': FractionBar(); afterFraction = true; break;
      case 'E': case 'e': Exponent(); break;
      case 'G': case 'g': General(); break;
      default:
        // Digits 1–9 after '/' start a fixed denominator, as in "# ?/8"; elsewhere each one is a
        // single literal character.
        if (c >= '1' && c <= '9') {
          if (afterFraction) {
            FixedDenominator();
          } else {
            Add(ntText, 0, std::string(1, c));
            ++pos_;
          }
          break;
        }
        return;
    }
  }
}

void TFormatScanner::NumberHashes(bool afterDecimal, bool afterFraction) {
  // Grouping is tried only in the integer part and only when a ',' follows the '#' directly;
  // otherwise the text is read as a plain '#' run.
  if (!afterDecimal && !afterFraction && At(pos_ + 1) == ',' &&
      ThousandGroup()) {
    return;
  }
  const int32_t n = TakeRun('#');
  Add(afterFraction ? ntDenomOptDigits : afterDecimal ? ntOptDecimals : ntIntOptDigits, n);
}

// "#,###" / "#,##0" / "#,#00" / "#,000", optionally continued by further ",###"-style groups,
// followed by scaling commas. Returns false (cursor unchanged) when the zeros are missing.
bool TFormatScanner::ThousandGroup() {
  // p starts after "#,". In "#,##0.00" there are 2 hashes and 1 zero is needed, giving ntIntGroup
  // 1. In "#,###,##0" the first group has 3 hashes; the loop then reads ",##0" and raises the zero
  // count to 1.
  size_t p = pos_ + 2;
  const size_t hashes = RunLength(p, '#');
  // On failure pos_ is unchanged, so NumberHashes reads the '#' run and the ',' later becomes
  // ntThousandSeparator.
  if (hashes > 3) return false;
  p += hashes;
  const size_t zerosNeeded = 3 - hashes;
  if (RunLength(p, '0') < zerosNeeded) return false;
  p += zerosNeeded;
  int32_t zeros = static_cast<int32_t>(zerosNeeded);
  // Further groups, as in "#,###,##0": one grouping, more zeros.
  while (At(p) == ',' && (At(p + 1) == '#' || At(p + 1) == '0')) {
    const size_t h = RunLength(p + 1, '#');
    const size_t z = RunLength(p + 1 + h, '0');
    if (h + z != 3) break;
    zeros = std::min<int32_t>(3, zeros + static_cast<int32_t>(z));
    p += 1 + h + z;
  }
  pos_ = p;
  Add(ntIntGroup, zeros);
  // Commas left after the group scale the value: "#,##0,," yields ntFactor 2.
  const size_t commas = RunLength(pos_, ',');
  if (commas > 0) {
    pos_ += commas;
    Add(ntFactor, static_cast<int32_t>(std::min<size_t>(commas, kMaxDigitRun)), ",");
  }
  return true;
}

void TFormatScanner::NumberZeros(bool afterDecimal, bool afterFraction) {
  const int32_t n = TakeRun('0');
  Add(afterFraction ? ntDenomZeroDigits : afterDecimal ? ntZeroDecimals : ntIntZeroDigits, n);
  // Commas after a zero run scale in the same way, so "0," yields ntFactor 1.
  const size_t commas = RunLength(pos_, ',');
  if (commas > 0) {
    pos_ += commas;
    Add(ntFactor, static_cast<int32_t>(std::min<size_t>(commas, kMaxDigitRun)), ",");
  }
}

void TFormatScanner::FractionBar() {
  ++pos_;
  for (auto it = Elements().rbegin(); it != Elements().rend(); ++it) {
    if (it->Token == ntIntOptDigits) { it->Token = ntNumOptDigits; break; }
    if (it->Token == ntIntZeroDigits) { it->Token = ntNumZeroDigits; break; }
    if (it->Token == ntIntSpaceDigits) { it->Token = ntNumSpaceDigits; break; }
  }
  Add(ntFractionSymbol, 0, "/");
}

void TFormatScanner::FixedDenominator() {
  int64_t value = 0;
  while (IsDigit(Cur())) {
    value = value * 10 + (Cur() - '0');
    ++pos_;
    // The check runs after each digit, so the value fails with nfsCountRange before it can
    // overflow. "?/16" gives ntFixedDenominator 16.
    if (value > kMaxFixedDenominator) {
      Fail(nfsCountRange);
      return;
    }
  }
  Add(ntFixedDenominator, static_cast<int32_t>(value));
}

void TFormatScanner::Exponent() {
  Add(ntExpChar, 0, std::string(1, Cur()));
  ++pos_;
  if (Cur() == '+' || Cur() == '-') {
    Add(ntExpSign, 0, std::string(1, Cur()));
    ++pos_;
  }
  // Only '0' runs count as exponent digits: "0.00E+00" gives ntExpChar, ntExpSign "+" and
  // ntExpDigits 2.
  if (Cur() == '0') Add(ntExpDigits, TakeRun('0'));
}

void TFormatScanner::DateTimePart() {
  // Date/time letters and separators are consumed until some other character appears. TakeRun
  // takes the exact character, so "mM" gives two runs. 'm' and 'n' are left as ntMonthOrMinute for
  // ResolveMonthOrMinute.
  while (pos_ < s_.size() && status_ == nfsOK) {
    const char c = Cur();
    switch (Lower(c)) {
      case 'y': Add(ntYear, TakeRun(c)); continue;
      case 'd': Add(ntDay, TakeRun(c)); continue;
      case 'h': Add(ntHour, TakeRun(c)); continue;
      case 's': Add(ntSecond, TakeRun(c)); continue;
      case 'm': case 'n': Add(ntMonthOrMinute, TakeRun(c)); continue;
      // In date/time text any 'a' starts a marker, unlike in MainAmPm, which needs a whole word.
      case 'a': AmPm(); continue;
      default: break;
    }
    switch (c) {
      case '/': case ':': Add(ntDateTimeSeparator, 0, std::string(1, c)); ++pos_; break;
      case '.': {
        const char next = At(pos_ + 1);
        // A '.' followed by '0' or 'z' starts fractional seconds, so "ss.000" gives a decimal
        // separator and ntMilliseconds 3.
        if (next == '0' || next == 'z' || next == 'Z') {
          Milliseconds();
        } else {
          Add(ntDateTimeSeparator, 0, ".");
          ++pos_;
        }
        break;
      }
      // Inside date/time text, '-' and ',' are literal text rather than a sign or a thousands
      // separator.
      case '-': case ',': Add(ntText, 0, std::string(1, c)); ++pos_; break;
      case '\\': ++pos_; Add(ntEscaped, 0, TakeChar()); break;
      case '[': Bracket(); break;
      default: return;
    }
  }
}

void TFormatScanner::AmPm() {
  size_t n = 0;
  // Every character from "AMPamp/" is taken, keeping its original spelling, so "AM/PM", "a/p" and
  // "ampm" each become one element. At returns '\0' at the end, which is not in the set, so the
  // loop stops there.
  while (std::string_view("AMPamp/").find(At(pos_ + n)) != std::string_view::npos &&
         pos_ + n < s_.size()) {
    ++n;
  }
  Add(ntAmPm, 0, std::string(s_.substr(pos_, n)));
  pos_ += n;
  auto& elements = Elements();
  // The nearest ntHour before the marker is tagged with the text "AM".
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (it->Token == ntHour) {
      it->TextValue = "AM";
      break;
    }
  }
}

void TFormatScanner::Milliseconds() {
  Add(ntDecimalSeparator, 0, ".");
  ++pos_;
  const char c = Cur();
  // The run counts whichever character follows the '.', either '0' or 'z'.
  Add(ntMilliseconds, TakeRun(c));
}

// ---- analysis --------------------------------------------------------------------------------

bool IsDateTimeToken(TsNumFormatToken t) {
  // This test relies on the enum holding ntYear through ntSecond contiguously.
  return (t >= ntYear && t <= ntSecond) || t == ntMonthOrMinute;
}

void ResolveMonthOrMinute(TsNumFormatSection& section) {
  auto& el = section.Elements;
  // For each ambiguous run, the first date/time element after it decides: year or day means month,
  // second means minute. If that does not settle it, the nearest element before it decides: year
  // or day means month, hour means minute. Anything still open becomes a month. "h:mm" gives
  // minute, "mm:ss" gives minute, "d/m/yy" gives month, and "m" alone gives month.
  for (size_t i = 0; i < el.size(); ++i) {
    if (el[i].Token != ntMonthOrMinute) continue;
    TsNumFormatToken kind = ntMonthOrMinute;
    for (size_t j = i + 1; j < el.size() && kind == ntMonthOrMinute; ++j) {
      if (!IsDateTimeToken(el[j].Token)) continue;
      if (el[j].Token == ntYear || el[j].Token == ntDay) kind = ntMonth;
      else if (el[j].Token == ntSecond) kind = ntMinute;
      break;
    }
    for (size_t j = i; j > 0 && kind == ntMonthOrMinute; --j) {
      const TsNumFormatToken t = el[j - 1].Token;
      if (!IsDateTimeToken(t)) continue;
      if (t == ntYear || t == ntDay) kind = ntMonth;
      else if (t == ntHour) kind = ntMinute;
      break;
    }
    el[i].Token = kind == ntMonthOrMinute ? ntMonth : kind;
  }
}

int32_t AnalyseSection(TsNumFormatSection& sec) {
  // Ambiguous runs must be settled first, because the switch below sees only ntMonth and ntMinute.
  ResolveMonthOrMinute(sec);
  // lastIntRun holds the most recent integer digit run; when '/' arrives it becomes FracIntDigits,
  // and a value above 0 means a mixed fraction.
  int32_t lastIntRun = 0, decimals = 0, allDecimals = 0, denomDigits = 0, minInt = 0;
  for (const auto& e : sec.Elements) {
    switch (e.Token) {
      case ntYear: case ntMonth: case ntDay: sec.Flags.Include(sfDate); break;
      case ntHour: case ntMinute: case ntSecond:
        sec.Flags.Include(sfTime);
        if (e.IntValue < 0) sec.Flags.Include(sfTimeInterval);
        // A time unit sets Decimals to 0; only a milliseconds run gives a time section decimals.
        sec.Decimals = 0;
        break;
      case ntMilliseconds:
        sec.Flags.Include(sfTime);
        // More than three fractional-second digits fail with nfsCountRange.
        if (e.IntValue > 3) return nfsCountRange;
        sec.Decimals = static_cast<uint8_t>(e.IntValue);
        break;
      case ntZeroDecimals: decimals += e.IntValue; allDecimals += e.IntValue; break;
      case ntOptDecimals: case ntSpaceDecimals: allDecimals += e.IntValue; break;
      case ntIntZeroDigits: minInt += e.IntValue; lastIntRun = e.IntValue; break;
      case ntIntOptDigits: case ntIntSpaceDigits: lastIntRun = e.IntValue; break;
      case ntIntGroup: sec.Flags.Include(sfThousandSep); lastIntRun = e.IntValue; break;
      case ntExpChar:
        if (sec.Flags.Contains(sfExponent)) return nfsTwoExponents;
        sec.Flags.Include(sfExponent);
        break;
      case ntPercent: sec.Flags.Include(sfPercent); break;
      case ntFactor:
        if (e.IntValue > 0) {
          // Each scaling comma divides by 1000, so 2 commas give 1e-6; a later ntFactor overwrites
          // an earlier one.
          sec.ScaleFactor = std::pow(10.0, -3.0 * e.IntValue);
          sec.Flags.Include(sfFactor);
        }
        break;
      case ntFractionSymbol:
        if (sec.Flags.Contains(sfFraction)) return nfsTwoFractions;
        sec.Flags.Include(sfFraction);
        sec.FracIntDigits = lastIntRun;
        break;
      case ntNumSpaceDigits: case ntNumZeroDigits: sec.FracNumDigits = e.IntValue; break;
      case ntDenomSpaceDigits: case ntDenomZeroDigits:
        sec.FracDenom = e.IntValue;
        denomDigits += e.IntValue;
        break;
      case ntDenomOptDigits: denomDigits += e.IntValue; break;
      // A fixed denominator is stored negated, which is the convention FractionFormatText expects:
      // "?/16" gives FracDenom -16.
      case ntFixedDenominator: sec.FracDenom = -e.IntValue; break;
      case ntCurrencySymbol:
        // A second symbol in one section fails. A locale-only "[$-409]" adds no symbol, so it
        // never counts here.
        if (sec.Flags.Contains(sfCurrency)) return nfsTwoCurrencies;
        sec.Flags.Include(sfCurrency);
        sec.CurrencySymbol = e.TextValue;
        break;
      case ntColor:
        sec.Flags.Include(sfColor);
        sec.Color = static_cast<TsColor>(e.IntValue);
        break;
      case ntTextPlaceholder: sec.Flags.Include(sfText); break;
      default: break;
    }
  }
  // The limits are checked on totals for the whole section, after the loop.
  if (allDecimals > kMaxFormatDecimals || denomDigits > kMaxDenominatorDigits ||
      minInt > kMaxDigitRun) {
    return nfsCountRange;
  }
  // Time sections keep the milliseconds count that was set above.
  if (!sec.Flags.Contains(sfTime)) sec.Decimals = static_cast<uint8_t>(decimals);
  sec.MinIntDigits = static_cast<uint8_t>(minInt);
  const TsNumFormatSectionFlags dateTime{sfDate, sfTime};
  const TsNumFormatSectionFlags numeric{sfPercent, sfExponent, sfCurrency, sfFraction};
  // Date or time mixed with percent, exponent, currency or fraction fails; plain digit runs next
  // to dates are allowed.
  if (!(sec.Flags & dateTime).Empty() && !(sec.Flags & numeric).Empty()) {
    return nfsDateMixedNumber;
  }
  return nfsOK;
}

// ---- classification --------------------------------------------------------------------------

// Section 0 of a built format string, written back the way a parsed section is written.
std::string NormalizedText(std::string_view formatString) {
  // Built strings go through the same scanner, the same month/minute step and SectionFormatString,
  // lower-cased, so both sides of a comparison use one spelling. A scan failure gives an empty
  // string.
  TsNumFormatSections sections;
  if (TFormatScanner(formatString, sections).Run() != nfsOK || sections.empty()) return {};
  ResolveMonthOrMinute(sections[0]);
  return LowerText(SectionFormatString(sections[0], false));
}

std::string Replaced(std::string s, const TFormatSettings& fs, bool dates) {
  // This maps built text onto the settings' separators, and 'n' becomes 'm'. With DateSeparator
  // '.', "m/d/yyyy" becomes "m.d.yyyy". When dates is false, '/' is kept so "AM/PM" survives.
  for (char& c : s) {
    if (c == '/' && dates) c = fs.DateSeparator;
    else if (c == ':') c = fs.TimeSeparator;
    else if (c == 'n' || c == 'N') c = 'm';
  }
  return s;
}

TsNumberFormat ClassifyDateTime(const TsNumFormatSection& sec, const TFormatSettings& fs) {
  // The interval flag decides on its own. Otherwise kinds are tried in list order, each both as
  // built and with separators replaced, and the first match wins.
  if (sec.Flags.Contains(sfTimeInterval)) return nfTimeInterval;
  const std::string text = LowerText(SectionFormatString(sec, false));
  for (TsNumberFormat kind : {nfShortDateTime, nfShortDate, nfLongDate, nfShortTime, nfLongTime,
                              nfShortTimeAM, nfLongTimeAM, nfDayMonth, nfMonthYear}) {
    const std::string built = DateTimeFormatText(kind, fs);
    if (built.empty()) continue;
    const bool dates = kind != nfShortTimeAM && kind != nfLongTimeAM;
    if (text == NormalizedText(built) || text == NormalizedText(Replaced(built, fs, dates))) {
      return kind;
    }
  }
  return nfCustom;
}

TsNumberFormat ClassifyNumber(const TsNumFormatSection& sec, const TFormatSettings& fs) {
  const std::string text = LowerText(SectionFormatString(sec, false));
  if (sec.Flags.Contains(sfFraction) &&
      text == NormalizedText(FractionFormatText(sec.FracIntDigits > 0, sec.FracNumDigits, sec.FracDenom))) {
    return nfFraction;
  }
  for (TsNumberFormat kind : {nfFixed, nfFixedTh, nfExp, nfPercentage}) {
    // Each kind is rebuilt with the section's decimals and one integer digit, so "0.00" matches
    // nfFixed but "00.00" does not.
    if (text == NormalizedText(BuildNumberFormatString(kind, fs, sec.Decimals, 1))) return kind;
  }
  // Currency is judged only by the presence of a symbol and a red color, never by matching a built
  // string.
  if (sec.Flags.Contains(sfCurrency)) return sec.Color == scRed ? nfCurrencyRed : nfCurrency;
  return nfCustom;
}

TsNumberFormat ClassifySection(const TsNumFormatSection& sec, const TFormatSettings& fs) {
  const auto& el = sec.Elements;
  // Only a section made of nothing but "@" or "General" gets these kinds.
  if (el.size() == 1 && el[0].Token == ntTextPlaceholder) return nfText;
  if (el.size() == 1 && el[0].Token == ntGeneral) return nfGeneral;
  if (sec.Flags.Contains(sfDate) || sec.Flags.Contains(sfTime)) return ClassifyDateTime(sec, fs);
  return ClassifyNumber(sec, fs);
}

int32_t ParseAndAnalyse(std::string_view text, const TFormatSettings& fs,
                        TsNumFormatSections& sections) {
  int32_t status = TFormatScanner(text, sections).Run();
  // Analysis stops at the first failing section, and no classification happens after a failure.
  for (auto& sec : sections) {
    if (status != nfsOK) break;
    status = AnalyseSection(sec);
  }
  if (status != nfsOK) return status;
  for (auto& sec : sections) sec.NumberFormat = ClassifySection(sec, fs);
  // A red currency negative section turns the other plain currency sections red too, so
  // "[$$]0;[red]-[$$]0" reads as nfCurrencyRed throughout.
  if (sections.size() >= 2 && sections[1].NumberFormat == nfCurrencyRed) {
    for (auto& sec : sections) {
      if (sec.NumberFormat == nfCurrency) sec.NumberFormat = nfCurrencyRed;
    }
  }
  return nfsOK;
}

bool IsCurrencyKind(TsNumberFormat k) { return k == nfCurrency || k == nfCurrencyRed; }

// Each of these queries reads section 0 only; an empty list gives 0, an empty string or false.
int32_t SectionDecimals(const TsNumFormatSections& s) { return s.empty() ? 0 : s[0].Decimals; }
std::string SectionSymbol(const TsNumFormatSections& s) {
  return s.empty() ? std::string() : s[0].CurrencySymbol;
}
bool SectionIsDateTime(const TsNumFormatSections& s) {
  return !s.empty() && (s[0].Flags.Contains(sfDate) || s[0].Flags.Contains(sfTime));
}
bool SectionIsInterval(const TsNumFormatSections& s) {
  return !s.empty() && s[0].Flags.Contains(sfTimeInterval);
}

}  // namespace

// ---- parser and params -------------------------------------------------------------------------

TsNumFormatParser::TsNumFormatParser(std::string_view formatString, const TFormatSettings& settings) {
  // The status is kept. Unlike CreateNumFormatParams, a failure leaves sections_ as the scan and
  // analysis left them.
  status_ = ParseAndAnalyse(formatString, settings, sections_);
}

TsNumberFormat TsNumFormatParser::NumFormat() const {
  const auto& s = sections_;
  if (s.empty()) return nfGeneral;
  if (IsCurrencyKind(s[0].NumberFormat)) {
    // With two or three currency sections that share one symbol, section 1 (the negative) decides,
    // so a red negative makes the whole format nfCurrencyRed. Mismatched symbols make it nfCustom.
    if (s.size() == 2 && IsCurrencyKind(s[1].NumberFormat) &&
        s[0].CurrencySymbol == s[1].CurrencySymbol) {
      return s[1].NumberFormat;
    }
    if (s.size() == 3 && IsCurrencyKind(s[1].NumberFormat) && IsCurrencyKind(s[2].NumberFormat) &&
        s[0].CurrencySymbol == s[1].CurrencySymbol && s[1].CurrencySymbol == s[2].CurrencySymbol) {
      return s[1].NumberFormat;
    }
    return s.size() == 1 ? s[0].NumberFormat : nfCustom;
  }
  return s.size() == 1 ? s[0].NumberFormat : nfCustom;
}

int32_t TsNumFormatParser::Decimals() const { return SectionDecimals(sections_); }
std::string TsNumFormatParser::CurrencySymbol() const { return SectionSymbol(sections_); }
bool TsNumFormatParser::IsDateTimeFormat() const { return SectionIsDateTime(sections_); }
bool TsNumFormatParser::IsTimeIntervalFormat() const { return SectionIsInterval(sections_); }
std::string TsNumFormatParser::FormatString() const { return SectionsFormatString(sections_); }

TsNumberFormat TsNumFormatParams::NumFormat() const {
  const auto& s = Sections;
  if (s.empty()) return nfGeneral;
  if (s.size() == 1) return s[0].NumberFormat;
  // Unlike the parser's version, symbols are not compared here; up to three sections must all
  // share section 0's currency kind.
  if (s.size() <= 3 && IsCurrencyKind(s[0].NumberFormat) &&
      std::all_of(s.begin(), s.end(),
                  [&](const TsNumFormatSection& x) { return x.NumberFormat == s[0].NumberFormat; })) {
    return s[0].NumberFormat;
  }
  return nfCustom;
}

int32_t TsNumFormatParams::Decimals() const { return SectionDecimals(Sections); }
std::string TsNumFormatParams::CurrencySymbol() const { return SectionSymbol(Sections); }
bool TsNumFormatParams::IsDateTimeFormat() const { return SectionIsDateTime(Sections); }
bool TsNumFormatParams::IsTimeIntervalFormat() const { return SectionIsInterval(Sections); }
std::string TsNumFormatParams::FormatString() const { return SectionsFormatString(Sections); }

TsNumFormatParams CreateNumFormatParams(std::string_view formatString,
                                        const TFormatSettings& settings, int32_t* status) {
  TsNumFormatParams params;
  const int32_t st = ParseAndAnalyse(formatString, settings, params.Sections);
  // On failure the sections are cleared, so the queries report nfGeneral and zero decimals.
  // NumFormatStr still keeps the input, and status is written only when a pointer is given.
  if (st != nfsOK) params.Sections.clear();
  params.NumFormatStr = std::string(formatString);
  if (status) *status = st;
  return params;
}

int32_t TsNumFormatList::AddFormat(std::string_view formatString) {
  // An empty string stores nothing and returns -1.
  if (formatString.empty()) return -1;
  const int32_t found = Find(formatString);
  // Lookup uses the exact bytes, so strings that differ only in case or spacing get separate
  // entries.
  if (found >= 0) return found;
  // The string is parsed with the list's settings, or the defaults when none are set; strings that
  // fail are stored too, with empty sections.
  items_.push_back(std::make_unique<TsNumFormatParams>(
      CreateNumFormatParams(formatString, settings_ ? *settings_ : DefaultFormatSettings())));
  // The map value is the item's position in items_, which is the index returned to callers.
  byString_.emplace(std::string(formatString), Count() - 1);
  return Count() - 1;
}

int32_t TsNumFormatList::Find(std::string_view formatString) const {
  auto it = byString_.find(std::string(formatString));
  return it == byString_.end() ? -1 : it->second;
}

void TsNumFormatList::TakeItemsFrom(TsNumFormatList& other) {
  // Items and map move together, so the stored indexes stay valid. Anything this list held before
  // is dropped, and other.Clear() then runs on the moved-from list.
  items_ = std::move(other.items_);
  byString_ = std::move(other.byString_);
  other.Clear();
}

const TsNumFormatParams* TsNumFormatList::Get(int32_t index) const {
  // An out-of-range index gives nullptr; the list owns the returned object through its unique_ptr.
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

}  // namespace cellora
