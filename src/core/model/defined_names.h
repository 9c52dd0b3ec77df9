// Defined names: a name for a 3-D cell range, or for a formula (a constant, a calculation,
// references relative to the cell that uses the name). The workbook has one list for names of
// the whole workbook and every worksheet one for names of that sheet only; formulas use both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace cellora {

class TsWorkbook;

class TsDefinedName {
 public:
  TsDefinedName(std::string_view name, const TsCellRange3d& range) : Name(name), Range(range) {}

  std::string Name;
  TsCellRange3d Range;
  // A name that holds a formula: its text in the A1 dialect, without "=". Its relative
  // references count from the base cell: used in another cell they move by that cell's distance
  // from the base. Unqualified references are on the base sheet. Range is unused (an illegal
  // reference) for such a name.
  std::string Formula;
  int32_t BaseSheet = 0;
  uint32_t BaseRow = 0, BaseCol = 0;
  bool IsFormula() const { return !Formula.empty(); }

  // A range whose only row or column was deleted, or whose only sheet was removed.
  bool IsIllegalRef() const { return Range.Row1 == UNASSIGNED_ROW_COL_INDEX; }
  void SetIllegalRef() { Range.Row1 = UNASSIGNED_ROW_COL_INDEX; }

  // Sheet1!$A$1:$B$3, or Sheet1!#REF! for an illegal reference.
  std::string RangeAsString(const TsWorkbook& book) const;
  // $Sheet1.$A$1:$Sheet1.$B$3, or $Sheet1.#REF!.
  std::string RangeAsString_ODS(const TsWorkbook& book) const;

  // Adjusts the sheet span after the sheet at `removedIndex` left the workbook; a range on that
  // sheet alone becomes an illegal reference.
  void FixRemovedSheet(int32_t removedIndex);
};

class TsDefinedNames {
 public:
  // 1 to 255 characters, none of " .,;:", beginning with A-Z, a-z, "\" or "_", not an A1 cell
  // address and not one of the single letters C, R, c, r.
  static bool ValidName(std::string_view name);

  // Index of a new entry, or -1 when the name is invalid or already in this list (letter case
  // ignored). row2/col2 of UNASSIGNED_ROW_COL_INDEX take row1/col1; corners are stored in order.
  int32_t Add(std::string_view name, int32_t sheet1, int32_t sheet2, uint32_t row1, uint32_t col1,
              uint32_t row2 = UNASSIGNED_ROW_COL_INDEX, uint32_t col2 = UNASSIGNED_ROW_COL_INDEX);
  // Index of a new name holding a formula (see TsDefinedName::Formula), or -1 as for Add.
  int32_t AddFormula(std::string_view name, std::string_view formula, int32_t baseSheet,
                     uint32_t baseRow = 0, uint32_t baseCol = 0);
  int32_t FindIndexOf(std::string_view name) const;
  bool Exists(std::string_view name) const { return FindIndexOf(name) != -1; }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TsDefinedName& Item(int32_t index) { return *items_[static_cast<size_t>(index)]; }
  const TsDefinedName& Item(int32_t index) const { return *items_[static_cast<size_t>(index)]; }
  void Delete(int32_t index);
  void Clear() { items_.clear(); }

  // Copies of the entries, in list order, and the list replaced by such copies (an undo puts
  // back what an edit changed). Parsed formulas look names up by name when they are evaluated,
  // so they see the restored ranges.
  std::vector<TsDefinedName> Items() const;
  void Assign(std::vector<TsDefinedName> items);

  void FixRemovedSheet(int32_t removedIndex);

 private:
  std::vector<std::unique_ptr<TsDefinedName>> items_;
};

}  // namespace cellora
