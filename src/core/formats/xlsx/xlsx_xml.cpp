/*
 * Lookups on a parsed pugixml tree that ignore namespace prefixes. Each compares only the part of
 * a name after its first colon, so "x:row" and "row" match alike. The child lookups skip
 * non-element nodes and walk siblings in document order.
 */
#include "formats/xlsx/xlsx_xml.h"

namespace cellora::xlsx {

std::string_view LocalName(std::string_view qualified) {
  size_t colon = qualified.find(':');
  // Only the first colon splits the name, so "a:b:c" yields "b:c"; a name without a colon comes
  // back unchanged.
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool IsNamed(const pugi::xml_node& node, std::string_view name) {
  return LocalName(node.name()) == name;
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && IsNamed(child, name)) return child;
  return {};
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& node, std::string_view name) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && IsNamed(child, name)) out.push_back(child);
  return out;
}

std::string_view PrefixedAttr(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view name = a.name();
    size_t colon = name.find(':');
    // Attributes without a prefix never match, and xmlns declarations are skipped so that
    // "xmlns:r" is not returned as the value of "r".
    if (colon != std::string_view::npos && name.substr(colon + 1) == localName &&
        !name.starts_with("xmlns"))
      return a.value();
  }
  return {};
}

std::string_view NodeText(const pugi::xml_node& node) {
  // Only the first text or CDATA child counts, so text split by a comment or a child element
  // yields just its first run.
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
  return {};
}

}  // namespace cellora::xlsx
