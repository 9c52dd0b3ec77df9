/*
 * Checks copy and paste through a clipboard stream in CSV. Copy writes only the selected range of
 * the active sheet, ends it with a zero byte and leaves the stream at position 0. Paste puts the
 * block at the active cell, or repeats it over a larger selection and cuts it at the selection's
 * edges. The fixture fixes comma and LF, fills B2:C3 plus one cell outside, and computes the
 * formula before any copy.
 */
#include <gtest/gtest.h>

#include "formats/clipboard_streams.h"
#include "formats/csv/csv_params.h"
#include "formats_test_util.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

class ClipboardStreams : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    InstallFormulaEngine();
    GlobalCSVParams.Delimiter = ',';
    GlobalCSVParams.LineEnding = lekLF;
    sheet = book.AddWorksheet("Data");
    sheet->WriteNumber(1, 1, 1.5);
    sheet->WriteText(1, 2, "x,y");
    sheet->WriteNumber(2, 1, 2);
    sheet->WriteFormula(2, 2, "B2+B3");
    sheet->WriteNumber(5, 5, 99);  // outside the copied range
    book.CalcFormulas();
    sheet->SetSelection({{1, 1, 2, 2}});
  }
  std::string Copy() {
    TMemoryStream stream;
    CopyToClipboardStream(book, stream, sfCSV);
    // The stream is expected back at position 0 after copying, so a reader starts at the first
    // byte.
    EXPECT_EQ(stream.Position(), 0u);
    return std::string(stream.View());
  }
  void Paste(TsWorkbook& target, const std::string& bytes, TsPasteOperation op) {
    TMemoryStream stream;
    stream.WriteString(bytes);
    stream.SetPosition(0);
    PasteFromClipboardStream(target, &stream, sfCSV, op);
  }

  TsWorkbook book;
  TsWorksheet* sheet = nullptr;
};

TEST_F(ClipboardStreams, CopyWritesTheSelectionOnlyAndEndsWithZero) {
  std::string bytes = Copy();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\0');
  // C3's formula gives 3.5 (1.5 + 2); the text with a comma is quoted, and lines end in LF as set.
  EXPECT_EQ(bytes.substr(0, bytes.size() - 1), "1.5,\"x,y\"\n2,3.5\n");
  TsWorkbook empty;
  TMemoryStream stream;
  CopyToClipboardStream(empty, stream, sfCSV);  // no active sheet: nothing
  EXPECT_EQ(stream.Size(), 0u);
}

TEST_F(ClipboardStreams, PasteAtTheActiveCellOrTiledIntoTheSelection) {
  std::string bytes = Copy();
  TsWorkbook target;
  TsWorksheet* t = target.AddWorksheet("T");
  t->SelectCell(4, 3);
  t->SetSelection({{4, 3, 4, 3}});
  Paste(target, bytes, poCells);
  EXPECT_EQ(t->ReadAsText(4, 3), "1.5");
  EXPECT_EQ(t->ReadAsText(4, 4), "x,y");
  EXPECT_EQ(t->ReadAsText(5, 4), "3.5");

  TsWorkbook tiled;
  TsWorksheet* u = tiled.AddWorksheet("U");
  // The block is repeated at rows 0 and 2 and columns 0, 2 and 4, and the copies that start at the
  // last row or column are cut at the selection's edge.
  u->SetSelection({{0, 0, 2, 4}});  // 3 x 5: the 2 x 2 block fits once and a half each way
  Paste(tiled, bytes, poValues);
  EXPECT_EQ(u->ReadAsText(0, 0), "1.5");
  EXPECT_EQ(u->ReadAsText(2, 0), "1.5");
  EXPECT_EQ(u->ReadAsText(0, 4), "1.5");
  EXPECT_EQ(u->ReadAsText(1, 3), "3.5");
  EXPECT_EQ(u->FindCell(3, 0), nullptr);  // nothing beyond the selection
  EXPECT_EQ(u->FindCell(0, 5), nullptr);
}

TEST_F(ClipboardStreams, PasteWithoutStreamSheetOrOperationDoesNothing) {
  std::string bytes = Copy();
  TsWorkbook target;
  Paste(target, bytes, poCells);  // no sheet
  TsWorksheet* t = target.AddWorksheet("T");
  // poNone pastes nothing, and a null stream is accepted with no effect.
  Paste(target, bytes, poNone);
  PasteFromClipboardStream(target, nullptr, sfCSV, poCells);
  EXPECT_EQ(t->GetCellCount(), 0u);
}

}  // namespace
}  // namespace cellora
