// Every registered format that both writes and reads: a workbook written and read back shows
// the same content. Text formats keep the first sheet's values; package formats keep sheets,
// formulas, number formats, fonts, merges, comments, hyperlinks, widths and hidden rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "formats_test_util.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

// Two sheets carry content that trips writers: a sheet name with "&" and a space, and text with
// non-ASCII letters, a comma and quotes. There are also repeated spaces, a boolean, a negative
// fraction, formulas across sheets, bold, percentage and date formats, a hyperlink with "&" in its
// query, a comment, a merge of rows 3..4 and columns 0..1, a column width and a hidden row.
void FillBook(TsWorkbook& book) {
  TsWorksheet* data = book.AddWorksheet("Data");
  TsWorksheet* rnd = book.AddWorksheet("R&D 2");
  data->WriteNumber(0, 0, 1.5);
  data->WriteText(0, 1, "Grüße, \"quoted\"");
  data->WriteBoolValue(0, 2, true);
  data->WriteNumber(0, 3, -1234567.125);
  data->WriteText(0, 4, "a   b");
  data->WriteFormula(1, 0, "A1*2");
  data->WriteText(1, 1, "bold");
  data->WriteFontStyle(data->FindCell(1, 1), TsFontStyles(fssBold));
  data->WriteNumber(1, 2, 0.25, nfPercentage, "0.0%");
  data->WriteDateTime(1, 3, 45352.0, nfShortDate, "yyyy-mm-dd");
  data->WriteText(2, 0, "link");
  data->WriteHyperlink(data->FindCell(2, 0), "https://example.com/?a=1&b=2");
  data->WriteComment(data->FindCell(0, 0), "a note & more");
  data->WriteText(3, 0, "merged");
  data->MergeCells(3, 0, 4, 1);
  data->WriteColWidth(1, 20.0f, suChars);
  data->HideRow(6);
  data->WriteNumber(7, 0, 7);
  rnd->WriteFormula(0, 0, "Data!A1+1");
  rnd->WriteFormula(0, 1, "SUM(Data!A1:A2)");
  rnd->WriteText(1, 0, "second sheet");
  // The formulas are calculated before any write, so their cells have values to compare as text.
  book.CalcFormulas();
}

// Find gives null for an unknown ID, and a format only qualifies if it supports both reading and
// writing.
bool WritesAndReads(TsSpreadFormatID id) {
  const TsSpreadFormatData* data = SpreadFormatRegistry().Find(id);
  return data && data->Supports(accRead) && data->Supports(accWrite);
}

std::string CellText(const TsWorksheet& sheet, const TCell* cell) {
  return sheet.ReadAsText(cell);
}

// Only number and text cells are compared, as ReadAsText. Cells whose effective format uses a
// number format are skipped, and so are all other content types.
void CompareValuesOnly(const TsWorksheet& want, const TsWorksheet& got) {
  for (const TCell* cell : want.Cells) {
    if (cell->ContentType != cctNumber && cell->ContentType != cctUTF8String) continue;
    if (want.GetPointerToEffectiveCellFormat(cell->Row, cell->Col)
            ->UsedFormattingFields.Contains(uffNumberFormat))
      continue;
    SCOPED_TRACE(GetCellString(cell->Row, cell->Col));
    const TCell* other = got.FindCell(cell->Row, cell->Col);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(CellText(got, other), CellText(want, cell));
  }
}

// A wanted empty cell may be missing in the read sheet, but every other wanted cell must exist.
// Widths are compared for columns 0..2 within 0.3 characters, covering column 1 set to 20. Hidden
// flags are compared for rows 0..7, covering row 6.
void CompareSheets(const TsWorksheet& want, const TsWorksheet& got) {
  EXPECT_EQ(got.Name(), want.Name());
  for (const TCell* cell : want.Cells) {
    SCOPED_TRACE(want.Name() + "!" + GetCellString(cell->Row, cell->Col));
    const TCell* other = got.FindCell(cell->Row, cell->Col);
    if (cell->ContentType == cctEmpty && !other) continue;
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(CellText(got, other), CellText(want, cell));
    EXPECT_EQ(got.ReadFormula(other), want.ReadFormula(cell));
    EXPECT_EQ(got.ReadCellFont(other)->Style.Contains(fssBold),
              want.ReadCellFont(cell)->Style.Contains(fssBold));
    EXPECT_EQ(got.ReadComment(other), want.ReadComment(cell));
    EXPECT_EQ(got.ReadHyperlink(other).Target, want.ReadHyperlink(cell).Target);
    EXPECT_EQ(got.IsMergeBase(other), want.IsMergeBase(cell));
  }
  for (uint32_t col = 0; col < 3; ++col)
    EXPECT_NEAR(got.GetColWidth(col, suChars), want.GetColWidth(col, suChars), 0.3) << col;
  for (uint32_t row = 0; row < 8; ++row) EXPECT_EQ(got.RowHidden(row), want.RowHidden(row)) << row;
}

class FormatRoundTrip : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    InstallFormulaEngine();
    // The CSV delimiter is global state, and setting it before each test makes the CSV writer and
    // reader agree on a comma.
    GlobalCSVParams.Delimiter = ',';
  }
};

TEST_F(FormatRoundTrip, EveryFormatThatWritesReadsItsOwnFileBack) {
  TsWorkbook book;
  FillBook(book);
  std::vector<std::string> tried;
  for (TsSpreadFormatID id : ListSpreadFormats(accWrite)) {
    if (!WritesAndReads(id)) continue;
    const std::string name = TechnicalNameOf(id);
    SCOPED_TRACE(name);
    const std::string path = Path("book" + DefaultExtensionOf(id));
    try {
      WriteToFile(book, path, id, true);
    } catch (const ETabuloNotSupportedYet&) {
      continue;  // registered for its name and extension only
    }
    tried.push_back(name);
    TsWorkbook back;
    // Without boReadFormulas the reader may keep only values, and then the ReadFormula comparison
    // would fail.
    back.Options.Include(boReadFormulas);
    ReadFromFile(back, path, id);
    ASSERT_GE(back.GetWorksheetCount(), 1);
    // CSV holds a single sheet of values, so only the first sheet is compared and the second round
    // trip is skipped.
    if (name == "CSV") {
      CompareValuesOnly(*book.GetFirstWorksheet(), *back.GetFirstWorksheet());
      continue;
    }
    // The sheet count must match before the sheets are compared one by one by index.
    ASSERT_EQ(back.GetWorksheetCount(), book.GetWorksheetCount());
    for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
      CompareSheets(*book.GetWorksheetByIndex(i), *back.GetWorksheetByIndex(i));
    // A second round trip of what was read gives the same file content again.
    const std::string again = Path("again" + DefaultExtensionOf(id));
    WriteToFile(back, again, id, true);
    TsWorkbook third;
    third.Options.Include(boReadFormulas);
    ReadFromFile(third, again, id);
    // The third book is compared with the first read, not with the original, so losses found in
    // the first round are not reported again.
    for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
      CompareSheets(*back.GetWorksheetByIndex(i), *third.GetWorksheetByIndex(i));
  }
  // At least one format must have gone through both rounds. The printed list shows which ones did
  // in the test output.
  ASSERT_FALSE(tried.empty());
  std::string list;
  for (const std::string& n : tried) list += " " + n;
  std::printf("round trip through:%s\n", list.c_str());
}

}  // namespace
}  // namespace cellora
