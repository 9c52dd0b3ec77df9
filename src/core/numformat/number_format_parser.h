// Number-format strings in the notation of spreadsheet files, cut into sections and elements and
// classified as one of the built-in kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/set.h"
#include "base/types.h"
#include "numformat/format_settings.h"

namespace cellora {

enum TsNumFormatToken : uint8_t {
  ntGeneral, ntText, ntThousandSeparator, ntDecimalSeparator,
  ntYear, ntMonth, ntDay, ntHour, ntMinute, ntSecond, ntMilliseconds, ntAmPm, ntMonthOrMinute,
  ntDateTimeSeparator, ntSign, ntSignBracket,
  ntIntOptDigits, ntIntZeroDigits, ntIntSpaceDigits, ntIntGroup,
  ntZeroDecimals, ntOptDecimals, ntSpaceDecimals,
  ntExpChar, ntExpSign, ntExpDigits, ntPercent, ntFactor, ntFractionSymbol,
  ntNumOptDigits, ntNumSpaceDigits, ntNumZeroDigits,
  ntDenomOptDigits, ntDenomSpaceDigits, ntDenomZeroDigits, ntFixedDenominator,
  ntCurrencySymbol, ntLocaleCode, ntColor, ntCompare, ntSpace, ntEscaped, ntRepeat, ntCharWidth,
  ntTextPlaceholder
};

struct TsNumFormatElement {
  TsNumFormatToken Token = ntText;
  int32_t IntValue = 0;     // run length, letter count (negative = elapsed), colour, number
  double FloatValue = 0.0;  // the number of a condition
  std::string TextValue;    // literal text, symbol, operator of a condition, "AM" on 12-hour hours
  bool operator==(const TsNumFormatElement&) const = default;
};
using TsNumFormatElements = std::vector<TsNumFormatElement>;

enum TsNumFormatSectionFlag : uint8_t {
  sfPercent, sfExponent, sfCurrency, sfFraction, sfDate, sfTime, sfTimeInterval, sfText, sfColor,
  sfThousandSep, sfFactor
};
using TsNumFormatSectionFlags = TSet<TsNumFormatSectionFlag, uint32_t>;

struct TsNumFormatSection {
  TsNumFormatElements Elements;
  TsNumFormatSectionFlags Flags;
  TsNumberFormat NumberFormat = nfGeneral;
  uint8_t Decimals = 0;
  uint8_t MinIntDigits = 0;
  double ScaleFactor = 1.0;
  int32_t FracIntDigits = 0;
  int32_t FracNumDigits = 0;
  int32_t FracDenom = 0;  // negative: a fixed denominator
  std::string CurrencySymbol;
  TsColor Color = scBlack;  // RGB, or scPaletteIndexMask | index for "[ColorN]"
  bool operator==(const TsNumFormatSection&) const = default;
};
using TsNumFormatSections = std::vector<TsNumFormatSection>;

// Status codes of the parser; 0 is a valid format.
enum : int32_t {
  nfsOK = 0,
  nfsColorNumber = 1,       // "[Color…]" whose number is not an integer in range
  nfsBracket = 3,           // bracket syntax
  nfsDateMixedNumber = 7,   // date/time with percent, exponent, currency or fraction
  nfsQuote = 8,             // unterminated quoted text
  nfsTwoCurrencies = 9,
  nfsTwoFractions = 10,
  nfsTwoExponents = 11,
  nfsGeneral = 12,          // "G" not starting "General"
  nfsCountRange = 13,       // a digit count or fixed denominator beyond the supported bounds
};

// Bounds of counts taken from a format string.
inline constexpr int32_t kMaxFormatDecimals = 30;
inline constexpr int32_t kMaxDenominatorDigits = 9;
inline constexpr int64_t kMaxFixedDenominator = 2147483647;
inline constexpr int32_t kMaxDigitRun = 255;

class TsNumFormatParser {
 public:
  TsNumFormatParser(std::string_view formatString, const TFormatSettings& settings);

  int32_t Status() const { return status_; }
  TsNumberFormat NumFormat() const;
  int32_t Decimals() const;
  std::string CurrencySymbol() const;
  bool IsDateTimeFormat() const;
  bool IsTimeIntervalFormat() const;
  TsNumFormatSections Sections() const { return sections_; }
  const TsNumFormatSections& SectionsRef() const { return sections_; }
  std::string FormatString() const;

 private:
  TsNumFormatSections sections_;
  int32_t status_ = nfsOK;
};

// An analysed format string as the workbook keeps it.
class TsNumFormatParams {
 public:
  TsNumFormatSections Sections;
  std::string NumFormatStr;  // the text it was made from

  TsNumberFormat NumFormat() const;
  int32_t Decimals() const;
  std::string CurrencySymbol() const;
  bool IsDateTimeFormat() const;
  bool IsTimeIntervalFormat() const;
  std::string FormatString() const;
  bool operator==(const TsNumFormatParams& o) const { return Sections == o.Sections; }
};

// Parses a format string; the returned params are empty (no section) when the status is not 0.
TsNumFormatParams CreateNumFormatParams(std::string_view formatString,
                                        const TFormatSettings& settings, int32_t* status = nullptr);

// The workbook's list of distinct analysed formats, looked up by equal format string.
class TsNumFormatList {
 public:
  explicit TsNumFormatList(const TFormatSettings* settings) : settings_(settings) {}
  // Index of an entry made from the same string, else a new entry; -1 for an empty string.
  int32_t AddFormat(std::string_view formatString);
  int32_t Find(std::string_view formatString) const;
  const TsNumFormatParams* Get(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Clear() {
    items_.clear();
    byString_.clear();
  }
  // Replaces the entries by those of `other`, which is left empty; each list keeps its own
  // locale record.
  void TakeItemsFrom(TsNumFormatList& other);

 private:
  const TFormatSettings* settings_;
  std::vector<std::unique_ptr<TsNumFormatParams>> items_;
  std::unordered_map<std::string, int32_t> byString_;
};

// Section writer. withExtras adds what the classification ignores but files must keep:
// conditions, locale codes and "_x" padding.
std::string SectionFormatString(const TsNumFormatSection& section, bool withExtras = true);
std::string SectionsFormatString(const TsNumFormatSections& sections);

}  // namespace cellora
