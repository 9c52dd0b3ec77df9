// What other programs write into OpenDocument files: their function names, ranges, values under
// merges, tables inside cells, hostile packages and exact dates.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <iterator>

#include "base/exceptions.h"
#include "formats/ods/ods_reader.h"
#include "formula/formula_engine.h"
#include "ods_test_util.h"

namespace cellora {
namespace {

using testing::MakeOdsPackage;

// Wraps the given rows in a table named S, builds a package with the optional styles, reads it
// with formulas and returns sheet S.
class OdsForeignFiles : public ::testing::Test {
 protected:
  void SetUp() override { InstallFormulaEngine(); }

  TsWorksheet& ReadTable(TsWorkbook& book, const std::string& rows,
                         const std::string& styles = {}) {
    book.Options.Include(boReadFormulas);
    testing::ReadOdsBytes(
        book, MakeOdsPackage(styles, "<table:table table:name=\"S\">" + rows + "</table:table>"));
    return *book.GetWorksheetByName("S");
  }
};

// A self-closing float cell. The tag parameter lets the same helper build covered cells.
std::string Float(double v, const std::string& tag = "table:table-cell") {
  return "<" + tag + " office:value-type=\"float\" office:value=\"" + fmt::format("{}", v) + "\"/>";
}

// Double quotes in the formula become &quot; because the formula sits in a double-quoted
// attribute. The cached value is 0.
std::string FormulaCell(const std::string& formula) {
  std::string attr;
  for (char c : formula) attr += c == '"' ? std::string("&quot;") : std::string(1, c);
  return "<table:table-cell table:formula=\"" + attr +
         "\" office:value-type=\"float\" office:value=\"0\"/>";
}

std::string Row(const std::string& cells) { return "<table:table-row>" + cells + "</table:table-row>"; }

// Each formula sits in the third row below the values 1 and 2.
TEST_F(OdsForeignFiles, FunctionNamesOfTheMainstreamProgramAreReadAndWrittenBack) {
  struct Case {
    const char* Formula;   // as the file holds it
    const char* Shown;     // as the model stores it
  };
  const Case cases[] = {
      {"of:=COM.MICROSOFT.IFS([.A1]>1;1;TRUE();2)", "_xlfn.IFS(A1>1,1,TRUE(),2)"},
      {"of:=COM.MICROSOFT.CONCAT([.A1:.A2];\"x\")", "_xlfn.CONCAT(A1:A2,\"x\")"},
      {"of:=COM.MICROSOFT.TEXTJOIN(\"-\";TRUE();[.A1:.A2])", "_xlfn.TEXTJOIN(\"-\",TRUE(),A1:A2)"},
      {"of:=COM.MICROSOFT.XLOOKUP(2;[.A1:.A2];[.A1:.A2])", "_xlfn.XLOOKUP(2,A1:A2,A1:A2)"},
      {"of:=COM.MICROSOFT.SWITCH([.A1];1;\"one\";\"other\")", "_xlfn.SWITCH(A1,1,\"one\",\"other\")"},
      {"of:=COM.MICROSOFT.MAXIFS([.A1:.A2];[.A1:.A2];\">0\")", "_xlfn.MAXIFS(A1:A2,A1:A2,\">0\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Formula);
    TsWorkbook book;
    TsWorksheet& s = ReadTable(book, Row(Float(1)) + Row(Float(2)) + Row(FormulaCell(c.Formula)));
    EXPECT_TRUE(book.Log.empty()) << book.ErrorMsg();
    EXPECT_EQ(s.ReadFormula(s.FindCell(2, 0)), c.Shown);
    const std::string content = testing::OdsMember(testing::WriteOdsBytes(book), "content.xml");
    // The function prefix up to the first parenthesis, for example "of:=COM.MICROSOFT.IFS". The
    // written content.xml must spell the function that way again, not as its _xlfn name.
    std::string name(c.Formula, std::strchr(c.Formula, '(') - c.Formula);
    EXPECT_NE(content.find("table:formula=\"" + name + "("), std::string::npos) << content;
  }
}

// Each formula is in B2 next to the values 1, 3 and 2. The last case has the same pattern inside a
// text literal, which must stay untouched.
TEST_F(OdsForeignFiles, TwoReferencesJoinedByTheRangeOperatorAreOneRange) {
  struct Case {
    const char* Formula;
    const char* Shown;
  };
  const Case cases[] = {
      {"of:=SUM([.A1]:[.A2])", "SUM(A1:A2)"},
      {"of:=SUM([.$A$1]:[.B2])*2", "SUM($A$1:B2)*2"},
      {"of:=COUNT([.A1]:[.A2];[.B1])", "COUNT(A1:A2,B1)"},
      {"of:=\"[.A1]:[.A2]\"&[.A1]", "\"[.A1]:[.A2]\"&A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Formula);
    TsWorkbook book;
    TsWorksheet& s = ReadTable(book, Row(Float(1) + Float(3)) + Row(Float(2) + FormulaCell(c.Formula)));
    EXPECT_TRUE(book.Log.empty()) << book.ErrorMsg();
    EXPECT_EQ(s.ReadFormula(s.FindCell(1, 1)), c.Shown);
  }
}

// A1 spans three columns. B1 is a covered cell with its own value 5, and C1 is a covered cell
// holding a formula. Both must survive reading, and the writer must emit B1's value on the covered
// cell again.
TEST_F(OdsForeignFiles, ValuesAndFormulasUnderAMergeAreKept) {
  TsWorkbook book;
  TsWorksheet& s = ReadTable(
      book, Row("<table:table-cell table:number-columns-spanned=\"3\" table:number-rows-spanned=\"1\" "
                "office:value-type=\"float\" office:value=\"1\"/>" +
                Float(5, "table:covered-table-cell") +
                "<table:covered-table-cell table:formula=\"of:=[.A1]*2\" "
                "office:value-type=\"float\" office:value=\"2\"/>"));
  EXPECT_TRUE(s.IsMerged(s.FindCell(0, 1)));
  EXPECT_EQ(s.ReadAsNumber(0, 1), 5);
  EXPECT_EQ(s.ReadFormula(s.FindCell(0, 2)), "A1*2");

  const std::string bytes = testing::WriteOdsBytes(book);
  const std::string content = testing::OdsMember(bytes, "content.xml");
  EXPECT_NE(content.find("<table:covered-table-cell office:value-type=\"float\" office:value=\"5\""),
            std::string::npos) << content;
  TsWorkbook back;
  back.Options.Include(boReadFormulas);
  testing::ReadOdsBytes(back, bytes);
  TsWorksheet* t = back.GetFirstWorksheet();
  EXPECT_TRUE(t->IsMerged(t->FindCell(0, 2)));
  EXPECT_EQ(t->ReadAsNumber(0, 1), 5);
  EXPECT_EQ(t->ReadFormula(t->FindCell(0, 2)), "A1*2");
}

// B1 holds a sub-table followed by the paragraph "outer". The sub-table is skipped with exactly
// one log entry that names B1, and its cells never reach the sheet, so the sheet has four cells.
TEST_F(OdsForeignFiles, ATableInsideACellIsSkippedWithALogEntry) {
  const std::string inner =
      "<table:table-cell office:value-type=\"string\"><table:table table:name=\"inner\" "
      "table:is-sub-table=\"true\"><table:table-column/><table:table-row>"
      "<table:table-cell office:value-type=\"string\"><text:p>in</text:p></table:table-cell>"
      "</table:table-row><table:table-row><table:table-cell/></table:table-row></table:table>"
      "<text:p>outer</text:p></table:table-cell>";
  TsWorkbook book;
  TsWorksheet& s = ReadTable(book, Row(Float(1) + inner) + Row(Float(2) + Float(3)));
  ASSERT_EQ(book.Log.size(), 1u) << book.ErrorMsg();
  EXPECT_NE(book.Log[0].find("B1"), std::string::npos) << book.Log[0];
  EXPECT_EQ(s.ReadAsText(0, 1), "outer");
  EXPECT_EQ(s.ReadAsNumber(1, 0), 2);
  EXPECT_EQ(s.ReadAsNumber(1, 1), 3);
  EXPECT_EQ(s.GetCellCount(), 4u);
}

// Rows inside office:forms and elements named like the reader's own placeholders carry no cells
// into the sheet: only the last row's single cell, 1 at A1, is read.
TEST_F(OdsForeignFiles, RowsOutsideTheTableNeverReachTheSheet) {
  // A file may hold any element name, the reader's own placeholder included.
  TsWorkbook book;
  TsWorksheet& s = ReadTable(
      book, "<office:forms>" + Row(Float(99)) + "</office:forms><cellora-rows n=\"0\"/>"
            "<cellora-rows-1 n=\"0\"/>" + Row(Float(1)));
  EXPECT_EQ(s.GetCellCount(), 1u);
  EXPECT_EQ(s.ReadAsNumber(0, 0), 1);
}

// The package with the recorded size of one member changed, in its local header and in the
// central directory.
std::string WithRecordedSize(std::string zip, const std::string& member, uint32_t size) {
  // Writes v little-endian, as ZIP stores its integers.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  // Reads a little-endian 16-bit field.
  auto get16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(zip[at]) | static_cast<uint8_t>(zip[at + 1]) << 8);
  };
  int patched = 0;
  // Scans for every "PK" signature. A local header (PK\3\4) keeps the name length at offset 26,
  // the name at 30 and the uncompressed size at 22. A central directory entry (PK\1\2) keeps them
  // at 28, 46 and 24. Only entries whose name length and name both match are patched.
  for (size_t p = 0; (p = zip.find("PK", p)) != std::string::npos; ++p) {
    if (zip.compare(p, 4, "PK\x03\x04") == 0 && zip.compare(p + 30, member.size(), member) == 0 &&
        get16(p + 26) == member.size()) {
      put32(p + 22, size);
      ++patched;
    } else if (zip.compare(p, 4, "PK\x01\x02") == 0 && get16(p + 28) == member.size() &&
               zip.compare(p + 46, member.size(), member) == 0) {
      put32(p + 24, size);
      ++patched;
    }
  }
  // The member must be patched once in its local header and once in the central directory.
  EXPECT_EQ(patched, 2);
  return zip;
}

// The recorded size is set 1000 bytes past kMaxPartSize. The reader must reject the member from
// that recorded size and throw ETabulo naming content.xml and "exceeds the limit", rather than
// inflate it.
TEST_F(OdsForeignFiles, AMemberBeyondThePartLimitFailsBeforeItIsInflated) {
  const std::string package = MakeOdsPackage("", "<table:table table:name=\"S\"/>");
  const uint32_t size = static_cast<uint32_t>(TsSpreadOpenDocReader::kMaxPartSize + 1000);
  TsWorkbook book;
  try {
    testing::ReadOdsBytes(book, WithRecordedSize(package, "content.xml", size));
    FAIL() << "a member larger than the limit was read";
  } catch (const ETabulo& e) {
    EXPECT_NE(std::string(e.what()).find("content.xml"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("exceeds the limit"), std::string::npos) << e.what();
  }
}

// The serials include fractions down to 1e-9, a value just below midnight and a quarter second.
// Each is written with a date-only format and with a millisecond format, and must read back bit
// for bit, so the display format never rounds the stored value.
TEST_F(OdsForeignFiles, DateValuesKeepEveryDigit) {
  const double serials[] = {45292.123456789, 45000.1, 45292.0 + 1e-9, 45292.99999999999,
                            43861.5 + 0.25 / 86400, 1.5, 45292};
  TsWorkbook book;
  TsWorksheet* s = book.AddWorksheet("S");
  for (uint32_t i = 0; i < std::size(serials); ++i) {
    s->WriteDateTime(i, 0, serials[i], nfCustom, "yyyy-mm-dd");
    s->WriteDateTime(i, 1, serials[i], nfCustom, "yyyy-mm-dd hh:nn:ss.000");
  }
  TsWorkbook back;
  testing::ReadOdsBytes(back, testing::WriteOdsBytes(book));
  TsWorksheet* t = back.GetFirstWorksheet();
  for (uint32_t i = 0; i < std::size(serials); ++i)
    for (uint32_t c = 0; c < 2; ++c) {
      const TCell* cell = t->FindCell(i, c);
      ASSERT_TRUE(cell) << i;
      EXPECT_EQ(cell->DateTimeValue, serials[i]) << i << "," << c;
    }
}

// The cells carry ODS date and time values without any date style. They must still be dates after
// an XLSX round trip.
TEST_F(OdsForeignFiles, DateValuesWithoutADateStyleStayDatesInXlsx) {
  TsWorkbook book;
  ReadTable(book, Row("<table:table-cell office:value-type=\"date\" "
                      "office:date-value=\"2024-03-01\"/><table:table-cell "
                      "office:value-type=\"date\" office:date-value=\"2024-03-01T06:00:00\"/>"
                      "<table:table-cell office:value-type=\"time\" "
                      "office:time-value=\"PT06H30M00S\"/>"));
  TMemoryStream xlsx;
  WriteToStream(book, xlsx, sfOOXML);
  xlsx.SetPosition(0);
  TsWorkbook back;
  ReadFromStream(back, xlsx, sfOOXML);
  TsWorksheet* t = back.GetFirstWorksheet();
  // 2024-03-01 is serial 45352 in the 1900 system, 06:00 adds 0.25, and PT06H30M00S is 6.5 hours,
  // or 6.5/24 of a day.
  const double expected[] = {45352, 45352.25, 6.5 / 24};
  for (uint32_t c = 0; c < 3; ++c) {
    const TCell* cell = t->FindCell(0, c);
    ASSERT_TRUE(cell) << c;
    EXPECT_EQ(cell->ContentType, cctDateTime) << c;
    EXPECT_DOUBLE_EQ(cell->DateTimeValue, expected[c]) << c;
  }
}

}  // namespace
}  // namespace cellora
