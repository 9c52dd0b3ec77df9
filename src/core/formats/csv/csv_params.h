// The one parameter record of delimited text, consulted by every CSV read and write when it runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numformat/format_settings.h"

namespace cellora {

enum TsLineEndingKind : uint8_t { lekSystem, lekCRLF, lekCR, lekLF };

struct TsCSVParams {
  int32_t SheetIndex = 0;
  TsLineEndingKind LineEnding = lekSystem;
  char Delimiter = ';';
  // Reading picks the delimiter among , ; TAB | from the first lines (Delimiter when none
  // stands out); a delimiter the user chose turns this off.
  bool AutoDetectDelimiter = true;
  char QuoteChar = '"';  // NUL: no quoting
  bool QuoteOuterBlanks = true;
  bool TrimOuterBlanks = false;
  std::string Encoding;  // empty: detect when reading, UTF-8 when writing
  bool DetectContentType = true;
  std::string NumberFormat;
  bool AutoDetectNumberFormat = true;
  std::string TrueText = "TRUE";
  std::string FalseText = "FALSE";
  TFormatSettings FormatSettings = UnsetFormatSettings();

  static TFormatSettings UnsetFormatSettings() {
    TFormatSettings fs;
    ClearFormatSettings(fs);
    return fs;
  }
};

extern TsCSVParams GlobalCSVParams;

// The delimiter of delimited text among , ; TAB and |: the one found the same number of times
// in most of the first lines (outside quotes). On a tie the decimal separator loses, then
// `preferred` wins. `preferred` when none is found.
char DetectCSVDelimiter(std::string_view text, char quote, char decimalSeparator, char preferred);

// The text of a line-ending kind; lekSystem is the platform's line break.
const char* LineEndingText(TsLineEndingKind kind);

// The names the CSV encodings are offered under (besides "utf8" and "utf8bom"), compared
// without letter case.
bool IsOfferedCSVEncoding(std::string_view name);

}  // namespace cellora
