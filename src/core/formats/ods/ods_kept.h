// What the OpenDocument reader keeps of a package beyond the model, and how the writer puts it
// back: package members (embedded objects, pictures, macros, configuration), page styles, and
// the elements of "content.xml" the model does not hold (validations, conditional formats,
// shapes, forms, database ranges), with slots where their attributes name cells.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "model/kept_content.h"

namespace cellora {
class TsWorkbook;
class TsWorksheet;
}

namespace cellora::ods {

// Names of the kept fragments: where the writer puts them.
inline constexpr std::string_view kKeptStyles = "ods:styles";               // office:styles children
inline constexpr std::string_view kKeptPageStyles = "ods:page-styles";      // styles.xml automatic styles
inline constexpr std::string_view kKeptMasterStyles = "ods:master-styles";  // office:master-styles children
inline constexpr std::string_view kKeptMasterPage = "ods:master-page";      // a sheet's page style name
inline constexpr std::string_view kKeptPrintRanges = "ods:print-ranges";    // a sheet's print ranges
inline constexpr std::string_view kKeptTableStart = "ods:table-start";      // forms, shapes of a table
inline constexpr std::string_view kKeptTableEnd = "ods:table-end";          // conditional formats
inline constexpr std::string_view kKeptCellShape = "ods:cell-shape";        // a shape anchored in a cell
inline constexpr std::string_view kKeptValidation = "ods:validation";
inline constexpr std::string_view kKeptDatabaseRange = "ods:database-range";
inline constexpr std::string_view kKeptMeta = "ods:meta";          // meta.xml elements not modelled
inline constexpr std::string_view kKeptSettings = "ods:settings";  // document configuration settings
inline constexpr std::string_view kKeptScripts = "ods:scripts";    // office:scripts of content.xml
inline constexpr std::string_view kKeptName = "ods:named-expression";  // a name the model does not take

// How a slot's value is written.
enum TOdsSlotStyle : uint8_t {
  kOdsRangeList,    // "Sheet1.A1:Sheet1.B2 Sheet1.C3"
  kOdsRange,        // one range or cell
  kOdsAnchor,       // not in the markup: the cell the fragment is written into
  kOdsCells,        // not in the markup: the cells that name the fragment (a validation)
  kOdsFieldNumber,  // a column counted from the first column of the root's range
};

// The element as self-contained markup: declarations in scope are repeated on it, except those
// the parts the writer makes declare themselves.
std::string OdsFragmentXml(const pugi::xml_node& node);

// A blank-separated list of OpenDocument cell ranges ("Sheet1.A1:Sheet1.B2 'My sheet'.C3",
// "$Sheet1.$A$1:.$B$2"); a range without a sheet is on `context`. False when an item does not
// parse or spans sheets.
bool ParseOdsRangeList(TsWorkbook& book, std::string_view text, TsWorksheet* context,
                       std::vector<TsKeptRange>& ranges);
std::string OdsRangeListText(const std::vector<TsKeptRange>& ranges, bool single);

// Adds a slot for every attribute of the fragment's markup that names cells, so that they follow
// row and column edits. When one of them cannot be followed (or the markup does not parse), the
// fragment is bound to the workbook instead: it then goes stale with an edit.
void FollowOdsRanges(TsWorkbook& book, TsKeptFragment& fragment, TsWorksheet* context);

// True when a formula or condition text names cells (rather than holding constants only).
bool OdsTextNamesCells(std::string_view text);

// The fragment with its current slot values. Elements that refer to a package member not in
// `writtenParts`, and slots whose ranges were all deleted, are left out; `empty` is set when
// nothing is left.
std::string RenderOdsFragment(TsWorkbook& book, const TsKeptFragment& fragment,
                              const std::set<std::string>& writtenParts, bool& empty);

// The member a reference in kept markup ("./Object 1", "Pictures/a.png") names; empty for
// external links.
std::string OdsReferencedMember(std::string_view href);

}  // namespace cellora::ods

namespace cellora::ods {
// The live (not stale) fragment of this name, or null.
const TsKeptFragment* FindKeptFragment(const TsKeptContent& content, std::string_view name);
}  // namespace cellora::ods
