/*
 * Helpers shared by the xlsx reader and writer. Fixed tables give the file's names for protection
 * attributes, password algorithms, fill patterns and border styles, and BuiltinNumFormats builds
 * the built-in number formats for a locale. Colours are kept as TsColor, with red in the low byte
 * and blue in bits 16 to 23. ColorText, ParseArgb and DefaultPalette convert between TsColor and
 * the file's hex form, and ApplyTint lightens or darkens a colour through HSL. The remaining
 * functions parse and print bools, numbers, error literals and ISO date-times, resolve
 * relationship targets between package parts, handle _xHHHH_ character escapes and turn the
 * program's minute code n into the file's m.
 */
#include "formats/xlsx/xlsx_common.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "numformat/date_time.h"
#include "numformat/number_format_builders.h"

namespace cellora::xlsx {

// Attribute names of the file's sheet protection, each paired with its sp flag and a boolean.
const TSheetProtectionFlag kSheetProtectionFlags[12] = {
    {"formatCells", spFormatCells, true},     {"formatColumns", spFormatColumns, true},
    {"formatRows", spFormatRows, true},       {"insertColumns", spInsertColumns, true},
    {"insertRows", spInsertRows, true},       {"insertHyperlinks", spInsertHyperlinks, true},
    {"deleteColumns", spDeleteColumns, true}, {"deleteRows", spDeleteRows, true},
    {"sort", spSort, true},                   {"objects", spObjects, false},
    {"selectLockedCells", spSelectLockedCells, false},
    {"selectUnlockedCells", spSelectUnlockedCells, false}};

// Maps the algorithm names written in the file to the salted hash kinds.
const TPasswordAlgorithmName kPasswordAlgorithmNames[4] = {{"SHA-1", caSaltedSHA1},
                                                           {"SHA-256", caSaltedSHA256},
                                                           {"SHA-384", caSaltedSHA384},
                                                           {"SHA-512", caSaltedSHA512}};

// Fill pattern names as spelled in the file, looked up by position.
const char* const kPatternNames[19] = {
    "none",         "solid",          "darkGray",      "mediumGray",    "lightGray",
    "gray125",      "gray0625",       "darkHorizontal", "darkVertical", "darkUp",
    "darkDown",     "lightHorizontal", "lightVertical", "lightUp",      "lightDown",
    "darkTrellis",  "lightTrellis",   "darkGrid",      "lightGrid"};

// Border line style names as spelled in the file, looked up by position.
const char* const kLineStyleNames[13] = {
    "thin",         "medium",        "dashed",     "dotted",           "thick",
    "double",       "hair",          "mediumDashed", "dashDot",        "mediumDashDot",
    "dashDotDot",   "mediumDashDotDot", "slantDashDot"};

namespace {

// Puts the quoted currency symbol after the opening "_(" of each of the first three sections.
std::string WithCurrencySymbol(std::string_view format, std::string_view symbol) {
  // With symbol $, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)" becomes "_(\"$\"* #,##0_);_(\"$\"*
  // (#,##0);_(\"$\"* \"-\"_);_(@_)". Only a "_(" at the very start or right after a section's ';'
  // qualifies, so the inner "(#,##0" is left alone. A ';' or '(' inside quotes neither ends a
  // section nor qualifies.
  std::string out;
  int section = 0;
  bool quoted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    out += c;
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ';') ++section;
    if (!quoted && section < 3 && c == '(' && i > 0 && format[i - 1] == '_' &&
        (i == 1 || format[i - 2] == ';')) {
      out += '"';
      out += symbol;
      out += '"';
    }
  }
  return out;
}

}  // namespace

// The vector is indexed by built-in number format id, from 0 to kLastBuiltinNumFmtId; ids not
// assigned below, 0 and 23 to 36 among them, stay empty strings. Minutes are written "nn", the
// program's own code, and ToFileNumFormat turns them into "mm" for the file.
std::vector<std::string> BuiltinNumFormats(const TFormatSettings& fs) {
  std::vector<std::string> list(kLastBuiltinNumFmtId + 1);
  list[1] = "0";
  list[2] = "0.00";
  list[3] = "#,##0";
  list[4] = "#,##0.00";
  // Ids 5 to 8 follow the locale through CurrencyFormatText, with 0 or 2 decimals in the
  // nfCurrency or nfCurrencyRed form.
  list[5] = CurrencyFormatText(nfCurrency, fs, 0, -1, -1, "?");
  list[6] = CurrencyFormatText(nfCurrencyRed, fs, 0, -1, -1, "?");
  list[7] = CurrencyFormatText(nfCurrency, fs, 2, -1, -1, "?");
  list[8] = CurrencyFormatText(nfCurrencyRed, fs, 2, -1, -1, "?");
  list[9] = "0%";
  list[10] = "0.00%";
  list[11] = "0.00E+00";
  list[12] = "# ?/?";
  list[13] = "# ?\?/??";
  list[14] = DateTimeFormatText(nfShortDate, fs);
  // The standard fixes these texts; only 14 follows the locale's short date.
  list[15] = "d-mmm-yy";
  list[16] = "d-mmm";
  list[17] = "mmm-yy";
  list[18] = "h:nn AM/PM";
  list[19] = "h:nn:ss AM/PM";
  list[20] = "h:nn";
  list[21] = "h:nn:ss";
  list[22] = "m/d/yyyy h:nn";
  list[37] = "_(#,##0_);(#,##0)";
  list[38] = "_(#,##0_);[Red](#,##0)";
  list[39] = "_(#,##0.00_);(#,##0.00)";
  list[40] = "_(#,##0.00_);[Red](#,##0.00)";
  list[42] = "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
  list[44] = "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)";
  // Ids 41 and 43 are 42 and 44 with the locale's currency symbol inserted, so 42 and 44 must be
  // filled first.
  list[41] = WithCurrencySymbol(list[42], fs.CurrencyString);
  list[43] = WithCurrencySymbol(list[44], fs.CurrencyString);
  list[45] = "nn:ss";
  list[46] = "[h]:nn:ss";
  list[47] = "nn:ss.0";
  list[48] = "##0.0E+00";
  list[49] = "@";
  return list;
}

const std::vector<TsColor>& DefaultPalette() {
  // Built once, on the first call; a function-local static is initialised once even when calls run
  // concurrently.
  static const std::vector<TsColor> palette = [] {
    // RGB texts of the classic 64-entry palette: 8 basic colours, then 56 standard ones.
    static const uint32_t rgb[64] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    std::vector<TsColor> v;
    for (uint32_t c : rgb)
      v.push_back(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
    return v;
  }();
  return palette;
}

std::string ColorText(TsColor color) {
  // Writes alpha FF, then red, green and blue in lowercase hex: TsColor 0x332211 gives "FF112233".
  // Any bits above the blue byte are ignored.
  return fmt::format("FF{:02x}{:02x}{:02x}", color & 0xFF, (color >> 8) & 0xFF,
                     (color >> 16) & 0xFF);
}

// Accepts an optional '#' followed by six hex digits, or by eight whose first two (alpha) are
// dropped; "FF112233" gives 0x332211. Any other length, a non-hex character or a sign gives
// scNotDefined.
TsColor ParseArgb(std::string_view text) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.size() == 8) text.remove_prefix(2);
  if (text.size() != 6) return scNotDefined;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + 6, v, 16);
  if (ec != std::errc() || end != text.data() + 6) return scNotDefined;
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

namespace {

// The usual HSL helper: h is wrapped once into 0..1, and the channel is read off the piecewise hue
// ramp between m1 and m2.
double HueToRgb(double m1, double m2, double h) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (h < 1.0 / 6) return m1 + (m2 - m1) * h * 6;
  if (h < 0.5) return m2;
  if (h < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

}  // namespace

TsColor ApplyTint(TsColor color, double tint) {
  // A tint of 0, a non-finite tint, and any colour with bits set above the blue byte all come back
  // unchanged. Other tints are clamped to -1..1.
  if (tint == 0 || !std::isfinite(tint) || (color & 0xFF000000u) != 0) return color;
  tint = std::clamp(tint, -1.0, 1.0);
  double r = (color & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0,
         b = ((color >> 16) & 0xFF) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // h, s and l are the colour in HSL, each in 0..1; a grey (mx == mn) keeps hue and saturation at
  // 0.
  double l = (mx + mn) / 2, h = 0, s = 0;
  if (mx != mn) {
    double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  // A negative tint scales lightness toward 0 and a positive one moves it toward 1: l 0.4 with
  // tint 0.5 gives 0.7, and with tint -0.25 gives 0.3.
  l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
  double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  double m1 = 2 * l - m2;
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  // A grey stays grey: 0x808080 (l about 0.502) with tint -0.5 gives l 0.251, so every channel is
  // 64 and the result is 0x404040.
  uint32_t R = byte(s == 0 ? l : HueToRgb(m1, m2, h + 1.0 / 3));
  uint32_t G = byte(s == 0 ? l : HueToRgb(m1, m2, h));
  uint32_t B = byte(s == 0 ? l : HueToRgb(m1, m2, h - 1.0 / 3));
  return R | (G << 8) | (B << 16);
}

// Matches only these exact spellings, without trimming; anything else, such as "yes" or " 1",
// returns defaultValue.
bool ParseBool(std::string_view text, bool defaultValue) {
  if (text == "1" || text == "true" || text == "TRUE" || text == "True") return true;
  if (text == "0" || text == "false" || text == "FALSE" || text == "False") return false;
  return defaultValue;
}

// Surrounding blanks are trimmed and one leading '+' is dropped, since from_chars refuses it, so
// "+1.5 " gives 1.5. Trailing characters, overflow, and the "inf" or "nan" that from_chars parses
// all return false and leave value unchanged.
bool ParseDouble(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r'))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ParseInt(std::string_view text, int64_t& value) {
  // Tries an exact integer first. Otherwise it falls back to ParseDouble and accepts a whole value
  // of magnitude up to 9.0e15, which is below 2^53, so the conversion is exact: "4.0" gives 4,
  // "2e3" gives 2000, and "2.5" and "1e20" fail. Through the fallback, blanks and a '+' are
  // tolerated, so " 7" gives 7.
  if (text.empty()) return false;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) {
    double d = 0;  // "3.0" and "1e2" appear in the wild
    if (!ParseDouble(text, d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return false;
    v = static_cast<int64_t>(d);
  }
  value = v;
  return true;
}

void AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) value = 0;  // callers write non-finite values as errors
  if (value == 0) value = 0;              // no "-0"
  char buf[32];
  // to_chars without a format gives the shortest text that reads back to the same double, which
  // fits in 32 characters; on failure nothing is appended.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, ec == std::errc() ? end : buf);
}

void AppendInt(std::string& out, int64_t value) {
  // 24 characters hold any int64; the longest, the minimum value, takes 20.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, ec == std::errc() ? end : buf);
}

namespace {

struct TErrorName {
  std::string_view Text;
  TsErrorValue Value;
};
// Both lookups use this one table, so reading and writing agree; each text and each value appears
// once.
constexpr TErrorName kErrorNames[] = {
    {"#NULL!", errEmptyIntersection}, {"#DIV/0!", errDivideByZero}, {"#VALUE!", errWrongType},
    {"#REF!", errIllegalRef},         {"#NAME?", errWrongName},     {"#NUM!", errOverflow},
    {"#N/A", errArgError}};

}  // namespace

// Matching is exact and case-sensitive; error stays unchanged when nothing matches.
bool ErrorFromText(std::string_view text, TsErrorValue& error) {
  for (const TErrorName& e : kErrorNames)
    if (e.Text == text) {
      error = e.Value;
      return true;
    }
  return false;
}

std::string_view ErrorText(TsErrorValue error) {
  for (const TErrorName& e : kErrorNames)
    if (e.Value == error) return e.Text;
  return "#N/A";  // what other programs show for a value they do not know
}

namespace {

// Reads exactly digits decimal digits. text and value change only on success, so "2a" with digits
// 2 fails and leaves text as it was.
bool TakeUInt(std::string_view& text, size_t digits, uint32_t& value) {
  if (text.size() < digits) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  text.remove_prefix(digits);
  value = v;
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

// Accepts "YYYY-MM-DD", optionally followed by 'T' or a space and a time, or a time alone,
// detected by a ':' at index 2. Times are "hh:mm" with optional ":ss" and any number of fraction
// digits, which are added as seconds: "06:00:00" gives 0.25 and "12:30" gives about 0.520833.
// Characters after the parsed part, such as a zone suffix, are not examined. serial changes only
// on success.
bool ParseIsoDateTime(std::string_view text, double& serial) {
  uint32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  double date = 0, time = 0, frac = 0;
  // A time of day alone ("10:10:10") is a fraction of a day.
  const bool timeOnly = text.size() >= 3 && text[2] == ':';
  if (!timeOnly) {
    if (!TakeUInt(text, 4, y) || !TakeChar(text, '-') || !TakeUInt(text, 2, mo) ||
        !TakeChar(text, '-') || !TakeUInt(text, 2, d))
      return false;
    if (!TryEncodeDate(static_cast<int32_t>(y), mo, d, date)) return false;
  }
  if (timeOnly || TakeChar(text, 'T') || TakeChar(text, ' ')) {
    if (!TakeUInt(text, 2, h) || !TakeChar(text, ':') || !TakeUInt(text, 2, mi)) return false;
    if (TakeChar(text, ':') && !TakeUInt(text, 2, s)) return false;
    if (TakeChar(text, '.')) {
      double scale = 0.1;
      while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        // Each digit is weighted one decimal place lower, so ".25" adds 0.25 seconds.
        frac += (text[0] - '0') * scale;
        scale /= 10;
        text.remove_prefix(1);
      }
    }
    if (!TryEncodeTime(h, mi, s, 0, time)) return false;
  }
  serial = date + time + frac / 86400.0;
  return true;
}

// Returns an empty string when the serial does not decode; otherwise whole seconds with a fixed
// "Z" suffix.
std::string FormatIsoDateTime(double serial) {
  TsDateParts date;
  TsTimeParts time;
  if (!TryDecodeDateTime(serial, date, time)) return {};
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", date.Year, date.Month, date.Day,
                     time.Hour, time.Minute, time.Second);
}

// A target starting with '/' is resolved from the package root, and any other target from the
// source part's folder. Empty and "." segments are skipped, and ".." drops one segment. Source
// "xl/worksheets/sheet1.xml" with "../drawings/d1.xml" gives "xl/drawings/d1.xml". A ".." above
// the root returns an empty string, and results never start with '/'.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
  std::vector<std::string_view> parts;
  if (!target.empty() && target[0] == '/') {
    target.remove_prefix(1);
  } else {
    size_t slash = sourcePart.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? "" : sourcePart.substr(0, slash);
    while (!folder.empty()) {
      size_t p = folder.find('/');
      parts.push_back(folder.substr(0, p));
      folder = p == std::string_view::npos ? "" : folder.substr(p + 1);
    }
  }
  while (!target.empty()) {
    size_t p = target.find('/');
    std::string_view seg = target.substr(0, p);
    target = p == std::string_view::npos ? "" : target.substr(p + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else {
      parts.push_back(seg);
    }
  }
  std::string out;
  for (std::string_view seg : parts) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", "a.xml" gives "_rels/a.xml.rels", and the
// empty part gives "_rels/.rels".
std::string RelsPartOf(std::string_view part) {
  size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) +
         ".rels";
}

namespace {

// Length 7 and the code unit of an "_xHHHH_" at pos, or 0.
bool EscapeAt(std::string_view text, size_t pos, uint32_t& unit) {
  // Checks the bounds before indexing; only '_', 'x', four hex digits of either case and '_'
  // match. unit may hold a partial value after a failed match.
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_')
    return false;
  unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return false;
    unit = unit * 16 + d;
  }
  return true;
}

}  // namespace

void DecodeEscapedChars(std::string& text) {
  // Texts without "_x" are left as they are, without copying.
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  uint32_t unit = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t low = 0;
    // Only a high surrogate escape immediately followed by a low one combines: "_xD800__xDC00_"
    // gives code point 0x10000, written as four UTF-8 bytes.
    if (EscapeAt(text, i, unit) && unit >= 0xD800 && unit <= 0xDBFF && EscapeAt(text, i + 7, low) &&
        low >= 0xDC00 && low <= 0xDFFF) {
      // A character beyond the basic plane, escaped as its two UTF-16 code units.
      const uint32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      i += 14;
    } else if (EscapeAt(text, i, unit) && unit == 0) {
      i += 7;  // a NUL has no place in a text
    } else if (EscapeAt(text, i, unit) && (unit < 0xD800 || unit > 0xDFFF)) {
      if (unit < 0x80) {
        out += static_cast<char>(unit);
      } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
      }
      i += 7;
    } else {
      out += text[i++];
    }
  }
  text.swap(out);
}

void AppendEscapedChars(std::string& out, std::string_view text) {
  // Only an underscore that begins a valid escape is escaped, as "_x005F_", the underscore's own
  // code. So "_x0041_" is written as "_x005F_x0041_", and DecodeEscapedChars gives back the
  // literal text. No other character is escaped here.
  uint32_t unit = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && EscapeAt(text, i, unit)) out += "_x005F_";
    else out += text[i];
  }
}

// Turns the minute code n/N into the file's m/M. It leaves untouched quoted text, a character
// after a backslash, bracketed parts such as [h] or [Red], and the word General, which holds an n
// itself. "h:nn:ss" gives "h:mm:ss"; an unclosed '[' ends the conversion at that point.
std::string ToFileNumFormat(std::string_view formatString) {
  std::string out(formatString);
  bool quoted = false;
  for (size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '\\') {
      // Skips the escaped character, so \n stays a literal n.
      ++i;
    } else if (c == '[') {
      size_t close = out.find(']', i);
      if (close == std::string::npos) break;
      i = close;
    } else if ((c == 'G' || c == 'g') && i + 7 <= out.size() &&
               (out.compare(i, 7, "General") == 0 || out.compare(i, 7, "general") == 0)) {
      i += 6;
    } else if (c == 'n' || c == 'N') {
      out[i] = c == 'n' ? 'm' : 'M';
    }
  }
  return out;
}

}  // namespace cellora::xlsx
