// The XLSX reader on small packages assembled in the test: cell types, styles, formulas, layout
// and the faults a damaged or hostile file may hold.
#include <gtest/gtest.h>

#include <string>

#include "xlsx_test_util.h"

#include "base/exceptions.h"
#include "formats/workbook_io.h"
#include "formats/xlsx/xlsx_common.h"
#include "formats/zip/unzipper.h"
#include "model/cell_references.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

using testing::LogContains;
using testing::MakePackage;
using testing::MinimalPackage;
using testing::ReadPackage;

// Tests the XLSX reader on packages built in the test from MinimalPackage parts, which are XML
// fragments for sheets, workbook properties, styles and shared strings; each test then inspects
// the resulting cells, formats and log. The first group reads values, dates, calculation settings,
// array and shared formulas, styles, layout and defined names. The second feeds damaged input and
// expects either an ETabulo exception or a log line, never a crash. The third tests the xlsx
// helpers for resolving targets, writing numbers, escaping _xHHHH_ sequences and applying theme
// tints. Several tests write the workbook and read it back to check that settings and formulas
// survive, and Sheet dereferences the worksheet at a zero-based index without a check.
TsWorksheet& Sheet(TsWorkbook& book, int32_t i = 0) { return *book.GetWorksheetByIndex(i); }

TEST(XlsxReader, CellValuesOfEveryType) {
  // Shared string 0 is plain. Shared string 1 has two runs, the second bold at size 12, which the
  // reader keeps as a single rich-text parameter starting at character 2.
  const char* sst = "<si><t>plain</t></si><si><r><t>ab</t></r><r><rPr><b/><sz val=\"12\"/></rPr><t>cd</t></r></si>";
  TsWorkbook book;
  ReadPackage(book, MakePackage(MinimalPackage(
                        {"<sheetData><row r=\"1\">"
                         "<c r=\"A1\"><v>1.5</v></c>"
                         "<c r=\"B1\" t=\"s\"><v>0</v></c>"
                         "<c r=\"C1\" t=\"b\"><v>1</v></c>"
                         "<c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c>"
                         "<c r=\"E1\" t=\"str\"><v>a &amp; b</v></c>"
                         "<c r=\"F1\" t=\"inlineStr\"><is><t>in</t><r><rPr><i/></rPr><t>line</t></r></is></c>"
                         "<c r=\"G1\"><v></v></c>"
                         "<c r=\"H1\" t=\"s\"><v>1</v></c>"
                         "<c r=\"I1\" t=\"e\"><v>#SPILL!</v></c>"
                         "<c r=\"J1\" t=\"d\"><v>2024-01-01T12:00:00</v></c>"
                         "</row></sheetData>"},
                        {}, {}, sst)));
  TsWorksheet& s = Sheet(book);
  EXPECT_EQ(s.FindCell(0, 0)->ContentType, cctNumber);
  EXPECT_DOUBLE_EQ(s.FindCell(0, 0)->NumberValue, 1.5);
  // B1 is t="s" with index 0, so it shows the first shared string.
  EXPECT_EQ(s.ReadAsText(0, 1), "plain");
  EXPECT_EQ(s.FindCell(0, 2)->ContentType, cctBool);
  EXPECT_EQ(s.FindCell(0, 3)->ErrorValue, errDivideByZero);
  EXPECT_EQ(s.ReadAsText(0, 4), "a & b");
  // The inline text joins its direct t and the run's t: "in" + "line".
  EXPECT_EQ(s.ReadAsText(0, 5), "inline");
  const TCell* inlineRich = s.FindCell(0, 5);
  ASSERT_EQ(inlineRich->RichTextParams().size(), 1u) << "an inline string keeps its runs too";
  // The italic run starts after "in", at zero-based character 2.
  EXPECT_EQ(inlineRich->RichTextParams()[0].FirstIndex, 2);
  EXPECT_TRUE(book.GetFont(inlineRich->RichTextParams()[0].FontIndex)->Style.Contains(fssItalic));
  ASSERT_NE(s.FindCell(0, 6), nullptr);
  EXPECT_EQ(s.FindCell(0, 6)->ContentType, cctEmpty);  // an empty value is a blank cell
  const TCell* rich = s.FindCell(0, 7);
  EXPECT_EQ(rich->UTF8StringValue(), "abcd");
  ASSERT_EQ(rich->RichTextParams().size(), 1u);
  EXPECT_EQ(rich->RichTextParams()[0].FirstIndex, 2);
  EXPECT_TRUE(book.GetFont(rich->RichTextParams()[0].FontIndex)->Style.Contains(fssBold));
  // #SPILL! has no error value in the model, so it becomes errFormulaNotSupported and its text is
  // logged.
  EXPECT_EQ(s.FindCell(0, 8)->ErrorValue, errFormulaNotSupported);
  EXPECT_TRUE(LogContains(book, "#SPILL!"));
  // t="d" holds ISO date text; noon on that day is serial 45292.5.
  EXPECT_EQ(s.FindCell(0, 9)->ContentType, cctDateTime);
  EXPECT_DOUBLE_EQ(s.FindCell(0, 9)->DateTimeValue, 45292.5);
}

TEST(XlsxReader, CellsWithoutReferenceFollowThePreviousOnes) {
  TsWorkbook book;
  // A row or cell without r takes the next position: the first row is row 1, the cell after B2 is
  // C2, and the x:-prefixed row after row 2 becomes row 3.
  ReadPackage(book, MakePackage(MinimalPackage(
                        {"<sheetData><row><c><v>1</v></c></row><row><c r=\"B2\"><v>2</v></c><c><v>3</v></c></row>"
                         "<x:row><x:c><x:v>4</x:v></x:c></x:row></sheetData>"})));
  TsWorksheet& s = Sheet(book);
  EXPECT_EQ(s.ReadAsNumber(0, 0), 1);
  EXPECT_EQ(s.ReadAsNumber(1, 1), 2);
  EXPECT_EQ(s.ReadAsNumber(1, 2), 3);
  EXPECT_EQ(s.ReadAsNumber(2, 0), 4);
}

TEST(XlsxReader, DateSystemsAndTimes) {
  // Style 1 uses built-in number format 14, a date format, so its numbers read as date times.
  const char* styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs>";
  // In the 1904 system the reader adds the 1462 days between the two systems, so 45000 becomes
  // 46462. A value below 1 is only a time of day and stays 0.5 in both systems, and date1904
  // accepts both "1" and "true".
  struct TCase {
    const char* workbookPr;
    const char* value;
    double expected;
  } cases[] = {{"", "45000", 45000}, {"<workbookPr date1904=\"1\"/>", "45000", 46462},
               {"<workbookPr date1904=\"true\"/>", "0.5", 0.5}, {"", "0.5", 0.5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.workbookPr) + c.value);
    TsWorkbook book;
    ReadPackage(book, MakePackage(MinimalPackage(
                          {std::string("<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>") + c.value + "</v></c></row></sheetData>"},
                          c.workbookPr, styles)));
    const TCell* cell = Sheet(book).FindCell(0, 0);
    EXPECT_EQ(cell->ContentType, cctDateTime);
    EXPECT_DOUBLE_EQ(cell->DateTimeValue, c.expected);
  }
}

// The date system and iterative calculation reach the formula engine and are kept on save.
TEST(XlsxReader, CalculationSettings) {
  TsWorkbook book;
  ReadPackage(book, MakePackage(MinimalPackage(
                        {"<sheetData/>"},
                        "<workbookPr date1904=\"1\"/><calcPr calcId=\"1\" iterate=\"1\" iterateCount=\"50\" "
                        "iterateDelta=\"0.01\"/>")));
  EXPECT_TRUE(book.CalcSettings.Date1904);
  EXPECT_TRUE(book.CalcSettings.Iterate);
  EXPECT_EQ(book.CalcSettings.IterateCount, 50);
  EXPECT_DOUBLE_EQ(book.CalcSettings.IterateDelta, 0.01);
  TsWorkbook back;
  ReadPackage(back, testing::WritePackage(book));
  EXPECT_TRUE(back.CalcSettings.Iterate);
  EXPECT_EQ(back.CalcSettings.IterateCount, 50);
  EXPECT_DOUBLE_EQ(back.CalcSettings.IterateDelta, 0.01);
  EXPECT_TRUE(back.CalcSettings.Date1904) << "numbers that formulas read as dates keep their meaning";
  // A workbook without calcPr or workbookPr gives default settings, compared as a whole.
  TsWorkbook plain;
  ReadPackage(plain, MakePackage(MinimalPackage({"<sheetData/>"})));
  EXPECT_EQ(plain.CalcSettings, TsCalcSettings());
}

// Array formulas keep their target on reading and writing and are calculated as arrays.
TEST(XlsxReader, ArrayFormulas) {
  TsWorkbook book;
  // C1's array formula covers only itself. D1's ref D1:D2 makes a 2-by-1 array whose second cell,
  // D2, holds only a cached value.
  ReadPackage(book, MakePackage(MinimalPackage(
                        {"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>4</v></c>"
                         "<c r=\"C1\"><f t=\"array\" ref=\"C1\">SUM(A1:A2*B1:B2)</f><v>0</v></c>"
                         "<c r=\"D1\"><f t=\"array\" ref=\"D1:D2\">A1:A2*{10}</f><v>0</v></c></row>"
                         "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><v>5</v></c><c r=\"D2\"><v>0</v></c>"
                         "</row></sheetData>"})));
  TsWorksheet& s = Sheet(book);
  const TsFormula* c1 = s.Formulas.FindFormula(0, 2);
  const TsFormula* d1 = s.Formulas.FindFormula(0, 3);
  ASSERT_TRUE(c1 && d1);
  EXPECT_EQ(c1->ArrayRows, 1u);
  EXPECT_EQ(c1->ArrayCols, 1u);
  EXPECT_EQ(d1->ArrayRows, 2u);
  EXPECT_EQ(d1->ArrayCols, 1u);
  // C1 = 1*4 + 2*5 = 14, and D1:D2 = {1,2}*10 gives 10 and 20.
  book.CalcFormulas();
  EXPECT_EQ(s.ReadAsNumber(0, 2), 14);
  EXPECT_EQ(s.ReadAsNumber(0, 3), 10);
  EXPECT_EQ(s.ReadAsNumber(1, 3), 20);
  TsWorkbook back;
  ReadPackage(back, testing::WritePackage(book));
  const TsFormula* d1back = Sheet(back).Formulas.FindFormula(0, 3);
  ASSERT_TRUE(d1back);
  EXPECT_EQ(d1back->ArrayRows, 2u);
  EXPECT_EQ(Sheet(back).ReadFormula(Sheet(back).FindCell(0, 3)), "A1:A2*{10}");
  EXPECT_EQ(Sheet(back).ReadAsNumber(1, 3), 20);
  // Array formulas are read rather than dropped, so nothing about them is logged.
  EXPECT_FALSE(LogContains(book, "array formulas"));
}

TEST(XlsxReader, SharedFormulasAreKeyedBySheet) {
  // Both sheets use si="0": each child takes the master of its own sheet.
  auto sheet = [](const char* master) {
    return std::string("<sheetData><row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">") + master +
           "</f><v>0</v></c></row><row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>0</v></c>"
           "<c r=\"C3\"><f t=\"shared\" si=\"7\"/></c></row></sheetData>";
  };
  TsWorkbook book;
  ReadPackage(book, MakePackage(MinimalPackage({sheet("A2*2"), sheet("A2+1")})));
  // Each B3 child takes the master of its own sheet, shifted down one row: A2*2 becomes A3*2 on
  // the first sheet and A2+1 becomes A3+1 on the second.
  EXPECT_EQ(Sheet(book, 0).ReadFormula(Sheet(book, 0).FindCell(2, 1)), "A3*2");
  EXPECT_EQ(Sheet(book, 1).ReadFormula(Sheet(book, 1).FindCell(2, 1)), "A3+1");
  // C3 names si="7", which no master defines, so it gets no formula and the unknown index is
  // logged.
  EXPECT_FALSE(Sheet(book, 0).HasFormula(Sheet(book, 0).FindCell(2, 2)));
  EXPECT_TRUE(LogContains(book, "shared formula index"));
}

// The cells of a shared formula share the parsed tree of its first cell: each prints and
// calculates for its own position, and a cell edited later gets its own formula while the others
// keep theirs.
TEST(XlsxReader, SharedFormulaCellsShareOneTree) {
  std::string data = "<sheetData>";
  for (int r = 1; r <= 4; ++r) {
    const std::string n = std::to_string(r);
    data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
    // B1 is the master, A1*2+$A$1, and B2 to B4 are children with no text of their own.
    data += r == 1 ? "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B4\" si=\"0\">A1*2+$A$1</f></c>"
                   : "<c r=\"B" + n + "\"><f t=\"shared\" si=\"0\"/></c>";
    data += "</row>";
  }
  data += "</sheetData>";
  TsWorkbook book;
  ReadPackage(book, MakePackage(MinimalPackage({data})));
  TsWorksheet& sheet = Sheet(book);
  const TsFormula* first = sheet.Formulas.FindFormula(0, 1);
  const TsFormula* last = sheet.Formulas.FindFormula(3, 1);
  ASSERT_TRUE(first && last);
  // All four cells point to one parsed tree; each formula keeps only its row offset, which is 3
  // for B4.
  EXPECT_EQ(first->Parser.get(), last->Parser.get());
  EXPECT_EQ(last->Parser.ShareRow(), 3);
  EXPECT_EQ(sheet.ReadFormula(sheet.FindCell(3, 1)), "A4*2+$A$1");
  // The R1C1 form shows the shared tree unchanged: RC[-1] is the cell to the left and R1C1 is the
  // absolute $A$1.
  EXPECT_EQ(GetFormulaEngine()->FormulaAsString(sheet, *last, fdExcelR1C1), "RC[-1]*2+R1C1");
  EXPECT_EQ(GetFormulaEngine()->FormulaAsString(sheet, *last, fdOpenDocument), "[.A4]*2+[.$A$1]");
  book.CalcFormulas();
  // Row r holds r+1 in column A, so B = (r+1)*2 + A1 = (r+1)*2 + 1; in row 3 that is 9.
  for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(sheet.ReadAsNumber(r, 1), (r + 1) * 2.0 + 1) << r;

  // Rewriting B3 gives it its own formula, worth 3*10 = 30, while B4 still gives 4*2+1 = 9 and B2
  // keeps its shared text.
  sheet.WriteFormula(2, 1, "A3*10");
  book.CalcFormulas();
  EXPECT_EQ(sheet.ReadAsNumber(2, 1), 30);
  EXPECT_EQ(sheet.ReadAsNumber(3, 1), 9);
  EXPECT_EQ(sheet.ReadFormula(sheet.FindCell(3, 1)), "A4*2+$A$1");
  EXPECT_EQ(sheet.ReadFormula(sheet.FindCell(1, 1)), "A2*2+$A$1");
}

TEST(XlsxReader, AFormulaThatCannotBeReadIsLoggedAndWrittenBack) {
  TsWorkbook book;
  book.Options.Include(boReadFormulas);
  ReadPackage(book, MakePackage(MinimalPackage(
                        {"<sheetData><row r=\"1\"><c r=\"A1\"><f>SUM(1,*2)</f><v>6</v></c></row></sheetData>"})));
  // SUM(1,*2) cannot be parsed, and the log names the cell as "Sheet1!A1".
  EXPECT_TRUE(LogContains(book, "\"Sheet1!A1\""));
  EXPECT_EQ(Sheet(book).ReadAsNumber(0, 0), 6) << "the value the file holds stays until calculated";
  TsWorkbook back;
  back.Options.Include(boReadFormulas);
  ReadPackage(back, testing::WritePackage(book));
  // The unparsed formula text is written back as it was read.
  EXPECT_EQ(Sheet(back).ReadFormula(Sheet(back).FindCell(0, 0)), "SUM(1,*2)");
}

TEST(XlsxReader, StylesFontsFillsBordersAlignment) {
  // Font 1 has b val="0" (not bold) and u val="none"; fill 2 uses indexed color 10; border 1 has
  // an unknown bottom style. xf 3 points at fontId 99, fillId -1 and borderId 7, none of which
  // exist.
  const char* styles =
      "<numFmts count=\"1\"><numFmt numFmtId=\"200\" formatCode=\"0.000\"/></numFmts>"
      "<fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><b val=\"0\"/><u val=\"none\"/><i/><sz val=\"14\"/><name val=\"Arial\"/><color rgb=\"FFFF0000\"/></font>"
      "<font><u val=\"double\"/><strike/><color theme=\"1\"/><name val=\"Arial\"/></font></fonts>"
      "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"10\"/><bgColor indexed=\"64\"/></patternFill></fill></fills>"
      "<borders count=\"2\"><border/><border><left style=\"thick\"><color rgb=\"FF0000FF\"/></left><bottom style=\"bogus\"/></border></borders>"
      "<cellXfs count=\"4\"><xf/>"
      "<xf numFmtId=\"200\" fontId=\"1\" fillId=\"2\" borderId=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" wrapText=\"1\" textRotation=\"90\"/></xf>"
      "<xf fontId=\"2\"><alignment horizontal=\"right\"/></xf>"
      "<xf fontId=\"99\" fillId=\"-1\" borderId=\"7\"/></cellXfs>";
  TsWorkbook book;
  ReadPackage(book, MakePackage(MinimalPackage(
                        {"<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"2\"><v>2</v></c>"
                         "<c r=\"C1\" s=\"3\"><v>3</v></c><c r=\"D1\" s=\"999\"><v>4</v></c></row></sheetData>"},
                        {}, styles)));
  TsWorksheet& s = Sheet(book);
  TsCellFormat f;
  s.ReadCellFormat(s.FindCell(0, 0), f);
  EXPECT_EQ(f.NumberFormatStr, "0.000");
  const TsFont* font = s.ReadCellFont(s.FindCell(0, 0));
  EXPECT_EQ(font->FontName, "Arial");
  EXPECT_FLOAT_EQ(font->Size, 14.0f);
  EXPECT_FALSE(font->Style.Contains(fssBold));
  EXPECT_FALSE(font->Style.Contains(fssUnderline));  // val="none" is no underline
  EXPECT_TRUE(font->Style.Contains(fssItalic));
  EXPECT_EQ(font->Color, scRed);
  EXPECT_EQ(f.Background.Style, fsSolidFill);
  // Fill 2's indexed color 10 reads as scRed.
  EXPECT_EQ(f.Background.FgColor, scRed);
  EXPECT_TRUE(f.Border.Contains(cbWest));
  EXPECT_TRUE(f.Border.Contains(cbSouth));  // an unknown style name reads as thin
  EXPECT_EQ(f.BorderStyles[cbSouth].LineStyle, lsThin);
  EXPECT_EQ(f.BorderStyles[cbWest].LineStyle, lsThick);
  EXPECT_EQ(f.BorderStyles[cbWest].Color, scBlue);
  EXPECT_EQ(f.HorAlignment, haCenter);
  EXPECT_TRUE(f.UsedFormattingFields.Contains(uffWordWrap));
  // textRotation 90 reads as a counterclockwise rotation.
  EXPECT_EQ(f.TextRotation, rt90DegreeCounterClockwiseRotation);
  // No applyAlignment: the alignment child is ignored.
  EXPECT_EQ(s.ReadHorAlignment(s.FindCell(0, 1)), haDefault);
  const TsFont* font2 = s.ReadCellFont(s.FindCell(0, 1));
  EXPECT_TRUE(font2->Style.Contains(fssUnderline));
  EXPECT_TRUE(font2->Style.Contains(fssStrikeOut));
  // Bad indexes: logged, defaults used, no crash.
  EXPECT_EQ(s.FindCell(0, 3)->FormatIndex, 0);
  EXPECT_TRUE(LogContains(book, "style index"));
  EXPECT_TRUE(LogContains(book, "fontId"));
  EXPECT_TRUE(LogContains(book, "borderId"));
}

TEST(XlsxReader, LayoutMergesCommentsHyperlinks) {
  TsWorkbook book;
  // The first col entry makes B and C 20 wide; min=0 is out of range. The second merge covers the
  // whole sheet. Hyperlink A1 adds its location "top" after "#" to the external target, B1 has
  // only a location and becomes "#Sheet1!C3", and C1:C2 gives each cell of its range a link.
  testing::TParts parts = MinimalPackage(
      {"<sheetPr><tabColor rgb=\"FF00FF00\"/></sheetPr><dimension ref=\"A1:C5\"/>"
       "<sheetViews><sheetView zoomScale=\"150\" showGridLines=\"0\"><pane xSplit=\"1\" ySplit=\"2\" state=\"frozen\"/>"
       "<selection activeCell=\"C3\" sqref=\"C3\"/></sheetView></sheetViews>"
       "<sheetFormatPr defaultRowHeight=\"15\"/>"
       "<cols><col min=\"2\" max=\"3\" width=\"20\" customWidth=\"1\"/><col min=\"0\" max=\"16384\" hidden=\"1\"/></cols>"
       "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3\" hidden=\"1\" ht=\"30\" customHeight=\"1\"/></sheetData>"
       "<mergeCells count=\"2\"><mergeCell ref=\"A4:B5\"/><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>"
       "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId5\" location=\"top\" tooltip=\"go\"/>"
       "<hyperlink ref=\"B1\" location=\"Sheet1!C3\"/><hyperlink ref=\"C1:C2\" r:id=\"rId5\"/></hyperlinks>"
       "<legacyDrawing r:id=\"rId9\"/><drawing r:id=\"rId8\"/><conditionalFormatting sqref=\"A1\"/>"});
  // rId9 names the comments part by an absolute target; rId8, which the drawing element uses, has
  // no entry here.
  parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\"/>"
                   "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" Target=\"/xl/comments/c1.xml\"/>"
                   "</Relationships>"});
  parts.push_back({"xl/comments/c1.xml", std::string("<comments xmlns=\"") + testing::kMainNs +
                                             "\"><commentList><comment ref=\"B2\"><text><r><t>line1\nline2</t></r></text></comment>"
                                             "<comment ref=\"C99999999\"><text><t>far</t></text></comment></commentList></comments>"});
  ReadPackage(book, MakePackage(parts));
  TsWorksheet& s = Sheet(book);
  EXPECT_EQ(s.TabColor(), scGreen);
  EXPECT_DOUBLE_EQ(s.ZoomFactor(), 1.5);
  EXPECT_FALSE(s.Options.Contains(soShowGridLines));
  EXPECT_TRUE(s.Options.Contains(soHasFrozenPanes));
  // xSplit and ySplit give the number of frozen columns and rows.
  EXPECT_EQ(s.LeftPaneWidth, 1);
  EXPECT_EQ(s.TopPaneHeight, 2);
  // activeCell C3 is zero-based row 2, column 2.
  EXPECT_EQ(s.ActiveCellRow, 2u);
  EXPECT_EQ(s.ActiveCellCol, 2u);
  EXPECT_NEAR(s.GetColWidth(1, suChars), 20, 0.01);
  EXPECT_NEAR(s.GetColWidth(2, suChars), 20, 0.01);
  EXPECT_TRUE(s.ColHidden(0));   // "min=0" is logged and read as column 1
  EXPECT_TRUE(LogContains(book, "col min"));
  EXPECT_TRUE(s.RowHidden(2));
  EXPECT_NEAR(s.GetRowHeight(2, suPoints), 30, 0.01);
  EXPECT_TRUE(s.IsMerged(s.FindCell(3, 0)));
  EXPECT_TRUE(LogContains(book, "merged range"));  // the whole-sheet merge is refused
  EXPECT_EQ(s.ReadHyperlink(s.FindCell(0, 0)).Target, "https://example.com/?a=1&b=2#top");
  EXPECT_EQ(s.ReadHyperlink(s.FindCell(0, 0)).Tooltip, "go");
  EXPECT_EQ(s.ReadHyperlink(s.FindCell(0, 1)).Target, "#Sheet1!C3");
  EXPECT_TRUE(s.HasHyperlink(s.FindCell(1, 2)));
  // The line break inside the comment text reads as CR LF.
  EXPECT_EQ(s.ReadComment(s.FindCell(1, 1)), "line1\r\nline2");
  // The conditional format is kept for writing back; the drawing names a relationship the file
  // lacks, so it is kept but left out of the written sheet.
  EXPECT_FALSE(LogContains(book, "conditional formats"));
  bool keptFormat = false;
  for (const auto& f : s.Kept.Fragments) keptFormat |= f->Name == "conditionalFormatting";
  EXPECT_TRUE(keptFormat);
  TMemoryStream written;
  WriteToStream(book, written, sfOOXML);
  TMemoryStream sheetPart;
  ASSERT_TRUE(UnzipToStream(written, "xl/worksheets/sheet1.xml", sheetPart));
  const std::string sheetXml = sheetPart.TakeString();
  EXPECT_NE(sheetXml.find("<conditionalFormatting sqref=\"A1\""), std::string::npos) << sheetXml;
  EXPECT_EQ(sheetXml.find("<drawing"), std::string::npos) << sheetXml;
}

// Cell values as other programs write them.
TEST(XlsxReader, CellValuesOfOtherWriters) {
  const std::string cells =
      "<sheetData><row r=\"1\">"
      "<c r=\"A1\" s=\"1\"><v>42</v></c>"                                        // a number under "@"
      "<c r=\"B1\" t=\"d\"><v>10:10:10</v></c>"                                  // a time of day alone
      "<c r=\"C1\" t=\"inlineStr\"><v>cached</v><is><t>real</t></is></c>"        // <v> beside <is>
      "<c r=\"D1\" t=\"inlineStr\"><is><t>first</t></is><v>late</v></c>"
      "<c r=\"E1\" t=\"inlineStr\"><is><t>_xD801__xDC05_</t></is></c>"           // a surrogate pair
      "<c r=\"F1\" t=\"inlineStr\"><is><t>a_x0000_b</t></is></c>"                // NUL
      "<c r=\"G1\" t=\"inlineStr\"><is><t>line_x000D_</t></is></c>"
      "</row></sheetData>";
  TsWorkbook book;
  ReadPackage(book, MakePackage(MinimalPackage({cells}, {},
                                               "<cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                                               "<xf numFmtId=\"49\" applyNumberFormat=\"1\"/></cellXfs>")));
  TsWorksheet& s = Sheet(book);
  ASSERT_NE(s.FindCell(0, 0), nullptr);
  // The text format "@" does not turn a stored number into text.
  EXPECT_EQ(s.FindCell(0, 0)->ContentType, cctNumber);
  EXPECT_EQ(s.ReadAsNumber(0, 0), 42);
  // A bare time 10:10:10 is the day fraction 36610/86400.
  EXPECT_NEAR(s.ReadAsNumber(0, 1), (10 * 3600 + 10 * 60 + 10) / 86400.0, 1e-9);
  // When a cell has both <is> and <v>, the inline string wins, whichever of the two comes first.
  EXPECT_EQ(s.ReadAsText(0, 2), "real");
  EXPECT_EQ(s.ReadAsText(0, 3), "first");
  // The two escaped surrogate halves join into a single four-byte UTF-8 character.
  EXPECT_EQ(s.ReadAsText(0, 4), "\xF0\x90\x90\x85");
  // The escaped NUL is dropped.
  EXPECT_EQ(s.ReadAsText(0, 5), "ab");
  // _x000D_ decodes to a carriage return.
  EXPECT_EQ(s.ReadAsText(0, 6), "line\r");
}

TEST(XlsxReader, DefinedNamesAndActiveTab) {
  TsWorkbook book;
  testing::TParts parts = MinimalPackage({"<sheetData/>", "<sheetData/>"},
                                         "<bookViews><workbookView activeTab=\"1\"/></bookViews>");
  // parts[2] is the workbook part, and the defined names are spliced in after its "</sheets>",
  // which is 9 characters long.
  parts[2].second.replace(parts[2].second.find("</sheets>"), 9,
                          "</sheets><definedNames><definedName name=\"Total\">Sheet2!$A$1:$B$3</definedName>"
                          "<definedName name=\"Local\" localSheetId=\"0\">Sheet1!$C$1</definedName>"
                          "<definedName name=\"Bad\" localSheetId=\"9\">Sheet1!$C$1</definedName>"
                          "<definedName name=\"_xlnm.Print_Area\">Sheet1!$A$1:$B$2</definedName></definedNames>");
  ReadPackage(book, MakePackage(parts));
  // Only Total becomes a workbook name. Local belongs to Sheet1; Bad names sheet 9, which does not
  // exist; the print area has no localSheetId. The last two are logged.
  ASSERT_EQ(book.DefinedNames.Count(), 1);
  EXPECT_EQ(book.DefinedNames.Item(0).RangeAsString(book), "Sheet2!$A$1:$B$3");
  EXPECT_EQ(Sheet(book, 0).DefinedNames.Count(), 1);
  EXPECT_TRUE(LogContains(book, "Invalid localSheetID"));
  EXPECT_TRUE(LogContains(book, "No localSheetID found for defined name \"_xlnm.Print_Area\""));
  // activeTab 1 is the second sheet.
  EXPECT_EQ(book.ActiveWorksheet(), &Sheet(book, 1));
}

TEST(XlsxReader, BadInputGivesErrorsOrLogEntriesNeverCrashes) {
  std::string good = MakePackage(MinimalPackage({"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"}));
  // Faults in structure (truncated or non-zip bytes, no workbook part, XML that is not
  // well-formed, a DOCTYPE) throw. Faults inside a well-formed package (a missing sheet part,
  // indexes or references out of range, a bad zoom or activeTab, text where a number belongs) are
  // logged, and reading goes on.
  struct TCase {
    const char* name;
    std::string bytes;
    bool throws;
    const char* logged;
  } cases[] = {
      {"truncated package", good.substr(0, good.size() / 2), true, ""},
      {"not a package", "PK\x03\x04 nonsense", true, ""},
      {"no workbook part", MakePackage({{"xl/other.xml", "<a/>"}}), true, ""},
      {"workbook not well-formed", MakePackage({{"xl/workbook.xml", "<workbook><sheets>"}}), true, ""},
      {"sheet not well-formed",
       MakePackage(MinimalPackage({"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></sheetData>"})), true, ""},
      {"unterminated tag in sheet data",
       MakePackage(MinimalPackage({"<sheetData><row r=\"1\"><c r=\"A1\"</sheetData>"})), true, ""},
      {"missing worksheet part", MakePackage(MinimalPackage({"", "<sheetData/>"})), false, "is missing"},
      {"huge shared-string index",
       MakePackage(MinimalPackage({"<sheetData><row><c t=\"s\"><v>99999999999</v></c></row></sheetData>"}, {}, {}, "<si><t>a</t></si>")),
       false, "shared string index"},
      {"row zero", MakePackage(MinimalPackage({"<sheetData><row r=\"0\"><c><v>1</v></c></row></sheetData>"})), false, "row number"},
      {"absurd cell reference",
       MakePackage(MinimalPackage({"<sheetData><row r=\"1\"><c r=\"ZZZZ99999999\"><v>1</v></c><c r=\"XFE1\"><v>1</v></c></row></sheetData>"})),
       false, "outside the supported"},
      {"bad zoom", MakePackage(MinimalPackage({"<sheetViews><sheetView zoomScale=\"100000\"/></sheetViews><sheetData/>"})), false, "zoomScale"},
      {"bad activeTab", MakePackage(MinimalPackage({"<sheetData/>"}, "<bookViews><workbookView activeTab=\"7\"/></bookViews>")), false, "activeTab"},
      {"unparsable number", MakePackage(MinimalPackage({"<sheetData><row><c><v>abc</v></c></row></sheetData>"})), false, "Failure to convert"},
      {"doctype", MakePackage({{"xl/workbook.xml", "<!DOCTYPE x [<!ENTITY a \"b\">]><workbook/>"}}), true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsWorkbook book;
    if (c.throws) {
      EXPECT_THROW(ReadPackage(book, c.bytes), ETabulo);
    } else {
      EXPECT_NO_THROW(ReadPackage(book, c.bytes));
      // On failure, ErrorMsg shows what was logged instead.
      EXPECT_TRUE(LogContains(book, c.logged)) << book.ErrorMsg();
    }
  }
}

TEST(XlsxReader, WhatIsNotKeptIsLoggedOncePerKind) {
  const std::string withExtras =
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
      "<conditionalFormatting sqref=\"A1\"/><dataValidations count=\"0\"/><tableParts count=\"0\"/>";
  TsWorkbook book;
  // The second sheet's part is missing: the third is read all the same.
  ReadPackage(book, MakePackage(MinimalPackage({withExtras, "", withExtras})));
  size_t tables = 0;
  // Counts the log lines that mention tables.
  for (const std::string& line : book.Log) tables += line.find("tables") != std::string::npos;
  EXPECT_EQ(tables, 0u) << book.ErrorMsg();
  // Tables are read, conditional formats and validations kept, so nothing is said about them.
  EXPECT_FALSE(LogContains(book, "conditional formats"));
  EXPECT_FALSE(LogContains(book, "data validations"));
  // The missing second sheet is named in the log by its part path.
  EXPECT_TRUE(LogContains(book, "xl/worksheets/sheet2.xml"));
  EXPECT_EQ(Sheet(book, 2).ReadAsNumber(0, 0), 1);
}

// Every prefix of a worksheet part, and of a shared-strings part, either reads or fails with
// an error: the scanner never runs past the text, loops or crashes.
TEST(XlsxReader, TruncatedPartsFailCleanly) {
  const std::string sheet =
      "<sheetData><row r=\"1\" ht=\"20\" customHeight=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
      "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"0\">A1&amp;\"x\"</f><v>1</v></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><t><![CDATA[a<b]]></t></is></c></row>"
      "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/></c><!-- note --></row></sheetData>"
      "<mergeCells><mergeCell ref=\"A3:B4\"/></mergeCells>";
  const std::string sst = "<si><t>x</t></si><si><r><rPr><b/></rPr><t>y</t></r></si>";
  // Cuts the sheet at every third prefix length from empty to whole. In the second pass the sheet
  // is whole and the shared strings are cut at cut modulo their length plus one, so their cuts run
  // from empty up to the full text.
  for (size_t cut = 0; cut <= sheet.size(); cut += 3) {
    SCOPED_TRACE(cut);
    for (bool cutStrings : {false, true}) {
      testing::TParts parts = MinimalPackage({cutStrings ? sheet : sheet.substr(0, cut)}, {}, {},
                                             cutStrings ? sst.substr(0, cut % (sst.size() + 1)) : sst);
      TsWorkbook book;
      // Only ETabulo is caught, so any other exception or a crash fails the test.
      try {
        ReadPackage(book, MakePackage(parts));
      } catch (const ETabulo&) {
      }
    }
  }
}

TEST(XlsxReader, WorkbookPartNamedByThePackageRelationships) {
  const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // There is no content types part, and the package relationships point at /book/main.xml. The
  // reader must therefore find the workbook through them and resolve rId7's target relative to
  // book/.
  testing::TParts parts = {
      {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" + rels + "/officeDocument\" Target=\"/book/main.xml\"/></Relationships>"},
      {"book/main.xml", std::string("<workbook xmlns=\"") + testing::kMainNs + "\" xmlns:r=\"" + rels +
                            "\"><sheets><sheet name=\"Only\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>"},
      {"book/_rels/main.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rId7\" Type=\"" + rels + "/worksheet\" Target=\"sheets/s.xml\"/></Relationships>"},
      {"book/sheets/s.xml", std::string("<worksheet xmlns=\"") + testing::kMainNs +
                                "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData></worksheet>"}};
  TsWorkbook book;
  ReadPackage(book, MakePackage(parts));
  ASSERT_EQ(book.GetWorksheetCount(), 1);
  EXPECT_EQ(Sheet(book).Name(), "Only");
  EXPECT_EQ(Sheet(book).ReadAsNumber(0, 0), 42);
}

TEST(XlsxReader, UnknownCellTypeFails) {
  TsWorkbook book;
  // An unknown t value makes the reader throw instead of logging.
  EXPECT_THROW(ReadPackage(book, MakePackage(MinimalPackage({"<sheetData><row><c t=\"zz\"><v>1</v></c></row></sheetData>"}))),
               ETabuloReader);
}

TEST(XlsxCommon, TargetsResolveAgainstTheirPart) {
  // A target resolves against the source part's folder, and a leading / starts from the package
  // root. "." and empty segments drop out, and a target that climbs above the root gives an empty
  // string.
  struct TCase {
    const char* source;
    const char* target;
    const char* expected;
  } cases[] = {{"xl/worksheets/sheet1.xml", "../comments1.xml", "xl/comments1.xml"},
               {"xl/worksheets/sheet1.xml", "/xl/comments1.xml", "xl/comments1.xml"},
               {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
               {"xl/workbook.xml", "./worksheets//sheet1.xml", "xl/worksheets/sheet1.xml"},
               {"xl/workbook.xml", "../../../etc/passwd", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(xlsx::ResolveTarget(c.source, c.target), c.expected);
  }
}

TEST(XlsxCommon, NumbersAreWrittenInTheirShortestExactForm) {
  // The values include a subnormal, an integer too large for a double to hold exactly and 0.1+0.2;
  // each must parse back to the identical double.
  for (double v : {0.1, 1.0 / 3, 1e300, -2.5e-310, 45292.0, 123456789012345678.0, 0.30000000000000004}) {
    std::string text;
    xlsx::AppendDouble(text, v);
    double back = 0;
    ASSERT_TRUE(xlsx::ParseDouble(text, back)) << text;
    EXPECT_EQ(back, v) << text;
    // A comma in the text would mean a locale decimal separator had been used.
    EXPECT_EQ(text.find(','), std::string::npos);
  }
  std::string zero;
  // Negative zero is written as "0".
  xlsx::AppendDouble(zero, -0.0);
  EXPECT_EQ(zero, "0");
}

TEST(XlsxCommon, EscapedCharactersOfCellTexts) {
  struct TCase {
    const char* file;
    const char* text;
  } cases[] = {{"a_x000D_b", "a\rb"}, {"_x005F_x0041_", "_x0041_"}, {"_x00e9_", "\xC3\xA9"}, {"_xZZZZ_", "_xZZZZ_"},
               {"plain_x", "plain_x"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::string decoded = c.file;
    xlsx::DecodeEscapedChars(decoded);
    EXPECT_EQ(decoded, c.text);
  }
  std::string guarded;
  // Only text shaped like an escape is guarded with _x005F_; a bare "_x" is left alone, and
  // decoding gives back the original text.
  xlsx::AppendEscapedChars(guarded, "_x0041_ and _x");
  EXPECT_EQ(guarded, "_x005F_x0041_ and _x");
  xlsx::DecodeEscapedChars(guarded);
  EXPECT_EQ(guarded, "_x0041_ and _x");
}

TEST(XlsxCommon, ThemeTint) {
  // A positive tint moves the color toward white and a negative one toward black by the given
  // fraction: 0 + 0.5*255 and 255 - 0.5*255 both round to 0x80, and a tint of 0 leaves the color
  // as it was.
  EXPECT_EQ(xlsx::ApplyTint(0x000000, 0.5), 0x808080u);
  EXPECT_EQ(xlsx::ApplyTint(0xFFFFFF, -0.5), 0x808080u);
  EXPECT_EQ(xlsx::ApplyTint(0x123456, 0), 0x123456u);
}

// 12,000 cells that all show one 1 MB shared string hold it once, not 12 GB of copies.
TEST(XlsxReader, CellsOfOneSharedStringShareItsText) {
  TsWorkbook book;
  book.Options.Include(boReadFormulas);
  ReadFromFile(book, std::string(CELLORA_TEST_DATA_DIR) + "/hostile/shared_long_string.xlsx");
  TsWorksheet& sheet = *book.GetFirstWorksheet();
  const PCell first = sheet.FindCell(0, 0), last = sheet.FindCell(999, 11);
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->UTF8StringValue().size(), size_t{1} << 20);
  // Equal data pointers show that the first and last cells, A1 and L1000, share one buffer.
  EXPECT_EQ(first->UTF8StringValue().data(), last->UTF8StringValue().data());
}

}  // namespace
}  // namespace cellora

