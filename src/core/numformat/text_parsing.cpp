/*
 * Turns typed cell text into values: TRUE/FALSE, numbers with the locale's decimal and thousand
 * separators, amounts with a known currency symbol, fractions, and dates and times as serial
 * numbers from TryEncodeDate and TryEncodeTime. Each of these parsers fails unless the text it
 * examines is used up entirely. Dates are cut into at most three tokens, then mapped to day, month
 * and year by a month name or by the field order of the short date format, with two-digit years
 * widened around the current year. TryStrToDateTime tries a date, then a time, then each blank as
 * the split between a date and a time, adding the two serials.
 */
#include "numformat/text_parsing.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cctype>
#include <cmath>

#include "base/ascii.h"
#include "numformat/currencies.h"
#include "numformat/date_time.h"

namespace cellora {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// At most 18 digits, so the value always fits in int64_t without overflow; an empty or non-digit
// text fails and leaves value untouched.
bool ParseUnsigned(std::string_view s, int64_t& value) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return true;
}

int CurrentYear() {
  // The calendar day is taken from system_clock, so the year is that of UTC, not of the local time
  // zone.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day{today}.year());
}

int ExpandYear(int64_t year, size_t digits, const TFormatSettings& fs) {
  // Three or more digits are taken as written: "024" stays year 24.
  if (digits > 2) return static_cast<int>(year);
  const int current = CurrentYear();
  const int window = fs.TwoDigitYearCenturyWindow;
  // With a window the century is chosen so the year lands at or above current minus window: at
  // threshold 1974, 30 gives 1930, which is below, so 2030, while 80 stays 1980.
  if (window > 0) {
    const int threshold = current - window;
    int y = static_cast<int>(year) + threshold / 100 * 100;
    if (y < threshold) y += 100;
    return y;
  }
  // Without a window the two digits go into the current century.
  return static_cast<int>(year) + current / 100 * 100;
}

// Which of day, month and year the short date format names first, second, third: "mdy", "dmy",
// ... Kept in a small value, since every typed date asks for it.
struct TDateOrder {
  char Fields[4] = {};
  size_t Find(char field) const {
    for (size_t i = 0; i < 3; ++i)
      if (Fields[i] == field) return i;
    return std::string::npos;
  }
  char operator[](size_t i) const { return Fields[i]; }
  // Drops a field, moving the later ones forward.
  void Erase(size_t at) {
    // Fields[3] stays '\0', so the last of the three slots becomes empty after an erase.
    for (size_t i = at; i < 3; ++i) Fields[i] = Fields[i + 1];
  }
};

TDateOrder DateOrder(const TFormatSettings& fs) {
  TDateOrder order;
  size_t n = 0;
  for (char c : fs.ShortDateFormat) {
    const char l = AsciiLower(c);
    // The first occurrence of each of d, m and y sets the order, case ignored, so "dd.MM.yyyy"
    // gives "dmy"; letters the format lacks are appended in m, d, y order, so all three are always
    // present.
    if ((l == 'd' || l == 'm' || l == 'y') && order.Find(l) == std::string::npos)
      order.Fields[n++] = l;
  }
  for (char l : std::string_view("mdy")) {
    if (order.Find(l) == std::string::npos) order.Fields[n++] = l;
  }
  return order;
}

int MonthByName(std::string_view word, const TFormatSettings& fs) {
  for (size_t i = 0; i < 12; ++i) {
    // Short or long names from the settings, case ignored; 0 means no month matched, which
    // TokenizeDate treats as failure.
    if (AsciiEqualNoCase(word, fs.ShortMonthNames[i]) || AsciiEqualNoCase(word, fs.LongMonthNames[i])) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

struct TDateToken {
  bool isMonthName = false;
  int64_t number = 0;
  size_t digits = 0;
};

// The tokens of a date text; more than three make it no date.
struct TDateTokens {
  TDateToken Items[4];
  size_t Count = 0;
  size_t size() const { return Count; }
  const TDateToken& operator[](size_t i) const { return Items[i]; }
  void push_back(const TDateToken& t) { Items[Count++] = t; }
};

// A comma separates only in a date with a month name ("Dec 31, 2024"), and never where it is the
// decimal separator: "1,2" and "12,31" are no dates.
bool IsDateSeparator(char c, const TFormatSettings& fs, bool commaSeparates) {
  return c == fs.DateSeparator || c == '/' || c == '-' || c == '.' || c == ' ' || (c == ',' && commaSeparates);
}

bool TokenizeDate(std::string_view s, const TFormatSettings& fs, TDateTokens& tokens) {
  bool letters = false;
  // Any letter or non-ASCII byte makes the text a candidate for a month name, and only then may a
  // comma separate.
  for (char c : s) letters = letters || (static_cast<unsigned char>(c) >= 0x80 || std::isalpha(static_cast<unsigned char>(c)));
  const bool commaSeparates = letters && fs.DecimalSeparator != ',';
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsDateSeparator(c, fs, commaSeparates)) {
      ++i;
      continue;
    }
    size_t j = i;
    TDateToken t;
    if (IsDigit(c)) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      if (!ParseUnsigned(s.substr(i, j - i), t.number)) return false;
      t.digits = j - i;
    } else {
      while (j < s.size() && !IsDateSeparator(s[j], fs, commaSeparates) && !IsDigit(s[j])) ++j;
      // A non-digit run up to the next separator or digit must name a month, else the text is no
      // date.
      t.number = MonthByName(s.substr(i, j - i), fs);
      if (t.number == 0) return false;
      t.isMonthName = true;
    }
    tokens.push_back(t);
    i = j;
    // The fourth token still fits in Items before this check rejects it.
    if (tokens.size() > 3) return false;
  }
  // A single number is never taken as a date.
  return tokens.size() >= 2;
}

bool DateFromTokens(const TDateTokens& tokens, const TFormatSettings& fs, int& y, int& m, int& d) {
  // Without a year in the text the current one, looked up only then.
  bool haveYear = false;
  size_t yearDigits = 4;
  int64_t yearNumber = 0;
  int named = -1;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].isMonthName) {
      if (named >= 0) return false;
      named = static_cast<int>(i);
    }
  }
  if (named >= 0) {
    m = static_cast<int>(tokens[static_cast<size_t>(named)].number);
    TDateTokens rest;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (static_cast<int>(i) != named) rest.push_back(tokens[i]);
    }
    // With a month name and one number, a number of more than two digits or above 31 is the year
    // and the day is 1; otherwise it is the day, in the current year.
    if (rest.size() == 1) {
      const bool isYear = rest[0].digits > 2 || rest[0].number > 31;
      d = isYear ? 1 : static_cast<int>(rest[0].number);
      if (isYear) {
        haveYear = true;
        yearNumber = rest[0].number;
        yearDigits = rest[0].digits;
      }
    } else {
      // With two numbers, a first one longer than two digits is the year; otherwise the short date
      // format decides whether the year comes before the day.
      bool yearFirst = rest[0].digits > 2;
      if (!yearFirst) {
        const TDateOrder order = DateOrder(fs);
        yearFirst = order.Find('y') < order.Find('d');
      }
      const TDateToken& yt = yearFirst ? rest[0] : rest[1];
      d = static_cast<int>((yearFirst ? rest[1] : rest[0]).number);
      haveYear = true;
      yearNumber = yt.number;
      yearDigits = yt.digits;
    }
  } else {
    TDateOrder order = DateOrder(fs);
    // Three numbers starting with more than two digits are read as year, month, day whatever the
    // locale's order.
    if (tokens.size() == 3 && tokens[0].digits > 2) order = TDateOrder{{'y', 'm', 'd', '\0'}};
    // Two numbers drop the year from the order, so with "mdy" the text "12/31" is month 12, day 31
    // in the current year.
    if (tokens.size() == 2) order.Erase(order.Find('y'));
    for (size_t i = 0; i < tokens.size(); ++i) {
      const int64_t n = tokens[i].number;
      // Numbers above 9999 fail here; TryStrToDate itself rejects only a month or day below 1 and
      // passes the rest to TryEncodeDate.
      if (n > 9999) return false;
      switch (order[i]) {
        case 'd': d = static_cast<int>(n); break;
        case 'm': m = static_cast<int>(n); break;
        default:
          haveYear = true;
          yearNumber = n;
          yearDigits = tokens[i].digits;
          break;
      }
    }
  }
  if (!haveYear) {
    y = CurrentYear();
    return true;
  }
  if (yearNumber > 9999) return false;
  y = ExpandYear(yearNumber, yearDigits, fs);
  return true;
}

bool StripAmPm(std::string_view& s, const TFormatSettings& fs, int& half) {
  half = 0;
  for (int h = 1; h <= 2; ++h) {
    for (std::string_view marker :
         {std::string_view(h == 1 ? fs.TimeAMString : fs.TimePMString),
          std::string_view(h == 1 ? "AM" : "PM"), std::string_view(h == 1 ? "A" : "P")}) {
      // Locale strings come first, then "AM"/"PM", then "A"/"P", all as case-insensitive suffixes;
      // AM forms are tried before PM forms, and a marker must leave text before it, so "PM" alone
      // is no time.
      if (marker.empty() || s.size() <= marker.size()) continue;
      if (AsciiEqualNoCase(s.substr(s.size() - marker.size()), marker)) {
        s = Trim(s.substr(0, s.size() - marker.size()));
        half = h;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool TryStrToBool(std::string_view text, bool& value) {
  text = Trim(text);
  if (AsciiEqualNoCase(text, "TRUE")) value = true;
  else if (AsciiEqualNoCase(text, "FALSE")) value = false;
  else return false;
  return true;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
  value = 0.0;
  const std::string_view s = Trim(text);
  const char decSep = settings.DecimalSeparator ? settings.DecimalSeparator : '.';
  const char thSep = settings.ThousandSeparator;
  std::string norm;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') norm += '-';
    ++i;
  }
  size_t intDigits = 0, groupDigits = 0;
  bool grouped = false, fracDigits = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      norm += c;
      ++intDigits;
      ++groupDigits;
    } else if (c == thSep && thSep != decSep && intDigits > 0 && (grouped ? groupDigits == 3 : groupDigits <= 3)) {
      grouped = true;
      groupDigits = 0;
    } else {
      break;
    }
  }
  // "1,234" passes, while "12,34" ends with a two-digit group and fails.
  if (grouped && groupDigits != 3) return false;
  // The locale decimal separator is rewritten as '.', which std::from_chars expects; the fraction
  // may be empty, as in "5.".
  if (i < s.size() && s[i] == decSep) {
    norm += '.';
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      norm += s[i];
      fracDigits = true;
    }
  }
  // At least one digit is needed before or after the separator, so "." or "-" alone fails.
  if (intDigits == 0 && !fracDigits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    norm += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) norm += s[i++];
    // An exponent mark needs digits after its optional sign.
    if (i == start) return false;
  }
  if (i != s.size()) return false;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (ec != std::errc() || end != norm.data() + norm.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ParseCurrencyText(std::string_view text, double& value, std::string& symbol,
                       const TFormatSettings& settings) {
  value = 0.0;
  symbol.clear();
  // Symbols are tried in the order CurrencySymbols() lists them; only the first occurrence of a
  // symbol is removed, and the first symbol whose removal leaves a number wins.
  for (const std::string& sym : CurrencySymbols()) {
    const size_t at = text.find(sym);
    if (sym.empty() || at == std::string_view::npos) continue;
    std::string rest(text.substr(0, at));
    rest += text.substr(at + sym.size());
    std::string_view work = Trim(rest);
    bool negative = false;
    // A negative amount may be in parentheses or carry a minus before or after the number, with
    // blanks allowed around symbol and sign.
    if (work.size() >= 2 && work.front() == '(' && work.back() == ')') {
      work = Trim(work.substr(1, work.size() - 2));
      negative = true;
    } else if (!work.empty() && work.front() == '-') {
      work = Trim(work.substr(1));
      negative = true;
    } else if (!work.empty() && work.back() == '-') {
      work = Trim(work.substr(0, work.size() - 1));
      negative = true;
    }
    double v = 0.0;
    if (TryStrToFloat(work, v, settings)) {
      value = negative ? -v : v;
      symbol = sym;
      return true;
    }
  }
  return false;
}

bool ParseFractionText(std::string_view text, double& value, bool& mixed, int& digits) {
  value = 0.0;
  mixed = false;
  digits = 0;
  // Every field is the run of digits since the last blank or bar.
  std::string_view whole, numerator, field;
  bool haveBar = false;
  size_t fieldStart = 0;
  // Digits extend the current field; a blank closes the whole-number field, a bar closes the
  // numerator, and any other character or a second bar fails.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) continue;
    if (c == ' ') {
      whole = text.substr(fieldStart, i - fieldStart);
    } else if (c == '/') {
      if (haveBar) return false;
      haveBar = true;
      numerator = text.substr(fieldStart, i - fieldStart);
    } else {
      return false;
    }
    fieldStart = i + 1;
  }
  field = text.substr(std::min(fieldStart, text.size()));
  int64_t w = 0, n = 0, d = 0;
  if (!haveBar || (!whole.empty() && !ParseUnsigned(whole, w)) || !ParseUnsigned(numerator, n) ||
      !ParseUnsigned(field, d) || d == 0) {
    return false;
  }
  // "1 3/4" gives whole 1, numerator 3, denominator 4, so 1.75, with mixed true and digits 1, the
  // denominator's digit count.
  value = static_cast<double>(n) / static_cast<double>(d) + static_cast<double>(w);
  mixed = !whole.empty();
  digits = static_cast<int>(field.size());
  return true;
}

bool TryStrToDate(std::string_view text, double& value, const TFormatSettings& settings) {
  value = 0.0;
  TDateTokens tokens;
  int y = 0, m = 0, d = 0;
  double serial = 0.0;
  if (!TokenizeDate(Trim(text), settings, tokens) || !DateFromTokens(tokens, settings, y, m, d) ||
      m < 1 || d < 1 || !TryEncodeDate(y, static_cast<uint32_t>(m), static_cast<uint32_t>(d), serial)) {
    return false;
  }
  value = serial;
  return true;
}

bool TryStrToTime(std::string_view text, double& value, const TFormatSettings& settings) {
  value = 0.0;
  std::string_view s = Trim(text);
  int half = 0;
  const bool marked = StripAmPm(s, settings, half);
  int64_t parts[3] = {0, 0, 0};
  int count = 0;
  int64_t ms = 0;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && IsDigit(s[j])) ++j;
    // Each part is a digit run; a missing run, a fourth part or one longer than 18 digits fails.
    if (j == i || count == 3 || !ParseUnsigned(s.substr(i, j - i), parts[count])) return false;
    ++count;
    i = j;
    if (i == s.size()) break;
    // After three parts, or after two followed by the decimal separator or '.', the rest must be
    // the fraction of a second.
    if (count == 3 || ((s[i] == settings.DecimalSeparator || s[i] == '.') && count >= 2)) {
      if (s[i] != settings.DecimalSeparator && s[i] != '.') return false;
      const std::string_view frac = s.substr(i + 1);
      int64_t f = 0;
      if (!ParseUnsigned(frac, f)) return false;
      // The fraction is scaled to milliseconds by its digit count: ".5" gives 500 and ".1234"
      // gives 123.4, rounded to 123; ".9996" rounds to 1000 and is rejected below.
      double scaled = static_cast<double>(f) * 1000.0 / std::pow(10.0, static_cast<double>(frac.size()));
      ms = std::llround(scaled);
      if (count == 2) {  // "mm:ss.zz" is not a time of day
        return false;
      }
      break;
    }
    if (s[i] != settings.TimeSeparator && s[i] != ':') return false;
    ++i;
    if (i == s.size()) return false;
  }
  // A bare number is a time only with an AM/PM marker, as in "3 PM".
  if (count == 0 || (count == 1 && !marked)) return false;
  int64_t hour = parts[0];
  if (marked) {
    if (hour < 1 || hour > 12) return false;
    // With a marker, 12 AM maps to 0, 12 PM to 12 and 3 PM to 15.
    hour = (hour % 12) + (half == 2 ? 12 : 0);
  }
  double fraction = 0.0;
  if (hour > 23 || ms > 999 ||
      !TryEncodeTime(static_cast<uint32_t>(hour), static_cast<uint32_t>(parts[1]),
                     static_cast<uint32_t>(parts[2]), static_cast<uint32_t>(ms), fraction)) {
    return false;
  }
  value = fraction;
  return true;
}

bool TryStrToDateTime(std::string_view text, double& value, const TFormatSettings& settings) {
  const std::string_view s = Trim(text);
  // The whole text is tried as a date first, then as a time.
  if (TryStrToDate(s, value, settings) || TryStrToTime(s, value, settings)) return true;
  // Each blank, from the left, is tried as the split between a date and a time; the first split
  // where both halves parse wins and the serials are added.
  for (size_t at = s.find(' '); at != std::string_view::npos; at = s.find(' ', at + 1)) {
    double date = 0.0, time = 0.0;
    if (TryStrToDate(s.substr(0, at), date, settings) &&
        TryStrToTime(s.substr(at + 1), time, settings)) {
      value = date + time;
      return true;
    }
  }
  value = 0.0;
  return false;
}

}  // namespace cellora
