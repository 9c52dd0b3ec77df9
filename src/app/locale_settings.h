// The workbook format settings of the user: built from the system locale, or as chosen in the
// format settings dialog and kept in the configuration file (section "FormatSettings").
#pragma once

#include <QLocale>

#include "numformat/format_settings.h"

namespace cellora::app {

class TConfigFile;

inline constexpr const char* kSectionFormatSettings = "FormatSettings";

// Separators, date and time formats, month and day names and currency of a locale. Characters a
// record cannot hold (a non-ASCII group separator) become their nearest ASCII stand-in.
TFormatSettings SystemFormatSettings(const QLocale& locale = QLocale::system());

// True when the file holds a record (the user chose one); `settings` then receives it, with
// missing keys taken from `defaults`.
bool ReadFormatSettings(const TConfigFile& file, const TFormatSettings& defaults, TFormatSettings& settings);
void WriteFormatSettings(TConfigFile& file, const TFormatSettings& settings);

}  // namespace cellora::app
