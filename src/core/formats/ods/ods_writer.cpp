/*
 * Packs a workbook into an OpenDocument spreadsheet archive. WriteToStream first fills the
 * number-format list ("N0:" then one entry per workbook format), plans the kept content and builds
 * the style writer's column, row and rich-text style lists. It then writes each member into its
 * own temporary stream and hands them all to the zipper. While content.xml is written, the
 * per-sheet state (sheet_, lastRow_, lastCol_, hasRowFormats_, hasColFormats_, extras_) is set by
 * WriteWorksheet and read by the column, row, empty-run and cell methods. All of them write
 * through out_, which exists only during WriteContent and which CellMarkup swaps out for a scratch
 * buffer for a while.
 */
#include "formats/ods/ods_writer.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstdint>
#include <cmath>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/ai_answers_part.h"
#include "formats/ods/ods_kept.h"
#include "formats/xml/xml_text.h"
#include "formats/zip/temp_streams.h"
#include "formats/zip/zipper.h"
#include "formula/name_formulas.h"
#include "model/cell_references.h"
#include "model/hyperlinks.h"
#include "model/sheet_protection.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "numformat/date_time.h"

namespace cellora {

namespace {

// Starts every XML member written here; the manifest and meta members follow it with CR LF, while
// settings and content follow it directly.
constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

// The meta member calls this with withZone true for the creation date and false for the
// modification date, so only the creation stamp gets the trailing "Z".
std::string IsoStamp(double serial, bool withZone) {
  std::string s = OdsDateTimeValue(serial);
  return withZone ? s + "Z" : s;
}

// One view setting as an element. Only the value is escaped, so name and type must be literals
// that need no escaping; the callers here pass only fixed strings for them.
void ConfigItem(TsOdsTextBuffer& out, std::string_view name, std::string_view type,
                std::string_view value) {
  out << "<config:config-item config:name=\"" << name << "\" config:type=\"" << type << "\">";
  out.Escaped(value);
  out << "</config:config-item>";
}

// The number is written in decimal by std::to_string; for example 100 becomes the text "100".
void ConfigItem(TsOdsTextBuffer& out, std::string_view name, std::string_view type,
                int64_t value) {
  ConfigItem(out, name, type, std::to_string(value));
}

// Splits at CR LF, LF CR, or a single CR or LF.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // Traced: "a\r\nb\n\nc" gives "a", "b", "" and "c". Text without any break gives one line, an
  // empty text gives one empty line, and a trailing break gives a trailing empty line.
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // The second character is skipped only when it is the other break character, so CR LF and LF
    // CR count as one break, while LF LF stays two breaks with an empty line between them.
    if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
      ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The section of a format that shows the value: negative values use the second section, zero
// the third, when they exist.
const TsNumFormatSection* SectionFor(const TsNumFormatParams* params, double value) {
  // With null params or no sections there is nothing to choose from. Example: value -3 with two
  // sections picks the second; value 0 with only two sections falls back to the first.
  if (!params || params->Sections.empty()) return nullptr;
  const TsNumFormatSections& s = params->Sections;
  if (value < 0 && s.size() >= 2) return &s[1];
  if (value == 0 && s.size() >= 3) return &s[2];
  return &s[0];
}

}  // namespace

// These limits cap the bounds computed in WriteWorksheet and the repeat counts that extend runs
// out to the last row or column.
TsSpreadOpenDocWriter::TsSpreadOpenDocWriter(TsWorkbook& workbook)
    : TsCustomSpreadWriter(workbook) {
  limits_.MaxRowCount = kOdsMaxRows;
  limits_.MaxColCount = kOdsMaxCols;
  limits_.MaxCharsInTextCell = 65535;
}

TsSpreadOpenDocWriter::~TsSpreadOpenDocWriter() = default;

// The list always starts with the empty "N0:" entry, as the style writer's constructor expects.
void TsSpreadOpenDocWriter::InitNumFormatList() {
  numFormatList_.clear();
  numFormatList_.push_back("N0:");
}

// Entry names are offset by 1000 from the workbook index: index 2 with "0.00" gives "N1002:0.00".
// A null format still gets an entry with an empty format string, so every later entry keeps its
// position.
void TsSpreadOpenDocWriter::CollectNumFormats() {
  for (int32_t i = 0; i < workbook_.GetNumberFormatCount(); ++i) {
    const TsNumFormatParams* params = workbook_.GetNumberFormat(i);
    numFormatList_.push_back(fmt::format("N{}:{}", 1000 + i, params ? params->NumFormatStr : ""));
  }
}

// ---- Package ----------------------------------------------------------------------------------

void TsSpreadOpenDocWriter::WriteToStream(TStream& stream, TsStreamOptions /*options*/) {
  // Order matters: the style writer keeps numFormatList_ by reference and reads writeKept_, which
  // PlanKeptContent may set. Both must be ready before it is made, and the three Build calls fill
  // the lists that the later lookups and writes read.
  InitNumFormatList();
  CollectNumFormats();
  PlanKeptContent();
  styles_ = std::make_unique<TsOdsStyleWriter>(workbook_, numFormatList_, writeKept_);
  styles_->BuildColumnStyles();
  styles_->BuildRowStyles();
  styles_->BuildRichTextStyles();

  std::unique_ptr<TStream> mimetype = CreateTempStream(workbook_, "ods-mimetype");
  std::unique_ptr<TStream> manifest = CreateTempStream(workbook_, "ods-manifest");
  std::unique_ptr<TStream> meta = CreateTempStream(workbook_, "ods-meta");
  std::unique_ptr<TStream> settings = CreateTempStream(workbook_, "ods-settings");
  std::unique_ptr<TStream> styles = CreateTempStream(workbook_, "ods-styles");
  std::unique_ptr<TStream> content = CreateTempStream(workbook_, "ods-content");
  // Only a memory stream is reserved ahead. Example: 10,000 cells in all sheets reserve 65,536 +
  // 10,000 × 128 = 1,345,536 bytes.
  if (auto* memory = dynamic_cast<TMemoryStream*>(content.get())) {
    // sized once: growing a part of a hundred megabytes step by step copies it again and again
    size_t cells = 0;
    for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i)
      cells += workbook_.GetWorksheetByIndex(i)->GetCellCount();
    memory->Reserve(65536 + cells * 128);
  }
  // Each member is written in full before the zipper is built. Content is written last; it is the
  // one that uses out_ and the per-sheet state.
  WriteMimetype(*mimetype);
  WriteManifest(*manifest);
  WriteMeta(*meta);
  WriteSettings(*settings);
  WriteStyles(*styles);
  WriteContent(*content);

  TZipper zipper;
  // The OpenDocument packaging rules want the mimetype member first in the archive and stored
  // without compression.
  zipper.AddFileEntry(*mimetype, "mimetype").CompressionLevel = clNone;
  zipper.AddFileEntry(*meta, "meta.xml");
  zipper.AddFileEntry(*settings, "settings.xml");
  zipper.AddFileEntry(*styles, "styles.xml");
  // The cell data dominates the package; the fastest level costs little in size.
  zipper.AddFileEntry(*content, "content.xml").CompressionLevel = clFastest;
  zipper.AddFileEntry(*manifest, "META-INF/manifest.xml");
  // Where the AI answers came from, in a file of its own that other programs ignore.
  TMemoryStream aiAnswers(AIAnswersPart(workbook_));
  if (aiAnswers.Size() > 0) zipper.AddFileEntry(aiAnswers, std::string(kAIAnswersPartName));
  // Receives the streams that AddKeptMembers fills; it is declared in this scope so they still
  // exist when SaveToStream reads the entries.
  std::vector<std::unique_ptr<TMemoryStream>> keptStreams;
  AddKeptMembers(zipper, keptStreams);
  zipper.SaveToStream(stream);
}

void TsSpreadOpenDocWriter::WriteMimetype(TStream& stream) { stream.WriteString(kOdsMimeType); }

// Lists the package root with the mime type, then the four XML members, then the AI answers entry
// and the kept entries. The mimetype member itself gets no entry.
void TsSpreadOpenDocWriter::WriteManifest(TStream& stream) {
  TsOdsTextBuffer out(stream);
  out << kXmlDecl << "\r\n<manifest:manifest "
      << "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">\r\n"
      << "  <manifest:file-entry manifest:media-type=\"" << kOdsMimeType
      << "\" manifest:full-path=\"/\" />\r\n";
  for (const char* part : {"content.xml", "styles.xml", "meta.xml", "settings.xml"})
    out << "  <manifest:file-entry manifest:media-type=\"text/xml\" manifest:full-path=\"" << part
        << "\" />\r\n";
  out << AIAnswersManifestEntry(workbook_);
  out << KeptManifestEntries();
  out << "</manifest:manifest>";
  out.Flush();
}

void TsSpreadOpenDocWriter::WriteMeta(TStream& stream) {
  TsOdsTextBuffer out(stream);
  const TsMetaData& m = workbook_.MetaData;
  // Writes one indented element with an escaped value, ended by CR LF; the tags are passed in
  // unescaped.
  auto line = [&](std::string_view open, std::string_view value, std::string_view close) {
    out << "    " << open;
    out.Escaped(value);
    out << close << "\r\n";
  };
  out << kXmlDecl << "\r\n<office:document-meta"
      << OdsNamespaceDecls({"meta", "office", "grddl", "ooo", "xlink", "dc"})
      << " office:version=\"1.2\">\r\n  <office:meta>\r\n"
      << "    <meta:generator>Tabulo Library</meta:generator>\r\n"
      << "    <meta:document-statistic />\r\n";
  if (!m.Title.empty()) line("<dc:title>", m.Title, "</dc:title>");
  if (!m.Subject.empty()) line("<dc:subject>", m.Subject, "</dc:subject>");
  if (!m.CreatedBy().empty())
    line("<meta:initial-creator>", m.CreatedBy(), "</meta:initial-creator>");
  if (!m.LastModifiedBy.empty()) line("<dc:creator>", m.LastModifiedBy, "</dc:creator>");
  // A serial of 0 or less counts as unset, so no date element is written for it.
  if (m.CreatedAt > 0)
    line("<meta:creation-date>", IsoStamp(m.CreatedAt, true), "</meta:creation-date>");
  if (m.ModifiedAt > 0) line("<dc:date>", IsoStamp(m.ModifiedAt, false), "</dc:date>");
  for (const std::string& k : m.Keywords) line("<meta:keyword>", k, "</meta:keyword>");
  if (!m.Comments.empty()) {
    std::string text;
    // The comment lines are joined with LF into one description: {"a", "b"} becomes "a\nb".
    for (size_t i = 0; i < m.Comments.size(); ++i) text += (i ? "\n" : "") + m.Comments[i];
    line("<dc:description>", text, "</dc:description>");
  }
  // Custom items are "name=value". For "Dept=Sales" the name is "Dept" and the value "Sales"; an
  // item without '=' is used whole as the name with an empty value.
  for (const std::string& item : m.Custom) {
    size_t eq = item.find('=');
    out << "    <meta:user-defined meta:name=\"";
    out.EscapedAttr(item.substr(0, eq));
    out << "\">";
    out.Escaped(eq == std::string::npos ? std::string_view() : std::string_view(item).substr(eq + 1));
    out << "</meta:user-defined>\r\n";
  }
  // The kept meta fragment is written as it was stored, inside office:meta and after the generated
  // items.
  if (writeKept_)
    if (const TsKeptFragment* kept = ods::FindKeptFragment(workbook_.Kept, ods::kKeptMeta)) out << kept->Data;
  out << "  </office:meta>\r\n</office:document-meta>";
  out.Flush();
}

void TsSpreadOpenDocWriter::WriteSettings(TStream& stream) {
  TsOdsTextBuffer out(stream);
  // The workbook-wide flags are true only when every sheet has the option, so a single sheet
  // without grid lines turns ShowGrid off in the workbook view. "Table1" is used when no sheet is
  // active.
  TsWorksheet* active = workbook_.ActiveWorksheet();
  bool showGrid = true, showHeaders = true;
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = workbook_.GetWorksheetByIndex(i);
    showGrid = showGrid && sheet->Options.Contains(soShowGridLines);
    showHeaders = showHeaders && sheet->Options.Contains(soShowHeaders);
  }
  out << kXmlDecl << "<office:document-settings" << OdsNamespaceDecls({"office", "config", "ooo"})
      << " office:version=\"1.2\"><office:settings><config:config-item-set "
         "config:name=\"ooo:view-settings\"><config:config-item-map-indexed "
         "config:name=\"Views\"><config:config-item-map-entry>";
  ConfigItem(out, "ActiveTable", "string", active ? active->Name() : "Table1");
  ConfigItem(out, "ZoomValue", "int", 100);
  ConfigItem(out, "PageViewZoomValue", "int", 100);
  ConfigItem(out, "ShowPageBreakPreview", "boolean", "false");
  ConfigItem(out, "ShowGrid", "boolean", showGrid ? "true" : "false");
  ConfigItem(out, "HasColumnRowHeaders", "boolean", showHeaders ? "true" : "false");
  out << "<config:config-item-map-named config:name=\"Tables\">";
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i)
    WriteSheetSettings(out, *workbook_.GetWorksheetByIndex(i));
  out << "</config:config-item-map-named></config:config-item-map-entry>"
         "</config:config-item-map-indexed></config:config-item-set>";
  if (writeKept_)
    if (const TsKeptFragment* kept = ods::FindKeptFragment(workbook_.Kept, ods::kKeptSettings)) out << kept->Data;
  out << "</office:settings></office:document-settings>";
  out.Flush();
}

// The cursor is at the active cell. Without one, it is at the pane sizes. Example: frozen with
// left 1 and top 0 gives horizontal split mode 2, vertical 0 and ActiveSplitRange 3; unfrozen
// gives 0, 0 and 2.
void TsSpreadOpenDocWriter::WriteSheetSettings(TsOdsTextBuffer& out, const TsWorksheet& sheet) {
  bool frozen = sheet.Options.Contains(soHasFrozenPanes);
  bool noActive = sheet.ActiveCellRow == UNASSIGNED_ROW_COL_INDEX ||
                  sheet.ActiveCellCol == UNASSIGNED_ROW_COL_INDEX;
  int64_t left = sheet.LeftPaneWidth, top = sheet.TopPaneHeight;
  out << "<config:config-item-map-entry config:name=\"";
  out.EscapedAttr(sheet.Name());
  out << "\">";
  ConfigItem(out, "CursorPositionX", "int", noActive ? left : int64_t{sheet.ActiveCellCol});
  ConfigItem(out, "CursorPositionY", "int", noActive ? top : int64_t{sheet.ActiveCellRow});
  ConfigItem(out, "HorizontalSplitMode", "short", frozen && left >= 1 ? 2 : 0);
  ConfigItem(out, "VerticalSplitMode", "short", frozen && top >= 1 ? 2 : 0);
  ConfigItem(out, "HorizontalSplitPosition", "int", left);
  ConfigItem(out, "VerticalSplitPosition", "int", top);
  ConfigItem(out, "ActiveSplitRange", "short", frozen && left >= 1 ? 3 : 2);
  ConfigItem(out, "PositionLeft", "int", 0);
  ConfigItem(out, "PositionRight", "int", left);
  ConfigItem(out, "PositionTop", "int", 0);
  ConfigItem(out, "PositionBottom", "int", top);
  ConfigItem(out, "ZoomType", "short", 0);
  // The sheet zoom is written only when the workbook option asks for it, as a rounded percentage
  // (a factor of 1.25 gives 125); otherwise it is 100.
  ConfigItem(out, "ZoomValue", "int",
             workbook_.Options.Contains(boWriteZoomFactor)
                 ? static_cast<int64_t>(std::lround(sheet.ZoomFactor() * 100))
                 : 100);
  ConfigItem(out, "ShowGrid", "boolean", "true");
  out << "</config:config-item-map-entry>";
}

// All of styles.xml comes from the style writer built in WriteToStream.
void TsSpreadOpenDocWriter::WriteStyles(TStream& stream) {
  TsOdsTextBuffer out(stream);
  styles_->WriteStylesPart(out);
  out.Flush();
}

// ---- content.xml ------------------------------------------------------------------------------

void TsSpreadOpenDocWriter::WriteContent(TStream& stream) {
  // contentStream_ is kept for the WriteCell calls, which take the stream. out_ is made here and
  // reset at the end, so every cell writer and CellMarkup may use it only while content is being
  // written.
  contentStream_ = &stream;
  out_ = std::make_unique<TsOdsTextBuffer>(stream);
  TsOdsTextBuffer& out = *out_;
  out << kXmlDecl << "<office:document-content"
      << OdsNamespaceDecls({"office", "style", "text", "table", "draw", "fo", "xlink", "dc",
                            "meta", "number", "presentation", "svg", "chart", "dr3d", "math",
                            "form", "script", "ooo", "ooow", "oooc", "dom", "xforms", "xsd",
                            "xsi", "rpt", "of", "xhtml", "grddl", "tableooo", "drawooo",
                            "calcext", "loext", "field", "formx", "css3t"})
      << " office:version=\"1.2\">";
  // A kept scripts fragment replaces the empty scripts element.
  const TsKeptFragment* scripts = writeKept_ ? ods::FindKeptFragment(workbook_.Kept, ods::kKeptScripts) : nullptr;
  out << (scripts ? std::string_view(scripts->Data) : std::string_view("<office:scripts />"));
  // Font faces and automatic styles come before the body, which refers to them by name (ta, ce,
  // co, ro and the rich-text styles).
  out << "<office:font-face-decls>";
  styles_->WriteFontFaces(out);
  out << "</office:font-face-decls><office:automatic-styles>";
  styles_->WriteAutomaticStyles(out);
  out << "</office:automatic-styles><office:body><office:spreadsheet>";
  WriteCalcSettings(out);
  WriteKeptValidations();
  // All sheets come first, then the workbook's named expressions, then the database ranges, each
  // after every table element.
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) WriteWorksheet(i);
  WriteDefinedNames(workbook_.DefinedNames, workbook_.Kept);
  WriteDatabaseRanges();
  out << "</office:spreadsheet></office:body></office:document-content>";
  out.Flush();
  out_.reset();
}

void TsSpreadOpenDocWriter::WriteWorksheet(int32_t index) {
  // This per-sheet state is read by WriteColumns, WriteRows and the empty-run helpers, so it must
  // be set before any of them runs.
  sheet_ = workbook_.GetWorksheetByIndex(index);
  hasRowFormats_ = sheet_->HasRowFormats();
  hasColFormats_ = sheet_->HasColFormats();
  uint32_t firstRow = 0;
  // The cell bounds are then widened to the last column and row record in the lists, capped at the
  // limits. Example: cells ending at column 3 with a column record at 10 give lastCol_ 10, so the
  // record's width is still written.
  GetSheetBounds(*sheet_, firstRow, lastRow_, firstCol_, lastCol_);
  if (!sheet_->Cols.Empty())
    lastCol_ = std::max(lastCol_, std::min(sheet_->Cols.Item(sheet_->Cols.Count() - 1)->Col,
                                           limits_.MaxColCount - 1));
  if (!sheet_->Rows.Empty())
    lastRow_ = std::max(lastRow_, std::min(sheet_->Rows.Item(sheet_->Rows.Count() - 1)->Row,
                                           limits_.MaxRowCount - 1));
  // PrepareCellExtras fills extras_. Their ranges widen the bounds as well, so kept content beyond
  // the last cell still gets cells to sit on.
  PrepareCellExtras();
  for (const TCellExtra& e : extras_) {
    lastRow_ = std::max(lastRow_, std::min(e.Range.Row2, limits_.MaxRowCount - 1));
    lastCol_ = std::max(lastCol_, std::min(e.Range.Col2, limits_.MaxColCount - 1));
  }
  *out_ << "<table:table table:name=\"";
  out_->EscapedAttr(sheet_->Name());
  *out_ << "\" table:style-name=\"ta" << int64_t{index + 1} << '"';
  // The start tag is still open here; kept attributes are added first, and WriteTableProtection
  // then closes it with '>'.
  WriteKeptTableAttributes();
  WriteTableProtection();
  WriteKeptTableStart();
  WriteColumns();
  // Virtual mode is used only when the flag is set, both virtual counts are positive and a data
  // handler is set; otherwise the stored cells are written.
  if (isVirtualMode_ && sheet_->VirtualRowCount > 0 && sheet_->VirtualColCount > 0 &&
      sheet_->OnWriteCellData)
    WriteVirtualRows();
  else
    WriteRows();
  // Names scoped to the sheet go inside its table element.
  WriteDefinedNames(sheet_->DefinedNames, sheet_->Kept);
  WriteKeptTableEnd();
  *out_ << "</table:table>";
}

// Ends the table's start tag: the protection attributes and, for a protected sheet, the actions
// it allows (LibreOffice's table-protection element).
void TsSpreadOpenDocWriter::WriteTableProtection() {
  // An unprotected sheet only needs its start tag closed.
  if (!sheet_->IsProtected()) {
    *out_ << '>';
    return;
  }
  *out_ << " table:protected=\"true\"";
  const TsCryptoInfo& info = sheet_->CryptoInfo;
  // A key is written only for a valid hash of the 16-bit, SHA-1 or SHA-256 kind. Otherwise an
  // error message is logged and the sheet is still written as protected, without a key.
  if (HasProtectionPassword(info)) {
    const bool valid = IsValidProtectionHash(info);
    if (valid && info.Algorithm == caExcel16Bit) {
      // The two bytes themselves rather than their SHA-1 digest: LibreOffice can then still save
      // the hash in XLSX files, which it cannot from the digest.
      *out_ << " table:protection-key=\"" << Base64Encode(Excel16BitHashBytes(info))
            << "\" table:protection-key-digest-algorithm=\"" << kOdsDigestLegacy << '"';
    } else if (valid && (info.Algorithm == caSHA1 || info.Algorithm == caSHA256)) {
      *out_ << " table:protection-key=\"" << info.PasswordHash
            << "\" table:protection-key-digest-algorithm=\""
            << (info.Algorithm == caSHA1 ? kOdsDigestSHA1 : kOdsDigestSHA256) << '"';
    } else {
      workbook_.AddErrorMsg(fmt::sprintf(msg::kProtectionHashNotWritable, sheet_->Name(), "OpenDocument"));
    }
  }
  *out_ << "><loext:table-protection";
  // Each entry of kOdsAllowedActions whose item is absent from the sheet's Protection set is
  // written as an attribute set to "true".
  for (const auto& [name, item] : kOdsAllowedActions)
    if (!sheet_->Protection.Contains(item)) *out_ << " loext:" << name << "=\"true\"";
  *out_ << " />";
}

namespace {

// Repeated lines of the page layout within the format's limits.
struct THeaderSpan {
  // First and Last are inclusive line indexes; when Valid is false, no lines repeat.
  bool Valid = false;
  uint32_t First = 0, Last = 0;
  // Where a run of lines from `line` must end at the latest so that it does not cross the
  // span's edges.
  uint32_t Stop(uint32_t line, uint32_t stop) const {
    if (!Valid) return stop;
    if (line < First) return std::min(stop, First);
    if (line <= Last) return std::min(stop, Last + 1);
    return stop;
  }
};

// Spans that are undefined or start at or past the limit give an invalid result. Last is raised to
// First when it is smaller and capped at limit - 1; First 5 with Last 3 gives 5..5.
THeaderSpan HeaderSpan(const TsRepeatedLines& span, uint32_t limit) {
  THeaderSpan h;
  if (!span.Defined() || span.First >= limit) return h;
  h.Valid = true;
  h.First = static_cast<uint32_t>(span.First);
  h.Last = static_cast<uint32_t>(std::min<int64_t>(std::max(span.Last, span.First), limit - 1));
  return h;
}

}  // namespace

void TsSpreadOpenDocWriter::WriteColumns() {
  // A column without a custom-width record takes the sheet's default width. The style name depends
  // on width and page break only, and visibility is compared separately when runs are joined.
  auto look = [&](uint32_t c, std::string& style, bool& hidden) {
    const TCol* rec = sheet_->FindCol(c);
    double width = rec && rec->ColWidthType == cwtCustom ? rec->Width : sheet_->DefaultColWidth;
    bool pageBreak = rec && rec->Options.Contains(croPageBreak);
    style = styles_->ColumnStyleName(width, pageBreak);
    hidden = rec && rec->Options.Contains(croHidden);
  };
  // The columns repeated on every printed page are the header columns.
  const THeaderSpan header = HeaderSpan(sheet_->PageLayout.RepeatedCols, limits_.MaxColCount);
  // Header columns past the data are written too, so the header element is always complete.
  const uint32_t last = header.Valid ? std::max(lastCol_, header.Last) : lastCol_;
  for (uint32_t c = 0; c <= last;) {
    std::string style, nextStyle;
    bool hidden = false, nextHidden = false;
    look(c, style, hidden);
    uint32_t n = 1;
    const uint32_t stop = header.Stop(c, last + 1);
    // Neighbours join the run while style and visibility match, stopping at a header edge or just
    // after the last column.
    while (c + n < stop) {
      look(c + n, nextStyle, nextHidden);
      if (nextStyle != style || nextHidden != hidden) break;
      ++n;
    }
    // With row formats, the run holding the last column is stretched to the column limit, so
    // formatted rows cover every column. This is never done inside the header span. Example: c = 5
    // gives n = MaxColCount - 5.
    if (c + n > last && hasRowFormats_ && (!header.Valid || c > header.Last)) n = limits_.MaxColCount - c;
    if (header.Valid && c == header.First) *out_ << "<table:table-header-columns>";
    *out_ << "<table:table-column table:style-name=\"" << style << "\"";
    if (n > 1) *out_ << " table:number-columns-repeated=\"" << int64_t{n} << "\"";
    *out_ << " table:default-cell-style-name=\"Default\"";
    if (hidden) *out_ << " table:visibility=\"collapse\"";
    *out_ << " />";
    c += n;
    // When the header span ends the written columns and rows carry formats, the rest of the
    // columns up to the limit follow as one extra run.
    if (header.Valid && c == header.Last + 1) {
      *out_ << "</table:table-header-columns>";
      if (c > last && hasRowFormats_ && c < limits_.MaxColCount) {
        look(c, style, hidden);
        *out_ << "<table:table-column table:style-name=\"" << style << "\" table:number-columns-repeated=\""
              << int64_t{limits_.MaxColCount - c} << "\" table:default-cell-style-name=\"Default\" />";
      }
    }
  }
}

void TsSpreadOpenDocWriter::WriteRows() {
  // The walk needs Cells to iterate by ascending row, and by ascending column within a row; gaps
  // are found by comparing the next cell's position with r and c.
  auto it = sheet_->Cells.begin();
  auto end = sheet_->Cells.end();
  std::vector<const TCell*> rowCells;
  // The rows repeated on every printed page are the header rows.
  const THeaderSpan header = HeaderSpan(sheet_->PageLayout.RepeatedRows, limits_.MaxRowCount);
  const uint32_t last = header.Valid ? std::max(lastRow_, header.Last) : lastRow_;
  // Opens the header-rows element when a written row or run starts at the span's first line.
  auto open = [&](uint32_t r) {
    if (header.Valid && r == header.First) *out_ << "<table:table-header-rows>";
  };
  // Closes it once the next row to write is just past the span's last line.
  auto close = [&](uint32_t next) {
    if (header.Valid && next == header.Last + 1) *out_ << "</table:table-header-rows>";
  };
  for (uint32_t r = 0; r <= last;) {
    while (it != end && (*it)->Row < r) ++it;
    // Rows without cells are written as empty rows up to the next cell's row or last + 1, cut at
    // the header edges. Example: cells on rows 0 and 5 with no header give, at r = 1, one call for
    // 4 rows.
    if (it == end || (*it)->Row > r) {
      uint32_t stop = it == end ? last + 1 : std::min((*it)->Row, last + 1);
      stop = header.Stop(r, stop);
      uint32_t count = stop - r;
      open(r);
      WriteEmptyRows(r, count);
      r = stop;
      close(r);
      continue;
    }
    open(r);
    rowCells.clear();
    // Cells past the column limit are dropped from the row.
    for (; it != end && (*it)->Row == r; ++it)
      if ((*it)->Col < limits_.MaxColCount) rowCells.push_back(*it);
    const TRow* rec = sheet_->FindRow(r);
    const std::string& style = styles_->RowStyleName(*sheet_, r);
    // A custom height that rounds to 0 and is below 0.5 also hides the row, like the hidden flag.
    bool hidden = sheet_->RowHidden(r) ||
                  (rec && rec->RowHeightType == rhtCustom && std::round(rec->Height) == 0 &&
                   rec->Height < 0.5f);
    *out_ << "<table:table-row table:style-name=\"" << style << "\"";
    if (hidden) *out_ << " table:visibility=\"collapse\"";
    *out_ << ">";
    uint32_t c = 0;
    // Worked out once per row so that rows without extras skip the ExtraAt lookups.
    const bool rowHasExtras = !extras_.empty() && RowHasExtras(r);
    for (const TCell* cell : rowCells) {
      if (cell->Col > c) WriteEmptyRun(r, c, cell->Col);
      // Only the merge base writes the span attributes; the other merged cells become covered
      // cells.
      const bool covered = sheet_->IsMerged(cell) && !sheet_->IsMergeBase(cell);
      if (const TCellExtra* extra = rowHasExtras ? ExtraAt(r, cell->Col) : nullptr)
        WriteCellWithExtras(cell, covered, extra);
      else if (covered)
        WriteCoveredCell(cell);
      else
        WriteCell(*contentStream_, cell);
      c = cell->Col + 1;
    }
    // With row formats the row is filled out to the column limit; otherwise only up to lastCol_.
    uint32_t rowEnd = hasRowFormats_ ? limits_.MaxColCount : lastCol_ + 1;
    if (c < rowEnd) WriteEmptyRun(r, c, rowEnd);
    *out_ << "</table:table-row>";
    ++r;
    close(r);
  }
  // With column formats, the rows after the last one up to the row limit are written as empty
  // rows, so the formatted columns keep their style over the whole sheet.
  if (hasColFormats_ && last + 1 < limits_.MaxRowCount)
    WriteEmptyRows(last + 1, limits_.MaxRowCount - last - 1);
}

// A cell under a merge keeps its value, formula and comment as a covered cell: the cell is
// written as any other into a scratch buffer, then renamed.
void TsSpreadOpenDocWriter::WriteCoveredCell(const TCell* cell) {
  // A covered cell with no content, formula or comment needs only the empty element.
  if (cell->ContentType == cctEmpty && !sheet_->HasFormula(cell) && !sheet_->HasComment(cell)) {
    *out_ << "<table:covered-table-cell />";
    return;
  }
  constexpr std::string_view kOpen = "<table:table-cell", kClose = "</table:table-cell>";
  // Example: "<table:table-cell .../>" has no end tag, so only the start is renamed, giving
  // "<table:covered-table-cell .../>".
  std::string text = CellMarkup(cell, false);
  if (text.starts_with(kOpen)) text.replace(0, kOpen.size(), "<table:covered-table-cell");
  if (text.ends_with(kClose))
    text.replace(text.size() - kClose.size(), kClose.size(), "</table:covered-table-cell>");
  *out_ << text;
}

// Writes one cell into a scratch buffer by swapping out_, and takes the markup from the buffer's
// Text(). The content buffer is put back on both the normal and the exception path, so later
// writes go to content.xml again.
std::string TsSpreadOpenDocWriter::CellMarkup(const TCell* cell, bool covered) {
  TMemoryStream scratch;
  std::unique_ptr<TsOdsTextBuffer> content = std::move(out_);
  out_ = std::make_unique<TsOdsTextBuffer>(scratch, SIZE_MAX);
  try {
    if (covered)
      WriteCoveredCell(cell);
    else
      WriteCell(*contentStream_, cell);
  } catch (...) {
    out_->Text().clear();
    out_ = std::move(content);
    throw;
  }
  std::string text = std::move(out_->Text());
  out_->Text().clear();
  out_ = std::move(content);
  return text;
}

// Virtual mode: the cells come from the sheet's event, row by row, and are not stored.
void TsSpreadOpenDocWriter::WriteVirtualRows() {
  // Virtual sizes are capped at the format's limits.
  uint32_t rows = std::min(sheet_->VirtualRowCount, limits_.MaxRowCount);
  uint32_t cols = std::min(sheet_->VirtualColCount, limits_.MaxColCount);
  // Writes the pending empty positions as one cell, repeated when there is more than one, and
  // resets the count.
  auto flush = [&](uint32_t& empty) {
    if (empty == 0) return;
    *out_ << "<table:table-cell";
    if (empty > 1) *out_ << " table:number-columns-repeated=\"" << int64_t{empty} << "\"";
    *out_ << " />";
    empty = 0;
  };
  for (uint32_t r = 0; r < rows; ++r) {
    *out_ << "<table:table-row table:style-name=\"" << styles_->RowStyleName(*sheet_, r) << "\">";
    uint32_t empty = 0;
    for (uint32_t c = 0; c < cols; ++c) {
      const TCell* data = nullptr;
      sheet_->OnWriteCellData(*sheet_, r, c, data);
      // No cell, or an empty cell without a format, only adds to the pending empty run.
      if (!data || (data->ContentType == cctEmpty && data->FormatIndex == 0)) {
        ++empty;
        continue;
      }
      flush(empty);
      // The handler's cell is copied, so its position, worksheet and cleared flags can be set
      // without changing the handler's data.
      TCell cell = *data;
      cell.Row = r;
      cell.Col = c;
      cell.Flags = {};
      cell.Worksheet = sheet_;
      WriteCell(*contentStream_, &cell);
    }
    flush(empty);
    *out_ << "</table:table-row>";
  }
}

// A row with a format index is written alone. Rows without one join while their records and extras
// agree. Example: rows 3 to 6 without records become one row repeated 4 times.
void TsSpreadOpenDocWriter::WriteEmptyRows(uint32_t row, uint32_t count) {
  while (count > 0) {
    const TRow* rec = sheet_->FindRow(row);
    uint32_t n = 1;
    bool formatted = rec && rec->FormatIndex > 0;
    if (!formatted) {
      // rows join while their records agree (rows without a record all do)
      while (n < count) {
        const TRow* other = sheet_->FindRow(row + n);
        bool same = (!rec && !other) ||
                    (rec && other && other->FormatIndex == 0 &&
                     other->Options == rec->Options && other->RowHeightType == rec->RowHeightType &&
                     std::fabs(other->Height - rec->Height) < 0.001f);
        if (!same || (!extras_.empty() && !SameExtras(row, row + n))) break;
        ++n;
      }
    }
    const std::string& style = styles_->RowStyleName(*sheet_, row);
    *out_ << "<table:table-row table:style-name=\"" << style << "\"";
    if (n > 1) *out_ << " table:number-rows-repeated=\"" << int64_t{n} << "\"";
    if (sheet_->RowHidden(row)) *out_ << " table:visibility=\"collapse\"";
    *out_ << ">";
    // Every written empty row still gets its cells, so row and column formats show in it.
    WriteEmptyRun(row, 0, hasRowFormats_ ? limits_.MaxColCount : lastCol_ + 1);
    *out_ << "</table:table-row>";
    row += n;
    count -= n;
  }
}

// Empty positions [fromCol, toCol) of a row: columns with a format get a styled cell each, the
// others form runs (styled with the row's format when it has one).
void TsSpreadOpenDocWriter::WriteEmptyRun(uint32_t row, uint32_t fromCol, uint32_t toCol) {
  // Example: positions 0 to 10 with an extra on this row covering columns 3 to 5 give cuts 0, 3, 6
  // and 10. Each piece is then written with the extra found at its first column, or as a plain
  // run.
  if (!extras_.empty() && RowHasExtras(row)) {
    // Split where kept cell content (validations, shapes) starts or ends.
    std::vector<uint32_t> cuts{fromCol, toCol};
    for (const TCellExtra& e : extras_) {
      if (row < e.Range.Row1 || row > e.Range.Row2) continue;
      if (e.Range.Col1 > fromCol && e.Range.Col1 < toCol) cuts.push_back(e.Range.Col1);
      if (e.Range.Col2 + 1 > fromCol && e.Range.Col2 + 1 < toCol) cuts.push_back(e.Range.Col2 + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      if (const TCellExtra* extra = ExtraAt(row, cuts[i])) WriteEmptyCells(row, cuts[i], cuts[i + 1], *extra);
      else WritePlainEmptyRun(row, cuts[i], cuts[i + 1]);
    }
    return;
  }
  WritePlainEmptyRun(row, fromCol, toCol);
}

void TsSpreadOpenDocWriter::WritePlainEmptyRun(uint32_t row, uint32_t fromCol, uint32_t toCol) {
  // The row's format is looked up once. In a formatted column, it wins over the column's own
  // format for the cell style.
  int32_t rowFormat = sheet_->GetRowFormatIndex(row);
  auto colFormat = [&](uint32_t c) { return hasColFormats_ ? sheet_->GetColFormatIndex(c) : 0; };
  uint32_t c = fromCol;
  while (c < toCol) {
    int32_t cf = colFormat(c);
    // A formatted column gets a cell of its own. Example: from 0 to 5 with a format on column 2
    // only gives a run of 2 cells, a single cell, and another run of 2 cells.
    if (cf > 0) {
      std::string name;
      *out_ << "<table:table-cell";
      if (styles_->CellStyleName(rowFormat > 0 ? rowFormat : cf, name))
        *out_ << " table:style-name=\"" << name << "\"";
      *out_ << " />";
      ++c;
      continue;
    }
    uint32_t n = 1;
    while (c + n < toCol && colFormat(c + n) == 0) ++n;
    std::string name;
    *out_ << "<table:table-cell";
    if (rowFormat > 0 && styles_->CellStyleName(rowFormat, name))
      *out_ << " table:style-name=\"" << name << "\"";
    if (n > 1) *out_ << " table:number-columns-repeated=\"" << int64_t{n} << "\"";
    *out_ << " />";
    c += n;
  }
}

// The 1904 date system (what numbers mean as dates in formulas; date cells are written as
// dates) and iterative calculation, when the workbook uses them.
void TsSpreadOpenDocWriter::WriteCalcSettings(TsOdsTextBuffer& out) {
  const TsCalcSettings& settings = workbook_.CalcSettings;
  if (!settings.Iterate && !settings.Date1904) return;
  out << "<table:calculation-settings>";
  if (settings.Date1904) out << "<table:null-date table:date-value=\"1904-01-01\"/>";
  if (settings.Iterate) {
    out << "<table:iteration table:status=\"enable\" table:steps=\""
        << std::to_string(settings.IterateCount) << "\" table:minimum-difference=\"";
    out.Number(settings.IterateDelta);
    out << "\"/>";
  }
  out << "</table:calculation-settings>";
}

// A name holding a formula, with its base cell: relative references count from there.
void TsSpreadOpenDocWriter::WriteFormulaName(const TsDefinedName& n) {
  // A missing base sheet gives "#REF!" in the base address. The expression is made relative to the
  // base row and column and gets the "of:=" prefix.
  TsOdsTextBuffer& out = *out_;
  const TsWorksheet* base = workbook_.GetWorksheetByIndex(n.BaseSheet);
  std::string address = "$" + QuoteSheetName(base ? base->Name() : std::string("#REF!")) + "." +
                        GetCellString(n.BaseRow, n.BaseCol, TsCellRefFlags{});
  out << "<table:named-expression table:name=\"";
  out.EscapedAttr(n.Name);
  out << "\" table:base-cell-address=\"";
  out.EscapedAttr(address);
  out << "\" table:expression=\"of:=";
  out.EscapedAttr(NameFormulaText(workbook_, n, fdOpenDocument, n.BaseRow, n.BaseCol));
  out << "\" />";
}

// Kept name fragments come first, written as they were stored. Nothing at all is written when
// there are neither names nor kept names.
void TsSpreadOpenDocWriter::WriteDefinedNames(const TsDefinedNames& names, const TsKeptContent& kept) {
  std::string keptNames;
  for (const TsKeptFragment* f : LiveFragments(kept, ods::kKeptName)) keptNames += f->Data;
  if (names.Count() == 0 && keptNames.empty()) return;
  TsOdsTextBuffer& out = *out_;
  out << "<table:named-expressions>" << keptNames;
  for (int32_t i = 0; i < names.Count(); ++i) {
    const TsDefinedName& n = names.Item(i);
    if (n.IsFormula()) {
      WriteFormulaName(n);
      continue;
    }
    const TsWorksheet* s1 = workbook_.GetWorksheetByIndex(n.Range.Sheet1);
    const TsWorksheet* s2 = workbook_.GetWorksheetByIndex(n.Range.Sheet2);
    std::string sheet1 = s1 ? QuoteSheetName(s1->Name()) : std::string("#REF!");
    // Without a second sheet the range stays on the first.
    std::string sheet2 = s2 ? QuoteSheetName(s2->Name()) : sheet1;
    // Illegal references and a missing first sheet become an expression pointing at "#REF!" on
    // that sheet.
    if (n.IsIllegalRef() || !s1) {
      out << "<table:named-expression table:name=\"";
      out.EscapedAttr(n.Name);
      out << "\" table:expression=\"$";
      out.EscapedAttr(sheet1);
      out << ".#REF!\" />";
      continue;
    }
    std::string address = "$" + sheet1 + "." + GetCellString(n.Range.Row1, n.Range.Col1, TsCellRefFlags{});
    // A single cell on one sheet gives one address; any other range adds ":$" with the second
    // sheet and corner.
    if (n.Range.Row2 != n.Range.Row1 || n.Range.Col2 != n.Range.Col1 || sheet2 != sheet1)
      address += ":$" + sheet2 + "." + GetCellString(n.Range.Row2, n.Range.Col2, TsCellRefFlags{});
    out << "<table:named-range table:name=\"";
    out.EscapedAttr(n.Name);
    out << "\" table:base-cell-address=\"$";
    out.EscapedAttr(sheet1);
    out << ".$A$1\" table:cell-range-address=\"";
    out.EscapedAttr(address);
    out << "\" />";
  }
  out << "</table:named-expressions>";
}

// ---- Cells ------------------------------------------------------------------------------------

void TsSpreadOpenDocWriter::AppendStyle(const TCell* cell) {
  std::string& text = out_->Text();
  const TsCellFormat* format = workbook_.CellFormats().Get(cell->FormatIndex);
  if (!format || format->UsedFormattingFields.Empty()) return;
  text += " table:style-name=\"ce";
  *out_ << int64_t{cell->FormatIndex};
  text += '"';
}

// Only the top-left cell of a merge gets the span attributes. Example: rows 2 to 4 and columns 1
// to 2 give columns-spanned 2 and rows-spanned 3.
void TsSpreadOpenDocWriter::AppendSpans(const TCell* cell) {
  if (!sheet_->IsMerged(cell)) return;
  uint32_t r1, c1, r2, c2;
  if (!sheet_->FindMergedRange(cell, r1, c1, r2, c2) || r1 != cell->Row || c1 != cell->Col) return;
  *out_ << " table:number-columns-spanned=\"" << int64_t{c2 - c1 + 1} << "\""
        << " table:number-rows-spanned=\"" << int64_t{r2 - r1 + 1} << "\"";
}

// Each comment line becomes its own paragraph inside the annotation. Invalid characters are logged
// at most once per comment, and the text is written as ValidXMLText leaves it.
void TsSpreadOpenDocWriter::AppendComment(const TCell* cell) {
  if (!sheet_->HasComment(cell)) return;
  std::string comment = sheet_->ReadComment(cell);
  bool logged = false;
  *out_ << "<office:annotation office:display=\"false\">";
  for (std::string_view line : SplitLines(comment)) {
    std::string text(line);
    if (!ValidXMLText(text, true, false) && !logged) {
      workbook_.AddErrorMsg(fmt::sprintf(msg::kOdsInvalidCommentChars, comment));
      logged = true;
    }
    *out_ << "<text:p>" << text << "</text:p>";
  }
  *out_ << "</office:annotation>";
}

// Text of one paragraph piece: runs of blanks that XML would collapse (second and later ones,
// and those at the start or end of the paragraph) become text:s, tabs text:tab.
void TsSpreadOpenDocWriter::AppendRunText(std::string_view text, bool atParagraphStart,
                                          bool atParagraphEnd) {
  size_t i = 0;
  while (i < text.size()) {
    size_t special = text.find_first_of(" \t", i);
    if (special == std::string_view::npos) special = text.size();
    out_->Escaped(text.substr(i, special - i));
    if (special == text.size()) break;
    if (text[special] == '\t') {
      *out_ << "<text:tab/>";
      i = special + 1;
      continue;
    }
    size_t run = text.find_first_not_of(' ', special);
    if (run == std::string_view::npos) run = text.size();
    size_t n = run - special;
    bool edge = (special == 0 && atParagraphStart) || (run == text.size() && atParagraphEnd);
    if (!edge) {
      *out_ << ' ';
      --n;
    }
    if (n == 1) *out_ << "<text:s/>";
    else if (n > 1) *out_ << "<text:s text:c=\"" << int64_t(n) << "\"/>";
    i = run;
  }
}

// Rich text takes its own path. Text with no break, blank or tab is escaped into one paragraph as
// it is; any other text is split into lines.
void TsSpreadOpenDocWriter::AppendParagraphs(std::string_view text, const TCell* cell) {
  if (!cell->RichTextParams().empty()) {
    AppendRichParagraphs(text, cell);
    return;
  }
  if (text.find_first_of("\r\n \t") == std::string_view::npos) {
    *out_ << "<text:p>";
    out_->Escaped(text);
    *out_ << "</text:p>";
    return;
  }
  for (std::string_view line : SplitLines(text)) {
    *out_ << "<text:p>";
    AppendRunText(line, true, true);
    *out_ << "</text:p>";
  }
}

// Rich text: the runs (first character index counted from 0, in code points) become spans of
// the text styles made for their fonts.
void TsSpreadOpenDocWriter::AppendRichParagraphs(std::string_view text, const TCell* cell) {
  const std::vector<TsRichTextParam>& runs = cell->RichTextParams();
  // byte offsets of the run starts
  std::vector<size_t> starts;
  {
    size_t cp = 0, r = 0;
    for (size_t b = 0; b <= text.size() && r < runs.size(); ++b) {
      bool boundary = b == text.size() || (static_cast<unsigned char>(text[b]) & 0xC0) != 0x80;
      if (!boundary) continue;
      while (r < runs.size() && static_cast<size_t>(std::max(0, runs[r].FirstIndex)) <= cp) {
        starts.push_back(b);
        ++r;
      }
      ++cp;
    }
    while (starts.size() < runs.size()) starts.push_back(text.size());
  }
  *out_ << "<text:p>";
  // Line breaks close and reopen the paragraph, so a span never crosses paragraphs. Blanks at the
  // edges of pieces are not treated as paragraph edges.
  auto piece = [&](std::string_view part, const std::string& style) {
    std::vector<std::string_view> lines = SplitLines(part);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) *out_ << "</text:p><text:p>";
      if (lines[i].empty()) continue;
      if (!style.empty()) *out_ << "<text:span text:style-name=\"" << style << "\">";
      AppendRunText(lines[i], false, false);
      if (!style.empty()) *out_ << "</text:span>";
    }
  };
  // Text before the first run is written without a span, and a run of zero length writes nothing.
  piece(text.substr(0, starts.empty() ? text.size() : starts[0]), {});
  for (size_t r = 0; r < runs.size(); ++r) {
    size_t from = starts[r], to = r + 1 < runs.size() ? starts[r + 1] : text.size();
    if (to > from) piece(text.substr(from, to - from), styles_->RichTextStyleName(runs[r].FontIndex));
  }
  *out_ << "</text:p>";
}

void TsSpreadOpenDocWriter::AppendDisplayText(const TCell* cell) {
  // Infinite numbers get a fixed text; all other cells take the sheet's formatted text into the
  // reused scratch_ member.
  if (cell->ContentType == cctNumber && std::isinf(cell->NumberValue)) {
    scratch_ = cell->NumberValue < 0 ? "-1.#INF" : "1.#INF";
  } else {
    sheet_->ReadAsText(cell, scratch_);
  }
  *out_ << "<text:p>";
  out_->Escaped(scratch_);
  *out_ << "</text:p>";
}

// Percentage or currency comes from the section that shows the value. Example: -5 with a format
// whose second section has the currency flag gives "currency".
const char* TsSpreadOpenDocWriter::NumberValueType(double value, const TCell* cell) const {
  const TsCellFormat* format = workbook_.CellFormats().Get(cell->FormatIndex);
  if (!format || !format->UsedFormattingFields.Contains(uffNumberFormat)) return "float";
  const TsNumFormatSection* sec = SectionFor(workbook_.GetNumberFormat(format->NumberFormatIndex), value);
  if (!sec) return "float";
  if (sec->Flags.Contains(sfPercent)) return "percentage";
  if (sec->Flags.Contains(sfCurrency)) return "currency";
  return "float";
}

// Only text cells keep their hyperlinks, so a link on any other cell type is reported instead.
void TsSpreadOpenDocWriter::LogHyperlinkOnNonText(const TCell* cell) {
  if (sheet_->HasHyperlink(cell))
    workbook_.AddErrorMsg(
        fmt::sprintf(msg::kOdsHyperlinkTextOnly, GetCellString(cell->Row, cell->Col)));
}

// Self-closing unless a comment has to be written inside the cell.
void TsSpreadOpenDocWriter::WriteBlank(TStream&, uint32_t, uint32_t, const TCell* cell) {
  *out_ << "<table:table-cell";
  AppendStyle(cell);
  AppendSpans(cell);
  if (sheet_->HasComment(cell)) {
    *out_ << ">";
    AppendComment(cell);
    *out_ << "</table:table-cell>";
  } else {
    *out_ << "/>";
  }
}

void TsSpreadOpenDocWriter::WriteBool(TStream&, uint32_t, uint32_t, bool value,
                                      const TCell* cell) {
  LogHyperlinkOnNonText(cell);
  *out_ << "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\""
        << (value ? "true" : "false") << "\"";
  AppendStyle(cell);
  AppendSpans(cell);
  *out_ << ">";
  AppendComment(cell);
  *out_ << "<text:p>" << (value ? "TRUE" : "FALSE") << "</text:p></table:table-cell>";
}

void TsSpreadOpenDocWriter::WriteNumber(TStream&, uint32_t, uint32_t, double value,
                                        const TCell* cell) {
  LogHyperlinkOnNonText(cell);
  *out_ << "<table:table-cell office:value-type=\"" << NumberValueType(value, cell)
        << "\" office:value=\"";
  out_->Number(value);
  *out_ << "\"";
  AppendStyle(cell);
  AppendSpans(cell);
  *out_ << ">";
  AppendComment(cell);
  AppendDisplayText(cell);
  *out_ << "</table:table-cell>";
}

// An interval format gives a time value with 3 decimals. A section with time but no date gives a
// duration, and any other gives a date. The decimals come from the first section and are capped at
// 3, so 5 gives 3.
void TsSpreadOpenDocWriter::WriteDateTime(TStream&, uint32_t, uint32_t, double value,
                                          const TCell* cell) {
  LogHyperlinkOnNonText(cell);
  const TsCellFormat* format = workbook_.CellFormats().Get(cell->FormatIndex);
  const TsNumFormatParams* params =
      format && format->UsedFormattingFields.Contains(uffNumberFormat)
          ? workbook_.GetNumberFormat(format->NumberFormatIndex)
          : nullptr;
  const TsNumFormatSection* sec = params && !params->Sections.empty() ? &params->Sections[0] : nullptr;
  bool hasTime = sec && sec->Flags.Contains(sfTime);
  int decimals = hasTime ? std::min<int>(sec->Decimals, 3) : 0;
  if (params && params->IsTimeIntervalFormat()) {
    *out_ << "<table:table-cell office:value-type=\"time\" office:time-value=\""
          << OdsDurationValue(value, 3) << "\"";
  } else if (hasTime && !sec->Flags.Contains(sfDate)) {
    // a time format shows the time of day, but the whole value is kept as elapsed hours
    *out_ << "<table:table-cell office:value-type=\"time\" office:time-value=\""
          << OdsDurationValue(value, decimals) << "\"";
  } else {
    *out_ << "<table:table-cell office:value-type=\"date\" office:date-value=\""
          << OdsExactDateTimeValue(value, decimals) << "\"";
  }
  AppendStyle(cell);
  AppendSpans(cell);
  *out_ << ">";
  AppendComment(cell);
  AppendDisplayText(cell);
  *out_ << "</table:table-cell>";
}

// The error is written as a formula that returns it, with an empty string value marked as an error
// value type, and its text as the paragraph.
void TsSpreadOpenDocWriter::WriteError(TStream&, uint32_t, uint32_t, TsErrorValue value,
                                       const TCell* cell) {
  LogHyperlinkOnNonText(cell);
  std::string text = GetErrorValueStr(value);
  *out_ << "<table:table-cell table:formula=\"of:=";
  out_->EscapedAttr(text);
  *out_ << "\" office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"";
  AppendStyle(cell);
  AppendSpans(cell);
  *out_ << ">";
  AppendComment(cell);
  *out_ << "<text:p>";
  out_->Escaped(text);
  *out_ << "</text:p></table:table-cell>";
}

// Invalid characters are logged, but the text is still written.
void TsSpreadOpenDocWriter::WriteLabel(TStream&, uint32_t, uint32_t, std::string_view value,
                                       const TCell* cell) {
  std::string text(value);
  if (!ValidXMLText(text, false, false))
    workbook_.AddErrorMsg(
        fmt::sprintf(msg::kOdsInvalidCellChars, GetCellString(cell->Row, cell->Col)));
  *out_ << "<table:table-cell office:value-type=\"string\"";
  AppendStyle(cell);
  AppendSpans(cell);
  *out_ << ">";
  AppendComment(cell);
  // Hyperlink text is written as one escaped paragraph, without rich text or line splitting.
  if (sheet_->HasHyperlink(cell)) {
    std::string base, bookmark;
    SplitHyperlink(sheet_->ReadHyperlink(cell).Target, base, bookmark);
    // Relative targets get "../", so "docs/a.xlsx" becomes "../docs/a.xlsx". A colon as the second
    // character counts as absolute, as in "C:\x". Backslashes become slashes, and a bookmark is
    // added after '#'.
    bool absolute = base.rfind("file:", 0) == 0 || base.find("://") != std::string::npos ||
                    base.rfind("mailto:", 0) == 0 || (!base.empty() && base[0] == '/') ||
                    (base.size() > 1 && base[1] == ':');
    if (!base.empty() && !absolute) base = "../" + base;
    for (char& c : base)
      if (c == '\\') c = '/';
    if (!bookmark.empty()) base += "#" + bookmark;
    *out_ << "<text:p><text:a xlink:href=\"";
    out_->EscapedAttr(base);
    *out_ << "\" xlink:type=\"simple\">";
    out_->Escaped(text);
    *out_ << "</text:a></text:p>";
  } else {
    AppendParagraphs(text, cell);
  }
  *out_ << "</table:table-cell>";
}

void TsSpreadOpenDocWriter::WriteFormula(TStream&, uint32_t, uint32_t, const TCell* cell) {
  PsFormula formula = sheet_->Formulas.FindFormula(cell);
  std::string text;
  // Without an engine, or when formulas are ignored, the stored text is used: "SUM(A1)" becomes
  // "of:=SUM(A1)", while text starting with "of:=" or "=" is kept as it is.
  if (workbook_.Options.Contains(boIgnoreFormulas) || !GetFormulaEngine()) {
    // A text left empty by a row or column edit is printed from the parser.
    text = formula && formula->Text.empty() ? sheet_->ReadFormula(cell)
                                            : formula ? formula->Text : std::string();
    if (text.rfind("of:=", 0) != 0 && text.rfind("=", 0) != 0) text = "of:=" + text;
  } else if (formula) {
    try {
      text = GetFormulaEngine()->FormulaAsString(*sheet_, *formula, fdOpenDocument);
    } catch (const ETabulo& e) {
      workbook_.AddErrorMsg(e.what());
      text = formula->Text;
    }
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    text = "of:=" + text;
  }
  *out_ << "<table:table-cell table:formula=\"";
  out_->EscapedAttr(text);
  *out_ << "\"";
  // Array formulas state how many columns and rows their result fills.
  if (formula && formula->IsArray())
    *out_ << " table:number-matrix-columns-spanned=\"" << std::to_string(formula->ArrayCols)
          << "\" table:number-matrix-rows-spanned=\"" << std::to_string(formula->ArrayRows) << "\"";
  // When formulas are ignored, no cached value or paragraph is written.
  if (workbook_.Options.Contains(boIgnoreFormulas)) {
    AppendStyle(cell);
    AppendSpans(cell);
    if (!sheet_->HasComment(cell)) {
      *out_ << "/>";
      return;
    }
    *out_ << ">";
    AppendComment(cell);
    *out_ << "</table:table-cell>";
    return;
  }
  std::string paragraph;
  switch (cell->ContentType) {
    case cctNumber:
      *out_ << " office:value-type=\"" << NumberValueType(cell->NumberValue, cell)
            << "\" office:value=\"";
      out_->Number(cell->NumberValue);
      *out_ << "\"";
      break;
    case cctUTF8String:
      *out_ << " office:value-type=\"string\" office:string-value=\"";
      out_->EscapedAttr(cell->UTF8StringValue());
      *out_ << "\"";
      paragraph = cell->UTF8StringValue();
      break;
    // A value with a nonzero whole part is a date, and one with a zero whole part a time: 0.5
    // gives a time, 45000.25 a date.
    case cctDateTime: {
      double v = cell->DateTimeValue;
      if (std::trunc(v) != 0)
        *out_ << " office:value-type=\"date\" office:date-value=\"" << OdsExactDateTimeValue(v) << "\"";
      else
        *out_ << " office:value-type=\"time\" office:time-value=\"" << OdsDurationValue(v, 0)
              << "\"";
      break;
    }
    case cctBool:
      *out_ << " office:value-type=\"boolean\" office:boolean-value=\""
            << (cell->BoolValue ? "true" : "false") << "\"";
      break;
    case cctError:
      // A formula in a circular reference is saved with 0, as other programs expect.
      if (cell->ErrorValue == errCircularRef) {
        *out_ << " office:value-type=\"float\" office:value=\"0\"";
        paragraph = "0";
        break;
      }
      // as an error, not as 0, so that other programs and the reader see it
      *out_ << " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"";
      paragraph = GetErrorValueStr(cell->ErrorValue);
      break;
    default:
      break;
  }
  AppendStyle(cell);
  AppendSpans(cell);
  *out_ << ">";
  AppendComment(cell);
  if (!paragraph.empty()) {
    *out_ << "<text:p>";
    out_->Escaped(paragraph);
    *out_ << "</text:p>";
  }
  *out_ << "</table:table-cell>";
}

// The writer's registration entry: its class name and a factory that makes a writer for a
// workbook.
const TsSpreadWriterClass& OpenDocWriterClass() {
  static const TsSpreadWriterClass cls{
      "TsSpreadOpenDocWriter",
      [](TsWorkbook& book) { return std::make_unique<TsSpreadOpenDocWriter>(book); }};
  return cls;
}

}  // namespace cellora
