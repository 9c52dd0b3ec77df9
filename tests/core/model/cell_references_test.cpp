/*
 * Checks conversions between cell coordinates and their texts: A1 cells and ranges with and
 * without sheet names, R1C1 relative to a base cell, and OpenDocument ranges, plus error-value
 * texts, colour names and HTML colour and length texts. Rows and columns are 0-based in code and
 * 1-based or lettered in text. TsCellRefFlags records which row and column parts are relative,
 * with no flag meaning a $ part, and UNASSIGNED_ROW_COL_INDEX marks a corner the text did not
 * give. Most cases parse a text, print the result and expect the same text back. The last test
 * walks every short text to check that whatever parses survives a round trip.
 */
#include "model/cell_references.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/exceptions.h"

namespace cellora {
namespace {

// Per the cases below this marker is 0xFFFFFFFF, which is why that index prints but is never
// parsed back.
constexpr uint32_t kNone = UNASSIGNED_ROW_COL_INDEX;
// No flag set means every part is absolute and prints with $.
const TsCellRefFlags kNoFlags{};
// Only the first corner's row and column are relative; a single A1 cell parses to exactly this,
// leaving the second-corner flags clear.
const TsCellRefFlags kCellRel{rfRowRelative, rfColRelative};

// ---- Column letters ------------------------------------------------------------------------------

TEST(CellReferences, ColumnLettersBothWays) {
  struct Case {
    uint32_t col;
    const char* text;
  };
  // Columns count in bijective base 26: A..Z are 0..25, AA is 26, and AAA is 26 + 26*26 = 702.
  // 0xFFFFFFFE is the largest index that reads back, one below the none marker, and each text must
  // also parse with a leading $.
  const Case cases[] = {{0, "A"},      {25, "Z"},      {26, "AA"},        {51, "AZ"},
                        {52, "BA"},    {701, "ZZ"},    {702, "AAA"},      {703, "AAB"},
                        {16383, "XFD"}, {18277, "ZZZ"}, {18278, "AAAA"}, {65533, "CRXN"},
                        {0xFFFFFFFE, "MWLQKWU"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetColString(c.col), c.text);
    uint32_t col = 0;
    ASSERT_TRUE(ParseCellColString(c.text, col));
    EXPECT_EQ(col, c.col);
    ASSERT_TRUE(ParseCellColString(std::string("$") + c.text, col));
    EXPECT_EQ(col, c.col);
  }
}

TEST(CellReferences, LargestColumnIndexDoesNotWrap) {
  // Printing does not wrap: the 1-based row of 0xFFFFFFFF is 4294967296, beyond 32 bits.
  EXPECT_EQ(GetColString(0xFFFFFFFF), "MWLQKWV");
  // That text would name the "no column" marker, so it is not read back.
  uint32_t col = 0;
  EXPECT_FALSE(ParseCellColString("MWLQKWV", col));
  EXPECT_EQ(GetCellString(0xFFFFFFFF, 0xFFFFFFFF, kNoFlags), "$MWLQKWV$4294967296");
  EXPECT_EQ(GetRowString(0xFFFFFFFF), "4294967296");
  EXPECT_EQ(GetRowString(0), "1");
}

TEST(CellReferences, ParseCellColStringRejects) {
  // Refused: no letters, a $ not followed only by letters, digits or signs, a leading space, a
  // non-ASCII letter, and a letter run too long for 32 bits. Lower case is accepted, so $aa gives
  // 26.
  const char* cases[] = {"", "$", "$$A", "A1", "1", "A$", "A-", " A", "\xC3\x84",
                         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    uint32_t col = 12345;
    EXPECT_FALSE(ParseCellColString(text, col));
  }
  uint32_t col = 0;
  ASSERT_TRUE(ParseCellColString("$aa", col));
  EXPECT_EQ(col, 26u);
}

TEST(CellReferences, ParseCellRowString) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t row;
  };
  // Row text is 1-based with an optional $ and leading zeros, so 0010 is 9. 4294967295 gives
  // 0xFFFFFFFE, the largest row, while 4294967296 no longer fits. Zero, signs, spaces and trailing
  // letters fail.
  const Case cases[] = {{"1", true, 0},          {"$5", true, 4},
                        {"0010", true, 9},       {"4294967295", true, 0xFFFFFFFE},
                        {"4294967296", false, 0}, {"0", false, 0},
                        {"", false, 0},          {"$", false, 0},
                        {"-1", false, 0},        {"+1", false, 0},
                        {"1a", false, 0},        {"$$1", false, 0},
                        {" 1", false, 0},        {"99999999999999999999999", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t row = 0;
    ASSERT_EQ(ParseCellRowString(c.text, row), c.ok);
    if (c.ok) {
      EXPECT_EQ(row, c.row);
    }
  }
}

// ---- A1 cells ------------------------------------------------------------------------------------

TEST(CellReferences, A1CellsBothWays) {
  struct Case {
    const char* text;
    uint32_t row, col;
    TsCellRefFlags flags;
  };
  // A$1 keeps only rfColRelative because its $ is on the row; $CRXN$4294967295 is the largest cell
  // the A1 parser accepts both ways.
  const Case cases[] = {
      {"A1", 0, 0, kCellRel},
      {"$A$1", 0, 0, kNoFlags},
      {"A$1", 0, 0, rfColRelative},
      {"$A1", 0, 0, rfRowRelative},
      {"$B$3", 2, 1, kNoFlags},
      {"$AB$5", 4, 27, kNoFlags},
      {"Z9", 8, 25, kCellRel},
      {"AA10", 9, 26, kCellRel},
      {"ZZ100", 99, 701, kCellRel},
      {"AAA1", 0, 702, kCellRel},
      {"XFD1048576", 1048575, 16383, kCellRel},
      {"$CRXN$4294967295", 0xFFFFFFFE, 65533, kNoFlags},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from 7 and rfAllRelative shows that the parser writes every output, clearing flags
    // for $ parts.
    uint32_t row = 7, col = 7;
    TsCellRefFlags flags = rfAllRelative;
    ASSERT_TRUE(ParseCellString(c.text, row, col, flags));
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(GetCellString(c.row, c.col, c.flags), c.text);
  }
}

TEST(CellReferences, A1AcceptsLowerCaseAndLeadingZeros) {
  // Letter case and leading zeros on the row do not matter: each text names B3, row 2 and column
  // 1.
  const char* cases[] = {"b3", "B3", "$b$3", "b03", "B0003", "$B$003"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    uint32_t row = 0, col = 0;
    ASSERT_TRUE(ParseCellString(text, row, col));
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(col, 1u);
  }
}

TEST(CellReferences, A1MalformedIsRejected) {
  // The single-cell parser refuses ranges, sheet suffixes, R1C1 and error texts as well as bad
  // numbers. The std::string cases keep an embedded NUL inside the text, and the 100000-character
  // texts must fail without overflowing.
  const std::vector<std::string> cases = {
      "", "A0", "1A", "A", "A1B", "A$", "$", "$$", "$$A1", "A$$1", "$1", "1", "A-1", "A+1",
      " A1", "A1 ", "A 1", "A1:B2", "A1!", "R1C1", "A1.5", "#REF!",
      "CRXO1",                        // column letters beyond the limit
      "AAAAAAAAAAAAAAAAAAAAAAAAAA1",  // would overflow 32 bits
      "A4294967296",                  // row number beyond 32 bits
      "A99999999999999999999999999",  //
      "\xC3\x84" "1",                 // non-ASCII letter
      "A\xEF\xBC\x91",                // full-width digit one
      std::string("A1\0", 3),         // embedded NUL
      std::string(100000, 'A') + "1",
      "A" + std::string(100000, '9'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    uint32_t row = 0, col = 0;
    TsCellRefFlags flags;
    EXPECT_FALSE(ParseCellString(text, row, col, flags));
  }
}

TEST(CellReferences, ColumnLimitOfA1Parser) {
  uint32_t row = 0, col = 0;
  // The A1 parser caps columns at kMaxParsedColLetters - 1 (CRXN, 65533), although
  // ParseCellColString alone reads letters far beyond it, such as MWLQKWU. Rows go up to
  // 0xFFFFFFFE.
  ASSERT_TRUE(ParseCellString("CRXN1", row, col));
  EXPECT_EQ(col, kMaxParsedColLetters - 1);
  EXPECT_FALSE(ParseCellString("CRXO1", row, col));
  ASSERT_TRUE(ParseCellString("A4294967295", row, col));
  EXPECT_EQ(row, 0xFFFFFFFEu);
  // Leading zeros do not count against the row limit.
  ASSERT_TRUE(ParseCellString("A" + std::string(1000, '0') + "7", row, col));
  EXPECT_EQ(row, 6u);
}

// ---- A1 ranges -----------------------------------------------------------------------------------

struct RangeCase {
  const char* text;
  uint32_t row1, col1, row2, col2;
  TsCellRefFlags flags;
};

TEST(CellReferences, A1RangesBothWays) {
  // rfRow2Relative and rfCol2Relative belong to the second corner, so $A$1:B2 sets only those.
  // Corners are kept as written (C3:A1 stays), and A1:A1 prints back as two corners because the
  // default is not compact.
  const RangeCase cases[] = {
      {"A1:B2", 0, 0, 1, 1, rfAllRelative},
      {"B2:$C$5", 1, 1, 4, 2, kCellRel},
      {"$A$1:B2", 0, 0, 1, 1, TsCellRefFlags{rfRow2Relative, rfCol2Relative}},
      {"$A1:B$2", 0, 0, 1, 1, TsCellRefFlags{rfRowRelative, rfCol2Relative}},
      {"C3:A1", 2, 2, 0, 0, rfAllRelative},  // corners are not reordered
      {"A1:A1", 0, 0, 0, 0, rfAllRelative},
      {"$Z$9:$AA$10", 8, 25, 9, 26, kNoFlags},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t r1 = 9, c1 = 9, r2 = 9, c2 = 9;
    TsCellRefFlags flags;
    ASSERT_TRUE(ParseCellRangeString(c.text, r1, c1, r2, c2, flags));
    EXPECT_EQ(r1, c.row1);
    EXPECT_EQ(c1, c.col1);
    EXPECT_EQ(r2, c.row2);
    EXPECT_EQ(c2, c.col2);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(GetCellRangeString(c.row1, c.col1, c.row2, c.col2, c.flags), c.text);
  }
}

TEST(CellReferences, A1SingleCellRangeCopiesFlagsToSecondCorner) {
  // A single cell read as a range copies its corner and flags to the second corner: B$3 gives
  // 2,1,2,1, with rfColRelative mirrored as rfCol2Relative. The TsCellRange overload returns the
  // corners without flags.
  uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  TsCellRefFlags flags;
  ASSERT_TRUE(ParseCellRangeString("B$3", r1, c1, r2, c2, flags));
  EXPECT_EQ(r1, 2u);
  EXPECT_EQ(c1, 1u);
  EXPECT_EQ(r2, 2u);
  EXPECT_EQ(c2, 1u);
  EXPECT_EQ(flags, (TsCellRefFlags{rfColRelative, rfCol2Relative}));

  TsCellRange range;
  ASSERT_TRUE(ParseCellRangeString("B2:D4", range));
  EXPECT_EQ(range, (TsCellRange{1, 1, 3, 3}));
}

TEST(CellReferences, A1RangeCompactForm) {
  // With compact set, equal corners print once; A1:A2, whose corners differ, keeps both.
  EXPECT_EQ(GetCellRangeString(0, 0, 0, 0, rfAllRelative, true), "A1");
  EXPECT_EQ(GetCellRangeString(0, 0, 0, 0, rfAllRelative, false), "A1:A1");
  EXPECT_EQ(GetCellRangeString(0, 0, 0, 0, kNoFlags, true), "$A$1");
  EXPECT_EQ(GetCellRangeString(0, 0, 1, 0, rfAllRelative, true), "A1:A2");
}

TEST(CellReferences, A1MalformedRangesAreRejected) {
  // Both overloads refuse empty corners, a third corner, other separators, row 0, spaces and any
  // sheet part.
  const char* cases[] = {"", ":", "A1:", ":A1", "A1:B2:C3", "A1::B2", "A1-B2", "A0:B2",
                         "A1:B0", "A1 :B2", "A1:B2!", "Sheet1!A1"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    uint32_t r1, c1, r2, c2;
    TsCellRefFlags flags;
    EXPECT_FALSE(ParseCellRangeString(text, r1, c1, r2, c2, flags));
    TsCellRange range;
    EXPECT_FALSE(ParseCellRangeString(text, range));
  }
}

// ---- Sheet-qualified A1 ----------------------------------------------------------------------------

TEST(CellReferences, SheetRangesParse) {
  struct Case {
    const char* text;
    const char* sheet1;
    const char* sheet2;
    uint32_t row1, col1, row2, col2;
  };
  // Sheet names may be quoted with apostrophes (a doubled one standing for one) or with double
  // quotes, and inside quotes ! and : are plain characters. Unlike the sheetless overload, a
  // single cell leaves the second corner as kNone. A text with no sheet sets both names to empty.
  const Case cases[] = {
      {"'My Sheet'!A1", "My Sheet", "", 0, 0, kNone, kNone},
      {"Sheet1:Sheet3!A1:B2", "Sheet1", "Sheet3", 0, 0, 1, 1},
      {"Sheet1!$C$3", "Sheet1", "", 2, 2, kNone, kNone},
      {"\"Quoted\"!A1:A2", "Quoted", "", 0, 0, 1, 0},
      {"'It''s'!A1", "It's", "", 0, 0, kNone, kNone},
      {"'a!b'!B2", "a!b", "", 1, 1, kNone, kNone},
      {"'a:b':'c d'!A1", "a:b", "c d", 0, 0, kNone, kNone},
      {"!A1", "", "", 0, 0, kNone, kNone},
      {"A1:B2", "", "", 0, 0, 1, 1},
      {"B3", "", "", 2, 1, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string s1 = "x", s2 = "x";
    uint32_t r1 = 9, c1 = 9, r2 = 9, c2 = 9;
    TsCellRefFlags flags;
    ASSERT_TRUE(ParseCellRangeString(c.text, s1, s2, r1, c1, r2, c2, flags));
    EXPECT_EQ(s1, c.sheet1);
    EXPECT_EQ(s2, c.sheet2);
    EXPECT_EQ(r1, c.row1);
    EXPECT_EQ(c1, c.col1);
    EXPECT_EQ(r2, c.row2);
    EXPECT_EQ(c2, c.col2);
  }
}

TEST(CellReferences, SheetRangesMalformed) {
  // Fails for a sheet with no cell, row 0, an open range, a doubled !, an unclosed quote and three
  // corners.
  const char* cases[] = {"", "Sheet1!", "Sheet1!A0", "Sheet1!A1:", "Sheet1!!A1", "'a!b!A1",
                         "Sheet1!A1:B2:C3"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string s1, s2;
    uint32_t r1, c1, r2, c2;
    TsCellRefFlags flags;
    EXPECT_FALSE(ParseCellRangeString(text, s1, s2, r1, c1, r2, c2, flags));
  }
}

TEST(CellReferences, SheetRangesBuild) {
  // All corners kNone print as an empty text, and the default flags print relative corners. With
  // compact set, equal sheets and equal corners each print once; without it, both sheets and both
  // corners are written.
  EXPECT_EQ(GetCellRangeString("", "", kNone, kNone, kNone, kNone), "");
  EXPECT_EQ(GetCellRangeString("", "", 0, 0, 1, 1), "A1:B2");
  EXPECT_EQ(GetCellRangeString("Sheet1", "", 0, 0, 1, 1), "Sheet1!A1:B2");
  EXPECT_EQ(GetCellRangeString("Sheet1", "Sheet1", 0, 0, 0, 0, rfAllRelative, true), "Sheet1!A1");
  EXPECT_EQ(GetCellRangeString("Sheet1", "Sheet1", 0, 0, 0, 0, rfAllRelative, false),
            "Sheet1:Sheet1!A1:A1");
  EXPECT_EQ(GetCellRangeString("Sheet1", "Sheet3", 0, 0, 1, 1, kNoFlags, true),
            "Sheet1:Sheet3!$A$1:$B$2");
}

TEST(CellReferences, QuotedSheetNamesRoundTrip) {
  // Each name is quoted as needed and printed into both a range and a cell text, and each must
  // parse back to the bare name, including the apostrophe and non-ASCII ones.
  const char* names[] = {"Data", "My Sheet", "2024", "It's", "a!b", "a:b", ".x", "x<y",
                         "\xC3\x9C" "bersicht"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string text = GetCellRangeString(QuoteSheetName(name), "", 1, 2, 3, 4);
    std::string s1, s2;
    uint32_t r1, c1, r2, c2;
    TsCellRefFlags flags;
    ASSERT_TRUE(ParseCellRangeString(text, s1, s2, r1, c1, r2, c2, flags)) << text;
    EXPECT_EQ(s1, name);
    EXPECT_EQ(s2, "");
    EXPECT_EQ((TsCellRange{r1, c1, r2, c2}), (TsCellRange{1, 2, 3, 4}));

    std::string sheet;
    uint32_t row, col;
    ASSERT_TRUE(ParseSheetCellString(QuoteSheetName(name) + "!B7", sheet, row, col));
    EXPECT_EQ(sheet, name);
    EXPECT_EQ(row, 6u);
    EXPECT_EQ(col, 1u);
  }
}

TEST(CellReferences, ParseSheetCellString) {
  struct Case {
    const char* text;
    const char* separator;
    bool ok;
    const char* sheet;
    uint32_t row, col;
  };
  // The separator is passed in and may be longer than one character (::), while an empty one
  // fails. Only apostrophes quote a sheet here, so double quotes stay in the name. A cell without
  // a sheet gives an empty name, and a range is refused.
  const Case cases[] = {
      {"Sheet1!B3", "!", true, "Sheet1", 2, 1},
      {"'My Sheet'!$A$1", "!", true, "My Sheet", 0, 0},
      {"B3", "!", true, "", 2, 1},
      {"Sheet1.B3", ".", true, "Sheet1", 2, 1},
      {"\"Q\"!A1", "!", true, "\"Q\"", 0, 0},  // only apostrophes quote a name here
      {"Sheet1::C4", "::", true, "Sheet1", 3, 2},
      {"Sheet1!", "!", false, "", 0, 0},
      {"Sheet1!A1:B2", "!", false, "", 0, 0},
      {"Sheet1!B3", "", false, "", 0, 0},
      {"", "!", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string sheet = "x";
    uint32_t row = 0, col = 0;
    ASSERT_EQ(ParseSheetCellString(c.text, sheet, row, col, c.separator), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(sheet, c.sheet);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
  }
}

// ---- R1C1 ----------------------------------------------------------------------------------------

TEST(CellReferences, R1C1CellsBothWays) {
  struct Case {
    const char* text;
    uint32_t baseRow, baseCol, row, col;
    TsCellRefFlags flags;
  };
  // A bracketed number is an offset from the base cell and a bare one a 1-based absolute index:
  // from base 5,5, R[-1]C[2] is row 4, column 7. A zero offset prints as a bare R or C, and only
  // absolute parts lose their flag, so R2C[-5] keeps rfColRelative. The last three cases span from
  // 0 to the largest index, 0xFFFFFFFE.
  const Case cases[] = {
      {"RC", 5, 5, 5, 5, kCellRel},
      {"R[-1]C[2]", 5, 5, 4, 7, kCellRel},
      {"R1C1", 5, 5, 0, 0, kNoFlags},
      {"R[2]C", 2, 2, 4, 2, kCellRel},
      {"R2C[-5]", 5, 5, 1, 0, rfColRelative},
      {"R[-5]C10", 5, 5, 0, 9, rfRowRelative},
      {"R4294967295C16384", 0, 0, 0xFFFFFFFE, 16383, kNoFlags},
      {"R[4294967294]C", 0, 0, 0xFFFFFFFE, 0, kCellRel},
      {"RC[-4294967294]", 0, 0xFFFFFFFE, 0, 0, kCellRel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t row = 9, col = 9;
    TsCellRefFlags flags;
    ASSERT_TRUE(ParseCellString_R1C1(c.text, c.baseRow, c.baseCol, row, col, flags));
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(GetCellString_R1C1(c.row, c.col, c.flags, c.baseRow, c.baseCol), c.text);
  }
}

TEST(CellReferences, R1C1AlternativeSpellings) {
  struct Case {
    const char* text;
    uint32_t row, col;
    TsCellRefFlags flags;
  };
  // Lower case, explicit zero offsets including [-0], and leading zeros are accepted; these are
  // only parsed here.
  const Case cases[] = {{"rc", 5, 5, kCellRel},
                        {"r1c1", 0, 0, kNoFlags},
                        {"R[0]C[0]", 5, 5, kCellRel},
                        {"R[-0]C", 5, 5, kCellRel},
                        {"R001C01", 0, 0, kNoFlags}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t row, col;
    TsCellRefFlags flags;
    ASSERT_TRUE(ParseCellString_R1C1(c.text, 5, 5, row, col, flags));
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(flags, c.flags);
  }
}

TEST(CellReferences, R1C1BuildsLargeOffsetsWithoutOverflow) {
  // Offsets are computed without wrapping: 0xFFFFFFFF from base 0 is +4294967295, and 0 from base
  // 0xFFFFFFFF is -4294967295. Absolute parts print 1-based, here 4294967296.
  EXPECT_EQ(GetCellString_R1C1(0xFFFFFFFF, 0, rfAllRelative, 0, 0), "R[4294967295]C");
  EXPECT_EQ(GetCellString_R1C1(0, 0, rfAllRelative, 0xFFFFFFFF, 0), "R[-4294967295]C");
  EXPECT_EQ(GetCellString_R1C1(0xFFFFFFFF, 0xFFFFFFFF, kNoFlags), "R4294967296C4294967296");
}

TEST(CellReferences, R1C1MalformedIsRejected) {
  // From base 5,5, an offset of -6 lands before the first row or column, and 5 + 4294967290 would
  // give the none marker. Offsets beyond 32 bits, up to the 64-bit extremes and a 100000-digit
  // number, must fail without overflow.
  const std::vector<std::string> cases = {
      "",   "R",     "C",      "R1",     "R[1]",  // ends inside the row part
      "R0C1", "R1C0", "R-1C1", "R1C-1",           // plain numbers below 1
      "R[-6]C", "RC[-6]",                         // before the first row / column
      "R[]C", "RC[]", "R[1C", "R1]C", "R[1]]C", "R[[1]]C", "R[1]2C", "R1[2]C", "R[--1]C",
      "R[1-]C", "R[+1]C", "R+1C", "R[1]C[2", "RCR", "RCC", "CR", "1R1C1", "-R1C1", "[1]RC", "R1C1 ", " R1C1",
      "R1 C1", "R1C1:R2C2", "A1", "R1C1!", "RRC", "R[1]C]",
      "R4294967296C1", "R1C4294967296",                      // beyond 32 bits
      "R[4294967290]C",                                      // 5 + offset is the "none" marker
      "R[99999999999999999999]C", "R[-9223372036854775808]C", "R[9223372036854775807]C",
      "R" + std::string(100000, '9') + "C",
      "R\xC3\x84" "C", std::string("R1\0C1", 5),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    uint32_t row = 0, col = 0;
    TsCellRefFlags flags;
    EXPECT_FALSE(ParseCellString_R1C1(text, 5, 5, row, col, flags));
  }
}

TEST(CellReferences, R1C1Ranges) {
  uint32_t r1, c1, r2, c2;
  TsCellRefFlags flags;
  // From base 5,5, R[1]C[1] is 6,6, so the range is 0,0 to 6,6 with only the second corner
  // relative.
  ASSERT_TRUE(ParseCellRangeString_R1C1("R1C1:R[1]C[1]", 5, 5, r1, c1, r2, c2, flags));
  EXPECT_EQ((TsCellRange{r1, c1, r2, c2}), (TsCellRange{0, 0, 6, 6}));
  EXPECT_EQ(flags, (TsCellRefFlags{rfRow2Relative, rfCol2Relative}));

  // RC[-1]:R3C gives 5,4 to 2,5: corners are not reordered, and only the second row, written as
  // R3, is absolute.
  ASSERT_TRUE(ParseCellRangeString_R1C1("RC[-1]:R3C", 5, 5, r1, c1, r2, c2, flags));
  EXPECT_EQ((TsCellRange{r1, c1, r2, c2}), (TsCellRange{5, 4, 2, 5}));
  EXPECT_EQ(flags, (TsCellRefFlags{rfRowRelative, rfColRelative, rfCol2Relative}));

  // This parser needs two corners, so a lone RC fails, as do whole-row texts like R1:R2.
  const char* bad[] = {"RC", "", ":", "R1C1:", ":R1C1", "R1C1:R2C2:R3C3", "R1C1:R0C1", "R1:R2"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseCellRangeString_R1C1(text, 5, 5, r1, c1, r2, c2, flags));
  }

  // From base 5,5, corner 0,0 prints as R[-5]C[-5], and equal corners print once as RC.
  EXPECT_EQ(GetCellRangeString_R1C1(0, 0, 6, 6, rfAllRelative, 5, 5), "R[-5]C[-5]:R[1]C[1]");
  EXPECT_EQ(GetCellRangeString_R1C1(5, 5, 5, 5, rfAllRelative, 5, 5), "RC");
  EXPECT_EQ(GetCellRangeString_R1C1(0, 0, 1, 1, kNoFlags), "R1C1:R2C2");
}

TEST(CellReferences, R1C1WithSheets) {
  // Unlike the A1 builder, a repeated sheet name prints once even for a two-corner range. The
  // sheet parser, unlike the sheetless range parser, accepts a single cell and leaves the second
  // corner as kNone.
  EXPECT_EQ(GetCellRangeString_R1C1("", "", 5, 5, 5, 5, rfAllRelative, 5, 5), "RC");
  EXPECT_EQ(GetCellRangeString_R1C1("Sheet1", "", 5, 5, 5, 5, rfAllRelative, 5, 5), "Sheet1!RC");
  EXPECT_EQ(GetCellRangeString_R1C1("Sheet1", "Sheet1", 0, 0, 1, 1, kNoFlags),
            "Sheet1!R1C1:R2C2");
  EXPECT_EQ(GetCellRangeString_R1C1("Sheet1", "Sheet2", 0, 0, 1, 1, kNoFlags),
            "Sheet1:Sheet2!R1C1:R2C2");

  std::string s1, s2;
  uint32_t r1, c1, r2, c2;
  TsCellRefFlags flags;
  ASSERT_TRUE(ParseCellRangeString_R1C1("'My Sheet'!R1C1", 5, 5, s1, s2, r1, c1, r2, c2, flags));
  EXPECT_EQ(s1, "My Sheet");
  EXPECT_EQ(s2, "");
  EXPECT_EQ(r1, 0u);
  EXPECT_EQ(c1, 0u);
  EXPECT_EQ(r2, kNone);
  EXPECT_EQ(c2, kNone);

  ASSERT_TRUE(ParseCellRangeString_R1C1("Sheet1:Sheet2!R1C1:R[1]C", 5, 5, s1, s2, r1, c1, r2,
                                        c2, flags));
  EXPECT_EQ(s1, "Sheet1");
  EXPECT_EQ(s2, "Sheet2");
  EXPECT_EQ((TsCellRange{r1, c1, r2, c2}), (TsCellRange{0, 0, 6, 5}));

  EXPECT_FALSE(ParseCellRangeString_R1C1("Sheet1!R1", 5, 5, s1, s2, r1, c1, r2, c2, flags));
  EXPECT_FALSE(ParseCellRangeString_R1C1("Sheet1!", 5, 5, s1, s2, r1, c1, r2, c2, flags));
}

// ---- OpenDocument --------------------------------------------------------------------------------

TEST(CellReferences, OdsBuild) {
  struct Case {
    std::string text, expected;
  };
  // The sheet overload takes names already quoted and writes them as given, and its last argument
  // adds the brackets. A second sheet equal to the first, or empty, prints as a bare dot. A single
  // cell prints once only when corners and flags agree, which is why kCellRel gives .A1:.$A$1. The
  // sheetless overload has separate compact and bracket switches, and GetSheetCellRangeString_ODS
  // repeats the sheet on both corners without merging them ([S.A1:S.A1]).
  const Case cases[] = {
      {GetCellRangeString_ODS("Sheet1", "", 0, 0, 0, 0, rfAllRelative, false), "Sheet1.A1"},
      {GetCellRangeString_ODS("Sheet1", "Sheet1", 0, 0, 1, 1, rfAllRelative, true),
       "[Sheet1.A1:.B2]"},
      {GetCellRangeString_ODS("Sheet1", "Sheet2", 0, 0, 1, 1, rfAllRelative, false),
       "Sheet1.A1:Sheet2.B2"},
      {GetCellRangeString_ODS("", "", 0, 0, 1, 1, kNoFlags, false), ".$A$1:.$B$2"},
      {GetCellRangeString_ODS("", "", 0, 0, 0, 0, rfAllRelative, true), "[.A1]"},
      {GetCellRangeString_ODS("'My Sheet'", "", 0, 0, 0, 0, rfAllRelative, true),
       "['My Sheet'.A1]"},
      {GetCellRangeString_ODS("$'It''s'", "$'a b'", 0, 0, 2, 1, kNoFlags, true),
       "[$'It''s'.$A$1:$'a b'.$B$3]"},
      // Different flags make different corner texts.
      {GetCellRangeString_ODS("", "", 0, 0, 0, 0, kCellRel, false), ".A1:.$A$1"},
      {GetCellRangeString_ODS(0, 0, 0, 0, rfAllRelative, true, false), ".A1"},
      {GetCellRangeString_ODS(0, 0, 0, 0, rfAllRelative, false, false), ".A1:.A1"},
      {GetCellRangeString_ODS(0, 0, 1, 1, rfAllRelative, true, true), "[.A1:.B2]"},
      {GetCellRangeString_ODS(0, 0, 0, 0, kNoFlags, true, true), "[.$A$1]"},
      {GetSheetCellRangeString_ODS("$Sheet1", "$Sheet1", 0, 0, 2, 1, kNoFlags, false),
       "$Sheet1.$A$1:$Sheet1.$B$3"},
      {GetSheetCellRangeString_ODS("S", "S", 0, 0, 0, 0, rfAllRelative, true), "[S.A1:S.A1]"},
      {GetSheetCellRangeString_ODS("", "", kNone, kNone, kNone, kNone, kNoFlags, true), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(CellReferences, OdsParse) {
  struct Case {
    const char* text;
    const char* sheet1;
    const char* sheet2;
    uint32_t row1, col1, row2, col2;
    TsCellRefFlags flags;
  };
  // A single cell copies its sheet and corner to the second one, and dots before cells are
  // optional. A leading $ marks an absolute sheet and is dropped from the name. A second corner
  // written with only a dot gets an empty sheet, not the first one's, and quotes let a name
  // contain . or :.
  const Case cases[] = {
      {"Sheet1.A1", "Sheet1", "Sheet1", 0, 0, 0, 0, rfAllRelative},
      {".A1:.B2", "", "", 0, 0, 1, 1, rfAllRelative},
      {"A1:B2", "", "", 0, 0, 1, 1, rfAllRelative},
      {"$Sheet1.$A$1:$Sheet1.$B$3", "Sheet1", "Sheet1", 0, 0, 2, 1, kNoFlags},
      {"Sheet1.A1:.$B$2", "Sheet1", "", 0, 0, 1, 1, kCellRel},
      {"Sheet1.$A1:Sheet2.B$2", "Sheet1", "Sheet2", 0, 0, 1, 1,
       TsCellRefFlags{rfRowRelative, rfCol2Relative}},
      {"'My Sheet'.A1:'Other.x'.B2", "My Sheet", "Other.x", 0, 0, 1, 1, rfAllRelative},
      {"$'a:b'.A1:.C3", "a:b", "", 0, 0, 2, 2, rfAllRelative},
      {"'It''s'.$C$3", "It's", "It's", 2, 2, 2, 2, kNoFlags},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string s1 = "x", s2 = "x";
    uint32_t r1 = 9, c1 = 9, r2 = 9, c2 = 9;
    TsCellRefFlags flags;
    ASSERT_TRUE(ParseCellRangeString_ODS(c.text, s1, s2, r1, c1, r2, c2, flags));
    EXPECT_EQ(s1, c.sheet1);
    EXPECT_EQ(s2, c.sheet2);
    EXPECT_EQ((TsCellRange{r1, c1, r2, c2}), (TsCellRange{c.row1, c.col1, c.row2, c.col2}));
    EXPECT_EQ(flags, c.flags);
  }
}

TEST(CellReferences, OdsMalformedIsRejected) {
  // Bracketed text is refused, so callers strip the brackets first; also refused are an empty or
  // missing cell, row 0, a doubled dot, three corners and an unclosed quote.
  const char* cases[] = {"", ".", ":", "Sheet1.", "Sheet1.A0", ".A1:", ".A1:.B", "[.A1]",
                         ".A1:.B2:.C3", "Sheet1..A1", "$", "$.A1:$", "'a.b.A1"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string s1, s2;
    uint32_t r1, c1, r2, c2;
    TsCellRefFlags flags;
    EXPECT_FALSE(ParseCellRangeString_ODS(text, s1, s2, r1, c1, r2, c2, flags));
  }
}

TEST(CellReferences, OdsRoundTripWithQuotedNames) {
  // Quoting both names, printing with brackets, stripping them and parsing must give back both
  // bare names, the corners 3,4 to 5,6 and kCellRel.
  const char* names[] = {"Sheet1", "My Sheet", "2024", "It's", "a:b"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string quoted = QuoteSheetName(name);
    std::string text =
        GetCellRangeString_ODS(quoted, QuoteSheetName("Other Sheet"), 3, 4, 5, 6, kCellRel, true);
    ASSERT_GE(text.size(), 2u);
    ASSERT_EQ(text.front(), '[');
    ASSERT_EQ(text.back(), ']');
    text = text.substr(1, text.size() - 2);  // callers strip the brackets
    std::string s1, s2;
    uint32_t r1, c1, r2, c2;
    TsCellRefFlags flags;
    ASSERT_TRUE(ParseCellRangeString_ODS(text, s1, s2, r1, c1, r2, c2, flags)) << text;
    EXPECT_EQ(s1, name);
    EXPECT_EQ(s2, "Other Sheet");
    EXPECT_EQ((TsCellRange{r1, c1, r2, c2}), (TsCellRange{3, 4, 5, 6}));
    EXPECT_EQ(flags, kCellRel);
  }
}

// ---- Sheet names and helpers ---------------------------------------------------------------------

TEST(CellReferences, SheetNameNeedsQuotes) {
  struct Case {
    const char* name;
    bool needs;
  };
  // Quotes are needed for spaces, names of only digits, a leading dot, the characters < = > ' ! :
  // & - and parentheses, and names that read as a cell such as A1 or xfd9. A dot inside the name,
  // underscores, non-ASCII letters and Total2024 need none, and an empty name reports false.
  const Case cases[] = {{"My Sheet", true}, {"2024", true},   {"Data", false},  {"", false},
                        {".hidden", true},  {"a<b", true},    {"a=b", true},    {"a>b", true},
                        {"Sheet1", false},  {"It's", true},   {"a!b", true},    {"a:b", true},
                        {"a.b", false},     {"_x", false},    {"\xC3\x9C" "bersicht", false},
                        {"R&D", true},      {"Q1-Q2", true},  {"x(1)", true},   {"A1", true},
                        {"xfd9", true},     {"Total2024", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SheetNameNeedsQuotes(c.name), c.needs);
  }
  EXPECT_EQ(QuoteSheetName("It's"), "'It''s'");
  EXPECT_EQ(QuoteSheetName("My Sheet"), "'My Sheet'");
  EXPECT_EQ(QuoteSheetName("Data"), "Data");
}

TEST(CellReferences, UnquoteStr) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Only a matching pair of outer quotes of one kind is removed, and only once: 'a'b' gives a'b
  // and ''x'' gives 'x', with nothing inside unescaped. A lone quote or a mismatched pair comes
  // back unchanged.
  const Case cases[] = {{"'abc'", "abc"},   {"\"abc\"", "abc"}, {"'abc\"", "'abc\""},
                        {"'", "'"},         {"\"", "\""},       {"''", ""},
                        {"abc", "abc"},     {"'a'b'", "a'b"},   {"", ""},
                        {"''x''", "'x'"},   {"xax", "xax"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UnquoteStr(c.text), c.expected);
  }
}

TEST(CellReferences, EnsureOrder) {
  // The values are swapped only when the first is larger, so a second call changes nothing; the
  // extremes check an unsigned compare.
  uint32_t a = 5, b = 1;
  EnsureOrder(a, b);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 5u);
  EnsureOrder(a, b);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 5u);
  uint32_t big = 0xFFFFFFFF, zero = 0;
  EnsureOrder(big, zero);
  EXPECT_EQ(big, 0u);
  EXPECT_EQ(zero, 0xFFFFFFFFu);
}

// ---- Error values --------------------------------------------------------------------------------

TEST(CellReferences, ErrorValuesBothWays) {
  struct Case {
    TsErrorValue error;
    const char* text;
    const char* lower;
  };
  // Texts parse regardless of case (#Value! included), and errOK maps to and from the empty text.
  // Starting from 200, outside the enum's listed values, shows that the parse writes its result.
  const Case cases[] = {{errOK, "", ""},
                        {errEmptyIntersection, "#NULL!", "#null!"},
                        {errDivideByZero, "#DIV/0!", "#div/0!"},
                        {errWrongType, "#VALUE!", "#Value!"},
                        {errIllegalRef, "#REF!", "#ref!"},
                        {errWrongName, "#NAME?", "#name?"},
                        {errOverflow, "#NUM!", "#num!"},
                        {errArgError, "#N/A", "#n/a"},
                        {errFormulaNotSupported, "<FMLA?>", "<fmla?>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetErrorValueStr(c.error), c.text);
    TsErrorValue error = static_cast<TsErrorValue>(200);
    ASSERT_TRUE(TryStrToErrorValue(c.text, error));
    EXPECT_EQ(error, c.error);
    ASSERT_TRUE(TryStrToErrorValue(c.lower, error));
    EXPECT_EQ(error, c.error);
  }
  // A circular reference has a text but is no value one can type: it comes from calculations.
  EXPECT_EQ(GetErrorValueStr(errCircularRef), "#CIRC!");
  TsErrorValue typed = errOK;
  EXPECT_FALSE(TryStrToErrorValue("#CIRC!", typed));
  EXPECT_EQ(GetErrorValueStr(static_cast<TsErrorValue>(errCircularRef + 1)), "#UNKNOWN!");
  EXPECT_EQ(GetErrorValueStr(static_cast<TsErrorValue>(255)), "#UNKNOWN!");
}

TEST(CellReferences, UnknownErrorTextsAreRejected) {
  // Texts must match apart from case: no missing !, no surrounding spaces, and #UNKNOWN! only
  // prints.
  const char* cases[] = {"#XYZ", "#DIV/0", " #N/A", "#N/A ", "#UNKNOWN!", "N/A", "#", "0"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    TsErrorValue error;
    EXPECT_FALSE(TryStrToErrorValue(text, error));
  }
}

TEST(CellReferences, ErrorValueWithPrefix) {
  struct Case {
    const char* text;
    const char* separator;
    bool ok;
    const char* prefix;
    TsErrorValue error;
  };
  // The text is split at the separator, and the part before it is written to prefix even when the
  // error part fails (x;#bad). With no separator the prefix is empty and the whole text is the
  // error. An empty error part, as in pre;, gives errOK.
  const Case cases[] = {{"Sheet1!#REF!", "!", true, "Sheet1", errIllegalRef},
                        {"#N/A", "!", true, "", errArgError},
                        {"x;#bad", ";", false, "x", errOK},
                        {"a::#num!", "::", true, "a", errOverflow},
                        {"pre;", ";", true, "pre", errOK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string prefix = "junk";
    TsErrorValue error = errWrongName;
    ASSERT_EQ(TryStrToErrorValue(c.text, c.separator, prefix, error), c.ok);
    EXPECT_EQ(prefix, c.prefix);
    if (c.ok) {
      EXPECT_EQ(error, c.error);
    }
  }
}

// ---- Colours -------------------------------------------------------------------------------------

TEST(CellReferences, ColorNames) {
  struct Case {
    TsColor color;
    const char* name;
  };
  // TsColor keeps red in the low byte and blue in the third, so 0x0000FF is red and 0x010203
  // prints as R3 G2 B1. A top byte of 0x80 marks a palette index in the low 24 bits; the other
  // top-byte values tried, including 0x81, print as empty.
  const Case cases[] = {{0x000000, "black"},          {0x000080, "dark red"},
                        {0x0000FF, "red"},            {0x008000, "dark green"},
                        {0x808000, "teal"},           {0xFFFFFF, "white"},
                        {scTransparent, "transparent"}, {scNotDefined, "not defined"},
                        {0x010203, "R3 G2 B1"},       {0x00FF01, "R1 G255 B0"},
                        {0x80000005, "Palette index 5"}, {0x80FFFFFF, "Palette index 16777215"},
                        {0x01000000, ""},             {0x20000001, ""},
                        {0x81000000, ""},             {0xFFFFFFFF, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetColorName(c.color), c.name);
  }
}

TEST(CellReferences, HTMLColorTexts) {
  struct Case {
    const char* text;
    TsColor color;
  };
  // The # is optional, and three hex digits double each digit, so abc is 0xCCBBAA rather than a
  // name. Eight digits drop the leading alpha byte (#80FF8000 is 0x0080FF). Names ignore case and
  // accept both grey and gray. Other lengths, signs, prefixes, spaces or non-hex characters give
  // scNotDefined.
  const Case cases[] = {{"#f00", 0x0000FF},      {"#FF8000", 0x0080FF},  {"Grey", 0x808080},
                        {"gray", 0x808080},      {"", scNotDefined},     {"#", scNotDefined},
                        {"#12", scNotDefined},   {"#1234", scNotDefined}, {"#1234567", scNotDefined},
                        {"#GG0000", scNotDefined}, {"#80FF8000", 0x0080FF}, {"FF8000", 0x0080FF},
                        {"lime", 0x00FF00},      {"MAROON", 0x000080},   {"nosuch", scNotDefined},
                        {"#-12", scNotDefined},  {"#+12", scNotDefined}, {"#0x1", scNotDefined},
                        {"abc", 0xCCBBAA},       {"#abc", 0xCCBBAA},     {"# 123", scNotDefined},
                        {"#123456789", scNotDefined}, {"\xC3\xA9", scNotDefined}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HTMLColorStrToColor(c.text), c.color);
  }
}

TEST(CellReferences, ColorToHTMLRoundTrip) {
  // Output is lower-case #rrggbb, or with the flag eight digits with a 00 alpha and no #; both
  // forms parse back to the same colour.
  EXPECT_EQ(ColorToHTMLColorStr(0x0080FF), "#ff8000");
  EXPECT_EQ(ColorToHTMLColorStr(0x0080FF, true), "00ff8000");
  EXPECT_EQ(ColorToHTMLColorStr(0), "#000000");
  const TsColor colors[] = {0x000000, 0xFFFFFF, 0x0080FF, 0x123456, 0xA0B0C0};
  for (TsColor color : colors) {
    SCOPED_TRACE(color);
    EXPECT_EQ(HTMLColorStrToColor(ColorToHTMLColorStr(color)), color);
    EXPECT_EQ(HTMLColorStrToColor(ColorToHTMLColorStr(color, true)), color);
  }
}

// ---- Lengths -------------------------------------------------------------------------------------

TEST(CellReferences, HTMLLengths) {
  struct Case {
    const char* text;
    const char* defaultUnits;
    double ppi;
    double points;
  };
  // Lengths convert to points at 72 per inch, 2.54 cm or 25.4 mm, and pixels use ppi: 96px is 72pt
  // at 96 ppi but 96pt at 72 ppi. 10.4px counts as 10 pixels, giving 7.5pt rather than 7.8. Units
  // ignore case, a bare number takes the default units, and an empty default means points. Spaces,
  // signs and exponents are read.
  const Case cases[] = {{"1in", "pt", 96, 72},    {"2.54cm", "pt", 96, 72},
                        {"25.4mm", "pt", 96, 72}, {"10", "pt", 96, 10},
                        {"10pt", "in", 96, 10},   {"10PT", "pt", 96, 10},
                        {"1.5IN", "pt", 96, 108}, {"96px", "pt", 96, 72},
                        {"96px", "pt", 72, 96},   {"10.4px", "pt", 96, 7.5},
                        {"3", "in", 96, 216},     {"3", "IN", 96, 216},
                        {"3", "", 96, 3},         {"-2pt", "pt", 96, -2},
                        {" 12 pt", "pt", 96, 12}, {"1e1pt", "pt", 96, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(HTMLLengthStrToPts(c.text, c.defaultUnits, c.ppi), c.points);
  }
}

TEST(CellReferences, HTMLLengthFailures) {
  struct Case {
    const char* text;
    const char* defaultUnits;
    std::string message;
  };
  // An unknown unit, whether in the text or given as the default, gets its own message. Anything
  // else unreadable, such as percent, overflow, nan, inf before in, a comma decimal or two dots,
  // reports the whole text in brackets.
  const Case cases[] = {{"10xy", "pt", "Unknown length units"},
                        {"5", "xy", "Unknown length units"},
                        {"abc", "pt", "No valid number or units (abc)"},
                        {"", "pt", "No valid number or units ()"},
                        {"pt", "pt", "No valid number or units (pt)"},
                        {"x", "pt", "No valid number or units (x)"},
                        {"50%", "pt", "No valid number or units (50%)"},
                        {"1e999pt", "pt", "No valid number or units (1e999pt)"},
                        {"nanpt", "pt", "No valid number or units (nanpt)"},
                        {"infin", "pt", "No valid number or units (infin)"},
                        {"1,5cm", "pt", "No valid number or units (1,5cm)"},
                        {"1.5.2cm", "pt", "No valid number or units (1.5.2cm)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      HTMLLengthStrToPts(c.text, c.defaultUnits);
      ADD_FAILURE() << "no exception";
    } catch (const ETabulo& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// ---- Every short text over the reference alphabet ------------------------------------------------

// Walks all texts up to four characters over the characters references are made of: no parser
// may misbehave, and whatever parses prints back to a text that parses to the same result.
TEST(CellReferences, ExhaustiveShortTextsRoundTrip) {
  // Fifteen characters up to length four give 1 + 15 + 225 + 3375 + 50625 = 54241 texts.
  const std::string alphabet = "AZr$1 0:[]C-.'!";
  std::vector<std::string> texts = {""};
  // Each pass extends only the texts of the previous length, indices start to end: the first pass
  // turns "" into 15 texts and sets start to 1, and the second extends indices 1 to 15 into 225.
  for (size_t len = 1, start = 0; len <= 4; ++len) {
    const size_t end = texts.size();
    for (size_t i = start; i < end; ++i)
      for (char ch : alphabet) texts.push_back(texts[i] + ch);
    start = end;
  }
  for (const std::string& text : texts) {
    uint32_t row, col, r1, c1, r2, c2;
    TsCellRefFlags flags;
    std::string s1, s2;
    // For the A1 cell, R1C1 cell and A1 range parsers, a printed result must parse to the same
    // values; the range check compares corners only, not flags.
    if (ParseCellString(text, row, col, flags)) {
      uint32_t row2, col2;
      TsCellRefFlags flags2;
      ASSERT_TRUE(ParseCellString(GetCellString(row, col, flags), row2, col2, flags2)) << text;
      ASSERT_EQ(std::tie(row, col, flags), std::tie(row2, col2, flags2)) << text;
    }
    if (ParseCellString_R1C1(text, 7, 3, row, col, flags)) {
      uint32_t row2, col2;
      TsCellRefFlags flags2;
      const std::string printed = GetCellString_R1C1(row, col, flags, 7, 3);
      ASSERT_TRUE(ParseCellString_R1C1(printed, 7, 3, row2, col2, flags2)) << text;
      ASSERT_EQ(std::tie(row, col, flags), std::tie(row2, col2, flags2)) << text;
    }
    if (ParseCellRangeString(text, r1, c1, r2, c2, flags)) {
      TsCellRange again;
      ASSERT_TRUE(ParseCellRangeString(GetCellRangeString(r1, c1, r2, c2, flags), again)) << text;
      ASSERT_EQ(again, (TsCellRange{r1, c1, r2, c2})) << text;
    }
    // The remaining parsers are only run over every text, and their results are not checked.
    ParseCellRangeString(text, s1, s2, r1, c1, r2, c2, flags);
    ParseCellRangeString_R1C1(text, 0, 0, s1, s2, r1, c1, r2, c2, flags);
    ParseCellRangeString_ODS(text, s1, s2, r1, c1, r2, c2, flags);
    ParseSheetCellString(text, s1, row, col);
    ParseCellRowString(text, row);
    ParseCellColString(text, col);
    TsErrorValue error;
    TryStrToErrorValue(text, error);
    HTMLColorStrToColor(text);
    UnquoteStr(text);
  }
}

}  // namespace
}  // namespace cellora
