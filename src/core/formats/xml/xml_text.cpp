/*
 * Escapes and cleans text for XML output in a single byte-classifying pass, and offers small
 * pugixml accessors. Each byte is looked up in a 256-entry class table. Plain bytes gather into
 * runs that are appended in one piece; markup and break bytes become references when their mode
 * asks for it; multi-byte UTF-8 is checked for well-formedness. XMLEscape, AppendXMLEscaped and
 * ValidXMLText differ only in the flags they pass to AppendClean and in where the output goes.
 */
#include "formats/xml/xml_text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace cellora {

namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD

enum TByteClass : uint8_t {
  bcPlain,    // copied as it is
  bcMarkup,   // & < > " ' %
  bcBreak,    // TAB LF CR: escaped only in attribute mode
  bcControl,  // other C0 controls: never valid in XML 1.0
  bcHigh      // start or part of a multi-byte UTF-8 sequence
};

// Every byte starts as bcPlain (zero), and later assignments override the earlier ones. TAB, LF
// and CR are first marked as controls and then reclassified as breaks.
constexpr std::array<uint8_t, 256> MakeClassTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 32; ++c) t[c] = bcControl;
  t['\t'] = t['\n'] = t['\r'] = bcBreak;
  for (char c : {'&', '<', '>', '"', '\'', '%'}) t[static_cast<uint8_t>(c)] = bcMarkup;
  for (int c = 0x80; c < 256; ++c) t[c] = bcHigh;
  return t;
}

constexpr std::array<uint8_t, 256> kClass = MakeClassTable();

std::string_view MarkupEntity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return "&#37;";
  }
}

std::string_view BreakReference(char c) {
  switch (c) {
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return "&#9;";
  }
}

bool InRange(uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; }

// Length of the well-formed UTF-8 sequence at p (Unicode's table of well-formed byte
// sequences: no overlongs, no surrogates, nothing above U+10FFFF), or 0.
size_t Utf8SequenceLength(const uint8_t* p, size_t available) {
  // The lead byte fixes the length and the allowed range of the second byte. For example, ED A0 80
  // would encode a surrogate; with hi lowered to 0x9F the A0 is rejected and 0 is returned. C3 A9
  // gives 2.
  const uint8_t b0 = p[0];
  size_t len = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  if (InRange(b0, 0xC2, 0xDF)) {
    len = 2;
  } else if (InRange(b0, 0xE0, 0xEF)) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (InRange(b0, 0xF0, 0xF4)) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Checking available first keeps a sequence cut off at the end of the text from reading past it;
  // such a sequence counts as invalid.
  if (available < len || !InRange(p[1], lo, hi)) return 0;
  for (size_t i = 2; i < len; ++i) {
    if (!InRange(p[i], 0x80, 0xBF)) return 0;
  }
  return len;
}

// The one pass behind XMLEscape and ValidXMLText. Returns false when characters had
// to be replaced.
bool AppendClean(std::string& out, std::string_view text, bool escapeMarkup, bool escapeBreaks) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  bool valid = true;
  size_t runStart = 0;
  size_t i = 0;
  // Output grows run by run: bytes kept as they are only move i, and flushRun copies everything
  // from runStart to i just before a replacement is written. Example, with markup escaped: "a<b"
  // flushes "a", appends "&lt;", sets runStart to 2, and the final flush adds "b".
  auto flushRun = [&] {
    out.append(text.data() + runStart, i - runStart);
  };
  while (i < n) {
    const uint8_t cls = kClass[p[i]];
    if (cls == bcPlain || (cls == bcMarkup && !escapeMarkup) || (cls == bcBreak && !escapeBreaks)) {
      ++i;
      continue;
    }
    if (cls == bcHigh) {
      const size_t len = Utf8SequenceLength(p + i, n - i);
      // U+FFFE and U+FFFF are not XML characters.
      const bool nonChar = len == 3 && p[i] == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE;
      if (len > 0 && !nonChar) {
        i += len;
        continue;
      }
      flushRun();
      out += kReplacementChar;
      valid = false;
      // A U+FFFE or U+FFFF consumes all three of its bytes for one U+FFFD. Any other bad byte
      // consumes only itself, so FF FF gives two replacements and scanning resumes right after the
      // bad byte.
      i += nonChar ? 3 : 1;
      runStart = i;
      continue;
    }
    flushRun();
    const char c = static_cast<char>(p[i]);
    if (cls == bcMarkup) {
      out += MarkupEntity(c);
    } else if (cls == bcBreak) {
      out += BreakReference(c);
    } else {
      // Only bcControl bytes reach this branch, because markup and break bytes reach it only when
      // their escaping is on.
      out += '?';
      valid = false;
    }
    runStart = ++i;
  }
  flushRun();
  return valid;
}

}  // namespace

void AppendXMLEscaped(std::string& out, std::string_view text, bool escapeLineBreaks) {
  AppendClean(out, text, true, escapeLineBreaks);
}

std::string XMLEscape(std::string_view text, bool escapeLineBreaks) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  AppendClean(out, text, true, escapeLineBreaks);
  return out;
}

bool ValidXMLText(std::string& text, bool replaceSpecialChars, bool escapeLineBreaks) {
  std::string out;
  out.reserve(text.size() + (replaceSpecialChars ? text.size() / 8 : 0));
  // Breaks are escaped only when markup is too, so with replaceSpecialChars false, only invalid
  // characters change and TAB, LF and CR stay raw.
  const bool valid = AppendClean(out, text, replaceSpecialChars, replaceSpecialChars && escapeLineBreaks);
  // The text is replaced even when nothing changed, so the caller always receives the rebuilt
  // copy.
  text = std::move(out);
  return valid;
}

std::string LineEndingToBR(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // A CR directly followed by LF consumes both and yields a single tag. Example: "a\r\nb\rc"
      // becomes "a<br />b<br />c".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "<br />";
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view GetAttrValue(const pugi::xml_node& node, std::string_view attrName) {
  for (const pugi::xml_attribute& attr : node.attributes()) {
    // The first attribute with that exact name wins.
    if (attrName == attr.name()) return attr.value();
  }
  return {};
}

std::string_view GetNodeValue(const pugi::xml_node& node) {
  const pugi::xml_node child = node.first_child();
  // A node without children yields the null node, whose type is neither text kind, so the result
  // is empty.
  if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
  return {};
}

}  // namespace cellora
