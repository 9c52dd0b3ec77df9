/*
 * Pins enumeration ordinals and set bit values that the file formats depend on, and checks
 * include, exclude, contains, difference, equality and emptiness on a set type.
 */
#include <gtest/gtest.h>

#include "base/types.h"

namespace cellora {
namespace {

// Ordinals and bit positions are a contract with the file formats.
TEST(BaseTypes, EnumerationOrdinalsAndBitsArePinned) {
  EXPECT_EQ(cctError, 6);
  EXPECT_EQ(errFormulaNotSupported, 8);
  // ToBits of a one-member set shows that member's bit position; 0x08 here is bit 3.
  EXPECT_EQ(TsCellFlags(cfHasFormula).ToBits(), 0x08);
  EXPECT_EQ(TsCellFlags(cf3dFormula).ToBits(), 0x10);
  EXPECT_EQ(TsUsedFormattingFields(uffNumberFormat).ToBits(), 0x10u);
  EXPECT_EQ(TsUsedFormattingFields(uffBiDi).ToBits(), 0x100u);
  EXPECT_EQ(TsUsedFormattingFields(uffDoNotPrint).ToBits(), 0x400u);
  EXPECT_EQ(lsSlantDashDot, 12);
  EXPECT_EQ(fsThinHatchHor, 18);
  EXPECT_EQ(nfCustom, 19);
  EXPECT_EQ(nfText, 18);
  EXPECT_EQ(TsColRowOptions(croPageBreak).ToBits(), 0x2u);
  EXPECT_EQ(csCalculated, 2);
  EXPECT_EQ(rtStacked, 3);
  EXPECT_EQ(haFilled, 6);
  EXPECT_EQ(cbDiagDown, 5);
}

TEST(BaseTypes, SetOperations) {
  TsFontStyles s{fssBold, fssUnderline};
  EXPECT_TRUE(s.Contains(fssBold));
  EXPECT_FALSE(s.Contains(fssItalic));
  s.Exclude(fssBold);
  s.Include(fssItalic);
  EXPECT_EQ(s, (TsFontStyles{fssItalic, fssUnderline}));
  // Difference removes the right-hand members: {italic, underline} minus {italic} leaves
  // {underline}.
  EXPECT_EQ((s - TsFontStyles(fssItalic)), TsFontStyles(fssUnderline));
  EXPECT_TRUE(TsFontStyles().Empty());
}

}  // namespace
}  // namespace cellora
