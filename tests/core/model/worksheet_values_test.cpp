/*
 * Tests a worksheet's plain value writing and reading. It covers how each content type reads back
 * as text or number, and how number, currency and date/time formats are chosen or refused. It also
 * covers how writes, the notification counter and the read mode decide whether OnChangeCell runs;
 * the fixture records every such call in changes. Further tests cover the first/last index caches,
 * stepping to the next occupied cell, and erasing a cell with or without its format. Two
 * standalone tests follow, for CheckRoomForInsert and for TsMetaData's authors, keywords and
 * custom items.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

class WorksheetValues : public ::testing::Test {
 protected:
  // Every OnChangeCell call is appended to changes as a (row, col) pair.
  WorksheetValues() : sheet(*book.AddWorksheet("Sheet1")) {
    sheet.OnChangeCell = [this](TsWorksheet&, uint32_t row, uint32_t col) {
      changes.emplace_back(row, col);
    };
  }

  TsWorkbook book;
  TsWorksheet& sheet;
  std::vector<std::pair<uint32_t, uint32_t>> changes;
};

TEST_F(WorksheetValues, ReadAsTextPerContentType) {
  sheet.WriteText(0, 0, "abc");
  sheet.WriteNumber(1, 0, 1.5);
  sheet.WriteNumber(2, 0, 1234.5, nfFixedTh, 2);
  sheet.WriteBoolValue(3, 0, true);
  sheet.WriteBoolValue(4, 0, false);
  sheet.WriteErrorValue(5, 0, errDivideByZero);
  sheet.WriteBlank(6, 0);
  sheet.WriteDateTime(7, 0, 45365.0);  // no format: short date
  sheet.WriteDateTime(8, 0, 0.5);      // no format: long time
  sheet.WriteDateTime(9, 0, 45365.5);  // no format: date and time
  // A NaN date/time reads back as empty text, like the blank cell.
  sheet.WriteDateTime(10, 0, NAN);
  const char* expected[] = {"abc",     "1.5", "1,234.50",  "TRUE",     "FALSE",
                            "#DIV/0!", "",    "3/14/2024", "12:00:00", "3/14/2024 12:00",
                            ""};
  for (uint32_t row = 0; row < 11; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(sheet.ReadAsText(row, 0), expected[row]);
  }
  // Row 100, column 100 holds no cell; reading it gives empty text rather than an error.
  EXPECT_EQ(sheet.ReadAsText(100, 100), "");
}

TEST_F(WorksheetValues, ReadAsNumber) {
  sheet.WriteText(0, 0, "2.5");
  sheet.WriteText(1, 0, "x");
  sheet.WriteBoolValue(2, 0, true);
  sheet.WriteDateTime(3, 0, 3.25);
  // Text that parses as a number counts as that number, and text that does not gives NaN. true
  // gives 1, a date/time gives its serial, and a missing cell also gives NaN.
  EXPECT_EQ(sheet.ReadAsNumber(0, 0), 2.5);
  EXPECT_TRUE(std::isnan(sheet.ReadAsNumber(1, 0)));
  EXPECT_EQ(sheet.ReadAsNumber(2, 0), 1.0);
  EXPECT_EQ(sheet.ReadAsNumber(3, 0), 3.25);
  EXPECT_TRUE(std::isnan(sheet.ReadAsNumber(9, 9)));
}

TEST_F(WorksheetValues, WriteTextWithLineFeedTurnsWordWrapOn) {
  PCell cell = sheet.WriteText(0, 0, "a\nb");
  // The line feed in the text is expected to switch word wrap on for the cell.
  EXPECT_TRUE(sheet.ReadWordwrap(cell));
  sheet.WriteText(cell, "");
  EXPECT_EQ(cell->ContentType, cctEmpty);
}

TEST_F(WorksheetValues, EveryWriteRaisesTheCellEvent) {
  // Three writes to the same cell, one of them a blank, give three events.
  sheet.WriteNumber(2, 3, 1);
  sheet.WriteText(2, 3, "x");
  sheet.WriteBlank(2, 3);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], std::make_pair(2u, 3u));
}

TEST_F(WorksheetValues, NotificationCounterNestsAndSilences) {
  // Disabling nests. After two disables, one enable still leaves events off; only the second
  // enable turns them back on, so only the third write reports.
  book.DisableNotifications();
  book.DisableNotifications();
  sheet.WriteNumber(0, 0, 1);
  book.EnableNotifications();
  sheet.WriteNumber(0, 0, 2);
  EXPECT_TRUE(changes.empty());
  book.EnableNotifications();
  sheet.WriteNumber(0, 0, 3);
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(WorksheetValues, NoEventsWhileReading) {
  // While the workbook is in read mode, writes raise no events.
  book.SetReadWriteFlag(rwfRead);
  sheet.WriteNumber(0, 0, 1);
  book.SetReadWriteFlag(rwfNormal);
  EXPECT_TRUE(changes.empty());
}

TEST_F(WorksheetValues, RefusedFormatLeavesTheCellAsItWas) {
  PCell cell = sheet.WriteText(0, 0, "keep");
  // The inner try checks the message and rethrows, so EXPECT_THROW still sees the exception.
  EXPECT_THROW(
      {
        try {
          sheet.WriteNumber(cell, 5, nfShortDate, 2);
        } catch (const ETabulo& e) {
          EXPECT_STREQ(e.what(), "Trying to use an incompatible number format.");
          throw;
        }
      },
      ETabulo);
  // Each refused call is a different mismatch: a date format for a number, a format string that is
  // no number format, a number format for a date/time, and a non-currency kind for a currency.
  EXPECT_THROW(sheet.WriteNumber(cell, 5, nfCustom, "yyyy-mm-dd"), ETabulo);
  EXPECT_THROW(sheet.WriteNumber(cell, 5, nfCustom, "Gen"), ETabulo);
  EXPECT_THROW(sheet.WriteDateTime(cell, 5, nfCustom, "0.00"), ETabulo);
  EXPECT_THROW(sheet.WriteCurrency(cell, 5, nfFixed), ETabulo);
  // After every refusal the cell keeps its text and format index 0, and changes holds only the
  // event of the first WriteText.
  EXPECT_EQ(cell->ContentType, cctUTF8String);
  EXPECT_EQ(cell->UTF8StringValue(), "keep");
  EXPECT_EQ(cell->FormatIndex, 0);
  EXPECT_TRUE(changes.size() == 1u);
}

TEST_F(WorksheetValues, FailureMessagesNameTheFormatString) {
  PCell cell = sheet.GetCell(0, 0);
  // Each message quotes the refused format string; for WriteCurrency it names the method and its
  // allowed kinds instead.
  try {
    sheet.WriteDateTime(cell, 5, nfCustom, "0.00");
    FAIL();
  } catch (const ETabulo& e) {
    EXPECT_STREQ(e.what(), "Trying to use an incompatible date/time format (0.00).");
  }
  try {
    sheet.WriteNumber(cell, 5, nfCustom, "Gen");
    FAIL();
  } catch (const ETabulo& e) {
    EXPECT_STREQ(e.what(), "No valid number format string (Gen).");
  }
  try {
    sheet.WriteCurrency(cell, 5, nfFixed);
    FAIL();
  } catch (const ETabulo& e) {
    EXPECT_STREQ(e.what(),
                 "[TsWorksheet.WriteCurrency] ANumFormat can only be nfCurrency or nfCurrencyRed");
  }
}

TEST_F(WorksheetValues, WriteNumberFormats) {
  struct Case {
    TsNumberFormat nf;
    int decimals;
    double value;
    const char* shown;
  };
  // nfExp with 1 decimal shows 12345 as 1.2E+04. nfGeneral ignores the decimals given and shows
  // 0.5 as it is.
  const Case cases[] = {{nfFixed, 2, 3.14159, "3.14"},     {nfFixedTh, 0, 1234567, "1,234,567"},
                        {nfPercentage, 1, 0.256, "25.6%"}, {nfExp, 1, 12345, "1.2E+04"},
                        {nfFraction, 0, 0.5, "1/2"},       {nfGeneral, 2, 0.5, "0.5"}};
  uint32_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row);
    PCell cell = sheet.WriteNumber(row++, 0, c.value, c.nf, c.decimals);
    EXPECT_EQ(sheet.ReadAsText(cell), c.shown);
  }
}

TEST_F(WorksheetValues, WriteCurrencyUsesTheLocale) {
  PCell cell = sheet.WriteCurrency(0, 0, -1234.5, nfCurrency);
  // A negative currency shows in parentheses with the symbol and two decimals.
  // GetNumberFormatAttributes reports the same 2 decimals and "$".
  EXPECT_EQ(sheet.ReadAsText(cell), "($1,234.50)");
  int decimals = 0;
  std::string symbol;
  EXPECT_TRUE(sheet.GetNumberFormatAttributes(cell, decimals, symbol));
  EXPECT_EQ(decimals, 2);
  EXPECT_EQ(symbol, "$");
}

TEST_F(WorksheetValues, WriteDateTimeWithGeneralPicksAKind) {
  TsNumberFormat nf;
  std::string str;
  // With nfGeneral the kind follows the value. A fraction alone gives a long time, a whole number
  // alone a short date, and both together a short date and time.
  sheet.ReadNumFormat(sheet.WriteDateTime(0, 0, 0.25, nfGeneral), nf, str);
  EXPECT_EQ(nf, nfLongTime);
  sheet.ReadNumFormat(sheet.WriteDateTime(1, 0, 45000, nfGeneral), nf, str);
  EXPECT_EQ(nf, nfShortDate);
  sheet.ReadNumFormat(sheet.WriteDateTime(2, 0, 45000.5, nfGeneral), nf, str);
  EXPECT_EQ(nf, nfShortDateTime);
}

TEST_F(WorksheetValues, DisplayedDecimals) {
  // A general number counts its own decimals, so 1.125 gives 3. A fixed format gives its set
  // count, and text gives 0.
  EXPECT_EQ(sheet.GetDisplayedDecimals(sheet.WriteNumber(0, 0, 1.125)), 3);
  EXPECT_EQ(sheet.GetDisplayedDecimals(sheet.WriteNumber(1, 0, 2, nfFixed, 4)), 4);
  EXPECT_EQ(sheet.GetDisplayedDecimals(sheet.WriteText(2, 0, "1.5")), 0);
}

TEST_F(WorksheetValues, CachesFollowCellsAndRecords) {
  // An empty sheet reports 0 as its last row index.
  EXPECT_EQ(sheet.GetLastRowIndex(), 0u);
  sheet.WriteNumber(5, 2, 1);
  sheet.WriteNumber(3, 7, 1);
  EXPECT_EQ(sheet.GetFirstRowIndex(), 3u);
  EXPECT_EQ(sheet.GetLastRowIndex(), 5u);
  EXPECT_EQ(sheet.GetFirstColIndex(), 2u);
  EXPECT_EQ(sheet.GetLastColIndex(), 7u);
  // A column width record at 20 raises the last column index to 20. The last occupied column stays
  // at 7, the last cell's column.
  sheet.WriteColWidth(20, 10, suMillimeters);
  EXPECT_EQ(sheet.GetLastColIndex(), 20u);
  EXPECT_EQ(sheet.GetLastOccupiedColIndex(), 7u);
  // Deleting the only cell in row 5 brings the last row down to 3.
  sheet.DeleteCell(sheet.FindCell(5, 2));
  EXPECT_EQ(sheet.GetLastRowIndex(), 3u);
}

TEST_F(WorksheetValues, NextCellInRowAndCol) {
  sheet.WriteNumber(0, 0, 1);
  sheet.WriteNumber(0, 5, 1);
  sheet.WriteNumber(4, 0, 1);
  // The next cell skips empty positions: from (0,0) it goes right to (0,5) and down to (4,0). Past
  // the last cell of a row there is none.
  EXPECT_EQ(sheet.GetNextCellInRow(0, 0), sheet.FindCell(0, 5));
  EXPECT_EQ(sheet.GetNextCellInCol(0, 0), sheet.FindCell(4, 0));
  EXPECT_EQ(sheet.GetNextCellInRow(0, 5), nullptr);
}

TEST_F(WorksheetValues, EraseKeepsOrResetsTheFormat) {
  PCell cell = sheet.WriteNumber(0, 0, 1, nfFixed, 2);
  int32_t fmt = cell->FormatIndex;
  sheet.WriteComment(cell, "note");
  // Erasing with true removes the value and the comment but keeps the format index.
  sheet.EraseCell(cell, true);
  EXPECT_EQ(cell->ContentType, cctEmpty);
  EXPECT_EQ(cell->FormatIndex, fmt);
  EXPECT_FALSE(sheet.HasComment(cell));
  // With false the format index goes back to 0, and the cell stays attached to its sheet.
  sheet.EraseCell(cell, false);
  EXPECT_EQ(cell->FormatIndex, 0);
  EXPECT_EQ(cell->Worksheet, &sheet);
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

TEST(WorksheetInsertRoom, RefusesToPushARecordOutOfRange) {
  TsWorkbook book;
  TsWorksheet& sheet = *book.AddWorksheet("S");
  // An empty sheet has nothing to push, so even index 0 passes.
  sheet.CheckRoomForInsert(0, true);  // empty sheet
  // A cell just below UNASSIGNED_ROW_COL_INDEX, so a row insert at 5 would push it too far.
  sheet.WriteNumber(UNASSIGNED_ROW_COL_INDEX - 1, 0, 1);
  try {
    sheet.CheckRoomForInsert(5, true);
    FAIL();
  } catch (const ETabulo& e) {
    EXPECT_STREQ(e.what(), "Cannot insert: the last used row would move past the largest index.");
  }
  // An insert starting at UNASSIGNED_ROW_COL_INDEX has nothing at or after it and passes. The
  // column insert at 5 passes too, since nothing lies in column 5 or later.
  sheet.CheckRoomForInsert(UNASSIGNED_ROW_COL_INDEX, true);  // nothing at or after it
  sheet.CheckRoomForInsert(5, false);
  // A column width record counts as well: it makes a column insert at 0 fail.
  sheet.WriteColWidth(UNASSIGNED_ROW_COL_INDEX - 1, 5, suMillimeters);
  EXPECT_THROW(sheet.CheckRoomForInsert(0, false), ETabulo);
}

TEST(MetaData, AuthorsKeywordsAndCustomItems) {
  TsMetaData meta;
  EXPECT_TRUE(meta.IsEmpty());
  // SetCreatedBy splits the text at ';' into Authors, keeping quotes, and CreatedBy joins them
  // back into the same text.
  meta.SetCreatedBy("Ann Lee;\"Bo\" Dee");
  ASSERT_EQ(meta.Authors.size(), 2u);
  EXPECT_EQ(meta.Authors[1], "\"Bo\" Dee");
  EXPECT_EQ(meta.CreatedBy(), "Ann Lee;\"Bo\" Dee");
  meta.Keywords = {"alpha", "two words", "a,b"};
  // Keywords are joined with commas, and any containing a space or comma are put in double quotes.
  // SetKeywordsText reads that text back into the same list.
  std::string text = meta.KeywordsText();
  EXPECT_EQ(text, "alpha,\"two words\",\"a,b\"");
  meta.SetKeywordsText(text);
  EXPECT_EQ(meta.Keywords, (std::vector<std::string>{"alpha", "two words", "a,b"}));
  // AddCustom returns the item's index. A key added again keeps its index and takes the new value,
  // stored as "key=value".
  EXPECT_EQ(meta.AddCustom("k", "1"), 0);
  EXPECT_EQ(meta.AddCustom("j", "2"), 1);
  EXPECT_EQ(meta.AddCustom("k", "3"), 0);
  EXPECT_EQ(meta.Custom[0], "k=3");
  // Clear empties every part, so IsEmpty holds again.
  meta.Clear();
  EXPECT_TRUE(meta.IsEmpty());
}

}  // namespace
}  // namespace cellora
