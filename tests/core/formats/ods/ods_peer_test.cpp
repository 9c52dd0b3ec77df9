// LibreOffice as the peer: files it writes read with the same content, and files we write keep
// their content through LibreOffice.
#include <gtest/gtest.h>

#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "ods_test_util.h"

namespace cellora {
namespace {

// Opening of a flat single-XML document: the root element, the namespace prefixes the body uses,
// ODF version 1.2 and the spreadsheet mimetype. The body string is appended to it and must close
// the root element itself.
constexpr const char* kFodsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">";

// A flat document in the form LibreOffice itself reads; it saves it as a package for the test.
constexpr const char* kFodsBody =
    "<office:automatic-styles>"
    "<style:style style:name=\"co1\" style:family=\"table-column\">"
    "<style:table-column-properties style:column-width=\"3cm\"/></style:style>"
    "<style:style style:name=\"co2\" style:family=\"table-column\">"
    "<style:table-column-properties style:column-width=\"1in\"/></style:style>"
    "<number:percentage-style style:name=\"N1\"><number:number number:decimal-places=\"2\" "
    "number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>"
    "<number:date-style style:name=\"N2\"><number:year number:style=\"long\"/><number:text>-"
    "</number:text><number:month number:style=\"long\"/><number:text>-</number:text>"
    "<number:day number:style=\"long\"/></number:date-style>"
    "<number:number-style style:name=\"N3P0\"><number:number number:decimal-places=\"2\" "
    "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
    "<number:number-style style:name=\"N3\"><style:text-properties fo:color=\"#FF0000\"/>"
    "<number:text>-</number:text><number:number number:decimal-places=\"2\" "
    "number:min-integer-digits=\"1\" number:grouping=\"true\"/>"
    "<style:map style:condition=\"value()&gt;=0\" style:apply-style-name=\"N3P0\"/>"
    "</number:number-style>"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\" "
    "style:parent-style-name=\"Default\" style:data-style-name=\"N1\"/>"
    "<style:style style:name=\"ce2\" style:family=\"table-cell\" "
    "style:parent-style-name=\"Default\" style:data-style-name=\"N2\"/>"
    "<style:style style:name=\"ce3\" style:family=\"table-cell\" "
    "style:parent-style-name=\"Default\" style:data-style-name=\"N3\"/>"
    "<style:style style:name=\"ce4\" style:family=\"table-cell\" style:parent-style-name=\"Default\">"
    "<style:table-cell-properties fo:background-color=\"#FFFF00\" "
    "fo:border-bottom=\"0.74pt solid #0000FF\"/>"
    "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
    "</office:automatic-styles><office:body><office:spreadsheet>"
    "<table:table table:name=\"Peer\">"
    "<table:table-column table:style-name=\"co1\"/>"
    "<table:table-column table:style-name=\"co2\" table:number-columns-repeated=\"3\"/>"
    "<table:table-row>"
    "<table:table-cell office:value-type=\"float\" office:value=\"1.5\"><text:p>1.5</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"3\"/>b</text:p></table:table-cell>"
    "<table:table-cell table:formula=\"of:=[.A1]*2\" office:value-type=\"float\" office:value=\"3\"><text:p>3</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"ce1\" office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25.00%</text:p></table:table-cell>"
    "<table:table-cell table:formula=\"of:=SUM([.A:.A])+SUM([.$3:.3])\" office:value-type=\"float\" office:value=\"0\"><text:p>0</text:p></table:table-cell>"
    "</table:table-row><table:table-row>"
    "<table:table-cell table:style-name=\"ce2\" office:value-type=\"date\" office:date-value=\"2021-03-04\"><text:p>2021-03-04</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"ce3\" office:value-type=\"float\" office:value=\"-1234.5\"><text:p>-1,234.50</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"ce4\" office:value-type=\"string\"><text:p>bold</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"7\"><office:annotation><text:p>note</text:p><text:p>two</text:p></office:annotation><text:p>7</text:p></table:table-cell>"
    "</table:table-row><table:table-row table:number-rows-repeated=\"2\">"
    "<table:table-cell office:value-type=\"float\" office:value=\"5\"><text:p>5</text:p></table:table-cell>"
    "</table:table-row><table:table-row>"
    "<table:table-cell table:number-columns-spanned=\"2\" table:number-rows-spanned=\"1\" office:value-type=\"string\"><text:p>merged</text:p></table:table-cell>"
    "<table:covered-table-cell/>"
    "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>"
    "</table:table-row><table:table-row table:visibility=\"collapse\">"
    "<table:table-cell office:value-type=\"string\"><text:p>hidden</text:p></table:table-cell>"
    "</table:table-row></table:table></office:spreadsheet></office:body></office:document>";

// Fixture for tests that pass files through an installed soffice. Each test gets a temporary
// folder from TempFolderTest, reached through Path() and folder_.
class OdsPeer : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // Skipping after the base set-up keeps the temporary folder handling intact. On machines
    // without soffice each test is reported as skipped rather than failed.
    if (!testing::HasSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // Every test here reads or calculates formulas, so the engine is installed before any workbook
    // is built.
    InstallFormulaEngine();
  }
};

TEST_F(OdsPeer, ReadsWhatLibreOfficeWrites) {
  std::string fods = Path("peer.fods");
  WriteFile(fods, std::string(kFodsHead) + kFodsBody);
  // soffice turns the flat peer.fods into a packaged peer.ods in the same folder. A nonzero exit
  // code stops the test before any reading.
  ASSERT_EQ(testing::SofficeConvert(fods, "ods", folder_), 0);
  std::string ods = ReadFile(Path("peer.ods"));
  // A zero exit code alone does not show that a file was written, hence this separate check.
  ASSERT_FALSE(ods.empty()) << "LibreOffice wrote no file";

  TsWorkbook book;
  // Opted in before reading, because the checks below compare formula text as well as values.
  book.Options.Include(boReadFormulas);
  testing::ReadOdsBytes(book, ods);
  // Any logged message fails the check, and ErrorMsg() supplies the log text for the report.
  EXPECT_TRUE(book.Log.empty()) << book.ErrorMsg();
  TsWorksheet* s = book.GetWorksheetByName("Peer");
  ASSERT_NE(s, nullptr);
  // Each case pairs an address with the text the cell shows. B1 has three spaces from text:s c=3.
  // A3 and A4 both show 5 from the row repeated twice. C5 holds TRUE because merged A5 spans two
  // columns and the covered cell takes B5.
  struct TCase {
    const char* cell;
    const char* shown;
  } cases[] = {{"A1", "1.5"},   {"B1", "a   b"},      {"C1", "3"},      {"D1", "25.00%"},
               {"A2", "2021-03-04"}, {"B2", "-1,234.50"}, {"C2", "bold"}, {"D2", "7"},
               {"A3", "5"},     {"A4", "5"},          {"A5", "merged"}, {"C5", "TRUE"},
               {"A6", "hidden"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.cell);
    uint32_t row = 0, col = 0;
    // Gives zero-based indexes, e.g. C1 gives row 0, col 2, as the FindCell calls below use.
    ASSERT_TRUE(ParseCellString(c.cell, row, col));
    EXPECT_EQ(s->ReadAsText(row, col), c.shown);
  }
  // C1 holds of:=[.A1]*2 in the file; the prefix and the bracketed reference syntax are gone from
  // the text read back.
  EXPECT_EQ(s->ReadFormula(s->FindCell(0, 2)), "A1*2");
  // E1's whole-column and whole-row references come back spanning rows 1 to 1048576 and columns A
  // to XFD. The row of $3 stays absolute and the row of .3 stays relative.
  EXPECT_EQ(s->ReadFormula(s->FindCell(0, 4)), "SUM(A$1:A$1048576)+SUM($A$3:$XFD3)")
      << "whole columns and rows as LibreOffice stores them";
  EXPECT_EQ(s->FindCell(1, 0)->ContentType, cctDateTime);
  EXPECT_EQ(s->ReadComment(s->FindCell(1, 3)), "note\ntwo");
  // A5 is the base of the two-column merge, and B5, the covered cell, counts as merged.
  EXPECT_TRUE(s->IsMergeBase(s->FindCell(4, 0)));
  EXPECT_TRUE(s->IsMerged(s->FindCell(4, 1)));
  // Row index 5 was collapsed in the file; row 4, which holds the merge, stays visible.
  EXPECT_TRUE(s->RowHidden(5));
  EXPECT_FALSE(s->RowHidden(4));
  // co1 is 3cm, i.e. 30 mm. co2 is 1in, i.e. 25.4 mm, and its repeat of 3 covers columns 1 to 3,
  // so column 2 gets it too.
  EXPECT_NEAR(s->GetColWidth(0, suMillimeters), 30, 0.1);
  EXPECT_NEAR(s->GetColWidth(2, suMillimeters), 25.4, 0.1);
  const TCell* bold = s->FindCell(1, 2);
  EXPECT_TRUE(s->ReadCellFont(bold)->Style.Contains(fssBold));
  // TsColor keeps the channels in the reverse order of the file's #RRGGBB, so #FFFF00 compares
  // equal to 0x00FFFF.
  EXPECT_EQ(s->ReadBackgroundColor(bold), TsColor{0x00FFFF});
  EXPECT_TRUE(s->ReadCellBorders(bold).Contains(cbSouth));
  EXPECT_EQ(s->ReadCellBorderStyle(bold, cbSouth).Color, scBlue);
  // the negative section keeps its own place after the positive one
  EXPECT_EQ(s->ReadAsText(s->WriteNumber(9, 1, 2.5)), "2.5");
  TsCellFormat fmt;
  // B2 uses ce3. Its number style N3 puts a minus before negatives and maps values of 0 or more to
  // N3P0, so it reads in as one format with two sections.
  s->ReadCellFormat(s->FindCell(1, 1), fmt);
  EXPECT_EQ(book.GetNumberFormat(fmt.NumberFormatIndex)->Sections.size(), 2u);
}

// Builds a workbook, lets soffice open and save it, reads LibreOffice's copy and compares it with
// the source cell by cell, then checks the styling, merge, comment, width and hidden row.
TEST_F(OdsPeer, WhatWeWriteKeepsItsContentThroughLibreOffice) {
  TsWorkbook book;
  book.Options.Include(boReadFormulas);
  TsWorksheet* s = book.AddWorksheet("Data Sheet");
  s->WriteNumber(0, 0, 1.5);
  s->WriteText(0, 1, "a   b");
  s->WriteText(0, 2, " lead  trail ");  // (LibreOffice drops tabs inside cell text)
  // Reads a single cell and a range. With A1=1.5 and A2=2 this gives 1.5*4 + 3.5 = 9.5 once
  // calculated.
  s->WriteFormula(0, 3, "A1*4+SUM(A1:A2)");
  s->WriteNumber(1, 0, 2.0);
  s->WriteNumber(1, 1, 0.125, nfCustom, "0.00%");
  s->WriteNumber(1, 2, -1234.5, nfCustom, "#,##0.00;[red]-#,##0.00");
  s->WriteDateTime(1, 3, 44000.5, nfCustom, "yyyy-mm-dd hh:nn");
  // 1.25 days is 30 hours; the [h] code counts hours past 24 instead of wrapping.
  s->WriteDateTime(2, 0, 1.25, nfCustom, "[h]:nn");
  s->WriteFormula(2, 1, "1/0");
  s->WriteFormula(2, 2, "IF(A1>1,\"big\",\"small\")");
  PCell styled = s->WriteText(3, 0, "styled");
  s->WriteFont(styled, "Courier New", 12, TsFontStyles{fssItalic}, scRed);
  s->WriteBackgroundColor(styled, 0xCCFFCC);
  s->WriteBorders(styled, TsCellBorders{cbNorth, cbSouth});
  s->MergeCells(4, 0, 4, 2);
  s->WriteText(4, 0, "merged");
  s->WriteComment(s->FindCell(0, 0), "hello");
  s->WriteColWidth(1, 35, suMillimeters);
  s->HideRow(5);
  s->WriteText(6, 0, "after hidden");
  // Values are calculated before writing so the file carries results for the formula cells, which
  // the shown-text comparison below relies on.
  book.CalcFormulas();
  std::string ours = Path("ours.ods");
  WriteFile(ours, testing::WriteOdsBytes(book));
  // soffice names its output after the input, ours.ods again, so it writes into a separate folder
  // instead of onto the file it converts.
  std::filesystem::create_directory(folder_ / "lo");
  ASSERT_EQ(testing::SofficeConvert(ours, "ods", folder_ / "lo"), 0);
  std::string back = ReadFile((folder_ / "lo" / "ours.ods").string());
  ASSERT_FALSE(back.empty()) << "LibreOffice wrote no file";

  TsWorkbook lo;
  lo.Options.Include(boReadFormulas);
  testing::ReadOdsBytes(lo, back);
  TsWorksheet* t = lo.GetWorksheetByName("Data Sheet");
  ASSERT_NE(t, nullptr);
  // Walks every cell of the source sheet. Each one must exist in LibreOffice's copy with the same
  // shown text and formula text.
  for (const TCell* a : s->Cells) {
    SCOPED_TRACE(GetCellString(a->Row, a->Col));
    const TCell* b = t->FindCell(a->Row, a->Col);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(s->ReadAsText(a), t->ReadAsText(b));
    EXPECT_EQ(s->ReadFormula(a), t->ReadFormula(b));
    // Content type is compared only for cells with content; empty source cells are held to the
    // text and formula checks alone.
    if (a->ContentType != cctEmpty) {
      EXPECT_EQ(a->ContentType, b->ContentType);
    }
  }
  const TCell* st = t->FindCell(3, 0);
  const TsFont* font = t->ReadCellFont(st);
  EXPECT_EQ(font->FontName, "Courier New");
  EXPECT_FLOAT_EQ(font->Size, 12);
  EXPECT_TRUE(font->Style.Contains(fssItalic));
  EXPECT_EQ(font->Color, scRed);
  EXPECT_EQ(t->ReadBackgroundColor(st), TsColor{0xCCFFCC});
  EXPECT_EQ(t->ReadCellBorders(st), (TsCellBorders{cbNorth, cbSouth}));
  EXPECT_TRUE(t->IsMergeBase(t->FindCell(4, 0)));
  EXPECT_EQ(t->ReadComment(t->FindCell(0, 0)), "hello");
  EXPECT_NEAR(t->GetColWidth(1, suMillimeters), 35, 0.1);
  EXPECT_TRUE(t->RowHidden(5));
  // B3 holds 1/0, which comes back through LibreOffice as an error cell, not a number.
  EXPECT_EQ(t->FindCell(2, 1)->ContentType, cctError);
}

}  // namespace
}  // namespace cellora
