// Typed texts read as values with an explicit locale record: numbers, currency values, fractions,
// dates and times. Failures are reported by the result (value left 0), never by exceptions.
#pragma once

#include <string>
#include <string_view>

#include "numformat/format_settings.h"

namespace cellora {

// A number with the record's decimal separator, optional sign, exponent and correctly placed
// thousands separators ("1,234.5"); blanks around it are ignored.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);

// A number carrying one of the known currency symbols: "12 USD", "$ -12", "(12)$".
bool ParseCurrencyText(std::string_view text, double& value, std::string& symbol,
                       const TFormatSettings& settings);

// "1 1/2" (mixed) or "3/16"; digits is the length of the denominator text.
bool ParseFractionText(std::string_view text, double& value, bool& mixed, int& digits);

// "TRUE" or "FALSE" in any letter case, blanks around it ignored.
bool TryStrToBool(std::string_view text, bool& value);

// A date in the order of the short date format (day, month, year as numbers or month names),
// or year first with four digits; without a year the current year; two-digit years through the
// century window.
bool TryStrToDate(std::string_view text, double& value, const TFormatSettings& settings);
// "h:mm", "h:mm:ss", "h:mm:ss.zzz", optionally followed by an AM/PM marker.
bool TryStrToTime(std::string_view text, double& value, const TFormatSettings& settings);
// A date, a time, or a date and a time separated by a blank.
bool TryStrToDateTime(std::string_view text, double& value, const TFormatSettings& settings);

}  // namespace cellora
