// Sections back to format-string text. Written text parses back to the same elements, so a file
// saved with it shows its numbers as before in every program.
#include <algorithm>
#include <charconv>

#include "numformat/currencies.h"

#include "numformat/number_format_parser.h"

namespace cellora {

namespace {

// Counts of zero or below write nothing, so an element with an unset count leaves no text.
void Repeat(std::string& out, char c, int32_t count) {
  if (count > 0) out.append(static_cast<size_t>(count), c);
}

// A quote cannot stand inside quotes, and a quoted known currency symbol would read back as a
// currency: such texts are written as escaped characters.
void WriteLiteral(std::string& out, const std::string& text) {
  // An empty text writes nothing, not even an empty pair of quotes.
  if (text.empty()) return;
  if (text.find('"') == std::string::npos && !IsCurrencySymbol(text)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The character length comes from the UTF-8 lead byte (below 0xC0 one byte, then two, three or
    // four), capped at what remains, so each backslash precedes a whole character and never splits
    // a multi-byte sequence.
    const size_t n = std::min<size_t>(c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4, text.size() - i);
    out += '\\';
    out.append(text, i, n);
    i += n;
  }
}

void WriteNumber(std::string& out, double value) {
  char buf[64];
  // std::to_chars without a precision gives the shortest text that reads back as the same double,
  // so a condition number such as 0.1 is written as "0.1".
  const auto r = std::to_chars(buf, buf + sizeof(buf), value);
  out.append(buf, r.ptr);
}

void WriteColor(std::string& out, int32_t value) {
  const auto color = static_cast<TsColor>(value);
  // The eight named colours are matched by value; any other value becomes "[ColorN]".
  switch (color) {
    case scBlack: out += "[black]"; return;
    case scRed: out += "[red]"; return;
    case scGreen: out += "[green]"; return;
    case scYellow: out += "[yellow]"; return;
    case scBlue: out += "[blue]"; return;
    case scMagenta: out += "[magenta]"; return;
    case scCyan: out += "[cyan]"; return;
    case scWhite: out += "[white]"; return;
    default: break;
  }
  out += "[Color";
  // A value carrying scPaletteIndexMask writes its low 24 bits as the palette number; any other
  // value is written as its number unchanged.
  out += std::to_string((color & scPaletteIndexMask) ? (color & 0xFFFFFF) : color);
  out += ']';
}

void WriteTimeElement(std::string& out, char letter, int32_t count) {
  // A negative count marks an elapsed-time field, written in brackets: -2 for 'h' gives "[hh]".
  if (count < 0) {
    out += '[';
    Repeat(out, letter, -count);
    out += ']';
  } else {
    Repeat(out, letter, count);
  }
}

void WriteIntGroup(std::string& out, int32_t zeros) {
  static constexpr const char* kGroups[] = {"#,###", "#,##0", "#,#00", "#,000"};
  // The count of zero digits picks the pattern and is clamped to 0..3, so 1 gives "#,##0" and 7
  // gives "#,000".
  out += kGroups[zeros < 0 ? 0 : zeros > 3 ? 3 : zeros];
}

bool IsAmPmWord(const std::string& text) {
  // Matches the four letters "ampm" in any case; such a stored text is written as "AM/PM", any
  // other AM/PM text exactly as stored.
  if (text.size() != 4) return false;
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "ampm";
}

}  // namespace

std::string SectionFormatString(const TsNumFormatSection& section, bool withExtras) {
  std::string out;
  const auto& el = section.Elements;
  // Each element writes its own text in order; the index also advances inside the loop when a
  // currency symbol absorbs the locale code after it.
  for (size_t i = 0; i < el.size(); ++i) {
    const TsNumFormatElement& e = el[i];
    switch (e.Token) {
      case ntGeneral: out += "General"; break;
      case ntText: WriteLiteral(out, e.TextValue); break;
      case ntThousandSeparator: case ntDecimalSeparator: case ntDateTimeSeparator: case ntSign:
      case ntSignBracket: case ntExpChar: case ntExpSign:
        out += e.TextValue;
        break;
      case ntYear: Repeat(out, 'y', e.IntValue); break;
      case ntMonth: Repeat(out, 'm', e.IntValue); break;
      case ntDay: Repeat(out, 'd', e.IntValue); break;
      case ntHour: WriteTimeElement(out, 'h', e.IntValue); break;
      case ntMinute: WriteTimeElement(out, 'm', e.IntValue); break;
      case ntSecond: WriteTimeElement(out, 's', e.IntValue); break;
      case ntMonthOrMinute: Repeat(out, 'm', e.IntValue); break;
      case ntMilliseconds: Repeat(out, '0', e.IntValue); break;
      case ntAmPm: out += IsAmPmWord(e.TextValue) ? "AM/PM" : e.TextValue; break;
      case ntIntOptDigits: case ntOptDecimals: case ntNumOptDigits: case ntDenomOptDigits:
        Repeat(out, '#', e.IntValue);
        break;
      case ntIntZeroDigits: case ntZeroDecimals: case ntNumZeroDigits: case ntDenomZeroDigits:
      case ntExpDigits:
        Repeat(out, '0', e.IntValue);
        break;
      case ntIntSpaceDigits: case ntSpaceDecimals: case ntNumSpaceDigits: case ntDenomSpaceDigits:
        Repeat(out, '?', e.IntValue);
        break;
      case ntIntGroup: WriteIntGroup(out, e.IntValue); break;
      case ntFixedDenominator: out += std::to_string(e.IntValue); break;
      case ntPercent: out += '%'; break;
      case ntFactor:
        // The factor text is repeated IntValue times; a count of zero writes nothing.
        for (int32_t k = 0; k < e.IntValue; ++k) out += e.TextValue;
        break;
      case ntFractionSymbol: out += '/'; break;
      case ntCurrencySymbol:
        out += "[$";
        out += e.TextValue;
        // With extras, a locale code right after the symbol joins the same bracket as
        // "[$symbol-code]" and is consumed here; without extras it is left to its own case, which
        // then writes nothing.
        if (withExtras && i + 1 < el.size() && el[i + 1].Token == ntLocaleCode) {
          out += '-';
          out += el[++i].TextValue;
        }
        out += ']';
        break;
      case ntLocaleCode:
        if (withExtras) {
          out += "[$-";
          out += e.TextValue;
          out += ']';
        }
        break;
      case ntCompare:
        // A condition is written as its operator text followed by its number inside brackets, e.g.
        // "[>=100]".
        if (withExtras) {
          out += '[';
          out += e.TextValue;
          WriteNumber(out, e.FloatValue);
          out += ']';
        }
        break;
      case ntCharWidth:
        if (withExtras) {
          out += '_';
          out += e.TextValue;
        }
        break;
      case ntColor: WriteColor(out, e.IntValue); break;
      case ntSpace: out += ' '; break;
      case ntEscaped: out += '\\'; out += e.TextValue; break;
      case ntRepeat: out += '*'; out += e.TextValue; break;
      case ntTextPlaceholder: out += '@'; break;
    }
  }
  return out;
}

std::string SectionsFormatString(const TsNumFormatSections& sections) {
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i) {
    // Sections are joined by ';' and always written with extras, so conditions and locale codes
    // are kept.
    if (i > 0) out += ';';
    out += SectionFormatString(sections[i]);
  }
  return out;
}

}  // namespace cellora
