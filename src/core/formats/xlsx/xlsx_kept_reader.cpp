// The XLSX reader's record of what the model does not hold: parts reached through relationships
// (drawings, charts, pictures, themes, pivot tables, macros, ...), elements of the workbook,
// style and worksheet parts (conditional formats, validations, page setup, ...), and defined
// names the model does not take. Each is kept as read, with slots where it names cells.
#include <fmt/printf.h>

#include "base/ascii.h"
#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_kept.h"
#include "formats/xlsx/xlsx_reader.h"
#include "formats/xlsx/xlsx_xml.h"
#include "formats/xml/xml_document.h"
#include "formats/zip/unzipper.h"
#include "model/cell_references.h"
#include "model/formula_engine_link.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

using namespace xlsx;

namespace {

std::string LowerAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string_view Extension(std::string_view part) {
  size_t dot = part.rfind('.');
  size_t slash = part.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return part.substr(dot + 1);
}

// Worksheet elements the model reads and the writer writes itself.
bool IsModelledSheetElement(std::string_view name) {
  for (const char* n : {"dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData",
                        "sheetProtection", "mergeCells", "hyperlinks", "rowBreaks", "colBreaks",
                        "tableParts"})
    if (name == n) return true;
  return false;
}

// What a kept worksheet element is, in the warnings before a save that cannot store it.
const char* SheetElementKind(std::string_view name) {
  if (name == "conditionalFormatting") return "conditional format";
  if (name == "dataValidations") return "data validation";
  if (name == "autoFilter") return "autofilter";
  if (name == "pageSetup" || name == "pageMargins" || name == "printOptions" ||
      name == "headerFooter")
    return "page setup";
  if (name == "protectedRanges") return "protected range";
  if (name == "oleObjects") return "embedded object";
  if (name == "controls") return "form controls";
  return "";
}

// Attributes that hold a range list, a single range or a cell.
bool IsRefListAttribute(std::string_view name) { return name == "sqref"; }
bool IsRefAttribute(std::string_view element, std::string_view name) {
  if (name == "ref") return element != "dataRef";  // a data reference may name another sheet
  if (name == "r") return element == "cellWatch" || element == "cellSmartTags" || element == "inputCells";
  return false;
}
bool IsFormulaElement(std::string_view name) {
  return name == "formula" || name == "formula1" || name == "formula2" || name == "f";
}

}  // namespace

// --- Content types -----------------------------------------------------------------------------

void TsSpreadOOXMLReader::ReadContentTypes() {
  pugi::xml_document doc;
  if (!LoadPart("[Content_Types].xml", doc)) return;
  for (pugi::xml_node node = doc.document_element().first_child(); node; node = node.next_sibling()) {
    if (IsNamed(node, "Default"))
      typeDefaults_[LowerAscii(Attr(node, "Extension"))] = Attr(node, "ContentType");
    else if (IsNamed(node, "Override"))
      typeOverrides_[ResolveTarget("", Attr(node, "PartName"))] = Attr(node, "ContentType");
  }
}

std::string TsSpreadOOXMLReader::ContentTypeOf(const std::string& part, bool& byExtension) const {
  byExtension = false;
  if (auto it = typeOverrides_.find(part); it != typeOverrides_.end()) return it->second;
  byExtension = true;
  if (auto it = typeDefaults_.find(LowerAscii(Extension(part))); it != typeDefaults_.end())
    return it->second;
  return "application/octet-stream";
}

// --- Parts -------------------------------------------------------------------------------------

void TsSpreadOOXMLReader::KeepRelations(const TRelationships& rels, TsKeptContent& target,
                                        TsWorksheet* sheet, bool fromPackage) {
  const bool sheetHasComments = sheet && std::any_of(rels.begin(), rels.end(), [](const TRelationship& r) {
                                  return RelTypeName(r.Type) == "comments";
                                });
  for (const TRelationship& rel : rels) {
    TRelKind kind = ClassifyRelation(rel.Type);
    std::string_view typeName = RelTypeName(rel.Type);
    // The drawing of a sheet's notes is written from its comments.
    if (typeName == "vmlDrawing" && sheetHasComments) kind.Handling = rhModelled;
    if (kind.Handling == rhDrop && *kind.Kind) LogNotKept(kind.Kind);
    if (kind.Handling != rhKeep) continue;
    if (!rel.External) {
      if (rel.Target.empty() || !KeepPart(rel.Target, rel, sheet)) continue;
    }
    target.Relations.push_back({rel.Id, rel.Type, rel.Target, rel.External, fromPackage});
  }
}

TsKeptPart* TsSpreadOOXMLReader::KeepPart(const std::string& name, const TRelationship& via,
                                          TsWorksheet* sheet) {
  TsKeptContent& kept = workbook_.Kept;
  if (TsKeptPart* known = kept.FindPart(name)) return known;
  TMemoryStream bytes;
  if (!ReadPart(name, bytes)) {
    LogProblem(fmt::sprintf(msg::kXlsxMissingPart, name));
    return nullptr;
  }
  TRelKind kind = ClassifyRelation(via.Type);
  auto part = std::make_unique<TsKeptPart>();
  part->Name = name;
  part->Data.assign(bytes.View());
  part->Kind = kind.Kind;
  part->Relation = via.Type;
  part->Binding = kind.Binding;
  part->BoundSheet = kind.Binding == kbSheet ? sheet : nullptr;
  part->ContentType = ContentTypeOf(name, part->TypedByExtension);
  TsKeptPart* result = part.get();
  kept.Parts.push_back(std::move(part));
  std::string_view typeName = RelTypeName(via.Type);
  try {
    if (typeName == "drawing") AnalyseDrawing(*result, sheet);
    else if (typeName == "chart") AnalyseChart(*result, sheet);
  } catch (const ETabulo&) {
    // Markup that does not parse cannot be followed: it goes stale with the first edit.
    result->Slots.clear();
    result->Binding = kbWorkbook;
  }
  for (const TRelationship& rel : ReadRelationships(name)) {
    TRelKind inner = ClassifyRelation(rel.Type);
    if (!rel.External && (inner.Handling != rhKeep || rel.Target.empty() || !KeepPart(rel.Target, rel, sheet)))
      continue;  // the writer leaves out what refers to it
    result->Relations.push_back({rel.Id, rel.Type, rel.Target, rel.External, false});
  }
  return result;
}

// Anchors of pictures, charts and shapes move and grow with the cells under them.
void TsSpreadOOXMLReader::AnalyseDrawing(TsKeptPart& part, TsWorksheet* sheet) {
  if (!sheet) return;
  pugi::xml_document doc;
  LoadXMLDocument(doc, part.Data, part.Name);
  std::vector<pugi::xml_node> elements = ElementsInOrder(doc.document_element());
  auto cellOf = [](const pugi::xml_node& anchor, const char* corner, uint32_t& row, uint32_t& col) {
    pugi::xml_node at;
    for (pugi::xml_node c = anchor.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element && LocalName(c.name()) == corner) at = c;
    int64_t r = -1, k = -1;
    for (pugi::xml_node c = at.first_child(); c; c = c.next_sibling()) {
      if (LocalName(c.name()) == "row") ParseInt(NodeText(c), r);
      else if (LocalName(c.name()) == "col") ParseInt(NodeText(c), k);
    }
    if (r < 0 || k < 0 || r >= int64_t{kMaxRows} || k >= int64_t{kMaxCols}) return false;
    row = static_cast<uint32_t>(r);
    col = static_cast<uint32_t>(k);
    return true;
  };
  for (uint32_t i = 0; i < elements.size(); ++i) {
    const pugi::xml_node& node = elements[i];
    if (node.parent() != doc.document_element()) continue;
    std::string_view name = LocalName(node.name());
    TsKeptSlot slot;
    slot.Element = i;
    uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (name == "twoCellAnchor") {
      // Shapes that neither move nor size with cells keep their cells as well.
      if (std::string_view(Attr(node, "editAs")) == "absolute") continue;
      if (!cellOf(node, "from", r1, c1) || !cellOf(node, "to", r2, c2))
        throw ETabuloReader("anchor");
      slot.Style = kSlotTwoCellAnchor;
    } else if (name == "oneCellAnchor") {
      if (!cellOf(node, "from", r1, c1)) throw ETabuloReader("anchor");
      r2 = r1;
      c2 = c1;
      slot.Style = kSlotOneCellAnchor;
    } else {
      continue;
    }
    slot.Ranges.push_back({sheet, {r1, c1, std::max(r1, r2), std::max(c1, c2)}});
    part.Slots.push_back(std::move(slot));
  }
}

// The data of a chart is named by formulas ("Sheet1!$B$2:$B$9") that follow row and column edits.
void TsSpreadOOXMLReader::AnalyseChart(TsKeptPart& part, TsWorksheet* sheet) {
  pugi::xml_document doc;
  LoadXMLDocument(doc, part.Data, part.Name);
  std::vector<pugi::xml_node> elements = ElementsInOrder(doc.document_element());
  TsWorksheet* context = sheet ? sheet : workbook_.GetFirstWorksheet();
  bool all = true;
  for (uint32_t i = 0; i < elements.size(); ++i)
    if (LocalName(elements[i].name()) == "f" && !NodeText(elements[i]).empty())
      all = AddFormulaSlot(part, i, "", NodeText(elements[i]), context) && all;
  if (!all) part.Binding = kbWorkbook;
}

bool TsSpreadOOXMLReader::AddFormulaSlot(TsKeptFragment& fragment, uint32_t element,
                                         std::string attribute, std::string_view text,
                                         TsWorksheet* sheet) {
  TsFormulaEngine* engine = GetFormulaEngine();
  if (!sheet || !engine || workbook_.Options.Contains(boIgnoreFormulas)) return false;
  TsKeptSlot slot;
  slot.Element = element;
  slot.Attribute = std::move(attribute);
  slot.Kind = kskFormula;
  slot.Sheet = sheet;
  slot.Formula = std::make_unique<TsFormula>();
  try {
    auto parsed = engine->ParseFormula(*sheet, 0, 0, text, fdExcelA1);
    slot.Formula->Text = parsed.TextA1;
    slot.Formula->Parser = std::move(parsed.Parser);
  } catch (const ETabulo&) {
    return false;  // written back as it was; the fragment goes stale with the first edit
  }
  fragment.Slots.push_back(std::move(slot));
  return true;
}

bool TsSpreadOOXMLReader::AddSheetSlots(TsKeptFragment& fragment, TsWorksheet* sheet) {
  pugi::xml_document doc;
  LoadXMLDocument(doc, fragment.Data, fragment.Name);
  std::vector<pugi::xml_node> elements = ElementsInOrder(doc.document_element());
  bool ok = true;
  auto rangeSlot = [&](uint32_t element, std::string attribute, std::string_view text,
                       uint8_t style, uint8_t dropLevels) {
    std::vector<TsCellRange> ranges;
    if (!ParseRefList(text, ranges)) {
      ok = false;
      return;
    }
    TsKeptSlot slot;
    slot.Element = element;
    slot.Attribute = std::move(attribute);
    slot.Style = style;
    slot.DropLevels = dropLevels;
    for (const TsCellRange& r : ranges) slot.Ranges.push_back({sheet, r});
    fragment.Slots.push_back(std::move(slot));
  };
  int64_t filterCol1 = -1;  // the first column of an autofilter's range
  for (uint32_t i = 0; i < elements.size(); ++i) {
    const pugi::xml_node& node = elements[i];
    std::string_view name = LocalName(node.name());
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      std::string_view attr = a.name();
      if (IsRefListAttribute(attr)) rangeSlot(i, a.name(), a.value(), kSlotRefList, 0);
      else if (IsRefAttribute(name, attr)) rangeSlot(i, a.name(), a.value(), kSlotRef, 0);
      if (name == "dataRef" && node.attribute("sheet")) fragment.Binding = kbWorkbook;
    }
    if (name == "autoFilter" && i == 0 && !fragment.Slots.empty())
      filterCol1 = fragment.Slots.back().Ranges.front().Range.Col1;
    if (name == "filterColumn" && filterCol1 >= 0) {
      // Filter columns count from the range's first column: kept as sheet columns.
      int64_t offset = 0;
      if (ParseInt(Attr(node, "colId"), offset) && offset >= 0 && filterCol1 + offset < int64_t{kMaxCols}) {
        TsKeptSlot slot;
        slot.Element = i;
        slot.Attribute = "colId";
        slot.Style = kSlotColumnOffset;
        const uint32_t col = static_cast<uint32_t>(filterCol1 + offset);
        slot.Ranges.push_back({sheet, {0, col, kMaxRows - 1, col}});
        fragment.Slots.push_back(std::move(slot));
      } else {
        ok = false;
      }
    }
    if (name == "sqref" && node.parent()) rangeSlot(i, "", NodeText(node), kSlotRefList, 1);
    else if (IsFormulaElement(name) && !NodeText(node).empty())
      ok = AddFormulaSlot(fragment, i, "", NodeText(node), sheet) && ok;
  }
  return ok;
}

// --- Workbook, styles and worksheet elements -----------------------------------------------------

void TsSpreadOOXMLReader::KeepWorkbookElements(const pugi::xml_node& root) {
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    std::string_view name = OrderingName(node);
    // Written from the model: the file version, the views, the sheets, the names, calculation.
    if (name == "fileVersion" || name == "bookViews" || name == "sheets" || name == "definedNames" ||
        name == "calcPr")
      continue;
    TsKeptFragment& fragment = workbook_.Kept.AddFragment(std::string(name), FragmentXml(node));
    // An element without attributes (as some writers always add) protects nothing.
    if (name == "workbookProtection" && node.first_attribute()) fragment.Kind = "workbook protection";
  }
}

void TsSpreadOOXMLReader::KeepStyleElements(const pugi::xml_node& root) {
  // Differential formats are what conditional formats and tables apply; the other elements
  // belong to tables and to newer features.
  for (const char* name : {"dxfs", "tableStyles", "extLst"})
    if (pugi::xml_node node = Child(root, name))
      workbook_.Kept.AddFragment(std::string("styles:") + name, FragmentXml(node));
}

void TsSpreadOOXMLReader::KeepDefinedName(const pugi::xml_node& node, int32_t sheetIndex) {
  TsWorksheet* sheet = sheetIndex >= 0 ? sheets_[static_cast<size_t>(sheetIndex)].Sheet : nullptr;
  TsKeptContent& target = sheet ? sheet->Kept : workbook_.Kept;
  TsKeptFragment& fragment = target.AddFragment("definedName", FragmentXml(node));
  std::string_view name = Attr(node, "name");
  if (name == "_xlnm.Print_Area" || name == "_xlnm.Print_Titles") fragment.Kind = "page setup";
  TsWorksheet* context = sheet ? sheet : workbook_.GetFirstWorksheet();
  std::string_view text = NodeText(node);
  if (!text.empty() && !AddFormulaSlot(fragment, 0, "", text, context)) fragment.Binding = kbWorkbook;
}

void TsSpreadOOXMLReader::KeepSheetElements(const pugi::xml_node& root, const TSheetInfo& info) {
  TsWorksheet* sheet = info.Sheet;
  bool hasComments = false;
  for (const TRelationship& rel : info.Rels)
    if (RelTypeName(rel.Type) == "comments") hasComments = true;
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    std::string_view name = OrderingName(node);
    if (IsModelledSheetElement(name) || (name == "legacyDrawing" && hasComments)) continue;
    TsKeptFragment& fragment = sheet->Kept.AddFragment(std::string(name), FragmentXml(node));
    fragment.Kind = SheetElementKind(name);
    if (name == "sheetPr") continue;  // merged with the tab colour when written
    bool followed = false;
    try {
      followed = AddSheetSlots(fragment, sheet);
    } catch (const ETabulo&) {
      fragment.Slots.clear();
    }
    // Elements whose cells cannot all be followed go stale with an edit of their sheet.
    bool positioned = name == "oleObjects" || name == "controls" || name == "customSheetViews" ||
                      name == "webPublishItems" || name == "AlternateContent";
    if ((!followed || positioned) && fragment.Binding == kbNone) {
      fragment.Binding = kbSheet;
      fragment.BoundSheet = sheet;
    }
  }
  KeepRelations(info.Rels, sheet->Kept, sheet, false);
}

// A chart sheet (or an old dialog or macro sheet) has no cells the model could hold: its part
// is kept whole and the workbook shows an empty worksheet in its place.
void TsSpreadOOXMLReader::KeepChartSheet(TSheetInfo& info) {
  TMemoryStream bytes;
  if (!ReadPart(info.Part, bytes)) {
    workbook_.AddErrorMsg(fmt::sprintf(msg::kXlsxMissingSheetPart, info.Part, info.Name));
    return;
  }
  auto part = std::make_unique<TsKeptPart>();
  part->Name = info.Part;
  part->Data.assign(bytes.View());
  part->Kind = info.RelType == "chartsheet" ? "chart sheet" : "macro sheet";
  part->Relation = info.RelType;
  part->ContentType = ContentTypeOf(info.Part, part->TypedByExtension);
  for (const TRelationship& rel : info.Rels) {
    TRelKind kind = ClassifyRelation(rel.Type);
    if (!rel.External && (kind.Handling != rhKeep || rel.Target.empty() || !KeepPart(rel.Target, rel, info.Sheet)))
      continue;
    part->Relations.push_back({rel.Id, rel.Type, rel.Target, rel.External, false});
  }
  info.Sheet->Kept.SheetPart = std::move(part);
}

}  // namespace cellora
