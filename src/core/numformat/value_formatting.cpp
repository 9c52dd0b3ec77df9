/*
 * Turns doubles into display text, either in a general notation or through the parsed sections of
 * a number format. FormatNumberValue picks a section with ChooseSection, which uses the conditions
 * or the sign-and-zero position. It takes the absolute value, scales it for percent and factor
 * sections, and hands it to TSectionFormatter::Run. Run walks the section's elements in order. It
 * sends integer runs to the exponent, fraction, spread or fixed group writers. Before any date or
 * time element is written, PrepareDateTime splits the serial into parts. Every digit string comes
 * from a TDigits that ShortestDigits fills and RoundDigits shortens. When a section cannot show
 * the value, the partial text is discarded and general notation is written instead.
 */
#include "numformat/value_formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "numformat/date_time.h"

namespace cellora {

namespace {

// The first character of a UTF-8 text ("mmmmm" shows a month by its initial).
std::string FirstCharacter(const std::string& s) {
  // An empty text is returned as it is; the lead byte alone decides how many bytes the first
  // character spans.
  if (s.empty()) return s;
  const auto lead = static_cast<unsigned char>(s[0]);
  // A stray continuation byte (0x80 to 0xBF) counts as a one-byte character, and std::min below
  // keeps a cut-off sequence from reading past the end.
  const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return s.substr(0, std::min(n, s.size()));
}

// Caps every RoundDigits call and decides when general notation switches to exponent form.
constexpr int kSignificantDigits = 15;

// ---- decimal digits --------------------------------------------------------------------------

// value = 0.d[0]d[1]...d[n-1] × 10^point; no trailing zeros; n = 0 for zero.
struct TDigits {
  // Plain ASCII digits without a terminator, e.g. 123.45 is d = "12345", n = 5, point = 3 and
  // 0.001 is d = "1", point = -2.
  char d[32];
  int n = 0;
  int point = 0;
};

// The digits of a positive whole number below 2^53, or of a decimal with at most six decimals
// and fifteen digits, found without the general shortest-digits search. A whole number that a
// double holds exactly needs all its digits. Otherwise, when n / 10^k gives back v exactly,
// the decimal n × 10^-k reads back as v; with n below 10^15 the decimals of k places lie
// further apart than the doubles near v, so no other one does, and none with fewer places
// does either, or the smaller k would have been found first. That is the shortest digit string.
bool ShortDecimalDigits(double v, TDigits& r) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  // The negated test also rejects NaN, and at or above 2^53 a whole double may not be
  // representable in the uint64_t path.
  if (!(v > 0.0) || v >= 9007199254740992.0) return false;
  uint64_t n = 0;
  int k = 0;
  if (v == std::floor(v)) {
    n = static_cast<uint64_t>(v);
  } else {
    // Tries one to six decimals, e.g. 0.25: k = 1 gives 2.5 -> 2 and 0.2 != 0.25; k = 2 gives 25
    // and 25 / 100 == 0.25, so n = 25, k = 2.
    for (k = 1;; ++k) {
      if (k == static_cast<int>(std::size(kPow10))) return false;
      const double scaled = v * kPow10[k];
      if (scaled >= 1e15) return false;
      const double whole = std::nearbyint(scaled);
      if (whole / kPow10[k] == v) {
        n = static_cast<uint64_t>(whole);
        break;
      }
    }
  }
  const auto res = std::to_chars(r.d, r.d + sizeof(r.d), n);
  const int len = static_cast<int>(res.ptr - r.d);
  r.n = len;
  // Moves the point k places left of the digit count, so "25" with k = 2 gives point 0 (0.25), and
  // 1200 gives "1200", point 4, trimmed below to n = 2.
  r.point = len - k;
  while (r.n > 0 && r.d[r.n - 1] == '0') --r.n;
  return true;
}

// Fills r with the shortest digits that read back as v. It tries the fast decimal path first and
// otherwise parses the round-trip scientific text of std::to_chars.
void ShortestDigits(double v, TDigits& r) {
  r.n = 0;
  r.point = 0;
  if (v == 0.0) return;
  if (ShortDecimalDigits(v, r)) return;
  char buf[48];
  // Without a precision, to_chars writes the shortest round-trip form such as "1.2345e-05"; its
  // mantissa digits are copied with the point dropped.
  const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
  const char* p = buf;
  while (p < res.ptr && *p != 'e') {
    if (*p != '.' && r.n < static_cast<int>(sizeof(r.d))) r.d[r.n++] = *p;
    ++p;
  }
  int exp = 0;
  if (p < res.ptr) {
    const char* e = p + 1;
    const bool negative = e < res.ptr && *e == '-';
    if (e < res.ptr && (*e == '+' || *e == '-')) ++e;
    for (; e < res.ptr; ++e) exp = exp * 10 + (*e - '0');
    if (negative) exp = -exp;
  }
  // The text's exponent counts from the first digit, while TDigits counts from before it, e.g.
  // "1.2345e-05" gives exp -5 and point -4, that is 0.12345 × 10^-4.
  r.point = exp + 1;
  while (r.n > 0 && r.d[r.n - 1] == '0') --r.n;
}

// Keeps `keep` leading digits (at most 15), rounding half away from zero.
void RoundDigits(TDigits& r, int keep) {
  if (keep > kSignificantDigits) keep = kSignificantDigits;
  if (keep >= r.n) return;
  if (keep < 0) {
    r.n = 0;
    return;
  }
  // Only the first dropped digit decides, since the digits are already the shortest exact form of
  // the double.
  const bool up = r.d[keep] >= '5';
  r.n = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && r.d[i] == '9') --i;
    // Every kept digit was a nine, so the value becomes a one a decade higher, e.g. 999.5 kept to
    // 3 digits: "9995", point 3 becomes "1", point 4, which is 1000.
    if (i < 0) {
      r.d[0] = '1';
      r.n = 1;
      ++r.point;
    } else {
      ++r.d[i];
      r.n = i + 1;
    }
  }
  while (r.n > 0 && r.d[r.n - 1] == '0') --r.n;
  // A zero result keeps point 0, so IntText and the notation writers see one canonical zero.
  if (r.n == 0) r.point = 0;
}

// ---- a small text buffer on the stack ----------------------------------------------------------

class TBuf {
 public:
  // Every write is bounded by kCap: Push drops characters past it, Append truncates, and PadLeft
  // and PadRight do nothing for wider targets.
  static constexpr size_t kCap = 1536;
  void Clear() { len_ = 0; }
  void Push(char c) {
    if (len_ < kCap) data_[len_++] = c;
  }
  void Append(std::string_view s) {
    const size_t n = std::min(s.size(), kCap - len_);
    std::memcpy(data_ + len_, s.data(), n);
    len_ += n;
  }
  // Right-aligns the text by shifting it and filling the freed front; a width no larger than the
  // current length leaves the text unchanged.
  void PadLeft(char c, size_t width) {
    if (width <= len_ || width > kCap) return;
    const size_t add = width - len_;
    std::memmove(data_ + add, data_, len_);
    std::memset(data_, c, add);
    len_ = width;
  }
  void PadRight(char c, size_t width) {
    if (width > kCap) return;
    while (len_ < width) data_[len_++] = c;
  }
  void TrimTrailing(char c) {
    while (len_ > 0 && data_[len_ - 1] == c) --len_;
  }
  size_t Size() const { return len_; }
  char operator[](size_t i) const { return data_[i]; }
  std::string_view View() const { return {data_, len_}; }
  bool IsBlank() const {
    for (size_t i = 0; i < len_; ++i) {
      if (data_[i] != ' ') return false;
    }
    return true;
  }

 private:
  char data_[kCap];
  size_t len_ = 0;
};

// Writes the integer part, filling positions past the last digit with zeros, e.g. d = "12", point
// 4 gives "1200"; values below one give "0".
void IntText(const TDigits& dg, TBuf& out) {
  out.Clear();
  if (dg.n == 0 || dg.point <= 0) {
    out.Push('0');
    return;
  }
  for (int i = 0; i < dg.point; ++i) out.Push(i < dg.n ? dg.d[i] : '0');
}

// Writes exactly `decimals` digits after the point, zeros past the digits, e.g. d = "12345", point
// 3, decimals 4 gives "4500".
void DecText(const TDigits& dg, int decimals, TBuf& out) {
  out.Clear();
  for (int k = 0; k < decimals; ++k) {
    const int idx = dg.point + k;
    out.Push(dg.n > 0 && idx >= 0 && idx < dg.n ? dg.d[idx] : '0');
  }
}

void UnsignedText(uint64_t value, TBuf& out) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof(buf), value);
  out.Clear();
  out.Append(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// ---- element kinds -----------------------------------------------------------------------------

bool IsIntKind(TsNumFormatToken t) {
  return t == ntIntOptDigits || t == ntIntZeroDigits || t == ntIntSpaceDigits || t == ntIntGroup;
}
bool IsPlainIntKind(TsNumFormatToken t) {
  return t == ntIntOptDigits || t == ntIntZeroDigits || t == ntIntSpaceDigits;
}
bool IsDecKind(TsNumFormatToken t) {
  return t == ntZeroDecimals || t == ntOptDecimals || t == ntSpaceDecimals;
}
bool IsNumKind(TsNumFormatToken t) {
  return t == ntNumOptDigits || t == ntNumSpaceDigits || t == ntNumZeroDigits;
}
bool IsDenKind(TsNumFormatToken t) {
  return t == ntDenomOptDigits || t == ntDenomSpaceDigits || t == ntDenomZeroDigits ||
         t == ntFixedDenominator;
}
bool IsLiteralKind(TsNumFormatToken t) {
  return t == ntText || t == ntSign || t == ntSignBracket || t == ntPercent ||
         t == ntCurrencySymbol || t == ntSpace || t == ntEscaped;
}
bool IsOptionalKind(TsNumFormatToken t) {
  return t == ntIntOptDigits || t == ntIntSpaceDigits || t == ntOptDecimals ||
         t == ntSpaceDecimals || t == ntNumOptDigits || t == ntNumSpaceDigits ||
         t == ntDenomOptDigits || t == ntDenomSpaceDigits;
}
// ntIntGroup counts as a zero kind, so a "#,##0" group element pads with zeros like "0".
bool IsZeroKind(TsNumFormatToken t) {
  return t == ntIntZeroDigits || t == ntIntGroup || t == ntZeroDecimals || t == ntNumZeroDigits ||
         t == ntDenomZeroDigits;
}
bool IsSpaceKind(TsNumFormatToken t) {
  return t == ntIntSpaceDigits || t == ntSpaceDecimals || t == ntNumSpaceDigits ||
         t == ntDenomSpaceDigits;
}

// A percent element always shows "%", whatever text it carries.
std::string_view LiteralText(const TsNumFormatElement& e) {
  return e.Token == ntPercent ? std::string_view("%") : std::string_view(e.TextValue);
}

// Digits after an exponent letter are not looked at, so "0.0E+05" shows no significant digit and
// gets no minus.
bool HasNonZeroDigit(std::string_view s) {
  for (char c : s) {
    if (c == 'e' || c == 'E') return false;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// Rounds toward negative infinity, e.g. FloorDiv(-7, 3): -7 / 3 is -2 and the remainder -1 has the
// other sign, giving -3.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void AppendUnsigned(std::string& out, uint64_t value, int minWidth) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof(buf), value);
  const int len = static_cast<int>(r.ptr - buf);
  if (len < minWidth) out.append(static_cast<size_t>(minWidth - len), '0');
  out.append(buf, r.ptr);
}

// ---- general number text -----------------------------------------------------------------------

// Digits in exponent notation ("1.2345E-05"), the exponent written with at least two digits.
void AppendExponentNotation(std::string& out, const TDigits& dg, char decimalSeparator) {
  // Needs dg.n >= 1; e.g. d = "12345", point -4 gives exp10 -5 and "1.2345E-05".
  const int exp10 = dg.point - 1;
  out += dg.d[0];
  if (dg.n > 1) {
    out += decimalSeparator;
    out.append(dg.d + 1, static_cast<size_t>(dg.n - 1));
  }
  out += 'E';
  out += exp10 < 0 ? '-' : '+';
  AppendUnsigned(out, static_cast<uint64_t>(exp10 < 0 ? -exp10 : exp10), 2);
}

// NaN appends nothing and infinities append "#NUM!"; the digits are written into a local buffer
// and appended once.
void AppendGeneral(std::string& out, double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return;
  if (std::isinf(value)) {
    out += "#NUM!";
    return;
  }
  // Built on the stack and appended at once: this runs for every number shown or saved.
  char text[64];
  size_t n = 0;
  if (value < 0) text[n++] = '-';
  TDigits dg;
  const double a = std::fabs(value);
  ShortestDigits(a, dg);
  // Whole numbers below 2^53 are exact and shown with all their digits; anything else with up
  // to 15 significant digits.
  const bool exactInteger = a < 9007199254740992.0 && a == std::floor(a);
  if (!exactInteger) RoundDigits(dg, kSignificantDigits);
  // Only a zero reaches here, since rounding a non-zero value to 15 digits always keeps a digit.
  if (dg.n == 0) {
    if (out.size() == 1 && out[0] == '-') out.clear();
    out += '0';
    return;
  }
  const int exp10 = dg.point - 1;
  const int decimalsNeeded = dg.n - dg.point;
  // Exact integers below 2^53 stay fixed even at 16 digits, while non-integers and larger whole
  // numbers switch from 1E+15 up.
  const bool large = !exactInteger && exp10 >= kSignificantDigits;
  // Below 1E-9 always exponent, and a fraction under one needing more than 20 decimals too; e.g.
  // 1.2345e-5 has exp10 -5 and needs 5 - (-4) = 9 decimals, so it is written fixed as
  // "0.000012345".
  const bool small = exp10 < -9 || (exp10 < 0 && decimalsNeeded > 20);
  if (large || small) {
    out.append(text, n);
    AppendExponentNotation(out, dg, fs.DecimalSeparator);
    return;
  }
  // Fixed notation: at most 1 + 20 + 1 + 32 characters here (point <= 15 for non-integers,
  // <= 16 for exact integers; leading zeros only with at most 20 decimals).
  if (dg.point <= 0) {
    text[n++] = '0';
    text[n++] = fs.DecimalSeparator;
    std::memset(text + n, '0', static_cast<size_t>(-dg.point));
    n += static_cast<size_t>(-dg.point);
    std::memcpy(text + n, dg.d, static_cast<size_t>(dg.n));
    n += static_cast<size_t>(dg.n);
    out.append(text, n);
    return;
  }
  for (int i = 0; i < dg.point; ++i) text[n++] = i < dg.n ? dg.d[i] : '0';
  if (dg.n > dg.point) {
    text[n++] = fs.DecimalSeparator;
    std::memcpy(text + n, dg.d + dg.point, static_cast<size_t>(dg.n - dg.point));
    n += static_cast<size_t>(dg.n - dg.point);
  }
  out.append(text, n);
}

// The general notation of the TEXT function: the value fits 11 characters besides its sign,
// its decimals rounded away as needed; from 1E+11 up and below 1E-4 in exponent notation with
// up to six significant digits.
void AppendFittedGeneral(std::string& out, double value, const TFormatSettings& fs) {
  // NaN and infinities follow the general rules: nothing, or "#NUM!".
  if (!std::isfinite(value)) return AppendGeneral(out, value, fs);
  constexpr int kWidth = 11;
  TDigits dg;
  ShortestDigits(std::fabs(value), dg);
  if (dg.n == 0) {
    out += '0';
    return;
  }
  const int exp10 = dg.point - 1;
  if (exp10 >= -4 && exp10 < kWidth) {
    TDigits fixed = dg;
    // "0." and the leading zeros of a fraction count against the width.
    const int decimals = exp10 >= 0 ? std::max(0, kWidth - 2 - exp10) : kWidth - 2;
    RoundDigits(fixed, fixed.point + decimals);
    if (fixed.n == 0) {
      out += '0';
      return;
    }
    // Rounding can carry into a twelfth integer digit, e.g. 99999999999.6 rounds to 100000000000,
    // which then falls through to exponent form.
    if (fixed.point <= kWidth) {
      if (value < 0) out += '-';
      if (fixed.point <= 0) {
        out += '0';
        out += fs.DecimalSeparator;
        out.append(static_cast<size_t>(-fixed.point), '0');
        out.append(fixed.d, static_cast<size_t>(fixed.n));
        return;
      }
      for (int i = 0; i < fixed.point; ++i) out += i < fixed.n ? fixed.d[i] : '0';
      if (fixed.n > fixed.point) {
        out += fs.DecimalSeparator;
        out.append(fixed.d + fixed.point, static_cast<size_t>(fixed.n - fixed.point));
      }
      return;
    }
  }
  // E.g. 1.23456789E+12 becomes "1.23457E+12".
  RoundDigits(dg, 6);
  if (value < 0) out += '-';
  AppendExponentNotation(out, dg, fs.DecimalSeparator);
}


// ---- sections -----------------------------------------------------------------------------------

bool HasCondition(const TsNumFormatSection& s) {
  for (const auto& e : s.Elements) {
    if (e.Token == ntCompare) return true;
  }
  return false;
}

const TsNumFormatElement* Condition(const TsNumFormatSection& s) {
  for (const auto& e : s.Elements) {
    if (e.Token == ntCompare) return &e;
  }
  return nullptr;
}

// Any operator text other than the five listed is taken as equality.
bool ConditionHolds(const TsNumFormatElement& c, double value) {
  const double b = c.FloatValue;
  const std::string& op = c.TextValue;
  if (op == "<") return value < b;
  if (op == "<=") return value <= b;
  if (op == ">") return value > b;
  if (op == ">=") return value >= b;
  if (op == "<>") return value != b;
  return value == b;
}

// A section whose condition only admits negative values shows its own sign.
bool ConditionImpliesNegative(const TsNumFormatSection& s) {
  const TsNumFormatElement* c = Condition(s);
  if (!c) return false;
  return (c->TextValue == "<" && c->FloatValue <= 0) || (c->TextValue == "<=" && c->FloatValue < 0);
}

struct TChoice {
  int section = -1;
  bool autoSign = false;
};

// Needs a non-empty section list, and only the first two sections' conditions are looked at.
// Without conditions, negatives take section 1 when there are two sections, and zero takes section
// 2 when there are three. The automatic minus is set only when a negative value ends up in section
// 0. With conditions, a failed first condition moves on to the second section, or past a failed
// second condition to the third; when no section applies, -1 is returned and the caller falls back
// to general notation.
TChoice ChooseSection(const TsNumFormatSections& secs, double value) {
  const int n = static_cast<int>(secs.size());
  const bool negative = value < 0;
  const bool conditional = HasCondition(secs[0]) || (n >= 2 && HasCondition(secs[1]));
  if (!conditional) {
    int s = 0;
    if (negative && n >= 2) s = 1;
    if (value == 0 && n >= 3) s = 2;
    return {s, s == 0 && negative};
  }
  int s = -1;
  if (!HasCondition(secs[0]) || ConditionHolds(*Condition(secs[0]), value)) {
    s = 0;
  } else if (n >= 2 && HasCondition(secs[1])) {
    s = ConditionHolds(*Condition(secs[1]), value) ? 1 : (n >= 3 ? 2 : -1);
  } else if (n >= 2) {
    s = 1;
  }
  if (s < 0) return {};
  // In conditional formats any chosen section adds the minus to a negative value unless its own
  // condition admits only negatives.
  return {s, negative && !ConditionImpliesNegative(secs[static_cast<size_t>(s)])};
}

// ---- one section ---------------------------------------------------------------------------------

class TSectionFormatter {
 public:
  // Writes one section's text into out after any text already there; one formatter serves a single
  // Run.
  TSectionFormatter(std::string& out, const TsNumFormatSection& sec, const TFormatSettings& fs,
                    TsFormatConventions conventions)
      : out_(out), el_(sec.Elements), sec_(sec), fs_(fs),
        textFunction_(conventions == fcTextFunction) {}

  // False when the value cannot be shown through this section.
  bool Run(double value, double v, bool autoSign);

 private:
  std::string& out_;
  const TsNumFormatElements& el_;
  const TsNumFormatSection& sec_;
  const TFormatSettings& fs_;
  const bool textFunction_;
  // Where this section's text begins in out_, so EmitNumber can put the minus before any leading
  // literals.
  size_t sectionStart_ = 0;
  bool autoSign_ = false;
  // Set once the minus is written, so a later number group of the same section adds no second one.
  bool signDone_ = false;
  // Date and time parts.
  TsDateParts date_;
  uint32_t weekday_ = 7;  // 1899-12-30 was a Saturday
  uint32_t hour_ = 0, minute_ = 0, second_ = 0, ms_ = 0;
  // Elapsed totals for elements with negative counts ("[h]", "[mm]", "[ss]"), taken from the
  // absolute millisecond count.
  uint64_t totalHours_ = 0, totalMinutes_ = 0, totalSeconds_ = 0;
  // Group writes into whichever of the two the text is not, so grouping never copies a buffer onto
  // itself.
  TBuf a_, b_;  // scratch texts

  template <typename Pred>
  void Fill(TBuf& text, size_t& idx, Pred pred, bool integerMode, bool grouping);
  void Group(TBuf& text);
  void EmitNumber(std::string_view text);
  bool PrepareDateTime(double value, double v);
  size_t FixedGroup(size_t i, double v);
  size_t SpreadGroup(size_t i, size_t end, double v);
  bool IsExpGroup(size_t i) const;
  size_t ExpGroup(size_t i, double v);
  bool IsFractionGroup(size_t i, bool withInt) const;
  bool FractionGroup(size_t& i, double v, bool withInt);
  void DateTimeElement(const TsNumFormatElement& e);
  void AmPm(const TsNumFormatElement& e);
};

template <typename Pred>
void TSectionFormatter::Fill(TBuf& text, size_t& idx, Pred pred, bool integerMode, bool grouping) {
  const size_t start = idx;
  while (idx < el_.size() && pred(el_[idx].Token)) ++idx;
  const size_t end = idx;
  size_t counter = 0;
  if (integerMode) {
    if (text.View() == "0" && end - start == 1 &&
        (IsOptionalKind(el_[start].Token) || (el_[start].Token == ntIntGroup && el_[start].IntValue == 0))) {
      text.Clear();  // "#" and "#,###" show no zero
    }
    for (size_t k = end; k > start; --k) {
      const auto& e = el_[k - 1];
      if (IsZeroKind(e.Token)) {
        counter += static_cast<size_t>(std::max(0, e.IntValue));
        text.PadLeft('0', counter);
      } else if (IsSpaceKind(e.Token)) {
        counter += static_cast<size_t>(std::max(0, e.IntValue));
        text.PadLeft(' ', counter);
      }
    }
    if (grouping) Group(text);
    return;
  }
  if (text.View() == "0" && end > start && IsOptionalKind(el_[start].Token)) text.Clear();
  text.TrimTrailing('0');
  for (size_t k = start; k < end; ++k) {
    const auto& e = el_[k];
    if (IsZeroKind(e.Token)) {
      counter += static_cast<size_t>(std::max(0, e.IntValue));
      text.PadRight('0', counter);
    } else if (IsSpaceKind(e.Token)) {
      counter += static_cast<size_t>(std::max(0, e.IntValue));
      text.PadRight(' ', counter);
    }
  }
}

// Puts a separator before every third digit from the right, except next to space padding, e.g.
// "1234567" becomes "1,234,567" and "  1234" becomes "  1,234". A '\0' separator turns grouping
// off.
void TSectionFormatter::Group(TBuf& text) {
  if (fs_.ThousandSeparator == '\0') return;
  TBuf& g = (&text == &a_) ? b_ : a_;
  g.Clear();
  const size_t n = text.Size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0 && text[i] != ' ' && text[i - 1] != ' ') {
      g.Push(fs_.ThousandSeparator);
    }
    g.Push(text[i]);
  }
  text.Clear();
  text.Append(g.View());
}

// Number text of a group; the first group with a significant digit of a negative value in
// section 0 puts the minus in front of everything the section wrote.
void TSectionFormatter::EmitNumber(std::string_view text) {
  // Inserting at sectionStart_ puts the minus before literals already written, e.g. -5 as "$0"
  // gives "-$5"; -0.001 as "0" shows "0" and no minus.
  if (autoSign_ && !signDone_ && HasNonZeroDigit(text)) {
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(sectionStart_), '-');
    signDone_ = true;
  }
  out_ += text;
}

// Integer digits spread over runs with literals between them ("###-####", "(###) ###-####"):
// the digits fill the runs from the right, the leftmost run takes all that remain.
size_t TSectionFormatter::SpreadGroup(size_t i, size_t end, double v) {
  TDigits dg;
  ShortestDigits(v, dg);
  RoundDigits(dg, dg.point);
  IntText(dg, a_);
  bool allOptional = true;
  for (size_t k = i; k < end; ++k) {
    if (IsIntKind(el_[k].Token) && !IsOptionalKind(el_[k].Token)) allOptional = false;
  }
  if (allOptional && a_.View() == "0") a_.Clear();
  std::string reversed;
  size_t pos = a_.Size();
  for (size_t k = end; k > i; --k) {
    const TsNumFormatElement& e = el_[k - 1];
    if (!IsIntKind(e.Token)) {
      const std::string_view lit = LiteralText(e);
      reversed.append(lit.rbegin(), lit.rend());
      continue;
    }
    bool leftmost = true;
    // A run is leftmost when no integer element lies between the group start and it.
    for (size_t m = i; m + 1 < k; ++m) leftmost = leftmost && !IsIntKind(el_[m].Token);
    const size_t count = static_cast<size_t>(std::max(0, e.IntValue));
    const size_t take = leftmost ? pos : std::min(count, pos);
    for (size_t t = 0; t < take; ++t) reversed += a_[pos - 1 - t];
    pos -= take;
    // Runs left short are padded only for "0" and "?" kinds; "#" runs stay empty.
    if (take < count && IsZeroKind(e.Token)) reversed.append(count - take, '0');
    if (take < count && IsSpaceKind(e.Token)) reversed.append(count - take, ' ');
  }
  EmitNumber(std::string(reversed.rbegin(), reversed.rend()));
  return end;
}

// Called with i on the first integer element, or on a decimal separator for ".00" formats, where
// no integer digits exist. Returns the index after everything it consumed.
size_t TSectionFormatter::FixedGroup(size_t i, double v) {
  const bool grouping = el_[i].Token == ntIntGroup;
  size_t j = i;
  while (j < el_.size() && IsIntKind(el_[j].Token)) ++j;
  if (j > i) {  // further integer runs after literals?
    size_t k = j, spreadEnd = j;
    while (k < el_.size() && (IsIntKind(el_[k].Token) || IsLiteralKind(el_[k].Token))) {
      if (IsIntKind(el_[k].Token)) spreadEnd = k + 1;
      ++k;
    }
    const bool decimalsFollow = spreadEnd < el_.size() && el_[spreadEnd].Token == ntDecimalSeparator;
    // Literals between integer runs make a spread layout, but only when no decimal separator
    // follows the last run.
    if (spreadEnd > j && !decimalsFollow) return SpreadGroup(i, spreadEnd, v);
  }
  const bool noIntDigits = j == i;
  TDigits dg;
  ShortestDigits(v, dg);
  std::string text;
  if (j < el_.size() && el_[j].Token == ntDecimalSeparator) {
    int dec = 0;
    size_t k = j + 1;
    for (; k < el_.size() && IsDecKind(el_[k].Token); ++k) dec += el_[k].IntValue;
    // Rounds at the total decimal width, e.g. 1234.5 with "#,##0.00": dec 2 keeps all digits, the
    // integer part "1234" is grouped to "1,234", and the decimals "50" give "1,234.50".
    RoundDigits(dg, dg.point + dec);
    IntText(dg, a_);
    // Without integer elements a zero integer part is left out, so 0.5 as ".00" gives ".50".
    if (noIntDigits && a_.View() == "0") a_.Clear();
    size_t idx = i;
    Fill(a_, idx, IsIntKind, true, grouping);
    TBuf dec_;
    DecText(dg, dec, dec_);
    idx = j + 1;
    Fill(dec_, idx, IsDecKind, false, false);
    // TEXT keeps the separator when every decimal is optional and blank: "#.##" gives "12.".
    if (dec_.Size() > 0 || textFunction_) {
      a_.Push(fs_.DecimalSeparator);
      a_.Append(dec_.View());
    }
    EmitNumber(a_.View());
    return k;
  }
  // With no decimals the value is rounded to a whole number before the integer digits are taken.
  RoundDigits(dg, dg.point);
  IntText(dg, a_);
  size_t idx = i;
  Fill(a_, idx, IsIntKind, true, grouping);
  EmitNumber(a_.View());
  return j;
}

// Matches plain integer elements (no grouping), optional decimals, then an exponent letter
// directly followed by its sign element.
bool TSectionFormatter::IsExpGroup(size_t i) const {
  size_t j = i;
  while (j < el_.size() && IsPlainIntKind(el_[j].Token)) ++j;
  if (j == i) return false;
  if (j < el_.size() && el_[j].Token == ntDecimalSeparator) {
    ++j;
    while (j < el_.size() && IsDecKind(el_[j].Token)) ++j;
  }
  return j + 1 < el_.size() && el_[j].Token == ntExpChar && el_[j + 1].Token == ntExpSign;
}

// Runs only after IsExpGroup matched at i, which guarantees the elements indexed here exist up to
// the sign.
size_t TSectionFormatter::ExpGroup(size_t i, double v) {
  size_t j = i;
  int intCount = 0;
  bool hasOpt = false;
  for (; IsPlainIntKind(el_[j].Token); ++j) {
    intCount += el_[j].IntValue;
    hasOpt = hasOpt || el_[j].Token == ntIntOptDigits;
  }
  const size_t intEnd = j;
  const bool hasDec = el_[j].Token == ntDecimalSeparator;
  int dec = 0;
  if (hasDec) {
    for (++j; IsDecKind(el_[j].Token); ++j) dec += el_[j].IntValue;
  }
  const size_t expChar = j;
  const bool plusSign = el_[j + 1].TextValue == "+";
  j += 2;
  int expDigits = 0;
  if (j < el_.size() && el_[j].Token == ntExpDigits) expDigits = el_[j++].IntValue;
  // "##0.0E+0": the exponent is a multiple of the integer digit count.
  const int step = (hasOpt && intCount > 1) ? intCount : 1;
  TDigits dg;
  ShortestDigits(v, dg);
  int64_t exp10 = 0;
  if (dg.n > 0) {
    int e = dg.point - 1;
    int e0 = static_cast<int>(FloorDiv(e, step) * step);
    RoundDigits(dg, e - e0 + 1 + dec);
    // A carry can lift the value a decade, e.g. 99999 with "0.0E+0" rounds to 100000, so the
    // exponent is recomputed as 5 and the text becomes "1.0E+5".
    if (dg.point - 1 != e) {
      e = dg.point - 1;
      e0 = static_cast<int>(FloorDiv(e, step) * step);
    }
    exp10 = e0;
    dg.point -= e0;
  }
  // Zero keeps exponent 0 and shows "0" with the padded decimals.
  IntText(dg, a_);
  size_t idx = i;
  Fill(a_, idx, IsPlainIntKind, true, false);
  if (hasDec) {
    TBuf decText;
    DecText(dg, dec, decText);
    idx = intEnd + 1;
    Fill(decText, idx, IsDecKind, false, false);
    a_.Push(fs_.DecimalSeparator);
    a_.Append(decText.View());
  }
  a_.Append(el_[expChar].TextValue);
  if (exp10 < 0) a_.Push('-');
  else if (plusSign) a_.Push('+');
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof(buf), exp10 < 0 ? -exp10 : exp10);
  const int len = static_cast<int>(r.ptr - buf);
  // The exponent is zero-padded to the digit count of its element, with the padding capped at 64.
  for (int k = len; k < std::min(expDigits, 64); ++k) a_.Push('0');
  a_.Append(std::string_view(buf, static_cast<size_t>(len)));
  EmitNumber(a_.View());
  return j;
}

bool TSectionFormatter::IsFractionGroup(size_t i, bool withInt) const {
  size_t j = i;
  const size_t n = el_.size();
  if (withInt) {
    if (!IsIntKind(el_[j].Token)) return false;
    while (j < n && IsIntKind(el_[j].Token)) ++j;
    while (j < n && IsLiteralKind(el_[j].Token)) ++j;
  }
  if (j >= n || !IsNumKind(el_[j].Token)) return false;
  while (j < n && IsNumKind(el_[j].Token)) ++j;
  while (j < n && IsLiteralKind(el_[j].Token)) ++j;
  if (j >= n || el_[j].Token != ntFractionSymbol) return false;
  ++j;
  while (j < n && IsLiteralKind(el_[j].Token)) ++j;
  return j < n && IsDenKind(el_[j].Token);
}

// Splits off the whole part when an integer run leads, then finds the numerator, slash and
// denominator elements and the literals between them. A fixed denominator rounds v times it;
// otherwise the denominator is limited to 10^digits. E.g. 1.5 with "# ?/?" becomes whole 1 and
// 1/2, giving "1 1/2"; 0.3 with "# ?/8" gives 2/8 and an empty whole part, so "2/8". Returns false
// when the numerator would overflow, leaving i unchanged.
bool TSectionFormatter::FractionGroup(size_t& i, double v, bool withInt) {
  const size_t n = el_.size();
  size_t j = i;
  double whole = 0.0;
  if (withInt) {
    whole = v < 1.0 ? 0.0 : std::trunc(v);
    v -= whole;
    while (IsIntKind(el_[j].Token)) ++j;
  }
  const size_t sp1Start = j;
  while (IsLiteralKind(el_[j].Token)) ++j;
  const size_t numStart = j;
  while (IsNumKind(el_[j].Token)) ++j;
  const size_t sp2Start = j;
  while (IsLiteralKind(el_[j].Token)) ++j;
  const size_t bar = j++;
  while (IsLiteralKind(el_[j].Token)) ++j;
  const size_t denStart = j;
  int digits = 0;
  int64_t fixed = 0;
  for (size_t k = denStart; k < n && IsDenKind(el_[k].Token); ++k) {
    if (el_[k].Token == ntFixedDenominator) fixed = el_[k].IntValue;
    else digits += el_[k].IntValue;
  }
  int64_t num = 0, den = 1;
  if (fixed > 0) {
    const double scaled = std::round(static_cast<double>(fixed) * v);
    if (!(scaled < 9.0e18)) return false;
    num = static_cast<int64_t>(scaled);
    den = fixed;
  } else {
    int64_t maxDen = 1;
    for (int k = 0; k < std::clamp(digits, 1, kMaxDenominatorDigits); ++k) maxDen *= 10;
    if (!ApproximateFraction(v, maxDen, num, den)) return false;
  }
  if (withInt && num > 0 && num == den) {  // 0.999 as "# ?/?" is 1, not "0 1/1"
    whole += 1.0;
    num = 0;
  }
  // A zero numerator always shows the denominator 1, whatever the approximation returned.
  if (num == 0) den = 1;
  std::string wholeText;
  if (withInt) {
    TDigits dg;
    ShortestDigits(whole, dg);
    RoundDigits(dg, dg.point);
    IntText(dg, a_);
    size_t idx = i;
    Fill(a_, idx, IsIntKind, true, el_[i].Token == ntIntGroup);
    wholeText = a_.View();
  }
  auto literals = [&](size_t from, size_t to) {
    std::string s;
    for (size_t k = from; k < to; ++k) s += LiteralText(el_[k]);
    return s;
  };
  std::string sp1 = literals(sp1Start, numStart);
  std::string sp2 = literals(sp2Start, bar);
  std::string sp3 = literals(bar + 1, denStart);
  TBuf numText, denText;
  UnsignedText(static_cast<uint64_t>(num), numText);
  size_t idx = numStart;
  Fill(numText, idx, IsNumKind, true, false);
  UnsignedText(static_cast<uint64_t>(den), denText);
  idx = denStart;
  Fill(denText, idx, IsDenKind, true, false);
  const size_t end = idx;
  std::string slash = "/";
  std::string denStr(denText.View());
  // With a "#" numerator that shows nothing, the fraction part disappears. With "?" padding, the
  // slash and denominator turn to blanks of the same width.
  if (num == 0) {
    if (numText.Size() == 0) {
      sp1.clear(); sp2.clear(); sp3.clear(); denStr.clear(); slash.clear();
    } else if (numText.IsBlank()) {
      denStr.assign(denStr.size(), ' ');
      slash = " ";
    }
  }
  const std::string keptSp1 = sp1;
  if (wholeText.empty()) sp1.clear();
  std::string frac = std::string(numText.View()) + sp2 + slash + sp3 + denStr;
  const bool fracBlank = frac.find_first_not_of(' ') == std::string::npos;
  // E.g. 0.01 with "# ?/?": the numerator is 0, the fraction is all blanks, and the whole part "#"
  // is empty, so "0" is written followed by the kept literal and the blanks.
  if (fracBlank && wholeText.empty() && withInt) {
    wholeText = "0";
    sp1 = keptSp1;  // keeps "0" aligned with the other fractions of the column
  } else if (fracBlank && wholeText.empty()) {
    wholeText = "0";
  }
  EmitNumber(wholeText.empty() ? frac : wholeText + sp1 + frac);
  i = end;
  return true;
}

// Date sections take the signed value, time-only sections the absolute scaled v. Returns false for
// non-finite serials or serials beyond the date range, so Run fails and the caller writes general
// text.
bool TSectionFormatter::PrepareDateTime(double value, double v) {
  const bool hasDate = sec_.Flags.Contains(sfDate);
  const double base = hasDate ? value : v;
  if (!std::isfinite(base) || std::fabs(base) > kMaxDateSerial + 1.0) return false;
  int64_t unit = 1;
  for (const auto& e : el_) {
    // Rounds to the shown millisecond precision, e.g. ".0" rounds to 100 ms, so 59.96 s shown as
    // "ss.0" becomes 00.0 of the next minute, not 60.0.
    if (e.Token == ntMilliseconds) unit = e.IntValue >= 3 ? 1 : e.IntValue == 2 ? 10 : 100;
  }
  const int64_t msPerDay = static_cast<int64_t>(kMsPerDay);
  const int64_t totalMs = std::llround(base * kMsPerDay / static_cast<double>(unit)) * unit;
  // Floor division keeps the time of day non-negative for negative serials, taking it from the day
  // before.
  const int64_t day = FloorDiv(totalMs, msPerDay);
  const int64_t msOfDay = totalMs - day * msPerDay;
  if (hasDate) {
    if (day < kMinDateSerial || day > kMaxDateSerial) return false;
    const std::chrono::year_month_day ymd{SerialToSysDays(static_cast<int32_t>(day))};
    date_ = {static_cast<int32_t>(ymd.year()), static_cast<uint32_t>(ymd.month()),
             static_cast<uint32_t>(ymd.day())};
    // c_encoding counts Sunday as 0, so 1 to 7 index day-name tables that start with Sunday.
    weekday_ = std::chrono::weekday{SerialToSysDays(static_cast<int32_t>(day))}.c_encoding() + 1;
  }
  const auto ms = static_cast<uint64_t>(msOfDay);
  hour_ = static_cast<uint32_t>(ms / 3600000);
  minute_ = static_cast<uint32_t>(ms / 60000 % 60);
  second_ = static_cast<uint32_t>(ms / 1000 % 60);
  ms_ = static_cast<uint32_t>(ms % 1000);
  const auto absMs = static_cast<uint64_t>(totalMs < 0 ? -totalMs : totalMs);
  totalHours_ = absMs / 3600000;
  totalMinutes_ = absMs / 60000;
  totalSeconds_ = absMs / 1000;
  return true;
}

// IntValue is the letter count; negative counts mean elapsed totals. A year count of 1 or 2 gives
// two digits and 4 the full year. Months 3 and 4 give short and long names, and 5 or more the
// initial. Days 3 and 4 give weekday names.
void TSectionFormatter::DateTimeElement(const TsNumFormatElement& e) {
  const int c = e.IntValue;
  switch (e.Token) {
    case ntYear:
      if (c == 1 || c == 2) AppendUnsigned(out_, static_cast<uint64_t>(date_.Year % 100), 2);
      else if (c == 4) AppendUnsigned(out_, static_cast<uint64_t>(date_.Year), 1);
      break;
    case ntMonth:
      if (c == 1 || c == 2) AppendUnsigned(out_, date_.Month, c);
      else if (c == 3) out_ += fs_.ShortMonthNames[date_.Month - 1];
      else if (c == 4) out_ += fs_.LongMonthNames[date_.Month - 1];
      else if (c >= 5) out_ += FirstCharacter(fs_.LongMonthNames[date_.Month - 1]);
      break;
    case ntDay:
      if (c == 1 || c == 2) AppendUnsigned(out_, date_.Day, c);
      else if (c == 3) out_ += fs_.ShortDayNames[weekday_ - 1];
      else if (c == 4) out_ += fs_.LongDayNames[weekday_ - 1];
      break;
    case ntHour: {
      uint64_t h = c < 0 ? totalHours_ : hour_;
      // An "AM" text marks a 12-hour clock: hours 0 and 12 show as 12, and 13 shows as 1.
      if (c > 0 && e.TextValue == "AM") h = (hour_ % 12 == 0) ? 12 : hour_ % 12;
      AppendUnsigned(out_, h, (c == 2 || c == -2) ? 2 : 1);
      break;
    }
    case ntMinute:
      AppendUnsigned(out_, c < 0 ? totalMinutes_ : minute_, (c == 2 || c == -2) ? 2 : 1);
      break;
    case ntSecond:
      AppendUnsigned(out_, c < 0 ? totalSeconds_ : second_, (c == 2 || c == -2) ? 2 : 1);
      break;
    case ntMilliseconds:
      if (c == 1) AppendUnsigned(out_, ms_ / 100, 1);
      else if (c == 2) AppendUnsigned(out_, ms_ / 10, 2);
      else if (c == 3) AppendUnsigned(out_, ms_, 3);
      break;
    default: break;
  }
}

// "ampm" uses the locale markers. Otherwise a text with a slash keeps the case of its two halves,
// e.g. "a/p" gives "a" or "p"; without a slash it is "AM" or "PM".
void TSectionFormatter::AmPm(const TsNumFormatElement& e) {
  const bool am = hour_ < 12;
  const std::string& t = e.TextValue;
  std::string lower = t;
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  if (lower == "ampm") {
    out_ += am ? fs_.TimeAMString : fs_.TimePMString;
    return;
  }
  if (textFunction_ && lower == "am/pm") {  // TEXT shows the marker in capitals
    out_ += am ? "AM" : "PM";
    return;
  }
  const size_t slash = t.find('/');
  if (slash != std::string::npos) {
    out_.append(am ? t.substr(0, slash) : t.substr(slash + 1));
    return;
  }
  out_ += am ? "AM" : "PM";
}

// Returns false only when the date or time cannot be prepared or a fraction fails. The text
// written so far then stays in out_, and FormatNumberValue clears it.
bool TSectionFormatter::Run(double value, double v, bool autoSign) {
  sectionStart_ = out_.size();
  autoSign_ = autoSign;
  if (sec_.Flags.Contains(sfDate) || sec_.Flags.Contains(sfTime)) {
    if (!PrepareDateTime(value, v)) return false;
  }
  size_t i = 0;
  while (i < el_.size()) {
    const TsNumFormatElement& e = el_[i];
    const TsNumFormatToken t = e.Token;
    if (IsIntKind(t)) {
      // Exponent layouts are tested before fractions, and fractions before fixed groups, because
      // every one of them starts with an integer run.
      if (IsExpGroup(i)) {
        i = ExpGroup(i, v);
      } else if (IsFractionGroup(i, true)) {
        if (!FractionGroup(i, v, true)) return false;
      } else {
        i = FixedGroup(i, v);
      }
      continue;
    }
    if (IsNumKind(t) && IsFractionGroup(i, false)) {
      if (!FractionGroup(i, v, false)) return false;
      continue;
    }
    if (t == ntDecimalSeparator && i + 1 < el_.size() && IsDecKind(el_[i + 1].Token)) {
      i = FixedGroup(i, v);  // ".00": decimals without integer digits
      continue;
    }
    if (IsLiteralKind(t)) {
      out_ += LiteralText(e);
    } else {
      switch (t) {
        case ntGeneral: {
          std::string g;
          // The absolute scaled value goes in, so EmitNumber alone decides the minus.
          if (textFunction_) AppendFittedGeneral(g, v, fs_);
          else AppendGeneral(g, v, fs_);
          EmitNumber(g);
          break;
        }
        case ntCharWidth: out_ += ' '; break;
        case ntThousandSeparator: out_ += fs_.ThousandSeparator; break;
        case ntDecimalSeparator: out_ += fs_.DecimalSeparator; break;
        case ntDateTimeSeparator:
          if (e.TextValue == "/") out_ += fs_.DateSeparator;
          else if (e.TextValue == ":") out_ += fs_.TimeSeparator;
          else out_ += e.TextValue;
          break;
        case ntYear: case ntMonth: case ntDay: case ntHour: case ntMinute: case ntSecond:
        case ntMilliseconds:
          DateTimeElement(e);
          break;
        case ntAmPm: AmPm(e); break;
        default: break;
      }
    }
    ++i;
  }
  return true;
}

}  // namespace

std::string GeneralNumberText(double value, const TFormatSettings& settings) {
  std::string out;
  AppendGeneral(out, value, settings);
  return out;
}

void AppendGeneralNumberText(std::string& out, double value, const TFormatSettings& settings) {
  AppendGeneral(out, value, settings);
}

void FormatNumberValue(std::string& out, double value, const TsNumFormatParams* params,
                       const TFormatSettings& settings, TsFormatConventions conventions) {
  // The TEXT conventions use the 11-character fitted notation; every fallback below uses the same
  // writer.
  const auto general = conventions == fcTextFunction ? AppendFittedGeneral : AppendGeneral;
  out.clear();
  // out is cleared first, so NaN gives an empty text, and a missing or empty format or an infinite
  // value gives general notation.
  if (std::isnan(value)) return;
  if (!params || params->Sections.empty() || std::isinf(value)) {
    general(out, value, settings);
    return;
  }
  const TChoice choice = ChooseSection(params->Sections, value);
  if (choice.section < 0) {
    general(out, value, settings);
    return;
  }
  const TsNumFormatSection& sec = params->Sections[static_cast<size_t>(choice.section)];
  if (sec.Flags.Contains(sfText)) {  // a text section shows numbers in the general format
    general(out, value, settings);
    return;
  }
  // The section works on the magnitude; the sign comes from section choice and the automatic
  // minus.
  double v = std::fabs(value);
  if (sec.Flags.Contains(sfPercent)) v *= 100.0;
  if (sec.Flags.Contains(sfFactor)) v *= sec.ScaleFactor;
  TSectionFormatter formatter(out, sec, settings, conventions);
  // Scaling can overflow to infinity, and a failed Run leaves partial text, so both cases restart
  // with general notation of the signed value.
  if (!std::isfinite(v) || !formatter.Run(value, v, choice.autoSign)) {
    out.clear();
    general(out, value, settings);
  }
}

// Uses the same section choice as FormatNumberValue, so the color belongs to the section that
// shows the value; NaN, no format or no applicable section give false.
bool SectionColorOf(double value, const TsNumFormatParams* params, TsColor& color) {
  if (!params || params->Sections.empty() || std::isnan(value)) return false;
  const TChoice choice = ChooseSection(params->Sections, value);
  if (choice.section < 0) return false;
  const TsNumFormatSection& sec = params->Sections[static_cast<size_t>(choice.section)];
  if (!sec.Flags.Contains(sfColor)) return false;
  color = sec.Color;
  return true;
}

std::string FormatNumberValue(double value, const TsNumFormatParams* params,
                              const TFormatSettings& settings, TsFormatConventions conventions) {
  std::string out;
  FormatNumberValue(out, value, params, settings, conventions);
  return out;
}

// Continued-fraction approximation with the denominator below maxDenominator. Values closer to
// zero than half a step give 0/maxDenominator. E.g. 0.5 with limit 10: a = 0 gives 0/1, the
// remainder 0.5 gives term 2 and 1/2 with error 0, and the next step would overflow the limit
// check, so 1/2 is returned.
bool ApproximateFraction(double x, int64_t maxDenominator, int64_t& numerator,
                         int64_t& denominator) {
  numerator = 0;
  denominator = 1;
  constexpr double kLimit = 9223372036854775807.0;
  if (std::isnan(x) || std::fabs(x) > kLimit || maxDenominator < 1) return false;
  const double maxDen = static_cast<double>(maxDenominator);
  if (std::fabs(x) < 0.5 / maxDen) {
    denominator = maxDenominator;
    return true;
  }
  double y = x;
  double a = std::trunc(x);
  double h1 = 1, h2 = 0, k1 = 0, k2 = 1;  // the last two convergents
  double bestH = 1, bestK = 0, prevErr = 1e308;
  for (int round = 0; round < 100; ++round) {
    const double h = a * h1 + h2;
    const double k = a * k1 + k2;
    const double err = h / k - x;
    if (std::fabs(k) >= maxDen && bestK != 0) {
      // The next convergent is too large, but the best semiconvergent below the limit may
      // still be closer than the last convergent (0.14159 with "??" is 14/99, not 1/7).
      const double m = std::floor((maxDen - 1 - std::fabs(k2)) / std::fabs(k1));
      if (m >= 1) {
        const double sh = h2 + m * h1, sk = k2 + m * k1;
        if (std::fabs(sh / sk - x) < std::fabs(bestH / bestK - x)) {
          bestH = sh;
          bestK = sk;
        }
      }
      break;
    }
    // Stops when the denominator reaches the limit or the error grows, which only floating-point
    // noise can cause.
    if (!(std::fabs(k) < maxDen && std::fabs(err) <= prevErr)) break;
    h2 = h1; h1 = h;
    k2 = k1; k1 = k;
    bestH = h;
    bestK = k;
    const double rest = y - a;
    // An exact remainder of zero makes y huge, so the overflow check below ends the loop.
    y = std::fabs(rest) < 1e-30 ? 1e30 : 1.0 / rest;
    if (std::fabs(h2 + h * y) > kLimit || std::fabs(k2 + k * y) > kLimit || std::fabs(y) > kLimit) {
      break;
    }
    a = std::trunc(y);
    prevErr = std::fabs(err);
  }
  if (bestK == 0) return false;
  numerator = static_cast<int64_t>(bestH);
  denominator = static_cast<int64_t>(bestK);
  // The sign is moved to the numerator, so the denominator is always positive.
  if (denominator < 0) {
    denominator = -denominator;
    numerator = -numerator;
  }
  return true;
}

std::string FormatDateTimeText(std::string_view pattern, double value,
                               const TFormatSettings& settings) {
  if (std::isnan(value)) return {};
  std::string format(pattern);
  // "c" stands for the short date format, with the long time added only when the value has a
  // time-of-day part.
  if (pattern == "c" || pattern == "C") {
    format = settings.ShortDateFormat;
    if (value != std::floor(value)) format += " " + settings.LongTimeFormat;
  }
  // The pattern is parsed anew on every call.
  const TsNumFormatParams params = CreateNumFormatParams(format, settings);
  return FormatNumberValue(value, &params, settings);
}

}  // namespace cellora
