/*
 * Builds canonical format strings for the built-in kinds from a locale record. The parser also
 * calls these builders and compares their output with a parsed section to recognise a built-in
 * kind. BuildNumberFormatString joins an integer digit part, a decimal part and a suffix for each
 * number kind, and hands currency to CurrencyFormatText. CurrencyFormatText fills one of 4
 * positive and one of 16 negative templates, where %0 stands for the number and %1 for the symbol.
 * DateTimeFormatText reshapes the settings' date and time format strings instead.
 */
#include "numformat/number_format_builders.h"

#include <algorithm>
#include <array>

#include "base/exceptions.h"
#include "base/messages.h"
#include "numformat/number_format_parser.h"

namespace cellora {

namespace {

std::string Decimals(int count) {
  // The count is clamped before use. For example, Decimals(3) gives ".000", while 0 or any
  // negative count gives an empty string.
  count = std::clamp(count, 0, kMaxFormatDecimals);
  return count > 0 ? "." + std::string(static_cast<size_t>(count), '0') : std::string();
}

// This range test relies on the date/time kinds being contiguous in the enum, from nfShortDateTime
// through nfTimeInterval.
bool IsDateTimeKind(TsNumberFormat k) { return k >= nfShortDateTime && k <= nfTimeInterval; }

// Fills a template in which %0 stands for the number and %1 for the symbol.
std::string FillTemplate(std::string_view tmpl, const std::string& number, const std::string& sym) {
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // Any character after '%' other than '0' inserts the symbol, and a '%' in the last position is
    // copied literally. Example: "(%1%0)" with number "#,##0.00" and symbol "[$$]" gives
    // "([$$]#,##0.00)".
    if (tmpl[i] == '%' && i + 1 < tmpl.size()) {
      out += tmpl[i + 1] == '0' ? number : sym;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

// The array index is the PosCurrencyFormat (or NegCurrencyFormat) value, so these tables define
// what each layout number means. The default NegCurrencyFormat of 0 selects the bracketed
// "(%1%0)".
constexpr std::array<std::string_view, 4> kPosTemplates = {"%1%0", "%0%1", "%1 %0", "%0 %1"};
constexpr std::array<std::string_view, 16> kNegTemplates = {
    "(%1%0)", "-%1%0", "%1-%0", "%1%0-", "(%0%1)", "-%0%1", "%0-%1", "%0%1-",
    "-%0 %1", "-%1 %0", "%0 %1-", "%1 %0-", "%1 -%0", "%0- %1", "(%1 %0)", "(%0 %1)"};

enum TNegLayout { nlLeading, nlTrailing, nlBrackets };

// front() needs a non-empty template, and every entry in the table is non-empty. A leading '('
// means brackets; otherwise the '-' position is compared with the "%0" position. For "%1%0-", '-'
// at 4 lies after "%0" at 2, so the layout is trailing; for "%1 -%0", '-' at 3 lies before "%0" at
// 4, so it is leading.
TNegLayout NegLayout(std::string_view tmpl) {
  if (tmpl.front() == '(') return nlBrackets;
  return tmpl.find('-') > tmpl.find("%0") ? nlTrailing : nlLeading;
}

// Only the text side is lower-cased, using ASCII only, so word must already be lower case. On a
// match, at receives the index of the first occurrence.
bool ContainsNoCase(std::string_view text, std::string_view word, size_t& at) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < word.size() && same; ++k) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      same = c == word[k];
    }
    if (same) {
      at = i;
      return true;
    }
  }
  return false;
}

// Every occurrence of each marker is removed, then trailing blanks. Example: "hh:nn AM/PM" becomes
// "hh:nn".
std::string WithoutAmPm(std::string_view format) {
  std::string s(format);
  size_t at = 0;
  for (std::string_view word : {"am/pm", "a/p", "ampm"}) {
    while (ContainsNoCase(s, word, at)) s.erase(at, word.size());
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The settings' own date separator counts as a separator, as does a fixed set of common
// punctuation and the blank.
bool IsSeparatorChar(char c, const TFormatSettings& fs) {
  return c == fs.DateSeparator || c == '/' || c == '-' || c == '.' || c == ' ' || c == ',';
}

// The short date format without the letter (either case), separators tidied, month as "mmm".
std::string DatePartWithout(const TFormatSettings& fs, char letter) {
  // Example with 'y': "m/d/yyyy" becomes "m/d/", the trailing '/' is stripped, and "m" is widened
  // to give "mmm/d". With 'd': the second '/' is skipped because the previous character is already
  // a separator, giving "m/yyyy" and then "mmm/yyyy".
  std::string s;
  for (char c : fs.ShortDateFormat) {
    // For a lower-case letter, letter - 32 is its upper-case form, so both cases are dropped.
    if (c == letter || c == letter - 32) continue;
    if (!s.empty() && IsSeparatorChar(c, fs) && IsSeparatorChar(s.back(), fs)) continue;
    s += c;
  }
  while (!s.empty() && IsSeparatorChar(s.back(), fs)) s.pop_back();
  size_t b = 0;
  while (b < s.size() && IsSeparatorChar(s[b], fs)) ++b;
  s.erase(0, b);
  const size_t m = s.find_first_of("mM");
  if (m != std::string::npos) {
    size_t e = m;
    while (e < s.size() && (s[e] == 'm' || s[e] == 'M')) ++e;
    // Only the first month run is changed. "m" or "mm" becomes "mmm", and runs of three or more
    // are left as they are.
    if (e - m < 3) s.replace(m, e - m, "mmm");
  }
  return s;
}

// An empty input gives "[h]:nn:ss", and an input that is already bracketed is returned unchanged.
// Otherwise the text before the first colon is bracketed: "h:nn" becomes "[h]:nn", and "h" becomes
// "[h]".
std::string IntervalFormat(std::string_view format) {
  if (format.empty()) return "[h]:nn:ss";
  if (format.front() == '[') return std::string(format);
  const size_t colon = format.find(':');
  if (colon == std::string_view::npos) return "[" + std::string(format) + "]";
  return "[" + std::string(format.substr(0, colon)) + "]" + std::string(format.substr(colon));
}

std::string AmPmFormat(const std::string& format) {
  size_t at = 0;
  // Any 'a' or 'A' anywhere, such as an existing AM/PM, leaves the format untouched; otherwise "
  // AM/PM" is appended.
  if (ContainsNoCase(format, "a", at)) return format;
  return WithAmPmMarker(format);
}

}  // namespace

std::string BuildNumberFormatString(TsNumberFormat kind, const TFormatSettings& settings,
                                    int decimals, int minIntDigits) {
  if (IsDateTimeKind(kind)) throw ETabulo(msg::kBuildNumberFormatDateTime);
  // A negative count takes CurrencyDecimals, or 2 when that field holds the unset byte, so a
  // cleared record still yields usable output.
  if (decimals < 0) decimals = settings.CurrencyDecimals == kUnsetByte ? 2 : settings.CurrencyDecimals;
  minIntDigits = std::min(minIntDigits, kMaxDigitRun);
  const std::string intPart =
      minIntDigits < 1 ? std::string("#") : std::string(static_cast<size_t>(minIntDigits), '0');
  const std::string decPart = Decimals(decimals);
  switch (kind) {
    case nfFixed: return intPart + decPart;
    case nfFixedTh: {
      std::string s = intPart;
      // The part is padded to at least four characters so the comma always lands three from the
      // right. "0" becomes "###0" and then "#,##0"; five zeros give "00,000".
      if (s.size() < 4) s.insert(0, 4 - s.size(), '#');
      s.insert(s.size() - 3, ",");
      return s + decPart;
    }
    case nfExp: return intPart + decPart + "E+00";
    case nfPercentage: return intPart + decPart + "%";
    case nfFraction: {
      const int d = std::clamp(decimals, 0, kMaxDenominatorDigits);
      return d > 0 ? FractionFormatText(true, d, d) : std::string("# ?\?/??");
    }
    case nfCurrency: case nfCurrencyRed:
      // Passing -1 for both layouts makes them come from the settings; the symbol is the settings'
      // CurrencyString.
      return CurrencyFormatText(kind, settings, decimals, -1, -1, settings.CurrencyString);
    case nfText: return "@";
    // nfGeneral, nfCustom and any other kind not handled above produce an empty string.
    default: return {};
  }
}

std::string CurrencyFormatText(TsNumberFormat kind, const TFormatSettings& settings, int decimals,
                               int posFormat, int negFormat, std::string_view symbol,
                               bool accounting) {
  if (posFormat < 0) posFormat = settings.PosCurrencyFormat;
  if (negFormat < 0) negFormat = settings.NegCurrencyFormat;
  if (decimals < 0) decimals = settings.CurrencyDecimals;
  // Any layout outside its table, including an unset 255 byte, falls back to layout 0.
  posFormat = posFormat < static_cast<int>(kPosTemplates.size()) ? posFormat : 0;
  negFormat = negFormat < static_cast<int>(kNegTemplates.size()) ? negFormat : 0;
  const std::string sym =
      symbol == "?" ? settings.CurrencyString : std::string(symbol);
  const std::string decs = Decimals(decimals);
  const std::string_view neg = kNegTemplates[static_cast<size_t>(negFormat)];
  const TNegLayout layout = NegLayout(neg);
  // In accounting mode the positive and zero sections get "_)" or "_-", reserving the width of the
  // bracket or trailing minus that the negative layout shows, so the digits line up.
  const std::string pad = !accounting ? "" : layout == nlBrackets ? "_)" : layout == nlTrailing ? "_-" : "";
  const std::string red = kind == nfCurrencyRed ? "[red]" : "";
  if (!sym.empty()) {
    // The symbol is wrapped as "[$...]", the form the parser reads back as a currency symbol.
    const std::string s = "[$" + sym + "]";
    const std::string_view pos = kPosTemplates[static_cast<size_t>(posFormat)];
    // This produces three sections: positive, negative, and a zero section built on "0". With the
    // defaults (layouts 0/0, 2 decimals, "$") the result is
    // "[$$]#,##0.00;([$$]#,##0.00);[$$]0.00".
    return FillTemplate(pos, "#,##0" + decs, s) + pad + ";" + red +
           FillTemplate(neg, "#,##0" + decs, s) + ";" + FillTemplate(pos, "0" + decs, s) + pad;
  }
  // With no symbol, the negative template contributes only its sign layout: brackets, trailing
  // minus or leading minus.
  const std::string number = "#,##0" + decs;
  const std::string negative = layout == nlBrackets  ? "(" + number + ")"
                               : layout == nlTrailing ? number + "-"
                                                      : "-" + number;
  // Example: trailing layout, accounting, 0 decimals gives "#,##0_-;#,##0-;0_-".
  return number + pad + ";" + red + negative + ";0" + pad;
}

std::string FractionFormatText(bool mixed, int numeratorDigits, int denominator) {
  numeratorDigits = std::clamp(numeratorDigits, 0, kMaxDigitRun);
  std::string s(static_cast<size_t>(numeratorDigits), '?');
  s += '/';
  if (denominator < 0) {
    // The negation is done in int64_t so that the most negative int does not overflow.
    s += std::to_string(-static_cast<int64_t>(denominator));
  } else {
    // A non-negative denominator is a count of '?' digits, capped at kMaxDenominatorDigits.
    s.append(static_cast<size_t>(std::min(denominator, kMaxDenominatorDigits)), '?');
  }
  return mixed ? "# " + s : s;
}

std::string DateTimeFormatText(TsNumberFormat kind, const TFormatSettings& settings,
                               std::string_view intervalFormat) {
  switch (kind) {
    case nfShortDateTime: return settings.ShortDateFormat + " " + settings.ShortTimeFormat;
    case nfShortDate: return settings.ShortDateFormat;
    case nfLongDate: return settings.LongDateFormat;
    // The 24-hour kinds strip any 12-hour marker from the settings' time format.
    case nfShortTime: return WithoutAmPm(settings.ShortTimeFormat);
    case nfLongTime: return WithoutAmPm(settings.LongTimeFormat);
    // The AM kinds keep an existing marker, or add " AM/PM" if there is none.
    case nfShortTimeAM: return AmPmFormat(settings.ShortTimeFormat);
    case nfLongTimeAM: return AmPmFormat(settings.LongTimeFormat);
    // Day-month drops the year letters from the short date format, and month-year drops the day
    // letters.
    case nfDayMonth: return DatePartWithout(settings, 'y');
    case nfMonthYear: return DatePartWithout(settings, 'd');
    // The interval text comes only from the argument, not from the settings; an empty argument
    // gives "[h]:nn:ss".
    case nfTimeInterval: return IntervalFormat(intervalFormat);
    default: return {};
  }
}

std::string WithAmPmMarker(std::string_view timeFormat) {
  // Any existing marker is stripped first so none is doubled. Example: "h:nn a/p" becomes "h:nn
  // AM/PM".
  return WithoutAmPm(timeFormat) + " AM/PM";
}

}  // namespace cellora

namespace cellora {

std::string CurrencyLayoutText(bool negative, int layout, std::string_view number,
                               std::string_view symbol) {
  const size_t count = negative ? kNegTemplates.size() : kPosTemplates.size();
  // A negative or out-of-range layout uses layout 0. Example: (true, 10, "100", "$") selects "%0
  // %1-" and gives "100 $-".
  const size_t i = layout >= 0 && static_cast<size_t>(layout) < count ? static_cast<size_t>(layout) : 0;
  return FillTemplate(negative ? kNegTemplates[i] : kPosTemplates[i], std::string(number),
                      std::string(symbol));
}

}  // namespace cellora
