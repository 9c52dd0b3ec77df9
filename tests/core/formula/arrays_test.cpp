// Array constants, element-wise operators and functions, implicit intersection and the reference
// operators (range, intersection, union).
#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"
#include "formula/parser.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

// A1:A5 = 1..5, B1:B5 = 10..50, C1:C5 = "a", "b", "a", TRUE, <empty>, D1:E2 = 1, 2 / 3, 4.
class ArraysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) {
      fx.Set("A" + std::to_string(i + 1), i + 1);
      fx.Set("B" + std::to_string(i + 1), 10 * (i + 1));
    }
    fx.SetText("C1", "a");
    fx.SetText("C2", "b");
    fx.SetText("C3", "a");
    fx.SetBool("C4", true);
    fx.Set("D1", 1);
    fx.Set("E1", 2);
    fx.Set("D2", 3);
    fx.Set("E2", 4);
  }
  // The formula's value in cell `at` (an A1 address).
  std::string Eval(const std::string& formula, const std::string& at = "Z100") {
    uint32_t r, c;
    ParseCellString(at, r, c);
    return fx.Eval(formula, r, c);
  }
  test::TFormulaBook fx;
};

struct TCase {
  const char* Formula;
  const char* Expected;
};

TEST_F(ArraysTest, ConstantsOperatorsAndAggregates) {
  const TCase cases[] = {
      {"SUM({1,2,3})", "6"},
      {"{7,8;9,10}", "7"},  // an array in one cell shows its first value
      {"SUM({1,2;3,4}*2)", "20"},
      {"SUM({1,2,3}*{4,5,6})", "32"},
      {"SUM({1,2}+{10;20})", "66"},         // a row and a column broadcast to 2x2
      {"SUM({1,2,3}+{1,2})", "#N/A"},       // beyond the shorter array
      {"SUM(-{1,2,3})", "-6"},
      {"SUM({10,20}%)", "0.3"},
      {"{1,2,3}&\"x\"", "\"1x\""},
      {"SUM(({1,2,3}>1)*1)", "2"},
      {"COUNT({1,\"a\",TRUE,2})", "2"},
      {"COUNTA({1,\"a\",TRUE})", "3"},
      {"AVERAGE({1,2,3,6})", "3"},
      {"MAX({1,5,3})", "5"},
      {"SUM({1,\"2\",TRUE})", "1"},  // texts and truth values in arrays count as in ranges
      {"SUM({1,#DIV/0!})", "#DIV/0!"},
      {"AND({TRUE,1})", "TRUE"},
      {"OR({0,FALSE})", "FALSE"},
      {"ROWS({1,2;3,4;5,6})", "3"},
      {"SUMPRODUCT({1,2,3},{4,5,6})", "32"},
      {"SUMPRODUCT((A1:A5>2)*B1:B5)", "120"},
      {"SUMPRODUCT((A1:A5>2)*(C1:C5=\"a\"))", "1"},
      {"SUMPRODUCT(--(C1:C5=\"a\"))", "2"},
      {"SUMPRODUCT(LEN(C1:C3))", "3"},
      {"SUMPRODUCT(ABS({-1,2,-3}))", "6"},
      {"SUM(ABS({-1,-2}))", "3"},
      {"_xlfn.AGGREGATE(14,6,B1:B5/(A1:A5<3),1)", "20"},
      {"SUM(IF({TRUE,FALSE,TRUE},{1,2,3},{10,20,30}))", "24"},
      {"SUM(IFERROR(1/{1,0,2},100))", "101.5"},
      {"SUM(_xlfn.IFNA({1,#N/A},5))", "6"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Formula);
    EXPECT_EQ(Eval(c.Formula), c.Expected);
  }
}

// In an ordinary formula a range where one value is expected gives the cell in the formula's
// own row (a column of cells) or column (a row of cells).
TEST_F(ArraysTest, ImplicitIntersectionTakesTheFormulasRowOrColumn) {
  struct TAt {
    const char* Formula;
    const char* Cell;
    const char* Expected;
  } cases[] = {
      {"A1:A5", "G3", "3"},
      {"A1:A5*2", "G4", "8"},
      {"A1:A5+B1:B5", "H2", "22"},
      {"A1:A5", "G9", "#VALUE!"},  // no cell of the range in row 9
      {"A:A", "G5", "5"},
      {"A1:E1", "B9", "10"},      // a row of cells in column B
      {"D1:E2", "G1", "#VALUE!"},  // two rows and two columns
      {"ABS(A1:A5)", "K2", "2"},
      {"SUM(A1:A5*B1:B5)", "K3", "90"},  // the product of row 3 alone
      {"IF(A1:A5>2,\"big\",\"small\")", "K4", "\"big\""},
      {"@A1:A5", "K2", "2"},
      {"_xlfn.SINGLE(A1:A5)", "K5", "5"},
  };
  for (const TAt& c : cases) {
    SCOPED_TRACE(std::string(c.Formula) + " in " + c.Cell);
    EXPECT_EQ(Eval(c.Formula, c.Cell), c.Expected);
  }
}

TEST_F(ArraysTest, ReferenceOperators) {
  const TCase cases[] = {
      {"SUM((A1:A2,A4))", "7"},
      {"SUM((A1,A2,B1:B2))", "33"},
      {"COUNT((A1:A5,C1:C5))", "5"},
      {"SUM(A1:B3 B2:C5)", "50"},  // B2:B3
      {"SUM(A1:A2 B1:B2)", "#NULL!"},
      {"A1:A5 A3:B3", "3"},
      {"SUM(A1:INDEX(A1:A5,3))", "6"},
      {"SUM(INDIRECT(\"A2\"):INDIRECT(\"A4\"))", "9"},
      {"SUM(INDEX(A1:B5,2,1):B3)", "55"},
      {"ROWS(A2:A3:A5)", "4"},
      {"(A1,A2)", "#VALUE!"},  // several areas are no value
      {"SUM(A1:A2:1)", "#VALUE!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Formula);
    EXPECT_EQ(Eval(c.Formula), c.Expected);
  }
}

// Each formula reads back in each dialect as the same tree.
TEST_F(ArraysTest, PrintsInEveryDialect) {
  struct TPrint {
    const char* A1;
    const char* Ods;
  } cases[] = {
      {"SUM({1,2;3,4})", "SUM({1;2|3;4})"},
      {"{1,\"a\",TRUE,#N/A;-2.5,\"\",FALSE,#DIV/0!}", "{1;\"a\";TRUE;#N/A|-2.5;\"\";FALSE;#DIV/0!}"},
      {"SUM((A1:A2,C3))", "SUM(([.A1:.A2]~[.C3]))"},
      {"SUM(A1:B3 B2:C5)", "SUM([.A1:.B3]![.B2:.C5])"},
      {"SUM(A1:INDEX(A1:A5,3))", "SUM([.A1]:INDEX([.A1:.A5];3))"},
      {"_xlfn.SINGLE(A1:A5)+1", "[.A1:.A5]+1"},
  };
  for (const TPrint& c : cases) {
    SCOPED_TRACE(c.A1);
    TsSpreadsheetParser p(fx.Sheet);
    p.SetExpression(c.A1, fdExcelA1);
    EXPECT_EQ(p.Expression(fdExcelA1), c.A1);
    EXPECT_EQ(p.Expression(fdOpenDocument), c.Ods);
    if (std::string(c.A1).find("SINGLE") == std::string::npos) {
      TsSpreadsheetParser q(fx.Sheet);
      q.SetExpression(c.Ods, fdOpenDocument);
      EXPECT_EQ(q.Expression(fdExcelA1), c.A1);
    }
  }
  TsSpreadsheetParser p(fx.Sheet);
  p.SetExpression("@A1:A5", fdLocalized);
  EXPECT_EQ(p.Expression(fdExcelA1), "_xlfn.SINGLE(A1:A5)");
  EXPECT_EQ(p.Expression(fdLocalized), "@A1:A5");
}

TEST_F(ArraysTest, MalformedArrayConstantsDoNotParse) {
  for (const char* text : {"{1,2;3}", "{1,A1}", "{1,2", "{}", "{1+2}", "{-\"a\"}"}) {
    SCOPED_TRACE(text);
    TsSpreadsheetParser p(fx.Sheet);
    EXPECT_THROW(p.SetExpression(text, fdExcelA1), ETabulo);
  }
}

// Array formulas read their ranges as arrays and fill their target with the result.
TEST_F(ArraysTest, ArrayFormulasFillTheirTarget) {
  auto arrayFormula = [&](const std::string& at, const std::string& text, uint32_t rows, uint32_t cols) {
    fx.SetFormula(at, text);
    uint32_t r, c;
    ParseCellString(at, r, c);
    TsFormula* f = fx.Sheet->Formulas.FindFormula(r, c);
    ASSERT_NE(f, nullptr);
    f->ArrayRows = rows;
    f->ArrayCols = cols;
  };
  arrayFormula("G1", "=SUM(A1:A5*B1:B5)", 1, 1);
  fx.SetFormula("G10", "=SUM(A1:A5*B1:B5)");  // the same as an ordinary formula: no row 10 there
  arrayFormula("H1", "=A1:A3*2", 3, 1);
  arrayFormula("I1", "={1,2}", 3, 3);
  arrayFormula("M1", "=D1:E2", 2, 2);
  arrayFormula("O1", "=IF(C1:C5=\"a\",A1:A5,\"\")", 5, 1);
  fx.Book.CalcFormulas();
  const std::pair<const char*, const char*> expected[] = {
      {"G1", "550"}, {"G10", "#VALUE!"},
      {"H1", "2"},   {"H2", "4"},     {"H3", "6"},
      {"I1", "1"},   {"J1", "2"},     {"K1", "#N/A"}, {"I3", "1"}, {"J3", "2"},
      {"M1", "1"},   {"N1", "2"},     {"M2", "3"},    {"N2", "4"},
      {"O1", "1"},   {"O2", "\"\""},  {"O3", "3"},
  };
  for (auto [at, v] : expected) EXPECT_EQ(fx.Show(at), v) << at;
  EXPECT_TRUE(fx.Sheet->HasFormula(fx.Sheet->FindCell(0, 7)));
  EXPECT_FALSE(fx.Sheet->HasFormula(fx.Sheet->FindCell(1, 7))) << "the rest of the target holds values";
}

}  // namespace
}  // namespace cellora
