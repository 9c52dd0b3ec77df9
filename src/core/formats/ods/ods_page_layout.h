// A worksheet's page layout in OpenDocument terms: page layout properties, the header and footer
// regions of a master page (with text fields for page numbers, dates, sheet and file names), and
// the conversion of header and footer texts between those regions and the codes the page layout
// holds ("&LLeft&CPage &P of &N&R&D").
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "model/page_layout.h"

namespace cellora::ods {

// The regions of a header or footer element (style:header, style:footer-left, ...) as codes. A
// header without regions is a centred one.
std::string HeaderFooterCodes(const pugi::xml_node& part);
// The content of a header or footer element for codes: its three regions, or nothing.
std::string HeaderFooterRegions(std::string_view codes);

// Fills `layout` from a master page and the page layout it names among `layouts` (the automatic
// styles of styles.xml). Print ranges and repeated lines are the table's and left alone.
void ReadOdsPageLayout(const pugi::xml_node& master, const pugi::xml_node& layouts, TsPageLayout& layout);

// A style:page-layout element named `name`.
std::string OdsPageLayoutXml(const std::string& name, const TsPageLayout& layout);
// The header and footer elements of a master page.
std::string OdsMasterPageContent(const TsPageLayout& layout);

}  // namespace cellora::ods
