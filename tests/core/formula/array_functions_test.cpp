// Functions that answer with arrays (matrices, transposition, frequencies, modes, fits, regular
// expression matches), read in one cell through INDEX or an aggregate and as array formulas
// filling their target.
#include <gtest/gtest.h>

#include <string>

#include "formula_test_util.h"

namespace cellora {
namespace {

// A1:A5 = 1..5, B1:B5 = 2, 4, 5, 4, 5, C1:C5 = "x", 3, <empty>, TRUE, 7.
class ArrayFunctionsTest : public ::testing::Test {
 protected:
  // C3 is left unset so that C1:C5 mixes text, a number, a blank, a truth value and a number.
  // FREQUENCY(C1:C5,{3,5}) then finds only C2 at or below 3, giving 1.
  void SetUp() override {
    const double b[] = {2, 4, 5, 4, 5};
    for (int i = 0; i < 5; ++i) {
      fx.Set("A" + std::to_string(i + 1), i + 1);
      fx.Set("B" + std::to_string(i + 1), b[i]);
    }
    fx.SetText("C1", "x");
    fx.Set("C2", 3);
    fx.SetBool("C4", true);
    fx.Set("C5", 7);
  }
  test::TFormulaBook fx;
};

// Expected values are written the way Eval renders them: text in double quotes, errors as their
// codes.
struct TCase {
  const char* Formula;
  const char* Expected;
};

TEST_F(ArrayFunctionsTest, ValuesInOneCell) {
  // Worked checks: MMULT({1,2;3,4},{5;6}) row 2 is 3*5+4*6=39. For LINEST(B1:B5,A1:A5), the x mean
  // is 3 and the y mean is 4, Sxy=6 and Sxx=10, so the slope is 0.6 and the intercept 4-1.8=2.2.
  // FREQUENCY over {1,2,2,3,5,8} with bins {2,5} counts 3 values up to 2, then 2 values in (2,5],
  // then 1 above 5; with bins {5,2} the counts follow the bins' given order.
  // SUMPRODUCT((A1:A5>2)*B1:B5,A1:A5) is 5*3+4*4+5*5=56.
  const TCase cases[] = {
      // TRANSPOSE
      {"SUM(TRANSPOSE(A1:A5))", "15"},
      {"INDEX(TRANSPOSE(A1:A5),1,3)", "3"},
      {"COLUMNS(TRANSPOSE(A1:A5))", "5"},
      {"ROWS(TRANSPOSE({1,2,3;4,5,6}))", "3"},
      {"INDEX(TRANSPOSE({1,2,3;4,5,6}),3,2)", "6"},
      {"INDEX(TRANSPOSE(C1:C2),1,1)", "\"x\""},
      // MMULT, MINVERSE, MUNIT, MDETERM
      {"INDEX(MMULT({1,2;3,4},{5;6}),2,1)", "39"},
      {"SUM(MMULT({1,2;3,4},{1,0;0,1}))", "10"},
      {"MMULT({1,2},{1,2})", "#VALUE!"},
      {"MMULT({1,\"a\"},{1;2})", "#VALUE!"},
      {"MMULT(C1:C2,{1})", "#VALUE!"},
      {"MMULT({1,2},A1:A2/0)", "#DIV/0!"},
      {"INDEX(MINVERSE({4,7;2,6}),1,2)", "-0.7"},
      {"INDEX(MINVERSE({4,7;2,6}),2,1)", "-0.2"},
      {"ROUND(SUM(MMULT(MINVERSE({2,1,1;1,3,2;1,0,0}),{2,1,1;1,3,2;1,0,0})),12)", "3"},
      {"MINVERSE({1,2;2,4})", "#NUM!"},
      {"MINVERSE({1,2,3})", "#VALUE!"},
      {"SUM(MUNIT(3))", "3"},
      {"INDEX(MUNIT(3),2,2)", "1"},
      {"INDEX(MUNIT(3),1,2)", "0"},
      {"MUNIT(0)", "#VALUE!"},
      {"MDETERM(MUNIT(4)*2)", "16"},
      // FREQUENCY: one count per bin in the bins' order, plus the values above the last bin
      {"INDEX(FREQUENCY({1,2,2,3,5,8},{2,5}),1)", "3"},
      {"INDEX(FREQUENCY({1,2,2,3,5,8},{2,5}),2)", "2"},
      {"INDEX(FREQUENCY({1,2,2,3,5,8},{2,5}),3)", "1"},
      {"INDEX(FREQUENCY({1,2,2,3,5,8},{5,2}),1)", "2"},
      {"INDEX(FREQUENCY({1,2,2,3,5,8},{5,2}),2)", "3"},
      {"ROWS(FREQUENCY(A1:A5,B1:B3))", "4"},
      {"INDEX(FREQUENCY(C1:C5,{3,5}),1)", "1"},  // texts, blanks and truth values are left out
      {"INDEX(FREQUENCY(A1:A5,{2,2}),2)", "0"},  // of equal bins the first counts
      // MODE.MULT
      {"ROWS(MODE.MULT({1,2,2,3,3,4}))", "2"},
      {"INDEX(MODE.MULT({3,3,1,2,2,4}),1)", "3"},
      {"INDEX(MODE.MULT({3,3,1,2,2,4}),2)", "2"},
      {"MODE.MULT({1,2,3})", "#N/A"},
      {"ROWS(MODE.MULT(B1:B5))", "2"},
      // LINEST and LOGEST
      {"INDEX(LINEST({3,5,7,9,11},{1,2,3,4,5}),1,1)", "2"},
      {"INDEX(LINEST({3,5,7,9,11},{1,2,3,4,5}),1,2)", "1"},
      {"INDEX(LINEST(B1:B5,A1:A5),1)", "0.6"},
      {"INDEX(LINEST(B1:B5,A1:A5),2)", "2.2"},
      {"INDEX(LINEST(B1:B5),1)", "0.6"},  // x defaults to 1, 2, 3...
      {"ROUND(INDEX(LINEST(B1:B5,A1:A5,TRUE,TRUE),2,1),12)", "0.282842712475"},
      {"ROUND(INDEX(LINEST(B1:B5,A1:A5,TRUE,TRUE),2,2),12)", "0.938083151965"},
      {"ROUND(INDEX(LINEST(B1:B5,A1:A5,TRUE,TRUE),3,1),12)", "0.6"},
      {"ROUND(INDEX(LINEST(B1:B5,A1:A5,TRUE,TRUE),3,2),12)", "0.894427191"},
      {"ROUND(INDEX(LINEST(B1:B5,A1:A5,TRUE,TRUE),4,1),12)", "4.5"},
      {"INDEX(LINEST(B1:B5,A1:A5,TRUE,TRUE),4,2)", "3"},
      {"ROUND(INDEX(LINEST(B1:B5,A1:A5,TRUE,TRUE),5,1),12)", "3.6"},
      {"ROUND(INDEX(LINEST(B1:B5,A1:A5,TRUE,TRUE),5,2),12)", "2.4"},
      {"ROUND(INDEX(LINEST({9;8;19;18;29},{1,2;2,1;3,4;4,3;5,6}),1,1),9)", "3"},
      {"ROUND(INDEX(LINEST({9;8;19;18;29},{1,2;2,1;3,4;4,3;5,6}),1,2),9)", "2"},
      {"ROUND(INDEX(LINEST({9;8;19;18;29},{1,2;2,1;3,4;4,3;5,6}),1,3),9)", "1"},
      {"INDEX(LINEST({9;8;19;18;29},{1,2;2,1;3,4;4,3;5,6},TRUE,TRUE),3,3)", "#N/A"},
      {"INDEX(LINEST({2,4,6},{1,2,3},FALSE),1,1)", "2"},
      {"INDEX(LINEST({2,4,6},{1,2,3},FALSE),1,2)", "0"},
      {"INDEX(LINEST({2,4,6},{1,2,3},FALSE,TRUE),2,2)", "#N/A"},
      {"LINEST({1,2,3},{1,2})", "#REF!"},
      {"LINEST({1,\"a\",3})", "#VALUE!"},
      // a variable that adds nothing is left out with coefficient 0
      {"INDEX(LINEST({1;2;4},{5;5;5}),1,1)", "0"},
      {"ROUND(INDEX(LINEST({1;2;4},{5;5;5}),1,2),12)", "2.333333333333"},
      {"ROUND(INDEX(LOGEST({2,4,8,16},{1,2,3,4}),1,1),12)", "2"},
      {"ROUND(INDEX(LOGEST({2,4,8,16},{1,2,3,4}),1,2),12)", "1"},
      {"LOGEST({2,0,8})", "#NUM!"},
      // TREND and GROWTH
      {"ROUND(INDEX(TREND({2,4,6},{1,2,3},{4,5}),1,2),12)", "10"},
      {"ROUND(SUM(TREND({2,4,6})),12)", "12"},
      {"ROUND(TREND(B1:B5,A1:A5,6),12)", "5.8"},
      {"ROUND(TREND({2,4,6},{1,2,3},4,FALSE),12)", "8"},
      {"ROUND(INDEX(TREND({9;8;19;18;29},{1,2;2,1;3,4;4,3;5,6},{1,1;2,2}),2),9)", "11"},
      {"TREND({9;8;19;18;29},{1,2;2,1;3,4;4,3;5,6},{1,1,1})", "#REF!"},
      {"ROUND(GROWTH({2,4,8},{1,2,3},4),9)", "16"},
      {"ROUND(INDEX(GROWTH({2,4,8}),3),9)", "8"},
      // SUMPRODUCT and other functions over array expressions
      {"SUMPRODUCT((A1:A5>2)*B1:B5)", "14"},
      {"SUMPRODUCT(--(B1:B5=4))", "2"},
      {"SUMPRODUCT((A1:A5>2)*(B1:B5>4),A1:A5)", "8"},
      {"SUMPRODUCT(A1:A5*{1;0;1;0;1})", "9"},
      {"SUMPRODUCT((A1:A5>2)*B1:B5,A1:A5)", "56"},
      {"SUMPRODUCT(A1:A5/0)", "#DIV/0!"},
      {"INDEX({1,2;3,4},2,2)", "4"},
      {"SUM(INDEX({1,2;3,4},0,2))", "6"},
      {"SUM(INDEX({1,2;3,4},1,0))", "3"},
      {"INDEX({1,2,3},2)", "2"},
      {"INDEX({1,2;3,4},3,1)", "#REF!"},
      // REGEXEXTRACT: 1 every match as a column, 2 the groups of the first match as a row
      {"ROWS(REGEXEXTRACT(\"a1b22c333\",\"[0-9]+\",1))", "3"},
      {"INDEX(REGEXEXTRACT(\"a1b22c333\",\"[0-9]+\",1),3)", "\"333\""},
      {"COLUMNS(REGEXEXTRACT(\"2024-01-15\",\"(\\d+)-(\\d+)-(\\d+)\",2))", "3"},
      {"INDEX(REGEXEXTRACT(\"2024-01-15\",\"(\\d+)-(\\d+)-(\\d+)\",2),1,2)", "\"01\""},
      {"REGEXEXTRACT(\"abc\",\"b\",2)", "\"b\""},
      {"REGEXEXTRACT(\"abc\",\"[0-9]\",1)", "#N/A"},
      {"REGEXEXTRACT(\"abc\",\"(x)?b\",2)", "\"\""},
      {"REGEXEXTRACT(\"abc\",\"b\",3)", "#VALUE!"},
      {"REGEXEXTRACT(\"a1b2\",\"[0-9]\")", "\"1\""},
  };
  // EXPECT lets every case run even after one fails; the formula text is streamed so the failing
  // case can be identified.
  for (const TCase& c : cases) EXPECT_EQ(fx.Eval(c.Formula), c.Expected) << c.Formula;
}

// An array formula shows the whole array; a single-cell formula the top-left value.
TEST_F(ArrayFunctionsTest, ArrayFormulasFillTheirTarget) {
  // Stores the formula, then gives the stored formula an array size so it covers rows by cols
  // starting at the given cell; the ASSERT returns only from the lambda, not from the test.
  auto arrayFormula = [&](const std::string& at, const std::string& text, uint32_t rows, uint32_t cols) {
    fx.SetFormula(at, text);
    uint32_t r, c;
    ParseCellString(at, r, c);
    TsFormula* f = fx.Sheet->Formulas.FindFormula(r, c);
    ASSERT_NE(f, nullptr);
    f->ArrayRows = rows;
    f->ArrayCols = cols;
  };
  // The targets E1:G1, E2:F3, E4:E6, F4:G8, E10:E11 and E12:F12 do not overlap; H1 stays a
  // single-cell formula.
  arrayFormula("E1", "=TRANSPOSE(A1:A3)", 1, 3);
  arrayFormula("E2", "=MMULT({1,2;3,4},{1,1;0,1})", 2, 2);
  arrayFormula("E4", "=FREQUENCY(B1:B5,{3,4})", 3, 1);
  arrayFormula("F4", "=LINEST(B1:B5,A1:A5,TRUE,TRUE)", 5, 2);
  arrayFormula("E10", "=TREND(B1:B5,A1:A5,{6;7})", 2, 1);
  arrayFormula("E12", "=REGEXEXTRACT(\"k=v\",\"(\\w)=(\\w)\",2)", 1, 2);
  fx.SetFormula("H1", "=MMULT({1,2;3,4},{1,1;0,1})");
  // Calculation runs once all array sizes are set, so each formula is evaluated with its full
  // target.
  fx.Book.CalcFormulas();
  const std::pair<const char*, const char*> expected[] = {
      {"E1", "1"},  {"F1", "2"},   {"G1", "3"},
      {"E2", "1"},  {"F2", "3"},   {"E3", "3"},  {"F3", "7"},
      {"E4", "1"},  {"E5", "2"},   {"E6", "2"},
      {"F4", "0.6"}, {"G4", "2.2"}, {"G7", "3"},
      {"E10", "5.8"}, {"E11", "6.4"},
      {"E12", "\"k\""}, {"F12", "\"v\""},
      {"H1", "1"},
  };
  // G7 is the second column of the fourth LINEST statistics row, the 3 degrees of freedom. E11 is
  // TREND at x=7, 2.2+0.6*7=6.4.
  for (auto [at, v] : expected) EXPECT_EQ(fx.Show(at), v) << at;
}

}  // namespace
}  // namespace cellora
