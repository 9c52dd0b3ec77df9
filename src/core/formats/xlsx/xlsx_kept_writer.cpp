// The XLSX writer's part of keeping what the model does not hold: which kept parts are written
// (those still reached through relationships and not made stale by an edit), their
// relationships and content types, and the kept elements in the parts the writer makes.
#include <algorithm>
#include <deque>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/kept_notes.h"
#include "formats/registry.h"
#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_kept.h"
#include "formats/xlsx/xlsx_writer.h"
#include "formats/xlsx/xlsx_xml.h"
#include "formats/zip/zipper.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

using namespace xlsx;

namespace {

// Used to hold the macro project back when the file is not saved as .xlsm.
bool IsVbaProject(const TsKeptRelation& rel) { return RelTypeName(rel.Type) == "vbaProject"; }

// Skips a UTF-8 byte order mark and leading blanks, then checks for '<'. For example, BOM + "
// <c:chart>" gives i = 3, then 5, then true. Pictures and other binary parts give false.
bool LooksLikeXml(std::string_view data) {
  size_t i = data.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  return i < data.size() && data[i] == '<';
}

}  // namespace

// Walks breadth-first from the workbook's relations and each sheet's relations, and marks every
// part it reaches as live. A stale part is logged and not followed, so its children are written
// only if another path reaches them. This must run before Writes, WrittenIds and AddKeptParts,
// which read liveParts_.
void TsSpreadOOXMLWriter::PlanKeptContent() {
  liveParts_.clear();
  usedPartNames_.clear();
  loggedLeftOut_.clear();
  macros_ = LowerExtension(workbook_.FileName) == ".xlsm";
  // Kept content that did not come from an OOXML read is not written, so liveParts_ stays empty
  // and only external relations count as written.
  writeKept_ = workbook_.Kept.SourceFormat == sfOOXML;
  if (!writeKept_) return;
  std::deque<const TsKeptRelation*> queue;
  auto enqueue = [&queue](const std::vector<TsKeptRelation>& rels) {
    for (const TsKeptRelation& rel : rels) queue.push_back(&rel);
  };
  enqueue(workbook_.Kept.Relations);
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsKeptContent& kept = workbook_.GetWorksheetByIndex(i)->Kept;
    // A chart sheet's part name is reserved so UniquePartName never hands it out. The walk then
    // follows the part's relations instead of the sheet's.
    if (kept.SheetPart) {
      enqueue(kept.SheetPart->Relations);
      usedPartNames_.insert(kept.SheetPart->Name);
    } else {
      enqueue(kept.Relations);
    }
  }
  bool loggedMacros = false;
  while (!queue.empty()) {
    const TsKeptRelation& rel = *queue.front();
    queue.pop_front();
    if (rel.External) continue;
    const TsKeptPart* part = workbook_.Kept.FindPart(rel.Target);
    // The liveParts_ check stops cycles and repeats. A target that was never kept gives no part.
    if (!part || liveParts_.count(part->Name)) continue;
    if (part->Stale) {
      LogLeftOut(*part);
      continue;
    }
    // Only one macro message is added per save, however many relations point at a macro project.
    if (IsVbaProject(rel) && !macros_) {
      if (!loggedMacros) workbook_.AddErrorMsg(msg::kKeptMacrosNeedXlsm);
      loggedMacros = true;
      continue;
    }
    liveParts_.insert(part->Name);
    enqueue(part->Relations);
  }
  usedPartNames_.insert(liveParts_.begin(), liveParts_.end());
}

// External targets are always written; internal ones only when PlanKeptContent found them live.
bool TsSpreadOOXMLWriter::Writes(const TsKeptRelation& rel) const {
  return rel.External || liveParts_.count(rel.Target) > 0;
}

// These are the ids that kept markup may still name. Relationships read from the package level are
// excluded.
std::set<std::string> TsSpreadOOXMLWriter::WrittenIds(const std::vector<TsKeptRelation>& rels) const {
  std::set<std::string> ids;
  // The package's own relationships are never named in markup.
  for (const TsKeptRelation& rel : rels)
    if (!rel.FromPackage && Writes(rel)) ids.insert(rel.Id);
  return ids;
}

// Collects every id in the list, including those of relationships that are not written.
std::set<std::string> TsSpreadOOXMLWriter::RelationIds(const std::vector<TsKeptRelation>& rels) const {
  std::set<std::string> ids;
  for (const TsKeptRelation& rel : rels) ids.insert(rel.Id);
  return ids;
}

// Claims the smallest free "rIdN". With used = {rId1, rId3} it returns rId2 and adds it to the
// set.
std::string TsSpreadOOXMLWriter::NextRelId(std::set<std::string>& used) {
  for (int32_t n = 1;; ++n) {
    std::string id = "rId" + std::to_string(n);
    if (used.insert(id).second) return id;
  }
}

// The pattern takes one fmt placeholder. For example, with "drawing{}.xml" starting at 1 and
// drawing1 taken, it returns drawing2 and records it.
std::string TsSpreadOOXMLWriter::UniquePartName(const char* pattern, int32_t number) {
  for (int32_t n = number;; ++n) {
    std::string name = fmt::format(fmt::runtime(pattern), n);
    if (usedPartNames_.insert(name).second) return name;
  }
}

// Each kind is reported once per save, since loggedLeftOut_ is cleared by PlanKeptContent. A
// fragment with no kind is reported as "content".
void TsSpreadOOXMLWriter::LogLeftOut(const TsKeptFragment& fragment) {
  const std::string kind = fragment.Kind.empty() ? std::string("content") : fragment.Kind;
  if (!loggedLeftOut_.insert(kind).second) return;
  workbook_.AddErrorMsg(fmt::sprintf(msg::kKeptContentLeftOut, KeptKindPlural(kind)));
}

std::vector<const TsKeptFragment*> TsSpreadOOXMLWriter::LiveFragments(const TsKeptContent& content) const {
  std::vector<const TsKeptFragment*> out;
  for (const auto& f : content.Fragments) {
    // The const_cast lets a const lookup record the warning for a stale fragment.
    if (f->Stale) const_cast<TsSpreadOOXMLWriter*>(this)->LogLeftOut(*f);
    else out.push_back(f.get());
  }
  return out;
}

std::string TsSpreadOOXMLWriter::Render(const TsKeptFragment& fragment, const std::set<std::string>& writtenIds,
                                        bool& empty, const std::vector<std::pair<std::string, std::string>>& attrs) {
  empty = false;
  // `empty` stays false on both fallbacks, so a fragment written back unchanged is never dropped.
  if (!LooksLikeXml(fragment.Data)) return fragment.Data;
  try {
    return RenderKeptFragment(workbook_, fragment, writtenIds, empty, attrs);
  } catch (const ETabulo&) {
    return fragment.Data;  // it parsed when it was read; written as it was
  }
}

// The prefix selects one part's fragments, for example "styles:". An empty prefix takes only names
// without a colon. Each piece carries its schema rank so the caller can sort it among its own
// elements.
void TsSpreadOOXMLWriter::AppendKeptPieces(std::vector<TPiece>& pieces, const TsKeptContent& content,
                                           const std::set<std::string>& writtenIds,
                                           int (*order)(std::string_view), std::string_view prefix) {
  const bool ownLegacyDrawing = sheet_ && &content == &sheet_->Kept && !sheet_->Comments.Empty();
  for (const TsKeptFragment* f : LiveFragments(content)) {
    std::string_view name = f->Name;
    if (!prefix.empty() && !name.starts_with(prefix)) continue;
    if (prefix.empty() && name.find(':') != std::string_view::npos) continue;
    name.remove_prefix(prefix.size());
    // These are written elsewhere: sheetPr is merged with the tab colour, and definedName goes
    // through AppendKeptDefinedNames.
    if (name == "sheetPr" || name == "definedName") continue;
    // The writer makes the legacy drawing itself when the sheet being written has notes.
    if (name == "legacyDrawing" && ownLegacyDrawing) {
      LogLeftOut(*f);  // one legacy drawing per sheet: the notes' own
      continue;
    }
    std::vector<std::pair<std::string, std::string>> attrs;
    // The date system is the workbook's own, whatever the kept element said.
    if (name == "workbookPr") attrs.emplace_back("date1904", workbook_.CalcSettings.Date1904 ? "1" : "");
    bool empty = false;
    std::string text = Render(*f, writtenIds, empty, attrs);
    if (!empty) pieces.push_back({order(name), std::move(text)});
  }
}

// localSheetId is set to the sheet's index at save time, or removed for workbook names. No written
// ids are passed, so any name element that cites a relationship id is left out.
void TsSpreadOOXMLWriter::AppendKeptDefinedNames(std::string& names) {
  auto add = [&](const TsKeptContent& content, const std::set<std::string>& written, int32_t sheetIndex) {
    for (const TsKeptFragment* f : LiveFragments(content)) {
      if (f->Name != "definedName") continue;
      std::vector<std::pair<std::string, std::string>> attrs;
      attrs.emplace_back("localSheetId", sheetIndex >= 0 ? std::to_string(sheetIndex) : "");
      bool empty = false;
      std::string text = Render(*f, written, empty, attrs);
      if (!empty) names += text;
    }
  };
  add(workbook_.Kept, {}, -1);
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) add(workbook_.GetWorksheetByIndex(i)->Kept, {}, i);
}

// Each live part is rendered with the ids it may still cite. A .rels part is added only when at
// least one of its relations is written.
void TsSpreadOOXMLWriter::AddKeptParts(TZipper& zipper, const std::function<TMemoryStream*(std::string)>& keep) {
  if (!writeKept_) return;
  for (const auto& part : workbook_.Kept.Parts) {
    if (!liveParts_.count(part->Name)) continue;
    bool empty = false;
    std::string data = Render(*part, WrittenIds(part->Relations), empty);
    zipper.AddFileEntry(*keep(std::move(data)), part->Name);
    if (std::any_of(part->Relations.begin(), part->Relations.end(), [&](const TsKeptRelation& r) { return Writes(r); }))
      zipper.AddFileEntry(*keep(RelationshipsPart(part->Name, "", part->Relations, false)), RelsPartOf(part->Name));
  }
}

}  // namespace cellora

namespace cellora {

// Returns true when any kept margins, setup, print options or header/footer fragment exists, stale
// ones included. Returns false whenever kept content is not written.
bool TsSpreadOOXMLWriter::KeepsPageSetup(const TsWorksheet& sheet) const {
  if (!writeKept_) return false;
  for (const auto& f : sheet.Kept.Fragments)
    if (f->Name == "pageMargins" || f->Name == "pageSetup" || f->Name == "printOptions" || f->Name == "headerFooter")
      return true;
  return false;
}

// The reader sets Kind "page setup" on _xlnm.Print_Area and _xlnm.Print_Titles names.
bool TsSpreadOOXMLWriter::KeepsPrintNames(const TsWorksheet& sheet) const {
  if (!writeKept_) return false;
  for (const auto& f : sheet.Kept.Fragments)
    if (f->Name == "definedName" && f->Kind == "page setup") return true;
  return false;
}

}  // namespace cellora
