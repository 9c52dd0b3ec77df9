#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "formula/calculation.h"
#include "formula/parser.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

bool LogHas(const test::TFormulaBook& fx, const std::string& text) {
  for (const std::string& line : fx.Book.Log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The members of a cycle show #CIRC! and are logged; everything else calculates, and formulas
// reading a cycle see its error.
TEST(CalculationTest, CircularReferencesShowAnErrorAndTheRestCalculates) {
  struct TCase {
    std::vector<std::pair<const char*, const char*>> Formulas;
    std::vector<std::pair<const char*, const char*>> Expected;
  };
  const TCase cases[] = {
      {{{"A1", "=A1+1"}, {"B1", "=2*3"}}, {{"A1", "#CIRC!"}, {"B1", "6"}}},
      {{{"B1", "=SUM(B1:B3)"}, {"C1", "=1"}}, {{"B1", "#CIRC!"}, {"C1", "1"}}},
      {{{"A1", "=B1"}, {"B1", "=C1"}, {"C1", "=A1"}, {"D1", "=A1+1"}, {"E1", "=7"}},
       {{"A1", "#CIRC!"}, {"B1", "#CIRC!"}, {"C1", "#CIRC!"}, {"D1", "#CIRC!"}, {"E1", "7"}}},
      // A1 only reads the cycle of B1 and C1: it is no member, but sees the error.
      {{{"A1", "=B1*2"}, {"B1", "=C1"}, {"C1", "=B1"}, {"D1", "=IFERROR(A1,5)"}},
       {{"A1", "#CIRC!"}, {"B1", "#CIRC!"}, {"C1", "#CIRC!"}, {"D1", "5"}}},
  };
  for (const TCase& c : cases) {
    test::TFormulaBook fx;
    for (auto [at, f] : c.Formulas) fx.SetFormula(at, f);
    fx.Book.Log.clear();
    EXPECT_NO_THROW(fx.Book.CalcFormulas());
    for (auto [at, v] : c.Expected) EXPECT_EQ(fx.Show(at), v) << c.Formulas[0].second << " " << at;
    EXPECT_TRUE(LogHas(fx, "Circular reference found when calculating worksheet formula in cell Sheet1!"))
        << c.Formulas[0].second;
    EXPECT_FALSE(fx.Book.IsCalculating());
    EXPECT_FALSE(fx.Book.FormulasLocked());
  }
  {
    test::TFormulaBook fx;
    fx.SetFormula("A1", "=B1");
    fx.SetFormula("B1", "=C1");
    fx.SetFormula("C1", "=A1");
    fx.Book.CalcFormulas();
    EXPECT_TRUE(LogHas(fx, "cell Sheet1!A1"));
    EXPECT_TRUE(LogHas(fx, "cell Sheet1!B1"));
    EXPECT_TRUE(LogHas(fx, "cell Sheet1!C1"));
    // Once the cycle is broken, the workbook calculates normally again.
    fx.SetFormula("C1", "=5");
    fx.Book.CalcFormulas();
    EXPECT_EQ(fx.Show("A1"), "5");
    EXPECT_FALSE(fx.Book.IsCalculating());
  }
}

// With iterative calculation the cycle runs up to the iteration count, or until no value moves
// by more than the tolerance; formulas reading the cycle see its final values.
TEST(CalculationTest, IterativeCalculationRunsTheCycle) {
  {
    test::TFormulaBook fx;
    fx.Book.CalcSettings.Iterate = true;
    fx.Book.CalcSettings.IterateCount = 100;
    fx.SetFormula("A1", "=A1+1");
    fx.SetFormula("B1", "=A1*2");
    fx.Book.CalcFormulas();
    EXPECT_EQ(fx.Show("A1"), "100");
    EXPECT_EQ(fx.Show("B1"), "200");
  }
  {
    // x = (x + 2/x) / 2 converges to the square root of 2.
    test::TFormulaBook fx;
    fx.Book.CalcSettings.Iterate = true;
    fx.Book.CalcSettings.IterateCount = 1000;
    fx.Book.CalcSettings.IterateDelta = 1e-12;
    fx.SetFormula("A1", "=IF(ISNUMBER(B1),B1,1)");
    fx.SetFormula("B1", "=(A1+2/A1)/2");
    fx.Book.CalcFormulas();
    EXPECT_NEAR(fx.Sheet->ReadAsNumber(0, 1), std::sqrt(2.0), 1e-9);
  }
  {
    // The tolerance stops early: the values halve towards 0.
    test::TFormulaBook fx;
    fx.Book.CalcSettings.Iterate = true;
    fx.Book.CalcSettings.IterateCount = 100;
    fx.Book.CalcSettings.IterateDelta = 0.001;
    fx.Set("C1", 1);
    fx.SetFormula("A1", "=IF(A1=0,C1,A1/2)");
    fx.Book.CalcFormulas();
    const double v = fx.Sheet->ReadAsNumber(0, 0);
    EXPECT_GT(v, 0);
    EXPECT_LE(v, 0.002);
  }
}

// A formula giving "" leaves an empty text, not an empty cell.
TEST(CalculationTest, EmptyTextResultsStayTexts) {
  test::TFormulaBook fx;
  fx.SetFormula("A1", "=IF(1,\"\",1)");
  fx.SetFormula("B1", "=COUNTA(A1)");
  fx.SetFormula("C1", "=ISBLANK(A1)");
  fx.SetFormula("D1", "=A1=\"\"");
  fx.SetFormula("E1", "=COUNTBLANK(A1:A2)");
  fx.SetFormula("F1", "=A1");
  fx.SetFormula("G1", "=COUNTA(F1,A2)");
  fx.Book.CalcFormulas();
  const std::pair<const char*, const char*> expected[] = {
      {"A1", "\"\""}, {"B1", "1"}, {"C1", "FALSE"}, {"D1", "TRUE"},
      {"E1", "2"},    {"F1", "\"\""}, {"G1", "1"}};
  for (auto [at, v] : expected) EXPECT_EQ(fx.Show(at), v) << at;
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
    fx.Sheet->WriteFormula(0, 1, "2*3");
    // ...and closes a cycle: its members show the error, the rest calculates.
    fx.Book.CalcFormulas();
    EXPECT_EQ(test::ShowCell(*fx.Sheet, 0, 0), "#CIRC!");
    EXPECT_EQ(test::ShowCell(*fx.Sheet, kCount / 2, 0), "#CIRC!");
    EXPECT_EQ(test::ShowCell(*fx.Sheet, kCount - 1, 0), "#CIRC!");
    EXPECT_EQ(test::ShowCell(*fx.Sheet, 0, 1), "6");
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
