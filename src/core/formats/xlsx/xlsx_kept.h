// What the XLSX reader keeps of a package beyond the model, and how the writer puts it back:
// which relationships lead to kept parts, where kept elements go in the parts the writer makes,
// and the slots (cell references) in kept markup.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "model/kept_content.h"

namespace cellora {
class TsWorkbook;
}

namespace cellora::xlsx {

// How a slot's value is written.
enum TKeptSlotStyle : uint8_t {
  kSlotFormula,        // a formula (element text or attribute)
  kSlotRefList,        // "A1:B2 D4": ranges separated by blanks
  kSlotRef,            // one range ("A1:B2", or "A1")
  kSlotTwoCellAnchor,  // a drawing anchor: from and to cell in child elements
  kSlotOneCellAnchor,  // a drawing anchor: its from cell
  kSlotColumnOffset,   // a column counted from the first column of the fragment's own range
};

// What happens to the target of a relationship found in the package.
enum TRelHandling : uint8_t {
  rhModelled,  // read into the model and written from it
  rhKeep,      // kept whole and written back
  rhDrop,      // neither (a cache the program rebuilds, or content another reader keeps)
};

struct TRelKind {
  TRelHandling Handling = rhKeep;
  TsKeptBinding Binding = kbWorkbook;  // for kept targets
  const char* Kind = "";               // what the user made, for messages
};

// The handling of a relationship by its type (the last segment of the type URI decides, so the
// transitional and the strict namespaces are treated alike).
TRelKind ClassifyRelation(std::string_view type);
// The last segment of a relationship type URI.
std::string_view RelTypeName(std::string_view type);

// Position of a child element in the schema's sequence of its parent; elements that are not
// listed sort last.
int WorksheetElementOrder(std::string_view localName);
int WorkbookElementOrder(std::string_view localName);
int StylesElementOrder(std::string_view localName);
// The name that orders a kept element: an mc:AlternateContent counts as what it wraps.
std::string_view OrderingName(const pugi::xml_node& node);

// The element as self-contained markup: the namespace declarations in scope are repeated on it.
std::string FragmentXml(const pugi::xml_node& node);
// The elements under `root` (root included) in document order; a slot's Element indexes it.
std::vector<pugi::xml_node> ElementsInOrder(const pugi::xml_node& root);

// A cell range list as written in sqref and ref attributes.
std::string RefListText(const std::vector<TsCellRange>& ranges);
// Parses a blank-separated list of A1 ranges; false when any item is not a range.
bool ParseRefList(std::string_view text, std::vector<TsCellRange>& ranges);

// Writes the fragment with its current slot values. Elements that refer through a relationship
// attribute to an id not in `writtenIds` (a part left out, or missing from the file), and slots
// whose ranges were all deleted, are left out
// (containers that lose their last child with them). `empty` is set when nothing is left.
// `rootAttributes` are set on the root element (an empty value removes the attribute).
using TAttributeList = std::vector<std::pair<std::string, std::string>>;
std::string RenderKeptFragment(TsWorkbook& book, const TsKeptFragment& fragment,
                               const std::set<std::string>& writtenIds, bool& empty,
                               const TAttributeList& rootAttributes = {});

// Relationship target of `part` written relative to the folder of `sourcePart`.
std::string RelativeTarget(std::string_view sourcePart, std::string_view part);

}  // namespace cellora::xlsx
