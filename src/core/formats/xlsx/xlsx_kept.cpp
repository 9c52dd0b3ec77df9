/*
 * Sorts package relationships into modelled, dropped and kept ones, gives the sort position of
 * child elements in worksheet, workbook and styles parts, and writes kept XML fragments back out
 * after the model has changed. RenderKeptFragment is the core. It parses a fragment, writes
 * current cell references or formulas into the elements its slots name, and removes elements whose
 * ranges no longer exist or whose relationship ids were not written. The slot indices it uses are
 * positions in the list ElementsInOrder builds, so both must walk the tree the same way. Reference
 * lists and relative part paths are converted here too.
 */
#include "formats/xlsx/xlsx_kept.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "formats/xlsx/xlsx_xml.h"
#include "formats/xml/xml_document.h"
#include "model/cell_references.h"
#include "model/formula_engine_link.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::xlsx {

namespace {

struct TRelRule {
  const char* Name;
  TRelKind Kind;
};

// Relationship types by their last segment. Anything not listed is kept, bound to the workbook:
// content the program does not know may name cells anywhere.
const TRelRule kRelRules[] = {
    {"officeDocument", {rhModelled, kbNone, ""}},
    {"core-properties", {rhModelled, kbNone, ""}},
    {"custom-properties", {rhModelled, kbNone, ""}},
    {"worksheet", {rhModelled, kbNone, ""}},
    // Sheets without cells the model could hold: their parts are kept with their sheet.
    {"chartsheet", {rhModelled, kbNone, ""}},
    {"dialogsheet", {rhModelled, kbNone, ""}},
    {"macrosheet", {rhModelled, kbNone, ""}},
    {"styles", {rhModelled, kbNone, ""}},
    {"sharedStrings", {rhModelled, kbNone, ""}},
    {"comments", {rhModelled, kbNone, ""}},
    {"hyperlink", {rhModelled, kbNone, ""}},
    // A cache of the calculation order, rebuilt by whoever calculates next.
    {"calcChain", {rhDrop, kbNone, ""}},
    {"table", {rhModelled, kbNone, ""}},
    // Threaded comments are kept as plain comments.
    {"threadedComment", {rhDrop, kbNone, "threaded comments (kept as plain comments)"}},
    {"person", {rhDrop, kbNone, ""}},
    {"extended-properties", {rhKeep, kbNone, ""}},
    {"thumbnail", {rhKeep, kbNone, ""}},
    {"theme", {rhKeep, kbNone, "theme"}},
    {"themeOverride", {rhKeep, kbNone, ""}},
    {"printerSettings", {rhKeep, kbNone, "printer settings"}},
    {"image", {rhKeep, kbNone, "picture"}},
    {"drawing", {rhKeep, kbNone, "drawing"}},
    {"chart", {rhKeep, kbNone, "chart"}},
    {"chartStyle", {rhKeep, kbNone, ""}},
    {"chartColorStyle", {rhKeep, kbNone, ""}},
    {"chartUserShapes", {rhKeep, kbNone, ""}},
    {"diagramData", {rhKeep, kbNone, "diagram"}},
    {"diagramLayout", {rhKeep, kbNone, ""}},
    {"diagramQuickStyle", {rhKeep, kbNone, ""}},
    {"diagramColors", {rhKeep, kbNone, ""}},
    {"diagramDrawing", {rhKeep, kbNone, ""}},
    {"vbaProject", {rhKeep, kbNone, "macros"}},
    {"customXml", {rhKeep, kbNone, ""}},
    {"customXmlProps", {rhKeep, kbNone, ""}},
    {"externalLink", {rhKeep, kbNone, "links to other workbooks"}},
    {"externalLinkPath", {rhKeep, kbNone, ""}},
    {"connections", {rhKeep, kbNone, "data connections"}},
    {"package", {rhKeep, kbNone, "embedded object"}},
    {"oleObject", {rhKeep, kbNone, "embedded object"}},
    {"sheetMetadata", {rhKeep, kbNone, ""}},
    {"pivotTable", {rhKeep, kbWorkbook, "pivot table"}},
    {"pivotCacheDefinition", {rhKeep, kbWorkbook, ""}},
    {"pivotCacheRecords", {rhKeep, kbWorkbook, ""}},
    {"vmlDrawing", {rhKeep, kbSheet, "form controls"}},
    {"ctrlProp", {rhKeep, kbSheet, "form controls"}},
    {"control", {rhKeep, kbSheet, "form controls"}},
    {"activeXControlBinary", {rhKeep, kbNone, ""}},
};

// Child order of a worksheet part; a name's position in the table is its sort key through OrderIn.
constexpr const char* kWorksheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
    "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState",
    "dataConsolidate", "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting",
    "dataValidations", "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter",
    "rowBreaks", "colBreaks", "customProperties", "cellWatches", "ignoredErrors", "smartTags",
    "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects",
    "controls", "webPublishItems", "tableParts", "extLst"};

constexpr const char* kWorkbookOrder[] = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets",
    "functionGroups", "externalReferences", "definedNames", "calcPr", "oleSize",
    "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes", "webPublishing",
    "fileRecoveryPr", "webPublishObjects", "extLst"};

constexpr const char* kStylesOrder[] = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs",
                                        "cellXfs", "cellStyles", "dxfs", "tableStyles", "colors",
                                        "extLst"};

// Linear search: a listed name gives its index (here "sheetData" gives 5), and an unknown name
// gives N, so it sorts after every listed name, "extLst" included.
template <size_t N>
int OrderIn(const char* const (&table)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (name == table[i]) return static_cast<int>(i);
  return static_cast<int>(N);
}

// Pre-order, depth-first walk that skips non-element children. The starting node is always entry
// 0, which is why a slot whose Element is 0 means the fragment's root.
void CollectElements(const pugi::xml_node& node, std::vector<pugi::xml_node>& out) {
  out.push_back(node);
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) CollectElements(child, out);
}

// A range of one cell is written as a single cell reference rather than as a range from a cell to
// itself.
std::string RangeText(const TsCellRange& r) {
  if (r.Row1 == r.Row2 && r.Col1 == r.Col2) return GetCellString(r.Row1, r.Col1);
  return GetCellRangeString(r.Row1, r.Col1, r.Row2, r.Col2);
}

// The child element with this local name, or an empty node.
pugi::xml_node LocalChild(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && LocalName(child.name()) == name) return child;
  return {};
}

// Every child is removed, element children included, so the node ends up holding exactly one text
// node.
void SetText(pugi::xml_node node, const std::string& text) {
  while (node.first_child()) node.remove_child(node.first_child());
  node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// Rewrites the "col" and "row" children of the named corner with the numbers as given. A missing
// corner or missing child is left alone.
void SetAnchorCell(const pugi::xml_node& anchor, const char* corner, uint32_t row, uint32_t col) {
  pugi::xml_node at = LocalChild(anchor, corner);
  if (!at) return;
  if (pugi::xml_node c = LocalChild(at, "col")) SetText(c, std::to_string(col));
  if (pugi::xml_node r = LocalChild(at, "row")) SetText(r, std::to_string(row));
}

// Stored text wins. The formula is rebuilt through the engine, in A1 notation, only when its text
// is empty and a parser is attached.
std::string FormulaText(TsWorkbook& book, const TsKeptSlot& slot) {
  if (!slot.Formula) return {};
  const TsFormula& f = *slot.Formula;
  if (!f.Text.empty() || !f.Parser) return f.Text;
  TsFormulaEngine* engine = GetFormulaEngine();
  // Without an engine or a worksheet there is nothing to render against, so the (empty) stored
  // text is returned.
  if (!engine || book.GetWorksheetCount() == 0) return f.Text;
  TsWorksheet* sheet = book.GetFirstWorksheet();
  // The slot's sheet is used only if it still belongs to the workbook; otherwise rendering falls
  // back to the first sheet rather than touching a sheet that has gone.
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
    if (book.GetWorksheetByIndex(i) == slot.Sheet) sheet = slot.Sheet;
  return engine->FormulaAsString(*sheet, f, fdExcelA1);
}

constexpr std::string_view kTransitionalMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kTransitionalRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool IsRelationshipNamespace(std::string_view uri) {
  // Matched by suffix, so both forms of the relationships namespace count, whatever their prefix.
  return uri.ends_with("officeDocument/2006/relationships") || uri.ends_with("ooxml/officeDocument/relationships");
}

// True for an attribute in the relationships namespace (r:id, r:embed, r:link, ...), whatever
// its prefix.
bool IsRelationshipAttribute(const pugi::xml_node& node, std::string_view name) {
  // Attributes without a prefix and namespace declarations themselves never count. The nearest
  // declaration of the prefix, on the node or an ancestor, decides.
  size_t colon = name.find(':');
  if (colon == std::string_view::npos || name.starts_with("xmlns")) return false;
  const std::string declaration = "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
    if (pugi::xml_attribute a = n.attribute(declaration.c_str())) return IsRelationshipNamespace(a.value());
  // Kept elements rely on the "r" declaration of the part they are written into.
  return declaration == "xmlns:r";
}

// Markup without a relationships namespace cannot refer to other parts.
bool MayReferToParts(std::string_view data) {
  // A cheap text scan that lets RenderKeptFragment skip parsing. " r:" catches the prefix used
  // without a declaration in the fragment; a false match only costs a parse.
  return data.find("officeDocument/2006/relationships") != std::string_view::npos ||
         data.find("ooxml/officeDocument/relationships") != std::string_view::npos ||
         data.find(" r:") != std::string_view::npos;
}

// Removes `node`; a container left without element children whose size it states ("count")
// goes as well. False when the root itself went.
bool RemoveElement(pugi::xml_node node, const pugi::xml_node& root) {
  // Walks upward through emptied containers. Removing the only <mergeCell> of <mergeCells
  // count="1"> removes <mergeCells> too; if others remain, count is set to how many are left. A
  // parent without "count" stays even when empty.
  while (node) {
    if (node == root) return false;
    pugi::xml_node parent = node.parent();
    parent.remove_child(node);
    pugi::xml_attribute count = parent.attribute("count");
    if (!count) return true;
    size_t children = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) ++children;
    if (children > 0) {
      count.set_value(static_cast<unsigned long long>(children));
      return true;
    }
    node = parent;
  }
  return true;
}

}  // namespace

// The text after the last '/', or the whole text when there is none.
std::string_view RelTypeName(std::string_view type) {
  size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

TRelKind ClassifyRelation(std::string_view type) {
  std::string_view name = RelTypeName(type);
  // Exact, case-sensitive match on the last segment only.
  for (const TRelRule& rule : kRelRules)
    if (name == rule.Name) return rule.Kind;
  return {rhKeep, kbWorkbook, ""};
}

int WorksheetElementOrder(std::string_view localName) { return OrderIn(kWorksheetOrder, localName); }
int WorkbookElementOrder(std::string_view localName) { return OrderIn(kWorkbookOrder, localName); }
int StylesElementOrder(std::string_view localName) { return OrderIn(kStylesOrder, localName); }

// An AlternateContent wrapper is ordered by the first element found inside its choices, so it
// sorts where the wrapped content would.
std::string_view OrderingName(const pugi::xml_node& node) {
  std::string_view name = LocalName(node.name());
  if (name != "AlternateContent") return name;
  for (pugi::xml_node choice = node.first_child(); choice; choice = choice.next_sibling())
    for (pugi::xml_node inner = choice.first_child(); inner; inner = inner.next_sibling())
      if (inner.type() == pugi::node_element) return LocalName(inner.name());
  return name;
}

std::string FragmentXml(const pugi::xml_node& node) {
  // The parts the writer makes declare these themselves.
  return SelfContainedXml(node, [](std::string_view name, std::string_view value) {
    // The predicate picks out only these two declarations, and only with exactly these values.
    return (name == "xmlns" && value == kTransitionalMain) || (name == "xmlns:r" && value == kTransitionalRels);
  });
}

std::vector<pugi::xml_node> ElementsInOrder(const pugi::xml_node& root) {
  std::vector<pugi::xml_node> out;
  if (root) CollectElements(root, out);
  return out;
}

// Ranges joined by single spaces, each written as RangeText writes it.
std::string RefListText(const std::vector<TsCellRange>& ranges) {
  std::string out;
  for (const TsCellRange& r : ranges) {
    if (!out.empty()) out += ' ';
    out += RangeText(r);
  }
  return out;
}

// Items are separated by any whitespace. Any unreadable item makes the call fail, leaving the
// items parsed so far in `ranges`. Blank or empty text also gives false.
bool ParseRefList(std::string_view text, std::vector<TsCellRange>& ranges) {
  ranges.clear();
  while (!text.empty()) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    size_t end = text.find_first_of(" \t\r\n");
    std::string_view item = text.substr(0, end);
    // What remains starts at the separator, which the next round skips.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    TsCellRange r;
    uint32_t row = 0, col = 0;
    if (item.find(':') != std::string_view::npos) {
      if (!ParseCellRangeString(item, r)) return false;
      // Corners are swapped where needed, so Row1 <= Row2 and Col1 <= Col2.
      EnsureOrder(r.Row1, r.Row2);
      EnsureOrder(r.Col1, r.Col2);
    } else if (ParseCellString(item, row, col)) {
      r = {row, col, row, col};
    } else {
      return false;
    }
    ranges.push_back(r);
  }
  return !ranges.empty();
}

std::string RenderKeptFragment(TsWorkbook& book, const TsKeptFragment& fragment,
                               const std::set<std::string>& writtenIds, bool& empty,
                               const TAttributeList& rootAttributes) {
  // Set true only when the whole fragment has to go; the caller then gets "".
  empty = false;
  const bool checkIds = MayReferToParts(fragment.Data);
  // Nothing to rewrite, no possible part references and no root attributes to change: the stored
  // text is returned untouched.
  if (fragment.Slots.empty() && !checkIds && rootAttributes.empty()) return fragment.Data;
  pugi::xml_document doc;
  LoadXMLDocument(doc, fragment.Data, fragment.Name);
  pugi::xml_node root = doc.document_element();
  // An empty value deletes the attribute; any other value sets it, adding it if missing.
  for (const auto& [name, value] : rootAttributes) {
    pugi::xml_attribute a = root.attribute(name.c_str());
    if (value.empty()) {
      if (a) root.remove_attribute(a);
    } else {
      (a ? a : root.append_attribute(name.c_str())).set_value(value.c_str());
    }
  }
  std::vector<pugi::xml_node> elements = ElementsInOrder(root);
  std::vector<pugi::xml_node> doomed;
  for (const TsKeptSlot& slot : fragment.Slots) {
    // Slot indices count positions in ElementsInOrder; an index past the end is ignored.
    if (slot.Element >= elements.size()) continue;
    pugi::xml_node node = elements[slot.Element];
    std::string value;
    if (slot.Kind == kskFormula) {
      value = FormulaText(book, slot);
    } else {
      std::vector<TsCellRange> ranges;
      for (const TsKeptRange& r : slot.Ranges)
        if (KeptRangeAlive(book, r)) ranges.push_back(r.Range);
      // No range survives: the element goes, or the ancestor DropLevels steps up, though never the
      // document node itself. DropLevels 1, for example, removes the slot element's parent.
      if (ranges.empty()) {
        pugi::xml_node drop = node;
        for (uint8_t i = 0; i < slot.DropLevels && drop.parent() != doc; ++i) drop = drop.parent();
        doomed.push_back(drop);
        continue;
      }
      // The filter column is written relative to the first column of the range in the root's ref
      // slot. With the root's range starting in column index 2 and this range starting in 4, the
      // value is 2. With no such root range, or a column left of it, the element goes.
      if (slot.Style == kSlotColumnOffset) {
        // The root's range gives the first column (an autofilter's filter columns).
        int64_t first = -1;
        for (const TsKeptSlot& s : fragment.Slots)
          if (s.Element == 0 && s.Style == kSlotRef && !s.Ranges.empty()) first = s.Ranges.front().Range.Col1;
        int64_t offset = int64_t{ranges.front().Col1} - first;
        if (first < 0 || offset < 0) {
          doomed.push_back(node);
          continue;
        }
        value = std::to_string(offset);
      } else if (slot.Style == kSlotTwoCellAnchor || slot.Style == kSlotOneCellAnchor) {
        const TsCellRange& r = ranges.front();
        SetAnchorCell(node, "from", r.Row1, r.Col1);
        if (slot.Style == kSlotTwoCellAnchor) SetAnchorCell(node, "to", r.Row2, r.Col2);
        continue;
      } else {
        // A single-reference slot takes only the first surviving range; a list slot takes them
        // all.
        value = slot.Style == kSlotRef ? RangeText(ranges.front()) : RefListText(ranges);
      }
    }
    if (slot.Attribute.empty()) SetText(node, value);
    else node.attribute(slot.Attribute.c_str()).set_value(value.c_str());
  }
  // Any relationship id that was not written dooms the root's child holding it. If that attribute
  // sits on the root itself, drop stays the root and the whole fragment becomes empty. One bad
  // attribute is enough, hence the break.
  if (checkIds) {
    for (const pugi::xml_node& node : elements) {
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (!IsRelationshipAttribute(node, a.name()) || writtenIds.count(a.value())) continue;
        // The root's child that holds the reference goes (a drawing's anchor, a sheet element).
        pugi::xml_node drop = node;
        while (drop != root && drop.parent() != root) drop = drop.parent();
        doomed.push_back(drop);
        break;
      }
    }
  }
  // Only the outermost of nested doomed elements is removed: removing a node frees its subtree.
  auto within = [](const pugi::xml_node& ancestor, pugi::xml_node node) {
    for (; node; node = node.parent())
      if (node == ancestor) return true;
    return false;
  };
  std::vector<pugi::xml_node> outermost;
  // Quadratic check: an element inside another doomed element is skipped, and of duplicates only
  // the first is kept.
  for (size_t i = 0; i < doomed.size(); ++i) {
    bool skip = false;
    for (size_t j = 0; j < doomed.size() && !skip; ++j) {
      if (i == j) continue;
      if (doomed[j] == doomed[i]) skip = j < i;  // a duplicate: the first one counts
      else skip = within(doomed[j], doomed[i]);
    }
    if (!skip) outermost.push_back(doomed[i]);
  }
  for (const pugi::xml_node& node : outermost) {
    // RemoveElement refuses to take the root, which means the fragment has nothing left to write.
    if (!RemoveElement(node, root)) {
      empty = true;
      return {};
    }
  }
  std::ostringstream out;
  // A declaration is written, in one fixed form, only when the stored text began with one;
  // format_raw adds no indentation.
  if (fragment.Data.starts_with("<?xml")) out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  root.print(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// From "xl/worksheets/sheet1.xml" to "xl/drawings/drawing1.xml": the common prefix is "xl/", one
// folder of the source remains, so the result is "../drawings/drawing1.xml". A source without a
// folder leaves the part unchanged.
std::string RelativeTarget(std::string_view sourcePart, std::string_view part) {
  size_t slash = sourcePart.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? "" : sourcePart.substr(0, slash + 1);
  // Common folder prefix, then one ".." per remaining folder of the source.
  size_t common = 0;
  for (size_t i = 0; i < folder.size() && i < part.size() && folder[i] == part[i]; ++i)
    if (folder[i] == '/') common = i + 1;
  std::string out;
  for (size_t i = common; i < folder.size(); ++i)
    if (folder[i] == '/') out += "../";
  out += part.substr(common);
  return out;
}

}  // namespace cellora::xlsx
