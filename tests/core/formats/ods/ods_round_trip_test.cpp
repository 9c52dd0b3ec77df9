/*
 * Writes workbooks to ODS bytes and reads them back, checking that content, formatting and
 * workbook settings survive. FillSample builds a two-sheet workbook with one of each kind of
 * content. ExpectSameCells compares two sheets cell by cell: value by type, formula, comment,
 * link, shown text, merge state, font, borders, background, alignment and rich text run count. The
 * tests round-trip the sample twice, check the zip layout and that each XML part parses, look for
 * exact markup in content.xml, and write a virtual-mode sheet whose cells come from a callback.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/exceptions.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "ods_test_util.h"

namespace cellora {
namespace {

class OdsRoundTrip : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    InstallFormulaEngine();
  }
};

// A small workbook with one of every kind of content the format carries.
void FillSample(TsWorkbook& book) {
  book.Options.Include(boReadFormulas);
  TsWorksheet* s = book.AddWorksheet("Data");
  TsWorksheet* t = book.AddWorksheet("My Sheet");
  s->WriteNumber(0, 0, 1.5);
  s->WriteNumber(1, 0, -2.25);
  s->WriteNumber(2, 0, 0.1234, nfCustom, "0.00%");
  s->WriteNumber(3, 0, -1234.5, nfCustom, "#,##0.00;[red]-#,##0.00");
  s->WriteNumber(4, 0, 12345.678, nfCustom, "#,##0.000");
  s->WriteDateTime(5, 0, 43861.0, nfCustom, "yyyy-mm-dd");
  s->WriteDateTime(6, 0, 1.0625, nfCustom, "[h]:nn:ss");
  s->WriteDateTime(7, 0, 43861.75, nfCustom, "hh:nn");  // time format, day part kept
  s->WriteText(0, 1, "a   b");
  s->WriteText(1, 1, "  lead and trail  ");
  // Each of these texts needs its own treatment on write: repeated spaces, a tab, a line break,
  // characters XML must escape, and non-ASCII UTF-8.
  s->WriteText(2, 1, "tab\there");
  s->WriteText(3, 1, "two\nlines");
  s->WriteText(4, 1, "R&D <x> \"q\" 'a' 50%");
  s->WriteText(5, 1, "Grüße €");
  s->WriteBoolValue(0, 2, true);
  s->WriteBoolValue(1, 2, false);
  s->WriteErrorValue(2, 2, errDivideByZero);
  s->WriteFormula(0, 3, "A1+1");
  s->WriteFormula(1, 3, "SUM(A1:A2)");
  s->WriteFormula(2, 3, "1/0");
  s->WriteFormula(3, 3, "'My Sheet'!A1&\"x\"");
  t->WriteText(0, 0, "other");
  t->SetBiDiMode(bdRTL);
  // Values are calculated before writing so the file holds results. D4 joins "My Sheet"!A1, which
  // is "other", with "x".
  book.CalcFormulas();
  s->WriteComment(s->FindCell(0, 0), "first line\nsecond line");
  s->WriteHyperlink(s->WriteText(6, 1, "site"), "https://example.com/a?b=1");
  s->MergeCells(8, 0, 9, 1);
  s->WriteText(8, 0, "merged");
  PCell styled = s->WriteText(10, 0, "styled");
  s->WriteFont(styled, "Courier New", 14, TsFontStyles{fssBold, fssItalic}, scBlue);
  s->WriteBorders(styled, TsCellBorders{cbSouth, cbNorth});
  s->WriteBorderStyle(styled, cbSouth, {lsThick, scRed});
  s->WriteBackgroundColor(styled, 0x00FFCC);
  s->WriteHorAlignment(styled, haCenter);
  s->WriteVertAlignment(styled, vaTop);
  s->WriteWordwrap(styled, true);
  PCell rich = s->WriteText(11, 0, "plain bold plain");
  int32_t bold = book.AddFont("Arial", 10, TsFontStyles{fssBold}, scBlack);
  // One run starts at character 6 in the bold font and another at 10 back in font 0, so "bold" in
  // "plain bold plain" is the bold span.
  rich->SetRichTextParams({{6, bold, -1}, {10, 0, -1}});
  s->WriteColWidth(1, 40, suMillimeters);
  s->WriteRowHeight(2, 12, suMillimeters);
  s->HideRow(4);
  s->HideCol(5);
  s->Options.Include(soHasFrozenPanes);
  s->LeftPaneWidth = 2;
  s->TopPaneHeight = 1;
  // The name covers A1:B3 on "My Sheet", as the markup test expects.
  book.DefinedNames.Add("total", 1, 1, 0, 0, 2, 1);
  // Makes the second sheet active; the round-trip test checks this after reading.
  book.SelectWorksheet(t);
  book.MetaData.Title = "The title";
  book.MetaData.SetCreatedBy("Ann");
  book.MetaData.Keywords = {"k1", "k2"};
}

void ExpectSameCells(const TsWorksheet& a, const TsWorksheet& b) {
  EXPECT_EQ(a.Name(), b.Name());
  // Counts are compared first because the loop only walks a's cells, so a cell present only in b
  // would otherwise go unnoticed.
  EXPECT_EQ(a.GetCellCount(), b.GetCellCount()) << a.Name();
  for (const TCell* ca : a.Cells) {
    SCOPED_TRACE(a.Name() + "!" + GetCellString(ca->Row, ca->Col));
    const TCell* cb = b.FindCell(ca->Row, ca->Col);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(ca->ContentType, cb->ContentType);
    switch (ca->ContentType) {
      case cctNumber: EXPECT_DOUBLE_EQ(ca->NumberValue, cb->NumberValue); break;
      // The tolerance of 1e-8 of a day is under a millisecond and absorbs rounding when times pass
      // through text.
      case cctDateTime: EXPECT_NEAR(ca->DateTimeValue, cb->DateTimeValue, 1e-8); break;
      case cctBool: EXPECT_EQ(ca->BoolValue, cb->BoolValue); break;
      case cctError: EXPECT_EQ(ca->ErrorValue, cb->ErrorValue); break;
      case cctUTF8String: EXPECT_EQ(ca->UTF8StringValue(), cb->UTF8StringValue()); break;
      default: break;
    }
    EXPECT_EQ(a.ReadFormula(ca), b.ReadFormula(cb));
    EXPECT_EQ(a.ReadComment(ca), b.ReadComment(cb));
    EXPECT_EQ(a.ReadHyperlink(ca).Target, b.ReadHyperlink(cb).Target);
    EXPECT_EQ(a.ReadAsText(ca), b.ReadAsText(cb));
    EXPECT_EQ(a.IsMerged(ca), b.IsMerged(cb));
    const TsFont* fa = a.ReadCellFont(ca);
    const TsFont* fb = b.ReadCellFont(cb);
    ASSERT_TRUE(fa && fb);
    // Fonts are compared by value, and both names go into the failure message.
    EXPECT_TRUE(*fa == *fb) << fa->FontName << " / " << fb->FontName;
    EXPECT_EQ(a.ReadCellBorders(ca), b.ReadCellBorders(cb));
    EXPECT_EQ(a.ReadBackgroundColor(ca), b.ReadBackgroundColor(cb));
    EXPECT_EQ(a.ReadHorAlignment(ca), b.ReadHorAlignment(cb));
    EXPECT_EQ(ca->RichTextParams().size(), cb->RichTextParams().size());
  }
}

TEST_F(OdsRoundTrip, WriteReadGivesTheSameWorkbook) {
  TsWorkbook book;
  FillSample(book);
  std::string bytes = testing::WriteOdsBytes(book);
  // Writing must log nothing, and so must reading the bytes back.
  EXPECT_TRUE(book.Log.empty()) << book.ErrorMsg();

  TsWorkbook back;
  back.Options.Include(boReadFormulas);
  testing::ReadOdsBytes(back, bytes);
  EXPECT_TRUE(back.Log.empty()) << back.ErrorMsg();
  ASSERT_EQ(back.GetWorksheetCount(), 2);
  ExpectSameCells(*book.GetWorksheetByIndex(0), *back.GetWorksheetByIndex(0));
  ExpectSameCells(*book.GetWorksheetByIndex(1), *back.GetWorksheetByIndex(1));

  const TsWorksheet* s = back.GetWorksheetByIndex(0);
  EXPECT_NEAR(s->GetColWidth(1, suMillimeters), 40, 0.01);
  EXPECT_NEAR(s->GetRowHeight(2, suMillimeters), 12, 0.01);
  EXPECT_TRUE(s->RowHidden(4));
  EXPECT_TRUE(s->ColHidden(5));
  EXPECT_TRUE(s->Options.Contains(soHasFrozenPanes));
  EXPECT_EQ(s->LeftPaneWidth, 2);
  EXPECT_EQ(s->TopPaneHeight, 1);
  EXPECT_EQ(back.ActiveWorksheet(), back.GetWorksheetByIndex(1));
  EXPECT_EQ(back.GetWorksheetByIndex(1)->BiDiMode(), bdRTL) << "the sheet reads right to left";
  ASSERT_EQ(back.DefinedNames.Count(), 1);
  EXPECT_EQ(back.DefinedNames.Item(0).Range, (TsCellRange3d{0, 0, 2, 1, 1, 1}));
  EXPECT_EQ(back.MetaData.Title, "The title");
  EXPECT_EQ(back.MetaData.CreatedBy(), "Ann");
  EXPECT_EQ(back.MetaData.Keywords, (std::vector<std::string>{"k1", "k2"}));

  // and once more: what was read writes the same way
  std::string again = testing::WriteOdsBytes(back);
  TsWorkbook third;
  third.Options.Include(boReadFormulas);
  testing::ReadOdsBytes(third, again);
  // Only the first sheet is compared on the third pass.
  ExpectSameCells(*back.GetWorksheetByIndex(0), *third.GetWorksheetByIndex(0));
}

TEST_F(OdsRoundTrip, PackageStartsWithStoredMimetypeAndEveryPartIsWellFormed) {
  TsWorkbook book;
  FillSample(book);
  std::string bytes = testing::WriteOdsBytes(book);
  // A zip local header is 30 bytes, the name "mimetype" takes 8, and its data starts at offset 38
  // and runs 46 bytes.
  ASSERT_GT(bytes.size(), 38u + 46u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(bytes[8], 0);  // method 0: stored
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(bytes.substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
  for (const char* part :
       {"content.xml", "styles.xml", "meta.xml", "settings.xml", "META-INF/manifest.xml"}) {
    SCOPED_TRACE(part);
    std::string xml = testing::OdsMember(bytes, part);
    ASSERT_FALSE(xml.empty());
    pugi::xml_document doc;
    // Each part must parse as XML. On failure, the message shows up to 120 characters starting 60
    // before the error offset.
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    EXPECT_TRUE(result) << result.description() << " at " << result.offset << ": "
                        << xml.substr(result.offset > 60 ? result.offset - 60 : 0, 120);
  }
}

TEST_F(OdsRoundTrip, ContentHoldsTheExpectedMarkup) {
  TsWorkbook book;
  FillSample(book);
  std::string content = testing::OdsMember(testing::WriteOdsBytes(book), "content.xml");
  // A1+1 with A1=1.5 gives 2.5. Inside text, a run of spaces keeps its first space literal and
  // writes the rest as text:s; at the start or end the whole run becomes text:s. A newline splits
  // paragraphs. 43861.75 days under a time-only format becomes 43861.75 × 24 = 1052682 hours,
  // keeping the day part. The thick red south border is 2.49pt, and the west side is none.
  const char* expected[] = {
      "table:formula=\"of:=[.A1]+1\" office:value-type=\"float\" office:value=\"2.5\"",
      "a <text:s text:c=\"2\"/>b",
      "<text:p><text:s text:c=\"2\"/>lead and trail<text:s text:c=\"2\"/></text:p>",
      "tab<text:tab/>here",
      "<text:p>two</text:p><text:p>lines</text:p>",
      "office:time-value=\"PT25H30M00.000S\"",
      "office:time-value=\"PT1052682H00M00S\"",
      "office:date-value=\"2020-01-31T00:00:00\"",
      "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p>",
      "table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\"",
      "<table:covered-table-cell />",
      "table:cell-range-address=\"$&apos;My Sheet&apos;.$A$1:$&apos;My Sheet&apos;.$B$3\"",
      "style:master-page-name=\"PageStyle_5f_My_20_Sheet\"",
      "<number:percentage-style style:name=\"N1000\">",
      "style:condition=\"value()&gt;=0\"",
      "fo:border-bottom=\"2.49pt solid #FF0000\"",
      "fo:border-left=\"none\"",
      "<text:span text:style-name=\"T1\">bold</text:span>",
  };
  for (const char* piece : expected) {
    SCOPED_TRACE(piece);
    EXPECT_NE(content.find(piece), std::string::npos);
  }
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

// A virtual-mode sheet stores no cells; the writer gets each of its 3 × 4 positions from
// OnWriteCellData.
TEST_F(OdsRoundTrip, VirtualModeWritesTheCellsTheEventHandsOut) {
  TsWorkbook book;
  TsWorksheet* s = book.AddWorksheet("V");
  book.Options.Include(boVirtualMode);
  s->VirtualRowCount = 3;
  s->VirtualColCount = 4;
  TCell templ;
  s->OnWriteCellData = [&](TsWorksheet&, uint32_t row, uint32_t col, const TCell*& data) {
    // Returning without setting data leaves column 1 empty, so 12 positions give 9 cells.
    if (col == 1) return;  // a gap
    templ.ContentType = cctNumber;
    templ.NumberValue = row * 10.0 + col;
    // One TCell is reused for every position, overwritten each call with row*10+col; position
    // (2,3) gives 23.
    data = &templ;
  };
  std::string bytes = testing::WriteOdsBytes(book);
  TsWorkbook back;
  testing::ReadOdsBytes(back, bytes);
  const TsWorksheet* v = back.GetFirstWorksheet();
  EXPECT_EQ(v->GetCellCount(), 9u);
  EXPECT_EQ(v->ReadAsNumber(2, 3), 23);
  EXPECT_EQ(v->FindCell(1, 1), nullptr);
}

}  // namespace
}  // namespace cellora
