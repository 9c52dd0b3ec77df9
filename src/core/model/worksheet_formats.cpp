// Worksheet: cell-format writers and readers. Every writer copies the cell's format record,
// changes it and stores it through the workbook's de-duplicating list (copy-modify-add).
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/worksheet.h"
#include "numformat/number_format_builders.h"
#include "numformat/number_format_parser.h"

namespace cellora {

namespace {

// Relies on the date/time members of TsNumberFormat forming one unbroken run from nfShortDateTime
// to nfTimeInterval; a kind outside that run is not treated as date/time here.
bool IsDateTimeKind(TsNumberFormat nf) { return nf >= nfShortDateTime && nf <= nfTimeInterval; }

// These are the tokens that may follow the decimal separator; SetSectionDecimals removes the whole
// run of them together with the separator.
bool IsDecimalKind(TsNumFormatToken t) {
  return t == ntZeroDecimals || t == ntOptDecimals || t == ntSpaceDecimals;
}

// These are the tokens that form the integer part; when a section has no separator, new decimals
// go right after the last of them.
bool IsIntegerKind(TsNumFormatToken t) {
  return t == ntIntOptDigits || t == ntIntZeroDigits || t == ntIntSpaceDigits || t == ntIntGroup;
}

// Replaces the decimals of one number section; sections without integer digits stay.
void SetSectionDecimals(TsNumFormatSection& section, int decimals) {
  TsNumFormatElements& el = section.Elements;
  // el.size() + 1 marks "no position found yet", because any real insert position is at most
  // el.size().
  size_t insertAt = el.size() + 1;
  for (size_t i = 0; i < el.size(); ++i) {
    if (el[i].Token == ntDecimalSeparator) {
      size_t end = i + 1;
      while (end < el.size() && IsDecimalKind(el[end].Token)) ++end;
      // Removes the separator and its decimal tokens in one step, so the new pair goes where the
      // old one started. Example: [int "0", ".", zero-decimals 2] with decimals 3 becomes [int
      // "0"] with insertAt 1, then [int "0", ".", zero-decimals 3].
      el.erase(el.begin() + static_cast<ptrdiff_t>(i), el.begin() + static_cast<ptrdiff_t>(end));
      insertAt = i;
      break;
    }
  }
  // Only reached when the section had no separator: search backwards for the last integer token.
  if (insertAt > el.size()) {
    for (size_t i = el.size(); i-- > 0;) {
      if (IsIntegerKind(el[i].Token)) {
        insertAt = i + 1;
        break;
      }
    }
  }
  // With decimals <= 0 the old decimals are still removed, so "0.00" with decimals 0 becomes "0".
  // A section with no separator and no integer token keeps the marker and is left untouched.
  if (insertAt > el.size() || decimals <= 0) return;
  TsNumFormatElement sep;
  sep.Token = ntDecimalSeparator;
  sep.TextValue = ".";
  TsNumFormatElement digits;
  digits.Token = ntZeroDecimals;
  digits.IntValue = decimals;
  // The separator is always stored as "."; the decimal count is carried in the IntValue of one
  // ntZeroDecimals element.
  el.insert(el.begin() + static_cast<ptrdiff_t>(insertAt), {sep, digits});
}

}  // namespace

// A null cell reads format 0, so the readers below test the cell themselves wherever a null cell
// must give the plain default.
const TsCellFormat& TsWorksheet::CellFormatOf(const TCell* cell) const {
  return *workbook_->GetPointerToCellFormat(cell ? cell->FormatIndex : 0);
}

// --- Fonts and simple attributes ---------------------------------------------------------------

int32_t TsWorksheet::WriteFont(PCell cell, std::string_view fontName, float size,
                               TsFontStyles style, TsColor color, TsFontPosition position) {
  // Returns -1 for a null cell. Otherwise it returns the index FindOrAddFont gives for a font with
  // these properties.
  if (!cell) return -1;
  int32_t index = workbook_->FindOrAddFont(TsFont(fontName, size, style, color, position));
  ChangeFormat(cell, [index](TsCellFormat& f) {
    f.FontIndex = index;
    f.UsedFormattingFields.Include(uffFont);
  });
  ChangedFont(cell->Row, cell->Col);
  return index;
}

void TsWorksheet::WriteFontIndex(PCell cell, int32_t index) {
  if (!cell) return;
  // The index must name an existing font; a negative index throws here, while WriteCellFormatIndex
  // maps it to format 0.
  if (index < 0 || index >= workbook_->GetFontCount()) throw ETabulo(msg::kInvalidFontIndex);
  ChangeFormat(cell, [index](TsCellFormat& f) {
    f.FontIndex = index;
    f.UsedFormattingFields.Include(uffFont);
  });
  ChangedFont(cell->Row, cell->Col);
}

void TsWorksheet::WriteFontStyle(PCell cell, TsFontStyles style) {
  if (!cell) return;
  // Keeps the name, size and colour of the cell's current font, or of the default font, and
  // replaces only the style before going through WriteFont.
  TsFont font = *ReadCellFont(cell);
  WriteFont(cell, font.FontName, font.Size, style, font.Color, fpNormal);
}

void TsWorksheet::WriteTextRotation(PCell cell, TsTextRotation rotation) {
  if (!cell) return;
  ChangeFormat(cell, [rotation](TsCellFormat& f) {
    f.TextRotation = rotation;
    f.UsedFormattingFields.Include(uffTextRotation);
  });
  // A rotation change is announced through ChangedFont, while the other attributes in this group
  // use ChangedCell.
  ChangedFont(cell->Row, cell->Col);
}

void TsWorksheet::WriteHorAlignment(PCell cell, TsHorAlignment value) {
  if (!cell) return;
  ChangeFormat(cell, [value](TsCellFormat& f) {
    f.HorAlignment = value;
    // The default alignment clears the flag rather than being stored as a set value.
    f.UsedFormattingFields.Set(uffHorAlign, value != haDefault);
  });
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteVertAlignment(PCell cell, TsVertAlignment value) {
  if (!cell) return;
  ChangeFormat(cell, [value](TsCellFormat& f) {
    f.VertAlignment = value;
    f.UsedFormattingFields.Set(uffVertAlign, value != vaDefault);
  });
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteWordwrap(PCell cell, bool on) {
  if (!cell) return;
  // Word wrap has no value field; the used-fields flag alone holds the setting.
  ChangeFormat(cell, [on](TsCellFormat& f) { f.UsedFormattingFields.Set(uffWordWrap, on); });
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteBorders(PCell cell, TsCellBorders borders) {
  if (!cell) return;
  ChangeFormat(cell, [borders](TsCellFormat& f) {
    f.Border = borders;
    // An empty border set clears the flag; the per-side line styles in BorderStyles stay as they
    // were.
    f.UsedFormattingFields.Set(uffBorder, !borders.Empty());
  });
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteBorderStyle(PCell cell, TsCellBorder border,
                                   const TsCellBorderStyle& style) {
  if (!cell) return;
  // Changes only the line style of one side and does not switch that side on; WriteBorders
  // controls which sides are shown.
  ChangeFormat(cell, [border, style](TsCellFormat& f) { f.BorderStyles[border] = style; });
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteBackground(PCell cell, TsFillStyle style, TsColor patternColor,
                                  TsColor backgroundColor) {
  if (!cell) return;
  ChangeFormat(cell, [=](TsCellFormat& f) {
    // Example: fsSolidFill with both colours scTransparent counts as no fill, so the flag is
    // cleared.
    bool none =
        style == fsNoFill || (patternColor == scTransparent && backgroundColor == scTransparent);
    f.UsedFormattingFields.Set(uffBackground, !none);
    // With no fill the old Background values stay in the record; only the cleared flag hides them.
    if (none) return;
    f.Background.Style = style;
    f.Background.FgColor = patternColor;
    f.Background.BgColor = backgroundColor;
    // A solid fill shows its pattern colour: move the colour there when only the
    // background colour was given.
    if (style == fsSolidFill && patternColor == scTransparent)
      f.Background.FgColor = backgroundColor;
  });
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteBackgroundColor(PCell cell, TsColor color) {
  // A transparent colour removes the fill; any other colour gives a solid fill that uses it as
  // both pattern and background colour.
  if (color == scTransparent)
    WriteBackground(cell, fsNoFill, scTransparent, scTransparent);
  else
    WriteBackground(cell, fsSolidFill, color, color);
}

void TsWorksheet::WriteCellProtection(PCell cell, TsCellProtections protection) {
  if (!cell) return;
  ChangeFormat(cell, [protection](TsCellFormat& f) {
    f.Protection = protection;
    // Locked-only is the value ReadCellProtection returns for a null cell, and storing it leaves
    // the flag cleared; any other combination sets the flag.
    f.UsedFormattingFields.Set(uffProtection, protection != TsCellProtections(cpLockCell));
  });
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteBiDiMode(PCell cell, TsBiDiMode mode) {
  if (!cell) return;
  ChangeFormat(cell, [mode](TsCellFormat& f) {
    f.BiDiMode = mode;
    f.UsedFormattingFields.Set(uffBiDi, mode != bdDefault);
  });
  ChangedCell(cell->Row, cell->Col);
}

// --- Number formats ----------------------------------------------------------------------------

void TsWorksheet::StoreNumberFormat(PCell cell, TsNumberFormat numFormat,
                                    std::string_view formatString) {
  // The string is added to the workbook's number-format list; a negative index leaves the
  // number-format flag cleared.
  int32_t index = workbook_->AddNumberFormat(formatString);
  ChangeFormat(cell, [&](TsCellFormat& f) {
    f.NumberFormatIndex = index;
    f.NumberFormat = numFormat;
    f.NumberFormatStr = formatString;
    f.UsedFormattingFields.Set(uffNumberFormat, index >= 0);
  });
}

void TsWorksheet::ClearNumberFormat(PCell cell) {
  ChangeFormat(cell, [](TsCellFormat& f) {
    // An index of -1 together with nfGeneral and an empty string means the cell has no number
    // format.
    f.NumberFormatIndex = -1;
    f.NumberFormat = nfGeneral;
    f.NumberFormatStr.clear();
    f.UsedFormattingFields.Exclude(uffNumberFormat);
  });
}

bool TsWorksheet::HasTextFormat(const TCell* cell) const {
  const TsNumFormatParams* params = NumFormatParamsOf(cell);
  return params && params->NumFormat() == nfText;
}

// Stores a checked format string; "@" turns the shown value into text, leaving a text format
// turns typed text back into a value. A formula cell only changes its format: its content is
// the formula's result and the formula stays.
void TsWorksheet::ApplyNumberFormat(PCell cell, TsNumberFormat numFormat,
                                    const std::string& formatString) {
  TsNumFormatParser parser(formatString, workbook_->FormatSettings);
  // An invalid string throws before anything in the cell changes.
  if (parser.Status() != nfsOK)
    throw ETabulo(fmt::sprintf(msg::kNoValidNumberFormatString, formatString));
  bool keepContent = HasFormula(cell);
  // The displayed text must be read under the old format, before StoreNumberFormat replaces it.
  std::string shown = keepContent ? std::string() : ReadAsText(cell);
  bool hadTextFormat = HasTextFormat(cell);
  // For nfCustom the stored kind is the one the parser recognised in the string.
  StoreNumberFormat(cell, numFormat == nfCustom ? parser.NumFormat() : numFormat, formatString);
  if (!keepContent) {
    if (formatString == "@") {
      if (cell->ContentType != cctEmpty) StoreText(cell, shown, cell->RichTextParams());
    } else if (hadTextFormat && cell->ContentType == cctUTF8String) {
      std::string typed(cell->UTF8StringValue());
      WriteCellValueAsString(cell, typed);
    }
  }
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteNumberFormat(PCell cell, TsNumberFormat numFormat,
                                    std::string_view formatString) {
  if (!cell) return;
  // General means no number format, so the format is cleared instead of stored as a string.
  if (numFormat == nfGeneral) {
    ClearNumberFormat(cell);
    ChangedCell(cell->Row, cell->Col);
    return;
  }
  std::string str(formatString);
  // With no string given, one is built from the kind and the workbook's format settings.
  if (str.empty()) {
    str = IsDateTimeKind(numFormat) ? DateTimeFormatText(numFormat, workbook_->FormatSettings)
                                    : BuildNumberFormatString(numFormat, workbook_->FormatSettings);
  }
  ApplyNumberFormat(cell, numFormat, str);
}

void TsWorksheet::WriteDateTimeFormat(PCell cell, TsNumberFormat numFormat,
                                      std::string_view formatString) {
  if (!cell) return;
  // Only general, custom or a date/time kind is accepted; any plain number kind throws.
  if (numFormat != nfGeneral && numFormat != nfCustom && !IsDateTimeKind(numFormat))
    throw ETabulo(msg::kDateTimeFormatOnly);
  if (numFormat == nfGeneral) {
    ClearNumberFormat(cell);
    ChangedCell(cell->Row, cell->Col);
    return;
  }
  std::string str(formatString);
  // The interval kind always goes through DateTimeFormatText, which also receives the caller's
  // string, even when that string is not empty.
  if (numFormat == nfTimeInterval)
    str = DateTimeFormatText(nfTimeInterval, workbook_->FormatSettings, formatString);
  else if (str.empty())
    str = DateTimeFormatText(numFormat, workbook_->FormatSettings);
  ApplyNumberFormat(cell, numFormat, str);
}

void TsWorksheet::WriteDecimals(PCell cell, int decimals) {
  // Only cells holding a number are changed; any other content type returns without effect.
  if (!cell || cell->ContentType != cctNumber) return;
  const TsNumFormatParams* params = NumFormatParamsOf(cell);
  // A number cell without a number format starts from "0.00", so WriteDecimals(cell, 1) stores
  // "0.0".
  std::string current = params ? params->NumFormatStr : std::string("0.00");
  TsNumFormatParser parser(current, workbook_->FormatSettings);
  // A current format that does not parse is left as it is; ApplyNumberFormat would throw in that
  // case.
  if (parser.Status() != nfsOK) return;
  TsNumFormatSections sections = parser.Sections();
  // Every section of the format gets the same decimal count.
  for (TsNumFormatSection& section : sections) SetSectionDecimals(section, decimals);
  std::string str = SectionsFormatString(sections);
  // The rewritten string is parsed again, so the stored kind matches the new string.
  TsNumFormatParser result(str, workbook_->FormatSettings);
  StoreNumberFormat(cell, result.NumFormat(), str);
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteFractionFormat(PCell cell, bool mixed, int numeratorDigits,
                                      int denominatorDigits) {
  if (!cell) return;
  // The built fraction string is stored without parsing, and the cell's content is not touched.
  StoreNumberFormat(cell, nfFraction,
                    FractionFormatText(mixed, numeratorDigits, denominatorDigits));
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteCellFormat(PCell cell, const TsCellFormat& format) {
  if (!cell) return;
  // The format goes through the workbook's de-duplicating list, so equal formats share one index.
  WriteCellFormatIndex(cell, workbook_->AddCellFormat(format));
}

void TsWorksheet::WriteCellFormatIndex(PCell cell, int32_t index) {
  if (!cell) return;
  // Only an index past the end throws; any negative index means format 0.
  if (index >= workbook_->GetNumCellFormats()) throw ETabulo(msg::kInvalidCellFormatIndex);
  cell->FormatIndex = index < 0 ? 0 : index;
  ChangedCell(cell->Row, cell->Col);
}

// --- Readers -----------------------------------------------------------------------------------

void TsWorksheet::ReadCellFormat(const TCell* cell, TsCellFormat& format) const {
  // A null cell yields a copy of format 0.
  format = CellFormatOf(cell);
}

TsUsedFormattingFields TsWorksheet::ReadUsedFormatting(const TCell* cell) const {
  // A null cell reports no fields, even though CellFormatOf would return format 0.
  return cell ? CellFormatOf(cell).UsedFormattingFields : TsUsedFormattingFields();
}

const TsFont* TsWorksheet::ReadCellFont(const TCell* cell) const {
  const TsFont* font = workbook_->GetFont(ReadCellFontIndex(cell));
  // If no font exists for the index, the workbook's default font is returned instead.
  return font ? font : workbook_->GetDefaultFont();
}

int32_t TsWorksheet::ReadCellFontIndex(const TCell* cell) const {
  if (!cell) return DEFAULT_FONTINDEX;
  // Get is used here, so an index with no format record also gives the default font index.
  const TsCellFormat* format = workbook_->CellFormats().Get(cell->FormatIndex);
  if (!format || !format->UsedFormattingFields.Contains(uffFont)) return DEFAULT_FONTINDEX;
  return format->FontIndex;
}

TsTextRotation TsWorksheet::ReadTextRotation(const TCell* cell) const {
  const TsCellFormat& f = CellFormatOf(cell);
  // The cell test is needed because CellFormatOf(nullptr) still returns format 0, whose flags may
  // be set.
  return cell && f.UsedFormattingFields.Contains(uffTextRotation) ? f.TextRotation : trHorizontal;
}

TsHorAlignment TsWorksheet::ReadHorAlignment(const TCell* cell) const {
  const TsCellFormat& f = CellFormatOf(cell);
  return cell && f.UsedFormattingFields.Contains(uffHorAlign) ? f.HorAlignment : haDefault;
}

TsVertAlignment TsWorksheet::ReadVertAlignment(const TCell* cell) const {
  const TsCellFormat& f = CellFormatOf(cell);
  return cell && f.UsedFormattingFields.Contains(uffVertAlign) ? f.VertAlignment : vaDefault;
}

bool TsWorksheet::ReadWordwrap(const TCell* cell) const {
  return cell && CellFormatOf(cell).UsedFormattingFields.Contains(uffWordWrap);
}

TsCellBorders TsWorksheet::ReadCellBorders(const TCell* cell) const {
  const TsCellFormat& f = CellFormatOf(cell);
  return cell && f.UsedFormattingFields.Contains(uffBorder) ? f.Border : TsCellBorders();
}

TsCellBorderStyle TsWorksheet::ReadCellBorderStyle(const TCell* cell, TsCellBorder border) const {
  // A null cell gets a thin line in colour 0. A real cell returns its stored style for that side,
  // whether or not the side is shown.
  if (!cell) return TsCellBorderStyle{lsThin, 0};
  return CellFormatOf(cell).BorderStyles[border];
}

TsBiDiMode TsWorksheet::ReadBiDiMode(const TCell* cell) const {
  const TsCellFormat& f = CellFormatOf(cell);
  return cell && f.UsedFormattingFields.Contains(uffBiDi) ? f.BiDiMode : bdDefault;
}

TsColor TsWorksheet::ReadBackgroundColor(const TCell* cell) const {
  const TsCellFormat& f = CellFormatOf(cell);
  if (!cell || !f.UsedFormattingFields.Contains(uffBackground)) return scTransparent;
  // Mirrors WriteBackground: a solid fill reports its pattern colour, and any other fill reports
  // its background colour.
  return f.Background.Style == fsSolidFill ? f.Background.FgColor : f.Background.BgColor;
}

TsCellProtections TsWorksheet::ReadCellProtection(const TCell* cell) const {
  return cell ? CellFormatOf(cell).Protection : TsCellProtections(cpLockCell);
}

}  // namespace cellora
