/*
 * Derives number, date, time and currency settings from a QLocale, and writes them to and reads
 * them from one configuration section. Locale strings are reduced to the single ASCII characters
 * the separators hold, and Qt's date and time patterns are rewritten into the settings' notation.
 * Currency layouts are found by comparing the locale's formatting of 100 and -100 with each
 * layout's sample text.
 */
#include "locale_settings.h"

#include <QStringList>

#include "configuration.h"
#include "numformat/number_format_builders.h"

namespace cellora::app {

namespace {

// Only the first character counts. No-break spaces, narrow no-break spaces and other white space
// become a blank, and the right single quotation mark becomes an apostrophe. Empty text and any
// other character outside printable ASCII give otherwise.
char AsciiOf(const QString& text, char otherwise) {
  if (text.isEmpty()) return otherwise;
  const QChar c = text.at(0);
  if (c.unicode() == 0x00A0 || c.unicode() == 0x202F || c.isSpace()) return ' ';
  if (c.unicode() == 0x2019) return '\'';
  return c.unicode() < 0x80 && c.unicode() >= 0x20 ? static_cast<char>(c.unicode()) : otherwise;
}

// A Qt date pattern ("d MMMM yyyy") in our notation ("d mmmm yyyy").
std::string DatePattern(const QString& qt) {
  QString out;
  bool quoted = false;
  for (QChar c : qt) {
    // Each quote toggles literal text and is written as a double quote, so "d 'de' MMMM" becomes d
    // "de" mmmm; an M inside quotes stays as it is.
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      out += QLatin1Char('"');
      continue;
    }
    out += !quoted && c == QLatin1Char('M') ? QChar(QLatin1Char('m')) : c;
  }
  return out.trimmed().toStdString();
}

// A Qt time pattern ("h:mm:ss AP t") in our notation ("h:nn:ss AM/PM"), the zone left out.
std::string TimePattern(const QString& qt) {
  QString out;
  for (qsizetype i = 0; i < qt.size(); ++i) {
    const QChar c = qt.at(i);
    // m (minutes) becomes n, t (the zone) is dropped, and A or a, with an optional following P or
    // p, becomes AM/PM. The trim removes the blank left where the zone was.
    if (c == QLatin1Char('m')) out += QLatin1Char('n');
    else if (c == QLatin1Char('t')) continue;
    else if (c.toUpper() == QLatin1Char('A')) {
      if (i + 1 < qt.size() && qt.at(i + 1).toUpper() == QLatin1Char('P')) ++i;
      out += QStringLiteral("AM/PM");
    } else out += c;
  }
  return out.trimmed().toStdString();
}

char SeparatorIn(const std::string& pattern, char otherwise) {
  // The first of / . - : wins, so "dd.mm.yyyy" gives '.'; a pattern with none of them gives
  // otherwise.
  for (char c : pattern)
    if (c == '/' || c == '.' || c == '-' || c == ':') return c;
  return otherwise;
}

// The currency layout whose sample of 100 the locale writes the same way.
int LayoutOf(const QLocale& locale, bool negative, const std::string& symbol, int otherwise) {
  QString text = locale.toCurrencyString(negative ? -100.0 : 100.0, QString::fromStdString(symbol), 0);
  // No-break spaces and the U+2212 minus sign are replaced by a blank and '-' before the texts are
  // compared.
  text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
  text.replace(QChar(0x2212), QLatin1Char('-'));
  // Layouts 0..3 are tried for positive amounts and 0..15 for negative ones, the same ranges
  // ReadFormatSettings clamps to. The first match wins; with no match, otherwise is kept.
  for (int i = 0; i < (negative ? 16 : 4); ++i)
    if (QString::fromStdString(CurrencyLayoutText(negative, i, "100", symbol)) == text) return i;
  return otherwise;
}

QString Join(const auto& names) {
  QStringList parts;
  for (const std::string& n : names) parts << QString::fromStdString(n);
  return parts.join(QLatin1Char(';'));
}

template <size_t N>
void Split(const QString& text, std::array<std::string, N>& names) {
  const QStringList parts = text.split(QLatin1Char(';'));
  // A count other than N leaves every name as it was.
  if (parts.size() != static_cast<qsizetype>(N)) return;
  for (size_t i = 0; i < N; ++i) names[i] = parts[static_cast<qsizetype>(i)].toStdString();
}

}  // namespace

TFormatSettings SystemFormatSettings(const QLocale& locale) {
  TFormatSettings fs = DefaultFormatSettings();
  fs.DecimalSeparator = AsciiOf(locale.decimalPoint(), '.');
  // The fallback is whichever of ',' and '.' the decimal separator is not, and a locale that gives
  // both separators the same character is corrected the same way; a decimal ',' therefore gives
  // '.' for thousands and ';' for lists.
  fs.ThousandSeparator = AsciiOf(locale.groupSeparator(), fs.DecimalSeparator == ',' ? '.' : ',');
  if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
  fs.ListSeparator = fs.DecimalSeparator == ',' ? ';' : ',';
  fs.ShortDateFormat = DatePattern(locale.dateFormat(QLocale::ShortFormat));
  fs.LongDateFormat = DatePattern(locale.dateFormat(QLocale::LongFormat));
  fs.DateSeparator = SeparatorIn(fs.ShortDateFormat, '/');
  fs.ShortTimeFormat = TimePattern(locale.timeFormat(QLocale::ShortFormat));
  fs.LongTimeFormat = TimePattern(locale.timeFormat(QLocale::LongFormat));
  fs.TimeSeparator = SeparatorIn(fs.LongTimeFormat, ':');
  if (!locale.amText().isEmpty()) fs.TimeAMString = locale.amText().toStdString();
  if (!locale.pmText().isEmpty()) fs.TimePMString = locale.pmText().toStdString();
  for (int m = 1; m <= 12; ++m) {
    fs.LongMonthNames[static_cast<size_t>(m - 1)] = locale.standaloneMonthName(m, QLocale::LongFormat).toStdString();
    fs.ShortMonthNames[static_cast<size_t>(m - 1)] = locale.standaloneMonthName(m, QLocale::ShortFormat).toStdString();
  }
  for (int d = 1; d <= 7; ++d) {  // Qt counts from Monday, the record from Sunday
    // Monday (1) to Saturday (6) keep their number, and Sunday (7) becomes 0.
    const size_t i = static_cast<size_t>(d % 7);
    fs.LongDayNames[i] = locale.standaloneDayName(d, QLocale::LongFormat).toStdString();
    fs.ShortDayNames[i] = locale.standaloneDayName(d, QLocale::ShortFormat).toStdString();
  }
  const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
  if (!symbol.isEmpty()) fs.CurrencyString = symbol.toStdString();
  fs.PosCurrencyFormat = static_cast<uint8_t>(LayoutOf(locale, false, fs.CurrencyString, fs.PosCurrencyFormat));
  fs.NegCurrencyFormat = static_cast<uint8_t>(LayoutOf(locale, true, fs.CurrencyString, fs.NegCurrencyFormat));
  return fs;
}

bool ReadFormatSettings(const TConfigFile& file, const TFormatSettings& defaults, TFormatSettings& fs) {
  const char* s = kSectionFormatSettings;
  // Without DecimalSeparator the section counts as absent: the result is false and fs is left
  // untouched.
  if (!file.HasKey(s, "DecimalSeparator")) return false;
  fs = defaults;
  auto ch = [&](const char* key, char& target) {
    const QString text = file.ReadString(s, key, QString());
    // An empty value keeps the current character; any other value goes through AsciiOf with the
    // current character as the fallback.
    if (!text.isEmpty()) target = AsciiOf(text, target);
  };
  auto str = [&](const char* key, std::string& target) {
    // Unlike the separators, a key that is present with an empty value sets an empty string.
    if (file.HasKey(s, key)) target = file.ReadString(s, key, QString()).toStdString();
  };
  ch("DecimalSeparator", fs.DecimalSeparator);
  ch("ThousandSeparator", fs.ThousandSeparator);
  ch("ListSeparator", fs.ListSeparator);
  ch("DateSeparator", fs.DateSeparator);
  ch("TimeSeparator", fs.TimeSeparator);
  str("CurrencyString", fs.CurrencyString);
  // Numbers out of range are clamped: decimals to 0..16, the positive layout to 0..3, the negative
  // layout to 0..15.
  fs.CurrencyDecimals = static_cast<uint8_t>(std::clamp(file.ReadInteger(s, "CurrencyDecimals", fs.CurrencyDecimals), 0, 16));
  fs.PosCurrencyFormat = static_cast<uint8_t>(std::clamp(file.ReadInteger(s, "PosCurrencyFormat", fs.PosCurrencyFormat), 0, 3));
  fs.NegCurrencyFormat = static_cast<uint8_t>(std::clamp(file.ReadInteger(s, "NegCurrencyFormat", fs.NegCurrencyFormat), 0, 15));
  str("ShortDateFormat", fs.ShortDateFormat);
  str("LongDateFormat", fs.LongDateFormat);
  str("ShortTimeFormat", fs.ShortTimeFormat);
  str("LongTimeFormat", fs.LongTimeFormat);
  Split(file.ReadString(s, "LongMonthNames", QString()), fs.LongMonthNames);
  Split(file.ReadString(s, "ShortMonthNames", QString()), fs.ShortMonthNames);
  Split(file.ReadString(s, "LongDayNames", QString()), fs.LongDayNames);
  Split(file.ReadString(s, "ShortDayNames", QString()), fs.ShortDayNames);
  return true;
}

void WriteFormatSettings(TConfigFile& file, const TFormatSettings& fs) {
  const char* s = kSectionFormatSettings;
  // DecimalSeparator is always written; ReadFormatSettings needs it to accept the section.
  auto ch = [&](const char* key, char c) { file.WriteString(s, key, QString(QChar::fromLatin1(c))); };
  ch("DecimalSeparator", fs.DecimalSeparator);
  ch("ThousandSeparator", fs.ThousandSeparator);
  ch("ListSeparator", fs.ListSeparator);
  ch("DateSeparator", fs.DateSeparator);
  ch("TimeSeparator", fs.TimeSeparator);
  file.WriteString(s, "CurrencyString", QString::fromStdString(fs.CurrencyString));
  file.WriteInteger(s, "CurrencyDecimals", fs.CurrencyDecimals);
  file.WriteInteger(s, "PosCurrencyFormat", fs.PosCurrencyFormat);
  file.WriteInteger(s, "NegCurrencyFormat", fs.NegCurrencyFormat);
  file.WriteString(s, "ShortDateFormat", QString::fromStdString(fs.ShortDateFormat));
  file.WriteString(s, "LongDateFormat", QString::fromStdString(fs.LongDateFormat));
  file.WriteString(s, "ShortTimeFormat", QString::fromStdString(fs.ShortTimeFormat));
  file.WriteString(s, "LongTimeFormat", QString::fromStdString(fs.LongTimeFormat));
  file.WriteString(s, "LongMonthNames", Join(fs.LongMonthNames));
  file.WriteString(s, "ShortMonthNames", Join(fs.ShortMonthNames));
  file.WriteString(s, "LongDayNames", Join(fs.LongDayNames));
  file.WriteString(s, "ShortDayNames", Join(fs.ShortDayNames));
}

}  // namespace cellora::app
