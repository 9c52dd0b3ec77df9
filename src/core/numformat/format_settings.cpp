/*
 * Provides the shared default locale record and a clear-then-fill pair for building a record from
 * partial data. ClearFormatSettings puts each field into its unset form: byte fields 255,
 * separator characters NUL, texts empty, century window -1. FillFormatSettings then copies a value
 * from another record only into fields still holding that form, so anything assigned between the
 * two calls survives.
 */
#include "numformat/format_settings.h"

namespace cellora {

const TFormatSettings& DefaultFormatSettings() {
  // A function-local static is built once on first use, and each caller receives a reference to
  // the same object. It holds exactly the member initializers of TFormatSettings.
  static const TFormatSettings kDefaults{};
  return kDefaults;
}

void ClearFormatSettings(TFormatSettings& settings) {
  settings.PosCurrencyFormat = kUnsetByte;
  settings.NegCurrencyFormat = kUnsetByte;
  settings.CurrencyDecimals = kUnsetByte;
  settings.ThousandSeparator = '\0';
  settings.DecimalSeparator = '\0';
  settings.DateSeparator = '\0';
  settings.TimeSeparator = '\0';
  settings.ListSeparator = '\0';
  // The seven plain text fields are cleared through one pointer list. TimeAMString and
  // TimePMString are among them, but FillFormatSettings never copies them back, so after a clear
  // they stay empty unless set directly.
  for (std::string* s : {&settings.CurrencyString, &settings.ShortDateFormat,
                         &settings.LongDateFormat, &settings.TimeAMString, &settings.TimePMString,
                         &settings.ShortTimeFormat, &settings.LongTimeFormat}) {
    s->clear();
  }
  for (auto& s : settings.ShortMonthNames) s.clear();
  for (auto& s : settings.LongMonthNames) s.clear();
  for (auto& s : settings.ShortDayNames) s.clear();
  for (auto& s : settings.LongDayNames) s.clear();
  settings.TwoDigitYearCenturyWindow = kUnsetCenturyWindow;
}

namespace {

// Each Fill helper replaces the target only when it holds its type's unset form. As a result, a
// NUL separator or an empty text can never survive a fill: both always count as unset.
void FillByte(uint8_t& target, uint8_t def) {
  if (target == kUnsetByte) target = def;
}
void FillChar(char& target, char def) {
  if (target == '\0') target = def;
}
void FillText(std::string& target, const std::string& def) {
  if (target.empty()) target = def;
}
template <size_t N>
void FillTexts(std::array<std::string, N>& target, const std::array<std::string, N>& def) {
  // Name arrays are filled entry by entry, so a partly set array keeps its set names and takes
  // defaults only for its empty slots.
  for (size_t i = 0; i < N; ++i) FillText(target[i], def[i]);
}

}  // namespace

void FillFormatSettings(TFormatSettings& target, const TFormatSettings& defaults) {
  FillByte(target.PosCurrencyFormat, defaults.PosCurrencyFormat);
  FillByte(target.NegCurrencyFormat, defaults.NegCurrencyFormat);
  FillByte(target.CurrencyDecimals, defaults.CurrencyDecimals);
  FillChar(target.ThousandSeparator, defaults.ThousandSeparator);
  FillChar(target.DecimalSeparator, defaults.DecimalSeparator);
  FillChar(target.DateSeparator, defaults.DateSeparator);
  FillChar(target.TimeSeparator, defaults.TimeSeparator);
  FillChar(target.ListSeparator, defaults.ListSeparator);
  FillText(target.CurrencyString, defaults.CurrencyString);
  FillText(target.ShortDateFormat, defaults.ShortDateFormat);
  FillText(target.LongDateFormat, defaults.LongDateFormat);
  FillText(target.ShortTimeFormat, defaults.ShortTimeFormat);
  FillText(target.LongTimeFormat, defaults.LongTimeFormat);
  FillTexts(target.ShortMonthNames, defaults.ShortMonthNames);
  FillTexts(target.LongMonthNames, defaults.LongMonthNames);
  FillTexts(target.ShortDayNames, defaults.ShortDayNames);
  FillTexts(target.LongDayNames, defaults.LongDayNames);
  // The century window uses its own int16 marker, so it is compared against kUnsetCenturyWindow
  // inline rather than through a helper.
  if (target.TwoDigitYearCenturyWindow == kUnsetCenturyWindow) {
    target.TwoDigitYearCenturyWindow = defaults.TwoDigitYearCenturyWindow;
  }
}

}  // namespace cellora
