// Parsing of package parts into pugixml documents, safely: whitespace is preserved,
// nothing external is ever loaded, entities of a DOCTYPE are never expanded, and a
// document that declares a DOCTYPE is refused outright.
#pragma once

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

}  // namespace cellora
