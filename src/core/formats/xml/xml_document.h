// Parsing of package parts into pugixml documents, safely: whitespace is preserved,
// nothing external is ever loaded, entities of a DOCTYPE are never expanded, and a
// document that declares a DOCTYPE is refused outright.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "formats/zip/streams.h"

namespace cellora {

// Parses a copy of the text. Throws ETabuloReader naming partName on malformed XML
// or a DOCTYPE declaration.
void LoadXMLDocument(pugi::xml_document& doc, std::string_view xml, std::string_view partName);
// Parses the stream's bytes in place (no copy); the stream must outlive the document
// and its content is modified.
void LoadXMLDocumentInPlace(pugi::xml_document& doc, TMemoryStream& stream, std::string_view partName);

// The element as self-contained markup, to be kept and written back elsewhere: the namespace
// declarations of its ancestors ("xmlns", "xmlns:p"), nearest first, are repeated on it unless it
// declares the name itself or `declaredByPart` (name, value) says the part it will be written
// into declares it.
std::string SelfContainedXml(const pugi::xml_node& node,
                             const std::function<bool(std::string_view, std::string_view)>& declaredByPart);

}  // namespace cellora
