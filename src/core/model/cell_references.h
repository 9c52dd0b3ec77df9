// Texts of cell references and ranges (A1, R1C1, OpenDocument), error values, colours and
// lengths, and their parsers. Every function is pure; the parsers never throw: they return false
// for any text they do not accept, whatever its length or content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/set.h"
#include "base/types.h"

namespace cellora {

// A present flag means that part of the reference is relative (written without "$").
enum TsCellRefFlag : uint8_t { rfRowRelative, rfColRelative, rfRow2Relative, rfCol2Relative };
using TsCellRefFlags = TSet<TsCellRefFlag, uint8_t>;
inline constexpr TsCellRefFlags rfAllRelative{rfRowRelative, rfColRelative, rfRow2Relative,
                                              rfCol2Relative};

// Largest column letter value ParseCellString accepts (the column index is one less).
inline constexpr uint32_t kMaxParsedColLetters = 65534;

// ---- Building texts ------------------------------------------------------------------------

// Bijective base 26: 0 -> A, 25 -> Z, 26 -> AA, 701 -> ZZ, 702 -> AAA.
std::string GetColString(uint32_t col);
std::string GetRowString(uint32_t row);
std::string GetCellString(uint32_t row, uint32_t col, TsCellRefFlags flags = rfAllRelative);
std::string GetCellRangeString(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                               TsCellRefFlags flags = rfAllRelative, bool compact = false);
// Sheet names are used as given: callers quote them (QuoteSheetName).
std::string GetCellRangeString(std::string_view sheet1, std::string_view sheet2, uint32_t row1,
                               uint32_t col1, uint32_t row2, uint32_t col2,
                               TsCellRefFlags flags = rfAllRelative, bool compact = false);

std::string GetCellString_R1C1(uint32_t row, uint32_t col, TsCellRefFlags flags = rfAllRelative,
                               uint32_t refRow = 0, uint32_t refCol = 0);
std::string GetCellRangeString_R1C1(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                    TsCellRefFlags flags = rfAllRelative, uint32_t refRow = 0,
                                    uint32_t refCol = 0);
std::string GetCellRangeString_R1C1(std::string_view sheet1, std::string_view sheet2,
                                    uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                    TsCellRefFlags flags = rfAllRelative, uint32_t refRow = 0,
                                    uint32_t refCol = 0);

std::string GetCellRangeString_ODS(std::string_view sheet1, std::string_view sheet2,
                                   uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                   TsCellRefFlags flags, bool withBrackets);
std::string GetCellRangeString_ODS(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                   TsCellRefFlags flags, bool compact, bool withBrackets);
std::string GetSheetCellRangeString_ODS(std::string_view sheet1, std::string_view sheet2,
                                        uint32_t row1, uint32_t col1, uint32_t row2,
                                        uint32_t col2, TsCellRefFlags flags, bool withBrackets);

// ---- Parsing texts ---------------------------------------------------------------------------

bool ParseCellString(std::string_view text, uint32_t& row, uint32_t& col, TsCellRefFlags& flags);
bool ParseCellString(std::string_view text, uint32_t& row, uint32_t& col);
bool ParseCellRowString(std::string_view text, uint32_t& row);
bool ParseCellColString(std::string_view text, uint32_t& col);

// Corners are returned as written; callers that need them ordered use EnsureOrder.
bool ParseCellRangeString(std::string_view text, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                          uint32_t& col2, TsCellRefFlags& flags);
bool ParseCellRangeString(std::string_view text, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                          uint32_t& col2);
bool ParseCellRangeString(std::string_view text, TsCellRange& range);
// "Sheet1!A1", "'My Sheet'!A1:B2", "Sheet1:Sheet3!A1:B2". A single cell gives
// row2 = col2 = UNASSIGNED_ROW_COL_INDEX.
bool ParseCellRangeString(std::string_view text, std::string& sheet1, std::string& sheet2,
                          uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                          TsCellRefFlags& flags);
bool ParseSheetCellString(std::string_view text, std::string& sheetName, uint32_t& row,
                          uint32_t& col, std::string_view separator = "!");

bool ParseCellString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol,
                          uint32_t& row, uint32_t& col, TsCellRefFlags& flags);
bool ParseCellRangeString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol,
                               uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                               TsCellRefFlags& flags);
bool ParseCellRangeString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol,
                               std::string& sheet1, std::string& sheet2, uint32_t& row1,
                               uint32_t& col1, uint32_t& row2, uint32_t& col2,
                               TsCellRefFlags& flags);

// OpenDocument form without the square brackets: "$Sheet1.$A$1:.B2", ".A1".
bool ParseCellRangeString_ODS(std::string_view text, std::string& sheet1, std::string& sheet2,
                              uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                              TsCellRefFlags& flags);

// ---- Sheet names and small helpers -----------------------------------------------------------

bool SheetNameNeedsQuotes(std::string_view name);
// The name enclosed in "'" with inner "'" doubled when it needs quotes, else unchanged.
std::string QuoteSheetName(std::string_view name);
// Removes one enclosing pair of "'" or of double quotes; anything else is returned unchanged.
std::string UnquoteStr(std::string_view text);

template <typename T>
void EnsureOrder(T& a, T& b) {
  if (b < a) std::swap(a, b);
}

// ---- Error values ------------------------------------------------------------------------------

std::string GetErrorValueStr(TsErrorValue error);
bool TryStrToErrorValue(std::string_view text, TsErrorValue& error);
bool TryStrToErrorValue(std::string_view text, std::string_view separator, std::string& prefix,
                        TsErrorValue& error);

// ---- Colours and lengths ----------------------------------------------------------------------

std::string GetColorName(TsColor color);
TsColor HTMLColorStrToColor(std::string_view text);
std::string ColorToHTMLColorStr(TsColor color, bool excelDialect = false);
// Throws ETabulo for an unreadable number or an unknown unit.
double HTMLLengthStrToPts(std::string_view text, std::string_view defaultUnits = "pt",
                          double pixelsPerInch = 96.0);

}  // namespace cellora
