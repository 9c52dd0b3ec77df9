/*
 * Supplies the number format dialog's lists and option rules without any window. A TsFormatList
 * holds built-in entries generated per category from the format settings and a currency symbol,
 * followed by the user's entries. It stays empty until Rebuild runs, and ProcessFormatList gives
 * the one shared instance. CategoryOfFormat and IsTextOnlyFormat classify parsed sections,
 * FormatListSample renders each category's sample value through an entry, and the Apply functions
 * edit parsed sections in place.
 */
#include "numformat/format_list.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "numformat/date_time.h"
#include "numformat/number_format_builders.h"
#include "numformat/value_formatting.h"

namespace cellora {

const char* FormatCategoryName(TsFormatCategory category) {
  static const char* const kNames[kFormatCategoryCount] = {
      "Number", "Percent", "Scientific", "Fraction", "Currency", "Date", "Time", "Text"};
  // Indexed by the enum value, so kNames must stay in TsFormatCategory order.
  return kNames[category];
}

namespace {

std::vector<std::string> BuiltinEntries(TsFormatCategory category, const TFormatSettings& fs,
                                        std::string_view symbol) {
  switch (category) {
    case fcNumber:
      return {"General", "0", "0.0", "0.00", "0.000", "#,##0", "#,##0.0", "#,##0.00", "#,##0.000"};
    case fcPercent: return {"0%", "0.0%", "0.00%", "0.000%"};
    case fcScientific: {
      std::vector<std::string> out;
      // 2 signs x 4 decimal counts x 3 exponent digit counts give 24 entries; "-", 2 and 1 give
      // "0.00E-0".
      for (const char* sign : {"+", "-"})
        for (int decimals = 0; decimals <= 3; ++decimals)
          for (int digits = 1; digits <= 3; ++digits)
            out.push_back("0" + (decimals ? "." + std::string(decimals, '0') : std::string()) + "E" +
                          sign + std::string(digits, '0'));
      return out;
    }
    case fcFraction:
      return {"# ?/?", "# ?\?/??", "# ?\?\?/???", "# ?/2", "# ?/4", "# ?/8", "# ?/16", "# ?/32",
              "?/?",   "?/??",     "?/???",       "?/2",   "?/4",   "?/8",   "?/16",   "?/32"};
    case fcCurrency: {
      static const char* const kLayouts[] = {
          "#,##0 [$$];-#,##0 [$$]",          "#,##0.00 [$$];-#,##0.00 [$$]",
          "#,##0 [$$];(#,##0) [$$]",         "#,##0.00 [$$];(#,##0.00) [$$]",
          "#,##0 [$$];[red]-#,##0 [$$]",     "#,##0.00 [$$];[red]-#,##0.00 [$$]",
          "#,##0 [$$];[red](#,##0) [$$]",    "[$$] #,##0;[$$] -#,##0",
          "[$$] #,##0.00;[$$] -#,##0.00",    "[$$] #,##0;[$$] (#,##0)",
          "[$$] #,##0.00;[$$] (#,##0.00)",   "[$$] #,##0;[red][$$] -#,##0",
          "[$$] #,##0.00;[red][$$] -#,##0.00", "[$$] #,##0;[red][$$] (#,##0)"};
      std::vector<std::string> out;
      for (const char* layout : kLayouts) {
        std::string text = layout;
        // Each "[$$]" becomes the symbol in brackets, e.g. with "EUR" "#,##0 [$$]" becomes "#,##0
        // [$EUR]". The next search starts one past the replaced position.
        for (size_t at = text.find("[$$]"); at != std::string::npos; at = text.find("[$$]", at + 1))
          text.replace(at, 4, "[$" + std::string(symbol) + "]");
        out.push_back(text);
      }
      return out;
    }
    case fcDate: {
      const std::string& l = fs.LongDateFormat;
      const std::string& s = fs.ShortDateFormat;
      const std::string& t = fs.ShortTimeFormat;
      // Built by joining the settings' long and short date formats with weekday prefixes and the
      // short time format.
      return {"dddd, " + l + " " + t, "dddd, " + s + " " + t, "dddd, " + l, "dddd, " + s,
              "ddd., " + l + " " + t, "ddd., " + s + " " + t, "ddd., " + l, "ddd., " + s,
              l + " " + t,            s + " " + t,            l,            s,
              "dd. mmmm", "dd. mmm.", "d. mmmm", "d. mmm.", "mmmm dd", "mmmm d", "mmm. dd",
              "mmm. d", "mmmm yyyy", "mmm. yy", "yyyy-mmm", "yy-mmm"};
    }
    case fcTime:
      return {fs.LongTimeFormat, fs.ShortTimeFormat, WithAmPmMarker(fs.LongTimeFormat),
              WithAmPmMarker(fs.ShortTimeFormat), "nn:ss", "nn:ss.0", "nn:ss.00", "nn:ss.000",
              "[h]:nn", "[h]:nn:ss"};
    case fcText: return {"@"};
  }
  return {};
}

}  // namespace

void TsFormatList::Rebuild(const TFormatSettings& settings, std::string_view currencySymbol) {
  // User entries are set aside so that the built-ins can be regenerated first, and they always end
  // up after them.
  std::vector<TsFormatListEntry> user;
  for (TsFormatListEntry& e : entries_)
    if (e.IsUser()) user.push_back(std::move(e));
  entries_.clear();
  for (int c = 0; c < kFormatCategoryCount; ++c)
    for (std::string& text : BuiltinEntries(static_cast<TsFormatCategory>(c), settings, currencySymbol))
      if (Find(text) < 0) entries_.push_back({std::move(text), c + 1});
  for (TsFormatListEntry& e : user)
    if (Find(e.FormatString) < 0) entries_.push_back(std::move(e));
}

int TsFormatList::Find(std::string_view formatString) const {
  // Linear scan with an exact, case-sensitive comparison.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].FormatString == formatString) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> TsFormatList::CategoryEntries(TsFormatCategory category) const {
  std::vector<std::string> out;
  for (const TsFormatListEntry& e : entries_)
    if (e.Category() == category) out.push_back(e.FormatString);
  return out;
}

bool TsFormatList::AddUser(const std::string& formatString, TsFormatCategory category) {
  // The check covers all categories, so a text listed under another category is refused.
  if (Find(formatString) >= 0) return false;
  entries_.push_back({formatString, category + kUserFormatTag});
  return true;
}

int TsFormatList::Remove(std::string_view formatString, TsFormatCategory category) {
  // Counts only entries of `category`, so the result indexes the same list that CategoryEntries
  // returns.
  int position = 0;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Category() != category) continue;
    if (it->FormatString == formatString) {
      entries_.erase(it);
      return position;
    }
    ++position;
  }
  return -1;
}

TsFormatList& ProcessFormatList() {
  static TsFormatList list;
  return list;
}

bool IsTextOnlyFormat(const TsNumFormatSections& sections) {
  // Only a single, non-empty section made entirely of text placeholders qualifies; "@" does.
  if (sections.size() != 1) return false;
  for (const TsNumFormatElement& e : sections[0].Elements)
    if (e.Token != ntTextPlaceholder) return false;
  return !sections[0].Elements.empty();
}

TsFormatCategory CategoryOfFormat(const TsNumFormatParams& params) {
  // Only the first section decides, and the order of the checks settles overlaps: a section
  // flagged both percent and currency counts as percent. No sections means Number.
  if (params.Sections.empty()) return fcNumber;
  const TsNumFormatSectionFlags& f = params.Sections[0].Flags;
  if (f.Contains(sfPercent)) return fcPercent;
  if (f.Contains(sfExponent)) return fcScientific;
  if (f.Contains(sfCurrency)) return fcCurrency;
  if (f.Contains(sfFraction)) return fcFraction;
  if (f.Contains(sfDate)) return fcDate;
  if (f.Contains(sfTime)) return fcTime;
  if (IsTextOnlyFormat(params.Sections)) return fcText;
  return fcNumber;
}

bool HasRedNegative(const TsNumFormatSections& sections) {
  // Only the second section is checked, and it needs both the colour flag and the red colour.
  return sections.size() >= 2 && sections[1].Flags.Contains(sfColor) && sections[1].Color == scRed;
}

double CategorySampleValue(TsFormatCategory category) {
  switch (category) {
    case fcNumber: return -1234.123456;
    case fcPercent: return -0.123456789;
    case fcScientific: return -1234.5678;
    case fcFraction: return -1234;
    case fcCurrency: return -1234.56789;
    case fcDate: {
      // January 1 of the current year, taken from the system clock as a UTC day.
      const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
      double serial = 0;
      TryEncodeDate(static_cast<int>(std::chrono::year_month_day{today}.year()), 1, 1, serial);
      return serial;
    }
    // 9:00:02.235 as a day fraction: 32402.235 / 86400.
    case fcTime: return (9 * 3600 + 2.235) / 86400.0;
    case fcText: return std::nan("");
  }
  return 0;
}

std::string FormatListSample(TsFormatCategory category, const std::string& formatString,
                             const TFormatSettings& settings) {
  const TsNumFormatParams params = CreateNumFormatParams(formatString, settings);
  if (IsTextOnlyFormat(params.Sections)) return "abc";
  double value = CategorySampleValue(category);
  // Formats with IsTimeIntervalFormat get one extra day, so their sample's serial exceeds 1.
  if (params.IsTimeIntervalFormat()) value += 1;
  if (category == fcFraction && !params.Sections.empty()) {
    const TsNumFormatSection& s = params.Sections[0];
    // A value that needs the whole denominator: 1 / (10^d - 3), d the denominator digits.
    const int digits = s.FracDenom > 0 ? s.FracDenom : 1;
    // With a 2-digit denominator the value is 1/97 (about 0.0103), with 1 digit 1/7, and with 3
    // digits 1/997. With a whole-number part it becomes -(1234 + that).
    value = 1.0 / (std::pow(10.0, digits) - 3);
    if (s.FracIntDigits != 0) value = -(1234 + value);
  }
  std::string text = FormatNumberValue(value, &params, settings);
  // An empty rendering is shown as "General".
  return text.empty() ? "General" : text;
}

// --- The option rules -------------------------------------------------------------------------

void ApplyNegativeRed(TsNumFormatSections& sections, bool on) {
  // Off touches only the second section, so a single-section format is left unchanged.
  if (sections.empty()) return;
  auto isColor = [](const TsNumFormatElement& e) { return e.Token == ntColor; };
  if (!on) {
    if (sections.size() < 2) return;
    TsNumFormatSection& neg = sections[1];
    neg.Flags.Exclude(sfColor);
    neg.Color = 0;
    std::erase_if(neg.Elements, isColor);
    return;
  }
  TsNumFormatElement red;
  red.Token = ntColor;
  red.IntValue = static_cast<int32_t>(scRed);
  if (sections.size() == 1) {
    // The new negative section copies the first, drops its colours, and starts with red and a "-"
    // sign element.
    TsNumFormatSection neg = sections[0];
    std::erase_if(neg.Elements, isColor);
    TsNumFormatElement minus;
    minus.Token = ntSign;
    minus.TextValue = "-";
    neg.Elements.insert(neg.Elements.begin(), {red, minus});
    sections.push_back(std::move(neg));
  } else if (std::none_of(sections[1].Elements.begin(), sections[1].Elements.end(), isColor)) {
    sections[1].Elements.insert(sections[1].Elements.begin(), red);
  }
  TsNumFormatSection& neg = sections[1];
  // Every colour element of the negative section is recoloured red, so elements, flag and Color
  // agree.
  for (TsNumFormatElement& e : neg.Elements)
    if (isColor(e)) e.IntValue = static_cast<int32_t>(scRed);
  neg.Flags.Include(sfColor);
  neg.Color = scRed;
}

namespace {

bool IsIntDigits(TsNumFormatToken t) {
  return t == ntIntOptDigits || t == ntIntZeroDigits || t == ntIntSpaceDigits || t == ntIntGroup;
}

}  // namespace

void ApplyThousandSeparator(TsNumFormatSections& sections, bool on) {
  for (TsNumFormatSection& s : sections) {
    TsNumFormatElements& el = s.Elements;
    if (on) {
      // Finds the last integer-digit element; a section without one, such as a date or text
      // section, stays unchanged.
      size_t last = el.size();
      for (size_t i = el.size(); i-- > 0;) {
        if (IsIntDigits(el[i].Token)) {
          last = i;
          break;
        }
      }
      if (last == el.size()) continue;
      // The last digit element becomes the group and keeps its IntValue.
      el[last].Token = ntIntGroup;
      s.Flags.Include(sfThousandSep);
      // The digits before it are covered by the group ("#,##0").
      for (size_t i = last; i-- > 0;)
        if (IsIntDigits(el[i].Token)) el.erase(el.begin() + static_cast<ptrdiff_t>(i));
    } else {
      for (size_t i = el.size(); i-- > 0;) {
        // Only the last group element is turned back into zero digits, with an IntValue of at
        // least 1.
        if (el[i].Token == ntIntGroup) {
          el[i].Token = ntIntZeroDigits;
          if (el[i].IntValue < 1) el[i].IntValue = 1;
          break;
        }
      }
      s.Flags.Exclude(sfThousandSep);
    }
  }
}

void ApplyDecimalPlaces(TsNumFormatSections& sections, int decimals) {
  for (TsNumFormatSection& s : sections) {
    // Fraction, date and time sections are skipped, as are sections without a "0" decimals
    // element.
    if (s.Flags.Contains(sfFraction) || s.Flags.Contains(sfDate) || s.Flags.Contains(sfTime))
      continue;
    TsNumFormatElements& el = s.Elements;
    if (std::none_of(el.begin(), el.end(),
                     [](const TsNumFormatElement& e) { return e.Token == ntZeroDecimals; }))
      continue;
    // Optional and space decimals are removed, leaving only the "0" runs to resize.
    std::erase_if(el, [](const TsNumFormatElement& e) {
      return e.Token == ntOptDecimals || e.Token == ntSpaceDecimals;
    });
    for (size_t i = 0; i < el.size(); ++i) {
      if (el[i].Token != ntZeroDecimals) continue;
      if (decimals > 0) {
        el[i].IntValue = decimals;
      } else {
        // No decimals: the separator goes with them ("0", not "0.").
        el.erase(el.begin() + static_cast<ptrdiff_t>(i));
        // For [int zero, separator, zero decimals] at i = 2, both trailing elements go, leaving i
        // = 1. The --i below then wraps to 0 (or below 0 as unsigned), so ++i revisits the slot
        // that the next element moved into.
        if (i > 0 && el[i - 1].Token == ntDecimalSeparator)
          el.erase(el.begin() + static_cast<ptrdiff_t>(--i));
        --i;
      }
    }
    // A negative count is stored as 0.
    s.Decimals = static_cast<uint8_t>(decimals > 0 ? decimals : 0);
  }
}

char ListSeparatorFor(char decimalSeparator, char otherwise) {
  // Only '.' and ',' have a fixed pairing; any other decimal separator falls back to `otherwise`.
  if (decimalSeparator == '.') return ',';
  if (decimalSeparator == ',') return ';';
  return otherwise;
}

}  // namespace cellora
