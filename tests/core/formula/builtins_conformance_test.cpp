// Conformance of the built-in functions with LibreOffice: the same formulas over the same
// fixture are written into an XLSX file (python3-openpyxl), LibreOffice headless recalculates it
// and saves a copy, and its cached results are compared with ours. Skipped when soffice or
// openpyxl are not installed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formula_test_util.h"

namespace cellora {
namespace {

namespace fs = std::filesystem;

const char* const kPython = "/usr/bin/python3";

// Fixture cells: A1:A5 = 1..5, B1:B5 = "ab", "AB", "abc", <empty>, "x.pdf", C1:C4 = "text",
// "  a  b ", ">2", "2024-01-15", E1:E3 = 10, 20, 30, F1:F4 = "apple", "banana", "cherry", "date".
struct TFixtureCell {
  const char* Ref;
  const char* Text;
  bool IsNumber;
};
const TFixtureCell kFixture[] = {
    {"A1", "1", true}, {"A2", "2", true}, {"A3", "3", true}, {"A4", "4", true}, {"A5", "5", true},
    {"B1", "ab", false}, {"B2", "AB", false}, {"B3", "abc", false}, {"B5", "x.pdf", false},
    {"C1", "text", false}, {"C2", "  a  b ", false}, {"C3", ">2", false}, {"C4", "2024-01-15", false},
    {"E1", "10", true}, {"E2", "20", true}, {"E3", "30", true},
    {"F1", "apple", false}, {"F2", "banana", false}, {"F3", "cherry", false}, {"F4", "date", false},
};

const char* const kFormulas[] = {
    // Math
    "ABS(-2.5)", "ACOS(0.5)", "ACOSH(2)", "ASIN(0.5)", "ASINH(1)", "ATAN(1)", "ATANH(0.5)",
    "ATANH(1)", "CEILING(2.1,1)", "CEILING(-2.5,1)", "CEILING(-2.5,-1)", "CEILING(3.3,1.1)",
    "COS(1)", "COSH(1)", "DEGREES(1)", "EVEN(2.1)", "EVEN(-1)", "EVEN(0)", "EXP(1)", "FACT(5)",
    "FACT(170)", "FACT(171)", "FACT(-1)", "FLOOR(2.9,1)", "FLOOR(-2.5,1)", "FLOOR(-2.5,-1)",
    "INT(-2.5)", "LN(10)", "LN(0)", "LOG(8,2)", "LOG(100)", "LOG(8,1)", "LOG(8,-2)", "LOG10(0.001)",
    "MOD(-7,3)", "MOD(7,-3)", "MOD(5.5,2)", "MOD(5,0)", "ODD(0)", "ODD(-2)", "ODD(2.5)", "PI()",
    "POWER(2,0.5)", "POWER(0,-1)", "RADIANS(180)", "ROUND(2.5,0)", "ROUND(-2.5,0)",
    "ROUND(1234,-2)", "ROUND(1.005,2)", "ROUND(2.675,2)", "ROUND(-1.005,2)", "ROUNDUP(0.1+0.2,1)",
    "ROUNDUP(-1.21,1)", "ROUNDUP(1234,-2)", "ROUNDDOWN(1.29,1)", "ROUNDDOWN(-1.29,1)",
    "ROUNDDOWN(0.3*3,1)", "SIGN(-3)", "SIN(1)", "SINH(1)", "SQRT(2)", "SQRT(-1)", "TAN(1)",
    "TANH(0.5)", "SQRT(\"x\")", "ABS(A2)",
    // Statistics
    "SUM(A1:A5)", "SUM(A1:C5)", "SUM(1,\"2\",TRUE)", "AVERAGE(A1:A5)", "AVERAGE(B1:B5)",
    "MAX(A1:A5,-1)", "MIN(A1:A5)", "PRODUCT(A1:A5)", "SUMSQ(1,2,3)", "COUNT(A1:F5)",
    "COUNTA(A1:F5)", "COUNTBLANK(A1:B10)", "STDEV(2,4,4,4,5,5,7,9)", "STDEVP(2,4,4,4,5,5,7,9)",
    "VAR(1,2,3,4)", "VARP(1,2,3,4)", "STDEV(5)", "AVEDEV(2,4,6)", "AVEDEV(A1:A5)",
    "COUNTIF(B1:B5,\"ab\")", "COUNTIF(B1:B5,\"ab*\")", "COUNTIF(B1:B5,\"*.pdf\")",
    "COUNTIF(B1:B5,\"a?\")", "COUNTIF(B1:B5,\"<>ab\")", "COUNTIF(A1:A5,\">2\")",
    "COUNTIF(A1:A5,C3)", "COUNTIF(A1:A5,3)", "COUNTIF(A1:A5,\"<=2\")", "COUNTIF(B1:B5,\"<>\")",
    "COUNTIF(B1:B5,\">b\")", "COUNTIF(A1:A10,\"<>3\")", "COUNTIF(F1:F4,\"*an*\")",
    "SUMIF(A1:A5,\">2\")", "SUMIF(A1:A3,\">1\",E1:E3)", "AVERAGEIF(A1:A5,\">2\")",
    "AVERAGEIF(A1:A5,\">9\")", "COUNTIFS(A1:A5,\">1\",B1:B5,\"a*\")",
    "SUMIFS(E1:E3,A1:A3,\">1\",B1:B3,\"ab\")", "AVERAGEIFS(E1:E3,A1:A3,\">=1\")",
    // Strings
    "CHAR(65)", "CHAR(128)", "CHAR(233)", "CODE(\"A\")", "CODE(\"é\")", "CONCATENATE(\"a\",1,TRUE)",
    "EXACT(\"a\",\"A\")", "LEFT(\"abc\",5)", "LEFT(\"abc\")", "LEFT(\"abc\",-1)", "RIGHT(\"abc\",2)",
    "MID(\"héllo\",2,2)", "MID(\"abc\",0,1)", "MID(\"abc\",5,1)", "LEN(\"héllo\")", "LEN(A1)",
    "LOWER(\"ÉTÉ\")", "UPPER(\"abc\")", "TRIM(C2)", "REPLACE(B3,1,1,\"X\")",
    "REPLACE(\"abc\",10,1,\"X\")", "REPT(\"ab\",3)", "REPT(\"ab\",-1)", "REPT(\"x\",32768)",
    "SUBSTITUTE(\"aaa\",\"a\",\"b\")", "SUBSTITUTE(\"aaa\",\"a\",\"b\",2)",
    "SUBSTITUTE(\"abc\",\"\",\"x\")", "TEXT(1234.5,\"0.00\")", "TEXT(0.5,\"0%\")",
    "TEXT(1234567,\"#,##0\")", "TEXT(45306,\"yyyy-mm-dd\")", "TEXT(1,\"%s%s%n\")", "VALUE(\"12.5\")", "VALUE(\"50%\")",
    "VALUE(\"abc\")",
    // Logical
    "IF(1,\"a\",\"b\")", "IF(0,\"a\",\"b\")", "IF(A1>3,\"a\")", "IF(\"x\",1,2)", "AND(TRUE,1)",
    "AND(TRUE,0)", "AND(A1:A5)", "OR(FALSE,0)", "NOT(0)", "NOT(2)", "TRUE()", "FALSE()",
    "_xlfn.IFS(A1>1,\"a\",A1=1,\"b\")", "_xlfn.IFS(FALSE,1)",
    // Date and time
    "DATE(2024,1,15)", "DATE(2023,13,1)", "DATE(2024,3,0)", "DATE(2024,-1,1)", "DATE(10000,1,1)",
    "TIME(12,0,0)", "TIME(0,90,0)", "TIME(25,0,0)", "YEAR(45306)", "MONTH(45306)", "DAY(45306)",
    "YEAR(C4)", "HOUR(0.75)", "MINUTE(0.5+1/1440)", "SECOND(TIME(1,2,3))", "WEEKDAY(45306)",
    "WEEKDAY(45306,2)", "WEEKDAY(45306,3)", "DATEVALUE(\"2024-01-15\")", "DATEVALUE(C4)",
    "DATEVALUE(\"nonsense\")", "TIMEVALUE(\"18:00\")", "TIMEVALUE(\"6:00 PM\")",
    "DATEDIF(DATE(2020,1,15),DATE(2024,1,14),\"Y\")", "DATEDIF(DATE(2020,1,15),DATE(2024,1,15),\"y\")",
    "DATEDIF(DATE(2024,1,31),DATE(2024,3,1),\"M\")", "DATEDIF(DATE(2024,1,1),DATE(2024,3,1),\"D\")",
    "DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"YM\")", "DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"MD\")",
    "DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"YD\")", "DATEDIF(DATE(2024,1,2),DATE(2024,1,1),\"D\")",
    // Information
    "ISBLANK(B4)", "ISBLANK(B1)", "ISERR(NA())", "ISNA(NA())", "ISNUMBER(A1)", "ISTEXT(B1)",
    "ISNONTEXT(B4)", "ISREF(A1)", "ISREF(1)", "ISLOGICAL(TRUE)", "ISERROR(1/0)",
    "ERROR.TYPE(1/0)", "ERROR.TYPE(1)", "IFERROR(1/0,\"x\")", "IFERROR(A1,\"x\")",
    // Lookup
    "ROW(B3)", "COLUMN(B3:D4)", "ROW()", "COLUMN()", "ADDRESS(1,1)", "ADDRESS(2,3,4)", "ADDRESS(2,3,2)",
    "ADDRESS(2,3,1,FALSE)", "ADDRESS(2,3,4,FALSE)", "ADDRESS(1,1,1,TRUE,\"My Sheet\")",
    "INDEX(A1:A5,3)", "INDEX(E1:E3,2,1)", "INDEX(A1:B5,2,2)", "INDEX(A1:E1,1,1)",
    "INDEX(F1:F4,9)", "SUM(INDEX(A1:E5,0,1))", "INDIRECT(\"A2\")", "INDIRECT(\"Sheet1!E3\")",
    "SUM(INDIRECT(\"A1:A3\"))", "INDIRECT(\"zz\")", "MATCH(5,A1:A5,0)", "MATCH(3.5,A1:A5)",
    "MATCH(0,A1:A5)", "MATCH(\"BANANA\",F1:F4,0)", "MATCH(\"b*\",F1:F4,0)", "MATCH(\"an*\",F1:F4,0)",
    "MATCH(\"c\",F1:F4)", "HYPERLINK(\"http://x.test\",\"X\")", "MATCH(\"a?ple\",F1:F4,0)",
    "COUNTIF(F1:F4,\"~*\")", "COUNTIF(B1:B5,\"\")", "VALUE(\"$1,234.50\")", "TIME(-1,0,0)",
    "WEEKDAY(45306,9)", "ERROR.TYPE(NA())", "ISERR(1/0)", "TEXT(0.125,\"0.00\")", "SUMSQ(A1:A5)",
};

// Deliberate differences from LibreOffice, each with its reason (also listed in docs/compat.md).
const char* const kInvalidArgument =
    "LibreOffice reports an invalid argument with its own error code, which files store as "
    "#VALUE!; we give #NUM!, the code other readers of the file format expect";
const std::map<std::string, std::string> kDeliberate = {
    {"ATANH(1)", kInvalidArgument},
    {"FACT(171)", kInvalidArgument},
    {"FACT(-1)", kInvalidArgument},
    {"LN(0)", kInvalidArgument},
    {"LOG(8,-2)", kInvalidArgument},
    {"SQRT(-1)", kInvalidArgument},
    {"TIME(-1,0,0)", kInvalidArgument},
    {"WEEKDAY(45306,9)", kInvalidArgument},
    {"DATEDIF(DATE(2024,1,2),DATE(2024,1,1),\"D\")", kInvalidArgument},
    {"LOG(8,1)", "the logarithm to base 1 divides by log(1) = 0: #DIV/0! (LibreOffice: #VALUE!)"},
    {"POWER(0,-1)", "0 to a negative power divides by zero: #DIV/0! (LibreOffice: #NUM!)"},
    {"INDEX(F1:F4,9)", "a position outside the range is an invalid reference: #REF! (LibreOffice: #VALUE!)"},
    {"CHAR(128)", "CHAR uses Windows-1252 on every machine (LibreOffice: the system's encoding)"},
    {"CHAR(233)", "CHAR uses Windows-1252 on every machine (LibreOffice: the system's encoding)"},
    {"CODE(\"é\")", "CODE uses Windows-1252 on every machine (LibreOffice: first UTF-8 byte, 195)"},
    {"CONCATENATE(\"a\",1,TRUE)", "booleans stay their own type and read as TRUE (LibreOffice: a11)"},
    {"REPT(\"x\",32768)", "texts are limited to 32,767 characters: #VALUE! (LibreOffice: no limit)"},
    {"DATE(10000,1,1)", "dates end at 9999-12-31: #NUM! (LibreOffice: serial 2958466)"},
};

std::string Shortened(const std::string& s) { return s.size() > 60 ? s.substr(0, 60) + "..." : s; }

// One result as "n:<number>", "s:<text>", "b:TRUE", "e:#DIV/0!".
std::string OurResult(const TsWorksheet& sheet, uint32_t row, uint32_t col) {
  const TCell* c = sheet.FindCell(row, col);
  if (!c) return "s:";
  switch (c->ContentType) {
    case cctNumber: return "n:" + fmt::format("{:.17g}", c->NumberValue);
    case cctDateTime: return "n:" + fmt::format("{:.17g}", c->DateTimeValue);
    case cctUTF8String: return "s:" + std::string(c->UTF8StringValue());
    case cctBool: return c->BoolValue ? "b:TRUE" : "b:FALSE";
    case cctError: return "e:" + GetErrorValueStr(c->ErrorValue);
    default: return "s:";
  }
}

bool SameResult(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return true;
  if (ours.rfind("n:", 0) != 0 || theirs.rfind("n:", 0) != 0) return false;
  double a = std::stod(ours.substr(2)), b = std::stod(theirs.substr(2));
  return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

std::string PyQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// Writes the script that builds the workbook, runs LibreOffice and dumps the results.
void WriteScript(const fs::path& dir) {
  std::ofstream py(dir / "run.py");
  py << "import openpyxl, subprocess, sys\n"
        "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n";
  for (const TFixtureCell& f : kFixture)
    py << "ws[" << PyQuote(f.Ref) << "] = " << (f.IsNumber ? std::string(f.Text) : PyQuote(f.Text)) << "\n";
  int row = 1;
  for (const char* f : kFormulas) py << "ws.cell(" << row++ << ", 26).value = " << PyQuote(std::string("=") + f) << "\n";
  py << "wb.save('in.xlsx')\n"
        "subprocess.run(['timeout', '300', 'soffice', '--headless', "
        "'-env:UserInstallation=file://' + sys.argv[1] + '/profile', '--convert-to', 'xlsx', "
        "'--outdir', 'out', 'in.xlsx'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "ws = openpyxl.load_workbook('out/in.xlsx', data_only=True).active\n"
        "with open('results.txt', 'w', encoding='utf-8') as f:\n"
        "    for r in range(1, " << row << "):\n"
        "        c = ws.cell(r, 26); v = c.value\n"
        "        if c.data_type == 'e': s = 'e:' + str(v)\n"
        "        elif isinstance(v, bool): s = 'b:' + ('TRUE' if v else 'FALSE')\n"
        "        elif isinstance(v, (int, float)): s = 'n:' + repr(float(v))\n"
        "        elif v is None: s = 's:'\n"
        "        else: s = 's:' + str(v)\n"
        "        f.write(s.replace('\\n', ' ') + '\\n')\n";
}

TEST(BuiltinsConformance, AgreesWithLibreOffice) {
  if (!fs::exists(kPython) || std::system("command -v soffice >/dev/null 2>&1") != 0 ||
      std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice (soffice) or python3-openpyxl is not installed";
  fs::path dir = fs::temp_directory_path() /
                 ("cellora_conformance_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + std::to_string(reinterpret_cast<uintptr_t>(&dir)));
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteScript(dir);
  std::string cmd = "cd '" + dir.string() + "' && /usr/bin/python3 run.py '" + dir.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "results.txt");
  ASSERT_TRUE(in) << "LibreOffice produced no results";
  std::vector<std::string> theirs;
  for (std::string line; std::getline(in, line);) theirs.push_back(line);
  ASSERT_EQ(theirs.size(), std::size(kFormulas));

  test::TFormulaBook book;
  for (const TFixtureCell& f : kFixture) {
    if (f.IsNumber) book.Set(f.Ref, std::stod(f.Text));
    else book.SetText(f.Ref, f.Text);
  }
  for (size_t i = 0; i < std::size(kFormulas); ++i) book.SetFormula("Z" + std::to_string(i + 1), kFormulas[i]);
  book.Book.CalcFormulas();
  int agreed = 0;
  for (size_t i = 0; i < std::size(kFormulas); ++i) {
    SCOPED_TRACE(kFormulas[i]);
    std::string ours = OurResult(*book.Sheet, static_cast<uint32_t>(i), 25);
    bool same = SameResult(ours, theirs[i]);
    auto known = kDeliberate.find(kFormulas[i]);
    if (known != kDeliberate.end()) {
      EXPECT_FALSE(same) << "listed as a deliberate difference but agrees: " << known->second;
      continue;
    }
    EXPECT_TRUE(same) << "ours " << Shortened(ours) << ", LibreOffice " << Shortened(theirs[i]);
    agreed += same;
  }
  std::printf("conformance: %d of %zu formulas agree, %zu deliberate differences\n", agreed,
              std::size(kFormulas), kDeliberate.size());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cellora
