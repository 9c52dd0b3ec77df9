// Conformance of the built-in functions with LibreOffice: the same formulas over the same
// fixture are written into an XLSX file (python3-openpyxl), LibreOffice headless recalculates it
// and saves a copy, and its cached results are compared with ours. Skipped when soffice or
// openpyxl are not installed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formula_test_util.h"

namespace cellora {
namespace {

namespace fs = std::filesystem;

// Every machine check starts here: the test skips unless this interpreter exists. The openpyxl
// probe and the command that runs the script spell out the same path again, so a different
// interpreter has to be named in all three places.
const char* const kPython = "/usr/bin/python3";

// Fixture cells: A1:A5 = 1..5, B1:B5 = "ab", "AB", "abc", <empty>, "x.pdf", C1:C4 = "text",
// "  a  b ", ">2", "2024-01-15", E1:E3 = 10, 20, 30, F1:F4 = "apple", "banana", "cherry", "date",
// G1:G8 = 2, 4, 4, 4, 5, 5, 7, 9, H1:J5 = a table sorted by H (1/"one"/10 ... 9/"nine"/90),
// K1:K4 = "Kiwi", "lime", "Mango", "lime", M1:M5 = 2.5, 3.1, 4.8, 6, 7.4 (against A1:A5),
// N1:N6 = -3, 0.5, 12, -7.25, 100, 3 (mixed signs), P1:Q2 = a 2x2 matrix 4, 7 / 2, 6,
// R1:R4 = 0.1, 0.2, 0.3, 0.4 (probabilities).
struct TFixtureCell {
  // The A1 address of the cell, used twice. It is quoted as the key of ws[...] in the generated
  // script, and it is passed to TFormulaBook::Set or SetText for our book, so both programs fill
  // the same cell.
  const char* Ref;
  // The value as written. For a number, our side parses it with std::stod and the script pastes it
  // unquoted as a Python literal, so it must read the same way in both languages, for example
  // "2.5" or "-7.25".
  const char* Text;
  // Chooses both the Python spelling and our setter. True gives a bare literal and Set with a
  // double; false gives a PyQuote'd string and SetText. A digit string marked false, such as "12",
  // therefore stays a text in both workbooks.
  bool IsNumber;
};
// Cells left out stay empty in both books. B4 is absent, so ISBLANK(B4), ISEVEN(B4) and
// COUNTBLANK(A1:B10) see an empty cell on both sides. Column Z must stay free, because the
// catalogue's formulas are written into Z from row 1 and would overwrite a fixture cell there.
const TFixtureCell kFixture[] = {
    {"A1", "1", true}, {"A2", "2", true}, {"A3", "3", true}, {"A4", "4", true}, {"A5", "5", true},
    {"B1", "ab", false}, {"B2", "AB", false}, {"B3", "abc", false}, {"B5", "x.pdf", false},
    {"C1", "text", false}, {"C2", "  a  b ", false}, {"C3", ">2", false}, {"C4", "2024-01-15", false},
    {"E1", "10", true}, {"E2", "20", true}, {"E3", "30", true},
    {"F1", "apple", false}, {"F2", "banana", false}, {"F3", "cherry", false}, {"F4", "date", false},
    {"G1", "2", true}, {"G2", "4", true}, {"G3", "4", true}, {"G4", "4", true}, {"G5", "5", true},
    {"G6", "5", true}, {"G7", "7", true}, {"G8", "9", true},
    {"H1", "1", true}, {"H2", "3", true}, {"H3", "5", true}, {"H4", "7", true}, {"H5", "9", true},
    {"I1", "one", false}, {"I2", "three", false}, {"I3", "five", false}, {"I4", "seven", false},
    {"I5", "nine", false}, {"J1", "10", true}, {"J2", "30", true}, {"J3", "50", true},
    {"J4", "70", true}, {"J5", "90", true},
    {"K1", "Kiwi", false}, {"K2", "lime", false}, {"K3", "Mango", false}, {"K4", "lime", false},
    {"M1", "2.5", true}, {"M2", "3.1", true}, {"M3", "4.8", true}, {"M4", "6", true}, {"M5", "7.4", true},
    {"N1", "-3", true}, {"N2", "0.5", true}, {"N3", "12", true}, {"N4", "-7.25", true},
    {"N5", "100", true}, {"N6", "3", true},
    {"P1", "4", true}, {"Q1", "7", true}, {"P2", "2", true}, {"Q2", "6", true},
    {"R1", "0.1", true}, {"R2", "0.2", true}, {"R3", "0.3", true}, {"R4", "0.4", true},
};

// The legacy catalogue.
const char* const kLegacy[] = {
    // Math
    "ABS(-2.5)", "ACOS(0.5)", "ACOSH(2)", "ASIN(0.5)", "ASINH(1)", "ATAN(1)", "ATANH(0.5)",
    "ATANH(1)", "CEILING(2.1,1)", "CEILING(-2.5,1)", "CEILING(-2.5,-1)", "CEILING(3.3,1.1)",
    "COS(1)", "COSH(1)", "DEGREES(1)", "EVEN(2.1)", "EVEN(-1)", "EVEN(0)", "EXP(1)", "FACT(5)",
    "FACT(170)", "FACT(171)", "FACT(-1)", "FLOOR(2.9,1)", "FLOOR(-2.5,1)", "FLOOR(-2.5,-1)",
    "INT(-2.5)", "LN(10)", "LN(0)", "LOG(8,2)", "LOG(100)", "LOG(8,1)", "LOG(8,-2)", "LOG10(0.001)",
    "MOD(-7,3)", "MOD(7,-3)", "MOD(5.5,2)", "MOD(5,0)", "ODD(0)", "ODD(-2)", "ODD(2.5)", "PI()",
    "POWER(2,0.5)", "POWER(0,-1)", "RADIANS(180)", "ROUND(2.5,0)", "ROUND(-2.5,0)",
    "ROUND(1234,-2)", "ROUND(1.005,2)", "ROUND(2.675,2)", "ROUND(-1.005,2)", "ROUNDUP(0.1+0.2,1)",
    "ROUNDUP(-1.21,1)", "ROUNDUP(1234,-2)", "ROUNDDOWN(1.29,1)", "ROUNDDOWN(-1.29,1)",
    "ROUNDDOWN(0.3*3,1)", "SIGN(-3)", "SIN(1)", "SINH(1)", "SQRT(2)", "SQRT(-1)", "TAN(1)",
    "TANH(0.5)", "SQRT(\"x\")", "ABS(A2)",
    // Statistics
    "SUM(A1:A5)", "SUM(A1:C5)", "SUM(1,\"2\",TRUE)", "AVERAGE(A1:A5)", "AVERAGE(B1:B5)",
    "MAX(A1:A5,-1)", "MIN(A1:A5)", "PRODUCT(A1:A5)", "SUMSQ(1,2,3)", "COUNT(A1:F5)",
    "COUNTA(A1:F5)", "COUNTBLANK(A1:B10)", "STDEV(2,4,4,4,5,5,7,9)", "STDEVP(2,4,4,4,5,5,7,9)",
    "VAR(1,2,3,4)", "VARP(1,2,3,4)", "STDEV(5)", "AVEDEV(2,4,6)", "AVEDEV(A1:A5)",
    "COUNTIF(B1:B5,\"ab\")", "COUNTIF(B1:B5,\"ab*\")", "COUNTIF(B1:B5,\"*.pdf\")",
    "COUNTIF(B1:B5,\"a?\")", "COUNTIF(B1:B5,\"<>ab\")", "COUNTIF(A1:A5,\">2\")",
    "COUNTIF(A1:A5,C3)", "COUNTIF(A1:A5,3)", "COUNTIF(A1:A5,\"<=2\")", "COUNTIF(B1:B5,\"<>\")",
    "COUNTIF(B1:B5,\">b\")", "COUNTIF(A1:A10,\"<>3\")", "COUNTIF(F1:F4,\"*an*\")",
    "SUMIF(A1:A5,\">2\")", "SUMIF(A1:A3,\">1\",E1:E3)", "AVERAGEIF(A1:A5,\">2\")",
    "AVERAGEIF(A1:A5,\">9\")", "COUNTIFS(A1:A5,\">1\",B1:B5,\"a*\")",
    "SUMIFS(E1:E3,A1:A3,\">1\",B1:B3,\"ab\")", "AVERAGEIFS(E1:E3,A1:A3,\">=1\")",
    // Strings
    "CHAR(65)", "CHAR(128)", "CHAR(233)", "CODE(\"A\")", "CODE(\"é\")", "CONCATENATE(\"a\",1,TRUE)",
    "EXACT(\"a\",\"A\")", "LEFT(\"abc\",5)", "LEFT(\"abc\")", "LEFT(\"abc\",-1)", "RIGHT(\"abc\",2)",
    "MID(\"héllo\",2,2)", "MID(\"abc\",0,1)", "MID(\"abc\",5,1)", "LEN(\"héllo\")", "LEN(A1)",
    "LOWER(\"ÉTÉ\")", "UPPER(\"abc\")", "TRIM(C2)", "REPLACE(B3,1,1,\"X\")",
    "REPLACE(\"abc\",10,1,\"X\")", "REPT(\"ab\",3)", "REPT(\"ab\",-1)", "REPT(\"x\",32768)",
    "SUBSTITUTE(\"aaa\",\"a\",\"b\")", "SUBSTITUTE(\"aaa\",\"a\",\"b\",2)",
    "SUBSTITUTE(\"abc\",\"\",\"x\")", "TEXT(1234.5,\"0.00\")", "TEXT(0.5,\"0%\")",
    "TEXT(1234567,\"#,##0\")", "TEXT(45306,\"yyyy-mm-dd\")", "TEXT(1,\"%s%s%n\")", "VALUE(\"12.5\")", "VALUE(\"50%\")",
    "VALUE(\"abc\")",
    // Logical
    "IF(1,\"a\",\"b\")", "IF(0,\"a\",\"b\")", "IF(A1>3,\"a\")", "IF(\"x\",1,2)", "AND(TRUE,1)",
    "AND(TRUE,0)", "AND(A1:A5)", "OR(FALSE,0)", "NOT(0)", "NOT(2)", "TRUE()", "FALSE()",
    "_xlfn.IFS(A1>1,\"a\",A1=1,\"b\")", "_xlfn.IFS(FALSE,1)",
    // Date and time
    "DATE(2024,1,15)", "DATE(2023,13,1)", "DATE(2024,3,0)", "DATE(2024,-1,1)", "DATE(10000,1,1)",
    "TIME(12,0,0)", "TIME(0,90,0)", "TIME(25,0,0)", "YEAR(45306)", "MONTH(45306)", "DAY(45306)",
    "YEAR(C4)", "HOUR(0.75)", "MINUTE(0.5+1/1440)", "SECOND(TIME(1,2,3))", "WEEKDAY(45306)",
    "WEEKDAY(45306,2)", "WEEKDAY(45306,3)", "DATEVALUE(\"2024-01-15\")", "DATEVALUE(C4)",
    "DATEVALUE(\"nonsense\")", "TIMEVALUE(\"18:00\")", "TIMEVALUE(\"6:00 PM\")",
    "DATEDIF(DATE(2020,1,15),DATE(2024,1,14),\"Y\")", "DATEDIF(DATE(2020,1,15),DATE(2024,1,15),\"y\")",
    "DATEDIF(DATE(2024,1,31),DATE(2024,3,1),\"M\")", "DATEDIF(DATE(2024,1,1),DATE(2024,3,1),\"D\")",
    "DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"YM\")", "DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"MD\")",
    "DATEDIF(DATE(2020,5,20),DATE(2024,3,10),\"YD\")", "DATEDIF(DATE(2024,1,2),DATE(2024,1,1),\"D\")",
    // Information
    "ISBLANK(B4)", "ISBLANK(B1)", "ISERR(NA())", "ISNA(NA())", "ISNUMBER(A1)", "ISTEXT(B1)",
    "ISNONTEXT(B4)", "ISREF(A1)", "ISREF(1)", "ISLOGICAL(TRUE)", "ISERROR(1/0)",
    "ERROR.TYPE(1/0)", "ERROR.TYPE(1)", "IFERROR(1/0,\"x\")", "IFERROR(A1,\"x\")",
    // Lookup
    "ROW(B3)", "COLUMN(B3:D4)", "ROW()", "COLUMN()", "ADDRESS(1,1)", "ADDRESS(2,3,4)", "ADDRESS(2,3,2)",
    "ADDRESS(2,3,1,FALSE)", "ADDRESS(2,3,4,FALSE)", "ADDRESS(1,1,1,TRUE,\"My Sheet\")",
    "INDEX(A1:A5,3)", "INDEX(E1:E3,2,1)", "INDEX(A1:B5,2,2)", "INDEX(A1:E1,1,1)",
    "INDEX(F1:F4,9)", "SUM(INDEX(A1:E5,0,1))", "INDIRECT(\"A2\")", "INDIRECT(\"Sheet1!E3\")",
    "SUM(INDIRECT(\"A1:A3\"))", "INDIRECT(\"zz\")", "MATCH(5,A1:A5,0)", "MATCH(3.5,A1:A5)",
    "MATCH(0,A1:A5)", "MATCH(\"BANANA\",F1:F4,0)", "MATCH(\"b*\",F1:F4,0)", "MATCH(\"an*\",F1:F4,0)",
    "MATCH(\"c\",F1:F4)", "HYPERLINK(\"http://x.test\",\"X\")", "MATCH(\"a?ple\",F1:F4,0)",
    "COUNTIF(F1:F4,\"~*\")", "COUNTIF(B1:B5,\"\")", "VALUE(\"$1,234.50\")", "TIME(-1,0,0)",
    "WEEKDAY(45306,9)", "ERROR.TYPE(NA())", "ISERR(1/0)", "TEXT(0.125,\"0.00\")", "SUMSQ(A1:A5)",
};

// Keys of kDeliberate match a formula by its exact text. Editing a formula here, even its spacing,
// detaches its deliberate-difference entry, and the test then expects agreement. H1:H5 holds 1, 3,
// 5, 7, 9 in ascending order, which the approximate lookups rely on: VLOOKUP(6,H1:J5,3) stops at
// key 5 in row 3 and returns J3, 50.
const char* const kLookup[] = {
    "VLOOKUP(5,H1:J5,2,FALSE)", "VLOOKUP(5,H1:J5,3,0)", "VLOOKUP(4,H1:J5,2,FALSE)",
    "VLOOKUP(\"LIME\",K1:K4,1,FALSE)", "VLOOKUP(\"m*\",K1:K4,1,FALSE)", "VLOOKUP(\"?iwi\",K1:K4,1,FALSE)",
    "VLOOKUP(\"5\",H1:J5,2,FALSE)", "VLOOKUP(6,H1:J5,3)", "VLOOKUP(6,H1:J5,3,TRUE)",
    "VLOOKUP(100,H1:J5,2)", "VLOOKUP(0,H1:J5,2)", "VLOOKUP(\"c\",F1:F4,1)", "VLOOKUP(\"zz\",F1:F4,1)",
    "VLOOKUP(5,H1:J5,0,FALSE)", "VLOOKUP(5,H1:J5,4,FALSE)", "VLOOKUP(1/0,H1:J5,2,FALSE)",
    "SUM(VLOOKUP(3,H1:J5,3,FALSE),1)", "VLOOKUP(7,H1:J5,2.9,FALSE)",
    "HLOOKUP(\"ab\",B1:B3,3,FALSE)", "HLOOKUP(3,A1:E1,1,FALSE)", "HLOOKUP(\"x\",B1:B3,4,FALSE)",
    "HLOOKUP(2,P1:Q2,2)", "HLOOKUP(6.5,P1:Q2,2,TRUE)",
    "LOOKUP(6,H1:H5,I1:I5)", "LOOKUP(6,H1:J5)", "LOOKUP(0,H1:H5,I1:I5)", "LOOKUP(\"cz\",F1:F4,A1:A4)",
    "LOOKUP(9,H1:H5,A1:E1)", "LOOKUP(3,H1:H5,A1:E1)", "LOOKUP(5,P1:Q2)",
    "MATCH(5,H1:H5,0)", "MATCH(6,H1:H5,1)", "MATCH(\"LIME\",K1:K4,0)", "MATCH(\"*o\",K1:K4,0)",
    "MATCH(10,H1:H5)",
    "CHOOSE(2,\"a\",\"b\",\"c\")", "CHOOSE(2.9,\"a\",\"b\")", "CHOOSE(0,\"a\")", "CHOOSE(3,\"a\",\"b\")",
    "SUM(CHOOSE(2,A1:A2,A1:A5))", "CHOOSE(1,1,1/0)",
    "OFFSET(A1,2,0)", "SUM(OFFSET(A1,1,0,3,1))", "SUM(OFFSET(A1:A2,3,0))", "OFFSET(A1,-1,0)",
    "SUM(OFFSET(H1,1,1,2,2))", "OFFSET(A1,0,0,0,1)",
    "ROWS(A1:C7)", "COLUMNS(A1:C7)", "ROWS(A1)", "COLUMNS(B2)", "AREAS(A1:B2)",
    "_xlfn.FORMULATEXT(A1)", "_xlfn.FORMULATEXT(Z1)",
    // Searching array constants and array expressions.
    "VLOOKUP(2,{1,\"a\";2,\"b\"},2,FALSE)", "VLOOKUP(9,{1,\"a\";2,\"b\"},2)",
    "HLOOKUP(\"B\",{\"a\",\"b\";10,20},2,FALSE)", "VLOOKUP(1,{1,\"a\"},3,FALSE)",
    "MATCH(2,{1,2,3},0)", "MATCH(\"LIME\",{\"kiwi\",\"lime\"},0)", "MATCH(2.5,{1,2,3})",
    "MATCH(1,(H1:H5=5)*(J1:J5=50),0)", "INDEX(I1:I5,MATCH(1,(H1:H5>4)*(J1:J5<80),0))",
    "LOOKUP(2.5,{1,2,3},{\"x\",\"y\",\"z\"})", "LOOKUP(2.5,{1,2,3;4,5,6})",
    "LOOKUP(6,H1:H5,{\"a\",\"b\",\"c\",\"d\",\"e\"})",
};

// Formula texts carry no leading "="; WriteScript adds one for openpyxl. For example,
// MDETERM(P1:Q2) over the matrix 4, 7 / 2, 6 is 4*6 - 7*2 = 10, and each side must reach that
// within the table's relative tolerance of 1e-12.
const char* const kMath[] = {
    "TRUNC(8.9)", "TRUNC(-8.9)", "TRUNC(3.14159,2)", "TRUNC(1234.5,-2)",
    "GCD(24,36)", "GCD(7,0)", "GCD(-1,2)", "GCD(A1:A5)", "GCD(12.7,18)", "LCM(4,6)", "LCM(A1:A5)",
    "LCM(0,5)", "LCM(-2,3)", "MROUND(10,3)", "MROUND(-10,-3)", "MROUND(1.3,0.2)", "MROUND(5,-2)",
    "MROUND(7.5,5)", "QUOTIENT(5,2)", "QUOTIENT(-10,3)", "QUOTIENT(1,0)",
    "ROMAN(499)", "ROMAN(499,1)", "ROMAN(499,2)", "ROMAN(499,3)", "ROMAN(499,4)", "ROMAN(1999,4)",
    "ROMAN(3999)", "ROMAN(4000)", "ROMAN(0)", "ROMAN(1994,TRUE)", "ROMAN(1994,FALSE)", "ROMAN(-1)",
    "_xlfn.ARABIC(\"MCMXCIV\")", "_xlfn.ARABIC(\"mmxxiv\")", "_xlfn.ARABIC(\"\")", "_xlfn.ARABIC(\"-XL\")",
    "_xlfn.ARABIC(\"ABC\")",
    "_xlfn.CEILING.MATH(-5.5)", "_xlfn.CEILING.MATH(-5.5,2,1)", "_xlfn.CEILING.MATH(24.3,5)",
    "_xlfn.CEILING.MATH(6.7,-2)", "_xlfn.CEILING.PRECISE(-4.3,2)", "_xlfn.CEILING.PRECISE(4.3,-2)",
    "ISO.CEILING(-4.3,2)", "ISO.CEILING(4.3)", "_xlfn.FLOOR.MATH(-5.5)", "_xlfn.FLOOR.MATH(-5.5,2,1)",
    "_xlfn.FLOOR.MATH(24.3,5)", "_xlfn.FLOOR.PRECISE(-3.2,-1)", "_xlfn.FLOOR.PRECISE(3.2,0)",
    "SUMX2MY2(A1:A5,M1:M5)", "SUMX2PY2(A1:A5,M1:M5)", "SUMXMY2(A1:A5,M1:M5)", "SUMXMY2(A1:A5,M1:M4)",
    "SUMXMY2(B1:B5,A1:A5)",
    "SERIESSUM(0.5,0,2,A1:A3)", "SERIESSUM(2,1,1,E1:E3)",
    "MULTINOMIAL(2,3,4)", "MULTINOMIAL(1)", "MULTINOMIAL(-1,2)",
    "COMBIN(8,2)", "COMBIN(60,30)", "COMBIN(2,3)", "COMBIN(10.9,2)", "_xlfn.COMBINA(4,3)",
    "_xlfn.COMBINA(0,0)", "PERMUT(100,3)", "PERMUT(3,4)", "_xlfn.PERMUTATIONA(3,2)",
    "_xlfn.BASE(255,16)", "_xlfn.BASE(7,2,8)", "_xlfn.BASE(-1,2)", "_xlfn.BASE(10,37)",
    "_xlfn.DECIMAL(\"FF\",16)", "_xlfn.DECIMAL(\"zap\",36)", "_xlfn.DECIMAL(\"12\",2)",
    "MDETERM(P1:Q2)", "MDETERM(A1:B2)", "MDETERM(A1:A2)", "MDETERM(H1:J3)",
    "ATAN2(1,1)", "ATAN2(-1,0)", "ATAN2(0,0)", "_xlfn.COT(1)", "_xlfn.COT(0)", "_xlfn.COTH(0.5)",
    "_xlfn.CSC(1)", "_xlfn.CSCH(1)", "_xlfn.SEC(1)", "_xlfn.SECH(1)", "_xlfn.ACOT(2)", "_xlfn.ACOTH(3)",
    "_xlfn.ACOTH(0.5)", "FACTDOUBLE(6)", "FACTDOUBLE(7)", "FACTDOUBLE(-1)", "SQRTPI(2)", "SQRTPI(-1)",
    "SUMPRODUCT(A1:A5,M1:M5)", "SUMPRODUCT(A1:A3,E1:E3)", "SUMPRODUCT(A1:B5,A1:B5)",
    "SUMPRODUCT(A1:A5,E1:E3)", "SUMPRODUCT(A1:A5)", "SUMPRODUCT(P1:Q2,P1:Q2,P1:Q2)",
    "SUBTOTAL(9,A1:A5)", "SUBTOTAL(1,A1:A5,E1:E3)", "SUBTOTAL(2,A1:C5)", "SUBTOTAL(3,A1:C5)",
    "SUBTOTAL(4,N1:N6)", "SUBTOTAL(5,N1:N6)", "SUBTOTAL(6,A1:A5)", "SUBTOTAL(7,G1:G8)",
    "SUBTOTAL(8,G1:G8)", "SUBTOTAL(10,G1:G8)", "SUBTOTAL(11,G1:G8)", "SUBTOTAL(109,A1:A5)",
    "SUBTOTAL(12,A1:A5)",
    "_xlfn.AGGREGATE(9,4,A1:A5)", "_xlfn.AGGREGATE(14,4,G1:G8,2)", "_xlfn.AGGREGATE(15,4,G1:G8,3)",
    "_xlfn.AGGREGATE(12,4,G1:G8)", "_xlfn.AGGREGATE(13,4,G1:G8)", "_xlfn.AGGREGATE(16,4,G1:G8,0.3)",
    "_xlfn.AGGREGATE(17,4,G1:G8,1)", "_xlfn.AGGREGATE(18,4,G1:G8,0.3)", "_xlfn.AGGREGATE(19,4,G1:G8,3)",
    "_xlfn.AGGREGATE(4,6,N1:N6)", "_xlfn.AGGREGATE(1,4,A1:A5)",
};

// Text results must match exactly as strings unless both read as complex numbers. Numeric results
// here get the 1e-12 tolerance from Tables(). FIND with an empty search text and CONCAT with a
// truth value are exempted through kDeliberate.
const char* const kText[] = {
    "_xlfn.CONCAT(\"a\",1,TRUE)", "_xlfn.CONCAT(A1:A3)", "_xlfn.CONCAT(B1:B5)", "_xlfn.CONCAT(F1:F2,\"-\",E1)",
    "_xlfn.CONCAT(1/0,\"x\")",
    "_xlfn.TEXTJOIN(\", \",TRUE,B1:B5)", "_xlfn.TEXTJOIN(\"-\",FALSE,B1:B5)", "_xlfn.TEXTJOIN(\"\",TRUE,A1:A5)",
    "_xlfn.TEXTJOIN(\"/\",TRUE,\"a\",\"\",\"b\")",
    "FIND(\"b\",\"abcb\")", "FIND(\"b\",\"abcb\",3)", "FIND(\"B\",\"abc\")", "FIND(\"\",\"abc\")",
    "FIND(\"\",\"abc\",2)", "FIND(\"c\",\"abc\",5)", "FIND(\"l\",\"héllo\")", "FIND(\"a\",\"abc\",0)",
    "SEARCH(\"B\",\"abcb\")", "SEARCH(\"b?\",\"abcb\")", "SEARCH(\"c*b\",\"abcb\")", "SEARCH(\"~*\",\"a*b\")",
    "SEARCH(\"x\",\"abc\")", "SEARCH(\"b\",\"abcb\",3)", "SEARCH(\"É\",\"héllo\")",
    "PROPER(\"hello wORLD\")", "PROPER(\"it's 2nd-rate\")", "PROPER(\"élan vital\")",
    "EXACT(\"abc\",\"abc\")", "CLEAN(\"a\"&CHAR(9)&\"b\"&CHAR(10))", "T(\"x\")", "T(1)", "T(B1)", "T(A1)",
    "T(1/0)",
    "FIXED(1234.567)", "FIXED(1234.567,1)", "FIXED(-1234.567,-1)", "FIXED(1234.567,1,TRUE)",
    "FIXED(0.5,0)", "FIXED(-0.001,2)", "FIXED(1E+20)",
    "DOLLAR(1234.567)", "DOLLAR(1234.567,-2)", "DOLLAR(0.123,4)",
    "_xlfn.NUMBERVALUE(\"2.500,27\",\",\",\".\")", "_xlfn.NUMBERVALUE(\"3.5%\")", "_xlfn.NUMBERVALUE(\"\")",
    "_xlfn.NUMBERVALUE(\" 1 234 \")", "_xlfn.NUMBERVALUE(\"1.2.3\")", "_xlfn.NUMBERVALUE(\"12%%\")",
    "_xlfn.UNICHAR(66)", "_xlfn.UNICHAR(8364)", "_xlfn.UNICHAR(0)", "_xlfn.UNICHAR(128512)",
    "_xlfn.UNICODE(\"B\")", "_xlfn.UNICODE(\"€uro\")", "_xlfn.UNICODE(\"\")",
};

// The "_xlfn." prefix is how the newer function names are spelled inside XLSX files. The generated
// workbook stores that spelling and our parser is given the same text.
const char* const kLogical[] = {
    "_xlfn.IFNA(NA(),\"x\")", "_xlfn.IFNA(1/0,\"x\")", "_xlfn.IFNA(A2,\"x\")",
    "_xlfn.IFNA(VLOOKUP(4,H1:J5,2,FALSE),\"none\")",
    "_xlfn.SWITCH(2,1,\"a\",2,\"b\")", "_xlfn.SWITCH(3,1,\"a\",2,\"b\")", "_xlfn.SWITCH(3,1,\"a\",2,\"b\",\"c\")",
    "_xlfn.SWITCH(\"B\",\"a\",1,\"b\",2)", "_xlfn.SWITCH(A3,1,\"a\",3,\"c\")", "_xlfn.SWITCH(1/0,1,2)",
    "_xlfn.XOR(TRUE,FALSE)", "_xlfn.XOR(TRUE,TRUE)", "_xlfn.XOR(1,1,1)", "_xlfn.XOR(A1:A3)", "_xlfn.XOR(B1:B3)",
    "_xlfn.XOR(FALSE,0)",
};

// DATE(...) results are compared as serial numbers. On our side, cells holding date-times are read
// through DateTimeValue in OurResult, so a date result and a plain number with the same serial
// agree.
const char* const kDate[] = {
    "EDATE(DATE(2024,1,31),1)", "EDATE(DATE(2024,3,31),-1)", "EDATE(DATE(2023,1,31),1)",
    "EDATE(DATE(2024,1,15),12.9)", "EDATE(-1,1)", "EOMONTH(DATE(2024,1,15),1)", "EOMONTH(DATE(2024,1,15),0)",
    "EOMONTH(DATE(2024,1,15),-13)", "EOMONTH(C4,0)",
    "YEARFRAC(DATE(2024,1,1),DATE(2024,7,1))", "YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),1)",
    "YEARFRAC(DATE(2023,1,1),DATE(2023,7,1),1)", "YEARFRAC(DATE(2023,6,15),DATE(2024,3,1),1)",
    "YEARFRAC(DATE(2020,3,1),DATE(2024,2,15),1)", "YEARFRAC(DATE(2024,1,31),DATE(2024,2,29),0)",
    "YEARFRAC(DATE(2024,2,29),DATE(2025,2,28),0)", "YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),2)",
    "YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),3)", "YEARFRAC(DATE(2024,1,31),DATE(2024,3,31),4)",
    "YEARFRAC(DATE(2024,7,1),DATE(2024,1,1))", "YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),5)",
    "NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,31))", "NETWORKDAYS(DATE(2024,1,31),DATE(2024,1,1))",
    "NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,31),DATE(2024,1,15))",
    "NETWORKDAYS(DATE(2024,1,6),DATE(2024,1,7))",
    "NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),7)", "NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),11)",
    "NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),\"0000111\")",
    "NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),\"1111111\")",
    "WORKDAY(DATE(2024,1,5),1)", "WORKDAY(DATE(2024,1,5),-1)", "WORKDAY(DATE(2024,1,1),100)",
    "WORKDAY(DATE(2024,1,12),1,DATE(2024,1,15))", "WORKDAY(DATE(2024,1,6),0)",
    "WORKDAY.INTL(DATE(2024,1,5),1,7)", "WORKDAY.INTL(DATE(2024,1,1),10,\"0010001\")",
    "WORKDAY.INTL(DATE(2024,1,1),1,99)",
    "WEEKNUM(DATE(2024,1,1))", "WEEKNUM(DATE(2024,3,9))", "WEEKNUM(DATE(2024,3,9),2)",
    "WEEKNUM(DATE(2024,3,9),21)", "WEEKNUM(DATE(2023,1,1),2)", "WEEKNUM(DATE(2024,12,31),15)",
    "WEEKNUM(DATE(2024,1,1),3)",
    "_xlfn.ISOWEEKNUM(DATE(2021,1,3))", "_xlfn.ISOWEEKNUM(DATE(2024,12,30))", "_xlfn.ISOWEEKNUM(DATE(2026,1,1))",
    "_xlfn.DAYS(DATE(2024,3,1),DATE(2024,2,1))", "_xlfn.DAYS(\"2024-03-01\",\"2024-01-01\")",
    "DAYS360(DATE(2024,1,31),DATE(2024,3,31))", "DAYS360(DATE(2024,1,30),DATE(2024,3,31))",
    "DAYS360(DATE(2024,2,29),DATE(2024,3,31))", "DAYS360(DATE(2024,1,31),DATE(2024,3,31),TRUE)",
    "DAYS360(DATE(2024,3,31),DATE(2024,1,1))",
};

// G1:G8 = 2, 4, 4, 4, 5, 5, 7, 9 has mean 5. The squared deviations sum to 9+1+1+1+0+0+4+16 = 32,
// so VAR.P is 32/8 = 4 and STDEV.P is exactly 2. This table's numeric tolerance is 1e-10.
const char* const kStatistics[] = {
    "LARGE(G1:G8,1)", "LARGE(G1:G8,3)", "LARGE(G1:G8,0)", "LARGE(G1:G8,9)", "LARGE(G1:G8,2.5)",
    "SMALL(G1:G8,1)", "SMALL(N1:N6,2)", "SMALL(B1:B5,1)", "MEDIAN(G1:G8)", "MEDIAN(A1:A5)",
    "MEDIAN(N1:N6,1)", "MEDIAN(B1:B5)", "MODE(G1:G8)", "MODE(A1:A5)", "_xlfn.MODE.SNGL(1,2,2,3,3)",
    "PERCENTILE(G1:G8,0.3)", "PERCENTILE(G1:G8,1)", "PERCENTILE(G1:G8,1.1)",
    "_xlfn.PERCENTILE.INC(N1:N6,0.75)", "_xlfn.PERCENTILE.EXC(G1:G8,0.3)", "_xlfn.PERCENTILE.EXC(G1:G8,0.05)",
    "QUARTILE(G1:G8,1)", "QUARTILE(G1:G8,3)", "QUARTILE(G1:G8,5)", "_xlfn.QUARTILE.INC(N1:N6,2)",
    "_xlfn.QUARTILE.EXC(G1:G8,1)", "_xlfn.QUARTILE.EXC(G1:G8,0)",
    "RANK(4,G1:G8)", "RANK(4,G1:G8,1)", "RANK(6,G1:G8)", "_xlfn.RANK.EQ(5,G1:G8)", "_xlfn.RANK.AVG(4,G1:G8)",
    "_xlfn.RANK.AVG(4,G1:G8,1)",
    "_xlfn.STDEV.S(G1:G8)", "_xlfn.STDEV.P(G1:G8)", "_xlfn.VAR.S(N1:N6)", "_xlfn.VAR.P(N1:N6)",
    "STDEVA(A1:B5)", "STDEVPA(A1:B5)", "VARA(A1:B3)", "VARPA(A1:B3)", "AVERAGEA(A1:B5)", "MAXA(N1:N6,B1)",
    "MINA(A1:B5)", "AVERAGEA(1,TRUE)",
    "CORREL(A1:A5,M1:M5)", "PEARSON(A1:A5,M1:M5)", "CORREL(A1:A5,E1:E3)", "CORREL(A1:A3,B1:B3)",
    "COVAR(A1:A5,M1:M5)", "_xlfn.COVARIANCE.P(A1:A5,M1:M5)", "_xlfn.COVARIANCE.S(A1:A5,M1:M5)",
    "SLOPE(M1:M5,A1:A5)", "INTERCEPT(M1:M5,A1:A5)", "RSQ(M1:M5,A1:A5)", "STEYX(M1:M5,A1:A5)",
    "FORECAST(6,M1:M5,A1:A5)", "_xlfn.FORECAST.LINEAR(0,M1:M5,A1:A5)", "SLOPE(M1:M5,E1:E5)",
    "_xlfn.MAXIFS(A1:A5,B1:B5,\"ab*\")", "_xlfn.MINIFS(A1:A5,B1:B5,\"ab*\")", "_xlfn.MAXIFS(A1:A5,A1:A5,\">9\")",
    "_xlfn.MINIFS(J1:J5,H1:H5,\">2\",I1:I5,\"<s\")",
    "GEOMEAN(G1:G8)", "GEOMEAN(N1:N6)", "HARMEAN(G1:G8)", "TRIMMEAN(G1:G8,0.25)", "TRIMMEAN(N1:N6,0.5)",
    "TRIMMEAN(G1:G8,1)", "DEVSQ(G1:G8)", "KURT(G1:G8)", "KURT(N1:N6)", "KURT(1,2,3)", "SKEW(G1:G8)",
    "SKEW(N1:N6)", "_xlfn.SKEW.P(G1:G8)", "SKEW(1,1,1)",
    "PERCENTRANK(G1:G8,4)", "PERCENTRANK(G1:G8,6)", "PERCENTRANK(G1:G8,6,5)", "PERCENTRANK(G1:G8,10)",
    "_xlfn.PERCENTRANK.INC(N1:N6,0.5)", "_xlfn.PERCENTRANK.EXC(G1:G8,4)", "_xlfn.PERCENTRANK.EXC(G1:G8,8,2)",
    "STANDARDIZE(42,40,1.5)", "STANDARDIZE(1,0,0)", "FISHER(0.75)", "FISHER(1)", "FISHERINV(0.972955)",
    "ZTEST(G1:G8,4)", "_xlfn.Z.TEST(G1:G8,6,2)", "TTEST(A1:A5,M1:M5,2,1)", "TTEST(A1:A5,M1:M5,1,2)",
    "_xlfn.T.TEST(G1:G8,N1:N6,2,3)", "TTEST(A1:A5,M1:M5,3,1)", "FTEST(G1:G8,N1:N6)",
    "_xlfn.F.TEST(A1:A5,M1:M5)", "CHITEST(A1:A5,M1:M5)", "_xlfn.CHISQ.TEST(M1:M4,A1:A4)",
    "PROB(A1:A4,R1:R4,2,3)", "PROB(A1:A4,R1:R4,3)", "PROB(A1:A4,R1:R3,3)",
    "PROB(A1:A2,P1:P2,1)",
};

// Distribution functions are compared with a relative tolerance of 1e-9. Out-of-domain arguments
// such as CHIDIST(-1,2) or EXPONDIST(-1,10,TRUE) appear in kDeliberate, because the error we
// return differs from LibreOffice's value.
const char* const kDistributions[] = {
    "NORMDIST(42,40,1.5,TRUE)", "NORMDIST(42,40,1.5,FALSE)", "_xlfn.NORM.DIST(-1,0,1,TRUE)",
    "_xlfn.NORM.DIST(1,0,0,TRUE)", "NORMINV(0.908789,40,1.5)", "_xlfn.NORM.INV(0.001,0,1)",
    "_xlfn.NORM.INV(1,0,1)", "NORMSDIST(1.333333)", "_xlfn.NORM.S.DIST(1.333333,FALSE)",
    "_xlfn.NORM.S.DIST(-8,TRUE)", "NORMSINV(0.908789)", "_xlfn.NORM.S.INV(1E-10)", "_xlfn.NORM.S.INV(0)",
    "_xlfn.PHI(0.75)", "_xlfn.GAUSS(2)", "_xlfn.GAUSS(-0.5)", "_xlfn.GAUSS(1E-5)",
    "LOGNORMDIST(4,3.5,1.2)", "_xlfn.LOGNORM.DIST(4,3.5,1.2,FALSE)", "_xlfn.LOGNORM.DIST(0,3.5,1.2,TRUE)",
    "LOGINV(0.039084,3.5,1.2)", "_xlfn.LOGNORM.INV(0.5,0,1)",
    "TDIST(1.96,60,2)", "TDIST(1.96,60,1)", "TDIST(-1,5,1)", "TDIST(1,5,3)", "_xlfn.T.DIST(60,1,TRUE)",
    "_xlfn.T.DIST(8,3,FALSE)", "_xlfn.T.DIST(-1.5,4,TRUE)", "_xlfn.T.DIST.2T(1.96,60)", "_xlfn.T.DIST.RT(1.96,60)",
    "_xlfn.T.DIST(1,0,TRUE)", "TINV(0.05,10)", "_xlfn.T.INV(0.75,2)", "_xlfn.T.INV.2T(0.546449,60)",
    "_xlfn.T.INV(0.001,1)", "TINV(1,5)",
    "CHIDIST(18.307,10)", "_xlfn.CHISQ.DIST(0.5,1,TRUE)", "_xlfn.CHISQ.DIST(2,3,FALSE)",
    "_xlfn.CHISQ.DIST.RT(3,4)", "CHIINV(0.050001,10)", "_xlfn.CHISQ.INV(0.93,1)", "_xlfn.CHISQ.INV(0.6,2)",
    "_xlfn.CHISQ.INV.RT(0.05,10)", "CHIDIST(-1,2)", "_xlfn.CHISQ.DIST(0,2,FALSE)",
    "FDIST(15.2069,6,4)", "_xlfn.F.DIST(15.2069,6,4,TRUE)", "_xlfn.F.DIST(15.2069,6,4,FALSE)",
    "_xlfn.F.DIST.RT(15.2069,6,4)", "FINV(0.01,6,4)", "_xlfn.F.INV(0.01,6,4)", "_xlfn.F.INV.RT(0.01,6,4)",
    "FDIST(1,0,4)",
    "BINOMDIST(6,10,0.5,FALSE)", "_xlfn.BINOM.DIST(6,10,0.5,TRUE)", "BINOMDIST(6.9,10,0.5,FALSE)",
    "BINOMDIST(11,10,0.5,FALSE)", "BINOMDIST(3,10,1.5,TRUE)", "CRITBINOM(6,0.5,0.75)",
    "_xlfn.BINOM.INV(100,0.3,0.01)", "CRITBINOM(10,0.5,1)",
    "POISSON(2,5,FALSE)", "POISSON(2,5,TRUE)", "_xlfn.POISSON.DIST(10,3.2,TRUE)", "POISSON(-1,5,TRUE)",
    "POISSON(0,0,FALSE)",
    "EXPONDIST(0.2,10,TRUE)", "_xlfn.EXPON.DIST(0.2,10,FALSE)", "EXPONDIST(-1,10,TRUE)",
    "GAMMADIST(10.00001131,9,2,FALSE)", "_xlfn.GAMMA.DIST(10.00001131,9,2,TRUE)", "GAMMAINV(0.068094,9,2)",
    "_xlfn.GAMMA.INV(0.5,0.5,1)", "GAMMALN(4.5)", "_xlfn.GAMMALN.PRECISE(0.1)", "GAMMALN(0)",
    "_xlfn.GAMMA(2.5)", "_xlfn.GAMMA(-3.75)", "_xlfn.GAMMA(0)", "_xlfn.GAMMA(-1)",
    "BETADIST(2,8,10,1,3)", "_xlfn.BETA.DIST(2,8,10,TRUE,1,3)", "_xlfn.BETA.DIST(2,8,10,FALSE,1,3)",
    "_xlfn.BETA.DIST(0.4,2,3,TRUE)", "BETAINV(0.685470581,8,10,1,3)", "_xlfn.BETA.INV(0.2,4,5)",
    "BETADIST(4,8,10,1,3)",
    "WEIBULL(105,20,100,TRUE)", "_xlfn.WEIBULL.DIST(105,20,100,FALSE)", "WEIBULL(-1,20,100,TRUE)",
    "HYPGEOMDIST(1,4,8,20)", "_xlfn.HYPGEOM.DIST(1,4,8,20,TRUE)", "_xlfn.HYPGEOM.DIST(1,4,8,20,FALSE)",
    "HYPGEOMDIST(5,4,8,20)",
    "NEGBINOMDIST(10,5,0.25)", "_xlfn.NEGBINOM.DIST(10,5,0.25,TRUE)", "_xlfn.NEGBINOM.DIST(10,5,0.25,FALSE)",
    "CONFIDENCE(0.05,2.5,50)", "_xlfn.CONFIDENCE.NORM(0.05,2.5,50)", "_xlfn.CONFIDENCE.T(0.05,1,50)",
    "_xlfn.CONFIDENCE.T(0.05,1,1)", "CONFIDENCE(1.5,2.5,50)",
};

// Empty arguments such as PV(0.08/12,240,500,,1) test an omitted optional argument in the middle
// of a call, written identically for both programs. The fixture ranges double as cash flows.
// IRR(P1:P2) reads 4 then 2, both positive, so no rate solves it, and it is listed under
// kNoSolution.
const char* const kFinancial[] = {
    "PV(0.08/12,240,500)", "PV(0.08/12,240,500,,1)", "PV(0,10,100,50)", "PV(0.05,10,0,1000)",
    "FV(0.06/12,10,-200,-500,1)", "FV(0.12/12,12,-1000)", "FV(0,12,-100,-50)", "FV(0.11/12,35,-2000,,1)",
    "PMT(0.08/12,10,10000)", "PMT(0.08/12,10,10000,0,1)", "PMT(0.06/12,18*12,0,50000)", "PMT(0,10,1000)",
    "PMT(0.1,0,100)",
    "IPMT(0.1/12,1,36,8000)", "IPMT(0.1,3,3,8000)", "IPMT(0.1,1,3,8000,0,1)", "IPMT(0.1,2,3,8000,0,1)",
    "IPMT(0.1,4,3,8000)", "PPMT(0.1/12,1,24,2000)", "PPMT(0.08,10,10,200000)", "PPMT(0.08,2,10,200000,0,1)",
    "NPER(0.12/12,-100,-1000,10000,1)", "NPER(0.12/12,-100,-1000,10000)", "NPER(0.12/12,-100,-1000)",
    "NPER(0,-100,1000)", "NPER(0.1,100,1000)",
    "RATE(4*12,-200,8000)", "RATE(4*12,-200,8000)*12", "RATE(10,-100,1000,0,1)", "RATE(60,-1000,50000,0,0,0.01)",
    "RATE(10,100,1000)",
    "NPV(0.1,-10000,3000,4200,6800)", "NPV(0.08,E1:E3,-5000)", "NPV(0.1,A1:B5)", "NPV(-1,1,2)",
    "IRR(N1:N6)", "IRR(P1:P2)", "IRR(A1:A5)", "IRR(N1:N3,-0.5)",
    "MIRR(N1:N6,0.1,0.12)", "MIRR(A1:A5,0.1,0.12)",
    "SLN(30000,7500,10)", "SLN(30000,7500,0)", "SYD(30000,7500,10,1)", "SYD(30000,7500,10,10)",
    "SYD(30000,7500,10,11)",
    "DB(1000000,100000,6,1,7)", "DB(1000000,100000,6,2,7)", "DB(1000000,100000,6,7,7)", "DB(1000000,100000,6,6)",
    "DB(1000000,100000,6,8,7)",
    "DDB(2400,300,10*365,1)", "DDB(2400,300,10*12,1,2)", "DDB(2400,300,10,1,2)", "DDB(2400,300,10,10)",
    "DDB(2400,300,10,8,1.5)", "DDB(2400,300,10,11)",
    "VDB(2400,300,10*365,0,1)", "VDB(2400,300,10*12,0,1)", "VDB(2400,300,10,0,1)", "VDB(2400,300,10,6,10)",
    "VDB(2400,300,10,6,10,1.5)", "VDB(2400,300,10,6,10,1.5,TRUE)", "VDB(2400,300,10,0,10)",
    "VDB(2400,300,10,2,5)",
    "EFFECT(0.0525,4)", "EFFECT(0.1,0.5)", "NOMINAL(0.053543,4)", "NOMINAL(-0.1,4)",
    "CUMIPMT(0.09/12,30*12,125000,13,24,0)", "CUMIPMT(0.09/12,30*12,125000,1,1,0)",
    "CUMPRINC(0.09/12,30*12,125000,13,24,0)", "CUMPRINC(0.09/12,30*12,125000,1,1,1)",
    "CUMIPMT(0.09/12,30*12,125000,13,24,2)",
    "_xlfn.PDURATION(0.025,2000,2200)", "_xlfn.RRI(96,10000,11000)", "ISPMT(0.1/12,1,36,8000000)",
    "FVSCHEDULE(1,R1:R4)", "DOLLARDE(1.02,16)", "DOLLARDE(1.1,32)", "DOLLARFR(1.125,16)", "DOLLARFR(1.125,32)",
    "DISC(DATE(2018,1,7),DATE(2048,1,1),97.975,100,1)", "INTRATE(DATE(2008,2,15),DATE(2008,5,15),1000000,1014420,2)",
    "RECEIVED(DATE(2008,2,15),DATE(2008,5,15),1000000,0.0575,2)", "PRICEDISC(DATE(2008,2,16),DATE(2008,3,1),0.0525,100,2)",
    "YIELDDISC(DATE(2008,2,16),DATE(2008,3,1),99.795,100,2)",
    "TBILLPRICE(DATE(2008,3,31),DATE(2008,6,1),0.09)", "TBILLYIELD(DATE(2008,3,31),DATE(2008,6,1),98.45)",
    "TBILLEQ(DATE(2008,3,31),DATE(2008,6,1),0.0914)", "TBILLEQ(DATE(2008,1,1),DATE(2008,12,1),0.05)",
    "ACCRINTM(DATE(2008,4,1),DATE(2008,6,15),0.1,1000,3)", "ACCRINTM(DATE(2008,4,1),DATE(2008,6,15),0.1,1000)",
    "ACCRINT(DATE(2008,3,1),DATE(2008,8,31),DATE(2008,5,1),0.1,1000,2,0)",
    "ACCRINT(DATE(2008,3,5),DATE(2008,8,31),DATE(2008,5,1),0.1,1000,2,0,FALSE)",
    "ACCRINT(DATE(2007,4,5),DATE(2008,8,31),DATE(2008,5,1),0.1,1000,2,0,TRUE)",
    "ACCRINT(DATE(2008,3,1),DATE(2008,8,31),DATE(2008,5,1),0.1,1000,4,1)",
    "COUPDAYBS(DATE(2011,1,25),DATE(2011,11,15),2,1)", "COUPDAYS(DATE(2011,1,25),DATE(2011,11,15),2,1)",
    "COUPDAYSNC(DATE(2011,1,25),DATE(2011,11,15),2,1)", "COUPNCD(DATE(2011,1,25),DATE(2011,11,15),2,1)",
    "COUPNUM(DATE(2007,1,25),DATE(2008,11,15),2,1)", "COUPPCD(DATE(2011,1,25),DATE(2011,11,15),2,1)",
    "COUPDAYBS(DATE(2011,1,25),DATE(2011,11,15),4,0)", "COUPDAYSNC(DATE(2011,1,25),DATE(2011,11,30),2,0)",
    "COUPNCD(DATE(2011,1,25),DATE(2011,11,30),4,0)", "COUPDAYS(DATE(2011,1,25),DATE(2011,11,15),1,3)",
    "PRICE(DATE(2008,2,15),DATE(2017,11,15),0.0575,0.065,100,2,0)",
    "PRICE(DATE(2008,2,15),DATE(2017,11,15),0.0575,0.065,100,2,1)",
    "PRICE(DATE(2008,2,15),DATE(2008,11,15),0.0575,0.065,100,2,0)",
    "PRICE(DATE(2008,2,15),DATE(2017,11,15),0.0575,0.065,100,4,4)",
    "YIELD(DATE(2008,2,15),DATE(2016,11,15),0.0575,95.04287,100,2,0)",
    "YIELD(DATE(2008,2,15),DATE(2008,11,15),0.0575,99.5,100,2,0)",
    "YIELD(DATE(2008,2,15),DATE(2016,11,15),0.0575,95.04287,100,3,0)",
    "DURATION(DATE(2018,7,1),DATE(2048,1,1),0.08,0.09,2,1)",
    "MDURATION(DATE(2008,1,1),DATE(2016,1,1),0.08,0.09,2,1)",
    "XNPV(0.09,A1:A5,H1:H5)", "XNPV(0.09,N1:N3,G1:G3)", "XIRR(N1:N3,H1:H3)", "XIRR(A1:A5,H1:H5)",
};

// Complex results such as IMSUM("3+4i","5-3i") are texts, compared through ComplexParts with a
// fixed relative bound rather than by string equality. Real-valued results here use the tolerance
// 1e-12.
const char* const kEngineering[] = {
    "DEC2BIN(9)", "DEC2BIN(9,8)", "DEC2BIN(-100)", "DEC2BIN(512)", "DEC2BIN(9,2)", "DEC2OCT(58,3)",
    "DEC2OCT(-100)", "DEC2HEX(100,4)", "DEC2HEX(-54)", "DEC2HEX(549755813888)", "BIN2DEC(1100100)",
    "BIN2DEC(1111111111)", "BIN2DEC(\"102\")", "BIN2HEX(11111011,4)", "BIN2HEX(1110)",
    "BIN2HEX(1111111111)", "BIN2OCT(1001,3)", "BIN2OCT(1111111111)", "HEX2BIN(\"F\",8)",
    "HEX2BIN(\"B7\")", "HEX2BIN(\"FFFFFFFE00\")", "HEX2BIN(\"200\")", "HEX2DEC(\"A5\")",
    "HEX2DEC(\"FFFFFFFF5B\")", "HEX2DEC(\"3DA408B9\")", "HEX2OCT(\"F\",3)", "HEX2OCT(\"FFFFFFFF00\")",
    "OCT2BIN(3,3)", "OCT2BIN(7777777000)", "OCT2DEC(54)", "OCT2DEC(7777777533)", "OCT2HEX(100,4)",
    "OCT2HEX(7777777533)",
    "_xlfn.BITAND(1,5)", "_xlfn.BITAND(13,25)", "_xlfn.BITOR(23,10)", "_xlfn.BITXOR(5,3)",
    "_xlfn.BITLSHIFT(4,2)", "_xlfn.BITRSHIFT(13,2)", "_xlfn.BITLSHIFT(4,-2)", "_xlfn.BITAND(-1,5)",
    "_xlfn.BITAND(1.5,5)", "_xlfn.BITLSHIFT(2^47,1)",
    "DELTA(5,4)", "DELTA(5,5)", "DELTA(0.5)", "GESTEP(5,4)", "GESTEP(-4,-5)", "GESTEP(-1)",
    "ERF(0.745)", "ERF(1,2)", "ERF(-1)", "ERFC(1)", "ERFC(-1)", "_xlfn.ERF.PRECISE(0.5)",
    "_xlfn.ERFC.PRECISE(0.5)",
    "BESSELI(1.5,1)", "BESSELJ(1.9,2)", "BESSELK(1.5,1)", "BESSELY(2.5,1)", "BESSELY(0,1)", "BESSELJ(1,-1)",
    "CONVERT(1,\"lbm\",\"kg\")", "CONVERT(68,\"F\",\"C\")", "CONVERT(2.5,\"ft\",\"sec\")",
    "CONVERT(100,\"km\",\"mi\")", "CONVERT(1,\"hr\",\"mn\")", "CONVERT(1,\"atm\",\"Pa\")",
    "CONVERT(1,\"gal\",\"l\")", "CONVERT(1,\"m2\",\"ft2\")", "CONVERT(1,\"km2\",\"ha\")",
    "CONVERT(1,\"byte\",\"bit\")", "CONVERT(1,\"kibyte\",\"byte\")", "CONVERT(100,\"C\",\"K\")",
    "CONVERT(0,\"K\",\"F\")", "CONVERT(1,\"BTU\",\"J\")", "CONVERT(1,\"HP\",\"W\")",
    "CONVERT(1,\"T\",\"ga\")", "CONVERT(60,\"mph\",\"m/s\")", "CONVERT(1,\"in\",\"mm\")",
    "CONVERT(1,\"xyz\",\"m\")", "CONVERT(1,\"yd\",\"cm\")", "CONVERT(1,\"mi\",\"Nmi\")",
    "CONVERT(1,\"lbf\",\"N\")", "CONVERT(1,\"cal\",\"J\")", "CONVERT(1,\"ozm\",\"g\")",
    "CONVERT(1,\"m3\",\"l\")", "CONVERT(1,\"cup\",\"tsp\")", "CONVERT(1,\"day\",\"sec\")",
    "CONVERT(1,\"psi\",\"mmHg\")", "CONVERT(1,\"Reau\",\"C\")", "CONVERT(1,\"Rank\",\"K\")",
    "COMPLEX(3,4)", "COMPLEX(3,4,\"j\")", "COMPLEX(0,1)", "COMPLEX(1,0)", "COMPLEX(0,-1)", "COMPLEX(1.5,-2.25)",
    "COMPLEX(1,1,\"k\")", "IMABS(\"5+12i\")", "IMAGINARY(\"3+4i\")", "IMAGINARY(\"-j\")", "IMAGINARY(4)",
    "IMREAL(\"6-9i\")", "IMARGUMENT(\"3+4i\")", "IMARGUMENT(0)", "IMCONJUGATE(\"3+4i\")",
    "IMSUM(\"3+4i\",\"5-3i\")", "IMSUB(\"13+4i\",\"5+3i\")", "IMPRODUCT(\"3+4i\",\"5-3i\")",
    "IMPRODUCT(\"1+2i\",30)", "IMDIV(\"-238+240i\",\"10+24i\")", "IMDIV(\"1\",0)", "IMPOWER(\"2+3i\",3)",
    "IMSQRT(\"1+i\")", "IMEXP(\"1+i\")", "IMLN(\"3+4i\")", "IMLOG10(\"3+4i\")", "IMLOG2(\"3+4i\")",
    "IMSIN(\"4+3i\")", "IMCOS(\"1+i\")", "IMTAN(\"4+3i\")", "IMSINH(\"4+3i\")",
    "IMCOSH(\"4+3i\")", "IMSEC(\"4+3i\")", "IMSECH(\"4+3i\")", "IMCSC(\"4+3i\")",
    "IMCSCH(\"4+3i\")", "IMCOT(\"4+3i\")", "IMSUM(\"1+i\",\"1+j\")", "IMABS(\"x\")",
    "IMLN(0)", "IMSUM(\"1e2+1.5e-1i\",\"i\")",
};

// Column Z holds the catalogue from row 1, so Z1 contains the first formula, ABS(-2.5).
// ISFORMULA(Z1) here and FORMULATEXT(Z1) in kLookup therefore read a formula cell on both sides.
// ROW() and COLUMN() agree because each formula sits in the same row of column Z in both
// workbooks.
const char* const kInfo[] = {
    "_xlfn.ISFORMULA(A1)", "_xlfn.ISFORMULA(Z1)", "ISEVEN(2.5)", "ISEVEN(-1)", "ISEVEN(B4)", "ISODD(3)",
    "ISODD(\"x\")", "N(7)", "N(\"7\")", "N(TRUE)", "N(B1)", "N(A3)", "N(1/0)", "TYPE(1)", "TYPE(\"a\")",
    "TYPE(TRUE)", "TYPE(1/0)", "TYPE(A1)", "TYPE(B1)", "TYPE(B4)", "_xlfn.SHEET()", "_xlfn.SHEET(A1)",
    "_xlfn.SHEET(\"Sheet1\")", "_xlfn.SHEET(\"Nope\")", "_xlfn.SHEETS()", "_xlfn.SHEETS(A1:B2)",
    "CELL(\"address\",B3)", "CELL(\"row\",C7)", "CELL(\"col\",C7)", "CELL(\"contents\",A2)",
    "CELL(\"contents\",B1)", "CELL(\"type\",A1)", "CELL(\"type\",B1)", "CELL(\"type\",B4)",
    "CELL(\"protect\",A1)", "CELL(\"format\",A1)", "CELL(\"prefix\",B1)", "CELL(\"prefix\",A1)",
    "CELL(\"nonsense\",A1)", "INFO(\"numfile\")",
};

// Functions that answer with arrays, read in one cell through INDEX or an aggregate.
const char* const kArrays[] = {
    "SUM(TRANSPOSE(A1:A5))", "INDEX(TRANSPOSE(H1:J5),3,2)", "INDEX(TRANSPOSE(H1:J5),2,4)",
    "COLUMNS(TRANSPOSE(A1:A5))", "INDEX(MMULT(P1:Q2,P1:Q2),1,1)", "INDEX(MMULT(P1:Q2,P1:Q2),2,2)",
    "INDEX(MMULT(A1:A5,TRANSPOSE(A1:A5)),3,4)", "SUM(MMULT(TRANSPOSE(A1:A5),M1:M5))",
    "MMULT(P1:Q2,A1:A5)", "INDEX(MINVERSE(P1:Q2),1,1)", "INDEX(MINVERSE(P1:Q2),2,1)",
    "INDEX(MINVERSE({2,1,1;1,3,2;1,0,0}),2,3)", "MINVERSE({1,2;2,4})", "MINVERSE(A1:A5)",
    "MDETERM(MMULT(P1:Q2,P1:Q2))", "SUM(_xlfn.MUNIT(4))", "INDEX(_xlfn.MUNIT(3),2,3)",
    "INDEX(_xlfn.MUNIT(3),3,3)", "INDEX(FREQUENCY(G1:G8,{3,5}),1)", "INDEX(FREQUENCY(G1:G8,{3,5}),2)",
    "INDEX(FREQUENCY(G1:G8,{3,5}),3)", "INDEX(FREQUENCY(N1:N6,A1:A3),4)", "INDEX(FREQUENCY(G1:G8,{5,3}),1)",
    "SUM(FREQUENCY(G1:G8,A1:A5))", "INDEX(FREQUENCY(B1:B5,A1:A2),1)", "INDEX(_xlfn.MODE.MULT(G1:G8),1)",
    "INDEX(_xlfn.MODE.MULT({1,1,2,2,3}),2)", "SUM(_xlfn.MODE.MULT({1,1,2,2,3}))", "_xlfn.MODE.MULT(A1:A5)",
    "INDEX(LINEST(M1:M5,A1:A5),1)", "INDEX(LINEST(M1:M5,A1:A5),2)", "INDEX(LINEST(M1:M5),1)",
    "INDEX(LINEST(M1:M5,A1:A5,TRUE,TRUE),2,1)", "INDEX(LINEST(M1:M5,A1:A5,TRUE,TRUE),2,2)",
    "INDEX(LINEST(M1:M5,A1:A5,TRUE,TRUE),3,1)", "INDEX(LINEST(M1:M5,A1:A5,TRUE,TRUE),3,2)",
    "INDEX(LINEST(M1:M5,A1:A5,TRUE,TRUE),4,1)", "INDEX(LINEST(M1:M5,A1:A5,TRUE,TRUE),4,2)",
    "INDEX(LINEST(M1:M5,A1:A5,TRUE,TRUE),5,1)", "INDEX(LINEST(M1:M5,A1:A5,TRUE,TRUE),5,2)",
    "INDEX(LINEST(M1:M5,A1:A5,FALSE,TRUE),1,1)", "INDEX(LINEST(M1:M5,A1:A5,FALSE,TRUE),2,1)",
    "INDEX(LINEST(M1:M5,A1:A5,FALSE,TRUE),3,1)", "INDEX(LINEST(M1:M5,A1:A5,FALSE,TRUE),4,1)",
    "INDEX(LINEST(M1:M5,A1:A5,FALSE,TRUE),5,2)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),1,1)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),1,2)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),1,3)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),2,2)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),2,3)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),3,1)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),4,1)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),4,2)",
    "INDEX(LINEST({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},TRUE,TRUE),5,2)",
    "INDEX(LINEST({-3,0.5,12,-7.25,100},{1,2,3,4,5;2.5,3.1,4.8,6,7.4}),1,1)",
    "INDEX(LOGEST(M1:M5,A1:A5),1)", "INDEX(LOGEST(M1:M5,A1:A5),2)", "INDEX(LOGEST(M1:M5,A1:A5,TRUE,TRUE),2,1)",
    "INDEX(LOGEST(M1:M5,A1:A5,TRUE,TRUE),3,1)", "INDEX(LOGEST(M1:M5,A1:A5,FALSE),1,1)", "LOGEST(N1:N6)",
    "TREND(M1:M5,A1:A5,6)", "INDEX(TREND(M1:M5,A1:A5),3)", "INDEX(TREND(M1:M5,A1:A5,{6,7}),2)",
    "TREND(M1:M5,A1:A5,6,FALSE)", "INDEX(TREND({-3;0.5;12;-7.25;100},{1,2.5;2,3.1;3,4.8;4,6;5,7.4},{6,8}),1)",
    "GROWTH(M1:M5,A1:A5,6)", "INDEX(GROWTH(M1:M5),2)", "GROWTH(M1:M5,A1:A5,0,FALSE)",
    "SUMPRODUCT((A1:A5>2)*M1:M5)", "SUMPRODUCT((G1:G8>4)*G1:G8)", "SUMPRODUCT(--(K1:K4=\"lime\"))",
    "SUMPRODUCT((A1:A5>1)*(M1:M5<7),E1:E5)", "SUMPRODUCT(A1:A5*{1;2;3;4;5})", "SUMPRODUCT(LEN(F1:F4))",
    "SUMPRODUCT((H1:H5>=5)*J1:J5)", "INDEX({1,2;3,4},2,1)", "SUM(INDEX({1,2;3,4},0,2))",
    "SUM(INDEX(MMULT(P1:Q2,P1:Q2),0,1))",
};

// Typical values over a grid of arguments: each pattern's "{x}" is replaced by every value.
std::vector<std::string> Grid(const std::vector<std::string>& patterns, const std::vector<std::string>& values) {
  // The output is pattern-major: patterns {P,Q} with values {1,2} give P(1), P(2), Q(1), Q(2).
  // This order fixes the row of each formula. kDeliberate names the substituted text:
  // "_xlfn.COMBINA(ABS(-0.3)+1,2)" comes from the pattern "_xlfn.COMBINA(ABS({x})+1,2)" with the
  // value "-0.3".
  std::vector<std::string> out;
  for (const std::string& p : patterns)
    for (const std::string& v : values) {
      std::string f = p;
      // Replaces every "{x}", not only the first: "IMCONJUGATE(COMPLEX({x},{x}))" with "7" becomes
      // "IMCONJUGATE(COMPLEX(7,7))". Each search starts again at the beginning, so a value must
      // not itself contain "{x}". The substitution is plain text, so "-3" in "{x}/2" gives "-3/2",
      // and the formula's operator precedence decides the rest.
      for (size_t at; (at = f.find("{x}")) != std::string::npos;) f.replace(at, 3, v);
      out.push_back(f);
    }
  return out;
}

// Inverse functions receive (ABS(x)+0.5)/5, which maps the values into 0.1..0.78: -3 gives 0.7, 0
// gives 0.1 and 3.4 gives 0.78, so every probability stays inside (0,1). Arguments that must not
// be negative are wrapped as ABS(x) or ABS(x)+0.1, and the raw signed value is kept where
// negatives are valid.
std::vector<std::string> DistributionGrid() {
  return Grid(
      {"_xlfn.NORM.DIST({x},1.5,2.5,TRUE)", "_xlfn.NORM.DIST({x},1.5,2.5,FALSE)", "_xlfn.NORM.S.DIST({x}/2,TRUE)",
       "_xlfn.T.DIST({x},7,TRUE)", "_xlfn.T.DIST({x},3,FALSE)", "_xlfn.T.DIST.2T(ABS({x}),12)",
       "_xlfn.LOGNORM.DIST(ABS({x})+0.1,0.5,0.8,TRUE)", "_xlfn.CHISQ.DIST(ABS({x}),5,TRUE)",
       "_xlfn.CHISQ.DIST(ABS({x})+0.5,3,FALSE)", "_xlfn.CHISQ.DIST.RT(ABS({x}),9)",
       "_xlfn.F.DIST(ABS({x}),4,9,TRUE)", "_xlfn.F.DIST.RT(ABS({x}),3,20)", "_xlfn.F.DIST(ABS({x})+0.2,5,7,FALSE)",
       "_xlfn.GAMMA.DIST(ABS({x}),2.5,1.5,TRUE)", "_xlfn.GAMMA.DIST(ABS({x})+0.1,0.7,2,FALSE)",
       "_xlfn.BETA.DIST((ABS({x})+0.5)/5,2.5,1.5,TRUE)", "_xlfn.BETA.DIST((ABS({x})+0.5)/5,3,4,FALSE)",
       "_xlfn.WEIBULL.DIST(ABS({x}),1.5,2,TRUE)", "_xlfn.EXPON.DIST(ABS({x}),0.7,TRUE)",
       "_xlfn.BINOM.DIST(ABS({x})*2,12,0.35,TRUE)", "_xlfn.BINOM.DIST(ABS({x})*2,12,0.35,FALSE)",
       "_xlfn.POISSON.DIST(ABS({x})*2,3.7,TRUE)", "_xlfn.POISSON.DIST(ABS({x})*2,3.7,FALSE)",
       "_xlfn.NEGBINOM.DIST(ABS({x})*2,4,0.45,TRUE)", "_xlfn.HYPGEOM.DIST(ABS({x}),6,9,30,TRUE)",
       "_xlfn.NORM.INV((ABS({x})+0.5)/5,10,3)", "_xlfn.T.INV((ABS({x})+0.5)/5,6)",
       "_xlfn.CHISQ.INV((ABS({x})+0.5)/5,4)", "_xlfn.F.INV((ABS({x})+0.5)/5,5,8)",
       "_xlfn.GAMMA.INV((ABS({x})+0.5)/5,3,2)", "_xlfn.BETA.INV((ABS({x})+0.5)/5,2,5)",
       "_xlfn.LOGNORM.INV((ABS({x})+0.5)/5,1,0.5)", "_xlfn.BINOM.INV(20,0.4,(ABS({x})+0.5)/5)",
       "GAMMALN(ABS({x})+0.3)", "_xlfn.GAMMA({x}+0.25)", "_xlfn.NORM.S.DIST({x},FALSE)",
       "_xlfn.LOGNORM.DIST(ABS({x})+0.1,0.5,0.8,FALSE)", "_xlfn.WEIBULL.DIST(ABS({x}),1.5,2,FALSE)",
       "_xlfn.EXPON.DIST(ABS({x}),0.7,FALSE)", "_xlfn.T.DIST.RT({x},5)", "_xlfn.GAUSS({x})", "_xlfn.PHI({x})",
       "FISHERINV({x})"},
      {"-3", "-2", "-1.75", "-1.25", "-0.9", "-0.5", "-0.1", "0", "0.3", "0.75", "1.1", "1.5", "2",
       "2.6", "3.4"});
}

// Interest rates for FinancialGrid. Some patterns reuse the rate as a period or price:
// "DDB(10000,1000,8,{x}*30+1)" asks for period 1.03 at 0.001 and period 7 at 0.2, inside the life
// of 8. "90+{x}*100" gives YIELD prices from 90.1 to 110.
const std::vector<std::string> kRates = {"0.001", "0.005", "0.01", "0.025", "0.04", "0.06",
                                         "0.08", "0.1", "0.12", "0.2"};
// Mixed signs, zero, values just below and at 1, and one number in exponent form ("1E-3"), all for
// MathGrid. For example, "ROMAN(ABS({x})*30)" turns -12.125 into ROMAN(363.75), so the
// fraction-dropping rule of ROMAN is compared as well.
const std::vector<std::string> kNumbers = {"-12.125", "-7.5", "-2.25", "-1",      "-0.3", "0",
                                           "0.45",    "0.999", "1",   "2.5",     "3.14159", "7",
                                           "10.75",   "55",  "123.456", "1E-3"};
// Each entry is a DATE() expression rather than a serial, so both programs compute the date
// themselves. The list includes leap days and month ends, the cases where EDATE, EOMONTH, DAYS360
// and YEARFRAC branch. Several WEEKNUM results built from these entries are listed under kWeek53.
const std::vector<std::string> kDates = {
    "DATE(2020,2,29)", "DATE(2021,1,31)", "DATE(2023,12,31)", "DATE(2024,3,15)", "DATE(2019,7,4)",
    "DATE(2022,8,31)", "DATE(2024,2,28)", "DATE(2025,6,30)", "DATE(2018,11,30)", "DATE(2026,1,1)",
    "DATE(2027,2,28)", "DATE(2028,12,30)"};
// Integers for EngineeringGrid, from -300 to 511. Patterns scale them: "DEC2HEX({x}*100000)" asks
// for 51100000 at 511 and -30000000 at -300. 511 = 2^9 - 1 is the largest value DEC2BIN can write.
const std::vector<std::string> kIntegers = {"-300", "-200", "-45", "-17", "-1", "0",  "1",   "2",  "7",
                                            "12",   "63",   "100", "128", "255", "300", "400", "511"};
// Values in (0,1) for the statistics patterns. "LARGE(G1:G8,{x}*8+1)" asks k from 1.4 to 8.6, past
// the 8 values of G1:G8. PERCENTILE.EXC on eight values accepts only 1/9..8/9, which is why 0.1,
// 0.9 and 0.95 appear in kDeliberate.
const std::vector<std::string> kFractions = {"0.05", "0.1", "0.2", "0.25", "0.33", "0.5",
                                             "0.66", "0.75", "0.9", "0.95"};
// Each entry already carries its own double quotes, so it substitutes as a text literal. The list
// has the empty text "", a text padded with spaces and one that reads as a number ("12.5").
// Patterns such as "LEN({x})*1234.5678" turn the length into a number for FIXED and DOLLAR.
const std::vector<std::string> kTexts = {
    "\"abc\"", "\"Hello World\"", "\"a-b-c\"", "\"\xC3\x84\xC3\x96\xC3\x9C \xC3\xA4\xC3\xB6\xC3\xBC\"",
    "\"  x  \"", "\"12.5\"", "\"\"", "\"MiXeD cAsE\"", "\"x.y.z\"", "\"o'neil-smith\""};


// Rates go into loan, depreciation, bond and bill functions. NPV, XNPV and MIRR take their cash
// flows from N1:N6 and N1:N3 of the fixture. XNPV reads H1:H3 = 1, 3, 5 as its dates. The
// TBILLPRICE pattern's formulas all fall under one wildcard key of kDeliberate.
std::vector<std::string> FinancialGrid() {
  return Grid({"PV({x},36,-250)", "PV({x},36,-250,1000,1)", "FV({x},24,-100,-1000)", "FV({x},24,-100,,1)",
               "PMT({x},60,25000)", "PMT({x},60,25000,-5000,1)", "IPMT({x},5,60,25000)",
               "IPMT({x},5,60,25000,0,1)", "PPMT({x},5,60,25000)", "PPMT({x},60,60,25000,100,1)",
               "NPER({x},-500,20000)", "NPER({x},-500,20000,-1000,1)", "RATE(60,-500,20000*(1+{x}))",
               "RATE(12,-100,1000*(1-{x}),0,1)", "NPV({x},N1:N6)", "XNPV({x},N1:N3,H1:H3)",
               "EFFECT({x}+0.01,12)", "NOMINAL({x}+0.01,4)", "CUMIPMT({x},60,25000,1,12,0)",
               "CUMPRINC({x},60,25000,13,24,1)", "DDB(10000,1000,8,{x}*30+1)", "DB(10000,1000,8,1+{x}*30)",
               "SYD(10000,1000,8,1+{x}*30)", "VDB(10000,1000,8,0,{x}*30+1)", "MIRR(N1:N6,{x},0.05)",
               "_xlfn.PDURATION({x},1000,1500)", "_xlfn.RRI(10,1000,1000*(1+{x})^10)",
               "PRICE(DATE(2020,3,1),DATE(2029,9,15),0.06,{x},100,2,0)",
               "PRICE(DATE(2020,3,1),DATE(2029,9,15),0.06,{x},100,4,1)",
               "YIELD(DATE(2020,3,1),DATE(2029,9,15),0.06,90+{x}*100,100,2,0)",
               "DISC(DATE(2020,3,1),DATE(2021,9,15),100-{x}*50,100,0)",
               "ACCRINTM(DATE(2020,3,1),DATE(2021,9,15),{x},1000,1)",
               "TBILLPRICE(DATE(2020,3,1),DATE(2020,9,15),{x})"},
              kRates);
}

// Every date pattern is combined with each kDates expression. The WEEKNUM patterns cover types 1,
// 2, 11 to 14, 16, 17 and 21, so the year-end weeks of each start day enter the comparison.
std::vector<std::string> DateGrid() {
  return Grid({"EDATE({x},1)", "EDATE({x},-13)", "EOMONTH({x},2)", "EOMONTH({x},-1)",
               "YEARFRAC(DATE(2019,3,1),{x})", "YEARFRAC(DATE(2019,3,1),{x},1)", "YEARFRAC({x},DATE(2024,2,29),1)",
               "YEARFRAC(DATE(2019,3,1),{x},2)", "YEARFRAC(DATE(2019,3,1),{x},3)", "YEARFRAC({x},DATE(2019,2,28),4)",
               "YEARFRAC({x},DATE(2024,2,29),0)", "DAYS360(DATE(2019,1,31),{x})", "DAYS360({x},DATE(2027,2,28),TRUE)",
               "DAYS360({x},DATE(2024,2,29))", "WEEKNUM({x})", "WEEKNUM({x},2)", "WEEKNUM({x},11)",
               "WEEKNUM({x},12)", "WEEKNUM({x},13)", "WEEKNUM({x},14)", "WEEKNUM({x},16)", "WEEKNUM({x},17)",
               "WEEKNUM({x},21)", "_xlfn.ISOWEEKNUM({x})", "NETWORKDAYS(DATE(2019,1,1),{x})",
               "NETWORKDAYS.INTL({x},DATE(2027,1,1),7)", "NETWORKDAYS.INTL({x},DATE(2024,1,1),\"0100010\")",
               "WORKDAY({x},45)", "WORKDAY.INTL({x},-30,11)", "WORKDAY.INTL({x},10,\"1000001\")",
               "WEEKDAY({x},2)", "DATEDIF(DATE(2018,1,31),{x},\"MD\")", "DATEDIF(DATE(2018,1,31),{x},\"YD\")",
               "_xlfn.DAYS({x},DATE(2000,1,1))"},
              kDates);
}

// Rounding functions with both signs. "_xlfn.CEILING.MATH({x},2,1)" with -7.5 rounds away from
// zero to -8, whereas mode 0 would give -6. "MROUND(ABS({x}),0.25)" keeps number and multiple of
// one sign.
std::vector<std::string> MathGrid() {
  return Grid({"TRUNC({x},1)", "TRUNC({x},-1)", "_xlfn.CEILING.MATH({x},0.5)", "_xlfn.CEILING.MATH({x},2,1)",
               "_xlfn.FLOOR.MATH({x},0.5)", "_xlfn.FLOOR.MATH({x},2,1)", "_xlfn.CEILING.PRECISE({x},0.25)",
               "_xlfn.FLOOR.PRECISE({x},3)", "ISO.CEILING({x},0.75)", "MROUND(ABS({x}),0.25)",
               "QUOTIENT({x},0.7)", "ATAN2({x},1.5)", "_xlfn.COTH({x}+0.1)", "_xlfn.SECH({x})",
               "_xlfn.ACOT({x})", "_xlfn.CSC({x}+0.1)", "_xlfn.SEC({x})", "SQRTPI(ABS({x}))",
               "ROMAN(ABS({x})*30)", "_xlfn.BASE(ABS({x})*100,7)", "COMBIN(ABS({x})+10,3)",
               "PERMUT(ABS({x})+8,2)", "FACTDOUBLE(ABS({x}))", "GCD(ABS({x})*12,84)", "LCM(ABS({x})+1,6)",
               "SERIESSUM({x},1,2,A1:A5)", "MULTINOMIAL(ABS({x}),3)", "_xlfn.COMBINA(ABS({x})+1,2)"},
              kNumbers);
}

// Round trips such as "BIN2DEC(DEC2BIN({x}))" give back the value whenever DEC2BIN succeeds: 63
// becomes "111111" and then 63 again. Negative values go through the ten-digit two's-complement
// form, so -300 also returns -300 if both directions agree.
std::vector<std::string> EngineeringGrid() {
  return Grid({"DEC2BIN({x})", "DEC2OCT({x}*1000)", "DEC2HEX({x}*100000)", "BIN2DEC(DEC2BIN({x}))",
               "HEX2DEC(DEC2HEX({x}))", "OCT2HEX(DEC2OCT({x}))", "HEX2OCT(DEC2HEX({x}))",
               "BIN2HEX(DEC2BIN({x}))", "_xlfn.BITAND(ABS({x}),170)", "_xlfn.BITXOR(ABS({x}),85)",
               "_xlfn.BITOR(ABS({x}),12)", "_xlfn.BITRSHIFT(ABS({x}),2)", "_xlfn.BITLSHIFT(ABS({x}),3)",
               "ERF({x}/100)", "ERFC({x}/200)", "BESSELJ(ABS({x})/50,1)", "BESSELI(ABS({x})/100,2)",
               "BESSELY(ABS({x})/50+0.5,0)", "COMPLEX({x},3)", "IMABS(COMPLEX({x},7))",
               "IMARGUMENT(COMPLEX({x},-2))", "IMEXP(COMPLEX({x}/100,1))", "IMSQRT(COMPLEX({x},5))",
               "IMPOWER(COMPLEX(1,{x}/100),3)", "IMLN(COMPLEX({x},1))", "IMSIN(COMPLEX({x}/100,0.5))",
               "IMCOS(COMPLEX(0.5,{x}/100))", "IMDIV(COMPLEX({x},2),\"1-i\")", "IMPRODUCT(COMPLEX({x},2),\"3+i\")",
               "IMSUB(COMPLEX({x},2),\"3+i\")", "IMCONJUGATE(COMPLEX({x},{x}))", "IMLOG2(COMPLEX({x},4))",
               "CONVERT({x},\"m\",\"ft\")", "CONVERT({x},\"C\",\"F\")", "CONVERT({x},\"kg\",\"g\")",
               "CONVERT({x},\"mi\",\"km\")", "CONVERT({x},\"l\",\"ml\")", "CONVERT({x},\"hr\",\"sec\")",
               "DELTA({x},7)", "GESTEP({x},1)"},
              kIntegers);
}

// Fractions become k values, probabilities and flags. "_xlfn.RANK.AVG(4,G1:G8,{x}>0.5)" turns the
// fraction into the order TRUE or FALSE. The value 4 occurs three times in G1:G8 and averages rank
// 6 descending (ranks 5, 6, 7) and 3 ascending (ranks 2, 3, 4).
std::vector<std::string> StatisticsGrid() {
  return Grid({"PERCENTILE(N1:N6,{x})", "_xlfn.PERCENTILE.EXC(G1:G8,{x})", "_xlfn.PERCENTRANK.INC(G1:G8,2+{x}*7)",
               "_xlfn.PERCENTRANK.EXC(N1:N6,{x}*20)", "TRIMMEAN(G1:G8,{x})", "LARGE(G1:G8,{x}*8+1)",
               "SMALL(N1:N6,{x}*6+1)", "FORECAST({x}*10,M1:M5,A1:A5)", "STANDARDIZE({x},0.5,0.2)",
               "FISHER({x}-0.5)", "_xlfn.CONFIDENCE.T({x},2,30)", "_xlfn.CONFIDENCE.NORM({x},2,30)",
               "_xlfn.T.INV.2T({x},9)", "CHIINV({x},7)", "FINV({x},3,11)", "_xlfn.GAMMA.INV({x},1.7,0.8)",
               "_xlfn.NORM.S.INV({x})", "BETAINV({x},0.5,0.7)", "_xlfn.BINOM.INV(50,0.3,{x})",
               "_xlfn.Z.TEST(G1:G8,4+{x})", "PROB(A1:A4,R1:R4,1,1+{x}*4)", "_xlfn.QUARTILE.INC(N1:N6,{x}*4)",
               "GEOMEAN(G1:G8,{x})", "HARMEAN(N3,N5,{x})", "_xlfn.RANK.AVG(4,G1:G8,{x}>0.5)",
               "_xlfn.PERCENTRANK.INC(N1:N6,{x}*10,2)"},
              kFractions);
}

// Patterns append a character where an empty {x} would leave nothing to search. With "" the
// pattern "SEARCH(\"?\",{x}&\"z\")" searches "z" and gives 1, so the empty text still yields a
// comparable number.
std::vector<std::string> TextGrid() {
  return Grid({"PROPER({x})", "CLEAN({x})", "FIND(\"b\",{x}&\"b\")", "SEARCH(\"?\",{x}&\"z\")",
               "_xlfn.UNICODE({x}&\"a\")", "FIXED(LEN({x})*1234.5678,2)", "FIXED(LEN({x})*-98.765,-1,TRUE)",
               "DOLLAR(LEN({x})*12.345,1)", "_xlfn.CONCAT({x},{x})", "_xlfn.TEXTJOIN(\"|\",TRUE,{x},\"\",{x})",
               "T({x})", "_xlfn.NUMBERVALUE(LEN({x})&\",5\",\",\",\".\")", "EXACT({x},PROPER({x}))",
               "SEARCH(\"c\",{x}&\"C\",1)", "LEN(_xlfn.CONCAT({x},\"-\",{x}))", "_xlfn.UNICHAR(LEN({x})+65)",
               "UPPER({x})", "LOWER({x})", "LEN({x})", "TRIM({x})", "SUBSTITUTE({x},\"a\",\"@\")", "REPT({x},2)",
               "LEFT({x},3)", "RIGHT({x},2)", "MID({x},2,3)", "REPLACE({x},1,1,\"Z\")"},
              kTexts);
}

// The values cover every position against H1:H5 = 1, 3, 5, 7, 9: below the first key (0), exact
// keys, gaps, above the last key (10), and 4.5. For example, MATCH(4.5,H1:H5) is 2 (largest key
// not above it is 3), while MATCH(4.5,H1:H5,0) is #N/A.
std::vector<std::string> LookupGrid() {
  return Grid({"VLOOKUP({x},H1:J5,3)", "VLOOKUP({x},H1:J5,2,FALSE)", "MATCH({x},H1:H5)", "MATCH({x},H1:H5,0)",
               "LOOKUP({x},H1:H5,J1:J5)", "HLOOKUP({x},P1:Q2,2)", "INDEX(H1:J5,MATCH({x},H1:H5),3)",
               "_xlfn.IFNA(VLOOKUP({x},H1:J5,2,FALSE),\"-\")", "CHOOSE(MOD({x},3)+1,\"a\",\"b\",\"c\")",
               "SUM(OFFSET(A1,MOD({x},4),0,2,1))", "INDEX(I1:I5,MATCH({x},H1:H5))", "VLOOKUP({x},H1:J5,2,TRUE)",
               "_xlfn.IFNA(MATCH({x},H1:H5,0),0)", "COUNTIF(H1:H5,\"<\"&{x})", "SUMIF(H1:H5,\">=\"&{x},J1:J5)"},
              {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "4.5"});
}

// One named group of formulas. Its Name appears in the per-table printout, and its Tolerance
// applies to the numeric results of every formula in it.
struct TTable {
  const char* Name;
  std::vector<std::string> Formulas;
  // A relative tolerance, measured against the larger magnitude. With 1e-9, 100 and 100.00000005
  // agree (difference 5e-8 is at most 1e-7), while 100 and 100.000001 do not. Complex texts ignore
  // it and use a fixed 1e-9.
  double Tolerance;  // relative
};

// N is deduced from the array, so a table grows without a separate count. Each pointer is copied
// into a std::string.
template <size_t N>
std::vector<std::string> List(const char* const (&formulas)[N]) {
  return std::vector<std::string>(formulas, formulas + N);
}

// Built once on first use as a function-local static, so each grid function runs once. The order
// of this list is the row order everywhere: AllFormulas concatenates it, WriteScript numbers rows
// by it, and the test walks it with one running row index. Reordering changes all three together.
const std::vector<TTable>& Tables() {
  static const std::vector<TTable> tables = {
      {"legacy", List(kLegacy), 1e-12},
      {"lookup", List(kLookup), 1e-12},
      {"math", List(kMath), 1e-12},
      {"text", List(kText), 1e-12},
      {"logical", List(kLogical), 1e-12},
      {"date", List(kDate), 1e-12},
      {"statistics", List(kStatistics), 1e-10},
      {"distributions", List(kDistributions), 1e-9},
      {"distribution grid", DistributionGrid(), 1e-9},
      {"financial", List(kFinancial), 1e-9},
      {"engineering", List(kEngineering), 1e-12},
      {"information", List(kInfo), 1e-12},
      {"arrays", List(kArrays), 1e-9},
      {"financial grid", FinancialGrid(), 1e-9},
      {"date grid", DateGrid(), 1e-12},
      {"math grid", MathGrid(), 1e-12},
      {"engineering grid", EngineeringGrid(), 1e-9},
      {"statistics grid", StatisticsGrid(), 1e-9},
      {"text grid", TextGrid(), 1e-12},
      {"lookup grid", LookupGrid(), 1e-12},
  };
  // The reference stays valid for the rest of the program, since it names the static.
  return tables;
}

// Deliberate differences from LibreOffice, each with its reason (also listed in docs/compat.md).
const char* const kTextIsNotNumber =
    "a text never equals a number in lookups: \"5\" does not find 5, #N/A (LibreOffice: finds it)";
// Shared reason texts serve entries that differ for the same cause. Each text is printed only when
// a listed formula unexpectedly agrees.
const char* const kOutsideReference =
    "a position outside the sheet or the table is an invalid reference: #REF! (LibreOffice: #VALUE!)";
// Used for both FIND keys with an empty search text. Our FIND("","abc",2) answers 2, the position
// where the search starts.
const char* const kEmptyFind =
    "an empty search text is found where the search starts (LibreOffice: #VALUE!)";
const char* const kBeforeCalendar =
    "serials before 1900-01-01 are not dates: #NUM! (LibreOffice: dates before 1900)";
const char* const kOutsideDomain =
    "an argument outside the function's domain: #NUM! (LibreOffice: #VALUE!)";
// Example from the text: 1/7 = 0.142857... reported with three digits is 0.142 when truncated but
// 0.143 when rounded. The gap of 0.001 far exceeds any table's tolerance, so these formulas cannot
// agree.
const char* const kTruncatedRank =
    "the rank is truncated to the digits asked for, as documented (0.142 for 1/7; LibreOffice "
    "rounds: 0.143)";
const char* const kWeek53 =
    "the week of January 1 is week 1 and weeks count on to 53 at the end of the year (LibreOffice: "
    "week 1 of the next year)";
// Used for grid values whose ABS(x)+1 lies below 2: -0.3 gives 1.3 and 0.999 gives 1.999. Values
// that give exactly 2, such as -1 and 1, are not listed and must agree.
const char* const kCombinA =
    "COMBINA(1,2) is COMBIN(2,2) = 1 (LibreOffice: Err:502 when fewer objects than chosen)";
// Shared by RATE(10,100,1000), IRR(P1:P2) and IRR(A1:A5), whose cash flows all have one sign.
const char* const kNoSolution = "no rate solves the cash flows: #NUM! (LibreOffice: #N/A)";
// These factors differ from LibreOffice's in the sixth to eighth digit, well beyond the
// engineering tolerance of 1e-12, so each such CONVERT is listed.
const char* const kExactUnits =
    "conversion factors of the current exact definitions (international pound, foot-pound, IT "
    "calorie and BTU, standard atmosphere); LibreOffice uses older approximations that differ in "
    "the sixth to eighth digit";
const char* const kUnknownUnit = "unknown or incompatible units: #N/A (LibreOffice: Err:502)";
// Each key is a formula exactly as it appears in a table, or a prefix ending in "*". A listed
// formula must disagree with LibreOffice, so an entry whose difference disappears fails the test.
// A key that matches no formula is never consulted, but it still counts in the printed number of
// deliberate differences.
const std::map<std::string, std::string> kDeliberate = {
    {"FACT(171)", "a factorial beyond the largest number: #NUM! (LibreOffice: #VALUE!)"},
    {"LOG(8,1)", "the logarithm to base 1 divides by log(1) = 0: #DIV/0! (LibreOffice: #VALUE!)"},
    {"POWER(0,-1)", "0 to a negative power divides by zero: #DIV/0! (LibreOffice: #NUM!)"},
    {"INDEX(F1:F4,9)", "a position outside the range is an invalid reference: #REF! (LibreOffice: #VALUE!)"},
    {"CHAR(128)", "CHAR uses Windows-1252 on every machine (LibreOffice: the system's encoding)"},
    {"CHAR(233)", "CHAR uses Windows-1252 on every machine (LibreOffice: the system's encoding)"},
    {"CODE(\"é\")", "CODE uses Windows-1252 on every machine (LibreOffice: first UTF-8 byte, 195)"},
    {"CONCATENATE(\"a\",1,TRUE)", "booleans stay their own type and read as TRUE (LibreOffice: a11)"},
    {"REPT(\"x\",32768)", "texts are limited to 32,767 characters: #VALUE! (LibreOffice: no limit)"},
    {"DATE(10000,1,1)", "dates end at 9999-12-31: #NUM! (LibreOffice: serial 2958466)"},
    {"VLOOKUP(\"5\",H1:J5,2,FALSE)", kTextIsNotNumber},
    {"VLOOKUP(5,H1:J5,4,FALSE)", kOutsideReference},
    {"HLOOKUP(\"x\",B1:B3,4,FALSE)", kOutsideReference},
    {"OFFSET(A1,-1,0)", kOutsideReference},
    {"VLOOKUP(1,{1,\"a\"},3,FALSE)", "a column beyond the table is an invalid reference: #REF! (LibreOffice: Err:502)"},
    {"LOOKUP(6,H1:H5,{\"a\",\"b\",\"c\",\"d\",\"e\"})",
     "an array constant serves as LOOKUP's result vector: \"c\" (LibreOffice: #N/A)"},
    {"OFFSET(A1,0,0,0,1)", kOutsideReference},
    {"MROUND(5,-2)", "a number and a multiple of different signs: #NUM! (LibreOffice: 6)"},
    {"QUOTIENT(1,0)", "division by zero: #DIV/0! (LibreOffice: #VALUE!)"},
    {"ROMAN(1994,TRUE)", "form TRUE is the classic form 0 (LibreOffice: form 1, MLMXLIV)"},
    {"ROMAN(1994,FALSE)", "form FALSE is the simplest form 4 (LibreOffice: form 0, MCMXCIV)"},
    {"_xlfn.ARABIC(\"-XL\")", "a leading minus sign gives a negative number: -40 (LibreOffice: #VALUE!)"},
    {"SUMXMY2(A1:A5,M1:M4)", "ranges of different sizes: #N/A (LibreOffice: #VALUE!)"},
    {"_xlfn.COMBINA(0,0)", "choosing 0 of 0 has one way: 1 (LibreOffice: 0)"},
    {"ATAN2(0,0)", "the angle of the origin is undefined: #DIV/0! (LibreOffice: 0)"},
    {"_xlfn.CONCAT(\"a\",1,TRUE)", "booleans stay their own type and read as TRUE (LibreOffice: a11)"},
    {"FIND(\"\",\"abc\")", kEmptyFind},
    {"FIND(\"\",\"abc\",2)", kEmptyFind},
    {"_xlfn.NUMBERVALUE(\"3.5%\")", "a trailing percent sign divides by 100: 0.035 (LibreOffice: #VALUE!)"},
    {"_xlfn.NUMBERVALUE(\"\")", "an empty text is 0 (LibreOffice: #VALUE!)"},
    {"_xlfn.UNICHAR(0)", "there is no character 0: #VALUE! (LibreOffice: a NUL character)"},
    {"EDATE(-1,1)", kBeforeCalendar},
    {"NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),\"1111111\")",
     "a week without working days is not a valid weekend: #VALUE! (LibreOffice: 0)"},
    {"WORKDAY.INTL(DATE(2024,1,1),1,99)", "an unknown weekend code: #NUM! (LibreOffice: #VALUE!)"},
    {"WEEKNUM(DATE(2024,12,31),15)",
     "type 15 counts weeks starting on Friday: 53 (LibreOffice: 1, an ISO week number)"},
    {"LARGE(G1:G8,0)", kOutsideDomain},
    {"LARGE(G1:G8,9)", kOutsideDomain},
    {"SMALL(B1:B5,1)", kOutsideDomain},
    {"MEDIAN(B1:B5)", kOutsideDomain},
    {"_xlfn.PERCENTILE.EXC(G1:G8,0.05)", "a percentile outside 1/(n+1)..n/(n+1): #NUM! (LibreOffice: Err:504)"},
    {"PROB(A1:A2,P1:P2,1)", kOutsideDomain},
    {"_xlfn.NORM.INV(1,0,1)", kOutsideDomain},
    {"_xlfn.NORM.S.INV(0)", kOutsideDomain},
    {"MODE(A1:A5)", "no value occurs twice: #N/A (LibreOffice: #VALUE!)"},
    {"_xlfn.MODE.MULT(A1:A5)", "no value occurs twice: #N/A (LibreOffice: #VALUE!)"},
    {"INDEX(FREQUENCY(B1:B5,A1:A2),1)", "data without numbers counts nothing: 0 (LibreOffice: #VALUE!)"},
    {"RANK(6,G1:G8)", "a number that is not in the list has no rank: #N/A (LibreOffice: 3)"},
    {"PERCENTRANK(G1:G8,10)", "a value outside the list has no rank: #N/A (LibreOffice: #VALUE!)"},
    {"PERCENTRANK(G1:G8,4)", kTruncatedRank},
    {"PERCENTRANK(G1:G8,6)", kTruncatedRank},
    {"CORREL(A1:A5,E1:E3)", "ranges of different sizes: #N/A (LibreOffice: Err:502)"},
    {"CORREL(A1:A3,B1:B3)", "no pairs of numbers: #DIV/0! (LibreOffice: #VALUE!)"},
    {"SKEW(1,1,1)", "no spread divides by zero: #DIV/0! (LibreOffice: Err:502)"},
    {"STANDARDIZE(1,0,0)", "a standard deviation of 0: #NUM! (LibreOffice: #DIV/0!)"},
    {"_xlfn.LOGNORM.DIST(0,3.5,1.2,TRUE)", "x must be positive: #NUM! (LibreOffice: 0)"},
    {"CHIDIST(-1,2)", "x must not be negative: #NUM! (LibreOffice: 1)"},
    {"EXPONDIST(-1,10,TRUE)", "x must not be negative: #NUM! (LibreOffice: 0)"},
    {"BETADIST(4,8,10,1,3)", "x must lie within the bounds A and B: #NUM! (LibreOffice: 1)"},
    {"_xlfn.CHISQ.DIST(0,2,FALSE)", "the density at 0 with 2 degrees of freedom is 0.5 (LibreOffice: 0)"},
    {"POISSON(0,0,FALSE)", "with a mean of 0, no events happen with certainty: 1 (LibreOffice: Err:502)"},
    {"RATE(10,100,1000)", kNoSolution},
    {"TBILLPRICE(DATE(2020,3,1),DATE(2020,9,15),*", "actual days by the published formula "
     "100 x (1 - discount x days / 360) (LibreOffice: 30/360 days plus one)"},
    {"WEEKNUM(DATE(2023,12,31))", kWeek53},
    {"WEEKNUM(DATE(2023,12,31),12)", kWeek53},
    {"WEEKNUM(DATE(2023,12,31),13)", kWeek53},
    {"WEEKNUM(DATE(2023,12,31),14)", kWeek53},
    {"WEEKNUM(DATE(2023,12,31),16)", kWeek53},
    {"WEEKNUM(DATE(2023,12,31),17)", kWeek53},
    {"WEEKNUM(DATE(2028,12,30),12)", kWeek53},
    {"WEEKNUM(DATE(2028,12,30),13)", kWeek53},
    {"WEEKNUM(DATE(2028,12,30),14)", kWeek53},
    {"WEEKNUM(DATE(2028,12,30),16)", kWeek53},
    {"_xlfn.COMBINA(ABS(-0.3)+1,2)", kCombinA},
    {"_xlfn.COMBINA(ABS(0)+1,2)", kCombinA},
    {"_xlfn.COMBINA(ABS(0.45)+1,2)", kCombinA},
    {"_xlfn.COMBINA(ABS(1E-3)+1,2)", kCombinA},
    {"_xlfn.COMBINA(ABS(0.999)+1,2)", kCombinA},
    {"_xlfn.PERCENTILE.EXC(G1:G8,0.1)", kOutsideDomain},
    {"_xlfn.PERCENTILE.EXC(G1:G8,0.9)", kOutsideDomain},
    {"_xlfn.PERCENTILE.EXC(G1:G8,0.95)", kOutsideDomain},
    {"_xlfn.PERCENTRANK.INC(G1:G8,2+0.33*7)", kTruncatedRank},
    {"_xlfn.PERCENTRANK.EXC(N1:N6,0.33*20)", kTruncatedRank},
    {"_xlfn.PERCENTRANK.EXC(N1:N6,0.5*20)", kTruncatedRank},
    {"_xlfn.PERCENTRANK.EXC(N1:N6,0.95*20)", kTruncatedRank},
    {"_xlfn.PERCENTRANK.INC(N1:N6,0.33*10,2)", kTruncatedRank},
    {"_xlfn.Z.TEST(G1:G8,4+0.25)", "computed to full precision, 0.16056053538 (LibreOffice: 0.16056053519)"},
    {"RATE(10,-100,1000,0,1)", "the exact rate 0 (LibreOffice's iteration stops at 4.2E-11)"},
    {"IRR(P1:P2)", kNoSolution},
    {"IRR(A1:A5)", kNoSolution},
    {"NPV(-1,1,2)", "a rate of -100 % divides by zero: #DIV/0! (LibreOffice: #NUM!)"},
    {"MIRR(A1:A5,0.1,0.12)", "cash flows of one sign only: #DIV/0! (LibreOffice: Err:502)"},
    {"SYD(30000,7500,10,11)", "a period beyond the life: #NUM! (LibreOffice: 0)"},
    {"TBILLEQ(DATE(2008,1,1),DATE(2008,12,1),0.05)",
     "the published formula 365 x rate / (360 - rate x days) gives 0.053168 (LibreOffice: 0.053137)"},
    {"ACCRINT(DATE(2008,3,5),DATE(2008,8,31),DATE(2008,5,1),0.1,1000,2,0,FALSE)",
     "the calculation method argument, documented result 15.5555556 (LibreOffice: #VALUE!)"},
    {"ACCRINT(DATE(2007,4,5),DATE(2008,8,31),DATE(2008,5,1),0.1,1000,2,0,TRUE)",
     "the calculation method argument (LibreOffice: #VALUE!)"},
    {"ACCRINT(DATE(2008,3,1),DATE(2008,8,31),DATE(2008,5,1),0.1,1000,4,1)",
     "interest accrues by the days of each coupon period, 61/92 of a quarter: 16.576 (LibreOffice: "
     "61/366 of a year, 16.667)"},
    {"DURATION(DATE(2018,7,1),DATE(2048,1,1),0.08,0.09,2,1)",
     "the documented result 10.9191453 (LibreOffice: 10.9215740)"},
    {"MDURATION(DATE(2008,1,1),DATE(2016,1,1),0.08,0.09,2,1)",
     "the documented result 5.73567 (LibreOffice: 5.73392)"},
    {"_xlfn.BITAND(1.5,5)", "operands must be whole numbers: #NUM! (LibreOffice: 1)"},
    {"_xlfn.BITLSHIFT(2^47,1)", "results must stay below 2^48: #NUM! (LibreOffice: 2^48)"},
    {"BESSELK(1.5,1)", "computed to full precision, 0.27738780045684 (LibreOffice's approximation: 0.2773878036)"},
    {"CONVERT(1,\"lbm\",\"kg\")", kExactUnits},
    {"CONVERT(1,\"atm\",\"Pa\")", kExactUnits},
    {"CONVERT(1,\"BTU\",\"J\")", kExactUnits},
    {"CONVERT(1,\"HP\",\"W\")", kExactUnits},
    {"CONVERT(1,\"lbf\",\"N\")", kExactUnits},
    {"CONVERT(1,\"cal\",\"J\")", kExactUnits},
    {"CONVERT(1,\"ozm\",\"g\")", kExactUnits},
    {"CONVERT(1,\"psi\",\"mmHg\")", kExactUnits},
    {"CONVERT(2.5,\"ft\",\"sec\")", kUnknownUnit},
    {"CONVERT(1,\"xyz\",\"m\")", kUnknownUnit},
    {"IMARGUMENT(0)", "the angle of 0 is undefined: #DIV/0! (LibreOffice: Err:502)"},
    {"IMSUM(\"1+i\",\"1+j\")", "the suffixes i and j cannot be mixed: #VALUE! (LibreOffice: 2+2i)"},
    {"ISEVEN(B4)", "a blank cell is 0, which is even: TRUE (LibreOffice: #VALUE!)"},
    {"TYPE(TRUE)", "truth values are their own type, 4 (LibreOffice: 1, a number)"},
    {"_xlfn.SHEET(\"Nope\")", "no sheet of that name: #N/A (LibreOffice: Err:502)"},
    {"CELL(\"format\",A1)", "a number in the General format reports G (LibreOffice: F0)"},
    {"CELL(\"prefix\",A1)", "a number has no text prefix: an empty text (LibreOffice: a NUL character)"},
    {"_xlfn.COT(0)", "the cotangent of 0 divides by zero: #DIV/0! (LibreOffice: #NUM!)"},
    {"SUM(1,\"2\",TRUE)", "a text written as an argument counts when it reads as a number: 4 (LibreOffice: #VALUE!)"},
};

// Flattens the tables in Tables() order. Index i of the result is row i+1 of column Z in both
// workbooks.
std::vector<std::string> AllFormulas() {
  std::vector<std::string> all;
  // Appends whole tables, so a table's formulas stay adjacent and in their listed order.
  for (const TTable& t : Tables()) all.insert(all.end(), t.Formulas.begin(), t.Formulas.end());
  return all;
}

// A deliberate difference by its formula, or by a key ending in "*" that starts the formula.
std::map<std::string, std::string>::const_iterator FindDeliberate(const std::string& formula) {
  // An exact match comes first; it covers every key without a trailing "*".
  auto it = kDeliberate.find(formula);
  if (it != kDeliberate.end()) return it;
  // Otherwise a linear scan looks at the wildcard keys. rfind(prefix, 0) == 0 is a starts-with
  // test, so the TBILLPRICE key matches the grid formula for every rate of kRates. The first
  // matching wildcard in the map's key order wins.
  for (it = kDeliberate.begin(); it != kDeliberate.end(); ++it)
    if (it->first.back() == '*' && formula.rfind(it->first.substr(0, it->first.size() - 1), 0) == 0) return it;
  // end() means the formula has no deliberate difference and must agree.
  return kDeliberate.end();
}

// Keeps failure messages readable: results over 60 characters, such as a long TEXTJOIN or REPT
// text, print as their first 60 characters followed by "...". The cut counts bytes.
std::string Shortened(const std::string& s) { return s.size() > 60 ? s.substr(0, 60) + "..." : s; }

// One result as "n:<number>", "s:<text>", "b:TRUE", "e:#DIV/0!".
std::string OurResult(const TsWorksheet& sheet, uint32_t row, uint32_t col) {
  // A cell with no record reads as the empty text "s:", the same string the script writes for an
  // empty LibreOffice cell, so a formula that produces nothing still matches.
  const TCell* c = sheet.FindCell(row, col);
  if (!c) return "s:";
  switch (c->ContentType) {
    // 17 significant digits round-trip any double, so no precision is lost before SameResult
    // parses the text back. The script writes repr(float(v)), which can spell the same value
    // differently ("6" here, "6.0" there), so equal numbers often reach the numeric comparison
    // rather than the string one.
    case cctNumber: return "n:" + fmt::format("{:.17g}", c->NumberValue);
    // Date-time results count as their serial number, exactly like plain numbers.
    case cctDateTime: return "n:" + fmt::format("{:.17g}", c->DateTimeValue);
    case cctUTF8String: return "s:" + std::string(c->UTF8StringValue());
    // Same spelling as the script's 'b:TRUE' and 'b:FALSE', so equal truth values agree as
    // strings.
    case cctBool: return c->BoolValue ? "b:TRUE" : "b:FALSE";
    // The error's display name, such as "e:#DIV/0!", which is how openpyxl reports a cached error
    // value.
    case cctError: return "e:" + GetErrorValueStr(c->ErrorValue);
    // Any other content type reports as the empty text.
    default: return "s:";
  }
}

// LibreOffice has one "invalid argument" error (Err:502, stored in files as #VALUE!) where other
// programs answer #NUM! or #VALUE! by the kind of argument; it agrees with either. It is read
// from LibreOffice's displayed text.
// Complex numbers as texts ("1.5-2i"): real and imaginary part; false for other texts.
bool ComplexParts(const std::string& t, double& re, double& im) {
  // Only texts ending in the suffix i or j qualify. "Kiwi" passes this check but fails at strtod
  // below, because "Kiw" is not a number.
  if (t.empty() || (t.back() != 'i' && t.back() != 'j')) return false;
  std::string body = t.substr(0, t.size() - 1);
  size_t split = std::string::npos;
  // Scans backwards for the sign that starts the imaginary part, skipping a sign right after E or
  // e. In "1e2+1.5e-1" the "-" follows "e" and is passed over, so the split falls on "+": real
  // "1e2" = 100, imaginary "+1.5e-1" = 0.15. The loop stops at index 1, so a leading sign never
  // splits.
  for (size_t i = body.size(); i-- > 1;)
    if ((body[i] == '+' || body[i] == '-') && body[i - 1] != 'E' && body[i - 1] != 'e') {
      split = i;
      break;
    }
  // Without a split the whole body is imaginary: "-2i" gives re 0 and im -2.
  std::string a = split == std::string::npos ? "0" : body.substr(0, split);
  std::string b = split == std::string::npos ? body : body.substr(split);
  // A bare unit: "i" leaves b empty and "3-i" leaves "-", and these become 1 and -1.
  if (b.empty() || b == "+" || b == "-") b += "1";
  char* end;
  re = std::strtod(a.c_str(), &end);
  // Any unread characters in the real part mean the text is not a complex number.
  if (*end) return false;
  im = std::strtod(b.c_str(), &end);
  // The imaginary part must also be read completely.
  return !*end;
}


bool SameResult(const std::string& ours, const std::string& theirs, double tolerance) {
  // Identical strings agree whatever their kind, which covers equal texts, truth values and error
  // names.
  if (ours == theirs) return true;
  double r1, i1, r2, i2;
  // When both sides are complex texts, they are compared as points. The distance must be at most
  // 1e-9 of the larger modulus, so "3+4i" and "3.000000001+4i" (distance 1e-9, modulus 5) agree.
  // The table's tolerance is not used here.
  if (ours.rfind("s:", 0) == 0 && theirs.rfind("s:", 0) == 0 && ComplexParts(ours.substr(2), r1, i1) &&
      ComplexParts(theirs.substr(2), r2, i2))
    return std::hypot(r1 - r2, i1 - i2) <= 1e-9 * std::max(std::hypot(r1, i1), std::hypot(r2, i2));
  // LibreOffice's general invalid-argument error reaches us as "e:Err:502", read from the CSV
  // display. It accepts either #NUM! or #VALUE! from us; any other result of ours disagrees.
  if (theirs == "e:Err:502") return ours == "e:#NUM!" || ours == "e:#VALUE!";
  // From here only two numbers can agree. Ours "n:4" against "e:#VALUE!" or against "s:4"
  // disagrees.
  if (ours.rfind("n:", 0) != 0 || theirs.rfind("n:", 0) != 0) return false;
  // std::stod reads both "6" and "6.0", so differently spelled numbers compare by value.
  double a = std::stod(ours.substr(2)), b = std::stod(theirs.substr(2));
  // Zero against zero agrees (0 <= 0). Zero against any nonzero b never agrees, because the
  // difference |b| equals the larger magnitude and every tolerance is below 1.
  return std::fabs(a - b) <= tolerance * std::max(std::fabs(a), std::fabs(b));
}

// Produces a single-quoted Python literal. Backslashes and single quotes get a backslash, and all
// other bytes pass through. The formula =PROPER("o'neil-smith") becomes
// '=PROPER("o\'neil-smith")', with its double quotes unchanged.
std::string PyQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// Writes the script that builds the workbook, runs LibreOffice and dumps the results.
void WriteScript(const fs::path& dir) {
  // The script and every file it writes (in.xlsx, out/, csv/, results.txt) end up in dir, because
  // the test runs it with dir as the working directory.
  std::ofstream py(dir / "run.py");
  // The sheet is named Sheet1, so formulas that name it, such as INDIRECT("Sheet1!E3") and
  // SHEET("Sheet1"), refer to this sheet on the LibreOffice side.
  py << "import openpyxl, subprocess, sys\n"
        "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n";
  // {"M1","2.5",true} becomes ws['M1'] = 2.5, and {"B5","x.pdf",false} becomes ws['B5'] = 'x.pdf'.
  // Numbers are therefore stored as numbers and texts as texts.
  for (const TFixtureCell& f : kFixture)
    py << "ws[" << PyQuote(f.Ref) << "] = " << (f.IsNumber ? std::string(f.Text) : PyQuote(f.Text)) << "\n";
  // openpyxl rows are 1-based, so formula i of AllFormulas goes to row i+1, column 26 (Z), the
  // same cell as "Z"+(i+1) in the test. After the loop, row is one past the last formula and
  // serves as the exclusive end of the Python range.
  int row = 1;
  // The leading "=" makes openpyxl store a formula rather than a text.
  for (const std::string& f : AllFormulas()) py << "ws.cell(" << row++ << ", 26).value = " << PyQuote(std::string("=") + f) << "\n";
  // LibreOffice runs twice with a profile inside dir, each run capped at 300 seconds by timeout.
  // The first run converts to out/in.xlsx, whose cached values openpyxl reads with data_only=True.
  // The second converts to CSV to get each cell's displayed text, column index 25 being Z. An
  // error becomes "e:Err:502" only when that text is Err:502. bool is tested before int because
  // Python's bool is a subclass of int. Newlines become spaces, so results.txt keeps one line per
  // formula, as the test's size check needs.
  py << "wb.save('in.xlsx')\n"
        "subprocess.run(['timeout', '300', 'soffice', '--headless', "
        "'-env:UserInstallation=file://' + sys.argv[1] + '/profile', '--convert-to', 'xlsx', "
        "'--outdir', 'out', 'in.xlsx'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "subprocess.run(['timeout', '300', 'soffice', '--headless', "
        "'-env:UserInstallation=file://' + sys.argv[1] + '/profile', '--convert-to', "
        "'csv:Text - txt - csv (StarCalc):44,34,76', '--outdir', 'csv', 'in.xlsx'], "
        "stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "import csv\n"
        "shown = list(csv.reader(open('csv/in.csv', encoding='utf-8')))\n"
        "def text(r):\n"
        "    return shown[r - 1][25] if r - 1 < len(shown) and len(shown[r - 1]) > 25 else ''\n"
        "ws = openpyxl.load_workbook('out/in.xlsx', data_only=True).active\n"
        "with open('results.txt', 'w', encoding='utf-8') as f:\n"
        "    for r in range(1, " << row << "):\n"
        "        c = ws.cell(r, 26); v = c.value\n"
        "        if c.data_type == 'e': s = 'e:' + ('Err:502' if text(r) == 'Err:502' else str(v))\n"
        "        elif isinstance(v, bool): s = 'b:' + ('TRUE' if v else 'FALSE')\n"
        "        elif isinstance(v, (int, float)): s = 'n:' + repr(float(v))\n"
        "        elif v is None: s = 's:'\n"
        "        else: s = 's:' + str(v)\n"
        "        f.write(s.replace('\\n', ' ') + '\\n')\n";
}

// The whole comparison is one test: the catalogue goes through LibreOffice in one batch and
// through our book in one recalculation.
TEST(BuiltinsConformance, AgreesWithLibreOffice) {
  // A missing interpreter, soffice or openpyxl skips the test rather than failing it.
  if (!fs::exists(kPython) || std::system("command -v soffice >/dev/null 2>&1") != 0 ||
      std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice (soffice) or python3-openpyxl is not installed";
  // A fresh directory per run, named after the gtest random seed and the address of a local
  // variable.
  fs::path dir = fs::temp_directory_path() /
                 ("cellora_conformance_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + std::to_string(reinterpret_cast<uintptr_t>(&dir)));
  // Clears anything left under the same name, so a stale results.txt cannot be read as this run's
  // output.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // run.py must exist before the command below runs it.
  WriteScript(dir);
  // cd makes the script's relative paths land in dir. The directory is also passed as argv[1] to
  // build the LibreOffice profile path; both uses are single-quoted for the shell.
  std::string cmd = "cd '" + dir.string() + "' && /usr/bin/python3 run.py '" + dir.string() + "'";
  // A nonzero exit stops the test here, for example a Python exception when out/in.xlsx was never
  // written. The script does not check soffice's own exit codes.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "results.txt");
  ASSERT_TRUE(in) << "LibreOffice produced no results";
  std::vector<std::string> theirs;
  // One line per formula, in row order.
  for (std::string line; std::getline(in, line);) theirs.push_back(line);
  const std::vector<std::string> formulas = AllFormulas();
  // Line i must answer formula i. A count mismatch would shift every later comparison, so the test
  // stops.
  ASSERT_EQ(theirs.size(), formulas.size());

  // Our side gets the same fixture: numbers through std::stod and Set, texts through SetText, so
  // both workbooks start from the same cells.
  test::TFormulaBook book;
  for (const TFixtureCell& f : kFixture) {
    if (f.IsNumber) book.Set(f.Ref, std::stod(f.Text));
    else book.SetText(f.Ref, f.Text);
  }
  // Same cell as in the script: formula 0 goes to "Z1".
  for (size_t i = 0; i < formulas.size(); ++i) book.SetFormula("Z" + std::to_string(i + 1), formulas[i]);
  // Calculates once, after every formula is placed, so formulas that refer to other catalogue
  // cells such as Z1 find them filled.
  book.Book.CalcFormulas();
  // row is the 0-based index into theirs and the 0-based sheet row, advanced across tables in the
  // order AllFormulas used. agreedAll sums the per-table agreements.
  size_t row = 0, agreedAll = 0;
  for (const TTable& table : Tables()) {
    // Counts every agreeing formula of the table, deliberate ones included.
    size_t agreed = 0;
    for (size_t i = 0; i < table.Formulas.size(); ++i, ++row) {
      const std::string& formula = table.Formulas[i];
      // Names the formula in every failure message of this iteration.
      SCOPED_TRACE(formula);
      // Column 25 is Z counted from 0, the same column as openpyxl's 26.
      std::string ours = OurResult(*book.Sheet, static_cast<uint32_t>(row), 25);
      bool same = SameResult(ours, theirs[row], table.Tolerance);
      // Adds 1 for agreement and 0 otherwise.
      agreed += same;
      auto known = FindDeliberate(formula);
      // A listed formula must differ; if it agrees, the entry fails with its reason shown. Either
      // way the agreement check below is skipped for it.
      if (known != kDeliberate.end()) {
        EXPECT_FALSE(same) << "listed as a deliberate difference but agrees: " << known->second;
        continue;
      }
      // An unlisted formula must agree. Both results are printed, shortened.
      EXPECT_TRUE(same) << "ours " << Shortened(ours) << ", LibreOffice " << Shortened(theirs[row]);
    }
    // One progress line per table, printed whether or not the table's checks passed.
    std::printf("conformance %s: %zu of %zu formulas agree\n", table.Name, agreed, table.Formulas.size());
    agreedAll += agreed;
  }
  std::printf("conformance: %zu of %zu formulas agree, %zu deliberate differences\n", agreedAll,
              formulas.size(), kDeliberate.size());
  // An overall floor on top of the per-formula checks: at least 97% of all formulas must agree,
  // with deliberate differences counted as disagreements. With 2000 formulas, at most 60 may
  // differ.
  EXPECT_GE(static_cast<double>(agreedAll), 0.97 * static_cast<double>(formulas.size()));
  // Cleanup happens only on this path. A failed ASSERT above returns early and leaves dir with its
  // script and results for inspection.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cellora
