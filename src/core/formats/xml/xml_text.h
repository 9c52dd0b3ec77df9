// Text routines shared by the XML-based formats: escaping, cleaning of characters
// that XML cannot carry, and small node accessors.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace cellora {

// Escapes & < > " ' and % as "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" "&#37;". An "&"
// is always escaped, also when it already starts an entity: the text is the cell's
// text, so "R&amp;D" must come back as "R&amp;D". With escapeLineBreaks (for
// attribute values, where parsers would normalise them to spaces) LF, CR and TAB
// become "&#10;", "&#13;" and "&#9;".
// Characters XML cannot carry never pass: invalid UTF-8 and U+FFFE/U+FFFF become
// U+FFFD, control characters other than TAB, LF and CR become "?".
std::string XMLEscape(std::string_view text, bool escapeLineBreaks = false);
// The same, appended to out (no temporary string per call).
void AppendXMLEscaped(std::string& out, std::string_view text, bool escapeLineBreaks = false);

// Replaces control characters other than TAB, LF and CR by "?", invalid UTF-8 and
// U+FFFE/U+FFFF by U+FFFD, and then escapes the text when replaceSpecialChars is set.
// Returns false when anything had to be replaced.
bool ValidXMLText(std::string& text, bool replaceSpecialChars = true, bool escapeLineBreaks = false);

// Every CR LF, lone CR or lone LF becomes "<br />".
std::string LineEndingToBR(std::string_view text);

// The attribute's text or empty (names compared exactly). The view points into the
// document and is valid while it lives.
std::string_view GetAttrValue(const pugi::xml_node& node, std::string_view attrName);
// The text of the node's first child when that child is text, else empty.
std::string_view GetNodeValue(const pugi::xml_node& node);

}  // namespace cellora
