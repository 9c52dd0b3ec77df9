/*
 * Checks how a workbook manages its worksheets: naming rules with case-folded uniqueness, which
 * sheet is active and which events fire, removal and its effect on defined names, unit conversion,
 * and parsing of sheet-qualified range strings. It also covers the reset done before reading and
 * writing, including virtual-mode checks, and the error log. MessageOf turns an ETabulo into its
 * message text so each test can compare exact wording. Each test builds its own TsWorkbook, and a
 * second workbook stands in for sheets from outside.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exceptions.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

// Returns the message of an ETabulo thrown by f, or "(no exception)" if f returns normally.
// Exceptions of other types are not caught here and go on to the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ETabulo& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(WorkbookSheets, DuplicateAndInvalidNames) {
  TsWorkbook book;
  book.AddWorksheet("Sheet1");
  EXPECT_EQ(MessageOf([&] { book.AddWorksheet("Sheet1"); }), "Duplicate worksheet \"Sheet1\".");
  // Duplicate checks ignore letter case, but the message repeats the name exactly as it was passed
  // in.
  EXPECT_EQ(MessageOf([&] { book.AddWorksheet("SHEET1"); }), "Duplicate worksheet \"SHEET1\".");
  // With the second argument true, a clashing name gets a number appended instead of raising:
  // Sheet1 becomes Sheet11, then Sheet12.
  EXPECT_EQ(book.AddWorksheet("Sheet1", true)->Name(), "Sheet11");
  EXPECT_EQ(book.AddWorksheet("Sheet1", true)->Name(), "Sheet12");
  for (const char* bad : {"a/b", "x?", "", "a*b", "[x]", "a:b", "a\\b"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(MessageOf([&] { book.AddWorksheet(bad); }),
              std::string("\"") + bad + "\" is not a valid worksheet name.");
  }
  // Only Sheet1, Sheet11 and Sheet12 were added. None of the rejected names created a sheet.
  EXPECT_EQ(book.GetWorksheetCount(), 3);
}

TEST(WorkbookSheets, NamesCompareWithUnicodeCaseFolding) {
  TsWorkbook book;
  book.AddWorksheet("Übersicht");
  EXPECT_THROW(book.AddWorksheet("übersicht"), ETabulo);
  EXPECT_EQ(book.GetWorksheetByName("ÜBERSICHT"), book.GetWorksheetByIndex(0));
  EXPECT_EQ(book.GetWorksheetIndex("übersicht"), 0);
  book.AddWorksheet("Straße");
  // Matching uses full case folding, so "ß" matches "SS" even though the two differ in length.
  EXPECT_EQ(book.GetWorksheetByName("STRASSE"), book.GetWorksheetByIndex(1));
}

TEST(WorkbookSheets, FirstSheetBecomesActive) {
  TsWorkbook book;
  std::vector<std::string> selected;
  book.OnSelectWorksheet = [&](TsWorkbook&, TsWorksheet& s) { selected.push_back(s.Name()); };
  TsWorksheet* first = book.AddWorksheet("A");
  book.AddWorksheet("B");
  // Only the first added sheet becomes active, and the select event fires once for it. Adding B
  // changes nothing.
  EXPECT_EQ(book.ActiveWorksheet(), first);
  EXPECT_EQ(selected, std::vector<std::string>{"A"});
  TsWorkbook other;
  TsWorksheet* foreign = other.AddWorksheet("X");
  EXPECT_EQ(MessageOf([&] { book.SelectWorksheet(foreign); }),
            "[TsWorkbook.SelectSheet] Worksheet does not belong to the workbook");
}

TEST(WorkbookSheets, RenameValidatesLikeAdding) {
  TsWorkbook book;
  TsWorksheet* a = book.AddWorksheet("A");
  book.AddWorksheet("B");
  int renames = 0;
  book.OnRenameWorksheet = [&](TsWorkbook&, TsWorksheet&) { ++renames; };
  EXPECT_EQ(MessageOf([&] { a->SetName("b"); }), "Duplicate worksheet \"b\".");
  EXPECT_EQ(MessageOf([&] { a->SetName("x/y"); }), "\"x/y\" is not a valid worksheet name.");
  EXPECT_EQ(MessageOf([&] { a->SetName(""); }), "\"\" is not a valid worksheet name.");
  // A rename that fails leaves the old name in place and fires no rename event.
  EXPECT_EQ(a->Name(), "A");
  // A name differing only in case does not clash with the sheet's own name.
  a->SetName("a");  // a change of letter case only
  EXPECT_EQ(a->Name(), "a");
  a->SetName("Data");
  EXPECT_EQ(book.GetWorksheetByName("data"), a);
  // Only the two successful renames fired OnRenameWorksheet.
  EXPECT_EQ(renames, 2);
}

TEST(WorkbookSheets, RemovingSheets) {
  TsWorkbook book;
  TsWorksheet* a = book.AddWorksheet("A");
  // Removing the only sheet is ignored, so the count stays 1.
  book.RemoveWorksheet(a);  // the last sheet stays
  EXPECT_EQ(book.GetWorksheetCount(), 1);
  TsWorksheet* b = book.AddWorksheet("B");
  TsWorksheet* c = book.AddWorksheet("C");
  std::vector<int32_t> removed;
  book.OnRemoveWorksheet = [&](TsWorkbook&, int32_t index) { removed.push_back(index); };
  book.SelectWorksheet(b);
  // Removing the active sheet B at index 1 makes the next sheet, C, active. C then moves to index
  // 1, which is why both removal events report 1.
  book.RemoveWorksheet(b);  // active: the next sheet takes over
  EXPECT_EQ(book.ActiveWorksheet(), c);
  book.RemoveWorksheet(c);  // active and last: the previous one
  EXPECT_EQ(book.ActiveWorksheet(), a);
  EXPECT_EQ(removed, (std::vector<int32_t>{1, 1}));
  TsWorkbook other;
  // Removing a sheet from another workbook does nothing and fires no event.
  book.RemoveWorksheet(other.AddWorksheet("Z"));  // not ours: nothing
  EXPECT_EQ(book.GetWorksheetCount(), 1);
  book.RemoveAllWorksheets();
  EXPECT_EQ(book.ActiveWorksheet(), nullptr);
  // RemoveAllWorksheets clears the active sheet and reports the index -1.
  EXPECT_EQ(removed.back(), -1);
}

TEST(WorkbookSheets, RemovingASheetFixesDefinedNames) {
  TsWorkbook book;
  book.AddWorksheet("A");
  TsWorksheet* b = book.AddWorksheet("B");
  TsWorksheet* c = book.AddWorksheet("C");
  ASSERT_EQ(book.DefinedNames.Add("OnC", 2, 2, 0, 0), 0);
  ASSERT_EQ(book.DefinedNames.Add("OnB", 1, 1, 0, 0), 1);
  ASSERT_EQ(book.DefinedNames.Add("AtoC", 0, 2, 0, 0, 1, 1), 2);
  ASSERT_EQ(c->DefinedNames.Add("Local", 2, 2, 3, 3), 0);
  // Removing B (index 1) moves every reference past it down by one. OnC goes from sheet 2 to sheet
  // 1 and now reads "C!$A$1". OnB pointed only at B and becomes an illegal reference. AtoC keeps
  // sheet 0 as its start and its end moves from 2 to 1. The name local to sheet C is fixed the
  // same way as the workbook-level names.
  book.RemoveWorksheet(b);
  EXPECT_EQ(book.DefinedNames.Item(0).RangeAsString(book), "C!$A$1");
  EXPECT_TRUE(book.DefinedNames.Item(1).IsIllegalRef());
  EXPECT_EQ(book.DefinedNames.Item(2).Range.Sheet1, 0);
  EXPECT_EQ(book.DefinedNames.Item(2).Range.Sheet2, 1);
  EXPECT_EQ(c->DefinedNames.Item(0).Range.Sheet1, 1);
}

TEST(WorkbookSheets, UnitConversion) {
  TsWorkbook book;
  struct Case {
    double value;
    TsSizeUnits from, to;
    double expected;
  };
  // 72 points give 25.4 mm, so 1 inch is taken as 72 points. One line converts to 13 points, and
  // 13 points convert back to one line.
  const Case cases[] = {
      {72, suPoints, suMillimeters, 25.4},  {1, suInches, suCentimeters, 2.54},
      {3, suCentimeters, suCentimeters, 3}, {1, suChars, suPoints, 0.5484375 * 10},
      {1, suLines, suPoints, 1.3 * 10},     {13, suPoints, suLines, 1.0},
      {25.4, suMillimeters, suInches, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_NEAR(book.ConvertUnits(c.value, c.from, c.to), c.expected, 1e-9);
  }
  // An enum value outside the supported units raises instead of returning a number.
  EXPECT_EQ(MessageOf([&] { book.ConvertUnits(1, static_cast<TsSizeUnits>(9), suPoints); }),
            "Unit not supported.");
}

TEST(WorkbookSheets, TryStrToCellRanges) {
  TsWorkbook book;
  TsWorksheet* first = book.AddWorksheet("Data");
  TsWorksheet* mine = book.AddWorksheet("My Sheet");
  TsWorksheet* sheet = nullptr;
  TsCellRangeArray ranges;
  // Quotes allow a space in the sheet name, and the last argument sets ';' as the range separator.
  // Ranges come back 0-based as {row1, col1, row2, col2}. A range without a sheet prefix, like C3,
  // uses the sheet named earlier in the list.
  ASSERT_TRUE(book.TryStrToCellRanges("'My Sheet'!A1:B2;C3", sheet, ranges, ';'));
  EXPECT_EQ(sheet, mine);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], (TsCellRange{0, 0, 1, 1}));
  EXPECT_EQ(ranges[1], (TsCellRange{2, 2, 2, 2}));
  // An unknown sheet makes the parse fail and resets the sheet out-parameter to nullptr.
  EXPECT_FALSE(book.TryStrToCellRanges("Nope!A1", sheet, ranges, ';'));
  EXPECT_EQ(sheet, nullptr);
  // With no sheet prefix, the result is Data, which is both the first sheet and the active one.
  EXPECT_TRUE(book.TryStrToCellRanges("$B$2", sheet, ranges));
  EXPECT_EQ(sheet, first);
  // A bad item fails the whole list, and the ranges array comes back empty rather than half
  // filled.
  EXPECT_FALSE(book.TryStrToCellRanges("A1,XYZ", sheet, ranges));
  EXPECT_TRUE(ranges.empty());
  TsCellRange range;
  // The sheet name is matched ignoring case, and C4:D5 becomes rows 3 to 4, columns 2 to 3.
  EXPECT_TRUE(book.TryStrToCellRange("data!C4:D5", sheet, range));
  EXPECT_EQ(range, (TsCellRange{3, 2, 4, 3}));
  // Quoted names may hold "!" and doubled quotes.
  TsWorksheet* quoted = book.AddWorksheet("It's!");
  // Inside quotes, a doubled quote stands for one quote and "!" is part of the name. The sheet
  // prefix ends at the "!" after the closing quote.
  ASSERT_TRUE(book.TryStrToCellRange("'It''s!'!B3", sheet, range));
  EXPECT_EQ(sheet, quoted);
  EXPECT_EQ(range, (TsCellRange{2, 1, 2, 1}));
  EXPECT_FALSE(book.TryStrToCellRange("'It''s!B3", sheet, range)) << "unclosed quote";
}

TEST(WorkbookSheets, PrepareBeforeReadingAndWriting) {
  TsWorkbook book;
  book.AddWorksheet("A")->WriteNumber(0, 0, 1, nfFixed, 3);
  book.AddErrorMsg("old");
  // Reading starts from a clean workbook: no sheets, one cell format, no number formats, the four
  // built-in fonts and an empty log.
  book.PrepareBeforeReading();
  EXPECT_EQ(book.GetWorksheetCount(), 0);
  EXPECT_EQ(book.GetNumCellFormats(), 1);
  EXPECT_EQ(book.GetNumberFormatCount(), 0);
  EXPECT_EQ(book.GetFontCount(), 4);
  EXPECT_TRUE(book.Log.empty());
  book.Options.Include(boVirtualMode);
  // Virtual mode cannot read without the OnReadCellData callback.
  EXPECT_EQ(MessageOf([&] { book.PrepareBeforeReading(); }),
            "[TsWorkbook.PrepareBeforeReading] Event handler \"OnReadCellData\" required for "
            "virtual mode.");
  book.AddWorksheet("B");
  // The sheet read earlier was removed, so B is now sheet 0. Writing in virtual mode raises until
  // that sheet has an OnWriteCellData callback.
  EXPECT_THROW(book.PrepareBeforeWriting(), ETabulo);
  book.GetWorksheetByIndex(0)->OnWriteCellData = [](TsWorksheet&, uint32_t, uint32_t,
                                                    const TCell*&) {};
  book.GetWorksheetByIndex(0)->VirtualRowCount = 10;
  book.GetWorksheetByIndex(0)->VirtualColCount = 3;
  book.PrepareBeforeWriting();
  uint32_t lastRow = 0, lastCol = 0;
  book.GetLastRowColIndex(lastRow, lastCol);
  // With virtual counts of 10 rows and 3 columns, the last indexes are 9 and 2.
  EXPECT_EQ(lastRow, 9u);
  EXPECT_EQ(lastCol, 2u);
}

TEST(WorkbookSheets, ErrorLog) {
  TsWorkbook book;
  book.AddErrorMsg("one");
  book.AddErrorMsg("two");
  // Messages are joined with "\n", with no newline after the last one.
  EXPECT_EQ(book.ErrorMsg(), "one\ntwo");
}

TEST(WorkbookSheets, FormatRecordFromEmptyListFails) {
  TsWorkbook book;
  book.RemoveAllCellFormats(false);
  // Once every cell format has been removed, even index 0 is out of range.
  EXPECT_EQ(MessageOf([&] { book.GetPointerToCellFormat(0); }),
            "[TsWorkbook.GetPointerToCellFormat]: No format items.");
}

}  // namespace
}  // namespace cellora
