// The clipboard flavours of a copied block: our own round-trips the block exactly, tab-separated
// text quotes what needs it, HTML tables from other programs become cells of the right types,
// and LibreOffice reads our HTML and produces HTML we read.
#include <gtest/gtest.h>

#include "formats/clipboard_flavours.h"
#include "formats/workbook_io.h"
#include "formats_test_util.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "ods/ods_test_util.h"

namespace cellora::testing {
namespace {

// Each test fills one workbook with a sheet named Data; the own flavour carries that name back as
// the block's source sheet.
class ClipboardFlavours : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    InstallFormulaEngine();
    sheet = book.AddWorksheet("Data");
  }
  // Reads from the block's own sheet, which keeps the row and column numbers of the cells the
  // block holds.
  std::string Shown(const TsClipboardBlock& b, uint32_t row, uint32_t col) {
    return b.Sheet().ReadAsText(row, col);
  }
  TsWorkbook book;
  TsWorksheet* sheet = nullptr;
};

TEST_F(ClipboardFlavours, OwnFlavourKeepsEverything) {
  sheet->WriteNumber(1, 1, 1.5);
  sheet->WriteFormula(1, 2, "SUM(A1:A2)");
  sheet->WriteText(2, 1, "two\nlines");
  sheet->WriteFontStyle(sheet->GetCell(2, 1), {fssBold});
  sheet->WriteComment(sheet->GetCell(1, 1), "a note");
  sheet->MergeCells(3, 1, 3, 2);
  // Copies rows 1 to 3 and columns 1 to 2 (B2:C4); as the reads below show, the block keeps its
  // area, so its sheet keeps the cells at their original coordinates.
  TsClipboardBlock block = CopyBlock(*sheet, {1, 1, 3, 2});
  TsClipboardBlock back;
  // The round trip through the serialised form must keep the number, the formula text, a newline
  // inside text, bold, the comment and the merge.
  ASSERT_TRUE(DeserializeBlock(SerializeBlock(block), back));
  EXPECT_EQ(back.Area, (TsCellRange{1, 1, 3, 2}));
  EXPECT_EQ(back.SourceSheet, "Data");
  TsWorksheet& s = back.Sheet();
  EXPECT_EQ(s.ReadAsText(1, 1), "1.5");
  EXPECT_EQ(s.ReadFormula(s.FindCell(1, 2)), "SUM(A1:A2)");
  EXPECT_EQ(s.ReadAsText(2, 1), "two\nlines");
  EXPECT_TRUE(s.ReadCellFont(s.FindCell(2, 1))->Style.Contains(fssBold));
  EXPECT_EQ(s.ReadComment(s.FindCell(1, 1)), "a note");
  EXPECT_TRUE(s.IsMergeBase(s.FindCell(3, 1)));
  // Text that is not in the own flavour is refused with false.
  EXPECT_FALSE(DeserializeBlock("plain text", back));
}

TEST_F(ClipboardFlavours, TextQuotesWhatWouldBreakItsLinesAndReadsItBack) {
  sheet->WriteText(0, 0, "tab\there");
  sheet->WriteText(0, 1, "say \"hi\"");
  sheet->WriteText(1, 0, "two\nlines");
  sheet->WriteNumber(1, 1, 42);
  sheet->WriteFormula(0, 2, "B2*2");
  book.CalcFormulas();
  TsClipboardBlock block = CopyBlock(*sheet, {0, 0, 1, 2});
  const std::string text = BlockToText(block);
  // The formula cell gives its computed value 84 (42 * 2). Fields with a tab, quote or newline are
  // quoted with inner quotes doubled, and row 2 ends with an empty field and a line break.
  EXPECT_EQ(text, "\"tab\there\"\t\"say \"\"hi\"\"\"\t84\n\"two\nlines\"\t42\t\n");
  // With the second argument set, the formula text with its equals sign is written instead of the
  // value.
  EXPECT_EQ(BlockToText(block, true), "\"tab\there\"\t\"say \"\"hi\"\"\"\t=B2*2\n\"two\nlines\"\t42\t\n");
  // Reading the text back joins quoted fields across tabs and newlines, giving the same 2 by 3
  // shape.
  TsClipboardBlock back = BlockFromText(text, book);
  EXPECT_EQ(back.Rows(), 2u);
  EXPECT_EQ(back.Cols(), 3u);
  EXPECT_EQ(Shown(back, 0, 0), "tab\there");
  EXPECT_EQ(Shown(back, 0, 1), "say \"hi\"");
  EXPECT_EQ(Shown(back, 1, 0), "two\nlines");
  EXPECT_EQ(back.Sheet().FindCell(1, 1)->ContentType, cctNumber) << "typed as in a cell";
  // The custom pair: a formula field stays a formula, every other field is text.
  TsClipboardBlock custom = BlockFromText("1\t=SUM(A1:A2)\r\nx\t\r\n\r\n", book, true);
  EXPECT_EQ(custom.Rows(), 2u) << "trailing blank lines are dropped";
  EXPECT_EQ(custom.Sheet().FindCell(0, 0)->ContentType, cctUTF8String);
  EXPECT_EQ(custom.Sheet().ReadFormula(custom.Sheet().FindCell(0, 1)), "SUM(A1:A2)");
  // A leading tab means an empty first field, so no cell is created in column 0.
  TsClipboardBlock leadingTab = BlockFromText("\tb\n", book);
  EXPECT_EQ(leadingTab.Sheet().FindCell(0, 0), nullptr);
  EXPECT_EQ(Shown(leadingTab, 0, 1), "b");
}

TEST_F(ClipboardFlavours, HtmlTablesOfOtherProgramsBecomeCells) {
  // As LibreOffice and browsers put tables on the clipboard.
  const char* html =
      "<html><body><!-- a comment <table> --><p>before</p>"
      "<table><tbody><tr><th>Name</th><td colspan=\"2\">A &amp; B</td></tr>"
      "<tr><td sdval=\"1234.5\" sdnum=\"1033;0;#,##0.00\">1,234.50</td><td>2024-03-05</td>"
      "<td rowspan=2>line 1<br>line 2</td></tr>"
      "<tr><td><b>bold</b> text</td><td>  12  </td></tr></tbody></table><p>after</p></body></html>";
  TsClipboardBlock block;
  // The reader skips the HTML comment that mentions <table> and the paragraphs outside the table.
  // th gives bold, colspan gives a merge, and sdval gives the number instead of the shown text.
  // <br> becomes a newline, inner tags leave plain text, and spaces around a value are trimmed.
  ASSERT_TRUE(BlockFromHtml(html, book, block));
  TsWorksheet& s = block.Sheet();
  EXPECT_EQ(block.Rows(), 3u);
  EXPECT_EQ(block.Cols(), 3u);
  EXPECT_EQ(s.ReadAsText(0, 0), "Name");
  EXPECT_TRUE(s.ReadCellFont(s.FindCell(0, 0))->Style.Contains(fssBold)) << "a header cell";
  EXPECT_EQ(s.ReadAsText(0, 1), "A & B");
  EXPECT_TRUE(s.IsMergeBase(s.FindCell(0, 1)));
  EXPECT_EQ(s.FindCell(1, 0)->ContentType, cctNumber);
  EXPECT_DOUBLE_EQ(s.FindCell(1, 0)->NumberValue, 1234.5);
  EXPECT_EQ(s.FindCell(1, 1)->ContentType, cctDateTime);
  EXPECT_EQ(s.ReadAsText(1, 2), "line 1\nline 2");
  EXPECT_EQ(s.ReadAsText(2, 0), "bold text");
  // The row span of row 1's third cell covers column 2 of row 2, so that row's two cells fill
  // columns 0 and 1 and the block stays three columns wide.
  EXPECT_EQ(s.ReadAsText(2, 1), "12") << "placed after the cell the row span covers";
  EXPECT_EQ(s.FindCell(2, 1)->ContentType, cctNumber);
  // HTML without a table yields false.
  EXPECT_FALSE(BlockFromHtml("<p>no table here</p>", book, block));
}

TEST_F(ClipboardFlavours, OurHtmlRoundTripsAndCarriesStyles) {
  sheet->WriteText(0, 0, "<b>&");
  sheet->WriteFontStyle(sheet->GetCell(0, 0), {fssBold, fssItalic});
  sheet->WriteNumber(0, 1, 3.25);
  sheet->WriteText(1, 0, "merged");
  sheet->MergeCells(1, 0, 1, 1);
  TsClipboardBlock block = CopyBlock(*sheet, {0, 0, 1, 1});
  const std::string html = BlockToHtml(block);
  // Cell text is escaped for HTML, bold and italic become inline style, and the merge becomes
  // colspan 2.
  EXPECT_NE(html.find("&lt;b&gt;&amp;"), std::string::npos);
  EXPECT_NE(html.find("font-weight:bold;font-style:italic;"), std::string::npos);
  EXPECT_NE(html.find("colspan=\"2\""), std::string::npos);
  TsClipboardBlock back;
  // Our own HTML, read with the same reader, gives back the text, the italic style, the number and
  // the merge.
  ASSERT_TRUE(BlockFromHtml(html, book, back));
  EXPECT_EQ(back.Sheet().ReadAsText(0, 0), "<b>&");
  EXPECT_TRUE(back.Sheet().ReadCellFont(back.Sheet().FindCell(0, 0))->Style.Contains(fssItalic));
  EXPECT_DOUBLE_EQ(back.Sheet().FindCell(0, 1)->NumberValue, 3.25);
  EXPECT_TRUE(back.Sheet().IsMergeBase(back.Sheet().FindCell(1, 0)));
}

TEST_F(ClipboardFlavours, LibreOfficeReadsOurHtmlAndWeReadItsHtml) {
  if (!HasSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  sheet->WriteText(0, 0, "Fruit");
  sheet->WriteText(0, 1, "Price");
  sheet->WriteText(1, 0, "Apple & pear");
  sheet->WriteNumber(1, 1, 1.25);
  sheet->WriteText(2, 0, "Fig");
  sheet->WriteNumber(2, 1, 1234.5);
  TsClipboardBlock block = CopyBlock(*sheet, {0, 0, 2, 1});
  // Ours into LibreOffice: read as a spreadsheet table, written as CSV.
  const std::string ours = Path("ours.html");
  WriteFile(ours, BlockToHtml(block));
  // A profile folder inside the temp folder is handed to soffice as its user installation.
  const std::string profile = Path("lo-profile");
  std::string cmd = "cd '" + folder_.string() + "' && timeout 180 soffice --headless --norestore " +
                    "-env:UserInstallation=file://" + profile +
                    " --infilter='HTML (StarCalc)' --convert-to csv --outdir '" + folder_.string() +
                    "' '" + ours + "' >/dev/null 2>&1";
  // The HTML import filter of the spreadsheet program is forced so the table is read as cells, and
  // the CSV is written into the temp folder.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Numbers come through as plain numbers and the ampersand as text, one row per line.
  EXPECT_EQ(ReadFile(Path("ours.csv")), "Fruit,Price\nApple & pear,1.25\nFig,1234.5\n");
  // LibreOffice's table HTML (what it also puts on the clipboard) into our cells.
  const std::string ods = Path("theirs.ods");
  // The same cells are saved to a file for soffice to convert to HTML.
  WriteToFile(book, ods, false);
  ASSERT_EQ(SofficeConvert(ods, "html", folder_), 0);
  TsClipboardBlock back;
  // The HTML that soffice produced must hold a table the reader accepts, and B3 must come back as
  // the number 1234.5, not as its shown text.
  ASSERT_TRUE(BlockFromHtml(ReadFile(Path("theirs.html")), book, back));
  TsWorksheet& s = back.Sheet();
  EXPECT_EQ(s.ReadAsText(1, 0), "Apple & pear");
  ASSERT_NE(s.FindCell(2, 1), nullptr);
  EXPECT_EQ(s.FindCell(2, 1)->ContentType, cctNumber);
  EXPECT_DOUBLE_EQ(s.FindCell(2, 1)->NumberValue, 1234.5);
}

}  // namespace
}  // namespace cellora::testing
