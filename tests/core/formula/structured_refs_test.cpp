// References to tables by name: parsed in every spelling, printed as files and people write
// them, evaluated against the table's present range, and wrong ones giving #REF! or #VALUE!.
#include "formula/structured_refs.h"

#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"
#include "formula_test_util.h"
#include "model/tables.h"

namespace cellora {
namespace {

// Sales over B2:E6: header row 2 (Region, Jan, Feb, Q1 'Total'), data rows 3-5, totals row 6.
// A second table Other on sheet Two, without headers, A1:A2.
class StructuredRefsTest : public ::testing::Test {
 protected:
  // Writes the header texts into row index 1 and the data below it before adding the table, so
  // Range {1, 1, 5, 4} (B2:E6) covers cells that already hold the column names, and each column's
  // id is its 1-based position. Other sets HeaderRowCount to 0, so both of its rows, 7 and 8, are
  // data.
  void SetUp() override {
    const char* header[] = {"Region", "Jan", "Feb", "Q1 'Total'"};
    for (int c = 0; c < 4; ++c) fx.Sheet->WriteText(1, 1 + c, header[c]);
    const char* regions[] = {"North", "South", "East"};
    for (int r = 0; r < 3; ++r) {
      fx.Sheet->WriteText(2 + r, 1, regions[r]);
      fx.Sheet->WriteNumber(2 + r, 2, 10.0 * (r + 1));  // Jan 10 20 30
      fx.Sheet->WriteNumber(2 + r, 3, r + 1.0);         // Feb 1 2 3
    }
    fx.Sheet->WriteText(5, 1, "Total");
    fx.Sheet->WriteNumber(5, 2, 60);
    TsTable t;
    t.DisplayName = t.Name = "Sales";
    t.Range = {1, 1, 5, 4};
    t.TotalsRowCount = 1;
    for (const char* name : header) t.Columns.push_back({name, static_cast<uint32_t>(t.Columns.size() + 1), {}, {}, {}, {}});
    fx.Sheet->Tables.Add(t);
    two = fx.Book.AddWorksheet("Two");
    two->WriteNumber(0, 0, 7);
    two->WriteNumber(1, 0, 8);
    TsTable o;
    o.DisplayName = o.Name = "Other";
    o.Range = {0, 0, 1, 0};
    o.HeaderRowCount = 0;
    o.Columns.push_back({"Value", 1, {}, {}, {}, {}});
    two->Tables.Add(o);
  }
  std::string Printed(const std::string& at, TsFormulaDialect dialect) {
    uint32_t r, c;
    ParseCellString(at, r, c);
    const TsFormula* f = fx.Sheet->Formulas.FindFormula(r, c);
    return f ? GetFormulaEngine()->FormulaAsString(*fx.Sheet, *f, dialect) : "<none>";
  }
  test::TFormulaBook fx;
  TsWorksheet* two = nullptr;
};

// Worked values: Sales[Jan] is C3:C5, so 10+20+30 = 60, and [#All] adds the header text and the
// totals cell C6, giving 120. Sales[[#All],[Jan]] is C2:C6 and Sales[#Totals] is B6:E6, so their
// intersection is C6 with 60, while Sales[Jan] misses the totals row and gives #NULL!. A doubled
// apostrophe stands for one, so [Q1 ''Total''] is column E: empty in the data rows (COUNT 0), with
// only its header text under #All (COUNTA 1).
TEST_F(StructuredRefsTest, EvaluatedAgainstTheTable) {
  struct TCase {
    const char* At;
    const char* Formula;
    const char* Expected;
  } cases[] = {
      {"H1", "=SUM(Sales[Jan])", "60"},
      {"H1", "=SUM(sales[JAN])", "60"},
      {"H1", "=SUM(Sales[[Jan]:[Feb]])", "66"},
      {"H1", "=SUM(Sales[[#All],[Jan]])", "120"},
      {"H1", "=SUM(Sales[[#Data],[#Totals],[Jan]])", "120"},
      {"H1", "=ROWS(Sales[])", "3"},
      {"H1", "=ROWS(Sales[#All])", "5"},
      {"H1", "=COLUMNS(Sales[#Data])", "4"},
      {"H1", "=INDEX(Sales[#Headers],1,2)", "\"Jan\""},
      {"H1", "=ROWS(Sales[[#Headers],[#Data]])", "4"},
      {"H1", "=Sales[[#Totals],[Jan]]", "60"},
      {"H1", "=SUM(Sales[[Q1 '[Total']]])", "#REF!"},  // no such column: "Q1 [Total]"
      {"H1", "=COUNT(Sales[[Q1 ''Total'']])", "0"},
      {"H1", "=COUNTA(Sales[[#All],[Q1 ''Total'']])", "1"},
      {"H1", "=SUM(Other[])", "15"},
      {"H1", "=SUM(Other[Value])*2", "30"},
      {"H1", "=SUM(Sales[[#All],[Jan]] Sales[#Totals])", "60"},  // intersection of two table references
      {"H1", "=SUM(Sales[Jan] Sales[#Totals])", "#NULL!"},
      {"H4", "=Sales[@Jan]+Sales[@Feb]", "22"},           // row 4 is South's
      {"H4", "=Sales[[#This Row],[Jan]]*2", "40"},
      {"H4", "=SUM(Sales[@[Jan]:[Feb]])", "22"},
      {"H4", "=COUNTA(Sales[@])", "3"},
      {"E3", "=[@Jan]*[@Feb]", "10"},                     // inside the table, without its name
      {"E5", "=[@[Jan]]+SUM([Feb])", "36"},
      {"H1", "=Sales[@Jan]", "#VALUE!"},                  // not a data row
      {"H1", "=[@Jan]", "#REF!"},                         // outside any table
      {"H1", "=SUM(Nope[Jan])", "#REF!"},
      {"H1", "=SUM(Sales[Mar])", "#REF!"},
      {"H1", "=SUM(Other[#Headers])", "#REF!"},
      {"H1", "=SUM(Other[#Totals])", "#REF!"},
  };
  // For [@...] forms the row comes from the formula's own cell: H4 is row index 3, South, so 20 +
  // 2 = 22, and E5 is East, so 30 + (1+2+3) = 36.
  for (const TCase& c : cases) {
    uint32_t r, col;
    ParseCellString(c.At, r, col);
    EXPECT_EQ(fx.Eval(c.Formula, r, col), c.Expected) << c.At << " " << c.Formula;
    // Blanking the cell keeps each case's formula from staying in the sheet for later cases, some
    // of which (E3, E5) sit inside the table itself.
    fx.Sheet->WriteBlank(r, col);
  }
}

// The same stored formula prints three ways. fdExcelA1 writes @ as [#This Row] and names the table
// even where it was typed without it (E4). fdLocalized keeps the @ form. fdOpenDocument resolves
// to absolute cells, for example Sales[Jan] becomes C3:C5, and adds a sheet name only for Other on
// sheet Two. Spaces are dropped and [#Headers],[#Data] is reordered to [#Data],[#Headers]. A
// column that does not exist prints as typed but becomes #REF! in OpenDocument.
TEST_F(StructuredRefsTest, PrintedAsFilesAndPeopleWriteThem) {
  struct TCase {
    const char* At;
    const char* Typed;
    const char* File;
    const char* Short;
    const char* Ods;
  } cases[] = {
      {"H1", "=SUM(Sales[Jan])", "SUM(Sales[Jan])", "SUM(Sales[Jan])", "SUM([.$C$3:.$C$5])"},
      {"H1", "=ROWS(Sales[ ])", "ROWS(Sales[])", "ROWS(Sales[])", "ROWS([.$B$3:.$E$5])"},
      {"H1", "=SUM(Sales[[#All],[Jan]:[Feb]])", "SUM(Sales[[#All],[Jan]:[Feb]])", "SUM(Sales[[#All],[Jan]:[Feb]])", "SUM([.$C$2:.$D$6])"},
      {"H1", "=SUM(Sales[[#Headers], [#Data], [Feb]])", "SUM(Sales[[#Data],[#Headers],[Feb]])", "SUM(Sales[[#Data],[#Headers],[Feb]])", "SUM([.$D$2:.$D$5])"},
      {"H1", "=Sales[#totals]", "Sales[#Totals]", "Sales[#Totals]", "[.$B$6:.$E$6]"},
      {"H1", "=SUM(Sales[[Q1 '[Total']]])", "SUM(Sales[[Q1 '[Total']]])", "SUM(Sales[[Q1 '[Total']]])", "SUM(#REF!)"},
      {"H1", "=SUM(Sales[[Q1 ''Total'']])", "SUM(Sales[[Q1 ''Total'']])", "SUM(Sales[[Q1 ''Total'']])", "SUM([.$E$3:.$E$5])"},
      {"H4", "=Sales[@Jan]+1", "Sales[[#This Row],[Jan]]+1", "Sales[@Jan]+1", "[.$C$4]+1"},
      {"H4", "=Sales[@[Jan]:[Feb]]", "Sales[[#This Row],[Jan]:[Feb]]", "Sales[@[Jan]:[Feb]]", "[.$C$4:.$D$4]"},
      {"H4", "=COUNTA(Sales[#This Row])", "COUNTA(Sales[#This Row])", "COUNTA(Sales[@])", "COUNTA([.$B$4:.$E$4])"},
      {"E4", "=[@Jan]", "Sales[[#This Row],[Jan]]", "Sales[@Jan]", "[.$C$4]"},
      {"E4", "=[@[Q1 ''Total'']]", "Sales[[#This Row],[Q1 ''Total'']]", "Sales[@[Q1 ''Total'']]", "[.$E$4]"},
      {"H1", "=SUM(Other[])", "SUM(Other[])", "SUM(Other[])", "SUM([Two.$A$1:.$A$2])"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    fx.SetFormula(c.At, c.Typed);
    EXPECT_EQ(Printed(c.At, fdExcelA1), c.File);
    EXPECT_EQ(Printed(c.At, fdLocalized), c.Short);
    EXPECT_EQ(Printed(c.At, fdOpenDocument), c.Ods);
    uint32_t r, col;
    ParseCellString(c.At, r, col);
    fx.Sheet->WriteBlank(r, col);
  }
}

// This book has no Sales table, and an unknown table only evaluates to #REF! (Nope[Jan] above). So
// each throw comes from the text's form: an unclosed bracket, an unknown item, an item after a
// column, or items that cannot be combined, such as #All with #Data.
TEST(StructuredRefs, MalformedTextsAreRefused) {
  for (const char* text : {"Sales[Jan", "Sales[[Jan]", "Sales[#Nothing]", "Sales[[Jan],[#All]]",
                           "Sales[[#All],[#Data]]", "Sales[[#This Row],[#Data]]", "Sales[[#Headers],[#Totals]]",
                           "Sales[Ja[n]", "Sales[@[Jan]"}) {
    SCOPED_TRACE(text);
    test::TFormulaBook fx;
    EXPECT_THROW(fx.Sheet->WriteFormula(0, 0, text), ETabulo);
  }
}

// References follow the table's range rather than fixed cells. Inserting at row index 3 (sheet row
// 4) grows the data to four rows, so with 100 in the new C4 the Jan sum is 10+100+20+30 = 160, and
// deleting North's row takes off 10 for 150. Deleting column D takes Feb out of the table, and the
// formulas from H1 and I1 shift to G1 and H1.
TEST_F(StructuredRefsTest, FollowTheTableThroughLineEdits) {
  fx.SetFormula("H1", "=SUM(Sales[Jan])");
  fx.SetFormula("I1", "=SUM(Sales[Feb])");
  fx.Book.CalcFormulas();
  fx.Sheet->InsertRowsOrCols(3, 1, true);  // a data row inside: the table grows to B2:E7
  ASSERT_EQ(fx.Sheet->Tables.Count(), 1);
  EXPECT_EQ(fx.Sheet->Tables.Item(0).Range, (TsCellRange{1, 1, 6, 4}));
  fx.Set("C4", 100);
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("H1"), "160");
  EXPECT_EQ(Printed("H1", fdExcelA1), "SUM(Sales[Jan])");
  fx.Sheet->DeleteRowsOrCols(2, 1, true);  // North goes
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("H1"), "150");
  fx.Sheet->DeleteRowsOrCols(3, 1, false);  // column D (Feb) leaves the table; H1 and I1 move left
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("G1"), "150");
  EXPECT_EQ(fx.Show("H1"), "#REF!") << "the Feb sum lost its column";
  EXPECT_EQ(Printed("H1", fdExcelA1), "SUM(Sales[Feb])") << "the text names the column as written";
}

// Formulas of the same form share one tree; each reads its own row, and is printed with the
// name of the table holding it.
TEST(StructuredRefs, FormulasOfAGroupReadTheirOwnRows) {
  // Prices covers F1:G4 with its header in row index 0. Each G cell holds [@Qty]*2 and reads Qty
  // from its own row, giving 2, 4 and 6, so G3 (row index 2) is 4 and the sum in H1 is 12. The
  // read-back text carries the table name and #This Row, though the typed text had neither.
  test::TFormulaBook fx;
  TsWorksheet& sh = *fx.Sheet;
  TsTable t;
  t.DisplayName = t.Name = "Prices";
  t.Range = {0, 5, 3, 6};
  t.Columns.push_back({"Qty", 1, {}, {}, {}, {}});
  t.Columns.push_back({"Price", 2, {}, {}, {}, {}});
  sh.WriteText(0, 5, "Qty");
  sh.WriteText(0, 6, "Price");
  sh.Tables.Add(t);
  for (uint32_t r = 1; r <= 3; ++r) {
    sh.WriteNumber(r, 5, r);
    sh.WriteFormula(r, 6, "[@Qty]*2");
  }
  sh.WriteFormula(0, 7, "SUM(Prices[Price])");
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("G3"), "4");
  EXPECT_EQ(fx.Show("H1"), "12");
  EXPECT_EQ(sh.ReadFormula(sh.FindCell(2, 6)), "Prices[[#This Row],[Qty]]*2");
}

}  // namespace
}  // namespace cellora
