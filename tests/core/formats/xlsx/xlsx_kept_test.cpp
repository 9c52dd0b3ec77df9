// What the XLSX reader does not model is kept and written back: parts reached through
// relationships (drawings, charts, pictures, theme, macros), sheet and workbook elements (page
// setup, validations, conditional formats, autofilters, print areas), with their relationships
// and content types, and with their cell references following row and column edits.
#include <gtest/gtest.h>

#include "xlsx_test_util.h"

#include "base/messages.h"
#include "formats/kept_notes.h"
#include "formats/registry.h"
#include "formats/zip/unzipper.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

using testing::LogContains;
using testing::MakePackage;
using testing::ReadPackage;
using testing::WritePackage;

constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Each relationship type URI is this prefix plus the short name that Rel is given, such as
// "worksheet" or "drawing".
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Built with an explicit length so the embedded zero bytes stay part of the string; the write-back
// check compares the member to these exact 27 bytes.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR picture bytes", 27);

// Unzips one named member into memory. A missing member gives an empty string rather than a
// failure, and the macro test relies on that to see that the project part was dropped.
std::string Member(const std::string& package, const std::string& name) {
  TMemoryStream in(package), out;
  if (!UnzipToStream(in, name, out)) return {};
  return out.TakeString();
}

// Every content check is a plain substring search, so the expected strings must match the writer's
// attribute order and spelling exactly.
bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Builds one relationship entry, with the type appended to kRelType, so "drawing" yields the
// drawing relationship type; the target is inserted as given, so only plain paths are passed.
std::string Rel(const char* id, const char* type, const std::string& target) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target + "\"/>";
}

// Wraps the entries in the package relationships root element.
std::string Rels(const std::string& items) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
         "</Relationships>";
}

// A workbook as another program writes it: a data sheet with a picture and a chart, page setup,
// a validation, a conditional format, an autofilter and a print area; a chart sheet; a theme,
// printer settings and (when `macros`) a macro project.
std::string OtherProgramsWorkbook(bool macros = false) {
  // Name and content pairs, in the order they are pushed, later zipped by MakePackage.
  testing::TParts parts;
  // Defaults give a type by extension (rels, xml, png, and bin for the printer settings);
  // overrides name single parts whose type differs from the xml default.
  std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>"
      "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
      "<Override PartName=\"/xl/charts/chart1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
      "<Override PartName=\"/xl/chartsheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml\"/>"
      "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
  // The macro project's content type is declared only when its part and workbook relationship are
  // added below too, so all three appear together or not at all.
  if (macros) types += "<Override PartName=\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>";
  types += "</Types>";
  parts.push_back({"[Content_Types].xml", types});
  // The package root relationship points at the workbook part.
  parts.push_back({"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))});
  // The print area is a local name, where localSheetId 0 is the Data sheet, and Rate is a global
  // constant; the sheet r:id values must match the entries in workbook.xml.rels.
  parts.push_back({"xl/workbook.xml",
                   std::string("<workbook xmlns=\"") + testing::kMainNs + "\" xmlns:r=\"" + kRelNs + "\">"
                   "<workbookPr codeName=\"ThisWorkbook\"/>"
                   "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"
                   "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$B$4</definedName>"
                   "<definedName name=\"Rate\">0.25</definedName></definedNames></workbook>"});
  // rId1 to rId4 name the data sheet, chart sheet, theme and styles; the r:id attributes of the
  // sheets above depend on these ids.
  std::string bookRels = Rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                         Rel("rId2", "chartsheet", "chartsheets/sheet1.xml") +
                         Rel("rId3", "theme", "theme/theme1.xml") +
                         Rel("rId4", "styles", "styles.xml");
  if (macros)
    bookRels += "<Relationship Id=\"rId5\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" Target=\"vbaProject.bin\"/>";
  parts.push_back({"xl/_rels/workbook.xml.rels", Rels(bookRels)});
  // One differential format, which the conditional format's dxfId="0" refers to.
  parts.push_back({"xl/styles.xml", std::string("<styleSheet xmlns=\"") + testing::kMainNs + "\">"
                   "<dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs></styleSheet>"});
  parts.push_back({"xl/theme/theme1.xml",
                   "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\"><a:themeElements>"
                   "<a:clrScheme name=\"C\"><a:dk1><a:srgbClr val=\"112233\"/></a:dk1></a:clrScheme></a:themeElements></a:theme>"});
  // Cells A1:B2 hold 1 to 4, and the elements after sheetData follow schema order. pageSetup's
  // rId3 and drawing's rId1 resolve through the sheet relationship part below.
  parts.push_back({"xl/worksheets/sheet1.xml",
                   std::string("<worksheet xmlns=\"") + testing::kMainNs + "\" xmlns:r=\"" + kRelNs + "\">"
                   "<sheetPr codeName=\"Sheet1\"><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
                   "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                   "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row></sheetData>"
                   "<autoFilter ref=\"A1:B4\"><filterColumn colId=\"1\"><filters><filter val=\"4\"/></filters></filterColumn></autoFilter>"
                   "<conditionalFormatting sqref=\"A1:A4\"><cfRule type=\"expression\" dxfId=\"0\" priority=\"1\"><formula>$A1&gt;$B$1</formula></cfRule></conditionalFormatting>"
                   "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"B2:B4\" promptTitle=\"Pick\"><formula1>$A$1:$A$4</formula1></dataValidation></dataValidations>"
                   "<pageMargins left=\"0.5\" right=\"0.5\" top=\"1\" bottom=\"1\" header=\"0.3\" footer=\"0.3\"/>"
                   "<pageSetup paperSize=\"9\" orientation=\"landscape\" r:id=\"rId3\"/>"
                   "<headerFooter><oddHeader>&amp;CReport</oddHeader></headerFooter>"
                   "<drawing r:id=\"rId1\"/></worksheet>"});
  // rId1 is the drawing and rId3 the printer settings; there is no rId2, and the ids only have to
  // match the ones the sheet uses.
  parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                   Rels(Rel("rId1", "drawing", "../drawings/drawing1.xml") +
                        Rel("rId3", "printerSettings", "../printerSettings/printerSettings1.bin"))});
  // A binary part with an embedded zero byte, kept by the explicit length of 13.
  parts.push_back({"xl/printerSettings/printerSettings1.bin", std::string("printer\0bytes", 13)});
  // Two anchors: a two-cell anchor from column 3 row 1 to column 6 row 8 holds the chart (rId2),
  // and a one-cell anchor at row 10 holds the picture (rId1). The rows are zero-based, and the
  // insert test expects them at 3, 10 and 12.
  parts.push_back({"xl/drawings/drawing1.xml",
                   std::string("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"") + kRelNs + "\">"
                   "<xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
                   "<xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>8</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
                   "<xdr:graphicFrame><a:graphic><a:graphicData><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId2\"/>"
                   "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>"
                   "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>10</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
                   "<xdr:ext cx=\"100\" cy=\"100\"/><xdr:pic><xdr:blipFill><a:blip r:embed=\"rId1\"/></xdr:blipFill></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>"
                   "</xdr:wsDr>"});
  // These rId1 and rId2 are local to drawing1 and independent of the sheet's own rId1.
  parts.push_back({"xl/drawings/_rels/drawing1.xml.rels",
                   Rels(Rel("rId1", "image", "../media/image1.png") + Rel("rId2", "chart", "../charts/chart1.xml"))});
  parts.push_back({"xl/media/image1.png", kPng});
  // The series references are absolute. The insert test still expects $B$1:$B$2 to become
  // $B$3:$B$4, so chart formulas follow row edits.
  const std::string chart =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea><c:barChart><c:ser>"
      "<c:cat><c:numRef><c:f>Data!$A$1:$A$2</c:f></c:numRef></c:cat>"
      "<c:val><c:numRef><c:f>Data!$B$1:$B$2</c:f></c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
  parts.push_back({"xl/charts/chart1.xml", chart});
  // The chart sheet has no cells; its drawing2 points at the same chart1 part, so the chart is
  // reached by two paths.
  parts.push_back({"xl/chartsheets/sheet1.xml",
                   std::string("<chartsheet xmlns=\"") + testing::kMainNs + "\" xmlns:r=\"" + kRelNs +
                       "\"><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><drawing r:id=\"rId1\"/></chartsheet>"});
  parts.push_back({"xl/chartsheets/_rels/sheet1.xml.rels", Rels(Rel("rId1", "drawing", "../drawings/drawing2.xml"))});
  parts.push_back({"xl/drawings/drawing2.xml",
                   std::string("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" xmlns:r=\"") +
                       kRelNs + "\"><xdr:absoluteAnchor><xdr:graphicFrame><c:chart xmlns:c=\"x\" r:id=\"rId1\"/></xdr:graphicFrame></xdr:absoluteAnchor></xdr:wsDr>"});
  parts.push_back({"xl/drawings/_rels/drawing2.xml.rels", Rels(Rel("rId1", "chart", "../charts/chart1.xml"))});
  // The macro project bytes, with the embedded zero kept by the length of 11.
  if (macros) parts.push_back({"xl/vbaProject.bin", std::string("vba\0project", 11)});
  return MakePackage(parts);
}

TEST(XlsxKept, EditingOneValueKeepsWhatTheModelDoesNotHold) {
  TsWorkbook book;
  ReadPackage(book, OtherProgramsWorkbook());
  ASSERT_EQ(book.GetWorksheetCount(), 2);
  // The reader logs "does not keep" for content it drops, and nothing in this fixture may be
  // dropped.
  EXPECT_FALSE(LogContains(book, "does not keep")) << book.ErrorMsg();
  // Zero-based row 1, column 1 is B2, whose 4 becomes 40.
  book.GetFirstWorksheet()->WriteNumber(1, 1, 40);
  const std::string written = WritePackage(book);

  // Parts the model does not hold come back byte for byte, or with the content the checks look
  // for.
  EXPECT_EQ(Member(written, "xl/media/image1.png"), kPng);
  EXPECT_EQ(Member(written, "xl/printerSettings/printerSettings1.bin"), std::string("printer\0bytes", 13));
  EXPECT_TRUE(Has(Member(written, "xl/theme/theme1.xml"), "112233"));
  EXPECT_TRUE(Has(Member(written, "xl/charts/chart1.xml"), "<c:f>Data!$B$1:$B$2</c:f>"));
  const std::string drawing = Member(written, "xl/drawings/drawing1.xml");
  // The drawing keeps its own relationship ids, so the picture's r:embed still matches an entry in
  // its relationship part.
  EXPECT_TRUE(Has(drawing, "r:embed=\"rId1\"")) << drawing;
  const std::string drawingRels = Member(written, "xl/drawings/_rels/drawing1.xml.rels");
  EXPECT_TRUE(Has(drawingRels, "Target=\"../media/image1.png\"")) << drawingRels;
  EXPECT_TRUE(Has(drawingRels, "Target=\"../charts/chart1.xml\"")) << drawingRels;

  const std::string sheet = Member(written, "xl/worksheets/sheet1.xml");
  // Each kept element must reappear with its original attributes; editing one value moves no
  // reference.
  for (const char* element :
       {"<sheetPr codeName=\"Sheet1\"><pageSetUpPr fitToPage=\"1\"", "<autoFilter ref=\"A1:B4\"",
        "<conditionalFormatting sqref=\"A1:A4\"", "<formula>$A1&gt;$B$1</formula>",
        "<dataValidation type=\"list\" sqref=\"B2:B4\"", "<formula1>$A$1:$A$4</formula1>",
        "<pageMargins left=\"0.5\"", "orientation=\"landscape\"", "&amp;CReport", "<drawing r:id=\"rId1\""})
    EXPECT_TRUE(Has(sheet, element)) << element << "\n" << sheet;
  // Elements in the schema's order: the filter before the formats, the page before the drawing.
  EXPECT_LT(sheet.find("<autoFilter"), sheet.find("<conditionalFormatting"));
  EXPECT_LT(sheet.find("<dataValidations"), sheet.find("<pageMargins"));
  EXPECT_LT(sheet.find("<headerFooter"), sheet.find("<drawing"));
  const std::string sheetRels = Member(written, "xl/worksheets/_rels/sheet1.xml.rels");
  // The drawing relationship must keep rId1, because the kept <drawing r:id="rId1"> element refers
  // to it.
  EXPECT_TRUE(Has(sheetRels, "Id=\"rId1\" Target=\"../drawings/drawing1.xml\"")) << sheetRels;

  const std::string workbook = Member(written, "xl/workbook.xml");
  // localSheetId 0 ties the print area to the first sheet; Rate is kept as a plain constant.
  EXPECT_TRUE(Has(workbook, "localSheetId=\"0\">Data!$A$1:$B$4</definedName>")) << workbook;
  EXPECT_TRUE(Has(workbook, "<definedName name=\"Rate\">0.25</definedName>")) << workbook;
  EXPECT_TRUE(Has(workbook, "codeName=\"ThisWorkbook\"")) << workbook;
  EXPECT_TRUE(Has(Member(written, "xl/styles.xml"), "<dxfs count=\"1\"><dxf><font><b")) << Member(written, "xl/styles.xml");
  EXPECT_TRUE(Has(Member(written, "xl/chartsheets/sheet1.xml"), "<chartsheet"));
  // The content types must still cover each kept part, so the picture, drawing, chart, chart sheet
  // and theme keep a declared type.
  const std::string types = Member(written, "[Content_Types].xml");
  for (const char* type : {"Extension=\"png\" ContentType=\"image/png\"", "/xl/drawings/drawing1.xml",
                           "/xl/charts/chart1.xml", "spreadsheetml.chartsheet+xml", "/xl/theme/theme1.xml"})
    EXPECT_TRUE(Has(types, type)) << type << "\n" << types;

  // Read back, the content is the same, and a second save writes the same package parts.
  TsWorkbook again;
  ReadPackage(again, written);
  EXPECT_EQ(again.GetFirstWorksheet()->ReadAsNumber(1, 1), 40);
  const std::string rewritten = WritePackage(again);
  for (const char* part : {"xl/workbook.xml", "xl/drawings/drawing1.xml", "[Content_Types].xml",
                           "xl/_rels/workbook.xml.rels", "xl/chartsheets/sheet1.xml"})
    EXPECT_EQ(Member(rewritten, part), Member(written, part)) << part;
  // Only the text from </sheetData> on is compared, where the kept elements live; the cell data
  // before it is left out of the comparison.
  auto afterCells = [](const std::string& xml) { return xml.substr(xml.find("</sheetData>")); };
  EXPECT_EQ(afterCells(Member(rewritten, "xl/worksheets/sheet1.xml")), afterCells(sheet));
}

TEST(XlsxKept, ReferencesFollowInsertedAndDeletedRows) {
  TsWorkbook book;
  ReadPackage(book, OtherProgramsWorkbook());
  TsWorksheet& sheet = *book.GetFirstWorksheet();
  // Inserts 2 rows before row 0 (true selects rows), so every row reference moves down by 2; for
  // example, A1:B4 becomes A3:B6.
  sheet.InsertRowsOrCols(0, 2, true);
  std::string written = WritePackage(book);
  std::string xml = Member(written, "xl/worksheets/sheet1.xml");
  // Relative and absolute references move alike: $A1>$B$1 becomes $A3>$B$3, and the validation's
  // B2:B4 becomes B4:B6.
  for (const char* moved : {"<autoFilter ref=\"A3:B6\"", "<conditionalFormatting sqref=\"A3:A6\"",
                            "<formula>$A3&gt;$B$3</formula>", "sqref=\"B4:B6\"", "<formula1>$A$3:$A$6</formula1>"})
    EXPECT_TRUE(Has(xml, moved)) << moved << "\n" << xml;
  // The chart part, reached only through relationships, has its series moved too: $B$1:$B$2
  // becomes $B$3:$B$4.
  EXPECT_TRUE(Has(Member(written, "xl/charts/chart1.xml"), "<c:f>Data!$B$3:$B$4</c:f>"));
  EXPECT_TRUE(Has(Member(written, "xl/workbook.xml"), ">Data!$A$3:$B$6</definedName>"));
  // The drawing anchors use zero-based rows and shift by the same 2.
  const std::string drawing = Member(written, "xl/drawings/drawing1.xml");
  EXPECT_TRUE(Has(drawing, "<xdr:row>3</xdr:row>")) << drawing;   // chart from row 2 to 4
  EXPECT_TRUE(Has(drawing, "<xdr:row>10</xdr:row>")) << drawing;  // its lower edge, from 8
  EXPECT_TRUE(Has(drawing, "<xdr:row>12</xdr:row>")) << drawing;  // the picture, from 10

  // Deleting every row of the validation's range leaves it out; the others shrink.
  sheet.DeleteRowsOrCols(3, 3, true);
  written = WritePackage(book);
  xml = Member(written, "xl/worksheets/sheet1.xml");
  // Deleting zero-based rows 3 to 5 (sheet rows 4 to 6) covers all of the validation's B4:B6. The
  // format A3:A6 keeps only A3 and the filter A3:B6 keeps only row 3, because rows above the cut
  // do not move.
  EXPECT_FALSE(Has(xml, "<dataValidation")) << xml;
  EXPECT_TRUE(Has(xml, "<conditionalFormatting sqref=\"A3\"")) << xml;
  EXPECT_TRUE(Has(xml, "<autoFilter ref=\"A3:B3\"")) << xml;
}

TEST(XlsxKept, MacrosStayInMacroEnabledFilesOnly) {
  TsWorkbook book;
  ReadPackage(book, OtherProgramsWorkbook(true));
  // The write follows the file name: under .xlsm the macro project is written and the workbook
  // gets the macro-enabled content type.
  book.FileName = "book.xlsm";
  std::string written = WritePackage(book);
  EXPECT_EQ(Member(written, "xl/vbaProject.bin"), std::string("vba\0project", 11));
  EXPECT_TRUE(Has(Member(written, "[Content_Types].xml"), "macroEnabled.main+xml"));
  EXPECT_TRUE(Has(Member(written, "xl/_rels/workbook.xml.rels"), "vbaProject"));
  // KeptContentLossNotes gives the notes that a save to this format and name would produce; an
  // empty list means nothing kept is lost.
  EXPECT_TRUE(KeptContentLossNotes(book, sfOOXML, "book.xlsm").empty());

  book.FileName = "book.xlsx";
  // Under an .xlsx name the only loss is the macro project, given as a single message; the write
  // below logs that same message when it drops the project.
  ASSERT_EQ(KeptContentLossNotes(book, sfOOXML, "book.xlsx").size(), 1u);
  EXPECT_EQ(KeptContentLossNotes(book, sfOOXML, "book.xlsx")[0], msg::kKeptMacrosNeedXlsm);
  written = WritePackage(book);
  // Member returns an empty string for a missing part, so this shows that the project was not
  // written.
  EXPECT_EQ(Member(written, "xl/vbaProject.bin"), "");
  EXPECT_FALSE(Has(Member(written, "xl/_rels/workbook.xml.rels"), "vbaProject"));
  EXPECT_FALSE(Has(Member(written, "[Content_Types].xml"), "macroEnabled"));
  EXPECT_TRUE(LogContains(book, msg::kKeptMacrosNeedXlsm));
}

TEST(XlsxKept, SavingInAnotherFormatNamesWhatIsLost) {
  TsWorkbook book;
  ReadPackage(book, OtherProgramsWorkbook());
  // Saving back to XLSX loses nothing.
  EXPECT_TRUE(KeptContentLossNotes(book, sfOOXML, "book.xlsx").empty());
  // For CSV, all losses are joined into one note that counts each kind and names the target
  // format.
  const std::vector<std::string> notes = KeptContentLossNotes(book, sfCSV, "book.csv");
  ASSERT_EQ(notes.size(), 1u);
  // The comma after "1 chart" keeps this check from matching inside "1 chart sheet".
  for (const char* kind : {"1 chart,", "1 picture", "page setup", "1 data validation", "1 conditional format",
                           "1 autofilter", "theme", "1 chart sheet", "CSV"})
    EXPECT_TRUE(Has(notes[0], kind)) << kind << ": " << notes[0];
  EXPECT_TRUE(notes[0].starts_with("This workbook has ")) << notes[0];
  // A workbook made here has nothing of another program's to lose.
  TsWorkbook fresh;
  fresh.AddWorksheet("S");
  EXPECT_TRUE(KeptContentLossNotes(fresh, sfCSV, "x.csv").empty());
}

TEST(XlsxKept, ContentThatCannotFollowAnEditIsLeftOutWithANote) {
  TsWorkbook book;
  ReadPackage(book, OtherProgramsWorkbook());
  // An element whose references the reader cannot follow is bound to its sheet.
  TsWorksheet& sheet = *book.GetFirstWorksheet();
  // Added by hand, with a Kind that the log message uses and a binding to this sheet.
  TsKeptFragment& odd = sheet.Kept.AddFragment("oleObjects", "<oleObjects/>");
  odd.Kind = "embedded object";
  // kbSheet binds the fragment to BoundSheet; as the checks below show, a column insert on that
  // sheet leaves it out of the next write.
  odd.Binding = kbSheet;
  odd.BoundSheet = &sheet;
  // Before any edit, the bound fragment is written out.
  EXPECT_TRUE(Has(Member(WritePackage(book), "xl/worksheets/sheet1.xml"), "<oleObjects"));
  // Inserts one column at zero-based column 5 (false selects columns). This is past every cell,
  // yet the bound fragment is still dropped.
  sheet.InsertRowsOrCols(5, 1, false);
  const std::string written = WritePackage(book);
  EXPECT_FALSE(Has(Member(written, "xl/worksheets/sheet1.xml"), "<oleObjects"));
  // The log names the fragment's Kind in the plural.
  EXPECT_TRUE(LogContains(book, "Some embedded objects could not follow the edits")) << book.ErrorMsg();
  // The rest is still there.
  EXPECT_TRUE(Has(Member(written, "xl/worksheets/sheet1.xml"), "<drawing r:id="));
}

TEST(XlsxKept, NamespacePrefixedPackagesRead) {
  // Only the namespace URI counts, not the prefix: the workbook uses x and rel, and the sheet uses
  // s.
  const std::string ns = testing::kMainNs;
  testing::TParts parts;
  parts.push_back({"xl/workbook.xml", "<x:workbook xmlns:x=\"" + ns + "\" xmlns:rel=\"" + kRelNs +
                                          "\"><x:sheets><x:sheet name=\"P\" sheetId=\"1\" rel:id=\"rId7\"/></x:sheets></x:workbook>"});
  // There is no content types part and no package relationships, yet the reader still finds
  // xl/workbook.xml.
  parts.push_back({"xl/_rels/workbook.xml.rels", Rels(Rel("rId7", "worksheet", "worksheets/s.xml"))});
  parts.push_back({"xl/worksheets/s.xml", "<s:worksheet xmlns:s=\"" + ns +
                                              "\"><s:sheetData><s:row r=\"1\"><s:c r=\"B1\"><s:v>7</s:v></s:c></s:row></s:sheetData></s:worksheet>"});
  TsWorkbook book;
  ReadPackage(book, MakePackage(parts));
  ASSERT_EQ(book.GetWorksheetCount(), 1);
  EXPECT_EQ(book.GetFirstWorksheet()->Name(), "P");
  // B1 is zero-based row 0, column 1.
  EXPECT_EQ(book.GetFirstWorksheet()->ReadAsNumber(0, 1), 7);
}

}  // namespace
}  // namespace cellora
