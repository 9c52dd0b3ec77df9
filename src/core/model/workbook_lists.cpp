// Workbook: the shared cell-format, font and number-format lists, size units, preparation for
// reading and writing, and cell ranges given as text.
#include <algorithm>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "numformat/number_format_builders.h"

namespace cellora {

namespace {

// Millimetres per typographic point, which is 1/72 inch.
constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kCharWidthFactor = 0.5484375;  // average character width per point of font size
constexpr double kLineSpacing = 0.3;            // extra line height, in lines

}  // namespace

// --- Cell formats -----------------------------------------------------------------------------

void TsWorkbook::GetCellFormat(int32_t index, TsCellFormat& format) const {
  // Copies the entry resolved by GetPointerToCellFormat, so an unresolved index yields a copy of
  // format 0.
  format = *GetPointerToCellFormat(index);
}

const TsCellFormat* TsWorkbook::GetPointerToCellFormat(int32_t index) const {
  // Throws on an empty list. Otherwise an index that Get does not resolve falls back to item 0, so
  // callers never receive null.
  if (cellFormats_.Count() == 0) throw ETabulo(msg::kNoFormatItems);
  const TsCellFormat* format = cellFormats_.Get(index);
  return format ? format : &cellFormats_.Item(0);
}

void TsWorkbook::RemoveAllCellFormats(bool keepDefault) {
  // With keepDefault the list keeps its default entry through ClearKeepDefault.
  if (keepDefault)
    cellFormats_.ClearKeepDefault();
  else
    cellFormats_.Clear();
}

// --- Fonts -------------------------------------------------------------------------------------

int32_t TsWorkbook::AddFont(std::string_view name, float size, TsFontStyles style, TsColor color,
                            TsFontPosition position) {
  return fonts_.Add(TsFont(name, size, style, color, position));
}

int32_t TsWorkbook::FindFont(std::string_view name, float size, TsFontStyles style, TsColor color,
                             TsFontPosition position) const {
  // Builds a temporary font from the arguments only to compare it against the list. The result is
  // what fonts_.Find reports.
  return fonts_.Find(TsFont(name, size, style, color, position));
}

TsFont TsWorkbook::CloneFont(int32_t index) const {
  const TsFont* font = fonts_.Get(index);
  // An index that is not in the list gives a default-constructed font instead of failing.
  return font ? *font : TsFont();
}

void TsWorkbook::SetDefaultFont(std::string_view name, float size) {
  // With no fonts yet, a single black, normal-position font is added as font 0, and nothing else
  // happens.
  if (fonts_.Count() == 0) {
    fonts_.Add(TsFont(name, size, {}, scBlack, fpNormal));
    return;
  }
  // Renames and resizes the built-in fonts, always including font 0 even when builtinFontCount_ is
  // 0. Style, colour and position are kept, so the hyperlink font stays underlined blue.
  int32_t count = std::max<int32_t>(builtinFontCount_, 1);
  for (int32_t i = 0; i < count && i < fonts_.Count(); ++i) {
    TsFont font = *fonts_.Get(i);
    font.FontName = name;
    font.Size = size;
    fonts_.Replace(i, font);
  }
}

// Default, hyperlink (underlined blue), bold and italic, all in the default font's face and size.
void TsWorkbook::InitFonts() {
  // Face and size are read from the current font 0 before the list is cleared. An empty list falls
  // back to Arial 10.
  TsFont base = fonts_.Count() > 0 ? *fonts_.Get(0) : TsFont("Arial", 10.0f);
  fonts_.Clear();
  fonts_.Add(TsFont(base.FontName, base.Size, {}, scBlack));
  fonts_.Add(TsFont(base.FontName, base.Size, fssUnderline, scBlue));
  fonts_.Add(TsFont(base.FontName, base.Size, fssBold, scBlack));
  fonts_.Add(TsFont(base.FontName, base.Size, fssItalic, scBlack));
  // These four fonts are the built-ins that SetDefaultFont and ReplaceBuiltinFont are allowed to
  // change.
  builtinFontCount_ = fonts_.Count();
}

void TsWorkbook::RemoveAllFonts() {
  fonts_.Clear();
  builtinFontCount_ = 0;
}

void TsWorkbook::ReplaceBuiltinFont(int32_t index, std::string_view name, float size,
                                    TsFontStyles style, TsColor color, TsFontPosition position) {
  // Only built-in slots can be replaced; any other index is silently ignored.
  if (index < 0 || index >= builtinFontCount_ || index >= fonts_.Count()) return;
  fonts_.Replace(index, TsFont(name, size, style, color, position));
}

// --- Number formats ----------------------------------------------------------------------------

const TsNumFormatParams& TsWorkbook::DefaultDateTimeParams(TsNumberFormat kind,
                                                           const TFormatSettings& fs) const {
  TDateTimeParamsCache& c = dateTimeCache_;
  // The cache is valid only while all five settings fields equal those recorded at the last build.
  // Any difference rebuilds all three parameter sets together.
  bool fresh = c.Valid && c.ShortDateFormat == fs.ShortDateFormat &&
               c.ShortTimeFormat == fs.ShortTimeFormat && c.LongTimeFormat == fs.LongTimeFormat &&
               c.DateSeparator == fs.DateSeparator && c.TimeSeparator == fs.TimeSeparator;
  if (!fresh) {
    const TsNumberFormat kinds[3] = {nfShortDate, nfShortDateTime, nfLongTime};
    for (int i = 0; i < 3; ++i)
      c.Params[i] = CreateNumFormatParams(DateTimeFormatText(kinds[i], fs), fs);
    c.ShortDateFormat = fs.ShortDateFormat;
    c.ShortTimeFormat = fs.ShortTimeFormat;
    c.LongTimeFormat = fs.LongTimeFormat;
    c.DateSeparator = fs.DateSeparator;
    c.TimeSeparator = fs.TimeSeparator;
    c.Valid = true;
  }
  // nfShortDate maps to slot 0 and nfShortDateTime to slot 1. Every other kind maps to the
  // long-time slot 2.
  return c.Params[kind == nfShortDate ? 0 : (kind == nfShortDateTime ? 1 : 2)];
}

// --- Units -------------------------------------------------------------------------------------

double TsWorkbook::ConvertUnits(double value, TsSizeUnits fromUnits, TsSizeUnits toUnits) const {
  // Converts through millimetres. Characters and lines scale with the default font's size, or 10
  // when that font is missing. Example at 10 pt: 10 chars = 10 × 0.5484375 × 10 = 54.84 pt ≈ 19.35
  // mm, and 1 line = (1 + 0.3) × 10 = 13 pt ≈ 4.59 mm.
  if (fromUnits == toUnits) return value;
  const TsFont* font = fonts_.Get(DEFAULT_FONTINDEX);
  double f = font ? font->Size : 10.0;
  double mm = 0.0;
  switch (fromUnits) {
    case suChars:
      mm = value * kCharWidthFactor * f * kMmPerPoint;
      break;
    case suLines:
      mm = (value + kLineSpacing) * f * kMmPerPoint;
      break;
    case suMillimeters:
      mm = value;
      break;
    case suCentimeters:
      mm = value * 10.0;
      break;
    case suPoints:
      mm = value * kMmPerPoint;
      break;
    case suInches:
      mm = value * 25.4;
      break;
    default:
      throw ETabulo(msg::kUnitNotSupported);
  }
  // Each case inverts its counterpart in the first switch, so converting there and back returns
  // the input.
  switch (toUnits) {
    case suChars:
      return (mm / kMmPerPoint) / (f * kCharWidthFactor);
    case suLines:
      return (mm / kMmPerPoint) / f - kLineSpacing;
    case suMillimeters:
      return mm;
    case suCentimeters:
      return mm * 0.1;
    case suPoints:
      return mm / kMmPerPoint;
    case suInches:
      return mm / 25.4;
    default:
      throw ETabulo(msg::kUnitNotSupported);
  }
}

// --- Reading and writing -----------------------------------------------------------------------

void TsWorkbook::PrepareBeforeReading() {
  // The fonts are reset first, keeping the current font 0's face and size. The sheets, formats and
  // other workbook state are cleared after that.
  InitFonts();
  RemoveAllWorksheets();
  RemoveAllCellFormats(true);
  RemoveAllNumberFormats();
  DefinedNames.Clear();
  CalcSettings = {};
  CryptoInfo = TsCryptoInfo();
  Log.clear();
  MetaData.Clear();
  Kept.Clear();
  // The virtual-mode check runs after the reset, so a throw still leaves the workbook cleared.
  if (Options.Contains(boVirtualMode) && !OnReadCellData) throw ETabulo(msg::kReadCellDataRequired);
}

void TsWorkbook::TakeContentFrom(TsWorkbook& source) {
  // Taking content from itself would clear the worksheets it is about to move.
  if (&source == this) return;
  {
    // The old sheets are destroyed inside the guard's scope, with notifications suppressed.
    // activeWorksheet_ is cleared first so it never points at a destroyed sheet.
    TsNotificationGuard quiet(*this);
    activeWorksheet_ = nullptr;
    worksheets_.clear();
  }
  worksheets_ = std::move(source.worksheets_);
  source.worksheets_.clear();
  // Whatever the calculation kept about the old content describes other cells.
  CalcState.reset();
  source.CalcState.reset();
  StructureChanged();
  // The moved sheets must point back to this workbook rather than to the source.
  for (auto& sheet : worksheets_) sheet->workbook_ = this;
  activeWorksheet_ = source.activeWorksheet_;
  source.activeWorksheet_ = nullptr;
  fonts_ = std::move(source.fonts_);
  builtinFontCount_ = source.builtinFontCount_;
  // Number formats are handed over with TakeItemsFrom rather than by move assignment.
  numFormats_.TakeItemsFrom(source.numFormats_);
  cellFormats_ = std::move(source.cellFormats_);
  DefinedNames = std::move(source.DefinedNames);
  CalcSettings = source.CalcSettings;
  source.CalcSettings = {};
  CryptoInfo = std::move(source.CryptoInfo);
  MetaData = std::move(source.MetaData);
  Kept = std::move(source.Kept);
  source.Kept.Clear();
  Protection = source.Protection;
  Log = std::move(source.Log);
  FileName = std::move(source.FileName);
  // Forces DefaultDateTimeParams to rebuild from this workbook's settings on its next call.
  dateTimeCache_.Valid = false;
  // The source stays usable (an empty workbook with the built-in fonts and format).
  source.InitFonts();
  source.cellFormats_.Clear();
  // Gives the emptied source its default cell format back after clearing the list.
  source.AddDefaultFormat();
  source.DefinedNames.Clear();
  source.Log.clear();
  source.MetaData.Clear();
}

// The workbook is calculated once, not once per worksheet.
void TsWorkbook::PrepareBeforeWriting() {
  Log.clear();
  // Every sheet's first/last indexes are refreshed before formulas are calculated and before the
  // writer asks for bounds.
  UpdateCaches();
  if (Options.Contains(boCalcBeforeSaving)) CalcFormulas();
  // In virtual mode, at least one sheet must have OnWriteCellData, and the first one found ends
  // the check.
  if (!Options.Contains(boVirtualMode)) return;
  for (const auto& sheet : worksheets_) {
    if (sheet->OnWriteCellData) return;
  }
  throw ETabulo(msg::kWriteCellDataRequired);
}

void TsWorkbook::UpdateCaches() {
  for (const auto& sheet : worksheets_) sheet->UpdateCaches();
}

// In virtual mode only sheets with OnWriteCellData count, using the count minus 1; a count of 100
// rows gives 99. A count of 0 contributes nothing.
void TsWorkbook::GetLastRowColIndex(uint32_t& lastRow, uint32_t& lastCol) const {
  lastRow = 0;
  lastCol = 0;
  bool virtualMode = Options.Contains(boVirtualMode);
  for (const auto& sheet : worksheets_) {
    if (virtualMode) {
      if (!sheet->OnWriteCellData) continue;
      if (sheet->VirtualRowCount > 0) lastRow = std::max(lastRow, sheet->VirtualRowCount - 1);
      if (sheet->VirtualColCount > 0) lastCol = std::max(lastCol, sheet->VirtualColCount - 1);
    } else {
      lastRow = std::max(lastRow, sheet->GetLastRowIndex());
      lastCol = std::max(lastCol, sheet->GetLastColIndex());
    }
  }
}

// --- Cell ranges as text -----------------------------------------------------------------------

// Splits "Sheet!ref" or "'My sheet'!ref" into the sheet name (quotes removed, doubled quotes made
// single) and the reference. A quoted name may hold "!"; false for an unclosed quote.
static bool SplitSheetPrefix(std::string_view text, bool& hasSheet, std::string& name,
                             std::string_view& rest) {
  hasSheet = false;
  rest = text;
  // Inside quotes, a doubled quote becomes one. "'Q1''s data'!A1" gives the name "Q1's data" and
  // the rest "A1".
  if (!text.empty() && text.front() == '\'') {
    name.clear();
    size_t i = 1;
    for (; i < text.size(); ++i) {
      if (text[i] != '\'') {
        name += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '\'') {
        name += '\'';
        ++i;
      } else {
        break;
      }
    }
    // The closing quote must be followed directly by '!'. Text such as "'Sheet1'" or "'Sheet1"
    // fails.
    if (i >= text.size() || i + 1 >= text.size() || text[i + 1] != '!') return false;
    hasSheet = true;
    rest = text.substr(i + 2);
    return true;
  }
  // Unquoted, everything before the first '!' is the name. Without a '!', there is no sheet and
  // the whole text is the reference.
  const size_t bang = text.find('!');
  if (bang == std::string_view::npos) return true;
  hasSheet = true;
  name = text.substr(0, bang);
  rest = text.substr(bang + 1);
  return true;
}

// A sheet prefix on a list element is accepted but discarded, so only the prefix of the whole text
// chooses the sheet. A single cell becomes a one-cell range.
static bool ParseRangePart(std::string_view part, TsCellRange& range) {
  bool hasSheet = false;
  std::string name;
  if (!SplitSheetPrefix(part, hasSheet, name, part)) return false;
  if (part.find(':') != std::string_view::npos)
    return ParseCellRangeString(part, range.Row1, range.Col1, range.Row2, range.Col2);
  if (!ParseCellString(part, range.Row1, range.Col1)) return false;
  range.Row2 = range.Row1;
  range.Col2 = range.Col1;
  return true;
}

bool TsWorkbook::TryStrToCellRanges(std::string_view text, TsWorksheet*& sheet,
                                    TsCellRangeArray& ranges, char listSeparator) const {
  ranges.clear();
  sheet = nullptr;
  if (text.empty()) return false;
  bool hasSheet = false;
  std::string name;
  // Without a prefix, the active worksheet is used, and that pointer may be null.
  if (!SplitSheetPrefix(text, hasSheet, name, text)) return false;
  if (hasSheet) {
    sheet = GetWorksheetByName(name);
    if (!sheet) return false;
  } else {
    sheet = activeWorksheet_;
  }
  // A '\0' separator means the workbook's own list separator is used.
  char sep = listSeparator != '\0' ? listSeparator : FormatSettings.ListSeparator;
  size_t start = 0;
  // The <= lets text that ends in a separator pass its empty last element to ParseRangePart. With
  // ';', "A1;B2:C3" yields two ranges.
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    TsCellRange range;
    if (!ParseRangePart(text.substr(start, end - start), range)) {
      // One bad element discards every range already parsed and resets the sheet.
      ranges.clear();
      sheet = nullptr;
      return false;
    }
    ranges.push_back(range);
    start = end + 1;
  }
  if (ranges.empty()) sheet = nullptr;
  return !ranges.empty();
}

bool TsWorkbook::TryStrToCellRange(std::string_view text, TsWorksheet*& sheet, TsCellRange& range,
                                   char listSeparator) const {
  // A whole list is accepted, but only its first range is returned.
  TsCellRangeArray ranges;
  if (!TryStrToCellRanges(text, sheet, ranges, listSeparator)) return false;
  range = ranges.front();
  return true;
}

}  // namespace cellora
