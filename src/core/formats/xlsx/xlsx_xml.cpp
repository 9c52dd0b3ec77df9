#include "formats/xlsx/xlsx_xml.h"

namespace cellora::xlsx {

bool IsNamed(const pugi::xml_node& node, std::string_view name) {
  std::string_view n = node.name();
  if (n.starts_with("x:")) n.remove_prefix(2);
  return n == name;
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

std::string_view NodeText(const pugi::xml_node& node) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
  return {};
}

}  // namespace cellora::xlsx
