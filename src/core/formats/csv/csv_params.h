// The one parameter record of delimited text, consulted by every CSV read and write when it runs.
#pragma once

#include <cstdint>
#include <string>

#include "numformat/format_settings.h"

namespace cellora {

enum TsLineEndingKind : uint8_t { lekSystem, lekCRLF, lekCR, lekLF };

struct TsCSVParams {
  int32_t SheetIndex = 0;
  TsLineEndingKind LineEnding = lekSystem;
  char Delimiter = ';';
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

// The text of a line-ending kind; lekSystem is the platform's line break.
const char* LineEndingText(TsLineEndingKind kind);

// The names the CSV encodings are offered under (besides "utf8" and "utf8bom"), compared
// without letter case.
bool IsOfferedCSVEncoding(std::string_view name);

}  // namespace cellora
