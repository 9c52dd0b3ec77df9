/*
 * Checks that the formula parser reads text in one dialect and prints it back in the Excel A1,
 * OpenDocument and localized dialects. It also checks R1C1 input, relative shifting, the exact
 * wording of syntax errors, nesting limits, argument counts of registered functions and
 * cross-sheet detection. The fixture installs the formula engine and builds a three-sheet
 * workbook. Each check parses with Sheet1 as the sheet that references without a sheet name belong
 * to, then prints the parsed tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exceptions.h"
#include "formula/parser.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

class ParserTest : public ::testing::Test {
 protected:
  // The engine is installed before any sheet or parser exists. "My Sheet" needs quoting in both
  // dialects, and no sheet is called "Sheet9", so references to it print as #REF!.
  ParserTest() {
    InstallFormulaEngine();
    sheet1 = book.AddWorksheet("Sheet1");
    sheet2 = book.AddWorksheet("My Sheet");
    book.AddWorksheet("Sheet3");
  }
  // Each call uses a fresh parser, so no tree from an earlier text can leak into the result.
  std::string Reprint(const std::string& text, TsFormulaDialect from, TsFormulaDialect to) {
    TsSpreadsheetParser p(sheet1);
    p.SetExpression(text, from);
    return p.Expression(to);
  }
  TsWorkbook book;
  // Sheets are owned by the workbook, so these pointers live as long as book does.
  TsWorksheet* sheet1;
  TsWorksheet* sheet2;
};

// One input and its two expected printings, both made from the same parsed tree.
struct TRoundTrip {
  const char* input;
  const char* a1;   // printed in fdExcelA1
  const char* ods;  // printed in fdOpenDocument
};

TEST_F(ParserTest, PrintsBackAndConvertsBetweenDialects) {
  // Printing normalizes the text. "B5:A1" orders each axis separately, and "$B5:A$1" becomes
  // "A$1:$B5" because each coordinate keeps its own $. "LOG10" without parentheses is a cell
  // reference, hence "[.LOG10]". Lowercase "ifs" gains its "_xlfn." prefix. A whole column prints
  // as absolute first and last rows with the column kept as written.
  const std::vector<TRoundTrip> rows = {
      {"=a1+b1", "A1+B1", "[.A1]+[.B1]"},
      {"1+2*3", "1+2*3", "1+2*3"},
      {"-2^2", "-2^2", "-2^2"},
      {"2^3^2", "2^3^2", "2^3^2"},
      {"(1+2)*3", "(1+2)*3", "(1+2)*3"},
      {"sum( A1 , B2 )", "SUM(A1,B2)", "SUM([.A1];[.B2])"},
      {"SUM(A1:B5)", "SUM(A1:B5)", "SUM([.A1:.B5])"},
      {"B5:A1", "A1:B5", "[.A1:.B5]"},
      {"$B5:A$1", "A$1:$B5", "[.A$1:.$B5]"},
      {"$A$1+A$1+$A1", "$A$1+A$1+$A1", "[.$A$1]+[.A$1]+[.$A1]"},
      {"Sheet3!A1", "Sheet3!A1", "[Sheet3.A1]"},
      {"'My Sheet'!B2*2", "'My Sheet'!B2*2", "[$'My Sheet'.B2]*2"},
      {"Sheet1:Sheet3!A1:B2", "Sheet1:Sheet3!A1:B2", "[Sheet1.A1:Sheet3.B2]"},
      {"Sheet9!A1", "#REF!", "#REF!"},
      {"\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"IF(A1,,2)", "IF(A1,,2)", "IF([.A1];;2)"},
      {"SUM()", "SUM()", "SUM()"},
      {"PI()", "PI()", "PI()"},
      {"5%", "5%", "5%"},
      {"1.5E+20", "1.5E+20", "1.5E+20"},
      {"0.1", "0.1", "0.1"},
      {"true<>FALSE", "TRUE<>FALSE", "TRUE<>FALSE"},
      {"#N/A", "#N/A", "#N/A"},
      {"#DIV/0!=1", "#DIV/0!=1", "#DIV/0!=1"},
      {"\"a\"&1+2", "\"a\"&1+2", "\"a\"&1+2"},
      {"LOG10", "LOG10", "[.LOG10]"},
      {"A1>=1", "A1>=1", "[.A1]>=1"},
      {"--1", "--1", "--1"},
      {"VLOOKUP(A1,B1:C5,2,FALSE)", "VLOOKUP(A1,B1:C5,2,FALSE)", "VLOOKUP([.A1];[.B1:.C5];2;FALSE)"},
      {"_xlfn.IFS(A1>1,1,TRUE,2)", "_xlfn.IFS(A1>1,1,TRUE,2)", "COM.MICROSOFT.IFS([.A1]>1;1;TRUE;2)"},
      {"ifs(A1>1,1)", "_xlfn.IFS(A1>1,1)", "COM.MICROSOFT.IFS([.A1]>1;1)"},
      {"_xlfn.FORMULATEXT(A1)", "_xlfn.FORMULATEXT(A1)", "FORMULA([.A1])"},
      // Whole columns and rows are spelled out as the cells they cover.
      {"SUM(A:A)", "SUM(A$1:A$1048576)", "SUM([.A$1:.A$1048576])"},
      {"SUM($b:$C)", "SUM($B$1:$C$1048576)", "SUM([.$B$1:.$C$1048576])"},
      {"SUM(2:3)+1", "SUM($A2:$XFD3)+1", "SUM([.$A2:.$XFD3])+1"},
      {"SUM('My Sheet'!$1:$1)", "SUM('My Sheet'!$A$1:$XFD$1)", "SUM([$'My Sheet'.$A$1:.$XFD$1])"},
  };
  // Each row is checked four ways: A1 to A1, A1 to OpenDocument, OpenDocument read back to A1, and
  // the A1 printing reparsed as stable.
  for (const TRoundTrip& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(Reprint(row.input, fdExcelA1, fdExcelA1), row.a1);
    EXPECT_EQ(Reprint(row.input, fdExcelA1, fdOpenDocument), row.ods);
    // For the #REF! row, only the two forward printings are compared.
    if (std::string(row.a1) != "#REF!") {
      EXPECT_EQ(Reprint(row.ods, fdOpenDocument, fdExcelA1), row.a1);
      EXPECT_EQ(Reprint(row.a1, fdExcelA1, fdExcelA1), row.a1);
    }
  }
}

TEST_F(ParserTest, OpenDocumentReferencesAreAcceptedInEveryDialect) {
  // OpenDocument bracket references are read even when the declared dialect is A1 or localized.
  EXPECT_EQ(Reprint("[.A1:.B2]", fdExcelA1, fdExcelA1), "A1:B2");
  EXPECT_EQ(Reprint("[.A1]+1", fdLocalized, fdExcelA1), "A1+1");
  EXPECT_EQ(Reprint("[$Sheet3.$A$1:.B2]", fdOpenDocument, fdExcelA1), "Sheet3!$A$1:B2");
  // Whole columns and rows as other programs store them.
  EXPECT_EQ(Reprint("SUM([.A:.A])", fdOpenDocument, fdExcelA1), "SUM(A$1:A$1048576)");
  // "$1" keeps the row absolute, while the filled-in first and last columns come out absolute:
  // "[.$1:.2]" becomes "$A$1:$XFD2".
  EXPECT_EQ(Reprint("SUM([.$1:.2])", fdOpenDocument, fdExcelA1), "SUM($A$1:$XFD2)");
  EXPECT_EQ(Reprint("SUM([$Sheet3.A:.$B])", fdOpenDocument, fdExcelA1), "SUM(Sheet3!A$1:$B$1048576)");
  EXPECT_EQ(Reprint("SUM([$'My Sheet'.1:.1])", fdOpenDocument, fdExcelA1), "SUM('My Sheet'!$A1:$XFD1)");
}

TEST_F(ParserTest, LocalizedDialectUsesTheWorkbookSeparators) {
  // The localized dialect takes its decimal and list separators from the workbook's format
  // settings, set here to ',' and ';'.
  book.FormatSettings.DecimalSeparator = ',';
  book.FormatSettings.ListSeparator = ';';
  EXPECT_EQ(Reprint("sum( A1 ; B2 )", fdLocalized, fdExcelA1), "SUM(A1,B2)");
  EXPECT_EQ(Reprint("1,5+IF(A1;2;3)", fdLocalized, fdExcelA1), "1.5+IF(A1,2,3)");
  EXPECT_EQ(Reprint("1.5+IF(A1,2,3)", fdExcelA1, fdLocalized), "1,5+IF(A1;2;3)");
  // The static converter gives the same result without a parser object.
  EXPECT_EQ(TsExpressionParser::ConvertFormulaDialect("SUM(A1,2.5)", fdExcelA1, fdLocalized, sheet1),
            "SUM(A1;2,5)");
}

TEST_F(ParserTest, R1C1IsRelativeToTheFormulaCell) {
  TsSpreadsheetParser p(sheet1);
  // The base cell (5, 5) is zero-based, so it is F6. R[-1]C[2] is then row 5 and column 5+2 = H,
  // giving H5. RC is F6 itself, and R1C1 is the absolute $A$1.
  p.SetR1C1Expression("R[-1]C[2]+RC+R1C1", 5, 5);
  EXPECT_EQ(p.Expression(fdExcelA1), "H5+F6+$A$1");
  EXPECT_EQ(p.R1C1Expression(5, 5), "R[-1]C[2]+RC+R1C1");
  // R1C1 text is only taken through SetR1C1Expression with a base cell, so naming fdExcelR1C1 in
  // the plain setter or the converter throws.
  EXPECT_THROW(p.SetExpression("A1", fdExcelR1C1), ETabulo);
  EXPECT_THROW(TsExpressionParser::ConvertFormulaDialect("A1", fdExcelA1, fdExcelR1C1, sheet1), ETabulo);
}

TEST_F(ParserTest, ShiftedExpressionMovesRelativePartsOnly) {
  TsSpreadsheetParser p(sheet1);
  p.SetExpression("A1+$B$2+C$3+$D4+SUM(A1:B2)");
  // The expected texts match a move of two rows and one column: relative parts move, $-fixed parts
  // stay. For example, $D4 becomes $D6 and C$3 becomes D$3.
  EXPECT_EQ(p.ShiftedExpression(fdExcelA1, 0, 0, 2, 1), "B3+$B$2+D$3+$D6+SUM(B3:C4)");
  // This move goes up and left by five. Every reference with a relative part would leave the sheet
  // and prints as #REF!, while $B$2 survives.
  EXPECT_EQ(p.ShiftedExpression(fdExcelA1, 5, 5, 0, 0), "#REF!+$B$2+#REF!+#REF!+SUM(#REF!)");
  p.SetExpression("SUM(A:A)+SUM(1:1)");
  // Whole columns have absolute rows, so only their column moves. Whole rows have absolute
  // columns, so only their row moves.
  EXPECT_EQ(p.ShiftedExpression(fdExcelA1, 0, 0, 2, 1), "SUM(B$1:B$1048576)+SUM($A3:$XFD3)")
      << "a whole column stays whole when copied, a whole row too";
}

struct TSyntaxError {
  const char* text;
  const char* message;
};

// Messages are compared verbatim, so any change in wording or position counting breaks these rows.
TEST_F(ParserTest, SyntaxErrorsNameTheirPosition) {
  const std::vector<TSyntaxError> rows = {
      {"1<2<3", "Badly terminated expression. Found token at position 5 : <"},
      {"1+", "Unexpected end of expression"},
      {"1&", "Unexpected end of expression"},
      {"1=", "Unexpected end of expression"},
      {"2*", "Unknown token at pos 3 : "},
      {"(1+2", "Expected right bracket at position 5, but got end of formula"},
      {"PI", "Expected left bracket at position 3, but got end of formula"},
      {"PI(1)", "Expected right bracket at position 5, but got 1"},
      {"\"abc", "Unterminated string"},
      {"1.2.3", "Invalid numerical value : 1.2.3"},
      {"12a", "Unexpected character in number : a"},
      {"#XYZ!", "Unknown error type."},
      {"\"a\"%", "Cannot perform percent operation on expression of type rtString: \"a\""},
      {"TRUE%", "Cannot perform percent operation on expression of type rtBoolean: TRUE"},
      {"[.A1", "Expected right square bracket at positon 5, but got end of formula"},
      {"1 ~ 2", "Unknown character at pos 3: \"~\""},
      {"DATE(1,)", "Invalid argument count for function DATE"},
      {"ABS(1,2)", "Expected right bracket at position 7, but got ,"},
  };
  for (const TSyntaxError& row : rows) {
    SCOPED_TRACE(row.text);
    // A fresh parser per row checks that a failed parse leaves no tree behind.
    TsSpreadsheetParser p(sheet1);
    try {
      p.SetExpression(row.text);
      ADD_FAILURE() << "no error";
    } catch (const ETabulo& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
    EXPECT_FALSE(p.HasTree());
  }
}

// A NUL byte is no end of the text: the formula is refused, not cut short (it would print back
// without its rest, and a saved file would lose it).
TEST_F(ParserTest, ANulByteIsRefusedNotTheEnd) {
  TsSpreadsheetParser p(sheet1);
  try {
    // The string_view carries length 7, so the NUL at index 3 is part of the text. A plain C
    // string would end there.
    p.SetExpression(std::string_view("1+2\0+A1", 7));
    ADD_FAILURE() << "no error";
  } catch (const ETabulo& e) {
    // The reported position is one-based: index 3 is position 4, and the NUL prints escaped.
    EXPECT_EQ(std::string(e.what()), "Unknown character at pos 4: \"\\0\"");
  }
  EXPECT_FALSE(p.HasTree());
}

// Reference operators with operands that are no references print back to texts that read back
// (found by the formula fuzz target): a reference to a sheet that does not exist prints as #REF!,
// and as the operand of an intersection the formula gives #REF!.
TEST_F(ParserTest, ReferenceOperatorsWithOtherOperandsReadBack) {
  TsSpreadsheetParser p(sheet1);
  p.SetExpression("Sheet3!A1:A3 Missing!A2:B2");
  const std::string printed = p.Expression();
  // The space is the intersection operator. Its right operand names a sheet that does not exist
  // and prints as #REF!.
  EXPECT_EQ(printed, "Sheet3!A1:A3 #REF!");
  TsSpreadsheetParser again(sheet1);
  ASSERT_NO_THROW(again.SetExpression(printed));
  EXPECT_EQ(again.Expression(), printed);
  // A constant beside ":" prints in parentheses, as "2:A3" would not read back.
  for (const char* text : {"2 :A3", "A3: 2", "\"x\" :A1", "#REF! :A1"}) {
    SCOPED_TRACE(text);
    TsSpreadsheetParser range(sheet1);
    range.SetExpression(text);
    TsSpreadsheetParser back(sheet1);
    ASSERT_NO_THROW(back.SetExpression(range.Expression())) << range.Expression();
    EXPECT_EQ(back.Expression(), range.Expression());
  }
  // A name whose quote is left open is refused: printed inside another text it would take the
  // rest ("@Sum'x" is stored as "_xlfn.SINGLE(Sum'x)").
  try {
    TsSpreadsheetParser open(sheet1);
    // The quote opened after "Sum" is never closed.
    open.SetExpression("@Sum'x");
    ADD_FAILURE() << "accepted as " << open.Expression();
  } catch (const ETabulo& e) {
    EXPECT_EQ(std::string(e.what()), "Unterminated quoted name at position 5");
  }
  TsSpreadsheetParser closed(sheet1);
  // Properly closed quoted sheet names still print back unchanged, including two in one argument
  // list.
  closed.SetExpression("SUM('My Sheet'!A1,'My Sheet'!B1:B2)");
  EXPECT_EQ(closed.Expression(), "SUM('My Sheet'!A1,'My Sheet'!B1:B2)");
  test::TFormulaBook fb;
  // Intersecting with #REF! yields #REF!. A1:A3 and A2:B2 meet at A2, which is empty, so the
  // result is 0.
  EXPECT_EQ(fb.Eval("A1:A3 #REF!"), "#REF!");
  EXPECT_EQ(fb.Eval("A1:A3 A2:B2"), "0");
}

TEST_F(ParserTest, ArgumentCountsFollowTheParameterLetters) {
  BuiltinIdentifiers();  // registered by the fixture
  // The registry refuses duplicate names, so the static initializer registers the test functions
  // only once per process, even when the test runs repeatedly.
  static bool once = [] {
    // The callback returns how many arguments it received, so Evaluate shows the argument count
    // the parser built.
    auto noop = [](TsExpressionResult& r, const TsExprParameterArray& a) {
      MakeIntegerResult(r, static_cast<int64_t>(a.size()));
    };
    // Uppercase letters are required parameters and lowercase ones are optional. A trailing '+'
    // lets the arguments repeat.
    RegisterFunction("TEST_MID", 'I', "SII", -1, noop);
    RegisterFunction("TEST_LEFT", 'I', "Si", -1, noop);
    RegisterFunction("TEST_IF", 'I', "B?+", -1, noop);
    return true;
  }();
  (void)once;
  TsSpreadsheetParser p(sheet1);
  try {
    p.SetExpression("TEST_MID(A1,2)");
    ADD_FAILURE();
  } catch (const EExprParser& e) {
    // TEST_MID needs all three of its "SII" arguments, so the parser asks for a comma where the
    // text closes.
    EXPECT_STREQ(e.what(), "Expected comma (,) at position 15, but got )");
  }
  EXPECT_NO_THROW(p.SetExpression("TEST_LEFT(A1)"));
  EXPECT_NO_THROW(p.SetExpression("TEST_LEFT(A1,2)"));
  EXPECT_NO_THROW(p.SetExpression("TEST_LEFT()"));
  // "B?+" demands at least its two leading arguments.
  EXPECT_THROW(p.SetExpression("TEST_IF(A1)"), EExprParser);
  EXPECT_NO_THROW(p.SetExpression("test_if(A1,1,2,3)"));
  EXPECT_EQ(p.Expression(), "TEST_IF(A1,1,2,3)");
  // Four arguments were written, so the callback counts 4.
  EXPECT_EQ(ResultToInt(p.Evaluate()), 4);
  p.SetExpression("TEST_LEFT()");
  // Empty parentheses still reach the callback as one argument.
  EXPECT_EQ(ResultToInt(p.Evaluate()), 1);
}

TEST_F(ParserTest, DeepNestingGivesACleanError) {
  // 10000 nested parentheses, 5000 nested calls, 100000 unary minus signs and a chain of 20000
  // additions each exceed the parser's limits and must be refused with EExprParser.
  std::string deep(10000, '(');
  deep += "1";
  deep += std::string(10000, ')');
  TsSpreadsheetParser p(sheet1);
  EXPECT_THROW(p.SetExpression(deep), EExprParser);
  std::string calls;
  for (int i = 0; i < 5000; ++i) calls += "ABS(";
  calls += "1" + std::string(5000, ')');
  EXPECT_THROW(p.SetExpression(calls), EExprParser);
  std::string signs(100000, '-');
  EXPECT_THROW(p.SetExpression(signs + "1"), EExprParser);
  std::string sum = "1";
  for (int i = 0; i < 20000; ++i) sum += "+1";
  EXPECT_THROW(p.SetExpression(sum), EExprParser);
  // Within the limits it works.
  std::string ok(200, '(');
  ok += "1" + std::string(200, ')');
  p.SetExpression(ok);
  EXPECT_EQ(ResultToInt(p.Evaluate()), 1);
}

TEST_F(ParserTest, ThreeDimensionalLinks) {
  TsSpreadsheetParser p(sheet1);
  p.SetExpression("A1+1");
  EXPECT_FALSE(p.Has3DLinks());
  p.SetExpression("SUM(Sheet3!A1:B2)+1");
  // A reference naming another sheet sets the flag, while plain same-sheet references leave it
  // clear.
  EXPECT_TRUE(p.Has3DLinks());
}

}  // namespace
}  // namespace cellora
