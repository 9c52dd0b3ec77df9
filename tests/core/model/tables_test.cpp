/*
 * Checks tables on a worksheet: how a table's range splits into header, data and totals rows, how
 * tables follow inserted and deleted rows and columns, how table names are looked up across the
 * workbook, and how a column inserted inside a table gets a header cell and an undo record. Each
 * test builds its tables from SalesTable, so every expected range below starts from B2:D6.
 * Describe turns a TsTables list into one comparable string, and the shift cases compare against
 * it.
 */
#include "model/tables.h"

#include <gtest/gtest.h>

#include "model/cell_references.h"
#include "model/line_shift.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

// Sales over B2:D6: header row 2, data rows 3-5, totals row 6; columns Region, Jan, Feb.
TsTable SalesTable() {
  // Range holds 0-based Row1, Col1, Row2, Col2, so {1, 1, 5, 3} is B2:D6. HeaderRowCount is not
  // set here, and the expected "h1" strings show it starts at one.
  TsTable t;
  t.DisplayName = t.Name = "Sales";
  t.Id = 1;
  t.Range = {1, 1, 5, 3};
  t.TotalsRowCount = 1;
  for (const char* name : {"Region", "Jan", "Feb"}) {
    TsTableColumn c;
    c.Name = name;
    // Column ids count up from 1 in insertion order, giving Region 1, Jan 2, Feb 3.
    c.Id = static_cast<uint32_t>(t.Columns.size() + 1);
    t.Columns.push_back(c);
  }
  return t;
}

// Writes each table as its A1 range, its header and totals counts and its column names, all run
// together. An empty TsTables gives "", which is how the tests see that a table was removed.
std::string Describe(const TsTables& tables) {
  std::string out;
  for (const TsTable& t : tables.Items()) {
    out += GetCellRangeString(t.Range.Row1, t.Range.Col1, t.Range.Row2, t.Range.Col2);
    out += " h" + std::to_string(t.HeaderRowCount) + " t" + std::to_string(t.TotalsRowCount);
    for (const TsTableColumn& c : t.Columns) out += " " + c.Name;
  }
  return out;
}

TEST(Tables, PartsOfTheRange) {
  TsTable t = SalesTable();
  uint32_t first = 0, last = 0;
  // The ranges are sheet rows, 0-based: header row 1, data rows 2 to 4, totals row 5.
  ASSERT_TRUE(t.HeaderRows(first, last));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 1u);
  ASSERT_TRUE(t.DataRows(first, last));
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 4u);
  ASSERT_TRUE(t.TotalsRows(first, last));
  EXPECT_EQ(first, 5u);
  EXPECT_EQ(last, 5u);
  t.HeaderRowCount = 0;
  t.TotalsRowCount = 0;
  // With no header or totals rows, those parts report false and the data rows cover the whole
  // range, 1 to 5.
  EXPECT_FALSE(t.HeaderRows(first, last));
  EXPECT_FALSE(t.TotalsRows(first, last));
  ASSERT_TRUE(t.DataRows(first, last));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 5u);
  // Column lookup ignores letter case and gives -1 for a name that is not in the table.
  EXPECT_EQ(t.ColumnIndex("feb"), 2);
  EXPECT_EQ(t.ColumnIndex("Mar"), -1);
}

TEST(Tables, FollowInsertedAndDeletedLines) {
  struct TCase {
    const char* Name;
    bool IsRow, IsDelete;
    uint32_t Index, Count;
    const char* Expected;
  };
  // Index and Count are 0-based line positions. Inserting 2 rows at index 3 lands inside rows 1 to
  // 5, so the range grows to B2:D8. Inserting at 6, just past the totals row, leaves the table
  // alone. Deleting rows 0 to 9 removes the whole table, and so does deleting columns 1 to 3. New
  // columns inside the table get the names Column1, Column2 and so on, placed at the insert
  // position.
  const TCase cases[] = {
      {"rows above move it", true, false, 0, 2, "B4:D8 h1 t1 Region Jan Feb"},
      {"rows inside grow it", true, false, 3, 2, "B2:D8 h1 t1 Region Jan Feb"},
      {"rows below leave it", true, false, 6, 3, "B2:D6 h1 t1 Region Jan Feb"},
      {"deleted data rows shrink it", true, true, 2, 2, "B2:D4 h1 t1 Region Jan Feb"},
      {"deleted header row", true, true, 1, 1, "B2:D5 h0 t1 Region Jan Feb"},
      {"deleted totals row", true, true, 5, 1, "B2:D5 h1 t0 Region Jan Feb"},
      {"every row deleted", true, true, 0, 10, ""},
      {"column inserted inside", false, false, 2, 1, "B2:E6 h1 t1 Region Column1 Jan Feb"},
      {"two columns inserted at the end", false, false, 3, 2, "B2:F6 h1 t1 Region Jan Column1 Column2 Feb"},
      {"columns before move it", false, false, 0, 1, "C2:E6 h1 t1 Region Jan Feb"},
      {"deleted column leaves the list", false, true, 2, 1, "B2:C6 h1 t1 Region Feb"},
      {"deleted first columns", false, true, 0, 2, "A2:B6 h1 t1 Jan Feb"},
      {"every column deleted", false, true, 1, 3, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TsTables tables;
    tables.Add(SalesTable());
    std::vector<TsTables::TsNewHeader> headers;
    // The fourth field of TsLineShift gets the largest index for the kind of line being shifted.
    const uint32_t max = c.IsRow ? 1048575 : 16383;
    const bool changed = tables.ShiftLines(TsLineShift{c.Index, c.Count, c.IsDelete, max}, c.IsRow, &headers);
    EXPECT_EQ(Describe(tables), c.Expected);
    // The returned flag must be true exactly when the table's description changed from the
    // starting one.
    EXPECT_EQ(changed, std::string(c.Expected) != "B2:D6 h1 t1 Region Jan Feb");
    // In this list, only column inserts past the table's first column need new header cells. Each
    // one is reported in the header row (row 1) at the insert column and takes the name Column1
    // onward. Inserting at column 0 only moves the table, so no headers come back.
    if (!c.IsRow && !c.IsDelete && c.Index > 1) {
      ASSERT_EQ(headers.size(), c.Count);
      EXPECT_EQ(headers[0].Row, 1u);
      EXPECT_EQ(headers[0].Col, c.Index);
      EXPECT_EQ(headers[0].Name, "Column1");
    } else {
      EXPECT_TRUE(headers.empty());
    }
  }
}

TEST(Tables, NamesAreUniqueInTheWorkbookIgnoringCase) {
  TsWorkbook book;
  TsWorksheet& one = *book.AddWorksheet("One");
  TsWorksheet& two = *book.AddWorksheet("Two");
  two.Tables.Add(SalesTable());
  book.DefinedNames.Add("Rate", 0, 0, 0, 0);
  TsWorksheet* on = nullptr;
  // FindTable ignores case and can also return the sheet that holds the table. The sheet
  // out-parameter may be left off, as in the next call.
  EXPECT_EQ(FindTable(book, "SALES", &on), &two.Tables.Item(0));
  EXPECT_EQ(on, &two);
  EXPECT_EQ(FindTable(book, "Other"), nullptr);
  // A table name counts as taken if it matches a table or a defined name in any letter case, or if
  // it reads as a cell reference like "A1".
  EXPECT_FALSE(TableNameAvailable(book, "sales"));
  EXPECT_FALSE(TableNameAvailable(book, "RATE"));
  EXPECT_FALSE(TableNameAvailable(book, "A1"));
  EXPECT_TRUE(TableNameAvailable(book, "Sales2"));
  // TableAt takes a 0-based row and column. (2, 2) is C3, inside B2:D6, but only on the sheet that
  // holds the table.
  EXPECT_EQ(one.Tables.TableAt(2, 2), nullptr);
  EXPECT_EQ(two.Tables.TableAt(2, 2), &two.Tables.Item(0));
}

TEST(Tables, InsertingAColumnInsideWritesItsHeaderAndTheLogRestores) {
  TsWorkbook book;
  TsWorksheet& sheet = *book.AddWorksheet("S");
  sheet.Tables.Add(SalesTable());
  TsRowColEditLog log;
  // false selects columns: inserting one column at index 2 (C) splits Region from Jan.
  sheet.InsertRowsOrCols(2, 1, false, &log);
  // The new column's header cell, C2, is written into the sheet itself, not just into the table's
  // column list.
  EXPECT_EQ(sheet.ReadAsText(sheet.FindCell(1, 2)), "Column1");
  EXPECT_EQ(Describe(sheet.Tables), "B2:E6 h1 t1 Region Column1 Jan Feb");
  // The log asks for a full recalculation and keeps the table's range as it was before the insert,
  // B2:D6, so the insert can be undone.
  EXPECT_TRUE(log.RecalcAll);
  ASSERT_EQ(log.Tables.size(), 1u);
  EXPECT_EQ(log.Tables[0].Range, (TsCellRange{1, 1, 5, 3}));
}

}  // namespace
}  // namespace cellora
