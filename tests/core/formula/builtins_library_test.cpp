// The function library beyond the legacy catalogue: each case is a formula over a small fixture
// sheet and the value its cell shows afterwards ("7", "\"text\"", "TRUE", "#N/A").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/function_registry.h"
#include "formula/parser.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

// Both members point at string literals, so the inline case lists own no memory.
struct TCase {
  const char* Formula;
  const char* Expected;
};

// A1:A5 = 1..5, B1:B5 = "ab", "AB", "abc", <empty>, "x.pdf", C1 = TRUE, D1 = #DIV/0!,
// E1:E3 = 10, 20, 30, F1:F4 = "apple", "banana", "cherry", "date",
// H1:J5 = a table sorted by H: 1/"one"/10, 3/"three"/30, 5/"five"/50, 7/"seven"/70, 9/"nine"/90,
// K1:K4 = "Kiwi", "lime", "Mango", "lime" (unsorted), L1 = formula =A1+1.
class LibraryTest : public ::testing::Test {
 protected:
  // The fixture rebuilds the sheet before each test. H1:H5 is sorted ascending, which the
  // approximate lookups need. K1:K4 is unsorted and holds "lime" twice, so searches from the front
  // and from the back give different rows.
  void SetUp() override {
    for (int i = 1; i <= 5; ++i) book.Set("A" + std::to_string(i), i);
    book.SetText("B1", "ab");
    book.SetText("B2", "AB");
    book.SetText("B3", "abc");
    book.SetText("B5", "x.pdf");
    book.SetBool("C1", true);
    book.SetFormula("D1", "1/0");
    book.Set("E1", 10);
    book.Set("E2", 20);
    book.Set("E3", 30);
    const char* fruit[] = {"apple", "banana", "cherry", "date"};
    for (int i = 0; i < 4; ++i) book.SetText("F" + std::to_string(i + 1), fruit[i]);
    const char* names[] = {"one", "three", "five", "seven", "nine"};
    for (int i = 0; i < 5; ++i) {
      std::string row = std::to_string(i + 1);
      // For row i + 1, H is 2i + 1 and J is ten times H. For example, i = 2 fills row 3 with 5,
      // "five" and 50.
      book.Set("H" + row, 2 * i + 1);
      book.SetText("I" + row, names[i]);
      book.Set("J" + row, 10 * (2 * i + 1));
    }
    const char* unsorted[] = {"Kiwi", "lime", "Mango", "lime"};
    for (int i = 0; i < 4; ++i) book.SetText("K" + std::to_string(i + 1), unsorted[i]);
    // L1 is the only formula cell outside D1; FORMULATEXT and ISFORMULA read it.
    book.SetFormula("L1", "A1+1");
  }

  // SCOPED_TRACE names the failing formula; EXPECT_EQ keeps checking the later cases.
  void Check(const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Formula);
      EXPECT_EQ(book.Eval(c.Formula), c.Expected);
    }
  }

  test::TFormulaBook book;
};

TEST_F(LibraryTest, TableLookups) {
  // An approximate VLOOKUP of 6 stops at H3 = 5, the largest value not above 6, and returns J3 =
  // 50. The text "5" does not match the number 5, and 1 does not match TRUE. Column 5 of H1:M5 is
  // L, which is empty in row 3, so the result is 0. LOOKUP over a 2-D range returns the last
  // column. LOOKUP(9,H1:H5,A1:E1) takes position 5 of a row-shaped result vector, which is E1 =
  // 10.
  Check({
      // Exact matches: first hit, texts without case, wildcards, the answer column.
      {"VLOOKUP(5,H1:J5,2,FALSE)", "\"five\""}, {"VLOOKUP(5,H1:J5,3,0)", "50"},
      {"VLOOKUP(4,H1:J5,2,FALSE)", "#N/A"}, {"VLOOKUP(\"LIME\",K1:K4,1,FALSE)", "\"lime\""},
      {"VLOOKUP(\"m*\",K1:K4,1,FALSE)", "\"Mango\""}, {"VLOOKUP(\"?iwi\",K1:K4,1,FALSE)", "\"Kiwi\""},
      {"VLOOKUP(\"5\",H1:J5,2,FALSE)", "#N/A"}, {"VLOOKUP(TRUE,C1:C2,1,FALSE)", "TRUE"},
      {"VLOOKUP(1,C1:C2,1,FALSE)", "#N/A"}, {"VLOOKUP(D1,H1:J5,2,FALSE)", "#DIV/0!"},
      // Sorted data: the largest value not above the search value.
      {"VLOOKUP(6,H1:J5,3)", "50"}, {"VLOOKUP(6,H1:J5,3,TRUE)", "50"}, {"VLOOKUP(100,H1:J5,2)", "\"nine\""},
      {"VLOOKUP(0,H1:J5,2)", "#N/A"}, {"VLOOKUP(\"c\",F1:F4,1)", "\"banana\""},
      {"VLOOKUP(\"zz\",F1:F4,1)", "\"date\""},
      // Column numbers: below 1 #VALUE!, beyond the table #REF!.
      {"VLOOKUP(5,H1:J5,0,FALSE)", "#VALUE!"}, {"VLOOKUP(5,H1:J5,4,FALSE)", "#REF!"},
      {"VLOOKUP(5,5,1,FALSE)", "#VALUE!"},
      // An empty cell in the answer column reads as 0; the answer is a reference.
      {"VLOOKUP(5,H1:M5,5,FALSE)", "0"}, {"SUM(VLOOKUP(3,H1:J5,3,FALSE),1)", "31"},
      {"HLOOKUP(3,A1:A5,1,FALSE)", "#N/A"}, {"HLOOKUP(\"ab\",B1:B3,3,FALSE)", "\"abc\""},
      {"HLOOKUP(\"x\",B1:B3,4,FALSE)", "#REF!"},
      {"LOOKUP(6,H1:H5,I1:I5)", "\"five\""}, {"LOOKUP(6,H1:J5)", "50"}, {"LOOKUP(0,H1:H5,I1:I5)", "#N/A"},
      {"LOOKUP(\"cz\",F1:F4,A1:A4)", "3"}, {"LOOKUP(9,H1:H5,A1:E1)", "10"}, {"LOOKUP(3,H1:H5,A1:E1)", "\"ab\""},
      {"MATCH(5,A1:A5,0)", "5"}, {"MATCH(3.5,A1:A5)", "3"}, {"MATCH(\"LIME\",K1:K4,0)", "2"},
      {"MATCH(TRUE,C1:C3,0)", "1"}, {"MATCH(B4,A1:A5,0)", "#N/A"},
  });
}

TEST_F(LibraryTest, XLookupAndXMatch) {
  // The fifth argument picks the match mode: -1 takes the next smaller value (4 gives "three"), 1
  // the next larger ("five"), and 2 allows wildcards; without it "li*" gives #N/A. Search mode -1
  // scans from the end, so the second "lime" gives 4. Mode 2 is a binary search over the sorted H.
  // Returning H1:J5 yields the whole row 2, so its sum is 3 + 30 = 33. A lookup range of a
  // different size, or two columns wide, gives #VALUE!, and so do the modes 3 and 0. The #DIV/0!
  // in A1:E1 does not stop XMATCH("b",...) from returning #N/A.
  Check({
      {"XLOOKUP(5,H1:H5,I1:I5)", "\"five\""}, {"XLOOKUP(4,H1:H5,I1:I5)", "#N/A"},
      {"XLOOKUP(4,H1:H5,I1:I5,\"none\")", "\"none\""}, {"XLOOKUP(4,H1:H5,I1:I5,A2)", "2"},
      {"XLOOKUP(4,H1:H5,I1:I5,,-1)", "\"three\""}, {"XLOOKUP(4,H1:H5,I1:I5,,1)", "\"five\""},
      {"XLOOKUP(10,H1:H5,I1:I5,,1)", "#N/A"}, {"XLOOKUP(\"li*\",K1:K4,A1:A4,,2)", "2"},
      {"XLOOKUP(\"lime\",K1:K4,A1:A4,,0,-1)", "4"}, {"XLOOKUP(\"li*\",K1:K4,A1:A4)", "#N/A"},
      {"XLOOKUP(7,H1:H5,J1:J5,,0,2)", "70"}, {"XLOOKUP(8,H1:H5,J1:J5,,-1,2)", "70"},
      {"XLOOKUP(8,H1:H5,J1:J5,,1,2)", "90"}, {"XLOOKUP(8,H1:H5,J1:J5,,0,2)", "#N/A"},
      {"SUM(XLOOKUP(3,H1:H5,H1:J5))", "33"}, {"XLOOKUP(3,H1:H5,J1:J4)", "#VALUE!"},
      {"XLOOKUP(3,H1:H5,J1:J5,,3)", "#VALUE!"}, {"XLOOKUP(3,H1:I5,J1:J5)", "#VALUE!"},
      {"XLOOKUP(\"ab\",B1:B3,A1:A3)", "1"}, {"XLOOKUP(\"ab\",B1:B3,A1:A3,,0,-1)", "2"},
      {"XMATCH(7,H1:H5)", "4"}, {"XMATCH(6,H1:H5,1)", "4"}, {"XMATCH(6,H1:H5,-1)", "3"},
      {"XMATCH(6,H1:H5)", "#N/A"}, {"XMATCH(\"*o\",K1:K4,2)", "3"}, {"XMATCH(\"lime\",K1:K4,0,-1)", "4"},
      {"XMATCH(30,E1:E3,0,-2)", "#N/A"}, {"XMATCH(5,H1:H5,0,2)", "3"},
      {"XMATCH(\"b\",A1:E1)", "#N/A"}, {"XMATCH(3,A1:A5,0,0)", "#VALUE!"},
  });
}

TEST_F(LibraryTest, References) {
  // CHOOSE truncates 2.9 to 2, returns references that SUM can total, and never shows the error of
  // an unchosen argument. OFFSET(A1,1,0,3,1) is A2:A4 = 9. A negative height grows upward, so
  // OFFSET(A5,0,0,-2,1) is A4:A5 = 9. A height of 0, or a move above row 1, gives #REF!. ROWS(D1)
  // is 1 even though D1 holds an error, because only the position is read.
  Check({
      {"CHOOSE(2,\"a\",\"b\",\"c\")", "\"b\""}, {"CHOOSE(2.9,\"a\",\"b\")", "\"b\""},
      {"CHOOSE(0,\"a\")", "#VALUE!"}, {"CHOOSE(3,\"a\",\"b\")", "#VALUE!"},
      {"SUM(CHOOSE(2,A1:A2,A1:A5))", "15"}, {"CHOOSE(1,1,1/0)", "1"}, {"CHOOSE(D1,1)", "#DIV/0!"},
      {"OFFSET(A1,2,0)", "3"}, {"SUM(OFFSET(A1,1,0,3,1))", "9"}, {"SUM(OFFSET(A1:A2,3,0))", "9"},
      {"OFFSET(A1,-1,0)", "#REF!"}, {"OFFSET(A1,0,0,0,1)", "#REF!"}, {"SUM(OFFSET(A5,0,0,-2,1))", "9"},
      {"ROWS(A1:C7)", "7"}, {"COLUMNS(A1:C7)", "3"}, {"ROWS(A1)", "1"}, {"COLUMNS(5)", "1"},
      {"ROWS(D1)", "1"}, {"AREAS(A1:B2)", "1"}, {"AREAS(1)", "#VALUE!"},
      {"FORMULATEXT(L1)", "\"=A1+1\""}, {"FORMULATEXT(A1)", "#N/A"}, {"FORMULATEXT(1)", "#VALUE!"},
  });
}

TEST_F(LibraryTest, TextBeforeAfterAndRegularExpressions) {
  // A negative instance counts from the end. An instance past the last delimiter gives #N/A,
  // unless the fifth argument treats the end of the text as a delimiter. Mode 1 ignores case, so
  // "aXbxc" splits at the first X. An empty delimiter matches at the start, or at the end when
  // counting from the end. In the regex functions a third argument of 1 ignores case, 2 is
  // rejected, and a bad pattern gives #VALUE!. In REGEXREPLACE, the occurrence 0 replaces all
  // matches, n replaces the nth, -1 the last, and a number past the last match changes nothing.
  Check({
      {"TEXTBEFORE(\"a-b-c\",\"-\")", "\"a\""}, {"TEXTBEFORE(\"a-b-c\",\"-\",2)", "\"a-b\""},
      {"TEXTBEFORE(\"a-b-c\",\"-\",-1)", "\"a-b\""}, {"TEXTBEFORE(\"a-b-c\",\"-\",3)", "#N/A"},
      {"TEXTBEFORE(\"a-b-c\",\"-\",3,,1)", "\"a-b-c\""}, {"TEXTBEFORE(\"a-b-c\",\"-\",0)", "#VALUE!"},
      {"TEXTBEFORE(\"aXbxc\",\"x\",1,1)", "\"a\""}, {"TEXTBEFORE(\"aXbxc\",\"x\")", "\"aXb\""},
      {"TEXTBEFORE(\"abc\",\"z\",1,0,0,\"none\")", "\"none\""}, {"TEXTBEFORE(\"abc\",\"\")", "\"\""},
      {"TEXTBEFORE(\"abc\",\"\",-1)", "\"abc\""},
      {"TEXTAFTER(\"a-b-c\",\"-\")", "\"b-c\""}, {"TEXTAFTER(\"a-b-c\",\"-\",-1)", "\"c\""},
      {"TEXTAFTER(\"a-b-c\",\"-\",-3,,1)", "\"a-b-c\""}, {"TEXTAFTER(\"a-b-c\",\"-\",5)", "#N/A"},
      {"TEXTAFTER(\"Name: Ann\",\": \")", "\"Ann\""}, {"TEXTAFTER(\"abc\",\"\")", "\"abc\""},
      {"REGEXTEST(\"abc123\",\"[0-9]+\")", "TRUE"}, {"REGEXTEST(\"ABC\",\"abc\")", "FALSE"},
      {"REGEXTEST(\"ABC\",\"abc\",1)", "TRUE"}, {"REGEXTEST(\"abc\",\"(\")", "#VALUE!"},
      {"REGEXTEST(\"abc\",\"a\",2)", "#VALUE!"},
      {"REGEXEXTRACT(\"tel 555-1234 or 555-9876\",\"[0-9]{3}-[0-9]{4}\")", "\"555-1234\""},
      {"REGEXEXTRACT(\"abc\",\"[0-9]\")", "#N/A"}, {"REGEXEXTRACT(\"h\xC3\xA9llo\",\".l\")", "\"\xC3\xA9l\""},
      {"REGEXREPLACE(\"a1b22c333\",\"[0-9]+\",\"#\")", "\"a#b#c#\""},
      {"REGEXREPLACE(\"a1b22c333\",\"[0-9]+\",\"#\",2)", "\"a1b#c333\""},
      {"REGEXREPLACE(\"a1b22c333\",\"[0-9]+\",\"#\",-1)", "\"a1b22c#\""},
      {"REGEXREPLACE(\"a1b22c333\",\"[0-9]+\",\"#\",4)", "\"a1b22c333\""},
      {"REGEXREPLACE(\"John Smith\",\"(\\w+) (\\w+)\",\"$2, $1\")", "\"Smith, John\""},
      {"REGEXREPLACE(\"ABC\",\"b\",\"x\",0,1)", "\"AxC\""},
  });
}

TEST_F(LibraryTest, SubtotalsSkipNestedSubtotalsAndHiddenRows) {
  // A6 holds a nested SUBTOTAL worth 15, which the later subtotals must not count twice.
  book.SetFormula("A6", "SUBTOTAL(9,A1:A5)");
  // The results show that the index is zero-based: hiding it removes A2 = 2, so
  // SUBTOTAL(109,A1:A6) is 15 - 2 = 13 and 102 counts 4.
  book.Sheet->HideRow(1);
  Check({
      {"SUBTOTAL(9,A1:A6)", "15"}, {"SUBTOTAL(109,A1:A6)", "13"}, {"SUBTOTAL(102,A1:A6)", "4"},
      {"SUBTOTAL(3,A1:B6)", "9"}, {"AGGREGATE(9,4,A1:A6)", "30"}, {"AGGREGATE(9,5,A1:A5)", "13"},
      {"AGGREGATE(9,6,A1:A5,D1)", "15"}, {"AGGREGATE(9,4,A1:A5,D1)", "#DIV/0!"},
      {"AGGREGATE(14,6,D1:E3,1)", "30"}, {"SUBTOTAL(9,A1:A5,D1)", "#DIV/0!"}, {"SUBTOTAL(9,5)", "#VALUE!"},
  });
}

TEST_F(LibraryTest, Information) {
  // The second sheet is what makes SHEET(Data!A1), SHEETS() and INFO("numfile") give 2.
  TsWorksheet* second = book.Book.AddWorksheet("Data");
  book.Set("A1", 5, second);
  // Column index 0 is column A, which is why CELL("width",A1) gives 20.
  book.Sheet->WriteColWidth(0, 20, suChars);
  Check({
      {"ISFORMULA(L1)", "TRUE"}, {"ISFORMULA(A1)", "FALSE"}, {"ISFORMULA(1)", "#VALUE!"},
      {"ISEVEN(-2.5)", "TRUE"}, {"ISODD(D1)", "#DIV/0!"}, {"N(C1)", "1"}, {"N(F1)", "0"},
      {"TYPE(A1:B2)", "16"}, {"TYPE(B1)", "2"}, {"SHEET()", "1"}, {"SHEET(Data!A1)", "2"},
      {"SHEET(\"Data\")", "2"}, {"SHEETS()", "2"}, {"SHEETS(Sheet1:Data!A1)", "2"},
      {"CELL(\"row\")", "100"}, {"CELL(\"address\",Data!B3)", "\"Data!$B$3\""},
      {"CELL(\"contents\",Data!A1)", "5"}, {"CELL(\"width\",A1)", "20"},
      {"INFO(\"numfile\")", "2"}, {"INFO(\"recalc\")", "\"Manual\""}, {"INFO(\"release\")", "#N/A"},
      {"INFO(\"nonsense\")", "#VALUE!"},
  });
  // INFO("recalc") gives "Manual" until boAutoCalc is in the book's options, and reads it again at
  // the next evaluation.
  book.Book.Options.Include(boAutoCalc);
  EXPECT_EQ(book.Eval("INFO(\"recalc\")"), "\"Automatic\"");
}

// Whole-column ranges on another sheet. The third argument of Set and SetText picks the sheet,
// while B2 goes to the default sheet. "P-2" finds "p-2" without regard to case, so the answer is
// C2 = 101.
TEST(LibraryLookups, WholeColumnsOfAnotherSheet) {
  test::TFormulaBook fx;
  TsWorksheet* data = fx.Book.AddWorksheet("Sheet2");
  const char* keys[] = {"p-1", "p-2", "p-3"};
  for (int i = 0; i < 3; ++i) {
    std::string row = std::to_string(i + 1);
    fx.SetText("A" + row, keys[i], data);
    fx.Set("C" + row, 100 + i, data);
  }
  fx.SetText("B2", "P-2");
  EXPECT_EQ(fx.Eval("VLOOKUP(B2,Sheet2!A:C,3,FALSE)"), "101");
  EXPECT_EQ(fx.Eval("XLOOKUP(B2,Sheet2!A:A,Sheet2!C:C)"), "101");
  EXPECT_EQ(fx.Eval("MATCH(\"p-3\",Sheet2!A:A,0)"), "3");
  EXPECT_EQ(fx.Eval("VLOOKUP(\"p-9\",Sheet2!A:C,3,FALSE)"), "#N/A");
}

// The index of a lookup range lives for one calculation pass: a later pass sees changed cells.
TEST(LibraryLookups, IndexFollowsChangedCellsBetweenPasses) {
  // A1:A4 starts as 10, 20, 30, 40, so MATCH(30) is 3. After A1 becomes 30 and A4 becomes 41, the
  // first 30 is in row 1, and 40 no longer exists.
  test::TFormulaBook fx;
  for (int i = 1; i <= 4; ++i) fx.Set("A" + std::to_string(i), i * 10);
  fx.SetFormula("B1", "MATCH(30,A1:A4,0)");
  fx.SetFormula("B2", "VLOOKUP(40,A1:A4,1,FALSE)");
  fx.SetFormula("B3", "COUNTIF(A1:A4,\">0\")");
  // Show reads what a formula cell displays after CalcFormulas, so each pass must run before its
  // checks.
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("B1"), "3");
  fx.Set("A1", 30);
  fx.Set("A4", 41);
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("B1"), "1");
  EXPECT_EQ(fx.Show("B2"), "#N/A");
  // Formulas inside the searched range are calculated before the range is indexed.
  fx.SetFormula("A2", "40");
  fx.Book.CalcFormulas();
  EXPECT_EQ(fx.Show("B2"), "40");
}

// Each listed function must carry exactly the volatile and reads-position flags given in the
// table. ASSERT_NE ends the test before a missing definition would be dereferenced.
TEST(LibraryRegistry, TraitsOfPositionAndVolatileFunctions) {
  InstallFormulaEngine();
  struct TTraits {
    const char* Name;
    bool Volatile, ReadsPosition;
  };
  // FORMULATEXT and SHEET are looked up by their prefixed spelling, while the rest use plain
  // names.
  const TTraits kTraits[] = {
      {"RANDBETWEEN", true, false}, {"OFFSET", true, true}, {"CELL", true, true}, {"INFO", true, false},
      {"ROWS", false, true}, {"COLUMNS", false, true}, {"AREAS", false, true},
      {"_xlfn.FORMULATEXT", false, true}, {"_xlfn.SHEET", false, true}, {"VLOOKUP", false, false},
  };
  for (const TTraits& t : kTraits) {
    SCOPED_TRACE(t.Name);
    const TsBuiltInExprIdentifierDef* def = BuiltinIdentifiers().FindIdentifier(t.Name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Traits.Contains(ftVolatile), t.Volatile);
    EXPECT_EQ(def->Traits.Contains(ftReadsPosition), t.ReadsPosition);
  }
}

TEST_F(LibraryTest, LetNamesItsValues) {
  // LET binds its names in order, so y can use x (2 × 3 = 6). An inner LET hides the outer x only
  // inside itself (2 + 1 = 3). An even number of arguments, which leaves no calculation, gives
  // #VALUE!. So does a name that reads as a cell reference. An unbound name gives #NAME?.
  Check({
      {"LET(x,5,x*2)", "10"}, {"LET(x,2,y,x+1,x*y)", "6"}, {"LET(rng,A1:A5,SUM(rng)/COUNT(rng))", "3"},
      {"LET(x,1,LET(x,2,x)+x)", "3"}, {"LET(tx,\"ab\",UPPER(tx)&tx)", "\"ABab\""},
      {"LET(x,1/0,IFERROR(x,7))", "7"}, {"LET(x,5,y,6)", "#VALUE!"}, {"LET(A1,5,A1)", "#VALUE!"},
      {"LET(x,1,y)", "#NAME?"}, {"LET(_xlpm.n,4,_xlpm.n+1)", "5"}, {"x+1", "#NAME?"},
  });
  // Names do not reach formulas that a LET's values or calculation refer to.
  book.SetFormula("M1", "x");
  // M1's formula uses x outside any LET, so LET's binding does not reach it through the reference.
  EXPECT_EQ(book.Eval("LET(x,3,M1)"), "#NAME?");
}

TEST(LibraryNames, LetParametersCarryTheirFilePrefix) {
  test::TFormulaBook fx;
  TsSpreadsheetParser parser(fx.Sheet);
  // The stored form adds _xlfn. to LET and _xlpm. to each of its names; the user form removes both
  // prefixes. The OpenDocument form uses ; as separator and bracketed references.
  parser.SetExpression("LET(total,A1+A2,total*2)", fdExcelA1);
  EXPECT_EQ(parser.Expression(fdExcelA1), "_xlfn.LET(_xlpm.total,A1+A2,_xlpm.total*2)");
  EXPECT_EQ(parser.Expression(fdLocalized), "LET(total,A1+A2,total*2)");
  EXPECT_EQ(parser.Expression(fdOpenDocument), "COM.MICROSOFT.LET(total;[.A1]+[.A2];total*2)");
  // A second parser reads the stored form and shows that the prefixes come off again.
  TsSpreadsheetParser back(fx.Sheet);
  back.SetExpression("_xlfn.LET(_xlpm.total,A1+A2,_xlpm.total*2)", fdExcelA1);
  EXPECT_EQ(back.Expression(fdLocalized), "LET(total,A1+A2,total*2)");
}

TEST(LibraryNames, NewerFunctionsKeepTheirFilePrefixAndOpenDocumentNames) {
  test::TFormulaBook fx;
  struct TName {
    const char* Typed;
    const char* Stored;     // XLSX files and the stored formula
    const char* User;       // as the user sees it
    const char* OpenDoc;    // ODS files
  };
  // Lower-case input comes out in upper case. A prefix typed on VLOOKUP is dropped because VLOOKUP
  // is stored plain. FORMULATEXT keeps its prefix and has its own OpenDocument name. CEILING is
  // plain in the file but prefixed in ODS.
  const TName kNames[] = {
      {"xlookup(1,A1:A2,B1:B2)", "_xlfn.XLOOKUP(1,A1:A2,B1:B2)", "XLOOKUP(1,A1:A2,B1:B2)",
       "COM.MICROSOFT.XLOOKUP(1;[.A1:.A2];[.B1:.B2])"},
      {"FORMULATEXT(A1)", "_xlfn.FORMULATEXT(A1)", "FORMULATEXT(A1)", "FORMULA([.A1])"},
      {"_xlfn.VLOOKUP(1,A1:B2,2)", "VLOOKUP(1,A1:B2,2)", "VLOOKUP(1,A1:B2,2)", "VLOOKUP(1;[.A1:.B2];2)"},
      {"CEILING(1,1)", "CEILING(1,1)", "CEILING(1,1)", "COM.MICROSOFT.CEILING(1;1)"},
  };
  for (const TName& n : kNames) {
    SCOPED_TRACE(n.Typed);
    // A fresh parser for each case, so no expression carries over from the one before.
    TsSpreadsheetParser parser(fx.Sheet);
    parser.SetExpression(n.Typed, fdExcelA1);
    EXPECT_EQ(parser.Expression(fdExcelA1), n.Stored);
    EXPECT_EQ(parser.Expression(fdLocalized), n.User);
    EXPECT_EQ(parser.Expression(fdOpenDocument), n.OpenDoc);
    // Parsing the OpenDocument text must give the same stored form, so each name survives the
    // round trip in both directions.
    TsSpreadsheetParser back(fx.Sheet);
    back.SetExpression(n.OpenDoc, fdOpenDocument);
    EXPECT_EQ(back.Expression(fdExcelA1), n.Stored);
  }
}

}  // namespace
}  // namespace cellora
