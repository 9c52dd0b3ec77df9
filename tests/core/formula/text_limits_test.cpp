// Texts produced by formulas stop at 32,767 characters with #VALUE!, without building anything
// much longer first.
#include <gtest/gtest.h>

#include <string>

#include "formula_test_util.h"

namespace cellora {
namespace {

TEST(TextLimits, LongerTextsAreAnError) {
  const std::pair<const char*, const char*> cases[] = {
      {"LEN(REPT(\"a\",32767))", "32767"},
      {"REPT(\"a\",32767)&\"b\"", "#VALUE!"},
      {"LEN(REPT(\"a\",32766)&\"b\")", "32767"},
      {"SUBSTITUTE(REPT(\"a\",32767),\"a\",REPT(\"b\",32767))", "#VALUE!"},
      {"SUBSTITUTE(REPT(\"a\",32767),\"a\",\"bb\")", "#VALUE!"},
      {"LEN(SUBSTITUTE(REPT(\"a\",32767),\"a\",\"b\"))", "32767"},
      {"REPLACE(REPT(\"a\",32767),1,0,\"x\")", "#VALUE!"},
      {"CONCATENATE(REPT(\"a\",20000),REPT(\"b\",20000))", "#VALUE!"},
      {"LEN(REPT(\"\xC3\xA9\",32767))", "32767"},  // characters, not bytes
      {"ISERROR(UPPER(REPT(\"a\",32767)&\"b\"))", "TRUE"},
  };
  for (auto [formula, expected] : cases) {
    test::TFormulaBook fx;
    EXPECT_EQ(fx.Eval(formula), expected) << formula;
  }
}

}  // namespace
}  // namespace cellora
