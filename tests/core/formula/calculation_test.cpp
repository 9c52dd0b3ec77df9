#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"
#include "formula/calculation.h"
#include "formula/parser.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

std::string CircularError(test::TFormulaBook& fx) {
  try {
    fx.Book.CalcFormulas();
  } catch (const ECalcEngine& e) {
    return e.what();
  }
  return "no error";
}

TEST(CalculationTest, CircularReferencesNameTheCell) {
  {
    test::TFormulaBook fx;
    fx.SetFormula("A1", "=A1+1");
    EXPECT_EQ(CircularError(fx), "Circular reference found when calculating worksheet formula in cell A1");
  }
  {
    test::TFormulaBook fx;
    fx.SetFormula("B1", "=SUM(B1:B3)");
    EXPECT_EQ(CircularError(fx), "Circular reference found when calculating worksheet formula in cell B1");
  }
  {
    test::TFormulaBook fx;
    fx.SetFormula("A1", "=B1");
    fx.SetFormula("B1", "=C1");
    fx.SetFormula("C1", "=A1");
    EXPECT_EQ(CircularError(fx), "Circular reference found when calculating worksheet formula in cell A1");
    // The counters are released: the workbook calculates again once the cycle is broken.
    fx.SetFormula("C1", "=5");
    fx.Book.CalcFormulas();
    EXPECT_EQ(fx.Show("A1"), "5");
    EXPECT_FALSE(fx.Book.IsCalculating());
    EXPECT_FALSE(fx.Book.FormulasLocked());
  }
}

TEST(CalculationTest, ReferencedFormulasAreCalculatedFirstAndOnlyOnce) {
  test::TFormulaBook fx;
  static int calls = 0;
  static bool once = [] {
    RegisterFunction("TEST_TICK", 'F', "F", -1,
                     [](TsExpressionResult& r, const TsExprParameterArray& a) {
                       ++calls;
                       MakeFloatResult(r, ResultToFloat(a[0]));
                     });
    return true;
  }();
  (void)once;
  fx.SetFormula("A1", "=B1*2");
  fx.SetFormula("B1", "=TEST_TICK(5)");
  fx.SetFormula("C1", "=B1+A1");
  calls = 0;
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("A1"), "10");
  EXPECT_EQ(fx.Show("C1"), "15");
  EXPECT_EQ(calls, 1);
}

TEST(CalculationTest, ResultKindsAreStored) {
  test::TFormulaBook fx;
  TsWorksheet* s2 = fx.Book.AddWorksheet("Sheet2");
  fx.SetText("B2", "hello", s2);
  fx.SetFormula("A1", "=Sheet2!B2");
  fx.SetFormula("A2", "=Sheet2!C9");
  fx.SetFormula("A3", "=A1:B2");
  fx.SetFormula("A4", "=1=1");
  fx.SetFormula("A5", "=DATE(2024,1,2)");
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("A1"), "\"hello\"");
  EXPECT_EQ(fx.Show("A2"), "0");
  EXPECT_EQ(fx.Show("A3"), "#VALUE!");
  EXPECT_EQ(fx.Show("A4"), "TRUE");
  EXPECT_EQ(fx.Show("A5"), "date:45293");
  EXPECT_TRUE(fx.Sheet->HasFormula(fx.Sheet->FindCell(0, 0)));
}

TEST(CalculationTest, IgnoreFormulasChangesNothing) {
  test::TFormulaBook fx;
  fx.SetFormula("A1", "=1+1");
  fx.Book.Options.Include(boIgnoreFormulas);
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("A1"), "<empty>");
}

TEST(CalculationTest, AutoCalcRecalculatesOnEveryChange) {
  test::TFormulaBook fx;
  fx.Book.Options.Include(boAutoCalc);
  fx.SetFormula("A1", "=B1*2");
  EXPECT_EQ(fx.Show("A1"), "0");
  fx.Set("B1", 4);
  EXPECT_EQ(fx.Show("A1"), "8");
}

TEST(CalculationTest, LongChainsDoNotExhaustTheStack) {
  constexpr uint32_t kCount = 100000;
  {
    // A1 = A2+1, A2 = A3+1, ...: every formula needs the next one first.
    test::TFormulaBook fx;
    for (uint32_t r = 0; r + 1 < kCount; ++r)
      fx.Sheet->WriteFormula(r, 0, "A" + std::to_string(r + 2) + "+1");
    fx.Sheet->WriteNumber(kCount - 1, 0, 1);
    fx.Book.CalcFormulas();
    EXPECT_EQ(test::ShowCell(*fx.Sheet, 0, 0), std::to_string(kCount));
    EXPECT_EQ(test::ShowCell(*fx.Sheet, kCount / 2, 0), std::to_string(kCount - kCount / 2));
  }
  {
    // The reverse chain: A2 = A1+1, ...
    test::TFormulaBook fx;
    fx.Sheet->WriteNumber(0, 0, 1);
    for (uint32_t r = 1; r < kCount; ++r)
      fx.Sheet->WriteFormula(r, 0, "A" + std::to_string(r) + "+1");
    fx.Book.CalcFormulas();
    EXPECT_EQ(test::ShowCell(*fx.Sheet, kCount - 1, 0), std::to_string(kCount));
  }
  {
    // A single formula calculated on its own pulls in the whole chain.
    test::TFormulaBook fx;
    for (uint32_t r = 0; r + 1 < kCount; ++r)
      fx.Sheet->WriteFormula(r, 0, "A" + std::to_string(r + 2) + "+1");
    fx.Sheet->WriteFormula(kCount - 1, 0, "A1");
    EXPECT_THROW(fx.Book.CalcFormulas(), ECalcEngine);
  }
}

TEST(CalculationTest, DirectEvaluationCalculatesReferences) {
  test::TFormulaBook fx;
  fx.SetFormula("A1", "=A2*3");
  fx.Set("A2", 2);
  TsSpreadsheetParser p(fx.Sheet);
  p.SetExpression("A1+1");
  EXPECT_EQ(ResultToFloat(p.Evaluate()), 7);
}

}  // namespace
}  // namespace cellora
