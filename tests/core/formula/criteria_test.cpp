// The criteria of COUNTIF, SUMIF and the *IFS functions against numbers, numeric texts, truth
// values, blanks, empty texts and errors.
#include <gtest/gtest.h>

#include <string>

#include "formula_test_util.h"

namespace cellora {
namespace {

TEST(Criteria, EachKindOfValueMatchesItsOwnKind) {
  test::TFormulaBook fx;
  fx.Set("A1", 1);
  fx.SetText("A2", "1");
  fx.SetBool("A3", true);
  fx.SetFormula("A5", "=IF(1,\"\",1)");
  fx.SetFormula("A6", "=NA()");
  fx.SetText("A7", "abc");
  fx.Set("A8", 0);
  const std::pair<const char*, const char*> cases[] = {
      {"COUNTIF(A1:A8,1)", "2"},        // the number and the text that reads as it
      {"COUNTIF(A1:A8,\"1\")", "2"},
      {"COUNTIF(A1:A8,\"<>1\")", "6"},
      {"COUNTIF(A1:A8,\">0\")", "1"},   // comparisons see numbers only
      {"COUNTIF(A1:A8,TRUE)", "1"},     // truth values match truth values only
      {"COUNTIF(A1:A8,\"TRUE\")", "1"},
      {"COUNTIF(A1:A8,\"\")", "2"},     // blank and empty text
      {"COUNTIF(A1:A8,\"=\")", "1"},    // blank only
      {"COUNTIF(A1:A8,\"<>\")", "7"},
      {"COUNTIF(A1:A8,\"#N/A\")", "1"},
      {"COUNTIF(A1:A8,A6)", "1"},
      {"COUNTIF(A1:A8,B1)", "1"},       // an empty criterion cell means 0
      {"COUNTIF(A1:A8,\"a*\")", "1"},
      {"SUMIF(A1:A8,\">=0\",A1:A8)", "1"},
      {"COUNTIFS(A1:A8,\"<>\",A1:A8,\"<>1\")", "5"},
  };
  for (auto [formula, expected] : cases) EXPECT_EQ(fx.Eval(formula), expected) << formula;
}

}  // namespace
}  // namespace cellora
