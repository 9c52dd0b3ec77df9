// Tables: named ranges of a worksheet with a header row, data rows and an optional totals row,
// whose columns have names. Formulas refer to them by name ("Sales[Amount]"), so a reference
// follows the table as it grows, shrinks or moves with inserted and deleted lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/types.h"

namespace cellora {

struct TsLineShift;
class TsWorkbook;
class TsWorksheet;

// Attributes of a file element this program does not interpret, in file order, written back as
// they came.
using TsKeptAttributes = std::vector<std::pair<std::string, std::string>>;

struct TsTableColumn {
  std::string Name;
  uint32_t Id = 0;
  // What the totals row shows under this column: a function ("sum", "average", "custom", ...)
  // or a label; empty when nothing.
  std::string TotalsRowFunction;
  std::string TotalsRowLabel;
  TsKeptAttributes OtherAttributes;
  // Child elements as written in the file (calculated column and totals formulas, ...).
  std::string InnerXml;
};

class TsTable {
 public:
  // The name formulas use; `Name` is the file's internal name (usually the same).
  std::string DisplayName;
  std::string Name;
  uint32_t Id = 0;
  TsCellRange Range{};  // header and totals rows included
  uint32_t HeaderRowCount = 1;
  uint32_t TotalsRowCount = 0;
  std::vector<TsTableColumn> Columns;

  // The rest of the file's table, kept to be written back: other attributes of the table, the
  // autofilter (its own range follows the table's), and the elements after the columns (style
  // information, sort state, extensions).
  TsKeptAttributes OtherAttributes;
  bool HasAutoFilter = false;
  std::string AutoFilterInnerXml;
  std::string SortStateXml;
  std::string TailXml;
  // The range when the table was read: the filter conditions and the sort state name columns
  // and cells of that range.
  TsCellRange ReadRange{};

  // Rows of the parts; false when the table has none (a data area is never empty in a valid
  // table, but a damaged file may have one).
  bool HeaderRows(uint32_t& first, uint32_t& last) const;
  bool DataRows(uint32_t& first, uint32_t& last) const;
  bool TotalsRows(uint32_t& first, uint32_t& last) const;
  // Index of the column named `name` (letter case ignored), -1 when there is none.
  int32_t ColumnIndex(std::string_view name) const;
  bool Contains(uint32_t row, uint32_t col) const {
    return row >= Range.Row1 && row <= Range.Row2 && col >= Range.Col1 && col <= Range.Col2;
  }
};

// The tables of one worksheet.
class TsTables {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TsTable& Item(int32_t index) { return items_[static_cast<size_t>(index)]; }
  const TsTable& Item(int32_t index) const { return items_[static_cast<size_t>(index)]; }
  bool Empty() const { return items_.empty(); }
  const std::vector<TsTable>& Items() const { return items_; }
  void Assign(std::vector<TsTable> items) { items_ = std::move(items); }
  void Add(TsTable table) { items_.push_back(std::move(table)); }
  void Delete(int32_t index) { items_.erase(items_.begin() + index); }
  void Clear() { items_.clear(); }

  // The table holding cell (row, col), or null.
  const TsTable* TableAt(uint32_t row, uint32_t col) const;

  // Follows inserted or deleted rows or columns of the sheet: a table grows with lines inserted
  // inside it and shrinks with lines deleted from it (deleted columns leave its column list;
  // inserted ones join it under new names, returned with their header cells so that the caller
  // can write them); a table whose lines are all deleted goes. True when a table changed.
  struct TsNewHeader {
    uint32_t Row, Col;
    std::string Name;
  };
  bool ShiftLines(const TsLineShift& shift, bool isRow, std::vector<TsNewHeader>* newHeaders = nullptr);

 private:
  std::vector<TsTable> items_;
};

// Is `name` usable as a new table name in `book`: a valid name and no table of any sheet (nor a
// defined name) carries it yet, letter case ignored.
bool TableNameAvailable(const TsWorkbook& book, std::string_view name);

// The table named `name` in `book` (letter case ignored), and its sheet; null when there is none.
const TsTable* FindTable(const TsWorkbook& book, std::string_view name, TsWorksheet** sheet = nullptr);

}  // namespace cellora
