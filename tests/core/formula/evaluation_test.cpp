/*
 * Tests formula evaluation through fx.Eval, which places a formula in Z100 or in the given row and
 * column and returns its shown result as a quoted text, TRUE/FALSE, an error code or a number.
 * Case tables cover precedence, type coercion, empty cells, error propagation, functions,
 * references to other sheets, unknown names and sheet-level names. Direct checks then cover
 * result-to-integer conversion and number-to-text formatting. Functions that a test registers
 * count their calls in static variables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/parser.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

struct TCase {
  const char* formula;
  const char* expected;
};

// Every row shares one fx, so cells set up before the call stay visible. SCOPED_TRACE tags each
// failure with its formula.
void RunTable(test::TFormulaBook& fx, const std::vector<TCase>& rows) {
  for (const TCase& row : rows) {
    SCOPED_TRACE(row.formula);
    EXPECT_EQ(fx.Eval(row.formula), row.expected);
  }
}

TEST(EvaluationTest, OperatorPrecedence) {
  test::TFormulaBook fx;
  // Unary minus binds tighter than ^, so -2^2 is 4, and ^ groups to the left: (2^3)^2 is 64. &
  // binds looser than + but tighter than =, so "a"&1+2 gives "a3".
  RunTable(fx, {
      {"=1+2*3", "7"},
      {"=(1+2)*3", "9"},
      {"=-2^2", "4"},
      {"=2^3^2", "64"},
      {"=\"a\"&1+2", "\"a3\""},
      {"=1+2&3", "\"33\""},
      {"=1&2=\"12\"", "TRUE"},
      {"=10-2-3", "5"},
      {"=12/2/3", "2"},
      {"=50%", "0.5"},
      {"=-50%", "-0.5"},
      {"=2*3%", "0.06"},
      {"=--3", "3"},
      {"=1<2", "TRUE"},
  });
}

TEST(EvaluationTest, TypeRules) {
  test::TFormulaBook fx;
  fx.SetText("B1", "abc");
  fx.SetText("B2", "12");
  fx.SetBool("B3", true);
  fx.Set("B4", 0.1);
  fx.Set("B5", 1.0 / 3);
  // Text comparison ignores case. In ordering, numbers come before texts and texts before truth
  // values, and comparison never converts: "1"=1 is FALSE. Arithmetic does convert numeric text,
  // so B2+1 gives 13. Concatenated numbers print with 15 significant digits.
  RunTable(fx, {
      {"=\"a\"=\"A\"", "TRUE"},
      {"=\"B\"<\"a\"", "FALSE"},
      {"=\"a\"<\"B\"", "TRUE"},
      {"=TRUE=1", "FALSE"},
      {"=1<\"0\"", "TRUE"},
      {"=\"z\"<FALSE", "TRUE"},
      {"=\"1\"=1", "FALSE"},
      {"=\"a\"&TRUE", "\"aTRUE\""},
      {"=\"x\"&1.5", "\"x1.5\""},
      {"=\"x\"&B5", "\"x0.333333333333333\""},
      {"=\"x\"&B4", "\"x0.1\""},
      {"=B1+1", "#VALUE!"},
      {"=\"abc\"*2", "#VALUE!"},
      {"=B2+1", "13"},
      {"=\"3\"*2", "6"},
      {"=-TRUE", "-1"},
      {"=TRUE+TRUE", "2"},
      {"=-B3", "-1"},
      {"=+B1", "\"abc\""},
      {"=-B1", "#VALUE!"},
      {"=0.1+0.2=0.3", "TRUE"},
      {"=B3", "TRUE"},
      {"=B1", "\"abc\""},
  });
}

TEST(EvaluationTest, EmptyCellsTakeTheOtherOperandsType) {
  test::TFormulaBook fx;
  // An empty cell equals 0, "" and FALSE alike. It acts as 0 in arithmetic and as "" in
  // concatenation.
  RunTable(fx, {
      {"=A1=0", "TRUE"},
      {"=A1=\"\"", "TRUE"},
      {"=A1=FALSE", "TRUE"},
      {"=A1<5", "TRUE"},
      {"=A1<=5", "TRUE"},
      {"=A1>-1", "TRUE"},
      {"=A1=A2", "TRUE"},
      {"=-A1", "0"},
      {"=A1+1", "1"},
      {"=A1&\"x\"", "\"x\""},
      {"=A1", "0"},
  });
}

TEST(EvaluationTest, ErrorsPropagateTheirOwnValue) {
  test::TFormulaBook fx;
  fx.SetFormula("C1", "=1/0");
  // When both operands are errors, the left one wins: NA()+1/0 gives #N/A, but 1/0+NA() gives
  // #DIV/0!. C1's error passes through both a reference and SUM. An overflowing power gives #NUM!.
  RunTable(fx, {
      {"=1/0", "#DIV/0!"},
      {"=1/0+1", "#DIV/0!"},
      {"=NA()+1", "#N/A"},
      {"=NA()+1/0", "#N/A"},
      {"=1/0+NA()", "#DIV/0!"},
      {"=1/0<1", "#DIV/0!"},
      {"=1/0=1/0", "#DIV/0!"},
      {"=\"a\"&NA()", "#N/A"},
      {"=-NA()", "#N/A"},
      {"=NA()%", "#N/A"},
      {"=C1*2", "#DIV/0!"},
      {"=SUM(C1:C2)", "#DIV/0!"},
      {"=10^400", "#NUM!"},
      {"=SQRT(-1)", "#NUM!"},
      {"=0^-1", "#DIV/0!"},
      {"=#REF!", "#REF!"},
  });
}

TEST(EvaluationTest, FunctionsAndAggregates) {
  test::TFormulaBook fx;
  fx.Set("A1", 1);
  fx.Set("A2", 2);
  fx.SetBool("A3", true);
  fx.SetText("A4", "7");
  fx.Set("A5", 4);
  // Ranges skip A3's TRUE and A4's text "7", so SUM(A1:A5) is 1+2+4=7 and COUNT gives 3. A literal
  // TRUE counts, so SUM(1,TRUE) is 2, but a reference to TRUE does not. Whole rows work:
  // SUM(2:2)+SUM(1:$1) is 2+1=3.
  RunTable(fx, {
      {"=SUM(A1:A5)", "7"},
      {"=SUM(A:A)", "7"},
      {"=COUNT($A:B)", "3"},
      {"=SUM(2:2)+SUM(1:$1)", "3"},
      {"=MATCH(4,A:A,0)", "5"},
      {"=SUM(A1,A3)", "1"},
      {"=SUM(1,TRUE)", "2"},
      {"=COUNT(A1:A5)", "3"},
      {"=AVERAGE(A1:A2)", "1.5"},
      {"=AVERAGE(B1:B3)", "#DIV/0!"},
      {"=IF(A1>0,\"hi\",\"lo\")", "\"hi\""},
      {"=IF(A1>5,\"hi\",\"lo\")", "\"lo\""},
      {"=IF(A1>5,\"hi\")", "FALSE"},
      {"=IF(1,2,3)", "2"},
      {"=IF(A1,A2,A5)", "2"},
      {"=IFERROR(1/0,\"alt\")", "\"alt\""},
      {"=IFERROR(5,\"alt\")", "5"},
      {"=_xlfn.IFS(A1>1,\"a\",A1>0,\"b\")", "\"b\""},
      {"=_xlfn.IFS(FALSE,1)", "#N/A"},
      {"=ROW(C7)", "7"},
      {"=COLUMN()", "26"},  // the formula cell Z100
      {"=PI()*0", "0"},
      {"=A1:A2", "#VALUE!"},
  });
}

TEST(EvaluationTest, OnlyTheChosenBranchOfIfIsEvaluated) {
  test::TFormulaBook fx;
  static int calls = 0;
  // The static lambda registers the function once, even if the test runs again.
  static bool once = [] {
    RegisterFunction("TEST_COUNTCALLS", 'I', "", -1,
                     [](TsExpressionResult& r, const TsExprParameterArray&) {
                       ++calls;
                       MakeIntegerResult(r, 1);
                     });
    return true;
  }();
  (void)once;
  // calls is static and persists between runs, so it is reset here.
  calls = 0;
  fx.Eval("=IF(TRUE,1,TEST_COUNTCALLS())");
  // Each formula gets its own cell so that none overwrites another. Taking the false branch on the
  // last line runs the function, which returns 1.
  fx.Eval("=IFERROR(2,TEST_COUNTCALLS())", 98, 25);
  fx.Eval("=_xlfn.IFS(TRUE,1,TRUE,TEST_COUNTCALLS())", 97, 25);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(fx.Eval("=IF(FALSE,1,TEST_COUNTCALLS())", 96, 25), "1");
}

TEST(EvaluationTest, ReferencesAcrossSheets) {
  test::TFormulaBook fx;
  TsWorksheet* s2 = fx.Book.AddWorksheet("Data Sheet");
  fx.Set("B2", 21, s2);
  fx.SetText("B3", "txt", s2);
  fx.SetFormula("B4", "=B2*2", s2);
  // The 3D range adds Sheet1's empty B2 to 21, giving 21. The sum over B2:B4 skips "txt" and reads
  // B4's 42, giving 63.
  RunTable(fx, {
      {"='Data Sheet'!B2*2", "42"},
      {"='Data Sheet'!B3", "\"txt\""},
      {"='Data Sheet'!B4+1", "43"},
      {"=SUM('Data Sheet'!B2:B4)", "63"},
      {"=SUM(Sheet1:'Data Sheet'!B2)", "21"},
      {"='Data Sheet'!Z9", "0"},
      {"=Nowhere!A1", "#REF!"},
  });
}

TEST(EvaluationTest, UnknownFunctionsKeepTheirFormula) {
  test::TFormulaBook fx;
  EXPECT_EQ(fx.Eval("=NOSUCHLOOKUP(A1,B1:C5,2,FALSE)"), "#NAME?");
  // The formula text is kept exactly as written, even though the result is #NAME?.
  EXPECT_EQ(fx.Sheet->ReadFormula(fx.Sheet->FindCell(99, 25)), "NOSUCHLOOKUP(A1,B1:C5,2,FALSE)");
  EXPECT_EQ(fx.Eval("=nosuchname+1", 98, 25), "#NAME?");
  // Registered later, it is found on the next calculation.
  fx.SetFormula("A7", "=TEST_LATE(2)");
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("A7"), "#NAME?");
  // The function is registered only after a calculation has already shown #NAME?. The next
  // CalcFormulas resolves the name and gives 2*10=20.
  RegisterFunction("TEST_LATE", 'F', "F", -1, [](TsExpressionResult& r, const TsExprParameterArray& a) {
    MakeFloatResult(r, ResultToFloat(a[0]) * 10);
  });
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("A7"), "20");
}

TEST(EvaluationTest, DefinedNamesOfTheSheetShadowTheWorkbooks) {
  test::TFormulaBook fx;
  fx.Set("A1", 1);
  fx.Set("A2", 2);
  fx.Book.DefinedNames.Add("Total", 0, 0, 0, 0);
  fx.Sheet->DefinedNames.Add("Total", 0, 0, 1, 0);
  // 20 rather than 10 shows that the sheet's Total wins over the workbook's. SUM(Both) gives
  // 1+2=3.
  EXPECT_EQ(fx.Eval("=Total*10"), "20");
  fx.Book.DefinedNames.Add("Both", 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(fx.Eval("=SUM(Both)", 98, 25), "3");
}

TEST(EvaluationTest, ConversionsNeverOverflow) {
  TsExpressionResult r;
  int64_t v = 0;
  // 1e300 lies outside the int64 range and fails. -3.7 truncates toward zero to -3.
  // MakeFloatResult turns infinity into an errOverflow error. The text "9e99" fails, and
  // ResultToInt falls back to 0.
  MakeFloatResult(r, 1e300);
  EXPECT_FALSE(TryResultToInt(r, v));
  MakeFloatResult(r, -3.7);
  ASSERT_TRUE(TryResultToInt(r, v));
  EXPECT_EQ(v, -3);
  MakeFloatResult(r, std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.ResultType, rtError);
  EXPECT_EQ(r.ErrorValue, errOverflow);
  MakeStringResult(r, "9e99");
  EXPECT_FALSE(TryResultToInt(r, v));
  EXPECT_EQ(ResultToInt(r), 0);
}

// Numbers as formulas print them: whole numbers as digits up to 15 of them, others with 15
// significant digits and a short exponent.
TEST(EvaluationTest, NumbersPrintWithFifteenSignificantDigits) {
  // 1e15 has 16 digits, so it switches to exponent form, and 1234567890123456 is rounded to 15
  // significant digits. -0.0 prints as 0.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-7, "-7"},
      {2.5, "2.5"},
      {-0.125, "-0.125"},
      {123456789012345, "123456789012345"},
      {-999999999999999, "-999999999999999"},
      {1e15, "1E+15"},
      {1234567890123456, "1.23456789012346E+15"},
      {1e20, "1E+20"},
      {1e-7, "1E-7"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(FloatToGeneralText(x), text) << x;
  // The second argument sets the decimal separator. Whole numbers have none to change.
  EXPECT_EQ(FloatToGeneralText(2.5, ','), "2,5");
  EXPECT_EQ(FloatToGeneralText(42, ','), "42");
}

}  // namespace
}  // namespace cellora
