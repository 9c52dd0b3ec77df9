// Files exchanged with other programs: workbooks written by openpyxl and by LibreOffice are read
// with what those programs wrote, and workbooks written here load in openpyxl without warnings
// and in LibreOffice with the same values, recalculated formula results, formats and merges.
// The fixtures are made in the test by small scripts; LibreOffice runs headless with a private
// profile (set to recalculate every formula on load).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "xlsx_test_util.h"

#include "formats/workbook_io.h"
#include "model/cell_references.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

namespace fs = std::filesystem;
using testing::LogContains;

// Tests exchange with two outside programs by running them through std::system: a Python script
// builds a fixture with openpyxl, and LibreOffice converts files headless; the results are then
// read back or compared as text. The XlsxPeers fixture gives each test its own temporary
// directory, named by process id and test name, and writes a LibreOffice profile there before any
// conversion. Python and Soffice keep their scripts and logs in that directory, and TearDown
// removes it unless CELLORA_KEEP_TEST_FILES is set. When python3 with openpyxl or soffice is
// missing, a test skips the remaining checks after running the ones it could. Both tools are
// detected by the exit status of a probe command.
bool HaveOpenpyxl() {
  return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}
// command -v exits with 0 only when soffice can be found on the PATH.
bool HaveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Reads the whole file in binary mode. For a file that cannot be opened no characters are copied,
// so the result is an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The openpyxl fixture: values, a formula, number formats, fonts, fills, borders, a merge, a
// comment, hyperlinks, a column width and a hidden row.
const char* kMakeFixture = R"PY(
import sys, datetime, openpyxl
from openpyxl.styles import Font, PatternFill, Border, Side, Alignment
from openpyxl.comments import Comment
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Data"
ws["A1"] = 1.5; ws["B1"] = "text & more"; ws["C1"] = True; ws["D1"] = "=A1*2+1"
ws["A2"] = datetime.datetime(2024, 1, 1, 12, 0); ws["A2"].number_format = "yyyy-mm-dd hh:mm"
ws["B2"] = 0.256; ws["B2"].number_format = "0.0%"
ws["C2"] = 1234.5; ws["C2"].number_format = "#,##0.00"
ws["A3"] = "bold"; ws["A3"].font = Font(name="Arial", size=14, bold=True, color="FFFF0000")
ws["B3"] = "fill"; ws["B3"].fill = PatternFill("solid", fgColor="FFFFFF00")
ws["C3"] = "border"; ws["C3"].border = Border(left=Side(style="thick", color="FF0000FF"))
ws["D3"] = "wrap"; ws["D3"].alignment = Alignment(horizontal="center", wrap_text=True)
ws["A4"] = "merged"; ws.merge_cells("A4:C5")
ws["A6"] = "note"; ws["A6"].comment = Comment("hello", "me")
ws["A7"] = "link"; ws["A7"].hyperlink = "https://example.com/a?b=1&c=2"
ws["B7"] = "inner"; ws["B7"].hyperlink = "#Data!A1"
ws.column_dimensions["B"].width = 20
ws["A8"] = "hidden row"; ws.row_dimensions[8].hidden = True
wb.create_sheet("Second")["A1"] = "=SUM(Data!A1:A1)"
wb.save(sys.argv[1])
)PY";

class XlsxPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs and tests from sharing files; remove_all clears
    // anything an earlier run with the same name left behind.
    dir_ = fs::temp_directory_path() /
           ("cellora_xlsx_peer_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // This profile is passed to soffice as UserInstallation, so the settings written here take the
    // place of any user profile.
    fs::create_directories(dir_ / "profile" / "user");
    // Sets the formula load option for OOXML files. The check of the first CSV line expects
    // recomputed results, so it depends on this setting.
    std::ofstream(dir_ / "profile" / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
           "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
           "</oor:items>\n";
    InstallFormulaEngine();
  }
  void TearDown() override {
    // Setting CELLORA_KEEP_TEST_FILES to any value keeps the fixtures, outputs and logs for
    // inspection.
    if (!std::getenv("CELLORA_KEEP_TEST_FILES")) fs::remove_all(dir_);
  }

  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  // Writes the script to script.py and runs it with -W error, so any Python warning fails the run.
  // Stdout and stderr both go to python.log, which is returned in output when output is given. The
  // raw std::system status is returned, and it is 0 only on success.
  int Python(const std::string& script, const std::string& args, std::string* output = nullptr) {
    std::ofstream(dir_ / "script.py") << script;
    std::string cmd = "/usr/bin/python3 -W error '" + P("script.py") + "' " + args + " >'" +
                      P("python.log") + "' 2>&1";
    int rc = std::system(cmd.c_str());
    if (output) *output = ReadText(dir_ / "python.log");
    return rc;
  }

  // Converts the files into `outdir` with LibreOffice.
  int Soffice(const std::string& filter, const std::string& outdir, const std::string& files) {
    // The output folder is created first; soffice writes each converted file there under its base
    // name, as in lo/fixture.xlsx and csv/ours.csv.
    fs::create_directories(dir_ / outdir);
    // timeout 300 bounds a conversion that hangs, and --norestore keeps soffice from recovering
    // earlier sessions.
    std::string cmd = "timeout 300 soffice --headless --norestore -env:UserInstallation=file://" +
                      P("profile") + " --convert-to '" + filter + "' --outdir '" + P(outdir) +
                      "' " + files + " >'" + P("soffice.log") + "' 2>&1";
    return std::system(cmd.c_str());
  }

  void ReadBook(TsWorkbook& book, const std::string& file) {
    // boReadFormulas makes the reader keep formula text, which the ReadFormula checks need.
    book.Options.Include(boReadFormulas);
    ReadFromFile(book, file);
  }

  // What openpyxl and LibreOffice both keep from the fixture.
  void CheckFixture(TsWorkbook& book, bool writtenByLibreOffice) {
    TsWorksheet* s = book.GetWorksheetByName("Data");
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->ReadAsNumber(0, 0), 1.5);
    EXPECT_EQ(s->ReadAsText(0, 1), "text & more");
    EXPECT_EQ(s->FindCell(0, 2)->ContentType, cctBool);
    EXPECT_EQ(s->ReadFormula(s->FindCell(0, 3)), "A1*2+1");
    const TCell* date = s->FindCell(1, 0);
    EXPECT_EQ(date->ContentType, cctDateTime);
    // The fixture's date at 12:00 is day 45292 plus half a day.
    EXPECT_DOUBLE_EQ(date->DateTimeValue, 45292.5);
    TsCellFormat f;
    s->ReadCellFormat(date, f);
    // LibreOffice writes the same format with the dash and the space escaped by backslashes.
    EXPECT_EQ(f.NumberFormatStr, writtenByLibreOffice ? "yyyy\\-mm\\-dd\\ hh:mm" : "yyyy-mm-dd hh:mm");
    s->ReadCellFormat(s->FindCell(1, 1), f);
    EXPECT_EQ(f.NumberFormatStr, "0.0%");
    s->ReadCellFormat(s->FindCell(1, 2), f);
    EXPECT_EQ(f.NumberFormatStr, "#,##0.00");
    const TsFont* font = s->ReadCellFont(s->FindCell(2, 0));
    EXPECT_EQ(font->FontName, "Arial");
    EXPECT_FLOAT_EQ(font->Size, 14);
    EXPECT_TRUE(font->Style.Contains(fssBold));
    // The fixture's FFFF0000 must read as scRed, just as the fill and border colors below must
    // read as yellow and blue.
    EXPECT_EQ(font->Color, scRed);
    EXPECT_EQ(s->ReadBackgroundColor(s->FindCell(2, 1)), scYellow);
    EXPECT_TRUE(s->ReadCellBorders(s->FindCell(2, 2)).Contains(cbWest));
    EXPECT_EQ(s->ReadCellBorderStyle(s->FindCell(2, 2), cbWest).LineStyle, lsThick);
    EXPECT_EQ(s->ReadCellBorderStyle(s->FindCell(2, 2), cbWest).Color, scBlue);
    EXPECT_EQ(s->ReadHorAlignment(s->FindCell(2, 3)), haCenter);
    EXPECT_TRUE(s->ReadWordwrap(s->FindCell(2, 3)));
    // FindMergedRange gives the zero-based bounds of the merge that holds A4.
    uint32_t r1, c1, r2, c2;
    ASSERT_TRUE(s->FindMergedRange(s->FindCell(3, 0), r1, c1, r2, c2));
    EXPECT_EQ(GetCellRangeString(r1, c1, r2, c2), "A4:C5");
    EXPECT_NE(s->ReadComment(s->FindCell(5, 0)).find("hello"), std::string::npos);
    EXPECT_EQ(s->ReadHyperlink(s->FindCell(6, 0)).Target, "https://example.com/a?b=1&c=2");
    // openpyxl stores the internal link as an external target "#Data!A1", which LibreOffice
    // then saves relative to the file's own name.
    EXPECT_TRUE(s->ReadHyperlink(s->FindCell(6, 1)).Target.ends_with("#Data!A1"))
        << s->ReadHyperlink(s->FindCell(6, 1)).Target;
    // Allows up to 0.75 characters of difference from the width of 20 that the fixture set.
    EXPECT_NEAR(s->GetColWidth(1, suChars), 20, 0.75);
    // Zero-based row 7 is the fixture's hidden row 8.
    EXPECT_TRUE(s->RowHidden(7));
    TsWorksheet* second = book.GetWorksheetByName("Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ReadFormula(second->FindCell(0, 0)), "SUM(Data!A1:A1)");
  }

  // The per-test working directory made in SetUp.
  fs::path dir_;
};

TEST_F(XlsxPeers, FilesOfOpenpyxlAndLibreOfficeAreRead) {
  // Without openpyxl no fixture can be made, so the whole test is skipped.
  if (!HaveOpenpyxl()) GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not available: check skipped";
  // The fixture script takes the output path as its first argument.
  ASSERT_EQ(Python(kMakeFixture, "'" + P("fixture.xlsx") + "'"), 0) << ReadText(dir_ / "python.log");
  {
    SCOPED_TRACE("written by openpyxl");
    TsWorkbook book;
    ReadBook(book, P("fixture.xlsx"));
    CheckFixture(book, false);
  }
  // By this point the checks on openpyxl's file have already run.
  if (!HaveSoffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed: check skipped";
  // Has LibreOffice save the openpyxl file as XLSX again into lo/, then runs the same checks on
  // the result.
  ASSERT_EQ(Soffice("xlsx:Calc MS Excel 2007 XML", "lo", "'" + P("fixture.xlsx") + "'"), 0);
  SCOPED_TRACE("written by LibreOffice");
  TsWorkbook book;
  ReadBook(book, P("lo/fixture.xlsx"));
  CheckFixture(book, true);
}

// A workbook of ours as the peers see it.
void FillOurs(TsWorkbook& book) {
  // The sheet name holds "&", so writers must escape it in XML and quote it in references; the
  // defined name check later expects 'R&D'!$A$1:$B$1.
  TsWorksheet* s = book.AddWorksheet("R&D");
  TsWorksheet* t = book.AddWorksheet("Other");
  s->WriteNumber(0, 0, 0.1);
  s->WriteNumber(0, 1, 3);
  // With A1=0.1 and B1=3: C1 = 0.1+6 = 6.1, D1 = "big & small" because 3>2, E1 = 3.1/4 = 0.775 and
  // F1 = 3+10 = 13, which the CSV check expects.
  s->WriteFormula(0, 2, "A1+B1*2");
  s->WriteFormula(0, 3, "IF(B1>2,\"big & small\",\"small\")");
  s->WriteFormula(0, 4, "SUM(A1:B1)/4");
  s->WriteFormula(0, 5, "B1+Other!A1");
  s->WriteText(1, 0, "same");
  s->WriteText(1, 1, "same");
  // Day 45292 is the date that openpyxl reports as 2024-01-01 at midnight.
  s->WriteDateTime(1, 2, 45292, nfShortDate);
  s->WriteNumber(1, 3, 1234.5, nfCustom, "#,##0.00");
  PCell bold = s->WriteText(2, 0, "bold");
  s->WriteFont(bold, "Arial", 12, {fssBold}, scRed);
  s->WriteBackground(bold, fsSolidFill, scYellow, scWhite);
  // Merges zero-based rows 3 to 4 and columns 0 to 1, which is A4:B5.
  s->MergeCells(3, 0, 4, 1);
  s->WriteHyperlink(5, 0, "https://example.com/?a=1&b=2");
  s->WriteComment(s->GetCell(0, 0), "note & <more>");
  t->WriteNumber(0, 0, 10);
  // openpyxl is expected to see this name as 'R&D'!$A$1:$B$1.
  book.DefinedNames.Add("Block", 0, 0, 0, 0, 0, 1);
  book.CalcFormulas();
}

// Prints one line per value, format, font, fill, merge, link, comment and name; the test searches
// that output for each expected fragment. Warnings are turned into errors, so any warning openpyxl
// raises while loading makes the script exit nonzero.
const char* kCheckOurs = R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("error")
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["R&D"]
out = []
for ref in ["A1", "B1", "C1", "D1", "E1", "F1", "A2", "B2", "C2", "D2"]:
    out.append("%s=%r" % (ref, ws[ref].value))
out.append("fmt C2=%s D2=%s" % (ws["C2"].number_format, ws["D2"].number_format))
out.append("font A3=%s %s %s %s" % (ws["A3"].font.name, ws["A3"].font.sz, ws["A3"].font.b, ws["A3"].font.color.rgb))
out.append("fill A3=%s %s" % (ws["A3"].fill.fill_type, ws["A3"].fill.fgColor.rgb))
out.append("merged=%s" % ",".join(sorted(str(r) for r in ws.merged_cells.ranges)))
out.append("link=%s" % ws["A6"].hyperlink.target)
out.append("comment=%s" % ws["A1"].comment.text)
out.append("name=%s" % wb.defined_names["Block"].attr_text)
print("\n".join(out))
)PY";

TEST_F(XlsxPeers, OurFilesOpenInOpenpyxlAndLibreOffice) {
  TsWorkbook book;
  FillOurs(book);
  WriteToFile(book, P("ours.xlsx"), true);
  if (!HaveOpenpyxl()) GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not available: check skipped";
  std::string seen;
  // A nonzero exit, including one caused by a warning, fails the test and prints the script's
  // output.
  ASSERT_EQ(Python(kCheckOurs, "'" + P("ours.xlsx") + "'", &seen), 0) << seen;
  // openpyxl gives formulas as strings with a leading "=", the date as a datetime at midnight, and
  // colors as ARGB with the hex after the alpha in lowercase.
  for (const char* expected :
       {"A1=0.1", "B1=3", "C1='=A1+B1*2'", "D1='=IF(B1>2,\"big & small\",\"small\")'",
        "F1='=B1+Other!A1'", "A2='same'", "B2='same'", "C2=datetime.datetime(2024, 1, 1, 0, 0)",
        "D2=1234.5", "D2=#,##0.00", "font A3=Arial 12.0 True FFff0000", "fill A3=solid FFffff00",
        "merged=A4:B5", "link=https://example.com/?a=1&b=2", "comment=note & <more>",
        "name='R&D'!$A$1:$B$1"}) {
    EXPECT_NE(seen.find(expected), std::string::npos) << expected << "\n" << seen;
  }
  if (!HaveSoffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed: check skipped";
  // Displayed values after LibreOffice recalculated every formula.
  ASSERT_EQ(Soffice("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", "csv",
                    "'" + P("ours.xlsx") + "'"),
            0)
      << ReadText(dir_ / "soffice.log");
  // Only the first line, row 1, is compared, against the results worked out for FillOurs.
  std::string csv = ReadText(dir_ / "csv" / "ours.csv");
  std::string firstLine = csv.substr(0, csv.find('\n'));
  EXPECT_EQ(firstLine, "0.1,3,6.1,big & small,0.775,13") << csv;
  // Formats and merges survive LibreOffice's load and save.
  ASSERT_EQ(Soffice("xlsx:Calc MS Excel 2007 XML", "lo", "'" + P("ours.xlsx") + "'"), 0);
  TsWorkbook back;
  ReadBook(back, P("lo/ours.xlsx"));
  TsWorksheet* s = back.GetWorksheetByName("R&D");
  ASSERT_NE(s, nullptr);
  // The cross-sheet reference keeps its sheet name through LibreOffice's save.
  EXPECT_EQ(s->ReadFormula(s->FindCell(0, 5)), "B1+Other!A1");
  EXPECT_DOUBLE_EQ(s->ReadAsNumber(0, 4), 0.775);
  EXPECT_TRUE(s->ReadCellFont(s->FindCell(2, 0))->Style.Contains(fssBold));
  EXPECT_EQ(s->ReadBackgroundColor(s->FindCell(2, 0)), scYellow);
  // Zero-based (4,1) is B5, inside A4:B5 but not its first cell.
  EXPECT_TRUE(s->IsMerged(s->FindCell(4, 1)));
  TsCellFormat f;
  s->ReadCellFormat(s->FindCell(1, 3), f);
  EXPECT_EQ(f.NumberFormatStr, "#,##0.00");
  EXPECT_EQ(s->FindCell(1, 2)->ContentType, cctDateTime);
  EXPECT_EQ(s->ReadHyperlink(s->FindCell(5, 0)).Target, "https://example.com/?a=1&b=2");
}

}  // namespace
}  // namespace cellora
