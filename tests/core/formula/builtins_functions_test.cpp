// Built-in functions over a small fixture sheet: each case is a formula and the value its cell
// shows afterwards ("7", "\"text\"", "TRUE", "#DIV/0!", "date:45306").
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "formula/function_registry.h"
#include "formula_test_util.h"

namespace cellora {
namespace {

// Both members point at string literals, so a case list written inline in braces owns no memory
// and can be handed to Check by const reference.
struct TCase {
  const char* Formula;
  const char* Expected;
};

// A1:A5 = 1..5, B1:B5 = "ab", "AB", "abc", <empty>, "x.pdf", C1 = TRUE, C2 = "text",
// C3 = "  a  b ", C4 = ">2", C5 = "2024-01-15", D1 = #DIV/0!, D2 = "3", E1:E3 = 10, 20, 30,
// F1:F4 = "apple", "banana", "cherry", "date".
class BuiltinsTest : public ::testing::Test {
 protected:
  // SetUp runs before every TEST_F, so each test starts from the same sheet; cells it never sets,
  // such as B4 and everything below row 5, stay empty, and cases like COUNTBLANK(A1:B10) = 11
  // count on that (A6:A10, B4 and B6:B10).
  void SetUp() override {
    // The loop builds the names A1 to A5 by concatenation and stores the numbers 1 to 5, so
    // SUM(A1:A5) is 15 and PRODUCT is 120.
    for (int i = 1; i <= 5; ++i) book.Set("A" + std::to_string(i), i);
    book.SetText("B1", "ab");
    book.SetText("B2", "AB");
    book.SetText("B3", "abc");
    book.SetText("B5", "x.pdf");
    book.SetBool("C1", true);
    book.SetText("C2", "text");
    book.SetText("C3", "  a  b ");
    book.SetText("C4", ">2");
    book.SetText("C5", "2024-01-15");
    // D1 holds a formula, so its #DIV/0! comes from evaluating 1/0; every case that reads D1
    // checks how an error travels through a function.
    book.SetFormula("D1", "1/0");
    // D2 is the text "3", not a number: ABS and VALUE convert it to 3, while SUM(D2) skips it and
    // gives 0 and ISNUMBER(D2) is FALSE.
    book.SetText("D2", "3");
    book.Set("E1", 10);
    book.Set("E2", 20);
    book.Set("E3", 30);
    book.SetText("F1", "apple");
    book.SetText("F2", "banana");
    book.SetText("F3", "cherry");
    book.SetText("F4", "date");
  }

  // SCOPED_TRACE adds the formula to any failure in the iteration, so a wrong case names itself;
  // EXPECT_EQ lets the remaining cases run after a mismatch. Eval's display text is compared
  // literally.
  void Check(const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Formula);
      EXPECT_EQ(book.Eval(c.Formula), c.Expected);
    }
  }

  // The cases expect ROW() to be 100 and COLUMN() to be 26, which places the cell Eval uses;
  // ROW()+COLUMN(C1) = 100 + 3 = 103 follows from that.
  test::TFormulaBook book;
};

// Besides plain results, the math cases pin down each domain error and the direction of rounding
// for negative numbers.
TEST_F(BuiltinsTest, Math) {
  // CEILING(-2.5,1) rounds toward zero to -2, while FLOOR(-2.5,1) goes down to -3; FACT(170) is
  // still finite, but 171 gives #NUM!; ROUND(1.005,2) must give 1.01 even though 1.005 has no
  // exact binary form; ROUND with 1000 digits leaves 1.5 unchanged. The RAND case checks only the
  // range, because the value changes on every call.
  Check({
      {"ABS(-2.5)", "2.5"}, {"SQRT(16)", "4"}, {"SQRT(-1)", "#NUM!"}, {"ACOS(2)", "#NUM!"},
      {"ACOSH(1)", "0"}, {"ATANH(1)", "#NUM!"}, {"LN(0)", "#NUM!"}, {"LOG10(1000)", "3"},
      {"SIGN(-3)", "-1"}, {"INT(-2.5)", "-3"}, {"DEGREES(PI())", "180"}, {"EXP(0)", "1"},
      {"TAN(0)", "0"}, {"SIN(\"x\")", "#VALUE!"}, {"ABS(D1)", "#DIV/0!"}, {"ABS(D2)", "3"},
      {"CEILING(2.1,1)", "3"}, {"CEILING(-2.5,1)", "-2"}, {"CEILING(2.5,-1)", "#NUM!"},
      {"CEILING(3.3,1.1)", "3.3"}, {"FLOOR(2.9,1)", "2"}, {"FLOOR(-2.5,1)", "-3"},
      {"FLOOR(5,0)", "#DIV/0!"},
      {"EVEN(2)", "2"}, {"EVEN(2.1)", "4"}, {"EVEN(-1)", "-2"}, {"EVEN(0)", "0"},
      {"ODD(1)", "1"}, {"ODD(0)", "1"}, {"ODD(-2)", "-3"},
      {"FACT(5)", "120"}, {"FACT(0)", "1"}, {"FACT(-1)", "#NUM!"}, {"FACT(170)", "7.25741561530799E+306"},
      {"FACT(171)", "#NUM!"}, {"FACT(1E300)", "#NUM!"},
      {"LOG(8,2)", "3"}, {"LOG(100)", "2"}, {"LOG(8,1)", "#DIV/0!"}, {"LOG(8,0)", "#NUM!"},
      {"LOG(8,-2)", "#NUM!"}, {"LOG(0)", "#NUM!"},
      {"MOD(-7,3)", "2"}, {"MOD(7,-3)", "-2"}, {"MOD(5.5,2)", "1.5"}, {"MOD(5,0)", "#DIV/0!"},
      {"POWER(2,10)", "1024"}, {"POWER(0,-1)", "#DIV/0!"},
      {"ROUND(2.5,0)", "3"}, {"ROUND(-2.5,0)", "-3"}, {"ROUND(1234,-2)", "1200"},
      {"ROUND(1.005,2)", "1.01"}, {"ROUND(2.675,2)", "2.68"}, {"ROUND(1.5,1000)", "1.5"},
      {"ROUND(1.5,-1000)", "0"}, {"ROUNDUP(0.1+0.2,1)", "0.3"}, {"ROUNDUP(1.21,1)", "1.3"},
      {"ROUNDUP(-1.21,1)", "-1.3"}, {"ROUNDDOWN(1.29,1)", "1.2"}, {"ROUNDDOWN(-1.29,1)", "-1.2"},
      {"ROUNDDOWN(0.3*3,1)", "0.9"},
      {"AND(RAND()>=0,RAND()<1)", "TRUE"},
  });
}

TEST_F(BuiltinsTest, Statistics) {
  // Text and TRUE inside a range are skipped (SUM(A1:C5) = 15), but the same values typed as
  // arguments are converted (SUM(1,"2",TRUE) = 4). COUNTA(A1:C5) = 5 + 4 + 5 = 14, because B4 is
  // empty. COUNTIF compares text without regard to case, so "ab" matches B1 and B2. "<>ab" also
  // counts the empty B4, giving 3. A one-cell sum range E1 grows to the size of A1:A3, so E2 + E3
  // = 50. Ranges of different sizes in COUNTIFS give #VALUE!, and "~*" matches only a literal
  // asterisk.
  Check({
      {"SUM(A1:A5)", "15"}, {"SUM(A1:C5)", "15"}, {"SUM(A1:A5,D1)", "#DIV/0!"},
      {"SUM(A1:D2)", "#DIV/0!"}, {"SUM(1,\"2\",TRUE)", "4"}, {"SUM(1,TRUE)", "2"}, {"SUM(\"x\")", "#VALUE!"},
      {"SUM(D2)", "0"}, {"AVERAGE(A1:A5)", "3"}, {"AVERAGE(B1:B5)", "#DIV/0!"},
      {"MAX(A1:A5,-1)", "5"}, {"MIN(A1:A5)", "1"}, {"MAX(B1:B5)", "0"}, {"PRODUCT(A1:A5)", "120"},
      {"SUMSQ(1,2,3)", "14"}, {"COUNT(A1:D5)", "5"}, {"COUNT(1,\"2\",\"x\",TRUE)", "3"},
      {"COUNTA(A1:C5)", "14"}, {"COUNTA(B4)", "0"}, {"COUNTBLANK(B1:B5)", "1"},
      {"COUNTBLANK(A1:B10)", "11"},
      {"STDEV(2,4,4,4,5,5,7,9)", "2.1380899352994"}, {"STDEVP(2,4,4,4,5,5,7,9)", "2"},
      {"VAR(1,2,3,4)", "1.66666666666667"}, {"VARP(1,2,3,4)", "1.25"}, {"STDEV(5)", "#DIV/0!"},
      {"AVEDEV(2,4,6)", "1.33333333333333"},
      {"COUNTIF(B1:B5,\"ab\")", "2"}, {"COUNTIF(B1:B5,\"ab*\")", "3"}, {"COUNTIF(B1:B5,\"*.pdf\")", "1"},
      {"COUNTIF(B1:B5,\"*b\")", "2"}, {"COUNTIF(B1:B5,\"a?\")", "2"}, {"COUNTIF(B1:B5,\"<>ab\")", "3"},
      {"COUNTIF(A1:A5,\">2\")", "3"}, {"COUNTIF(A1:A5,C4)", "3"}, {"COUNTIF(A1:A5,3)", "1"},
      {"COUNTIF(A1:A5,\"<=2\")", "2"}, {"COUNTIF(B1:B5,\"\")", "1"}, {"COUNTIF(B1:B5,\"=\")", "1"},
      {"COUNTIF(B1:B5,\"<>\")", "4"}, {"COUNTIF(B1:B5,\">b\")", "1"}, {"COUNTIF(A1:A10,\"<>3\")", "9"},
      {"SUMIF(A1:A5,\">2\")", "12"}, {"SUMIF(A1:A3,\">1\",E1:E3)", "50"}, {"SUMIF(A1:A3,\">1\",E1)", "50"},
      {"AVERAGEIF(A1:A5,\">2\")", "4"}, {"AVERAGEIF(A1:A5,\">9\")", "#DIV/0!"},
      {"COUNTIFS(A1:A5,\">1\",B1:B5,\"a*\")", "2"}, {"SUMIFS(E1:E3,A1:A3,\">1\",B1:B3,\"ab\")", "20"},
      {"AVERAGEIFS(E1:E3,A1:A3,\">=1\")", "20"}, {"COUNTIFS(A1:A5,\">1\",B1:B3,\"a*\")", "#VALUE!"},
      {"COUNTIF(F1:F4,\"~*\")", "0"},
  });
}

TEST_F(BuiltinsTest, Strings) {
  // LEN and MID count characters, not bytes: the six-byte word gives LEN 5. REPT allows at most
  // 32767 characters. REPLACE past the end appends, SUBSTITUTE with empty old text returns the
  // input unchanged, and TEXT of text passes it through. The General format keeps 11 digits
  // (12345678901) but switches to exponent form at 12 digits, and 99999999999.7 rounds up to
  // 1E+11.
  Check({
      {"CHAR(65)", "\"A\""}, {"CHAR(128)", "\"\xE2\x82\xAC\""}, {"CHAR(233)", "\"\xC3\xA9\""},
      {"CHAR(0)", "#VALUE!"}, {"CHAR(256)", "#VALUE!"}, {"CODE(\"A\")", "65"},
      {"CODE(\"\xE2\x82\xAC\")", "128"}, {"CODE(\"\")", "#VALUE!"},
      {"CONCATENATE(\"a\",1,TRUE)", "\"a1TRUE\""}, {"CONCATENATE(\"a\",D1)", "#DIV/0!"},
      {"EXACT(\"a\",\"A\")", "FALSE"}, {"EXACT(B1,\"ab\")", "TRUE"},
      {"LEFT(\"abc\",5)", "\"abc\""}, {"LEFT(\"abc\")", "\"a\""}, {"LEFT(\"abc\",-1)", "#VALUE!"},
      {"RIGHT(\"abc\",2)", "\"bc\""}, {"RIGHT(\"abc\",-1)", "#VALUE!"},
      {"MID(\"h\xC3\xA9llo\",2,2)", "\"\xC3\xA9l\""}, {"MID(\"abc\",0,1)", "#VALUE!"},
      {"LEN(MID(\"abc\",5,1))", "0"}, {"MID(\"abc\",1,-1)", "#VALUE!"},
      {"LEN(\"h\xC3\xA9llo\")", "5"}, {"LEN(A1)", "1"}, {"LOWER(\"\xC3\x89T\xC3\x89\")", "\"\xC3\xA9t\xC3\xA9\""},
      {"UPPER(\"stra\xC3\x9F" "e\")", "\"STRASSE\""}, {"TRIM(C3)", "\"a b\""},
      {"REPLACE(B3,1,1,\"X\")", "\"Xbc\""}, {"REPLACE(\"abc\",0,1,\"X\")", "#VALUE!"},
      {"REPLACE(\"abc\",10,1,\"X\")", "\"abcX\""},
      {"REPT(\"ab\",3)", "\"ababab\""}, {"REPT(\"ab\",-1)", "#VALUE!"}, {"REPT(\"ab\",A3)", "\"ababab\""},
      {"REPT(\"x\",32768)", "#VALUE!"}, {"LEN(REPT(\"x\",32767))", "32767"}, {"REPT(\"x\",1E15)", "#VALUE!"},
      {"SUBSTITUTE(\"aaa\",\"a\",\"b\")", "\"bbb\""}, {"SUBSTITUTE(\"aaa\",\"a\",\"b\",2)", "\"aba\""},
      {"SUBSTITUTE(\"abc\",\"\",\"x\")", "\"abc\""}, {"SUBSTITUTE(\"abc\",\"b\",\"x\",0)", "#VALUE!"},
      {"TEXT(1234.5,\"0.00\")", "\"1234.50\""}, {"TEXT(0.5,\"0%\")", "\"50%\""},
      {"TEXT(1234567,\"#,##0\")", "\"1,234,567\""}, {"TEXT(45306,\"yyyy-mm-dd\")", "\"2024-01-15\""},
      {"TEXT(1,\"%s%s%n\")", "#VALUE!"}, {"TEXT(\"abc\",\"0\")", "\"abc\""},
      // TEXT follows the mainstream program where its cell display rules differ.
      {"TEXT(12,\"#.###\")", "\"12.\""}, {"TEXT(1234.5678,\"#.###\")", "\"1234.568\""},
      {"TEXT(1/3,\"General\")", "\"0.333333333\""}, {"TEXT(-1/3,\"General\")", "\"-0.333333333\""},
      {"TEXT(123456789012,\"General\")", "\"1.23457E+11\""}, {"TEXT(12345678901,\"General\")", "\"12345678901\""},
      {"TEXT(99999999999.7,\"General\")", "\"1E+11\""}, {"TEXT(0.000012345,\"General\")", "\"1.2345E-05\""},
      {"TEXT(0.000123456789,\"General\")", "\"0.000123457\""}, {"TEXT(0.75,\"h:mm am/pm\")", "\"6:00 PM\""},
      {"TEXT(0.75,\"h:mm a/p\")", "\"6:00 p\""}, {"TEXT(1.5,\"[h]:mm\")", "\"36:00\""},
      {"TEXT(1.5,\"[m]\")", "\"2160\""}, {"TEXT(30/86400,\"[s]\")", "\"30\""},
      {"TEXT(45306,\"mmmmm dddd ddd mmm\")", "\"J Monday Mon Jan\""},
      {"VALUE(\"12.5\")", "12.5"}, {"VALUE(\"50%\")", "0.5"}, {"VALUE(\"$1,234.50\")", "1234.5"},
      {"VALUE(\"abc\")", "#VALUE!"}, {"VALUE(D2)", "3"},
  });
}

TEST_F(BuiltinsTest, Logical) {
  // IF with no else branch returns FALSE, and IF with a condition only returns the condition's
  // truth value. The #DIV/0! in the branch not taken never shows (IF(FALSE,1/0,2) = 2). AND over
  // A1:C5 skips the text in column B, but OR over a range with only text gives #VALUE!. IFS gives
  // #N/A when no condition holds, or when the last condition is TRUE but has no value after it.
  Check({
      {"IF(1,\"a\",\"b\")", "\"a\""}, {"IF(0,\"a\",\"b\")", "\"b\""}, {"IF(A1>3,\"a\")", "FALSE"},
      {"IF(1)", "TRUE"}, {"IF(0)", "FALSE"}, {"IF(D1,1,2)", "#DIV/0!"}, {"IF(\"x\",1,2)", "#VALUE!"}, {"IF(TRUE,A2)", "2"},
      {"IF(FALSE,1/0,2)", "2"},
      {"AND(TRUE,1)", "TRUE"}, {"AND(TRUE,0)", "FALSE"}, {"AND(A1:A5)", "TRUE"},
      {"AND(A1:C5)", "TRUE"}, {"OR(FALSE,0)", "FALSE"}, {"OR(B1:B5)", "#VALUE!"},
      {"AND(A1:D1)", "#DIV/0!"}, {"NOT(0)", "TRUE"}, {"NOT(2)", "FALSE"}, {"NOT(\"x\")", "#VALUE!"},
      {"TRUE()", "TRUE"}, {"FALSE()", "FALSE"},
      {"_xlfn.IFS(A1>1,\"a\",A1=1,\"b\")", "\"b\""}, {"_xlfn.IFS(FALSE,1)", "#N/A"},
      {"_xlfn.IFS(TRUE,1,FALSE)", "#N/A"}, {"IFS(A1=1,\"typed\")", "\"typed\""},
  });
}

TEST_F(BuiltinsTest, DateTime) {
  // DATE carries out-of-range months and days over: month 13 of 2023 is 1 January 2024 (45292),
  // and day 0 of March 2024 is 45292 + 31 + 28 = 45351. TIME wraps 25 hours to 1/24. 45306 is a
  // Monday, so WEEKDAY gives 2, 1 or 0 depending on the return type. DATEDIF "MD" from 20 Feb to
  // 10 Mar 2024 counts 9 days to the end of February plus 10, giving 19. A start date after the
  // end date, or an unknown unit, gives #NUM!.
  Check({
      {"DATE(2024,1,15)", "date:45306"}, {"DATE(2023,13,1)", "date:45292"}, {"DATE(2024,3,0)", "date:45351"},
      {"DATE(2024,-1,1)", "date:45231"}, {"DATE(10000,1,1)", "#NUM!"}, {"DATE(-1,1,1)", "#NUM!"},
      {"DATE(1E12,1,1)", "#NUM!"}, {"DATE(2024,1,1E12)", "#NUM!"},
      {"TIME(12,0,0)", "date:0.5"}, {"TIME(0,90,0)", "date:0.0625"}, {"TIME(25,0,0)", "date:0.0416666666666667"},
      {"TIME(-1,0,0)", "#NUM!"},
      {"YEAR(45306)", "2024"}, {"MONTH(45306)", "1"}, {"DAY(45306)", "15"}, {"YEAR(C5)", "2024"},
      {"YEAR(-1)", "#NUM!"}, {"YEAR(\"x\")", "#VALUE!"},
      {"HOUR(0.75)", "18"}, {"MINUTE(0.5+1/1440)", "1"}, {"SECOND(TIME(1,2,3))", "3"},
      {"WEEKDAY(45306)", "2"}, {"WEEKDAY(45306,2)", "1"}, {"WEEKDAY(45306,3)", "0"}, {"WEEKDAY(45306,9)", "#NUM!"},
      {"DATEVALUE(\"2024-01-15\")", "date:45306"}, {"DATEVALUE(\"1/15/2024\")", "date:45306"},
      {"DATEVALUE(C5)", "date:45306"}, {"DATEVALUE(\"nonsense\")", "#VALUE!"},
      {"DATEVALUE(\"99999-99-99\")", "#VALUE!"}, {"TIMEVALUE(\"18:00\")", "date:0.75"},
      {"TIMEVALUE(\"6:00 PM\")", "date:0.75"}, {"TIMEVALUE(\"x\")", "#VALUE!"},
      {"DATEDIF(DATE(2020,1,15),DATE(2024,1,14),\"Y\")", "3"},
      {"DATEDIF(DATE(2020,1,15),DATE(2024,1,15),\"y\")", "4"},
      {"DATEDIF(DATE(2024,1,31),DATE(2024,3,1),\"M\")", "1"},
      {"DATEDIF(DATE(2024,1,1),DATE(2024,3,1),\"D\")", "60"},
      {"DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"YM\")", "9"},
      {"DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"MD\")", "19"},
      {"DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"YD\")", "295"},
      {"DATEDIF(DATE(2024,1,2),DATE(2024,1,1),\"D\")", "#NUM!"},
      {"DATEDIF(DATE(2024,1,1),DATE(2024,1,2),\"Q\")", "#NUM!"},
      {"TODAY()=INT(NOW())", "TRUE"},
  });
}

TEST_F(BuiltinsTest, InfoAndLookup) {
  // ISERR excludes #N/A, but ISERROR does not. ADDRESS's third argument picks which of column and
  // row get a $, and FALSE switches to R1C1 style. A sheet name with a space is quoted. A row
  // index of 0 makes INDEX return a whole column, so SUM of it is 15. MATCH without a type finds
  // the largest value not above the key (3.5 gives 3, "c" gives "banana"). Text compares without
  // regard to case, and a wildcard is anchored at the start, so "an*" finds nothing.
  Check({
      {"ISBLANK(B4)", "TRUE"}, {"ISBLANK(B1)", "FALSE"}, {"ISERROR(D1)", "TRUE"}, {"ISERR(NA())", "FALSE"},
      {"ISERR(D1)", "TRUE"}, {"ISNA(NA())", "TRUE"}, {"ISLOGICAL(C1)", "TRUE"}, {"ISNUMBER(A1)", "TRUE"},
      {"ISNUMBER(D2)", "FALSE"}, {"ISTEXT(B1)", "TRUE"}, {"ISNONTEXT(B4)", "TRUE"}, {"ISREF(A1)", "TRUE"},
      {"ISREF(1)", "FALSE"}, {"ERROR.TYPE(D1)", "2"}, {"ERROR.TYPE(1)", "#N/A"},
      {"IFERROR(D1,\"x\")", "\"x\""}, {"IFERROR(A1,\"x\")", "1"},
      {"ROW(B3)", "3"}, {"COLUMN(B3:D4)", "2"}, {"ROW(\"x\")", "#VALUE!"}, {"ROW()", "100"}, {"COLUMN()", "26"}, {"ROW()+COLUMN(C1)", "103"},
      {"ADDRESS(1,1)", "\"$A$1\""}, {"ADDRESS(2,3,4)", "\"C2\""}, {"ADDRESS(2,3,2)", "\"C$2\""},
      {"ADDRESS(2,3,3)", "\"$C2\""}, {"ADDRESS(2,3,1,FALSE)", "\"R2C3\""}, {"ADDRESS(2,3,4,FALSE)", "\"R[2]C[3]\""},
      {"ADDRESS(1,1,1,TRUE,\"My Sheet\")", "\"'My Sheet'!$A$1\""}, {"ADDRESS(0,1)", "#VALUE!"},
      {"INDEX(A1:A5,3)", "3"}, {"INDEX(E1:E3,2,1)", "20"}, {"INDEX(A1:B5,2,2)", "\"AB\""},
      {"INDEX(A1:E1,1,1)", "1"}, {"INDEX(F1:F4,9)", "#REF!"}, {"SUM(INDEX(A1:E5,0,1))", "15"},
      {"INDIRECT(\"A2\")", "2"}, {"INDIRECT(\"Sheet1!E3\")", "30"}, {"SUM(INDIRECT(\"A1:A3\"))", "6"},
      {"INDIRECT(\"zz\")", "#REF!"}, {"INDIRECT(\"Nope!A1\")", "#REF!"}, {"INDIRECT(\"A99999999\")", "#REF!"},
      {"INDIRECT(\"R2C1\",FALSE)", "2"},
      {"MATCH(5,A1:A5,0)", "5"}, {"MATCH(3.5,A1:A5)", "3"}, {"MATCH(0,A1:A5)", "#N/A"},
      {"MATCH(\"BANANA\",F1:F4,0)", "2"}, {"MATCH(\"b*\",F1:F4,0)", "2"}, {"MATCH(\"an*\",F1:F4,0)", "#N/A"},
      {"MATCH(\"c\",F1:F4)", "2"}, {"MATCH(25,E1:E3,-1)", "#N/A"}, {"MATCH(1,A1:B5,0)", "#N/A"},
      {"HYPERLINK(\"http://x.test\",\"X\")", "\"X\""},
  });
}

// The test walks every registered identifier except user-defined ones, counts them per category,
// and removes the file prefix so that a function stored under both spellings shows up as a
// duplicate.
TEST(BuiltinsRegistry, CatalogueIsRegisteredByCategory) {
  InstallFormulaEngine();
  TsBuiltInExpressionManager& m = BuiltinIdentifiers();
  std::map<TsBuiltInExprCategory, int> counts;
  std::set<std::string> plainNames;
  for (int i = 0; i < m.IdentifierCount(); ++i) {
    const TsBuiltInExprIdentifierDef* def = m.Identifier(i);
    // User entries are skipped, so they neither count toward a category nor clash with built-in
    // names.
    if (def->Category == bcUser) continue;
    ++counts[def->Category];
    // A name is registered once, with or without its file prefix.
    std::string plain = HasFilePrefix(def->Name()) ? def->Name().substr(kFilePrefix.size()) : def->Name();
    SCOPED_TRACE(def->Name());
    // insert returns false in .second when the plain name is already in the set, so each duplicate
    // fails once, with its full name in the trace.
    EXPECT_TRUE(plainNames.insert(plain).second);
  }
  // Each of the seven listed categories needs at least one entry; the cast prints the enum's
  // number if one is empty.
  for (TsBuiltInExprCategory c : {bcMath, bcStatistics, bcStrings, bcLogical, bcDateTime, bcLookup, bcInfo})
    EXPECT_GT(counts[c], 0) << static_cast<int>(c);
  // Counts distinct plain names, so a function registered twice adds only one.
  EXPECT_GE(plainNames.size(), 350u);
  // The lookup uses the prefixed spelling, which is the name the catalogue stores for this
  // function.
  EXPECT_EQ(m.FindIdentifier("_xlfn.IFS")->ExcelCode, 255);
  EXPECT_EQ(m.FindIdentifier("ADDRESS")->ParameterTypes(), "IIibs");
}

}  // namespace
}  // namespace cellora
