// The formatting commands of the Cell menu and the toolbars: font, alignment, wrapping, rotation,
// number formats, decimals, background, borders, cell protection, merging. Each works on every
// range of a selection and is one undo step. A range that spans whole columns (rows) sets the
// format of those column (row) records and of the cells already in them, instead of creating a
// million cells.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edit/edit_command.h"
#include "model/cells.h"
#include "numformat/format_settings.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;

// Where a cell lies in the range being formatted: the border commands draw the range's edges.
struct TsFormatSpot {
  bool Top = true, Bottom = true, Left = true, Right = true;
};

// A change of one format record (a cell's, or a whole row's or column's).
using TsFormatEdit =
    std::function<void(TsWorkbook& book, TsCellFormat& format, const TsFormatSpot& spot)>;
// A change made through the cell, where it depends on the cell's content (number formats,
// decimals). Row and column records then get `TsFormatEdit` only.
using TsCellFormatEdit =
    std::function<void(TsWorksheet& sheet, PCell cell, const TsFormatSpot& spot)>;

// True when the range spans every row (column) of the sheet.
bool IsWholeColumnRange(const TsCellRange& range);
bool IsWholeRowRange(const TsCellRange& range);

// Applies `edit` to the effective format of every cell of the ranges, and to the records of
// whole rows and columns; `cellEdit`, when given, replaces `edit` for cells.
std::unique_ptr<TsEditCommand> MakeFormatCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                 std::string caption, TsFormatEdit edit,
                                                 TsCellFormatEdit cellEdit = {});

// What a font command changes; fields left empty keep the cell's own.
struct TsFontChange {
  std::optional<std::string> Name;
  std::optional<float> Size;
  std::optional<TsColor> Color;
  TsFontStyles Include, Exclude;
};
std::unique_ptr<TsEditCommand> MakeFontCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                               const TsFontChange& change, std::string caption);
// One style switched on or off ("Bold").
std::unique_ptr<TsEditCommand> MakeFontStyleCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                    TsFontStyle style, bool on);
// The whole font, as the font dialog returns it.
std::unique_ptr<TsEditCommand> MakeSetFontCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                  const TsFont& font);

std::unique_ptr<TsEditCommand> MakeHorAlignmentCommand(int32_t sheet,
                                                       std::vector<TsCellRange> ranges,
                                                       TsHorAlignment value);
std::unique_ptr<TsEditCommand> MakeVertAlignmentCommand(int32_t sheet,
                                                        std::vector<TsCellRange> ranges,
                                                        TsVertAlignment value);
std::unique_ptr<TsEditCommand> MakeTextRotationCommand(int32_t sheet,
                                                       std::vector<TsCellRange> ranges,
                                                       TsTextRotation value);
std::unique_ptr<TsEditCommand> MakeWordwrapCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                   bool on);
// A solid fill; scTransparent removes the fill.
std::unique_ptr<TsEditCommand> MakeBackgroundColorCommand(int32_t sheet,
                                                          std::vector<TsCellRange> ranges,
                                                          TsColor color);
// A number format kind; `formatString` overrides the kind's text built from the workbook's
// settings (fractions, custom formats).
std::unique_ptr<TsEditCommand> MakeNumberFormatCommand(int32_t sheet,
                                                       std::vector<TsCellRange> ranges,
                                                       TsNumberFormat numFormat,
                                                       std::string formatString = {});
// One decimal more (delta 1) or less (-1) than each number cell shows now.
std::unique_ptr<TsEditCommand> MakeDecimalsCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                   int delta);
std::unique_ptr<TsEditCommand> MakeCellProtectionCommand(int32_t sheet,
                                                         std::vector<TsCellRange> ranges,
                                                         TsCellProtection item, bool on);

// The border commands of the toolbar, in their menu order.
enum TsBorderPreset : uint8_t {
  bpsNone, bpsTop, bpsInnerHor, bpsBottom, bpsBottomThick, bpsBottomDouble, bpsTopBottomThick,
  bpsTopDoubleBottom, bpsAllHor, bpsLeft, bpsRight, bpsInnerVert, bpsAllVert, bpsDiagUp,
  bpsDiagDown, bpsOuter, bpsOuterThick, bpsAll
};
// Thin black lines, medium for the thick presets and double for the double ones; added to the
// borders a cell has, except bpsNone, which removes them all.
std::unique_ptr<TsEditCommand> MakeBordersCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                                  TsBorderPreset preset);
// Applies a preset to one format record (for the command and for previews).
void ApplyBorderPreset(TsCellFormat& format, TsBorderPreset preset, const TsFormatSpot& spot);

// Merges each range (merge) or unmerges every merged range touching them, as one step.
std::unique_ptr<TsEditCommand> MakeMergeCommand(int32_t sheet, const std::vector<TsCellRange>& ranges,
                                                bool merge);

// The workbook's locale record (separators, currency, date and time formats and names), as the
// format settings dialog sets it.
std::unique_ptr<TsEditCommand> MakeFormatSettingsCommand(const TFormatSettings& settings);

}  // namespace cellora
