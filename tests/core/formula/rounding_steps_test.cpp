// FLOOR and CEILING with signs of number and step, and steps that are not exact in binary.
#include <gtest/gtest.h>

#include <string>

#include "formula_test_util.h"

namespace cellora {
namespace {

TEST(RoundingSteps, FloorAndCeilingFollowTheSignsOfNumberAndStep) {
  const std::pair<const char*, const char*> cases[] = {
      {"CEILING(2.5,1)", "3"},       {"CEILING(-2.5,-2)", "-4"},  {"CEILING(-2.5,2)", "-2"},
      {"CEILING(2.5,-2)", "#NUM!"},  {"CEILING(1.5,0.1)", "1.5"}, {"CEILING(0.234,0.01)", "0.24"},
      {"CEILING(5,0)", "0"},         {"CEILING(0.3,0.1)", "0.3"}, {"CEILING(1E-20,1)", "1"},
      {"FLOOR(3.7,2)", "2"},         {"FLOOR(-2.5,-2)", "-2"},    {"FLOOR(-2.5,2)", "-4"},
      {"FLOOR(2.5,-2)", "#NUM!"},    {"FLOOR(1.58,0.1)", "1.5"},  {"FLOOR(0.234,0.01)", "0.23"},
      {"FLOOR(5,0)", "#DIV/0!"},     {"FLOOR(0,0)", "0"},         {"FLOOR(0.3,0.1)", "0.3"},
      {"FLOOR(-1E-20,1)", "-1"},     {"FLOOR(1E-20,1)", "0"},
  };
  for (auto [formula, expected] : cases) {
    test::TFormulaBook fx;
    EXPECT_EQ(fx.Eval(formula), expected) << formula;
  }
}

}  // namespace
}  // namespace cellora
