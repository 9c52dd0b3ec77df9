// pugixml helpers of the XLSX reader: elements of the main namespace are accepted with and
// without the "x:" prefix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace cellora::xlsx {

// True when the element is `name` or "x:" + name.
bool IsNamed(const pugi::xml_node& node, std::string_view name);
// The first child element so named, or an empty node.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view name);
// Every child element so named, in order.
std::vector<pugi::xml_node> Children(const pugi::xml_node& node, std::string_view name);
// The text of the element (its first text or CDATA child), or "".
std::string_view NodeText(const pugi::xml_node& node);
// An attribute's text, or "".
inline std::string_view Attr(const pugi::xml_node& node, const char* name) {
  return node.attribute(name).value();
}

}  // namespace cellora::xlsx
