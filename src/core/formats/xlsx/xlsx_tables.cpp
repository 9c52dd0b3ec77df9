// Tables of worksheets: read from the table parts a sheet lists in "tableParts", written back as
// parts of their own from the model, so that a table's range follows the edits made to its sheet.

#include <algorithm>
#include <sstream>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "base/ascii.h"
#include "base/exceptions.h"
#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_kept.h"
#include "formats/xlsx/xlsx_reader.h"
#include "formats/xlsx/xlsx_writer.h"
#include "formats/xlsx/xlsx_xml.h"
#include "formats/xml/xml_document.h"
#include "formats/xml/xml_text.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

using namespace xlsx;

namespace {

constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
constexpr const char* kTableContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";

// Prints without indentation or an XML declaration, so kept XML can be spliced back into a part.
std::string RawXml(const pugi::xml_node& node) {
  std::ostringstream text;
  node.print(text, "", pugi::format_raw | pugi::format_no_declaration);
  return text.str();
}

// Concatenates only the children, leaving out the element's own tag and attributes, so the writer
// can wrap them in a freshly computed element.
std::string InnerRawXml(const pugi::xml_node& node) {
  std::string out;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) out += RawXml(child);
  return out;
}

// Accepts 0 to 1000. Empty, unparsable or out-of-range text gives the fallback; for example,
// headerRowCount="abc" reads as 1.
uint32_t ReadCount(std::string_view text, uint32_t fallback) {
  int64_t n = 0;
  if (text.empty() || !ParseInt(text, n) || n < 0 || n > 1000) return fallback;
  return static_cast<uint32_t>(n);
}

// Accepts 1 to UINT32_MAX. Anything else gives 0, which PlanTableIds treats as not unique, so all
// ids are renumbered.
uint32_t ReadId(std::string_view text) {
  int64_t n = 0;
  return ParseInt(text, n) && n > 0 && n <= int64_t{UINT32_MAX} ? static_cast<uint32_t>(n) : 0;
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXMLEscaped(out, value, true);
  out += '"';
}

}  // namespace

// --- Reading ------------------------------------------------------------------------------------

void TsSpreadOOXMLReader::ReadTableParts(const pugi::xml_node& tableParts, const TSheetInfo& info) {
  // Each tablePart names a sheet relationship by its prefixed id. Unknown or external
  // relationships and unreadable parts are skipped, and a parse error is logged and skipped, so
  // one bad table doesn't stop the rest.
  for (pugi::xml_node node : Children(tableParts, "tablePart")) {
    const std::string_view id = PrefixedAttr(node, "id");
    auto rel = std::find_if(info.Rels.begin(), info.Rels.end(),
                            [&](const TRelationship& r) { return r.Id == id && !r.External; });
    if (rel == info.Rels.end()) continue;
    TMemoryStream bytes;
    if (!ReadPart(rel->Target, bytes)) continue;
    pugi::xml_document doc;
    try {
      LoadXMLDocument(doc, bytes.View(), rel->Target);
    } catch (const ETabulo& e) {
      LogProblem(e.what());
      continue;
    }
    ReadTable(doc.document_element(), rel->Target);
  }
}

void TsSpreadOOXMLReader::ReadTable(const pugi::xml_node& root, const std::string& partName) {
  if (!IsNamed(root, "table")) return;
  TsTable table;
  // Unrecognised attributes are kept in order for writing back. xmlns is dropped because TablePart
  // writes its own.
  for (pugi::xml_attribute a : root.attributes()) {
    const std::string_view name = a.name(), value = a.value();
    if (name == "displayName") table.DisplayName = value;
    else if (name == "name") table.Name = value;
    else if (name == "id") table.Id = ReadId(value);
    else if (name == "ref") {
      // A single-cell ref is accepted as a one-cell range. A ref that is unreadable either way is
      // logged and the whole table is left out.
      if (!ParseCellRangeString(value, table.Range)) {
        uint32_t r = 0, c = 0;
        if (!ParseCellString(value, r, c)) return LogProblem(fmt::format("{}: the table's range \"{}\" is unreadable", partName, value));
        table.Range = {r, c, r, c};
      }
    } else if (name == "headerRowCount") table.HeaderRowCount = ReadCount(value, 1);
    else if (name == "totalsRowCount") table.TotalsRowCount = ReadCount(value, 0);
    else if (name != "xmlns") table.OtherAttributes.emplace_back(name, value);
  }
  // Each name falls back to the other. The table is dropped when both are empty or when FindTable
  // finds the display name already in the workbook, so the first table read keeps a repeated name.
  if (table.DisplayName.empty()) table.DisplayName = table.Name;
  if (table.Name.empty()) table.Name = table.DisplayName;
  ClampRange(table.Range);
  if (table.DisplayName.empty() || FindTable(workbook_, table.DisplayName)) {
    LogProblem(fmt::format("{}: a table without a name of its own was left out", partName));
    return;
  }
  // Only the filter's inner XML is kept; its ref is recomputed from the table range when writing.
  if (pugi::xml_node filter = Child(root, "autoFilter")) {
    table.HasAutoFilter = true;
    table.AutoFilterInnerXml = InnerRawXml(filter);
  }
  if (pugi::xml_node sort = Child(root, "sortState")) table.SortStateXml = RawXml(sort);
  for (pugi::xml_node col : Children(Child(root, "tableColumns"), "tableColumn")) {
    TsTableColumn column;
    for (pugi::xml_attribute a : col.attributes()) {
      const std::string_view name = a.name(), value = a.value();
      if (name == "name") column.Name = value;
      else if (name == "id") column.Id = ReadId(value);
      else if (name == "totalsRowFunction") column.TotalsRowFunction = value;
      else if (name == "totalsRowLabel") column.TotalsRowLabel = value;
      else column.OtherAttributes.emplace_back(name, value);
    }
    column.InnerXml = InnerRawXml(col);
    table.Columns.push_back(std::move(column));
  }
  // Elements after tableColumns are kept verbatim in TailXml. Before it, only autoFilter and
  // sortState are kept; other elements there are dropped.
  bool tail = false;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (IsNamed(child, "tableColumns")) {
      tail = true;
      continue;
    }
    if (tail) table.TailXml += RawXml(child);
  }
  // ReadRange lets TablePart tell whether the range has changed since reading.
  table.ReadRange = table.Range;
  sheet_->Tables.Add(std::move(table));
}

// --- Writing ------------------------------------------------------------------------------------

// Table ids are unique in the workbook: the ids read are kept when they are, else all are
// numbered anew.
void TsSpreadOOXMLWriter::PlanTableIds() {
  // An id of 0 or any repeated id clears unique, and then every table is numbered 1, 2, 3… in
  // sheet order. For example, ids 3 and 3 become 1 and 2, while ids 5 and 7 are kept.
  tableIds_.clear();
  std::set<uint32_t> seen;
  bool unique = true;
  std::vector<const TsTable*> all;
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i)
    for (const TsTable& t : workbook_.GetWorksheetByIndex(i)->Tables.Items()) {
      all.push_back(&t);
      unique = unique && t.Id > 0 && seen.insert(t.Id).second;
    }
  for (size_t i = 0; i < all.size(); ++i) tableIds_[all[i]] = unique ? all[i]->Id : static_cast<uint32_t>(i + 1);
}

std::string TsSpreadOOXMLWriter::AppendTableParts(std::string& out, const TsWorksheet& sheet,
                                                  std::set<std::string>& usedIds, TSheetParts& parts) {
  // A sheet without tables writes no tableParts and returns no relationships.
  if (sheet.Tables.Empty()) return {};
  std::string rels;
  out += fmt::format("<tableParts count=\"{}\">", sheet.Tables.Count());
  for (const TsTable& table : sheet.Tables.Items()) {
    const std::string id = NextRelId(usedIds);
    // tablePartNumber_ is incremented for every table, so numbering runs on across sheets.
    const std::string name = UniquePartName("xl/tables/table{}.xml", ++tablePartNumber_);
    out += "<tablePart r:id=\"" + id + "\" />";
    rels += fmt::format("<Relationship Id=\"{}\" Target=\"{}\" Type=\"{}\" />", id,
                        RelativeTarget(parts.Name, name), std::string(kRelTypeBase) + "table");
    auto known = tableIds_.find(&table);
    // Id 1 is used when the table is not in tableIds_.
    parts.Tables.emplace_back(name, TablePart(table, known == tableIds_.end() ? 1 : known->second));
  }
  out += "</tableParts>";
  return rels;
}

// Kept attributes come first, then id, name, displayName and ref. An empty name falls back to the
// display name. headerRowCount is written only when it isn't 1, and totalsRowCount only when it is
// positive.
std::string TsSpreadOOXMLWriter::TablePart(const TsTable& table, uint32_t id) {
  const TsCellRange& r = table.Range;
  std::string out(kXmlDecl);
  out += fmt::format("<table xmlns=\"{}\"", kSchemaMain);
  for (const auto& [name, value] : table.OtherAttributes) AppendAttribute(out, name, value);
  AppendAttribute(out, "id", std::to_string(id));
  AppendAttribute(out, "name", table.Name.empty() ? table.DisplayName : table.Name);
  AppendAttribute(out, "displayName", table.DisplayName);
  AppendAttribute(out, "ref", GetCellRangeString(r.Row1, r.Col1, r.Row2, r.Col2));
  if (table.HeaderRowCount != 1) AppendAttribute(out, "headerRowCount", std::to_string(table.HeaderRowCount));
  if (table.TotalsRowCount > 0) AppendAttribute(out, "totalsRowCount", std::to_string(table.TotalsRowCount));
  out += '>';
  // The filter covers the header and data rows. Its conditions name columns by position and the
  // sort state names cells: both are kept only while the table spans the columns they were
  // read with.
  const bool sameColumns = table.ReadRange.Col1 == r.Col1 && table.ReadRange.Col2 == r.Col2;
  if (table.HasAutoFilter && table.HeaderRowCount > 0) {
    // The totals rows are left out of the filter: rows 1 to 10 with one totals row filter rows 1
    // to 9. If Row2 is less than Row1 plus the totals count, the full range is used.
    const uint32_t last = r.Row2 >= r.Row1 + table.TotalsRowCount ? r.Row2 - table.TotalsRowCount : r.Row2;
    out += "<autoFilter ref=\"" + GetCellRangeString(r.Row1, r.Col1, last, r.Col2) + "\"";
    if (sameColumns && !table.AutoFilterInnerXml.empty())
      out += ">" + table.AutoFilterInnerXml + "</autoFilter>";
    else
      out += " />";
  }
  // The sort state needs the whole range unchanged, which is stricter than the filter, which only
  // needs the same columns.
  if (!table.SortStateXml.empty() && table.ReadRange == r) out += table.SortStateXml;
  out += fmt::format("<tableColumns count=\"{}\">", table.Columns.size());
  for (const TsTableColumn& c : table.Columns) {
    out += "<tableColumn";
    AppendAttribute(out, "id", std::to_string(c.Id));
    AppendAttribute(out, "name", c.Name);
    if (!c.TotalsRowFunction.empty()) AppendAttribute(out, "totalsRowFunction", c.TotalsRowFunction);
    if (!c.TotalsRowLabel.empty()) AppendAttribute(out, "totalsRowLabel", c.TotalsRowLabel);
    for (const auto& [name, value] : c.OtherAttributes) AppendAttribute(out, name, value);
    // A column without inner XML is written as an empty element.
    if (c.InnerXml.empty()) out += " />";
    else out += ">" + c.InnerXml + "</tableColumn>";
  }
  out += "</tableColumns>";
  out += table.TailXml;
  out += "</table>";
  return out;
}

const char* TsSpreadOOXMLWriter::TableContentType() { return kTableContentType; }

}  // namespace cellora
