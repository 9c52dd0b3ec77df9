/*
 * Tests that LoadXMLDocument and LoadXMLDocumentInPlace refuse any DOCTYPE with an ETabuloReader
 * naming the part, keep undeclared entity references as literal text, report malformed input with
 * the part name and an offset, and keep whitespace-only text.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "formats/xml/xml_document.h"
#include "formats/xml/xml_text.h"

namespace cellora {
namespace {

// Loads xml as the part xl/worksheets/sheet1.xml and returns the reader error's message, or "no
// error" when loading succeeds, so whole messages can be compared.
std::string LoadError(const std::string& xml) {
  pugi::xml_document doc;
  try {
    LoadXMLDocument(doc, xml, "xl/worksheets/sheet1.xml");
  } catch (const ETabuloReader& e) {
    return e.what();
  }
  return "no error";
}

TEST(XMLDocument, DoctypeIsRefused) {
  const std::string refused =
      "XML error in xl/worksheets/sheet1.xml: documents with a DOCTYPE declaration are refused.";
  // Harmless and harmful declarations must all give the same message, so the refusal rests on the
  // DOCTYPE alone, not on what it declares.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"entity expansion",
       "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
       "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><lolz>&lol2;</lolz>"},
      {"external entity",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"},
      {"external DTD", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/evil.dtd\"><r/>"},
      {"plain doctype", "<!DOCTYPE worksheet><worksheet/>"},
  };
  for (const auto& [what, xml] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(LoadError(xml), refused);
  }
}

TEST(XMLDocument, UnknownEntityIsNeverExpanded) {
  pugi::xml_document doc;
  // The undeclared &x; stays literal in both content and attribute, while &amp;lt; is decoded only
  // once, to "&lt;".
  LoadXMLDocument(doc, "<r a=\"&x;\">&x;&amp;lt;</r>", "p.xml");
  EXPECT_EQ(GetNodeValue(doc.child("r")), "&x;&lt;");
  EXPECT_EQ(GetAttrValue(doc.child("r"), "a"), "&x;");
}

TEST(XMLDocument, MalformedXmlNamesPartAndOffset) {
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // the prefix.
  EXPECT_EQ(LoadError("<a><b></a>").rfind("XML error in xl/worksheets/sheet1.xml at offset ", 0), 0u);
  EXPECT_NE(LoadError(""), "no error");
  EXPECT_NE(LoadError("<a>"), "no error");
}

TEST(XMLDocument, WhitespaceIsPreserved) {
  pugi::xml_document doc;
  LoadXMLDocument(doc, "<r><t> a </t><t>  </t><p><s>x</s> <s>y</s></p></r>", "p.xml");
  const pugi::xml_node r = doc.child("r");
  EXPECT_EQ(GetNodeValue(r.child("t")), " a ");
  EXPECT_EQ(GetNodeValue(r.child("t").next_sibling("t")), "  ");
  std::string text;
  // Joins text and element content in order, so "x y" appears only if the lone space between the
  // two s elements was kept.
  for (const pugi::xml_node& n : r.child("p").children()) {
    text += n.type() == pugi::node_pcdata ? n.value() : n.child_value();
  }
  EXPECT_EQ(text, "x y");
}

TEST(XMLDocument, InPlaceParsing) {
  TMemoryStream stream(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst><si><t>R&amp;D</t></si></sst>"));
  pugi::xml_document doc;
  LoadXMLDocumentInPlace(doc, stream, "xl/sharedStrings.xml");
  EXPECT_EQ(GetNodeValue(doc.child("sst").child("si").child("t")), "R&D");
  TMemoryStream doctype(std::string("<!DOCTYPE sst><sst/>"));
  // The in-place loader refuses a DOCTYPE as well.
  EXPECT_THROW(LoadXMLDocumentInPlace(doc, doctype, "x.xml"), ETabuloReader);
}

}  // namespace
}  // namespace cellora
