/*
 * Checks how cell formatting is stored as shared records in the workbook's format list. Equal
 * formats reuse one record, resetting every attribute falls back to record 0, fonts are
 * deduplicated ignoring the case of the name, and format indexes are checked against their bounds.
 * The fixture holds one workbook and a reference to its first sheet. Each write goes through the
 * worksheet, and the tests read the resulting FormatIndex or the record it points to in the
 * workbook.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

class WorksheetFormats : public ::testing::Test {
 protected:
  // book is declared before sheet, so it is built first and AddWorksheet can run in sheet's
  // initializer. Swapping the two members would call into a workbook that has not been built yet.
  WorksheetFormats() : sheet(*book.AddWorksheet("Sheet1")) {}
  TsWorkbook book;
  TsWorksheet& sheet;
};

TEST_F(WorksheetFormats, EqualFormattingSharesOneRecord) {
  int32_t before = book.GetNumCellFormats();
  for (uint32_t row = 0; row < 1000; ++row) {
    PCell cell = sheet.GetCell(row, 0);
    sheet.WriteHorAlignment(cell, haCenter);
    sheet.WriteBackgroundColor(cell, scRed);
  }
  // one record after the alignment, one with alignment and background
  EXPECT_EQ(book.GetNumCellFormats(), before + 2);
  EXPECT_EQ(sheet.FindCell(0, 0)->FormatIndex, sheet.FindCell(999, 0)->FormatIndex);
  // undoing every change returns to the default record
  PCell cell = sheet.FindCell(0, 0);
  sheet.WriteHorAlignment(cell, haDefault);
  sheet.WriteBackgroundColor(cell, scTransparent);
  // Record 0 is the default format, and a cell whose attributes all match it goes back to index 0.
  EXPECT_EQ(cell->FormatIndex, 0);
}

TEST_F(WorksheetFormats, DefaultRecordIsFoundWhateverItsName) {
  TsCellFormat format;
  format.Protection = TsCellProtections(cpLockCell);
  // A lone cpLockCell protection matches the default record.
  EXPECT_EQ(book.AddCellFormat(format), 0);
  format.Name = "Named";
  // The format name is not compared when looking for the default record.
  EXPECT_EQ(book.AddCellFormat(format), 0);
  // Fields whose uff flag is not in UsedFormattingFields are ignored in the comparison, so
  // FontIndex 3 alone still matches record 0.
  format.FontIndex = 3;  // not in force without uffFont
  EXPECT_EQ(book.AddCellFormat(format), 0);
  format.UsedFormattingFields.Include(uffFont);
  EXPECT_NE(book.AddCellFormat(format), 0);
}

TEST_F(WorksheetFormats, FontsAreReusedAndValidated) {
  PCell a = sheet.GetCell(0, 0);
  PCell b = sheet.GetCell(0, 1);
  int32_t fonts = book.GetFontCount();
  int32_t i1 = sheet.WriteFont(a, "Courier", 12, fssBold, scRed);
  // Font lookup ignores case in the name, so both cells share one new font and therefore one
  // format record.
  int32_t i2 = sheet.WriteFont(b, "COURIER", 12, fssBold, scRed);
  EXPECT_EQ(i1, i2);
  EXPECT_EQ(book.GetFontCount(), fonts + 1);
  EXPECT_EQ(a->FormatIndex, b->FormatIndex);
  // GetFontCount is one past the last valid font index.
  EXPECT_THROW(sheet.WriteFontIndex(a, book.GetFontCount()), ETabulo);
  sheet.WriteFontStyle(a, fssItalic);
  // Changing only the style keeps the other font attributes of the cell.
  EXPECT_EQ(sheet.ReadCellFont(a)->FontName, "Courier");
  EXPECT_TRUE(sheet.ReadCellFont(a)->Style.Contains(fssItalic));
  // A null cell reads as the workbook's default font.
  EXPECT_EQ(sheet.ReadCellFont(nullptr), book.GetDefaultFont());
}

TEST_F(WorksheetFormats, BuiltinFonts) {
  ASSERT_EQ(book.BuiltinFontCount(), 4);
  EXPECT_EQ(book.GetFont(0)->FontName, "Arial");
  EXPECT_EQ(book.GetFont(0)->Size, 10.0f);
  // The built-in fonts 1 to 3 differ from font 0 only as checked here: blue underline, bold and
  // italic.
  EXPECT_EQ(book.GetFont(1)->Style, TsFontStyles(fssUnderline));
  EXPECT_EQ(book.GetFont(1)->Color, scBlue);
  EXPECT_EQ(book.GetFont(2)->Style, TsFontStyles(fssBold));
  EXPECT_EQ(book.GetFont(3)->Style, TsFontStyles(fssItalic));
  book.SetDefaultFont("Calibri", 11);
  // SetDefaultFont renames all four built-in fonts, not just font 0.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(book.GetFont(i)->FontName, "Calibri");
  // Font name matching ignores case, and the bold size-11 black font is built-in font 2.
  EXPECT_EQ(book.FindFont("calibri", 11, fssBold, scBlack), 2);
}

TEST_F(WorksheetFormats, CellFormatIndexBounds) {
  PCell cell = sheet.GetCell(0, 0);
  // A negative index is written as 0, the default record.
  sheet.WriteCellFormatIndex(cell, -5);
  EXPECT_EQ(cell->FormatIndex, 0);
  try {
    // GetNumCellFormats is one past the last valid format index.
    sheet.WriteCellFormatIndex(cell, book.GetNumCellFormats());
    FAIL();
  } catch (const ETabulo& e) {
    EXPECT_STREQ(e.what(), "[Worksheet.WriteCellFormat] Invalid cell format index.");
  }
}

TEST_F(WorksheetFormats, SolidFillWithTransparentPatternUsesBackgroundColour) {
  PCell cell = sheet.GetCell(0, 0);
  sheet.WriteBackground(cell, fsSolidFill, scTransparent, scRed);
  TsCellFormat format;
  sheet.ReadCellFormat(cell, format);
  // With a solid fill and a transparent pattern colour, the background colour moves into FgColor,
  // so the fill is read back as red.
  EXPECT_EQ(format.Background.FgColor, scRed);
  EXPECT_EQ(sheet.ReadBackgroundColor(cell), scRed);
}

TEST_F(WorksheetFormats, TextFormatRoundTrip) {
  PCell cell = sheet.WriteNumber(0, 0, 12);
  // Switching a number cell to text format turns its content into the string "12".
  sheet.WriteNumberFormat(cell, nfText, "@");
  EXPECT_EQ(cell->ContentType, cctUTF8String);
  EXPECT_EQ(cell->UTF8StringValue(), "12");
  // Switching to a number format parses the string back into a number.
  sheet.WriteNumberFormat(cell, nfFixed);
  EXPECT_EQ(cell->ContentType, cctNumber);
  EXPECT_EQ(cell->NumberValue, 12);

  PCell other = sheet.WriteNumber(1, 0, 12);
  sheet.WriteNumberFormat(other, nfText, "@");
  // nfGeneral does not convert text back to a number, so the content stays a string.
  sheet.WriteNumberFormat(other, nfGeneral);
  EXPECT_EQ(other->ContentType, cctUTF8String);
}

TEST_F(WorksheetFormats, DateTimeFormatRefusesNumberKinds) {
  PCell cell = sheet.WriteDateTime(0, 0, 45000);
  try {
    sheet.WriteDateTimeFormat(cell, nfFixed);
    FAIL();
  } catch (const ETabulo& e) {
    // WriteDateTimeFormat rejects number kinds like nfFixed with this message before it changes
    // anything.
    EXPECT_STREQ(e.what(), "WriteDateTimeFormat can only be called with date/time formats.");
  }
  sheet.WriteDateTimeFormat(cell, nfCustom, "yyyy-mm-dd");
  // The serial value 45000 shown with "yyyy-mm-dd" reads as 2023-03-15.
  EXPECT_EQ(sheet.ReadAsText(cell), "2023-03-15");
}

TEST_F(WorksheetFormats, WriteDecimals) {
  PCell cell = sheet.WriteNumber(0, 0, 3.14159);
  sheet.WriteDecimals(cell, 3);
  // The value is rounded for display only: 3.14159 shows as "3.142" with three decimals and as "3"
  // with none.
  EXPECT_EQ(sheet.ReadAsText(cell), "3.142");
  sheet.WriteDecimals(cell, 0);
  EXPECT_EQ(sheet.ReadAsText(cell), "3");
  PCell pct = sheet.WriteNumber(1, 0, 0.256, nfPercentage, 0);
  sheet.WriteDecimals(pct, 1);
  // WriteDecimals keeps the percentage kind: 0.256 with one decimal shows as "25.6%".
  EXPECT_EQ(sheet.ReadAsText(pct), "25.6%");
}

TEST_F(WorksheetFormats, CellFormatAsString) {
  PCell cell = sheet.GetCell(0, 0);
  sheet.WriteBorders(cell, {cbNorth, cbSouth});
  sheet.WriteWordwrap(cell, true);
  // Word-wrap comes first, then the number format, then the borders joined by "+", with "; "
  // between parts. Record 0 lists only its number format.
  EXPECT_EQ(book.GetCellFormatAsString(cell->FormatIndex), "Word-wrap; nfGeneral; cbNorth+cbSouth");
  EXPECT_EQ(book.GetCellFormatAsString(0), "nfGeneral");
}

TEST_F(WorksheetFormats, ProtectionFlagOnlyWhenNotTheDefault) {
  PCell cell = sheet.GetCell(0, 0);
  sheet.WriteCellProtection(cell, {cpLockCell, cpHideFormulas});
  // A protection set other than the default marks uffProtection as used.
  EXPECT_TRUE(sheet.ReadUsedFormatting(cell).Contains(uffProtection));
  sheet.WriteCellProtection(cell, cpLockCell);
  // Going back to lock-only matches the default record again.
  EXPECT_EQ(cell->FormatIndex, 0);
  // A null cell reads as locked, the default protection.
  EXPECT_EQ(sheet.ReadCellProtection(nullptr), TsCellProtections(cpLockCell));
}

}  // namespace
}  // namespace cellora
