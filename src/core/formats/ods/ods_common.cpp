/*
 * Converts between model values and the attribute text of OpenDocument spreadsheets, and buffers
 * the XML the writer produces. Lengths become points, colours map between 0x00BBGGRR values and
 * "#RRGGBB", and numbers, dates and durations are formatted and parsed. OdsExactDateTimeValue
 * relies on ParseOdsDateValue to check that its text reads back to the same serial.
 * TsOdsTextBuffer holds text in one string and writes it to the stream when a checked append
 * reaches the flush size, on Flush, or on destruction.
 */
#include "formats/ods/ods_common.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/xml/xml_text.h"
#include "numformat/date_time.h"

namespace cellora {

// Six pairs, matching the array size in the extern declaration of the header.
const TOdsAllowedAction kOdsAllowedActions[6] = {
    {"select-protected-cells", spSelectLockedCells}, {"select-unprotected-cells", spSelectUnlockedCells},
    {"insert-columns", spInsertColumns},              {"insert-rows", spInsertRows},
    {"delete-columns", spDeleteColumns},              {"delete-rows", spDeleteRows}};

namespace {

// from_chars takes no leading '+', so one is dropped first. The whole text must be consumed and
// the value finite, so "12abc", "", "inf" and "nan" all fail.
bool ParseDouble(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A sign, trailing text or a value above 2^32-1 fails, so only plain decimal digits pass.
bool ParseUInt(std::string_view text, uint32_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes only the last two decimal digits, zero-padded: 7 gives "07" and 123 gives "23"; callers
// pass values below 60.
void AppendTwo(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

// The trailing run of letters is the unit and everything before it must parse as a number:
// "2.54cm" gives 2.54 * 72 / 2.54 = 72 points. Units are case-sensitive and only trailing blanks
// are trimmed, so "5 mm" and "5CM" fail and leave points at 0.
bool ParseOdsLength(std::string_view text, double& points) {
  points = 0;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  size_t unitStart = text.size();
  while (unitStart > 0 && std::isalpha(static_cast<unsigned char>(text[unitStart - 1])))
    --unitStart;
  std::string_view unit = text.substr(unitStart);
  double value = 0;
  if (!ParseDouble(text.substr(0, unitStart), value)) return false;
  double factor = 1.0;
  if (unit.empty() || unit == "pt") factor = 1.0;
  else if (unit == "mm") factor = 72.0 / 25.4;
  else if (unit == "cm") factor = 72.0 / 2.54;
  else if (unit == "in" || unit == "inch") factor = 72.0;
  else if (unit == "pc") factor = 12.0;
  else if (unit == "px") factor = 0.75;
  else return false;
  points = value * factor;
  return true;
}

// The lowest byte is red: 0x00336699 gives "#996633".
std::string OdsHtmlColor(TsColor color) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%.2X%.2X%.2X", color & 0xFF, (color >> 8) & 0xFF,
                (color >> 16) & 0xFF);
  return buf;
}

// The inverse of OdsHtmlColor: "#996633" packs red 0x99, green 0x66 and blue 0x33 back into
// 0x00336699.
TsColor ParseOdsColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return scNotDefined;
  uint32_t rgb[3];
  for (int i = 0; i < 3; ++i) {
    int hi = HexDigit(text[1 + 2 * i]), lo = HexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return scNotDefined;
    rgb[i] = static_cast<uint32_t>(hi * 16 + lo);
  }
  return rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
}

// NaN is written as 0 and negative zero as "0". Other values keep at most 15 significant digits,
// so 1/3 gives "0.333333333333333". Integers from 1e15 up also take that path, and 1e20 gives
// "1e+20".
void AppendOdsNumber(std::string& out, double value) {
  if (std::isinf(value)) {
    out.append(value < 0 ? "-1.#INF" : "1.#INF");
    return;
  }
  if (std::isnan(value)) value = 0;
  char buf[40];
  // Integers of ordinary size are the common case and need no precision handling.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value));
    out.append(buf, res.ptr);
    return;
  }
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  out.append(buf, res.ptr);
}

std::string OdsNumber(double value) {
  std::string s;
  AppendOdsNumber(s, value);
  return s;
}

void AppendOdsFixed(std::string& out, double value, int decimals) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  out.append(buf, res.ptr);
}

// A serial that cannot be decoded gives the fixed text below. Milliseconds are cut, not rounded,
// to at most three digits: 456 ms with one digit gives ".4".
std::string OdsDateTimeValue(double serial, int fractionDigits) {
  TsDateParts date;
  TsTimeParts time;
  if (!TryDecodeDateTime(serial, date, time)) return "1899-12-30T00:00:00";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", static_cast<int>(date.Year),
                date.Month, date.Day, time.Hour, time.Minute, time.Second);
  std::string s = buf;
  if (fractionDigits > 0) {
    char ms[8];
    std::snprintf(ms, sizeof ms, "%03u", time.Millisecond);
    s += '.';
    s.append(ms, static_cast<size_t>(std::min(fractionDigits, 3)));
  }
  return s;
}

// Hours are not wrapped into days: 1.5 days is 129600000 ms and gives "PT36H00M00.000S" with the
// default three digits. The sign goes before "PT", and a non-finite value or one above 9e15 ms is
// written as a zero duration.
std::string OdsDurationValue(double value, int fractionDigits) {
  bool negative = value < 0;
  double ms = std::round(std::fabs(value) * kMsPerDay);
  if (!std::isfinite(ms) || ms > 9.0e15) ms = 0;
  auto total = static_cast<uint64_t>(ms);
  uint64_t hours = total / 3600000;
  auto minutes = static_cast<uint32_t>(total / 60000 % 60);
  auto seconds = static_cast<uint32_t>(total / 1000 % 60);
  auto millis = static_cast<uint32_t>(total % 1000);
  std::string s = negative ? "-PT" : "PT";
  if (hours < 10) s += '0';
  s += std::to_string(hours);
  s += 'H';
  AppendTwo(s, minutes);
  s += 'M';
  AppendTwo(s, seconds);
  if (fractionDigits > 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03u", millis);
    s += '.';
    s.append(buf, static_cast<size_t>(std::min(fractionDigits, 3)));
  }
  s += 'S';
  return s;
}

// The date splits at the first '-' after position 0 and at the last one, so "-0005-03-01" has year
// -5. Text after 'Z' or '+' is dropped, so a zone offset is not applied. "T12:30:00.5" adds (43200
// + 1800 + 0.5) / 86400 of a day.
bool ParseOdsDateValue(std::string_view text, double& serial) {
  // yyyy-mm-dd, optionally "T" and hh:nn:ss with a fraction of seconds
  size_t t = text.find('T');
  std::string_view date = text.substr(0, t);
  size_t d1 = date.find('-', 1), d2 = date.rfind('-');
  if (d1 == std::string_view::npos || d2 == d1) return false;
  int32_t year = 0;
  uint32_t month = 0, day = 0;
  std::string_view ys = date.substr(0, d1);
  bool negYear = !ys.empty() && ys[0] == '-';
  if (negYear) ys.remove_prefix(1);
  uint32_t uy = 0;
  if (!ParseUInt(ys, uy) || !ParseUInt(date.substr(d1 + 1, d2 - d1 - 1), month) ||
      !ParseUInt(date.substr(d2 + 1), day))
    return false;
  year = negYear ? -static_cast<int32_t>(uy) : static_cast<int32_t>(uy);
  if (!TryEncodeDate(year, month, day, serial)) return false;
  if (t == std::string_view::npos) return true;
  std::string_view time = text.substr(t + 1);
  size_t zone = time.find_first_of("Z+");
  if (zone != std::string_view::npos) time = time.substr(0, zone);
  size_t c1 = time.find(':'), c2 = time.rfind(':');
  if (c1 == std::string_view::npos || c2 == c1) return false;
  uint32_t h = 0, m = 0;
  double s = 0;
  if (!ParseUInt(time.substr(0, c1), h) || !ParseUInt(time.substr(c1 + 1, c2 - c1 - 1), m) ||
      !ParseDouble(time.substr(c2 + 1), s) || h > 24 || m > 59 || s < 0 || s >= 61)
    return false;
  serial += (h * 3600.0 + m * 60.0 + s) / 86400.0;
  return true;
}

// The plain text is kept when it reads back to the same serial. Otherwise the seconds of the day
// come straight from the serial and get one more decimal at a time, from max(fractionDigits, 1) up
// to 10, until the text reads back exactly; failing that, the last text built is returned.
std::string OdsExactDateTimeValue(double serial, int fractionDigits) {
  std::string s = OdsDateTimeValue(serial, fractionDigits);
  double back = 0;
  if (!std::isfinite(serial) || (ParseOdsDateValue(s, back) && back == serial)) return s;
  TsDateParts date;
  TsTimeParts time;
  double day = std::floor(serial);
  const double seconds = (serial - day) * 86400.0;
  // up to 10 decimals the seconds of a day stay below 2^53 units
  for (int digits = std::max(fractionDigits, 1); digits <= 10; ++digits) {
    const auto scale = static_cast<uint64_t>(std::pow(10.0, digits));
    auto units = static_cast<uint64_t>(std::llround(seconds * static_cast<double>(scale)));
    double d = day;
    // Rounding can reach a whole day: at one digit, 86399.96 s gives 864000 units, which is 86400
    // * 10, so the text becomes 00:00:00.0 of the next day.
    if (units >= 86400 * scale) {
      units -= 86400 * scale;
      d += 1;
    }
    if (!TryDecodeDateTime(d, date, time)) return s;
    const uint64_t whole = units / scale;
    char buf[96];
    // %0*llu pads the fraction to `digits` places, so 5 units at three digits give ".005".
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u.%0*llu",
                  static_cast<int>(date.Year), date.Month, date.Day,
                  static_cast<unsigned>(whole / 3600), static_cast<unsigned>(whole / 60 % 60),
                  static_cast<unsigned>(whole % 60), digits,
                  static_cast<unsigned long long>(units % scale));
    s = buf;
    if (ParseOdsDateValue(s, back) && back == serial) break;
  }
  return s;
}

// Each component is digits and points followed by one letter, and 'T' switches 'M' from months to
// minutes. Months count as 30 days and years as 365, and order and repetition are not checked.
// "P1DT2H" is 86400 + 7200 = 93600 s, 1.0833 days; "P", "PT" and a number without a letter fail.
bool ParseOdsDurationValue(std::string_view text, double& days) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.front() != 'P') return false;
  text.remove_prefix(1);
  double total = 0;  // seconds
  bool inTime = false, any = false;
  while (!text.empty()) {
    if (text.front() == 'T') {
      inTime = true;
      text.remove_prefix(1);
      continue;
    }
    size_t unit = 0;
    while (unit < text.size() && (std::isdigit(static_cast<unsigned char>(text[unit])) ||
                                  text[unit] == '.'))
      ++unit;
    if (unit == 0 || unit == text.size()) return false;
    double value = 0;
    if (!ParseDouble(text.substr(0, unit), value)) return false;
    switch (text[unit]) {
      case 'D': total += value * 86400.0; break;
      case 'H': total += value * 3600.0; break;
      case 'M': total += inTime ? value * 60.0 : value * 30.0 * 86400.0; break;
      case 'S': total += value; break;
      case 'Y': total += value * 365.0 * 86400.0; break;
      default: return false;
    }
    any = true;
    text.remove_prefix(unit + 1);
  }
  if (!any) return false;
  days = (negative ? -total : total) / 86400.0;
  return true;
}

// Bytes from 0x80 up pass, so UTF-8 text is kept. Others become lower-case hex without padding: a
// blank gives "_20_", '_' gives "_5f_" and a tab gives "_9_".
std::string OdsEncodeStyleName(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    bool plain = std::isalnum(c) || c == '-' || c == '.' || c >= 0x80;
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "_%x_", c);
      out += buf;
    }
  }
  return out;
}

// Output follows the order of `prefixes`; an unknown prefix adds nothing, and one given twice is
// declared twice.
std::string OdsNamespaceDecls(std::initializer_list<std::string_view> prefixes) {
  static constexpr std::pair<std::string_view, std::string_view> kNamespaces[] = {
      {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
      {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
      {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
      {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
      {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
      {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
      {"xlink", "http://www.w3.org/1999/xlink"},
      {"dc", "http://purl.org/dc/elements/1.1/"},
      {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
      {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
      {"presentation", "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"},
      {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
      {"chart", "urn:oasis:names:tc:opendocument:xmlns:chart:1.0"},
      {"dr3d", "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0"},
      {"math", "http://www.w3.org/1998/Math/MathML"},
      {"form", "urn:oasis:names:tc:opendocument:xmlns:form:1.0"},
      {"script", "urn:oasis:names:tc:opendocument:xmlns:script:1.0"},
      {"config", "urn:oasis:names:tc:opendocument:xmlns:config:1.0"},
      {"ooo", "http://openoffice.org/2004/office"},
      {"ooow", "http://openoffice.org/2004/writer"},
      {"oooc", "http://openoffice.org/2004/calc"},
      {"dom", "http://www.w3.org/2001/xml-events"},
      {"xforms", "http://www.w3.org/2002/xforms"},
      {"xsd", "http://www.w3.org/2001/XMLSchema"},
      {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
      {"rpt", "http://openoffice.org/2005/report"},
      {"of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2"},
      {"xhtml", "http://www.w3.org/1999/xhtml"},
      {"grddl", "http://www.w3.org/2003/g/data-view#"},
      {"tableooo", "http://openoffice.org/2009/table"},
      {"drawooo", "http://openoffice.org/2010/draw"},
      {"calcext", "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"},
      {"loext", "urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"},
      {"field", "urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0"},
      {"formx", "urn:openoffice:names:experimental:ooxml-odf-interop:xmlns:form:1.0"},
      {"css3t", "http://www.w3.org/TR/css3-text/"},
  };
  std::string out;
  for (std::string_view prefix : prefixes)
    for (const auto& [p, uri] : kNamespaces)
      if (p == prefix) {
        out += " xmlns:";
        out += p;
        out += "=\"";
        out += uri;
        out += '"';
      }
  return out;
}

// ---- TsOdsTextBuffer ------------------------------------------------------------------------

TsOdsTextBuffer::TsOdsTextBuffer(TStream& stream, size_t flushSize)
    : stream_(stream), flushSize_(flushSize) {
  // Appends check the size only after adding, so the text can pass flushSize by one piece; the
  // extra room usually spares a reallocation then.
  text_.reserve(flushSize + 4096);
}

// An exception leaving a destructor would end the program, so it is swallowed here.
TsOdsTextBuffer::~TsOdsTextBuffer() {
  try {
    Flush();
  } catch (...) {
    // a failed final write was already reported by the explicit Flush of the writer
  }
}

// Like the char operator, this skips the flush check; the text goes out with the next checked
// append or Flush.
TsOdsTextBuffer& TsOdsTextBuffer::operator<<(int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  text_.append(buf, res.ptr);
  return *this;
}

void TsOdsTextBuffer::Escaped(std::string_view text) {
  AppendXMLEscaped(text_, text, false);
  if (text_.size() >= flushSize_) Flush();
}

void TsOdsTextBuffer::EscapedAttr(std::string_view text) {
  AppendXMLEscaped(text_, text, true);
  if (text_.size() >= flushSize_) Flush();
}

// The text is cleared only after WriteString returns, so when it throws the text stays and the
// destructor tries once more.
void TsOdsTextBuffer::Flush() {
  if (text_.empty()) return;
  stream_.WriteString(text_);
  text_.clear();
}

}  // namespace cellora
