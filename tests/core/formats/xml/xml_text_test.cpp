/*
 * Tests of the XML text helpers: XMLEscape and AppendXMLEscaped against a table of inputs, round
 * trips of escaped text through the parser in attributes and content, ValidXMLText,
 * LineEndingToBR, and how GetAttrValue and GetNodeValue read nodes.
 */
#include <gtest/gtest.h>

#include "formats/xml/xml_document.h"
#include "formats/xml/xml_text.h"

namespace cellora {
namespace {

// UTF-8 bytes of U+FFFD; the cases expect one per byte of invalid UTF-8, and one for a whole valid
// sequence that is not an XML character.
const std::string kFFFD = "\xEF\xBF\xBD";

struct TEscapeCase {
  std::string In;
  bool EscapeLineBreaks;
  std::string Out;
};

TEST(XMLEscape, Cases) {
  // In these cases control characters other than tab, LF and CR become '?', DEL (0x7F) is kept,
  // '%' is written as &#37;, and tab, LF and CR become numeric references only when
  // EscapeLineBreaks is set.
  const std::vector<TEscapeCase> cases = {
      {"", false, ""},
      {"plain text 123", false, "plain text 123"},
      // Cell text that looks like an entity is still text.
      {"R&amp;D", false, "R&amp;amp;D"},
      {"A&B &lt; &#37;", false, "A&amp;B &amp;lt; &amp;#37;"},
      {"a<b>c", false, "a&lt;b&gt;c"},
      {"\"it's\"", false, "&quot;it&apos;s&quot;"},
      {"100%", false, "100&#37;"},
      {"a\nb\rc\td", false, "a\nb\rc\td"},
      {"a\nb\rc\td", true, "a&#10;b&#13;c&#9;d"},
      {"\r\n", true, "&#13;&#10;"},
      {std::string("a\0b\x01\x1F\x7F", 6), false, "a?b??\x7F"},
      {"\x0B\x0C", true, "??"},
      {"\xC3\xA9t\xC3\xA9", false, "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", false, kFFFD},
      // Not XML characters.
      {"a\xEF\xBF\xBE" "b", false, "a" + kFFFD + "b"},
      {"\xEF\xBF\xBF", false, kFFFD},
      // Invalid UTF-8: truncated, overlong, surrogate, beyond U+10FFFF, stray bytes.
      {"x\xC3", false, "x" + kFFFD},
      {"\xE2\x82", false, kFFFD + kFFFD},
      {"\xC0\xAF", false, kFFFD + kFFFD},
      {"\xE0\x80\xAF", false, kFFFD + kFFFD + kFFFD},
      {"\xED\xA0\x80", false, kFFFD + kFFFD + kFFFD},
      {"\xF4\x90\x80\x80", false, kFFFD + kFFFD + kFFFD + kFFFD},
      {"\x80<\xFF", false, kFFFD + "&lt;" + kFFFD},
  };
  for (const TEscapeCase& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(XMLEscape(c.In, c.EscapeLineBreaks), c.Out);
    // The appending form must add the same output after existing content and leave the prefix
    // untouched.
    std::string appended = "prefix";
    AppendXMLEscaped(appended, c.In, c.EscapeLineBreaks);
    EXPECT_EQ(appended, "prefix" + c.Out);
  }
}

// What a writer puts into an attribute or element comes back unchanged from a parser.
TEST(XMLEscape, SurvivesParsingInAttributesAndContent) {
  const std::vector<std::string> texts = {
      "R&amp;D", "a < b > c", "\"quoted\" and 'single'", "50% & more", "line1\nline2",
      "tab\there", "cr\rlf\r\n", "  leading and trailing  ", "\xE2\x82\xAC 5", "&#10;",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Line breaks are escaped here because a parser turns literal tab, LF and CR in an attribute
    // value into spaces; the literal "&#10;" text must also come back as typed.
    const std::string xml = "<a v=\"" + XMLEscape(text, true) + "\">" + XMLEscape(text, true) + "</a>";
    pugi::xml_document doc;
    LoadXMLDocument(doc, xml, "test.xml");
    EXPECT_EQ(GetAttrValue(doc.child("a"), "v"), text);
    EXPECT_EQ(GetNodeValue(doc.child("a")), text);
    if (text.find('\r') == std::string::npos) {
      // Unescaped line breaks survive in content (not CR: parsers normalise it).
      pugi::xml_document doc2;
      LoadXMLDocument(doc2, "<a>" + XMLEscape(text) + "</a>", "test.xml");
      EXPECT_EQ(GetNodeValue(doc2.child("a")), text);
    }
  }
}

struct TValidCase {
  std::string In;
  bool Replace;
  bool EscapeLineBreaks;
  std::string Out;
  bool Valid;
};

// From the cases: the text is changed in place, the result is false whenever a character had to
// become '?' or U+FFFD, markup is escaped only with Replace, and EscapeLineBreaks takes effect
// only together with Replace.
TEST(ValidXMLText, Cases) {
  const std::vector<TValidCase> cases = {
      {"abc", true, false, "abc", true},
      {"a&b", true, false, "a&amp;b", true},
      {"a&b", false, false, "a&b", true},
      {"a\x01" "b", false, false, "a?b", false},
      {"a\x01<", true, false, "a?&lt;", false},
      {"a\nb", true, true, "a&#10;b", true},
      {"a\nb", true, false, "a\nb", true},
      {"a\nb", false, true, "a\nb", true},
      {"\xC3", false, false, kFFFD, false},
      {"\xEF\xBF\xBF", true, false, kFFFD, false},
  };
  for (const TValidCase& c : cases) {
    SCOPED_TRACE(c.In);
    std::string text = c.In;
    EXPECT_EQ(ValidXMLText(text, c.Replace, c.EscapeLineBreaks), c.Valid);
    EXPECT_EQ(text, c.Out);
  }
}

// Each CRLF, lone CR or lone LF becomes one <br />; CR followed by LF is one break but LF followed
// by CR is two, and a trailing break is kept.
TEST(LineEndingToBR, EveryKindOfBreak) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"a\r\nb\rc\nd", "a<br />b<br />c<br />d"},
      {"\n\n", "<br /><br />"},
      {"\r\n\r", "<br /><br />"},
      {"\n\r", "<br /><br />"},
      {"end\r\n", "end<br />"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(LineEndingToBR(in), out);
  }
}

TEST(XMLNodes, AttributeAndNodeValues) {
  pugi::xml_document doc;
  LoadXMLDocument(doc,
                  "<r xmlns:t=\"urn:t\"><c r=\"A1\" R=\"x\" t:r=\"p\"><v>12</v></c>"
                  "<m><x/>12</m><e/><t xml:space=\"preserve\">  </t><d><![CDATA[<raw>]]></d></r>",
                  "sheet1.xml");
  const pugi::xml_node r = doc.child("r");
  const pugi::xml_node c = r.child("c");
  // Attributes are found by exact, case-sensitive qualified name, prefix included; a missing one
  // reads as an empty string.
  EXPECT_EQ(GetAttrValue(c, "r"), "A1");
  EXPECT_EQ(GetAttrValue(c, "R"), "x");
  EXPECT_EQ(GetAttrValue(c, "t:r"), "p");
  EXPECT_EQ(GetAttrValue(c, "missing"), "");
  EXPECT_EQ(GetNodeValue(c.child("v")), "12");
  EXPECT_EQ(GetNodeValue(c), "");  // first child is an element
  // GetNodeValue reads only the first child: m starts with an element, so its later text "12" is
  // not returned.
  EXPECT_EQ(GetNodeValue(r.child("m")), "");
  EXPECT_EQ(GetNodeValue(r.child("e")), "");
  EXPECT_EQ(GetNodeValue(r.child("t")), "  ");
  // CDATA content is returned raw, not parsed as markup.
  EXPECT_EQ(GetNodeValue(r.child("d")), "<raw>");
}

}  // namespace
}  // namespace cellora
