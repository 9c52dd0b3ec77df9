// Tables in OpenDocument files are database ranges: a name and a range whose first row holds the
// column names. The formulas that name tables are written with the cells they stand for, so a
// database range carries the table itself only: its columns are read from the header cells.

#include <algorithm>
#include <string>

#include "formats/ods/ods_reader.h"
#include "formats/ods/ods_writer.h"
#include "model/cell_references.h"
#include "model/tables.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

void TsSpreadOpenDocWriter::WriteDatabaseRanges() {
  TsOdsTextBuffer& out = *out_;
  bool any = false;
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const TsWorksheet& sheet = *workbook_.GetWorksheetByIndex(i);
    const std::string name = QuoteSheetName(sheet.Name());
    for (const TsTable& t : sheet.Tables.Items()) {
      if (!any) out << "<table:database-ranges>";
      any = true;
      out << "<table:database-range table:name=\"";
      out.EscapedAttr(t.DisplayName);
      out << "\" table:target-range-address=\"";
      out.EscapedAttr(name + "." + GetCellString(t.Range.Row1, t.Range.Col1, TsCellRefFlags{}) + ":" + name + "." +
                      GetCellString(t.Range.Row2, t.Range.Col2, TsCellRefFlags{}));
      out << "\"";
      if (t.HeaderRowCount == 0) out << " table:contains-header=\"false\"";  // not read back as a table
      if (t.HasAutoFilter && t.HeaderRowCount > 0) out << " table:display-filter-buttons=\"true\"";
      out << " />";
    }
  }
  WriteKeptDatabaseRanges(any);
  if (any) out << "</table:database-ranges>";
}

// Named database ranges whose first row names their columns become tables; the unnamed ones
// other programs keep for a sheet's filter ("__Anonymous_Sheet_DB__0") do not.
void TsSpreadOpenDocReader::ReadDatabaseRanges(const pugi::xml_node& ranges) {
  for (pugi::xml_node n = ranges.child("table:database-range"); n; n = n.next_sibling("table:database-range")) {
    const std::string name = n.attribute("table:name").value();
    if (name.rfind("__", 0) == 0 || !TableNameAvailable(workbook_, name)) {
      KeepDatabaseRange(n);
      continue;
    }
    std::string sheet1, sheet2;
    uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    TsCellRefFlags flags;
    if (!ParseCellRangeString_ODS(n.attribute("table:target-range-address").value(), sheet1, sheet2, r1, c1, r2, c2,
                                  flags))
      continue;
    TsWorksheet* sheet = workbook_.GetWorksheetByName(sheet1);
    if (!sheet || (!sheet2.empty() && sheet2 != sheet1) || r2 == UNASSIGNED_ROW_COL_INDEX ||
        c2 == UNASSIGNED_ROW_COL_INDEX || c2 - c1 > 16383) {
      KeepDatabaseRange(n);
      continue;
    }
    TsTable t;
    t.DisplayName = t.Name = name;
    t.Range = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    t.HasAutoFilter = std::string_view(n.attribute("table:display-filter-buttons").value()) == "true";
    // A table's header cells hold its column names; a database range without such a row (other
    // programs' plain data ranges) stays out.
    if (std::string_view(n.attribute("table:contains-header").value()) == "false" || t.Range.Row2 == t.Range.Row1) {
      KeepDatabaseRange(n);
      continue;
    }
    bool named = true;
    for (uint32_t c = t.Range.Col1; c <= t.Range.Col2 && named; ++c) {
      const TCell* cell = sheet->FindCell(t.Range.Row1, c);
      TsTableColumn column;
      column.Id = c - t.Range.Col1 + 1;
      column.Name = cell && cell->ContentType == cctUTF8String ? std::string(cell->UTF8StringValue()) : std::string();
      named = !column.Name.empty() && t.ColumnIndex(column.Name) < 0;
      t.Columns.push_back(std::move(column));
    }
    if (!named) {
      KeepDatabaseRange(n);
      continue;
    }
    t.ReadRange = t.Range;
    sheet->Tables.Add(std::move(t));
  }
}

}  // namespace cellora
