/*
 * Answers which rows of a table are header, data and totals rows, finds columns and tables by name
 * ignoring letter case, and keeps a sheet's tables in step with inserted or deleted lines.
 * ShiftLines maps each table's span through TsLineShift::MapSpan and drops the tables whose span
 * is lost. For columns, it also trims the column list for deleted columns, or gives inserted
 * columns the first free "ColumnN" name and the next id. TableNameAvailable and FindTable walk
 * every sheet of the workbook.
 */
#include "model/tables.h"

#include <algorithm>

#include "model/defined_names.h"
#include "model/line_shift.h"
#include "model/text_compare.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

bool TsTable::HeaderRows(uint32_t& first, uint32_t& last) const {
  if (HeaderRowCount == 0) return false;
  first = Range.Row1;
  // Example: Row1 = 4 and HeaderRowCount = 1 give rows 4..4. first and last are written even when
  // false is returned.
  last = Range.Row1 + HeaderRowCount - 1;
  return last <= Range.Row2;
}

bool TsTable::DataRows(uint32_t& first, uint32_t& last) const {
  // Computed in 64 bits so the sum cannot wrap and the difference may go negative. Example: Row1 =
  // Row2 = 2 with one header row gives f = 3 and l = 2, so false.
  const uint64_t f = uint64_t{Range.Row1} + HeaderRowCount;
  const int64_t l = int64_t{Range.Row2} - int64_t{TotalsRowCount};
  if (l < 0 || f > uint64_t(l)) return false;
  first = static_cast<uint32_t>(f);
  last = static_cast<uint32_t>(l);
  return true;
}

bool TsTable::TotalsRows(uint32_t& first, uint32_t& last) const {
  // The second test keeps the unsigned subtraction below from wrapping. Example: Row2 = 9 with one
  // totals row gives rows 9..9.
  if (TotalsRowCount == 0 || Range.Row2 + 1 < TotalsRowCount) return false;
  first = Range.Row2 + 1 - TotalsRowCount;
  last = Range.Row2;
  return first >= Range.Row1;
}

int32_t TsTable::ColumnIndex(std::string_view name) const {
  // The first match in list order wins.
  for (size_t i = 0; i < Columns.size(); ++i)
    if (SameTextIgnoringCase(Columns[i].Name, name)) return static_cast<int32_t>(i);
  return -1;
}

const TsTable* TsTables::TableAt(uint32_t row, uint32_t col) const {
  // Tables are tried in list order; the first one containing the cell is returned.
  for (const TsTable& t : items_)
    if (t.Contains(row, col)) return &t;
  return nullptr;
}

namespace {

// "Column1", "Column2", ...: the first such name no column of the table has.
std::string NewColumnName(const TsTable& table) {
  // Ends because a table has finitely many columns; "column1" also blocks "Column1", since
  // ColumnIndex ignores case.
  for (uint32_t n = 1;; ++n) {
    std::string name = "Column" + std::to_string(n);
    if (table.ColumnIndex(name) < 0) return name;
  }
}

uint32_t NewColumnId(const TsTable& table) {
  // An empty list gives id 1.
  uint32_t id = 0;
  for (const TsTableColumn& c : table.Columns) id = std::max(id, c.Id);
  return id + 1;
}

}  // namespace

bool TsTables::ShiftLines(const TsLineShift& shift, bool isRow, std::vector<TsNewHeader>* newHeaders) {
  bool changed = false;
  // Walks backwards so that erasing entry i leaves the entries not yet visited where they are.
  for (size_t i = items_.size(); i-- > 0;) {
    TsTable& t = items_[i];
    uint32_t& first = isRow ? t.Range.Row1 : t.Range.Col1;
    uint32_t& last = isRow ? t.Range.Row2 : t.Range.Col2;
    // The old bounds are kept because Deletes and the insertion point refer to lines as they were
    // before the shift.
    const uint32_t oldFirst = first, oldLast = last;
    uint32_t newFirst = first, newLast = last;
    const TsLineShift::TSpan span = shift.MapSpan(newFirst, newLast);
    if (span.Lost) {
      items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
      changed = true;
      continue;
    }
    if (!span.Changed) continue;
    changed = true;
    first = newFirst;
    last = newLast;
    if (isRow) {
      // Header and totals rows that were deleted leave the table without them.
      if (shift.IsDelete) {
        // Only the table's old first row counts for the header and its old last row for the
        // totals.
        if (t.HeaderRowCount > 0 && shift.Deletes(oldFirst)) t.HeaderRowCount = 0;
        if (t.TotalsRowCount > 0 && shift.Deletes(oldLast)) t.TotalsRowCount = 0;
      }
      continue;
    }
    // Columns: drop the deleted ones, add names for the inserted ones.
    if (shift.IsDelete) {
      std::vector<TsTableColumn> kept;
      for (uint32_t c = 0; c < t.Columns.size(); ++c)
        if (!shift.Deletes(oldFirst + c)) kept.push_back(std::move(t.Columns[c]));
      t.Columns = std::move(kept);
      continue;
    }
    // Example: for a table over columns 2..5, inserting at 2 shifts the table and inserting at 4
    // widens it.
    if (shift.Index <= oldFirst || shift.Index > oldLast) continue;  // moved, not grown
    // Example: oldFirst = 2 and Index = 4 give at = 2, so the new columns go before the old third
    // one.
    const size_t at = std::min<size_t>(shift.Index - oldFirst, t.Columns.size());
    // Adds no more entries than the new width (last - first + 1) allows.
    for (uint32_t k = 0; k < shift.Count && t.Columns.size() < size_t{last - first} + 1; ++k) {
      TsTableColumn column;
      column.Name = NewColumnName(t);
      column.Id = NewColumnId(t);
      // Header cells are reported only for tables with a header row, at the table's first row.
      if (newHeaders && t.HeaderRowCount > 0)
        newHeaders->push_back({t.Range.Row1, shift.Index + k, column.Name});
      t.Columns.insert(t.Columns.begin() + static_cast<ptrdiff_t>(at + k), std::move(column));
    }
  }
  return changed;
}

bool TableNameAvailable(const TsWorkbook& book, std::string_view name) {
  // A name is blocked by any table, by a workbook defined name or by a defined name of any sheet.
  if (!TsDefinedNames::ValidName(name) || FindTable(book, name)) return false;
  if (book.DefinedNames.Exists(name)) return false;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
    if (book.GetWorksheetByIndex(i)->DefinedNames.Exists(name)) return false;
  return true;
}

const TsTable* FindTable(const TsWorkbook& book, std::string_view name, TsWorksheet** sheet) {
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet* s = book.GetWorksheetByIndex(i);
    for (const TsTable& t : s->Tables.Items()) {
      if (SameTextIgnoringCase(t.DisplayName, name)) {
        // `sheet` is written only when a table is found.
        if (sheet) *sheet = s;
        return &t;
      }
    }
  }
  return nullptr;
}

}  // namespace cellora
