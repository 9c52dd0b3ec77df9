/*
 * A forward-only XML scanner over text held in memory. NextTag moves a position to the next start,
 * end or empty tag, skipping comments, processing instructions and CDATA, and yields views into
 * the text with the prefix dropped from the tag name and the attributes left raw. ReadText and
 * SkipElement consume the rest of an element up to its matching end tag, once the caller has taken
 * the start tag. TXmlTag::Attr parses attributes on demand, and AppendDecodedXml decodes
 * references. Every error throws ETabuloReader with the part name and offset.
 */
#include "formats/xlsx/xml_pull_scanner.h"

#include <cstring>

#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"

namespace cellora::xlsx {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Encodes a code point as one to four bytes; for example, 0xE9 is below 0x800, so it gives the two
// bytes 0xC3 0xA9. The caller rejects surrogates and values above 0x10FFFF first.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the text between '&' and ';': one of the five predefined entities, or a decimal or "x"
// hex character reference. It returns false for anything else and appends nothing in that case.
bool DecodeReference(std::string_view ref, std::string& out) {
  if (ref == "amp") out += '&';
  else if (ref == "lt") out += '<';
  else if (ref == "gt") out += '>';
  else if (ref == "quot") out += '"';
  else if (ref == "apos") out += '\'';
  else if (ref.size() >= 2 && ref[0] == '#') {
    uint32_t cp = 0;
    bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    // Capping the digits at 8 keeps cp within uint32_t: the largest values are 0xFFFFFFFF for hex
    // and 99999999 for decimal. "#x" alone has no digits and fails.
    if (digits.empty() || digits.size() > 8) return false;
    for (char c : digits) {
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return false;
      cp = cp * (hex ? 16 : 10) + d;
    }
    // NUL, values past U+10FFFF and UTF-16 surrogates are rejected. For example, "#x41" gives 65
    // and appends "A".
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    AppendUtf8(out, cp);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Replaces references and turns CR and CRLF line ends into LF, e.g. "a\r\nb" becomes "a\nb". On
// failure it returns false, and out may already hold the text that came before the bad reference.
bool AppendDecodedXml(std::string& out, std::string_view raw) {
  size_t i = 0;
  while (i < raw.size()) {
    size_t j = i;
    while (j < raw.size() && raw[j] != '&' && raw[j] != '\r') ++j;
    out.append(raw.data() + i, j - i);
    if (j >= raw.size()) break;
    if (raw[j] == '\r') {
      out += '\n';
      i = j + 1;
      if (i < raw.size() && raw[i] == '\n') ++i;
      continue;
    }
    size_t semi = raw.find(';', j);
    // A ';' more than 12 characters after the '&', or no ';' at all, is taken as a bare ampersand,
    // and decoding fails.
    if (semi == std::string_view::npos || semi - j > 12) return false;
    if (!DecodeReference(raw.substr(j + 1, semi - j - 1), out)) return false;
    i = semi + 1;
  }
  return true;
}

// Reads name="value" pairs from left to right and returns the first whose name matches exactly,
// prefix included. The value stays undecoded. A syntax error before the match gives false.
bool TXmlTag::Attr(std::string_view name, std::string_view& value) const {
  size_t i = 0;
  const size_t n = Attrs.size();
  while (i < n) {
    while (i < n && IsSpace(Attrs[i])) ++i;
    size_t nameStart = i;
    while (i < n && Attrs[i] != '=' && !IsSpace(Attrs[i])) ++i;
    std::string_view attrName = Attrs.substr(nameStart, i - nameStart);
    while (i < n && IsSpace(Attrs[i])) ++i;
    if (i >= n || Attrs[i] != '=') return false;
    ++i;
    while (i < n && IsSpace(Attrs[i])) ++i;
    if (i >= n || (Attrs[i] != '"' && Attrs[i] != '\'')) return false;
    char quote = Attrs[i++];
    size_t valueStart = i;
    while (i < n && Attrs[i] != quote) ++i;
    if (i >= n) return false;
    if (attrName == name) {
      value = Attrs.substr(valueStart, i - valueStart);
      return true;
    }
    ++i;
  }
  return false;
}

void TXmlPullScanner::Fail(std::string_view what) const {
  throw ETabuloReader(fmt::sprintf(msg::kXMLParseError, std::string(partName_),
                                   static_cast<int64_t>(pos_), std::string(what)));
}

// Called with pos_ at "<!" or "<?". DOCTYPE and other declarations fail.
void TXmlPullScanner::SkipMarkup() {
  std::string_view rest = text_.substr(pos_);
  size_t end;
  if (rest.starts_with("<!--")) {
    end = text_.find("-->", pos_ + 4);
    if (end == std::string_view::npos) Fail("unterminated comment");
    pos_ = end + 3;
  } else if (rest.starts_with("<?")) {
    end = text_.find("?>", pos_ + 2);
    if (end == std::string_view::npos) Fail("unterminated processing instruction");
    pos_ = end + 2;
  } else if (rest.starts_with("<![CDATA[")) {
    end = text_.find("]]>", pos_ + 9);
    if (end == std::string_view::npos) Fail("unterminated CDATA section");
    pos_ = end + 3;
  } else {
    Fail("declarations are not allowed here");
  }
}

bool TXmlPullScanner::NextTag(TXmlTag& tag) {
  for (;;) {
    // Text between tags is skipped without being read. With no '<' left, pos_ moves to the end and
    // the result is false.
    const void* lt = std::memchr(text_.data() + pos_, '<', text_.size() - pos_);
    if (!lt) {
      pos_ = text_.size();
      return false;
    }
    pos_ = static_cast<size_t>(static_cast<const char*>(lt) - text_.data());
    if (pos_ + 1 >= text_.size()) Fail("unterminated tag");
    char c = text_[pos_ + 1];
    if (c == '!' || c == '?') {
      SkipMarkup();
      continue;
    }
    // A ">" inside an attribute value is legal: track the quotes.
    size_t end = pos_ + 1;
    char quote = 0;
    const size_t n = text_.size();
    while (end < n) {
      char ch = text_[end];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '>') {
        break;
      } else if (ch == '<') {
        Fail("'<' inside a tag");
      }
      ++end;
    }
    if (end >= n) Fail("unterminated tag");
    std::string_view body = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    // Given the body "c r=\"A1\"/", this yields Name "c", Attrs " r=\"A1\"" and IsEmpty.
    tag.IsEnd = !body.empty() && body[0] == '/';
    if (tag.IsEnd) body.remove_prefix(1);
    tag.IsEmpty = !body.empty() && body.back() == '/';
    if (tag.IsEmpty) body.remove_suffix(1);
    size_t nameEnd = 0;
    while (nameEnd < body.size() && !IsSpace(body[nameEnd])) ++nameEnd;
    if (nameEnd == 0) Fail("tag without a name");
    std::string_view name = body.substr(0, nameEnd);
    size_t colon = name.find(':');
    // Only the tag name loses its prefix; attribute names keep theirs.
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    tag.Name = name;
    tag.Attrs = body.substr(nameEnd);
    return true;
  }
}

// Text inside nested children is kept and their tags are dropped, so "a<b>c</b>d</t>" yields
// "acd". CDATA is appended verbatim, without decoding.
void TXmlPullScanner::ReadText(std::string_view elementName, std::string& out) {
  int depth = 0;
  for (;;) {
    const void* lt = std::memchr(text_.data() + pos_, '<', text_.size() - pos_);
    if (!lt) Fail("unexpected end of the document");
    size_t at = static_cast<size_t>(static_cast<const char*>(lt) - text_.data());
    if (!AppendDecodedXml(out, text_.substr(pos_, at - pos_))) {
      pos_ = at;
      Fail("malformed character reference");
    }
    pos_ = at;
    if (text_.substr(pos_).starts_with("<![CDATA[")) {
      size_t end = text_.find("]]>", pos_ + 9);
      if (end == std::string_view::npos) Fail("unterminated CDATA section");
      out.append(text_.substr(pos_ + 9, end - pos_ - 9));
      pos_ = end + 3;
      continue;
    }
    TXmlTag tag;
    if (!NextTag(tag)) Fail("unexpected end of the document");
    if (tag.IsEmpty) continue;
    if (!tag.IsEnd) {
      ++depth;
    } else if (depth > 0) {
      --depth;
    } else {
      if (tag.Name != elementName) Fail("mismatched end tag");
      return;
    }
  }
}

// Runs up to the end tag that closes the element whose start tag the caller consumed. Any text in
// between is not decoded or checked.
void TXmlPullScanner::SkipElement(std::string_view elementName) {
  int depth = 0;
  TXmlTag tag;
  while (NextTag(tag)) {
    if (tag.IsEmpty) continue;
    if (!tag.IsEnd) {
      ++depth;
    } else if (depth > 0) {
      --depth;
    } else {
      if (tag.Name != elementName) Fail("mismatched end tag");
      return;
    }
  }
  Fail("unexpected end of the document");
}

}  // namespace cellora::xlsx
