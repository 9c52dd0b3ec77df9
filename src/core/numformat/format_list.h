// What the number format dialog offers and how its options rewrite a format: the process-wide
// list of format strings by category, the category of a format, the samples the list shows, and
// the "Negative in red", "Thousand separator" and "Decimal places" rules. Kept free of any
// window so that the rules are tested on their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "numformat/format_settings.h"
#include "numformat/number_format_parser.h"

namespace cellora {

enum TsFormatCategory : uint8_t {
  fcNumber, fcPercent, fcScientific, fcFraction, fcCurrency, fcDate, fcTime, fcText
};
inline constexpr int kFormatCategoryCount = 8;
// "Number", "Percent", ... in category order.
const char* FormatCategoryName(TsFormatCategory category);

// Tags of list entries: category + 1 for built-in entries, category + 1000 for those the user
// added.
inline constexpr int kUserFormatTag = 1000;

struct TsFormatListEntry {
  std::string FormatString;
  int Tag = 0;
  TsFormatCategory Category() const {
    return static_cast<TsFormatCategory>(Tag >= kUserFormatTag ? Tag - kUserFormatTag : Tag - 1);
  }
  bool IsUser() const { return Tag >= kUserFormatTag; }
};

class TsFormatList {
 public:
  // Rebuilds the built-in entries from the settings (the date and time entries follow its
  // formats; the currency entries carry `currencySymbol`), keeping the user's entries after them.
  void Rebuild(const TFormatSettings& settings, std::string_view currencySymbol = "$");
  const std::vector<TsFormatListEntry>& Entries() const { return entries_; }
  // Index of the entry with that exact text, or -1.
  int Find(std::string_view formatString) const;
  std::vector<std::string> CategoryEntries(TsFormatCategory category) const;
  // Adds a user entry unless the text is listed already; returns whether it was added.
  bool AddUser(const std::string& formatString, TsFormatCategory category);
  // Removes the entry of `category` with that text (built-in ones too, until the next rebuild);
  // returns its position among the category's entries, or -1.
  int Remove(std::string_view formatString, TsFormatCategory category);

 private:
  std::vector<TsFormatListEntry> entries_;
};

// The one list of the process, shared by every number format dialog.
TsFormatList& ProcessFormatList();

// The category a format belongs to, from its first section.
TsFormatCategory CategoryOfFormat(const TsNumFormatParams& params);
// Whether the format has a negative section shown in red.
bool HasRedNegative(const TsNumFormatSections& sections);
bool IsTextOnlyFormat(const TsNumFormatSections& sections);

// The value each category's entries are shown with.
double CategorySampleValue(TsFormatCategory category);
// The text a list entry shows: its category's sample through it ("abc" for the text format).
std::string FormatListSample(TsFormatCategory category, const std::string& formatString,
                             const TFormatSettings& settings);

// "Negative in red": on adds (or recolours) a red negative section, off removes its colour.
void ApplyNegativeRed(TsNumFormatSections& sections, bool on);
// "Thousand separator": groups the last integer digits of every section, or ungroups them.
void ApplyThousandSeparator(TsNumFormatSections& sections, bool on);
// "Decimal places": every run of "0" decimals gets `decimals` digits and optional decimals go;
// fractions, dates and times and formats without "0" decimals stay as they are.
void ApplyDecimalPlaces(TsNumFormatSections& sections, int decimals);

// The list separator that goes with a decimal separator: "," with ".", ";" with ",", else
// `otherwise`.
char ListSeparatorFor(char decimalSeparator, char otherwise);

}  // namespace cellora
