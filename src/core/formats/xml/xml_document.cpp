/*
 * Turns package parts into pugixml documents through one set of parse options and one check, and
 * turns an element back into standalone markup. Both loaders parse with kParseOptions and pass the
 * result to CheckResult, which throws ETabuloReader on a parse error or when the document has a
 * DOCTYPE child. The in-place loader parses the stream's own bytes instead of a copy.
 * SelfContainedXml copies an element into a fresh document and repeats on the copy the namespace
 * declarations it inherits from its element ancestors.
 */
#include "formats/xml/xml_document.h"

#include <fmt/printf.h>

#include <sstream>

#include "base/exceptions.h"
#include "base/messages.h"

namespace cellora {

namespace {

// Whitespace-only text is kept (mixed content such as "<a>x</a> <a>y</a>" would lose
// its space otherwise). parse_doctype only makes a DOCTYPE visible so that it can be
// refused; pugixml never expands its entities nor loads anything external.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;

void CheckResult(const pugi::xml_document& doc, const pugi::xml_parse_result& result,
                 std::string_view partName) {
  // A parse failure is reported before the DOCTYPE scan, with the byte offset pugixml stopped at
  // and its own description.
  if (!result) {
    throw ETabuloReader(fmt::sprintf(msg::kXMLParseError, std::string(partName),
                                     static_cast<int64_t>(result.offset), result.description()));
  }
  // Only the document's direct children are scanned, which is where pugixml places a DOCTYPE node.
  for (const pugi::xml_node& child : doc.children()) {
    if (child.type() == pugi::node_doctype) {
      throw ETabuloReader(fmt::sprintf(msg::kXMLDoctypeRefused, std::string(partName)));
    }
  }
}

}  // namespace

void LoadXMLDocument(pugi::xml_document& doc, std::string_view xml, std::string_view partName) {
  const pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size(), kParseOptions);
  CheckResult(doc, result, partName);
}

// The document keeps pointers into the stream's bytes, so the stream must not be resized, cleared
// or freed while the document is in use.
void LoadXMLDocumentInPlace(pugi::xml_document& doc, TMemoryStream& stream, std::string_view partName) {
  const pugi::xml_parse_result result =
      doc.load_buffer_inplace(stream.Data(), static_cast<size_t>(stream.Size()), kParseOptions);
  CheckResult(doc, result, partName);
}

std::string SelfContainedXml(const pugi::xml_node& node,
                             const std::function<bool(std::string_view, std::string_view)>& declaredByPart) {
  pugi::xml_document doc;
  pugi::xml_node copy = doc.append_copy(node);
  // The walk goes from the nearest parent outwards and stops at the document node. Because the
  // copy is checked before each append, the nearest declaration of a name wins. Example: with <a
  // xmlns:x="u2"><b xmlns:x="u1"><c/></b></a>, copying c gives xmlns:x="u1", and the outer "u2" is
  // skipped.
  for (pugi::xml_node a = node.parent(); a && a.type() == pugi::node_element; a = a.parent()) {
    for (pugi::xml_attribute attr = a.first_attribute(); attr; attr = attr.next_attribute()) {
      const std::string_view name = attr.name();
      if (name != "xmlns" && !name.starts_with("xmlns:")) continue;
      // A declaration is skipped when the copy already carries that name, either its own or one
      // copied from a nearer ancestor, or when the target part reports that it declares it.
      if (copy.attribute(attr.name()) || declaredByPart(name, attr.value())) continue;
      copy.append_attribute(attr.name()).set_value(attr.value());
    }
  }
  std::ostringstream out;
  // format_raw adds no indentation or line breaks, so the element's text comes out unchanged.
  copy.print(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

}  // namespace cellora
