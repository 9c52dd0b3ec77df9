// pugixml helpers of the XLSX reader: elements are matched by their local names, whatever prefix
// a writer gave the namespace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace cellora::xlsx {

// The name without its namespace prefix.
std::string_view LocalName(std::string_view qualified);
// True when the element's name without its prefix is `name` (writers use "x:", "s:" and others
// for the main namespace).
bool IsNamed(const pugi::xml_node& node, std::string_view name);
// The first child element so named, or an empty node.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view name);
// Every child element so named, in order.
std::vector<pugi::xml_node> Children(const pugi::xml_node& node, std::string_view name);
// The text of the element (its first text or CDATA child), or "".
std::string_view NodeText(const pugi::xml_node& node);
// The text of the namespaced attribute with this local name ("r:id", whatever the prefix), or "".
std::string_view PrefixedAttr(const pugi::xml_node& node, std::string_view localName);
// An attribute's text, or "".
inline std::string_view Attr(const pugi::xml_node& node, const char* name) {
  return node.attribute(name).value();
}

}  // namespace cellora::xlsx
