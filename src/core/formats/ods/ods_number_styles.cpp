/*
 * Converts spreadsheet number-format strings to OpenDocument number-style elements and back. For
 * writing, TsSpreadOpenDocNumFormatParser takes the sections parsed by its base class.
 * BuildNumberStyleXML writes one style per section, each through SectionXML. ContentXML turns each
 * element into XML, using ScanNumberPart and NumberPartXML for runs of digit tokens. For reading,
 * TsOdsNumberStyles::ReadFrom turns every style element into a format string with SectionFormat,
 * then joins styles linked by style:map into multi-section strings kept in styles_, which Find
 * looks up by name.
 */
#include "formats/ods/ods_number_styles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "formats/ods/ods_common.h"
#include "formats/xml/xml_text.h"

namespace cellora {

namespace {

// A text of exactly one blank is written as CDATA instead of plain character content, so the blank
// stays literal data rather than bare whitespace between tags.
constexpr std::string_view kCDataBlank = "<number:text><![CDATA[ ]]></number:text>";

// Tokens that begin an integer run; ContentXML uses them to start a number part, and only a part
// begun this way may write min-integer-digits on a fraction.
bool IsIntDigits(TsNumFormatToken t) {
  return t == ntIntOptDigits || t == ntIntZeroDigits || t == ntIntSpaceDigits || t == ntIntGroup;
}

// Every token ScanNumberPart folds into one number part; the first token outside this set ends the
// part, except a blank directly before a numerator.
bool IsNumberPartToken(TsNumFormatToken t) {
  switch (t) {
    case ntIntOptDigits: case ntIntZeroDigits: case ntIntSpaceDigits: case ntIntGroup:
    case ntDecimalSeparator: case ntZeroDecimals: case ntOptDecimals: case ntSpaceDecimals:
    case ntExpChar: case ntExpSign: case ntExpDigits: case ntFactor: case ntThousandSeparator:
    case ntFractionSymbol: case ntNumOptDigits: case ntNumSpaceDigits: case ntNumZeroDigits:
    case ntDenomOptDigits: case ntDenomSpaceDigits: case ntDenomZeroDigits:
    case ntFixedDenominator:
      return true;
    default:
      return false;
  }
}

// Empty text writes nothing; any other text is XML-escaped inside a number:text element.
void AppendText(std::string& out, std::string_view text) {
  if (text.empty()) return;
  if (text == " ") {
    out += kCDataBlank;
    return;
  }
  out += "<number:text>";
  AppendXMLEscaped(out, text);
  out += "</number:text>";
}

// The leading blank lets attributes be concatenated directly, e.g. Attr("number:decimal-places",
// 2) gives ` number:decimal-places="2"`.
std::string Attr(const char* name, int64_t value) {
  return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}

// What one number part (digits, decimals, exponent, fraction) of a section holds.
struct TNumberPart {
  // minInt counts only zero and grouped integer digits, since optional '#' digits add nothing;
  // decimals are split into forced (zeroDecimals) and optional ones.
  int minInt = 0, zeroDecimals = 0, optDecimals = 0, expDigits = 0;
  int numDigits = 0, denomDigits = 0, fixedDenom = 0;
  bool grouping = false, decimalSep = false, exponent = false, fraction = false, mixed = false;
};

// Advances i from the first token of a number part to the element that ends it, or els.size(), so
// ContentXML carries on from there without its own increment. Counts are summed over tokens,
// except expDigits and numDigits, where the last token wins. Example: ntIntZeroDigits(1),
// ntDecimalSeparator, ntZeroDecimals(2) give minInt 1, decimalSep true, zeroDecimals 2.
TNumberPart ScanNumberPart(const TsNumFormatElements& els, size_t& i) {
  TNumberPart p;
  for (; i < els.size(); ++i) {
    const TsNumFormatElement& e = els[i];
    if (!IsNumberPartToken(e.Token)) {
      // a blank between integer and numerator of a mixed fraction belongs to the fraction
      bool fracBlank = (e.Token == ntSpace || e.Token == ntText) && i + 1 < els.size() &&
                       (els[i + 1].Token == ntNumOptDigits ||
                        els[i + 1].Token == ntNumSpaceDigits ||
                        els[i + 1].Token == ntNumZeroDigits);
      // The skipped blank is not written; FractionElement puts one blank back after the integer
      // digits on reading.
      if (!fracBlank) break;
      continue;
    }
    switch (e.Token) {
      case ntIntZeroDigits: p.minInt += e.IntValue; break;
      case ntIntGroup: p.grouping = true; p.minInt += e.IntValue; break;
      // A separator with no digits of its own only switches grouping on.
      case ntThousandSeparator: p.grouping = true; break;
      case ntDecimalSeparator: p.decimalSep = true; break;
      case ntZeroDecimals: p.zeroDecimals += e.IntValue; break;
      case ntOptDecimals: case ntSpaceDecimals: p.optDecimals += e.IntValue; break;
      case ntExpChar: p.exponent = true; break;
      case ntExpDigits: p.expDigits = e.IntValue; break;
      case ntNumOptDigits: case ntNumSpaceDigits: case ntNumZeroDigits:
        p.fraction = true;
        p.numDigits = e.IntValue;
        break;
      case ntDenomOptDigits: case ntDenomSpaceDigits: case ntDenomZeroDigits:
        p.denomDigits += e.IntValue;
        break;
      case ntFixedDenominator: p.fixedDenom = e.IntValue; break;
      default: break;
    }
  }
  return p;
}

// ScaleFactor is what the section multiplies by; the attribute holds its reciprocal rounded to a
// whole number, e.g. 0.001 gives display-factor="1000". A missing flag or a zero factor writes
// nothing, which also avoids dividing by zero.
std::string DisplayFactor(const TsNumFormatSection& sec) {
  if (!sec.Flags.Contains(sfFactor) || sec.ScaleFactor == 0) return {};
  char buf[48];
  std::snprintf(buf, sizeof buf, " number:display-factor=\"%.0f\"", 1.0 / sec.ScaleFactor);
  return buf;
}

// Picks one element in this order: fraction, scientific without decimals, scientific, grouped
// number, number with decimals, plain integer. mixedInt is true only when the part began with
// integer digits and turned out to be a fraction.
std::string NumberPartXML(const TsNumFormatSection& sec, const TNumberPart& p, bool mixedInt) {
  if (p.fraction) {
    std::string s = "<number:fraction";
    if (mixedInt) s += Attr("number:min-integer-digits", p.minInt);
    // With a fixed denominator the minimum denominator digits repeat the numerator count, e.g.
    // numDigits 1 and fixedDenom 16 give min-denominator-digits="1" and denominator-value="16".
    int denomDigits = p.fixedDenom > 0 ? p.numDigits : p.denomDigits;
    s += Attr("number:min-numerator-digits", p.numDigits);
    s += Attr("number:min-denominator-digits", denomDigits);
    if (p.fixedDenom > 0) s += Attr("number:denominator-value", p.fixedDenom);
    return s + " />";
  }
  // Decimals count only after a decimal separator was seen, so a part with digits after no
  // separator writes zero decimal places.
  int d = p.zeroDecimals + p.optDecimals;
  bool decimals = p.decimalSep && d > 0;
  // optional decimals ("0.##") keep their minimum so that they survive a round trip
  std::string minDecimals =
      decimals && p.optDecimals > 0 ? Attr("number:min-decimal-places", p.zeroDecimals) : "";
  // Scientific without decimals states decimal-places 0 explicitly; ScientificElement would assume
  // 0 anyway when reading.
  if (p.exponent && !decimals) {
    return "<number:scientific-number number:decimal-places=\"0\"" +
           Attr("number:min-integer-digits", p.minInt) +
           Attr("number:min-exponent-digits", p.expDigits) + " />";
  }
  if (p.exponent) {
    return "<number:scientific-number" + Attr("number:min-integer-digits", p.minInt) +
           Attr("number:decimal-places", d) + Attr("number:min-exponent-digits", p.expDigits) +
           " />";
  }
  // Without a decimal separator a grouped number writes decimal-places 0 even if decimal tokens
  // were counted.
  if (p.grouping) {
    return "<number:number" + Attr("number:min-integer-digits", p.minInt) +
           " number:grouping=\"true\"" + Attr("number:decimal-places", decimals ? d : 0) +
           minDecimals + DisplayFactor(sec) + " />";
  }
  if (decimals) {
    return "<number:number" + Attr("number:min-integer-digits", p.minInt) +
           Attr("number:decimal-places", d) + minDecimals + DisplayFactor(sec) + " />";
  }
  return "<number:number number:decimal-places=\"0\"" + Attr("number:min-integer-digits", p.minInt) +
         DisplayFactor(sec) + " />";
}

// Flags are tested in this order, so a section flagged both percent and currency becomes a
// percentage style. Text-style needs text to be the only flag; any other mix, including no flags,
// is number-style. The returned name is used for both the opening and the closing tag.
const char* KindOf(const TsNumFormatSection& sec) {
  if (sec.Flags.Contains(sfPercent)) return "percentage-style";
  if (sec.Flags.Contains(sfCurrency)) return "currency-style";
  if (sec.Flags.Contains(sfDate)) return "date-style";
  if (sec.Flags.Contains(sfTime)) return "time-style";
  if (sec.Flags == TsNumFormatSectionFlags{sfText}) return "text-style";
  return "number-style";
}

// A negative IntValue on an hour, minute or second marks an elapsed unit; ContentXML uses only its
// magnitude.
bool HasElapsedTime(const TsNumFormatSection& sec) {
  for (const TsNumFormatElement& e : sec.Elements)
    if ((e.Token == ntHour || e.Token == ntMinute || e.Token == ntSecond) && e.IntValue < 0)
      return true;
  return false;
}

}  // namespace

// One section, or none (a default section), becomes a single style with the given name. Two
// sections write the first as name+"P0", and the named style maps it for value()>=0. Three write
// P0 for >0 and P1 for <0, and the third section is the named style. Sections after the third are
// not written. The conditions are already escaped because they go into the attribute unchanged.
std::string TsSpreadOpenDocNumFormatParser::BuildNumberStyleXML(std::string_view styleName) const {
  const TsNumFormatSections& secs = SectionsRef();
  std::string name(styleName);
  if (secs.size() <= 1) {
    // A static default section gives the empty case a reference that outlives the call.
    static const TsNumFormatSection kEmpty;
    return SectionXML(secs.empty() ? kEmpty : secs[0], name, {});
  }
  // Helper names are plain suffixes, so a style called "XP0" next to a format style "X" would
  // share a name.
  std::string p0 = name + "P0", p1 = name + "P1";
  if (secs.size() == 2) {
    return SectionXML(secs[0], p0, {}) +
           SectionXML(secs[1], name,
                      "<style:map style:apply-style-name=\"" + p0 +
                          "\" style:condition=\"value()&gt;=0\" />");
  }
  return SectionXML(secs[0], p0, {}) + SectionXML(secs[1], p1, {}) +
         SectionXML(secs[2], name,
                    "<style:map style:apply-style-name=\"" + p0 +
                        "\" style:condition=\"value()&gt;0\" /><style:map style:apply-style-name=\"" +
                        p1 + "\" style:condition=\"value()&lt;0\" />");
}

// The map elements go after the content, inside the style element, since a map belongs to the
// style that applies it. The name is escaped as an attribute value.
std::string TsSpreadOpenDocNumFormatParser::SectionXML(const TsNumFormatSection& section,
                                                       const std::string& name,
                                                       const std::string& maps) const {
  std::string kind = KindOf(section);
  std::string s = "<number:" + kind + " style:name=\"";
  AppendXMLEscaped(s, name, true);
  s += "\"";
  if (HasElapsedTime(section)) s += " number:truncate-on-overflow=\"false\"";
  s += ">";
  s += ContentXML(section);
  s += maps;
  return s + "</number:" + kind + ">";
}

// Number-part tokens go to ScanNumberPart, which moves i itself, hence the continue. All other
// tokens go through the switch and the increment at the bottom.
std::string TsSpreadOpenDocNumFormatParser::ContentXML(const TsNumFormatSection& sec) const {
  std::string s;
  const TsNumFormatElements& els = sec.Elements;
  for (size_t i = 0; i < els.size();) {
    const TsNumFormatElement& e = els[i];
    if (IsIntDigits(e.Token) || e.Token == ntDecimalSeparator ||
        e.Token == ntNumOptDigits || e.Token == ntNumSpaceDigits || e.Token == ntNumZeroDigits) {
      bool startsWithInt = IsIntDigits(e.Token);
      // In time sections the separator would otherwise start a number part. The ntMilliseconds
      // token after it then reaches the default case and writes nothing, because the seconds case
      // has already read it.
      if (e.Token == ntDecimalSeparator && sec.Flags.Contains(sfTime)) {
        ++i;  // the decimal point of seconds is part of the seconds element
        continue;
      }
      TNumberPart part = ScanNumberPart(els, i);
      s += NumberPartXML(sec, part, startsWithInt && part.fraction);
      continue;
    }
    // The magnitude is the letter count; the sign marks elapsed time and is handled by SectionXML.
    int n = std::abs(e.IntValue);
    switch (e.Token) {
      case ntGeneral: s += "<number:number number:min-integer-digits=\"1\" />"; break;
      case ntText: case ntSpace: case ntSign: case ntEscaped: case ntSignBracket:
        // An ntSpace without text writes one blank, which AppendText turns into the CDATA form.
        AppendText(s, e.TextValue.empty() && e.Token == ntSpace ? " " : e.TextValue);
        break;
      case ntDateTimeSeparator:
        // The '/' and ':' separators take the characters from the format settings; other separator
        // texts are written as they are.
        if (e.TextValue == "/") AppendText(s, std::string(1, settings_.DateSeparator));
        else if (e.TextValue == ":") AppendText(s, std::string(1, settings_.TimeSeparator));
        else AppendText(s, e.TextValue);
        break;
      case ntYear:
        s += n < 3 ? "<number:year />" : "<number:year number:style=\"long\" />";
        break;
      case ntMonth:
        // Counts 1 to 4 are handled; any other count writes nothing, and the same holds for days
        // below.
        if (n == 1) s += "<number:month />";
        else if (n == 2) s += "<number:month number:style=\"long\" />";
        else if (n == 3) s += "<number:month number:textual=\"true\" />";
        else if (n == 4) s += "<number:month number:style=\"long\" number:textual=\"true\" />";
        break;
      case ntDay:
        if (n == 1) s += "<number:day />";
        else if (n == 2) s += "<number:day number:style=\"long\" />";
        else if (n == 3) s += "<number:day-of-week />";
        else if (n == 4) s += "<number:day-of-week number:style=\"long\" />";
        break;
      case ntHour:
        s += n == 1 ? "<number:hours />" : "<number:hours number:style=\"long\" />";
        break;
      case ntMinute:
        s += n == 1 ? "<number:minutes />" : "<number:minutes number:style=\"long\" />";
        break;
      case ntSecond: {
        int digits = 0;
        // Looks ahead for a decimal separator followed by milliseconds and uses the milliseconds'
        // IntValue as the decimal places, e.g. "ss.00" style elements give decimal-places="2".
        if (i + 2 < els.size() && els[i + 1].Token == ntDecimalSeparator &&
            els[i + 2].Token == ntMilliseconds)
          digits = els[i + 2].IntValue;
        s += n == 1 ? "<number:seconds" : "<number:seconds number:style=\"long\"";
        if (digits > 0) s += Attr("number:decimal-places", digits);
        s += " />";
        break;
      }
      case ntAmPm: s += "<number:am-pm />"; break;
      case ntPercent: s += "<number:text>%</number:text>"; break;
      case ntCurrencySymbol:
        s += "<number:currency-symbol>";
        AppendXMLEscaped(s, e.TextValue);
        s += "</number:currency-symbol>";
        break;
      case ntColor:
        // Only colours with no bits in scPaletteIndexMask are written as fo:color; the others
        // write nothing.
        if ((static_cast<TsColor>(e.IntValue) & scPaletteIndexMask) == 0)
          s += "<style:text-properties fo:color=\"" + OdsHtmlColor(static_cast<TsColor>(e.IntValue)) +
               "\" />";
        break;
      case ntTextPlaceholder: s += "<number:text-content />"; break;
      default: break;
    }
    ++i;
  }
  return s;
}

// ---- Reading ----------------------------------------------------------------------------------

namespace {

// A missing attribute reads as an empty string in pugixml, so it matches only an empty value.
bool AttrIs(const pugi::xml_node& n, const char* name, const char* value) {
  return std::strcmp(n.attribute(name).value(), value) == 0;
}

bool IsLong(const pugi::xml_node& n) { return AttrIs(n, "number:style", "long"); }

// A missing attribute returns the fallback unclamped; a present one is parsed and clamped to
// 0..maxValue, e.g. "-2" gives 0 and "99" gives 30, which bounds the character runs built from it.
int IntAttr(const pugi::xml_node& n, const char* name, int fallback, int maxValue = 30) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) return fallback;
  int v = a.as_int(fallback);
  return std::clamp(v, 0, maxValue);
}

// The listed single characters are copied bare; any other text is wrapped in double quotes with
// inner quotes dropped, e.g. kg becomes "kg".
void AppendQuoted(std::string& out, std::string_view text) {
  if (text.empty()) return;
  if (text == " " || text == "-" || text == "/" || text == ":" || text == "." || text == "," ||
      text == "(" || text == ")") {
    out += text;
    return;
  }
  out += '"';
  for (char c : text)
    if (c != '"') out += c;
  out += '"';
}

// Only the eight named colours get a prefix; any other colour gives an empty prefix and is
// dropped.
std::string ColorPrefix(std::string_view color) {
  TsColor c = ParseOdsColor(color);
  switch (c) {
    case scBlack: return "[black]";
    case scWhite: return "[white]";
    case scRed: return "[red]";
    case scGreen: return "[green]";
    case scBlue: return "[blue]";
    case scYellow: return "[yellow]";
    case scMagenta: return "[magenta]";
    case scCyan: return "[cyan]";
    default: return {};
  }
}

// An element with none of the digit attributes reads as "General". For grouping, up to three
// integer zeros go after "#," and any extra ones go in front; e.g. minInt 1 gives "#,##0" and
// minInt 5 gives "00#,000". Decimals put forced zeros before optional '#', e.g. decimals 3 and min
// 1 give ".0##".
std::string NumberElement(const pugi::xml_node& n) {
  if (!n.attribute("number:decimal-places") && !n.attribute("number:min-integer-digits") &&
      !n.attribute("number:grouping") && !n.attribute("number:display-factor"))
    return "General";
  int minInt = IntAttr(n, "number:min-integer-digits", 1);
  int decimals = IntAttr(n, "number:decimal-places", 0);
  // Without min-decimal-places every decimal is forced, and the minimum can never exceed the
  // decimal count.
  int minDecimals = IntAttr(n, "number:min-decimal-places", decimals);
  minDecimals = std::min(minDecimals, decimals);
  std::string s;
  if (AttrIs(n, "number:grouping", "true")) {
    int zeros = std::min(minInt, 3);
    s = "#," + std::string(static_cast<size_t>(3 - zeros), '#') +
        std::string(static_cast<size_t>(zeros), '0');
    if (minInt > 3) s = std::string(static_cast<size_t>(minInt - 3), '0') + s;
  } else {
    s = minInt > 0 ? std::string(static_cast<size_t>(minInt), '0') : "#";
  }
  if (decimals > 0)
    s += "." + std::string(static_cast<size_t>(minDecimals), '0') +
         std::string(static_cast<size_t>(decimals - minDecimals), '#');
  double factor = n.attribute("number:display-factor").as_double(1.0);
  // One trailing comma per factor of 1000, so 1000 gives one and 1000000 gives two; 999.5 allows
  // for a rounded factor, and the length cap stops huge factors.
  for (double f = factor; f >= 999.5 && s.size() < 200; f /= 1000.0) s += ',';
  return s;
}

// The integer part and its blank appear only if min-integer-digits is present. The numerator and
// denominator have at least one and at most nine '?', and a positive fixed denominator is written
// as a number. Example: integer 0, numerator 1, denominator-value 8 give "# ?/8".
std::string FractionElement(const pugi::xml_node& n) {
  std::string s;
  if (n.attribute("number:min-integer-digits")) {
    int minInt = IntAttr(n, "number:min-integer-digits", 0);
    s = (minInt > 0 ? std::string(static_cast<size_t>(minInt), '0') : "#") + " ";
  }
  int num = std::max(1, IntAttr(n, "number:min-numerator-digits", 1, 9));
  s += std::string(static_cast<size_t>(num), '?') + "/";
  pugi::xml_attribute fixed = n.attribute("number:denominator-value");
  if (fixed && fixed.as_int() > 0) {
    s += std::to_string(fixed.as_int());
  } else {
    int den = std::max(1, IntAttr(n, "number:min-denominator-digits", 1, 9));
    s += std::string(static_cast<size_t>(den), '?');
  }
  return s;
}

// minInt 1, decimals 2 and exponent digits 2 give "0.00E+00"; there is always at least one
// exponent digit.
std::string ScientificElement(const pugi::xml_node& n) {
  int minInt = IntAttr(n, "number:min-integer-digits", 1);
  int decimals = IntAttr(n, "number:decimal-places", 0);
  int expDigits = std::max(1, IntAttr(n, "number:min-exponent-digits", 2));
  std::string s = minInt > 0 ? std::string(static_cast<size_t>(minInt), '0') : "#";
  if (decimals > 0) s += "." + std::string(static_cast<size_t>(decimals), '0');
  return s + "E+" + std::string(static_cast<size_t>(expDigits), '0');
}

// The letter is written twice for the long style; seconds get up to three decimal zeros after the
// brackets, e.g. long elapsed seconds with 2 decimals give "[ss].00". Minutes use 'n'.
std::string TimeElement(const pugi::xml_node& n, char letter, bool elapsed) {
  std::string core(IsLong(n) ? 2 : 1, letter);
  if (letter == 's') {
    int d = IntAttr(n, "number:decimal-places", 0, 3);
    std::string frac = d > 0 ? "." + std::string(static_cast<size_t>(d), '0') : "";
    return (elapsed ? "[" + core + "]" : core) + frac;
  }
  return elapsed ? "[" + core + "]" : core;
}

// The format string of one style element without its maps.
std::string SectionFormat(const pugi::xml_node& style) {
  // only the leading time unit counts every elapsed unit ("[h]:mm:ss")
  bool elapsed = AttrIs(style, "number:truncate-on-overflow", "false");
  std::string s;
  // Children are read in document order and unknown elements are skipped; the colour prefix is
  // inserted at the front wherever the text-properties element appears.
  for (pugi::xml_node n = style.first_child(); n; n = n.next_sibling()) {
    std::string_view name = n.name();
    if (name == "number:number") s += NumberElement(n);
    else if (name == "number:fraction") s += FractionElement(n);
    else if (name == "number:scientific-number") s += ScientificElement(n);
    else if (name == "number:currency-symbol") AppendQuoted(s, n.child_value());
    else if (name == "number:text") {
      std::string_view t = n.child_value();
      // A lone percent sign stays bare so it acts as a percent code rather than quoted text.
      if (t == "%") s += '%';
      else AppendQuoted(s, t);
    } else if (name == "number:text-content") s += '@';
    else if (name == "style:text-properties") s.insert(0, ColorPrefix(n.attribute("fo:color").value()));
    else if (name == "number:year") s += IsLong(n) ? "yyyy" : "yy";
    else if (name == "number:month") {
      bool textual = AttrIs(n, "number:textual", "true");
      s += textual ? (IsLong(n) ? "mmmm" : "mmm") : (IsLong(n) ? "mm" : "m");
    } else if (name == "number:day") s += IsLong(n) ? "dd" : "d";
    else if (name == "number:day-of-week") s += IsLong(n) ? "dddd" : "ddd";
    else if (name == "number:hours" || name == "number:minutes" || name == "number:seconds") {
      char letter = name == "number:hours" ? 'h' : name == "number:minutes" ? 'n' : 's';
      s += TimeElement(n, letter, elapsed);
      // Clearing the flag after the first time unit brackets only that unit.
      elapsed = false;
    }
    else if (name == "number:am-pm") s += "AM/PM";
    else if (name == "number:boolean") s += "\"TRUE\";\"TRUE\";\"FALSE\"";
  }
  return s;
}

// Sections in the order of their conditions: positive (or non-negative) first, negative next,
// the style's own format last, so "0;-0" does not come back as "-0;0".
int ConditionRank(std::string_view condition) {
  // Both the raw and the escaped greater-than sign count as positive, so ">=0" and ">0" both rank
  // first.
  if (condition.find("&gt;") != std::string_view::npos ||
      condition.find('>') != std::string_view::npos)
    return 0;
  // Any condition with '<' ranks second; a condition with neither sign ranks with the style's own
  // format.
  if (condition.find('<') != std::string_view::npos) return 1;
  return 2;
}

}  // namespace

// Names are compared as written, prefix included.
bool IsOdsNumberStyleElement(std::string_view name) {
  return name == "number:number-style" || name == "number:currency-style" ||
         name == "number:percentage-style" || name == "number:date-style" ||
         name == "number:time-style" || name == "number:text-style" ||
         name == "number:boolean-style";
}

// Works in two passes. First every style's own format is stored and copied into styles_, where a
// same-named entry from an earlier call is replaced. Then each style with maps is rebuilt as
// mapped sections joined by ';' and followed by its own format. Example: P0 reads "0", and style N
// has own format "-0" and a map to P0 for value()>=0, so N becomes "0;-0".
void TsOdsNumberStyles::ReadFrom(const pugi::xml_node& parent) {
  std::unordered_map<std::string, std::string> own;
  std::vector<pugi::xml_node> withMaps;
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (!IsOdsNumberStyleElement(n.name())) continue;
    std::string name = n.attribute("style:name").value();
    own[name] = SectionFormat(n);
    if (n.child("style:map")) withMaps.push_back(n);
  }
  for (auto& [name, format] : own) styles_[name] = format;
  // Maps resolve only against styles read in this call; maps naming other styles are skipped.
  for (const pugi::xml_node& n : withMaps) {
    std::vector<std::pair<int, std::string>> sections;
    for (pugi::xml_node m = n.child("style:map"); m; m = m.next_sibling("style:map")) {
      auto it = own.find(m.attribute("style:apply-style-name").value());
      // At most two resolvable maps are used; later ones are ignored.
      if (it == own.end() || sections.size() >= 2) continue;
      sections.emplace_back(ConditionRank(m.attribute("style:condition").value()), it->second);
    }
    // A stable sort keeps document order among maps of equal rank.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string format;
    for (const auto& sec : sections) format += sec.second + ";";
    format += own[n.attribute("style:name").value()];
    styles_[n.attribute("style:name").value()] = format;
  }
}

// Returns a pointer into styles_; the map keeps element addresses on rehash, and entries are never
// erased here, but a later ReadFrom can change the string it points at.
const std::string* TsOdsNumberStyles::Find(std::string_view name) const {
  auto it = styles_.find(std::string(name));
  return it == styles_.end() ? nullptr : &it->second;
}

}  // namespace cellora
