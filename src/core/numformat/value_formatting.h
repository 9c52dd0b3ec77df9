// Values rendered for display through analysed number formats. Nothing here throws: NaN gives the
// empty text, infinities "#NUM!", values a format cannot show (dates outside 0001..9999,
// fractions beyond the approximation) the general number text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numformat/format_settings.h"
#include "numformat/number_format_parser.h"

namespace cellora {

// Up to 15 significant digits; exponent notation ("1.5E+20", "1E-05") for very large and very
// small magnitudes.
std::string GeneralNumberText(double value, const TFormatSettings& settings);
void AppendGeneralNumberText(std::string& out, double value, const TFormatSettings& settings);

// Where the TEXT function of the mainstream spreadsheets shows a value otherwise than a cell
// does: "General" fits 11 characters ("0.333333333", "1.23457E+11"), a decimal separator
// without shown decimals stays ("#.##" gives "12."), "am/pm" is written in capitals.
enum TsFormatConventions { fcCellDisplay, fcTextFunction };

// The displayed text of value; params may be null (general format).
std::string FormatNumberValue(double value, const TsNumFormatParams* params,
                              const TFormatSettings& settings,
                              TsFormatConventions conventions = fcCellDisplay);
// Same, into a caller-provided string whose content is replaced (its capacity is reused).
void FormatNumberValue(std::string& out, double value, const TsNumFormatParams* params,
                       const TFormatSettings& settings,
                       TsFormatConventions conventions = fcCellDisplay);

// The colour ("[Red]") of the section that shows `value`; false when that section has none.
bool SectionColorOf(double value, const TsNumFormatParams* params, TsColor& color);

// Continued-fraction approximation with denominator below maxDenominator. Returns false (and
// 0/1) for NaN or |x| above 2^63, which it cannot represent.
bool ApproximateFraction(double x, int64_t maxDenominator, int64_t& numerator,
                         int64_t& denominator);

// A date/time value through a format string; "c" stands for the short date format followed by
// the long time format (the time left out at midnight).
std::string FormatDateTimeText(std::string_view pattern, double value,
                               const TFormatSettings& settings);

}  // namespace cellora
