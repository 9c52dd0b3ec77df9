// Small pieces shared by the OpenDocument reader and writer: lengths with their units, colours,
// numbers as attribute text, date and duration texts, style names derived from sheet names, and
// a text buffer that flushes into a stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/types.h"
#include "formats/zip/streams.h"
#include "model/worksheet.h"

namespace cellora {

// The capacity of the format (also the reader's bounds: indices from limit - 10 on are fill).
inline constexpr uint32_t kOdsMaxRows = 1048576;
inline constexpr uint32_t kOdsMaxCols = 1024;
inline constexpr uint32_t kOdsFillMargin = 10;

inline constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// Digest algorithms of table:protection-key. Without the attribute the key is SHA-1. The
// legacy form holds the 16-bit hash of the older spreadsheet files; with
// loext:protection-key-digest-algorithm-2 set to SHA-1 the key is the SHA-1 digest of it.
inline constexpr std::string_view kOdsDigestSHA1 = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr std::string_view kOdsDigestSHA256 = "http://www.w3.org/2000/09/xmldsig#sha256";
inline constexpr std::string_view kOdsDigestSHA256Enc = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr std::string_view kOdsDigestLegacy =
    "http://docs.oasis-open.org/office/ns/table/legacy-hash-excel";

// The actions a protected table allows, as attributes of its table-protection element ("true"
// allows; a missing attribute forbids), and the protection items that forbid them.
struct TOdsAllowedAction {
  const char* Name;
  TsWorksheetProtection Item;
};
extern const TOdsAllowedAction kOdsAllowedActions[6];

// A length such as "2.258cm", "0.1665in", "12.8pt", "5mm", "1pc" or "20px" in points; a bare
// number counts as points. False (and 0) for text that is not a length.
bool ParseOdsLength(std::string_view text, double& points);

// "#RRGGBB" with upper-case digits from the colour's three low bytes (0x00BBGGRR).
std::string OdsHtmlColor(TsColor color);
// "#rrggbb" (any letter case) to a colour; scNotDefined for anything else ("transparent").
TsColor ParseOdsColor(std::string_view text);

// A number as attribute text: up to 15 significant digits, "." as decimal separator, no
// exponent for ordinary magnitudes. Infinities give "1.#INF" / "-1.#INF".
void AppendOdsNumber(std::string& out, double value);
std::string OdsNumber(double value);
// Fixed notation with `decimals` digits after the point.
void AppendOdsFixed(std::string& out, double value, int decimals);

// "yyyy-mm-ddThh:nn:ss" of a serial date; with fractionDigits > 0 the seconds get that many
// decimals.
std::string OdsDateTimeValue(double serial, int fractionDigits = 0);
// The same with at least `fractionDigits` decimals of the seconds, and as many more (up to 10)
// as reading the text back to the same serial needs.
std::string OdsExactDateTimeValue(double serial, int fractionDigits = 0);
// "PThhHnnMss.zzzS": the value as a duration whose hours count every elapsed hour (whole days
// included), so nothing of the day part is lost.
std::string OdsDurationValue(double value, int fractionDigits = 3);

// "2020-01-31", "2020-01-31T12:30:00.5" to a serial date; false for anything else.
bool ParseOdsDateValue(std::string_view text, double& serial);
// "PT25H30M00S", "P1DT2H" (also with a leading "-") to days; false for anything else.
bool ParseOdsDurationValue(std::string_view text, double& days);

// A text as a style name: characters that an XML name cannot hold, and "_" itself, become
// "_xx_" with the character's hexadecimal code ("My Sheet" -> "My_20_Sheet").
std::string OdsEncodeStyleName(std::string_view text);

// " xmlns:office=\"...\"" and so on for the given prefixes (unknown prefixes are left out).
std::string OdsNamespaceDecls(std::initializer_list<std::string_view> prefixes);

// Collects XML text and hands it to the stream in large blocks.
class TsOdsTextBuffer {
 public:
  explicit TsOdsTextBuffer(TStream& stream, size_t flushSize = 1 << 20);
  ~TsOdsTextBuffer();
  TsOdsTextBuffer(const TsOdsTextBuffer&) = delete;
  TsOdsTextBuffer& operator=(const TsOdsTextBuffer&) = delete;

  TsOdsTextBuffer& operator<<(std::string_view text) {
    text_.append(text);
    if (text_.size() >= flushSize_) Flush();
    return *this;
  }
  TsOdsTextBuffer& operator<<(char c) {
    text_.push_back(c);
    return *this;
  }
  TsOdsTextBuffer& operator<<(int64_t value);
  // Escaped element content (line breaks kept) or attribute value (line breaks and tabs as
  // character references).
  void Escaped(std::string_view text);
  void EscapedAttr(std::string_view text);
  void Number(double value) { AppendOdsNumber(text_, value); }
  // Direct access for writers that build pieces in place.
  std::string& Text() { return text_; }
  void Flush();

 private:
  TStream& stream_;
  std::string text_;
  size_t flushSize_;
};

}  // namespace cellora
