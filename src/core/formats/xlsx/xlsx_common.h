// Names, tables and small conversions shared by the XLSX reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "model/sheet_protection.h"
#include "model/worksheet.h"
#include "numformat/format_settings.h"

namespace cellora::xlsx {

inline constexpr std::string_view kSchemaMain =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kSchemaDocRels =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kSchemaPkgRels =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kSchemaContentTypes =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kRelTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kRelTypeCore =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

// First id of the number formats a file defines itself.
inline constexpr int32_t kFirstCustomNumFmtId = 164;
inline constexpr int32_t kLastBuiltinNumFmtId = 163;

// Limits of the format.
inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint32_t kMaxCols = 16384;
inline constexpr int32_t kMaxSheetNameLength = 31;
inline constexpr int32_t kMaxTextLength = 32767;

// Pattern name of each fill style (index = TsFillStyle ordinal).
extern const char* const kPatternNames[19];
// Line-style name of each TsLineStyle ordinal.
extern const char* const kLineStyleNames[13];

// The attributes of <sheetProtection> that map onto the sheet's protection set. True protects
// the action (formatCells="0" allows formatting); `Default` is the value of a missing attribute.
struct TSheetProtectionFlag {
  const char* Name;
  TsWorksheetProtection Item;
  bool Default;
};
extern const TSheetProtectionFlag kSheetProtectionFlags[12];

// The "algorithmName" of the salted password hashes.
struct TPasswordAlgorithmName {
  const char* Name;
  TsCryptoAlgorithm Algorithm;
};
extern const TPasswordAlgorithmName kPasswordAlgorithmNames[4];

// The built-in number formats (ids 0..163; empty where none), built from the locale record.
std::vector<std::string> BuiltinNumFormats(const TFormatSettings& settings);

// The 64 colours of the default indexed palette.
const std::vector<TsColor>& DefaultPalette();

// "FFrrggbb" (lower-case hex digits) for an RGB colour.
std::string ColorText(TsColor color);
// An ARGB or RGB hexadecimal text (with or without "#"); scNotDefined when unreadable.
TsColor ParseArgb(std::string_view text);
// The colour lightened (tint > 0) or darkened (tint < 0) by the fraction, in HLS space.
TsColor ApplyTint(TsColor color, double tint);

// "1"/"true" and "0"/"false" in any letter case; other texts give the default.
bool ParseBool(std::string_view text, bool defaultValue);
// Numbers with "." as decimal separator; false for anything else (also for NaN and infinities).
bool ParseDouble(std::string_view text, double& value);
bool ParseInt(std::string_view text, int64_t& value);
// The shortest text that reads back as the same double; never "inf" or "nan".
void AppendDouble(std::string& out, double value);
void AppendInt(std::string& out, int64_t value);

// Built-in error texts; false for any other text.
bool ErrorFromText(std::string_view text, TsErrorValue& error);
std::string_view ErrorText(TsErrorValue error);

// A W3C date-time ("2024-01-02T03:04:05Z", the date alone, fractions of seconds) as a serial.
bool ParseIsoDateTime(std::string_view text, double& serial);
std::string FormatIsoDateTime(double serial);

// The path of a relationship target: relative targets are resolved against the folder of the
// part that names them, absolute ones ("/xl/...") lose their leading "/". "." and ".." are
// resolved; a target that climbs above the package root gives "".
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
// "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels".
std::string RelsPartOf(std::string_view part);

// Texts of cells carry characters XML cannot hold as "_xHHHH_"; a literal "_x" that would read
// as such an escape is itself written "_x005F_x".
void DecodeEscapedChars(std::string& text);
void AppendEscapedChars(std::string& out, std::string_view text);

// Number-format text in the file's dialect (minutes written "mm", not "nn").
std::string ToFileNumFormat(std::string_view formatString);

}  // namespace cellora::xlsx
