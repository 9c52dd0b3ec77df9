/*
 * Builds undoable formatting commands for ranges of a worksheet. Each Make function passes
 * MakeFormatCommand a format edit (and, for some, a per-cell edit). MakeFormatCommand normalizes
 * the ranges. When a range covers whole columns or rows, it puts line-record commands for those
 * lines ahead of the cell command in one composite. The cell command edits every cell of an
 * ordinary range but only the existing cells of a whole-line range. Each edit receives a
 * TsFormatSpot that says whether the cell or line lies on the range's top, bottom, left or right
 * edge, which the border presets rely on. Merge commands and a workbook-wide format-settings
 * command are also built here; the latter saves the old settings in Apply so Revert can restore
 * them.
 */
#include "edit/format_commands.h"

#include <algorithm>

#include "base/types.h"
#include "edit/cell_commands.h"
#include "edit/row_col_commands.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "numformat/number_format_builders.h"
#include "numformat/number_format_parser.h"

namespace cellora {

// Row1 and Row2 may come in either order because min and max are used; a range counts as a whole
// column when it starts at row 0 and reaches the last sheet row.
bool IsWholeColumnRange(const TsCellRange& r) {
  return std::min(r.Row1, r.Row2) == 0 && std::max(r.Row1, r.Row2) >= kSheetMaxRows - 1;
}

// This is the same test as IsWholeColumnRange, applied to columns: the range must span column 0
// through the last sheet column.
bool IsWholeRowRange(const TsCellRange& r) {
  return std::min(r.Col1, r.Col2) == 0 && std::max(r.Col1, r.Col2) >= kSheetMaxCols - 1;
}

namespace {

// The flags come in the order top, bottom, left, right and assume a normalized range. For rows
// 3..4 and columns 1..2, cell (3,2) is top and right but not bottom or left; a single-cell range
// sets all four.
TsFormatSpot SpotIn(const TsCellRange& r, uint32_t row, uint32_t col) {
  return {row == r.Row1, row == r.Row2, col == r.Col1, col == r.Col2};
}

// The cells of the ranges get the change; whole rows and columns only in the cells they hold
// (their records carry the format for the rest).
class TsFormatCellsCommand : public TsCellBlockCommand {
 public:
  // The ranges go to the base class as ranges_. When cellEdit is set, it replaces edit for every
  // cell, and edit then only matters to the line-record commands built beside this one.
  TsFormatCellsCommand(int32_t sheet, std::vector<TsCellRange> ranges, std::string caption,
                       TsFormatEdit edit, TsCellFormatEdit cellEdit)
      : TsCellBlockCommand(sheet, std::move(ranges)),
        caption_(std::move(caption)),
        edit_(std::move(edit)),
        cellEdit_(std::move(cellEdit)) {}
  std::string Caption() const override { return caption_; }
  TsChangeFlags Flags() const override { return {chFormats, chValues}; }

 protected:
  void CheckAllowed(const TsWorksheet& sheet) const override {
    CheckSheetAllows(sheet, spFormatCells, "format cells");
  }

  // Whole-line ranges are excluded from the nested loops below, so a full column or row never
  // walks every position of the sheet.
  void Change(TsEditContext&, TsWorksheet& sheet) override {
    for (const TsCellRange& r : ranges_) {
      if (IsWholeColumnRange(r) || IsWholeRowRange(r)) {
        // The cells are gathered before any is changed, so the enumeration is not walked while
        // ChangeCell writes to the sheet.
        std::vector<PCell> cells;
        for (TCell* cell : sheet.Cells.GetRangeEnumerator(r.Row1, r.Col1, r.Row2, r.Col2))
          cells.push_back(cell);
        for (PCell cell : cells) ChangeCell(sheet, cell, SpotIn(r, cell->Row, cell->Col));
        continue;
      }
      // Every position of an ordinary range is passed through GetCell, whether it held a cell
      // before or not.
      for (uint32_t row = r.Row1; row <= r.Row2; ++row)
        for (uint32_t col = r.Col1; col <= r.Col2; ++col)
          ChangeCell(sheet, sheet.GetCell(row, col), SpotIn(r, row, col));
    }
  }

 private:
  void ChangeCell(TsWorksheet& sheet, PCell cell, const TsFormatSpot& spot) {
    // A cell without a format of its own shows its row's or column's: that is what changes.
    cell->FormatIndex = sheet.GetEffectiveCellFormatIndex(cell);
    // The per-cell edit does the whole job, so the format edit is not applied on this path.
    if (cellEdit_) {
      cellEdit_(sheet, cell, spot);
      return;
    }
    TsWorkbook& book = sheet.Book();
    // The format is copied by value, so the shared stored format stays untouched; WriteCellFormat
    // then stores the edited copy for this cell.
    TsCellFormat format = *book.GetPointerToCellFormat(cell->FormatIndex);
    edit_(book, format, spot);
    sheet.WriteCellFormat(cell, format);
  }

  std::string caption_;
  TsFormatEdit edit_;
  TsCellFormatEdit cellEdit_;
};

// The records of whole rows (columns) of the ranges.
std::unique_ptr<TsEditCommand> LineFormatCommand(int32_t sheet, bool isRow,
                                                 const std::vector<TsCellRange>& whole,
                                                 const std::string& caption,
                                                 const TsFormatEdit& edit) {
  // The ranges are copied into the lambda, so the command keeps them after the caller's vector is
  // gone.
  std::vector<TsCellRange> ranges = whole;
  return std::make_unique<TsLineRecordCommand>(
      sheet, isRow, LineSpansOf(whole, isRow), caption,
      [ranges, isRow, edit](TsWorksheet& sh) {
        TsWorkbook& book = sh.Book();
        for (const TsCellRange& r : ranges) {
          const uint32_t first = isRow ? r.Row1 : r.Col1, last = isRow ? r.Row2 : r.Col2;
          // The counter is 64-bit so that i <= last ends even when last is the largest uint32_t
          // value; a 32-bit counter would wrap to 0 there and never stop.
          for (uint64_t i = first; i <= last; ++i) {
            const uint32_t line = static_cast<uint32_t>(i);
            // Each line starts from its current record format, so the edit only changes what it
            // touches.
            const int32_t old = isRow ? sh.GetRowFormatIndex(line) : sh.GetColFormatIndex(line);
            TsCellFormat format = *book.GetPointerToCellFormat(old);
            TsFormatSpot spot;
            // A whole row spans every column, so it is always on the left and right edges. Only
            // the first and last rows get top and bottom: for rows 5..7, row 5 is top, row 7 is
            // bottom and row 6 is neither.
            if (isRow) spot = {line == first, line == last, true, true};
            else spot = {true, true, line == first, line == last};
            edit(book, format, spot);
            // The edited format is registered with the workbook, and the returned index is written
            // into the line's record.
            const int32_t index = book.AddCellFormat(format);
            if (isRow) sh.WriteRowFormatIndex(line, index);
            else sh.WriteColFormatIndex(line, index);
          }
        }
      });
}

// Later code assumes Row1 <= Row2 and Col1 <= Col2: a selection dragged from row 7 up to row 3
// becomes rows 3..7.
TsCellRange Normalized(TsCellRange r) {
  if (r.Row1 > r.Row2) std::swap(r.Row1, r.Row2);
  if (r.Col1 > r.Col2) std::swap(r.Col1, r.Col2);
  return r;
}

// The edit starts from the format's own font when the font field is in use, and from font 0
// otherwise. If that lookup gives null, it falls back to the workbook's default font. Only the
// fields the change sets are overwritten.
void EditFont(TsWorkbook& book, TsCellFormat& format, const TsFontChange& change) {
  const TsFont* current = book.GetFont(format.UsedFormattingFields.Contains(uffFont) ? format.FontIndex : 0);
  TsFont font = current ? *current : *book.GetDefaultFont();
  if (change.Name) font.FontName = *change.Name;
  if (change.Size) font.Size = *change.Size;
  if (change.Color) font.Color = *change.Color;
  // Every style from fssBold through fssUnderline is checked. Include is applied before Exclude,
  // so a style named in both ends up excluded.
  for (uint8_t s = fssBold; s <= fssUnderline; ++s) {
    const auto style = static_cast<TsFontStyle>(s);
    if (change.Include.Contains(style)) font.Style.Include(style);
    if (change.Exclude.Contains(style)) font.Style.Exclude(style);
  }
  format.FontIndex = book.FindOrAddFont(font);
  format.UsedFormattingFields.Include(uffFont);
}

// The test relies on the enum order: every kind from nfShortDateTime through nfTimeInterval counts
// as date/time.
bool IsDateTimeKind(TsNumberFormat nf) { return nf >= nfShortDateTime && nf <= nfTimeInterval; }

std::string NumberFormatText(TsNumberFormat nf, const std::string& given,
                             const TFormatSettings& fs) {
  // A given format string wins. nfGeneral with no string gives empty text, which callers treat as
  // resetting to General. Other kinds build their text from the workbook's format settings.
  if (!given.empty() || nf == nfGeneral) return given;
  return IsDateTimeKind(nf) ? DateTimeFormatText(nf, fs) : BuildNumberFormatString(nf, fs);
}

// Each border added is black. Other borders already in the format stay, so presets add to what the
// cell had.
void AddBorder(TsCellFormat& f, TsCellBorder border, TsLineStyle style) {
  f.Border.Include(border);
  f.BorderStyles[border] = TsCellBorderStyle{style, scBlack};
  f.UsedFormattingFields.Include(uffBorder);
}

}  // namespace

// The ranges are normalized in place before they are sorted. A range that is both a whole column
// and a whole row goes only into wholeCols. The composite runs the column records, then the row
// records, then the cell command, which still receives every range.
std::unique_ptr<TsEditCommand> MakeFormatCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                 std::string caption, TsFormatEdit edit,
                                                 TsCellFormatEdit cellEdit) {
  std::vector<TsCellRange> wholeCols, wholeRows;
  for (TsCellRange& r : ranges) {
    r = Normalized(r);
    if (IsWholeColumnRange(r)) wholeCols.push_back(r);
    else if (IsWholeRowRange(r)) wholeRows.push_back(r);
  }
  auto cells = std::make_unique<TsFormatCellsCommand>(sheet, std::move(ranges), caption, edit,
                                                      std::move(cellEdit));
  // With no whole lines, the cell command is returned alone rather than wrapped in a composite.
  if (wholeCols.empty() && wholeRows.empty()) return cells;
  std::vector<std::unique_ptr<TsEditCommand>> parts;
  if (!wholeCols.empty()) parts.push_back(LineFormatCommand(sheet, false, wholeCols, caption, edit));
  if (!wholeRows.empty()) parts.push_back(LineFormatCommand(sheet, true, wholeRows, caption, edit));
  parts.push_back(std::move(cells));
  return std::make_unique<TsCompositeCommand>(caption, std::move(parts));
}

std::unique_ptr<TsEditCommand> MakeFontCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                               const TsFontChange& change, std::string caption) {
  return MakeFormatCommand(sheet, std::move(ranges), std::move(caption),
                           [change](TsWorkbook& book, TsCellFormat& f, const TsFormatSpot&) {
                             EditFont(book, f, change);
                           });
}

// Turning the style on puts it in Include and turning it off puts it in Exclude, so EditFont
// changes only that one style bit. The caption is picked from kNames by the style's value.
std::unique_ptr<TsEditCommand> MakeFontStyleCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                    TsFontStyle style, bool on) {
  static const char* const kNames[] = {"Bold", "Italic", "Strike-through", "Underlined"};
  TsFontChange change;
  (on ? change.Include : change.Exclude).Include(style);
  return MakeFontCommand(sheet, std::move(ranges), change, kNames[style]);
}

// The whole font is replaced rather than edited field by field, unlike MakeFontCommand.
std::unique_ptr<TsEditCommand> MakeSetFontCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                  const TsFont& font) {
  return MakeFormatCommand(sheet, std::move(ranges), "Font",
                           [font](TsWorkbook& book, TsCellFormat& f, const TsFormatSpot&) {
                             f.FontIndex = book.FindOrAddFont(font);
                             f.UsedFormattingFields.Include(uffFont);
                           });
}

std::unique_ptr<TsEditCommand> MakeHorAlignmentCommand(int32_t sheet,
                                                       std::vector<TsCellRange> ranges,
                                                       TsHorAlignment value) {
  return MakeFormatCommand(sheet, std::move(ranges), "Alignment",
                           [value](TsWorkbook&, TsCellFormat& f, const TsFormatSpot&) {
                             f.HorAlignment = value;
                             // The used flag is set only for a value other than haDefault, so
                             // choosing the default drops horizontal alignment from the format.
                             f.UsedFormattingFields.Set(uffHorAlign, value != haDefault);
                           });
}

std::unique_ptr<TsEditCommand> MakeVertAlignmentCommand(int32_t sheet,
                                                        std::vector<TsCellRange> ranges,
                                                        TsVertAlignment value) {
  return MakeFormatCommand(sheet, std::move(ranges), "Alignment",
                           [value](TsWorkbook&, TsCellFormat& f, const TsFormatSpot&) {
                             f.VertAlignment = value;
                             // The used flag is cleared when vaDefault is chosen, in the same way
                             // as horizontal alignment.
                             f.UsedFormattingFields.Set(uffVertAlign, value != vaDefault);
                           });
}

std::unique_ptr<TsEditCommand> MakeTextRotationCommand(int32_t sheet,
                                                       std::vector<TsCellRange> ranges,
                                                       TsTextRotation value) {
  return MakeFormatCommand(sheet, std::move(ranges), "Text rotation",
                           [value](TsWorkbook&, TsCellFormat& f, const TsFormatSpot&) {
                             f.TextRotation = value;
                             // Horizontal text counts as no rotation, so its used flag is cleared.
                             f.UsedFormattingFields.Set(uffTextRotation, value != trHorizontal);
                           });
}

std::unique_ptr<TsEditCommand> MakeWordwrapCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                   bool on) {
  return MakeFormatCommand(sheet, std::move(ranges), "Word-wrap",
                           [on](TsWorkbook&, TsCellFormat& f, const TsFormatSpot&) {
                             // Word-wrap is held only as a used-field flag; there is no separate
                             // value to set.
                             f.UsedFormattingFields.Set(uffWordWrap, on);
                           });
}

std::unique_ptr<TsEditCommand> MakeBackgroundColorCommand(int32_t sheet,
                                                          std::vector<TsCellRange> ranges,
                                                          TsColor color) {
  return MakeFormatCommand(sheet, std::move(ranges), "Background color",
                           [color](TsWorkbook&, TsCellFormat& f, const TsFormatSpot&) {
                             // A transparent or undefined color means no fill at all, so the
                             // pattern is reset and the flag dropped instead of storing that
                             // color.
                             if (color == scTransparent || color == scNotDefined) {
                               f.UsedFormattingFields.Exclude(uffBackground);
                               f.Background = TsFillPattern{};
                               return;
                             }
                             f.Background = TsFillPattern{fsSolidFill, color, color};
                             f.UsedFormattingFields.Include(uffBackground);
                           });
}

std::unique_ptr<TsEditCommand> MakeNumberFormatCommand(int32_t sheet,
                                                       std::vector<TsCellRange> ranges,
                                                       TsNumberFormat numFormat,
                                                       std::string formatString) {
  // This edit is applied only to whole-line records, because a cellEdit is passed as well. Empty
  // text resets the number format fields to General. For nfCustom, the kind comes from the parsed
  // format when the workbook returns one.
  auto edit = [numFormat, formatString](TsWorkbook& book, TsCellFormat& f, const TsFormatSpot&) {
    const std::string text = NumberFormatText(numFormat, formatString, book.FormatSettings);
    if (text.empty()) {
      f.NumberFormatIndex = -1;
      f.NumberFormat = nfGeneral;
      f.NumberFormatStr.clear();
      f.UsedFormattingFields.Exclude(uffNumberFormat);
      return;
    }
    f.NumberFormatIndex = book.AddNumberFormat(text);
    const TsNumFormatParams* params = book.GetNumberFormat(f.NumberFormatIndex);
    f.NumberFormat = numFormat == nfCustom && params ? params->NumFormat() : numFormat;
    f.NumberFormatStr = text;
    f.UsedFormattingFields.Include(uffNumberFormat);
  };
  // Through the cell, which turns a value into text for "@" and back.
  auto cellEdit = [numFormat, formatString](TsWorksheet& sh, PCell cell, const TsFormatSpot&) {
    const std::string text = NumberFormatText(numFormat, formatString, sh.Book().FormatSettings);
    // Empty text is written as nfGeneral, so clearing the format is also done through the cell.
    sh.WriteNumberFormat(cell, text.empty() ? nfGeneral : numFormat, text);
  };
  return MakeFormatCommand(sheet, std::move(ranges), "Number format", edit, cellEdit);
}

std::unique_ptr<TsEditCommand> MakeDecimalsCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                   int delta) {
  // Only number cells whose format attributes can be read and whose format is not date/time are
  // changed. The count is clamped to 0..16: 15 plus 2 gives 16, and 0 minus 1 gives 0. The format
  // edit is a no-op, so whole-line records are rewritten unchanged.
  auto cellEdit = [delta](TsWorksheet& sh, PCell cell, const TsFormatSpot&) {
    if (cell->ContentType != cctNumber) return;
    int decimals = 0;
    std::string symbol;
    if (!sh.GetNumberFormatAttributes(cell, decimals, symbol)) return;
    TsNumberFormat kind = nfGeneral;
    std::string text;
    sh.ReadNumFormat(cell, kind, text);
    if (IsDateTimeKind(kind)) return;
    sh.WriteDecimals(cell, std::clamp(decimals + delta, 0, 16));
  };
  // A delta of 0 gets the "Less decimals" caption.
  return MakeFormatCommand(sheet, std::move(ranges), delta > 0 ? "More decimals" : "Less decimals",
                           [](TsWorkbook&, TsCellFormat&, const TsFormatSpot&) {}, cellEdit);
}

std::unique_ptr<TsEditCommand> MakeCellProtectionCommand(int32_t sheet,
                                                         std::vector<TsCellRange> ranges,
                                                         TsCellProtection item, bool on) {
  return MakeFormatCommand(sheet, std::move(ranges),
                           item == cpLockCell ? "Protect cell" : "Hide formulas",
                           [item, on](TsWorkbook&, TsCellFormat& f, const TsFormatSpot&) {
                             // The used flag is kept only when the protection differs from the
                             // lock-only set, so the plain locked state is not stored as a
                             // formatting field.
                             f.Protection.Set(item, on);
                             f.UsedFormattingFields.Set(
                                 uffProtection, f.Protection != TsCellProtections(cpLockCell));
                           });
}

// Edge presets draw only where the spot lies on that edge. Inner presets draw on the sides that
// face a neighbour inside the range. All, AllHor, AllVert and the diagonals draw on every cell.
// For bpsInnerHor over rows 1..3, row 1 gets south, row 2 gets north and south, and row 3 gets
// north.
void ApplyBorderPreset(TsCellFormat& f, TsBorderPreset preset, const TsFormatSpot& spot) {
  switch (preset) {
    case bpsNone:
      f.Border = {};
      f.BorderStyles = TsCellBorderStyles{};
      f.UsedFormattingFields.Exclude(uffBorder);
      break;
    case bpsTop:
      if (spot.Top) AddBorder(f, cbNorth, lsThin);
      break;
    case bpsInnerHor:
      if (!spot.Bottom) AddBorder(f, cbSouth, lsThin);
      if (!spot.Top) AddBorder(f, cbNorth, lsThin);
      break;
    case bpsBottom:
      if (spot.Bottom) AddBorder(f, cbSouth, lsThin);
      break;
    case bpsBottomThick:
      if (spot.Bottom) AddBorder(f, cbSouth, lsMedium);
      break;
    case bpsBottomDouble:
      if (spot.Bottom) AddBorder(f, cbSouth, lsDouble);
      break;
    case bpsTopBottomThick:
      if (spot.Top) AddBorder(f, cbNorth, lsMedium);
      if (spot.Bottom) AddBorder(f, cbSouth, lsMedium);
      break;
    case bpsTopDoubleBottom:
      if (spot.Top) AddBorder(f, cbNorth, lsThin);
      if (spot.Bottom) AddBorder(f, cbSouth, lsDouble);
      break;
    case bpsAllHor:
      AddBorder(f, cbNorth, lsThin);
      AddBorder(f, cbSouth, lsThin);
      break;
    case bpsLeft:
      if (spot.Left) AddBorder(f, cbWest, lsThin);
      break;
    case bpsRight:
      if (spot.Right) AddBorder(f, cbEast, lsThin);
      break;
    case bpsInnerVert:
      if (!spot.Right) AddBorder(f, cbEast, lsThin);
      if (!spot.Left) AddBorder(f, cbWest, lsThin);
      break;
    case bpsAllVert:
      AddBorder(f, cbWest, lsThin);
      AddBorder(f, cbEast, lsThin);
      break;
    case bpsDiagUp: AddBorder(f, cbDiagUp, lsThin); break;
    case bpsDiagDown: AddBorder(f, cbDiagDown, lsThin); break;
    case bpsOuter:
    case bpsOuterThick: {
      const TsLineStyle style = preset == bpsOuter ? lsThin : lsMedium;
      if (spot.Top) AddBorder(f, cbNorth, style);
      if (spot.Bottom) AddBorder(f, cbSouth, style);
      if (spot.Left) AddBorder(f, cbWest, style);
      if (spot.Right) AddBorder(f, cbEast, style);
      break;
    }
    case bpsAll:
      for (TsCellBorder b : {cbNorth, cbSouth, cbWest, cbEast}) AddBorder(f, b, lsThin);
      break;
  }
}

std::unique_ptr<TsEditCommand> MakeBordersCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                  TsBorderPreset preset) {
  return MakeFormatCommand(sheet, std::move(ranges), "Borders",
                           [preset](TsWorkbook&, TsCellFormat& f, const TsFormatSpot& spot) {
                             ApplyBorderPreset(f, preset, spot);
                           });
}

// Each range becomes its own merge step inside one composite; when merging, single cells are
// skipped, so the composite can end up with no parts.
std::unique_ptr<TsEditCommand> MakeMergeCommand(int32_t sheet,
                                                const std::vector<TsCellRange>& ranges,
                                                bool merge) {
  std::vector<std::unique_ptr<TsEditCommand>> parts;
  for (const TsCellRange& r : ranges) {
    const TsCellRange n = Normalized(r);
    // A single cell merges with nothing; unmerging it still undoes the merge it lies in.
    if (merge && n.Row1 == n.Row2 && n.Col1 == n.Col2) continue;
    parts.push_back(std::make_unique<TsMergeCellsCommand>(sheet, n, merge));
  }
  return std::make_unique<TsCompositeCommand>(merge ? "Merge cells" : "Unmerge cells",
                                              std::move(parts));
}

namespace {

class TsFormatSettingsCommand : public TsEditCommand {
 public:
  explicit TsFormatSettingsCommand(const TFormatSettings& settings) : settings_(settings) {}
  std::string Caption() const override { return "Format settings"; }
  TsChangeFlags Flags() const override { return {chValues, chFormats}; }
  void Apply(TsEditContext& ctx) override {
    TsWorkbook& book = ctx.Book();
    // The current settings are saved on every Apply, so Revert restores what was in place just
    // before this command ran.
    old_ = book.FormatSettings;
    Set(ctx, settings_);
  }
  void Revert(TsEditContext& ctx) override { Set(ctx, old_); }
  size_t MemoryUsed() const override { return sizeof(*this); }

 private:
  // Every sheet shows its values anew.
  static void Set(TsEditContext& ctx, const TFormatSettings& settings) {
    TsWorkbook& book = ctx.Book();
    book.FormatSettings = settings;
    for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) ctx.SheetChanged(*book.GetWorksheetByIndex(i));
  }
  TFormatSettings settings_, old_;
};

}  // namespace

// The settings are copied into the command, so later changes to the caller's object do not affect
// it.
std::unique_ptr<TsEditCommand> MakeFormatSettingsCommand(const TFormatSettings& settings) {
  return std::make_unique<TsFormatSettingsCommand>(settings);
}

}  // namespace cellora
