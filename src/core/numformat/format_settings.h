// The locale record every formatting and parsing call receives explicitly. Nothing in the core
// reads the operating system's locale: the workbook's record decides.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cellora {

struct TFormatSettings {
  uint8_t PosCurrencyFormat = 0;   // 0..3, layout of a positive currency value
  uint8_t NegCurrencyFormat = 0;   // 0..15, layout of a negative currency value
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string CurrencyString = "$";
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  int16_t TwoDigitYearCenturyWindow = 50;

  bool operator==(const TFormatSettings&) const = default;
};

// The fixed defaults of a new workbook: English month and day names, "." decimals, "," thousands,
// "/" and ":" separators, "$" currency in front, negative currency in parentheses.
const TFormatSettings& DefaultFormatSettings();

// Markers of an unset record: bytes 255, characters NUL, texts empty, century window -1.
inline constexpr uint8_t kUnsetByte = 255;
inline constexpr int16_t kUnsetCenturyWindow = -1;

void ClearFormatSettings(TFormatSettings& settings);
// Copies every still-unset field of target from defaults (AM/PM texts excepted).
void FillFormatSettings(TFormatSettings& target, const TFormatSettings& defaults);

}  // namespace cellora
