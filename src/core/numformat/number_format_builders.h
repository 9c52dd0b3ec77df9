// Canonical format strings for the built-in kinds, built from a locale record.
#pragma once

#include <string>
#include <string_view>

#include "base/types.h"
#include "numformat/format_settings.h"

namespace cellora {

// Number kinds only; a date/time kind throws ETabulo (use DateTimeFormatText for those).
// decimals -1 takes the settings' CurrencyDecimals.
std::string BuildNumberFormatString(TsNumberFormat kind, const TFormatSettings& settings,
                                    int decimals = -1, int minIntDigits = 1);
// pos/neg/decimals below 0 take the settings' values; the symbol "?" takes CurrencyString.
std::string CurrencyFormatText(TsNumberFormat kind, const TFormatSettings& settings, int decimals,
                               int posFormat, int negFormat, std::string_view symbol,
                               bool accounting = false);
// denominator < 0: a fixed denominator of -denominator.
std::string FractionFormatText(bool mixed, int numeratorDigits, int denominator);
std::string DateTimeFormatText(TsNumberFormat kind, const TFormatSettings& settings,
                               std::string_view intervalFormat = {});
std::string WithAmPmMarker(std::string_view timeFormat);
// A number text and a currency symbol in one of the 4 positive (negative false) or 16 negative
// currency layouts ("$100", "100 $-").
std::string CurrencyLayoutText(bool negative, int layout, std::string_view number,
                               std::string_view symbol);

}  // namespace cellora
