// The formatting commands: what each sets on the cells of every range, the edges the border
// presets draw, whole columns and rows formatted through their records, and the refusal on a
// sheet protected against formatting.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "edit/format_commands.h"
#include "edit_test_util.h"

namespace cellora::test {
namespace {

// Every test starts from A1 1.5, B2 -2 and C3 "text", typed through the session. Those three are
// already undo steps before the test's own commands run.
class FormatCommands : public ::testing::Test {
 protected:
  FormatCommands() : s(NewSession()) {
    Type(*s, "A1", "1.5");
    Type(*s, "B2", "-2");
    Type(*s, "C3", "text");
  }
  TsWorksheet& Sheet() { return *s->Workbook().GetFirstWorksheet(); }
  // Returns null for a cell that was never created. Tests use this to check that an undo removed
  // the cells a command created.
  const TCell* Cell(const std::string& a1) {
    uint32_t r = 0, c = 0;
    ParseCellString(a1, r, c);
    return Sheet().FindCell(r, c);
  }
  std::unique_ptr<TsEditSession> s;
};

// One command covers both ranges. D5 and D6 did not exist, so it creates them, and their absence
// after the second undo shows the whole bold step was reverted together.
TEST_F(FormatCommands, FontStyleReachesEveryCellOfEveryRangeInOneStep) {
  s->Execute(MakeFontStyleCommand(0, {Range("A1:B2"), Range("D5:D6")}, fssBold, true));
  for (const char* a1 : {"A1", "B1", "A2", "B2", "D5", "D6"}) {
    SCOPED_TRACE(a1);
    ASSERT_NE(nullptr, Cell(a1));
    EXPECT_TRUE(Sheet().ReadCellFont(Cell(a1))->Style.Contains(fssBold));
  }
  EXPECT_FALSE(Sheet().ReadCellFont(Cell("C3"))->Style.Contains(fssBold));
  s->Execute(MakeFontStyleCommand(0, {Range("A1:A1")}, fssItalic, true));
  // Italic is added to the existing bold; the style set is not replaced.
  EXPECT_EQ(TsFontStyles({fssBold, fssItalic}), Sheet().ReadCellFont(Cell("A1"))->Style);
  s->Undo();
  s->Undo();
  EXPECT_FALSE(Sheet().ReadCellFont(Cell("A1"))->Style.Contains(fssBold));
  EXPECT_EQ(nullptr, Cell("D5"));  // created by the command, gone with its undo
}

// Only the fields filled in TsFontChange are applied. The change is reset to {} before the
// colour-and-name step, so size 16 and bold from earlier steps must survive it.
TEST_F(FormatCommands, FontNameSizeAndColourKeepTheOtherAttributes) {
  s->Execute(MakeFontStyleCommand(0, {Range("A1:A1")}, fssBold, true));
  TsFontChange change;
  change.Size = 16;
  s->Execute(MakeFontCommand(0, {Range("A1:A1")}, change, "Font size"));
  change = {};
  change.Color = scRed;
  change.Name = "Courier New";
  s->Execute(MakeFontCommand(0, {Range("A1:A1")}, change, "Font"));
  const TsFont* f = Sheet().ReadCellFont(Cell("A1"));
  EXPECT_EQ("Courier New", f->FontName);
  EXPECT_EQ(16.0f, f->Size);
  EXPECT_EQ(scRed, f->Color);
  EXPECT_TRUE(f->Style.Contains(fssBold));
}

// Which sides of A1:B2's four cells each preset draws, and with which line.
TEST_F(FormatCommands, BorderPresetsDrawTheRangeEdges) {
  struct TCase {
    TsBorderPreset Preset;
    const char* A1;  // borders as letters: N S W E U(p) D(own)
    const char* B1;
    const char* A2;
    const char* B2;
    TsLineStyle Style;
  } const cases[] = {
      {bpsTop, "N", "N", "", "", lsThin},
      {bpsBottom, "", "", "S", "S", lsThin},
      {bpsBottomThick, "", "", "S", "S", lsMedium},
      {bpsBottomDouble, "", "", "S", "S", lsDouble},
      {bpsInnerHor, "S", "S", "N", "N", lsThin},
      {bpsAllHor, "NS", "NS", "NS", "NS", lsThin},
      {bpsLeft, "W", "", "W", "", lsThin},
      {bpsRight, "", "E", "", "E", lsThin},
      {bpsInnerVert, "E", "W", "E", "W", lsThin},
      {bpsAllVert, "WE", "WE", "WE", "WE", lsThin},
      {bpsOuter, "NW", "NE", "SW", "SE", lsThin},
      {bpsOuterThick, "NW", "NE", "SW", "SE", lsMedium},
      {bpsAll, "NSWE", "NSWE", "NSWE", "NSWE", lsThin},
      {bpsDiagUp, "U", "U", "U", "U", lsThin},
      {bpsDiagDown, "D", "D", "D", "D", lsThin},
      {bpsNone, "", "", "", "", lsThin},
  };
  // Maps each TsCellBorder index to a letter through names (index 0 N, 1 W, 2 E, 3 S, 4 U, 5 D).
  // The outer loop fixes the output order to N S W E U D, so south and west give "SW" whatever the
  // enum order.
  auto letters = [&](const char* a1) {
    std::string out;
    const TsCellBorders b = Sheet().ReadCellBorders(Cell(a1));
    const char* names = "NWESUD";
    for (const char want : std::string("NSWEUD"))
      for (int i = 0; i < 6; ++i)
        if (names[i] == want && b.Contains(static_cast<TsCellBorder>(i))) out += want;
    return out;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Preset));
    // A1 gets every border and the block is then cleared. The bpsNone case checks that existing
    // borders are removed, and every other preset starts from a bare block.
    s->Execute(MakeBordersCommand(0, {Range("A1:A1")}, bpsAll));  // cleared by bpsNone only
    s->Execute(MakeBordersCommand(0, {Range("A1:B2")}, bpsNone));
    s->Execute(MakeBordersCommand(0, {Range("A1:B2")}, c.Preset));
    EXPECT_EQ(c.A1, letters("A1"));
    EXPECT_EQ(c.B1, letters("B1"));
    EXPECT_EQ(c.A2, letters("A2"));
    EXPECT_EQ(c.B2, letters("B2"));
    // The line style is checked only for the three presets whose line is not thin, on B2's south
    // edge, which all three of them draw.
    if (c.Preset == bpsBottomDouble || c.Preset == bpsOuterThick || c.Preset == bpsBottomThick) {
      EXPECT_EQ(c.Style, Sheet().ReadCellBorderStyle(Cell("B2"), cbSouth).LineStyle);
    }
  }
}

// B1:B1048576 spans the whole column, so the colour goes into column B's record. Row 500000 has no
// cell, but its effective format still carries the background.
TEST_F(FormatCommands, AWholeColumnIsFormattedThroughItsRecord) {
  const size_t cellsBefore = Sheet().Cells.Count();
  s->Execute(MakeBackgroundColorCommand(0, {Range("B1:B1048576")}, scYellow));
  EXPECT_EQ(cellsBefore, Sheet().Cells.Count());  // no cell created
  EXPECT_EQ(scYellow, Sheet().ReadBackgroundColor(Cell("B2")));
  const TsCellFormat* empty = Sheet().GetPointerToEffectiveCellFormat(500000, 1);
  ASSERT_NE(nullptr, empty);
  EXPECT_TRUE(empty->UsedFormattingFields.Contains(uffBackground));
  // Typing into the column later gives a yellow cell.
  Type(*s, "B9", "x");
  EXPECT_EQ(scYellow, Sheet().ReadBackgroundColor(Cell("B9")));
  // The first undo removes the typing into B9 and the second removes the colour. The column's
  // format index returns to 0 and B2 to transparent.
  s->Undo();
  s->Undo();
  EXPECT_EQ(0, Sheet().GetColFormatIndex(1));
  EXPECT_EQ(scTransparent, Sheet().ReadBackgroundColor(Cell("B2")));
}

// Fixed shows two decimals, so 1.5 gives "1.50". One more decimal gives "1.500". Three steps down
// go 1.500, 1.50, 1.5, then "2" at zero decimals.
TEST_F(FormatCommands, NumberFormatsAndDecimals) {
  s->Execute(MakeNumberFormatCommand(0, {Range("A1:B2")}, nfFixed));
  EXPECT_EQ("1.50", Text(*s, "A1"));
  EXPECT_EQ("-2.00", Text(*s, "B2"));
  s->Execute(MakeDecimalsCommand(0, {Range("A1:B2")}, 1));
  EXPECT_EQ("1.500", Text(*s, "A1"));
  s->Execute(MakeDecimalsCommand(0, {Range("A1:A1")}, -1));
  s->Execute(MakeDecimalsCommand(0, {Range("A1:A1")}, -1));
  s->Execute(MakeDecimalsCommand(0, {Range("A1:A1")}, -1));
  EXPECT_EQ("2", Text(*s, "A1"));  // no fewer than none
  // The second section of the custom format is used for negatives, so -2 shows as "-2.0".
  s->Execute(MakeNumberFormatCommand(0, {Range("B2:B2")}, nfCustom, "0.0;[red]-0.0"));
  EXPECT_EQ("-2.0", Text(*s, "B2"));
  s->Execute(MakeNumberFormatCommand(0, {Range("B2:B2")}, nfGeneral));
  EXPECT_EQ("-2", Text(*s, "B2"));
  // The text format keeps the shown value as text.
  s->Execute(MakeNumberFormatCommand(0, {Range("A1:A1")}, nfText));
  // Applying the text format turns the stored number into a string, and undo brings the number
  // back.
  EXPECT_EQ(cctUTF8String, Cell("A1")->ContentType);
  s->Undo();
  EXPECT_EQ(cctNumber, Cell("A1")->ContentType);
}

// The single cell F1:F1 is not merged, so two merges result. Unmerging with A5:A5 and D2:D2, cells
// lying inside the merges, removes both.
TEST_F(FormatCommands, MergeEachRangeAndUnmergeThemAgain) {
  s->Execute(MakeMergeCommand(0, {Range("A5:B6"), Range("D1:D3"), Range("F1:F1")}, true));
  EXPECT_EQ(2u, Sheet().MergedCells.Count());
  s->Execute(MakeMergeCommand(0, {Range("A5:A5"), Range("D2:D2")}, false));
  EXPECT_EQ(0u, Sheet().MergedCells.Count());
  s->Undo();
  EXPECT_EQ(2u, Sheet().MergedCells.Count());
}

// Both commands throw ETabulo, including the whole-column background path. The equal dumps show
// neither one left partial changes.
TEST_F(FormatCommands, RefusedOnASheetProtectedAgainstFormatting) {
  Sheet().Protection = kDefaultSheetProtection;
  Sheet().Protect(true);
  const std::string before = Dump(s->Workbook());
  EXPECT_THROW(s->Execute(MakeFontStyleCommand(0, {Range("A1:B2")}, fssBold, true)), ETabulo);
  EXPECT_THROW(s->Execute(MakeBackgroundColorCommand(0, {Range("A1:A1048576")}, scRed)), ETabulo);
  EXPECT_EQ(before, Dump(s->Workbook()));
}

// Typed "true" is stored as a logical value. ISLOGICAL returns TRUE and A1+1 gives 2. With a
// leading apostrophe the cell holds the text "TRUE", so ISLOGICAL turns FALSE and text+1 gives
// #VALUE!.
TEST(TypedBooleans, ReachFormulasAsLogicalValues) {
  auto s = NewSession();
  Type(*s, "A1", "true");
  Type(*s, "B1", "=ISLOGICAL(A1)");
  Type(*s, "C1", "=A1+1");
  EXPECT_EQ("TRUE", Text(*s, "B1"));
  EXPECT_EQ("2", Text(*s, "C1"));
  Type(*s, "A1", "'TRUE");
  EXPECT_EQ("FALSE", Text(*s, "B1"));
  EXPECT_EQ("#VALUE!", Text(*s, "C1"));
}

}  // namespace
}  // namespace cellora::test
