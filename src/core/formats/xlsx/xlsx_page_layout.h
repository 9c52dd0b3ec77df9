// A worksheet's page layout in XLSX terms: the sheet elements printOptions, pageMargins,
// pageSetup and headerFooter (with the fit-to-page switch of sheetPr), and the print area and
// print titles as the built-in defined names.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "model/page_layout.h"

namespace cellora::xlsx {

// Fills `layout` from the worksheet's root element (elements that are missing leave it alone).
void ReadXlsxPageLayout(const pugi::xml_node& worksheet, TsPageLayout& layout);

// Reads the text of "_xlnm.Print_Area" or "_xlnm.Print_Titles" ("'My sheet'!$A$1:$C$9,...",
// "Sheet1!$A:$B,Sheet1!$1:$2") into `layout`; false when an item is not a range.
bool ReadPrintAreaName(std::string_view text, TsPageLayout& layout);
bool ReadPrintTitlesName(std::string_view text, TsPageLayout& layout);

// The page layout's worksheet elements, each with its name (for the schema order), and the
// values of its print names (empty when it has none).
std::vector<std::pair<std::string, std::string>> XlsxPageLayoutElements(const TsPageLayout& layout);
std::string PrintAreaNameText(std::string_view sheetName, const TsPageLayout& layout);
std::string PrintTitlesNameText(std::string_view sheetName, const TsPageLayout& layout);

}  // namespace cellora::xlsx
