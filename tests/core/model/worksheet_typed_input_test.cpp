/*
 * Checks how WriteCellValueAsString turns typed text into a number, date/time, boolean or string
 * cell, and which number format the cell gets along the way. Each test writes into the fixture's
 * one sheet and reads the result back through the cell's content fields and NumFormatOf. The
 * outcome changes with the soAutoDetectCellType option, the workbook's FormatSettings, a format
 * already on the cell or its row, and markup in the text. Tests set these before writing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/workbook.h"
#include "model/worksheet.h"
#include "numformat/date_time.h"

namespace cellora {
namespace {

class TypedInput : public ::testing::Test {
 protected:
  TypedInput() : sheet(*book.AddWorksheet("Sheet1")) {}

  // Reads only the number format kind of a cell; the format string that ReadNumFormat fills in is
  // dropped.
  TsNumberFormat NumFormatOf(const TCell* cell) {
    TsNumberFormat nf;
    std::string str;
    sheet.ReadNumFormat(cell, nf, str);
    return nf;
  }

  TsWorkbook book;
  TsWorksheet& sheet;
};

// Builds a date serial through TryEncodeDate so expectations never hard-code serials. A date it
// refuses fails the test and yields 0.
double Date(int y, unsigned m, unsigned d) {
  double serial = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, serial));
  return serial;
}

TEST_F(TypedInput, DetectsTypeWithAutoDetection) {
  struct Case {
    const char* text;
    TCellContentType type;
    double value;  // number or date/time serial; ignored for text
    TsNumberFormat format;
    const char* textValue;
  };
  // Worked values: "12:30" is 12.5 hours, so 12.5/24 of a day. "1:30 PM" adds 12 hours to 1.5,
  // giving 13.5/24. "1 1/2" is 1 + 1/2 = 1.5. A leading apostrophe forces text and is itself
  // dropped. "#N/A" and "=A1" stay plain strings, not errors or formulas.
  const Case cases[] = {
      {"007", cctNumber, 7, nfGeneral, ""},
      {"'007", cctUTF8String, 0, nfGeneral, "007"},
      {"-12.5", cctNumber, -12.5, nfGeneral, ""},
      {"1,234.5", cctNumber, 1234.5, nfGeneral, ""},
      {"50%", cctNumber, 0.5, nfPercentage, ""},
      {"1 1/2", cctNumber, 1.5, nfFraction, ""},
      {"3/16", cctNumber, 0.1875, nfFraction, ""},
      {"12 USD", cctNumber, 12, nfCurrencyRed, ""},
      {"$ -12", cctNumber, -12, nfCurrencyRed, ""},
      {"12:30", cctDateTime, 12.5 / 24, nfShortTime, ""},
      {"12:30:15 PM", cctDateTime, (12 * 3600 + 30 * 60 + 15) / 86400.0, nfLongTimeAM, ""},
      {"1:30 PM", cctDateTime, 13.5 / 24, nfShortTimeAM, ""},
      {"12:30:15", cctDateTime, (12 * 3600 + 30 * 60 + 15) / 86400.0, nfLongTime, ""},
      {"3/14/2024", cctDateTime, Date(2024, 3, 14), nfShortDate, ""},
      {"3/14/2024 12:00", cctDateTime, Date(2024, 3, 14) + 0.5, nfShortDateTime, ""},
      {"TRUE", cctBool, 1, nfGeneral, ""},
      {"#N/A", cctUTF8String, 0, nfGeneral, "#N/A"},
      {"hello", cctUTF8String, 0, nfGeneral, "hello"},
      {"100% sure", cctUTF8String, 0, nfGeneral, "100% sure"},
      {"hello%", cctUTF8String, 0, nfGeneral, "hello%"},
      {"=A1", cctUTF8String, 0, nfGeneral, "=A1"},
  };
  // Each case writes its own row in column 0, so earlier cells cannot affect later ones.
  uint32_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PCell cell = sheet.WriteCellValueAsString(row++, 0, c.text);
    ASSERT_EQ(cell->ContentType, c.type);
    if (c.type == cctNumber) {
      EXPECT_NEAR(cell->NumberValue, c.value, 1e-9);
    } else if (c.type == cctDateTime) {
      EXPECT_NEAR(cell->DateTimeValue, c.value, 1e-9);
    } else if (c.type == cctBool) {
      EXPECT_EQ(cell->BoolValue, c.value != 0);
    } else {
      EXPECT_EQ(cell->UTF8StringValue(), c.textValue);
    }
    // The format check covers every type, so the string cases are expected to keep nfGeneral.
    EXPECT_EQ(NumFormatOf(cell), c.format);
    EXPECT_FALSE(sheet.HasFormula(cell));
  }
}

TEST_F(TypedInput, LogicalWordsInAnyCaseAreBooleans) {
  struct Case {
    const char* text;
    TCellContentType type;
    bool value;
  } const cases[] = {{"TRUE", cctBool, true},    {"false", cctBool, false}, {"True", cctBool, true},
                     {" FaLsE ", cctBool, false}, {"'TRUE", cctUTF8String, false},
                     {"TRUEx", cctUTF8String, false}, {"yes", cctUTF8String, false}};
  // Booleans match in any case, and spaces around the word are ignored. The match must be the
  // whole word: "TRUEx" and "yes" stay text.
  uint32_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PCell cell = sheet.WriteCellValueAsString(row++, 0, c.text);
    ASSERT_EQ(cell->ContentType, c.type);
    if (c.type == cctBool) {
      EXPECT_EQ(cell->BoolValue, c.value);
    }
  }
  // A boolean reads back in capitals however it was typed.
  EXPECT_EQ("TRUE", sheet.ReadAsText(0, 0));
  EXPECT_EQ("TRUE", sheet.ReadAsText(4, 0));  // kept as the text typed after the apostrophe
  // Also without the type detection, as the logical words are not a format.
  sheet.Options.Exclude(soAutoDetectCellType);
  EXPECT_EQ(cctBool, sheet.WriteCellValueAsString(10, 0, "false")->ContentType);
}

TEST_F(TypedInput, WithoutAutoDetectionValuesKeepTheFormat) {
  sheet.Options.Exclude(soAutoDetectCellType);
  // With detection off, "50%" keeps the number 50 with no percent format. "12:30" still becomes a
  // date/time, but with nfGeneral.
  PCell percent = sheet.WriteCellValueAsString(0, 0, "50%");
  EXPECT_EQ(percent->ContentType, cctNumber);
  EXPECT_EQ(percent->NumberValue, 50);
  EXPECT_EQ(NumFormatOf(percent), nfGeneral);
  PCell time = sheet.WriteCellValueAsString(1, 0, "12:30");
  EXPECT_EQ(time->ContentType, cctDateTime);
  EXPECT_EQ(NumFormatOf(time), nfGeneral);
}

TEST_F(TypedInput, LocaleSeparatorsDecide) {
  book.FormatSettings.DecimalSeparator = ',';
  book.FormatSettings.ThousandSeparator = '.';
  book.FormatSettings.DateSeparator = '.';
  book.FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  // With ',' as decimal and '.' as thousands separator, "1.234,5" reads as 1234.5. The date is
  // parsed by ShortDateFormat and reads back in the same form.
  EXPECT_EQ(sheet.WriteCellValueAsString(0, 0, "1.234,5")->NumberValue, 1234.5);
  PCell date = sheet.WriteCellValueAsString(1, 0, "14.03.2024");
  ASSERT_EQ(date->ContentType, cctDateTime);
  EXPECT_EQ(date->DateTimeValue, Date(2024, 3, 14));
  EXPECT_EQ(sheet.ReadAsText(date), "14.03.2024");
}

TEST_F(TypedInput, TextFormattedCellStoresTheTextAsTyped) {
  const char* texts[] = {"50%", "007", "12:30", "1 1/2", "12 USD", "1,234.5"};
  uint32_t row = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Both settings of soAutoDetectCellType are tried for each text, and row goes up per write, so
    // each write gets a new cell.
    for (bool autoDetect : {true, false}) {
      sheet.Options.Set(soAutoDetectCellType, autoDetect);
      PCell cell = sheet.GetCell(row, 0);
      // The text format is set before the write, so the typed text is stored unchanged instead of
      // being parsed.
      sheet.WriteNumberFormat(cell, nfText, "@");
      sheet.WriteCellValueAsString(cell, text);
      EXPECT_EQ(cell->ContentType, cctUTF8String);
      EXPECT_EQ(cell->UTF8StringValue(), text);
      EXPECT_EQ(NumFormatOf(cell), nfText);
      ++row;
    }
  }
}

TEST_F(TypedInput, PlainNumberIntoDateCellDropsTheDateFormat) {
  PCell cell = sheet.WriteDateTime(0, 0, Date(2024, 1, 1), nfShortDate);
  // A plain number written into a date cell is expected to leave nfGeneral rather than show as a
  // date.
  sheet.WriteCellValueAsString(cell, "42");
  EXPECT_EQ(cell->ContentType, cctNumber);
  EXPECT_EQ(NumFormatOf(cell), nfGeneral);
}

TEST_F(TypedInput, TimeIntoTimeCellKeepsItsFormat) {
  PCell cell = sheet.WriteDateTime(0, 0, 0.25, nfLongTime);
  // A time typed into a cell that already has a time format keeps nfLongTime, whereas a fresh cell
  // gets nfShortTime for "12:30".
  sheet.WriteCellValueAsString(cell, "12:30");
  EXPECT_EQ(NumFormatOf(cell), nfLongTime);
}

TEST_F(TypedInput, EmptyTextEmptiesTheCell) {
  PCell cell = sheet.WriteNumber(0, 0, 5);
  sheet.WriteCellValueAsString(cell, "");
  EXPECT_EQ(cell->ContentType, cctEmpty);
}

TEST_F(TypedInput, RowFormatIsAdoptedBeforeDetection) {
  book.SetReadWriteFlag(rwfNormal);
  PCell probe = sheet.GetCell(5, 5);
  sheet.WriteNumberFormat(probe, nfText, "@");
  sheet.WriteRowFormatIndex(3, probe->FormatIndex);
  PCell cell = sheet.GetCell(3, 0);  // created with the row's format
  cell->FormatIndex = 0;             // as a reader might leave it
  // The cell's format index 0 is replaced by the row's text format before the text is examined. So
  // "50%" is stored as text, not as 0.5.
  sheet.WriteCellValueAsString(cell, "50%");
  EXPECT_EQ(cell->ContentType, cctUTF8String);
  EXPECT_EQ(cell->FormatIndex, probe->FormatIndex);
}

TEST_F(TypedInput, MarkupBecomesRichText) {
  // The tags are removed from the stored text. The first rich text run starts at character 1,
  // where "bold" begins, with a bold font. The second starts at 5, right after it, back on font 0.
  PCell cell = sheet.WriteCellValueAsString(0, 0, "a<b>bold</b>c");
  EXPECT_EQ(cell->UTF8StringValue(), "aboldc");
  ASSERT_EQ(cell->RichTextParams().size(), 2u);
  EXPECT_EQ(cell->RichTextParams()[0].FirstIndex, 1);
  const TsFont* bold = book.GetFont(cell->RichTextParams()[0].FontIndex);
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(bold->Style.Contains(fssBold));
  EXPECT_EQ(cell->RichTextParams()[1].FirstIndex, 5);
  EXPECT_EQ(cell->RichTextParams()[1].FontIndex, 0);
  // Angle brackets that form no tag stay in the text and produce no runs.
  PCell plain = sheet.WriteCellValueAsString(1, 0, "x < y > z");
  EXPECT_EQ(plain->UTF8StringValue(), "x < y > z");
  EXPECT_TRUE(plain->RichTextParams().empty());
}

}  // namespace
}  // namespace cellora
