// The OpenDocument writer's part of keeping what the model does not hold: the package members
// kept from the file (written unless an edit made them wrong), their manifest entries, and the
// kept elements of "content.xml" at their places: validations before the tables, a table's
// print ranges, forms and page shapes at its start and conditional formats at its end, shapes
// and validation names in the cells they belong to, database ranges with the tables.
#include <fmt/printf.h>

#include <algorithm>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/kept_notes.h"
#include "formats/ods/ods_kept.h"
#include "formats/ods/ods_writer.h"
#include "formats/registry.h"
#include "formats/zip/streams.h"
#include "formats/zip/zipper.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

using namespace ods;

namespace {

// The text before the first slash, or empty for a name with none: "Pictures/a.png" gives
// "Pictures", "meta.xml" gives "".
std::string_view TopFolder(std::string_view name) {
  size_t slash = name.find('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

// The embedded object a member belongs to ("Object 1" for "Object 1/content.xml" and for its
// replacement picture "ObjectReplacements/Object 1").
std::string_view ObjectOf(std::string_view name) {
  // 19 is the length of "ObjectReplacements/", so the rest of the name is the object's folder
  // name.
  if (name.starts_with("ObjectReplacements/")) return name.substr(19);
  return TopFolder(name);
}

// Escapes only the three characters XML forbids raw inside a double-quoted attribute value; '>'
// and apostrophes pass unchanged.
void EscapeAttr(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

}  // namespace

// Two passes so that part order does not matter. The first pass collects every top folder (or
// replaced object) holding a stale part. The second pass records every other part. Example: a
// stale "Object 1/content.xml" drops "Object 1/styles.xml" and "ObjectReplacements/Object 1" as
// well.
void TsSpreadOpenDocWriter::PlanKeptContent() {
  writtenMembers_.clear();
  loggedLeftOut_.clear();
  writeKept_ = workbook_.Kept.SourceFormat == sfOpenDocument;
  if (!writeKept_) return;
  // An embedded object goes whole or not at all.
  std::set<std::string, std::less<>> staleObjects;
  for (const auto& part : workbook_.Kept.Parts) {
    if (!part->Stale) continue;
    LogLeftOut(*part);
    staleObjects.insert(std::string(ObjectOf(part->Name)));
  }
  for (const auto& part : workbook_.Kept.Parts) {
    std::string_view object = ObjectOf(part->Name);
    if (!object.empty() && staleObjects.count(object)) continue;
    std::string_view name = part->Name;
    // Folder parts are stored without their slash. Each part's top folder is recorded too, and
    // KeptManifestEntries looks up exactly these names.
    if (name.ends_with("/")) name.remove_suffix(1);
    writtenMembers_.insert(std::string(name));
    if (!TopFolder(name).empty()) writtenMembers_.insert(std::string(TopFolder(name)));
  }
}

// Folder parts get only a manifest entry, never a zip member. A part without slots is written byte
// for byte, and a part with slots is rendered against the current workbook.
void TsSpreadOpenDocWriter::AddKeptMembers(TZipper& zipper, std::vector<std::unique_ptr<TMemoryStream>>& streams) {
  if (!writeKept_) return;
  for (const auto& part : workbook_.Kept.Parts) {
    if (part->Name.ends_with("/") || !writtenMembers_.count(part->Name)) continue;
    bool empty = false;
    std::string data = part->Slots.empty() ? part->Data : Render(*part, empty);
    streams.push_back(std::make_unique<TMemoryStream>(std::move(data)));
    zipper.AddFileEntry(*streams.back(), part->Name);
  }
}

std::string TsSpreadOpenDocWriter::KeptManifestEntries() const {
  std::string out;
  if (!writeKept_) return out;
  for (const auto& part : workbook_.Kept.Parts) {
    std::string_view name = part->Name;
    if (name.ends_with("/")) name.remove_suffix(1);
    // The lookup strips the slash, but the full-path written below keeps it, so a folder's entry
    // reads like "Pictures/".
    if (!writtenMembers_.count(std::string(name))) continue;
    out += "  <manifest:file-entry manifest:full-path=\"";
    EscapeAttr(out, part->Name);
    out += "\" manifest:media-type=\"";
    EscapeAttr(out, part->ContentType);
    out += "\" />\r\n";
  }
  return out;
}

// A fragment with no kind is reported as "content". The insert returning false means this kind was
// already reported in this write.
void TsSpreadOpenDocWriter::LogLeftOut(const TsKeptFragment& fragment) {
  const std::string kind = fragment.Kind.empty() ? std::string("content") : fragment.Kind;
  if (!loggedLeftOut_.insert(kind).second) return;
  workbook_.AddErrorMsg(fmt::sprintf(msg::kKeptContentLeftOut, KeptKindPlural(kind)));
}

std::vector<const TsKeptFragment*> TsSpreadOpenDocWriter::LiveFragments(const TsKeptContent& content,
                                                                        std::string_view name) {
  std::vector<const TsKeptFragment*> out;
  if (!writeKept_) return out;
  for (const auto& f : content.Fragments) {
    if (f->Name != name) continue;
    if (f->Stale) LogLeftOut(*f);
    else out.push_back(f.get());
  }
  return out;
}

// The renderer receives writtenMembers_, so references to members that will not be written can be
// judged against them. This makes PlanKeptContent a precondition.
std::string TsSpreadOpenDocWriter::Render(const TsKeptFragment& fragment, bool& empty) {
  empty = false;
  std::string text;
  try {
    text = RenderOdsFragment(workbook_, fragment, writtenMembers_, empty);
  } catch (const ETabulo&) {
    return fragment.Data;  // it parsed when it was read; written as it was
  }
  if (empty) LogLeftOut(fragment);
  return text;
}

void TsSpreadOpenDocWriter::WriteKeptValidations() {
  std::string text;
  for (const TsKeptFragment* f : LiveFragments(workbook_.Kept, kKeptValidation)) {
    bool empty = false;
    std::string piece = Render(*f, empty);
    if (!empty) text += piece;
  }
  // The wrapper element is written only when at least one validation rendered to something.
  if (text.empty()) return;
  *out_ << "<table:content-validations>" << text << "</table:content-validations>";
}

void TsSpreadOpenDocWriter::WriteKeptTableAttributes() {
  const std::vector<const TsKeptFragment*> kept = LiveFragments(sheet_->Kept, kKeptPrintRanges);
  // The layout's own print ranges are written only when there is no live kept fragment for them. A
  // kept fragment whose ranges all died therefore writes nothing at all.
  if (kept.empty() && !sheet_->PageLayout.PrintRanges.empty()) {
    // The page layout's print ranges, when the file they came from was not this format's.
    std::vector<TsKeptRange> ranges;
    for (const TsCellRange& r : sheet_->PageLayout.PrintRanges) ranges.push_back({sheet_, r});
    *out_ << " table:print-ranges=\"";
    out_->EscapedAttr(OdsRangeListText(ranges, false));
    *out_ << "\"";
  }
  for (const TsKeptFragment* f : kept) {
    std::vector<TsKeptRange> ranges;
    // Only ranges still alive in the workbook are listed. A fragment left with none adds no
    // attribute.
    for (const TsKeptSlot& slot : f->Slots)
      for (const TsKeptRange& r : slot.Ranges)
        if (KeptRangeAlive(workbook_, r)) ranges.push_back(r);
    if (ranges.empty()) continue;
    *out_ << " table:print-ranges=\"";
    out_->EscapedAttr(OdsRangeListText(ranges, false));
    *out_ << "\"";
  }
}

void TsSpreadOpenDocWriter::WriteKeptTableStart() {
  for (const TsKeptFragment* f : LiveFragments(sheet_->Kept, kKeptTableStart)) {
    bool empty = false;
    std::string text = Render(*f, empty);
    if (!empty) *out_ << text;
  }
  std::string shapes;
  // Page shapes are gathered first, so the shapes element appears only when one of them rendered
  // to something.
  for (const TsKeptFragment* f : LiveFragments(sheet_->Kept, "ods:page-shape")) {
    bool empty = false;
    std::string text = Render(*f, empty);
    if (!empty) shapes += text;
  }
  if (!shapes.empty()) *out_ << "<table:shapes>" << shapes << "</table:shapes>";
}

void TsSpreadOpenDocWriter::WriteKeptTableEnd() {
  std::string formats;
  for (const TsKeptFragment* f : LiveFragments(sheet_->Kept, kKeptTableEnd)) {
    bool empty = false;
    std::string text = Render(*f, empty);
    if (!empty) formats += text;
  }
  if (!formats.empty()) *out_ << "<calcext:conditional-formats>" << formats << "</calcext:conditional-formats>";
}

void TsSpreadOpenDocWriter::WriteKeptDatabaseRanges(bool& any) {
  for (const TsKeptFragment* f : LiveFragments(workbook_.Kept, kKeptDatabaseRange)) {
    bool empty = false;
    std::string text = Render(*f, empty);
    if (empty) continue;
    // The opening element is written once, before the first non-empty piece. Closing it is left to
    // whoever passed `any`.
    if (!any) *out_ << "<table:database-ranges>";
    any = true;
    *out_ << text;
  }
}

// Kept content that belongs to cells of the sheet: the names of validations, and shapes
// anchored in a cell.
void TsSpreadOpenDocWriter::PrepareCellExtras() {
  // Cleared even when nothing is kept, so a previous sheet's extras never carry over.
  extras_.clear();
  if (!writeKept_) return;
  for (const TsKeptFragment* f : LiveFragments(workbook_.Kept, kKeptValidation)) {
    bool empty = false;
    // Rendered only for its `empty` flag and the left-out report. The name below is read from the
    // text as it was read.
    Render(*f, empty);
    if (empty) continue;
    // 12 is the length of `table:name="`. For example, Data containing `table:name="val1"` yields
    // ` table:content-validation-name="val1"`.
    const size_t start = f->Data.find("table:name=\"");
    if (start == std::string::npos) continue;
    const size_t end = f->Data.find('"', start + 12);
    const std::string attribute =
        " table:content-validation-name=\"" + f->Data.substr(start + 12, end - start - 12) + "\"";
    for (const TsKeptSlot& slot : f->Slots) {
      // Only cell slots of this sheet give cells a validation name. Other slot kinds and other
      // sheets' ranges are skipped.
      if (slot.Style != kOdsCells) continue;
      for (const TsKeptRange& r : slot.Ranges)
        if (r.Sheet == sheet_) extras_.push_back({r.Range, attribute, {}});
    }
  }
  for (const TsKeptFragment* f : LiveFragments(sheet_->Kept, kKeptCellShape)) {
    bool empty = false;
    std::string text = Render(*f, empty);
    if (empty) continue;
    for (const TsKeptSlot& slot : f->Slots) {
      if (slot.Style != kOdsAnchor || slot.Ranges.empty()) continue;
      // A shape is anchored at the top-left cell of its slot's first range.
      const TsCellRange& at = slot.Ranges.front().Range;
      TCellExtra* same = nullptr;
      // Matches only a one-cell entry at that cell. Shapes on the same cell therefore share an
      // entry, and so does a validation covering just that cell.
      for (TCellExtra& e : extras_)
        if (e.Range.Row1 == at.Row1 && e.Range.Col1 == at.Col1 && e.Range.Row2 == at.Row1 && e.Range.Col2 == at.Col1)
          same = &e;
      if (!same) {
        extras_.push_back({{at.Row1, at.Col1, at.Row1, at.Col1}, {}, {}});
        same = &extras_.back();
      }
      same->Children += text;
    }
  }
  // A cell that carries a validation and a shape gets both: the single-cell entries take the
  // attributes of the ranges around them, so that one entry answers for each cell.
  for (TCellExtra& e : extras_) {
    if (e.Children.empty()) continue;
    for (const TCellExtra& other : extras_)
      if (&other != &e && other.Children.empty() && other.Range.Row1 <= e.Range.Row1 && e.Range.Row1 <= other.Range.Row2 &&
          other.Range.Col1 <= e.Range.Col1 && e.Range.Col1 <= other.Range.Col2)
        e.Attributes += other.Attributes;
  }
  // Because ExtraAt returns the first covering entry, the shape entries must lead. In the example
  // above, C3 finds the shape entry, and B2 finds the B2:D5 entry.
  std::stable_partition(extras_.begin(), extras_.end(), [](const TCellExtra& e) { return !e.Children.empty(); });
}

const TsSpreadOpenDocWriter::TCellExtra* TsSpreadOpenDocWriter::ExtraAt(uint32_t row, uint32_t col) const {
  for (const TCellExtra& e : extras_)
    if (e.Range.Row1 <= row && row <= e.Range.Row2 && e.Range.Col1 <= col && col <= e.Range.Col2) return &e;
  return nullptr;
}

bool TsSpreadOpenDocWriter::RowHasExtras(uint32_t row) const {
  for (const TCellExtra& e : extras_)
    if (e.Range.Row1 <= row && row <= e.Range.Row2) return true;
  return false;
}

// True when every entry covers both rows or neither. ExtraAt then gives the same answer for each
// column of the two rows.
bool TsSpreadOpenDocWriter::SameExtras(uint32_t row1, uint32_t row2) const {
  for (const TCellExtra& e : extras_)
    if ((e.Range.Row1 <= row1 && row1 <= e.Range.Row2) != (e.Range.Row1 <= row2 && row2 <= e.Range.Row2))
      return false;
  return true;
}

void TsSpreadOpenDocWriter::WriteCellWithExtras(const TCell* cell, bool covered, const TCellExtra* extra) {
  std::string text = CellMarkup(cell, covered);
  const std::string_view tag = covered ? "table:covered-table-cell" : "table:table-cell";
  // Relies on the markup starting with '<' and the tag, so the attributes land right after the tag
  // name. For example, `<table:table-cell office:...` becomes `<table:table-cell
  // table:content-validation-name="v" office:...`.
  if (!extra->Attributes.empty() && text.size() > tag.size() + 1) text.insert(tag.size() + 1, extra->Attributes);
  if (!extra->Children.empty()) {
    const std::string close = "</" + std::string(tag) + ">";
    if (text.ends_with(close)) {
      text.insert(text.size() - close.size(), extra->Children);
    } else if (text.ends_with("/>")) {
      text.resize(text.size() - 2);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text += ">" + extra->Children + close;
    }
  }
  *out_ << text;
}

// Empty cells [fromCol, toCol) of a row that carry kept content.
void TsSpreadOpenDocWriter::WriteEmptyCells(uint32_t row, uint32_t fromCol, uint32_t toCol, const TCellExtra& extra) {
  const int32_t rowFormat = sheet_->GetRowFormatIndex(row);
  const bool single = !extra.Children.empty() || hasColFormats_;
  for (uint32_t c = fromCol; c < toCol;) {
    const uint32_t n = single ? 1 : toCol - c;
    const int32_t colFormat = hasColFormats_ ? sheet_->GetColFormatIndex(c) : 0;
    // A row format takes precedence over a column format, and a format index of 0 or below writes
    // no style.
    const int32_t format = rowFormat > 0 ? rowFormat : colFormat;
    std::string name;
    *out_ << "<table:table-cell";
    if (format > 0 && styles_->CellStyleName(format, name)) *out_ << " table:style-name=\"" << name << "\"";
    *out_ << extra.Attributes;
    // For example, fromCol 2 and toCol 5 with no children and no column formats give one cell with
    // number-columns-repeated="3".
    if (n > 1) *out_ << " table:number-columns-repeated=\"" << int64_t{n} << "\"";
    if (extra.Children.empty()) *out_ << " />";
    else *out_ << ">" << extra.Children << "</table:table-cell>";
    c += n;
  }
}

}  // namespace cellora
