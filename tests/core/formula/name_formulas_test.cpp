// Defined names that hold formulas: constants, calculations over other names, relative
// references that move with the cell using the name, and names that read themselves.
#include <gtest/gtest.h>

#include <string>

#include "model/defined_names.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

// A1:A5 = 1..5, B1 = 8 (hours); Rate = 12.5, DAILY_CHARGE = Rate*Hours with Hours = Sheet1!$B$1,
// ABOVE = the cell above the one using it, ROWSUM = the sum of A1 to the using row in column A.
class NameFormulasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) fx.Set("A" + std::to_string(i + 1), i + 1);
    fx.Set("B1", 8);
    TsDefinedNames& names = fx.Book.DefinedNames;
    names.Add("Hours", 0, 0, 0, 1);
    ASSERT_GE(names.AddFormula("Rate", "=12.5", 0), 0);
    ASSERT_GE(names.AddFormula("DAILY_CHARGE", "Rate*Hours", 0), 0);
    ASSERT_GE(names.AddFormula("ABOVE", "Sheet1!A1", 0, 1, 0), 0);         // base A2
    ASSERT_GE(names.AddFormula("ROWSUM", "SUM(Sheet1!$A$1:$A1)", 0, 0, 3), 0);  // base D1
    ASSERT_GE(names.AddFormula("LOOP", "LOOP+1", 0), 0);
    ASSERT_GE(names.AddFormula("BROKEN", "1+", 0), 0);
    ASSERT_GE(fx.Sheet->DefinedNames.AddFormula("Rate2", "Rate*2", 0), 0);
  }
  test::TFormulaBook fx;
};

TEST_F(NameFormulasTest, EvaluatedForTheCellUsingThem) {
  struct TCase {
    const char* At;
    const char* Formula;
    const char* Expected;
  } cases[] = {
      {"Z1", "=Rate", "12.5"},
      {"Z1", "=DAILY_CHARGE", "100"},
      {"Z1", "=DAILY_CHARGE/Rate2", "4"},
      {"C3", "=ABOVE", "2"},       // C2
      {"C4", "=ABOVE*10", "20"},   // C3
      {"E5", "=ROWSUM", "15"},     // A1:A5 from row 5
      {"E2", "=ROWSUM", "3"},
      {"Z1", "=LOOP", "#CIRC!"},
      {"Z1", "=BROKEN", "#NAME?"},
      {"Z1", "=SUM(ROWSUM,Rate)", "13.5"},  // row 1
  };
  fx.Set("C2", 2);
  for (const TCase& c : cases) {
    uint32_t r, col;
    ParseCellString(c.At, r, col);
    EXPECT_EQ(fx.Eval(c.Formula, r, col), c.Expected) << c.At << " " << c.Formula;
  }
}

}  // namespace
}  // namespace cellora
