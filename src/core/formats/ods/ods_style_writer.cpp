/*
 * Turns the workbook's formats, column and row sizes, rich-text fonts and page layouts into
 * OpenDocument style XML. The Build methods collect distinct column, row and rich-text styles into
 * lists with generated names (co1, ro1, T1, and so on). The lookups map model values back to those
 * names while cells and rows are written, and fall back to the first column or row entry, so the
 * Build methods must run first. Cell styles need no list: each format index i is written as "ce"
 * plus i. WriteStylesPart produces styles.xml, mixing in kept fragments when writeKept_ is set,
 * and WriteAutomaticStyles produces the automatic styles of content.xml.
 */
#include "formats/ods/ods_style_writer.h"

#include "formats/ods/ods_kept.h"
#include "formats/ods/ods_page_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/ods/ods_number_styles.h"
#include "formats/xml/xml_text.h"
#include "model/text_compare.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Tolerance, in workbook units, for treating two column widths or row heights as the same style.
constexpr double kEps = 0.001;

// Formats one double with a printf pattern into a 64-byte buffer; longer results are cut short.
std::string Fmt(const char* pattern, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

std::string Escaped(std::string_view text) { return XMLEscape(text, true); }

struct TBorderLook {
  const char* Width;
  const char* Style;
};

TBorderLook BorderLook(TsLineStyle style) {
  switch (style) {
    case lsThin: return {"0.74pt", "solid"};
    case lsMedium: return {"1.76pt", "solid"};
    case lsDashed: return {"0.74pt", "dashed"};
    case lsDotted: return {"0.74pt", "fine-dashed"};
    case lsThick: return {"2.49pt", "solid"};
    case lsDouble: return {"0.74pt", "double-thin"};
    case lsHair: return {"0.74pt", "dotted"};
    case lsMediumDash: return {"1.76pt", "dashed"};
    case lsDashDot: return {"0.74pt", "dash-dot"};
    case lsMediumDashDot: return {"1.76pt", "dash-dot"};
    case lsDashDotDot: return {"0.74pt", "dash-dot-dot"};
    case lsMediumDashDotDot: return {"1.76pt", "dash-dot-dot"};
    case lsSlantDashDot: return {"1.76pt", "dash-dot"};
  }
  // Line styles not listed fall back to a thin solid line.
  return {"0.74pt", "solid"};
}

// The share of the foreground colour in the single colour that stands in for a pattern. For
// example, fsGray25 gives a quarter foreground and three quarters background.
double FillWeight(TsFillStyle style) {
  switch (style) {
    case fsNoFill: return 0;
    case fsSolidFill: return 1;
    case fsGray75: return 0.75;
    case fsGray50: return 0.5;
    case fsGray25: return 0.25;
    case fsGray12: return 0.125;
    case fsGray6: return 0.0625;
    case fsStripeHor: case fsStripeVert: case fsStripeDiagUp: case fsStripeDiagDown: return 0.5;
    case fsThinStripeHor: case fsThinStripeVert: case fsThinStripeDiagUp:
    case fsThinStripeDiagDown:
      return 0.25;
    case fsHatchDiag: return 0.5;
    case fsThinHatchDiag: return 0.375;
    case fsThickHatchDiag: return 0.75;
    case fsThinHatchHor: return 0.4375;
  }
  return 1;
}

TsColor MixFill(const TsFillPattern& fill) {
  // A transparent or undefined background counts as white, and an undefined foreground counts as
  // the background, so the mix then equals the background.
  TsColor back = fill.BgColor == scTransparent || fill.BgColor == scNotDefined ? scWhite
                                                                                : fill.BgColor;
  TsColor fore = fill.FgColor == scNotDefined || fill.FgColor == scTransparent ? back
                                                                               : fill.FgColor;
  double w = FillWeight(fill.Style);
  TsColor result = 0;
  // Only bytes 0, 8 and 16 are blended. Example: fsGray50 with black on white gives 255 × 0.5 =
  // 127.5, rounded to 128 per channel, which is 0x808080. The top byte of the result is always
  // zero.
  for (int shift = 0; shift <= 16; shift += 8) {
    double b = (back >> shift) & 0xFF, f = (fore >> shift) & 0xFF;
    auto c = static_cast<TsColor>(std::min(255.0, std::round(b * (1 - w) + f * w)));
    result |= c << shift;
  }
  return result;
}

// The three low bytes of a colour that may be a palette index or a special value.
bool PlainColor(TsColor color) {
  return (color & (scPaletteIndexMask | scTransparent | scNotDefined)) == 0;
}

}  // namespace

TsOdsStyleWriter::TsOdsStyleWriter(TsWorkbook& workbook,
                                   const std::vector<std::string>& numFormatList, bool writeKept)
    : workbook_(workbook), writeKept_(writeKept), numFormatList_(numFormatList) {
  // Each entry is "name:format", split at the first colon so the format itself may contain colons.
  // emplace keeps the first name when two entries share a format.
  for (const std::string& entry : numFormatList_) {
    size_t colon = entry.find(':');
    std::string name = entry.substr(0, colon), format = entry.substr(colon + 1);
    numStyleByFormat_.emplace(format, name);
  }
}

// ---- Lists ------------------------------------------------------------------------------------

void TsOdsStyleWriter::BuildColumnStyles() {
  columnStyles_.clear();
  TsWorksheet* first = workbook_.GetFirstWorksheet();
  double defaultWidth = first ? first->DefaultColWidth : 0;
  // co1 is always the first entry: the first sheet's default width with no page break. The lookups
  // fall back to it.
  columnStyles_.push_back({"co1", defaultWidth, false});
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = workbook_.GetWorksheetByIndex(i);
    for (const TCol* col : sheet->Cols) {
      if (TsWorksheet::IsDefaultCol(col)) continue;
      // Columns without a custom width use the default width, so they can differ from co1 only by
      // a page break.
      double width = col->ColWidthType == cwtCustom ? col->Width : defaultWidth;
      bool pageBreak = col->Options.Contains(croPageBreak);
      bool found = false;
      // Deduplication is a linear scan over everything collected so far. New names follow list
      // position: after co1, a 20-unit column gives co2, and a 20-unit column with a page break
      // gives co3.
      for (const TsOdsColumnStyle& s : columnStyles_)
        found = found || (std::fabs(s.Width - width) < kEps && s.PageBreak == pageBreak);
      if (!found)
        columnStyles_.push_back(
            {"co" + std::to_string(columnStyles_.size() + 1), width, pageBreak});
    }
  }
}

void TsOdsStyleWriter::BuildRowStyles() {
  rowStyles_.clear();
  // ro1 is a 15-point automatic row in workbook units, the fallback of RowStyleName.
  double defaultHeight = workbook_.ConvertUnits(15.0, suPoints, workbook_.Units);
  rowStyles_.push_back({"ro1", defaultHeight, rhtAuto, false});
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = workbook_.GetWorksheetByIndex(i);
    for (const TRow* row : sheet->Rows) {
      if (TsWorksheet::IsDefaultRow(row)) continue;
      bool pageBreak = row->Options.Contains(croPageBreak);
      bool found = false;
      for (const TsOdsRowStyle& s : rowStyles_)
        found = found || (std::fabs(s.Height - row->Height) < kEps &&
                          s.HeightType == row->RowHeightType && s.PageBreak == pageBreak);
      if (!found)
        rowStyles_.push_back({"ro" + std::to_string(rowStyles_.size() + 1), row->Height,
                              row->RowHeightType, pageBreak});
    }
  }
}

void TsOdsStyleWriter::BuildRichTextStyles() {
  richTextStyles_.clear();
  richTextByFont_.clear();
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = workbook_.GetWorksheetByIndex(i);
    for (const TCell* cell : sheet->Cells) {
      for (const TsRichTextParam& run : cell->RichTextParams()) {
        // One text style per distinct font index across every run of every sheet. richTextByFont_
        // maps the font to its position in richTextStyles_.
        if (richTextByFont_.count(run.FontIndex)) continue;
        richTextByFont_[run.FontIndex] = richTextStyles_.size();
        richTextStyles_.push_back({"T" + std::to_string(richTextStyles_.size() + 1), run.FontIndex});
      }
    }
  }
}

// ---- Lookups ----------------------------------------------------------------------------------

const std::string& TsOdsStyleWriter::ColumnStyleName(double width, bool pageBreak) const {
  for (const TsOdsColumnStyle& s : columnStyles_)
    if (std::fabs(s.Width - width) < kEps && s.PageBreak == pageBreak) return s.Name;
  // A width that was not collected falls back to co1.
  return columnStyles_.front().Name;
}

const std::string& TsOdsStyleWriter::RowStyleName(const TsWorksheet& sheet, uint32_t row) const {
  const TRow* rec = sheet.FindRow(row);
  // Rows without a record use ro1.
  if (!rec) return rowStyles_.front().Name;
  bool pageBreak = rec->Options.Contains(croPageBreak);
  for (const TsOdsRowStyle& s : rowStyles_) {
    if (s.PageBreak != pageBreak) continue;
    // A default-height row takes the first style with the same page break, whatever its height:
    // ro1 for rows without a break.
    if (rec->RowHeightType == rhtDefault ||
        (s.HeightType == rec->RowHeightType && std::fabs(s.Height - rec->Height) < kEps))
      return s.Name;
  }
  return rowStyles_.front().Name;
}

const TsOdsRowStyle* TsOdsStyleWriter::FindRowStyle(const std::string& name) const {
  for (const TsOdsRowStyle& s : rowStyles_)
    if (s.Name == name) return &s;
  return nullptr;
}

// Returns false, leaving name untouched, for an index outside the list or a format that uses no
// fields. The name otherwise matches what WriteCellStyle writes for that index.
bool TsOdsStyleWriter::CellStyleName(int32_t formatIndex, std::string& name) const {
  const TsCellFormat* format = workbook_.CellFormats().Get(formatIndex);
  if (!format || format->UsedFormattingFields.Empty()) return false;
  name = "ce" + std::to_string(formatIndex);
  return true;
}

const std::string& TsOdsStyleWriter::RichTextStyleName(int32_t fontIndex) const {
  // The static empty string is returned for fonts without a rich-text style, since the result is a
  // reference.
  static const std::string kNone;
  auto it = richTextByFont_.find(fontIndex);
  return it == richTextByFont_.end() ? kNone : richTextStyles_[it->second].Name;
}

const std::string& TsOdsStyleWriter::NumberStyleName(const std::string& formatString) const {
  static const std::string kNone;
  auto it = numStyleByFormat_.find(formatString);
  return it == numStyleByFormat_.end() ? kNone : it->second;
}

// ---- Fonts ------------------------------------------------------------------------------------

std::vector<std::string> TsOdsStyleWriter::FontNames() const {
  // Distinct font names, compared case-insensitively, keeping the first spelling; fonts with empty
  // names are skipped.
  std::vector<std::string> names;
  for (int32_t i = 0; i < workbook_.GetFontCount(); ++i) {
    const TsFont* font = workbook_.GetFont(i);
    if (!font || font->FontName.empty()) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameTextIgnoringCase(n, font->FontName);
    if (!seen) names.push_back(font->FontName);
  }
  return names;
}

void TsOdsStyleWriter::WriteFontFaces(TsOdsTextBuffer& out) const {
  for (const std::string& name : FontNames()) {
    std::string escaped = Escaped(name);
    // style:name and svg:font-family are the same text, so the style:font-name that FontProperties
    // writes names this face directly.
    out << "<style:font-face style:name=\"" << escaped << "\" svg:font-family=\"" << escaped
        << "\" />";
  }
}

std::string TsOdsStyleWriter::FontProperties(const TsFont& font) const {
  // Every attribute ends in a space, so the result can be dropped inside an open tag. The size is
  // given with one decimal, so 10.5 becomes "10.5pt", and it is repeated for Asian and complex
  // scripts.
  std::string s;
  if (!font.FontName.empty()) s += "style:font-name=\"" + Escaped(font.FontName) + "\" ";
  if (font.Size > 0) {
    std::string size = Fmt("%.1fpt", font.Size);
    s += "fo:font-size=\"" + size + "\" style:font-size-asian=\"" + size +
         "\" style:font-size-complex=\"" + size + "\" ";
  }
  if (font.Style.Contains(fssBold))
    s += "fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" "
         "style:font-weight-complex=\"bold\" ";
  if (font.Style.Contains(fssItalic))
    s += "fo:font-style=\"italic\" style:font-style-asian=\"italic\" "
         "style:font-style-complex=\"italic\" ";
  if (font.Style.Contains(fssUnderline))
    s += "style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" "
         "style:text-underline-color=\"font-color\" ";
  if (font.Style.Contains(fssStrikeOut)) s += "style:text-line-through-style=\"solid\" ";
  if (font.Position == fpSubscript) s += "style:text-position=\"sub 58%\" ";
  if (font.Position == fpSuperscript) s += "style:text-position=\"super 58%\" ";
  const TsFont* def = workbook_.GetDefaultFont();
  // A colour is written only when it is a plain RGB value that differs from the default font's
  // colour.
  if (PlainColor(font.Color) && (!def || font.Color != def->Color))
    s += "fo:color=\"" + OdsHtmlColor(font.Color) + "\" ";
  return s;
}

// ---- styles.xml -------------------------------------------------------------------------------

std::string TsOdsStyleWriter::MasterPageName(const TsWorksheet& sheet) const {
  // A sheet's kept master page name is used only when the workbook's kept master styles are also
  // written. Otherwise the name is generated to match the master pages WriteStylesPart makes.
  if (writeKept_ && ods::FindKeptFragment(workbook_.Kept, ods::kKeptMasterStyles))
    if (const TsKeptFragment* f = ods::FindKeptFragment(sheet.Kept, ods::kKeptMasterPage)) return f->Data;
  return "PageStyle_5f_" + OdsEncodeStyleName(sheet.Name());
}

void TsOdsStyleWriter::WriteStylesPart(TsOdsTextBuffer& out) const {
  const TsKeptFragment* keptStyles = writeKept_ ? ods::FindKeptFragment(workbook_.Kept, ods::kKeptStyles) : nullptr;
  const TsKeptFragment* keptMasters =
      writeKept_ ? ods::FindKeptFragment(workbook_.Kept, ods::kKeptMasterStyles) : nullptr;
  // Kept page layouts are written only together with kept master pages, since the layouts are what
  // those masters refer to.
  const TsKeptFragment* keptLayouts =
      keptMasters ? ods::FindKeptFragment(workbook_.Kept, ods::kKeptPageStyles) : nullptr;
  out << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<office:document-styles"
      << OdsNamespaceDecls({"office", "fo", "style", "svg", "table", "text", "xlink", "draw",
                            "number", "dc", "meta", "presentation", "chart", "dr3d", "math", "form",
                            "script", "ooo", "ooow", "oooc", "dom", "of", "xhtml", "grddl",
                            "tableooo", "drawooo", "calcext", "loext", "field", "css3t"})
      << " office:version=\"1.2\">";
  out << "<office:font-face-decls>";
  WriteFontFaces(out);
  out << "</office:font-face-decls>";
  const TsFont* def = workbook_.GetDefaultFont();
  // The Default cell style is rebuilt from the default font, at 10pt when there is none. The
  // reader's KeepStyles skips this style, so a round trip does not duplicate it.
  out << "<office:styles><style:style style:name=\"Default\" style:family=\"table-cell\">"
      << "<style:text-properties style:font-name=\"" << Escaped(def ? def->FontName : "")
      << "\" fo:font-size=\"" << Fmt("%.1f", def ? def->Size : 10.0) << "pt\" />"
      << "</style:style>";
  if (keptStyles) out << keptStyles->Data;
  out << "</office:styles>";
  // Margins-only layout body; it includes the closing tag, and the caller writes the opening tag
  // with its name.
  static constexpr std::string_view kPageLayoutBody =
      "<style:page-layout-properties fo:margin-top=\"1.25cm\" fo:margin-bottom=\"1.25cm\" "
      "fo:margin-left=\"1.905cm\" fo:margin-right=\"1.905cm\" /><style:header-style>"
      "<style:header-footer-properties fo:min-height=\"0.751cm\" fo:margin-left=\"0cm\" "
      "fo:margin-right=\"0cm\" fo:margin-bottom=\"0.25cm\" fo:margin-top=\"0cm\" />"
      "</style:header-style><style:footer-style><style:header-footer-properties "
      "fo:min-height=\"0.751cm\" fo:margin-left=\"0cm\" fo:margin-right=\"0cm\" "
      "fo:margin-top=\"0.25cm\" fo:margin-bottom=\"0cm\" /></style:footer-style>"
      "</style:page-layout>";
  // Page layouts made here get names of their own when kept ones are written beside them.
  const std::string layout = keptMasters ? "MpmC" : "Mpm";
  // When the kept master styles already define Default, no Default layout or master page is made
  // here, so the name is not defined twice.
  const bool keptDefault = keptMasters && keptMasters->Data.find("style:name=\"Default\"") != std::string::npos;
  // Sheets without a kept master page get a generated layout and master page.
  auto madeHere = [&](const TsWorksheet& sheet) {
    return !keptMasters || !ods::FindKeptFragment(sheet.Kept, ods::kKeptMasterPage);
  };
  out << "<office:automatic-styles>";
  // Default uses layout 1, and sheet i uses layout i + 3: sheet 0 gets Mpm3, or MpmC3 beside kept
  // styles.
  if (!keptDefault) out << "<style:page-layout style:name=\"" << layout << "1\">" << kPageLayoutBody;
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsWorksheet& sheet = *workbook_.GetWorksheetByIndex(i);
    if (!madeHere(sheet)) continue;
    if (sheet.PageLayout.IsDefault())
      out << "<style:page-layout style:name=\"" << layout << int64_t{i + 3} << "\">" << kPageLayoutBody;
    else
      out << ods::OdsPageLayoutXml(layout + std::to_string(i + 3), sheet.PageLayout);
  }
  // Kept layouts follow the generated ones inside the same automatic-styles element.
  if (keptLayouts) out << keptLayouts->Data;
  out << "</office:automatic-styles><office:master-styles>";
  if (!keptDefault)
    out << "<style:master-page style:name=\"Default\" "
           "style:page-layout-name=\"" << layout << "1\"><style:header /><style:header-left "
           "style:display=\"false\" /><style:footer /><style:footer-left style:display=\"false\" "
           "/></style:master-page>";
  if (keptMasters) out << keptMasters->Data;
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsWorksheet& sheet = *workbook_.GetWorksheetByIndex(i);
    if (!madeHere(sheet)) continue;
    const std::string& name = sheet.Name();
    out << "<style:master-page style:name=\"PageStyle_5f_" << OdsEncodeStyleName(name)
        << "\" style:display-name=\"PageStyle_" << Escaped(name)
        << "\" style:page-layout-name=\"" << layout << int64_t{i + 3} << "\">";
    // A default layout gets an empty header and footer, with the left-page variants hidden.
    if (sheet.PageLayout.IsDefault())
      out << "<style:header /><style:header-left style:display=\"false\" /><style:footer />"
             "<style:footer-left style:display=\"false\" />";
    else
      out << ods::OdsMasterPageContent(sheet.PageLayout);
    out << "</style:master-page>";
  }
  out << "</office:master-styles></office:document-styles>";
}

// ---- Automatic styles of content.xml -----------------------------------------------------------

void TsOdsStyleWriter::WriteAutomaticStyles(TsOdsTextBuffer& out) const {
  // Number styles come first in the output because cell styles refer to them by data-style-name.
  WriteNumberStyles(out);
  WriteColumnStyles(out);
  WriteRowStyles(out);
  WriteTableStyles(out);
  WriteCellStyles(out);
  WriteRichTextStyles(out);
}

void TsOdsStyleWriter::WriteNumberStyles(TsOdsTextBuffer& out) const {
  for (const std::string& entry : numFormatList_) {
    size_t colon = entry.find(':');
    // The text before the colon is the style name, the same name NumberStyleName returns for the
    // format.
    TsSpreadOpenDocNumFormatParser parser(entry.substr(colon + 1), workbook_.FormatSettings);
    out << parser.BuildNumberStyleXML(entry.substr(0, colon));
  }
}

void TsOdsStyleWriter::WriteColumnStyles(TsOdsTextBuffer& out) const {
  for (const TsOdsColumnStyle& s : columnStyles_) {
    // Widths and heights are converted from workbook units to millimetres with three decimals.
    double mm = workbook_.ConvertUnits(s.Width, workbook_.Units, suMillimeters);
    out << "<style:style style:name=\"" << s.Name << "\" style:family=\"table-column\">"
        << "<style:table-column-properties style:column-width=\"" << Fmt("%.3fmm", mm)
        << "\" fo:break-before=\"" << (s.PageBreak ? "page" : "auto") << "\"/></style:style>";
  }
}

void TsOdsStyleWriter::WriteRowStyles(TsOdsTextBuffer& out) const {
  for (const TsOdsRowStyle& s : rowStyles_) {
    double mm = workbook_.ConvertUnits(s.Height, workbook_.Units, suMillimeters);
    out << "<style:style style:name=\"" << s.Name << "\" style:family=\"table-row\">"
        << "<style:table-row-properties style:row-height=\"" << Fmt("%.3fmm", mm) << "\" "
        << "style:use-optimal-row-height=\"" << (s.HeightType == rhtCustom ? "false" : "true")
        << "\" fo:break-before=\"" << (s.PageBreak ? "page" : "auto") << "\"/></style:style>";
  }
}

void TsOdsStyleWriter::WriteTableStyles(TsOdsTextBuffer& out) const {
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = workbook_.GetWorksheetByIndex(i);
    // Table styles are named ta1 and onward by sheet position, each tied to the sheet's master
    // page.
    out << "<style:style style:name=\"ta" << int64_t{i + 1}
        << "\" style:family=\"table\" style:master-page-name=\"" << Escaped(MasterPageName(*sheet))
        << "\"><style:table-properties table:display=\""
        << (sheet->Options.Contains(soHidden) ? "false" : "true") << "\" ";
    if (sheet->BiDiMode() == bdLTR) out << "style:writing-mode=\"lr-tb\" ";
    if (sheet->BiDiMode() == bdRTL) out << "style:writing-mode=\"rl-tb\" ";
    // A tab colour is written only when it is a plain RGB value.
    if (PlainColor(sheet->TabColor()))
      out << "tableooo:tab-color=\"" << OdsHtmlColor(sheet->TabColor()) << "\" ";
    out << "/></style:style>";
  }
}

void TsOdsStyleWriter::WriteCellStyles(TsOdsTextBuffer& out) const {
  // A style is written for every format index, including 0, even those CellStyleName gives no
  // name.
  for (int32_t i = 0; i < workbook_.GetNumCellFormats(); ++i) WriteCellStyle(out, i);
}

void TsOdsStyleWriter::WriteCellStyle(TsOdsTextBuffer& out, int32_t index) const {
  const TsCellFormat& f = workbook_.CellFormats().Item(index);
  // Every cell style derives from the Default style written into styles.xml.
  out << "<style:style style:name=\"ce" << int64_t{index}
      << "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"";
  if (f.UsedFormattingFields.Contains(uffNumberFormat)) {
    const TsNumFormatParams* params = workbook_.GetNumberFormat(f.NumberFormatIndex);
    // The number format's own string is preferred. When no number style matches it, the
    // data-style-name attribute is left out.
    const std::string& name =
        NumberStyleName(params ? params->NumFormatStr : f.NumberFormatStr);
    if (!name.empty()) out << " style:data-style-name=\"" << name << "\"";
  }
  out << ">";
  if (f.UsedFormattingFields.Contains(uffFont)) {
    const TsFont* font = workbook_.GetFont(f.FontIndex);
    if (font) out << "<style:text-properties " << FontProperties(*font) << "/>";
  }
  std::string cellProps = TableCellProperties(index);
  if (!cellProps.empty()) out << "<style:table-cell-properties " << cellProps << "/>";
  std::string paraProps = ParagraphProperties(index);
  if (!paraProps.empty()) out << "<style:paragraph-properties " << paraProps << "/>";
  out << "</style:style>";
}

std::string TsOdsStyleWriter::TableCellProperties(int32_t index) const {
  const TsCellFormat& f = workbook_.CellFormats().Item(index);
  const TsUsedFormattingFields& used = f.UsedFormattingFields;
  std::string s;
  // With uffBorder set, all four sides are written, and missing ones are written as "none".
  // Diagonals appear only when present.
  if (used.Contains(uffBorder)) {
    static constexpr std::pair<TsCellBorder, const char*> kSides[] = {
        {cbSouth, "bottom"}, {cbWest, "left"}, {cbEast, "right"}, {cbNorth, "top"}};
    for (const auto& [side, name] : kSides) {
      if (!f.Border.Contains(side)) {
        s += std::string("fo:border-") + name + "=\"none\" ";
        continue;
      }
      const TsCellBorderStyle& b = f.BorderStyles[side];
      TBorderLook look = BorderLook(b.LineStyle);
      s += std::string("fo:border-") + name + "=\"" + look.Width + " " + look.Style + " " +
           OdsHtmlColor(PlainColor(b.Color) ? b.Color : scBlack) + "\" ";
      // Double lines also get explicit widths for the inner line, the gap and the outer line.
      if (b.LineStyle == lsDouble)
        s += std::string("style:border-linewidth-") + name + "=\"0.002cm 0.035cm 0.002cm\" ";
    }
    static constexpr std::pair<TsCellBorder, const char*> kDiagonals[] = {
        {cbDiagUp, "style:diagonal-bl-tr"}, {cbDiagDown, "style:diagonal-tl-br"}};
    for (const auto& [side, name] : kDiagonals) {
      if (!f.Border.Contains(side)) continue;
      const TsCellBorderStyle& b = f.BorderStyles[side];
      TBorderLook look = BorderLook(b.LineStyle);
      s += std::string(name) + "=\"" + look.Width + " " + look.Style + " " +
           OdsHtmlColor(PlainColor(b.Color) ? b.Color : scBlack) + "\" ";
    }
  }
  // Patterns cannot be stored, so the fill is written as the single blended colour from MixFill.
  if (used.Contains(uffBackground) && f.Background.Style != fsNoFill)
    s += "fo:background-color=\"" + OdsHtmlColor(MixFill(f.Background)) + "\" ";
  if (used.Contains(uffWordWrap)) s += "fo:wrap-option=\"wrap\" ";
  if (used.Contains(uffTextRotation)) {
    if (f.TextRotation == rt90DegreeClockwiseRotation) s += "style:rotation-angle=\"270\" ";
    if (f.TextRotation == rt90DegreeCounterClockwiseRotation) s += "style:rotation-angle=\"90\" ";
    if (f.TextRotation == rtStacked) s += "style:direction=\"ttb\" ";
  }
  if (used.Contains(uffVertAlign)) {
    if (f.VertAlignment == vaTop) s += "style:vertical-align=\"top\" ";
    if (f.VertAlignment == vaCenter) s += "style:vertical-align=\"middle\" ";
    if (f.VertAlignment == vaBottom) s += "style:vertical-align=\"bottom\" ";
  }
  if (used.Contains(uffDoNotPrint)) s += "style:print-content=\"false\" ";
  bool lock = f.Protection.Contains(cpLockCell), hide = f.Protection.Contains(cpHideFormulas);
  // cell-protect is always written, as "none" when neither flag is set. "protected formula-hidden"
  // reads back as both flags.
  s += std::string("style:cell-protect=\"") +
       (lock && hide ? "protected formula-hidden"
                     : lock ? "protected" : hide ? "formula-hidden" : "none") +
       "\" ";
  // A filled cell is written as repeat-content here and as start alignment in ParagraphProperties.
  // The reader turns repeat-content back into haFilled and ignores the text-align that follows.
  if (used.Contains(uffHorAlign) && f.HorAlignment == haFilled) s += "style:repeat-content=\"true\" ";
  return s;
}

std::string TsOdsStyleWriter::ParagraphProperties(int32_t index) const {
  const TsCellFormat& f = workbook_.CellFormats().Item(index);
  std::string s;
  if (f.UsedFormattingFields.Contains(uffHorAlign)) {
    switch (f.HorAlignment) {
      case haLeft: case haFilled: s += "fo:text-align=\"start\" "; break;
      case haCenter: s += "fo:text-align=\"center\" "; break;
      case haRight: s += "fo:text-align=\"end\" "; break;
      // css3t:text-justify tells justified from distributed, as ReadParagraphProperties expects.
      case haJustified: s += "fo:text-align=\"justify\" css3t:text-justify=\"auto\" "; break;
      case haDistributed: s += "fo:text-align=\"justify\" css3t:text-justify=\"distribute\" "; break;
      default: break;
    }
  }
  if (f.UsedFormattingFields.Contains(uffBiDi)) {
    if (f.BiDiMode == bdLTR) s += "style:writing-mode=\"lr-tb\" ";
    if (f.BiDiMode == bdRTL) s += "style:writing-mode=\"rl-tb\" ";
  }
  return s;
}

void TsOdsStyleWriter::WriteRichTextStyles(TsOdsTextBuffer& out) const {
  for (const TsOdsRichTextStyle& s : richTextStyles_) {
    // A run whose font is missing still gets a style, with empty text properties.
    const TsFont* font = workbook_.GetFont(s.FontIndex);
    out << "<style:style style:name=\"" << s.Name << "\" style:family=\"text\">"
        << "<style:text-properties " << (font ? FontProperties(*font) : std::string()) << "/>"
        << "</style:style>";
  }
}

}  // namespace cellora
