/*
 * Defined names: formats a name's range in two notations, checks and adds names, and keeps sheet
 * indexes right after a sheet is removed. TsDefinedNames owns its entries through unique_ptr, so
 * references returned by Item stay valid while the list grows. Lookup is a linear scan that
 * ignores letter case. Items and Assign exchange value copies, so a saved state is independent of
 * later edits to the list.
 */
#include "model/defined_names.h"

#include <fmt/format.h>

#include "model/cell_references.h"
#include "model/text_compare.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

constexpr size_t kMaxNameLength = 255;

// An index with no sheet gives an empty name.
std::string SheetNameAt(const TsWorkbook& book, int32_t index) {
  const TsWorksheet* sheet = book.GetWorksheetByIndex(index);
  return sheet ? sheet->Name() : std::string();
}

bool StartsLikeName(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\\' || c == '_';
}

}  // namespace

std::string TsDefinedName::RangeAsString(const TsWorkbook& book) const {
  std::string sheet1 = SheetNameAt(book, Range.Sheet1);
  // An illegal reference still names its first sheet: "Sheet1!#REF!".
  if (IsIllegalRef()) return fmt::format("{}!{}", sheet1, "#REF!");
  return GetCellRangeString(sheet1, SheetNameAt(book, Range.Sheet2), Range.Row1, Range.Col1,
                            Range.Row2, Range.Col2, TsCellRefFlags(), true);
}

std::string TsDefinedName::RangeAsString_ODS(const TsWorkbook& book) const {
  std::string sheet1 = SheetNameAt(book, Range.Sheet1);
  if (IsIllegalRef()) return fmt::format("${}.{}", sheet1, "#REF!");
  std::string text =
      fmt::format("${}.{}", sheet1, GetCellString(Range.Row1, Range.Col1, TsCellRefFlags()));
  // A one-cell range on one sheet is written without the ":" part.
  bool oneCell =
      Range.Sheet1 == Range.Sheet2 && Range.Row1 == Range.Row2 && Range.Col1 == Range.Col2;
  if (oneCell) return text;
  std::string sheet2 = SheetNameAt(book, Range.Sheet2);
  // If the second sheet cannot be found, the first sheet's name is used.
  if (sheet2.empty()) sheet2 = sheet1;
  return fmt::format("{}:${}.{}", text, sheet2,
                     GetCellString(Range.Row2, Range.Col2, TsCellRefFlags()));
}

void TsDefinedName::FixRemovedSheet(int32_t removedIndex) {
  if (IsFormula()) {
    // The formula's own references name their sheets; only the base sheet's index moves.
    if (removedIndex < BaseSheet) --BaseSheet;
    return;
  }
  int32_t& s1 = Range.Sheet1;
  int32_t& s2 = Range.Sheet2;
  // Example with the range on sheets 2..4. Removing sheet 1 gives 1..3, and removing sheet 2 or 3
  // gives 2..3. A range on sheet 2 alone becomes illegal when sheet 2 is removed, and removing
  // sheet 5 changes nothing.
  if (removedIndex < s1) {
    --s1;
    --s2;
  } else if (removedIndex == s1 && s1 == s2) {
    SetIllegalRef();
  } else if (removedIndex <= s2) {
    --s2;
  }
}

bool TsDefinedNames::ValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  // These characters separate parts of references and formula arguments, so a name may not contain
  // them.
  if (name.find_first_of(" .,;:") != std::string_view::npos) return false;
  if (!StartsLikeName(name[0])) return false;
  uint32_t row = 0, col = 0;
  // Anything that parses as a cell address, such as "A1", is rejected.
  if (ParseCellString(name, row, col)) return false;
  return !(name.size() == 1 &&
           (name[0] == 'C' || name[0] == 'R' || name[0] == 'c' || name[0] == 'r'));
}

int32_t TsDefinedNames::Add(std::string_view name, int32_t sheet1, int32_t sheet2, uint32_t row1,
                            uint32_t col1, uint32_t row2, uint32_t col2) {
  // Duplicates are found by the same case-insensitive search that FindIndexOf uses.
  if (!ValidName(name) || Exists(name)) return -1;
  if (row2 == UNASSIGNED_ROW_COL_INDEX) row2 = row1;
  if (col2 == UNASSIGNED_ROW_COL_INDEX) col2 = col1;
  EnsureOrder(row1, row2);
  EnsureOrder(col1, col2);
  EnsureOrder(sheet1, sheet2);
  TsCellRange3d range{row1, col1, row2, col2, sheet1, sheet2};
  items_.push_back(std::make_unique<TsDefinedName>(name, range));
  // New entries are appended, so the index is the last position.
  return Count() - 1;
}

int32_t TsDefinedNames::AddFormula(std::string_view name, std::string_view formula, int32_t baseSheet,
                                   uint32_t baseRow, uint32_t baseCol) {
  // Only one leading "=" is stripped. The empty check comes after it, so "=" alone is rejected.
  if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
  if (!ValidName(name) || Exists(name) || formula.empty()) return -1;
  // Row1 set to UNASSIGNED_ROW_COL_INDEX makes IsIllegalRef true for formula names.
  TsCellRange3d range{UNASSIGNED_ROW_COL_INDEX, 0, 0, 0, baseSheet, baseSheet};
  auto item = std::make_unique<TsDefinedName>(name, range);
  item->Formula = std::string(formula);
  item->BaseSheet = baseSheet;
  item->BaseRow = baseRow;
  item->BaseCol = baseCol;
  items_.push_back(std::move(item));
  return Count() - 1;
}

int32_t TsDefinedNames::FindIndexOf(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (SameTextIgnoringCase(items_[static_cast<size_t>(i)]->Name, name)) return i;
  }
  return -1;
}

void TsDefinedNames::Delete(int32_t index) {
  // An index out of range is ignored.
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

std::vector<TsDefinedName> TsDefinedNames::Items() const {
  std::vector<TsDefinedName> copies;
  copies.reserve(items_.size());
  // Value copies, independent of later edits to the list.
  for (const auto& item : items_) copies.push_back(*item);
  return copies;
}

void TsDefinedNames::Assign(std::vector<TsDefinedName> items) {
  items_.clear();
  items_.reserve(items.size());
  // Each copy gets its own heap entry again, so references taken before the Assign no longer refer
  // to this list's entries.
  for (TsDefinedName& item : items) items_.push_back(std::make_unique<TsDefinedName>(std::move(item)));
}

void TsDefinedNames::FixRemovedSheet(int32_t removedIndex) {
  for (auto& item : items_) item->FixRemovedSheet(removedIndex);
}

}  // namespace cellora
