/*
 * Feeds the ODS reader packages built in memory and checks the worksheets, workbook settings and
 * log it produces. The fixture installs the formula engine. Its ReadTable helper wraps table rows,
 * plus optional automatic styles and trailing body markup, in one table named "S", packs them with
 * MakeOdsPackage and reads the bytes into book_ with formula reading switched on. Tests cover
 * repeated rows and cells and their limits, text spacing, length units, formulas and matrix
 * formulas, calculation settings and null dates, cell and number styles, and packages that must be
 * refused. Several tests write the result back with WriteOdsBytes to check that what was read
 * survives a save.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/ods/ods_reader.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "ods_test_util.h"

namespace cellora {
namespace {

using testing::MakeOdsPackage;

class OdsReader : public ::testing::Test {
 protected:
  void SetUp() override { InstallFormulaEngine(); }

  // Reads a package whose spreadsheet holds one table "S" with the given rows.
  TsWorksheet& ReadTable(const std::string& rows, const std::string& styles = {},
                         const std::string& extra = {}) {
    // Set before reading, since several tests check formula text and matrix areas as well as
    // values.
    book_.Options.Include(boReadFormulas);
    testing::ReadOdsBytes(
        book_, MakeOdsPackage(styles, "<table:table table:name=\"S\">" + rows + "</table:table>" + extra));
    // The table is always named "S", so lookup by that name finds the sheet just read.
    return *book_.GetWorksheetByName("S");
  }
  TsWorkbook book_;
};

// Builds a self-closing float cell. std::to_string gives six decimals, so 7 is written as
// office:value="7.000000". The extra attributes are pasted into the start tag and must begin with
// a space.
std::string FloatCell(double v, const std::string& attrs = {}) {
  return "<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(v) +
         "\"" + attrs + "/>";
}

TEST_F(OdsReader, RepeatedRowsRepeatTheirCells) {
  TsWorksheet& s = ReadTable(
      "<table:table-row table:number-rows-repeated=\"3\">" + FloatCell(7) + "</table:table-row>" +
      "<table:table-row>" + FloatCell(8, " table:number-columns-repeated=\"3\"") +
      "</table:table-row>");
  // Three repeated rows give A1:A3 = 7, and the fourth row's cell repeated three times gives A4:C4
  // = 8, six cells in all.
  for (uint32_t r = 0; r < 3; ++r) EXPECT_EQ(s.ReadAsNumber(r, 0), 7) << r;
  for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(s.ReadAsNumber(3, c), 8) << c;
  EXPECT_EQ(s.GetCellCount(), 6u);
}

TEST_F(OdsReader, TrailingFillIsNotExpanded) {
  TsWorksheet& s = ReadTable(
      "<table:table-row>" + FloatCell(1) +
      "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"1023\"/>"
      "</table:table-row><table:table-row table:number-rows-repeated=\"1048000\">"
      "<table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>",
      "<style:style style:name=\"ce1\" style:family=\"table-cell\"><style:table-cell-properties "
      "fo:background-color=\"#FF0000\"/></style:style>");
  // A styled fill repeated across the remaining 1023 columns and a large block of empty rows make
  // no cells, even though the fill has a background. Nothing is logged for them.
  EXPECT_EQ(s.GetCellCount(), 1u);
  EXPECT_TRUE(book_.Log.empty()) << book_.ErrorMsg();
}

TEST_F(OdsReader, AbsurdRepeatsAndSpansAreBoundedAndLogged) {
  // 900000 rows of 1000 repeated cells ask for 900 million cells, and the next cell claims a span
  // of 1000 columns by 99999999 rows.
  TsWorksheet& s = ReadTable(
      "<table:table-row table:number-rows-repeated=\"900000\">" +
      FloatCell(1, " table:number-columns-repeated=\"1000\"") +
      "</table:table-row><table:table-row>"
      "<table:table-cell table:number-columns-spanned=\"1000\" "
      "table:number-rows-spanned=\"99999999\" office:value-type=\"float\" office:value=\"2\"/>"
      "</table:table-row><table:table-row>" + FloatCell(3) + "</table:table-row>");
  // The cell count stays within the reader's limit, with room for 1000 more.
  EXPECT_LE(s.GetCellCount(), TsSpreadOpenDocReader::kMaxRepeatedCells + 1000);
  ASSERT_FALSE(book_.Log.empty());
  // The first log entry reports the cut and quotes the cell limit.
  EXPECT_NE(book_.Log[0].find("only the first 4,000,000 cells"), std::string::npos) << book_.Log[0];
  // Rows past the cut still advance the row index. 900000 repeated rows plus the spanned row put
  // the last row's 3 at index 900001.
  EXPECT_EQ(s.ReadAsNumber(900001, 0), 3);
}

TEST_F(OdsReader, SpacesTabsAndLineBreaksOfText) {
  TsWorksheet& s = ReadTable(
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s "
      "text:c=\"3\"/>b<text:tab/>c<text:line-break/>d<text:s/>e</text:p><text:p>second</text:p>"
      "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p><text:a "
      "xlink:href=\"../other.ods#Sheet1.A1\">link</text:a></text:p></table:table-cell>"
      "</table:table-row>");
  // text:s c=3 gives three spaces and a bare text:s gives one. text:tab gives a tab, and both
  // text:line-break and a second text:p give a newline.
  EXPECT_EQ(s.ReadAsText(0, 0), "a   b\tc\nd e\nsecond");
  EXPECT_EQ(s.ReadAsText(0, 1), "link");
  // The leading ../ is dropped, because an ODF link path is written relative to the package
  // itself.
  EXPECT_EQ(s.ReadHyperlink(s.FindCell(0, 1)).Target, "other.ods#Sheet1.A1");
}

TEST_F(OdsReader, WidthsAndHeightsKeepTheirUnits) {
  const std::string styles =
      "<style:style style:name=\"a\" style:family=\"table-column\"><style:table-column-properties "
      "style:column-width=\"1in\"/></style:style>"
      "<style:style style:name=\"b\" style:family=\"table-column\"><style:table-column-properties "
      "style:column-width=\"6pc\"/></style:style>"
      "<style:style style:name=\"c\" style:family=\"table-column\"><style:table-column-properties "
      "style:column-width=\"2.54cm\"/></style:style>"
      "<style:style style:name=\"d\" style:family=\"table-column\"><style:table-column-properties "
      "style:column-width=\"36pt\"/></style:style>"
      "<style:style style:name=\"r\" style:family=\"table-row\"><style:table-row-properties "
      "style:row-height=\"0.5in\" style:use-optimal-row-height=\"false\"/></style:style>";
  TsWorksheet& s = ReadTable(
      "<table:table-column table:style-name=\"a\"/><table:table-column table:style-name=\"b\"/>"
      "<table:table-column table:style-name=\"c\"/><table:table-column table:style-name=\"d\"/>"
      "<table:table-row table:style-name=\"r\">" + FloatCell(1) + "</table:table-row>",
      styles);
  // 1in, 6pc (6 × 12pt = 72pt), 2.54cm and 36pt convert to 25.4, 25.4, 25.4 and 12.7 mm.
  const double expected[] = {25.4, 25.4, 25.4, 12.7};
  for (uint32_t c = 0; c < 4; ++c) EXPECT_NEAR(s.GetColWidth(c, suMillimeters), expected[c], 0.01) << c;
  // 0.5in is 12.7 mm, and use-optimal-row-height false makes the height custom.
  EXPECT_NEAR(s.GetRowHeight(0, suMillimeters), 12.7, 0.01);
  EXPECT_EQ(s.GetRowHeightType(0), rhtCustom);
}

TEST_F(OdsReader, FormulasWithAndWithoutPrefix) {
  TsWorksheet& s = ReadTable(
      "<table:table-row>" + FloatCell(1) + FloatCell(2) + FloatCell(3) +
      "<table:table-cell table:formula=\"of:=SUM([.A1:.C1])\" office:value-type=\"float\" "
      "office:value=\"6\"/><table:table-cell table:formula=\"=[.A1]+[.B1]\" "
      "office:value-type=\"float\" office:value=\"3\"/><table:table-cell "
      "table:formula=\"of:=1/0\" office:value-type=\"string\" office:string-value=\"\" "
      "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
      "<table:table-cell table:formula=\"of:=#N/A\" office:value-type=\"string\" "
      "calcext:value-type=\"error\"><text:p>#N/A</text:p></table:table-cell></table:table-row>");
  // D1 uses the of:= prefix and E1 a bare =; both read into the same plain syntax.
  EXPECT_EQ(s.ReadFormula(s.FindCell(0, 3)), "SUM(A1:C1)");
  EXPECT_EQ(s.ReadAsNumber(0, 3), 6);
  EXPECT_EQ(s.ReadFormula(s.FindCell(0, 4)), "A1+B1");
  // F1 is a calculated error stored as a string cell with calcext:value-type error. Its shown
  // #DIV/0! becomes the error value, and the formula is kept.
  const TCell* err = s.FindCell(0, 5);
  EXPECT_EQ(err->ContentType, cctError);
  EXPECT_EQ(err->ErrorValue, errDivideByZero);
  EXPECT_EQ(s.ReadFormula(err), "1/0");
  const TCell* na = s.FindCell(0, 6);
  // A formula that is only an error constant comes in as a plain error cell with no formula. Here
  // #N/A becomes errArgError.
  EXPECT_EQ(na->ErrorValue, errArgError);
  EXPECT_FALSE(s.HasFormula(na));
}

TEST_F(OdsReader, AFormulaThatCannotBeReadIsLoggedAndWrittenBack) {
  TsWorksheet& s = ReadTable(
      "<table:table-row><table:table-cell table:formula=\"of:=SUM(1;*2)\" "
      "office:value-type=\"float\" office:value=\"6\"/></table:table-row>");
  // SUM(1;*2) cannot be parsed, which produces exactly one log line naming the cell in quotes as
  // "S!A1".
  ASSERT_EQ(book_.Log.size(), 1u);
  EXPECT_NE(book_.Log[0].find("\"S!A1\""), std::string::npos) << book_.Log[0];
  // The cell keeps its formula despite the parse failure.
  ASSERT_TRUE(s.HasFormula(s.FindCell(0, 0)));
  EXPECT_EQ(s.ReadAsNumber(0, 0), 6) << "the value the file holds stays until calculated";
  // Writing again puts out the formula text exactly as the file held it, prefix included.
  const std::string content = testing::OdsMember(testing::WriteOdsBytes(book_), "content.xml");
  EXPECT_NE(content.find("table:formula=\"of:=SUM(1;*2)\""), std::string::npos);
}

// The date system and iterative calculation reach the formula engine and are kept on save.
TEST_F(OdsReader, CalculationSettings) {
  TsWorkbook book;
  testing::ReadOdsBytes(book, MakeOdsPackage("",
      "<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/>"
      "<table:iteration table:status=\"enable\" table:steps=\"40\" table:minimum-difference=\"0.5\"/>"
      "</table:calculation-settings><table:table table:name=\"S\"/>"));
  EXPECT_TRUE(book.CalcSettings.Date1904);
  EXPECT_TRUE(book.CalcSettings.Iterate);
  EXPECT_EQ(book.CalcSettings.IterateCount, 40);
  EXPECT_DOUBLE_EQ(book.CalcSettings.IterateDelta, 0.5);
  // A fresh workbook reads what was written, so each setting must have been saved, not just held
  // in memory.
  TsWorkbook back;
  testing::ReadOdsBytes(back, testing::WriteOdsBytes(book));
  EXPECT_TRUE(back.CalcSettings.Iterate);
  EXPECT_EQ(back.CalcSettings.IterateCount, 40);
  EXPECT_DOUBLE_EQ(back.CalcSettings.IterateDelta, 0.5);
  EXPECT_TRUE(back.CalcSettings.Date1904) << "numbers that formulas read as dates keep their meaning";
}

// Matrix formulas keep the area they fill, read and written.
TEST_F(OdsReader, MatrixFormulas) {
  TsWorksheet& s = ReadTable(
      "<table:table-row>" + FloatCell(1) + FloatCell(2) +
      "<table:table-cell table:formula=\"of:=[.A1:.B1]*2\" table:number-matrix-columns-spanned=\"2\" "
      "table:number-matrix-rows-spanned=\"1\" office:value-type=\"float\" office:value=\"2\"/>"
      "<table:table-cell office:value-type=\"float\" office:value=\"4\"/>"
      "<table:table-cell table:formula=\"of:=SUM([.A1:.B1]*{3;4})\" table:number-matrix-columns-spanned=\"1\" "
      "table:number-matrix-rows-spanned=\"1\" office:value-type=\"float\" office:value=\"11\"/>"
      "</table:table-row>");
  // C1's matrix area is 2 columns by 1 row, so C1 and D1 form one array; the 4 in D1 is only its
  // stored result.
  const TsFormula* c1 = s.Formulas.FindFormula(0, 2);
  ASSERT_TRUE(c1);
  EXPECT_EQ(c1->ArrayRows, 1u);
  EXPECT_EQ(c1->ArrayCols, 2u);
  // Calculating fills C1:D1 with 1*2 and 2*2. In E1, {3;4} is a one-row array, so the sum is 1*3 +
  // 2*4 = 11.
  book_.CalcFormulas();
  EXPECT_EQ(s.ReadAsNumber(0, 2), 2);
  EXPECT_EQ(s.ReadAsNumber(0, 3), 4);
  EXPECT_EQ(s.ReadAsNumber(0, 4), 11);
  // The written content carries the area back with the columns attribute first, then the rows
  // attribute.
  const std::string content = testing::OdsMember(testing::WriteOdsBytes(book_), "content.xml");
  EXPECT_NE(content.find("table:number-matrix-columns-spanned=\"2\" table:number-matrix-rows-spanned=\"1\""),
            std::string::npos) << content;
  TsWorkbook back;
  back.Options.Include(boReadFormulas);
  testing::ReadOdsBytes(back, testing::WriteOdsBytes(book_));
  // E1's matrix covers a single cell, yet it is still read back as an array formula.
  const TsFormula* e1 = back.GetFirstWorksheet()->Formulas.FindFormula(0, 4);
  ASSERT_TRUE(e1);
  EXPECT_TRUE(e1->IsArray());
}

TEST_F(OdsReader, DatesTimesAndNullDate) {
  const std::string styles =
      "<number:date-style style:name=\"D\"><number:year number:style=\"long\"/><number:text>-"
      "</number:text><number:month number:style=\"long\"/></number:date-style>"
      "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"D\"/>";
  const std::string rows =
      "<table:table-row><table:table-cell office:value-type=\"time\" "
      "office:time-value=\"PT25H30M00S\"/><table:table-cell office:value-type=\"date\" "
      "office:date-value=\"2020-01-31T12:00:00.25\"/>" +
      FloatCell(45292, " table:style-name=\"ce1\"") + "</table:table-row>";
  TsWorksheet& s = ReadTable(rows, styles);
  // PT25H30M00S is 25.5 hours, and 25.5 / 24 = 1.0625 days.
  EXPECT_DOUBLE_EQ(s.FindCell(0, 0)->DateTimeValue, 1.0625);
  // The fractional 0.25 s adds 0.25 / 86400 of a day to the serial at noon.
  EXPECT_DOUBLE_EQ(s.FindCell(0, 1)->DateTimeValue, 43861.5 + 0.25 / 86400);
  // A float cell whose cell style carries a date style becomes a date/time cell, with the number
  // unchanged.
  EXPECT_EQ(s.FindCell(0, 2)->ContentType, cctDateTime);
  EXPECT_DOUBLE_EQ(s.FindCell(0, 2)->DateTimeValue, 45292);

  TsWorkbook mode1;
  testing::ReadOdsBytes(mode1, MakeOdsPackage(styles,
      "<table:calculation-settings><table:null-date table:date-value=\"1900-01-01\"/>"
      "</table:calculation-settings><table:table table:name=\"S\">" + rows + "</table:table>"));
  // Under this workbook's null date, the stored 45292 reads as 45294, shifted two days onto the
  // serial used internally.
  EXPECT_DOUBLE_EQ(mode1.GetFirstWorksheet()->FindCell(0, 2)->DateTimeValue, 45294);

  TsWorkbook odd;
  // This null date is refused, and the whole read throws.
  EXPECT_THROW(testing::ReadOdsBytes(odd, MakeOdsPackage("",
      "<table:calculation-settings><table:null-date table:date-value=\"1999-01-01\"/>"
      "</table:calculation-settings><table:table table:name=\"S\"/>")), ETabuloReader);
}

TEST_F(OdsReader, CellStylesAndNumberStyleMaps) {
  const std::string styles =
      "<number:number-style style:name=\"NP0\"><number:number number:decimal-places=\"1\" "
      "number:min-integer-digits=\"1\"/></number:number-style>"
      "<number:number-style style:name=\"NP1\"><number:text>(</number:text><number:number "
      "number:decimal-places=\"1\" number:min-integer-digits=\"1\"/><number:text>)</number:text>"
      "</number:number-style>"
      "<number:number-style style:name=\"N\"><number:text>zero</number:text>"
      "<style:map style:condition=\"value()&lt;0\" style:apply-style-name=\"NP1\"/>"
      "<style:map style:condition=\"value()&gt;0\" style:apply-style-name=\"NP0\"/>"
      "</number:number-style>"
      "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N\">"
      "<style:table-cell-properties style:cell-protect=\"formula-hidden\" "
      "fo:border=\"0.06pt solid #00ff00\" style:rotation-angle=\"90\"/>"
      "<style:paragraph-properties fo:text-align=\"end\"/>"
      "<style:text-properties fo:font-size=\"14pt\" style:text-position=\"super 58%\"/>"
      "</style:style>";
  // -2, 2 and 0 all use ce1, whose number style N picks a section by condition.
  TsWorksheet& s = ReadTable("<table:table-row>" + FloatCell(-2, " table:style-name=\"ce1\"") +
                                 FloatCell(2, " table:style-name=\"ce1\"") +
                                 FloatCell(0, " table:style-name=\"ce1\"") + "</table:table-row>",
                             styles);
  // -2 matches value()<0 and uses NP1, which wraps the number in brackets with no minus. 2 matches
  // value()>0 and uses NP0. 0 matches neither and shows N's own text.
  EXPECT_EQ(s.ReadAsText(0, 0), "(2.0)");
  EXPECT_EQ(s.ReadAsText(0, 1), "2.0");
  EXPECT_EQ(s.ReadAsText(0, 2), "zero");
  const TCell* c = s.FindCell(0, 0);
  // formula-hidden yields only the hide-formulas protection.
  EXPECT_EQ(s.ReadCellProtection(c), TsCellProtections{cpHideFormulas});
  // fo:border sets all four sides at once, here in green.
  EXPECT_EQ(s.ReadCellBorders(c), (TsCellBorders{cbNorth, cbWest, cbEast, cbSouth}));
  EXPECT_EQ(s.ReadCellBorderStyle(c, cbWest).Color, scGreen);
  // A rotation angle of 90 maps to counter-clockwise rotation.
  EXPECT_EQ(s.ReadTextRotation(c), rt90DegreeCounterClockwiseRotation);
  // Alignment "end" reads as right.
  EXPECT_EQ(s.ReadHorAlignment(c), haRight);
  EXPECT_FLOAT_EQ(s.ReadCellFont(c)->Size, 14);
  EXPECT_EQ(s.ReadCellFont(c)->Position, fpSuperscript);
}

TEST_F(OdsReader, UnknownValueTypeKeepsItsText) {
  TsWorksheet& s = ReadTable(
      "<table:table-row><table:table-cell office:value-type=\"weird\"><text:p>shown</text:p>"
      "</table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"x1\"/>"
      "</table:table-row>");
  // The unknown value type keeps its paragraph text. The float whose value is x1 is not checked;
  // it only must not stop the read.
  EXPECT_EQ(s.ReadAsText(0, 0), "shown");
}

TEST_F(OdsReader, BrokenPackagesFailWithAClearError) {
  struct TCase {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no body", MakeOdsPackage("", "").replace(0, 0, "")},
      {"not a zip", "PK\x03\x04 garbage"},
      {"malformed", MakeOdsPackage("", "<table:table table:name=\"S\"><table:table-row>")},
  };
  // a content without office:body
  {
    TMemoryStream mime(std::string("application/vnd.oasis.opendocument.spreadsheet"));
    TMemoryStream body(std::string(testing::kOdsContentHead) + "</office:document-content>");
    TZipper z;
    z.AddFileEntry(mime, "mimetype");
    z.AddFileEntry(body, "content.xml");
    TMemoryStream out;
    z.SaveToStream(out);
    // cases[0] takes these bytes: a mimetype and a content.xml whose root holds no office:body.
    cases[0].bytes = out.TakeString();
  }
  for (TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsWorkbook book;
    // Each broken package must throw something derived from ETabulo, whichever subclass it is.
    EXPECT_THROW(testing::ReadOdsBytes(book, c.bytes), ETabulo);
  }
  // a package without content.xml
  TMemoryStream mime(std::string("application/vnd.oasis.opendocument.spreadsheet"));
  TZipper z;
  z.AddFileEntry(mime, "mimetype");
  TMemoryStream out;
  z.SaveToStream(out);
  TsWorkbook book;
  try {
    testing::ReadOdsBytes(book, out.TakeString());
    ADD_FAILURE() << "no error";
  } catch (const ETabuloReader& e) {
    // A package without content.xml fails as ETabuloReader, and the message names the missing
    // member.
    EXPECT_NE(std::string(e.what()).find("content.xml"), std::string::npos) << e.what();
  }
}

TEST_F(OdsReader, EncryptedPackageIsRefused) {
  TMemoryStream mime(std::string("application/vnd.oasis.opendocument.spreadsheet"));
  // The manifest marks content.xml as encrypted, so its unreadable bytes are never parsed.
  TMemoryStream manifest(std::string(
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
      "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
      "</manifest:file-entry></manifest:manifest>"));
  TMemoryStream content(std::string("not readable"));
  TZipper z;
  z.AddFileEntry(mime, "mimetype");
  z.AddFileEntry(content, "content.xml");
  z.AddFileEntry(manifest, "META-INF/manifest.xml");
  TMemoryStream out;
  z.SaveToStream(out);
  TsWorkbook book;
  try {
    testing::ReadOdsBytes(book, out.TakeString());
    ADD_FAILURE() << "no error";
  } catch (const ETabuloReader& e) {
    // The refusal carries exactly the shared encrypted-file message.
    EXPECT_STREQ(e.what(), msg::kFileEncrypted);
  }
}

}  // namespace
}  // namespace cellora
