// The style part of the XLSX reader: theme colours, palette, fonts, fills, borders, number
// formats and the cell formats (xf records) that cells, rows and columns refer to.
#include <algorithm>
#include <cmath>

#include <fmt/printf.h>

#include "base/ascii.h"
#include "base/messages.h"
#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_reader.h"
#include "formats/xlsx/xlsx_xml.h"
#include "model/workbook.h"
#include "numformat/number_format_builders.h"
#include "numformat/number_format_parser.h"

namespace cellora {

using namespace xlsx;

namespace {

// An index attribute that must lie in [0, count); -1 when absent or out of range.
int64_t IndexAttr(const pugi::xml_node& node, const char* name, size_t count) {
  // ParseInt failure, a negative value and a value at or past count all give -1; the unsigned
  // comparison is reached only after the negativity check. With count 0 every value is rejected,
  // so an empty list is never indexed.
  int64_t value = 0;
  if (!ParseInt(Attr(node, name), value) || value < 0 || static_cast<uint64_t>(value) >= count)
    return -1;
  return value;
}

}  // namespace

// When the theme part loads, exactly twelve colours are pushed in the clrScheme order listed
// below, even if the scheme element is missing. ReadColor bounds-checks theme indexes against this
// list, so theme references resolved while it is still empty come out black.
void TsSpreadOOXMLReader::ReadTheme() {
  pugi::xml_document doc;
  if (!LoadPart(PartOfType("theme", "xl/theme/theme1.xml"), doc)) return;
  pugi::xml_node scheme = Child(Child(doc.document_element(), "themeElements"), "clrScheme");
  for (const char* name : {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3",
                           "accent4", "accent5", "accent6", "hlink", "folHlink"}) {
    pugi::xml_node node = Child(scheme, name);
    // An entry that is missing, or has neither sysClr nor srgbClr, stays black; sysClr is read
    // from its lastClr attribute. An unreadable value (scNotDefined) is also stored as black, so
    // every slot holds a usable colour.
    TsColor color = scBlack;
    if (pugi::xml_node sys = Child(node, "sysClr")) color = ParseArgb(Attr(sys, "lastClr"));
    else if (pugi::xml_node rgb = Child(node, "srgbClr")) color = ParseArgb(Attr(rgb, "val"));
    themeColors_.push_back(color == scNotDefined ? scBlack : color);
  }
}

// A missing node gives scNotDefined, and auto="1" gives black for foregrounds and transparent
// otherwise. After that the rgb, indexed and theme attributes are tried in that order and the
// first one present wins. scNotDefined means "no colour given", so callers such as ReadFills and
// ReadBorders can choose their own default.
TsColor TsSpreadOOXMLReader::ReadColor(const pugi::xml_node& node, bool isForeground) {
  if (!node) return scNotDefined;
  if (ParseBool(Attr(node, "auto"), false)) return isForeground ? scBlack : scTransparent;
  if (pugi::xml_attribute rgb = node.attribute("rgb")) return ParseArgb(rgb.value());
  int64_t index = 0;
  if (pugi::xml_attribute indexed = node.attribute("indexed")) {
    // An index that doesn't parse gives black, not scNotDefined.
    if (!ParseInt(indexed.value(), index)) return scBlack;
    // Palette entries are used only below 64 and only as far as palette_ reaches. For example,
    // indexed="70" misses the palette, fails both checks below and ends as black.
    if (index >= 0 && index < 64 && static_cast<size_t>(index) < palette_.size())
      return palette_[static_cast<size_t>(index)];
    // Indexes outside the palette map to fixed colours: 65 to white, 67 and 78 to gray, and every
    // other value to black.
    if (index == 65) return scWhite;
    if (index == 67 || index == 78) return scGray;
    return scBlack;
  }
  if (pugi::xml_attribute theme = node.attribute("theme")) {
    if (!ParseInt(theme.value(), index) || index < 0 ||
        static_cast<size_t>(index) >= themeColors_.size())
      return scBlack;
    // Example: theme="0" reads slot 1 (lt1) and theme="3" reads slot 2 (dk2). From 4 upwards the
    // index is used as it stands.
    if (index < 4) index ^= 1;  // the file counts dark 1 first, its indexes start with light 1
    TsColor color = themeColors_[static_cast<size_t>(index)];
    double tint = 0;
    // A tint that doesn't parse is ignored, and the untinted theme colour is returned.
    if (ParseDouble(Attr(node, "tint"), tint)) color = ApplyTint(color, tint);
    return color;
  }
  return scNotDefined;
}

// Starts from the workbook's default font, or Arial 10 when there is none, so a font element only
// overrides what its children name. Children are handled in document order, so a repeated child
// overwrites the earlier one.
TsFont TsSpreadOOXMLReader::ReadFont(const pugi::xml_node& node) {
  TsFont font("Arial", 10.0f);
  if (const TsFont* def = workbook_.GetDefaultFont()) font = *def;
  for (pugi::xml_node child : node.children()) {
    std::string_view name = child.name();
    name = LocalName(name);
    std::string_view val = Attr(child, "val");
    // hasVal separates <b/>, which means on, from <b val="0">, which means off.
    bool hasVal = child.attribute("val");
    if (name == "name" || name == "rFont") {
      if (!val.empty()) font.FontName = std::string(val);
    } else if (name == "sz") {
      double size = 0;
      // A size that doesn't parse or lies outside (0, 1000) keeps the inherited size.
      if (ParseDouble(val, size) && size > 0 && size < 1000) font.Size = static_cast<float>(size);
    } else if (name == "b") {
      font.Style.Set(fssBold, !hasVal || ParseBool(val, true));
    } else if (name == "i") {
      font.Style.Set(fssItalic, !hasVal || ParseBool(val, true));
    } else if (name == "u") {
      // val="none" turns underline off. Any other value is decided by ParseBool with true as its
      // fallback.
      font.Style.Set(fssUnderline, val != "none" && ParseBool(val, true));
    } else if (name == "strike") {
      font.Style.Set(fssStrikeOut, ParseBool(val, true));
    } else if (name == "vertAlign") {
      // Any value other than superscript or subscript, including a missing one, resets the
      // position to normal.
      font.Position = val == "superscript" ? fpSuperscript : val == "subscript" ? fpSubscript : fpNormal;
    } else if (name == "color") {
      TsColor color = ReadColor(child, true);
      // Only scNotDefined and scTransparent are skipped. Because isForeground is true, auto="1"
      // yields black, and that black is applied.
      if (color != scNotDefined && color != scTransparent) font.Color = color;
    }
  }
  return font;
}

// The order matters. The palette comes first so that indexed colours in fonts, fills and borders
// resolve against the file's palette. Fonts, fills, borders and number formats must be collected
// before cellXfs, which refers to them by position. Without a styles part nothing is read and xfs_
// stays empty, so BookFormatIndex returns 0 for every style.
void TsSpreadOOXMLReader::ReadStyles() {
  pugi::xml_document doc;
  if (!LoadPart(PartOfType("styles", "xl/styles.xml"), doc)) return;
  pugi::xml_node root = doc.document_element();
  ReadPalette(Child(root, "colors"));
  ReadFonts(Child(root, "fonts"));
  ReadFills(Child(root, "fills"));
  ReadBorders(Child(root, "borders"));
  ReadNumFormats(Child(root, "numFmts"));
  ReadCellXfs(Child(root, "cellXfs"));
  KeepStyleElements(root);
}

// palette_ is replaced only when the file lists indexedColors; otherwise it keeps what it held.
// Unreadable entries become black so that positions stay aligned with the indexes that refer to
// them.
void TsSpreadOOXMLReader::ReadPalette(const pugi::xml_node& colors) {
  std::vector<pugi::xml_node> list = Children(Child(colors, "indexedColors"), "rgbColor");
  if (list.empty()) return;
  palette_.clear();
  for (pugi::xml_node node : list) {
    TsColor color = ParseArgb(Attr(node, "rgb"));
    palette_.push_back(color == scNotDefined ? scBlack : color);
  }
}

// One entry is pushed per font element, so fontIndexes_ maps a file fontId to the workbook font
// index used for it.
void TsSpreadOOXMLReader::ReadFonts(const pugi::xml_node& fonts) {
  for (pugi::xml_node node : Children(fonts, "font")) {
    TsFont font = ReadFont(node);
    // The first font of the file is the workbook's default font.
    if (fontIndexes_.empty()) {
      // The first font sets the workbook default's name and size. If the font then equals the
      // default (for example, no bold or colour), it maps to DEFAULT_FONTINDEX. Otherwise it is
      // looked up or added as a separate font.
      workbook_.SetDefaultFont(font.FontName, font.Size);
      if (font == *workbook_.GetDefaultFont()) {
        fontIndexes_.push_back(DEFAULT_FONTINDEX);
        continue;
      }
    }
    fontIndexes_.push_back(workbook_.FindOrAddFont(font));
  }
}

// One entry is pushed per fill element, including gradient and unknown fills (left
// default-constructed), so fillId positions stay aligned.
void TsSpreadOOXMLReader::ReadFills(const pugi::xml_node& fills) {
  for (pugi::xml_node node : Children(fills, "fill")) {
    TsFillPattern fill;
    pugi::xml_node child = node.first_child();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    if (child && IsNamed(child, "patternFill")) {
      std::string_view pattern = Attr(child, "patternType");
      TsColor fg = ReadColor(Child(child, "fgColor"), true);
      TsColor bg = ReadColor(Child(child, "bgColor"));
      // An fgColor missing from the file becomes white, and a missing bgColor becomes black.
      fill.FgColor = fg == scNotDefined ? scWhite : fg;
      fill.BgColor = bg == scNotDefined ? scBlack : bg;
      // Names are matched without regard to case, and the matching position in kPatternNames
      // becomes the TsFillStyle. An unknown name leaves the default style.
      for (size_t i = 0; i < std::size(kPatternNames); ++i)
        if (AsciiEqualNoCase(pattern, kPatternNames[i])) fill.Style = static_cast<TsFillStyle>(i);
      // A solid fill without a pattern name still paints (some writers omit "solid").
      if (pattern.empty() && fg != scNotDefined) fill.Style = fsSolidFill;
    } else if (child && IsNamed(child, "gradientFill")) {
      LogNotKept("gradient fills");
    } else if (child) {
      workbook_.AddErrorMsg(std::string(msg::kUnsupportedPatternNode) + child.name());
    }
    fills_.push_back(fill);
  }
}

// Exactly one TBorder is pushed per border element, keeping borderId positions aligned.
void TsSpreadOOXMLReader::ReadBorders(const pugi::xml_node& borders) {
  static const std::pair<const char*, TsCellBorder> kSides[] = {
      {"left", cbWest}, {"right", cbEast}, {"top", cbNorth}, {"bottom", cbSouth}};
  for (pugi::xml_node node : Children(borders, "border")) {
    TBorder border;
    bool up = ParseBool(Attr(node, "diagonalUp"), false);
    bool down = ParseBool(Attr(node, "diagonalDown"), false);
    auto readSide = [&](pugi::xml_node side, TsCellBorder which) {
      std::string_view style = Attr(side, "style");
      // A side that is missing, has no style or has style "none" is not included and leaves its
      // slot in Styles untouched.
      if (!side || style.empty() || style == "none") return false;
      TsCellBorderStyle& s = border.Styles[which];
      // An unknown style name falls back to thin; an automatic or missing colour becomes black.
      s.LineStyle = lsThin;
      for (size_t i = 0; i < std::size(kLineStyleNames); ++i)
        if (style == kLineStyleNames[i]) s.LineStyle = static_cast<TsLineStyle>(i);
      TsColor color = ReadColor(Child(side, "color"), true);
      s.Color = color == scNotDefined || color == scTransparent ? scBlack : color;
      return true;
    };
    for (const auto& [name, which] : kSides)
      if (readSide(Child(node, name), which)) border.Borders.Include(which);
    pugi::xml_node diagonal = Child(node, "diagonal");
    // The file has a single diagonal element for both directions. It is read into the cbDiagUp
    // slot and copied to cbDiagDown, and the diagonalUp and diagonalDown flags decide which of the
    // two are included. With neither flag set, the diagonal is ignored.
    if ((up || down) && readSide(diagonal, cbDiagUp)) {
      border.Styles[cbDiagDown] = border.Styles[cbDiagUp];
      if (up) border.Borders.Include(cbDiagUp);
      if (down) border.Borders.Include(cbDiagDown);
    }
    borders_.push_back(border);
  }
}

// Entries are keyed by id, so a later duplicate id overwrites an earlier one. Ids that don't parse
// or lie outside 0 to 0xFFFFFF are logged and skipped.
void TsSpreadOOXMLReader::ReadNumFormats(const pugi::xml_node& numFmts) {
  for (pugi::xml_node node : Children(numFmts, "numFmt")) {
    int64_t id = 0;
    if (!ParseInt(Attr(node, "numFmtId"), id) || id < 0 || id > 0xFFFFFF) {
      LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "numFmtId",
                              std::string(Attr(node, "numFmtId")), "xl/styles.xml"));
      continue;
    }
    // An empty or missing formatCode is stored as empty, which ApplyNumFormat treats like General.
    numFormats_[id] = Attr(node, "formatCode");
  }
}

namespace {

// A date or time format of the workbook's own kinds, as the writer stores it (minutes as "m"),
// reads back as the kind's text, so that a written workbook reads back unchanged.
std::string OwnDateTimeFormat(const std::string& fileText, const TFormatSettings& fs) {
  // Tries each kind from nfShortDateTime through nfLongTimeAM and returns the first whose workbook
  // text, converted to file form, equals the file text exactly. When nothing matches, the file
  // text is kept.
  for (int k = nfShortDateTime; k <= nfLongTimeAM; ++k) {
    std::string own = DateTimeFormatText(static_cast<TsNumberFormat>(k), fs);
    if (own != fileText && xlsx::ToFileNumFormat(own) == fileText) return own;
  }
  return fileText;
}

}  // namespace

// A custom numFmts entry wins over a built-in format with the same id. An id that is neither
// custom nor inside builtinNumFormats_ leaves the xf unchanged.
void TsSpreadOOXMLReader::ApplyNumFormat(int64_t id, TXf& xf) {
  std::string text;
  if (auto it = numFormats_.find(id); it != numFormats_.end())
    text = OwnDateTimeFormat(it->second, workbook_.FormatSettings);
  else if (id >= 0 && id < static_cast<int64_t>(builtinNumFormats_.size()))
    text = builtinNumFormats_[static_cast<size_t>(id)];
  // Empty text and General (in any case) leave the number-format field unused.
  if (text.empty() || AsciiEqualNoCase(text, "General")) return;
  int32_t index = workbook_.AddNumberFormat(text);
  const TsNumFormatParams* params = workbook_.GetNumberFormat(index);
  // A text whose parse yields no sections is logged and left off the xf.
  if (!params || params->Sections.empty()) {
    LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "number format", text, "xl/styles.xml"));
    return;
  }
  TsCellFormat& f = xf.Format;
  f.NumberFormatIndex = index;
  f.NumberFormatStr = text;
  f.NumberFormat = params->NumFormat();
  f.UsedFormattingFields.Include(uffNumberFormat);
  xf.IsDateTime = params->IsDateTimeFormat();
  xf.IsTimeInterval = params->IsTimeIntervalFormat();
}

// xfs_ keeps file order, so position n is the style index n that BookFormatIndex receives. The
// apply flags default to true for number format, font, fill and border, but to false for alignment
// and protection, so those two are read only when flagged.
void TsSpreadOOXMLReader::ReadCellXfs(const pugi::xml_node& cellXfs) {
  for (pugi::xml_node node : Children(cellXfs, "xf")) {
    TXf xf;
    TsCellFormat& f = xf.Format;
    // Starting locked, as the default format does, lets an xf without a protection element match
    // the default protection.
    f.Protection = TsCellProtections(cpLockCell);  // as the workbook's default format
    int64_t id = 0;
    // A missing or unparsable numFmtId leaves the format as General.
    if (ParseBool(Attr(node, "applyNumberFormat"), true) && ParseInt(Attr(node, "numFmtId"), id))
      ApplyNumFormat(id, xf);
    if (ParseBool(Attr(node, "applyFont"), true)) {
      int64_t font = IndexAttr(node, "fontId", fontIndexes_.size());
      // Only a fontId that is present but invalid is logged; a missing one silently keeps the
      // default font.
      if (node.attribute("fontId") && font < 0)
        LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "fontId", std::string(Attr(node, "fontId")), "xl/styles.xml"));
      if (font >= 0) f.FontIndex = fontIndexes_[static_cast<size_t>(font)];
      // Font index 0 does not set uffFont, so the default font alone does not mark the format as
      // using a font.
      if (f.FontIndex > 0) f.UsedFormattingFields.Include(uffFont);
    }
    if (ParseBool(Attr(node, "applyFill"), true)) {
      int64_t fill = IndexAttr(node, "fillId", fills_.size());
      if (node.attribute("fillId") && fill < 0)
        LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "fillId", std::string(Attr(node, "fillId")), "xl/styles.xml"));
      // A fill whose style is fsNoFill is not applied, so such an xf carries no background.
      if (fill >= 0 && fills_[static_cast<size_t>(fill)].Style != fsNoFill) {
        f.Background = fills_[static_cast<size_t>(fill)];
        f.UsedFormattingFields.Include(uffBackground);
      }
    }
    if (ParseBool(Attr(node, "applyBorder"), true)) {
      int64_t border = IndexAttr(node, "borderId", borders_.size());
      if (node.attribute("borderId") && border < 0)
        LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "borderId", std::string(Attr(node, "borderId")), "xl/styles.xml"));
      // A border entry with no included sides is not applied.
      if (border >= 0 && !borders_[static_cast<size_t>(border)].Borders.Empty()) {
        f.Border = borders_[static_cast<size_t>(border)].Borders;
        f.BorderStyles = borders_[static_cast<size_t>(border)].Styles;
        f.UsedFormattingFields.Include(uffBorder);
      }
    }
    if (ParseBool(Attr(node, "applyAlignment"), false)) ReadXfAlignment(node, f);
    if (ParseBool(Attr(node, "applyProtection"), false)) ReadXfProtection(node, f);
    xfs_.push_back(std::move(xf));
  }
}

// Without an alignment child the format is left as it is. In the tables below, position equals
// enum value. Position 0 is empty and the loops start at 1, so an empty or unknown value keeps the
// default; horizontal="center" matches at i=2 and becomes alignment value 2.
void TsSpreadOOXMLReader::ReadXfAlignment(const pugi::xml_node& xf, TsCellFormat& f) {
  pugi::xml_node a = Child(xf, "alignment");
  if (!a) return;
  static const char* const kHor[] = {"", "left", "center", "right", "justify", "distributed", "fill"};
  static const char* const kVert[] = {"", "top", "center", "bottom"};
  std::string_view h = Attr(a, "horizontal"), v = Attr(a, "vertical");
  for (size_t i = 1; i < std::size(kHor); ++i)
    if (h == kHor[i]) f.HorAlignment = static_cast<TsHorAlignment>(i);
  for (size_t i = 1; i < std::size(kVert); ++i)
    if (v == kVert[i]) f.VertAlignment = static_cast<TsVertAlignment>(i);
  if (f.HorAlignment != haDefault) f.UsedFormattingFields.Include(uffHorAlign);
  if (f.VertAlignment != vaDefault) f.UsedFormattingFields.Include(uffVertAlign);
  std::string_view order = Attr(a, "readingOrder");
  // readingOrder "1" gives LTR, "2" gives RTL and anything else the default.
  f.BiDiMode = order == "1" ? bdLTR : order == "2" ? bdRTL : bdDefault;
  if (f.BiDiMode != bdDefault) f.UsedFormattingFields.Include(uffBiDi);
  if (ParseBool(Attr(a, "wrapText"), false)) f.UsedFormattingFields.Include(uffWordWrap);
  std::string_view rot = Attr(a, "textRotation");
  // Only 90, 180 and 255 are recognised; any other angle, or none, becomes horizontal and leaves
  // uffTextRotation unset.
  f.TextRotation = rot == "90"    ? rt90DegreeCounterClockwiseRotation
                   : rot == "180" ? rt90DegreeClockwiseRotation
                   : rot == "255" ? rtStacked
                                  : trHorizontal;
  if (f.TextRotation != trHorizontal) f.UsedFormattingFields.Include(uffTextRotation);
}

// Starts locked; locked="0" removes the lock and hidden="1" adds formula hiding. uffProtection is
// set only when the result differs from plain locked, so an explicit locked="1" alone leaves it
// unset.
void TsSpreadOOXMLReader::ReadXfProtection(const pugi::xml_node& xf, TsCellFormat& f) {
  pugi::xml_node p = Child(xf, "protection");
  if (!p) return;
  TsCellProtections protection{cpLockCell};
  if (!ParseBool(Attr(p, "locked"), true)) protection.Exclude(cpLockCell);
  if (ParseBool(Attr(p, "hidden"), false)) protection.Include(cpHideFormulas);
  f.Protection = protection;
  if (protection != TsCellProtections{cpLockCell}) f.UsedFormattingFields.Include(uffProtection);
}

// A style index out of range, including any index when no cellXfs were read, gives 0. Otherwise
// the xf is added to the workbook when first asked for, and its index is cached in BookIndex so
// that later calls reuse it.
int32_t TsSpreadOOXMLReader::BookFormatIndex(int64_t styleIndex) {
  if (styleIndex < 0 || static_cast<uint64_t>(styleIndex) >= xfs_.size()) return 0;
  TXf& xf = xfs_[static_cast<size_t>(styleIndex)];
  if (xf.BookIndex < 0) xf.BookIndex = workbook_.AddCellFormat(xf.Format);
  return xf.BookIndex;
}

}  // namespace cellora
