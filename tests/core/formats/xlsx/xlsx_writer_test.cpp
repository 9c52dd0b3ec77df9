// The XLSX writer: the parts it produces, the limits it checks, and write-read round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "xlsx_test_util.h"

#include "base/exceptions.h"
#include "formats/zip/unzipper.h"
#include "model/cell_references.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

using testing::LogContains;
using testing::ReadPackage;
using testing::WritePackage;

// Returns the named member of a package as a string, or an empty string when the member is absent,
// which lets tests check that a part was not written at all.
std::string Member(const std::string& package, const std::string& name) {
  TMemoryStream in(package), out;
  if (!UnzipToStream(in, name, out)) return {};
  return out.TakeString();
}

// Counts matches that may overlap, because each search resumes one byte after the previous match:
// "aaa" holds "aa" twice.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(XlsxWriter, PartsOfASmallWorkbook) {
  InstallFormulaEngine();
  TsWorkbook book;
  // The ampersand in this name must reach workbook.xml escaped as &amp;.
  TsWorksheet* s = book.AddWorksheet("R&D");
  s->WriteText(0, 0, "same");
  s->WriteText(1, 0, "same");
  s->WriteNumber(5, 1, 0.1);
  s->WriteNumber(0, 1, 3);
  s->WriteFormula(0, 2, "B1+1");
  // The writer splits this target at '#': the part before goes into the relationship with its '&'
  // escaped, and the fragment goes into the location attribute; both are checked below.
  s->WriteHyperlink(2, 0, "https://example.com/?a=1&b=2#frag", "tip & more");
  std::string package = WritePackage(book);
  std::string sheet = Member(package, "xl/worksheets/sheet1.xml");
  std::string sst = Member(package, "xl/sharedStrings.xml");
  EXPECT_EQ(Count(sst, ">same<"), 1u) << sst;  // one entry per distinct text
  EXPECT_EQ(Count(sheet, "<row "), 4u) << sheet;  // rows 1, 2, 3 and 6: none for empty rows
  EXPECT_NE(sheet.find("<v>0.1</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<f>B1+1</f>"), std::string::npos);
  EXPECT_NE(Member(package, "xl/workbook.xml").find("name=\"R&amp;D\""), std::string::npos);
  std::string rels = Member(package, "xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_NE(rels.find("Target=\"https://example.com/?a=1&amp;b=2\""), std::string::npos) << rels;
  EXPECT_NE(sheet.find("location=\"frag\""), std::string::npos);
}

// Control characters and CR cannot travel as XML text: they are written as "_xHHHH_" escapes
// and read back as they were.
TEST(XlsxWriter, ControlCharactersRoundTrip) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* s = book.AddWorksheet("S");
  const std::vector<std::string> texts = {std::string("a\x01" "b"), "esc\x1B", "cr\rlf\n", "tab\tend",
                                          "_x0041_ literal"};
  for (size_t i = 0; i < texts.size(); ++i) s->WriteText(static_cast<uint32_t>(i), 0, texts[i]);
  const std::string package = WritePackage(book);
  const std::string sst = Member(package, "xl/sharedStrings.xml");
  EXPECT_NE(sst.find("a_x0001_b"), std::string::npos) << sst;
  EXPECT_NE(sst.find("cr_x000D_lf"), std::string::npos) << sst;
  // The search starts at the root element so that a '?' before it, as in an XML declaration, is
  // not counted; escaped control characters must not turn into '?'.
  EXPECT_EQ(sst.find('?', sst.find("<sst")), std::string::npos) << sst;
  TsWorkbook back;
  ReadPackage(back, package);
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(back.GetFirstWorksheet()->ReadAsText(static_cast<uint32_t>(i), 0), texts[i]) << i;
}

// The members of a circular reference show #CIRC! here and are saved with 0, as other
// programs write them; other errors stay errors.
TEST(XlsxWriter, CircularReferencesAreSavedAsZero) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* s = book.AddWorksheet("S");
  // A1 and B1 refer to each other and form a cycle; C1 divides by zero, an ordinary error that
  // must stay an error.
  s->WriteFormula(0, 0, "B1+1");
  s->WriteFormula(0, 1, "A1*2");
  s->WriteFormula(0, 2, "1/0");
  book.CalcFormulas();
  // Stops the test if the cycle was not detected, since the expectations below would then prove
  // nothing.
  ASSERT_EQ(s->FindCell(0, 0)->ErrorValue, errCircularRef);
  const std::string sheet = Member(WritePackage(book), "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<f>B1+1</f><v>0</v>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<f>A1*2</f><v>0</v>"), std::string::npos) << sheet;
  // The division error is written with t="e" and its error text as the cached value.
  EXPECT_NE(sheet.find("t=\"e\"><f>1/0</f><v>#DIV/0!</v>"), std::string::npos) << sheet;
}

// Only a number is written, so neither the shared-strings part nor a relationship naming it may
// exist.
TEST(XlsxWriter, NoTextMeansNoSharedStringsPart) {
  TsWorkbook book;
  book.AddWorksheet("S")->WriteNumber(0, 0, 1);
  std::string package = WritePackage(book);
  EXPECT_EQ(Member(package, "xl/sharedStrings.xml"), "");
  EXPECT_EQ(Member(package, "xl/_rels/workbook.xml.rels").find("sharedStrings"), std::string::npos);
}

TEST(XlsxWriter, NonFiniteNumbersBecomeErrors) {
  TsWorkbook book;
  TsWorksheet* s = book.AddWorksheet("S");
  s->WriteNumber(0, 0, std::numeric_limits<double>::infinity());
  s->WriteNumber(0, 1, std::nan(""));
  // Both non-finite values become #NUM!, one each, and the writer logs the loss instead of
  // throwing.
  std::string sheet = Member(WritePackage(book), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("inf"), std::string::npos);
  EXPECT_EQ(sheet.find("nan"), std::string::npos);
  EXPECT_EQ(Count(sheet, "#NUM!"), 2u);
  EXPECT_TRUE(LogContains(book, "cannot be saved"));
}

TEST(XlsxWriter, LimitsAreChecked) {
  {
    TsWorkbook book;
    // Longer than 31 characters: this limit makes the write throw instead of logging.
    book.AddWorksheet("A name of more than thirty-one chars");
    EXPECT_THROW(WritePackage(book), ETabulo);
  }
  {
    TsWorkbook book;
    TsWorksheet* s = book.AddWorksheet("S");
    // Row 2000000 and column 20000 lie beyond the 1048576-row and 16384-column limits, and the
    // 40000-character text beyond 32767.
    s->WriteNumber(2000000, 0, 1);
    s->WriteNumber(0, 20000, 1);
    s->WriteText(0, 0, std::string(40000, 'x'));
    std::string package = WritePackage(book);
    EXPECT_TRUE(LogContains(book, "1048576 rows"));
    EXPECT_TRUE(LogContains(book, "16384 columns"));
    EXPECT_TRUE(LogContains(book, "32767 character limit"));
    TsWorkbook back;
    ReadPackage(back, package);
    // Read back, only A1 remains, cut to exactly 32767 characters: the out-of-range cells are
    // dropped rather than moved.
    EXPECT_EQ(back.GetFirstWorksheet()->ReadAsText(0, 0).size(), 32767u);
    EXPECT_EQ(back.GetFirstWorksheet()->GetCellCount(), 1u);
  }
}

// Everything the model keeps comes back from a write and a read.
TEST(XlsxWriter, RoundTripKeepsTheModel) {
  InstallFormulaEngine();
  TsWorkbook book;
  book.Options.Include(boReadFormulas);
  TsWorksheet* s = book.AddWorksheet("Data");
  TsWorksheet* t = book.AddWorksheet("Other sheet");
  s->WriteNumber(0, 0, 1.25);
  s->WriteText(0, 1, "text <&> \"q\"");
  s->WriteBoolValue(0, 2, true);
  s->WriteErrorValue(0, 3, errWrongName);
  s->WriteDateTime(1, 0, 45292.75, nfShortDateTime);
  s->WriteNumber(1, 1, 0.5, nfPercentage, 1);
  s->WriteNumber(1, 2, 1234.5, nfCustom, "#,##0.0\" kg\"");
  s->WriteFormula(2, 0, "SUM(A1:A2)*2");
  s->WriteFormula(2, 1, "'Other sheet'!A1&\"x\"");
  PCell bold = s->WriteText(3, 0, "bold red");
  s->WriteFont(bold, "Arial", 12, {fssBold}, scRed);
  s->WriteBackground(bold, fsSolidFill, scYellow, scWhite);
  s->WriteBorders(bold, {cbNorth, cbSouth});
  s->WriteBorderStyle(bold, cbNorth, {lsDouble, scBlue});
  s->WriteHorAlignment(bold, haCenter);
  s->WriteWordwrap(bold, true);
  s->WriteTextRotation(bold, rt90DegreeClockwiseRotation);
  // A rich-text run with its own font from FirstIndex 2, in a text holding '<' that must be
  // escaped.
  s->WriteText(4, 0, "ab<cd", {{2, book.AddFont("Courier New", 9, {fssItalic}, scBlue)}});
  // Merges A6:C7; the check after reading uses C7, the far corner of the range.
  s->MergeCells(5, 0, 6, 2);
  s->WriteComment(s->GetCell(0, 0), "note\r\nsecond");
  s->WriteHyperlink(7, 0, "#'Other sheet'!B2");
  s->WriteColWidth(1, 25, suChars);
  s->HideCol(3);
  s->WriteRowHeight(8, 40, suPoints);
  s->HideRow(9);
  // Frozen panes of one column and two rows.
  s->Options.Include(soHasFrozenPanes);
  s->LeftPaneWidth = 1;
  s->TopPaneHeight = 2;
  s->SetZoomFactor(1.25);
  s->SetTabColor(scGreen);
  t->WriteNumber(0, 0, 7);
  t->Options.Include(soHidden);
  // Read back below as Data!$A$1:$B$2.
  book.DefinedNames.Add("Block", 0, 0, 0, 0, 1, 1);
  book.MetaData.Title = "T & T";
  book.MetaData.AddCustom("Project", "Cellora");
  book.SelectWorksheet(s);
  // Results are calculated before the write, since the comparison below reads formula cells as
  // text on both sides.
  book.CalcFormulas();

  TsWorkbook back;
  ReadPackage(back, WritePackage(book));
  ASSERT_EQ(back.GetWorksheetCount(), 2);
  TsWorksheet* r = back.GetWorksheetByName("Data");
  ASSERT_NE(r, nullptr);
  // Every cell of the source sheet must exist in the read sheet with the same type, text, formula,
  // format meaning, font and rich-text run count.
  for (const TCell* cell : s->Cells) {
    SCOPED_TRACE(GetCellString(cell->Row, cell->Col));
    const TCell* other = r->FindCell(cell->Row, cell->Col);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->ContentType, cell->ContentType);
    EXPECT_EQ(r->ReadAsText(other), s->ReadAsText(cell));
    EXPECT_EQ(r->ReadFormula(other), s->ReadFormula(cell));
    TsCellFormat a, b;
    s->ReadCellFormat(cell, a);
    r->ReadCellFormat(other, b);
    // Indexes into the lists differ between the two workbooks; what they mean must not.
    EXPECT_EQ(a.UsedFormattingFields, b.UsedFormattingFields);
    EXPECT_EQ(int(a.NumberFormat), int(b.NumberFormat));
    EXPECT_EQ(a.NumberFormatStr, b.NumberFormatStr);
    EXPECT_EQ(a.Background, b.Background);
    EXPECT_EQ(a.Border, b.Border);
    EXPECT_EQ(a.BorderStyles, b.BorderStyles);
    EXPECT_EQ(a.HorAlignment, b.HorAlignment);
    EXPECT_EQ(a.TextRotation, b.TextRotation);
    // Fonts are compared by value through the pointers, as their indexes differ between the two
    // workbooks.
    EXPECT_TRUE(*s->ReadCellFont(cell) == *r->ReadCellFont(other));
    EXPECT_EQ(other->RichTextParams().size(), cell->RichTextParams().size());
  }
  // Equal counts rule out extra cells created by the read.
  EXPECT_EQ(r->GetCellCount(), s->GetCellCount());
  const TCell* rich = r->FindCell(4, 0);
  ASSERT_EQ(rich->RichTextParams().size(), 1u);
  EXPECT_EQ(rich->RichTextParams()[0].FirstIndex, 2);
  EXPECT_EQ(back.GetFont(rich->RichTextParams()[0].FontIndex)->FontName, "Courier New");
  EXPECT_TRUE(r->IsMerged(r->FindCell(6, 2)));
  // The CRLF inside the comment survives unchanged.
  EXPECT_EQ(r->ReadComment(r->FindCell(0, 0)), "note\r\nsecond");
  EXPECT_EQ(r->ReadHyperlink(r->FindCell(7, 0)).Target, "#'Other sheet'!B2");
  EXPECT_NEAR(r->GetColWidth(1, suChars), 25, 0.01);
  EXPECT_TRUE(r->ColHidden(3));
  EXPECT_NEAR(r->GetRowHeight(8, suPoints), 40, 0.01);
  EXPECT_TRUE(r->RowHidden(9));
  EXPECT_EQ(r->LeftPaneWidth, 1);
  EXPECT_EQ(r->TopPaneHeight, 2);
  EXPECT_DOUBLE_EQ(r->ZoomFactor(), 1.25);
  EXPECT_EQ(r->TabColor(), scGreen);
  EXPECT_TRUE(back.GetWorksheetByName("Other sheet")->Options.Contains(soHidden));
  ASSERT_EQ(back.DefinedNames.Count(), 1);
  EXPECT_EQ(back.DefinedNames.Item(0).RangeAsString(back), "Data!$A$1:$B$2");
  EXPECT_EQ(back.MetaData.Title, "T & T");
  ASSERT_EQ(back.MetaData.Custom.size(), 1u);
  // Custom properties come back as "name=value" strings.
  EXPECT_EQ(back.MetaData.Custom[0], "Project=Cellora");
  // The worksheet selected before writing is active again after reading.
  EXPECT_EQ(back.ActiveWorksheet(), r);
}

}  // namespace
}  // namespace cellora
