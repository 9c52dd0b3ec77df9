// The shared strings and worksheet parts of the XLSX reader. The cell data (sheetData) is read
// with the pull scanner straight from the inflated bytes; the small rest of a worksheet part is
// parsed as a document.
#include <algorithm>
#include <cmath>

#include <fmt/printf.h>

#include "base/ascii.h"
#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_page_layout.h"
#include "formats/xlsx/xlsx_reader.h"
#include "formats/xlsx/xlsx_xml.h"
#include "formats/xlsx/xml_pull_scanner.h"
#include "formats/xml/xml_document.h"
#include "formats/zip/unzipper.h"
#include "formula/formula_groups.h"
#include "formula/parser.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

using namespace xlsx;

namespace {

// Cells a merged range or hyperlink range may cover; beyond it the range is refused, because
// the model keeps a record for every covered cell.
constexpr uint64_t kMaxCellsPerRange = 1u << 20;

// Counts the UTF-8 characters in `text` by skipping continuation bytes (10xxxxxx). For example "é"
// is the two bytes C3 A9 and counts as 1. Rich-text run offsets are character positions, not byte
// positions, so byte lengths cannot be used.
int32_t Utf8Length(std::string_view text) {
  int32_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// "B12" -> row 11, column 1. Only plain references (no "$"), as cells carry them.
bool ParseA1(std::string_view text, uint32_t& row, uint32_t& col) {
  // Reads at most 4 letters as a base-26 column where A is 1, then 1 to 9 digits as a 1-based row.
  // A fifth letter stops the loop and then fails the digit check. Input with no letters, no
  // digits, or row 0 gives false and leaves `row` and `col` unchanged.
  size_t i = 0;
  uint32_t c = 0;
  while (i < text.size() && i < 4) {
    char ch = text[i];
    if (ch >= 'A' && ch <= 'Z') c = c * 26 + static_cast<uint32_t>(ch - 'A' + 1);
    else if (ch >= 'a' && ch <= 'z') c = c * 26 + static_cast<uint32_t>(ch - 'a' + 1);
    else break;
    ++i;
  }
  // Refuses an all-letter text ("AB") and rows longer than 9 digits, which keeps `r` within
  // uint32_t.
  if (i == 0 || i == text.size() || text.size() - i > 9) return false;
  uint32_t r = 0;
  for (; i < text.size(); ++i) {
    char ch = text[i];
    if (ch < '0' || ch > '9') return false;
    r = r * 10 + static_cast<uint32_t>(ch - '0');
  }
  if (r == 0) return false;
  // Both are made 0-based. For "B12", c is 2 and r is 12, so the result is row 11 and column 1.
  row = r - 1;
  col = c - 1;
  return true;
}

// Start of the element `name` (with any namespace prefix), or npos.
size_t FindElement(std::string_view xml, std::string_view name, size_t from = 0) {
  // A match counts only if the name ends at '>', '/' or whitespace, so "sheetDataX" is skipped.
  // The scan then walks back over any prefix to the '<'.
  for (size_t p = xml.find(name, from); p != std::string_view::npos; p = xml.find(name, p + 1)) {
    size_t after = p + name.size();
    if (after >= xml.size() || (xml[after] != '>' && xml[after] != '/' && xml[after] != ' ' &&
                                xml[after] != '\t' && xml[after] != '\r' && xml[after] != '\n'))
      continue;
    size_t q = p;
    while (q > 0 && xml[q - 1] != '<' && xml[q - 1] != '/' && xml[q - 1] != ' ' &&
           xml[q - 1] != '>')
      --q;
    // Accepts "<sheetData" (q == p) or "<x:sheetData" (the name follows ':'). An end tag
    // "</sheetData" has '/' before the name and is rejected, as is an attribute value containing
    // the name. The result is the offset of '<'.
    if (q > 0 && xml[q - 1] == '<' && (q == p || xml[p - 1] == ':')) return q - 1;
  }
  return std::string_view::npos;
}

}  // namespace

// --- Shared strings ------------------------------------------------------------------------------

void TsSpreadOOXMLReader::ReadSharedStrings() {
  // The default path is replaced by the target of any package-internal relationship of the
  // shared-strings type; if several match, the last one wins. A workbook without that part reads
  // with an empty table.
  std::string part = "xl/sharedStrings.xml";
  for (const TRelationship& rel : workbookRels_)
    if (rel.Type.ends_with("/sharedStrings") && !rel.External) part = rel.Target;
  if (!ReadPart(part, partBuffer_)) return;
  std::string_view xml = partBuffer_.View();
  TXmlPullScanner scanner(xml, part);
  TXmlTag tag;
  std::string text;
  // Each <si>, even an empty one, adds exactly one entry, so entry N stays the string that a cell
  // of type "s" with value N refers to.
  while (scanner.NextTag(tag)) {
    if (tag.IsEnd || tag.Name != "si") continue;
    // Offset of the '<' that opened this <si>. It is kept so a rich string can later be re-parsed
    // from this slice as a small document.
    size_t start = xml.rfind('<', scanner.Position() - 1);
    text.clear();
    bool rich = false;
    if (!tag.IsEmpty) {
      TXmlTag inner;
      for (;;) {
        // Running out of tags inside an <si> means the part is truncated, and the whole read
        // fails.
        if (!scanner.NextTag(inner)) throw ETabuloReader(fmt::sprintf(msg::kXMLParseError, part, static_cast<int64_t>(xml.size()), "unexpected end"));
        if (inner.IsEnd) {
          if (inner.Name == "si") break;
          continue;
        }
        if (inner.IsEmpty) continue;
        // Only <t> elements outside phonetic runs give text. Everything inside <rPh> and
        // <phoneticPr> is skipped, so a reading hint does not leak into the cell text.
        if (inner.Name == "t") scanner.ReadText("t", text);
        else if (inner.Name == "r") rich = true;
        else if (inner.Name == "rPh" || inner.Name == "phoneticPr") scanner.SkipElement(inner.Name);
      }
    }
    DecodeEscapedChars(text);
    sharedStrings_.emplace_back(text);
    // Run formats are collected only for strings that contain <r>. They are stored under the
    // string's index, so plain strings cost no map entry.
    if (rich) {
      std::vector<TsRichTextParam> runs = ReadRichRuns(xml.substr(start, scanner.Position() - start), part);
      if (!runs.empty()) richStrings_[sharedStrings_.size() - 1] = std::move(runs);
    }
  }
}

// Runs a document parse over one <si> or <is> element. Each <r> with <rPr> becomes a run that
// starts at the number of characters seen before it and points to a workbook font. Runs without
// <rPr> only advance the count.
std::vector<TsRichTextParam> TsSpreadOOXMLReader::ReadRichRuns(std::string_view xml, std::string_view part) {
  pugi::xml_document doc;
  LoadXMLDocument(doc, xml, part);
  std::vector<TsRichTextParam> params;
  int32_t chars = 0;
  for (pugi::xml_node node : doc.document_element().children()) {
    if (IsNamed(node, "t")) {
      chars += Utf8Length(NodeText(node));
    } else if (IsNamed(node, "r")) {
      if (pugi::xml_node rPr = Child(node, "rPr")) {
        TsRichTextParam param;
        param.FirstIndex = chars;  // the model counts characters from 0
        param.FontIndex = workbook_.FindOrAddFont(ReadFont(rPr));
        // Two runs starting at the same offset happen when the earlier one has no text. Only the
        // later one is kept. For example, an empty formatted run at offset 3 followed by another
        // at 3 leaves a single run at 3.
        if (!params.empty() && params.back().FirstIndex == param.FirstIndex) params.pop_back();
        params.push_back(param);
      }
      for (pugi::xml_node t : Children(node, "t")) chars += Utf8Length(NodeText(t));
    }
  }
  return params;
}

// --- Worksheets ----------------------------------------------------------------------------------

void TsSpreadOOXMLReader::ReadWorksheet(TSheetInfo& info, int32_t position) {
  // Per-sheet state is reset here because one reader instance reads every worksheet in turn.
  // Shared-formula masters must not reach across sheets.
  sheet_ = info.Sheet;
  lastRow_ = lastCol_ = UNASSIGNED_ROW_COL_INDEX;
  sharedFormulas_.clear();
  if (!ReadPart(info.Part, partBuffer_)) {
    // Later sheets are still read: a damaged package loses as little as possible, and the log
    // warns before the file is saved over.
    workbook_.AddErrorMsg(fmt::sprintf(msg::kXlsxMissingSheetPart, info.Part, info.Name));
    return;
  }
  std::string_view xml = partBuffer_.View();
  std::string_view data;
  std::string rest;
  // The cell data is cut out of the part so the rest can be loaded as a small document. The cells
  // themselves are pulled from `data` without building a tree.
  size_t open = FindElement(xml, "sheetData");
  if (open == std::string_view::npos) {
    rest = std::string(xml);
  } else {
    size_t tagEnd = xml.find('>', open);
    if (tagEnd == std::string_view::npos)
      throw ETabuloReader(fmt::sprintf(msg::kXMLParseError, info.Part, static_cast<int64_t>(open), "unterminated tag"));
    size_t close = tagEnd + 1;
    // A '/' before the '>' means a self-closing <sheetData/>. In that case `data` stays empty and
    // only the tag itself is cut out.
    if (xml[tagEnd - 1] != '/') {
      // The text between '<' and the name is the namespace prefix, for example "x:" in
      // "<x:sheetData>". The matching end tag must carry the same prefix.
      std::string_view prefix = xml.substr(open + 1, xml.find("sheetData", open) - open - 1);
      std::string endTag = "</" + std::string(prefix) + "sheetData>";
      size_t end = xml.find(endTag, tagEnd);
      if (end == std::string_view::npos)
        throw ETabuloReader(fmt::sprintf(msg::kXMLParseError, info.Part, static_cast<int64_t>(xml.size()), "sheetData is not closed"));
      data = xml.substr(tagEnd + 1, end - tagEnd - 1);
      close = end + endTag.size();
    }
    // `rest` is the part with the whole sheetData element removed. For example,
    // "<ws><sheetData>…</sheetData><cols/></ws>" becomes "<ws><cols/></ws>".
    rest.reserve(open + (xml.size() - close));
    rest.append(xml.substr(0, open));
    rest.append(xml.substr(close));
  }
  pugi::xml_document doc;
  LoadXMLDocument(doc, rest, info.Part);
  pugi::xml_node root = doc.document_element();
  if (pugi::xml_node pr = Child(root, "sheetPr")) {
    TsColor tab = ReadColor(Child(pr, "tabColor"));
    if (tab != scNotDefined && tab != scTransparent) sheet_->SetTabColor(tab);
  }
  // The declared dimension sets lastRow_ and lastCol_ before the columns are read, because
  // ReadCols caps column ranges to it. Unparsable refs leave both unassigned.
  if (pugi::xml_node dim = Child(root, "dimension")) {
    TsCellRange range;
    if (ParseCellRangeString(Attr(dim, "ref"), range)) {
      lastRow_ = std::max(range.Row1, range.Row2);
      lastCol_ = std::max(range.Col1, range.Col2);
    }
  }
  // The order matters. sheetFormatPr must come before cols because custom widths are compared with
  // the default. Cells must come before ReadSheetElements because hyperlink ranges are trimmed to
  // the used area.
  ReadSheetViews(Child(root, "sheetViews"));
  ReadSheetFormat(Child(root, "sheetFormatPr"));
  ReadCols(Child(root, "cols"));
  if (!data.empty()) ReadSheetData(data, info.Part);
  ReadSheetElements(root, info);
  ReadComments(info);
  // The workbook's active tab, when set, is applied last. It overrides any tabSelected flag seen
  // in ReadSheetViews.
  if (position == activeTab_) workbook_.SelectWorksheet(sheet_);
}

void TsSpreadOOXMLReader::ReadSheetViews(const pugi::xml_node& views) {
  for (pugi::xml_node view : Children(views, "sheetView")) {
    if (!ParseBool(Attr(view, "showGridLines"), true)) sheet_->Options.Exclude(soShowGridLines);
    if (!ParseBool(Attr(view, "showRowColHeaders"), true)) sheet_->Options.Exclude(soShowHeaders);
    // The tabSelected attribute is used only when the workbook gives no active tab (activeTab_ <
    // 0).
    if (ParseBool(Attr(view, "tabSelected"), false) && activeTab_ < 0)
      workbook_.SelectWorksheet(sheet_);
    if (ParseBool(Attr(view, "windowProtection"), false)) sheet_->Options.Include(soPanesProtection);
    if (std::string_view zoom = Attr(view, "zoomScale"); !zoom.empty()) {
      double value = 0;
      // zoomScale is a percentage between 10 and 400, stored as a factor: 150 becomes 1.5. A
      // missing attribute changes nothing, and a value outside that range is logged.
      if (ParseDouble(zoom, value) && value >= 10 && value <= 400)
        sheet_->SetZoomFactor(value / 100);
      else
        LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "zoomScale", std::string(zoom), sheet_->Name()));
    }
    sheet_->SetBiDiMode(ParseBool(Attr(view, "rightToLeft"), false) ? bdRTL : bdLTR);
    if (pugi::xml_node pane = Child(view, "pane")) {
      std::string_view state = Attr(pane, "state");
      if (state == "frozen" || state == "frozenSplit") {
        double x = 0, y = 0;
        // xSplit and ySplit count the frozen columns and rows. An unparsable value stays 0, and
        // fractions are rounded and clamped into the sheet. For example, xSplit 2.6 freezes 3
        // columns.
        ParseDouble(Attr(pane, "xSplit"), x);
        ParseDouble(Attr(pane, "ySplit"), y);
        x = std::clamp(std::round(x), 0.0, double(kMaxCols - 1));
        y = std::clamp(std::round(y), 0.0, double(kMaxRows - 1));
        sheet_->Options.Include(soHasFrozenPanes);
        sheet_->LeftPaneWidth = static_cast<int32_t>(x);
        sheet_->TopPaneHeight = static_cast<int32_t>(y);
      }
    }
    // Every valid activeCell overwrites the previous one, so the last selection of the last view
    // wins.
    for (pugi::xml_node sel : Children(view, "selection")) {
      uint32_t row = 0, col = 0;
      if (ParseCellString(Attr(sel, "activeCell"), row, col) && row < kMaxRows && col < kMaxCols) {
        sheet_->ActiveCellRow = row;
        sheet_->ActiveCellCol = col;
      }
    }
  }
}

void TsSpreadOOXMLReader::ReadSheetFormat(const pugi::xml_node& node) {
  if (!node) return;
  double value = 0;
  // Widths are in characters and heights in points. Values outside (0, 256) and (0, 410) leave the
  // sheet defaults as they are.
  if (ParseDouble(Attr(node, "defaultColWidth"), value) && value > 0 && value < 256)
    sheet_->WriteDefaultColWidth(static_cast<float>(value), suChars);
  if (ParseDouble(Attr(node, "defaultRowHeight"), value) && value > 0 && value < 410)
    sheet_->WriteDefaultRowHeight(static_cast<float>(value), suPoints);
}

void TsSpreadOOXMLReader::ReadCols(const pugi::xml_node& cols) {
  const float defaultWidth = sheet_->ReadDefaultColWidth(suChars);
  // Caps the total number of column records one <cols> element can produce at four times the
  // column count, so overlapping huge min/max spans cannot run unbounded.
  uint64_t budget = 4 * uint64_t{kMaxCols};  // column records one part may write
  for (pugi::xml_node node : Children(cols, "col")) {
    int64_t first = 1, last = 0;
    if (node.attribute("min") && (!ParseInt(Attr(node, "min"), first) || first < 1)) {
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "col min", std::string(Attr(node, "min")), sheet_->Name()));
      first = 1;
    }
    // A missing or invalid max, or one below min, gives a single column. The end is then capped to
    // the sheet limit and to the declared dimension. For example, with a dimension ending at
    // column E (lastCol_ 4), max 10 becomes 5.
    if (!ParseInt(Attr(node, "max"), last) || last < first) last = first;
    last = std::min<int64_t>(last, limits_.MaxColCount);
    if (lastCol_ != UNASSIGNED_ROW_COL_INDEX) last = std::min<int64_t>(last, int64_t{lastCol_} + 1);
    double width = 0;
    bool custom = ParseBool(Attr(node, "customWidth"), false) && ParseDouble(Attr(node, "width"), width) &&
                  width >= 0 && width < 65536 && std::fabs(width - defaultWidth) >= 0.001;
    int32_t format = 0;
    if (node.attribute("style")) {
      int64_t style = -1;
      if (!ParseInt(Attr(node, "style"), style) || style < 0 || static_cast<uint64_t>(style) >= xfs_.size())
        LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "col style", std::string(Attr(node, "style")), sheet_->Name()));
      else
        format = BookFormatIndex(style);
    }
    bool hidden = ParseBool(Attr(node, "hidden"), false);
    // A column that is not custom, not styled and not hidden writes nothing.
    if (!custom && format == 0 && !hidden) continue;
    for (int64_t c = first; c <= last && budget > 0; ++c, --budget) {
      // min and max are 1-based. min 3 with max 5 writes the 0-based columns 2, 3 and 4.
      uint32_t col = static_cast<uint32_t>(c - 1);
      if (custom) sheet_->WriteColWidth(col, static_cast<float>(width), suChars, cwtCustom);
      if (format != 0) sheet_->WriteColFormatIndex(col, format);
      if (hidden) sheet_->HideCol(col);
    }
  }
}

void TsSpreadOOXMLReader::ReadSheetData(std::string_view xml, const std::string& partName) {
  TXmlPullScanner scanner(xml, partName);
  TXmlTag tag;
  // Cells that appear before any <row> fall into row 0. Each <row> resets nextCol, so cells
  // without an "r" start at column A.
  uint32_t row = UNASSIGNED_ROW_COL_INDEX;
  uint32_t nextCol = 0;
  bool rowOpen = false;
  while (scanner.NextTag(tag)) {
    if (tag.IsEnd) {
      // The only end tag that can reach this loop is the end of an open <row>. Cells and other
      // elements consume their own end tags through ReadCell and SkipElement.
      if (tag.Name != "row" || !rowOpen) scanner.Fail("mismatched end tag");
      rowOpen = false;
    } else if (tag.Name == "row") {
      if (rowOpen) scanner.Fail("row inside a row");
      ReadRow(tag, row);
      nextCol = 0;
      rowOpen = !tag.IsEmpty;
    } else if (tag.Name == "c") {
      if (row == UNASSIGNED_ROW_COL_INDEX) row = 0;
      ReadCell(scanner, tag, row, nextCol);
    } else if (!tag.IsEmpty) {
      scanner.SkipElement(tag.Name);
    }
  }
  if (rowOpen) scanner.Fail("row is not closed");
}

void TsSpreadOOXMLReader::ReadRow(const TXmlTag& tag, uint32_t& rowIndex) {
  // A row without a valid "r" follows the previous one, and the first row is row 0. For example,
  // r="12" gives 11, and a following row without r gives 12.
  uint32_t row = rowIndex == UNASSIGNED_ROW_COL_INDEX ? 0 : rowIndex + 1;
  std::string_view value;
  if (tag.Attr("r", value)) {
    int64_t r = 0;
    if (ParseInt(value, r) && r >= 1 && r <= int64_t{kMaxRows})
      row = static_cast<uint32_t>(r - 1);
    else
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "row number", std::string(value), sheet_->Name()));
  }
  // rowIndex is updated even past the sheet's limit so that later rows keep counting in step. Only
  // the row's own settings are dropped.
  rowIndex = row;
  if (row >= limits_.MaxRowCount) return;
  double height = 0;
  std::string_view flag;
  // Stored only when customHeight is true and ht is in [0, 4096) points.
  if (tag.Attr("ht", value) && ParseDouble(value, height) && height >= 0 && height < 4096 &&
      tag.Attr("customHeight", flag) && ParseBool(flag, false)) {
    // Automatic heights are the program's business: only what the user set is kept.
    sheet_->WriteRowHeight(row, static_cast<float>(height), suPoints, rhtCustom);
  }
  // A row style applies only when customFormat is set. An s outside the cell-format table is
  // logged and ignored.
  if (tag.Attr("customFormat", flag) && ParseBool(flag, false) && tag.Attr("s", value)) {
    int64_t style = -1;
    if (ParseInt(value, style) && style >= 0 && static_cast<uint64_t>(style) < xfs_.size())
      sheet_->WriteRowFormatIndex(row, BookFormatIndex(style));
    else
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "row style", std::string(value), sheet_->Name()));
  }
  if (tag.Attr("hidden", flag) && ParseBool(flag, false)) sheet_->HideRow(row);
}

void TsSpreadOOXMLReader::ReadCell(TXmlPullScanner& scanner, const TXmlTag& tag, uint32_t row,
                                   uint32_t& nextCol) {
  std::string_view ref, style, type;
  tag.Attr("t", type);
  // `row` is a copy, so a cell's own "r" may move this cell without changing the row counter.
  // nextCol does follow it: after <c r="C5"> a cell without r lands on D5.
  uint32_t col = nextCol;
  if (tag.Attr("r", ref)) {
    uint32_t r = 0, c = 0;
    if (ParseA1(ref, r, c)) {
      row = r;
      col = c;
    } else {
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "cell reference", std::string(ref), sheet_->Name()));
    }
  }
  nextCol = col + 1;
  // scratch_ is a member buffer reused across cells to avoid an allocation per value. It must be
  // cleared for each cell.
  std::string& value = scratch_;
  value.clear();
  std::string formula;
  std::vector<TsRichTextParam> inlineRuns;  // of an inline string in several fonts
  bool hasValue = false, hasFormula = false, sawInline = false;
  TXmlTag formulaTag;
  if (!tag.IsEmpty) {
    TXmlTag inner;
    for (;;) {
      if (!scanner.NextTag(inner)) scanner.Fail("cell is not closed");
      if (inner.IsEnd) {
        if (inner.Name != "c") scanner.Fail("mismatched end tag");
        break;
      }
      if (inner.Name == "v") {
        hasValue = true;
        // An inline string's text is in <is>; a <v> beside it is a cached copy.
        if (!inner.IsEmpty && !sawInline) scanner.ReadText("v", value);
        else if (!inner.IsEmpty) scanner.SkipElement("v");
      } else if (inner.Name == "f") {
        hasFormula = true;
        formulaTag = inner;
        if (!inner.IsEmpty) scanner.ReadText("f", formula);
      } else if (inner.Name == "is") {
        hasValue = true;
        if (type == "inlineStr" && !sawInline) value.clear();
        sawInline = true;
        if (!inner.IsEmpty) {
          // Offset of the '<' of this <is>. The slice up to the end of </is> is re-parsed by
          // ReadRichRuns only when the string has runs.
          const size_t start = scanner.Text().rfind('<', scanner.Position() - 1);
          bool rich = false;
          TXmlTag t;
          while (scanner.NextTag(t) && !(t.IsEnd && t.Name == "is")) {
            if (t.IsEnd || t.IsEmpty) continue;
            if (t.Name == "t") scanner.ReadText("t", value);
            else if (t.Name == "r") rich = true;
            else if (t.Name == "rPh" || t.Name == "rPr") scanner.SkipElement(t.Name);
          }
          if (rich)
            inlineRuns = ReadRichRuns(scanner.Text().substr(start, scanner.Position() - start), scanner.PartName());
        }
      } else if (!inner.IsEmpty) {
        scanner.SkipElement(inner.Name);
      }
    }
  }
  // The cell is parsed fully before this check so the scanner ends past </c>. Only then is a cell
  // outside the limits logged and dropped. The coordinates are clamped for the message.
  if (row >= limits_.MaxRowCount || col >= limits_.MaxColCount) {
    LogProblem(fmt::sprintf(msg::kXlsxCellOutsideLimits, GetCellString(std::min(row, ROW_COL_LAST), std::min(col, ROW_COL_LAST)), sheet_->Name()));
    return;
  }
  PCell cell = sheet_->GetCell(row, col);
  if (tag.Attr("s", style)) {
    int64_t s = 0;
    if (ParseInt(style, s) && s >= 0 && static_cast<uint64_t>(s) < xfs_.size()) {
      // GetCell may return a cell that already exists, so the format index is always written,
      // including the 0 used when the style is missing or invalid.
      cell->FormatIndex = BookFormatIndex(s);
    } else {
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "style index", std::string(style), sheet_->Name()));
      cell->FormatIndex = 0;
    }
  } else {
    cell->FormatIndex = 0;
  }
  // Only inline and formula-result strings are decoded here. Shared strings were decoded once when
  // the table was read, and numbers need no decoding.
  if (type == "inlineStr" || type == "str") DecodeEscapedChars(value);
  StoreValue(cell, type, hasValue, value);
  // Inline runs replace the plain text only if StoreValue actually stored a string. For example,
  // an inlineStr cell with no text stores nothing and gets no runs.
  if (!inlineRuns.empty() && type == "inlineStr" && cell->ContentType == cctUTF8String)
    sheet_->WriteText(cell, value, inlineRuns);
  // The formula is written after the value so the cell keeps its cached result. When readFormulas_
  // is off, only the value is read.
  if (hasFormula && readFormulas_) StoreFormula(cell, formulaTag, formula);
}

void TsSpreadOOXMLReader::StoreValue(PCell cell, std::string_view type, bool hasValue,
                                     const std::string& value) {
  auto cellRef = [&] { return GetCellString(cell->Row, cell->Col); };
  if (type.empty() || type == "n") {
    // A numeric cell with no value, including "<v></v>", stays blank rather than becoming 0.
    if (!hasValue || value.empty()) return;  // a blank cell (also "<v></v>")
    double number = 0;
    if (!ParseDouble(value, number)) {
      workbook_.AddErrorMsg(fmt::sprintf(msg::kCellNumberConversion, cellRef(), value));
      return;
    }
    const TsCellFormat* format = workbook_.GetPointerToCellFormat(cell->FormatIndex);
    const TsNumFormatParams* params =
        format && format->UsedFormattingFields.Contains(uffNumberFormat)
            ? workbook_.GetNumberFormat(format->NumberFormatIndex)
            : nullptr;
    if (params && params->IsDateTimeFormat()) {
      // In the 1904 date system, serials are moved onto the 1900 base by adding 1462. Time
      // intervals and pure times in [0, 1) are not moved: 0.5 stays noon, and 100 becomes 1562.
      if (date1904_ && !params->IsTimeIntervalFormat() && !(number >= 0 && number < 1)) number += 1462;
      sheet_->WriteDateTime(cell, number);
    } else {
      sheet_->WriteNumber(cell, number);
    }
  } else if (type == "s") {
    int64_t index = 0;
    if (!ParseInt(value, index)) {
      workbook_.AddErrorMsg(fmt::sprintf(msg::kCellSstIndex, cellRef(), value));
    } else if (index < 0 || static_cast<uint64_t>(index) >= sharedStrings_.size()) {
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "shared string index", value, sheet_->Name()));
    } else {
      auto rich = richStrings_.find(static_cast<size_t>(index));
      // Shared strings with runs pass their run list along. All others are written as plain shared
      // text.
      if (rich == richStrings_.end()) sheet_->WriteSharedText(cell, sharedStrings_[static_cast<size_t>(index)]);
      else sheet_->WriteSharedText(cell, sharedStrings_[static_cast<size_t>(index)], rich->second);
    }
  } else if (type == "str" || type == "inlineStr") {
    sheet_->WriteText(cell, value);
  } else if (type == "b") {
    // Only "1", "true" and "TRUE" are true. Any other text, including an empty value, stores
    // false.
    if (hasValue) sheet_->WriteBoolValue(cell, value == "1" || value == "true" || value == "TRUE");
  } else if (type == "e") {
    if (value.empty()) return;
    TsErrorValue error = errOK;
    if (!ErrorFromText(value, error)) {
      // Error values of newer programs (#SPILL!, #CALC!, ...) have no equivalent here.
      error = errFormulaNotSupported;
      // Each unknown error text is logged once, keyed in loggedKinds_. Every such cell still gets
      // errFormulaNotSupported.
      if (loggedKinds_.insert("error " + value).second)
        workbook_.AddErrorMsg(fmt::sprintf(msg::kXlsxUnknownErrorValue, value, cellRef(), sheet_->Name()));
    }
    sheet_->WriteErrorValue(cell, error);
  } else if (type == "d") {
    double serial = 0;
    if (value.empty()) return;
    // An ISO date text becomes a date serial. The first such cell adds one message, because
    // loggedKinds_ keys it as "date cells".
    if (ParseIsoDateTime(value, serial)) {
      sheet_->WriteDateTime(cell, serial);
      if (loggedKinds_.insert("date cells").second)
        workbook_.AddErrorMsg(fmt::sprintf(msg::kXlsxDateCell, cellRef(), sheet_->Name(), value));
    } else {
      workbook_.AddErrorMsg(fmt::sprintf(msg::kCellNumberConversion, cellRef(), value));
    }
  } else {
    // Any other "t" value aborts the read instead of guessing the type.
    throw ETabuloReader(msg::kUnknownDataType);
  }
}

void TsSpreadOOXMLReader::StoreFormula(PCell cell, const TXmlTag& tag, const std::string& text) {
  std::string_view kind, ref, si;
  tag.Attr("t", kind);
  std::string formula = text;
  try {
    if (kind == "shared") {
      int64_t index = -1;
      // A shared formula needs an si within uint32_t. Without one, the formula is logged and
      // dropped, and the cell keeps its value.
      if (!tag.Attr("si", si) || !ParseInt(si, index) || index < 0 || index > 0xFFFFFFFF) {
        LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "shared formula index", std::string(si), sheet_->Name()));
        return;
      }
      uint32_t key = static_cast<uint32_t>(index);
      if (!formula.empty()) {
        // A cell with formula text becomes the master for its si. A later text with the same si
        // replaces the master only when it has a "ref".
        if (tag.Attr("ref", ref) || !sharedFormulas_.count(key))
          sharedFormulas_[key] = {cell->Row, cell->Col, formula};
      } else {
        auto it = sharedFormulas_.find(key);
        TsFormulaEngine* engine = GetFormulaEngine();
        if (it == sharedFormulas_.end() || !engine) {
          LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "shared formula index", std::string(si), sheet_->Name()));
          return;
        }
        // Dependent cells first try to reuse the master's parsed tree. If that fails, the master's
        // text is moved from its cell to this one by the formula engine. For example, "A1*2" at B1
        // becomes "A2*2" at B2.
        if (StoreSharedFormula(cell, it->second.Row, it->second.Col)) return;
        TsFormula master;
        master.Row = it->second.Row;
        master.Col = it->second.Col;
        master.Text = it->second.Text;
        formula = engine->CopyFormula(*sheet_, master, *sheet_, cell->Row, cell->Col).TextA1;
      }
    } else if (kind == "dataTable") {
      // Data-table formulas are logged as not kept, and the cell keeps only its cached value.
      LogNotKept("data tables");
      return;
    }
    if (!formula.empty()) sheet_->WriteFormula(cell, formula);
    // The array area is set after WriteFormula because StoreArrayRange looks up the formula that
    // was just written.
    if (kind == "array" && !formula.empty()) StoreArrayRange(cell, tag);
  } catch (const ETabulo& e) {
    LogProblem(fmt::sprintf(msg::kFormulaErrorInCell, sheet_->Name(),
                            GetCellString(cell->Row, cell->Col), e.what()));
  }
}

// A cell of a shared formula takes the parsed tree of the formula's first cell, moved to its
// own cell, instead of parsing a copied text again. False where that cannot be done (the first
// cell holds no parsed formula, or a reference would leave the sheet): the text is copied then.
bool TsSpreadOOXMLReader::StoreSharedFormula(PCell cell, uint32_t masterRow, uint32_t masterCol) {
  // The function returns false when formulas are ignored, so StoreFormula falls back to copying
  // the text.
  if (workbook_.Options.Contains(boIgnoreFormulas)) return false;
  const TsFormula* master = sheet_->Formulas.FindFormula(masterRow, masterCol);
  if (!master || !master->Parser) return false;
  TsFormulaTree tree = ShareCopiedTree(*master, cell->Row, cell->Col);
  if (!tree) return false;
  auto& parser = static_cast<TsSpreadsheetParser&>(*tree.get());
  TsFormula* f = sheet_->Formulas.AddFormula(cell->Row, cell->Col, {}, std::move(tree));
  // The text is rebuilt from the moved tree in A1 notation so the stored text matches what the
  // tree computes.
  f->Text = FormulaTreeText(parser, *f, fdExcelA1);
  cell->Flags.Include(cfHasFormula);
  // The tree copy gives a formula on this sheet only, so the 3D flag is cleared in case it was set
  // earlier.
  cell->Flags.Exclude(cf3dFormula);
  sheet_->ChangedCell(cell->Row, cell->Col);
  return true;
}

// An array formula: the area its result fills ("ref"; its own cell when absent).
void TsSpreadOOXMLReader::StoreArrayRange(PCell cell, const TXmlTag& tag) {
  TsFormula* f = sheet_->Formulas.FindFormula(cell->Row, cell->Col);
  if (!f) return;
  std::string_view ref;
  TsCellRange range{cell->Row, cell->Col, cell->Row, cell->Col};
  // An unparsable ref falls back to the formula's own cell, which is a 1×1 array.
  if (tag.Attr("ref", ref) && !ParseCellRangeString(ref, range)) range = {cell->Row, cell->Col, cell->Row, cell->Col};
  ClampRange(range);
  // The area starts at the formula's cell.
  if (range.Row1 != cell->Row || range.Col1 != cell->Col) range = {cell->Row, cell->Col, cell->Row, cell->Col};
  // For example, ref "B2:C4" at B2 gives 3 rows and 2 columns. Any area that does not start at the
  // formula's cell is reduced to 1×1.
  f->ArrayRows = range.Row2 - range.Row1 + 1;
  f->ArrayCols = range.Col2 - range.Col1 + 1;
}

void TsSpreadOOXMLReader::ClampRange(TsCellRange& range) const {
  // Swaps the ends so that each start is not past its end, then caps only the ends at the sheet
  // limits. A range lying wholly beyond the limits therefore comes out with a start past its end,
  // which callers check.
  EnsureOrder(range.Row1, range.Row2);
  EnsureOrder(range.Col1, range.Col2);
  range.Row2 = std::min(range.Row2, limits_.MaxRowCount - 1);
  range.Col2 = std::min(range.Col2, limits_.MaxColCount - 1);
}

void TsSpreadOOXMLReader::ReadSheetElements(const pugi::xml_node& root, const TSheetInfo& info) {
  // Cells must already be read here, because ReadHyperlinks trims whole-row or whole-column ranges
  // to the sheet's used area.
  ReadSheetProtection(Child(root, "sheetProtection"));
  ReadMergeCells(Child(root, "mergeCells"));
  ReadHyperlinks(Child(root, "hyperlinks"), info);
  ReadTableParts(Child(root, "tableParts"), info);
  KeepSheetElements(root, info);
  ReadXlsxPageLayout(root, sheet_->PageLayout);
  for (pugi::xml_node brk : Children(Child(root, "rowBreaks"), "brk")) {
    int64_t id = 0;
    // A break at 0 is refused. IDs must lie inside the sheet's rows or columns.
    if (ParseInt(Attr(brk, "id"), id) && id > 0 && id < int64_t{kMaxRows})
      sheet_->AddPageBreakToRow(static_cast<uint32_t>(id));
  }
  for (pugi::xml_node brk : Children(Child(root, "colBreaks"), "brk")) {
    int64_t id = 0;
    if (ParseInt(Attr(brk, "id"), id) && id > 0 && id < int64_t{kMaxCols})
      sheet_->AddPageBreakToCol(static_cast<uint32_t>(id));
  }
}

void TsSpreadOOXMLReader::ReadSheetProtection(const pugi::xml_node& node) {
  if (!node) return;
  // The flag table is applied on top of spCells, and each missing attribute takes its table
  // default. Whether the sheet is protected at all comes separately from the "sheet" attribute.
  TsWorksheetProtections protection{spCells};  // no attribute of its own: cells are protected
  for (const TSheetProtectionFlag& flag : kSheetProtectionFlags)
    protection.Set(flag.Item, ParseBool(Attr(node, flag.Name), flag.Default));
  sheet_->Protection = protection;
  sheet_->Options.Set(soProtected, ParseBool(Attr(node, "sheet"), false));
  sheet_->CryptoInfo = ReadSheetPassword(node);
}

TsCryptoInfo TsSpreadOOXMLReader::ReadSheetPassword(const pugi::xml_node& node) {
  TsCryptoInfo info;
  std::string_view algorithm = Attr(node, "algorithmName");
  std::string_view legacy = Attr(node, "password");
  if (!algorithm.empty()) {
    for (const TPasswordAlgorithmName& name : kPasswordAlgorithmNames)
      if (AsciiEqualNoCase(algorithm, name.Name)) info.Algorithm = name.Algorithm;
    if (info.Algorithm == caNone) {
      LogProblem(fmt::sprintf(msg::kProtectionHashUnreadable, sheet_->Name(),
                              "algorithm " + std::string(algorithm)));
      return {};
    }
    info.PasswordHash = Attr(node, "hashValue");
    info.SaltValue = Attr(node, "saltValue");
    int64_t spinCount = 0;
    std::string_view spin = Attr(node, "spinCount");
    if (!spin.empty() && (!ParseInt(spin, spinCount) || spinCount < 0 || spinCount > kMaxProtectionSpinCount))
      spinCount = -1;  // refused below
    info.SpinCount = static_cast<int32_t>(spinCount);
  } else if (!legacy.empty()) {
    info.Algorithm = caExcel16Bit;
    // The legacy 16-bit hash is hex text, and lower-case a–f are upper-cased. For example, "cbeb"
    // is kept as "CBEB".
    for (char c : legacy) info.PasswordHash += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  }
  // A hash that fails validation is logged and dropped entirely rather than kept half-read.
  // Without any password, an empty info is returned.
  if (HasProtectionPassword(info) && !IsValidProtectionHash(info)) {
    LogProblem(fmt::sprintf(msg::kProtectionHashUnreadable, sheet_->Name(), "malformed"));
    return {};
  }
  return HasProtectionPassword(info) ? info : TsCryptoInfo();
}

void TsSpreadOOXMLReader::ReadMergeCells(const pugi::xml_node& merges) {
  // Besides the per-range cap, all merges of one sheet together may cover at most four times
  // kMaxCellsPerRange cells. Ranges past either cap are logged and skipped.
  uint64_t budget = 4 * kMaxCellsPerRange;
  for (pugi::xml_node node : Children(merges, "mergeCell")) {
    TsCellRange range;
    if (!ParseCellRangeString(Attr(node, "ref"), range)) continue;
    ClampRange(range);
    // For example, A1:C2 gives 2 rows × 3 columns = 6 cells, taken from the budget.
    uint64_t cells = uint64_t{range.Row2 - range.Row1 + 1} * (range.Col2 - range.Col1 + 1);
    if (range.Row1 > range.Row2 || range.Col1 > range.Col2 || cells > kMaxCellsPerRange || cells > budget) {
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "merged range", std::string(Attr(node, "ref")), sheet_->Name()));
      continue;
    }
    budget -= cells;
    sheet_->MergeCells(range.Row1, range.Col1, range.Row2, range.Col2);
  }
}

void TsSpreadOOXMLReader::ReadHyperlinks(const pugi::xml_node& links, const TSheetInfo& info) {
  uint64_t budget = 4 * kMaxCellsPerRange;
  for (pugi::xml_node node : Children(links, "hyperlink")) {
    TsCellRange range;
    std::string_view refText = Attr(node, "ref");
    // A ref may also be a single cell such as "B3", which becomes the range B3:B3.
    if (!ParseCellRangeString(refText, range)) {
      uint32_t r = 0, c = 0;
      if (!ParseCellString(refText, r, c)) continue;
      range = {r, c, r, c};
    }
    ClampRange(range);
    if (range.Row1 > range.Row2 || range.Col1 > range.Col2) continue;
    uint64_t cells = uint64_t{range.Row2 - range.Row1 + 1} * (range.Col2 - range.Col1 + 1);
    if (cells > kMaxCellsPerRange) {
      // Whole rows or columns: only the part that holds cells.
      range.Row2 = std::min(range.Row2, std::max(range.Row1, sheet_->GetLastRowIndex()));
      range.Col2 = std::min(range.Col2, std::max(range.Col1, sheet_->GetLastColIndex()));
      cells = uint64_t{range.Row2 - range.Row1 + 1} * (range.Col2 - range.Col1 + 1);
    }
    if (cells > kMaxCellsPerRange || cells > budget) {
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "hyperlink range", std::string(refText), sheet_->Name()));
      continue;
    }
    budget -= cells;
    std::string target;
    // The target is the relationship named by the prefixed id, plus "#" and the location when one
    // is given. A link with neither is skipped.
    std::string_view id = PrefixedAttr(node, "id");
    if (!id.empty())
      for (const TRelationship& rel : info.Rels)
        if (rel.Id == id) target = rel.Target;
    std::string_view location = Attr(node, "location");
    if (!location.empty()) target += "#" + std::string(location);
    if (target.empty()) continue;
    std::string_view tooltip = Attr(node, "tooltip");
    // Every cell of the range gets its own copy of the link, which is why the cell budget above is
    // needed.
    for (uint32_t r = range.Row1; r <= range.Row2; ++r)
      for (uint32_t c = range.Col1; c <= range.Col2; ++c)
        sheet_->WriteHyperlink(sheet_->GetCell(r, c), target, tooltip);
  }
}

void TsSpreadOOXMLReader::ReadComments(const TSheetInfo& info) {
  // Each package-internal comments relationship of the sheet is read. A part that is missing is
  // logged and skipped, and the other parts still load.
  for (const TRelationship& rel : info.Rels) {
    if (!rel.Type.ends_with("/comments") || rel.External) continue;
    pugi::xml_document doc;
    if (!LoadPart(rel.Target, doc)) {
      LogProblem(fmt::sprintf(msg::kXlsxMissingSheetPart, rel.Target, info.Name));
      continue;
    }
    pugi::xml_node list = Child(doc.document_element(), "commentList");
    for (pugi::xml_node node : Children(list, "comment")) {
      uint32_t row = 0, col = 0;
      // Comments on invalid refs or refs outside the sheet limits are skipped without a message.
      if (!ParseCellString(Attr(node, "ref"), row, col) || row >= limits_.MaxRowCount ||
          col >= limits_.MaxColCount)
        continue;
      std::string text;
      pugi::xml_node body = Child(node, "text");
      // The text is the concatenation of plain <t> elements and the <t> of each run. Run formats
      // are not kept.
      for (pugi::xml_node part : body.children()) {
        if (IsNamed(part, "t")) text += NodeText(part);
        else if (IsNamed(part, "r"))
          for (pugi::xml_node t : Children(part, "t")) text += NodeText(t);
      }
      std::string withCrLf;
      // Line feeds become CR LF, so "a\nb" is stored as "a\r\nb". An existing "\r\n" would become
      // "\r\r\n".
      for (char c : text) {
        if (c == '\n') withCrLf += '\r';
        withCrLf += c;
      }
      // Comments whose text is empty are not written.
      if (!withCrLf.empty()) sheet_->WriteComment(sheet_->GetCell(row, col), withCrLf);
    }
  }
}

}  // namespace cellora
