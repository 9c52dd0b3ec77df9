/*
 * Lets kept fragments of content.xml markup follow edits of rows and columns. FollowOdsRanges
 * parses a fragment and records each attribute that names cells as a slot: the element's index in
 * document order, the attribute name and the parsed ranges. RenderOdsFragment parses the same text
 * again and walks the elements in the same order, so those indices match. It writes the live
 * ranges back and removes elements whose ranges are all gone or whose links point at members that
 * are not written.
 */
#include "formats/ods/ods_kept.h"

#include <sstream>

#include "base/exceptions.h"
#include "formats/ods/ods_common.h"
#include "formats/xml/xml_document.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::ods {

namespace {

// Pre-order: a parent precedes its children, and only element children are visited.
void CollectElements(const pugi::xml_node& node, std::vector<pugi::xml_node>& out) {
  out.push_back(node);
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) CollectElements(child, out);
}

std::vector<pugi::xml_node> ElementsInOrder(const pugi::xml_node& root) {
  std::vector<pugi::xml_node> out;
  if (root) CollectElements(root, out);
  return out;
}

// Attributes that hold a list of ranges, and those that hold one cell.
bool IsRangeListAttribute(std::string_view name) {
  return name.ends_with("range-address") || name.ends_with("label-cell-address") ||
         name == "draw:notify-on-update-of-ranges" || name == "table:print-ranges";
}
// AddRangeSlots tests range-list names first, so "label-cell-address", which also ends in
// "cell-address", is taken as a list.
bool IsCellAttribute(std::string_view name) { return name.ends_with("cell-address"); }
// Attributes that hold a formula or a condition.
bool IsFormulaAttribute(std::string_view name) {
  return name == "calcext:value" || name == "table:condition" || name == "table:expression" ||
         name == "table:formula" || name == "style:condition";
}

// Blanks and ';' separate items except inside single quotes, so "'My sheet'.C3 Sheet1.A1" gives
// two items; empty items are dropped.
std::vector<std::string_view> SplitList(std::string_view text) {
  std::vector<std::string_view> items;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '\'') quoted = !quoted;
    if (i == text.size() || (!quoted && (text[i] == ' ' || text[i] == ';'))) {
      if (i > start) items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return items;
}

TsWorksheet* SheetNamed(TsWorkbook& book, std::string name) {
  if (!name.empty() && name.front() == '$') name.erase(0, 1);
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = UnquoteStr(name);
  return book.GetWorksheetByName(name);
}

}  // namespace

// A declaration matches when rebuilding it gives the writer's own text: "xmlns:table" with the
// standard URI equals OdsNamespaceDecls({"table"}), while the same prefix bound to another URI
// does not. The default namespace matches whatever its value.
std::string OdsFragmentXml(const pugi::xml_node& node) {
  // The parts the writer makes declare the usual prefixes themselves, and no default namespace.
  return SelfContainedXml(node, [](std::string_view name, std::string_view value) {
    if (name == "xmlns") return true;
    return OdsNamespaceDecls({name.substr(6)}) == " " + std::string(name) + "=\"" + std::string(value) + "\"";
  });
}

// One bad item fails the call, with earlier items left in `ranges`. Brackets as in "[.A1]" are
// removed, an item without a sheet needs a non-null `context`, and the corners are put in order,
// so "B2:A1" is stored as A1:B2. Empty text returns false.
bool ParseOdsRangeList(TsWorkbook& book, std::string_view text, TsWorksheet* context,
                       std::vector<TsKeptRange>& ranges) {
  ranges.clear();
  for (std::string_view item : SplitList(text)) {
    if (item.size() >= 2 && item.front() == '[' && item.back() == ']') item = item.substr(1, item.size() - 2);
    std::string sheet1, sheet2;
    uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    TsCellRefFlags flags;
    if (!ParseCellRangeString_ODS(item, sheet1, sheet2, r1, c1, r2, c2, flags)) return false;
    if (r1 >= kOdsMaxRows || r2 >= kOdsMaxRows || c1 >= kOdsMaxCols || c2 >= kOdsMaxCols) return false;
    TsWorksheet* sheet = sheet1.empty() ? context : SheetNamed(book, sheet1);
    if (!sheet || (!sheet2.empty() && SheetNamed(book, sheet2) != sheet)) return false;
    EnsureOrder(r1, r2);
    EnsureOrder(c1, c2);
    ranges.push_back({sheet, {r1, c1, r2, c2}});
  }
  return !ranges.empty();
}

// Each range repeats its quoted sheet name on both corners, a one-cell range has no ':', and
// `single` stops after the first range.
std::string OdsRangeListText(const std::vector<TsKeptRange>& ranges, bool single) {
  std::string out;
  for (const TsKeptRange& r : ranges) {
    if (!out.empty()) out += ' ';
    const std::string sheet = QuoteSheetName(r.Sheet->Name());
    out += sheet + "." + GetCellString(r.Range.Row1, r.Range.Col1);
    if (r.Range.Row2 != r.Range.Row1 || r.Range.Col2 != r.Range.Col1)
      out += ":" + sheet + "." + GetCellString(r.Range.Row2, r.Range.Col2);
    if (single) break;
  }
  return out;
}

// Outside double-quoted strings, a '[' or a '.' followed by '$' or a letter (".A1", "Sheet1.A1")
// counts as a reference; 1.5 does not.
bool OdsTextNamesCells(std::string_view text) {
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') inString = !inString;
    if (inString) continue;
    if (c == '[') return true;
    if (c == '.' && i + 1 < text.size()) {
      char n = text[i + 1];
      if (n == '$' || (n >= 'A' && n <= 'Z') || (n >= 'a' && n <= 'z')) return true;
    }
  }
  return false;
}

namespace {

// Adds a slot for every attribute of the fragment's markup that names cells; false when one of
// them could not be followed.
bool AddRangeSlots(TsWorkbook& book, TsKeptFragment& fragment, TsWorksheet* context) {
  pugi::xml_document doc;
  LoadXMLDocument(doc, fragment.Data, fragment.Name);
  std::vector<pugi::xml_node> elements = ElementsInOrder(doc.document_element());
  bool ok = true;
  for (uint32_t i = 0; i < elements.size(); ++i) {
    for (pugi::xml_attribute a = elements[i].first_attribute(); a; a = a.next_attribute()) {
      std::string_view name = a.name();
      std::string_view value = a.value();
      // Formulas get no slot, so one that names cells makes the fragment unfollowable;
      // constant-only conditions are harmless.
      if (IsFormulaAttribute(name)) {
        if (OdsTextNamesCells(value)) ok = false;
        continue;
      }
      const bool list = IsRangeListAttribute(name);
      if ((!list && !IsCellAttribute(name)) || value.empty()) continue;
      TsKeptSlot slot;
      slot.Element = i;
      slot.Attribute = a.name();
      slot.Style = list ? kOdsRangeList : kOdsRange;
      if (!ParseOdsRangeList(book, value, context, slot.Ranges)) {
        ok = false;
        continue;
      }
      fragment.Slots.push_back(std::move(slot));
    }
    // A filter's field number counts from the first column of the database range.
    if (std::string_view(elements[i].name()) == "table:filter-condition" && !fragment.Slots.empty() &&
        fragment.Slots.front().Element == 0) {
      // The root slot is the database range. The field becomes an absolute column spanning all
      // rows: a range from column index 2 with field 3 is stored as column 5, and rendering turns
      // it back into an offset. A missing or out-of-range field makes the fragment unfollowable.
      const TsKeptRange& range = fragment.Slots.front().Ranges.front();
      int64_t field = elements[i].attribute("table:field-number").as_llong(-1);
      if (field >= 0 && range.Range.Col1 + field < kOdsMaxCols) {
        TsKeptSlot slot;
        slot.Element = i;
        slot.Attribute = "table:field-number";
        slot.Style = kOdsFieldNumber;
        const uint32_t col = static_cast<uint32_t>(range.Range.Col1 + field);
        slot.Ranges.push_back({range.Sheet, {0, col, kOdsMaxRows - 1, col}});
        fragment.Slots.push_back(std::move(slot));
      } else {
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace

void FollowOdsRanges(TsWorkbook& book, TsKeptFragment& fragment, TsWorksheet* context) {
  bool followed = false;
  // An ETabulo discards the slots added so far, while a false result keeps them; either way the
  // fragment is bound to the workbook.
  try {
    followed = AddRangeSlots(book, fragment, context);
  } catch (const ETabulo&) {
    fragment.Slots.clear();
  }
  if (!followed) fragment.Binding = kbWorkbook;
}

// "./Object 1" gives "Object 1". A scheme or any ':', or a leading '/', '#' or "..", gives empty,
// which RenderOdsFragment treats as external and never drops.
std::string OdsReferencedMember(std::string_view href) {
  if (href.starts_with("./")) href.remove_prefix(2);
  if (href.empty() || href.find("://") != std::string_view::npos || href.front() == '/' ||
      href.front() == '#' || href.starts_with("..") || href.find(':') != std::string_view::npos)
    return {};
  while (!href.empty() && href.back() == '/') href.remove_suffix(1);
  return std::string(href);
}

std::string RenderOdsFragment(TsWorkbook& book, const TsKeptFragment& fragment,
                              const std::set<std::string>& writtenParts, bool& empty) {
  empty = false;
  for (const TsKeptSlot& slot : fragment.Slots) {
    if (slot.Style != kOdsAnchor) continue;
    bool alive = false;
    for (const TsKeptRange& r : slot.Ranges) alive = alive || KeptRangeAlive(book, r);
    if (!alive) {
      empty = true;
      return {};
    }
  }
  const bool refers = fragment.Data.find("xlink:href") != std::string::npos;
  bool markupSlots = false;
  for (const TsKeptSlot& slot : fragment.Slots)
    markupSlots = markupSlots || (slot.Style != kOdsAnchor && slot.Style != kOdsCells);
  // Nothing to rewrite, so the stored text goes out unparsed.
  if (!markupSlots && !refers) return fragment.Data;
  pugi::xml_document doc;
  LoadXMLDocument(doc, fragment.Data, fragment.Name);
  pugi::xml_node root = doc.document_element();
  std::vector<pugi::xml_node> elements = ElementsInOrder(root);
  std::vector<pugi::xml_node> doomed;
  for (const TsKeptSlot& slot : fragment.Slots) {
    if (slot.Style == kOdsAnchor || slot.Style == kOdsCells || slot.Element >= elements.size()) continue;
    pugi::xml_node node = elements[slot.Element];
    std::vector<TsKeptRange> ranges;
    for (const TsKeptRange& r : slot.Ranges)
      if (KeptRangeAlive(book, r)) ranges.push_back(r);
    // With no live range, the element goes, or its ancestor DropLevels up. The walk stops below
    // the document node, so at most the root is chosen.
    if (ranges.empty()) {
      pugi::xml_node drop = node;
      for (uint8_t i = 0; i < slot.DropLevels && drop.parent() != doc; ++i) drop = drop.parent();
      doomed.push_back(drop);
      continue;
    }
    std::string value;
    // The column becomes an offset from the current first column of a root slot: a root from
    // column 4 and a field column of 6 give "2". A column left of the range, or no root range,
    // removes the element.
    if (slot.Style == kOdsFieldNumber) {
      int64_t first = -1;
      for (const TsKeptSlot& s : fragment.Slots)
        if (s.Element == 0 && s.Style != kOdsFieldNumber && !s.Ranges.empty()) first = s.Ranges.front().Range.Col1;
      const int64_t offset = int64_t{ranges.front().Range.Col1} - first;
      if (first < 0 || offset < 0) {
        doomed.push_back(node);
        continue;
      }
      value = std::to_string(offset);
    } else {
      value = OdsRangeListText(ranges, slot.Style == kOdsRange);
    }
    node.attribute(slot.Attribute.c_str()).set_value(value.c_str());
  }
  // Links that give an empty member, or that name a written member, are kept. Because the root is
  // in `elements`, a forms root that links to an unwritten member climbs nowhere and dooms the
  // whole fragment.
  if (refers) {
    // In the forms of a table only the form that refers goes; anything else goes whole.
    const bool container = std::string_view(root.name()) == "office:forms";
    for (const pugi::xml_node& node : elements) {
      std::string member = OdsReferencedMember(node.attribute("xlink:href").value());
      if (member.empty() || writtenParts.count(member)) continue;
      pugi::xml_node drop = node;
      if (!container) drop = root;
      else
        while (drop != root && drop.parent() != root) drop = drop.parent();
      doomed.push_back(drop);
    }
  }
  for (const pugi::xml_node& node : doomed) {
    if (node == root) {
      empty = true;
      return {};
    }
  }
  // Only the outermost of nested doomed elements is removed: removing a node frees its subtree.
  auto within = [](const pugi::xml_node& ancestor, pugi::xml_node node) {
    for (node = node.parent(); node; node = node.parent())
      if (node == ancestor) return true;
    return false;
  };
  std::vector<pugi::xml_node> outermost;
  // A node is skipped when another doomed node is its ancestor, or when it is already listed, as
  // when two slots share an element.
  for (const pugi::xml_node& node : doomed) {
    bool skip = false;
    for (const pugi::xml_node& other : doomed) skip = skip || within(other, node);
    for (const pugi::xml_node& kept : outermost) skip = skip || kept == node;
    if (!skip) outermost.push_back(node);
  }
  for (const pugi::xml_node& node : outermost) node.parent().remove_child(node);
  std::ostringstream out;
  root.print(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

}  // namespace cellora::ods

namespace cellora::ods {
// Stale fragments are skipped, so a live one is found even behind a stale one of the same name.
const TsKeptFragment* FindKeptFragment(const TsKeptContent& content, std::string_view name) {
  for (const auto& f : content.Fragments)
    if (f->Name == name && !f->Stale) return f.get();
  return nullptr;
}
}  // namespace cellora::ods
