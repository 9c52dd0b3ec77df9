// The style part of the XLSX writer: every distinct fill and border of the workbook's cell
// formats is written once, the number formats the built-in list lacks get ids from 164 on, and
// xf n of cellXfs is the workbook's cell format n.
#include <algorithm>

#include <fmt/format.h>

#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_kept.h"
#include "formats/xlsx/xlsx_writer.h"
#include "formats/xml/xml_text.h"
#include "model/workbook.h"

namespace cellora {

using namespace xlsx;

namespace {

// Lowers ASCII A to Z only; all other bytes, including UTF-8 sequences, pass unchanged. It is used
// to compare format texts without regard to case.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The colour as attributes of a colour element.
std::string ColorAttrs(TsColor color) {
  // Transparent and undefined colours are written as auto="1"; every other colour is written as an
  // explicit rgb value.
  if (color == scTransparent || color == scNotDefined) return "auto=\"1\"";
  // A palette-index colour is resolved through DefaultPalette using its low 24 bits. An index past
  // the palette gives black.
  if (color & scPaletteIndexMask) {
    const std::vector<TsColor>& palette = DefaultPalette();
    size_t index = color & 0xFFFFFF;
    color = index < palette.size() ? palette[index] : scBlack;
  }
  return "rgb=\"" + ColorText(color) + "\"";
}

}  // namespace

// Fills numFormatList_, fills_ and borders_, which NumFormatId and the Append methods read, so it
// must run before StylesPart. The list starts with the built-in formats, so a position equals a
// built-in id. New texts are appended once each, compared without regard to case. Fills and
// borders are kept in order of first use, and that order fixes their ids.
void TsSpreadOOXMLWriter::CollectStyles() {
  numFormatList_ = BuiltinNumFormats(workbook_.FormatSettings);
  std::vector<std::string> lowerList;
  for (const std::string& s : numFormatList_) lowerList.push_back(LowerAscii(s));
  const TsCellFormatList& formats = workbook_.CellFormats();
  for (int32_t i = 0; i < formats.Count(); ++i) {
    const TsCellFormat& f = formats.Item(i);
    if (f.UsedFormattingFields.Contains(uffNumberFormat) && !f.NumberFormatStr.empty()) {
      std::string lower = LowerAscii(f.NumberFormatStr);
      if (std::find(lowerList.begin(), lowerList.end(), lower) == lowerList.end()) {
        numFormatList_.push_back(f.NumberFormatStr);
        lowerList.push_back(lower);
      }
    }
    if (f.UsedFormattingFields.Contains(uffBackground) &&
        std::find(fills_.begin(), fills_.end(), f.Background) == fills_.end())
      fills_.push_back(f.Background);
    if (f.UsedFormattingFields.Contains(uffBorder)) {
      TBorderSet set{f.Border, f.BorderStyles};
      if (std::find(borders_.begin(), borders_.end(), set) == borders_.end()) borders_.push_back(set);
    }
  }
}

// Returns the first position whose text matches without regard to case, so a format equal to a
// built-in text reuses the built-in id. Empty entries are skipped. An unset, empty or unknown
// format gives 0 (General).
int32_t TsSpreadOOXMLWriter::NumFormatId(const TsCellFormat& format) const {
  if (!format.UsedFormattingFields.Contains(uffNumberFormat) || format.NumberFormatStr.empty())
    return 0;
  std::string lower = LowerAscii(format.NumberFormatStr);
  for (size_t i = 0; i < numFormatList_.size(); ++i)
    if (!numFormatList_[i].empty() && LowerAscii(numFormatList_[i]) == lower)
      return static_cast<int32_t>(i);
  return 0;
}

// Writes the elements in a fixed order. Every xf refers to the single Normal cell style, xf 0 of
// cellStyleXfs.
std::string TsSpreadOOXMLWriter::StylesPart() {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
  out += fmt::format("<styleSheet xmlns=\"{}\">", kSchemaMain);
  AppendNumFormats(out);
  AppendFonts(out);
  AppendFills(out);
  AppendBorders(out);
  out += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" /></cellStyleXfs>";
  AppendCellXfs(out);
  out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" /></cellStyles>";
  // Conditional formats and tables refer to the differential formats they were read with.
  std::vector<TPiece> kept;
  if (writeKept_) AppendKeptPieces(kept, workbook_.Kept, {}, StylesElementOrder, "styles:");
  // Returns the kept piece whose Order matches the element's order, or the fallback. With
  // writeKept_ false, kept stays empty and every fallback is used.
  auto keptOr = [&](std::string_view name, std::string_view fallback) {
    for (const TPiece& piece : kept)
      if (piece.Order == StylesElementOrder(name)) return std::string(piece.Text);
    return std::string(fallback);
  };
  out += keptOr("dxfs", "<dxfs count=\"0\" />");
  out += keptOr("tableStyles",
                "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\" />");
  // Without a kept extLst, nothing is written here.
  out += keptOr("extLst", "");
  out += "</styleSheet>";
  return out;
}

void TsSpreadOOXMLWriter::AppendNumFormats(std::string& out) {
  // Only formats from kFirstCustomNumFmtId on are written. For example, with 166 entries and a
  // first custom id of 164, count is 2 and the ids are 164 and 165.
  if (numFormatList_.size() <= static_cast<size_t>(kFirstCustomNumFmtId)) return;
  out += fmt::format("<numFmts count=\"{}\">", numFormatList_.size() - kFirstCustomNumFmtId);
  for (size_t i = kFirstCustomNumFmtId; i < numFormatList_.size(); ++i) {
    out += fmt::format("<numFmt numFmtId=\"{}\" formatCode=\"", i);
    // The text is converted to file form before escaping; on reading, OwnDateTimeFormat maps the
    // workbook's own date and time kinds back.
    AppendXMLEscaped(out, ToFileNumFormat(numFormatList_[i]), true);
    out += "\" />";
  }
  out += "</numFmts>";
}

// Used for both the font table and rich-text runs; runFont switches the element names to rPr and
// rFont. A size of zero or less writes no sz, and black, undefined and transparent colours write
// no color element.
void TsSpreadOOXMLWriter::AppendFont(std::string& out, const TsFont& font, bool runFont) {
  out += runFont ? "<rPr>" : "<font>";
  if (font.Size > 0) {
    out += "<sz val=\"";
    AppendDouble(out, font.Size);
    out += "\" />";
  }
  if (!font.FontName.empty()) {
    out += runFont ? "<rFont val=\"" : "<name val=\"";
    AppendXMLEscaped(out, font.FontName, true);
    out += "\" />";
  }
  if (font.Style.Contains(fssBold)) out += "<b />";
  if (font.Style.Contains(fssItalic)) out += "<i />";
  if (font.Style.Contains(fssUnderline)) out += "<u />";
  if (font.Style.Contains(fssStrikeOut)) out += "<strike />";
  if (font.Color != scBlack && font.Color != scNotDefined && font.Color != scTransparent)
    out += "<color " + ColorAttrs(font.Color) + " />";
  if (font.Position == fpSuperscript) out += "<vertAlign val=\"superscript\" />";
  if (font.Position == fpSubscript) out += "<vertAlign val=\"subscript\" />";
  out += runFont ? "</rPr>" : "</font>";
}

void TsSpreadOOXMLWriter::AppendFonts(std::string& out) {
  int32_t count = workbook_.GetFontCount();
  // At least one font is always written. With no workbook fonts, an Arial 10 font fills position 0
  // so that fontId 0 stays valid.
  out += fmt::format("<fonts count=\"{}\">", std::max(count, 1));
  if (count == 0) AppendFont(out, TsFont("Arial", 10.0f), false);
  for (int32_t i = 0; i < count; ++i) AppendFont(out, *workbook_.GetFont(i), false);
  out += "</fonts>";
}

void TsSpreadOOXMLWriter::AppendFills(std::string& out) {
  // The two fixed fills take positions 0 and 1, so fills_[n] is written as fillId n+2, the offset
  // AppendCellXfs uses.
  out += fmt::format("<fills count=\"{}\">", fills_.size() + 2);
  out += "<fill><patternFill patternType=\"none\" /></fill>";
  out += "<fill><patternFill patternType=\"gray125\" /></fill>";
  for (const TsFillPattern& fill : fills_) {
    out += "<fill><patternFill patternType=\"";
    // The style is clamped to the last pattern name, so an out-of-range value cannot index past
    // the table.
    out += kPatternNames[std::min<size_t>(fill.Style, std::size(kPatternNames) - 1)];
    out += "\"><fgColor " + ColorAttrs(fill.FgColor) + " /><bgColor " + ColorAttrs(fill.BgColor) +
           " /></patternFill></fill>";
  }
  out += "</fills>";
}

void TsSpreadOOXMLWriter::AppendBorders(std::string& out) {
  static const std::pair<const char*, TsCellBorder> kSides[] = {
      {"left", cbWest}, {"right", cbEast}, {"top", cbNorth}, {"bottom", cbSouth}};
  // Position 0 is an empty border, so borders_[n] is written as borderId n+1.
  out += fmt::format("<borders count=\"{}\">", borders_.size() + 1);
  out += "<border><left /><right /><top /><bottom /><diagonal /></border>";
  auto side = [&out](const char* name, const TsCellBorderStyle* style) {
    if (!style) {
      out += fmt::format("<{} />", name);
      return;
    }
    out += fmt::format("<{} style=\"{}\"><color {} /></{}>", name,
                       kLineStyleNames[std::min<size_t>(style->LineStyle, std::size(kLineStyleNames) - 1)],
                       ColorAttrs(style->Color), name);
  };
  for (const TBorderSet& set : borders_) {
    out += "<border";
    if (set.Borders.Contains(cbDiagUp)) out += " diagonalUp=\"1\"";
    if (set.Borders.Contains(cbDiagDown)) out += " diagonalDown=\"1\"";
    out += ">";
    for (const auto& [name, which] : kSides)
      side(name, set.Borders.Contains(which) ? &set.Styles[which] : nullptr);
    bool diagonal = set.Borders.Contains(cbDiagUp) || set.Borders.Contains(cbDiagDown);
    // The single diagonal element takes the up style when up is included, otherwise the down
    // style; the reader copies it to both directions.
    side("diagonal", diagonal ? &set.Styles[set.Borders.Contains(cbDiagUp) ? cbDiagUp : cbDiagDown] : nullptr);
    out += "</border>";
  }
  out += "</borders>";
}

void TsSpreadOOXMLWriter::AppendCellXfs(std::string& out) {
  const TsCellFormatList& formats = workbook_.CellFormats();
  out += fmt::format("<cellXfs count=\"{}\">", formats.Count());
  for (int32_t i = 0; i < formats.Count(); ++i) {
    const TsCellFormat& f = formats.Item(i);
    const TsUsedFormattingFields used = f.UsedFormattingFields;
    std::string attrs;
    int32_t numFmt = NumFormatId(f);
    // Id 0 is General and is written without applyNumberFormat.
    attrs += numFmt > 0 ? fmt::format("numFmtId=\"{}\" applyNumberFormat=\"1\" ", numFmt)
                        : std::string("numFmtId=\"0\" ");
    // A font index is used only when uffFont is set and the index lies below the font count;
    // otherwise 0 is written, and std::max keeps a negative index at 0.
    int32_t font = used.Contains(uffFont) && f.FontIndex < workbook_.GetFontCount() ? f.FontIndex : 0;
    attrs += fmt::format("fontId=\"{}\" ", std::max(font, 0));
    if (font > 0) attrs += "applyFont=\"1\" ";
    attrs += "xfId=\"0\" ";
    if (used.Contains(uffBackground)) {
      auto it = std::find(fills_.begin(), fills_.end(), f.Background);
      // For example, fills_[0] is written as fillId 2; a fill not found in fills_ falls back to 0.
      attrs += fmt::format("fillId=\"{}\" applyFill=\"1\" ", it == fills_.end() ? 0 : it - fills_.begin() + 2);
    }
    if (used.Contains(uffBorder)) {
      auto it = std::find(borders_.begin(), borders_.end(), TBorderSet{f.Border, f.BorderStyles});
      attrs += fmt::format("borderId=\"{}\" applyBorder=\"1\" ", it == borders_.end() ? 0 : it - borders_.begin() + 1);
    }
    std::string align;
    if (used.Contains(uffTextRotation)) {
      // kRot is indexed by the rotation's value; the text values are the ones ReadXfAlignment maps
      // back.
      static const char* const kRot[] = {nullptr, "180", "90", "255"};
      if (f.TextRotation != trHorizontal) align += fmt::format("textRotation=\"{}\" ", kRot[f.TextRotation]);
    }
    // These tables use the same positions as the reader's kHor and kVert, so alignment values read
    // back unchanged.
    static const char* const kHor[] = {nullptr, "left", "center", "right", "justify", "distributed", "fill"};
    static const char* const kVert[] = {nullptr, "top", "center", "bottom"};
    if (used.Contains(uffHorAlign) && f.HorAlignment != haDefault)
      align += fmt::format("horizontal=\"{}\" ", kHor[f.HorAlignment]);
    if (used.Contains(uffVertAlign) && f.VertAlignment != vaDefault)
      align += fmt::format("vertical=\"{}\" ", kVert[f.VertAlignment]);
    if (used.Contains(uffWordWrap)) align += "wrapText=\"1\" ";
    if (used.Contains(uffBiDi) && f.BiDiMode != bdDefault)
      align += fmt::format("readingOrder=\"{}\" ", f.BiDiMode == bdLTR ? 1 : 2);
    std::string protect;
    if (used.Contains(uffProtection)) {
      // Only departures from plain locked are written: locked="0" when the lock is removed and
      // hidden="1" when formulas are hidden.
      if (!f.Protection.Contains(cpLockCell)) protect += "locked=\"0\" ";
      if (f.Protection.Contains(cpHideFormulas)) protect += "hidden=\"1\" ";
    }
    if (!align.empty()) attrs += "applyAlignment=\"1\" ";
    if (!protect.empty()) attrs += "applyProtection=\"1\" ";
    // An xf with neither alignment nor protection is written as an empty element.
    if (align.empty() && protect.empty()) {
      out += "<xf " + attrs + "/>";
      continue;
    }
    out += "<xf " + attrs + ">";
    if (!align.empty()) out += "<alignment " + align + "/>";
    if (!protect.empty()) out += "<protection " + protect + "/>";
    out += "</xf>";
  }
  out += "</cellXfs>";
}

}  // namespace cellora
