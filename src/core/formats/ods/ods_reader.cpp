/*
 * Reads an OpenDocument spreadsheet package into the workbook it was built for. A single unzipper,
 * made when the first member is extracted and dropped when reading ends, inflates each member into
 * memory. ReadFromStream handles the parts in a fixed order: styles, then content (which creates
 * the worksheets), then meta, then settings (which need those worksheets), then an optional
 * answers part. After that, package members left over are kept, and the active sheet is selected.
 * StreamIsEncrypted looks in the manifest for encryption data without disturbing the stream's
 * position. OpenDocReaderClass registers the reader with a factory and a probe.
 */
#include "formats/ods/ods_reader.h"

#include "formats/ai_answers_part.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/builtin_formats.h"
#include "formats/ods/ods_kept.h"
#include "formats/xml/xml_document.h"
#include "formats/zip/unzipper.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Lower-cases ASCII letters only and leaves other bytes alone. Settings keys are compared through
// it regardless of case, so "ShowGrid" becomes "showgrid".
std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

TsSpreadOpenDocReader::TsSpreadOpenDocReader(TsWorkbook& workbook)
    : TsCustomSpreadReader(workbook) {
  // Both limit sets start at the OpenDocument maxima; the cell, column and row code bounds its
  // positions by readLimits_.
  limits_.MaxRowCount = kOdsMaxRows;
  limits_.MaxColCount = kOdsMaxCols;
  readLimits_ = limits_;
}

bool TsSpreadOpenDocReader::ProbeStream(TStream& stream) { return IsZipStream(stream); }

// True when the member exists, with its inflated bytes appended to `target`. False when the
// package has no member of that name.
bool TsSpreadOpenDocReader::Extract(TStream& package, std::string_view name,
                                    TMemoryStream& target) {
  try {
    // The unzipper is bound to the package passed on the first call, and later calls reuse it
    // until ReadFromStream resets it.
    if (!unzipper_) {
      unzipper_ = std::make_unique<TUnZipper>(package);
      unzipper_->MaxMemberSize = kMaxPartSize;
    }
    const TFullZipFileEntry* entry = unzipper_->FindEntry(name);
    if (!entry) return false;
    const uint64_t pos = target.Position();
    unzipper_->UnZipOneFile(*entry, target);
    // Puts the read position back where the member's bytes begin, so the caller parses the member
    // and not the end of the stream.
    target.SetPosition(pos);
    return true;
  } catch (const EZipError& e) {
    // Zip failures, including a member over kMaxPartSize, reach the caller as a reader error.
    throw ETabuloReader(e.what());
  }
}

// A package counts as encrypted when any file entry of its manifest has encryption data. A stream
// that is not a readable zip, or that has no manifest, counts as not encrypted.
bool TsSpreadOpenDocReader::StreamIsEncrypted(TStream& stream) {
  TMemoryStream manifest;
  uint64_t saved = stream.Position();
  bool found = false;
  try {
    TUnZipper unzipper(stream);
    unzipper.MaxMemberSize = kMaxPartSize;
    if (const TFullZipFileEntry* entry = unzipper.FindEntry("META-INF/manifest.xml")) {
      unzipper.UnZipOneFile(*entry, manifest);
      manifest.SetPosition(0);
      found = true;
    }
  } catch (const EZipError&) {
    found = false;
  }
  // The caller's position is restored on every path, so probing leaves the stream ready to be read
  // from where it was.
  stream.SetPosition(saved);
  if (!found) return false;
  pugi::xml_document doc;
  LoadXMLDocument(doc, manifest.View(), "META-INF/manifest.xml");
  pugi::xml_node root = doc.child("manifest:manifest");
  for (pugi::xml_node e = root.child("manifest:file-entry"); e;
       e = e.next_sibling("manifest:file-entry"))
    if (e.child("manifest:encryption-data")) return true;
  return false;
}

void TsSpreadOpenDocReader::ReadFromStream(TStream& stream, const std::string& password,
                                           TsStreamOptions /*options*/) {
  // Read once here, this decides whether formula cells get formulas or only their cached results.
  readFormulas_ = workbook_.Options.Contains(boReadFormulas);
  std::string pw = password;
  ObtainPassword(stream, pw);
  // Styles come first because content cells look up the cell styles, number styles and page styles
  // read here.
  ReadStylesPart(stream);
  ReadContentPart(stream);
  ReadMetaPart(stream);
  // Settings need the worksheets that ReadContentPart created, since view options and per-sheet
  // settings are applied to sheets that already exist.
  ReadSettingsPart(stream);
  TMemoryStream aiAnswers;
  if (Extract(stream, kAIAnswersPartName, aiAnswers)) ReadAIAnswersPart(workbook_, aiAnswers.View());
  KeepPackageMembers();
  // Releases the package; a later Extract on another stream opens a new unzipper.
  unzipper_.reset();
  TsWorksheet* active = activeSheetName_.empty()
                            ? nullptr
                            : workbook_.GetWorksheetByName(activeSheetName_);
  // An active table that is missing or unknown falls back to the first worksheet. With no
  // worksheets at all, nothing is selected.
  if (!active) active = workbook_.GetFirstWorksheet();
  if (active) workbook_.SelectWorksheet(active);
}

// ---- meta.xml ---------------------------------------------------------------------------------

void TsSpreadOpenDocReader::ReadMetaPart(TStream& package) {
  TMemoryStream part;
  if (!Extract(package, "meta.xml", part)) return;  // optional: many producers leave it out
  pugi::xml_document doc;
  LoadXMLDocument(doc, part.View(), "meta.xml");
  pugi::xml_node meta = doc.child("office:document-meta").child("office:meta");
  // Only elements present in the part overwrite fields; metadata the part lacks stays as the
  // workbook had it.
  TsMetaData& m = workbook_.MetaData;
  std::vector<std::string> keywords;
  std::string kept;
  for (pugi::xml_node n = meta.first_child(); n; n = n.next_sibling()) {
    std::string_view name = n.name();
    // Kept as read: what the model does not hold, other than what describes the file's own
    // history (its generator, statistics and editing time), which the writer states anew.
    if (n.type() == pugi::node_element && name != "meta:initial-creator" && name != "meta:creation-date" &&
        name != "meta:keyword" && name != "dc:creator" && name != "dc:date" && name != "dc:title" &&
        name != "dc:subject" && name != "dc:description" && name != "meta:user-defined" &&
        name != "meta:generator" && name != "meta:document-statistic" && name != "meta:editing-cycles" &&
        name != "meta:editing-duration")
      kept += ods::OdsFragmentXml(n);
    // child_value is the element's first text, so an element with child elements but no leading
    // text yields an empty value.
    std::string value = n.child_value();
    double serial = 0;
    // The dates go into serials only when they parse; an unreadable date leaves the field
    // unchanged.
    if (name == "meta:initial-creator") m.SetCreatedBy(value);
    else if (name == "meta:creation-date" && ParseOdsDateValue(value, serial)) m.CreatedAt = serial;
    else if (name == "meta:keyword") keywords.push_back(value);
    else if (name == "dc:creator") m.LastModifiedBy = value;
    else if (name == "dc:date" && ParseOdsDateValue(value, serial)) m.ModifiedAt = serial;
    else if (name == "dc:title") m.Title = value;
    else if (name == "dc:subject") m.Subject = value;
    else if (name == "dc:description") {
      // The description becomes one comment line per newline, with a trailing '\r' dropped. For
      // example "a\r\nb" gives ["a", "b"], "a\n" gives ["a", ""], and an empty description gives
      // one empty line.
      m.Comments.clear();
      size_t start = 0;
      while (start <= value.size()) {
        size_t end = value.find('\n', start);
        if (end == std::string::npos) end = value.size();
        std::string line = value.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m.Comments.push_back(line);
        start = end + 1;
      }
    } else if (name == "meta:user-defined") {
      m.AddCustom(n.attribute("meta:name").value(), value);
    }
  }
  // Keywords replace the workbook's list only when the part holds at least one.
  if (!keywords.empty()) m.Keywords = keywords;
  if (!kept.empty()) workbook_.Kept.AddFragment(std::string(ods::kKeptMeta), std::move(kept));
}

// ---- settings.xml -----------------------------------------------------------------------------

void TsSpreadOpenDocReader::ReadSettingsPart(TStream& package) {
  TMemoryStream part;
  if (!Extract(package, "settings.xml", part)) return;
  pugi::xml_document doc;
  LoadXMLDocument(doc, part.View(), "settings.xml");
  pugi::xml_node settings = doc.child("office:document-settings").child("office:settings");
  for (pugi::xml_node set = settings.child("config:config-item-set"); set;
       set = set.next_sibling("config:config-item-set")) {
    // The document's settings (printer, calculation and compatibility options) are kept; the
    // view settings are the workbook's own.
    if (std::strcmp(set.attribute("config:name").value(), "ooo:configuration-settings") == 0)
      workbook_.Kept.AddFragment(std::string(ods::kKeptSettings), ods::OdsFragmentXml(set));
    if (std::strcmp(set.attribute("config:name").value(), "ooo:view-settings") != 0) continue;
    for (pugi::xml_node map = set.child("config:config-item-map-indexed"); map;
         map = map.next_sibling("config:config-item-map-indexed"))
      if (std::strcmp(map.attribute("config:name").value(), "Views") == 0)
        ReadViewSettings(map.child("config:config-item-map-entry"));
  }
}

void TsSpreadOpenDocReader::ReadViewSettings(const pugi::xml_node& view) {
  for (pugi::xml_node item = view.first_child(); item; item = item.next_sibling()) {
    std::string_view kind = item.name();
    std::string name = item.attribute("config:name").value();
    // A plain item applies to the workbook or to every sheet. "ActiveTable" names the sheet that
    // ReadFromStream selects. Grid lines and headers are only ever switched off here, when the
    // value is "false".
    if (kind == "config:config-item") {
      std::string key = Lower(name);
      std::string_view value = item.child_value();
      if (key == "activetable") activeSheetName_ = value;
      for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
        TsWorksheet* sheet = workbook_.GetWorksheetByIndex(i);
        if (key == "showgrid" && value == "false") sheet->Options.Exclude(soShowGridLines);
        if (key == "hascolumnrowheaders" && value == "false") sheet->Options.Exclude(soShowHeaders);
      }
    } else if (kind == "config:config-item-map-named" && name == "Tables") {
      for (pugi::xml_node entry = item.child("config:config-item-map-entry"); entry;
           entry = entry.next_sibling("config:config-item-map-entry")) {
        // Per-table settings go by sheet name; entries for names with no sheet are skipped.
        TsWorksheet* sheet = workbook_.GetWorksheetByName(entry.attribute("config:name").value());
        if (sheet) ReadSheetSettings(entry, *sheet);
      }
    }
  }
}

void TsSpreadOpenDocReader::ReadSheetSettings(const pugi::xml_node& entry, TsWorksheet& sheet) {
  // -1 marks a cursor coordinate that was not given; items whose text is not a number read as 0.
  int64_t cursorX = -1, cursorY = -1, hMode = 0, vMode = 0, hPos = 0, vPos = 0, zoom = 0;
  for (pugi::xml_node item = entry.child("config:config-item"); item;
       item = item.next_sibling("config:config-item")) {
    std::string_view name = item.attribute("config:name").value();
    int64_t value = item.text().as_llong(0);
    if (name == "CursorPositionX") cursorX = value;
    else if (name == "CursorPositionY") cursorY = value;
    else if (name == "HorizontalSplitMode") hMode = value;
    else if (name == "VerticalSplitMode") vMode = value;
    else if (name == "HorizontalSplitPosition") hPos = value;
    else if (name == "VerticalSplitPosition") vPos = value;
    else if (name == "ZoomValue") zoom = value;
  }
  // The cursor is selected only when both coordinates were given and fall within the read limits.
  if (cursorX >= 0 && cursorY >= 0 && cursorX < readLimits_.MaxColCount &&
      cursorY < readLimits_.MaxRowCount)
    sheet.SelectCell(static_cast<uint32_t>(cursorY), static_cast<uint32_t>(cursorX));
  // Split mode 2 is taken as frozen panes. The frozen width is clamped to 0..1024 columns and the
  // height to 0..kOdsMaxRows rows. A direction that is not frozen gets 0.
  if (hMode == 2 || vMode == 2) {
    sheet.Options.Include(soHasFrozenPanes);
    sheet.LeftPaneWidth = hMode == 2 ? static_cast<int32_t>(std::clamp<int64_t>(hPos, 0, 1024)) : 0;
    sheet.TopPaneHeight =
        vMode == 2 ? static_cast<int32_t>(std::clamp<int64_t>(vPos, 0, kOdsMaxRows)) : 0;
  } else {
    sheet.Options.Exclude(soHasFrozenPanes);
  }
  // The zoom value is a percentage, accepted between 10 and 1000: 150 becomes a factor of 1.5.
  // Anything outside that range leaves the sheet's zoom unchanged.
  if (zoom >= 10 && zoom <= 1000) sheet.SetZoomFactor(static_cast<double>(zoom) / 100.0);
}

const TsSpreadReaderClass& OpenDocReaderClass() {
  // One class object, created on first use, pairs a factory that builds a reader for a workbook
  // with the zip probe.
  static const TsSpreadReaderClass cls{
      "TsSpreadOpenDocReader",
      [](TsWorkbook& book) { return std::make_unique<TsSpreadOpenDocReader>(book); },
      TsSpreadOpenDocReader::ProbeStream};
  return cls;
}

}  // namespace cellora
