// The style parts of the OpenDocument reader: font faces, number styles, cell, text, column and
// row styles of "styles.xml" and of the automatic styles of "content.xml".
#include <cstring>
#include <sstream>

#include "formats/ods/ods_reader.h"
#include "formats/xml/xml_document.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// "0.74pt solid #000000" and its variants.
bool ParseBorder(std::string_view text, TsCellBorderStyle& border) {
  // Empty, "none" and "hidden" return false, so the caller clears that border side instead of
  // storing a style for it.
  if (text.empty() || text == "none" || text == "hidden") return false;
  std::istringstream words{std::string(text)};
  std::string word, style;
  // Defaults apply when a word is missing: no width gives 0.74pt (a thin line), and no colour
  // gives black. Words are classified one by one. A word starting with '#' is a colour, a word
  // that parses as a length is the width, and anything else is the style, with the last such word
  // winning.
  double width = 0.74;
  TsColor color = scBlack;
  while (words >> word) {
    double pts = 0;
    // A '#' word that does not parse falls back to black rather than leaving the colour undefined.
    if (word[0] == '#') color = ParseOdsColor(word) == scNotDefined ? scBlack : ParseOdsColor(word);
    else if (ParseOdsLength(word, pts)) width = pts;
    else style = word;
  }
  border.Color = color;
  // Widths pick the heavier variants at 1.6pt and 2.3pt. For example, "1.76pt dashed #ff0000"
  // gives lsMediumDash in red, and "2.49pt solid" gives lsThick. "solid" and unknown styles fall
  // through to the width tests at the end.
  if (style == "dotted") border.LineStyle = lsHair;
  else if (style == "fine-dashed") border.LineStyle = lsDotted;
  else if (style == "dashed") border.LineStyle = width >= 1.6 ? lsMediumDash : lsDashed;
  else if (style == "dash-dot") border.LineStyle = width >= 1.6 ? lsMediumDashDot : lsDashDot;
  else if (style == "dash-dot-dot")
    border.LineStyle = width >= 1.6 ? lsMediumDashDotDot : lsDashDotDot;
  else if (style == "double" || style == "double-thin") border.LineStyle = lsDouble;
  else if (width >= 2.3) border.LineStyle = lsThick;
  else if (width >= 1.6) border.LineStyle = lsMedium;
  else border.LineStyle = lsThin;
  // Any text other than the three "no border" words counts as a border, even one with no style
  // word.
  return true;
}

}  // namespace

// The order matters. Font faces come first because ReadTextProperties maps style:font-name through
// fontFaces_. Each section's number styles come before its styles because ReadCellStyle resolves
// style:data-style-name through numStyles_. office:styles comes before the automatic styles so
// automatic styles can find their parents in cellStyles_.
void TsSpreadOpenDocReader::ReadStylesPart(TStream& package) {
  TMemoryStream part;
  // A package without styles.xml returns here with nothing read and nothing kept.
  if (!Extract(package, "styles.xml", part)) return;  // optional: the content has what matters
  pugi::xml_document doc;
  LoadXMLDocument(doc, part.View(), "styles.xml");
  pugi::xml_node root = doc.child("office:document-styles");
  ReadFontFaces(root.child("office:font-face-decls"));
  numStyles_.ReadFrom(root.child("office:styles"));
  ReadStyles(root.child("office:styles"), false);
  numStyles_.ReadFrom(root.child("office:automatic-styles"));
  ReadStyles(root.child("office:automatic-styles"), false);
  KeepStyles(root);
}

void TsSpreadOpenDocReader::ReadFontFaces(const pugi::xml_node& decls) {
  for (pugi::xml_node f = decls.child("style:font-face"); f; f = f.next_sibling("style:font-face")) {
    std::string family = f.attribute("svg:font-family").value();
    // Quotes around the family are dropped: "'Liberation Sans'" becomes Liberation Sans. Only the
    // first character is checked, and the last character is removed whatever it is.
    if (family.size() >= 2 && (family.front() == '\'' || family.front() == '"'))
      family = family.substr(1, family.size() - 2);
    // Keyed by style:name, the name text properties refer to; a repeated name overwrites the
    // earlier family.
    fontFaces_[f.attribute("style:name").value()] = family;
  }
}

// contentPart is true only for the automatic styles of content.xml; text-family styles, used by
// rich-text runs, are taken only from there.
void TsSpreadOpenDocReader::ReadStyles(const pugi::xml_node& parent, bool contentPart) {
  for (pugi::xml_node s = parent.first_child(); s; s = s.next_sibling()) {
    const char* family = s.attribute("style:family").value();
    std::string name = s.attribute("style:name").value();
    if (Is(s.name(), "style:default-style")) continue;  // the workbook's defaults stay
    if (!Is(s.name(), "style:style")) continue;
    if (Is(family, "table-cell")) {
      ReadCellStyle(s);
    } else if (Is(family, "text") && contentPart) {
      // Only the text-properties node is stored; ReadTextProperties applies it later to a run's
      // font.
      textStyles_[name] = s.child("style:text-properties");
    } else if (Is(family, "table")) {
      pugi::xml_node p = s.child("style:table-properties");
      TTableStyle ts;
      // A sheet is hidden only for an explicit table:display="false".
      ts.Hidden = Is(p.attribute("table:display").value(), "false");
      ts.TabColor = ParseOdsColor(p.attribute("tableooo:tab-color").value());
      // Writing modes other than lr-tb and rl-tb leave BiDiMode at its default.
      std::string_view mode = p.attribute("style:writing-mode").value();
      if (mode == "lr-tb") ts.BiDiMode = bdLTR;
      if (mode == "rl-tb") ts.BiDiMode = bdRTL;
      // The master page name is what ReadTablePageLayout and KeepTableContent later look up in
      // pageLayouts_ and masterPageNames_.
      ts.MasterPage = s.attribute("style:master-page-name").value();
      tableStyles_[name] = ts;
    } else if (Is(family, "table-column")) {
      pugi::xml_node p = s.child("style:table-column-properties");
      TColumnStyle cs;
      double pts = 0;
      // An unreadable width leaves the style's default width in place.
      if (ParseOdsLength(p.attribute("style:column-width").value(), pts)) cs.Width = pts;
      cs.PageBreak = Is(p.attribute("fo:break-before").value(), "page");
      columnStyles_[name] = cs;
    } else if (Is(family, "table-row")) {
      pugi::xml_node p = s.child("style:table-row-properties");
      TRowStyle rs;
      double pts = 0;
      if (ParseOdsLength(p.attribute("style:row-height").value(), pts)) rs.Height = pts;
      // A row height is optimal unless the attribute says "false", so a missing attribute means
      // optimal.
      rs.Optimal = !Is(p.attribute("style:use-optimal-row-height").value(), "false");
      rs.PageBreak = Is(p.attribute("fo:break-before").value(), "page");
      rowStyles_[name] = rs;
    }
  }
}

void TsSpreadOpenDocReader::ReadCellStyle(const pugi::xml_node& style) {
  std::string name = style.attribute("style:name").value();
  // The style starts from the workbook's format 0, or from its parent's already-read format. A
  // parent defined later in the document is not found, and format 0 is used instead.
  TsCellFormat format = workbook_.CellFormats().Item(0);
  auto parent = cellStyles_.find(style.attribute("style:parent-style-name").value());
  if (parent != cellStyles_.end()) format = parent->second;
  format.Name.clear();
  if (const char* dataStyle = style.attribute("style:data-style-name").value(); *dataStyle) {
    const std::string* fmt = numStyles_.Find(dataStyle);
    // Empty and "General" number formats are skipped. A format is applied only if the workbook
    // parses it into at least one section.
    if (fmt && !fmt->empty() && *fmt != "General") {
      int32_t index = workbook_.AddNumberFormat(*fmt);
      const TsNumFormatParams* params = workbook_.GetNumberFormat(index);
      if (params && !params->Sections.empty()) {
        format.NumberFormatIndex = index;
        format.NumberFormatStr = *fmt;
        format.NumberFormat = params->NumFormat();
        format.UsedFormattingFields.Include(uffNumberFormat);
      }
    }
  }
  if (pugi::xml_node text = style.child("style:text-properties")) {
    // Text properties modify the font the parent set, if any, otherwise the default font.
    const TsFont* base = workbook_.GetFont(
        format.UsedFormattingFields.Contains(uffFont) ? format.FontIndex : DEFAULT_FONTINDEX);
    TsFont font = base ? *base : *workbook_.GetDefaultFont();
    ReadTextProperties(text, font);
    // A font is added only when it differs from the default or the parent already carried one.
    // This keeps uffFont off formats that merely restate the default font.
    if (!(font == *workbook_.GetDefaultFont()) || format.UsedFormattingFields.Contains(uffFont)) {
      format.FontIndex = workbook_.FindOrAddFont(font);
      format.UsedFormattingFields.Include(uffFont);
    }
  }
  ReadTableCellProperties(style.child("style:table-cell-properties"), format);
  ReadParagraphProperties(style.child("style:paragraph-properties"), format);
  cellStyles_[name] = format;
  // Dropping the cached index makes a style redefined under the same name get a fresh cell format
  // on its next CellFormatIndex lookup.
  cellStyleIndex_.erase(name);
}

void TsSpreadOpenDocReader::ReadTextProperties(const pugi::xml_node& props, TsFont& font) const {
  if (!props) return;
  // Attributes apply in document order, so an fo:font-family after style:font-name replaces it.
  for (pugi::xml_attribute a = props.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    std::string_view v = a.value();
    double pts = 0;
    if (Is(n, "style:font-name")) {
      auto it = fontFaces_.find(std::string(v));
      font.FontName = it != fontFaces_.end() ? it->second : std::string(v);
    } else if (Is(n, "fo:font-family")) {
      font.FontName = v;
    } else if (Is(n, "fo:font-size") && ParseOdsLength(v, pts) && pts > 0 && pts < 1000) {
      font.Size = static_cast<float>(pts);
    } else if (Is(n, "fo:font-style")) {
      font.Style.Set(fssItalic, v == "italic" || v == "oblique");
    } else if (Is(n, "fo:font-weight")) {
      // Numeric weights count as bold from 600 up; "normal", "500" and the like clear bold.
      font.Style.Set(fssBold, v == "bold" || v == "600" || v == "700" || v == "800" || v == "900");
    } else if (Is(n, "style:text-underline-style")) {
      font.Style.Set(fssUnderline, v != "none");
    } else if (Is(n, "style:text-line-through-style")) {
      font.Style.Set(fssStrikeOut, v != "none");
    } else if (Is(n, "style:text-position")) {
      // rfind(x, 0) == 0 is a prefix test: "super 58%" gives superscript, "sub 58%" gives
      // subscript, and any other position, such as "0% 100%", gives normal.
      font.Position = v.rfind("super", 0) == 0 ? fpSuperscript
                      : v.rfind("sub", 0) == 0 ? fpSubscript
                                               : fpNormal;
    } else if (Is(n, "fo:color")) {
      TsColor c = ParseOdsColor(v);
      if (c != scNotDefined) font.Color = c;
    }
  }
}

void TsSpreadOpenDocReader::ReadTableCellProperties(const pugi::xml_node& props,
                                                    TsCellFormat& f) const {
  if (!props) return;
  // Each side's flag follows the parsed value, and uffBorder stays set only while at least one
  // side remains.
  auto setBorder = [&](TsCellBorder side, std::string_view value) {
    TsCellBorderStyle b;
    bool on = ParseBorder(value, b);
    f.Border.Set(side, on);
    if (on) f.BorderStyles[side] = b;
    f.UsedFormattingFields.Set(uffBorder, !f.Border.Empty());
  };
  for (pugi::xml_attribute a = props.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    std::string_view v = a.value();
    if (Is(n, "fo:border")) {
      // fo:border sets all four sides. A per-side attribute later in the list overrides its side,
      // because attributes are walked in order.
      for (TsCellBorder side : {cbNorth, cbWest, cbEast, cbSouth}) setBorder(side, v);
    } else if (Is(n, "fo:border-top")) setBorder(cbNorth, v);
    else if (Is(n, "fo:border-left")) setBorder(cbWest, v);
    else if (Is(n, "fo:border-right")) setBorder(cbEast, v);
    else if (Is(n, "fo:border-bottom")) setBorder(cbSouth, v);
    else if (Is(n, "style:diagonal-bl-tr")) setBorder(cbDiagUp, v);
    else if (Is(n, "style:diagonal-tl-br")) setBorder(cbDiagDown, v);
    else if (Is(n, "fo:background-color")) {
      TsColor c = ParseOdsColor(v);
      // "transparent" and unreadable colours leave the background untouched.
      if (v != "transparent" && c != scNotDefined) {
        f.Background = {fsSolidFill, c, c};
        f.UsedFormattingFields.Include(uffBackground);
      }
    } else if (Is(n, "fo:wrap-option")) {
      f.UsedFormattingFields.Set(uffWordWrap, v == "wrap");
    } else if (Is(n, "style:rotation-angle")) {
      // Only 90 and 270 degrees map to a rotation; other angles, such as 45, are ignored.
      int angle = a.as_int(0);
      if (angle == 90) f.TextRotation = rt90DegreeCounterClockwiseRotation;
      if (angle == 270) f.TextRotation = rt90DegreeClockwiseRotation;
      if (angle == 90 || angle == 270) f.UsedFormattingFields.Include(uffTextRotation);
    } else if (Is(n, "style:direction") && v == "ttb") {
      f.TextRotation = rtStacked;
      f.UsedFormattingFields.Include(uffTextRotation);
    } else if (Is(n, "style:vertical-align")) {
      f.VertAlignment = v == "top" ? vaTop : v == "middle" ? vaCenter : v == "bottom" ? vaBottom
                                                                                       : vaDefault;
      f.UsedFormattingFields.Set(uffVertAlign, f.VertAlignment != vaDefault);
    } else if (Is(n, "style:cell-protect")) {
      // Protection is rebuilt from scratch. "protected" locks only, "formula-hidden" hides only,
      // and "hidden-and-protected" or either two-word order does both. "none" clears both.
      f.Protection = {};
      if (v == "protected" || v == "protected formula-hidden" || v == "formula-hidden protected" ||
          v == "hidden-and-protected")
        f.Protection.Include(cpLockCell);
      if (v.find("formula-hidden") != std::string_view::npos || v == "hidden-and-protected")
        f.Protection.Include(cpHideFormulas);
    } else if (Is(n, "style:print-content") && v == "false") {
      f.UsedFormattingFields.Include(uffDoNotPrint);
    } else if (Is(n, "style:repeat-content") && v == "true") {
      // ReadCellStyle reads table-cell properties before paragraph properties.
      // ReadParagraphProperties then leaves haFilled in place rather than replacing it with
      // text-align.
      f.HorAlignment = haFilled;
      f.UsedFormattingFields.Include(uffHorAlign);
    }
  }
}

void TsSpreadOpenDocReader::ReadParagraphProperties(const pugi::xml_node& props,
                                                    TsCellFormat& f) const {
  if (!props) return;
  std::string_view align = props.attribute("fo:text-align").value();
  if (!align.empty() && f.HorAlignment != haFilled) {
    bool distribute = Is(props.attribute("css3t:text-justify").value(), "distribute");
    if (align == "start" || align == "left") f.HorAlignment = haLeft;
    else if (align == "end" || align == "right") f.HorAlignment = haRight;
    else if (align == "center") f.HorAlignment = haCenter;
    else if (align == "justify") f.HorAlignment = distribute ? haDistributed : haJustified;
    // An unknown text-align value keeps the previous alignment, and the flag tracks whether that
    // alignment is non-default.
    f.UsedFormattingFields.Set(uffHorAlign, f.HorAlignment != haDefault);
  }
  std::string_view mode = props.attribute("style:writing-mode").value();
  if (mode == "lr-tb" || mode == "rl-tb") {
    f.BiDiMode = mode == "lr-tb" ? bdLTR : bdRTL;
    f.UsedFormattingFields.Include(uffBiDi);
  }
}

// The index of the format of a cell style; 0 for unknown names and "Default". The last name
// looked up is remembered: neighbouring cells mostly share their style.
int32_t TsSpreadOpenDocReader::CellFormatIndex(const char* styleName) {
  if (!*styleName) return 0;
  // A one-entry cache: a run of cells with the same style name returns here without a map lookup.
  if (lastStyleName_ == styleName) return lastStyleIndex_;
  lastStyleName_ = styleName;
  auto cached = cellStyleIndex_.find(lastStyleName_);
  if (cached != cellStyleIndex_.end()) {
    lastStyleIndex_ = cached->second;
  } else {
    auto it = cellStyles_.find(lastStyleName_);
    // AddCellFormat runs once per style name; unknown names map to 0, and the result is memoised
    // in cellStyleIndex_.
    lastStyleIndex_ = it == cellStyles_.end() ? 0 : workbook_.AddCellFormat(it->second);
    cellStyleIndex_[lastStyleName_] = lastStyleIndex_;
  }
  return lastStyleIndex_;
}

// 0: no date, 1: date/time, 2: time interval, 3: text format.
int8_t TsSpreadOpenDocReader::FormatKind(int32_t formatIndex) {
  // Format 0 and negative indexes are never dates or text.
  if (formatIndex <= 0) return 0;
  // formatKinds_ grows on demand, with -1 marking an index not yet classified.
  if (static_cast<size_t>(formatIndex) >= formatKinds_.size())
    formatKinds_.resize(static_cast<size_t>(formatIndex) + 1, -1);
  int8_t& kind = formatKinds_[static_cast<size_t>(formatIndex)];
  if (kind >= 0) return kind;
  // The time-interval test comes first, so a format that passes both tests is classified as an
  // interval, not a date.
  kind = 0;
  const TsCellFormat* f = workbook_.CellFormats().Get(formatIndex);
  if (f && f->UsedFormattingFields.Contains(uffNumberFormat)) {
    const TsNumFormatParams* p = workbook_.GetNumberFormat(f->NumberFormatIndex);
    if (p && p->IsTimeIntervalFormat()) kind = 2;
    else if (p && p->IsDateTimeFormat()) kind = 1;
    else if (p && p->NumFormat() == nfText) kind = 3;
  }
  return kind;
}

}  // namespace cellora
