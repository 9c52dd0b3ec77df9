// The OpenDocument reader's record of what the model does not hold: package members (embedded
// objects such as charts, pictures, macros, configuration), the page styles of "styles.xml",
// and the elements of "content.xml" that name cells (validations, conditional formats, shapes,
// forms, database ranges, print ranges). Each is kept as read, with slots where it names cells.
#include <fmt/printf.h>

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/ai_answers_part.h"
#include "formats/ods/ods_kept.h"
#include "formats/ods/ods_page_layout.h"
#include "formats/ods/ods_reader.h"
#include "formats/registry.h"
#include "formats/xml/xml_document.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

using namespace ods;

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Members the writer makes itself, and those that an edit makes wrong (the preview picture,
// signatures of the old content).
bool WrittenByWriter(std::string_view name) {
  return name == "mimetype" || name == "content.xml" || name == "styles.xml" || name == "meta.xml" ||
         name == "settings.xml" || name.starts_with("META-INF/") || name.starts_with("Thumbnails/") ||
         name == kAIAnswersPartName;
}

std::string_view TopFolder(std::string_view name) {
  size_t slash = name.find('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

// What a shape is, for the warnings before a save that cannot store it: charts and pictures are
// counted by their members.
const char* ShapeKind(const pugi::xml_node& shape) {
  for (pugi::xml_node c = shape.first_child(); c; c = c.next_sibling())
    if (Is(c.name(), "draw:object") || Is(c.name(), "draw:image") || Is(c.name(), "draw:object-ole")) return "";
  return "shape";
}

// True when a page style sets more than margins: headers or footers with content, or page
// layout properties such as orientation, paper size or scaling. (A page style of margins alone
// is what any file has, and losing it loses nothing the user made.)
bool PageStyleSetsUp(const pugi::xml_node& master, const pugi::xml_node& layouts) {
  for (pugi::xml_node part = master.first_child(); part; part = part.next_sibling()) {
    if (Is(part.attribute("style:display").value(), "false")) continue;
    for (const pugi::xpath_node& n : part.select_nodes(".//*|.//text()")) {
      const pugi::xml_node node = n.node();
      if (node.type() == pugi::node_pcdata && node.value()[0]) return true;
      if (node.type() == pugi::node_element && std::strncmp(node.name(), "text:", 5) == 0 && !Is(node.name(), "text:p") &&
          !Is(node.name(), "text:span"))
        return true;  // a field: the page number, the sheet name, the date
    }
  }
  pugi::xml_node layout =
      layouts.find_child_by_attribute("style:page-layout", "style:name", master.attribute("style:page-layout-name").value());
  for (pugi::xml_attribute a = layout.child("style:page-layout-properties").first_attribute(); a; a = a.next_attribute())
    if (std::strncmp(a.name(), "fo:margin", 9) != 0) return true;
  return false;
}

}  // namespace

void TsSpreadOpenDocReader::KeepPackageMembers() {
  TsKeptContent& kept = workbook_.Kept;
  kept.SourceFormat = sfOpenDocument;
  if (!unzipper_) return;
  std::map<std::string, std::string, std::less<>> mediaTypes;
  try {
    if (const TFullZipFileEntry* entry = unzipper_->FindEntry("META-INF/manifest.xml")) {
      TMemoryStream manifest;
      unzipper_->UnZipOneFile(*entry, manifest);
      pugi::xml_document doc;
      LoadXMLDocument(doc, manifest.View(), "META-INF/manifest.xml");
      for (pugi::xml_node e = doc.child("manifest:manifest").child("manifest:file-entry"); e;
           e = e.next_sibling("manifest:file-entry"))
        mediaTypes[e.attribute("manifest:full-path").value()] = e.attribute("manifest:media-type").value();
    }
  } catch (const ETabulo&) {
    mediaTypes.clear();  // the members are kept without their media types
  }
  std::set<std::string, std::less<>> folders;
  // What is kept is held in memory: together the members get the size one part may have.
  uint64_t budget = kMaxPartSize;
  for (const TFullZipFileEntry& entry : unzipper_->Entries()) {
    const std::string& name = entry.ArchiveFileName;
    if (WrittenByWriter(name) || name.empty() || name.back() == '/') continue;
    TMemoryStream bytes;
    try {
      if (entry.Size > budget) throw EZipError("too large");
      unzipper_->UnZipOneFile(entry, bytes);
      budget -= std::min<uint64_t>(budget, bytes.Size());
    } catch (const ETabulo& e) {
      workbook_.AddErrorMsg(fmt::sprintf(msg::kOdsMemberNotKept, name, e.what()));
      continue;
    }
    auto part = std::make_unique<TsKeptPart>();
    part->Name = name;
    part->Data.assign(bytes.View());
    if (auto it = mediaTypes.find(name); it != mediaTypes.end()) part->ContentType = it->second;
    std::string_view folder = TopFolder(name);
    if (folder == "Pictures") part->Kind = "picture";
    else if ((folder == "Basic" || folder == "Scripts") && !folders.count(folder)) part->Kind = "macros";
    if (!folder.empty()) folders.insert(std::string(folder));
    // The data of a chart is named by ranges that follow row and column edits.
    if (name.ends_with("/content.xml")) {
      FollowOdsRanges(workbook_, *part, workbook_.GetFirstWorksheet());
    }
    kept.Parts.push_back(std::move(part));
  }
  // Folders that are documents of their own (embedded objects) are listed in the manifest.
  for (const auto& [path, type] : mediaTypes) {
    if (path.size() < 2 || path.back() != '/' || WrittenByWriter(path)) continue;
    auto part = std::make_unique<TsKeptPart>();
    part->Name = path;
    part->ContentType = type;
    if (folders.count(std::string_view(path).substr(0, path.size() - 1)) || path == "Configurations2/") {
      if (type.find("opendocument.chart") != std::string::npos) part->Kind = "chart";
      else if (path.starts_with("Object")) part->Kind = "embedded object";
      kept.Parts.push_back(std::move(part));
    }
  }
}

void TsSpreadOpenDocReader::KeepStyles(const pugi::xml_node& root) {
  TsKeptContent& kept = workbook_.Kept;
  // Named styles other than the default cell style (which the writer makes from the workbook's
  // default font): the styles conditional formats apply, graphic styles, and the like.
  std::string styles;
  for (pugi::xml_node s = root.child("office:styles").first_child(); s; s = s.next_sibling()) {
    const bool style = Is(s.name(), "style:style");
    const bool defaults = Is(s.name(), "style:default-style");
    if (!style && !defaults) continue;
    if (Is(s.attribute("style:family").value(), "table-cell") &&
        (defaults || Is(s.attribute("style:name").value(), "Default")))
      continue;
    styles += OdsFragmentXml(s);
  }
  if (!styles.empty()) kept.AddFragment(std::string(kKeptStyles), std::move(styles));
  pugi::xml_node masters = root.child("office:master-styles");
  if (!masters.child("style:master-page")) return;
  std::string pages, layouts;
  pugi::xml_node layoutsNode = root.child("office:automatic-styles");
  for (pugi::xml_node s = masters.first_child(); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element) continue;
    pages += OdsFragmentXml(s);
    if (!Is(s.name(), "style:master-page")) continue;
    const std::string name = s.attribute("style:name").value();
    masterPageNames_.push_back(name);
    ReadOdsPageLayout(s, layoutsNode, pageLayouts_[name]);
    if (PageStyleSetsUp(s, layoutsNode)) setupPages_.insert(name);
  }
  for (pugi::xml_node s = root.child("office:automatic-styles").first_child(); s; s = s.next_sibling())
    if (s.type() == pugi::node_element) layouts += OdsFragmentXml(s);
  kept.AddFragment(std::string(kKeptPageStyles), std::move(layouts));
  kept.AddFragment(std::string(kKeptMasterStyles), std::move(pages));
}

void TsSpreadOpenDocReader::ReadTablePageLayout(const pugi::xml_node& table, TsWorksheet& sheet,
                                                const std::string& masterPage) {
  if (auto it = pageLayouts_.find(masterPage); it != pageLayouts_.end()) sheet.PageLayout = it->second;
  std::vector<TsKeptRange> ranges;
  if (const char* text = table.attribute("table:print-ranges").value(); *text) {
    try {
      if (ParseOdsRangeList(workbook_, text, &sheet, ranges))
        for (const TsKeptRange& r : ranges)
          if (r.Sheet == &sheet) sheet.PageLayout.PrintRanges.push_back(r.Range);
    } catch (const ETabulo&) {
      // print ranges that do not read are left out of the page layout (and kept as written)
    }
  }
}

void TsSpreadOpenDocReader::KeepTableContent(const pugi::xml_node& table, TsWorksheet& sheet,
                                             const std::string& masterPage) {
  TsKeptContent& kept = sheet.Kept;
  if (!masterPage.empty() &&
      std::find(masterPageNames_.begin(), masterPageNames_.end(), masterPage) != masterPageNames_.end())
    kept.AddFragment(std::string(kKeptMasterPage), masterPage).Kind = setupPages_.count(masterPage) ? "page setup" : "";
  if (const char* ranges = table.attribute("table:print-ranges").value(); *ranges) {
    TsKeptFragment& f = kept.AddFragment(std::string(kKeptPrintRanges), "<p r=\"\"/>");
    f.Kind = "page setup";
    TsKeptSlot slot;
    slot.Attribute = "r";
    slot.Style = kOdsRangeList;
    if (ParseOdsRangeList(workbook_, ranges, &sheet, slot.Ranges)) f.Slots.push_back(std::move(slot));
    else kept.Fragments.pop_back();
  }
  auto keep = [&](const pugi::xml_node& node, std::string name, const char* kind) {
    TsKeptFragment& f = kept.AddFragment(std::move(name), OdsFragmentXml(node));
    f.Kind = kind;
    FollowOdsRanges(workbook_, f, &sheet);
    return &f;
  };
  if (pugi::xml_node forms = table.child("office:forms"); forms.first_child()) {
    TsKeptFragment* f = keep(forms, std::string(kKeptTableStart), "form controls");
    f->Binding = kbSheet;  // controls are placed on the page: an edit of the sheet moves cells
    f->BoundSheet = &sheet;
  }
  // Shapes anchored to the page rather than to a cell do not move with cells.
  for (pugi::xml_node shape = table.child("table:shapes").first_child(); shape; shape = shape.next_sibling())
    if (shape.type() == pugi::node_element) keep(shape, "ods:page-shape", ShapeKind(shape));
  for (pugi::xml_node cf = table.child("calcext:conditional-formats").first_child(); cf; cf = cf.next_sibling())
    if (cf.type() == pugi::node_element) keep(cf, std::string(kKeptTableEnd), "conditional format");
}

void TsSpreadOpenDocReader::KeepCellShapes(const pugi::xml_node& cell, uint32_t row, uint32_t col) {
  for (pugi::xml_node shape = cell.first_child(); shape; shape = shape.next_sibling()) {
    const char* name = shape.name();
    if (shape.type() != pugi::node_element || std::strncmp(name, "draw:", 5) != 0) continue;
    TsKeptFragment& f = sheet_->Kept.AddFragment(std::string(kKeptCellShape), OdsFragmentXml(shape));
    f.Kind = ShapeKind(shape);
    FollowOdsRanges(workbook_, f, sheet_);
    TsKeptSlot anchor;
    anchor.Style = kOdsAnchor;
    anchor.Ranges.push_back({sheet_, {row, col, row, col}});
    f.Slots.push_back(std::move(anchor));
  }
}

void TsSpreadOpenDocReader::NoteValidationCells(const pugi::xml_node& row, uint32_t firstRow, uint32_t lastRow) {
  const uint32_t colLimit = readLimits_.MaxColCount;
  uint32_t col = 0;
  for (pugi::xml_node n = row.first_child(); n && col < colLimit; n = n.next_sibling()) {
    if (!Is(n.name(), "table:table-cell") && !Is(n.name(), "table:covered-table-cell")) continue;
    uint64_t repeat = n.attribute("table:number-columns-repeated").as_ullong(1);
    if (repeat == 0) repeat = 1;
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(col + repeat, colLimit) - 1);
    if (const char* name = n.attribute("table:content-validation-name").value(); *name) {
      std::vector<TsKeptRange>& cells = validationCells_[name];
      auto key = std::make_tuple(std::string(name), sheet_, col, last);
      auto tail = validationTail_.find(key);
      if (tail != validationTail_.end() && cells[tail->second].Range.Row2 + 1 == firstRow) {
        cells[tail->second].Range.Row2 = lastRow;
      } else {
        validationTail_[key] = cells.size();
        cells.push_back({sheet_, {firstRow, col, lastRow, last}});
      }
    }
    col = last + 1;
  }
}

void TsSpreadOpenDocReader::KeepValidations(const pugi::xml_node& validations) {
  for (pugi::xml_node v = validations.child("table:content-validation"); v;
       v = v.next_sibling("table:content-validation")) {
    TsKeptFragment& f = workbook_.Kept.AddFragment(std::string(kKeptValidation), OdsFragmentXml(v));
    f.Kind = "data validation";
    FollowOdsRanges(workbook_, f, workbook_.GetFirstWorksheet());
    TsKeptSlot cells;
    cells.Style = kOdsCells;
    if (auto it = validationCells_.find(v.attribute("table:name").value()); it != validationCells_.end())
      cells.Ranges = it->second;
    f.Slots.push_back(std::move(cells));
  }
  validationCells_.clear();
  validationTail_.clear();
}

void TsSpreadOpenDocReader::KeepDatabaseRange(const pugi::xml_node& range) {
  TsKeptFragment& f = workbook_.Kept.AddFragment(std::string(kKeptDatabaseRange), OdsFragmentXml(range));
  f.Kind = Is(range.attribute("table:display-filter-buttons").value(), "true") ? "autofilter" : "";
  FollowOdsRanges(workbook_, f, workbook_.GetFirstWorksheet());
}

// A name the model does not take (an address it cannot read, a sheet that is not there) is
// written back as it was, until an edit of rows, columns or sheets may have made it wrong.
void TsSpreadOpenDocReader::KeepNamedExpression(const pugi::xml_node& name, int32_t sheetIndex) {
  TsKeptContent& kept = sheetIndex < 0 ? workbook_.Kept : workbook_.GetWorksheetByIndex(sheetIndex)->Kept;
  TsKeptFragment& f = kept.AddFragment(std::string(kKeptName), OdsFragmentXml(name));
  f.Binding = kbWorkbook;
}

}  // namespace cellora
