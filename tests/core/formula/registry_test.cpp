/*
 * Checks the identifier registry directly. Parameter-letter strings become argument counts and
 * optional-argument flags. Lookups work by case-insensitive name and by number. Duplicate names
 * and unknown letters are refused without adding anything, and variables hold a cell range.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "formula/function_registry.h"

namespace cellora {
namespace {

// Only the callback's signature matters here: none of these tests evaluates it.
void Noop(TsExpressionResult& r, const TsExprParameterArray&) { MakeEmptyResult(r); }

TEST(RegistryTest, ParameterLettersAndCounts) {
  TsExprIdentifierDefs defs;
  // "Si" has a required string and an optional integer, so the count is 2. IsOptionalArgument is
  // one-based: 1 is the 'S', 2 is the 'i', and 3 lies past the end.
  TsExprIdentifierDef* left = defs.AddFunction("LEFT", 'S', "Si", 115, Noop);
  EXPECT_EQ(left->ArgumentCount(), 2);
  EXPECT_FALSE(left->IsOptionalArgument(1));
  EXPECT_TRUE(left->IsOptionalArgument(2));
  EXPECT_FALSE(left->IsOptionalArgument(3));
  EXPECT_FALSE(left->HasFixedArgumentCount());
  TsExprIdentifierDef* iff = defs.AddFunction("IF", 'B', "B?+", 1, Noop);
  // The trailing '+' makes the count negative: the two letters before it give -2. ParameterTypes
  // returns those letters without the '+'.
  EXPECT_EQ(iff->ArgumentCount(), -2);
  EXPECT_EQ(iff->ParameterTypes(), "B?");
  EXPECT_TRUE(iff->VariableArgumentCount);
  EXPECT_FALSE(iff->IsOptionalArgument(2));
  TsExprIdentifierDef* pi = defs.AddFunction("PI", 'F', "", 19, Noop);
  EXPECT_EQ(pi->ArgumentCount(), 0);
  EXPECT_TRUE(pi->HasFixedArgumentCount());
  // The name lookup ignores case. The typed int32_t literal selects the lookup by the number given
  // as AddFunction's fourth argument.
  EXPECT_EQ(defs.FindIdentifier("left"), left);
  EXPECT_EQ(defs.FindIdentifier(int32_t{19}), pi);
}

TEST(RegistryTest, InvalidLettersAndDuplicatesFail) {
  TsExprIdentifierDefs defs;
  defs.AddFunction("LEFT", 'S', "Si", 115, Noop);
  try {
    // Duplicates are detected regardless of case: "left" clashes with "LEFT".
    defs.AddFunction("left", 'S', "S", -1, Noop);
    ADD_FAILURE();
  } catch (const EExprParser& e) {
    EXPECT_STREQ(e.what(), "An identifier with name \"left\" already exists.");
  }
  try {
    defs.AddFunction("BAD", 'X', "S", -1, Noop);
    ADD_FAILURE();
  } catch (const EExprParser& e) {
    EXPECT_STREQ(e.what(), "\"X\" is not a valid return type indicator");
  }
  // 'Z' is not a valid parameter letter.
  EXPECT_THROW(defs.AddFunction("BAD2", 'S', "SZ", -1, Noop), EExprParser);
  // None of the refused additions left an entry behind.
  EXPECT_EQ(defs.Count(), 1);
  EXPECT_NE(defs.FindIdentifier("LEFT"), nullptr);
  // FindIdentifier gives nullptr for an unknown name, whereas IdentifierByName throws.
  EXPECT_THROW(defs.IdentifierByName("MISSING"), EExprParser);
}

TEST(RegistryTest, VariablesHoldRanges) {
  TsExprIdentifierDefs defs;
  TsExprIdentifierDef* v = defs.AddVariable("Total", TsCellRange3d{1, 2, 3, 4, 0, 0});
  EXPECT_EQ(v->IdentifierType, itVariable);
  EXPECT_EQ(v->ResultType(), rtCellRange);
  // The third initializer of the range lands in Row2.
  EXPECT_EQ(v->FValue.CellRange.Row2, 3u);
}

}  // namespace
}  // namespace cellora
